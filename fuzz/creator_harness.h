// What the fuzz targets and tests that need zekpak's compressor share: the Voravi code stream
// of some bytes, made as the archive writer makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Voravi stream of `data`, written into the archive `name` in the working folder (a
// BeginFuzzInput must have made it) and read back; the buffers and tables are given back.
// With `inRuns` the bytes go through VoraviBytes in runs whose sizes the data themselves
// give, read backwards from their last byte; otherwise through VoraviByte one at a time. The
// compressor never stops the program: a stop aborts, as FuzzCheck does.
std::string VoraviStream(const char* name, const uint8_t* data, size_t size, bool inRuns);
