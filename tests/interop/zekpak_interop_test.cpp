// Archives written by zekpak, checked by other readers: 7-Zip's "7zz t" and Info-ZIP's
// "unzip -t" must accept them without a warning, hwzip must extract every entry byte for byte
// (when it is there), and so must unzek, with the file's date and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The programs under test and the folder of hwzip come in as macros, while 7zz and unzip are
// looked for only at these fixed paths: a copy elsewhere on PATH counts as not installed.
const std::string zekpakPath = ZEKPAK_PATH;
const std::string unzekPath = UNZEK_PATH;
const std::string sevenZipPath = "/usr/bin/7zz";
const std::string unzipPath = "/usr/bin/unzip";
const std::string hwzipPath = std::string(PEERS_DIR) + "/hwzip";

// hostName is used to write the file and set its time. The archive and all extracted copies are
// looked up by entryName, so it must be exactly the name zekpak stores.
struct SourceFile {
    std::string hostName;
    std::string entryName;  // the 8.3 name the directory search reports
    std::string content;
};

struct ArchivedEntry {
    std::string name;
    uint16_t method;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

// Walks the chain of local headers from offset 0 and stops at the first other signature, normally
// the central directory. The step counts no extra field and no data descriptor, so sizes must
// stand in the header itself: a 7-letter name with 1 byte of data puts the next header 30 + 7 + 1
// = 38 bytes on.
std::vector<ArchivedEntry> LocalEntries(const std::string& archive) {
    std::vector<ArchivedEntry> entries;
    size_t at = 0;
    while (at + 30 <= archive.size() && archive.compare(at, 4, "PK\x03\x04") == 0) {
        ArchivedEntry entry;
        entry.method = Get16(archive, at + 8);
        entry.compressedSize = Get32(archive, at + 18);
        entry.uncompressedSize = Get32(archive, at + 22);
        entry.name = archive.substr(at + 30, Get16(archive, at + 26));
        entries.push_back(entry);
        at += 30 + entry.name.size() + entry.compressedSize;
    }
    return entries;
}

// Words from a small vocabulary: text that shrinks and fills the dictionary again and again.
std::string Words(size_t count, uint32_t seed) {
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 2500; ++i) {
        // Words have 2 to 9 letters from a to t. The same seed gives the same text on every run,
        // and letters and picks come from the upper bits because the low bits of such a generator
        // repeat quickly.
        std::string word;
        for (int n = 0; n < 2 + i % 8; ++n) {
            seed = seed * 1103515245u + 12345u;
            word.push_back(static_cast<char>('a' + (seed >> 16) % 20));
        }
        vocabulary.push_back(word);
    }
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += vocabulary[(seed >> 12) % vocabulary.size()];
        // Every thirteenth word ends a line.
        text += (i % 13 == 12) ? "\r\n" : " ";
    }
    return text;
}

// Noise, words and runs of one byte, of sizes from 0 up.
std::vector<SourceFile> TwoHundredFiles() {
    std::vector<SourceFile> files;
    for (int i = 0; i < 200; ++i) {
        // Adding 1000 and dropping the first digit pads the number: 7 becomes 1007, then
        // FILE007.DAT. The names are already in 8.3 form, so host and entry name agree.
        std::string name = "FILE" + std::to_string(1000 + i).substr(1) + ".DAT";
        // The index is also the seed and sets the size: file 0 is empty, file 3 has 111 bytes of
        // noise, file 4 has 44 words, and file 5 is five bytes of value 5.
        std::string content =
            i % 3 == 0   ? Random(static_cast<size_t>(i) * 37, static_cast<uint32_t>(i))
            : i % 3 == 1 ? Words(static_cast<size_t>(i) * 11, static_cast<uint32_t>(i))
                         : std::string(static_cast<size_t>(i), static_cast<char>(i));
        files.push_back({name, name, content});
    }
    return files;
}

