// Archive bytes for a test in a few readable lines: local headers with names, data, the
// central directory and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

uint32_t Crc32Of(std::string_view data);
// A CRC-32 as the programs show it: eight upper-case hexadecimal digits and "h".
std::string CrcText(uint32_t value);

// Little-endian fields of archive bytes, for reading back what a program wrote.
uint16_t Get16(const std::string& bytes, size_t at);
uint32_t Get32(const std::string& bytes, size_t at);

struct EntrySpec {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    std::string data;  // the compressed bytes as they stand in the archive
    uint32_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint16_t modTime = 0;             // DOS packed; 00:00:00
    uint16_t modDate = (1 << 5) | 1;  // DOS packed; 1980-01-01
    std::string extra;
    int64_t compressedSize = -1;  // -1: the size of data
};

// An entry of `method` and `flags` whose compressed bytes are `data`, with the size and
// CRC-32 of `content`, what it holds once decoded.
EntrySpec EntryOf(const std::string& name, uint16_t method, uint16_t flags, const std::string& data,
                  const std::string& content);

class ArchiveBuilder {
public:
    // A stored entry of `content`, with the right sizes and CRC-32.
    ArchiveBuilder& Stored(std::string_view name, std::string_view content);
    ArchiveBuilder& Entry(const EntrySpec& spec);
    ArchiveBuilder& Raw(std::string_view bytes);  // appended as it is, where it stands
    ArchiveBuilder& WithoutCentralDirectory();
    ArchiveBuilder& Comment(std::string_view text);  // after the end record, its length in it
    std::string Bytes() const;

private:
    struct Placed {
        EntrySpec spec;
        uint32_t offset;
    };
    std::string entries_;
    std::vector<Placed> placed_;
    bool central_ = true;
    std::string comment_;
};

// Bit fields low bit first, as the compressed methods pack them.
class BitWriter {
public:
    void Put(uint32_t value, unsigned width);
    std::string Bytes() const;  // the last byte padded with zero bits

private:
    std::string bytes_;
    uint32_t pending_ = 0;
    unsigned pendingCount_ = 0;
};
