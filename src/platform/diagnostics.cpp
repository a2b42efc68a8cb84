// Lines on standard error.
#include "platform/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <string>

void WriteDiagnostic(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 1);
    for (char c : line) {
        unsigned char byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    out.push_back('\n');
    std::string_view rest = out;
    while (!rest.empty()) {
        ssize_t put = write(STDERR_FILENO, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<size_t>(put));
    }
}
