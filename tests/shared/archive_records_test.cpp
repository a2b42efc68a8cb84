// The archive records, little-endian, field by field.
#include "shared/archive_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Length comes from the string's iterators, not from a terminator, so zero bytes inside the text
// are kept. A literal holding \x00 must therefore reach here as a std::string built with an
// explicit length. A char such as \xEF converts modulo 256 to 0xEF even where char is signed.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The fields hold different values, so two fields swapped in the layout show up as a mismatch, and
// unequal bytes within a field expose a wrong byte order: 0x0A0B must come out as 0B 0A. The
// values must stay in step with sampleBody. The signature is not set here.
LocalFileHeader SampleLocal() {
    LocalFileHeader header;
    header.versionNeeded = 0x0A0B;
    header.flags = 0x0C0D;
    header.method = 0x0001;
    header.modTime = 0x1234;
    header.modDate = 0x5678;
    header.crc32 = 0x89ABCDEFu;
    header.compressedSize = 0x01020304u;
    header.uncompressedSize = 0xF1F2F3F4u;
    header.nameLength = 0x0012;
    header.extraLength = 0x0100;
    return header;
}

// The 26 bytes of the sample after the signature.
const std::string sampleBody(
    "\x0B\x0A"
    "\x0D\x0C"
    "\x01\x00"
    "\x34\x12"
    "\x78\x56"
    "\xEF\xCD\xAB\x89"
    "\x04\x03\x02\x01"
    "\xF4\xF3\xF2\xF1"
    "\x12\x00"
    "\x00\x01",
    26);

}  // namespace

TEST(ArchiveRecords, EncodesTheLocalHeader) {
    std::vector<uint8_t> bytes(localHeaderSize);
    EncodeLocalHeader(SampleLocal(), bytes.data());
    // Comparing vectors also compares their sizes, so localHeaderSize has to be 4 + 26 = 30. The
    // signature literal has no zero byte and needs no explicit length.
    EXPECT_EQ(bytes, Bytes("PK\x03\x04" + sampleBody));
}

TEST(ArchiveRecords, DecodesTheLocalHeader) {
    std::vector<uint8_t> bytes = Bytes("PK\x03\x04" + sampleBody);
    LocalFileHeader header;
    DecodeLocalHeader(bytes.data(), header);
    const LocalFileHeader expected = SampleLocal();
    EXPECT_EQ(header.signature, localHeaderSignature);
    EXPECT_EQ(header.versionNeeded, expected.versionNeeded);
    EXPECT_EQ(header.flags, expected.flags);
    EXPECT_EQ(header.method, expected.method);
    EXPECT_EQ(header.modTime, expected.modTime);
    EXPECT_EQ(header.modDate, expected.modDate);
    EXPECT_EQ(header.crc32, expected.crc32);
    EXPECT_EQ(header.compressedSize, expected.compressedSize);
    EXPECT_EQ(header.uncompressedSize, expected.uncompressedSize);
    EXPECT_EQ(header.nameLength, expected.nameLength);
    EXPECT_EQ(header.extraLength, expected.extraLength);

    LocalFileHeader body;
    // The body decoder starts behind the 4 signature bytes, at versionNeeded. The two fields
    // checked lie at offsets 10 and 24 of the body, so a start that is off by some bytes would
    // misread them.
    DecodeLocalHeaderBody(bytes.data() + 4, body);
    EXPECT_EQ(body.crc32, expected.crc32);
    EXPECT_EQ(body.extraLength, expected.extraLength);
}

TEST(ArchiveRecords, CentralHeaderRepeatsTheLocalFields) {
    const LocalFileHeader local = SampleLocal();
    CentralFileHeader central;
    central.versionMadeBy = 0x0014;
    central.versionNeeded = local.versionNeeded;
    central.flags = local.flags;
    central.method = local.method;
    central.modTime = local.modTime;
    central.modDate = local.modDate;
    central.crc32 = local.crc32;
    central.compressedSize = local.compressedSize;
    central.uncompressedSize = local.uncompressedSize;
    central.nameLength = local.nameLength;
    central.extraLength = local.extraLength;
    central.commentLength = 0x2122;
    central.diskNumberStart = 0x2324;
    central.internalAttributes = 0x2526;
    central.externalAttributes = 0x00000020u;
    central.localHeaderOffset = 0x31323334u;
    std::vector<uint8_t> bytes(centralHeaderSize);
    EncodeCentralHeader(central, bytes.data());
    // 6 bytes of signature and versionMadeBy, the 26 shared bytes, then 14 of central fields: 46
    // in all, which centralHeaderSize must equal. The explicit lengths 6 and 14 keep the zero
    // bytes, where a plain literal would end at the first one.
    EXPECT_EQ(bytes,
              Bytes(std::string("PK\x01\x02\x14\x00", 6) + sampleBody +
                    std::string("\x22\x21\x24\x23\x26\x25\x20\x00\x00\x00\x34\x33\x32\x31", 14)));
}

