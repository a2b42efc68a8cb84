// The unzek program from start to end.
#include "extractor/unzek_driver.h"

#include <string>
#include <string_view>

#include "extractor/archive_reader.h"
#include "extractor/archive_walk.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extractor_settings.h"
#include "extractor/scan/scan_driver.h"
#include "extractor/scan/scan_settings.h"
#include "extractor/stops.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_directory.h"
#include "platform/dos_machine.h"
#include "platform/dos_search.h"
#include "platform/program_end.h"
#include "shared/charset_option.h"
#include "shared/filename.h"
#include "shared/mem_block.h"

namespace {

bool HoldsWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

// "\" or "X:\": a root keeps its backslash, since without it it would name nothing.
bool IsRoot(std::string_view text) {
    // The length test comes before the indexing, so text[1] and text[2] are read only when they
    // exist. The first character is not checked to be a letter: "?:\" passes too, and
    // ParseCommandLine rules out wildcards before it takes a root for a directory.
    return text == "\\" || (text.size() == 3 && text[1] == ':' && text[2] == '\\');
}

// The number of --jobs: 1 to maxScanJobs; anything else ends the program with exit code 10.
uint16_t JobCount(const std::string& number) {
    constexpr uint16_t maxScanJobs = 1024;
    // -1 marks a number that is refused. At most four digits are taken, enough for 1024, so value
    // cannot pass 9999 and the cast at the end loses nothing. Leading zeros count as digits:
    // "0008" gives 8, "00008" is refused.
    int value = number.empty() || number.size() > 4 ? -1 : 0;
    for (char c : number) {
        // Once value is -1 the test value >= 0 keeps it there, so digits after a bad character
        // cannot revive it: "12" goes 0, 1, 12, while "1x2" goes 0, 1, -1, -1.
        value = c >= '0' && c <= '9' && value >= 0 ? value * 10 + (c - '0') : -1;
    }
    if (value < 1 || value > maxScanJobs) {
        WriteDiagnostic("unzek: --jobs takes a number from 1 to " + std::to_string(maxScanJobs) +
                        ", not \"" + number + "\"");
        ExitProgram(10);
    }
    return static_cast<uint16_t>(value);
}

// The paths of a scan: every word from `first` on, as the host gave it.
void TakeScanPaths(uint16_t first) {
    const ExtractorSettings& settings = extractorSettings;
    // ParseOptions calls this after its loop, so a --list, --test or --dirs is caught on either
    // side of --scan. --salvage is let through.
    if (settings.mode != ExtractorMode::extract || settings.makeFolders) {
        WriteDiagnostic(
            "unzek: --scan checks every entry itself: it takes no --list, --test "
            "or --dirs");
        ExitProgram(10);
    }
    for (uint16_t n = first; n <= ParamCount(); ++n) {
        scanSettings.paths.push_back(TypedParamStr(n));
    }
    // With no word left, `first` is ParamCount() + 1 and the loop does not run, so a bare --scan
    // ends here and not in a scan of nothing.
    if (scanSettings.paths.empty()) {
        WriteDiagnostic("unzek: --scan needs the archives or folders to scan");
        ExitProgram(10);
    }
}

void WriteBanner() {
    WriteConsole("\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n");
    WriteConsole("Version " ZEK_VERSION " of 2026-12-22\r\n\r\n");
}

}  // namespace

// The order matters: the machine takes argc and argv before a word is read, the options set the
// mode that decides on the banner, and the buffers are there before the archive is walked. The
// exit code is asked for only after the walk, and the program ends through ExitProgram.
int RunUnzek(int argc, const char* const* argv) {
    StartDosMachine(argc, argv);
    uint16_t archiveWord = ParseOptions();
    if (scanSettings.scan) {
        AllocateIoBuffers();
        RunScan();
    }
    // What the options add prints no banner: a listing or a test report stands alone.
    if (extractorSettings.mode == ExtractorMode::extract) {
        WriteBanner();
    }
    // Comes after the banner, since ShowUsage, which this may call, counts on the banner being out
    // already in extract mode.
    ParseCommandLine(archiveWord);
    AllocateIoBuffers();
    WalkArchive();
    ExitProgram(ExitCodeOfWalk());
}

