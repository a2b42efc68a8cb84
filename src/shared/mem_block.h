// Memory blocks: every buffer, table and list node is a block of conventional memory.
// nullptr stands for no block.
#pragma once

#include <cstdint>

using MemBlock = uint8_t*;

// size div 16 + 1 paragraphs, one more than needed even for a multiple of 16. 0, or DOS's
// error code (8: not enough memory) with `block` nullptr.
uint16_t AllocBlock(MemBlock& block, uint16_t size);
// 0 for no block, else the release's result; `block` is nullptr afterwards in every case.
uint16_t FreeBlock(MemBlock& block);
// AllocBlock for a block whose bytes are never used: what it stands for is kept elsewhere,
// and the block is taken only so that the arena runs out where it always did. Released with
// FreeBlock.
uint16_t ReserveArena(MemBlock& block, uint16_t size);
