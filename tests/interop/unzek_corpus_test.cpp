// unzek over the archives of the era in the corpus: every entry whose content the manifests
// know extracts to that content, byte for byte, with no CRC warning; and a salvage of each
// with a header garbled passes over that entry alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/code_page_text.h"
#include "support/run_program.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string unzekPath = UNZEK_PATH;
const std::string corpusDir = CORPUS_DIR;

// One manifest row: the entry as its local header has it, and its content's SHA-256.
struct ManifestRow {
    std::string archive;  // relative to the corpus folder
    std::string entry;    // the stored name, unescaped: raw bytes
    int method = 0;
    uint64_t uncompressedSize = 0;
    std::string sha256;  // "-" when no decoder produced the content
};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// Names stand in the manifest with "\\" for a backslash and "\xNN" for bytes that are not
// printable ASCII.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<ManifestRow> ReadManifest(const std::string& path) {
    std::vector<ManifestRow> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header = SplitTabs(line);
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < header.size(); ++i) {
        column[header[i]] = i;
    }
    while (std::getline(in, line)) {
        std::vector<std::string> f = SplitTabs(line);
        if (f.size() < header.size()) {
            continue;
        }
        rows.push_back({f[column["archive"]], Unescape(f[column["entry"]]),
                        std::stoi(f[column["method"]]), std::stoull(f[column["uncompressed_size"]]),
                        f[column["sha256"]]});
    }
    return rows;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How unzek shows a name on the console: control bytes as "?", the others in code page 437.
std::string Shown(const std::string& name) {
    return ShownName(name);
}

}  // namespace

