// The archive comment, read from a file or standard input.
#include "creator/archive_comment.h"

#include <array>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "shared/filename.h"

ArchiveComment archiveComment;

namespace {

// A text in another code page takes at most 4 bytes a character before its conversion, so
// more than this can never fit the limit.
constexpr size_t sourceLimit = 4 * archiveCommentLimit;

[[noreturn]] void RefuseComment(const std::string& why) {
    WriteDiagnostic("zekpak: " + why);
    ExitProgram(10);
}

// The text in the code page the archive's names are in, as the DOS machine shows it: a
// UTF-8 text whose characters the code page holds becomes its bytes; any other text (a
// board's advert already drawn in the code page) keeps its bytes as they are.
std::string InArchiveCodePage(std::string_view text) {
    std::string dosBytes;
    if (Utf8ToCodePage(text, dosBytes)) {
        return dosBytes;
    }
    return std::string(text);
}

// Reads up to sourceLimit + 1 bytes through `read`; false when a read fails.
template <typename Read>
bool ReadWhole(Read read, std::string& text) {
    std::array<uint8_t, 8192> block{};
    for (;;) {
        uint16_t got = 0;
        if (read(block.data(), static_cast<uint16_t>(block.size()), got) != 0) {
            return false;
        }
        if (got == 0 || text.size() > sourceLimit) {
            return true;
        }
        text.append(reinterpret_cast<const char*>(block.data()), got);
    }
}

}  // namespace

void TakeArchiveComment(std::string_view source) {
    std::string text;
    std::string from = source == "-" ? "standard input" : UpperText(source);
    if (source == "-") {
        if (!ReadWhole(ReadStandardInput, text)) {
            RefuseComment("cannot read the comment from standard input");
        }
    } else {
        FileHandle file = 0;
        if (OpenFile(source, openReadDenyNone, file) != 0) {
            RefuseComment("cannot read the comment from " + from + ": " +
                          std::string(FileFailureReason()));
        }
        bool read =
            ReadWhole([file](uint8_t* destination, uint16_t count,
                             uint16_t& got) { return ReadFile(file, destination, count, got); },
                      text);
        CloseFile(file);
        if (!read) {
            RefuseComment("cannot read the comment from " + from);
        }
    }
    std::string bytes = text.size() > sourceLimit ? std::string() : ArchiveCommentOf(text);
    if (text.size() > sourceLimit || bytes.size() > archiveCommentLimit) {
        RefuseComment("the comment from " + from + " has more than " +
                      std::to_string(archiveCommentLimit) +
                      " bytes, the most an archive's comment can have");
    }
    archiveComment.bytes = std::move(bytes);
}

std::string ArchiveCommentOf(std::string_view text) {
    std::string converted = InArchiveCodePage(text);
    std::string bytes;
    bytes.reserve(converted.size());
    for (size_t i = 0; i < converted.size(); ++i) {
        char c = converted[i];
        if (c == '\r' || c == '\n') {
            bytes += "\r\n";
            if (c == '\r' && i + 1 < converted.size() && converted[i + 1] == '\n') {
                ++i;
            }
        } else {
            bytes.push_back(c);
        }
    }
    return bytes;
}
