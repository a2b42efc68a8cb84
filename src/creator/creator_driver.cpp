// The zekpak program from start to end.
#include "creator/creator_driver.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "creator/archive_comment.h"
#include "creator/archive_output.h"
#include "creator/archive_set.h"
#include "creator/archive_writer.h"
#include "creator/check/archive_check.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/file_tree.h"
#include "creator/implode/implode_encoder.h"
#include "creator/shrink/voravi.h"
#include "creator/split_names.h"
#include "creator/stops.h"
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
    bool comment = false;
    std::string commentFrom;  // --comment: a file as typed, or "-" for standard input
};

// An option: its long and short spellings, the value it takes, its line in the help, and what
// taking it does.
struct CreatorOption {
    std::string_view longName;   // "--" and a word
    std::string_view shortName;  // "-" and a letter, or empty
    std::string_view valueName;  // what the word after it (or after "=") is; empty: none
    std::string_view help;
    void (*take)(OptionsTaken& taken, const std::string& value);
};

[[noreturn]] void RefuseOption(const std::string& line) {
    WriteDiagnostic("zekpak: " + line + "; zekpak --help lists the options");
    ExitProgram(10);
}

constexpr CreatorOption creatorOptions[] = {
    {"--implode", "", "",
     "implode each file where that makes it smallest,\n"
     "for readers from 1990 on; else shrink or store it",
     [](OptionsTaken&, const std::string&) { creatorSettings.implode = true; }},
    {"--charset", "", "NAME",
     "the code page of the names and the comment:\n"
     "437 (the default), 850, 852, 866, ... or raw\n"
     "for the bytes as they are",
     [](OptionsTaken&, const std::string& value) { creatorSettings.charset = value; }},
    {"--recurse", "-r", "",
     "the files in every folder below each filespec's\n"
     "folder too, named by their paths: SUB/DEEP/FILE.TXT",
     [](OptionsTaken&, const std::string&) { creatorSettings.recurse = true; }},
    {"--split", "", "SIZE",
     "as many archives as needed, each at most SIZE bytes\n"
     "or a disk's room: 360k, 720k, 1.2m, 1.44m, 2.88m;\n"
     "named by number: BACKUP1.ZEK, BACKUP2.ZEK, ...",
     [](OptionsTaken&, const std::string& value) {
         if (!ParseSplitSize(value, creatorSettings.splitSize)) {
             RefuseOption(
                 "--split takes a number of bytes or one of 360k, 720k, 1.2m, 1.44m "
                 "and 2.88m, not " +
                 value);
         }
     }},
    {"--comment", "", "FILE",
     "the archive's comment, from FILE or standard input\n"
     "(-), shown by readers when they open the archive",
     [](OptionsTaken& taken, const std::string& value) {
         taken.comment = true;
         taken.commentFrom = value;
     }},
    {"--no-verify", "", "",
     "no read-back of the new archive, which is otherwise\n"
     "decoded whole before it takes its name",
     [](OptionsTaken&, const std::string&) { creatorSettings.verify = false; }},
    {"--help", "-h", "", "this text",
     [](OptionsTaken& taken, const std::string&) { taken.help = true; }},
    {"--version", "", "", "the version, one line",
     [](OptionsTaken&, const std::string&) {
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

// An option's spelling in the help: its long name and what it takes.
std::string OptionSpelling(const CreatorOption& option) {
    std::string spelling(option.longName);
    if (!option.valueName.empty()) {
        spelling += " " + std::string(option.valueName);
    }
    return spelling;
}

// The usage text and a line per option, from the table; the helps begin in one column.
void WriteHelp() {
    WriteCreatorUsage();
    WriteConsole("   Options, before the archive's name:\r\n");
    size_t widest = 0;
    for (const CreatorOption& option : creatorOptions) {
        widest = std::max(widest, OptionSpelling(option).size());
    }
    for (const CreatorOption& option : creatorOptions) {
        std::string line = "     ";
        line += option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
        std::string spelling = OptionSpelling(option);
        line += spelling;
        line.append(widest + 2 - spelling.size(), ' ');
        const size_t indent = line.size();
        // A help of several lines goes on under the first, in the column it began in.
        for (char c : option.help) {
            line += c == '\n' ? "\r\n" + std::string(indent, ' ') : std::string(1, c);
        }
        WriteConsole(line + "\r\n");
    }
    WriteConsole("\r\n");
}

// The overwrite question for the archive of that name; returns only when the answer is Y or y.
void ConfirmOverwrite(const std::string& archiveName) {
    WriteConsoleName(UpperText(archiveName));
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
    // An 8.3 name has at most 12 characters, so at least three dots follow; a path below the
    // filespec's folder gets three as well. The bound keeps a screen narrower than the field
    // from waiting forever for column 28.
    for (uint16_t dots = 0; (CursorColumn() < progressColumn || dots < 3) && dots < progressColumn;
         ++dots) {
        WriteConsole(".");
    }
    WriteConsole("    ");
}

void EndProcessingLine(uint8_t figure) {
    MoveCursorLeft4();
    ClearToEndOfLine();
    WriteConsole(" done (compression = ");
    WriteConsole(NumberText(figure, 2).View());
    WriteConsole("%)");
    // Which archive of a split set the file went into.
    if (IsSplitRun()) {
        WriteConsole(" into ");
        WriteConsoleName(ShownArchiveName());
    }
    WriteConsole("\r\n");
}

// The file's entry in the archive being written: its header, its data, its final form.
void WriteEntry(const FileNode& node) {
    ResetDictionary();
    WriteLocalHeader(node);
    FeedInputFile();
    FinishEntry(node);
}

// A file that no archive of the set can hold, found so before anything of it was written.
void LeaveOutTooLarge(const FileNode& node) {
    WriteDiagnostic(
        "zekpak: " + UpperText(InputPathOf(node)) +
        " is left out: stored, it needs an archive of " + std::to_string(StoredArchiveSize(node)) +
        " bytes, and those of the set have at most " + std::to_string(creatorSettings.splitSize));
    creatorStatus.fileLeftOut = true;
}

// A file whose entry, once written, did not fit even an archive of its own: it grew since
// it was listed. Its line ends without a figure.
void LeaveOutWritten(const FileNode& node) {
    MoveCursorLeft4();
    ClearToEndOfLine();
    WriteConsole(" left out\r\n");
    WriteDiagnostic("zekpak: " + UpperText(InputPathOf(node)) +
                    " is left out: its entry takes more than an archive of the set holds");
    creatorStatus.fileLeftOut = true;
}

// The files from node on, when the archive holds as many entries as an end record counts.
void LeaveOutTheRest(const FileNode& node) {
    uint32_t count = 0;
    for (const FileNode* rest = &node; rest != nullptr; rest = rest->next) {
        ++count;
    }
    WriteDiagnostic("zekpak: an archive holds at most " + std::to_string(archiveEntryLimit) +
                    " entries: " + std::string(node.FileName()) + " and the " +
                    std::to_string(count - 1) +
                    " files after it are left out (--split makes more archives)");
    creatorStatus.fileLeftOut = true;
}

// The archive's central directory, end record and comment; the check; the archive's name.
void FinishArchive() {
    WriteCentralDirectory(archiveComment.bytes);
    if (creatorSettings.verify) {
        CheckVerdict verdict = CheckArchive(archiveComment.bytes);
        if (!verdict.passed) {
            std::string shown = ShownArchiveName();
            std::string line = "zekpak: the check of the new " + shown + " failed at " +
                               verdict.where + ": " + verdict.what + "; ";
            line += EntryExists(ArchivePathOf(archiveSet.name)) ? shown + " stays as it was"
                                                                : "no " + shown + " is made";
            if (IsSplitRun()) {
                line += ", nor any archive of the set after it";
            }
            // The next file's line may stand unfinished, when it was to go into the next archive.
            if (CursorColumn() > 1) {
                WriteConsole("\r\n");
            }
            WriteDiagnostic(line);
            ExitProgram(1);
        }
    }
    CloseArchiveFile();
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
    const CreatorStatus& status = creatorStatus;
    ExitProgram(status.fileSkipped || status.nameShared || status.fileLeftOut ? 1 : 0);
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
        // A value goes in the next word, or after "=" in the option's own.
        size_t equals = option.rfind("--", 0) == 0 ? option.find('=') : std::string::npos;
        const CreatorOption* known = FindOption(option.substr(0, equals));
        if (known == nullptr || (equals != std::string::npos && known->valueName.empty())) {
            WriteDiagnostic("zekpak: unknown option " + option + "; zekpak --help lists them");
            ExitProgram(10);
        }
        std::string value;
        if (equals != std::string::npos) {
            // A value is a host word: a file's path as the shell gave it, a code page's name.
            value = HostParamStr(word).substr(equals + 1);
        } else if (!known->valueName.empty()) {
            if (word == count) {
                RefuseOption(std::string(known->longName) + " needs its " +
                             std::string(known->valueName));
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
    if (taken.comment) {
        TakeArchiveComment(taken.commentFrom);
    }
    int32_t splitSize = creatorSettings.splitSize;
    int64_t emptyArchive = endOfCentralDirSize + static_cast<int64_t>(archiveComment.bytes.size());
    if (splitSize > 0 && splitSize < emptyArchive) {
        RefuseOption("--split " + std::to_string(splitSize) +
                     " is smaller than an archive without entries, " +
                     std::to_string(emptyArchive) + " bytes with its comment");
    }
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
    // A split set replaces the archives of its numbers: the question names the first of
    // them that stands there.
    if (IsSplitRun()) {
        if (uint32_t first = FirstExistingMember(); first != 0) {
            ConfirmOverwrite(SplitMemberName(settings.archiveName, first));
        }
    } else if (SearchRec search; FindFirst(settings.archiveName, listedAttributes, search) == 0) {
        ConfirmOverwrite(settings.archiveName);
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
    if (settings.recurse) {
        BuildTreeList();
    } else {
        BuildFileList();
    }
}

void ProcessFileList() {
    if (fileList.first == nullptr) {
        WriteConsole("\r\nThere are no files to shrink!\r\n\r\n");
        ExitProgram(0);
    }
    BeginArchive();
    for (const FileNode* node = fileList.first; node != nullptr; node = node->next) {
        if (IsSplitRun() && !FitsAloneStored(*node)) {
            LeaveOutTooLarge(*node);
            continue;
        }
        if (archiveSet.entries == archiveEntryLimit) {
            if (!IsSplitRun()) {
                LeaveOutTheRest(*node);
                break;
            }
            FinishArchive();
            BeginArchive();
        }
        if (!OpenInputFile(InputPathOf(*node))) {
            SkipFile(*node);
            continue;
        }
        BeginProcessingLine(*node);
        WriteEntry(*node);
        if (!EntryFits()) {
            DropEntry();
            // Its data are known only once written: the next archive takes it from the start.
            if (archiveSet.entries > 0) {
                FinishArchive();
                BeginArchive();
                CheckFileResult(SeekFile(sourceReader.inputFile, 0));
                WriteEntry(*node);
            }
            if (!EntryFits()) {
                DropEntry();
                CloseInputFile();
                LeaveOutWritten(*node);
                continue;
            }
        }
        TakeEntry(*node);
        CloseInputFile();
        EndProcessingLine(EntryCompressionFigure());
    }
    FinishArchive();
    if (IsSplitRun()) {
        NoteMembersLeftStanding();
    }
}
