// The sorted file list.
#include "creator/file_list.h"

#include <algorithm>
#include <new>
#include <string>

#include "creator/creator_settings.h"
#include "creator/split_names.h"
#include "creator/stops.h"
#include "platform/code_page.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "shared/filename.h"
#include "shared/mem_block.h"

FileList fileList;

namespace {

bool IsSameHostFile(const HostFile& a, const HostFile& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Whether a name found in the archive's folder is that of an archive of its split set.
bool IsSplitMember(std::string_view foundName) {
    const CreatorSettings& settings = creatorSettings;
    return settings.splitSize > 0 && SplitMemberNumber(settings.archiveName, foundName) != 0;
}

// Whether an entry of the archive's folder is the temporary file of an archive of its split
// set: such a file's name is a "." and the name it replaces, then what makes it unique.
bool IsSplitMemberReplacement(const HostEntry& entry) {
    if (creatorSettings.splitSize == 0 || entry.name.size() < 2 || entry.name[0] != '.') {
        return false;
    }
    for (size_t length = 1; length <= 12 && length < entry.name.size(); ++length) {
        HostEntry target = entry;
        target.name = entry.name.substr(1, length);
        if (IsSplitMember(target.name) && IsReplacementFileOf(entry, target)) {
            return true;
        }
    }
    return false;
}

// A later find replaces the node's file.
void NoteReplacedHost(const FileNode& node, const HostFile* later) {
    FileList& list = fileList;
    auto earlier = list.hostFiles.find(&node);
    if (later != nullptr && earlier != list.hostFiles.end()) {
        NoteNameTaken(node.FileName(), earlier->second, *later);
    }
    if (later != nullptr) {
        list.hostFiles.insert_or_assign(&node, *later);
    } else if (earlier != list.hostFiles.end()) {
        list.hostFiles.erase(earlier);
    }
}

void TakeFound(FileNode& node, const Text255& dirPath, const FoundEntry& found, uint8_t fileSpec) {
    node.dirLength = std::min<uint8_t>(dirPath.length, fileNodeDirLimit);
    std::copy_n(dirPath.chars.begin(), node.dirLength, node.dirChars.begin());
    node.fileSpec = fileSpec;
    node.fileSize = found.size;
    node.fileDate = found.date;
    node.fileTime = found.time;
}

}  // namespace

void NoteNameTaken(std::string_view name, const HostFile& earlier, const HostFile& later) {
    // Two filespecs that find one file (*.* and *.TXT, or two spellings of a folder) are no
    // loss; two files under one name are: only the later one reaches the archive.
    if (IsSameHostFile(earlier, later)) {
        return;
    }
    WriteHostDiagnostic("zekpak: " + earlier.hostPath + " and " + later.hostPath + " are both " +
                        CodePageToUtf8(name) + ": only " + later.hostPath +
                        " goes into the archive");
    creatorStatus.nameShared = true;
}

Text255 FileSpecDirectory(const Text255& fileSpec) {
    std::string_view text = fileSpec.View();
    size_t end = text.find_last_of("\\:");
    return end == std::string_view::npos ? Text255() : Text255(text.substr(0, end + 1));
}

bool NameBefore(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]);
        uint8_t y = static_cast<uint8_t>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

ArchiveLookout LookForArchive() {
    const std::string& archiveName = creatorSettings.archiveName;
    ArchiveLookout lookout;
    // A name with wildcards can name no file to create; what matches it is left out by the
    // filespec rule, as DOS left it out.
    lookout.isPattern = archiveName.find_first_of("*?") != std::string::npos;
    lookout.pattern = UpperText(Text255(archiveName));
    if (lookout.isPattern) {
        return lookout;
    }
    // A link under the archive's name is replaced by the new archive, and what it leads to
    // is left as it is: that file is an input like any other.
    lookout.archiveLocated = !IsLink(archiveName) && LocateFile(archiveName, lookout.archive);
    lookout.archiveEntryKnown = LocateEntry(ArchivePath(), lookout.archiveEntry);
    return lookout;
}

bool LeaveOutFound(const ArchiveLookout& lookout, const Text255& dir, std::string_view foundName,
                   const HostFile* hostFile, const HostEntry& entry, bool& foundArchive) {
    const ArchiveLookout& a = lookout;
    if (a.isPattern) {
        bool matches = MatchFileSpec(dir + foundName, a.pattern);
        foundArchive = foundArchive || matches;
        return matches;
    }
    bool located = hostFile != nullptr;
    // The archive by its whole name in its folder, and by identity: a link to it or another
    // spelling of its path. The archives of a split set stand in its folder by their 8.3
    // names.
    bool inArchiveFolder = located && a.archiveEntryKnown &&
                           entry.folderDevice == a.archiveEntry.folderDevice &&
                           entry.folderInode == a.archiveEntry.folderInode;
    bool isArchive = (inArchiveFolder && entry == a.archiveEntry) ||
                     (a.archiveLocated && located && IsSameHostFile(*hostFile, a.archive)) ||
                     (inArchiveFolder && IsSplitMember(foundName));
    if (isArchive) {
        foundArchive = true;
        return true;
    }
    if (located && a.archiveEntryKnown &&
        (IsReplacementFileOf(entry, a.archiveEntry) ||
         (inArchiveFolder && IsSplitMemberReplacement(entry)))) {
        WriteHostDiagnostic("zekpak: " + hostFile->hostPath +
                            " is left out: it is the temporary file of a run that made " +
                            CodePageToUtf8(UpperText(creatorSettings.archiveName)) +
                            " and was stopped before it ended");
        return true;
    }
    return false;
}

