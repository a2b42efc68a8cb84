// One key from the keyboard. On a terminal: one keystroke, without echo and without Enter.
// Otherwise one line of standard input per key, read byte by byte: its first character is the
// key; an empty line or the end of input is Enter. On a code page a key above 7Fh is its
// byte in the code page.
#pragma once

#include <cstdint>

constexpr uint8_t keyEnter = 0x0D;

uint8_t ReadKey();
// The key as a question shows it after itself: a control key (Enter aside) as "?", so that
// an answer can neither drive the terminal nor forge a line.
char KeyShown(uint8_t key);
