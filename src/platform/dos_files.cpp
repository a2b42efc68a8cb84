// DOS file handles over host descriptors.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/internal/dos_date_time.h"
#include "platform/internal/host_errors.h"
#include "platform/internal/host_paths.h"
#include "platform/internal/machine_state.h"

namespace {

constexpr FileHandle firstHandle = 5;  // 0 to 4 are the standard devices on DOS

struct OpenFileSlot {
    int descriptor = -1;
    // What the file is, for AlreadyOpen. A file that the program has just made is known to be
    // no other open one; it is described only when a later open asks.
    bool identified = true;
    dev_t device = 0;
    ino_t inode = 0;
    // Where this handle's reads, writes and seeks have brought it, from 0 at the open, so that
    // a write checks the file size limit without a seek. GetFilePosition and TruncateFile still
    // ask the host, which refuses a handle that cannot be positioned.
    int64_t position = 0;
    // A small file opened whole is held from its open: an archive's reader seeks and reads it
    // in many small pieces, which then cost the host nothing. Its descriptor
    // stays where the open left it; `position` alone says where the handle stands.
    bool held = false;
    std::vector<uint8_t> bytes;
};
// The largest file held whole at its open.
constexpr off_t heldFileLimit = 64 * 1024;

struct OpenFiles {
    std::vector<OpenFileSlot> slots;  // slot i is handle firstHandle + i
};
OpenFiles openFiles;

// The one replacement file not yet committed. Its folder is held open and its name kept as a
// C string, so that a signal handler can remove it without allocating, and so that its path
// is never longer than the target's. A kept file for a name that nothing stood under is made
// under that name at once, there being nothing to keep whole: it is then its own temporary
// file, named by its whole host path, and its commit renames nothing.
struct PendingReplacement {
    FileHandle handle = 0;  // 0: none pending
    int folder = -1;        // the target's folder, for the *at calls; -1 in place
    char temporaryName[PATH_MAX + 1] = {};
    std::string targetName;       // the name in `folder` that the file replaces
    std::string targetDirectory;  // that folder as the directory cache names it
    struct stat folderBefore {};  // the folder before the temporary file came into it
    bool targetPresent = false;   // something stood under targetName at the create
    UnfinishedReplacement atExit = UnfinishedReplacement::removed;
    volatile sig_atomic_t armed = 0;  // temporaryName holds a file to remove
};
PendingReplacement pendingReplacement;
uint32_t replacementSerial = 0;

// The name that EntryExists found free last, for the create that follows at once: the
// extraction of many files into one folder then looks at each name once.
struct NameFoundFree {
    std::string path;      // the DOS path as given; empty: none
    std::string hostPath;  // what it resolved to
};
NameFoundFree nameFoundFree;

// Why the last file operation that failed did, in words for standard error.
struct FileFailure {
    std::string reason;
    bool tooLarge = false;  // an open refused a file of 2 GiB or more
};
FileFailure fileFailure;

void NoteFailure(std::string_view reason, bool tooLarge = false) {
    fileFailure.reason = reason;
    fileFailure.tooLarge = tooLarge;
}

void NoteHostFailure(int error) {
    NoteFailure(std::strerror(error));
}

// The name of a replacement's temporary file: hidden, in the target's folder, unique to this
// process, and never longer than a name may be, so that any name that can be made can be
// replaced. A name too long for the additions keeps only its start.
std::string TemporaryNameFor(std::string_view name, uint32_t serial) {
    std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp";
    size_t room = NAME_MAX - 1 - suffix.size();
    return "." + std::string(name.substr(0, room)) + suffix;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `found` is a name that TemporaryNameFor gives `name`, in any process.
bool IsTemporaryNameOf(std::string_view found, std::string_view name) {
    constexpr std::string_view ending = ".tmp";
    if (found.size() < 2 + ending.size() || found[0] != '.' || !found.ends_with(ending)) {
        return false;
    }
    std::string_view rest = found.substr(1, found.size() - 1 - ending.size());
    size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(dash + 1))) {
        return false;
    }
    size_t dot = rest.rfind('.', dash);
    if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1, dash - dot - 1))) {
        return false;
    }
    std::string_view start = rest.substr(0, dot);
    return start == name ||
           (found.size() == NAME_MAX && start.size() < name.size() && name.starts_with(start));
}