// Returns the number of the first word after the options, which is ParamCount() + 1 when nothing
// follows them. Checks that need several options wait until the loop is done, so the options may
// stand in any order. A wrong use ends the program with exit code 10.
uint16_t ParseOptions() {
    ExtractorSettings& settings = extractorSettings;
    uint16_t count = ParamCount();
    uint16_t word = 1;
    bool help = false;
    // Options stand before the archive's name and begin with "-", which no DOS user typed
    // there; "--" ends them, for an archive whose name begins with "-".
    for (; word <= count; ++word) {
        std::string option = ParamStr(word);
        // An empty word ends the options and so becomes the archive's name. A lone "-" counts as
        // an option and is refused below as unknown.
        if (option.empty() || option[0] != '-') {
            break;
        }
        if (option == "--") {
            // Steps past the "--" itself: in "unzek -- -A.ZEK" it is word 1, and 2 is returned.
            ++word;
            break;
        }
        if (option == "--help" || option == "-h") {
            // Only noted here, so the words after it are still read: "--help --bogus" ends with
            // exit code 10, while "--version --bogus" prints the version and ends with 0.
            help = true;
        } else if (option == "--version") {
            WriteConsole("unzek " ZEK_VERSION "\n");
            ExitProgram(0);
        } else if (option == "--list" || option == "-l") {
            // --list and --test set the same field, so the later of the two wins.
            settings.mode = ExtractorMode::list;
        } else if (option == "--test" || option == "-t") {
            settings.mode = ExtractorMode::test;
        } else if (option == "--dirs" || option == "-m") {
            settings.makeFolders = true;
        } else if (option == "--salvage") {
            settings.salvage = true;
        } else if (option == "--charset") {
            // Tested before word moves on, so the step below stays within the words. The next word
            // is taken whatever it looks like: "--charset --list" makes "--list" the name of the
            // code page.
            if (word == count) {
                WriteDiagnostic("unzek: --charset needs a code page: 437, 850, 866, ... or raw");
                ExitProgram(10);
            }
            settings.charset = HostParamStr(++word);
        } else if (option == "--scan") {
            scanSettings.scan = true;
        } else if (option == "--json") {
            scanSettings.json = true;
        } else if (option == "--jobs" || option.starts_with("--jobs=")) {
            // "--jobs 4" uses up two words, "--jobs=4" one; 7 is the length of "--jobs=". An empty
            // number, as in "--jobs=", is refused by JobCount.
            std::string number = option == "--jobs" ? ParamStr(++word) : option.substr(7);
            scanSettings.jobs = JobCount(number);
        } else {
            WriteDiagnostic("unzek: unknown option " + option + "; unzek --help lists them");
            ExitProgram(10);
        }
    }
    if (help) {
        settings.mode = ExtractorMode::extract;
        WriteBanner();
        WriteUsage();
        WriteConsole("Options, before the archive's name:\r\n");
        WriteConsole("  -l, --list     list the entries: size, method, date, CRC-32, name\r\n");
        WriteConsole("  -t, --test     decode and check the entries, write no file\r\n");
        WriteConsole("  -m, --dirs     write entries into the folders their names hold,\r\n");
        WriteConsole("                 made under the output path as needed (-m, since\r\n");
        WriteConsole("                 unzip's -d names the output path)\r\n");
        WriteConsole("      --salvage  read on past damage: the walk goes on at the next\r\n");
        WriteConsole("                 entry found, and standard error names each stretch\r\n");
        WriteConsole("                 of the archive passed over (exit code 2)\r\n");
        WriteConsole("      --charset NAME\r\n");
        WriteConsole("                 the code page of the names and the comment: 437\r\n");
        WriteConsole("                 (the default), 850, 852, 866, ... or raw for the\r\n");
        WriteConsole("                 bytes as they are\r\n");
        WriteConsole("      --scan     check every entry of the archives and folders named\r\n");
        WriteConsole("                 after the options (and of archives in entries),\r\n");
        WriteConsole("                 salvaging, writing nothing: a line for each archive\r\n");
        WriteConsole("                 and a summary on standard error\r\n");
        WriteConsole("      --json     with --scan: JSON Lines, a record for each entry and\r\n");
        WriteConsole("                 archive, then a summary (schema in man unzek)\r\n");
        WriteConsole("      --jobs N   with --scan: N archives at once (default: one for\r\n");
        WriteConsole("                 each processor)\r\n");
        WriteConsole("  -h, --help     this text\r\n");
        WriteConsole("      --version  the version, one line\r\n");
        WriteConsole("With --list, --test or --dirs and no filespec, every entry is taken.\r\n");
        WriteConsole("Scan:  unzek --scan [--json] [--jobs N] PATH...\r\n");
        ExitProgram(0);
    }
    if (scanSettings.scan) {
        // The paths of a scan are host paths, opened as typed: the code page spells only the
        // names inside the archives.
        TakeCodePage("unzek", settings.charset, static_cast<uint16_t>(count + 1));
        TakeScanPaths(word);
    } else if (scanSettings.json || scanSettings.jobs != 0) {
        // jobs still at 0 means that --jobs was not given, since JobCount never returns 0.
        WriteDiagnostic("unzek: --json and --jobs go with --scan");
        ExitProgram(10);
    } else {
        TakeCodePage("unzek", settings.charset, word);
    }
    return word;
}

