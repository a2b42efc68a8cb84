// unzek on a pseudo-terminal: the overwrite question answered by one key without Enter, and
// the progress figures written with cursor moves on the "Extracting: " line.
#include <gtest/gtest.h>

#include <string>

#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

// The terminal turns each line feed the program writes into CR LF.
std::string AsTyped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

TEST(UnzekTerminal, OneKeyAnswersAndFiguresMoveTheCursor) {
    TempDir dir;
    const std::string content(1000, 'p');
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", content).Bytes());
    dir.Write("A.TXT", "old");
    const std::string question = "WARNING: A.TXT already exists.  Overwrite (Y/N)? ";
    RunResult run = RunOnTerminal(unzekPath, {"ARC.ZEK"}, {{question, "y"}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("A.TXT"), content);  // the key alone, without Enter, was the answer

    // "Extracting: A.TXT ...    " ends in column 25; each figure goes four columns back, to
    // column 22, one per tenth of the compressed data.
    std::string progress = "Extracting: A.TXT ...    ";
    for (const char* figure :
         {"  0%", " 10%", " 20%", " 30%", " 40%", " 50%", " 60%", " 70%", " 80%", " 90%"}) {
        progress += "\x1b[22G" + std::string(figure);
    }
    progress += "\x1b[22G\x1b[K done\r\n";
    const std::string banner = AsTyped(unzekBanner);
    // The key is not echoed by the terminal; the program prints it itself.
    EXPECT_EQ(run.output, banner + question + AsTyped("y\r\n") + AsTyped(progress));
}

TEST(UnzekTerminal, EnterAloneDeclines) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "new").Bytes());
    dir.Write("A.TXT", "old");
    const std::string question = "Overwrite (Y/N)? ";
    RunResult run = RunOnTerminal(unzekPath, {"ARC.ZEK"}, {{question, "\r"}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("A.TXT"), "old");
    // The program prints the key it read, here a carriage return, before its line end.
    EXPECT_NE(run.output.find(question + "\r" + AsTyped("\r\n")), std::string::npos)
        << testing::PrintToString(run.output);
}

TEST(UnzekTerminal, ALineThatFillsTheWidthWrapsBeforeTheFigures) {
    // "Extracting: ABCDEFGH.TXT ...    " fills 32 columns: the cursor stands at column 1 of
    // the next row, as on a screen, so the figures go there and no move is made back.
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("ABCDEFGH.TXT", std::string(100, 'w')).Bytes());
    RunResult run = RunOnTerminal(unzekPath, {"ARC.ZEK"}, {}, dir.Path(), /*columns=*/32);
    EXPECT_EQ(run.exitCode, 0);
    std::string progress = "Extracting: ABCDEFGH.TXT ...      0%";
    for (const char* figure :
         {" 10%", " 20%", " 30%", " 40%", " 50%", " 60%", " 70%", " 80%", " 90%"}) {
        progress += "\x1b[1G" + std::string(figure);
    }
    progress += "\x1b[1G\x1b[K done\r\n";
    EXPECT_NE(run.output.find(AsTyped(progress)), std::string::npos)
        << testing::PrintToString(run.output);
}

// A name with a character beyond ASCII takes one column for it, as on the DOS screen: the
// figures still stand four columns back from where the line leaves the cursor, and a key
// typed as that character is the character.
TEST(UnzekTerminal, ACharacterOfTheCodePageIsOneColumn) {
    TempDir dir;
    const std::string content(1000, 'p');
    dir.Write("ARC.ZEK",
              ArchiveBuilder().Stored("CAF\x82.TXT", content).Stored("A.TXT", "new").Bytes());
    dir.Write("A.TXT", "old");
    const std::string question = "WARNING: A.TXT already exists.  Overwrite (Y/N)? ";
    RunResult run = RunOnTerminal(unzekPath, {"ARC.ZEK"}, {{question, "é"}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("CAFé.TXT"), content);
    EXPECT_EQ(dir.Read("A.TXT"), "old");
    // "Extracting: CAFé.TXT ...    " is 28 characters: the figures go to column 25.
    std::string progress = "Extracting: CAFé.TXT ...    ";
    for (const char* figure :
         {"  0%", " 10%", " 20%", " 30%", " 40%", " 50%", " 60%", " 70%", " 80%", " 90%"}) {
        progress += "\x1b[25G" + std::string(figure);
    }
    progress += "\x1b[25G\x1b[K done\r\n";
    EXPECT_EQ(run.output, AsTyped(unzekBanner) + AsTyped(progress) + question + AsTyped("é\r\n"));
}
