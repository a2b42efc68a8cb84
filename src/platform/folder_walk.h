// Host folders walked for the files under them, as a collection is searched: depth first,
// each folder's names in byte order, links to folders not followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a host path names, links followed.
enum class HostPathKind : unsigned char {
    file,     // a regular file
    folder,   // a folder
    missing,  // nothing, or nothing that can be looked at (the reason says why)
    other,    // a FIFO, a device, a socket
};
// What stands at `path` as typed; for `missing`, the host's reason; for a file, its size.
HostPathKind LookAtHostPath(const std::string& path, std::string& reason, int64_t& size);

// A file found under a folder, or a folder under it that could not be read.
struct FoundPath {
    std::string path;        // the folder's path as given, "/", and the names below it
    std::string unreadable;  // empty for a file; for a folder that could not be read, why
    int64_t size = -1;       // a file's size in bytes as the walk found it; -1 when unknown
};
// A walk of the files under a folder, taken a little at a time, so that the files found first
// can be dealt with while the rest of the folders are still to be read. In each folder its
// names in byte order, a folder's files where its name stands among them. A regular file
// counts, and so does a link that leads to one or to nothing (it is there to be named as
// unreadable); a link to a folder, a FIFO, a device or a socket is passed over. A folder below
// that cannot be read is found with its reason, and the walk goes on; the walk's own folder
// too, when it cannot be read.
struct FolderWalk {
    // A folder being read: its names in byte order, what each one's folder entry says it is
    // (DT_UNKNOWN when the file system does not say), and the next name to look at.
    struct Level {
        std::string folder;
        std::vector<std::string> names;
        std::vector<unsigned char> types;
        std::vector<int64_t> sizes;  // of the regular files; -1 for other names
        size_t next = 0;
    };
    std::vector<Level> levels;  // the folders being read, outermost first
    std::string start;          // the walk's folder, until it has been read
    bool begun = false;
};
void BeginFolderWalk(FolderWalk& walk, const std::string& folder);
// Appends what the walk finds next, at least one path unless the walk is over: false then.
bool WalkFurther(FolderWalk& walk, std::vector<FoundPath>& found);
// Appends every file under `folder`, as a whole walk finds them.
void FindFilesUnder(const std::string& folder, std::vector<FoundPath>& found);