bool Installed(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// 2024-05-06 07:08:10 UTC plus two seconds per file: DOS keeps even seconds.
time_t FileTime(size_t index) {
    // The base is even, so every result is even and fits DOS time without rounding. No two files
    // share a time, so one taken from another file would show.
    return 1714979290 + static_cast<time_t>(2 * index);
}

class ZekpakInterop : public testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running. hwzip is not asked for, since
        // CheckRoundTrip leaves out its part when it is absent.
        if (!Installed(sevenZipPath) || !Installed(unzipPath)) {
            GTEST_SKIP() << "7zz (Debian package 7zip) and unzip are needed as oracles";
        }
    }

    // Writes the files, runs zekpak on *.* (after `options`) and checks the archive with
    // every reader; the entries' methods by name go to `methods` when it is given.
    void CheckRoundTrip(const std::vector<SourceFile>& files,
                        const std::vector<std::string>& options = {},
                        std::map<std::string, uint16_t>* methods = nullptr) {
        // A failed ASSERT leaves only this helper, not the calling test, so `methods` may then be
        // empty or partly filled.
        TempDir dir;
        for (size_t i = 0; i < files.size(); ++i) {
            dir.Write(files[i].hostName, files[i].content);
            // The time is set after the write, which would otherwise replace it with the current
            // time.
            timespec times[2] = {{FileTime(i), 0}, {FileTime(i), 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.PathOf(files[i].hostName).c_str(), times, 0), 0);
        }
        std::vector<std::string> args = options;
        args.push_back("ARC");
        RunResult pack = RunProgram(zekpakPath, args, "", dir.Path());
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        std::string archive = dir.Read("ARC.ZEK");

        std::vector<ArchivedEntry> entries = LocalEntries(archive);
        // The archive is made in the folder it packs, so an equal count also shows that it did not
        // take itself in.
        ASSERT_EQ(entries.size(), files.size());
        // Entries need not come in the order of `files`, so each is matched by name.
        std::map<std::string, size_t> byName;
        for (size_t i = 0; i < files.size(); ++i) {
            byName[files[i].entryName] = i;
        }
        for (const ArchivedEntry& entry : entries) {
            ASSERT_TRUE(byName.count(entry.name)) << entry.name;
            if (methods != nullptr) {
                (*methods)[entry.name] = entry.method;
            }
            const SourceFile& file = files[byName[entry.name]];
            EXPECT_EQ(entry.uncompressedSize, file.content.size()) << entry.name;
            // A tie must be stored: an empty file gives 0 < 0, which is false, so its method has
            // to be 0.
            EXPECT_EQ(entry.method != 0, entry.compressedSize < file.content.size())
                << entry.name << ": compressed exactly when smaller";
            // Method 0 is stored, 1 shrunk and 6 imploded. Any option at all admits 6 here; a test
            // that needs it must look at `methods`.
            EXPECT_TRUE(entry.method == 0 || entry.method == 1 ||
                        (entry.method == 6 && !options.empty()))
                << entry.name << ": method " << entry.method;
        }

        RunResult sevenZip = RunProgram(sevenZipPath, {"t", "ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
        EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;
        EXPECT_EQ(sevenZip.output.find("WARNING"), std::string::npos) << sevenZip.output;
        EXPECT_EQ(sevenZip.output.find("ERROR"), std::string::npos) << sevenZip.output;

        RunResult unzip = RunProgram(unzipPath, {"-t", "ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
        EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
        // unzip prints the entry names too, so no test file may have "warning" in its name.
        EXPECT_EQ(unzip.output.find("warning"), std::string::npos) << unzip.output;

        if (Installed(hwzipPath)) {
            // hwzip extracts into its current folder. An empty one keeps the source files from
            // being taken for its results.
            TempDir hw;
            RunResult hwzip =
                RunProgram(hwzipPath, {"extract", dir.PathOf("ARC.ZEK")}, "", hw.Path());
            EXPECT_EQ(hwzip.exitCode, 0) << hwzip.output;
            for (const SourceFile& file : files) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing contents that run to
                // megabytes.
                EXPECT_TRUE(hw.Read(file.entryName) == file.content)
                    << file.entryName << ": hwzip's bytes differ";
            }
        }

        // A fresh folder again, holding the archive alone, so that both contents and times can
        // only come from unzek.
        TempDir out;
        out.Write("ARC.ZEK", archive);
        RunResult extract = RunProgram(unzekPath, {"ARC.ZEK"}, "", out.Path());
        EXPECT_EQ(extract.exitCode, 0) << extract.output;
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].entryName);
            EXPECT_TRUE(out.Read(files[i].entryName) == files[i].content) << "bytes differ";
            struct stat info {};
            ASSERT_EQ(stat(out.PathOf(files[i].entryName).c_str(), &info), 0);
            // The index is the file's place in `files`, the same one that set its time before
            // packing.
            EXPECT_EQ(info.st_mtime, FileTime(i));
        }
    }
};

}  // namespace

