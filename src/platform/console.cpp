// The console on standard output, with the cursor that DOS programs move.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"
#include "platform/standard_output.h"

namespace {

struct Console {
    bool started = false;
    bool isTerminal = false;
    bool broken = false;  // a write failed: nothing more is written
    uint16_t width = 80;  // columns of the terminal
    uint16_t column = 1;
    uint16_t row = 1;
    // Terminal: the last column was written. The screen's cursor is already at column 1 of
    // the next row; the terminal holds that wrap back until the next character.
    bool pendingWrap = false;
    bool lastWasCr = false;
    // Not a terminal: the current line as it stands on the screen, one byte of the code page
    // a column, and how many of its columns were written out already.
    std::string line;
    size_t emitted = 0;
    std::string lineOut;  // an ended line's bytes on their way out, its room kept for the next
};
Console console;

void Start() {
    if (console.started) {
        return;
    }
    console.started = true;
    console.isTerminal = isatty(STDOUT_FILENO) == 1;
    if (console.isTerminal) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            console.width = size.ws_col;
        }
    }
}

void Emit(std::string_view bytes) {
    if (console.broken) {
        return;
    }
    if (int error = WriteAllToStandardOutput(bytes); error != 0) {
        // What the end of the program would still write here goes nowhere.
        console.broken = true;
        StopOnStandardOutputFailure(error);
    }
}

void EndLogLine() {
    std::string& out = console.lineOut;
    out.clear();
    AppendCodePageAsUtf8(std::string_view(console.line).substr(console.emitted), out);
    out += console.lastWasCr ? "\r\n" : "\n";
    console.line.clear();
    console.emitted = 0;
    Emit(out);
}

void PutLogChar(char c) {
    size_t at = console.column - 1u;
    if (at < console.line.size()) {
        console.line[at] = c;
    } else {
        console.line.append(at - console.line.size(), ' ');
        console.line.push_back(c);
    }
    ++console.column;
}

// Not a terminal: a run of characters without a line end goes into the line at once, as
// PutLogChar would put them one by one (a name's control bytes as "?"). A run that would carry
// the column past its range is left to PutLogChar.
bool PutLogRun(std::string_view run, bool isName) {
    if (run.size() > size_t{UINT16_MAX} - console.column) {
        return false;
    }
    size_t at = console.column - 1u;
    if (at > console.line.size()) {
        console.line.append(at - console.line.size(), ' ');
    }
    console.line.replace(at, std::min(run.size(), console.line.size() - at), run);
    if (isName) {
        for (size_t i = at; i < at + run.size(); ++i) {
            auto byte = static_cast<unsigned char>(console.line[i]);
            if (byte < 0x20 || byte == 0x7F) {
                console.line[i] = '?';
            }
        }
    }
    console.column = static_cast<uint16_t>(console.column + run.size());
    return true;
}

void Write(std::string_view text, bool isName) {
    Start();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!console.isTerminal && text[i] != '\r' && text[i] != '\n') {
            size_t end = i;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
                ++end;
            }
            if (PutLogRun(text.substr(i, end - i), isName)) {
                console.lastWasCr = false;
                i = end - 1;
                continue;
            }
        }
        char raw = text[i];
        char c = raw;
        unsigned char byte = static_cast<unsigned char>(raw);
        if (isName && (byte < 0x20 || byte == 0x7F)) {
            c = '?';
        }
        if (c == '\r') {
            console.column = 1;
            console.pendingWrap = false;
            console.lastWasCr = true;
            if (console.isTerminal) {
                out.push_back(c);
            }
            continue;
        }
        if (c == '\n') {
            ++console.row;
            console.pendingWrap = false;
            if (console.isTerminal) {
                out.push_back(c);
            } else {
                Emit(out);
                out.clear();
                EndLogLine();
            }
            console.lastWasCr = false;
            continue;
        }
        console.lastWasCr = false;
        if (!console.isTerminal) {
            PutLogChar(c);
            continue;
        }
        if (console.pendingWrap) {
            console.column = 1;
            ++console.row;
            console.pendingWrap = false;
        }
        if (static_cast<uint8_t>(c) < 0x80) {
            out.push_back(c);
        } else {
            AppendUtf8OfByte(static_cast<uint8_t>(c), out);
        }
        if (console.column >= console.width) {
            console.pendingWrap = true;
        } else {
            ++console.column;
        }
    }
    Emit(out);
}

// Makes the held-back wrap real before the cursor is moved or lines are changed from it.
void CompleteWrap() {
    if (console.isTerminal && console.pendingWrap) {
        console.column = 1;
        ++console.row;
        console.pendingWrap = false;
        Emit("\r\n");
    }
}

}  // namespace

void WriteConsole(std::string_view text) {
    Write(text, false);
}

void WriteConsoleName(std::string_view name) {
    Write(name, true);
}

uint16_t CursorColumn() {
    Start();
    return console.pendingWrap ? uint16_t{1} : console.column;
}

uint16_t CursorRow() {
    Start();
    return console.pendingWrap ? static_cast<uint16_t>(console.row + 1) : console.row;
}

void SetCursor(uint16_t column, uint16_t row) {
    Start();
    if (column < 1 || row < 1) {
        return;
    }
    if (!console.isTerminal) {
        if (row == console.row) {
            console.column = column;
        }
        return;
    }
    if (column > console.width) {
        return;
    }
    CompleteWrap();
    std::string out;
    if (row < console.row) {
        out += "\x1b[" + std::to_string(console.row - row) + "A";
    } else if (row > console.row) {
        out += "\x1b[" + std::to_string(row - console.row) + "B";
    }
    out += "\x1b[" + std::to_string(column) + "G";
    console.column = column;
    console.row = row;
    console.pendingWrap = false;
    Emit(out);
}

void ClearToEndOfLine() {
    Start();
    if (console.isTerminal) {
        CompleteWrap();
        Emit("\x1b[K");
        return;
    }
    if (console.line.size() > console.column - 1u) {
        console.line.resize(console.column - 1u);
    }
    if (console.emitted > console.line.size()) {
        console.emitted = console.line.size();
    }
}

void DeleteCursorLine() {
    Start();
    if (console.isTerminal) {
        CompleteWrap();
        Emit("\x1b[M");
        return;
    }
    // What was already written out of this line stays in the log; it is ended there.
    bool written = console.emitted > 0;
    console.line.clear();
    console.emitted = 0;
    if (written) {
        Emit("\r\n");
    }
}

void FlushConsole() {
    Start();
    if (console.isTerminal || console.emitted >= console.line.size()) {
        return;
    }
    std::string out = CodePageToUtf8(std::string_view(console.line).substr(console.emitted));
    console.emitted = console.line.size();
    Emit(out);
}

void ForgetConsoleLine() {
    console = {};
}
