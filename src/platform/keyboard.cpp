// One key: a raw keystroke on a terminal, otherwise the first byte of a line of input.
#include "platform/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/internal/machine_state.h"

namespace {

struct Keyboard {
    termios saved{};
    volatile sig_atomic_t raw = 0;  // the terminal is in raw mode and must be restored
};
Keyboard keyboard;

// On a code page, the keyboard gives the code page's byte of the character typed: the host
// sends it as UTF-8, the lead byte first. A character the code page lacks, or bytes that are
// no UTF-8, are the key "?".
bool BeginsCharacter(unsigned char first) {
    return !codePage.raw && first >= 0x80;
}

uint8_t KeyOfCharacter(std::string_view bytes) {
    std::string dos;
    if (Utf8ToCodePage(bytes, dos) && dos.size() == 1) {
        return static_cast<uint8_t>(dos[0]);
    }
    return '?';
}

// The rest of the character that `first` begins, read as the keystroke's own bytes, which a
// terminal sends together: a byte that does not follow within a tenth of a second (a terminal
// that sends no UTF-8) ends the character short.
uint8_t ReadRestOfCharacter(unsigned char first, termios& raw) {
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::string bytes(1, static_cast<char>(first));
    for (uint8_t length = Utf8SequenceLength(first); bytes.size() < length;) {
        unsigned char next = 0;
        ssize_t got = read(STDIN_FILENO, &next, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            break;
        }
        bytes.push_back(static_cast<char>(next));
    }
    return KeyOfCharacter(bytes);
}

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
    if (got == 1 && BeginsCharacter(key)) {
        key = ReadRestOfCharacter(key, raw);
    }
    RestoreTerminal();
    if (got != 1 || key == '\n') {
        return keyEnter;
    }
    return key;
}

// Byte by byte, with no read-ahead: the rest of the input may belong to someone else.
uint8_t ReadLineKey() {
    unsigned char key = keyEnter;
    std::string character;  // the bytes of the line's first character
    for (;;) {
        unsigned char c = 0;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || c == '\n') {
            break;
        }
        if (character.empty()) {
            key = c;
            character.push_back(static_cast<char>(c));
        } else if (BeginsCharacter(key) && character.size() < Utf8SequenceLength(key)) {
            character.push_back(static_cast<char>(c));
        }
    }
    if (BeginsCharacter(key)) {
        key = KeyOfCharacter(character);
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
