// unzek --salvage as a user meets it on archives damaged as they came down the years: cut
// short, padded with Ctrl-Z, garbled, with bytes inserted or lost, behind an advert or before
// one; with and without the central directory; an entry that holds a whole archive; a decoder
// that stops on corrupt data; nothing to be found at all. Standard error names every stretch
// passed over, and the exit code is 2 when there was one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/fifo_writer.h"
#include "support/implode_stream.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

// A method as the fixtures use it: three entries of it make each archive.
struct MethodCase {
    const char* what;
    uint16_t method;
    uint16_t flags;
};
const MethodCase methodCases[] = {
    {"stored", 0, 0},
    {"shrunk", 1, 0},
    {"reduced, factor 2", 3, 0},
    {"imploded, 8K window, three trees", 6, flag8k | flagLiteralTree},
    {"imploded, 4K window, two trees", 6, 0},
};

// `text` as the method's compressed data, each byte coded as itself: shrunk as 9-bit codes,
// reduced behind 256 empty follower sets (6 zero bits each for factor 2), imploded as
// literals over flat trees.
std::string Compressed(const MethodCase& m, const std::string& text) {
    if (m.method == 0) {
        return text;
    }
    if (m.method == 1) {
        BitWriter bits;
        for (char c : text) {
            bits.Put(static_cast<uint8_t>(c), 9);
        }
        return bits.Bytes();
    }
    if (m.method == 3) {
        return std::string(192, '\0') + text;
    }
    BitWriter bits = FlatTrees(m.flags);
    for (char c : text) {
        PutLiteral(bits, static_cast<uint8_t>(c), (m.flags & flagLiteralTree) != 0);
    }
    return bits.Bytes();
}

const std::vector<std::pair<std::string, std::string>> threeEntries = {
    {"ONE.TXT", "The first entry, before the damage."},
    {"TWO.TXT", "The second entry, where the damage falls."},
    {"THREE.TXT", "The third entry, after the damage."},
};

// Where each entry of an archive stands: its header, its data, the byte after them.
struct Place {
    size_t header = 0;
    size_t data = 0;
    size_t end = 0;
};

struct Fixture {
    std::string bytes;
    std::vector<Place> places;
    size_t central = 0;  // where the central directory begins (the end without one)
};

Fixture ThreeOf(const MethodCase& m, bool central) {
    ArchiveBuilder builder;
    Fixture fixture;
    size_t at = 0;
    for (const auto& [name, text] : threeEntries) {
        EntrySpec spec = EntryOf(name, m.method, m.flags, Compressed(m, text), text);
        builder.Entry(spec);
        Place place{at, at + 30 + name.size(), at + 30 + name.size() + spec.data.size()};
        fixture.places.push_back(place);
        at = place.end;
    }
    if (!central) {
        builder.WithoutCentralDirectory();
    }
    fixture.bytes = builder.Bytes();
    fixture.central = at;
    return fixture;
}

std::string Garbled(std::string bytes, size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
}

std::string Inserted(std::string bytes, size_t at, const std::string& with) {
    return bytes.insert(at, with);
}

std::string Lost(std::string bytes, size_t at, size_t count) {
    return bytes.erase(at, count);
}

std::string Passed(size_t first, size_t last) {
    return "unzek: ARC.ZIP: bytes " + std::to_string(first) + " to " + std::to_string(last) +
           " hold no entry; passed over\n";
}

std::string Extracted(const std::vector<std::string>& names) {
    std::string lines = unzekBanner;
    for (const std::string& name : names) {
        lines += "Extracting: " + name + " ... done\r\n";
    }
    return lines;
}

const std::string advert =
    "Downloaded from THE DARK CASTLE BBS (555) 123-4567 * 2400 baud * 24 hours\r\n"
    "Files from the SysOp's own collection - please upload in return!\r\n";

// A kind of damage, and what a salvage of the damaged archive comes to.
struct DamageCase {
    const char* what;
    bool central;  // the archive has its central directory
    std::function<std::string(const Fixture&)> damage;
    std::function<std::string(const Fixture&)> errors;  // standard error, whole
    int exitCode;
    std::vector<size_t> intact;   // the entries (0 to 2) extracted whole
    std::vector<size_t> partial;  // the entries whose file keeps a beginning of their content
    bool outputChecked;           // standard output is that of the intact entries alone
};

