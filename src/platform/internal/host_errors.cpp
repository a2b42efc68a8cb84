// Host failures as DOS result codes.
#include "platform/internal/host_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/internal/host_paths.h"

// Turns failed host calls into the DOS codes that programs expect, either from an errno alone or,
// for a missing path, by asking the host whether its directory exists.
uint16_t HostErrorToDos(int error, bool writing) {
    switch (error) {
        case ENOENT:
            return dosFileNotFound;
        case ENOTDIR:
            return dosPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return dosAccessDenied;
        case EMFILE:
        case ENFILE:
            return dosNoHandleLeft;
        case EIO:
            return writing ? dosWriteFault : 30;
        default:
            return dosGeneralFailure;
    }
}

uint16_t MissingPathError(const std::string& hostPath) {
    struct stat info {};
    // A bare name is checked against the current directory, and a parent that is not a directory
    // counts as a missing path.
    if (stat(DirectoryOrDot(HostDirectoryOf(hostPath)), &info) == 0 && S_ISDIR(info.st_mode)) {
        return dosFileNotFound;
    }
    return dosPathNotFound;
}
