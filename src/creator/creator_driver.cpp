// The zekpak program from start to end.
#include "creator/creator_driver.h"

#include <string>
#include <string_view>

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
#include "platform/dos_files.h"
#include "platform/dos_machine.h"
#include "platform/dos_search.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "shared/charset_option.h"
#include "shared/filename.h"

namespace {

constexpr uint16_t progressColumn = 28;  // the field of the figures: columns 28 to 31

void MoveCursorLeft4() {
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
}

void WriteBanner() {
    WriteConsole("\r\nZEKPAK  creates ZIP archives of shrunk files\r\n");
    WriteConsole("Version " ZEK_VERSION " of 2026-12-22\r\n\r\n");
}

// What the options before the archive's name asked for that is not a setting.
struct OptionsTaken {
    bool help = false;
};

// An option: its long and short spellings, the word it takes after it (if any), its line in
// the help, and what taking it does with that word.
struct CreatorOption {
    std::string_view longName;   // "--" and a word
    std::string_view shortName;  // "-" and a letter, or empty
    std::string_view valueName;  // what the help calls the word it takes, or empty for none
    std::string_view help;
    void (*take)(OptionsTaken& taken, std::string_view value);
};

constexpr CreatorOption creatorOptions[] = {
    {"--implode", "", "",
     "implode each file where that makes it smallest,\n"
     "for readers from 1990 on; else shrink or store it",
     [](OptionsTaken&, std::string_view) { creatorSettings.implode = true; }},
    {"--charset", "", "NAME",
     "the code page of the names: 437 (the default),\n"
     "850, 852, 866, ... or raw for the bytes as they are",
     [](OptionsTaken&, std::string_view value) { creatorSettings.charset = value; }},
    {"--help", "-h", "", "this text",
     [](OptionsTaken& taken, std::string_view) { taken.help = true; }},
    {"--version", "", "", "the version, one line",
     [](OptionsTaken&, std::string_view) {
         WriteConsole("zekpak " ZEK_VERSION "\n");
         ExitProgram(0);
     }},
};

const CreatorOption* FindOption(std::string_view word) {
    for (const CreatorOption& option : creatorOptions) {
        if (word == option.longName || (!option.shortName.empty() && word == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// The usage text and a line per option, from the table.
void WriteHelp() {
    WriteCreatorUsage();
    WriteConsole("   Options, before the archive's name:\r\n");
    for (const CreatorOption& option : creatorOptions) {
        std::string line = "     ";
        line += option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
        std::string name(option.longName);
        if (!option.valueName.empty()) {
            name += " " + std::string(option.valueName);
        }
        line += name;
        // A name too long for its column has its help begin on the next line.
        constexpr size_t nameColumns = 11;
        const size_t indent = line.size() - name.size() + nameColumns;
        if (name.size() < nameColumns) {
            line.append(nameColumns - name.size(), ' ');
        } else {
            line += "\r\n" + std::string(indent, ' ');
        }
        // A help of several lines goes on under the first, in the column it began in.
        for (char c : option.help) {
            line += c == '\n' ? "\r\n" + std::string(indent, ' ') : std::string(1, c);
        }
        WriteConsole(line + "\r\n");
    }
    WriteConsole("\r\n");
}

// The overwrite question; returns only when the answer is Y or y.
void ConfirmOverwrite() {
    WriteConsoleName(UpperText(creatorSettings.archiveName));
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
    std::string line = "zekpak: cannot open " + UpperText(InputPathOf(node));
    if (FailedForSize()) {
        line += ": " + std::string(FileFailureReason());
    }
    WriteDiagnostic(line + "; the archive goes without it");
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
    uint16_t archiveWord = ParseCreatorOptions();
    WriteBanner();
    ParseArguments(archiveWord);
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

uint16_t ParseCreatorOptions() {
    uint16_t count = ParamCount();
    uint16_t word = 1;
    OptionsTaken taken;
    // Options stand before the archive's name and begin with "-", which no DOS user typed
    // there; "--" ends them, for an archive whose name begins with "-".
    for (; word <= count; ++word) {
        std::string option = ParamStr(word);
        if (option.empty() || option[0] != '-') {
            break;
        }
        if (option == "--") {
            ++word;
            break;
        }
        const CreatorOption* known = FindOption(option);
        if (known == nullptr) {
            WriteDiagnostic("zekpak: unknown option " + option + "; zekpak --help lists them");
            ExitProgram(10);
        }
        std::string value;
        if (!known->valueName.empty()) {
            if (word == count) {
                WriteDiagnostic("zekpak: " + option + " needs " + std::string(known->valueName) +
                                "; zekpak --help says more");
                ExitProgram(10);
            }
            value = HostParamStr(++word);
        }
        known->take(taken, value);
    }
    // What people type to ask a program about itself: the answer is no failure.
    if (taken.help) {
        WriteBanner();
        WriteHelp();
        ExitProgram(0);
    }
    TakeCodePage("zekpak", creatorSettings.charset, word);
    return word;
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

void ParseArguments(uint16_t archiveWord) {
    CreatorSettings& settings = creatorSettings;
    uint16_t last = ParamCount();
    uint16_t count = archiveWord > last ? 0 : static_cast<uint16_t>(last - archiveWord + 1);
    if (count == 0) {
        ShowCreatorUsage();
    }
    if (count > 21) {
        std::string extra;
        for (uint16_t n = static_cast<uint16_t>(archiveWord + 21); n <= last; ++n) {
            extra += " " + ParamStr(n);
        }
        WriteDiagnostic("zekpak: at most 20 filespecs are taken; these are too many:" + extra);
        WriteConsole("Too many command line parameters entered!\r\n");
        ShowCreatorUsage();
    }
    // A filespec is searched and compared in DOS's terms, at most 255 characters: a longer one
    // is refused before anything is asked or written, never cut into another.
    for (uint16_t n = static_cast<uint16_t>(archiveWord + 1); n <= last; ++n) {
        std::string fileSpec = ParamStr(n);
        if (fileSpec.size() > Text255().chars.size()) {
            WriteDiagnostic("zekpak: a filespec has at most 255 characters; this one has " +
                            std::to_string(fileSpec.size()) + ": " + fileSpec);
            ExitProgram(10);
        }
    }
    // The archive's name is a host path, taken whole and as typed; only what is shown of it
    // is upper-cased.
    settings.archiveName = ParamStr(archiveWord);
    if (settings.archiveName.find('.') == std::string::npos) {
        settings.archiveName += ".ZEK";
    }
    SearchRec search;
    if (FindFirst(settings.archiveName, listedAttributes, search) == 0) {
        ConfirmOverwrite();
    }
    if (count == 1) {
        settings.fileSpecs[0] = Text255("*.*");
        settings.fileSpecCount = 1;
    } else {
        for (uint16_t i = 1; i < count; ++i) {
            settings.fileSpecs[i - 1u] = Text255(ParamStr(static_cast<uint16_t>(archiveWord + i)));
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
        if (!OpenInputFile(InputPathOf(*node))) {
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
