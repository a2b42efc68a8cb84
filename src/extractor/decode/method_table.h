// The compression methods unzek decodes, one row each: the codes it covers, the tables its
// decoder needs (obtained before the output file is created, released once the data are
// decoded), the line shown when they cannot be had, and the decoder. A code that no row
// covers is an unknown method.
#pragma once

#include <cstdint>
#include <string_view>

#include "extractor/decode/imploded_readings.h"
#include "extractor/decode/stored_copy.h"
#include "extractor/decode/unimplode.h"
#include "extractor/decode/unreduce.h"
#include "extractor/decode/unshrink.h"

struct StoredMethod {
    static constexpr uint16_t firstCode = 0;
    static constexpr uint16_t lastCode = 0;
    static constexpr std::string_view noMemoryLine{};
    static bool AllocTables() { return true; }
    static void FreeTables() {}
    static void Decode() { CopyStored(); }
};

struct ShrunkMethod {
    static constexpr uint16_t firstCode = 1;
    static constexpr uint16_t lastCode = 1;
    static constexpr std::string_view noMemoryLine = "Not enough memory available to unshrink!";
    static bool AllocTables() { return AllocUnshrinkTables(); }
    static void FreeTables() { FreeUnshrinkTables(); }
    static void Decode() { Unshrink(); }
};

// Compression factor 1 to 4; the decoder takes it from the method.
struct ReducedMethod {
    static constexpr uint16_t firstCode = 2;
    static constexpr uint16_t lastCode = 5;
    static constexpr std::string_view noMemoryLine = "Not enough memory available to unreduce!";
    static bool AllocTables() { return AllocUnreduceTables(); }
    static void FreeTables() { FreeUnreduceTables(); }
    static void Decode() { Unreduce(); }
};

struct ImplodedMethod {
    static constexpr uint16_t firstCode = 6;
    static constexpr uint16_t lastCode = 6;
    static constexpr std::string_view noMemoryLine = "Not enough memory available to unimplode!";
    static bool AllocTables() { return AllocUnimplodeTables(); }
    static void FreeTables() { FreeUnimplodeTables(); }
    static void Decode() { DecodeImploded(); }
};

template <typename... Rows, typename Step>
bool WithMethodRow(uint16_t method, Step& step) {
    return (
        (method >= Rows::firstCode && method <= Rows::lastCode ? (step(Rows{}), true) : false) ||
        ...);
}

// Calls `step` with the row that covers `method` and returns true; false for an unknown
// method.
template <typename Step>
bool WithMethod(uint16_t method, Step&& step) {
    return WithMethodRow<StoredMethod, ShrunkMethod, ReducedMethod, ImplodedMethod>(method, step);
}