OpenFileSlot* SlotOf(FileHandle handle) {
    if (handle < firstHandle || size_t{handle} - firstHandle >= openFiles.slots.size()) {
        return nullptr;
    }
    OpenFileSlot& slot = openFiles.slots[handle - firstHandle];
    return slot.descriptor < 0 ? nullptr : &slot;
}

void Identify(OpenFileSlot& slot) {
    struct stat info {};
    if (fstat(slot.descriptor, &info) == 0) {
        slot.device = info.st_dev;
        slot.inode = info.st_ino;
        slot.identified = true;
    }
}

bool AlreadyOpen(const struct stat& info) {
    for (OpenFileSlot& slot : openFiles.slots) {
        if (slot.descriptor >= 0 && !slot.identified) {
            Identify(slot);
        }
        if (slot.descriptor >= 0 && slot.identified && slot.device == info.st_dev &&
            slot.inode == info.st_ino) {
            return true;
        }
    }
    return false;
}

FileHandle RegisterSlot(const OpenFileSlot& slot) {
    for (size_t i = 0; i < openFiles.slots.size(); ++i) {
        if (openFiles.slots[i].descriptor < 0) {
            openFiles.slots[i] = slot;
            return static_cast<FileHandle>(firstHandle + i);
        }
    }
    openFiles.slots.push_back(slot);
    return static_cast<FileHandle>(firstHandle + openFiles.slots.size() - 1);
}

FileHandle Register(int descriptor, const struct stat& info) {
    OpenFileSlot slot;
    slot.descriptor = descriptor;
    slot.device = info.st_dev;
    slot.inode = info.st_ino;
    return RegisterSlot(slot);
}

// A file that a create made: exclusive, so no other handle can stand for it.
FileHandle RegisterMade(int descriptor) {
    OpenFileSlot slot;
    slot.descriptor = descriptor;
    slot.identified = false;
    return RegisterSlot(slot);
}

// Reads the `size` bytes of a slot's file into it, at their places, which leaves the
// descriptor where it stands; the file is not held when they cannot all be read (it is then
// read as any other, and a failing read is met where it would have been met).
void HoldWhole(OpenFileSlot& slot, size_t size) {
    slot.bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t more =
            pread(slot.descriptor, slot.bytes.data() + got, size - got, static_cast<off_t>(got));
        if (more < 0 && errno == EINTR) {
            continue;
        }
        if (more <= 0) {
            break;
        }
        got += static_cast<size_t>(more);
    }
    slot.held = got == size;
    if (!slot.held) {
        slot.bytes = {};
    }
}

// The slot's file is no longer held: its descriptor goes where the handle stands, for a call
// that changes the file (which the host refuses for one open for reading).
uint16_t LetGo(OpenFileSlot& slot) {
    if (!slot.held) {
        return 0;
    }
    slot.held = false;
    slot.bytes = {};
    return lseek(slot.descriptor, slot.position, SEEK_SET) < 0 ? HostErrorToDos(errno, true) : 0;
}

// The host path of a DOS path, as ResolveDosPath gives it, wildcards refused.
uint16_t ResolvePath(std::string_view path, std::string& hostPath, bool* lastFound = nullptr) {
    uint16_t result = ResolveDosPath(path, true, hostPath, lastFound);
    if (result != 0) {
        NoteFailure("a wildcard, or a drive other than C:, in the path");
    }
    return result;
}

uint16_t OpenError(int error, const std::string& hostPath) {
    NoteHostFailure(error);
    if (error == ENOENT) {
        return MissingPathError(hostPath);
    }
    return HostErrorToDos(error, false);
}

