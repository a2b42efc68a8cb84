// The compression methods unzek decodes, one row each: the codes it covers, the tables its
// decoder needs (obtained before the output file is created, released once the data are
// decoded), the line shown when they cannot be had, and the decoder. A code that no row
// covers is an unknown method.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "extractor/decode/imploded_readings.h"
#include "extractor/decode/stored_copy.h"
#include "extractor/decode/unimplode.h"
#include "extractor/decode/unreduce.h"
#include "extractor/decode/unshrink.h"
#include "shared/archive_records.h"

struct MethodRow {
    uint16_t firstCode = 0;
    uint16_t lastCode = 0;
    std::string_view noMemoryLine;  // empty for a method without tables
    bool (*allocTables)() = nullptr;
    void (*freeTables)() = nullptr;
    void (*decode)() = nullptr;  // the current entry, its tables held and its data started
};

constexpr std::array<MethodRow, 4> methodRows = {{
    {methodStored, methodStored, {}, [] { return true; }, [] {}, CopyStored},
    {methodShrunk, methodShrunk, "Not enough memory available to unshrink!", AllocUnshrinkTables,
     FreeUnshrinkTables, Unshrink},
    // Compression factor 1 to 4; the decoder takes it from the method.
    {methodReducedFirst, methodReducedLast, "Not enough memory available to unreduce!",
     AllocUnreduceTables, FreeUnreduceTables, Unreduce},
    {methodImploded, methodImploded, "Not enough memory available to unimplode!",
     AllocUnimplodeTables, FreeUnimplodeTables, Unimplode},
}};

// The row that covers `method`, or nullptr for an unknown method.
constexpr const MethodRow* FindMethod(uint16_t method) {
    for (const MethodRow& row : methodRows) {
        if (method >= row.firstCode && method <= row.lastCode) {
            return &row;
        }
    }
    return nullptr;
}