const DamageCase damageCases[] = {
    {"cut short inside the second entry's data",
     false,
     [](const Fixture& f) { return f.bytes.substr(0, (f.places[1].data + f.places[1].end) / 2); },
     [](const Fixture&) {
         return std::string(
             "unzek: TWO.TXT: not intact: the archive ends inside its compressed data\n");
     },
     1,
     {0},
     {1},
     false},
    {"cut short inside the third entry's header",
     true,
     [](const Fixture& f) { return f.bytes.substr(0, f.places[2].header + 10); },
     [](const Fixture& f) { return Passed(f.places[2].header, f.places[2].header + 9); },
     2,
     {0, 1},
     {},
     true},
    {"padded with Ctrl-Z to a 128-byte block",
     true,
     [](const Fixture& f) { return f.bytes + std::string(128 - f.bytes.size() % 128, '\x1A'); },
     [](const Fixture&) { return std::string(); },
     0,
     {0, 1, 2},
     {},
     true},
    {"the second header's signature garbled",
     true,
     [](const Fixture& f) { return Garbled(f.bytes, f.places[1].header, "XX"); },
     [](const Fixture& f) { return Passed(f.places[1].header, f.places[2].header - 1); },
     2,
     {0, 2},
     {},
     true},
    {"the second header's signature garbled, no central directory",
     false,
     [](const Fixture& f) { return Garbled(f.bytes, f.places[1].header, "XX"); },
     [](const Fixture& f) { return Passed(f.places[1].header, f.places[2].header - 1); },
     2,
     {0, 2},
     {},
     true},
    {"the first header's signature garbled",
     true,
     [](const Fixture& f) { return Garbled(f.bytes, 0, "\x1A\x1A"); },
     [](const Fixture& f) { return Passed(0, f.places[1].header - 1); },
     2,
     {1, 2},
     {},
     true},
    {"the second entry's size garbled past the end: its data end at the next header",
     false,
     [](const Fixture& f) {
         return Garbled(f.bytes, f.places[1].header + 18, std::string("\xF0\xFF\xFF\x7F", 4));
     },
     [](const Fixture&) { return std::string(); },
     0,
     {0, 1, 2},
     {},
     true},
    {"the second entry's size garbled: the central directory's is taken",
     true,
     [](const Fixture& f) {
         std::string size(4, '\0');
         size[0] = static_cast<char>(f.places[1].end - f.places[1].data + 5);
         return Garbled(f.bytes, f.places[1].header + 18, size);
     },
     [](const Fixture&) { return std::string(); },
     0,
     {0, 1, 2},
     {},
     true},
    {"bytes inserted between the second and the third entry",
     true,
     [](const Fixture& f) { return Inserted(f.bytes, f.places[2].header, "+++NOISE+++"); },
     [](const Fixture& f) { return Passed(f.places[2].header, f.places[2].header + 10); },
     2,
     {0, 1, 2},
     {},
     true},
    {"bytes inserted between the second and the third entry, no central directory",
     false,
     [](const Fixture& f) { return Inserted(f.bytes, f.places[2].header, "+++NOISE+++"); },
     [](const Fixture& f) { return Passed(f.places[2].header, f.places[2].header + 10); },
     2,
     {0, 1, 2},
     {},
     true},
    {"bytes lost from the third entry's signature",
     true,
     [](const Fixture& f) { return Lost(f.bytes, f.places[2].header, 2); },
     [](const Fixture& f) { return Passed(f.places[2].header, f.central - 3); },
     2,
     {0, 1},
     {},
     true},
    {"bytes lost from the third entry's signature, no central directory",
     false,
     [](const Fixture& f) { return Lost(f.bytes, f.places[2].header, 2); },
     [](const Fixture& f) { return Passed(f.places[2].header, f.central - 3); },
     2,
     {0, 1},
     {},
     true},
    {"an advert before the first entry: the central directory says where it begins",
     true,
     [](const Fixture& f) { return advert + f.bytes; },
     [](const Fixture&) { return std::string(); },
     0,
     {0, 1, 2},
     {},
     true},
    {"an advert before the first entry, no central directory",
     false,
     [](const Fixture& f) { return advert + f.bytes; },
     [](const Fixture&) { return Passed(0, advert.size() - 1); },
     2,
     {0, 1, 2},
     {},
     true},
    {"an advert after the end record",
     true,
     [](const Fixture& f) { return f.bytes + advert; },
     [](const Fixture&) { return std::string(); },
     0,
     {0, 1, 2},
     {},
     true},
};

