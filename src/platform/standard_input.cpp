// Standard input as bytes.
#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>

// Makes one successful read at most, repeated only when a signal interrupts it, so a pipe may give
// fewer than count bytes before its end.
uint16_t ReadStandardInput(uint8_t* destination, uint16_t count, uint16_t& bytesRead) {
    bytesRead = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, destination, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return 30;
    }
    bytesRead = static_cast<uint16_t>(got);
    return 0;
}
