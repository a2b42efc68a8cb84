// An entry ends with its data: once the archive has ended, nothing more is read, and no
// method writes a byte that the data did not produce.
#include <gtest/gtest.h>

#include <climits>

#include "extractor/archive_reader.h"
#include "extractor/decode/entry_io.h"
#include "extractor/decode/method_table.h"
#include "extractor/extract_entry.h"
#include "extractor/stops.h"
#include "platform/test_hooks.h"
#include "support/extractor_fixture.h"

// A header that claims 2^31 - 1 bytes of both sizes and has no data at all: the fill that
// found the end is the last read, and the file stays empty, for every method and variant.
TEST_F(ExtractorTest, NothingIsReadOrWrittenAfterTheArchiveEnds) {
    struct Method {
        uint16_t method, flags;
    };
    const Method methods[] = {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {6, 0}, {6, 2}, {6, 4}, {6, 6}};
    for (const Method& m : methods) {
        SCOPED_TRACE(testing::Message() << "method " << m.method << " flags " << m.flags);
        StartEntry({m.method, "", INT32_MAX, m.flags, 0});
        currentEntry.compressedSize = INT32_MAX;
        ASSERT_TRUE(archiveReader.archiveAtEnd);
        const MethodRow* method = FindMethod(m.method);
        ASSERT_NE(method, nullptr);
        ASSERT_TRUE(method->allocTables());
        uint64_t readsBefore = FileReadsMade();
        ExtractEntry(*method);
        EXPECT_EQ(FileReadsMade(), readsBefore);
        EXPECT_EQ(Output(), "");
        EXPECT_TRUE(entryCounters.dataCutShort);
        EXPECT_TRUE(extractorStatus.entryFailed);
        method->freeTables();
    }
}
