// Field-by-field little-endian coding of the archive records.
#include "shared/archive_records.h"

#include <algorithm>
#include <cstddef>

// Turns the archive's three record types to and from raw bytes without ever overlaying a struct on
// them, so neither padding nor host byte order matters. Decoders read each field at a fixed offset
// through Get16 and Get32; encoders thread a cursor through PutSignature, Put16 and Put32, so
// there the order of the calls is the layout. No function checks a length or a signature: the
// caller supplies a buffer of the full record size and tests the signature with SignatureIs. Name,
// extra field and comment bytes lie outside these records; only their lengths are handled here.
uint16_t Get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// The bytes 50 4B 03 04 give 04034B50h.
uint32_t Get32(const uint8_t* at) {
    // Each byte is widened before its shift: a plain uint8_t promotes to signed int, and a top
    // byte of 80h or more shifted by 24 would not fit in it.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Reads four bytes at `bytes` whatever they hold, so at least four must remain there.
bool SignatureIs(const uint8_t* bytes, const std::array<uint8_t, 4>& signature) {
    return std::equal(signature.begin(), signature.end(), bytes);
}

namespace {

// Returns the position just after the field, which the encoders pass to the next Put call.
uint8_t* Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    return at + 2;
}

uint8_t* Put32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
    return at + 4;
}

uint8_t* PutSignature(uint8_t* at, const std::array<uint8_t, 4>& signature) {
    for (uint8_t b : signature) {
        *at++ = b;
    }
    return at;
}

}  // namespace

// Leaves header.signature as it was, for a caller that has already consumed those four bytes.
// Offsets here count from after the signature: crc32 at 10 is byte 14 of the whole record.
void DecodeLocalHeaderBody(const uint8_t* bytes, LocalFileHeader& header) {
    header.versionNeeded = Get16(bytes + 0);
    header.flags = Get16(bytes + 2);
    header.method = Get16(bytes + 4);
    header.modTime = Get16(bytes + 6);
    header.modDate = Get16(bytes + 8);
    header.crc32 = Get32(bytes + 10);
    header.compressedSize = Get32(bytes + 14);
    header.uncompressedSize = Get32(bytes + 18);
    header.nameLength = Get16(bytes + 22);
    header.extraLength = Get16(bytes + 24);
}

void DecodeLocalHeader(const uint8_t* bytes, LocalFileHeader& header) {
    for (size_t i = 0; i < 4; ++i) {
        header.signature[i] = bytes[i];
    }
    DecodeLocalHeaderBody(bytes + 4, header);
}

// The signature comes from the struct, so a default-constructed header already carries the right
// one. The widths add up to 4 + 5 x 2 + 3 x 4 + 2 x 2 = 30 bytes; reordering or resizing a field
// shifts all that follow.
void EncodeLocalHeader(const LocalFileHeader& header, uint8_t* bytes) {
    uint8_t* at = PutSignature(bytes, header.signature);
    at = Put16(at, header.versionNeeded);
    at = Put16(at, header.flags);
    at = Put16(at, header.method);
    at = Put16(at, header.modTime);
    at = Put16(at, header.modDate);
    at = Put32(at, header.crc32);
    at = Put32(at, header.compressedSize);
    at = Put32(at, header.uncompressedSize);
    at = Put16(at, header.nameLength);
    Put16(at, header.extraLength);
}

// versionMadeBy takes bytes 4 and 5, which puts the fields shared with the local header two bytes
// later than there: crc32 stands at 16, not 14.
void DecodeCentralHeader(const uint8_t* bytes, CentralFileHeader& header) {
    for (size_t i = 0; i < 4; ++i) {
        header.signature[i] = bytes[i];
    }
    header.versionMadeBy = Get16(bytes + 4);
    header.versionNeeded = Get16(bytes + 6);
    header.flags = Get16(bytes + 8);
    header.method = Get16(bytes + 10);
    header.modTime = Get16(bytes + 12);
    header.modDate = Get16(bytes + 14);
    header.crc32 = Get32(bytes + 16);
    header.compressedSize = Get32(bytes + 20);
    header.uncompressedSize = Get32(bytes + 24);
    header.nameLength = Get16(bytes + 28);
    header.extraLength = Get16(bytes + 30);
    header.commentLength = Get16(bytes + 32);
    header.diskNumberStart = Get16(bytes + 34);
    header.internalAttributes = Get16(bytes + 36);
    header.externalAttributes = Get32(bytes + 38);
    header.localHeaderOffset = Get32(bytes + 42);
}

// Must mirror the offsets of DecodeCentralHeader: 16 bytes up to crc32, 28 up to nameLength, 38 up
// to externalAttributes, 46 in all.
void EncodeCentralHeader(const CentralFileHeader& header, uint8_t* bytes) {
    uint8_t* at = PutSignature(bytes, header.signature);
    at = Put16(at, header.versionMadeBy);
    at = Put16(at, header.versionNeeded);
    at = Put16(at, header.flags);
    at = Put16(at, header.method);
    at = Put16(at, header.modTime);
    at = Put16(at, header.modDate);
    at = Put32(at, header.crc32);
    at = Put32(at, header.compressedSize);
    at = Put32(at, header.uncompressedSize);
    at = Put16(at, header.nameLength);
    at = Put16(at, header.extraLength);
    at = Put16(at, header.commentLength);
    at = Put16(at, header.diskNumberStart);
    at = Put16(at, header.internalAttributes);
    at = Put32(at, header.externalAttributes);
    Put32(at, header.localHeaderOffset);
}

// The comment's bytes, commentLength of them, are left to the caller.
void DecodeEndOfCentralDir(const uint8_t* bytes, EndOfCentralDir& record) {
    for (size_t i = 0; i < 4; ++i) {
        record.signature[i] = bytes[i];
    }
    record.diskNumber = Get16(bytes + 4);
    record.centralDirDisk = Get16(bytes + 6);
    record.entriesOnDisk = Get16(bytes + 8);
    record.entriesTotal = Get16(bytes + 10);
    record.centralDirSize = Get32(bytes + 12);
    record.centralDirOffset = Get32(bytes + 16);
    record.commentLength = Get16(bytes + 20);
}

void EncodeEndOfCentralDir(const EndOfCentralDir& record, uint8_t* bytes) {
    uint8_t* at = PutSignature(bytes, record.signature);
    at = Put16(at, record.diskNumber);
    at = Put16(at, record.centralDirDisk);
    at = Put16(at, record.entriesOnDisk);
    at = Put16(at, record.entriesTotal);
    at = Put32(at, record.centralDirSize);
    at = Put32(at, record.centralDirOffset);
    Put16(at, record.commentLength);
}

// Copies values as they stand at the call, so the local header's CRC and sizes must be final by
// then. Fields not assigned here keep their struct defaults: the central signature and zeros.
CentralFileHeader CentralHeaderOf(const LocalFileHeader& local, uint32_t localHeaderOffset) {
    CentralFileHeader central;
    central.versionMadeBy = local.versionNeeded;
    central.versionNeeded = local.versionNeeded;
    central.flags = local.flags;
    central.method = local.method;
    central.modTime = local.modTime;
    central.modDate = local.modDate;
    central.crc32 = local.crc32;
    central.compressedSize = local.compressedSize;
    central.uncompressedSize = local.uncompressedSize;
    // extraLength is not carried over with it: the local header's extra field does not reappear in
    // the central directory.
    central.nameLength = local.nameLength;
    central.externalAttributes = 0x20;
    central.localHeaderOffset = localHeaderOffset;
    return central;
}
