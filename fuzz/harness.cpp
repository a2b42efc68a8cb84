// The fuzz targets' working folder and per-input reset.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/test_hooks.h"

namespace {

struct FuzzFolder {
    std::string path;    // empty until the first input
    int callerDir = -1;  // the working directory between inputs, where libFuzzer's paths lead
};
FuzzFolder fuzzFolder;

[[noreturn]] void HarnessFailure(const char* what) {
    std::fprintf(stderr, "fuzz harness check failed: %s\n", what);
    std::abort();
}

void RemoveFolder() {
    std::error_code error;
    std::filesystem::remove_all(fuzzFolder.path, error);
}

void MakeFolder() {
    // Files are made and removed for every input: on a file system in memory that costs
    // far less than on a disk.
    const char* base = std::getenv("TMPDIR");
    std::string folder = base != nullptr && *base != '\0'       ? base
                         : access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                                                                : "/tmp";
    std::string pattern = folder + "/zek-fuzz-XXXXXX";
    fuzzFolder.callerDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fuzzFolder.callerDir < 0 || mkdtemp(pattern.data()) == nullptr) {
        HarnessFailure("cannot make a temp folder");
    }
    fuzzFolder.path = pattern;
    std::atexit(RemoveFolder);
    // A crash input goes to libFuzzer's -artifact_prefix, which is taken from the temp folder
    // when it is relative: the folder then stays behind.
    std::fprintf(stderr, "fuzz harness: inputs run in %s\n", pattern.c_str());
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) {
        HarnessFailure("cannot read standard input from /dev/null");
    }
    close(null);
    // Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > maxWrittenFileBytes)) {
        limit.rlim_cur = maxWrittenFileBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// Only the programs' own files are here: no folders, nothing read-only that matters.
void EmptyFolder() {
    DIR* dir = opendir(".");
    if (dir == nullptr) {
        HarnessFailure("cannot list the temp folder");
    }
    std::error_code error;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            std::filesystem::remove_all(std::filesystem::path(name), error);
        }
    }
    closedir(dir);
}

}  // namespace

void BeginFuzzInput() {
    ResetDosMachine();
    if (fuzzFolder.path.empty()) {
        MakeFolder();
    }
    if (chdir(fuzzFolder.path.c_str()) != 0) {
        HarnessFailure("cannot enter the temp folder");
    }
    EmptyFolder();
}

void EndFuzzInput() {
    ResetDosMachine();
    if (fchdir(fuzzFolder.callerDir) != 0) {
        HarnessFailure("cannot return to the working directory");
    }
}

void WriteWorkFile(std::string_view name, const uint8_t* data, size_t size) {
    std::string path(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        HarnessFailure("cannot write a file in the temp folder");
    }
}

bool WorkFileExists(std::string_view name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(name), error);
}

std::string ReadWorkFile(std::string_view name) {
    std::string path(name);
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return content;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, got);
    }
    std::fclose(file);
    return content;
}

void FuzzCheck(bool holds, const char* property) {
    if (!holds) {
        HarnessFailure(property);
    }
}
