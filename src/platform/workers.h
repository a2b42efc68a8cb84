// Worker processes: children forked to do a piece of the program's work in a process of their
// own, so that whatever ends one (a fatal stop, a crash, a kill) ends that piece alone. A worker
// tells its maker what it found in messages through a pipe of its own, and its maker takes
// whole messages only: an end that cuts a message short loses that message and nothing else. A
// maker may also hand a worker jobs, one message each, through a second pipe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A worker as its maker holds it.
struct Worker {
    int pid = -1;         // -1: none started, or reaped
    int messages = -1;    // the read end of its messages; -1 once they ended
    int jobs = -1;        // the write end of its jobs, when it takes them; -1 otherwise
    std::string pending;  // bytes of its messages read but not yet whole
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
// Forks a worker, with a pipe of jobs when `takesJobs`. In the worker, standard input, output
// and error are /dev/null, SendMessage and ReceiveJob reach the maker, and no end of any other
// pipe of the maker's is held, so that each pipe ends when its own two processes do.
StartedAs StartWorker(Worker& worker, bool takesJobs);
// Why the last start failed, in the host's words.
std::string WorkerFailureReason();

// In a worker: one message, whole, to the maker. A worker whose maker has gone has no one to
// tell: a failed write ends it.
void SendMessage(std::string_view message);
// In a worker that takes jobs: the next one into `job`; false once the maker has no more.
bool ReceiveJob(std::string& job);

// In the maker: a job for `worker`, and the end of its jobs.
void SendJob(Worker& worker, std::string_view job);
void EndJobs(Worker& worker);
// Waits for the next whole message of any of `workers` whose messages have not ended. True
// with it in `message` and its worker's index in `which`; false with `which` the index of a
// worker whose messages just ended (a message it left cut short is dropped), or, when no worker
// has messages left, `which` equal to workers.size().
bool ReceiveMessage(std::vector<Worker>& workers, size_t& which, std::string& message);
// Waits for the end of `worker`, whose messages have ended or are of no more interest.
WorkerEnd ReapWorker(Worker& worker);
// In a worker: every whole message of `worker` (one of its own) sent on to its own maker as
// it comes, until they end; then the worker is reaped.
WorkerEnd RelayWorker(Worker& worker);

// The host's name of a signal ("Segmentation fault").
std::string SignalName(int signal);
