// The scan's worker processes when one of them crashes: the crash is that archive's verdict,
// told of the entry the worker was decoding, and the scan goes on with everything else. The
// crash comes from the test hook alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extractor/test_hooks.h"
#include "extractor/unzek_driver.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

// unzek --scan with `args`, in `dir`, its workers crashing at an entry named CRASH.TXT.
RunResult ScanCrashingAtCrashTxt(const std::vector<std::string>& args, const TempDir& dir) {
    return RunInChild(
        [&args] {
            ResetExtractorState();
            ResetDosMachine();
            CrashScanWorkerAt("CRASH.TXT");
            std::vector<const char*> argv = {"unzek", "--scan"};
            for (const std::string& arg : args) {
                argv.push_back(arg.c_str());
            }
            RunUnzek(static_cast<int>(argv.size()), argv.data());
        },
        "", dir.Path());
}

std::vector<Json> RecordsOf(const std::string& output) {
    std::vector<Json> records;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        records.push_back(Json::parse(output.substr(start, end - start)));
    }
    return records;
}

const std::string crashMessage = "its worker was ended by signal 6 (Aborted)";

}  // namespace

TEST(ScanWorkers, ACrashIsTheVerdictOfItsArchiveAndTheScanGoesOn) {
    TempDir dir;
    dir.Write("coll/A.ZIP", ArchiveBuilder()
                                .Stored("OK.TXT", "ok")
                                .Stored("CRASH.TXT", "crash")
                                .Stored("AFTER.TXT", "never reached")
                                .Bytes());
    dir.Write("coll/B.ZIP", ArchiveBuilder().Stored("B.TXT", "b").Bytes());
    // With one job the worker has B.ZIP in hand besides A.ZIP when it crashes: a new worker
    // scans it.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        RunResult run = ScanCrashingAtCrashTxt({"--json", "--jobs", jobs, "coll"}, dir);
        EXPECT_EQ(run.exitCode, 2);
        std::vector<Json> records = RecordsOf(run.output);
        ASSERT_EQ(records.size(), 6u) << run.output;
        EXPECT_EQ(records[0]["name"], "OK.TXT");
        EXPECT_EQ(records[0]["verdict"], "ok");
        EXPECT_EQ(records[1]["name"], "CRASH.TXT");
        EXPECT_EQ(records[1]["index"], 1);
        EXPECT_EQ(records[1]["verdict"], "bad_data");
        EXPECT_EQ(records[1]["message"], crashMessage);
        EXPECT_EQ(records[2]["type"], "archive");
        EXPECT_EQ(records[2]["path"], "coll/A.ZIP");
        EXPECT_EQ(records[2]["verdict"], "crashed");
        EXPECT_EQ(records[2]["entries"], 2);
        EXPECT_EQ(records[2]["message"], crashMessage);
        EXPECT_EQ(records[3]["name"], "B.TXT");
        EXPECT_EQ(records[4]["path"], "coll/B.ZIP");
        EXPECT_EQ(records[4]["verdict"], "ok");
        EXPECT_EQ(records[5]["archive_verdicts"]["crashed"], 1);
    }

    RunResult text = ScanCrashingAtCrashTxt({"coll"}, dir);
    EXPECT_EQ(text.output,
              "coll/A.ZIP: 2 entries: 1 intact, 1 damaged, 0 unsupported; its scan crashed: " +
                  crashMessage +
                  "\n"
                  "coll/B.ZIP: 1 entry: 1 intact, 0 damaged, 0 unsupported\n");
    EXPECT_EQ(text.exitCode, 2);
}

// Small archives go to a worker a few at a time: when it crashes in one, the ones after it
// that it had not begun are scanned by another.
TEST(ScanWorkers, TheArchivesAfterACrashInTheSameJobAreScannedByAnother) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        ArchiveBuilder archive;
        archive.Stored("F" + std::to_string(i) + ".TXT", "small");
        if (i == 5) {
            archive.Stored("CRASH.TXT", "crash");
        }
        dir.Write("coll/A" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP",
                  archive.Bytes());
    }
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        RunResult run = ScanCrashingAtCrashTxt({"--json", "--jobs", jobs, "coll"}, dir);
        EXPECT_EQ(run.exitCode, 2);
        std::vector<std::string> archives;
        for (const Json& record : RecordsOf(run.output)) {
            if (record["type"] == "archive") {
                archives.push_back(record["path"].get<std::string>() + " " +
                                   record["verdict"].get<std::string>());
            }
        }
        ASSERT_EQ(archives.size(), 40u) << run.output;
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(archives[static_cast<size_t>(i)], "coll/A" + std::string(i < 10 ? "0" : "") +
                                                            std::to_string(i) + ".ZIP " +
                                                            (i == 5 ? "crashed" : "ok"));
        }
    }
}

