// The check of a new archive, as a user meets it when the archive read back is not what was
// written: a test hook turns one byte of what the check reads. The old archive stays byte for
// byte, standard error names the entry or the record that differs, the exit code is 1, and no
// file of the run is left; --no-verify writes the archive unread.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "creator/creator_driver.h"
#include "creator/test_hooks.h"
#include "platform/test_hooks.h"
#include "support/program_texts.h"
#include "support/prose.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/zip_listing.h"

namespace {

// zekpak's driver in a child, its read-back damaged at `damaged` (-1: not at all).
RunResult RunZekpakDamaged(const std::vector<std::string>& args, int64_t damaged,
                           const std::string& input, const TempDir& dir) {
    return RunInChild(
        [&] {
            ResetDosMachine();
            ResetCreatorState();
            if (damaged >= 0) {
                DamageReadBack(damaged);
            }
            std::vector<const char*> argv = {"zekpak"};
            for (const std::string& arg : args) {
                argv.push_back(arg.c_str());
            }
            RunZekpak(static_cast<int>(argv.size()), argv.data());
        },
        input, dir.Path());
}

// A stored, a shrunk and an imploded entry, and a comment.
void WriteInputs(const TempDir& dir) {
    dir.Write("A.TXT", "hello");
    dir.Write("B.DAT", std::string(100000, 'b'));  // a run: shrinking beats imploding
    dir.Write("C.TXT", Prose(4000, 2));
    dir.Write("NOTE", "the label\n");
    // One date for every run, so that archives made apart compare byte for byte.
    for (const char* name : {"A.TXT", "B.DAT", "C.TXT"}) {
        dir.SetModified(name, 1700000000);
    }
}

const std::vector<std::string> arguments = {"--implode", "--comment", "NOTE",
                                            "ARC",       "*.TXT",     "*.DAT"};

}  // namespace

TEST(ZekpakCheck, AReadBackThatDiffersLeavesTheOldArchive) {
    // The archive as it is written, to find its records.
    TempDir model;
    WriteInputs(model);
    RunResult made = RunZekpakDamaged(arguments, -1, "", model);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    std::string archive = model.Read("ARC.ZEK");
    ZipListing listing = ReadZipListing(archive);
    ASSERT_TRUE(listing.valid);
    ASSERT_EQ(listing.entries.size(), 3u);
    const ZipEntry& stored = listing.entries[0];
    const ZipEntry& shrunk = listing.entries[1];
    const ZipEntry& imploded = listing.entries[2];
    ASSERT_EQ(stored.name, "A.TXT");
    ASSERT_EQ(stored.method, 0);
    ASSERT_EQ(shrunk.name, "B.DAT");
    ASSERT_EQ(shrunk.method, 1);
    ASSERT_EQ(imploded.name, "C.TXT");
    ASSERT_EQ(imploded.method, 6);
    const int64_t end = static_cast<int64_t>(archive.size() - listing.comment.size() - 22);
    auto dataAt = [](const ZipEntry& entry, uint32_t into) {
        return int64_t{entry.localOffset} + 30 + static_cast<int64_t>(entry.name.size()) + into;
    };
    struct DamageCase {
        const char* what;
        int64_t offset;
        std::string said;  // what standard error says after "failed at "
    };
    const DamageCase cases[] = {
        {"a byte of stored data", dataAt(stored, 2),
         "A.TXT: its data give 5 bytes of CRC-32 " + CrcText(Crc32Of("he\x93lo")).substr(0, 8) +
             ", where the file's 5 bytes had " + CrcText(Crc32Of("hello")).substr(0, 8)},
        {"a byte of shrunk data", dataAt(shrunk, shrunk.compressedSize / 2), "B.DAT: "},
        {"a byte of imploded data", dataAt(imploded, imploded.compressedSize / 2), "C.TXT: "},
        {"a local header's name", int64_t{shrunk.localOffset} + 31,
         "B.DAT: its local header is not the one written"},
        {"a local header's CRC-32", int64_t{imploded.localOffset} + 14,
         "C.TXT: its local header is not the one written"},
        {"a central header", int64_t{Get32(archive, static_cast<size_t>(end) + 16)} + 46 + 5 + 10,
         "B.DAT: its central header does not repeat its local header"},
        {"the end record", end + 10, "the end record: it does not count the entries written"},
        {"the comment", end + 22 + 3, "the archive's comment: it is not the one written"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteInputs(dir);
        dir.Write("ARC.ZEK", "the old archive");
        std::set<std::string> before = NamesIn(dir.Path());
        RunResult run = RunZekpakDamaged(arguments, c.offset, "y\n", dir);
        EXPECT_EQ(run.exitCode, 1);
        const std::string start = "zekpak: the check of the new ARC.ZEK failed at " + c.said;
        EXPECT_EQ(run.errors.substr(0, start.size()), start) << run.errors;
        const std::string stays = "; ARC.ZEK stays as it was\n";
        ASSERT_GE(run.errors.size(), stays.size());
        EXPECT_EQ(run.errors.substr(run.errors.size() - stays.size()), stays) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line";
        EXPECT_EQ(dir.Read("ARC.ZEK"), "the old archive");
        EXPECT_EQ(NamesIn(dir.Path()), before) << "no file of the run is left";
        // Standard output is the run's own, the question and a line for each file.
        EXPECT_EQ(
            run.output.rfind(zekpakBanner + "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? "
                                            "y\r\n\r\nProcessing A.TXT",
                             0),
            0u)
            << run.output;
    }

    // Unread, the archive is written as ever, damage or not.
    TempDir dir;
    WriteInputs(dir);
    std::vector<std::string> unread = arguments;
    unread.insert(unread.begin(), "--no-verify");
    RunResult run = RunZekpakDamaged(unread, dataAt(shrunk, 10), "", dir);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(dir.Read("ARC.ZEK") == archive);
}

// A check that fails ends the run: the archives of the set before it stand, the one that
// failed and those after it are not made.
TEST(ZekpakCheck, AFailedCheckInASplitSetEndsTheSet) {
    TempDir dir;
    dir.Write("F1", Random(100, 1));  // SET1.ZEK: 202 bytes
    dir.Write("F2", Random(250, 2));  // SET2.ZEK: 352 bytes
    dir.Write("F3", Random(250, 3));  // SET3.ZEK
    // F3 goes into SET2.ZEK and is cut off again, as it does not fit; then SET2.ZEK is
    // checked, whose F2 reads back with a byte of its data turned.
    RunResult run = RunZekpakDamaged({"--split", "400", "SET"}, 250, "", dir);
    EXPECT_EQ(run.output,
              zekpakBanner +
                  "Processing F1 ............. done (compression =  0%) into SET1.ZEK\r\n"
                  "Processing F2 ............. done (compression =  0%) into SET2.ZEK\r\n"
                  "Processing F3 .............100%\r\n");
    EXPECT_EQ(
        run.errors.rfind("zekpak: the check of the new SET2.ZEK failed at F2: its data give ", 0),
        0u)
        << run.errors;
    EXPECT_NE(run.errors.find("; no SET2.ZEK is made, nor any archive of the set after it\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"F1", "F2", "F3", "SET1.ZEK"}));
    ZipListing first = ReadZipListing(dir.Read("SET1.ZEK"));
    ASSERT_TRUE(first.valid);
    ASSERT_EQ(first.entries.size(), 1u);
    EXPECT_EQ(first.entries[0].name, "F1");
}
