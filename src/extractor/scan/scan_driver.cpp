// The scan of collections: the walk of the paths, the workers, and the output in path order.
#include "extractor/scan/scan_driver.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extractor/scan/scan_messages.h"
#include "extractor/scan/scan_records.h"
#include "extractor/scan/scan_settings.h"
#include "extractor/scan/scan_text.h"
#include "extractor/scan/scan_worker.h"
#include "platform/diagnostics.h"
#include "platform/folder_walk.h"
#include "platform/processors.h"
#include "platform/program_end.h"
#include "platform/standard_output.h"
#include "platform/workers.h"
#include "shared/dos_result.h"

namespace {

constexpr size_t none = SIZE_MAX;
constexpr size_t outputBlock = 65536;  // standard output is written in pieces of about this

// A file to scan, or a path that could not be searched, in the order of the output.
struct ScanItem {
    std::string path;
    bool named = false;       // on the command line: no archive is then something to say
    bool needsWorker = true;  // a file; false for a folder or path whose outcome is known
    bool handed = false;      // to a worker
    bool reported = false;    // its worker said what the file is
    int64_t size = -1;        // of a file, as the walk found it; -1 when unknown
    bool done = false;
    std::string output;               // for standard output
    std::vector<std::string> errors;  // lines for standard error
};

// An archive whose worker's messages are being taken: what its report needs if the worker
// ended before the archive did. The texts lie in the messages of the job, which are all read
// at once and live while they are taken.
struct ArchiveInProgress {
    int depth = 0;
    std::string_view path;
    std::string_view record;       // as begun (JSON)
    bool entryOpen = false;        // an entry was announced and has not ended
    std::string_view entryName;    // its name (UTF-8)
    std::string_view entryRecord;  // its record without a verdict (JSON)
    uint32_t entries = 0;
    VerdictCounts counts{};
    std::string_view stopMessage;  // the message of a stop its worker told of
};

// Files in a worker's hands, scanned in their order, and the archives open in its messages as
// they are taken.
struct JobInHand {
    std::vector<size_t> items;
    size_t begun = 0;     // how many of them the worker has begun; the last is being scanned
    uint64_t number = 0;  // the job's number for its worker
    std::vector<ArchiveInProgress> open;
};
// Each worker has the next job in hand besides the one it works at, so that it never waits
// for this process between two.
constexpr size_t jobsInHand = 2;
// A job holds a few small files, so that this process, which shares the processors with the
// workers, is seldom needed: a worker's file would otherwise take less time than this
// process takes to be woken and to hand out the next. A large file is a job of its own, and
// handed out before the small ones found with it, so that it does not come last; near the
// end the jobs grow smaller, so that the workers end together.
constexpr size_t largestJob = 16;
constexpr int64_t jobBytes = 128 * 1024;  // the size from which a file is a job alone
// The files found ahead of those handed out, for each worker: the large files among them go
// first, and near the end of the walk they tell how many files are left.
constexpr size_t foundAhead = 128;

struct ScanRun {
    std::vector<ScanItem> items;  // as far as the paths have been walked
    size_t nextPath = 0;          // the paths before it have been looked at
    bool walking = false;         // the folder of the last path is being walked
    FolderWalk walk;
    std::vector<FoundPath> found;
    size_t nextJob = 0;              // the items before it have been handed out or need no worker
    std::vector<size_t> largeFiles;  // items from nextJob on that are files of jobBytes or more
    size_t nextWritten = 0;          // the items before it have been written out
    std::vector<Worker> workers;
    std::vector<std::vector<JobInHand>> jobs;  // what workers[i] has in hand, oldest first
    std::vector<size_t> handedBack;            // items of workers that ended before they began them
    ScanTotals totals;
    bool entryNotIntact = false;
    bool fileNotRead = false;
    int64_t peakKiB = 0;  // the most memory a worker took
    std::string pendingOutput;
    std::string messageBytes;  // of the job whose messages are being taken
    std::vector<std::string_view> messages;
    std::chrono::steady_clock::time_point started;
};
ScanRun scanRun;

bool IsJson() {
    return scanSettings.json;
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A new item of the paths, in their order.
void AddItem(ScanItem item) {
    ScanRun& run = scanRun;
    if (item.needsWorker && item.size >= jobBytes) {
        run.largeFiles.push_back(run.items.size());
    }
    run.items.push_back(std::move(item));
}

void AddFoundItem(FoundPath& found) {
    ScanRun& run = scanRun;
    ScanItem item;
    item.path = std::move(found.path);
    item.size = found.size;
    if (!found.unreadable.empty()) {
        item.needsWorker = false;
        item.done = true;
        item.errors.push_back("unzek: cannot read the folder " + PrintablePath(item.path) + ": " +
                              found.unreadable);
        ++run.totals.unreadableFolders;
        run.fileNotRead = true;
    }
    AddItem(std::move(item));
}

// The items of a path named on the command line that is not a folder.
void AddNamedItem(const std::string& path, HostPathKind kind, int64_t size) {
    ScanRun& run = scanRun;
    ScanItem item;
    item.path = path;
    item.named = true;
    item.size = size;
    if (kind == HostPathKind::other) {
        item.needsWorker = false;
        item.done = true;
        item.errors.push_back("unzek: cannot read " + PrintablePath(path) +
                              ": it is neither a file nor a folder");
        if (IsJson()) {
            item.output = JsonLine(FileRecord(path, ArchiveVerdict::unreadable,
                                              "it is neither a file nor a folder")) +
                          "\n";
        }
        ++run.totals.files;
        ++run.totals.archiveVerdicts[static_cast<size_t>(ArchiveVerdict::unreadable)];
        run.fileNotRead = true;
    }
    AddItem(std::move(item));
}

// The next items of the paths in order, a folder's files as its walk finds them, a file as
// named; false when there are no more. The walk goes on as files are handed out, so that the
// workers begin at once.
bool FindMoreItems() {
    ScanRun& run = scanRun;
    for (;;) {
        if (run.walking) {
            run.found.clear();
            if (WalkFurther(run.walk, run.found)) {
                for (FoundPath& found : run.found) {
                    AddFoundItem(found);
                }
                return true;
            }
            run.walking = false;
        }
        if (run.nextPath == scanSettings.paths.size()) {
            return false;
        }
        const std::string& path = scanSettings.paths[run.nextPath++];
        std::string reason;
        int64_t size = -1;
        HostPathKind kind = LookAtHostPath(path, reason, size);
        if (kind == HostPathKind::folder) {
            BeginFolderWalk(run.walk, path);
            run.walking = true;
            continue;
        }
        AddNamedItem(path, kind, size);
        return true;
    }
}

// The next item for a worker in the order of the paths, found by the walk if need be; false
// when there is none.
bool NextItemToScan(size_t& item) {
    ScanRun& run = scanRun;
    for (;;) {
        while (run.nextJob < run.items.size() &&
               (!run.items[run.nextJob].needsWorker || run.items[run.nextJob].handed)) {
            ++run.nextJob;
        }
        if (run.nextJob < run.items.size()) {
            item = run.nextJob;
            return true;
        }
        if (!FindMoreItems()) {
            return false;
        }
    }
}

// The walk a little further ahead of the jobs, a few files for each job handed out.
void FindAhead() {
    ScanRun& run = scanRun;
    size_t ahead = foundAhead * run.workers.size();
    for (size_t n = 0; n < 2 * largestJob && run.items.size() - run.nextJob < ahead; ++n) {
        if (!FindMoreItems()) {
            break;
        }
    }
}

// The largest file found and not handed out, if it is a large one: from the list, at once.
bool TakeLargeFile(size_t& item) {
    std::vector<size_t>& large = scanRun.largeFiles;
    large.erase(std::remove_if(large.begin(), large.end(),
                               [](size_t i) { return scanRun.items[i].handed; }),
                large.end());
    if (large.empty()) {
        return false;
    }
    auto largest = std::max_element(large.begin(), large.end(), [](size_t one, size_t other) {
        return scanRun.items[one].size < scanRun.items[other].size;
    });
    item = *largest;
    large.erase(largest);
    return true;
}

// The files of the next job, in the order of the paths: as many as the files left allow,
// when each worker is to have jobsInHand jobs of them, at most largestJob, and of fewer than
// jobBytes together unless the first is that large.
void TakeSmallFiles(std::vector<size_t>& items) {
    ScanRun& run = scanRun;
    size_t left = run.items.size() - run.nextJob;
    size_t most = std::clamp<size_t>(left / (jobsInHand * run.workers.size()), 1, largestJob);
    int64_t bytes = 0;
    size_t item = none;
    while (items.size() < most && NextItemToScan(item)) {
        int64_t size = std::max<int64_t>(run.items[item].size, 0);
        if (!items.empty() && (bytes + size >= jobBytes || size >= jobBytes)) {
            break;
        }
        bytes += size;
        items.push_back(item);
        run.items[item].handed = true;
        run.nextJob = item + 1;
    }
}

// Hands worker `w` the next files, if there are any: a file handed back first, alone; then
// a large file, alone; then small ones.
void GiveJob(size_t w) {
    ScanRun& run = scanRun;
    JobInHand job;
    size_t item = none;
    if (!run.handedBack.empty()) {
        job.items.push_back(run.handedBack.front());
        run.handedBack.erase(run.handedBack.begin());
    } else {
        FindAhead();
        if (TakeLargeFile(item)) {
            run.items[item].handed = true;
            job.items.push_back(item);
        } else {
            TakeSmallFiles(job.items);
        }
    }
    if (job.items.empty()) {
        if (run.jobs[w].empty()) {
            EndJobs(run.workers[w]);
        }
        return;
    }
    std::string paths;
    for (size_t one : job.items) {
        paths += run.items[one].path;
        paths.push_back('\0');
    }
    job.number = SendJob(run.workers[w], paths);
    run.jobs[w].push_back(std::move(job));
}

// An entry's record, or without --json a line on standard error for an entry that is not
// intact, with the decoder's text for bad data.
void AddEntry(ScanItem& item, const ArchiveInProgress& archive, ScanVerdict verdict,
              std::string_view line, std::string_view message) {
    ScanRun& run = scanRun;
    ++run.totals.entries;
    ++run.totals.entryVerdicts[static_cast<size_t>(verdict)];
    run.entryNotIntact = run.entryNotIntact || verdict != ScanVerdict::ok;
    if (IsJson()) {
        item.output.append(line);
        item.output.push_back('\n');
    } else if (verdict != ScanVerdict::ok) {
        std::string error = "unzek: " + PrintablePath(EntryPath(archive.path, archive.entryName)) +
                            ": " + std::string(scanVerdictNames[static_cast<size_t>(verdict)]);
        if (!message.empty()) {
            error += ": " + PrintablePath(message);
        }
        item.errors.push_back(std::move(error));
    }
}

// The line of an archive without --json.
std::string ArchiveLine(const ArchiveInProgress& archive, ArchiveVerdict verdict, int64_t passed,
                        std::string_view message) {
    uint32_t counted[3] = {};
    for (size_t v = 0; v < scanVerdictCount; ++v) {
        counted[static_cast<size_t>(GroupOf(static_cast<ScanVerdict>(v)))] += archive.counts[v];
    }
    std::string line = PrintablePath(archive.path) + ": " +
                       Plural(archive.entries, "entry", "entries") + ": " +
                       std::to_string(counted[0]) + " intact, " + std::to_string(counted[1]) +
                       " damaged, " + std::to_string(counted[2]) + " unsupported";
    if (passed > 0) {
        line +=
            "; " + Plural(static_cast<uint64_t>(passed), "stretch", "stretches") + " passed over";
    }
    if (verdict == ArchiveVerdict::stopped) {
        line += "; its scan stopped: " + PrintablePath(message);
    } else if (verdict == ArchiveVerdict::crashed) {
        line += "; its scan crashed: " + PrintablePath(message);
    }
    return line + "\n";
}

void AddArchive(ScanItem& item, const ArchiveInProgress& archive, ArchiveVerdict verdict,
                int64_t passed, std::string_view line, std::string_view message) {
    ScanRun& run = scanRun;
    ++run.totals.archives;
    ++run.totals.archiveVerdicts[static_cast<size_t>(verdict)];
    if (passed > 0 || verdict == ArchiveVerdict::stopped || verdict == ArchiveVerdict::crashed) {
        run.fileNotRead = true;
    }
    if (IsJson()) {
        item.output.append(line);
        item.output.push_back('\n');
    } else {
        item.output += ArchiveLine(archive, verdict, passed, message);
    }
}

// Why a worker ended before its archive did.
std::string WhyEnded(const ArchiveInProgress* archive, const WorkerEnd& end) {
    if (end.signal != 0) {
        return "its worker was ended by signal " + std::to_string(end.signal) + " (" +
               SignalName(end.signal) + ")";
    }
    if (archive != nullptr && !archive->stopMessage.empty()) {
        return std::string(archive->stopMessage);
    }
    if (end.exitCode == 0) {
        return "its worker ended before it did";
    }
    return "its worker ended with exit code " + std::to_string(end.exitCode) + " (" +
           std::string(DosResultText(static_cast<uint16_t>(end.exitCode)).View()) + ")";
}

// A record made by the maker from one its worker began: the worker's own, which is valid.
ScanRecord RecordOf(std::string_view text) {
    ScanRecord record = ScanRecord::parse(text, nullptr, false);
    return record.is_object() ? record : ScanRecord::object();
}

// The report of an archive whose worker ended before it did: the entry it was in, if any, and
// the archive itself, with why.
void EndCutArchive(ScanItem& item, ArchiveInProgress& archive, const WorkerEnd& end) {
    std::string why = WhyEnded(&archive, end);
    if (archive.entryOpen) {
        std::string line;
        if (IsJson()) {
            ScanRecord record = RecordOf(archive.entryRecord);
            CompleteEntryRecord(record, ScanVerdict::badData, std::nullopt, ImplodeRule::none, why);
            line = JsonLine(record);
        }
        ++archive.entries;
        ++archive.counts[static_cast<size_t>(ScanVerdict::badData)];
        AddEntry(item, archive, ScanVerdict::badData, line, why);
    }
    ArchiveVerdict verdict = end.signal != 0 ? ArchiveVerdict::crashed : ArchiveVerdict::stopped;
    std::string line;
    if (IsJson()) {
        ScanRecord record = RecordOf(archive.record);
        CompleteArchiveRecord(record, archive.entries, std::nullopt, {},
                              {"its scan ended before the archive did"}, verdict, why);
        line = JsonLine(record);
    }
    AddArchive(item, archive, verdict, 0, line, why);
}

// The archives of the job deeper than `depth` are ended as their worker ended.
void EndArchivesDeeperThan(JobInHand& job, int depth, const WorkerEnd& end) {
    ScanRun& run = scanRun;
    while (!job.open.empty() && job.open.back().depth > depth) {
        EndCutArchive(run.items[job.items[job.begun - 1]], job.open.back(), end);
        job.open.pop_back();
    }
}

void NoteFileOutcome(ScanItem& item, ArchiveVerdict verdict, const std::string& why) {
    ScanRun& run = scanRun;
    item.reported = true;
    ++run.totals.files;
    if (verdict == ArchiveVerdict::notArchive && !item.named) {
        ++run.totals.noArchives;
        return;
    }
    ++run.totals.archiveVerdicts[static_cast<size_t>(verdict)];
    run.fileNotRead = true;
    item.errors.push_back(verdict == ArchiveVerdict::notArchive
                              ? "unzek: " + PrintablePath(item.path) + ": " + why
                              : "unzek: cannot read " + PrintablePath(item.path) + ": " + why);
    if (IsJson()) {
        item.output += JsonLine(FileRecord(item.path, verdict, why)) + "\n";
    }
}

// The end of the file being scanned in a job, as its worker went on to the next or ended:
// every archive still open in its messages ends as the worker did.
void FinishItem(JobInHand& job, const WorkerEnd& end) {
    ScanRun& run = scanRun;
    ScanItem& item = run.items[job.items[job.begun - 1]];
    EndArchivesDeeperThan(job, -1, end);
    if (!item.reported) {
        NoteFileOutcome(item,
                        end.signal != 0 ? ArchiveVerdict::crashed : ArchiveVerdict::unreadable,
                        WhyEnded(nullptr, end));
    }
    item.done = true;
}

// The end of a job, its messages taken: the file being scanned ends as the worker did (the
// first, when the worker ended before it began any), and the files not begun go to another.
void FinishJob(JobInHand& job, const WorkerEnd& end) {
    ScanRun& run = scanRun;
    job.begun = std::max<size_t>(job.begun, 1);
    FinishItem(job, end);
    for (size_t n = job.begun; n < job.items.size(); ++n) {
        run.handedBack.push_back(job.items[n]);
    }
    std::sort(run.handedBack.begin(), run.handedBack.end());
}

void TakeMessage(JobInHand& job, std::string_view bytes) {
    ScanRun& run = scanRun;
    ScanMessageReader message{bytes};
    ScanMessageKind kind = message.Kind();
    if (kind == ScanMessageKind::fileBegins) {
        if (job.begun > 0) {
            FinishItem(job, WorkerEnd{0, 0, 0});
        }
        job.begun = std::min(job.begun + 1, job.items.size());
        return;
    }
    if (job.begun == 0) {
        return;  // nothing of a file is told before it is begun
    }
    ScanItem& item = run.items[job.items[job.begun - 1]];
    ArchiveInProgress* top = job.open.empty() ? nullptr : &job.open.back();
    switch (kind) {
        case ScanMessageKind::archiveBegins: {
            ArchiveInProgress archive;
            archive.depth = message.Byte();
            archive.path = message.Text();
            archive.record = message.Text();
            if (archive.depth == 0) {
                item.reported = true;
                ++run.totals.files;
            }
            job.open.push_back(std::move(archive));
            break;
        }
        case ScanMessageKind::entryBegins:
            if (top != nullptr) {
                top->entryOpen = true;
                top->entryName = message.Text();
                top->entryRecord = message.Text();
            }
            break;
        case ScanMessageKind::entryEnds: {
            auto verdict =
                static_cast<ScanVerdict>(std::min<uint8_t>(message.Byte(), scanVerdictCount - 1));
            std::string_view line = message.Text();
            std::string_view stop = message.Text();
            if (top != nullptr) {
                ++top->entries;
                ++top->counts[static_cast<size_t>(verdict)];
                AddEntry(item, *top, verdict, line, stop);
                top->entryOpen = false;
                top->entryName = {};
                top->entryRecord = {};
            }
            break;
        }
        case ScanMessageKind::archiveEnds: {
            auto verdict = static_cast<ArchiveVerdict>(
                std::min<uint8_t>(message.Byte(), archiveVerdictCount - 1));
            int64_t passed = message.Number();
            std::string_view line = message.Text();
            if (top != nullptr) {
                AddArchive(item, *top, verdict, passed, line, {});
                job.open.pop_back();
            }
            break;
        }
        case ScanMessageKind::stop:
            if (top != nullptr) {
                top->stopMessage = message.Text();
            }
            break;
        case ScanMessageKind::nestedEnds: {
            int depth = message.Byte();
            WorkerEnd end = message.ReadWorkerEnd();
            run.peakKiB = std::max(run.peakKiB, end.peakKiB);
            EndArchivesDeeperThan(job, depth, end);
            break;
        }
        case ScanMessageKind::noArchive:
            NoteFileOutcome(item, ArchiveVerdict::notArchive,
                            "not a ZIP archive: no local header at its start, and no end record "
                            "near its end that points to a central directory");
            break;
        case ScanMessageKind::unreadable:
            NoteFileOutcome(item, ArchiveVerdict::unreadable, std::string(message.Text()));
            break;
        case ScanMessageKind::fileBegins:
            break;
    }
}

void FlushOutput() {
    ScanRun& run = scanRun;
    WriteStandardOutput(run.pendingOutput);
    run.pendingOutput.clear();
}

// Writes out every item whose turn has come.
void WriteReadyItems() {
    ScanRun& run = scanRun;
    while (run.nextWritten < run.items.size() && run.items[run.nextWritten].done) {
        ScanItem& item = run.items[run.nextWritten++];
        if (!item.errors.empty()) {
            FlushOutput();  // so that a terminal shows both in the order of the items
            for (const std::string& line : item.errors) {
                WriteDiagnostic(line);
            }
        }
        run.pendingOutput += item.output;
        // Its texts go back: an assignment of empty strings would keep their room.
        ScanItem written;
        std::swap(item, written);
        item.needsWorker = false;
        item.done = true;
        if (run.pendingOutput.size() >= outputBlock) {
            FlushOutput();
        }
    }
}

// Workers for up to `count` files at once, each handed its first jobs as soon as it is there
// (the walk begins with them); false when none could be started.
bool StartWorkers(size_t count) {
    ScanRun& run = scanRun;
    for (size_t i = 0; i < count; ++i) {
        Worker worker;
        StartedAs started = StartWorker(worker, WorkerKind::jobTaker);
        if (started == StartedAs::worker) {
            RunScanWorker();
        }
        if (started == StartedAs::failed) {
            break;
        }
        run.workers.push_back(worker);
        run.jobs.emplace_back();
        for (size_t n = 0; n < jobsInHand; ++n) {
            GiveJob(run.workers.size() - 1);
        }
    }
    return !run.workers.empty();
}

bool HasJobsLeft() {
    size_t item = none;
    return !scanRun.handedBack.empty() || NextItemToScan(item);
}

// A new worker in the place of one that ended while files were still to be scanned. It is
// forked from this process, larger by now than the first ones were; it is seldom needed.
void ReplaceWorker(size_t w) {
    ScanRun& run = scanRun;
    Worker worker;
    StartedAs started = StartWorker(worker, WorkerKind::jobTaker);
    if (started == StartedAs::worker) {
        RunScanWorker();
    }
    if (started == StartedAs::maker) {
        run.workers[w] = worker;
        run.jobs[w].clear();
        for (size_t n = 0; n < jobsInHand; ++n) {
            GiveJob(w);
        }
    }
}

// The messages of worker `w`'s oldest job, all there are: at its end, or at the worker's.
void TakeMessages(size_t w, JobInHand& job) {
    ScanRun& run = scanRun;
    ReadMessages(run.workers[w], job.number, run.messageBytes, run.messages);
    for (std::string_view message : run.messages) {
        TakeMessage(job, message);
    }
}

// Worker `w` ended its oldest job: the job is reported, and the worker handed the next.
void EndOldestJob(size_t w) {
    ScanRun& run = scanRun;
    std::vector<JobInHand>& jobs = run.jobs[w];
    if (jobs.empty()) {
        return;  // nothing of a job is told outside one
    }
    TakeMessages(w, jobs.front());
    FinishJob(jobs.front(), WorkerEnd{0, 0, 0});
    jobs.erase(jobs.begin());
    GiveJob(w);
}

// Worker `w` ended: the job it was in ends as it did; the one it had not begun goes to
// another worker; and a new worker takes its place while files are left.
void EndWorker(size_t w) {
    ScanRun& run = scanRun;
    std::vector<JobInHand>& jobs = run.jobs[w];
    if (!jobs.empty()) {
        TakeMessages(w, jobs.front());  // its files close when it is reaped
    }
    WorkerEnd end = ReapWorker(run.workers[w]);
    run.peakKiB = std::max(run.peakKiB, end.peakKiB);
    if (!jobs.empty()) {
        for (size_t n = 1; n < jobs.size(); ++n) {
            run.handedBack.insert(run.handedBack.end(), jobs[n].items.begin(), jobs[n].items.end());
        }
        FinishJob(jobs.front(), end);
        jobs.clear();
    }
    if (HasJobsLeft()) {
        ReplaceWorker(w);
    }
}

int ExitCodeOfScan() {
    const ScanRun& run = scanRun;
    return run.fileNotRead ? 2 : run.entryNotIntact ? 1 : 0;
}

// The summary on standard error: what was found, each verdict's count, the time taken.
void WriteSummary() {
    const ScanRun& run = scanRun;
    const ScanTotals& totals = run.totals;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    std::string line = "unzek: " + Plural(totals.archives, "archive", "archives") + ", " +
                       Plural(totals.entries, "entry", "entries");
    std::string verdicts;
    for (size_t v = 0; v < scanVerdictCount; ++v) {
        if (totals.entryVerdicts[v] != 0) {
            verdicts += (verdicts.empty() ? "" : ", ") + std::to_string(totals.entryVerdicts[v]) +
                        " " + std::string(scanVerdictNames[v]);
        }
    }
    if (!verdicts.empty()) {
        line += " (" + verdicts + ")";
    }
    for (size_t v = static_cast<size_t>(ArchiveVerdict::stopped); v < archiveVerdictCount; ++v) {
        if (totals.archiveVerdicts[v] != 0) {
            line += "; " + std::to_string(totals.archiveVerdicts[v]) + " " +
                    std::string(archiveVerdictNames[v]);
        }
    }
    if (totals.noArchives != 0) {
        line += "; " + Plural(totals.noArchives, "file", "files") + " no archive";
    }
    if (totals.unreadableFolders != 0) {
        line += "; " + Plural(totals.unreadableFolders, "folder", "folders") + " not read";
    }
    char figures[128];
    std::snprintf(
        figures, sizeof figures, "; %.2f s, %zu %s, at most %.1f MiB a worker, %.1f MiB itself",
        seconds, run.workers.size(), run.workers.size() == 1 ? "job" : "jobs",
        static_cast<double>(run.peakKiB) / 1024.0, static_cast<double>(OwnPeakKiB()) / 1024.0);
    WriteDiagnostic(line + figures);
}

}  // namespace

void RunScan() {
    ScanRun& run = scanRun;
    run.started = std::chrono::steady_clock::now();
    // The workers are started as the walk begins, while this process is small: a fork costs
    // more the more memory it copies, and each worker lives for many files.
    size_t jobs = scanSettings.jobs != 0 ? scanSettings.jobs : ProcessorsAvailable();
    if (!StartWorkers(jobs)) {
        WriteDiagnostic("unzek: no worker process could be started: " + WorkerFailureReason());
        ExitProgram(2);
    }
    WriteReadyItems();
    for (;;) {
        size_t which = 0;
        bool jobEnded = WaitForWorkers(run.workers, which);
        if (which == run.workers.size()) {
            break;
        }
        if (jobEnded) {
            EndOldestJob(which);
        } else {
            EndWorker(which);  // at the end of the jobs, or in the middle of one
        }
        WriteReadyItems();
    }
    // Files no worker was left for: every worker ended, and none could be started anew.
    while (FindMoreItems()) {
    }
    for (size_t i = 0; i < run.items.size(); ++i) {
        ScanItem& item = run.items[i];
        if (i >= run.nextWritten && item.needsWorker && !item.done) {
            NoteFileOutcome(item, ArchiveVerdict::unreadable, "no worker was left to scan it");
            item.done = true;
        }
    }
    WriteReadyItems();
    int exitCode = ExitCodeOfScan();
    if (IsJson()) {
        run.pendingOutput += JsonLine(SummaryRecord(run.totals, exitCode)) + "\n";
    }
    FlushOutput();
    WriteSummary();
    ExitProgram(exitCode);
}