struct SalvageCase {
    const char* what;
    std::string archive;
    std::vector<std::string> args;  // ARC.ZIP is the archive
    std::string output;             // standard output, whole
    std::string errors;             // standard error, whole
    int exitCode;
    std::map<std::string, std::string> files;  // afterwards, with their content
    std::vector<std::string> absent;
};

void RunCases(const std::vector<SalvageCase>& cases) {
    for (const SalvageCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZIP", c.archive);
        RunResult run = RunProgram(unzekPath, c.args, "", dir.Path());
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ExpectFiles(dir, c.files, c.absent);
    }
}

const std::string listHead =
    "    Length  Method              Size  Saved  Date        Time   CRC-32    Name\r\n"
    "----------  -------------  ----------  -----  ----------  -----  --------  ----\r\n";
const std::string listRule =
    "----------                 ----------  -----                             ----\r\n";

// The listing's line of an entry that saved nothing, dated 1980-01-01 00:00.
std::string ListLine(uint32_t length, const std::string& method, uint32_t size, uint32_t crc,
                     const std::string& name) {
    char text[200];
    std::snprintf(text, sizeof text, "%10u  %-13s  %10u     0%%  1980-01-01  00:00  %08X  ", length,
                  method.c_str(), size, crc);
    return text + name + "\r\n";
}

// The listing's rule and totals of entries that saved nothing.
std::string ListTotals(long long length, const std::string& entries) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%10lld                 %10lld     0%%                             ", length,
                  length);
    return listRule + text + entries + "\r\n";
}

std::string Fatal(const std::string& message) {
    return "\r\n" + message + "\r\nReturning to DOS\r\n\r\n";
}

std::string Shrunk(const std::vector<std::pair<uint32_t, unsigned>>& codes) {
    BitWriter bits;
    for (const auto& [value, width] : codes) {
        bits.Put(value, width);
    }
    return bits.Bytes();
}

// Shrunk data that widen the codes to 14 bits and then give a code no dictionary can hold:
// "A", then the stop.
std::string ShrunkThatStops() {
    BitWriter bits;
    bits.Put('A', 9);
    for (unsigned width = 9; width < 14; ++width) {
        bits.Put(256, width);  // the control code
        bits.Put(1, width);    // widen
    }
    bits.Put(9000, 14);  // beyond the 8192 codes of the dictionary
    return bits.Bytes();
}

}  // namespace

// Each kind of damage on a small archive of each method: the entries whose bytes are intact
// come back byte for byte, a damaged one keeps what was decoded, and standard error names
// each stretch passed over.
TEST(UnzekSalvage, EveryKindOfDamageOnEveryMethod) {
    for (const MethodCase& m : methodCases) {
        for (const DamageCase& c : damageCases) {
            SCOPED_TRACE(std::string(m.what) + ": " + c.what);
            Fixture fixture = ThreeOf(m, c.central);
            TempDir dir;
            dir.Write("ARC.ZIP", c.damage(fixture));
            RunResult run = RunProgram(unzekPath, {"--salvage", "ARC.ZIP"}, "", dir.Path());
            EXPECT_EQ(run.errors, c.errors(fixture));
            EXPECT_EQ(run.exitCode, c.exitCode);
            std::vector<std::string> names;
            for (size_t i : c.intact) {
                names.push_back(threeEntries[i].first);
                EXPECT_EQ(dir.Read(threeEntries[i].first), threeEntries[i].second)
                    << threeEntries[i].first;
            }
            if (c.outputChecked) {
                EXPECT_EQ(run.output, Extracted(names));
            }
            for (size_t i = 0; i < 3; ++i) {
                const auto& [name, text] = threeEntries[i];
                bool partial = std::find(c.partial.begin(), c.partial.end(), i) != c.partial.end();
                bool whole = std::find(c.intact.begin(), c.intact.end(), i) != c.intact.end();
                if (partial) {
                    EXPECT_TRUE(dir.Exists(name)) << name;
                    EXPECT_EQ(text.substr(0, dir.Read(name).size()), dir.Read(name)) << name;
                    EXPECT_LT(dir.Read(name).size(), text.size()) << name;
                } else if (!whole) {
                    EXPECT_FALSE(dir.Exists(name)) << name;
                }
            }
        }
    }
}

