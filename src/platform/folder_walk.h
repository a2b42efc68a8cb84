// Host folders walked for the files under them, as a collection is searched: depth first,
// each folder's names in byte order, links to folders not followed.
#pragma once

#include <string>
#include <vector>

// What a host path names, links followed.
enum class HostPathKind : unsigned char {
    file,     // a regular file
    folder,   // a folder
    missing,  // nothing, or nothing that can be looked at (the reason says why)
    other,    // a FIFO, a device, a socket
};
// What stands at `path` as typed; for `missing`, the host's reason.
HostPathKind LookAtHostPath(const std::string& path, std::string& reason);

// A file found under a folder, or a folder under it that could not be read.
struct FoundPath {
    std::string path;        // the folder's path as given, "/", and the names below it
    std::string unreadable;  // empty for a file; for a folder that could not be read, why
};
// Appends the files under `folder`: in each folder its names in byte order, a folder's files
// where its name stands among them. A regular file counts, and so does a link that leads to
// one or to nothing (it is there to be named as unreadable); a link to a folder, a FIFO, a
// device or a socket is passed over. A folder below that cannot be read is appended with its
// reason, and the walk goes on; `folder` itself too, when it cannot be read.
void FindFilesUnder(const std::string& folder, std::vector<FoundPath>& found);
