// unzek --scan as a keeper of a collection meets it: a folder tree of archives of every method,
// with damaged, encrypted and deflated entries, a decoder that stops, a self-extracting
// archive, an archive inside an archive, a file that is no archive and one that cannot be
// read. A line for each archive or a JSON record for each entry and archive, in the order of
// the paths whatever the number of jobs, and an exit code that says the worst.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/implode_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

const std::string unzekPath = UNZEK_PATH;
const std::string jqPath = "/usr/bin/jq";
const std::string pythonPath = "/usr/bin/python3";

// `text` (no byte 90h) as compressed data of the method, each byte coded as itself: shrunk as
// 9-bit codes, reduced behind 256 empty follower sets, imploded as literals over flat trees.
std::string Compressed(uint16_t method, uint16_t flags, const std::string& text) {
    if (method == 0) {
        return text;
    }
    if (method == 1) {
        BitWriter bits;
        for (char c : text) {
            bits.Put(static_cast<uint8_t>(c), 9);
        }
        return bits.Bytes();
    }
    if (method >= 2 && method <= 5) {
        return std::string(192, '\0') + text;
    }
    BitWriter bits = FlatTrees(flags);
    for (char c : text) {
        PutLiteral(bits, static_cast<uint8_t>(c), (flags & flagLiteralTree) != 0);
    }
    return bits.Bytes();
}

EntrySpec Packed(const std::string& name, uint16_t method, uint16_t flags,
                 const std::string& text) {
    return EntryOf(name, method, flags, Compressed(method, flags, text), text);
}

struct MethodEntry {
    const char* name;
    uint16_t method;
    uint16_t flags;
    const char* methodName;
    Json window, trees, reading, reduceFactor;
};
const MethodEntry methodEntries[] = {
    {"STORED.TXT", 0, 0, "stored", nullptr, nullptr, nullptr, nullptr},
    {"SHRUNK.TXT", 1, 0, "shrunk", nullptr, nullptr, nullptr, nullptr},
    {"REDUCE1.TXT", 2, 0, "reduced", nullptr, nullptr, nullptr, 1},
    {"REDUCE2.TXT", 3, 0, "reduced", nullptr, nullptr, nullptr, 2},
    {"REDUCE3.TXT", 4, 0, "reduced", nullptr, nullptr, nullptr, 3},
    {"REDUCE4.TXT", 5, 0, "reduced", nullptr, nullptr, nullptr, 4},
    {"IMP4K2T.TXT", 6, 0, "imploded", 4096, 2, "usual", nullptr},
    {"IMP8K2T.TXT", 6, flag8k, "imploded", 8192, 2, "usual", nullptr},
    {"IMP4K3T.TXT", 6, flagLiteralTree, "imploded", 4096, 3, "usual", nullptr},
    {"IMP8K3T.TXT", 6, flag8k | flagLiteralTree, "imploded", 8192, 3, "usual", nullptr},
};

std::string MethodText(const MethodEntry& m) {
    return std::string("Packed with method ") + m.methodName + " for a BBS in 1991: " + m.name;
}

std::string MethodsArchive() {
    ArchiveBuilder archive;
    for (const MethodEntry& m : methodEntries) {
        archive.Entry(Packed(m.name, m.method, m.flags, MethodText(m)));
    }
    // The first implode writers' rule: "abc" and a copy of 3, which the usual rule reads as 2.
    archive.Entry(EntryOf("OLDRULE.TXT", 6, flag8k, AbcAndShortestCopy(flag8k), "abcabc"));
    return archive.Bytes();
}

// Every kind of entry that is not intact, and one whose date cannot be.
std::string DamagedArchive() {
    EntrySpec noDate = Packed("GOOD.TXT", 0, 0, "good");
    noDate.modDate = 0;
    EntrySpec badCrc = EntryOf("BADCRC.TXT", 0, 0, "actual", "expected");
    badCrc.uncompressedSize = 6;
    EntrySpec shortOutput = Packed("SHORT.TXT", 1, 0, "abc");
    shortOutput.uncompressedSize = 10;
    EntrySpec encrypted = Packed("SECRET.TXT", 0, 1, "secret");
    EntrySpec deflated = EntryOf("DEFLATE.TXT", 8, 0, "12345", "deflated");
    return ArchiveBuilder()
        .Entry(noDate)
        .Entry(badCrc)
        .Entry(shortOutput)
        .Entry(encrypted)
        .Entry(deflated)
        .Stored("../EVIL.TXT", "evil")
        .Bytes();
}

