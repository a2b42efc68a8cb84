// Taking the code page of --charset.
#include "shared/charset_option.h"

#include <string>

#include "platform/code_page.h"
#include "platform/command_line.h"
#include "platform/diagnostics.h"
#include "platform/program_end.h"

// Settles the code page first, then tests the command line's words against it, ending the program
// with code 10 at the first failure. It returns only when the page is selected and every word from
// firstWord on fits.
void TakeCodePage(std::string_view program, std::string_view typed, uint16_t firstWord) {
    const std::string prefix = std::string(program) + ": ";
    const std::string name(typed.empty() ? defaultCodePage : typed);
    // Has to come before the loop below, since ParamFitsCodePage is given only a word's number and
    // judges by the page selected here.
    if (!SelectCodePage(name)) {
        if (typed.empty()) {
            // The C library converts code pages through files of their own (gconv modules).
            WriteHostDiagnostic(prefix + "code page " + name +
                                ", the default, is not known to the C library's iconv here (are "
                                "its gconv modules missing?); --charset raw takes the names as "
                                "their bytes");
        } else {
            WriteHostDiagnostic(prefix + "unknown code page " + name +
                                " for --charset: give a single-byte DOS code page that iconv "
                                "knows (437, 850, 852, 866, ...) or raw");
        }
        ExitProgram(10);
    }
    // Word numbers run up to and including ParamCount(); a firstWord beyond it checks nothing.
    for (uint16_t n = firstWord; n <= ParamCount(); ++n) {
        if (!ParamFitsCodePage(n)) {
            WriteHostDiagnostic(prefix + HostParamStr(n) + ": code page " + name +
                                " cannot spell it, and it names no file or folder whose 8.3 "
                                "name could stand for it; --charset raw takes it as it is");
            ExitProgram(10);
        }
    }
}
