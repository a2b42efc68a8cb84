// The command tail as words.
#include "platform/command_line.h"

#include <vector>

#include "platform/internal/host_paths.h"

namespace {

struct CommandLine {
    std::string programName;  // the last component of argv[0], for lines on standard error
    std::vector<std::string> words;
    std::vector<std::string> typedWords;  // the same words with their "/" as typed
};
CommandLine commandLine;

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
    commandLine = {};
    if (argc > 0 && argv[0] != nullptr) {
        std::string_view name = argv[0];
        size_t slash = name.rfind('/');
        commandLine.programName = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
    }
    for (int i = 1; i < argc; ++i) {
        // The shell has split the line and taken its quotes away: each argument is a word as
        // it stands, blanks and all. Only an empty one, which no command tail could hold,
        // makes no word.
        std::string word;
        for (const char* at = argv[i]; *at != '\0'; ++at) {
            word.push_back(*at == '/' ? '\\' : *at);
        }
        if (!word.empty()) {
            commandLine.words.push_back(word);
            commandLine.typedWords.emplace_back(argv[i]);
        }
    }
}

uint16_t ParamCount() {
    return static_cast<uint16_t>(commandLine.words.size());
}

std::string HostParamStr(uint16_t n) {
    if (n < 1 || n > commandLine.words.size()) {
        return {};
    }
    return commandLine.words[n - 1u];
}

std::string TypedParamStr(uint16_t n) {
    if (n < 1 || n > commandLine.typedWords.size()) {
        return {};
    }
    return commandLine.typedWords[n - 1u];
}

std::string ParamStr(uint16_t n) {
    std::string word = HostParamStr(n);
    std::string dos;
    return HostPathToDos(word, dos) ? dos : word;
}

bool ParamFitsCodePage(uint16_t n) {
    std::string dos;
    return HostPathToDos(HostParamStr(n), dos);
}

std::string_view ProgramName() {
    return commandLine.programName;
}