// An imploded entry whose copy's distance code the tree does not have, then an intact entry.
std::string StopsArchive() {
    return ArchiveBuilder()
        .Entry(EntryOf("BAD.TXT", 6, 0, std::string("\x00\x01\x00\x01\x80", 5), "0123456789"))
        .Stored("AFTER.TXT", "after")
        .Bytes();
}

const std::string stubBytes = "MZ" + std::string(998, 'x');

// A DOS program with an archive after it, whose offsets count from the archive's own start.
std::string SelfExtracting() {
    return stubBytes + ArchiveBuilder()
                           .Stored("SETUP.EXE", "MZ setup")
                           .Stored("CAF\x82.TXT", "menu")
                           .Comment("Caf\x82 BBS \x01")
                           .Bytes();
}

const std::string innerArchive =
    ArchiveBuilder().Stored("A.TXT", "inner a").Stored("B.TXT", "inner b").Bytes();

std::string NestedArchive() {
    return ArchiveBuilder()
        .Stored("INNER.ZIP", innerArchive)
        .Stored("README.TXT", "read me")
        .Bytes();
}

// The reason the unreadable file gives: a file without permissions, or for root, who may read
// any such file, a link to a file that opens but cannot be read.
std::string MakeUnreadable(const TempDir& dir, const std::string& name) {
    if (geteuid() != 0) {
        dir.Write(name, "locked away");
        chmod(dir.PathOf(name).c_str(), 0);
        return "Permission denied";
    }
    symlink("/proc/self/mem", dir.PathOf(name).c_str());
    return "Input/output error";
}

// The collection of the tests; returns the unreadable file's reason.
std::string MakeCollection(const TempDir& dir) {
    dir.Write("coll/BBS/DAMAGED.ZIP", DamagedArchive());
    dir.Write("coll/BBS/STOPS.ZIP", StopsArchive());
    dir.Write("coll/METHODS.ZIP", MethodsArchive());
    dir.Write("coll/NESTED.ZIP", NestedArchive());
    dir.Write("coll/NOTES.TXT", "Not an archive: the sysop's notes.\r\n");
    dir.Write("coll/SFX/INSTALL.EXE", SelfExtracting());
    // A link to a folder is not followed: what it leads to is not part of the collection.
    dir.Write("elsewhere/OTHER.ZIP", ArchiveBuilder().Stored("X.TXT", "x").Bytes());
    symlink("../elsewhere", dir.PathOf("coll/ALIAS").c_str());
    return MakeUnreadable(dir, "coll/LOCKED.ZIP");
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the output ends without a line end";
    return lines;
}

std::vector<Json> RecordsOf(const std::string& output) {
    std::vector<Json> records;
    for (const std::string& line : LinesOf(output)) {
        records.push_back(Json::parse(line));
    }
    return records;
}

// The standard error of a scan without its summary's figures (time, jobs, memory), which
// change from run to run.
std::string ErrorsWithoutFigures(const std::string& errors) {
    size_t figures = errors.rfind("; ");
    size_t seconds = errors.find(" s, ", figures);
    if (figures == std::string::npos || seconds == std::string::npos) {
        return errors;
    }
    return errors.substr(0, figures) + "\n";
}

// Without --json, standard error names each entry that is not intact, before the line of its
// archive.
const std::string damagedEntryLines =
    "unzek: coll/BBS/DAMAGED.ZIP/BADCRC.TXT: crc_mismatch\n"
    "unzek: coll/BBS/DAMAGED.ZIP/SHORT.TXT: short_output\n"
    "unzek: coll/BBS/DAMAGED.ZIP/SECRET.TXT: encrypted\n"
    "unzek: coll/BBS/DAMAGED.ZIP/DEFLATE.TXT: unsupported_method\n"
    "unzek: coll/BBS/DAMAGED.ZIP/../EVIL.TXT: unsafe_name\n";
const std::string stopsEntryLine =
    "unzek: coll/BBS/STOPS.ZIP/BAD.TXT: bad_data: Bad Shannon-Fano code encountered in file!\n";

struct Expected {
    const char* type;
    std::string archive;  // of an entry; the path of an archive
    std::string name;     // of an entry
    const char* verdict;
};

}  // namespace

