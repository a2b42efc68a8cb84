// unzek and the files of a Linux system that DOS never had: FIFOs, devices and hard links
// under an entry's name, standard descriptors closed by the caller, sizes of 2 GiB and more,
// runs ended by a signal half way through an entry, and a full standard output. Run as a user
// runs it, with real FIFOs, devices and links in a temp folder and a pseudo-terminal for
// Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

const std::string unzekPath = UNZEK_PATH;

bool IsRegularWithOneLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Something under a name that is no file the program may write: made in `path`, and what
// the test expects of it afterwards when the answer was no.
struct SpecialNode {
    const char* what;
    bool (*make)(const std::string& path, const std::string& outside);
};

const SpecialNode specialNodes[] = {
    {"a FIFO",
     [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0644) == 0; }},
    {"a character device (the numbers of /dev/null), where mknod is allowed",
     [](const std::string& path, const std::string&) {
         return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     }},
    {"a hard link to a file outside the output folder",
     [](const std::string& path, const std::string& outside) {
         return link(outside.c_str(), path.c_str()) == 0;
     }},
    {"a symbolic link to a file outside the output folder",
     [](const std::string& path, const std::string& outside) {
         return symlink(outside.c_str(), path.c_str()) == 0;
     }},
};

// Any file in the folder (the temporary one of the entry included) with at least `bytes`,
// other than those in `besides`.
std::string FileOfAtLeast(const std::string& folder, uintmax_t bytes,
                          const std::set<std::string>& besides) {
    for (const std::string& name : NamesIn(folder)) {
        std::error_code error;
        if (besides.count(name) == 0 &&
            std::filesystem::file_size(folder + "/" + name, error) >= bytes && !error) {
            return name;
        }
    }
    return "";
}

// Starts unzek in `folder` on the FIFO ARC.ZIP, with `answer` on its standard input, sends
// the first `sent` bytes of `archive` and no more, and returns its pid once a new file of at
// least `bytes` bytes stands in the folder: the entry is being written. The write end of the
// FIFO stays open in `writer`, so that the program waits for the rest.
pid_t StartOnAHalfSentArchive(const std::string& folder, const std::string& archive, size_t sent,
                              const std::string& answer, uintmax_t bytes, int& writer) {
    std::set<std::string> before = NamesIn(folder);
    std::string fifo = folder + "/ARC.ZIP";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    before.insert("ARC.ZIP");
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int discard = open("/dev/null", O_WRONLY);
        dup2(input[0], STDIN_FILENO);
        dup2(discard, STDOUT_FILENO);
        dup2(discard, STDERR_FILENO);
        close(input[0]);
        close(input[1]);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execl(unzekPath.c_str(), unzekPath.c_str(), "ARC.ZIP", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    EXPECT_EQ(write(input[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    close(input[1]);
    writer = open(fifo.c_str(), O_WRONLY);
    EXPECT_EQ(write(writer, archive.data(), sent), static_cast<ssize_t>(sent));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FileOfAtLeast(folder, bytes, before).empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no file of " << bytes << " bytes appeared within 30 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pid;
}

}  // namespace

// Under an entry's name: the question is asked as for any existing file, and never hangs; on
// "n" the node stays as it was; on "y" it is replaced by a regular file of one link, and what
// it led to or shared its data with is untouched.
TEST(UnzekHostFiles, AFifoADeviceOrALinkUnderTheNameIsReplacedNeverWritten) {
    for (const SpecialNode& node : specialNodes) {
        for (const char* answer : {"n\n", "y\n"}) {
            SCOPED_TRACE(std::string(node.what) + ", answer " + answer[0]);
            TempDir dir;
            dir.Write("outside/KEEP.TXT", "outside");
            dir.MakeDir("out");
            dir.Write("ARC.ZIP", ArchiveBuilder().Stored("E.TXT", "entry").Bytes());
            if (!node.make(dir.PathOf("out/E.TXT"), dir.PathOf("outside/KEEP.TXT"))) {
                // Only a process allowed to call mknod can make a device; the others are
                // always possible.
                std::printf("skipped: %s cannot be made here (%s)\n", node.what,
                            std::strerror(errno));
                continue;
            }
            StartOptions options;
            options.secondsAllowed = 20;
            RunResult run = RunProgram(unzekPath, {"ARC.ZIP", "out"}, answer, dir.Path(), options);
            std::string question = "WARNING: out\\E.TXT already exists.  Overwrite (Y/N)? ";
            bool replaced = answer[0] == 'y';
            EXPECT_EQ(run.output, unzekBanner + question + answer[0] + "\r\n" +
                                      (replaced ? "Extracting: out\\E.TXT ... done\r\n" : ""));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(dir.Read("outside/KEEP.TXT"), "outside");
            EXPECT_EQ(IsRegularWithOneLink(dir.PathOf("out/E.TXT")), replaced);
            if (replaced) {
                EXPECT_EQ(dir.Read("out/E.TXT"), "entry");
            }
            EXPECT_EQ(NamesIn(dir.PathOf("out")), std::set<std::string>{"E.TXT"});
        }
    }
}

// Closed by the caller, standard input would be the archive's descriptor and answer the
// question with the archive's bytes: it is /dev/null instead, whose end is Enter.
TEST(UnzekHostFiles, AClosedStandardInputAnswersNothing) {
    // Lines of "y" from the first byte past the first 8192 that the archive's reader takes:
    // the header's 30 bytes and the name's 6 put a "y" there.
    std::string yeses;
    for (int i = 0; i < 10000; ++i) {
        yeses += "y\n";
    }
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("AB.TXT", yeses).Stored("C.TXT", "c").Bytes());
    dir.Write("AB.TXT", "old");
    StartOptions options;
    options.closeInput = true;
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path(), options);
    EXPECT_EQ(run.output, unzekBanner +
                              "WARNING: AB.TXT already exists.  Overwrite (Y/N)? \r\n"
                              "Extracting: C.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("AB.TXT"), "old");
    EXPECT_EQ(dir.Read("C.TXT"), "c");
}

// Closed standard output and error are /dev/null: the run goes on, its files are right, and
// no line lands in an output file.
TEST(UnzekHostFiles, ClosedStandardOutputAndErrorTakeNothingFromTheFiles) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Stored("B.TXT", "b").Bytes());
    StartOptions options;
    options.closeOutput = true;
    options.closeErrors = true;
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP", "*.*", "NONE.*"}, "", dir.Path(), options);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_EQ(dir.Read("A.TXT"), "a");
    EXPECT_EQ(dir.Read("B.TXT"), "b");
}

