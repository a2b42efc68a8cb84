// Archive and bit-stream bytes for tests.
#include "support/archive_builder.h"

namespace {

// Low byte first, and bits above the sixteenth are dropped: 12345h is written as 45h 23h.
void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so 11223344h becomes 44h 33h 22h 11h.
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

// Reads from the highest byte, at + 3, down to at, shifting the earlier ones up. A field that runs
// past the end of bytes throws std::out_of_range.
uint32_t Get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) {
        // Without the cast to unsigned, a byte of 80h or more could be sign-extended and spoil the
        // bits above it.
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    }
    return value;
}
uint16_t Get16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

// The CRC-32 of ZIP, one bit at a time with no table: the register starts as all ones and is
// inverted at the end, so empty data gives 0 and "123456789" gives CBF43926h.
uint32_t Crc32Of(std::string_view data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// The method stays 0 and compressedSize stays -1, so Entry writes the length of content for both
// sizes.
ArchiveBuilder& ArchiveBuilder::Stored(std::string_view name, std::string_view content) {
    EntrySpec spec;
    spec.name = name;
    spec.data = content;
    spec.uncompressedSize = static_cast<uint32_t>(content.size());
    spec.crc32 = Crc32Of(content);
    return Entry(spec);
}

ArchiveBuilder& ArchiveBuilder::Entry(const EntrySpec& spec) {
    // Taken before the header is appended, so it is where this entry's signature will stand, after
    // any earlier Raw bytes.
    uint32_t offset = static_cast<uint32_t>(entries_.size());
    // A size of 0 or more is written as given even when data has another length, which lets a test
    // build a header that disagrees with its data.
    uint32_t compressed = spec.compressedSize < 0 ? static_cast<uint32_t>(spec.data.size())
                                                  : static_cast<uint32_t>(spec.compressedSize);
    entries_ += "PK\x03\x04";
    Put16(entries_, 10);
    Put16(entries_, spec.flags);
    Put16(entries_, spec.method);
    Put16(entries_, spec.modTime);
    Put16(entries_, spec.modDate);
    Put32(entries_, spec.crc32);
    Put32(entries_, compressed);
    Put32(entries_, spec.uncompressedSize);
    Put16(entries_, static_cast<uint32_t>(spec.name.size()));
    Put16(entries_, static_cast<uint32_t>(spec.extra.size()));
    entries_ += spec.name;
    entries_ += spec.extra;
    entries_ += spec.data;
    // The copy of the spec lets Bytes repeat the same fields in the central directory.
    placed_.push_back({spec, offset});
    return *this;
}

// These bytes get no central directory record, but they move the offsets of the entries added
// after them.
ArchiveBuilder& ArchiveBuilder::Raw(std::string_view bytes) {
    entries_ += bytes;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::WithoutCentralDirectory() {
    central_ = false;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Comment(std::string_view text) {
    comment_ = text;
    return *this;
}

// Works on a copy of entries_, so the builder is unchanged and can take more entries before
// another call.
std::string ArchiveBuilder::Bytes() const {
    std::string out = entries_;
    if (!central_) {
        return out;
    }
    uint32_t centralStart = static_cast<uint32_t>(out.size());
    for (const Placed& p : placed_) {
        const EntrySpec& spec = p.spec;
        uint32_t compressed = spec.compressedSize < 0 ? static_cast<uint32_t>(spec.data.size())
                                                      : static_cast<uint32_t>(spec.compressedSize);
        out += "PK\x01\x02";
        Put16(out, 10);
        Put16(out, 10);
        Put16(out, spec.flags);
        Put16(out, spec.method);
        Put16(out, spec.modTime);
        Put16(out, spec.modDate);
        Put32(out, spec.crc32);
        Put32(out, compressed);
        Put32(out, spec.uncompressedSize);
        Put16(out, static_cast<uint32_t>(spec.name.size()));
        // The central record declares no extra field, even when the local header carries
        // spec.extra.
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0x20);
        Put32(out, p.offset);
        out += spec.name;
    }
    // Measured before the end record is begun, so it covers the central records alone.
    uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
    out += "PK\x05\x06";
    Put16(out, 0);
    Put16(out, 0);
    // The entry count is written twice, for this disk and for the whole archive.
    Put16(out, static_cast<uint32_t>(placed_.size()));
    Put16(out, static_cast<uint32_t>(placed_.size()));
    Put32(out, centralSize);
    Put32(out, centralStart);
    Put16(out, static_cast<uint32_t>(comment_.size()));
    out += comment_;
    return out;
}

// Bits fill each byte from its lowest position: Put(5, 3) and then Put(3, 2) leave 1Dh pending.
// The width must not exceed 32, the bits that value has.
void BitWriter::Put(uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        pending_ |= ((value >> i) & 1u) << pendingCount_;
        if (++pendingCount_ == 8) {
            bytes_.push_back(static_cast<char>(pending_));
            pending_ = 0;
            pendingCount_ = 0;
        }
    }
}

// The unfinished byte goes only into the copy, so later Put calls still continue it.
std::string BitWriter::Bytes() const {
    std::string out = bytes_;
    if (pendingCount_ > 0) {
        out.push_back(static_cast<char>(pending_));
    }
    return out;
}

EntrySpec EntryOf(const std::string& name, uint16_t method, uint16_t flags, const std::string& data,
                  const std::string& content) {
    EntrySpec spec;
    spec.name = name;
    spec.method = method;
    spec.flags = flags;
    spec.data = data;
    // Size and checksum come from the decoded content, while the compressed size follows from
    // data.
    spec.uncompressedSize = static_cast<uint32_t>(content.size());
    spec.crc32 = Crc32Of(content);
    return spec;
}

std::string CrcText(uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Starts at the top four bits and keeps leading zeros: 1Fh gives "0000001Fh".
    for (int shift = 28; shift >= 0; shift -= 4) {
        text.push_back(digits[(value >> shift) & 0xFu]);
    }
    return text + "h";
}
