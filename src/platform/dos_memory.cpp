// The arena of conventional memory.
#include "platform/dos_memory.h"

#include <cstdlib>
#include <unordered_map>

#include "platform/dos_error.h"
#include "platform/internal/machine_state.h"

namespace {

struct Arena {
    uint16_t sizeParagraphs = arenaParagraphs;
    uint32_t usedParagraphs = 0;
    std::unordered_map<uint8_t*, uint16_t> blocks;  // block -> its paragraphs
};
Arena arena;

}  // namespace

uint16_t AllocParagraphs(uint16_t paragraphs, uint8_t*& block) {
    block = nullptr;
    // The sum is taken in 32 bits: 36864 in use plus 65535 asked makes 102399 and is refused,
    // where 16 bits would wrap to 36863 and pass.
    if (arena.usedParagraphs + paragraphs > arena.sizeParagraphs) {
        return dosNotEnoughMemory;
    }
    // Never a zero-byte request: even an empty block has an address of its own.
    void* bytes = std::malloc(paragraphs == 0 ? 1 : size_t{paragraphs} * paragraphBytes);
    if (bytes == nullptr) {
        return dosNotEnoughMemory;
    }
    block = static_cast<uint8_t*>(bytes);
    arena.blocks[block] = paragraphs;
    arena.usedParagraphs += paragraphs;
    return 0;
}

uint16_t FreeParagraphs(uint8_t* block) {
    auto found = arena.blocks.find(block);
    // Only a block's start is a key, so null or a pointer inside a block ends here.
    if (found == arena.blocks.end()) {
        return dosInvalidBlock;
    }
    arena.usedParagraphs -= found->second;
    arena.blocks.erase(found);
    std::free(block);
    return 0;
}

void FreeAllBlocks(uint16_t paragraphs) {
    for (auto& [block, size] : arena.blocks) {
        std::free(block);
    }
    // This also puts back the default size, so the new one is set after it.
    arena = {};
    arena.sizeParagraphs = paragraphs;
}

// Blocks stay when the size drops below what is in use; even empty requests then fail until enough
// is freed.
void SetArenaSize(uint16_t paragraphs) {
    arena.sizeParagraphs = paragraphs;
}