// Sizes are unsigned 32-bit: an entry that claims 2 GiB or more and holds 5 bytes is not
// intact, as one that claims 2 GiB less one byte is.
TEST(UnzekHostFiles, SizesOf2GiBAndMoreAreNotIntactWhenTheDataEndBefore) {
    for (uint32_t claimed : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        EntrySpec spec = EntryOf("S.TXT", 0, 0, "hello", "hello");
        spec.uncompressedSize = claimed;
        TempDir dir;
        dir.Write("ARC.ZIP", ArchiveBuilder().Entry(spec).Bytes());
        std::string why =
            "not intact: its data end after 5 of its " + std::to_string(claimed) + " bytes";
        RunResult test = RunProgram(unzekPath, {"-t", "ARC.ZIP"}, "", dir.Path());
        EXPECT_EQ(test.output, "Testing: S.TXT ... " + why +
                                   "\r\n1 of 1 entry not intact or not tested in ARC.ZIP.\r\n");
        EXPECT_EQ(test.exitCode, 1);
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + "Extracting: S.TXT ... done\r\n");
        EXPECT_EQ(run.errors, "unzek: S.TXT: " + why + "\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(dir.Read("S.TXT"), "hello");
    }
}

// A reduced entry of 1000 bytes that claims 2 GiB or more is decoded as far as its data go,
// not ended before its first byte, and is not intact.
TEST(UnzekHostFiles, AReducedEntryThatClaims2GiBIsDecodedAsFarAsItsData) {
    BitWriter reduced;
    for (int set = 0; set < 256; ++set) {
        reduced.Put(0, 6);  // 256 empty follower sets
    }
    std::string digits;
    for (int i = 0; i < 1000; ++i) {
        digits.push_back(static_cast<char>('0' + i % 10));
        reduced.Put(static_cast<uint8_t>(digits.back()), 8);  // a plain byte of 8 bits
    }
    for (uint32_t claimed : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        EntrySpec spec = EntryOf("R.TXT", 5, 0, reduced.Bytes(), digits);
        spec.uncompressedSize = claimed;
        TempDir dir;
        dir.Write("ARC.ZIP", ArchiveBuilder().Entry(spec).Bytes());
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + "Extracting: R.TXT ... done\r\n");
        EXPECT_EQ(run.errors, "unzek: R.TXT: not intact: its data end after 1000 of its " +
                                  std::to_string(claimed) + " bytes\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(dir.Read("R.TXT"), digits);
    }
}