void BuildFileList() {
    const CreatorSettings& settings = creatorSettings;
    fileList = {};
    ArchiveLookout lookout = LookForArchive();
    for (uint16_t i = 0; i < settings.fileSpecCount; ++i) {
        const Text255& fileSpec = settings.fileSpecs[i];
        Text255 typedDir = FileSpecDirectory(fileSpec);
        Text255 dir = UpperText(typedDir);
        SearchRec search;
        bool listedAny = false;
        bool foundArchive = false;
        for (uint16_t result = FindFirst(fileSpec.View(), listedAttributes, search); result == 0;
             result = FindNext(search)) {
            // Found again through the folders as typed: of src\ and SRC\, the one spelled so.
            std::string path = std::string(typedDir.View()) + search.found.name;
            HostFile hostFile;
            HostEntry entry;
            bool located = LocateFile(path, hostFile, &entry);
            if (LeaveOutFound(lookout, dir, search.found.name, located ? &hostFile : nullptr, entry,
                              foundArchive)) {
                continue;
            }
            InsertFileNode(dir, search.found, located ? &hostFile : nullptr,
                           static_cast<uint8_t>(i));
            listedAny = true;
        }
        NoteUnmatchedFileSpec(i, listedAny, foundArchive);
    }
}

void NoteUnmatchedFileSpec(uint16_t fileSpec, bool listedAny, bool foundArchive) {
    const CreatorSettings& settings = creatorSettings;
    // The "*.*" of a command line without filespecs has "There are no files to shrink!".
    if (!listedAny && settings.typedFileSpecs) {
        WriteDiagnostic(
            "zekpak: " + std::string(settings.fileSpecs[fileSpec].View()) +
            (foundArchive ? ": only the archive itself matches it" : ": no file matches it"));
    }
}

std::string InputPathOf(const FileNode& node) {
    if (node.treePath != nullptr) {
        return node.treePath->openPath;
    }
    const Text255& fileSpec = creatorSettings.fileSpecs[node.fileSpec];
    return std::string(FileSpecDirectory(fileSpec).View()) + std::string(node.FileName());
}

void InsertFileNode(const Text255& dirPath, const FoundEntry& found, const HostFile* hostFile,
                    uint8_t fileSpec) {
    FileList& list = fileList;
    MemBlock block = nullptr;
    if (AllocBlock(block, sizeof(FileNode)) != 0) {
        HaltWithError("Not enough memory to process all filenames!");
    }
    FileNode* node = new (block) FileNode;
    TakeFound(*node, dirPath, found, fileSpec);
    node->nameLength = static_cast<uint8_t>(std::min<size_t>(found.name.size(), 12));
    std::copy_n(found.name.begin(), node->nameLength, node->nameChars.begin());
    std::string_view name = node->FileName();

    if (hostFile != nullptr) {
        list.hostFiles.insert_or_assign(node, *hostFile);
    }

    // The place is the one a walk from the head finds; the list is strictly ascending, so
    // a name after the last node's goes straight to the end.
    FileNode* cur = nullptr;
    if (list.first == nullptr) {
        list.first = node;
        list.last = node;
        ++list.nodeCount;
        return;
    }
    if (NameBefore(name, list.first->FileName())) {
        node->next = list.first;
        list.first = node;
        ++list.nodeCount;
        return;
    }
    cur = NameBefore(list.last->FileName(), name) || list.last->FileName() == name ? list.last
                                                                                   : list.first;
    for (;;) {
        if (cur->FileName() == name) {
            // The file found later replaces the one found earlier; the new node never was.
            list.hostFiles.erase(node);
            NoteReplacedHost(*cur, hostFile);
            TakeFound(*cur, dirPath, found, fileSpec);
            FreeBlock(block);
            return;
        }
        if (cur->next == nullptr || NameBefore(name, cur->next->FileName())) {
            node->next = cur->next;
            cur->next = node;
            if (node->next == nullptr) {
                list.last = node;
            }
            ++list.nodeCount;
            return;
        }
        cur = cur->next;
    }
}
