// The archives of a split set: the sizes its archives may be given, and their names, each the
// archive's name with the archive's number in its base name, within DOS's 8 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A floppy disk format of DOS by the name people give it, and the bytes a disk of that format
// has free once formatted: the whole disk less its boot sector, two FATs and root directory.
// An archive of the raw capacity (368 640 bytes for 360k) would not fit on the disk.
struct FloppyFormat {
    std::string_view name;
    int32_t freeBytes;
};
constexpr FloppyFormat floppyFormats[] = {
    {"360k", 362496},    // 720 sectors of 512 bytes, 12 of them the system's; clusters of 1 KiB
    {"720k", 730112},    // 1440 sectors, 14 the system's; clusters of 1 KiB
    {"1.2m", 1213952},   // 2400 sectors, 29 the system's; clusters of 512 bytes
    {"1.44m", 1457664},  // 2880 sectors, 33 the system's; clusters of 512 bytes
    {"2.88m", 2931712},  // 5760 sectors, 34 the system's; clusters of 1 KiB
};

// A decimal count of bytes from 1 to 2^31 - 1 (an archive stays below 2 GiB), or the name of
// a floppy format in either case; false for anything else.
bool ParseSplitSize(std::string_view text, int32_t& bytes);
// The name of archive `number` (from 1) of the set named `archiveName`: its folder as typed,
// then its base name (the name before its first ".") with the number after it, the base cut
// at its end where the two would pass 8 characters, then the extension. BACKUP.ZEK gives
// BACKUP1.ZEK and BACKUP10.ZEK, LONGNAME.ZEK gives LONGNAM1.ZEK and LONGNA10.ZEK.
std::string SplitMemberName(const std::string& archiveName, uint32_t number);
// The number of the archive of that set whose name `name` is (a DOS name, no folder; a-z and
// A-Z alike), or 0 when it is none of them.
uint32_t SplitMemberNumber(const std::string& archiveName, std::string_view name);