// The host path of a file to be made, and what stands under its last component without
// following it: 0 with `present` telling whether anything does, or 3 for a path that does
// not resolve or a folder on the way that is missing or no folder.
uint16_t LookAtName(std::string_view path, std::string& hostPath, struct stat& info,
                    bool& present) {
    NameFoundFree& seen = nameFoundFree;
    if (!seen.path.empty() && seen.path == path) {
        // Just looked at: a create of a name found free is exclusive, and refuses a name that
        // something took since.
        hostPath = std::move(seen.hostPath);
        seen = {};
        present = false;
    } else {
        seen = {};
        bool named = false;  // the directory has an entry of that name (perhaps a dangling link)
        if (uint16_t result = ResolvePath(path, hostPath, &named); result != 0) {
            return result;
        }
        present = named && lstat(hostPath.c_str(), &info) == 0;
        if (named && !present && errno == ENOTDIR) {
            NoteHostFailure(ENOTDIR);
            return dosPathNotFound;
        }
    }
    if (HostNameOf(hostPath).empty()) {
        NoteHostFailure(EISDIR);
        return dosAccessDenied;
    }
    return 0;
}

// A regular file or folder that cannot be replaced: 5 for a folder or a read-only file (by
// its mode, so that it holds for root as well), 32 for a file held open.
uint16_t RefuseReplacing(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        NoteHostFailure(EISDIR);
        return dosAccessDenied;
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        NoteFailure("it is read-only");
        return dosAccessDenied;
    }
    if (AlreadyOpen(info)) {
        NoteFailure("it is open in this program");
        return dosSharingViolation;
    }
    return 0;
}

// A name that appeared between the look and the create, or a link put in place of the
// file meanwhile, is refused like a file that cannot be replaced.
uint16_t CreateError(int error, const std::string& hostPath) {
    if (error == EEXIST || error == ELOOP) {
        NoteFailure("another file took its name meanwhile");
        return dosAccessDenied;
    }
    return OpenError(error, hostPath);
}

void ForgetReplacement() {
    PendingReplacement& pending = pendingReplacement;
    pending.armed = 0;
    pending.handle = 0;
    if (pending.folder >= 0) {
        close(pending.folder);
        pending.folder = -1;
    }
    pending.targetName.clear();
    pending.targetDirectory.clear();
}

// Renames the replacement over its target; 0 or DOS's code. The directory cache learns the
// name when it is new, and keeps its listing when nothing but this replacement changed the
// folder since it was read.
uint16_t RenameOverTarget() {
    PendingReplacement& pending = pendingReplacement;
    if (pending.folder < 0) {
        pending.armed = 0;  // made in place: it has its name already
        return 0;
    }
    if (renameat(pending.folder, pending.temporaryName, pending.folder,
                 pending.targetName.c_str()) != 0) {
        NoteHostFailure(errno);
        return HostErrorToDos(errno, true);
    }
    pending.armed = 0;
    NoteOwnChange(pending.targetDirectory, pending.folderBefore,
                  pending.targetPresent ? std::string_view() : pending.targetName);
    return 0;
}

}  // namespace

DiskFaults diskFaults;

uint16_t OpenFile(std::string_view path, uint8_t /*mode*/, FileHandle& handle) {
    std::string hostPath;
    if (uint16_t result = ResolvePath(path, hostPath); result != 0) {
        return result;
    }
    return OpenHostFile(hostPath, handle);
}

namespace {

// Opens the file at a host path for reading, with what the host says of it.
uint16_t OpenAndLook(const std::string& hostPath, FileHandle& handle, struct stat& info) {
    int descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return OpenError(errno, hostPath);
    }
    bool described = fstat(descriptor, &info) == 0;
    if (!described || S_ISDIR(info.st_mode) || info.st_size > INT32_MAX) {
        if (!described) {
            NoteHostFailure(errno);
        } else if (S_ISDIR(info.st_mode)) {
            NoteFailure("it is a folder");
        } else {
            NoteFailure("it is 2 GiB or larger: too large for a ZIP archive of this kind", true);
        }
        close(descriptor);
        return dosAccessDenied;
    }
    if (AlreadyOpen(info)) {
        NoteFailure("it is open in this program");
        close(descriptor);
        return dosSharingViolation;
    }
    handle = Register(descriptor, info);
    return 0;
}

}  // namespace

