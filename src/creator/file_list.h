// The creator's file list: one node per distinct file name, each node a memory block of its
// own, kept in strictly ascending byte order of the names, without the archive itself.
#pragma once

#include <array>
#include <cstdint>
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

struct FileNode {
    std::array<char, fileNodeDirLimit> dirChars{};  // upper case, with its trailing "\" or ":"
    uint8_t dirLength = 0;                          // 0..64; 0 is the current directory
    // The filespec that found it (0..19), whose directory, as typed and whole, is where the
    // file is opened: dirChars is upper-cased and holds only the first 64 characters.
    uint8_t fileSpec = 0;
    std::array<char, 12> nameChars{};  // as the search reports it: upper case, NAME.EXT
    uint8_t nameLength = 0;            // 1..12
    int32_t fileSize = 0;              // bytes, as the search reports it
    uint16_t fileDate = 0;             // DOS packed
    uint16_t fileTime = 0;             // DOS packed
    FileNode* next = nullptr;          // the node with the next greater name

    std::string_view DirPath() const { return {dirChars.data(), dirLength}; }
    std::string_view FileName() const { return {nameChars.data(), nameLength}; }
};

struct FileList {
    FileNode* first = nullptr;  // the smallest name; nullptr while empty
    FileNode* last = nullptr;   // the greatest name: searches come sorted, so most go here
    uint32_t nodeCount = 0;
    // Where each node's file stands on the host, for the nodes whose file could be located.
    // Kept here and not in the nodes: a node's block keeps the size that decides how many
    // files fit in memory.
    std::unordered_map<const FileNode*, HostFile> hostFiles;
};
extern FileList fileList;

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
// One found file under dirPath (upper case; its first 64 characters are kept), found by
// filespec number `fileSpec`, and where it stands on the host when that is known. A name
// already listed takes the new directory, filespec, size, date and time, and the new block is
// freed; when both finds are known and are two files, a line on standard error names them and
// creatorStatus notes that the earlier one is not archived.
void InsertFileNode(const Text255& dirPath, const FoundEntry& found,
                    const HostFile* hostFile = nullptr, uint8_t fileSpec = 0);
// The path a node's file is opened by: its filespec's directory as typed, whole, and its name.
std::string InputPathOf(const FileNode& node);