// A crash in an archive inside an entry ends that archive alone: the archive it is in goes on.
TEST(ScanWorkers, ACrashInAnArchiveInAnEntryEndsThatArchiveAlone) {
    TempDir dir;
    std::string inner = ArchiveBuilder()
                            .Stored("FIRST.TXT", "first")
                            .Stored("CRASH.TXT", "crash")
                            .Stored("NEVER.TXT", "never")
                            .Bytes();
    dir.Write("coll/OUTER.ZIP",
              ArchiveBuilder().Stored("INNER.ZIP", inner).Stored("AFTER.TXT", "after").Bytes());
    RunResult run = ScanCrashingAtCrashTxt({"--json", "--jobs", "1", "coll"}, dir);
    EXPECT_EQ(run.exitCode, 2);
    std::vector<Json> records = RecordsOf(run.output);
    ASSERT_EQ(records.size(), 7u) << run.output;
    EXPECT_EQ(records[0]["name"], "INNER.ZIP");
    EXPECT_EQ(records[0]["verdict"], "ok");
    EXPECT_EQ(records[1]["archive"], "coll/OUTER.ZIP#INNER.ZIP");
    EXPECT_EQ(records[1]["name"], "FIRST.TXT");
    EXPECT_EQ(records[2]["name"], "CRASH.TXT");
    EXPECT_EQ(records[2]["verdict"], "bad_data");
    EXPECT_EQ(records[3]["path"], "coll/OUTER.ZIP#INNER.ZIP");
    EXPECT_EQ(records[3]["verdict"], "crashed");
    EXPECT_EQ(records[4]["archive"], "coll/OUTER.ZIP");
    EXPECT_EQ(records[4]["name"], "AFTER.TXT");
    EXPECT_EQ(records[4]["verdict"], "ok");
    EXPECT_EQ(records[5]["path"], "coll/OUTER.ZIP");
    EXPECT_EQ(records[5]["verdict"], "ok");
    EXPECT_EQ(records[6]["type"], "summary");
}

// A read that fails in the middle of an archive ends its worker with DOS's code: the entry it
// was in and the archive say so, and the next archive is scanned as ever.
TEST(ScanWorkers, AReadThatFailsStopsTheScanOfItsArchive) {
    TempDir dir;
    ArchiveBuilder big;
    for (int i = 0; i < 20; ++i) {
        big.Stored("PART" + std::to_string(i) + ".DAT",
                   std::string(20000, static_cast<char>('a' + i)));
    }
    dir.Write("coll/A.ZIP", big.Bytes());
    dir.Write("coll/B.ZIP", ArchiveBuilder().Stored("B.TXT", "b").Bytes());
    RunResult run = RunInChild(
        [] {
            ResetExtractorState();
            ResetDosMachine();
            // Each worker reads this much and then meets a failing disk.
            SetReadsBeforeFailure(150000);
            const char* argv[] = {"unzek", "--scan", "--json", "coll"};
            RunUnzek(4, argv);
        },
        "", dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    std::vector<Json> records = RecordsOf(run.output);
    ASSERT_GE(records.size(), 5u) << run.output;
    const std::string why = "its worker ended with exit code 30 (I/O Error # 30)";
    const Json& cut = records[records.size() - 5];
    EXPECT_EQ(cut["type"], "entry");
    EXPECT_EQ(cut["verdict"], "bad_data");
    EXPECT_EQ(cut["message"], why);
    const Json& archive = records[records.size() - 4];
    EXPECT_EQ(archive["path"], "coll/A.ZIP");
    EXPECT_EQ(archive["verdict"], "stopped");
    EXPECT_EQ(archive["message"], why);
    EXPECT_EQ(records[records.size() - 2]["path"], "coll/B.ZIP");
    EXPECT_EQ(records[records.size() - 2]["verdict"], "ok");
    EXPECT_EQ(records.back()["archive_verdicts"]["stopped"], 1);
}
