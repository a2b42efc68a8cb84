// The one set of zekpak's settings.
#include "creator/creator_settings.h"

#include <string_view>

#include "platform/code_page.h"
#include "platform/dos_files.h"

CreatorSettings creatorSettings;

std::string ArchivePath() {
    return ArchivePathOf(creatorSettings.archiveName);
}

std::string ArchivePathOf(const std::string& typed) {
    if (EntryExists(typed)) {
        return typed;
    }
    size_t cut = typed.find_last_of("\\:");
    size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    return typed.substr(0, nameStart) + UpperDosText(std::string_view(typed).substr(nameStart));
}
