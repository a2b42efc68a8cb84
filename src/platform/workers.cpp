// Worker processes and their messages: a message is its length (4 bytes, low byte first) and
// its bytes, in a file in memory (memfd) that the worker appends to and its maker reads.
#include "platform/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal/host_errors.h"
#include "platform/program_end.h"

namespace {

// This process's side of its workers' pipes and files, and of its own maker's when it is a
// worker: a new worker must hold none of its maker's other ends.
struct WorkerLinks {
    bool isWorker = false;
    int files[2] = {-1, -1};  // the files of this worker's messages (a oneJob worker: the first)
    int messages = -1;        // the one its messages go to now
    int jobs = -1;            // a jobTaker's: where its jobs come from
    int jobEnds = -1;         // a jobTaker's: where it tells of each job's end
    std::vector<int> makerEnds;
    int failure = 0;  // errno of the last start that failed
};
WorkerLinks workerLinks;

constexpr size_t lengthBytes = 4;

void CloseEnd(int& end) {
    if (end >= 0) {
        close(end);
        end = -1;
    }
}

// Closes one of a maker's ends and forgets it.
void CloseMakerEnd(int& end) {
    if (end < 0) {
        return;
    }
    std::vector<int>& ends = workerLinks.makerEnds;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] == end) {
            ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    CloseEnd(end);
}

// Every byte to `descriptor`; false when the other end has gone or the write fails.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(descriptor, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Reads into `bytes` what `descriptor` has, at most its size; the count, 0 at the end or when
// the read fails.
size_t ReadSome(int descriptor, char* bytes, size_t size) {
    for (;;) {
        ssize_t got = read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
}

std::string Framed(std::string_view message) {
    std::string framed(lengthBytes, '\0');
    auto length = static_cast<uint32_t>(message.size());
    for (size_t i = 0; i < lengthBytes; ++i) {
        framed[i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    }
    framed.append(message);
    return framed;
}

// In a new worker: /dev/null in place of the standard descriptors, and none of the maker's.
void BecomeWorker(const int (&files)[2], int jobs, int jobEnds) {
    WorkerLinks& links = workerLinks;
    for (int& end : links.makerEnds) {
        CloseEnd(end);
    }
    links.makerEnds.clear();
    for (int* end : {&links.files[0], &links.files[1], &links.jobs, &links.jobEnds}) {
        CloseEnd(*end);
    }
    links.isWorker = true;
    links.files[0] = files[0];
    links.files[1] = files[1];
    links.messages = files[0];
    links.jobs = jobs;
    links.jobEnds = jobEnds;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) {
            close(null);
        }
    }
}

