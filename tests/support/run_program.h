// Runs a built program as a user would: in a folder, with standard input from a string,
// TZ=UTC, standard output and standard error captured byte for byte.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct RunResult {
    std::string output;  // standard output, CR LF included
    std::string errors;  // standard error
    int exitCode = -1;   // -1 when the program did not end normally
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& dir);

// How a program may be started besides: as a shell leaves it after <&-, >&- or 2>&-, with
// its standard output going to a file or device, or under ulimit -f.
struct StartOptions {
    bool closeInput = false;
    bool closeOutput = false;
    bool closeErrors = false;
    std::string outputPath;      // standard output opened for writing here, when not empty
    uint64_t fileSizeLimit = 0;  // bytes a file may grow to (RLIMIT_FSIZE); 0: no limit
    // After this many seconds SIGALRM ends a program that hangs, so that the test fails
    // instead of waiting; 0: no limit.
    unsigned secondsAllowed = 0;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& dir, const StartOptions& options);

// The same for a program's driver called in a child process, so that a test can give the
// platform faults through its test hooks first: `body` sets them and calls the driver,
// which ends the child with the program's exit code.
RunResult RunInChild(const std::function<void()>& body, const std::string& input,
                     const std::string& dir);

// Runs `statement` in a child process of the test, with its state as it stands, standard
// input at its end and standard output and error captured: for a statement that stops the
// program. Exit code 125 tells that the statement returned.
RunResult RunStatement(const std::function<void()>& statement);

// The same on a pseudo-terminal: `keys` are typed one at a time after the program has
// printed `waitFor` (each key waits for the next text in the list; an empty text sends the
// key at once) and, for at most 2 s, until the terminal is in single-key mode without echo.
// The output is what the terminal received.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& waitAndType,
                        const std::string& dir, int columns = 80);
