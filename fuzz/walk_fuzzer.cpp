// Arbitrary bytes as a whole archive, walked by unzek as a run with no arguments but the
// archive's name does it: filespec *.*, output into the working directory (the harness's
// temp folder), every overwrite question answered with Enter, which declines. The input's
// size picks the options: none, --dirs, --list or --test, each with and without --salvage,
// and each with the names in code page 437 (the programs' default) or as raw bytes.
// Sizes in the headers are taken as they stand, however large: no file written may hold more
// than the entry's compressed bytes in the archive can produce (in a salvage, which may take
// the central directory's sizes or cut an entry's data short, the bytes from its data to the
// end of the archive), and a listing or a test writes none.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "extractor/archive_reader.h"
#include "extractor/archive_walk.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/unzek_driver.h"
#include "extractor_harness.h"
#include "harness.h"
#include "platform/code_page.h"
#include "platform/program_end.h"

namespace {

uint32_t Little(const uint8_t* data, size_t size, size_t at, unsigned bytes) {
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // Past the end of the archive the reader hands out FFh.
        uint32_t byte = at + i < size ? data[at + i] : 0xFFu;
        value |= byte << (8 * i);
    }
    return value;
}

// The most output one byte of a method's compressed data can make. Stored: itself. Shrunk:
// a code has at least 9 bits and a string at most 8192 bytes. Reduced: a copy of at most 385
// bytes costs four inputs of the DLE machine, each at least a flag bit and a 1-bit index.
// Imploded: a copy of at most 321 bytes costs at least the flag, 6 low distance bits and a
// bit of each code. Other methods write nothing.
int64_t LargestExpansion(uint32_t method) {
    if (method == 0) {
        return 1;
    }
    if (method == 1) {
        return 8192;
    }
    if (method >= 2 && method <= 5) {
        return 385;
    }
    return method == 6 ? 321 : 0;
}

// The name of the file an entry makes in the empty folder: a path ends at a NUL, and "."
// components and empty ones are passed over; a name with folders makes nothing (there are
// none), so it has no file to answer for.
std::string CreatedName(const std::string& entryName, bool folders) {
    std::string path = entryName.substr(0, entryName.find('\0'));
    std::string made;
    int components = 0;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            std::string component = path.substr(start, i - start);
            if (!component.empty() && component != ".") {
                made += (made.empty() ? "" : "/") + component;
                ++components;
            }
            start = i + 1;
        }
    }
    return components == 1 || (folders && components > 1) ? made : std::string();
}

// What each name may hold at most: the local headers followed as the walk follows them, each
// behind the previous entry's data, and the output bounded by the entry's bytes that are in
// the archive. Of the entries of one name, the one that wrote the file is not known (an entry
// that is skipped writes nothing, a later one is declined): the largest bound holds.
std::map<std::string, int64_t> OutputBudgets(const uint8_t* data, size_t size, bool folders,
                                             bool salvage) {
    std::map<std::string, int64_t> budgets;
    // A walk may begin at any local header, past a program before the archive: every one
    // of them and the chain behind it count.
    for (size_t start = 0; start + 4 <= size; ++start) {
        if (Little(data, size, start, 4) != 0x04034B50u) {
            continue;
        }
        for (int64_t at = static_cast<int64_t>(start); at < static_cast<int64_t>(size);) {
            size_t header = static_cast<size_t>(at);
            if (Little(data, size, header, 4) != 0x04034B50u) {
                break;  // the central directory, the end record or a damaged header
            }
            uint32_t method = Little(data, size, header + 8, 2);
            uint32_t compressedSize = Little(data, size, header + 18, 4);
            uint32_t nameLength = Little(data, size, header + 26, 2);
            uint32_t extraLength = Little(data, size, header + 28, 2);
            if (compressedSize > INT32_MAX || nameLength > 255 || extraLength > 255) {
                break;  // the walk stops there
            }
            std::string name;
            for (uint32_t i = 0; i < nameLength; ++i) {
                name.push_back(static_cast<char>(Little(data, size, header + 30 + i, 1)));
            }
            // On the host the name is the UTF-8 of its characters in the code page.
            name = CodePageToUtf8(CreatedName(name, folders));
            int64_t dataStart = at + 30 + nameLength + extraLength;
            int64_t inArchive = static_cast<int64_t>(size) - dataStart;
            if (!salvage) {
                inArchive = std::min<int64_t>(inArchive, compressedSize);
            }
            inArchive = std::max<int64_t>(inArchive, 0);
            int64_t& budget = budgets[name];
            budget = std::max(budget, inArchive * LargestExpansion(method));
            at = dataStart + compressedSize;
        }
    }
    return budgets;
}

// Every file under the folder, by its path from there; folders are not files. With folders
// made, a name may reach a folder of another spelling (the lookup ignores case and knows
// aliases), so each file is held to the largest bound and all of them to the sum.
void CheckOutputWithinBudgets(const std::map<std::string, int64_t>& budgets, bool writes,
                              bool folders) {
    int64_t largest = 0;
    int64_t sum = 0;
    for (const auto& [name, budget] : budgets) {
        largest = std::max(largest, budget);
        sum += budget;
    }
    int64_t written = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(".", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error || !it->is_regular_file(error)) {
            continue;
        }
        std::string name = std::filesystem::relative(it->path(), ".", error).generic_string();
        if (name == "FUZZ.ZEK") {
            continue;
        }
        FuzzCheck(writes, "a listing or a test wrote a file");
        int64_t size = static_cast<int64_t>(it->file_size(error));
        written += size;
        if (folders) {
            FuzzCheck(size <= largest, "an entry wrote more than any entry's data can produce");
            continue;
        }
        auto budget = budgets.find(name);
        FuzzCheck(budget != budgets.end(), "a file was written that no entry names");
        FuzzCheck(size <= budget->second,
                  "an entry wrote more than its compressed bytes can produce");
    }
    FuzzCheck(written <= sum, "the entries wrote more than their data can produce");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ExtractorMode modes[] = {ExtractorMode::extract, ExtractorMode::extract,
                                   ExtractorMode::list, ExtractorMode::test};
    const ExtractorMode mode = modes[size % 4];
    const bool folders = size % 4 == 1;
    const bool salvage = size / 4 % 2 == 1;
    const bool codePage437 = size / 8 % 2 == 1;
    BeginExtractorInput();
    FuzzCheck(!codePage437 || SelectCodePage("437"), "iconv knows code page 437");
    WriteWorkFile("FUZZ.ZEK", data, size);
    bool returned = false;
    try {
        ExtractorSettings& settings = extractorSettings;
        settings.archiveName = "FUZZ.ZEK";
        settings.fileSpecs[0] = "*.*";
        settings.fileSpecCount = 1;
        settings.mode = mode;
        settings.makeFolders = folders;
        settings.everyEntry = mode != ExtractorMode::extract || folders;
        settings.salvage = salvage;
        AllocateIoBuffers();
        WalkArchive();
        returned = true;
    } catch (const ProgramEnded&) {
        // A fatal stop on corrupt data is a correct outcome; only a crash is a finding.
    }
    if (returned) {
        CheckOnlyIoBuffersHeld();
    }
    // Also after a fatal stop: what was written by then must be what the data produced, under
    // the names the code page gives them.
    CheckOutputWithinBudgets(OutputBudgets(data, size, folders, salvage),
                             mode == ExtractorMode::extract, folders);
    EndFuzzInput();
    return 0;
}
