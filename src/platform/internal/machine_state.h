// Inside the platform: the resets that the test hooks gather, the faults they give the disk,
// and what a signal that ends the program must undo.
#pragma once

#include <signal.h>

#include <array>
#include <climits>
#include <cstdint>

void CloseAllFiles();  // and removes a replacement file not committed
void FreeAllBlocks(uint16_t paragraphs);
void ForgetConsoleLine();
void SetArenaSize(uint16_t paragraphs);

// Faults the tests give the disk; none by default.
struct DiskFaults {
    int64_t diskSpace = -1;             // bytes the disk still takes; -1: no end
    int64_t readsBeforeFailure = -1;    // bytes reads still deliver; -1: they never fail
    int32_t fileSizeLimit = INT32_MAX;  // the largest size of a file
    uint64_t readsMade = 0;             // block reads made, for the tests to count
};
extern DiskFaults diskFaults;

// The signals that end the program through EndBySignal: a user's Ctrl-C, a closed terminal,
// a kill.
inline constexpr std::array<int, 4> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// At a normal end of the program: a replacement not committed is renamed over its target when
// it is to be kept, and removed otherwise.
void EndPendingReplacement();
// Both safe in a signal handler.
void RemovePendingReplacement();  // the replacement file not committed, if any
void RestoreTerminal();           // the terminal's mode before a single key was read
// Undoes both and ends the process by the same signal, as if it had not been caught; within
// an EndingSignalsPutOff, once that ends.
void EndBySignal(int signalNumber);

// Puts off the ending signals for its lifetime, so that their handler finds what it undoes
// either recorded whole or not yet there. The handler notes a signal that comes meanwhile and
// returns; the signal ends the program when the scope ends. Cheaper than masking the signals:
// no call to the host, which matters when thousands of files are made in a row.
class EndingSignalsPutOff {
public:
    EndingSignalsPutOff();
    ~EndingSignalsPutOff();
    EndingSignalsPutOff(const EndingSignalsPutOff&) = delete;
    EndingSignalsPutOff& operator=(const EndingSignalsPutOff&) = delete;
};
