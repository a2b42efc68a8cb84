// Taking the code page of --charset.
#include "shared/charset_option.h"

#include <string>

#include "platform/code_page.h"
#include "platform/command_line.h"
#include "platform/diagnostics.h"
#include "platform/program_end.h"

void TakeCodePage(std::string_view program, std::string_view name, uint16_t firstWord) {
    std::string prefix = std::string(program) + ": ";
    if (!SelectCodePage(name)) {
        WriteHostDiagnostic(prefix + "unknown code page " + std::string(name) +
                            " for --charset: give a single-byte DOS code page that iconv knows "
                            "(437, 850, 852, 866, ...) or raw");
        ExitProgram(10);
    }
    for (uint16_t n = firstWord; n <= ParamCount(); ++n) {
        if (!ParamFitsCodePage(n)) {
            WriteHostDiagnostic(prefix + HostParamStr(n) + ": code page " + std::string(name) +
                                " cannot spell it, and it names no file or folder whose 8.3 "
                                "name could stand for it; --charset raw takes it as it is");
            ExitProgram(10);
        }
    }
}