TEST(UnzekScan, ALineForEachArchiveInPathOrderAndASummary) {
    TempDir dir;
    std::string unreadable = MakeCollection(dir);
    RunResult run = RunProgram(unzekPath, {"--scan", "coll"}, "", dir.Path());
    EXPECT_EQ(run.output,
              "coll/BBS/DAMAGED.ZIP: 6 entries: 1 intact, 3 damaged, 2 unsupported\n"
              "coll/BBS/STOPS.ZIP: 2 entries: 1 intact, 1 damaged, 0 unsupported\n"
              "coll/METHODS.ZIP: 11 entries: 11 intact, 0 damaged, 0 unsupported\n"
              "coll/NESTED.ZIP#INNER.ZIP: 2 entries: 2 intact, 0 damaged, 0 unsupported\n"
              "coll/NESTED.ZIP: 2 entries: 2 intact, 0 damaged, 0 unsupported\n"
              "coll/SFX/INSTALL.EXE: 2 entries: 2 intact, 0 damaged, 0 unsupported\n");
    EXPECT_EQ(ErrorsWithoutFigures(run.errors),
              damagedEntryLines + stopsEntryLine +
                  "unzek: cannot read coll/LOCKED.ZIP: " + unreadable +
                  "\n"
                  "unzek: 6 archives, 25 entries (19 ok, 1 crc_mismatch, 1 short_output, "
                  "1 unsupported_method, 1 encrypted, 1 unsafe_name, 1 bad_data); 1 unreadable; "
                  "1 file no archive\n");
    EXPECT_NE(run.errors.find(" jobs, at most "), std::string::npos) << run.errors;
    EXPECT_EQ(run.exitCode, 2);
}

