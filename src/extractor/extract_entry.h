// One selected entry: the overwrite question, the output file, the method over the entry's
// compressed bytes, the CRC-32 check, and the entry's date and time on the file.
#pragma once

#include <cstdint>

#include "extractor/decode/method_table.h"
#include "shared/text255.h"

// For a selected entry, with the read position on its first compressed byte; returns with
// it behind the entry's data.
void ProcessSelectedEntry();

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