TEST(ArchiveRecords, EncodesTheEndRecord) {
    EndOfCentralDir record;
    record.diskNumber = 0x0102;
    record.centralDirDisk = 0x0304;
    // The two entry counts differ so that an exchange of them is noticed.
    record.entriesOnDisk = 0x0005;
    record.entriesTotal = 0x0006;
    record.centralDirSize = 0x0A0B0C0Du;
    record.centralDirOffset = 0x11121314u;
    record.commentLength = 0;
    std::vector<uint8_t> bytes(endOfCentralDirSize);
    EncodeEndOfCentralDir(record, bytes.data());
    // The length 22 is the whole record: 4 of signature, four 2-byte fields, two 4-byte fields and
    // the 2-byte comment length.
    EXPECT_EQ(bytes, Bytes(std::string("PK\x05\x06"
                                       "\x02\x01"
                                       "\x04\x03"
                                       "\x05\x00"
                                       "\x06\x00"
                                       "\x0D\x0C\x0B\x0A"
                                       "\x14\x13\x12\x11"
                                       "\x00\x00",
                                       22)));
}

// The central header that zekpak writes for an entry: the local header's fields, made by the
// version the entry needs, no extra field, the archive attribute, and the local offset.
TEST(ArchiveRecords, CentralHeaderOfALocalHeader) {
    std::vector<uint8_t> bytes(centralHeaderSize);
    EncodeCentralHeader(CentralHeaderOf(SampleLocal(), 0x31323334u), bytes.data());
    // The first 24 bytes run through nameLength; the last two, the sample's extraLength of 0x0100,
    // are replaced by zero.
    std::string body = sampleBody.substr(0, 24) + std::string("\x00\x00", 2);  // no extra field
    EXPECT_EQ(bytes,
              Bytes(std::string("PK\x01\x02\x0B\x0A", 6) + body +
                    std::string("\x00\x00\x00\x00\x00\x00\x20\x00\x00\x00\x34\x33\x32\x31", 14)));
}

// What a record's bytes decode to is what encoding it gave them, field for field.
TEST(ArchiveRecords, DecodingTheCentralRecordsGivesBackTheirFields) {
    CentralFileHeader central = CentralHeaderOf(SampleLocal(), 0x31323334u);
    // These fields would otherwise be zero or nearly so; distinct non-zero bytes make a field lost
    // in decoding visible.
    central.extraLength = 0x4142;
    central.commentLength = 0x2122;
    central.diskNumberStart = 0x2324;
    central.internalAttributes = 0x2526;
    central.externalAttributes = 0x51525354u;
    std::vector<uint8_t> bytes(centralHeaderSize);
    EncodeCentralHeader(central, bytes.data());
    CentralFileHeader decoded;
    // Zeroed first, so a signature found here afterwards can only have come from the decoder.
    decoded.signature = {};
    DecodeCentralHeader(bytes.data(), decoded);
    std::vector<uint8_t> again(centralHeaderSize);
    EncodeCentralHeader(decoded, again.data());
    // One comparison covers all the fields, but a field the encoder left out would be missing from
    // both buffers alike. The checks against literal numbers below do not depend on that.
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(decoded.localHeaderOffset, 0x31323334u);
    EXPECT_EQ(decoded.externalAttributes, 0x51525354u);

    EndOfCentralDir end;
    end.diskNumber = 0x0102;
    end.centralDirDisk = 0x0304;
    end.entriesOnDisk = 0x0506;
    end.entriesTotal = 0x0708;
    end.centralDirSize = 0x0A0B0C0Du;
    end.centralDirOffset = 0x11121314u;
    // Only the number is stored: no comment text follows, and the buffer stays at
    // endOfCentralDirSize bytes.
    end.commentLength = 0x1516;
    std::vector<uint8_t> endBytes(endOfCentralDirSize);
    EncodeEndOfCentralDir(end, endBytes.data());
    EndOfCentralDir decodedEnd;
    decodedEnd.signature = {};
    DecodeEndOfCentralDir(endBytes.data(), decodedEnd);
    std::vector<uint8_t> endAgain(endOfCentralDirSize);
    EncodeEndOfCentralDir(decodedEnd, endAgain.data());
    EXPECT_EQ(endAgain, endBytes);
    EXPECT_EQ(decodedEnd.centralDirOffset, 0x11121314u);
    EXPECT_EQ(decodedEnd.commentLength, 0x1516);
}