TEST(UnzekScan, JsonRecordsOfEveryEntryAndArchive) {
    TempDir dir;
    std::string unreadable = MakeCollection(dir);
    RunResult run = RunProgram(unzekPath, {"--scan", "--json", "coll"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    std::vector<Json> records = RecordsOf(run.output);
    std::vector<Expected> expected = {
        {"entry", "coll/BBS/DAMAGED.ZIP", "GOOD.TXT", "ok"},
        {"entry", "coll/BBS/DAMAGED.ZIP", "BADCRC.TXT", "crc_mismatch"},
        {"entry", "coll/BBS/DAMAGED.ZIP", "SHORT.TXT", "short_output"},
        {"entry", "coll/BBS/DAMAGED.ZIP", "SECRET.TXT", "encrypted"},
        {"entry", "coll/BBS/DAMAGED.ZIP", "DEFLATE.TXT", "unsupported_method"},
        {"entry", "coll/BBS/DAMAGED.ZIP", "../EVIL.TXT", "unsafe_name"},
        {"archive", "coll/BBS/DAMAGED.ZIP", "", "damaged"},
        {"entry", "coll/BBS/STOPS.ZIP", "BAD.TXT", "bad_data"},
        {"entry", "coll/BBS/STOPS.ZIP", "AFTER.TXT", "ok"},
        {"archive", "coll/BBS/STOPS.ZIP", "", "damaged"},
        {"archive", "coll/LOCKED.ZIP", "", "unreadable"},
    };
    for (const MethodEntry& m : methodEntries) {
        expected.push_back({"entry", "coll/METHODS.ZIP", m.name, "ok"});
    }
    std::vector<Expected> rest = {
        {"entry", "coll/METHODS.ZIP", "OLDRULE.TXT", "ok"},
        {"archive", "coll/METHODS.ZIP", "", "ok"},
        {"entry", "coll/NESTED.ZIP", "INNER.ZIP", "ok"},
        {"entry", "coll/NESTED.ZIP#INNER.ZIP", "A.TXT", "ok"},
        {"entry", "coll/NESTED.ZIP#INNER.ZIP", "B.TXT", "ok"},
        {"archive", "coll/NESTED.ZIP#INNER.ZIP", "", "ok"},
        {"entry", "coll/NESTED.ZIP", "README.TXT", "ok"},
        {"archive", "coll/NESTED.ZIP", "", "ok"},
        {"entry", "coll/SFX/INSTALL.EXE", "SETUP.EXE", "ok"},
        {"entry", "coll/SFX/INSTALL.EXE", "CAF\u00E9.TXT", "ok"},
        {"archive", "coll/SFX/INSTALL.EXE", "", "ok"},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(records.size(), expected.size() + 1) << run.output;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const Json& r = records[i];
        SCOPED_TRACE(r.dump());
        EXPECT_EQ(r["type"], e.type);
        EXPECT_EQ(r["verdict"], e.verdict);
        if (std::string(e.type) == "entry") {
            EXPECT_EQ(r["archive"], e.archive);
            EXPECT_EQ(r["name"], e.name);
            EXPECT_EQ(r["path"], e.archive + "/" + e.name);
        } else {
            EXPECT_EQ(r["path"], e.archive);
        }
    }
    auto Find = [&records](const std::string& archive, const std::string& name) -> const Json& {
        for (const Json& r : records) {
            if (r["type"] == "entry" && r["archive"] == archive && r["name"] == name) {
                return r;
            }
            if (r["type"] == "archive" && name.empty() && r["path"] == archive) {
                return r;
            }
        }
        static const Json missing;
        ADD_FAILURE() << "no record of " << archive << " " << name;
        return missing;
    };
    // Every entry of every method, with what its method says of it.
    for (const MethodEntry& m : methodEntries) {
        SCOPED_TRACE(m.name);
        const Json& r = Find("coll/METHODS.ZIP", m.name);
        std::string text = MethodText(m);
        EXPECT_EQ(r["method"], m.method);
        EXPECT_EQ(r["method_name"], m.methodName);
        EXPECT_EQ(r["window"], m.window);
        EXPECT_EQ(r["trees"], m.trees);
        EXPECT_EQ(r["reading"], m.reading);
        EXPECT_EQ(r["reduce_factor"], m.reduceFactor);
        EXPECT_EQ(r["flags"], m.flags);
        EXPECT_EQ(r["uncompressed_size"], text.size());
        EXPECT_EQ(r["compressed_size"], Compressed(m.method, m.flags, text).size());
        EXPECT_EQ(r["crc32"], CrcText(Crc32Of(text)).substr(0, 8));
        EXPECT_EQ(r["computed_crc32"], r["crc32"]);
        EXPECT_EQ(r["version_needed"], 10);
        EXPECT_EQ(r["version_made_by"], 10);
        EXPECT_EQ(r["host_system"], 0);
        EXPECT_EQ(r["dos_attributes"], 0x20);
        EXPECT_EQ(r["modified"], "1980-01-01T00:00:00");
        EXPECT_EQ(r["message"], nullptr);
    }
    const Json& first = Find("coll/METHODS.ZIP", "STORED.TXT");
    EXPECT_EQ(first["index"], 0);
    EXPECT_EQ(first["local_header_offset"], 0);
    EXPECT_EQ(first["name_hex"], "53544f5245442e545854");
    EXPECT_EQ(Find("coll/METHODS.ZIP", "SHRUNK.TXT")["index"], 1);
    EXPECT_EQ(Find("coll/METHODS.ZIP", "SHRUNK.TXT")["local_header_offset"],
              30 + 10 + MethodText(methodEntries[0]).size());
    EXPECT_EQ(Find("coll/METHODS.ZIP", "OLDRULE.TXT")["reading"], "earliest_writers");
    // The damaged ones, each with what tells it apart.
    EXPECT_EQ(Find("coll/BBS/DAMAGED.ZIP", "GOOD.TXT")["modified"], nullptr);
    const Json& badCrc = Find("coll/BBS/DAMAGED.ZIP", "BADCRC.TXT");
    EXPECT_EQ(badCrc["crc32"], CrcText(Crc32Of("expected")).substr(0, 8));
    EXPECT_EQ(badCrc["computed_crc32"], CrcText(Crc32Of("actual")).substr(0, 8));
    EXPECT_EQ(Find("coll/BBS/DAMAGED.ZIP", "SECRET.TXT")["computed_crc32"], nullptr);
    EXPECT_EQ(Find("coll/BBS/DAMAGED.ZIP", "SECRET.TXT")["flags"], 1);
    EXPECT_EQ(Find("coll/BBS/DAMAGED.ZIP", "DEFLATE.TXT")["method_name"], "deflated");
    const Json& stopped = Find("coll/BBS/STOPS.ZIP", "BAD.TXT");
    EXPECT_EQ(stopped["message"], "Bad Shannon-Fano code encountered in file!");
    EXPECT_EQ(stopped["computed_crc32"], nullptr);
    // The archives.
    const Json& damaged = Find("coll/BBS/DAMAGED.ZIP", "");
    EXPECT_EQ(damaged["entries"], 6);
    EXPECT_EQ(damaged["size"], DamagedArchive().size());
    EXPECT_EQ(damaged["stub_size"], 0);
    EXPECT_EQ(damaged["central_directory"], true);
    EXPECT_EQ(damaged["central_directory_agrees"], true);
    EXPECT_EQ(damaged["passed"], Json::array());
    EXPECT_EQ(damaged["warnings"], Json::array());
    const Json& sfx = Find("coll/SFX/INSTALL.EXE", "");
    EXPECT_EQ(sfx["stub_size"], stubBytes.size());
    EXPECT_EQ(sfx["comment"], "Caf\u00E9 BBS \x01");
    EXPECT_EQ(sfx["central_directory_agrees"], true);
    EXPECT_EQ(Find("coll/SFX/INSTALL.EXE", "CAF\u00E9.TXT")["name_hex"], "434146822e545854");
    EXPECT_EQ(Find("coll/SFX/INSTALL.EXE", "SETUP.EXE")["local_header_offset"], stubBytes.size());
    EXPECT_EQ(Find("coll/NESTED.ZIP#INNER.ZIP", "")["size"], innerArchive.size());
    const Json& locked = Find("coll/LOCKED.ZIP", "");
    EXPECT_EQ(locked["message"], unreadable);
    EXPECT_EQ(locked["entries"], nullptr);
    // The summary, with the schema's version.
    const Json& summary = records.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["schema_version"], 1);
    EXPECT_EQ(summary["files"], 7);
    EXPECT_EQ(summary["archives"], 6);
    EXPECT_EQ(summary["entries"], 25);
    EXPECT_EQ(summary["verdicts"],
              Json::parse(R"({"ok":19,"crc_mismatch":1,"data_cut_short":0,"short_output":1,
                "unsupported_method":1,"encrypted":1,"unsafe_name":1,"bad_data":1,"no_memory":0})"));
    EXPECT_EQ(summary["archive_verdicts"],
              Json::parse(R"({"ok":4,"unsupported":0,"damaged":2,"stopped":0,"crashed":0,
                "unreadable":1,"not_archive":0})"));
    EXPECT_EQ(summary["not_archives"], 1);
    EXPECT_EQ(summary["exit_code"], 2);
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
              "unzek: cannot read coll/LOCKED.ZIP: " + unreadable + "\n");
}

