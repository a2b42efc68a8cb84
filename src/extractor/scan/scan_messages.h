// The messages of a scan's worker processes: what a worker found, one message at a time, each
// a kind (one byte) and its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/workers.h"

enum class ScanMessageKind : uint8_t {
    fileBegins = 'P',     // the next file of the job is begun; what follows is of it
    archiveBegins = 'A',  // depth, the archive's path, its record so far (JSON; empty in text)
    entryBegins = 'B',    // its name (UTF-8), its record without a verdict (JSON; empty in
                          // text), sent before it is decoded
    entryEnds = 'E',      // its verdict, its whole record as a line (empty in text), the
                          // decoder's stop for bad data (empty: none)
    archiveEnds = 'F',    // its verdict, the stretches passed over, its record as a line
    stop = 'S',           // the message of a stop that ends the worker, just before its end
    nestedEnds = 'N',     // depth of the sender, and how the worker of an archive in an entry ended
    noArchive = 'X',      // the file is no archive
    unreadable = 'U',     // the file cannot be opened or read: why
};

// A message being made: its kind, then fields appended in order.
struct ScanMessage {
    std::string bytes;

    explicit ScanMessage(ScanMessageKind kind) : bytes(1, static_cast<char>(kind)) {}
    void PutByte(uint8_t value) { bytes.push_back(static_cast<char>(value)); }
    void PutNumber(int64_t value);        // 8 bytes, low byte first
    void PutText(std::string_view text);  // its length as a number, then its bytes
    void PutWorkerEnd(const WorkerEnd& end);
    void Send() const { SendMessage(bytes); }
};

// A message being read, field by field in the order they were put. A field past the end of
// the message reads as 0 or empty and sets `cut`.
struct ScanMessageReader {
    std::string_view rest;
    bool cut = false;

    ScanMessageKind Kind() { return static_cast<ScanMessageKind>(Byte()); }
    uint8_t Byte();
    int64_t Number();
    std::string_view Text();
    WorkerEnd ReadWorkerEnd();
};