TEST_F(ZekpakInterop, ShrunkStoredEmptyHiddenAndBufferSizedFiles) {
    // Words(3000, ...) is well over 10241 bytes long, so substr really cuts to 10240 and to one
    // byte more, and noise of the same sizes covers the stored side. ABABABA shrinks to the codes
    // A, B, AB, ABA, where the last is used before a decoder has finished defining it; four 9-bit
    // codes take 5 bytes against 7.
    CheckRoundTrip({
        {"readme.txt", "README.TXT", Words(3000, 1)},
        {"random.bin", "RANDOM.BIN", Random(40000, 2)},
        {"EMPTY.DAT", "EMPTY.DAT", ""},
        {".hidden", "HIDDEN~1", Words(200, 3)},
        {"T10240.TXT", "T10240.TXT", Words(3000, 4).substr(0, 10240)},
        {"T10241.TXT", "T10241.TXT", Words(3000, 5).substr(0, 10241)},
        {"R10240.BIN", "R10240.BIN", Random(10240, 6)},
        {"R10241.BIN", "R10241.BIN", Random(10241, 7)},
        {"ONE.TXT", "ONE.TXT", "x"},
        {"ABC.TXT", "ABC.TXT", "ABABABA"},
    });
}

TEST_F(ZekpakInterop, TwoHundredFilesInOneArchive) {
    CheckRoundTrip(TwoHundredFiles());
}

// Enough text for the dictionary to fill and be cleared many times, and a long run that
// builds a chain thousands of levels deep before varied data fill the table around it.
TEST_F(ZekpakInterop, PartialClearsAndDeepChains) {
    // In a run each new phrase is one byte longer than the last, so 4,000,000 zeros take about
    // 2,800 phrases (1 + 2 + ... + 2828 is just over 4,000,000), each hanging from the one before.
    // That leaves room in the table of 13-bit codes for the words to fill.
    CheckRoundTrip({
        {"WORDS.TXT", "WORDS.TXT", Words(600000, 8)},
        {"RUN.DAT", "RUN.DAT", std::string(4000000, '\0') + Words(60000, 9)},
        {"MIXED.BIN", "MIXED.BIN", Random(30000, 10) + Words(50000, 11) + Random(20000, 12)},
    });
}

// Imploded, shrunk and stored entries side by side: text, program-like records, long runs
// and noise, each in its smallest form, read back by every reader.
TEST_F(ZekpakInterop, ImplodedShrunkAndStoredEntries) {
    std::string records;
    // Each record is 5 bytes, 30,000 in all: two that change from record to record, a counter from
    // 0 to 6, and two that stay the same.
    for (uint32_t i = 0; i < 6000; ++i) {
        uint32_t value = i * 2654435761u;
        records.append(reinterpret_cast<const char*>(&value), 2);
        records += static_cast<char>(i % 7);
        records += "\x8B\x46";
    }
    std::map<std::string, uint16_t> methods;
    CheckRoundTrip(
        {
            {"readme.txt", "README.TXT", Words(30000, 21)},
            {"records.bin", "RECORDS.BIN", records},
            {"run.dat", "RUN.DAT", std::string(300000, 'z') + Words(100, 22)},
            {"random.bin", "RANDOM.BIN", Random(40000, 23)},
            {"EMPTY.DAT", "EMPTY.DAT", ""},
            {"ONE.TXT", "ONE.TXT", "x"},
            {"MIXED.BIN", "MIXED.BIN", Random(30000, 24) + Words(50000, 25) + Random(20000, 26)},
        },
        {"--implode"}, &methods);
    EXPECT_EQ(methods["README.TXT"], 6);
    EXPECT_EQ(methods["RECORDS.BIN"], 6);
    // Shrinking wins on the long run: 300,000 equal bytes take about 774 growing phrases of at
    // most 11 bits, roughly a kilobyte, while an imploded match covers at most 321 bytes and needs
    // more than 900 longer codes.
    EXPECT_EQ(methods["RUN.DAT"], 1);
    EXPECT_EQ(methods["RANDOM.BIN"], 0);
    EXPECT_EQ(methods["MIXED.BIN"], 6);
}

// The same files as without the option, but method 6 is now admitted, though not demanded, for
// each of them.
TEST_F(ZekpakInterop, TwoHundredFilesImploded) {
    CheckRoundTrip(TwoHundredFiles(), {"--implode"});
}