// Each line is JSON to another reader too: jq reads every one back.
TEST(UnzekScan, EveryLineParsesWithJq) {
    if (access(jqPath.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "jq (Debian package jq) is needed as a second reader of the records";
    }
    TempDir dir;
    MakeCollection(dir);
    RunResult run = RunProgram(unzekPath, {"--scan", "--json", "coll"}, "", dir.Path());
    RunResult jq = RunProgram(jqPath, {"-c", "."}, run.output, dir.Path());
    EXPECT_EQ(jq.exitCode, 0) << jq.errors;
    EXPECT_EQ(LinesOf(jq.output).size(), LinesOf(run.output).size());
    RunResult types = RunProgram(jqPath, {"-r", ".type"}, run.output, dir.Path());
    EXPECT_EQ(LinesOf(types.output).back(), "summary");
    // And Python's reader, which takes each line as one JSON text and nothing more.
    if (access(pythonPath.c_str(), X_OK) == 0) {
        RunResult python = RunProgram(pythonPath, {"-m", "json.tool", "--json-lines", "--compact"},
                                      run.output, dir.Path());
        EXPECT_EQ(python.exitCode, 0) << python.errors;
        EXPECT_EQ(LinesOf(python.output).size(), LinesOf(run.output).size());
    }
}

// Whatever the number of jobs, and in whatever order the workers end, the same bytes.
TEST(UnzekScan, TheSameBytesWithOneJobAndWithFour) {
    TempDir dir;
    MakeCollection(dir);
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        SCOPED_TRACE(form.empty() ? "text" : "json");
        std::vector<RunResult> runs;
        for (const char* jobs : {"1", "4", "8", "16"}) {
            std::vector<std::string> args = {"--scan", "--jobs", jobs};
            args.insert(args.end(), form.begin(), form.end());
            args.push_back("coll");
            args.push_back("coll/BBS");  // a folder twice: scanned twice
            runs.push_back(RunProgram(unzekPath, args, "", dir.Path()));
        }
        for (const RunResult& run : runs) {
            EXPECT_EQ(run.output, runs[0].output);
            EXPECT_EQ(ErrorsWithoutFigures(run.errors), ErrorsWithoutFigures(runs[0].errors));
            EXPECT_EQ(run.exitCode, 2);
        }
        EXPECT_NE(runs[0].output.find("coll/BBS/STOPS.ZIP"),
                  runs[0].output.rfind("coll/BBS/STOPS.ZIP"));
    }
}

