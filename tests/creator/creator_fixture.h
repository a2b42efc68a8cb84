// Drives zekpak's parts through the operations its driver calls, in a temp folder: the
// machine and every program-wide state are reset, the buffers and tables obtained and the
// archive OUT.ZEK created (under its temporary name until CloseArchiveFile). Also a plain reader of
// Voravi code streams, to check streams by their codes and to decode them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/creator_driver.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/shrink/voravi.h"
#include "creator/stops.h"
#include "creator/test_hooks.h"
#include "platform/test_hooks.h"
#include "support/temp_dir.h"

// The DOS machine and every program-wide record of zekpak back to their first state.
inline void ResetCreatorMachine() {
    ResetDosMachine();
    ResetCreatorState();
}

class CreatorTest : public testing::Test {
protected:
    CreatorTest() : chdir_(dir.Path()) { ResetCreatorMachine(); }
    ~CreatorTest() override { ResetCreatorMachine(); }

    // Buffers, tables and an empty OUT.ZEK, as the driver has them before the first entry.
    void StartArchive() {
        ResetCreatorMachine();
        creatorSettings.archiveName = "OUT.ZEK";
        AllocCreatorBuffers();
        AllocVoraviTables();
        CreateArchiveFile();
    }
    // One code stream for a fresh dictionary: every byte, then the end marker.
    void BeginStream() {
        StartArchive();
        ResetDictionary();
        voraviState.firstByte = true;
    }
    std::string EndStream() {
        VoraviByte(-1);
        return ArchiveBytes();
    }
    // What the open archive holds so far, read through its handle, whose position is kept:
    // until CloseArchiveFile it stands under a temporary name.
    std::string ArchiveBytes() {
        FileHandle file = archiveOutput.archiveFile;
        int32_t position = 0;
        EXPECT_EQ(GetFilePosition(file, position), 0);
        EXPECT_EQ(SeekFile(file, 0), 0);
        std::string bytes;
        uint8_t block[4096];
        uint16_t got = 0;
        while (ReadFile(file, block, sizeof block, got) == 0 && got > 0) {
            bytes.append(reinterpret_cast<const char*>(block), got);
        }
        EXPECT_EQ(SeekFile(file, position), 0);
        return bytes;
    }
    std::string Compress(std::string_view data) {
        BeginStream();
        for (char c : data) {
            VoraviByte(static_cast<uint8_t>(c));
        }
        return EndStream();
    }

    TempDir dir;

private:
    ScopedChdir chdir_;
};

// Bytes that never repeat in a short window: a linear congruential sequence.
inline std::string VariedBytes(size_t count, uint32_t seed) {
    std::string bytes;
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 23));
    }
    return bytes;
}

struct StreamCode {
    uint16_t code;
    uint8_t width;
    bool operator==(const StreamCode&) const = default;
};

// The codes of a stream with the width each was read in; 256,1 widens the codes after it.
inline std::vector<StreamCode> ReadCodes(std::string_view stream) {
    std::vector<StreamCode> codes;
    uint64_t totalBits = uint64_t{stream.size()} * 8;
    uint64_t at = 0;
    uint8_t width = 9;
    bool afterControl = false;
    while (at + width <= totalBits) {
        uint32_t value = 0;
        for (uint8_t i = 0; i < width; ++i, ++at) {
            uint32_t bit = (uint32_t{static_cast<uint8_t>(stream[at / 8])} >> (at % 8)) & 1u;
            value |= bit << i;
        }
        codes.push_back({static_cast<uint16_t>(value), width});
        if (afterControl && value == 1) {
            ++width;
        }
        afterControl = !afterControl && value == 256;
    }
    return codes;
}

// A decoder of Voravi streams written from the stream's rules alone: each new string is
// the previous code's string plus the first byte of the current one; 256,2 frees every
// code that is no other code's prefix, and freed codes come back lowest first.
inline std::string DecodeStream(std::string_view stream) {
    std::vector<int32_t> parent(8192, -1);
    std::vector<uint8_t> last(8192, 0);
    std::vector<uint32_t> children(8192, 0);
    std::vector<uint16_t> freeList;  // back() is handed out next
    for (uint16_t c = 8191; c >= 257; --c) {
        freeList.push_back(c);
    }
    for (uint16_t c = 0; c < 256; ++c) {
        last[c] = static_cast<uint8_t>(c);
    }
    auto stringOf = [&](int32_t code) {
        std::string text;
        for (; code >= 257; code = parent[static_cast<size_t>(code)]) {
            text.push_back(static_cast<char>(last[static_cast<size_t>(code)]));
        }
        text.push_back(static_cast<char>(code));
        return std::string(text.rbegin(), text.rend());
    };
    std::string out;
    int32_t previous = -1;
    std::vector<StreamCode> codes = ReadCodes(stream);
    for (size_t i = 0; i < codes.size(); ++i) {
        uint16_t code = codes[i].code;
        if (code == 256) {
            ++i;
            if (i < codes.size() && codes[i].code == 2) {
                std::vector<uint16_t> freed;
                for (uint16_t c = 257; c < 8192; ++c) {
                    if (parent[c] != -1 && children[c] == 0) {
                        freed.push_back(c);
                    }
                }
                for (uint16_t c : freed) {
                    --children[static_cast<size_t>(parent[c])];
                    parent[c] = -1;
                }
                freeList.clear();
                for (uint16_t c = 8191; c >= 257; --c) {
                    if (parent[c] == -1) {
                        freeList.push_back(c);
                    }
                }
            }
            continue;
        }
        std::string text;
        if (previous == -1) {
            text = std::string(1, static_cast<char>(code));
        } else {
            bool defined = code < 257 || parent[code] != -1;
            std::string before = stringOf(previous);
            text = defined ? stringOf(code) : before + before[0];
            if (!freeList.empty()) {
                uint16_t next = freeList.back();
                freeList.pop_back();
                parent[next] = previous;
                last[next] = static_cast<uint8_t>(text[0]);
                ++children[static_cast<size_t>(previous)];
            }
        }
        out += text;
        previous = code;
    }
    return out;
}
