// Worker processes: children forked to do pieces of the program's work in processes of their
// own, so that whatever ends one (a fatal stop, a crash, a kill) ends its piece alone. A worker
// writes what it finds as messages into a file in memory that it shares with its maker: a
// message costs no wakening of the maker, and one already written outlives the worker. Its
// maker takes whole messages only, so that an end that cuts a message short loses that message
// and nothing else. A worker that takes jobs gets them one at a time through a pipe and says
// through another when the messages of one are all written; a worker of one piece of work is
// read when it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class WorkerKind : uint8_t {
    jobTaker,  // takes jobs until its maker has no more
    oneJob,    // does one piece of work and ends
};

// A worker as its maker holds it. A jobTaker writes the messages of its jobs into two files
// in turn (job n into file n mod 2), so that it can take a job while its maker still reads the
// last one's: a maker may hand it the next job before the last has ended, two at most.
struct Worker {
    WorkerKind kind = WorkerKind::oneJob;
    int pid = -1;                // -1: none started, or reaped
    int messages[2] = {-1, -1};  // the files of its messages; -1 once done with
    int jobs = -1;               // a jobTaker's: the write end of its jobs' pipe
    int jobEnds = -1;            // a jobTaker's: where it tells of each job's end, in turn
    uint64_t lastJob = 0;        // a jobTaker's: the number of the last job sent, from 1
};

// How a worker ended.
struct WorkerEnd {
    int exitCode = -1;    // what it exited with; -1 when a signal ended it
    int signal = 0;       // the signal that ended it; 0 when it exited
    int64_t peakKiB = 0;  // its largest resident memory, in KiB
};

enum class StartedAs : uint8_t {
    maker,   // this process, with the worker in `worker`
    worker,  // the new process
    failed,  // no process could be made (the reason: WorkerFailureReason)
};
// Forks a worker of `kind`. In the worker, standard input, output and error are /dev/null,
// its messages go to the maker, and no end of any pipe or file of the maker's other workers is
// held, so that each pipe ends when its own two processes do. When the program ends in a
// worker, pending console text is written and the process ends at once, without the program's
// exit work: its state is a copy of its maker's, which would be freed for nothing.
StartedAs StartWorker(Worker& worker, WorkerKind kind);
// Why the last start failed, in the host's words.
std::string WorkerFailureReason();
// Whether this process is a worker.
bool InWorkerProcess();

// In a worker: one message, whole, for the maker. A worker that has no room left for its
// messages has no way to tell them: a failed write ends it.
void SendMessage(std::string_view message);
// In a jobTaker: the next job into `job`; false once the maker has no more.
bool ReceiveJob(std::string& job);
// In a jobTaker: the messages of the job in hand are all written.
void EndJob();

// In the maker: the next job for a jobTaker, which has at most one other in hand; returns its
// number. And the end of its jobs.
uint64_t SendJob(Worker& worker, std::string_view job);
void EndJobs(Worker& worker);
// Waits until one of `workers` (jobTakers not yet reaped) ends a job or its life: true when
// worker `which` told of the end of its oldest job in hand, false when it has ended (reap it;
// the jobs it had in hand were not ended, and the newer of two was not begun). False with
// `which` equal to workers.size() when none is left.
bool WaitForWorkers(const std::vector<Worker>& workers, size_t& which);
// The whole messages of a jobTaker's job number `job`, or of a oneJob worker, in their order,
// into `messages`, which point into `bytes`; a message cut short by the worker's end is left
// out, and a job the worker never began has none. Read at the end of the job or of the
// worker, and before the job after the next one is sent, which writes into the same file.
void ReadMessages(const Worker& worker, uint64_t job, std::string& bytes,
                  std::vector<std::string_view>& messages);
// Waits for the end of `worker` and lets go of its pipes and files.
WorkerEnd ReapWorker(Worker& worker);
// In a worker, for a oneJob worker of its own: waits for its end, then sends every whole
// message it wrote on as this worker's own, in their order.
WorkerEnd RelayWorker(Worker& worker);

// This process's own largest resident memory so far, in KiB.
int64_t OwnPeakKiB();
// The host's name of a signal ("Segmentation fault").
std::string SignalName(int signal);
