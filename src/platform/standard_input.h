// Standard input read as a stream of bytes, for a text that a program takes from it whole.
#pragma once

#include <cstdint>

// Up to count bytes; bytesRead is 0 at the end of the input. 0, or 30 (DOS's read fault) when
// the host refuses the read.
uint16_t ReadStandardInput(uint8_t* destination, uint16_t count, uint16_t& bytesRead);
