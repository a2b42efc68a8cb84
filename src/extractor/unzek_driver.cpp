// The unzek program from start to end.
#include "extractor/unzek_driver.h"

#include "extractor/archive_reader.h"
#include "extractor/archive_walk.h"
#include "extractor/entry_io.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_directory.h"
#include "platform/dos_machine.h"
#include "platform/dos_search.h"
#include "platform/program_end.h"
#include "shared/filename.h"
#include "shared/mem_block.h"

namespace {

bool HoldsWildcards(const Text255& text) {
    return text.View().find_first_of("*?") != std::string_view::npos;
}

// "\" or "X:\": a root keeps its backslash, since without it it would name nothing.
bool IsRoot(const Text255& text) {
    return text.View() == "\\" || (text.length == 3 && text[1] == ':' && text[2] == '\\');
}

}  // namespace

int RunUnzek(int argc, const char* const* argv) {
    StartDosMachine(argc, argv);
    WriteConsole("\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n");
    WriteConsole("Version " ZEK_VERSION " of 2026-12-22\r\n\r\n");
    ParseCommandLine();
    AllocateIoBuffers();
    WalkArchive();
    ExitProgram(extractorStatus.entryFailed ? 1 : 0);
}

void ParseCommandLine() {
    ExtractorSettings& settings = extractorSettings;
    uint16_t count = ParamCount();
    if (count == 0) {
        ShowUsage();
    }
    // What people type to ask a program about itself; no archive has such a name.
    if (count == 1 && (ParamStr(1) == "--help" || ParamStr(1) == "-h")) {
        ShowUsage();
    }
    if (count == 1 && ParamStr(1) == "--version") {
        ExitProgram(0);  // the banner has said it
    }
    settings.archiveName = UpperText(Text255(ParamStr(1)));
    if (settings.archiveName.View().find('.') == std::string_view::npos) {
        settings.archiveName.Append(".ZEK");
    }
    settings.fileSpecCount = 0;
    settings.outputPath = Text255();
    for (uint16_t n = 2; n <= count; ++n) {
        Text255 argument(ParamStr(n));
        bool root = IsRoot(argument);
        if (argument.Last() == '\\' && !root) {
            argument.DropLast();
        }
        // A name with wildcards is always a filespec: as a directory it could never be
        // created into.
        bool isDirectory = false;
        if (!HoldsWildcards(argument)) {
            if (root) {
                isDirectory = argument.length == 1 || argument[0] == GetCurrentDrive() ||
                              argument[0] == GetCurrentDrive() - 'A' + 'a';
            } else {
                SearchRec search;
                isDirectory = FindFirst(argument.View(), attrDirectory, search) == 0 &&
                              (search.found.attribute & attrDirectory) != 0;
            }
        }
        if (isDirectory) {
            settings.outputPath = argument;
            if (settings.outputPath.Last() != '\\') {
                settings.outputPath.Append('\\');
            }
        } else if (settings.fileSpecCount < settings.fileSpecs.size()) {
            settings.fileSpecs[settings.fileSpecCount++] = argument;
        }
    }
    if (settings.fileSpecCount == 0) {
        settings.fileSpecCount = 1;
        settings.fileSpecs[0] = Text255("*.*");
    }
}

void ShowUsage() {
    WriteConsole("Usage:  Unzek ZipFileName [OutPathSpec] [FileSpec [...]]\r\n");
    WriteConsole("\r\n");
    WriteConsole("Optional file specifications may contain DOS \r\n");
    WriteConsole("wildcard characters.\r\n");
    WriteConsole("\r\n");
    WriteConsole("If no filespecs are entered, *.* is assumed.\r\n");
    WriteConsole("\r\n");
    ExitProgram(0);
}

void AllocateIoBuffers() {
    uint16_t outputResult = AllocBlock(outputWriter.outputBuffer, 8192);
    uint16_t inputResult = AllocBlock(archiveReader.inputBuffer, 8192);
    if (outputResult != 0 || inputResult != 0) {
        FatalError("Not enough memory available to allocate I/O buffers!");
    }
}
