// The one drive C: and its current directory, the host's working directory.
#include "platform/dos_directory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos_error.h"

char GetCurrentDrive() {
    return 'C';
}

uint16_t GetCurrentDirectory(char drive, std::string& directory) {
    directory.clear();
    if (drive != 'C' && drive != 'c') {
        return dosInvalidDrive;
    }
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return dosInvalidDrive;
        }
        buffer.resize(buffer.size() * 2);
    }
    const char* at = buffer.data();
    while (*at == '/') {
        ++at;
    }
    for (; *at != '\0'; ++at) {
        char c = *at;
        if (c == '/') {
            c = '\\';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        directory.push_back(c);
    }
    return 0;
}