// Damage inside a stored entry's data: the entry keeps what its bytes are, fails its CRC
// check, and the walk finds the next header wherever the damage moved it.
TEST(UnzekSalvage, DamageInsideAStoredEntrysData) {
    const MethodCase stored{"stored", 0, 0};
    const Fixture with = ThreeOf(stored, true);
    const Fixture without = ThreeOf(stored, false);
    const Place two = with.places[1];
    const std::string text = threeEntries[1].second;  // 41 bytes
    const size_t middle = text.size() / 2;
    std::string garbled = text;
    garbled.replace(middle, 4, "####");
    const std::string shifted =
        text.substr(0, middle) + "???" + text.substr(middle, text.size() - middle - 3);
    const std::string shortened = text.substr(0, middle) + text.substr(middle + 3);
    // The figure of a stored entry of 41 bytes is written for every fourth byte: the last one
    // for the byte 37 bytes in, or for the byte 38 bytes in when its data end there.
    auto failedTwo = [&](const std::string& figure, const std::string& got) {
        return unzekBanner + "Extracting: ONE.TXT ... done\r\nExtracting: TWO.TXT ... " + figure +
               "\r\nWARNING: File TWO.TXT fails CRC check!\r\n   Stored CRC = " +
               CrcText(Crc32Of(text)) + "   Calculated CRC = " + CrcText(Crc32Of(got)) +
               "\r\n done\r\nExtracting: THREE.TXT ... done\r\n";
    };
    const std::map<std::string, std::string> others = {{"ONE.TXT", threeEntries[0].second},
                                                       {"THREE.TXT", threeEntries[2].second}};
    auto with2 = [&](const std::string& got) {
        std::map<std::string, std::string> files = others;
        files["TWO.TXT"] = got;
        return files;
    };
    RunCases({
        {"a burst of garbled bytes",
         Garbled(with.bytes, two.data + middle, "####"),
         {"--salvage", "ARC.ZIP"},
         failedTwo("90%", garbled),
         "",
         1,
         with2(garbled),
         {}},
        {"bytes inserted: the entry's last bytes are passed over",
         Inserted(with.bytes, two.data + middle, "???"),
         {"--salvage", "ARC.ZIP"},
         failedTwo("90%", shifted),
         Passed(two.end, two.end + 2),
         2,
         with2(shifted),
         {}},
        {"bytes lost: the central directory says where the next header stands",
         Lost(with.bytes, two.data + middle, 3),
         {"--salvage", "ARC.ZIP"},
         failedTwo("92%", shortened),
         "unzek: TWO.TXT: not intact: its data end after 38 of its 41 bytes\n",
         1,
         with2(shortened),
         {}},
        {"bytes lost, no central directory: the next header is found inside what the entry took",
         Lost(without.bytes, two.data + middle, 3),
         {"--salvage", "ARC.ZIP"},
         failedTwo("90%", shortened + "PK\x03"),
         "",
         1,
         with2(shortened + "PK\x03"),
         {}},
    });
}

