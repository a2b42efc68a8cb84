// Memory blocks over the platform's paragraphs.
#include "shared/mem_block.h"

#include "platform/dos_memory.h"

// Turns byte sizes into paragraph requests and clears the caller's pointer on release, so a second
// FreeBlock through the same variable returns 0.
uint16_t AllocBlock(MemBlock& block, uint16_t size) {
    // Size 0 still takes one paragraph, and 65535 gives 4095 + 1 = 4096.
    return AllocParagraphs(static_cast<uint16_t>(size / paragraphBytes + 1), block);
}

uint16_t ReserveArena(MemBlock& block, uint16_t size) {
    return AllocBlock(block, size);
}

uint16_t FreeBlock(MemBlock& block) {
    if (block == nullptr) {
        return 0;
    }
    uint16_t result = FreeParagraphs(block);
    block = nullptr;
    return result;
}
