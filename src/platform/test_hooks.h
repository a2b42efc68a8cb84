// For tests and fuzz harnesses only: nothing of the programs reaches these.
#pragma once

#include <cstdint>

// The size of the arena from now on; blocks already handed out still count.
void SetArenaParagraphs(uint16_t paragraphs);
// Frees every block, closes every handle, forgets the console line and the directory
// cache, and gives the arena its full size again.
void ResetDosMachine();