// 0 when every entry is intact, 1 when one is not, 2 when a file could not be read as an
// archive; the worst wins. A file found in a folder that is no archive is no failure; one
// named on the command line is.
TEST(UnzekScan, TheExitCodeSaysTheWorst) {
    struct ExitCase {
        const char* what;
        std::vector<std::string> paths;
        std::string errors;  // without the summary
        int exitCode;
    };
    const ExitCase cases[] = {
        {"intact archives and a file that is no archive",
         {"coll/METHODS.ZIP", "coll/NESTED.ZIP", "coll/SFX"},
         "",
         0},
        {"a file found that is no archive", {"coll/METHODS.ZIP", "notes"}, "", 0},
        {"an entry that is not intact",
         {"coll/METHODS.ZIP", "coll/BBS/DAMAGED.ZIP"},
         damagedEntryLines,
         1},
        {"a decoder that stops on an entry", {"coll/BBS/STOPS.ZIP"}, stopsEntryLine, 1},
        {"a file named that is no archive",
         {"coll/METHODS.ZIP", "coll/NOTES.TXT"},
         "unzek: coll/NOTES.TXT: not a ZIP archive: no local header at its start, and no end "
         "record near its end that points to a central directory\n",
         2},
        {"a path that names nothing",
         {"coll/BBS", "coll/GONE.ZIP"},
         damagedEntryLines + stopsEntryLine +
             "unzek: cannot read coll/GONE.ZIP: No such file or directory\n",
         2},
        {"a stretch that holds no entry", {"coll/METHODS.ZIP", "garbled/G.ZIP"}, "", 2},
    };
    TempDir dir;
    MakeCollection(dir);
    dir.Write("notes/NOTES.TXT", "notes");
    // A header garbled: the salvage passes over it and takes the next entry.
    std::string garbled =
        ArchiveBuilder().Stored("ONE.TXT", "one").Stored("TWO.TXT", "two").Bytes();
    garbled[0] = 'Q';
    dir.Write("garbled/G.ZIP", garbled);
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--scan"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        RunResult run = RunProgram(unzekPath, args, "", dir.Path());
        std::string errors = run.errors.substr(0, run.errors.rfind("unzek: "));
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
    RunResult garbledScan = RunProgram(unzekPath, {"--scan", "--json", "garbled"}, "", dir.Path());
    std::vector<Json> records = RecordsOf(garbledScan.output);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["name"], "TWO.TXT");
    EXPECT_EQ(records[1]["verdict"], "damaged");
    EXPECT_EQ(records[1]["passed"], Json::parse(R"([{"offset":0,"length":40}])"));
    EXPECT_EQ(garbledScan.output.find("\"warnings\":[]"), std::string::npos) << garbledScan.output;
    RunResult garbledText = RunProgram(unzekPath, {"--scan", "garbled"}, "", dir.Path());
    EXPECT_EQ(
        garbledText.output,
        "garbled/G.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported; 1 stretch passed over\n");
}

// A folder that cannot be read is named, and the rest of the walk goes on.
TEST(UnzekScan, AFolderThatCannotBeReadIsNamed) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads a folder without permissions: nothing to see as root";
    }
    TempDir dir;
    dir.Write("coll/A/LOCKED/X.ZIP", ArchiveBuilder().Stored("X.TXT", "x").Bytes());
    dir.Write("coll/B.ZIP", ArchiveBuilder().Stored("B.TXT", "b").Bytes());
    chmod(dir.PathOf("coll/A/LOCKED").c_str(), 0);
    RunResult run = RunProgram(unzekPath, {"--scan", "coll"}, "", dir.Path());
    chmod(dir.PathOf("coll/A/LOCKED").c_str(), 0755);
    EXPECT_EQ(run.output, "coll/B.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported\n");
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
              "unzek: cannot read the folder coll/A/LOCKED: Permission denied\n");
    EXPECT_EQ(run.exitCode, 2);
}