uint16_t OpenHostFile(const std::string& hostPath, FileHandle& handle) {
    struct stat info {};
    return OpenAndLook(hostPath, handle, info);
}

uint16_t OpenHostFileWhole(const std::string& hostPath, FileHandle& handle) {
    struct stat info {};
    if (uint16_t result = OpenAndLook(hostPath, handle, info); result != 0) {
        return result;
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= heldFileLimit) {
        HoldWhole(*SlotOf(handle), static_cast<size_t>(info.st_size));
    }
    return 0;
}

uint16_t CreateMemoryFile(FileHandle& handle) {
    int descriptor = memfd_create("unzek-entry", MFD_CLOEXEC);
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0) {
        int error = errno;
        NoteHostFailure(error);
        if (descriptor >= 0) {
            close(descriptor);
        }
        return HostErrorToDos(error, true);
    }
    handle = Register(descriptor, info);
    return 0;
}

uint16_t CreateFile(std::string_view path, FileHandle& handle) {
    std::string hostPath;
    struct stat info {};
    bool present = false;
    if (uint16_t result = LookAtName(path, hostPath, info, present); result != 0) {
        return result;
    }
    bool link = present && S_ISLNK(info.st_mode);
    if (present && !link) {
        if (uint16_t result = RefuseReplacing(info); result != 0) {
            return result;
        }
    }
    // Whatever stands under the name is not opened: a link leads elsewhere, a hard link's
    // file has other names, a FIFO would block and a device would take the data. It goes, and
    // the new file is made where it stood, by a create that neither follows a link nor takes
    // an existing name.
    struct stat folderBefore {};
    bool folderSeen =
        present && stat(DirectoryOrDot(HostDirectoryOf(hostPath)), &folderBefore) == 0;
    if (present && unlink(hostPath.c_str()) != 0) {
        NoteHostFailure(errno);
        return HostErrorToDos(errno, true);
    }
    int descriptor =
        open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return CreateError(errno, hostPath);
    }
    // A file that stood there keeps its permissions in the new one.
    if (present && S_ISREG(info.st_mode)) {
        fchmod(descriptor, info.st_mode & 07777);
    }
    if (!present) {
        NoteCreatedEntry(HostDirectoryOf(hostPath), HostNameOf(hostPath));
    } else if (folderSeen) {
        NoteOwnChange(HostDirectoryOf(hostPath), folderBefore, {});
    }
    handle = RegisterMade(descriptor);
    return 0;
}

namespace {

// The new file of an armed replacement gets its handle, and the replacement what its commit
// needs.
void RecordPending(int descriptor, const std::string& directory, const std::string& name,
                   const struct stat& folderBefore, bool targetPresent,
                   UnfinishedReplacement atExit, FileHandle& handle) {
    PendingReplacement& pending = pendingReplacement;
    handle = RegisterMade(descriptor);
    pending.handle = handle;
    pending.targetName = name;
    pending.targetDirectory = directory;
    pending.folderBefore = folderBefore;
    pending.targetPresent = targetPresent;
    pending.atExit = atExit;
}

// The kept replacement of a name that nothing stands under, made under that name.
uint16_t CreateInPlace(const std::string& hostPath, FileHandle& handle) {
    PendingReplacement& pending = pendingReplacement;
    if (hostPath.size() > PATH_MAX) {
        NoteHostFailure(ENAMETOOLONG);
        return dosPathNotFound;
    }
    int descriptor = -1;
    {
        // Armed only once the file is surely this program's, and before a signal can end the
        // program with it unrecorded.
        EndingSignalsPutOff putOff;
        descriptor =
            open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return CreateError(errno, hostPath);
        }
        std::memcpy(pending.temporaryName, hostPath.c_str(), hostPath.size() + 1);
        pending.folder = -1;
        pending.armed = 1;
    }
    std::string directory = HostDirectoryOf(hostPath);
    std::string name = HostNameOf(hostPath);
    NoteCreatedEntry(directory, name);
    RecordPending(descriptor, directory, name, {}, false, UnfinishedReplacement::kept, handle);
    return 0;
}

}  // namespace