// A stored entry may hold a whole archive, whose headers are as plausible as the outer ones.
// Those inside an entry known whole are never taken for entries of the outer archive; in a
// damaged stretch the central directory's word decides, and without it they are taken.
TEST(UnzekSalvage, AnArchiveStoredInAnEntryIsNotTakenForEntries) {
    const std::string inner =
        ArchiveBuilder().Stored("IN1.TXT", "inside one").Stored("IN2.TXT", "inside two").Bytes();
    auto outer = [&](bool central) {
        ArchiveBuilder builder;
        builder.Stored("A.TXT", "first").Stored("INNER.ZIP", inner).Stored("Z.TXT", "last");
        if (!central) {
            builder.WithoutCentralDirectory();
        }
        return builder.Bytes();
    };
    const size_t innerAt = 30 + 5 + 5;
    const size_t lastAt = innerAt + 30 + 9 + inner.size();
    const size_t centralAt = lastAt + 30 + 5 + 4;
    // The central directory of the stored archive, where the walk through its entries ends up.
    const size_t innerCentralAt = innerAt + 30 + 9 + 2 * (30 + 7 + 10);
    RunCases({
        {"the header behind it garbled: the entry was whole, and the search begins behind it",
         Garbled(outer(false), lastAt, "XX"),
         {"--salvage", "ARC.ZIP"},
         Extracted({"A.TXT", "INNER.ZIP"}),
         Passed(lastAt, centralAt - 1),
         2,
         {{"A.TXT", "first"}, {"INNER.ZIP", inner}},
         {"IN1.TXT", "IN2.TXT", "Z.TXT"}},
        {"the same in a test",
         Garbled(outer(false), lastAt, "XX"),
         {"--salvage", "--test", "ARC.ZIP"},
         "Testing: A.TXT ... OK\r\nTesting: INNER.ZIP ... OK\r\nNo errors in 2 entries of "
         "ARC.ZIP.\r\n",
         Passed(lastAt, centralAt - 1),
         2,
         {},
         {}},
        {"the same in a listing: whole by its CRC-32, though not decoded",
         Garbled(outer(false), lastAt, "XX"),
         {"--salvage", "--list", "ARC.ZIP"},
         listHead + ListLine(5, "Stored", 5, Crc32Of("first"), "A.TXT") +
             ListLine(static_cast<uint32_t>(inner.size()), "Stored",
                      static_cast<uint32_t>(inner.size()), Crc32Of(inner), "INNER.ZIP") +
             ListTotals(static_cast<long long>(5 + inner.size()), "2 entries"),
         Passed(lastAt, centralAt - 1),
         2,
         {},
         {}},
        {"its own header garbled: the central directory names none of the headers inside",
         Garbled(outer(true), innerAt, "XX"),
         {"--salvage", "ARC.ZIP"},
         Extracted({"A.TXT", "Z.TXT"}),
         Passed(innerAt, lastAt - 1),
         2,
         {{"A.TXT", "first"}, {"Z.TXT", "last"}},
         {"IN1.TXT", "IN2.TXT", "INNER.ZIP"}},
        {"the first entry's own header garbled: the central directory is still this archive's",
         [&] {
             std::string bytes =
                 ArchiveBuilder().Stored("INNER.ZIP", inner).Stored("Z.TXT", "last").Bytes();
             return Garbled(bytes, 0, "XX");
         }(),
         {"--salvage", "ARC.ZIP"},
         Extracted({"Z.TXT"}),
         Passed(0, 30 + 9 + inner.size() - 1),
         2,
         {{"Z.TXT", "last"}},
         {"IN1.TXT", "IN2.TXT", "INNER.ZIP"}},
        {"its own header garbled, no central directory: the headers inside are all there is",
         Garbled(outer(false), innerAt, "XX"),
         {"--salvage", "ARC.ZIP"},
         Extracted({"A.TXT", "IN1.TXT", "IN2.TXT", "Z.TXT"}),
         Passed(innerAt, innerAt + 30 + 9 - 1) + Passed(innerCentralAt, lastAt - 1),
         2,
         {{"A.TXT", "first"},
          {"IN1.TXT", "inside one"},
          {"IN2.TXT", "inside two"},
          {"Z.TXT", "last"}},
         {"INNER.ZIP"}},
    });
}

