// The console when standard output is a file or a pipe: each line written as it stands on
// the screen when its line end comes.
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/dos_machine.h"
#include "platform/program_end.h"
#include "platform_fixture.h"

namespace {

// Standard output goes to a file for the life of the object; the DOS machine starts afresh
// on it.
class CapturedOutput {
public:
    // Points descriptor 1 itself at the file, so output that bypasses stdio is caught too. The
    // reset comes last, so the console starts on the file at column 1, row 1, with nothing pending
    // from an earlier case.
    explicit CapturedOutput(const std::string& path) {
        // Text still in the stdio buffer would otherwise reach the captured file at a later flush.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        close(file);
        ResetDosMachine();
    }
    ~CapturedOutput() { Restore(); }
    // Does not flush the console, so text still pending never reaches the file. Setting saved_ to
    // -1 makes a second call, such as the destructor's after an explicit one, do nothing.
    void Restore() {
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

private:
    int saved_ = -1;
};

void BackFour() {
    // Needs the cursor at column 5 or beyond: column 4 gives 0, a move that is not made, and a
    // smaller column wraps around in uint16_t.
    SetCursor(static_cast<uint16_t>(CursorColumn() - 4), CursorRow());
}

struct ConsoleCase {
    const char* what;
    std::function<void()> run;
    std::string expected;
};

const ConsoleCase consoleCases[] = {
    {"progress figures leave no trace in the log",
     [] {
         // The four trailing blanks are room for the figure: the text ends with the cursor at
         // column 35, BackFour goes to 31, and a four-character figure brings it back to 35.
         WriteConsole("Extracting: OUT\\README.TXT ...    ");
         for (const char* figure : {"  0%", " 10%", " 90%"}) {
             BackFour();
             WriteConsole(figure);
         }
         BackFour();
         // Without this, " done" would still cover the four-character " 90%", but any longer
         // remainder would show; here the line is cut at column 31 first.
         ClearToEndOfLine();
         WriteConsole(" done\r\n");
     },
     "Extracting: OUT\\README.TXT ... done\r\n"},
    {"the last figure stays when the line is ended",
     [] {
         WriteConsole("Extracting: A.TXT ...    ");
         BackFour();
         WriteConsole(" 80%");
         WriteConsole("\r\nWARNING\r\n");
     },
     "Extracting: A.TXT ... 80%\r\nWARNING\r\n"},
    {"a flushed question is not written twice",
     [] {
         WriteConsole("Overwrite (Y/N)? ");
         FlushConsole();
         FlushConsole();
         WriteConsole("y\r\n");
     },
     "Overwrite (Y/N)? y\r\n"},
    {"what was written out stays",
     [] {
         WriteConsole("abcdef");
         FlushConsole();
         // The flushed text cannot be taken back, so XY over columns 1 and 2 is not written and
         // the line end adds only "\r\n".
         SetCursor(1, CursorRow());
         WriteConsole("XY\r\n");
     },
     "abcdef\r\n"},
    {"a carriage return goes back over the line", [] { WriteConsole("abcdef\rXY\r\n"); },
     "XYcdef\r\n"},
    {"clear to the end of the line",
     [] {
         WriteConsole("abcdef");
         // Columns count from 1, so clearing from column 3 drops "cdef" and keeps "ab".
         SetCursor(3, CursorRow());
         ClearToEndOfLine();
         WriteConsole("\r\n");
     },
     "ab\r\n"},
    {"a move past the text fills with blanks",
     [] {
         WriteConsole("ab");
         // After "ab" the cursor is at column 3; the jump to 5 leaves columns 3 and 4 to be
         // filled.
         SetCursor(5, CursorRow());
         WriteConsole("c\r\n");
     },
     "ab  c\r\n"},
    {"moves to another row or to column 0 are not made",
     [] {
         WriteConsole("ab");
         // Each of the three moves is ignored whole, so the cursor stays at column 3 and "c"
         // follows "ab".
         SetCursor(1, static_cast<uint16_t>(CursorRow() + 1));
         SetCursor(0, CursorRow());
         SetCursor(1, 0);
         WriteConsole("c\r\n");
     },
     "abc\r\n"},
    {"a deleted line is not written",
     [] {
         WriteConsole("abc");
         DeleteCursorLine();
         SetCursor(1, CursorRow());
         WriteConsole("def\r\n");
     },
     "def\r\n"},
    {"a deleted line that was flushed is ended",
     [] {
         WriteConsole("abc");
         FlushConsole();
         // "abc" is already in the file, so the deletion ends that line and "def" starts a new
         // one.
         DeleteCursorLine();
         SetCursor(1, CursorRow());
         WriteConsole("def\r\n");
     },
     "abc\r\ndef\r\n"},
    {"names show control bytes as ?",
     [] {
         WriteConsoleName("A\x1b[2J\x7f\r\n\x01.TXT \xE9");
         WriteConsole("\r\n");
     },
     "A?[2J????.TXT \xE9\r\n"},
    {"a line feed alone moves down and keeps the column", [] { WriteConsole("abc\nd\r\n"); },
     "abc\n   d\r\n"},
    {"a deleted line leaves the cursor in its column",
     [] {
         WriteConsole("abc");
         DeleteCursorLine();
         WriteConsole("d\r\n");
     },
     "   d\r\n"},
    {"no width limit", [] { WriteConsole(std::string(300, 'w') + "\r\n"); },
     std::string(300, 'w') + "\r\n"},
    {"pending text waits for its line end or a flush", [] { WriteConsole("pending"); }, ""},
};

}  // namespace

using Console = PlatformTest;

TEST_F(Console, WritesEachLineAsItStandsOnTheScreen) {
    for (const ConsoleCase& c : consoleCases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block puts standard output back before the check, so a failure message
            // goes to the test's own output and not into the file.
            CapturedOutput captured(dir.PathOf("out.txt"));
            c.run();
        }
        EXPECT_EQ(dir.Read("out.txt"), c.expected);
    }
}

