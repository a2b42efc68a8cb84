// Imploded entries of either rule for the shortest copy. The first implode writers took it
// from the dictionary size, every later one from the tree count, and nothing in an entry says
// which wrote it; where the two differ, the entry may be read more than once.
#pragma once

#include <cstdint>

// The shortest copy of the current entry's last reading, whose bytes its verdict judges: the
// later writers' rule (the tree count) or the first writers' (the dictionary size).
struct ImplodedReading {
    uint8_t minMatch = 0;  // 2 or 3; 0 before the first reading
};
extern ImplodedReading implodedReading;

// Decodes the current imploded entry, whose tables are held, from its first compressed
// byte: with the later rule, and where the rules differ and that reading fails (a bad code
// or the CRC-32), again with the old rule; when that fails too, a last reading with the
// later rule leaves its bytes, its CRC-32 for the warning, or its bad-code stop. An archive
// that cannot seek is read once, with a line on standard error when the reading fails.
void Unimplode();