// After as many decoder stops in one archive as a worker carries on after, the next one ends
// the worker: its entry is bad data with the decoder's text, the archive's scan stopped, and
// the archives after it are scanned as ever.
TEST(UnzekScan, AWorkerEndedByAStopIsThatArchivesVerdict) {
    TempDir dir;
    ArchiveBuilder many;
    for (int i = 0; i < 501; ++i) {
        many.Entry(EntryOf("BAD" + std::to_string(i) + ".TXT", 6, 0,
                           std::string("\x00\x01\x00\x01\x80", 5), "0123456789"));
    }
    many.Stored("LAST.TXT", "never reached");
    dir.Write("coll/A.ZIP", many.Bytes());
    dir.Write("coll/B.ZIP", ArchiveBuilder().Stored("B.TXT", "b").Bytes());
    RunResult run = RunProgram(unzekPath, {"--scan", "--json", "coll"}, "", dir.Path());
    std::vector<Json> records = RecordsOf(run.output);
    ASSERT_EQ(records.size(), 501u + 1 + 2 + 1);
    EXPECT_EQ(records[499]["verdict"], "bad_data");
    const Json& last = records[500];
    EXPECT_EQ(last["name"], "BAD500.TXT");
    EXPECT_EQ(last["verdict"], "bad_data");
    EXPECT_EQ(last["message"], "Bad Shannon-Fano code encountered in file!");
    const Json& archive = records[501];
    EXPECT_EQ(archive["path"], "coll/A.ZIP");
    EXPECT_EQ(archive["verdict"], "stopped");
    EXPECT_EQ(archive["entries"], 501);
    EXPECT_EQ(archive["message"], "Bad Shannon-Fano code encountered in file!");
    EXPECT_EQ(records[503]["path"], "coll/B.ZIP");
    EXPECT_EQ(records[503]["verdict"], "ok");
    EXPECT_EQ(run.exitCode, 2);
    RunResult text = RunProgram(unzekPath, {"--scan", "coll"}, "", dir.Path());
    EXPECT_EQ(text.output,
              "coll/A.ZIP: 501 entries: 0 intact, 501 damaged, 0 unsupported; its scan stopped: "
              "Bad Shannon-Fano code encountered in file!\n"
              "coll/B.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported\n");
}

// Many small archives go to the workers a few at a time, and a large one alone and ahead of
// the small ones found with it; a worker that a decoder's stop ends leaves the files it had
// not begun to another. The records stay in path order whatever the jobs.
TEST(UnzekScan, ManySmallArchivesAndLargeOnesInPathOrderWhateverTheJobs) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i) {
        std::string name = "coll/S" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP";
        dir.Write(name, ArchiveBuilder().Stored("F" + std::to_string(i) + ".TXT", "small").Bytes());
        names.push_back(name);
    }
    // Beside them in the order of the names: two large archives and one whose worker ends.
    dir.Write("coll/S20L.ZIP",
              ArchiveBuilder().Stored("LARGE.DAT", std::string(300000, 'L')).Bytes());
    dir.Write("coll/S79L.ZIP",
              ArchiveBuilder().Stored("LAST.DAT", std::string(200000, 'Z')).Bytes());
    ArchiveBuilder many;
    for (int i = 0; i < 501; ++i) {
        many.Entry(EntryOf("BAD" + std::to_string(i) + ".TXT", 6, 0,
                           std::string("\x00\x01\x00\x01\x80", 5), "0123456789"));
    }
    dir.Write("coll/S40S.ZIP", many.Bytes());
    names.push_back("coll/S20L.ZIP");
    names.push_back("coll/S40S.ZIP");
    names.push_back("coll/S79L.ZIP");
    std::sort(names.begin(), names.end());

    std::vector<RunResult> runs;
    for (const char* jobs : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(jobs);
        runs.push_back(
            RunProgram(unzekPath, {"--scan", "--json", "--jobs", jobs, "coll"}, "", dir.Path()));
        const RunResult& run = runs.back();
        EXPECT_EQ(run.output, runs[0].output);
        EXPECT_EQ(ErrorsWithoutFigures(run.errors), ErrorsWithoutFigures(runs[0].errors));
        EXPECT_EQ(run.exitCode, 2);
        std::vector<std::string> archives;
        for (const Json& record : RecordsOf(run.output)) {
            if (record["type"] == "archive") {
                archives.push_back(record["path"]);
                EXPECT_EQ(record["verdict"], record["path"] == "coll/S40S.ZIP" ? "stopped" : "ok");
            }
        }
        EXPECT_EQ(archives, names);
    }
}