// An archive of 2 GiB or more does not open; standard error says why.
TEST(UnzekHostFiles, AnArchiveOf2GiBOrMoreIsSaidToBeTooLarge) {
    TempDir dir;
    dir.Write("BIG.ZIP", "");
    std::filesystem::resize_file(dir.PathOf("BIG.ZIP"), uint64_t{2} << 30);  // sparse
    RunResult run = RunProgram(unzekPath, {"BIG.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Access Denied\r\n");
    EXPECT_EQ(run.errors,
              "unzek: cannot open the archive BIG.ZIP: it is 2 GiB or larger: too large for a "
              "ZIP archive of this kind\n");
    EXPECT_EQ(run.exitCode, 5);
}

// An output file that cannot be created says why on standard error.
TEST(UnzekHostFiles, AFailedCreateGivesTheHostsReason) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("SUB/A.TXT", "a").Stored("B.TXT", "b").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "Path Not Found\r\n"
                              "Could not open output file SUB/A.TXT!  Skipping to next file ...\r\n"
                              "Extracting: B.TXT ... done\r\n");
    EXPECT_EQ(run.errors, "unzek: cannot create SUB/A.TXT: No such file or directory\n");
    EXPECT_EQ(run.exitCode, 1);
}

// A full standard output ends the run with 101, as a full disk does, and standard error says
// so.
TEST(UnzekHostFiles, AFullStandardOutputIsSaidOnStandardError) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Bytes());
    StartOptions options;
    options.outputPath = "/dev/full";
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path(), options);
    EXPECT_EQ(run.errors, "unzek: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(run.exitCode, 101);
}

// SIGTERM, SIGHUP or SIGINT half way through an entry: the new file goes with the program; a
// file the user had agreed to replace stays whole, and a new name is left free.
TEST(UnzekHostFiles, AnInterruptedEntryLeavesTheOldFileWhole) {
    const std::string archive =
        ArchiveBuilder().Stored("BIG.DAT", std::string(100000, 'n')).Bytes();
    const size_t halfWay = 30 + 7 + 40000;  // the header, the name and 40000 bytes of data
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        for (bool oldFile : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) +
                         (oldFile ? ", replacing a file" : ", a new name"));
            TempDir dir;
            if (oldFile) {
                dir.Write("BIG.DAT", "the old file");
            }
            int writer = -1;
            pid_t pid = StartOnAHalfSentArchive(dir.Path(), archive, halfWay, "y\n", 16384, writer);
            if (oldFile) {
                EXPECT_EQ(dir.Read("BIG.DAT"), "the old file") << "whole while it is replaced";
            }
            kill(pid, signalNumber);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            close(writer);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
                << "status " << status;
            const std::set<std::string> left = oldFile ? std::set<std::string>{"ARC.ZIP", "BIG.DAT"}
                                                       : std::set<std::string>{"ARC.ZIP"};
            EXPECT_EQ(NamesIn(dir.Path()), left);
            if (oldFile) {
                EXPECT_EQ(dir.Read("BIG.DAT"), "the old file");
            }
        }
    }
}

// Ctrl-C typed on the terminal while an entry is written: the old file stays whole and the
// terminal is left as it was.
TEST(UnzekHostFiles, CtrlCOnTheTerminalLeavesTheOldFileWhole) {
    TempDir dir;
    dir.Write("BIG.DAT", "the old file");
    const std::string archive =
        ArchiveBuilder().Stored("BIG.DAT", std::string(100000, 'n')).Bytes();
    mkfifo(dir.PathOf("ARC.ZIP").c_str(), 0644);
    std::thread feeder([&] {
        int writer = open(dir.PathOf("ARC.ZIP").c_str(), O_WRONLY);
        if (writer < 0) {
            return;
        }
        // Half the entry, then the end of the archive only once the program has gone.
        if (write(writer, archive.data(), 40037) != 40037) {
            ADD_FAILURE() << "the archive could not be sent";
        }
        pollfd gone{writer, 0, 0};
        while (poll(&gone, 1, 100) == 0) {
        }
        close(writer);
    });
    RunResult run =
        RunOnTerminal(unzekPath, {"ARC.ZIP"},
                      {{"Overwrite (Y/N)? ", "y"}, {"Extracting: BIG.DAT", "\x03"}}, dir.Path());
    feeder.join();
    EXPECT_EQ(run.exitCode, -1) << "ended by SIGINT";
    EXPECT_NE(run.output.find("Extracting: BIG.DAT ..."), std::string::npos) << run.output;
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"ARC.ZIP", "BIG.DAT"}));
    EXPECT_EQ(dir.Read("BIG.DAT"), "the old file");
}

// Whatever its verdict, an entry takes its name when it ends: one that fails its CRC check
// replaces the old file, as it always did, and no temporary file is left.
TEST(UnzekHostFiles, AnEntryThatFailsItsCrcIsKeptUnderItsName) {
    TempDir dir;
    dir.Write("A.TXT", "old");
    EntrySpec spec = EntryOf("A.TXT", 0, 0, "new content", "new content");
    spec.crc32 = 0;
    dir.Write("ARC.ZIP", ArchiveBuilder().Entry(spec).Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "y\n", dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("fails CRC check!"), std::string::npos);
    EXPECT_EQ(dir.Read("A.TXT"), "new content");
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"A.TXT", "ARC.ZIP"}));
}
