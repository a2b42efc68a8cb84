// The one drive C: and its current directory, the host's working directory.
#include "platform/dos_directory.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/internal/host_paths.h"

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
    std::string host = buffer.data();
    for (char& c : host) {
        c = c == '/' ? '\\' : c;
    }
    // In DOS's bytes, as the paths it is compared with; a folder that could not be listed for
    // the 8.3 name of a component the code page cannot spell keeps the host's bytes.
    std::string dos;
    if (!HostPathToDos(host, dos)) {
        dos = host;
    }
    size_t start = dos.find_first_not_of('\\');
    for (char c : std::string_view(dos).substr(start == std::string::npos ? dos.size() : start)) {
        directory.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return 0;
}
