// The salvage's weighing of a local header and its search for the next one, driven
// in-process over archive bytes written to a temp folder.
#include "extractor/archive_salvage.h"

#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "support/archive_builder.h"
#include "support/extractor_fixture.h"

namespace {

// A local header of a stored entry as a writer of the era wrote it, with its name.
EntrySpec Plain() {
    EntrySpec spec;
    spec.name = "README.TXT";
    spec.data = "hello";
    spec.uncompressedSize = 5;
    spec.modTime = (13 << 11) | (45 << 5) | 5;
    spec.modDate = ((1991 - 1980) << 9) | (5 << 5) | 17;
    return spec;
}

std::string HeaderOf(const EntrySpec& spec) {
    return ArchiveBuilder().Entry(spec).WithoutCentralDirectory().Bytes();
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

struct EraCase {
    const char* what;
    std::string bytes;  // a header, its name, its data
    int64_t archiveSize;
    bool plausible;
};

std::vector<EraCase> EraCases() {
    std::string plain = HeaderOf(Plain());
    auto with = [&](size_t at, uint16_t value) {
        std::string bytes = plain;
        Put16(bytes, at, value);
        return bytes;
    };
    EntrySpec encrypted = Plain();
    encrypted.flags = 1;
    encrypted.data = std::string(17, 'x');
    EntrySpec imploded = Plain();
    imploded.method = 6;
    imploded.flags = 6;
    imploded.uncompressedSize = 1000;
    EntrySpec undated = Plain();
    undated.modDate = 0;
    undated.modTime = 0;
    EntrySpec controlName = Plain();
    controlName.name = "READ\x07.TXT";
    EntrySpec longExtra = Plain();
    longExtra.extra = std::string(255, 'e');
    std::string noName = plain;
    noName.erase(30, 10);
    Put16(noName, 26, 0);
    return {
        {"a stored entry of 1991", plain, -1, true},
        {"its data fit the archive exactly", plain, static_cast<int64_t>(plain.size()), true},
        {"its data pass the end of the archive", plain, static_cast<int64_t>(plain.size()) - 1,
         false},
        {"an imploded entry with both flag bits", HeaderOf(imploded), -1, true},
        {"an encrypted stored entry: 12 bytes more than its content", HeaderOf(encrypted), -1,
         true},
        {"a stored entry whose sizes differ", with(22, 6), -1, false},
        {"version 2.0", with(4, 20), -1, true},
        {"version 2.1", with(4, 21), -1, false},
        {"deflated, method 8", with(8, 8), -1, true},
        {"method 9", with(8, 9), -1, false},
        {"a flag bit of a later writer", with(6, 0x0010), -1, false},
        {"no date and no time at all", HeaderOf(undated), -1, true},
        {"month 13", with(12, (11 << 9) | (13 << 5) | 1), -1, false},
        {"day 0", with(12, (11 << 9) | (5 << 5)), -1, false},
        {"hour 24", with(10, 24 << 11), -1, false},
        {"a control character in the name", HeaderOf(controlName), -1, false},
        {"no name", noName, -1, false},
        {"an extra field of 255 bytes", HeaderOf(longExtra), -1, true},
        {"the name not all there", plain.substr(0, 35), -1, false},
        {"no signature", "PK\x03\x05" + plain.substr(4), -1, false},
    };
}

}  // namespace

using ArchiveSalvageTest = ExtractorTest;

TEST(ArchiveSalvage, EraLocalHeaderWeighsWhatAWriterOfTheEraCouldSet) {
    for (const EraCase& c : EraCases()) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(EraLocalHeader(bytes, static_cast<uint32_t>(c.bytes.size()), 0, c.archiveSize),
                  c.plausible);
    }
}

struct SearchCase {
    const char* what;
    std::string bytes;
    int64_t limit;
    bool found;
    int64_t at;  // where the header stands, or where the read position ends
};

// The search reads forward through the reader: signatures of implausible headers are passed
// over, a signature across two fills is found, and the read position ends on the header
// found, or at the limit.
TEST_F(ArchiveSalvageTest, FindNextLocalHeaderPassesOverImplausibleHeaders) {
    std::string header = HeaderOf(Plain());
    std::string bad = header;
    bad[8] = 9;  // method 9
    const std::string junk(100, 'J');
    const SearchCase cases[] = {
        {"behind junk", junk + header, INT64_MAX, true, 100},
        {"behind a header of no writer of the era", junk + bad + header, INT64_MAX, true,
         static_cast<int64_t>(100 + bad.size())},
        {"behind a lone signature", junk + "PK\x03\x04PK" + header, INT64_MAX, true, 106},
        {"across two fills", std::string(8190, 'J') + header, INT64_MAX, true, 8190},
        {"far behind", std::string(30000, 'J') + header, INT64_MAX, true, 30000},
        {"the limit before it", junk + header, 100, false, 100},
        {"the limit on its second byte", junk + header, 101, true, 100},
        {"nothing but junk", junk, INT64_MAX, false, 100},
        {"a header cut short", junk + header.substr(0, 20), INT64_MAX, false, 120},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry(0, c.bytes);
        archiveSalvage = {};
        int64_t found = -1;
        EXPECT_EQ(FindNextLocalHeader(c.limit, found), c.found);
        EXPECT_EQ(ReaderOffset(), c.at);
        if (c.found) {
            EXPECT_EQ(found, c.at);
            EXPECT_EQ(GetArchiveByte(), 'P');
        }
    }
}

// Where the central directory is whole, a header that it does not name is not taken in a
// damaged stretch; one it names, at the place it names or moved, is.
TEST_F(ArchiveSalvageTest, AWholeCentralDirectoryHasTheLastWord) {
    std::string named = HeaderOf(Plain());
    EntrySpec other = Plain();
    other.name = "OTHER.TXT";
    std::string foreign = HeaderOf(other);
    StartEntry(0, foreign + named);
    archiveSalvage = {};
    CentralRecord record;
    record.name = "README.TXT";
    record.crc32 = Plain().crc32;
    record.compressedSize = 5;
    record.uncompressedSize = 5;
    archiveSalvage.central.push_back(record);
    archiveSalvage.centralWhole = true;
    int64_t found = -1;
    EXPECT_TRUE(FindNextLocalHeader(INT64_MAX, found));
    EXPECT_EQ(found, static_cast<int64_t>(foreign.size()));
    SeekArchive(0);
    archiveSalvage.centralWhole = false;
    EXPECT_TRUE(FindNextLocalHeader(INT64_MAX, found));
    EXPECT_EQ(found, 0);
}
