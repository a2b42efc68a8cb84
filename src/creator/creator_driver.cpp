// The zekpak program from start to end.
#include "creator/creator_driver.h"

#include <string>

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/implode_encoder.h"
#include "creator/stops.h"
#include "creator/voravi.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_machine.h"
#include "platform/dos_search.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "shared/filename.h"

namespace {

constexpr uint16_t progressColumn = 28;  // the field of the figures: columns 28 to 31

void MoveCursorLeft4() {
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
}

// The overwrite question; returns only when the answer is Y or y.
void ConfirmOverwrite() {
    WriteConsoleName(creatorSettings.archiveName.View());
    WriteConsole(" already exists!  Overwrite it (Y/N, Enter=N)? ");
    uint8_t key = ReadKey();
    char shown = KeyShown(key);
    WriteConsole(std::string_view(&shown, 1));
    WriteConsole("\r\n\r\n");
    if (key != 'Y' && key != 'y') {
        WriteConsole("\r\nProgram aborted!\r\n");
        ExitProgram(0);
    }
}

void SkipFile(const FileNode& node) {
    WriteDiagnostic("zekpak: cannot open " + std::string(node.DirPath()) +
                    std::string(node.FileName()) + "; the archive goes without it");
    WriteConsole("Could not open ");
    WriteConsoleName(node.FileName());
    WriteConsole(".  Skipping this file ...\r\n");
    creatorStatus.fileSkipped = true;
}

void BeginProcessingLine(const FileNode& node) {
    WriteConsole("Processing ");
    WriteConsoleName(node.FileName());
    WriteConsole(" ");
    // A name has at most 12 characters, so at least three dots follow; the bound keeps a
    // screen narrower than the field from waiting forever for column 28.
    for (uint16_t dots = 0; CursorColumn() < progressColumn && dots < progressColumn; ++dots) {
        WriteConsole(".");
    }
    WriteConsole("    ");
}

void EndProcessingLine(uint8_t figure) {
    MoveCursorLeft4();
    ClearToEndOfLine();
    WriteConsole(" done (compression = ");
    WriteConsole(NumberText(figure, 2).View());
    WriteConsole("%)\r\n");
}

}  // namespace

int RunZekpak(int argc, const char* const* argv) {
    StartDosMachine(argc, argv);
    if (ParamCount() >= 1 && ParamStr(1) == "--version") {
        WriteConsole("zekpak " ZEK_VERSION "\n");
        ExitProgram(0);
    }
    WriteConsole("\r\nZEKPAK  creates ZIP archives of shrunk files\r\n");
    WriteConsole("Version " ZEK_VERSION " of 2026-12-22\r\n\r\n");
    ParseArguments();
    AllocCreatorBuffers();
    AllocVoraviTables();
    if (creatorSettings.implode) {
        AllocImplodeTables();
    }
    ProcessFileList();
    FreeCreatorBuffers();
    FreeVoraviTables();
    if (creatorSettings.implode) {
        FreeImplodeTables();
    }
    ExitProgram(creatorStatus.fileSkipped || creatorStatus.nameShared ? 1 : 0);
}

void ShowCreatorUsage() {
    WriteCreatorUsage();
    ExitProgram(255);
}

void WriteCreatorUsage() {
    WriteConsole("ZEKPAK.Exe\r\n");
    WriteConsole("   Usage:   Zekpak zipfilename [filespec [...]]\r\n");
    WriteConsole("\r\n");
    WriteConsole("   A filespec is defined as [d:][\\path\\]name\r\n");
    WriteConsole("   where 'name' may contain DOS wildcard characters.\r\n");
    WriteConsole("\r\n");
    WriteConsole("   Multiple filespecs may be entered up to a maximum of 20.\r\n");
    WriteConsole("\r\n");
    WriteConsole("   If no filespecs are entered, *.* is assumed.\r\n");
    WriteConsole("\r\n");
}

void ParseArguments() {
    CreatorSettings& settings = creatorSettings;
    // --implode stands before the archive's name, which no DOS user began with "-"; the
    // words after it count as the command line did without it.
    uint16_t skipped = 0;
    if (ParamStr(1) == "--implode") {
        settings.implode = true;
        skipped = 1;
    }
    auto word = [skipped](uint16_t n) { return ParamStr(static_cast<uint16_t>(n + skipped)); };
    uint16_t count = static_cast<uint16_t>(ParamCount() - skipped);
    if (count == 0) {
        ShowCreatorUsage();
    }
    // What people type to ask a program about itself: the answer is no failure.
    if (word(1) == "--help" || word(1) == "-h") {
        WriteCreatorUsage();
        WriteConsole("   Options, before the archive's name:\r\n");
        WriteConsole("         --implode  implode each file where that makes it smallest,\r\n");
        WriteConsole("                    for readers from 1990 on; else shrink or store it\r\n");
        WriteConsole("     -h, --help     this text\r\n");
        WriteConsole("         --version  the version, one line\r\n");
        WriteConsole("\r\n");
        ExitProgram(0);
    }
    if (count > 21) {
        std::string extra;
        for (uint16_t n = 22; n <= count; ++n) {
            extra += " " + word(n);
        }
        WriteDiagnostic("zekpak: at most 20 filespecs are taken; these are too many:" + extra);
        WriteConsole("Too many command line parameters entered!\r\n");
        ShowCreatorUsage();
    }
    settings.archiveName = UpperText(Text255(word(1)));
    if (settings.archiveName.View().find('.') == std::string_view::npos) {
        settings.archiveName.Append(".ZEK");
    }
    SearchRec search;
    if (FindFirst(settings.archiveName.View(), listedAttributes, search) == 0) {
        ConfirmOverwrite();
    }
    if (count == 1) {
        settings.fileSpecs[0] = Text255("*.*");
        settings.fileSpecCount = 1;
    } else {
        for (uint16_t n = 2; n <= count; ++n) {
            settings.fileSpecs[n - 2u] = Text255(word(n));
        }
        settings.fileSpecCount = static_cast<uint16_t>(count - 1);
        settings.typedFileSpecs = true;
    }
    BuildFileList();
}

void ProcessFileList() {
    if (fileList.first == nullptr) {
        WriteConsole("\r\nThere are no files to shrink!\r\n\r\n");
        ExitProgram(0);
    }
    CreateArchiveFile();
    for (const FileNode* node = fileList.first; node != nullptr; node = node->next) {
        Text255 path = Text255(node->DirPath()) + node->FileName();
        // A directory cut to fit the node would name another one: such a file is never
        // opened.
        if (node->dirPathCut || !OpenInputFile(path.View())) {
            SkipFile(*node);
            continue;
        }
        BeginProcessingLine(*node);
        ResetDictionary();
        WriteLocalHeader(*node);
        FeedInputFile();
        FinishEntry(*node);
        CloseInputFile();
        EndProcessingLine(EntryCompressionFigure());
    }
    WriteCentralDirectory();
    CloseArchiveFile();
}
