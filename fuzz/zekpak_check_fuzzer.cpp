// The decoders of zekpak's check of a new archive, on arbitrary bytes read back from a file:
// the low two bits of the first byte pick shrunk data (0), imploded data with flags 0 (1) or
// 6 (2), or a round trip (3); the next two bytes give the file's size (their low 14 bits,
// little-endian); the rest are the data. Whatever the data, a decoder reads only them and
// says yes or no; a yes means the size was met exactly. A round trip compresses the rest with
// zekpak's own compressor, and its check must give back those bytes and their CRC-32.
#include <cstddef>
#include <cstdint>
#include <string>

#include "creator/check/check_stream.h"
#include "creator/check/check_unimplode.h"
#include "creator/check/check_unshrink.h"
#include "creator/test_hooks.h"
#include "creator_harness.h"
#include "harness.h"
#include "platform/dos_files.h"
#include "shared/crc32.h"

namespace {

// The data in a file of their own, decoded as the check decodes an entry's data.
bool CheckData(uint8_t kind, const uint8_t* data, size_t size, uint32_t fileSize) {
    WriteWorkFile("DATA.BIN", data, size);
    FileHandle file = 0;
    FuzzCheck(OpenFile("DATA.BIN", openReadDenyNone, file) == 0, "the data's file opens");
    StartReadBack(file);
    CheckedBits bits = StartCheckedBits(0, static_cast<uint32_t>(size));
    StartCheckedOutput();
    std::string why;
    bool passed = kind == 0 ? CheckShrunkData(bits, fileSize, why)
                            : CheckImplodedData(bits, kind == 1 ? 0 : 6, fileSize, why);
    CloseFile(file);
    FuzzCheck(passed == why.empty(), "a decoder says why exactly when the data fail");
    FuzzCheck(checkedOutput.count <= fileSize || !passed,
              "data that pass give no more bytes than the file had");
    return passed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    uint8_t kind = data[0] & 3;
    uint32_t fileSize = data[1] | (data[2] & 0x3Fu) << 8;
    BeginFuzzInput();
    ResetCreatorState();
    if (kind < 3) {
        if (CheckData(kind, data + 3, size - 3, fileSize) && kind != 0) {
            FuzzCheck(checkedOutput.count == fileSize, "imploded data that pass fill the file");
        }
    } else {
        std::string stream = VoraviStream("ROUND.ZEK", data + 3, size - 3, /*inRuns=*/true);
        uint32_t crc = Crc32UpdateBlock(data + 3, size - 3, 0xFFFFFFFFu);
        bool passed = CheckData(0, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                static_cast<uint32_t>(size - 3));
        FuzzCheck(passed, "the check passes every stream of the compressor");
        FuzzCheck(checkedOutput.count == size - 3 && CheckedCrc() == ~crc,
                  "the check gives back the bytes that were compressed");
    }
    EndFuzzInput();
    return 0;
}
