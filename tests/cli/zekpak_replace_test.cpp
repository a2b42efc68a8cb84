// zekpak replacing an archive whole: the new archive is written beside the old one and
// renamed over its name at the end, so that a link of that name is replaced and never
// written through, a run stopped half way (by Ctrl-C too) leaves the old archive as it was,
// and an archive that cannot be made in place stops before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;
const std::string sevenZipPath = "/usr/bin/7zz";
const std::string unzipPath = "/usr/bin/unzip";

std::string Halted(const std::string& message) {
    return "\r\n\r\nVoravi.Exe\r\n   Error: " + message + "\r\n   Program halted\r\n\r\n\r\n";
}

// The names in a folder, links as names (not followed).
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void ExpectReadersAccept(const std::string& folder, const std::string& archive) {
    if (access(sevenZipPath.c_str(), X_OK) != 0 || access(unzipPath.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "7zz (Debian package 7zip) and unzip are needed as oracles";
        return;
    }
    RunResult sevenZip = RunProgram(sevenZipPath, {"t", archive}, "", folder);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;
    RunResult unzip = RunProgram(unzipPath, {"-t", archive}, "", folder);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
}

// Starts zekpak in `folder` with `input` on its standard input and its output discarded,
// sends SIGINT once the new archive has appeared under a name of its own and holds its first
// header, and returns the wait status.
int InterruptOnceTheNewArchiveIsWritten(const std::vector<std::string>& args,
                                        const std::string& input, const std::string& folder,
                                        std::string& temporaryName) {
    std::set<std::string> before = Names(folder);
    int inPipe[2];
    if (pipe(inPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int discard = open("/dev/null", O_WRONLY);
        dup2(inPipe[0], STDIN_FILENO);
        dup2(discard, STDOUT_FILENO);
        dup2(discard, STDERR_FILENO);
        close(inPipe[0]);
        close(inPipe[1]);
        close(discard);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        setenv("TZ", "UTC", 1);
        std::vector<char*> argv = {const_cast<char*>(zekpakPath.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(zekpakPath.c_str(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    EXPECT_EQ(write(inPipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(inPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ADD_FAILURE() << "zekpak ended before it could be interrupted";
            return status;
        }
        for (const std::string& name : Names(folder)) {
            std::error_code error;
            if (before.count(name) == 0 &&
                std::filesystem::file_size(folder + "/" + name, error) >= 30 && !error) {
                temporaryName = name;
            }
        }
        if (!temporaryName.empty() || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(temporaryName.empty()) << "no new archive appeared within 60 s";
    kill(pid, temporaryName.empty() ? SIGKILL : SIGINT);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// A link under the archive's name, to a file among the inputs or dangling to a folder
// outside: the link goes, a regular archive stands in its place, and what it led to is
// neither written nor created.
TEST(ZekpakReplace, ALinkNamedAsTheArchiveIsReplacedNotWrittenThrough) {
    struct LinkCase {
        std::string name;
        std::string linkTarget;  // relative to in/
        std::string input;       // the answer, when there is a question
        std::string expected;
    };
    const std::string lines =
        "Processing F1.TXT ......... done (compression = 36%)\r\n"
        "Processing F2.TXT ......... done (compression =  0%)\r\n";
    const LinkCase cases[] = {
        {"a link to a listed file", "F1.TXT", "y\n",
         "IN\\LINK.ZIP already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n" + lines},
        {"a dangling link to a folder outside", "../outside/new.zip", "", lines},
    };
    const std::string first = "first file, first file, first file, first file.";
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("in/F1.TXT", first);
        dir.Write("in/F2.TXT", "second");
        dir.MakeDir("outside");
        ASSERT_EQ(symlink(c.linkTarget.c_str(), dir.PathOf("in/link.zip").c_str()), 0);
        RunResult run = RunProgram(zekpakPath, {"in/LINK.ZIP", "in/*.*"}, c.input, dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + c.expected);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(dir.Read("in/F1.TXT"), first);
        EXPECT_TRUE(Names(dir.PathOf("outside")).empty());
        EXPECT_TRUE(IsRegularFile(dir.PathOf("in/link.zip")));
        EXPECT_EQ(Names(dir.PathOf("in")), (std::set<std::string>{"F1.TXT", "F2.TXT", "link.zip"}));
        ExpectReadersAccept(dir.PathOf("in"), "link.zip");
    }
}

// The name is looked up as every DOS path is: ARC.ZEK is the arc.zek that stands there, and
// the archive that replaces it keeps its name and its permissions.
TEST(ZekpakReplace, TheFileFoundUnderTheNameIsReplacedWithItsPermissions) {
    TempDir dir;
    dir.Write("arc.zek", ArchiveBuilder().Stored("OLD.TXT", "old").Bytes());
    ASSERT_EQ(chmod(dir.PathOf("arc.zek").c_str(), 0640), 0);
    dir.Write("A.TXT", "a");
    RunResult run = RunProgram(zekpakPath, {"ARC", "A.TXT"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "Processing A.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"A.TXT", "arc.zek"}));
    std::string archive = dir.Read("arc.zek");
    EXPECT_EQ(archive.substr(30, 5), "A.TXT");
    struct stat info {};
    ASSERT_EQ(stat(dir.PathOf("arc.zek").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A folder of the archive's name, and a folder that is missing: refused as a create in place
// would be, before anything is written and without a file left behind.
TEST(ZekpakReplace, AnArchiveThatCannotBeMadeInPlaceStopsBeforeAnythingIsWritten) {
    struct RefusalCase {
        std::string typed;
        std::string returnCode;
    };
    const RefusalCase cases[] = {
        {"ARC.ZEK", "5"},           // a folder of that name
        {"NOWHERE\\ARC.ZEK", "3"},  // no such folder
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        dir.MakeDir("ARC.ZEK");  // in both cases, so that both leave the same folder
        dir.Write("A.TXT", "a");
        RunResult run = RunProgram(zekpakPath, {c.typed, "A.TXT"}, "", dir.Path());
        EXPECT_EQ(run.output,
                  zekpakBanner + Halted("Cannot open output file\r\n           Return Code was " +
                                        c.returnCode));
        EXPECT_EQ(run.exitCode, 128);
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"A.TXT", "ARC.ZEK"}));
        EXPECT_TRUE(Names(dir.PathOf("ARC.ZEK")).empty());
    }
}

// Ctrl-C while a large file is shrunk: the new archive goes with the program, which ends by
// the signal, and the old archive stays byte for byte.
TEST(ZekpakReplace, CtrlCWhileShrinkingLeavesTheOldArchive) {
    TempDir dir;
    std::string old = ArchiveBuilder().Stored("OLD.TXT", "the archive before").Bytes();
    dir.Write("ARC.ZEK", old);
    dir.Write("BIG.DAT", "");
    std::filesystem::resize_file(dir.PathOf("BIG.DAT"), uint64_t{1} << 30);
    std::string temporaryName;
    int status =
        InterruptOnceTheNewArchiveIsWritten({"ARC", "BIG.DAT"}, "y\n", dir.Path(), temporaryName);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"ARC.ZEK", "BIG.DAT"}))
        << temporaryName << " was the new archive";
    EXPECT_EQ(dir.Read("ARC.ZEK"), old);
}
