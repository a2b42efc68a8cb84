// The creator's file list: one node per distinct file name, each node a memory block of its
// own, kept in strictly ascending byte order of the names, without the archive itself.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "shared/text255.h"

constexpr uint8_t fileNodeDirLimit = 64;
// The search mask 23h: ordinary, read-only, hidden and archive-flagged files; never system
// files, directories or volume labels.
constexpr uint8_t listedAttributes = attrReadOnly | attrHidden | attrArchive;
static_assert(listedAttributes == 0x23);

// Where a file found below its filespec's folder (with --recurse) stands: the entry's name
// holds the path below that folder.
struct TreePath {
    std::string entryName;  // the 8.3 names of the folders and the file, "/" between them
    std::string openPath;   // the filespec's folder as typed, then those names, "\" between
};

struct FileNode {
    std::array<char, fileNodeDirLimit> dirChars{};  // upper case, with its trailing "\" or ":"
    uint8_t dirLength = 0;                          // 0..64; 0 is the current directory
    // The filespec that found it (0..19), whose directory, as typed and whole, is where the
    // file is opened: dirChars is upper-cased and holds only the first 64 characters.
    uint8_t fileSpec = 0;
    std::array<char, 12> nameChars{};    // as the search reports it: upper case, NAME.EXT
    uint8_t nameLength = 0;              // of FileName(): 1..12, up to 255 with a treePath
    int32_t fileSize = 0;                // bytes, as the search reports it
    uint16_t fileDate = 0;               // DOS packed
    uint16_t fileTime = 0;               // DOS packed
    FileNode* next = nullptr;            // the node with the next greater name
    const TreePath* treePath = nullptr;  // only for a file found below its filespec's folder

    std::string_view DirPath() const { return {dirChars.data(), dirLength}; }
    // The name of the file's entry: its 8.3 name, or the path of a treePath.
    std::string_view FileName() const {
        return treePath != nullptr ? std::string_view(treePath->entryName)
                                   : std::string_view(nameChars.data(), nameLength);
    }
};
// A node is a block of the arena, asked for by its size: 7 paragraphs, whatever it holds.
static_assert(sizeof(FileNode) / 16 + 1 == 7);

struct FileList {
    FileNode* first = nullptr;  // the smallest name; nullptr while empty
    FileNode* last = nullptr;   // the greatest name: searches come sorted, so most go here
    uint32_t nodeCount = 0;
    // Where each node's file stands on the host, for the nodes whose file could be located.
    // Kept here and not in the nodes: a node's block keeps the size that decides how many
    // files fit in memory.
    std::unordered_map<const FileNode*, HostFile> hostFiles;
    // With --recurse the nodes and their paths are the host's memory, not the arena's.
    std::deque<FileNode> treeNodes;
    std::deque<TreePath> treePaths;
};
extern FileList fileList;

// The directory of a filespec as typed, up to and including its last "\" or ":", however
// long: a directory cut to fit would name another one.
Text255 FileSpecDirectory(const Text255& fileSpec);
// Whether name a comes before b: byte by byte as unsigned bytes, a prefix first.
bool NameBefore(std::string_view a, std::string_view b);
// Every file that a filespec of creatorSettings finds with mask 23h, in filespec order,
// less the archive itself and the temporary files of its replacement that a stopped run
// left (each named on standard error). The archive is the file under its whole name in its
// folder, or any name of the same file unless the archive's name is a link (the new archive
// replaces the link, not what it leads to); an archive name with wildcards leaves out what
// matches it by the filespec rule. A node that cannot be had ends the program through
// HaltWithError.
void BuildFileList();
// What the list leaves out of the files that the searches find: the archive, under its name
// in its folder or by identity, the archives of its split set, and their temporary files.
struct ArchiveLookout {
    bool isPattern = false;  // an archive name with wildcards: what matches it is left out
    Text255 pattern;         // that name, upper-cased
    HostFile archive;        // the file that the archive's name leads to, unless it is a link
    bool archiveLocated = false;
    HostEntry archiveEntry;  // the archive's name in its folder
    bool archiveEntryKnown = false;
};
ArchiveLookout LookForArchive();
// Whether a file found in dir (the filespec's folder and those below it, upper case) under
// foundName, at hostFile with entry (hostFile nullptr: not located), is left out; a temporary
// file is named on standard error as it is. foundArchive is set when it is the archive.
bool LeaveOutFound(const ArchiveLookout& lookout, const Text255& dir, std::string_view foundName,
                   const HostFile* hostFile, const HostEntry& entry, bool& foundArchive);
// A file found later under a name already listed takes its place: when the two are not one
// file, a line on standard error names both, and creatorStatus notes the loss.
void NoteNameTaken(std::string_view name, const HostFile& earlier, const HostFile& later);
// The line on standard error for a typed filespec that listed nothing.
void NoteUnmatchedFileSpec(uint16_t fileSpec, bool listedAny, bool foundArchive);
// One found file under dirPath (upper case; its first 64 characters are kept), found by
// filespec number `fileSpec`, and where it stands on the host when that is known. A name
// already listed takes the new directory, filespec, size, date and time, and the new block is
// freed; when both finds are known and are two files, a line on standard error names them and
// creatorStatus notes that the earlier one is not archived.
void InsertFileNode(const Text255& dirPath, const FoundEntry& found,
                    const HostFile* hostFile = nullptr, uint8_t fileSpec = 0);
// The path a node's file is opened by: its filespec's directory as typed, whole, and its name.
std::string InputPathOf(const FileNode& node);
