// The CRC-32 of long blocks by carry-less multiplication, where the processor has it: four
// 128-bit lanes are folded forward 512 bits at a time, then folded into one and reduced to
// the 32-bit register (Barrett reduction). The same register as the table update gives.
#include "shared/crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)

// x^n mod P for the fold distances, and P and its Barrett quotient, all bit-reflected.
alignas(16) constexpr uint64_t foldBy4[2] = {0x0154442BD4u, 0x01C6E41596u};
alignas(16) constexpr uint64_t foldBy1[2] = {0x01751997D0u, 0x00CCAA009Eu};
alignas(16) constexpr uint64_t fold64[2] = {0x0163CD6124u, 0};
alignas(16) constexpr uint64_t barrett[2] = {0x01DB710641u, 0x01F7011641u};

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane moved forward by the distance of k, and the next 128 bits added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i k,
                                                             __m128i next) {
    __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `count` is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(const uint8_t* bytes, size_t count,
                                                             uint32_t crc) {
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(foldBy4));
    while (count >= 64) {
        x1 = Fold(x1, k, Load(bytes));
        x2 = Fold(x2, k, Load(bytes + 16));
        x3 = Fold(x3, k, Load(bytes + 32));
        x4 = Fold(x4, k, Load(bytes + 48));
        bytes += 64;
        count -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(foldBy1));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    while (count >= 16) {
        x1 = Fold(x1, k, Load(bytes));
        bytes += 16;
        count -= 16;
    }
    // 128 bits to 64, then 64 to 32.
    __m128i lowMask = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i t = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fold64));
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, lowMask), k, 0x00), t);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(barrett));
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, lowMask), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, lowMask), k, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool ProcessorMultipliesCarryLess() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

}  // namespace

#if defined(__x86_64__)
const bool crc32Folds = ProcessorMultipliesCarryLess();
#else
const bool crc32Folds = false;
#endif

uint32_t Crc32UpdateFolded(const uint8_t* bytes, size_t count, uint32_t crc) {
#if defined(__x86_64__)
    size_t folded = count & ~size_t{15};
    crc = FoldBlocks(bytes, folded, crc);
    bytes += folded;
    count -= folded;
#endif
    while (count-- > 0) {
        crc = Crc32Update(*bytes++, crc);
    }
    return crc;
}
