// Unreduce: methods 2 to 5 (compression factor 1 to 4). 256 follower sets come first; then
// each byte is a plain 8-bit value or an index into the follower set of the byte before it,
// and the bytes pass through the DLE machine that turns DLE sequences into copies.
#pragma once

#include <cstdint>

bool AllocUnreduceTables();  // the follower sets, then the 4096-byte window
void FreeUnreduceTables();   // passes over blocks never obtained
void Unreduce();             // decodes the current entry; reports nothing
