// An archive as a reader that trusts nothing sees it: the end record at the end, less the
// comment it counts, the central directory it points to, and for each central header the
// local header at its offset, which must repeat it. For tests of what zekpak writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/run_program.h"

struct ZipEntry {
    std::string name;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t extraLength = 0;  // of the central header; the local one must equal it
    uint32_t externalAttributes = 0;
    uint32_t localOffset = 0;
};

struct ZipListing {
    bool valid = false;  // every record where the others say, the local headers repeating them
    std::vector<ZipEntry> entries;
    std::string comment;
};

inline ZipListing ReadZipListing(const std::string& archive) {
    ZipListing listing;
    if (archive.size() < 22) {
        return listing;
    }
    // The comment is what the end record's last field counts; nothing follows it.
    size_t end = std::string::npos;
    for (size_t at = archive.size() - 22 + 1; at-- > 0;) {
        if (archive.compare(at, 4, "PK\x05\x06") == 0 &&
            at + 22 + Get16(archive, at + 20) == archive.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        return listing;
    }
    listing.comment = archive.substr(end + 22);
    uint16_t count = Get16(archive, end + 10);
    size_t central = Get32(archive, end + 16);
    if (Get16(archive, end + 8) != count || central + Get32(archive, end + 12) != end) {
        return listing;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (central + 46 > end || archive.compare(central, 4, "PK\x01\x02") != 0) {
            return listing;
        }
        ZipEntry entry;
        entry.versionMadeBy = Get16(archive, central + 4);
        entry.versionNeeded = Get16(archive, central + 6);
        entry.flags = Get16(archive, central + 8);
        entry.method = Get16(archive, central + 10);
        entry.crc32 = Get32(archive, central + 16);
        entry.compressedSize = Get32(archive, central + 20);
        entry.uncompressedSize = Get32(archive, central + 24);
        uint16_t nameLength = Get16(archive, central + 28);
        entry.extraLength = Get16(archive, central + 30);
        entry.externalAttributes = Get32(archive, central + 38);
        entry.localOffset = Get32(archive, central + 42);
        entry.name = archive.substr(central + 46, nameLength);
        size_t local = entry.localOffset;
        if (local + 30 + nameLength > archive.size() ||
            archive.compare(local, 4, "PK\x03\x04") != 0 ||
            archive.compare(local + 4, 26, archive, central + 6, 26) != 0 ||
            archive.compare(local + 30, nameLength, entry.name) != 0) {
            return listing;
        }
        listing.entries.push_back(entry);
        central += size_t{46} + nameLength + entry.extraLength + Get16(archive, central + 32);
    }
    listing.valid = central == end;
    return listing;
}

// Info-ZIP's unzip -t and 7-Zip's 7zz t on an archive in `folder`: both must find it intact,
// without a warning.
inline void ExpectReadersAccept(const std::string& folder, const std::string& archive) {
    const std::string unzipPath = "/usr/bin/unzip";
    const std::string sevenZipPath = "/usr/bin/7zz";
    if (access(unzipPath.c_str(), X_OK) != 0 || access(sevenZipPath.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "unzip and 7zz (Debian package 7zip) are needed as oracles";
        return;
    }
    RunResult unzip = RunProgram(unzipPath, {"-t", archive}, "", folder);
    EXPECT_EQ(unzip.exitCode, 0) << archive << ": " << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
    EXPECT_EQ(unzip.output.find("warning"), std::string::npos) << unzip.output;
    RunResult sevenZip = RunProgram(sevenZipPath, {"t", archive}, "", folder);
    EXPECT_EQ(sevenZip.exitCode, 0) << archive << ": " << sevenZip.output;
    EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;
    EXPECT_EQ(sevenZip.output.find("WARNING"), std::string::npos) << sevenZip.output;
}