// Corrupt data that stop a decoder end that entry alone: its file keeps what was decoded,
// and the walk goes on with the next entry.
TEST(UnzekSalvage, ADecoderThatStopsEndsItsEntryOnly) {
    const std::string archive =
        ArchiveBuilder()
            .Stored("A.TXT", "first")
            .Entry(EntryOf("BAD.TXT", 1, 0, ShrunkThatStops(), "AAAAAAAAAA"))
            .Entry(EntryOf("TREE.TXT", 6, 0, std::string("\x00\x20", 2), "0123456789"))
            // Length and distance trees of one symbol each, code 00; then a copy whose
            // distance code begins with a 1 bit.
            .Entry(EntryOf("CODE.TXT", 6, 0, std::string("\x00\x01\x00\x01\x80", 5), "0123"))
            // The first code 257 is taken raw; the next code added is 257 below itself.
            .Entry(EntryOf("CYCLE.TXT", 1, 0, Shrunk({{257, 9}, {65, 9}, {257, 9}}), "0123"))
            .Stored("Z.TXT", "last")
            .Bytes();
    const std::string damaged =
        "unzek: BAD.TXT: not intact: its compressed data are damaged\n"
        "unzek: TREE.TXT: not intact: its compressed data are damaged\n"
        "unzek: CODE.TXT: not intact: its compressed data are damaged\n"
        "unzek: CYCLE.TXT: not intact: its compressed data are damaged\n";
    RunCases({
        {"extraction",
         archive,
         {"--salvage", "ARC.ZIP"},
         unzekBanner + "Extracting: A.TXT ... done\r\n"
                       "Extracting: BAD.TXT ... 94%\r\nInvalid code encountered!\r\n done\r\n"
                       "Extracting: TREE.TXT ... 50%\r\n\r\nAmbiguous Shannon-Fano decode tree "
                       "encountered!\r\n done\r\n"
                       "Extracting: CODE.TXT ... 80%\r\n\r\nBad Shannon-Fano code encountered "
                       "in file!\r\n done\r\n"
                       "Extracting: CYCLE.TXT ... 75%\r\nStack Overflow (8192)!\r\n done\r\n"
                       "Extracting: Z.TXT ... done\r\n",
         damaged,
         1,
         {{"A.TXT", "first"},
          {"BAD.TXT", "A"},
          {"TREE.TXT", ""},
          {"CODE.TXT", ""},
          {"CYCLE.TXT", std::string("\x01") + "A"},
          {"Z.TXT", "last"}},
         {}},
        {"a test",
         archive,
         {"--salvage", "--test", "ARC.ZIP"},
         "Testing: A.TXT ... OK\r\n"
         "Testing: BAD.TXT ... 94%\r\nInvalid code encountered!\r\n"
         " not intact: its compressed data are damaged\r\n"
         "Testing: TREE.TXT ... 50%\r\n\r\nAmbiguous Shannon-Fano decode tree encountered!\r\n"
         " not intact: its compressed data are damaged\r\n"
         "Testing: CODE.TXT ... 80%\r\n\r\nBad Shannon-Fano code encountered in file!\r\n"
         " not intact: its compressed data are damaged\r\n"
         "Testing: CYCLE.TXT ... 75%\r\nStack Overflow (8192)!\r\n"
         " not intact: its compressed data are damaged\r\n"
         "Testing: Z.TXT ... OK\r\n"
         "4 of 6 entries not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {},
         {"A.TXT", "BAD.TXT"}},
        {"without --salvage the stop ends the run, as ever",
         archive,
         {"ARC.ZIP"},
         unzekBanner + "Extracting: A.TXT ... done\r\nExtracting: BAD.TXT ... 94%" +
             Fatal("Invalid code encountered!"),
         "",
         128,
         {{"A.TXT", "first"}},
         {"Z.TXT"}},
    });
}

// Each stop that a salvage carries on after leaves the stopped decoder's frames on the stack:
// after 500 of them the next one ends the run as it does without --salvage.
TEST(UnzekSalvage, FiveHundredStopsAreCarriedOnAfterAndNoMore) {
    ArchiveBuilder builder;
    for (int i = 0; i < 501; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "B%03d.TXT", i);
        builder.Entry(EntryOf(name, 1, 0, ShrunkThatStops(), "AAAA"));
    }
    TempDir dir;
    dir.Write("ARC.ZIP", builder.Stored("Z.TXT", "last").Bytes());
    RunResult run = RunProgram(unzekPath, {"--salvage", "ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 128);
    const std::string last =
        "Extracting: B500.TXT ... 94%\r\nInvalid code encountered!\r\n"
        "Returning to DOS\r\n\r\n";
    ASSERT_GE(run.output.size(), last.size());
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last);
    const std::string limit =
        "unzek: ARC.ZIP: the decoders stopped on damaged data 500 times; the run ends at this "
        "entry\n";
    ASSERT_GE(run.errors.size(), limit.size());
    EXPECT_EQ(run.errors.substr(run.errors.size() - limit.size()), limit);
    EXPECT_TRUE(dir.Exists("B499.TXT"));
    EXPECT_FALSE(dir.Exists("Z.TXT"));
}