// The first word is the archive; each later one is sorted by what it names: an existing directory
// becomes the output path, anything else a filespec. Output path and filespecs may thus stand in
// any order.
void ParseCommandLine(uint16_t archiveWord) {
    ExtractorSettings& settings = extractorSettings;
    uint16_t count = ParamCount();
    if (archiveWord > count) {
        // A plain call without words just gets the usage text; with --list or --test the reason is
        // given first. Both end in ShowUsage, with exit code 0.
        if (settings.mode != ExtractorMode::extract) {
            WriteDiagnostic("unzek: the archive's name is missing");
        }
        ShowUsage();
    }
    // The archive and the output path are host paths, taken whole and as typed; only what
    // is shown of them is upper-cased.
    settings.archiveName = ParamStr(archiveWord);
    // A dot anywhere in the word, its folder part included, leaves the name as typed: PACK becomes
    // PACK.ZEK, PACK.ZIP stays.
    if (settings.archiveName.find('.') == std::string::npos) {
        settings.archiveName += ".ZEK";
    }
    settings.fileSpecCount = 0;
    settings.outputPath.clear();
    for (uint16_t n = static_cast<uint16_t>(archiveWord + 1); n <= count; ++n) {
        std::string argument = ParamStr(n);
        bool root = IsRoot(argument);
        // "OUT\" is searched for as "OUT"; the backslash is put back once the word proves to be a
        // directory. Only one is removed.
        if (!argument.empty() && argument.back() == '\\' && !root) {
            argument.pop_back();
        }
        // A name with wildcards is always a filespec: as a directory it could never be
        // created into.
        bool isDirectory = false;
        if (!HoldsWildcards(argument)) {
            if (root) {
                // "\" always counts, "X:\" only for the current drive, its letter in either case:
                // for drive C, 'C' - 'A' + 'a' is 'c'. The root of another drive goes on as a
                // filespec.
                isDirectory = argument.size() == 1 || argument[0] == GetCurrentDrive() ||
                              argument[0] == GetCurrentDrive() - 'A' + 'a';
            } else {
                SearchRec search;
                // A DOS search with the directory attribute finds plain files as well, so the
                // attribute of what was found has to be tested too.
                isDirectory = FindFirst(argument, attrDirectory, search) == 0 &&
                              (search.found.attribute & attrDirectory) != 0;
            }
        }
        if (isDirectory) {
            // A later directory replaces an earlier one. The path is kept ending in a backslash,
            // which a root already has.
            settings.outputPath = argument;
            if (settings.outputPath.back() != '\\') {
                settings.outputPath.push_back('\\');
            }
        } else if (argument.size() > Text255().chars.size()) {
            // A filespec is compared with names of at most 255 characters: a longer one is
            // refused, never cut into another.
            WriteDiagnostic("unzek: a filespec has at most 255 characters; this one has " +
                            std::to_string(argument.size()) +
                            ", and is no folder either: " + ParamStr(n));
            ExitProgram(10);
        } else if (settings.fileSpecCount < settings.fileSpecs.size()) {
            settings.fileSpecs[settings.fileSpecCount++] = Text255(argument);
        } else {
            // Kept as typed, not as trimmed above, for the message below.
            settings.droppedSpecs.emplace_back(ParamStr(n));
        }
    }
    // Taken before the default is filled in, so it stays 0 when no filespec was typed.
    settings.typedFileSpecs = settings.fileSpecCount;
    if (!settings.droppedSpecs.empty()) {
        std::string names;
        for (const std::string& name : settings.droppedSpecs) {
            names += " " + name;
        }
        // The 20 is fixed text and has to agree with the size of fileSpecs.
        WriteDiagnostic("unzek: only the first 20 filespecs are used; not used:" + names);
    }
    if (settings.fileSpecCount == 0) {
        settings.fileSpecCount = 1;
        settings.fileSpecs[0] = Text255("*.*");
        // Set only along with the default: a typed *.* leaves it alone, and plain extraction
        // without --dirs goes by the pattern.
        settings.everyEntry = settings.mode != ExtractorMode::extract || settings.makeFolders;
    }
}

// Writes neither banner nor exit, since --help goes on with the list of options after it.
void WriteUsage() {
    WriteConsole("Usage:  Unzek ZipFileName [OutPathSpec] [FileSpec [...]]\r\n");
    WriteConsole("\r\n");
    WriteConsole("Optional file specifications may contain DOS \r\n");
    WriteConsole("wildcard characters.\r\n");
    WriteConsole("\r\n");
    WriteConsole("If no filespecs are entered, *.* is assumed.\r\n");
    WriteConsole("\r\n");
}

// In extract mode RunUnzek has written the banner already; writing it here as well would show it
// twice.
void ShowUsage() {
    if (extractorSettings.mode != ExtractorMode::extract) {
        WriteBanner();
    }
    WriteUsage();
    ExitProgram(0);
}

void AllocateIoBuffers() {
    // Both requests are made before either result is looked at, so one message serves for both; a
    // result other than 0 is a failure.
    uint16_t outputResult = ReserveArena(outputWriter.reservedBlock, outputBlockSize);
    uint16_t inputResult = AllocBlock(archiveReader.inputBuffer, 8192);
    if (outputResult != 0 || inputResult != 0) {
        FatalError("Not enough memory available to allocate I/O buffers!");
    }
}
