// Files by handle, with DOS's result codes. Handles are raw descriptors: nothing is
// buffered here, so a program's own buffers are the only ones. Sizes and offsets are signed
// 32-bit, so no file of 2 GiB or more is opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using FileHandle = uint16_t;

constexpr uint8_t openReadDenyNone = 0x40;  // the only open mode the programs use

// Paths are DOS text: an optional drive C:, "\" or "/" between components, cut at a NUL.
uint16_t OpenFile(std::string_view path, uint8_t mode, FileHandle& handle);
// The same for a host path exactly as given, resolved by the host alone (no drive, no case
// ignored, no alias, a backslash an ordinary character): for a file a host folder walk found.
uint16_t OpenHostFile(const std::string& hostPath, FileHandle& handle);
// As OpenHostFile, for a reader that takes the file as it is at its open: a small file is read
// whole at once, and its reads and seeks then cost the host nothing.
uint16_t OpenHostFileWhole(const std::string& hostPath, FileHandle& handle);
// A new, empty file in memory, named nowhere, open for reading and writing, that lasts as long
// as a handle on it (a forked process's too): for bytes to be read back as a file of their own.
uint16_t CreateMemoryFile(FileHandle& handle);
// A new, empty file under path. Whatever stands under that name (found as the directory
// search would find it) is removed first, never opened: a file, a symbolic link (dangling or
// not), a hard link, a FIFO or a device; a regular file's permissions go to the new one.
// Folders on the way are followed.
uint16_t CreateFile(std::string_view path, FileHandle& handle);
// What becomes of a replacement when the program ends before it is committed: a half-made
// archive goes, so that the old one stays as it was; an extracted file keeps what was written
// under its name, as a file written in place would. An end by a signal (Ctrl-C, a closed
// terminal, a kill) removes it in both cases.
enum class UnfinishedReplacement : uint8_t {
    removed,
    kept,
};
// A new file that will replace `path` whole, made under a name of its own in the same
// folder, so that whatever stands under that name stays as it is until CommitReplacement,
// which renames the new file over it: a link, a hard link, a FIFO or a device of that name is
// replaced, never opened. Refused as CreateFile refuses (5 for a read-only file or a folder of
// that name, 3 for a missing folder, 32 for a file held open). A name that can be made can
// also be replaced: the temporary name is never longer than a name may be. A kept file for a
// name that nothing stands under is made under that name at once, there being nothing to keep
// whole; an ending signal removes it all the same.
uint16_t CreateReplacement(std::string_view path, FileHandle& handle,
                           UnfinishedReplacement atExit = UnfinishedReplacement::removed);
// Closes the replacement and renames it over the name it replaces. On a failure the new file
// is removed (a kept one is still renamed when only its close failed).
uint16_t CommitReplacement(FileHandle handle);
uint16_t ReadFile(FileHandle handle, uint8_t* destination, uint16_t count, uint16_t& bytesRead);
// A full disk is not an error here: the result is 0 with `bytesWritten` below `count`.
uint16_t WriteFile(FileHandle handle, const uint8_t* source, uint16_t count,
                   uint16_t& bytesWritten);
uint16_t SeekFile(FileHandle handle, int32_t offset);  // from the start of the file
uint16_t GetFilePosition(FileHandle handle, int32_t& position);
uint16_t GetFileSize(FileHandle handle, int32_t& size);  // the position is left unchanged
uint16_t TruncateFile(FileHandle handle);                // the file ends at the current position
uint16_t CloseFile(FileHandle handle);
// The packed DOS words, taken as local time, become the modification time; fields out of
// range are brought into range.
uint16_t SetFileDateTime(FileHandle handle, uint16_t time, uint16_t date);
// Makes the folder `path` (DOS function 39h): 0, also when it exists already as a folder;
// 5 when something else stands there, 3 when the folder it goes in does not exist.
uint16_t MakeDirectory(std::string_view path);
// Whether the file can be positioned (not a pipe or a terminal).
bool CanSeek(FileHandle handle);
// The largest size a file may reach: 2^31 - 1, as sizes are signed 32-bit. A write that
// would pass it places only what fits.
int32_t FileSizeLimit();
// Whether the last component of path names a symbolic link, dangling or not.
bool IsLink(std::string_view path);
// Whether anything stands under path's last component, found as the directory search finds a
// name (as spelled, then regardless of case, then as an alias) and never followed: a file, a
// folder, a link (dangling or not), a FIFO, a device. Nothing is opened, so it never blocks.
bool EntryExists(std::string_view path);

// An entry of a folder on the host: the folder (links on the way to it followed) and the
// entry's name in it (the entry itself not followed).
struct HostEntry {
    uint64_t folderDevice = 0;
    uint64_t folderInode = 0;
    std::string name;  // empty: not located

    bool operator==(const HostEntry&) const = default;
};
// Where path's last component stands or would stand: its folder and its host name there (as
// found, or as spelled when nothing stands there). False when the folder does not exist.
bool LocateEntry(std::string_view path, HostEntry& entry);

// Where a path leads on the host: its host path (links on the way followed) and the file's
// identity, and (when `entry` is given) the entry that names it. False when it does not
// exist.
struct HostFile {
    std::string hostPath;
    uint64_t device = 0;
    uint64_t inode = 0;
};
bool LocateFile(std::string_view path, HostFile& file, HostEntry* entry = nullptr);
// Whether `entry` is a temporary file that a replacement of `target` makes in target's
// folder, made by this program or left by one that was stopped before it could remove it.
bool IsReplacementFileOf(const HostEntry& entry, const HostEntry& target);
// Why the last file operation that failed did, for a line on standard error: the host's
// words ("Permission denied"), or the program's own ("it is 2 GiB or larger: ...").
std::string_view FileFailureReason();
// Whether that was an open refused because the file is 2 GiB or larger.
bool FailedForSize();