uint16_t CreateReplacement(std::string_view path, FileHandle& handle,
                           UnfinishedReplacement atExit) {
    std::string hostPath;
    struct stat info {};
    bool present = false;
    if (uint16_t result = LookAtName(path, hostPath, info, present); result != 0) {
        return result;
    }
    bool regular = present && S_ISREG(info.st_mode);
    if (present && !S_ISLNK(info.st_mode)) {
        if (uint16_t result = RefuseReplacing(info); result != 0) {
            return result;
        }
    }
    PendingReplacement& pending = pendingReplacement;
    if (pending.handle != 0) {
        NoteFailure("another file is being replaced");
        return dosNoHandleLeft;  // one replacement at a time
    }
    std::string directory = HostDirectoryOf(hostPath);
    if (!present && atExit == UnfinishedReplacement::kept) {
        return CreateInPlace(hostPath, handle);
    }
    int folder = open(DirectoryOrDot(directory), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat folderBefore {};
    if (folder < 0 || fstat(folder, &folderBefore) != 0) {
        int error = errno;
        NoteHostFailure(error);
        if (folder >= 0) {
            close(folder);
        }
        if (error == ENOENT || error == ENOTDIR) {
            return dosPathNotFound;
        }
        return HostErrorToDos(error, false);
    }
    std::string name = HostNameOf(hostPath);
    EndingSignalsPutOff putOff;
    int descriptor = -1;
    std::string temporary;
    do {
        temporary = TemporaryNameFor(name, ++replacementSerial);
        descriptor = openat(folder, temporary.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EEXIST);
    if (descriptor < 0) {
        uint16_t result = OpenError(errno, hostPath);
        close(folder);
        return result;
    }
    std::memcpy(pending.temporaryName, temporary.c_str(), temporary.size() + 1);
    pending.folder = folder;
    pending.armed = 1;
    // The new file keeps the permissions of the one it replaces.
    if (regular) {
        fchmod(descriptor, info.st_mode & 07777);
    }
    RecordPending(descriptor, directory, name, folderBefore, present, atExit, handle);
    return 0;
}

uint16_t CommitReplacement(FileHandle handle) {
    PendingReplacement& pending = pendingReplacement;
    if (handle == 0 || pending.handle != handle) {
        return dosInvalidHandle;
    }
    uint16_t result = CloseFile(handle);
    // What was written keeps its place even when the close reports an error, where the
    // program would keep it at its end too.
    if (result == 0 || pending.atExit == UnfinishedReplacement::kept) {
        uint16_t renamed = RenameOverTarget();
        result = result != 0 ? result : renamed;
    }
    RemovePendingReplacement();
    ForgetReplacement();
    return result;
}

uint16_t ReadFile(FileHandle handle, uint8_t* destination, uint16_t count, uint16_t& bytesRead) {
    bytesRead = 0;
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    ++diskFaults.readsMade;
    if (diskFaults.readsBeforeFailure == 0) {
        return dosReadFault;
    }
    if (diskFaults.readsBeforeFailure > 0 && diskFaults.readsBeforeFailure < count) {
        count = static_cast<uint16_t>(diskFaults.readsBeforeFailure);
    }
    ssize_t got;
    if (slot->held) {
        int64_t left = static_cast<int64_t>(slot->bytes.size()) - slot->position;
        got = std::clamp<int64_t>(left, 0, count);
        if (got > 0) {
            std::memcpy(destination, slot->bytes.data() + slot->position, static_cast<size_t>(got));
        }
    } else {
        do {
            got = read(slot->descriptor, destination, count);
        } while (got < 0 && errno == EINTR);
    }
    if (got > 0 && diskFaults.readsBeforeFailure > 0) {
        diskFaults.readsBeforeFailure -= got;
    }
    if (got < 0) {
        int error = errno;
        NoteHostFailure(error);
        return HostErrorToDos(error, false);
    }
    bytesRead = static_cast<uint16_t>(got);
    slot->position += got;
    return 0;
}

uint16_t WriteFile(FileHandle handle, const uint8_t* source, uint16_t count,
                   uint16_t& bytesWritten) {
    bytesWritten = 0;
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    if (uint16_t result = LetGo(*slot); result != 0) {
        return result;
    }
    uint16_t allowed = count;
    int64_t position = slot->position;
    const int64_t limit = diskFaults.fileSizeLimit;
    if (position + count > limit) {
        allowed = static_cast<uint16_t>(position >= limit ? 0 : limit - position);
    }
    if (diskFaults.diskSpace >= 0 && diskFaults.diskSpace < allowed) {
        allowed = static_cast<uint16_t>(diskFaults.diskSpace);
    }
    while (bytesWritten < allowed) {
        ssize_t put = write(slot->descriptor, source + bytesWritten, allowed - bytesWritten);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A full disk, a quota or a file size limit (ulimit -f): the write places fewer bytes.
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
            NoteHostFailure(errno);
            return 0;
        }
        if (put < 0) {
            NoteHostFailure(errno);
            return HostErrorToDos(errno, true);
        }
        if (put == 0) {
            return 0;
        }
        bytesWritten = static_cast<uint16_t>(bytesWritten + put);
        slot->position += put;
        if (diskFaults.diskSpace > 0) {
            diskFaults.diskSpace -= put;
        }
    }
    return 0;
}

uint16_t SeekFile(FileHandle handle, int32_t offset) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    if (offset < 0) {
        return dosSeekError;
    }
    if (!slot->held && lseek(slot->descriptor, offset, SEEK_SET) < 0) {
        return HostErrorToDos(errno, false);
    }
    slot->position = offset;
    return 0;
}

