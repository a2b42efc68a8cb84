// The walk of host folders.
#include "platform/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string Joined(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path + name;
}

// A name in a folder, with what its entry says it is (DT_UNKNOWN when the file system does not
// say), so that most names need no look of their own.
struct FolderName {
    std::string name;
    unsigned char type = DT_UNKNOWN;

    bool operator<(const FolderName& other) const { return name < other.name; }
};

// The names in a folder but "." and "..", in byte order; false with the reason when it
// cannot be read.
bool NamesIn(const std::string& folder, std::vector<FolderName>& names, std::string& reason) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back({entry->d_name, entry->d_type});
        }
    }
    int error = errno;
    closedir(listing);
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

HostPathKind LookAtHostPath(const std::string& path, std::string& reason) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return HostPathKind::missing;
    }
    if (S_ISREG(info.st_mode)) {
        return HostPathKind::file;
    }
    return S_ISDIR(info.st_mode) ? HostPathKind::folder : HostPathKind::other;
}

void FindFilesUnder(const std::string& folder, std::vector<FoundPath>& found) {
    std::vector<FolderName> names;
    std::string reason;
    if (!NamesIn(folder, names, reason)) {
        found.push_back({folder, reason});
        return;
    }
    for (const FolderName& name : names) {
        std::string path = Joined(folder, name.name.c_str());
        if (name.type == DT_REG) {
            found.push_back({path, {}});
            continue;
        }
        if (name.type == DT_DIR) {
            FindFilesUnder(path, found);
            continue;
        }
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;  // gone since the folder was read
        }
        if (S_ISDIR(info.st_mode)) {
            FindFilesUnder(path, found);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat target {};
            if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
                continue;  // a link to a folder or a special file
            }
            found.push_back({path, {}});
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            found.push_back({path, {}});
        }
    }
}
