// The end of the program: pending console text is written, then the process ends with the
// exit code (only its low 8 bits reach the caller, as with DOS function 4Ch).
#pragma once

[[noreturn]] void ExitProgram(int exitCode);

// What a fuzz harness catches in place of the end of the process.
struct ProgramEnded {
    int exitCode;
};