TEST(UnzekCorpus, EveryEntryExtractsToItsManifestContent) {
    if (!fs::is_directory(corpusDir) || !fs::exists(fs::path(corpusDir) / "MANIFEST.tsv")) {
        GTEST_SKIP() << "no corpus of era archives at " << corpusDir
                     << " (set ZEK_CORPUS_DIR to the folder that holds MANIFEST.tsv)";
    }
    std::map<std::string, std::vector<ManifestRow>> byArchive;
    std::set<std::pair<std::string, std::string>> seen;
    for (const char* manifest : {"MANIFEST.tsv", "pk101/MANIFEST.tsv"}) {
        fs::path path = fs::path(corpusDir) / manifest;
        if (!fs::exists(path)) {
            continue;
        }
        for (ManifestRow& row : ReadManifest(path.string())) {
            if (seen.insert({row.archive, row.entry}).second) {
                byArchive[row.archive].push_back(row);
            }
        }
    }
    ASSERT_FALSE(byArchive.empty());
    size_t checked = 0;
    for (const auto& [archive, rows] : byArchive) {
        SCOPED_TRACE(archive);
        TempDir dir;
        fs::copy_file(fs::path(corpusDir) / archive, dir.PathOf("ARCHIVE.ZIP"));
        // unzek makes no folders. A name with "/" is a name of the current folder to it, so
        // *.* selects it; one with "\\" is selected only through a filespec with that folder.
        std::vector<std::string> args = {"ARCHIVE.ZIP", "*.*"};
        bool skipsSome = false;
        for (const ManifestRow& row : rows) {
            size_t slash = row.entry.find_last_of("/\\");
            if (slash != std::string::npos) {
                std::string folder = row.entry.substr(0, slash);
                dir.MakeDir(Utf8Of(folder));
                if (row.entry[slash] == '\\') {
                    std::string spec = folder + "\\*.*";
                    if (std::find(args.begin(), args.end(), spec) == args.end()) {
                        args.push_back(spec);
                    }
                }
            }
            skipsSome = skipsSome || row.method > 6;
        }
        RunResult run = RunProgram(unzekPath, args, "", dir.Path());
        EXPECT_EQ(run.output.find("fails CRC check!"), std::string::npos) << run.output;
        EXPECT_EQ(run.exitCode, skipsSome ? 1 : 0) << run.output;
        // No real entry needs a bit past its data or ends short of its size.
        EXPECT_EQ(run.errors, "");
        for (const ManifestRow& row : rows) {
            SCOPED_TRACE(Shown(row.entry));
            std::string name = Shown(row.entry);
            if (row.method > 6) {
                // Tokenized and deflated entries are passed over.
                EXPECT_NE(run.output.find("Unknown compression method used on " + name +
                                          "\r\nSkipping " + name + " ...\r\n"),
                          std::string::npos)
                    << run.output;
                continue;
            }
            EXPECT_NE(run.output.find("Extracting: " + name + " ... done\r\n"), std::string::npos)
                << run.output;
            if (row.sha256 == "-") {
                continue;
            }
            // On disk the name is the UTF-8 of its characters in code page 437.
            fs::path file = fs::path(dir.Path()) / Utf8Of(row.entry);
            ASSERT_TRUE(fs::exists(file));
            std::string content = ReadFile(file);
            EXPECT_EQ(content.size(), row.uncompressedSize);
            EXPECT_EQ(Sha256Hex(content), row.sha256);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// A salvage of each archive with its second local header garbled: the walk passes over that
// entry alone (from its header to the next), and every other entry of the first generation
// is tested intact.
TEST(UnzekCorpus, ASalvageWithTheSecondHeaderGarbledTestsEveryOtherEntryIntact) {
    if (!fs::is_directory(corpusDir) || !fs::exists(fs::path(corpusDir) / "MANIFEST.tsv")) {
        GTEST_SKIP() << "no corpus of era archives at " << corpusDir
                     << " (set ZEK_CORPUS_DIR to the folder that holds MANIFEST.tsv)";
    }
    std::set<std::string> archives;
    for (const char* manifest : {"MANIFEST.tsv", "pk101/MANIFEST.tsv"}) {
        fs::path path = fs::path(corpusDir) / manifest;
        if (fs::exists(path)) {
            for (const ManifestRow& row : ReadManifest(path.string())) {
                archives.insert(row.archive);
            }
        }
    }
    size_t salvaged = 0;
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        std::string bytes = ReadFile(fs::path(corpusDir) / archive);
        // The entries by their chain of local headers: header offset, name, method.
        struct Local {
            size_t at;
            std::string name;
            uint16_t method;
        };
        std::vector<Local> locals;
        auto field = [&](size_t at, int width) {
            uint32_t value = 0;
            for (int i = width; i-- > 0;) {
                value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
            }
            return value;
        };
        size_t at = 0;
        while (at + 30 <= bytes.size() && bytes.compare(at, 4, "PK\x03\x04") == 0) {
            size_t nameLength = field(at + 26, 2);
            locals.push_back(
                {at, bytes.substr(at + 30, nameLength), static_cast<uint16_t>(field(at + 8, 2))});
            at += 30 + nameLength + field(at + 28, 2) + field(at + 18, 4);
        }
        if (locals.size() < 2) {
            continue;
        }
        size_t next = locals.size() > 2 ? locals[2].at : at;
        bytes.replace(locals[1].at, 2, "XX");
        TempDir dir;
        dir.Write("ARCHIVE.ZIP", bytes);
        RunResult run =
            RunProgram(unzekPath, {"--salvage", "--test", "ARCHIVE.ZIP"}, "", dir.Path());
        EXPECT_EQ(run.errors, "unzek: ARCHIVE.ZIP: bytes " + std::to_string(locals[1].at) + " to " +
                                  std::to_string(next - 1) + " hold no entry; passed over\n");
        EXPECT_EQ(run.exitCode, 2);
        for (size_t i = 0; i < locals.size(); ++i) {
            std::string line = "Testing: " + Shown(locals[i].name) + " ...";
            if (i == 1) {
                EXPECT_EQ(run.output.find(line), std::string::npos) << run.output;
            } else if (locals[i].method <= 6) {
                EXPECT_NE(run.output.find(line + " OK\r\n"), std::string::npos) << run.output;
            }
        }
        ++salvaged;
    }
    EXPECT_GT(salvaged, 0u);
}

// The one name of the corpus beyond ASCII, E2h A5h E1h E2h, is Russian for "test" in code page
// 866: under --charset 866 it is extracted, listed and tested as тест.txt.
TEST(UnzekCorpus, ACyrillicNameIsItselfUnderItsCodePage) {
    const fs::path archive = fs::path(corpusDir) / "more/sharpcompress/Zip.implode.zip";
    if (!fs::exists(archive)) {
        GTEST_SKIP() << "no corpus archive at " << archive.string();
    }
    TempDir dir;
    fs::copy_file(archive, dir.PathOf("ARCHIVE.ZIP"));
    RunResult run =
        RunProgram(unzekPath, {"--charset", "866", "ARCHIVE.ZIP", "*.txt"}, "", dir.Path());
    EXPECT_NE(run.output.find("Extracting: тест.txt ... done\r\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256Hex(dir.Read("тест.txt")),
              "4d581d93d369f6e1c9b295ff38d82dabd577f927dfaf0c35818c015c85e322d9");
    RunResult list =
        RunProgram(unzekPath, {"--charset", "IBM866", "-l", "ARCHIVE.ZIP"}, "", dir.Path());
    EXPECT_NE(list.output.find("  тест.txt\r\n"), std::string::npos) << list.output;
    RunResult test =
        RunProgram(unzekPath, {"--charset", "CP866", "-t", "ARCHIVE.ZIP"}, "", dir.Path());
    EXPECT_NE(test.output.find("Testing: тест.txt ... OK\r\n"), std::string::npos) << test.output;
}
