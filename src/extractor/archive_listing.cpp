// The listing of an archive's entries.
#include "extractor/archive_listing.h"

#include <cstdarg>
#include <cstdio>

#include "extractor/archive_reader.h"
#include "platform/console.h"
#include "shared/archive_records.h"

// Prints a table of archive entries to the console. BeginListing clears the running totals,
// ListSelectedEntry prints a row from currentEntry and adds its sizes to them, and EndListing
// prints the sums, so they run in that order with a header read before each row. A row ends by
// skipping the entry's data, which leaves the reader where the next header should stand.
ArchiveListing archiveListing;

namespace {

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printed(const char* format, ...) {
    // Holds 255 characters and the terminator; vsnprintf cuts off anything longer. Entry names are
    // therefore written apart from the formatted columns.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

std::string MethodName(uint16_t method, uint16_t flags) {
    if (method == 0) {
        return "Stored";
    }
    if (method == 1) {
        return "Shrunk";
    }
    if (method >= 2 && method <= 5) {
        return Printed("Reduced %d", method - 1);
    }
    if (method == 6) {
        return Printed("Imploded %dK %dT", (flags & flagImplodeLargeWindow) != 0 ? 8 : 4,
                       (flags & flagImplodeLiteralTree) != 0 ? 3 : 2);
    }
    return Printed("Method %u", method);
}

int32_t SavedPercent(int64_t uncompressed, int64_t compressed) {
    if (uncompressed <= 0) {
        return 0;
    }
    int64_t saved = uncompressed - compressed;
    // Adding half the divisor rounds without floating point: 200 bytes stored in 199 give (200 +
    // 200) / 400 = 1, so a half goes up. Division cuts toward zero, so the sign is put back
    // afterwards and -0.5 becomes -1.
    int64_t magnitude = (200 * (saved < 0 ? -saved : saved) + uncompressed) / (2 * uncompressed);
    return static_cast<int32_t>(saved < 0 ? -magnitude : magnitude);
}

void BeginListing() {
    archiveListing = {};
    WriteConsole(
        "    Length  Method              Size  Saved  Date        Time   CRC-32    Name\r\n");
    WriteConsole(
        "----------  -------------  ----------  -----  ----------  -----  --------  ----\r\n");
}

void ListSelectedEntry() {
    const CurrentEntry& entry = currentEntry;
    ArchiveListing& listing = archiveListing;
    // The sizes as stored, unsigned: the listing shows what the header says.
    uint32_t uncompressed = static_cast<uint32_t>(entry.uncompressedSize);
    uint32_t compressed = static_cast<uint32_t>(entry.compressedSize);
    // The date holds years since 1980 above bit 8, the month in bits 5 to 8 and the day below:
    // 5821h gives 44, 1 and 1, so 2024-01-01.
    std::string line =
        Printed("%10u  %-13s  %10u  %4d%%  %04u-%02u-%02u  %02u:%02u  %08X  ", uncompressed,
                MethodName(entry.method, entry.flags).c_str(), compressed,
                SavedPercent(uncompressed, compressed), 1980u + (entry.modDate >> 9),
                (entry.modDate >> 5) & 15u, entry.modDate & 31u, entry.modTime >> 11u,
                (entry.modTime >> 5) & 63u, entry.crc32);
    WriteConsole(line);
    WriteConsoleName(entry.entryName.View());
    if ((entry.flags & flagEncrypted) != 0) {
        WriteConsole(" (encrypted)");
    }
    WriteConsole("\r\n");
    ++listing.entries;
    listing.uncompressed += uncompressed;
    listing.compressed += compressed;
    SkipForward(entry.compressedSize);
}

void EndListing() {
    const ArchiveListing& listing = archiveListing;
    WriteConsole(
        "----------                 ----------  -----                             ----\r\n");
    // The percentage comes from the summed sizes and is not an average of the rows, so large
    // entries weigh more.
    WriteConsole(Printed(
        "%10lld                 %10lld  %4d%%                             %u %s\r\n",
        static_cast<long long>(listing.uncompressed), static_cast<long long>(listing.compressed),
        SavedPercent(listing.uncompressed, listing.compressed), listing.entries,
        listing.entries == 1 ? "entry" : "entries"));
}

void ListComment(std::string_view comment) {
    comment = comment.substr(0, comment.find('\x1A'));
    if (comment.empty()) {
        return;
    }
    WriteConsole("\r\n");
    std::string line;
    bool open = false;  // a line has begun that no line end has closed yet
    for (size_t i = 0; i < comment.size(); ++i) {
        char c = comment[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end; otherwise its LF would print an extra blank line.
            if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
                ++i;
            }
            WriteConsoleName(line);
            WriteConsole("\r\n");
            line.clear();
            open = false;
            continue;
        }
        open = true;
        if (c == '\t') {
            // Adds 1 to 8 blanks: five after 3 characters, eight after 8.
            line.append(8 - line.size() % 8, ' ');
        } else {
            line.push_back(c);
        }
    }
    // Closes a last line that had no line end of its own.
    if (open) {
        WriteConsoleName(line);
        WriteConsole("\r\n");
    }
}