// Waits for the worker's end; its pipes and file stay open.
WorkerEnd WaitForEnd(Worker& worker) {
    WorkerEnd end;
    if (worker.pid < 0) {
        return end;
    }
    int status = 0;
    rusage usage{};
    while (wait4(worker.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
    end.peakKiB = usage.ru_maxrss;
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else {
        end.exitCode = WEXITSTATUS(status);
    }
    return end;
}

void CloseAll(Worker& worker) {
    CloseMakerEnd(worker.messages[0]);
    CloseMakerEnd(worker.messages[1]);
    CloseMakerEnd(worker.jobs);
    CloseMakerEnd(worker.jobEnds);
}

// A job is its number (8 bytes, low byte first) and its text. A jobTaker's messages of a job
// begin with a message of the job's number alone, behind a 0 byte that no message of the
// program begins with: the maker knows a job's messages by it.
constexpr size_t jobNumberBytes = 8;

std::string JobMark(uint64_t job) {
    std::string mark(1 + jobNumberBytes, '\0');
    for (size_t i = 0; i < jobNumberBytes; ++i) {
        mark[1 + i] = static_cast<char>((job >> (8 * i)) & 0xFFu);
    }
    return mark;
}

}  // namespace

StartedAs StartWorker(Worker& worker, WorkerKind kind) {
    WorkerLinks& links = workerLinks;
    worker = {};
    worker.kind = kind;
    int files[2] = {memfd_create("unzek-messages", MFD_CLOEXEC), -1};
    int jobs[2] = {-1, -1};
    int jobEnds[2] = {-1, -1};
    bool made = files[0] >= 0;
    if (made && kind == WorkerKind::jobTaker) {
        files[1] = memfd_create("unzek-messages", MFD_CLOEXEC);
        made = files[1] >= 0 && pipe2(jobs, O_CLOEXEC) == 0 && pipe2(jobEnds, O_CLOEXEC) == 0;
    }
    pid_t pid = made ? fork() : -1;
    if (pid < 0) {
        links.failure = errno;
        for (int* end : {&files[0], &files[1], &jobs[0], &jobs[1], &jobEnds[0], &jobEnds[1]}) {
            CloseEnd(*end);
        }
        return StartedAs::failed;
    }
    if (pid == 0) {
        CloseEnd(jobs[1]);
        CloseEnd(jobEnds[0]);
        BecomeWorker(files, jobs[0], jobEnds[1]);
        return StartedAs::worker;
    }
    CloseEnd(jobs[0]);
    CloseEnd(jobEnds[1]);
    worker.pid = pid;
    worker.messages[0] = files[0];
    worker.messages[1] = files[1];
    worker.jobs = jobs[1];
    worker.jobEnds = jobEnds[0];
    for (int end : {files[0], files[1], worker.jobs, worker.jobEnds}) {
        if (end >= 0) {
            links.makerEnds.push_back(end);
        }
    }
    return StartedAs::maker;
}

std::string WorkerFailureReason() {
    return std::strerror(workerLinks.failure);
}

bool InWorkerProcess() {
    return workerLinks.isWorker;
}

void SendMessage(std::string_view message) {
    if (!WriteAll(workerLinks.messages, Framed(message))) {
        ExitProgram(HostErrorToDos(errno, true));
    }
}

bool ReceiveJob(std::string& job) {
    WorkerLinks& links = workerLinks;
    char length[lengthBytes];
    size_t got = 0;
    while (got < lengthBytes) {
        size_t more = ReadSome(links.jobs, length + got, lengthBytes - got);
        if (more == 0) {
            return false;
        }
        got += more;
    }
    uint32_t size = 0;
    for (size_t i = 0; i < lengthBytes; ++i) {
        size |= uint32_t{static_cast<unsigned char>(length[i])} << (8 * i);
    }
    std::string framed(size, '\0');
    for (got = 0; got < size;) {
        size_t more = ReadSome(links.jobs, framed.data() + got, size - got);
        if (more == 0) {
            return false;
        }
        got += more;
    }
    if (size < jobNumberBytes) {
        return false;
    }
    uint64_t number = 0;
    for (size_t i = 0; i < jobNumberBytes; ++i) {
        number |= uint64_t{static_cast<unsigned char>(framed[i])} << (8 * i);
    }
    job = framed.substr(jobNumberBytes);
    // The maker sends job n once it has read the messages of job n - 2: their file is free.
    links.messages = links.files[number % 2];
    if (ftruncate(links.messages, 0) != 0 || lseek(links.messages, 0, SEEK_SET) != 0) {
        ExitProgram(HostErrorToDos(errno, true));
    }
    SendMessage(JobMark(number));
    return true;
}

void EndJob() {
    if (!WriteAll(workerLinks.jobEnds, "e")) {
        ExitProgram(HostErrorToDos(errno, true));  // the maker has gone
    }
}

uint64_t SendJob(Worker& worker, std::string_view job) {
    ++worker.lastJob;
    std::string numbered = JobMark(worker.lastJob).substr(1);
    numbered.append(job);
    WriteAll(worker.jobs, Framed(numbered));  // a worker that has gone is seen at its next wait
    return worker.lastJob;
}

void EndJobs(Worker& worker) {
    CloseMakerEnd(worker.jobs);
}

bool WaitForWorkers(const std::vector<Worker>& workers, size_t& which) {
    std::vector<pollfd> waits;
    std::vector<size_t> owners;
    for (size_t i = 0; i < workers.size(); ++i) {
        if (workers[i].pid >= 0 && workers[i].jobEnds >= 0) {
            waits.push_back({workers[i].jobEnds, POLLIN, 0});
            owners.push_back(i);
        }
    }
    if (waits.empty()) {
        which = workers.size();
        return false;
    }
    while (poll(waits.data(), waits.size(), -1) < 0) {
        // EINTR; nothing else can fail with these arguments
    }
    for (size_t k = 0; k < waits.size(); ++k) {
        if (waits[k].revents != 0) {
            which = owners[k];
            char note = 0;
            return ReadSome(waits[k].fd, &note, 1) == 1;
        }
    }
    which = workers.size();
    return false;
}

void ReadMessages(const Worker& worker, uint64_t job, std::string& bytes,
                  std::vector<std::string_view>& messages) {
    bytes.clear();
    messages.clear();
    bool numbered = worker.kind == WorkerKind::jobTaker;
    int file = worker.messages[numbered ? job % 2 : 0];
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(file, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
            at += got;
        }
        if (got < static_cast<ssize_t>(sizeof buffer)) {
            break;  // a file in memory gives what it holds: less is its end
        }
    }
    size_t at = 0;
    while (bytes.size() - at >= lengthBytes) {
        uint32_t length = 0;
        for (size_t i = 0; i < lengthBytes; ++i) {
            length |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        }
        if (bytes.size() - at - lengthBytes < length) {
            break;  // cut short by the worker's end
        }
        messages.push_back(std::string_view(bytes).substr(at + lengthBytes, length));
        at += lengthBytes + length;
    }
    if (numbered) {
        if (messages.empty() || messages.front() != JobMark(job)) {
            messages.clear();  // the file still holds a job before: this one was not begun
        } else {
            messages.erase(messages.begin());
        }
    }
}

WorkerEnd ReapWorker(Worker& worker) {
    CloseMakerEnd(worker.jobs);
    WorkerEnd end = WaitForEnd(worker);
    CloseAll(worker);
    return end;
}

WorkerEnd RelayWorker(Worker& worker) {
    WorkerEnd end = WaitForEnd(worker);
    std::string bytes;
    std::vector<std::string_view> messages;
    ReadMessages(worker, 0, bytes, messages);
    for (std::string_view message : messages) {
        SendMessage(message);
    }
    CloseAll(worker);
    return end;
}

int64_t OwnPeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string SignalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? name : "signal " + std::to_string(signal);
}
