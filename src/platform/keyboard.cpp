// One key: a raw keystroke on a terminal, otherwise the first byte of a line of input.
#include "platform/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/internal/machine_state.h"

namespace {

struct Keyboard {
    termios saved{};
    volatile sig_atomic_t raw = 0;  // the terminal is in raw mode and must be restored
};
Keyboard keyboard;

uint8_t ReadTerminalKey() {
    if (tcgetattr(STDIN_FILENO, &keyboard.saved) != 0) {
        return keyEnter;
    }
    // A signal while the terminal is raw ends through EndBySignal, which restores it.
    termios raw = keyboard.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    keyboard.raw = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = keyEnter;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    RestoreTerminal();
    if (got != 1 || key == '\n') {
        return keyEnter;
    }
    return key;
}

// Byte by byte, with no read-ahead: the rest of the input may belong to someone else.
uint8_t ReadLineKey() {
    unsigned char key = keyEnter;
    bool first = true;
    for (;;) {
        unsigned char c = 0;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || c == '\n') {
            break;
        }
        if (first) {
            key = c;
            first = false;
        }
    }
    return key;
}

}  // namespace

void RestoreTerminal() {
    if (keyboard.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved);
        keyboard.raw = 0;
    }
}

uint8_t ReadKey() {
    FlushConsole();
    if (isatty(STDIN_FILENO) == 1) {
        return ReadTerminalKey();
    }
    return ReadLineKey();
}

char KeyShown(uint8_t key) {
    return key != keyEnter && (key < 0x20 || key == 0x7F) ? '?' : static_cast<char>(key);
}
