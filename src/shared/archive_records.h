// The three records of a first-generation ZIP archive, little-endian, read and written
// field by field. Bytes 6 to 31 of a central header repeat bytes 4 to 29 of the entry's local
// header.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<uint8_t, 4> localHeaderSignature = {0x50, 0x4B, 0x03, 0x04};
constexpr std::array<uint8_t, 4> centralHeaderSignature = {0x50, 0x4B, 0x01, 0x02};
constexpr std::array<uint8_t, 4> endOfCentralDirSignature = {0x50, 0x4B, 0x05, 0x06};

constexpr uint16_t localHeaderSize = 30;
constexpr uint16_t centralHeaderSize = 46;
constexpr uint16_t endOfCentralDirSize = 22;

constexpr uint16_t methodStored = 0;
constexpr uint16_t methodShrunk = 1;
constexpr uint16_t methodReducedFirst = 2;  // compression factor 1
constexpr uint16_t methodReducedLast = 5;   // compression factor 4
constexpr uint16_t methodImploded = 6;

// Bits of a header's flags. The two implode bits choose the variant of method 6.
constexpr uint16_t flagEncrypted = 0x0001;
constexpr uint16_t flagImplodeLargeWindow = 0x0002;  // an 8192-byte dictionary instead of 4096
constexpr uint16_t flagImplodeLiteralTree = 0x0004;  // three trees: literals are coded too
// Set by writers long after this generation: the name (and comment) is UTF-8, not DOS text.
constexpr uint16_t flagUtf8Name = 0x0800;

struct LocalFileHeader {
    std::array<uint8_t, 4> signature = localHeaderSignature;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;  // DOS packed
    uint16_t modDate = 0;  // DOS packed
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

struct CentralFileHeader {
    std::array<uint8_t, 4> signature = centralHeaderSignature;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
};

struct EndOfCentralDir {
    std::array<uint8_t, 4> signature = endOfCentralDirSignature;
    uint16_t diskNumber = 0;
    uint16_t centralDirDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entriesTotal = 0;
    uint32_t centralDirSize = 0;
    uint32_t centralDirOffset = 0;
    uint16_t commentLength = 0;
};

// Little-endian fields and signatures where they stand in a record's bytes.
uint16_t Get16(const uint8_t* at);
uint32_t Get32(const uint8_t* at);
bool SignatureIs(const uint8_t* bytes, const std::array<uint8_t, 4>& signature);

// The 26 bytes that follow a local header's signature.
void DecodeLocalHeaderBody(const uint8_t* bytes, LocalFileHeader& header);
void DecodeLocalHeader(const uint8_t* bytes, LocalFileHeader& header);      // all 30 bytes
void EncodeLocalHeader(const LocalFileHeader& header, uint8_t* bytes);      // 30 bytes
void DecodeCentralHeader(const uint8_t* bytes, CentralFileHeader& header);  // all 46 bytes
void EncodeCentralHeader(const CentralFileHeader& header, uint8_t* bytes);  // 46 bytes
void DecodeEndOfCentralDir(const uint8_t* bytes, EndOfCentralDir& record);  // all 22 bytes
void EncodeEndOfCentralDir(const EndOfCentralDir& record, uint8_t* bytes);  // 22 bytes

// The central header of the entry whose local header stands at `localHeaderOffset`: the
// local header's fields, made by the version that the entry needs, with no extra field,
// comment or internal attributes, on disk 0, with the archive attribute (20h) alone.
CentralFileHeader CentralHeaderOf(const LocalFileHeader& local, uint32_t localHeaderOffset);