TEST_F(Console, KeepsColumnAndRow) {
    // Positions are collected here and checked after the capture ends, for a failed check prints
    // to standard output.
    uint16_t column[4] = {};
    uint16_t row[4] = {};
    {
        CapturedOutput captured(dir.PathOf("out.txt"));
        column[0] = CursorColumn();
        row[0] = CursorRow();
        WriteConsole("abc");
        column[1] = CursorColumn();
        row[1] = CursorRow();
        // Two line ends take row 1 to row 3, and "xy" leaves the cursor at column 3.
        WriteConsole("\r\n\r\nxy");
        column[2] = CursorColumn();
        row[2] = CursorRow();
        // Moving back onto the "y" does not cut it: the line is still written as "xy".
        SetCursor(2, CursorRow());
        column[3] = CursorColumn();
        row[3] = CursorRow();
        WriteConsole("\r\n");
    }
    EXPECT_EQ(column[0], 1);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(column[1], 4);
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(column[2], 3);
    EXPECT_EQ(row[2], 3);
    EXPECT_EQ(column[3], 2);
    EXPECT_EQ(row[3], 3);
    EXPECT_EQ(dir.Read("out.txt"), "abc\r\n\r\nxy\r\n");
}

TEST_F(Console, TheEndOfTheProgramWritesWhatIsPending) {
    std::string path = dir.PathOf("out.txt");
    // The statement runs in a child process, which leaves the parent's standard output alone; the
    // parent then reads the file the child wrote.
    EXPECT_EXIT(
        {
            CapturedOutput captured(path);
            WriteConsole("done\r\nhalf a line");
            ExitProgram(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(dir.Read("out.txt"), "done\r\nhalf a line");
}

TEST_F(Console, AFailedWriteEndsTheProgramWithItsErrorNumber) {
    EXPECT_EXIT(
        {
            const char* argv[] = {"unzek"};
            StartDosMachine(1, argv);  // a closed pipe must not kill the program
            int ends[2];
            if (pipe(ends) != 0) {
                // A code of its own keeps a failed setup apart from the 0 below, which is reached
                // only if the failed write went unnoticed.
                _exit(99);
            }
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            ResetDosMachine();
            WriteConsole("nobody reads this\r\n");
            _exit(0);
        },
        testing::ExitedWithCode(31), "");
    // Every write to /dev/full fails for lack of space. No signal comes with that error, so
    // StartDosMachine is not needed here.
    EXPECT_EXIT(
        {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
            ResetDosMachine();
            WriteConsole("no room\r\n");
            _exit(0);
        },
        testing::ExitedWithCode(101), "");
}
