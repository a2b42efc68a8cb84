// The sizes a split set's archives may be given, and the names of its archives.
#include "creator/split_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParseSplitSize, TakesBytesAndTheRoomOfFormattedDisks) {
    struct SizeCase {
        std::string text;
        bool taken;
        int32_t bytes;
    };
    const SizeCase cases[] = {
        // The free bytes of a formatted disk: sectors of 512 bytes less the boot sector, two
        // FATs and the root directory, in whole clusters.
        {"360k", true, 362496},    // (720 - 1 - 2 x 2 - 7) / 2 clusters of 1024
        {"720k", true, 730112},    // (1440 - 1 - 2 x 3 - 7) / 2 clusters of 1024
        {"1.2m", true, 1213952},   // (2400 - 1 - 2 x 7 - 14) sectors
        {"1.44m", true, 1457664},  // (2880 - 1 - 2 x 9 - 14) sectors
        {"2.88m", true, 2931712},  // (5760 - 1 - 2 x 9 - 15) / 2 clusters of 1024
        {"1.44M", true, 1457664},  // either case
        {"1", true, 1},           {"368640", true, 368640}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0},  // an archive stays below 2 GiB
        {"0", false, 0},          {"", false, 0},           {"-1", false, 0},
        {"1.44", false, 0},       {"360K ", false, 0},      {"99999999999999999999", false, 0},
        {"1.4m", false, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t bytes = 0;
        EXPECT_EQ(ParseSplitSize(c.text, bytes), c.taken);
        if (c.taken) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST(SplitMemberName, PutsTheNumberInTheBaseNameOfEightCharacters) {
    struct NameCase {
        std::string archive;
        uint32_t number;
        std::string member;
    };
    const NameCase cases[] = {
        {"BACKUP.ZEK", 1, "BACKUP1.ZEK"},
        {"BACKUP.ZEK", 10, "BACKUP10.ZEK"},
        {"BACKUP.ZEK", 100, "BACKU100.ZEK"},
        {"LONGNAME.ZEK", 1, "LONGNAM1.ZEK"},
        {"LONGNAME.ZEK", 9, "LONGNAM9.ZEK"},
        {"LONGNAME.ZEK", 10, "LONGNA10.ZEK"},
        {"A.ZIP", 3, "A3.ZIP"},
        {"disk.zip", 2, "disk2.zip"},  // as typed; the archive is created upper-cased
        {"backups-of-2024.zip", 1, "backups1.zip"},
        {"out\\BACKUP.ZEK", 4, "out\\BACKUP4.ZEK"},
        {"C:SET.A.B", 5, "C:SET5.A.B"},  // the extension is all after the first dot
        {"..\\NOEXT", 6, "..\\NOEXT6"},
        {"DISK2.ZIP", 1, "DISK21.ZIP"},  // a base that ends in a digit
        {"DISK2.ZIP", 30, "DISK230.ZIP"},
        {"ABCDEFG2.ZIP", 12, "ABCDEF12.ZIP"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.archive + " " + std::to_string(c.number));
        EXPECT_EQ(SplitMemberName(c.archive, c.number), c.member);
        size_t nameStart = c.member.find_last_of("\\:");
        std::string name = c.member.substr(nameStart == std::string::npos ? 0 : nameStart + 1);
        EXPECT_EQ(SplitMemberNumber(c.archive, name), c.number);
    }
}

TEST(SplitMemberNumber, KnowsOnlyTheNamesOfTheSet) {
    struct NumberCase {
        std::string name;
        uint32_t number;
    };
    const NumberCase cases[] = {
        {"BACKUP1.ZEK", 1},  {"backup12.zek", 12}, {"BACKU123.ZEK", 123}, {"BACKUP.ZEK", 0},
        {"BACKUP01.ZEK", 0}, {"BACKUP1.ZIP", 0},   {"BACKUPS1.ZEK", 0},   {"BACKU12.ZEK", 0},
        {"BACKUP0.ZEK", 0},  {"XBACKUP1.ZEK", 0},  {"BACKUP1", 0},        {"", 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitMemberNumber("BACKUP.ZEK", c.name), c.number);
    }
}