// Archives in entries are scanned to a depth of 3: OUTER.ZIP#L1.ZIP#L2.ZIP#L3.ZIP is the
// deepest, and the archive in its entry is an entry like any other. Each entry of an archive
// in an entry is named by the whole chain in both outputs.
TEST(UnzekScan, ArchivesInEntriesAreScannedThreeDeep) {
    TempDir dir;
    std::string level = ArchiveBuilder().Stored("L4.TXT", "four deep").Bytes();
    level = ArchiveBuilder().Stored("L4.ZIP", level).Stored("L3.TXT", "three").Bytes();
    level = ArchiveBuilder().Stored("L3.ZIP", level).Bytes();
    level =
        ArchiveBuilder().Stored("L2.ZIP", level).Entry(EntryOf("BAD.TXT", 0, 0, "x", "y")).Bytes();
    dir.Write("OUTER.ZIP", ArchiveBuilder().Stored("L1.ZIP", level).Bytes());
    RunResult text = RunProgram(unzekPath, {"--scan", "OUTER.ZIP"}, "", dir.Path());
    EXPECT_EQ(text.output,
              "OUTER.ZIP#L1.ZIP#L2.ZIP#L3.ZIP: 2 entries: 2 intact, 0 damaged, 0 unsupported\n"
              "OUTER.ZIP#L1.ZIP#L2.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported\n"
              "OUTER.ZIP#L1.ZIP: 2 entries: 1 intact, 1 damaged, 0 unsupported\n"
              "OUTER.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported\n");
    EXPECT_EQ(ErrorsWithoutFigures(text.errors),
              "unzek: OUTER.ZIP#L1.ZIP/BAD.TXT: crc_mismatch\n"
              "unzek: 4 archives, 6 entries (5 ok, 1 crc_mismatch)\n");
    EXPECT_EQ(text.exitCode, 1);
    RunResult json = RunProgram(unzekPath, {"--scan", "--json", "OUTER.ZIP"}, "", dir.Path());
    std::vector<std::string> paths;
    for (const Json& r : RecordsOf(json.output)) {
        paths.push_back(r["type"] == "entry"
                            ? r["path"].get<std::string>()
                            : r["type"].get<std::string>() + " " + r.value("path", std::string()));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "OUTER.ZIP/L1.ZIP",
                         "OUTER.ZIP#L1.ZIP/L2.ZIP",
                         "OUTER.ZIP#L1.ZIP#L2.ZIP/L3.ZIP",
                         "OUTER.ZIP#L1.ZIP#L2.ZIP#L3.ZIP/L4.ZIP",
                         "OUTER.ZIP#L1.ZIP#L2.ZIP#L3.ZIP/L3.TXT",
                         "archive OUTER.ZIP#L1.ZIP#L2.ZIP#L3.ZIP",
                         "archive OUTER.ZIP#L1.ZIP#L2.ZIP",
                         "OUTER.ZIP#L1.ZIP/BAD.TXT",
                         "archive OUTER.ZIP#L1.ZIP",
                         "archive OUTER.ZIP",
                         "summary ",
                     }));
    EXPECT_EQ(json.exitCode, 1);
}

// Names and comments reach UTF-8 through --charset: 82h is e acute in code page 437, the
// default, and Cyrillic Ve in 866; raw keeps the byte, which JSON cannot carry as it is, so
// the name shows U+FFFD while name_hex keeps the byte. An archive in an entry is named
// through the code page too.
TEST(UnzekScan, NamesAndCommentsGoThroughTheCodePage) {
    struct CharsetCase {
        std::vector<std::string> options;
        std::string character;  // of byte 82h, in UTF-8
    };
    const CharsetCase cases[] = {
        {{}, "\u00E9"},
        {{"--charset", "437"}, "\u00E9"},
        {{"--charset", "866"}, "\u0412"},
        {{"--charset", "raw"}, "\uFFFD"},
    };
    TempDir dir;
    std::string inner = ArchiveBuilder().Stored("MEN\x82.TXT", "menu").Bytes();
    dir.Write("BBS.ZIP",
              ArchiveBuilder().Stored("CAF\x82.ZIP", inner).Comment("Caf\x82 BBS").Bytes());
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.character);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--scan", "--json", "BBS.ZIP"});
        RunResult run = RunProgram(unzekPath, args, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::vector<Json> records = RecordsOf(run.output);
        ASSERT_EQ(records.size(), 5u) << run.output;
        EXPECT_EQ(records[0]["name"], "CAF" + c.character + ".ZIP");
        EXPECT_EQ(records[0]["name_hex"], "434146822e5a4950");
        EXPECT_EQ(records[1]["path"],
                  "BBS.ZIP#CAF" + c.character + ".ZIP/MEN" + c.character + ".TXT");
        EXPECT_EQ(records[3]["comment"], "Caf" + c.character + " BBS");
        args.erase(std::find(args.begin(), args.end(), "--json"));
        RunResult text = RunProgram(unzekPath, args, "", dir.Path());
        if (c.character != "\uFFFD") {
            EXPECT_EQ(text.output.substr(0, text.output.find(':')),
                      "BBS.ZIP#CAF" + c.character + ".ZIP");
        }
    }
}
