// What every fuzz target shares: one temp folder per process as the working directory,
// emptied before each input, standard input at its end, a size limit on written files, and
// a fresh DOS machine for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// No file the process writes grows beyond this: a write past it fails as a full disk fails,
// so that one input cannot fill the disk with a decoder's output.
constexpr uint64_t maxWrittenFileBytes = 16u << 20;

// Call first for every input. The first call makes the temp folder (under TMPDIR, else
// /dev/shm when it can be written, else /tmp), takes standard input from /dev/null (every
// question gets Enter, which declines) and sets the file size limit; every call resets the
// DOS machine, makes the folder the working directory and empties it.
void BeginFuzzInput();
// Call last for every input: closes every handle and frees every block, whatever the program
// left behind when it ended, and returns to the caller's working directory, against which
// libFuzzer's own paths resolve.
void EndFuzzInput();
void WriteWorkFile(std::string_view name, const uint8_t* data, size_t size);
bool WorkFileExists(std::string_view name);
std::string ReadWorkFile(std::string_view name);  // empty when missing
// A violated property of the code under test: the message on stderr, then abort(), which
// both libFuzzer and the seed replay report as a crash.
void FuzzCheck(bool holds, const char* property);
