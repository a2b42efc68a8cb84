// Worker processes and their messages: a message is its length (4 bytes, low byte first) and
// its bytes.
#include "platform/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_paths.h"
#include "platform/program_end.h"

namespace {

// This process's side of the pipes: to its own maker when it is a worker, and the maker's ends
// of the pipes of every worker it started, which a new worker must not hold.
struct WorkerLinks {
    int toMaker = -1;
    int jobs = -1;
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

// Closes a maker's end and forgets it.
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

std::string Framed(std::string_view message) {
    std::string framed(lengthBytes, '\0');
    auto length = static_cast<uint32_t>(message.size());
    for (size_t i = 0; i < lengthBytes; ++i) {
        framed[i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    }
    framed.append(message);
    return framed;
}

// The length of the whole messages at the front of `bytes`, framing included.
size_t WholeMessagesLength(std::string_view bytes) {
    size_t at = 0;
    while (bytes.size() - at >= lengthBytes) {
        uint32_t length = 0;
        for (size_t i = 0; i < lengthBytes; ++i) {
            length |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        }
        if (bytes.size() - at - lengthBytes < length) {
            break;
        }
        at += lengthBytes + length;
    }
    return at;
}

// Takes the first whole message out of `pending`; false when there is none.
bool TakeMessage(std::string& pending, std::string& message) {
    size_t whole = WholeMessagesLength(pending);
    if (whole == 0) {
        return false;
    }
    uint32_t length = 0;
    for (size_t i = 0; i < lengthBytes; ++i) {
        length |= uint32_t{static_cast<unsigned char>(pending[i])} << (8 * i);
    }
    message.assign(pending, lengthBytes, length);
    pending.erase(0, lengthBytes + length);
    return true;
}

// Reads what `descriptor` has (at most one buffer) onto `pending`; false at its end or when
// the read fails.
bool ReadSome(int descriptor, std::string& pending) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<size_t>(got));
        return true;
    }
}

// In a new worker: /dev/null in place of the standard descriptors, and none of the maker's.
void BecomeWorker(int messagesEnd, int jobsEnd) {
    WorkerLinks& links = workerLinks;
    for (int& end : links.makerEnds) {
        CloseEnd(end);
    }
    links.makerEnds.clear();
    CloseEnd(links.toMaker);
    CloseEnd(links.jobs);
    links.toMaker = messagesEnd;
    links.jobs = jobsEnd;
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

}  // namespace

StartedAs StartWorker(Worker& worker, bool takesJobs) {
    WorkerLinks& links = workerLinks;
    worker = {};
    int messages[2] = {-1, -1};
    int jobs[2] = {-1, -1};
    if (pipe2(messages, O_CLOEXEC) != 0 || (takesJobs && pipe2(jobs, O_CLOEXEC) != 0)) {
        links.failure = errno;
        CloseEnd(messages[0]);
        CloseEnd(messages[1]);
        return StartedAs::failed;
    }
    pid_t pid = fork();
    if (pid < 0) {
        links.failure = errno;
        for (int* end : {&messages[0], &messages[1], &jobs[0], &jobs[1]}) {
            CloseEnd(*end);
        }
        return StartedAs::failed;
    }
    if (pid == 0) {
        CloseEnd(messages[0]);
        CloseEnd(jobs[1]);
        BecomeWorker(messages[1], jobs[0]);
        return StartedAs::worker;
    }
    CloseEnd(messages[1]);
    CloseEnd(jobs[0]);
    worker.pid = pid;
    worker.messages = messages[0];
    worker.jobs = jobs[1];
    links.makerEnds.push_back(worker.messages);
    if (worker.jobs >= 0) {
        links.makerEnds.push_back(worker.jobs);
    }
    return StartedAs::maker;
}

std::string WorkerFailureReason() {
    return std::strerror(workerLinks.failure);
}

void SendMessage(std::string_view message) {
    if (!WriteAll(workerLinks.toMaker, Framed(message))) {
        ExitProgram(HostErrorToDos(errno, true));
    }
}

bool ReceiveJob(std::string& job) {
    std::string pending;
    while (WholeMessagesLength(pending) == 0) {
        if (!ReadSome(workerLinks.jobs, pending)) {
            return false;
        }
    }
    // The maker sends the next job only when this one is done: nothing else can be pending.
    return TakeMessage(pending, job);
}

void SendJob(Worker& worker, std::string_view job) {
    WriteAll(worker.jobs, Framed(job));  // a worker that has gone is seen at its messages' end
}

void EndJobs(Worker& worker) {
    CloseMakerEnd(worker.jobs);
}

bool ReceiveMessage(std::vector<Worker>& workers, size_t& which, std::string& message) {
    for (;;) {
        for (size_t i = 0; i < workers.size(); ++i) {
            if (TakeMessage(workers[i].pending, message)) {
                which = i;
                return true;
            }
        }
        std::vector<pollfd> waits;
        std::vector<size_t> owners;
        for (size_t i = 0; i < workers.size(); ++i) {
            if (workers[i].messages >= 0) {
                waits.push_back({workers[i].messages, POLLIN, 0});
                owners.push_back(i);
            }
        }
        if (waits.empty()) {
            which = workers.size();
            return false;
        }
        if (poll(waits.data(), waits.size(), -1) < 0) {
            continue;  // EINTR; nothing else can fail with these arguments
        }
        for (size_t k = 0; k < waits.size(); ++k) {
            if (waits[k].revents == 0) {
                continue;
            }
            Worker& worker = workers[owners[k]];
            if (!ReadSome(worker.messages, worker.pending)) {
                CloseMakerEnd(worker.messages);
                worker.pending.clear();
                which = owners[k];
                return false;
            }
        }
    }
}

WorkerEnd ReapWorker(Worker& worker) {
    WorkerEnd end;
    CloseMakerEnd(worker.messages);
    CloseMakerEnd(worker.jobs);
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

WorkerEnd RelayWorker(Worker& worker) {
    while (ReadSome(worker.messages, worker.pending)) {
        size_t whole = WholeMessagesLength(worker.pending);
        if (whole > 0) {
            if (!WriteAll(workerLinks.toMaker, std::string_view(worker.pending).substr(0, whole))) {
                ExitProgram(HostErrorToDos(errno, true));
            }
            worker.pending.erase(0, whole);
        }
    }
    worker.pending.clear();
    return ReapWorker(worker);
}

std::string SignalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? name : "signal " + std::to_string(signal);
}
