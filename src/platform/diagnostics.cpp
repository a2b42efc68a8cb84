// Lines on standard error.
#include "platform/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/code_page.h"

namespace {

void WriteLine(std::string_view line, bool dosText) {
    std::string out;
    // Room for one byte a character and the line end; with dosText a byte of 80h or above may need
    // more, and the string then grows.
    out.reserve(line.size() + 1);
    for (char c : line) {
        unsigned char byte = static_cast<unsigned char>(c);
        // A "\n" inside the text is caught here too, so one call gives exactly one line.
        if (byte < 0x20 || byte == 0x7F) {
            out.push_back('?');
        } else if (dosText) {
            AppendUtf8OfByte(byte, out);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\n');
    std::string_view rest = out;
    while (!rest.empty()) {
        ssize_t put = write(STDERR_FILENO, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // Zero ends the loop as well, since retrying without progress could spin forever.
        if (put <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<size_t>(put));
    }
}

}  // namespace

void WriteDiagnostic(std::string_view line) {
    WriteLine(line, true);
}

void WriteHostDiagnostic(std::string_view line) {
    WriteLine(line, false);
}