uint16_t GetFilePosition(FileHandle handle, int32_t& position) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    off_t at = slot->held ? slot->position : lseek(slot->descriptor, 0, SEEK_CUR);
    if (at < 0) {
        return HostErrorToDos(errno, false);
    }
    position = static_cast<int32_t>(at > INT32_MAX ? INT32_MAX : at);
    return 0;
}

uint16_t GetFileSize(FileHandle handle, int32_t& size) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    if (slot->held) {
        size = static_cast<int32_t>(slot->bytes.size());
        return 0;
    }
    struct stat info {};
    if (fstat(slot->descriptor, &info) != 0) {
        return HostErrorToDos(errno, false);
    }
    size = static_cast<int32_t>(info.st_size > INT32_MAX ? INT32_MAX : info.st_size);
    return 0;
}

uint16_t TruncateFile(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    if (uint16_t result = LetGo(*slot); result != 0) {
        return result;
    }
    off_t at = lseek(slot->descriptor, 0, SEEK_CUR);
    if (at < 0 || ftruncate(slot->descriptor, at) != 0) {
        return HostErrorToDos(errno, true);
    }
    return 0;
}

uint16_t CloseFile(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    int descriptor = slot->descriptor;
    *slot = {};
    if (close(descriptor) != 0 && errno != EINTR) {
        return HostErrorToDos(errno, true);
    }
    return 0;
}

uint16_t SetFileDateTime(FileHandle handle, uint16_t time, uint16_t date) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return dosInvalidHandle;
    }
    time_t when = UnpackDosDateTime(time, date);
    if (when == static_cast<time_t>(-1)) {
        return dosGeneralFailure;
    }
    timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (futimens(slot->descriptor, times) != 0) {
        return HostErrorToDos(errno, true);
    }
    return 0;
}

