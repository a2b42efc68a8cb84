// The per-input reset and the single-entry run of unzek's fuzz targets.
#include "extractor_harness.h"

#include "extractor/archive_reader.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/test_hooks.h"
#include "extractor/unzek_driver.h"
#include "harness.h"
#include "platform/dos_memory.h"
#include "platform/program_end.h"
#include "platform/test_hooks.h"

namespace {

// Each 8192-byte I/O buffer is 8192 div 16 + 1 paragraphs.
constexpr uint16_t ioBufferParagraphs = 2 * (8192 / 16 + 1);

struct ExtractorHarness {
    int stopCode = 0;
};
// The code outlives an input: BeginExtractorInput leaves it alone and only the catch in
// ExtractOneEntry sets it, so it means something only after an outcome of programEnded.
ExtractorHarness extractorHarness;

}  // namespace

void BeginExtractorInput() {
    BeginFuzzInput();
    ResetExtractorState();
}

EntryOutcome ExtractOneEntry(uint16_t method, uint16_t flags, int32_t uncompressedSize,
                             const uint8_t* data, size_t size) {
    WriteWorkFile("ENTRY.ZEK", data, size);
    bool returned = false;
    try {
        extractorSettings.archiveName = "ENTRY.ZEK";
        AllocateIoBuffers();
        OpenArchive();
        CurrentEntry& entry = currentEntry;
        entry.versionNeeded = 10;
        entry.method = method;
        entry.flags = flags;
        entry.compressedSize = static_cast<int32_t>(size);
        entry.uncompressedSize = uncompressedSize;
        entry.crc32 = 0;
        entry.entryName = "OUT.BIN";
        entry.nameLength = entry.entryName.length;
        ProcessSelectedEntry();
        CloseArchive();
        // Set last, so that a stop at any step, even in CloseArchive, counts as programEnded.
        returned = true;
    } catch (const ProgramEnded& ended) {
        // A fatal stop on corrupt data is a correct outcome; only a crash is a finding.
        extractorHarness.stopCode = ended.exitCode;
    }
    if (!returned) {
        return EntryOutcome::programEnded;
    }
    // Reached only after a normal return: a stop may leave blocks held, which EndFuzzInput frees.
    CheckOnlyIoBuffersHeld();
    // The file's mere existence decides, so the folder must have been emptied by
    // BeginExtractorInput; an OUT.BIN from an earlier entry would pass for this one's.
    return WorkFileExists("OUT.BIN") ? EntryOutcome::decoded : EntryOutcome::notDecoded;
}

int LastStopCode() {
    return extractorHarness.stopCode;
}

void LimitTableMemory(uint8_t selector) {
    if ((selector & 0x80) != 0) {
        // The two buffers take 2 * (512 + 1) = 1026 paragraphs. Selector 0x84 gives (0x84 >> 2) &
        // 31 = 1, an arena of 1026 + 27 = 1053; 0xFF gives 31, so 1026 + 837 = 1863. Bits 0 and 1
        // play no part, which leaves them to the caller.
        SetArenaParagraphs(static_cast<uint16_t>(ioBufferParagraphs + 27 * ((selector >> 2) & 31)));
    }
}

void CheckOnlyIoBuffersHeld() {
    // The full size comes back first, since under a limit from LimitTableMemory the probe would be
    // refused even with no table held.
    SetArenaParagraphs(arenaParagraphs);
    uint8_t* probe = nullptr;
    // The probe asks for all the arena but the I/O buffers' share, so one more held block makes it
    // fail.
    FuzzCheck(AllocParagraphs(arenaParagraphs - ioBufferParagraphs, probe) == 0,
              "a block other than the I/O buffers is still held after a normal end");
    FreeParagraphs(probe);
}

EntryDecoding DecodeEntry(bool fast, uint16_t method, uint16_t flags, int32_t uncompressedSize,
                          const uint8_t* data, size_t size) {
    EntryDecoding decoding;
    BeginExtractorInput();
    UseFastPaths(fast);
    WatchProgress(&decoding.percentages);
    decoding.outcome = ExtractOneEntry(method, flags, uncompressedSize, data, size);
    if (decoding.outcome == EntryOutcome::programEnded) {
        decoding.stopCode = LastStopCode();
        decoding.stopMessage = std::string(extractorStatus.stopMessage.View());
    }
    // Read before EndFuzzInput leaves the temp folder. After a stop this is whatever was written
    // up to then.
    decoding.written = ReadWorkFile("OUT.BIN");
    decoding.outputCount = outputWriter.outputCount;
    // The watcher points into the local result, so it must be detached before the function
    // returns.
    WatchProgress(nullptr);
    EndFuzzInput();
    return decoding;
}

const char* FastAndExactDiffer(const EntryDecoding& fast, const EntryDecoding& exact) {
    if (fast.outcome != exact.outcome) {
        return "the fast and the exact path end differently";
    }
    if (fast.stopCode != exact.stopCode || fast.stopMessage != exact.stopMessage) {
        return "the fast and the exact path stop differently";
    }
    if (fast.written != exact.written) {
        return "the fast and the exact path write different bytes";
    }
    // After a stop the counts may differ; the bytes in the file have already been compared.
    if (fast.outcome != EntryOutcome::programEnded && fast.outputCount != exact.outputCount) {
        return "the fast and the exact path give different counts";
    }
    if (fast.percentages != exact.percentages) {
        return "the fast and the exact path show percentages at different points";
    }
    return nullptr;
}
