// The command tail as words.
#include "platform/command_line.h"

#include <vector>

namespace {

struct CommandLine {
    std::vector<std::string> words;
};
CommandLine commandLine;

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
    commandLine = {};
    for (int i = 1; i < argc; ++i) {
        std::string word;
        for (const char* at = argv[i]; *at != '\0'; ++at) {
            unsigned char c = static_cast<unsigned char>(*at);
            if (c <= 0x20) {
                if (!word.empty()) {
                    commandLine.words.push_back(word);
                    word.clear();
                }
                continue;
            }
            word.push_back(c == '/' ? '\\' : static_cast<char>(c));
        }
        if (!word.empty()) {
            commandLine.words.push_back(word);
        }
    }
}

uint16_t ParamCount() {
    return static_cast<uint16_t>(commandLine.words.size());
}

std::string ParamStr(uint16_t n) {
    if (n < 1 || n > commandLine.words.size()) {
        return {};
    }
    return commandLine.words[n - 1u];
}
