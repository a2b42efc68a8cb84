// One selected entry: the overwrite question, the output file, the method over the entry's
// compressed bytes, the CRC-32 check, and the entry's date and time on the file.
#pragma once

#include <cstdint>

#include "extractor/decode/method_table.h"
#include "shared/text255.h"

// For a selected entry, with the read position on its first compressed byte; returns with
// it behind the entry's data.
void ProcessSelectedEntry();

// What a tested entry came to, in the order a report of it weighs them: an entry that was not
// decoded says why; one whose data were cut short or ended before its size says that before
// what its CRC-32 then says.
enum class TestResult : uint8_t {
    intact,           // decoded whole, with its CRC-32
    crcMismatch,      // decoded whole, with another CRC-32
    dataCutShort,     // the archive ends inside its compressed data
    shortOutput,      // its data end before its size
    unknownMethod,    // not decoded: a method unzek does not have
    encrypted,        // not decoded
    stoppedOnDamage,  // its decoder stopped on its data, with extractorStatus.stopMessage
    noMemory,         // not decoded: its method's tables could not be had
};

// What the last selected entry came to.
struct EntryVerdict {
    bool decoded = false;  // its compressed data went through its method
    bool intact = false;   // and gave the whole entry, with its CRC-32
    int32_t unread = 0;    // of its compressed bytes, those the method did not take
    TestResult result = TestResult::intact;  // of a test
    uint32_t computedCrc = 0;                // of a test that decoded it whole
};
extern EntryVerdict entryVerdict;
// After a decoder stopped on the current entry's corrupt data, in a salvage: its tables are
// given back, the entry is not intact (on standard error for an extraction, on its line for a
// test), and its output file is closed, dated, with what was decoded. The read position stays
// where the decoder left it.
void EndStoppedEntry();

// A test of the archive: what became of the entries tested so far.
struct TestSummary {
    uint32_t tested = 0;
    uint32_t failed = 0;  // not intact, or not decoded at all
};
extern TestSummary testSummary;
// The same as ProcessSelectedEntry for a test: the entry is decoded and checked, and its line
// says how it fared ("OK", its CRC-32 values, why it was skipped); no file is made or touched.
void TestSelectedEntry();
// The summary line of a test.
void EndTest();
bool CreateOutputFile();  // false after ReportFileResult printed the failure
// Decodes the entry by `method`, the row of its method, whose tables are held (the caller
// gives them back), then checks the CRC-32 and whether the data held the whole entry.
void ExtractEntry(const MethodRow& method);
void CloseOutputFile();           // flush, the entry's date and time, close
Text255 HexText(uint32_t value);  // eight upper-case hex digits and "h"
