// Host failures as DOS result codes.
#include "platform/internal/host_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/internal/host_paths.h"

uint16_t HostErrorToDos(int error, bool writing) {
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return 5;
        case EMFILE:
        case ENFILE:
            return 4;
        case EIO:
            return writing ? 29 : 30;
        default:
            return 31;
    }
}

uint16_t MissingPathError(const std::string& hostPath) {
    struct stat info {};
    if (stat(DirectoryOrDot(HostDirectoryOf(hostPath)), &info) == 0 && S_ISDIR(info.st_mode)) {
        return 2;
    }
    return 3;
}
