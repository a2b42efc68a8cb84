// The walk of host folders.
#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string Joined(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path + name;
}

// The names in a folder but "." and "..", in byte order, with what each one's entry says it
// is, so that most names need no look of their own, and the sizes of its regular files (a
// look by name within the folder, which costs the host little); false with the reason when
// the folder cannot be read.
bool ReadLevel(FolderWalk::Level& level, std::string& reason) {
    DIR* listing = opendir(level.folder.c_str());
    if (listing == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    struct Name {
        std::string name;
        unsigned char type;
        int64_t size;
    };
    std::vector<Name> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        int64_t size = -1;
        struct stat info {};
        if (entry->d_type == DT_REG &&
            fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            size = info.st_size;
        }
        names.push_back({entry->d_name, entry->d_type, size});
    }
    int error = errno;
    closedir(listing);
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    std::sort(names.begin(), names.end(),
              [](const Name& one, const Name& other) { return one.name < other.name; });
    level.names.reserve(names.size());
    level.types.reserve(names.size());
    level.sizes.reserve(names.size());
    for (Name& name : names) {
        level.names.push_back(std::move(name.name));
        level.types.push_back(name.type);
        level.sizes.push_back(name.size);
    }
    return true;
}

// Goes into `folder`: its level, or the folder found with why it cannot be read.
void EnterFolder(FolderWalk& walk, std::string folder, std::vector<FoundPath>& found) {
    FolderWalk::Level level;
    level.folder = std::move(folder);
    std::string reason;
    if (ReadLevel(level, reason)) {
        walk.levels.push_back(std::move(level));
    } else {
        found.push_back({std::move(level.folder), reason});
    }
}

// What a name that its folder entry does not type is: a folder to go into, a file to count
// (a link to one, or to nothing), or nothing to count.
unsigned char LookAtName(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return DT_UNKNOWN;  // gone since the folder was read
    }
    if (S_ISDIR(info.st_mode)) {
        return DT_DIR;
    }
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
            return DT_UNKNOWN;  // a link to a folder or a special file
        }
        return DT_REG;
    }
    return S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
}

}  // namespace

HostPathKind LookAtHostPath(const std::string& path, std::string& reason, int64_t& size) {
    size = -1;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return HostPathKind::missing;
    }
    if (S_ISREG(info.st_mode)) {
        size = info.st_size;
        return HostPathKind::file;
    }
    return S_ISDIR(info.st_mode) ? HostPathKind::folder : HostPathKind::other;
}

void BeginFolderWalk(FolderWalk& walk, const std::string& folder) {
    walk = {};
    walk.start = folder;
}

bool WalkFurther(FolderWalk& walk, std::vector<FoundPath>& found) {
    size_t before = found.size();
    if (!walk.begun) {
        walk.begun = true;
        EnterFolder(walk, std::move(walk.start), found);
    }
    while (found.size() == before && !walk.levels.empty()) {
        FolderWalk::Level& level = walk.levels.back();
        if (level.next == level.names.size()) {
            walk.levels.pop_back();
            continue;
        }
        size_t at = level.next++;
        std::string path = Joined(level.folder, level.names[at].c_str());
        unsigned char type = level.types[at];
        if (type != DT_REG && type != DT_DIR) {
            type = LookAtName(path);
        }
        if (type == DT_REG) {
            found.push_back({std::move(path), {}, level.sizes[at]});
        } else if (type == DT_DIR) {
            EnterFolder(walk, std::move(path), found);  // `level` is no longer to be used
        }
    }
    return found.size() != before;
}

void FindFilesUnder(const std::string& folder, std::vector<FoundPath>& found) {
    FolderWalk walk;
    BeginFolderWalk(walk, folder);
    while (WalkFurther(walk, found)) {
    }
}
