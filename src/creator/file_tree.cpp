// The file list of folder trees.
#include "creator/file_tree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/stops.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "shared/filename.h"

namespace {

// A search for the folders of a folder: hidden ones too, as hidden files are listed.
constexpr uint8_t folderAttributes = attrDirectory | attrHidden;

struct TreeFind {
    std::string entryName;  // the path below the filespec's folder
    std::string openPath;   // the folder as typed, then the 8.3 names
    FoundEntry found;
    HostFile hostFile;
    bool located = false;
    uint8_t fileSpec = 0;
};

// One filespec's search through its folder and those below it.
struct TreeWalk {
    const ArchiveLookout* lookout = nullptr;
    std::string pattern;  // the filespec's name, as typed
    uint8_t fileSpec = 0;
    std::vector<HostFile> folders;  // the folder being searched and every one above it
    std::vector<TreeFind>* finds = nullptr;
    bool listedAny = false;
    bool foundArchive = false;
};

bool IsSameFile(const HostFile& a, const HostFile& b) {
    return a.device == b.device && a.inode == b.inode;
}

void LeaveOut(const std::string& line) {
    WriteDiagnostic("zekpak: " + line);
    creatorStatus.fileLeftOut = true;
}

// `folder` is typed as DOS takes a folder: empty for the current one, or ending in "\" or ":".
// `prefix` is its path below the filespec's folder, in entry names: empty, or ending in "/".
void SearchFolder(TreeWalk& walk, const std::string& folder, const std::string& prefix) {
    Text255 dir = UpperText(Text255(folder));
    SearchRec search;
    for (uint16_t result = FindFirst(folder + walk.pattern, listedAttributes, search); result == 0;
         result = FindNext(search)) {
        std::string path = folder + search.found.name;
        TreeFind find;
        HostEntry entry;
        find.located = LocateFile(path, find.hostFile, &entry);
        if (LeaveOutFound(*walk.lookout, dir, search.found.name,
                          find.located ? &find.hostFile : nullptr, entry, walk.foundArchive)) {
            continue;
        }
        find.entryName = prefix + search.found.name;
        if (find.entryName.size() > treeNameLimit) {
            LeaveOut(UpperText(path) + " is left out: its name in the archive would have " +
                     std::to_string(find.entryName.size()) + " characters, and readers take " +
                     std::to_string(treeNameLimit));
            continue;
        }
        find.openPath = path;
        find.found = search.found;
        find.fileSpec = walk.fileSpec;
        walk.finds->push_back(std::move(find));
        walk.listedAny = true;
    }
    for (uint16_t result = FindFirst(folder + "*.*", folderAttributes, search); result == 0;
         result = FindNext(search)) {
        if ((search.found.attribute & attrDirectory) == 0) {
            continue;
        }
        std::string below = folder + search.found.name;
        HostFile identity;
        if (!LocateFile(below, identity)) {
            continue;
        }
        // A link to a folder above leads round for ever: what it holds is searched once.
        if (std::any_of(walk.folders.begin(), walk.folders.end(),
                        [&](const HostFile& above) { return IsSameFile(above, identity); })) {
            WriteDiagnostic("zekpak: " + UpperText(below) +
                            " leads back to a folder above it, which is searched once");
            continue;
        }
        std::string belowPrefix = prefix + search.found.name + "/";
        if (belowPrefix.size() >= treeNameLimit) {
            LeaveOut("the files below " + UpperText(below) +
                     " are left out: their names in the archive would have more than " +
                     std::to_string(treeNameLimit) + " characters");
            continue;
        }
        walk.folders.push_back(identity);
        SearchFolder(walk, below + "\\", belowPrefix);
        walk.folders.pop_back();
    }
}

// The nodes of the finds, each name once, in name order; of finds with one name the last
// one is kept.
void ListFinds(std::vector<TreeFind>& finds) {
    FileList& list = fileList;
    std::stable_sort(finds.begin(), finds.end(), [](const TreeFind& a, const TreeFind& b) {
        return NameBefore(a.entryName, b.entryName);
    });
    FileNode* previous = nullptr;
    for (size_t i = 0; i < finds.size(); ++i) {
        const TreeFind& find = finds[i];
        if (i + 1 < finds.size() && finds[i + 1].entryName == find.entryName) {
            const TreeFind& later = finds[i + 1];
            if (find.located && later.located) {
                NoteNameTaken(find.entryName, find.hostFile, later.hostFile);
            }
            continue;
        }
        const TreePath& path = list.treePaths.emplace_back(TreePath{find.entryName, find.openPath});
        FileNode& node = list.treeNodes.emplace_back();
        Text255 dir = UpperText(FileSpecDirectory(creatorSettings.fileSpecs[find.fileSpec]));
        node.dirLength = std::min<uint8_t>(dir.length, fileNodeDirLimit);
        std::copy_n(dir.chars.begin(), node.dirLength, node.dirChars.begin());
        node.fileSpec = find.fileSpec;
        size_t nameLength = std::min<size_t>(find.found.name.size(), node.nameChars.size());
        std::copy_n(find.found.name.begin(), nameLength, node.nameChars.begin());
        node.nameLength = static_cast<uint8_t>(find.entryName.size());
        node.fileSize = find.found.size;
        node.fileDate = find.found.date;
        node.fileTime = find.found.time;
        node.treePath = &path;
        if (find.located) {
            list.hostFiles.insert_or_assign(&node, find.hostFile);
        }
        (previous == nullptr ? list.first : previous->next) = &node;
        previous = &node;
        list.last = &node;
        ++list.nodeCount;
    }
}

}  // namespace

void BuildTreeList() {
    const CreatorSettings& settings = creatorSettings;
    fileList = {};
    ArchiveLookout lookout = LookForArchive();
    std::vector<TreeFind> finds;
    for (uint16_t i = 0; i < settings.fileSpecCount; ++i) {
        const Text255& fileSpec = settings.fileSpecs[i];
        std::string folder(FileSpecDirectory(fileSpec).View());
        TreeWalk walk;
        walk.lookout = &lookout;
        walk.pattern = std::string(fileSpec.View().substr(folder.size()));
        walk.fileSpec = static_cast<uint8_t>(i);
        walk.finds = &finds;
        HostFile top;
        if (LocateFile(folder + ".", top)) {
            walk.folders.push_back(top);
        }
        // A filespec without a name (a folder and "\") matches nothing, there or below.
        if (!walk.pattern.empty()) {
            SearchFolder(walk, folder, "");
        }
        NoteUnmatchedFileSpec(i, walk.listedAny, walk.foundArchive);
    }
    ListFinds(finds);
}