uint16_t MakeDirectory(std::string_view path) {
    nameFoundFree = {};
    std::string hostPath;
    bool named = false;
    if (uint16_t result = ResolveDosPath(path, true, hostPath, &named); result != 0) {
        return result;
    }
    struct stat info {};
    if (named && stat(hostPath.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : dosAccessDenied;
    }
    if (mkdir(hostPath.c_str(), 0777) != 0) {
        if (errno == EEXIST) {
            return dosAccessDenied;
        }
        return CreateError(errno, hostPath);
    }
    NoteCreatedEntry(HostDirectoryOf(hostPath), HostNameOf(hostPath));
    return 0;
}

bool CanSeek(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    return slot != nullptr && (slot->held || lseek(slot->descriptor, 0, SEEK_CUR) >= 0);
}

int32_t FileSizeLimit() {
    return diskFaults.fileSizeLimit;
}

bool IsLink(std::string_view path) {
    std::string hostPath;
    bool named = false;
    struct stat info {};
    return ResolveDosPath(path, true, hostPath, &named) == 0 && named &&
           lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool EntryExists(std::string_view path) {
    std::string hostPath;
    bool named = false;
    struct stat info {};
    nameFoundFree = {};
    if (ResolveDosPath(path, true, hostPath, &named) != 0) {
        return false;
    }
    if (named && lstat(hostPath.c_str(), &info) == 0) {
        return true;
    }
    if (!named) {
        nameFoundFree = {std::string(path), std::move(hostPath)};
    }
    return false;
}

namespace {

bool EntryOfHostPath(const std::string& hostPath, HostEntry& entry) {
    struct stat folder {};
    if (stat(DirectoryOrDot(HostDirectoryOf(hostPath)), &folder) != 0) {
        return false;
    }
    entry.folderDevice = folder.st_dev;
    entry.folderInode = folder.st_ino;
    entry.name = HostNameOf(hostPath);
    return true;
}

}  // namespace

bool LocateEntry(std::string_view path, HostEntry& entry) {
    std::string hostPath;
    return ResolveDosPath(path, true, hostPath) == 0 && EntryOfHostPath(hostPath, entry);
}

bool LocateFile(std::string_view path, HostFile& file, HostEntry* entry) {
    std::string hostPath;
    struct stat info {};
    if (ResolveDosPath(path, true, hostPath) != 0 || stat(hostPath.c_str(), &info) != 0) {
        return false;
    }
    file.hostPath = hostPath;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    if (entry != nullptr) {
        *entry = {};
        EntryOfHostPath(hostPath, *entry);
    }
    return true;
}

bool IsReplacementFileOf(const HostEntry& entry, const HostEntry& target) {
    return !entry.name.empty() && !target.name.empty() &&
           entry.folderDevice == target.folderDevice && entry.folderInode == target.folderInode &&
           IsTemporaryNameOf(entry.name, target.name);
}

std::string_view FileFailureReason() {
    return fileFailure.reason;
}

bool FailedForSize() {
    return fileFailure.tooLarge;
}

void CloseAllFiles() {
    for (OpenFileSlot& slot : openFiles.slots) {
        if (slot.descriptor >= 0) {
            close(slot.descriptor);
        }
    }
    openFiles = {};
    RemovePendingReplacement();
    ForgetReplacement();
    fileFailure = {};
    nameFoundFree = {};
}

void RemovePendingReplacement() {
    PendingReplacement& pending = pendingReplacement;
    if (pending.armed != 0) {
        unlinkat(pending.folder < 0 ? AT_FDCWD : pending.folder, pending.temporaryName, 0);
        pending.armed = 0;
    }
}

void EndPendingReplacement() {
    PendingReplacement& pending = pendingReplacement;
    if (pending.armed != 0 && pending.atExit == UnfinishedReplacement::kept) {
        RenameOverTarget();
    }
    RemovePendingReplacement();
}
