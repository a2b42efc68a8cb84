// zekpak --comment as a user meets it: the archive's comment from a file or from standard
// input, its line ends CR LF, after the end record, shown by unzip -z; at most 65 535 bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/zip_listing.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;
const std::string unzekPath = UNZEK_PATH;
const std::string unzipPath = "/usr/bin/unzip";

const std::string processed = "Processing A.TXT .......... done (compression =  0%)\r\n";

}  // namespace

TEST(ZekpakComment, AFileBecomesTheCommentThatReadersShow) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("label", "DISK 1 OF 3\nCall the board: 555-0199\n");
    RunResult run = RunProgram(zekpakPath, {"--comment", "label", "ARC", "A.TXT"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + processed);
    EXPECT_EQ(run.exitCode, 0);
    std::string archive = dir.Read("ARC.ZEK");
    const std::string comment = "DISK 1 OF 3\r\nCall the board: 555-0199\r\n";
    ZipListing listing = ReadZipListing(archive);
    ASSERT_TRUE(listing.valid);
    EXPECT_EQ(listing.comment, comment);
    EXPECT_EQ(Get16(archive, archive.size() - comment.size() - 2), comment.size())
        << "the end record counts the comment";
    ExpectReadersAccept(dir.Path(), "ARC.ZEK");
    RunResult shown = RunProgram(unzipPath, {"-z", "ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.output.find("DISK 1 OF 3"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("Call the board: 555-0199"), std::string::npos) << shown.output;
    RunResult test = RunProgram(unzekPath, {"-t", "ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(test.exitCode, 0) << test.output;

    // Without the option, the archive is the one it always was: no comment.
    run = RunProgram(zekpakPath, {"PLAIN", "A.TXT"}, "", dir.Path());
    EXPECT_EQ(ReadZipListing(dir.Read("PLAIN.ZEK")).comment, "");
    EXPECT_EQ(dir.Read("PLAIN.ZEK"),
              archive.substr(0, archive.size() - comment.size() - 2) + std::string(2, '\0'));
}

// Every line end, LF, CR LF or a lone CR, becomes CR LF.
TEST(ZekpakComment, StandardInputIsTheCommentForADash) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    RunResult run = RunProgram(zekpakPath, {"--comment=-", "ARC", "A.TXT"},
                               "one\rtwo\r\nthree\nfour", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + processed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadZipListing(dir.Read("ARC.ZEK")).comment, "one\r\ntwo\r\nthree\r\nfour");
}

// The comment takes standard input to its end, before anything is asked: the question of an
// existing archive then meets the end of the input, which is Enter.
TEST(ZekpakComment, ACommentFromStandardInputLeavesNoAnswerForTheQuestion) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("ARC.ZEK", "old");
    RunResult run = RunProgram(zekpakPath, {"--comment", "-", "ARC", "A.TXT"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? \r\n\r\n"
                              "\r\nProgram aborted!\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("ARC.ZEK"), "old");
}

// The comment is shown by DOS readers in the code page: a UTF-8 text is taken in it, a text
// already in it (box drawing of code page 437, no UTF-8) stays as it is.
TEST(ZekpakComment, AUtf8CommentIsTakenInTheCodePage) {
    struct CharsetCase {
        std::vector<std::string> options;
        std::string source;
        std::string stored;
    };
    const CharsetCase cases[] = {
        {{}, "Caf\xC3\xA9 M\xC3\xA4rchen", "Caf\x82 M\x84rchen"},
        {{}, "\xC9\xCD\xCD\xBB BBS", "\xC9\xCD\xCD\xBB BBS"},
        {{}, "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},  // the euro sign: 437 has none
        {{"--charset", "850"}, "S\xC3\x98REN", "S\x9DREN"},
        {{"--charset", "raw"}, "Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        dir.Write("A.TXT", "a");
        dir.Write("label", c.source);
        std::vector<std::string> words = c.options;
        for (const char* word : {"--comment", "label", "ARC", "A.TXT"}) {
            words.emplace_back(word);
        }
        RunResult run = RunProgram(zekpakPath, words, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadZipListing(dir.Read("ARC.ZEK")).comment, c.stored);
    }
}

TEST(ZekpakComment, ACommentHasAtMost65535Bytes) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("MOST", std::string(65535, 'x'));
    dir.Write("MORE", std::string(65536, 'x'));
    dir.Write("LINES", std::string(32768, '\n'));  // 65 536 bytes with their CR
    RunResult run = RunProgram(zekpakPath, {"--comment", "MOST", "ARC", "A.TXT"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    ZipListing listing = ReadZipListing(dir.Read("ARC.ZEK"));
    EXPECT_EQ(listing.comment.size(), 65535u);
    ExpectReadersAccept(dir.Path(), "ARC.ZEK");
    struct RefusalCase {
        std::string source;
        std::string errors;
    };
    const RefusalCase cases[] = {
        {"MORE",
         "zekpak: the comment from MORE has more than 65535 bytes, the most an archive's comment "
         "can have\n"},
        {"LINES",
         "zekpak: the comment from LINES has more than 65535 bytes, the most an archive's comment "
         "can have\n"},
        {"NONE.TXT", "zekpak: cannot read the comment from NONE.TXT: No such file or directory\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.source);
        RunResult refused =
            RunProgram(zekpakPath, {"--comment", c.source, "NEW", "A.TXT"}, "", dir.Path());
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(refused.errors, c.errors);
        EXPECT_EQ(refused.exitCode, 10);
        EXPECT_FALSE(dir.Exists("NEW.ZEK"));
    }
}

// Each archive of a split set is complete by itself, its comment too; the comment counts
// towards the size.
TEST(ZekpakComment, EveryArchiveOfASplitSetHasTheComment) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        dir.Write("F" + std::to_string(i), Random(100, static_cast<uint32_t>(i)));
    }
    dir.Write("label", "SET OF DISKS");
    // Each file is stored: 30 + 2 + 100 bytes and a central header of 46 + 2. With the end
    // record and the comment of 12 bytes two take 394 bytes, three 576.
    RunResult run = RunProgram(zekpakPath, {"--split", "400", "--comment", "label", "SET", "F*"},
                               "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string name : {"SET1.ZEK", "SET2.ZEK"}) {
        SCOPED_TRACE(name);
        std::string archive = dir.Read(name);
        EXPECT_LE(archive.size(), 400u);
        ZipListing listing = ReadZipListing(archive);
        ASSERT_TRUE(listing.valid);
        EXPECT_EQ(listing.comment, "SET OF DISKS");
        ExpectReadersAccept(dir.Path(), name);
    }
    EXPECT_EQ(dir.Read("SET1.ZEK").size(), 394u);
    EXPECT_FALSE(dir.Exists("SET3.ZEK"));
}
