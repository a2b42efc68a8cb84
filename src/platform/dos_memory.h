// Conventional memory: blocks of 16-byte paragraphs handed out from a fixed arena, as DOS
// functions 48h and 49h give them. Each block is its own heap allocation, so that memory
// checkers see its edges; the arena only counts paragraphs.
#pragma once

#include <cstdint>

constexpr uint16_t paragraphBytes = 16;
constexpr uint16_t arenaParagraphs = 36864;  // 576 KiB, what a 640 KiB machine leaves free

// A block of exactly `paragraphs` * 16 bytes in `block`, or 8 (not enough memory) with
// `block` nullptr when fewer paragraphs are free.
uint16_t AllocParagraphs(uint16_t paragraphs, uint8_t*& block);
// 0, or 9 (invalid block) for a pointer that this arena did not hand out.
uint16_t FreeParagraphs(uint8_t* block);