// What salvage does besides: a listing and a test that pass a stretch over, an archive that
// holds nothing to be found, an empty one, and the walk without --salvage, which stops as it
// always did.
TEST(UnzekSalvage, ListingTestingAndNothingFound) {
    const std::string two =
        ArchiveBuilder().Stored("A.TXT", "first").Stored("B.TXT", "second").Bytes();
    const std::string garbled = Garbled(two, 30 + 5 + 5, "XX");
    const size_t centralAt = 2 * 30 + 5 + 5 + 5 + 6;
    const std::string junk(200, 'J');
    RunCases({
        {"a listing",
         garbled,
         {"--salvage", "--list", "ARC.ZIP"},
         listHead + ListLine(5, "Stored", 5, Crc32Of("first"), "A.TXT") + ListTotals(5, "1 entry"),
         Passed(40, centralAt - 1),
         2,
         {},
         {"A.TXT"}},
        {"a test",
         garbled,
         {"--salvage", "-t", "ARC.ZIP"},
         "Testing: A.TXT ... OK\r\nNo errors in 1 entry of ARC.ZIP.\r\n",
         Passed(40, centralAt - 1),
         2,
         {},
         {}},
        {"nothing but junk: nothing is written",
         junk,
         {"--salvage", "ARC.ZIP"},
         unzekBanner,
         Passed(0, 199),
         2,
         {},
         {"A.TXT"}},
        {"nothing but junk, in a test",
         junk,
         {"--salvage", "--test", "ARC.ZIP"},
         "No errors in 0 entries of ARC.ZIP.\r\n",
         Passed(0, 199),
         2,
         {},
         {}},
        {"an empty archive holds no damage",
         "",
         {"--salvage", "ARC.ZIP"},
         unzekBanner,
         "",
         0,
         {},
         {}},
        {"without --salvage the walk stops at the damage",
         garbled,
         {"ARC.ZIP"},
         unzekBanner + "Extracting: A.TXT ... done\r\n" +
             Fatal("Missing or invalid local file header in ARC.ZIP"),
         "",
         128,
         {{"A.TXT", "first"}},
         {"B.TXT"}},
    });
}

// A pipe goes forward only: the search begins where the walk stopped, and there is no central
// directory to ask.
TEST(UnzekSalvage, AnArchiveGivenAsAPipeIsSalvagedReadingForward) {
    const std::string archive = ArchiveBuilder()
                                    .Stored("A.TXT", "first")
                                    .Stored("B.TXT", "second")
                                    .Stored("C.TXT", "third")
                                    .Bytes();
    const size_t bAt = 30 + 5 + 5;
    const size_t cAt = bAt + 30 + 5 + 6;
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.PathOf("FIFO.ZIP").c_str(), 0600), 0);
    RunResult run;
    {
        FifoWriter writer(dir.PathOf("FIFO.ZIP"), "MZ" + Garbled(archive, bAt, "XX"));
        run = RunProgram(unzekPath, {"--salvage", "FIFO.ZIP"}, "", dir.Path());
    }
    EXPECT_EQ(run.output, Extracted({"A.TXT", "C.TXT"}));
    EXPECT_EQ(run.errors,
              "unzek: FIFO.ZIP: bytes 0 to 1 hold no entry; passed over\n"
              "unzek: FIFO.ZIP: bytes " +
                  std::to_string(bAt + 2) + " to " + std::to_string(cAt + 1) +
                  " hold no entry; passed over\n");
    EXPECT_EQ(run.exitCode, 2);
    ExpectFiles(dir, {{"A.TXT", "first"}, {"C.TXT", "third"}}, {"B.TXT"});
}
