// Child processes for command-line tests.
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/test_hooks.h"

namespace {

// Runs code or programs in child processes and gathers what they print and how they end into a
// RunResult. RunCaptured owns the pipes, the fork and the exchange of data; the functions built on
// it differ in the callable they run in the child. RunOnTerminal has its own loop, because a
// pseudo-terminal carries input and output on one descriptor. Exit codes 124 to 127 come from the
// child's own set-up here: output file not opened, callable returned, folder not entered, program
// not started.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // execv wants char* but does not change the text. The pointers borrow from `program` and
    // `args`, which must outlive the vector.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    return argv;
}

// Runs in the child only and leaves by execv or _exit, so the exit handlers and stream buffers
// copied from the test process are not run or flushed a second time. The folder changes first, so
// a relative program path is looked up from `dir`.
[[noreturn]] void ExecInDir(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir) {
    if (chdir(dir.c_str()) != 0) {
        _exit(126);
    }
    setenv("TZ", "UTC", 1);
    std::vector<char*> argv = Argv(program, args);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed, as it does not return on success.
    _exit(127);
}

// A key typed before the program has put the terminal into raw mode would be echoed by the
// terminal itself; wait (a little while at most) until the program reads single keys.
void WaitForRawMode(int master) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    termios mode{};
    // Waits while either flag is still set; a failing tcgetattr ends the wait too.
    while (tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        usleep(1000);
    }
}

// Reaps the child, trying again when a signal interrupts the wait. A child ended by a signal has
// no exit code and gives -1.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks a child whose standard input reads `input` and whose standard output and error are
// captured; the child runs `start` and must not return from it.
template <typename Start>
RunResult RunCaptured(const std::string& input, const Start& start) {
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Text the test process still buffers would be written a second time by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The standard descriptors are copies by now. A write end of the input pipe left open in
        // the child would keep its own standard input from ever reaching its end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            close(fd);
        }
        start();
        _exit(125);
    }
    // The parent must give up its copies of the child's ends: while it held a write end of the
    // output pipes, read would never report their end and the loop below would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // A child may end or close its input before reading it all. With the signal ignored, write
    // returns an error, handled below, instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    // Input and output go at once, so that a program that reads little blocks nothing.
    size_t sent = 0;
    bool inputOpen = true;
    // With nothing to send, closing at once lets the child see the end of its input.
    if (input.empty()) {
        close(inPipe[1]);
        inputOpen = false;
    }
    RunResult result;
    char buffer[65536];
    bool outOpen = true;
    bool errOpen = true;
    // Goes on until both streams have ended, not until the child exits, so output still in the
    // pipes is not lost.
    while (outOpen || errOpen) {
        // poll skips an entry whose descriptor is -1, which takes finished streams out without
        // moving the others.
        pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0},
                         {inputOpen ? inPipe[1] : -1, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) {
            break;
        }
        if (inputOpen && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t put = write(inPipe[1], input.data() + sent, input.size() - sent);
            if (put > 0) {
                sent += static_cast<size_t>(put);
            }
            // Either the child no longer reads or all is sent; closing the pipe is what tells the
            // child that the input has ended.
            if (put < 0 || sent == input.size()) {
                close(inPipe[1]);
                inputOpen = false;
            }
        }
        // The references let one loop update outOpen, errOpen and the two result strings directly.
        struct Stream {
            bool& open;
            int fd;
            short events;
            std::string& text;
        } streams[2] = {{outOpen, outPipe[0], fds[0].revents, result.output},
                        {errOpen, errPipe[0], fds[1].revents, result.errors}};
        for (Stream& stream : streams) {
            // A hang-up can arrive with data still unread, so the stream counts as ended only when
            // read returns nothing.
            if (stream.open && (stream.events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ssize_t got = read(stream.fd, buffer, sizeof buffer);
                if (got <= 0) {
                    stream.open = false;
                } else {
                    stream.text.append(buffer, static_cast<size_t>(got));
                }
            }
        }
    }
    if (inputOpen) {
        close(inPipe[1]);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    // Waiting comes after the streams are drained; the other way round, a child blocked on a full
    // pipe would never exit.
    result.exitCode = WaitFor(pid);
    return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& dir) {
    return RunCaptured(input, [&] { ExecInDir(program, args, dir); });
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& dir,
                     const StartOptions& options) {
    return RunCaptured(input, [&] {
        if (!options.outputPath.empty()) {
            // Opened before ExecInDir changes the folder, so a relative outputPath counts from the
            // test's working directory. The dup2 below replaces the pipe, so `output` in the
            // result stays empty.
            int output = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (output < 0) {
                _exit(124);
            }
            dup2(output, STDOUT_FILENO);
            close(output);
        }
        if (options.fileSizeLimit != 0) {
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the signal would end the program
        }
        if (options.secondsAllowed != 0) {
            // An ignored signal stays ignored across execv, so the default is restored first. The
            // alarm itself also survives execv, and a program it ends gives exit code -1.
            signal(SIGALRM, SIG_DFL);
            alarm(options.secondsAllowed);
        }
        if (options.closeInput) {
            close(STDIN_FILENO);
        }
        // Comes after the redirection, so closeOutput wins when outputPath is set as well.
        if (options.closeOutput) {
            close(STDOUT_FILENO);
        }
        if (options.closeErrors) {
            close(STDERR_FILENO);
        }
        ExecInDir(program, args, dir);
    });
}

// Nothing is executed anew: the child is a copy of the test process, so whatever the statement
// changes in memory is lost to the test.
RunResult RunStatement(const std::function<void()>& statement) {
    return RunCaptured("", [&] {
        RestartConsole();
        statement();
    });
}

RunResult RunInChild(const std::function<void()>& body, const std::string& input,
                     const std::string& dir) {
    return RunCaptured(input, [&] {
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        setenv("TZ", "UTC", 1);
        // Without an execv the time functions may already have used another zone in this process,
        // so the new TZ is applied explicitly.
        tzset();
        body();
    });
}

RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& waitAndType,
                        const std::string& dir, int columns) {
    int master = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 25;
    // All three standard streams of the child are the terminal, so error text arrives in `output`
    // too and `errors` stays empty.
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        ExecInDir(program, args, dir);
    }
    RunResult result;
    size_t step = 0;
    size_t searchFrom = 0;
    // One limit for the whole session, not for each key.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    for (;;) {
        while (step < waitAndType.size() &&
               result.output.find(waitAndType[step].first, searchFrom) != std::string::npos) {
            // The next search starts behind this match, so a prompt expected twice must be printed
            // twice. Text found at 10 with 3 characters moves the start to 13.
            searchFrom = result.output.find(waitAndType[step].first, searchFrom) +
                         waitAndType[step].first.size();
            const std::string& key = waitAndType[step].second;
            WaitForRawMode(master);
            if (write(master, key.data(), key.size()) < 0) {
                break;
            }
            ++step;
        }
        pollfd fd{master, POLLIN, 0};
        // The 200 ms limit lets a silent program's exit, or the deadline, be noticed.
        int ready = poll(&fd, 1, 200);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) {
            int status = 0;
            // This call has already reaped the child, so the function returns here and must not go
            // on to WaitFor.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                close(master);
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return result;
            }
            continue;
        }
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EIO: the program closed the terminal
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    result.exitCode = WaitFor(pid);
    return result;
}
