// For tests and fuzz harnesses only: nothing of the program reaches this.
#pragma once

#include <cstdint>

#include "creator/implode/implode_encoder.h"

// Every program-wide record of zekpak back to its state before first use. A fatal stop
// releases nothing, so a harness that goes on after one resets this and the DOS machine.
void ResetCreatorState();
// From now on every file that --implode takes is imploded with the variant of these flags
// (0x0000 or 0x0006) and written with this parse, whatever the sizes of the entry's forms,
// so that every kind of content goes through each encoding. The reset ends it.
void ForceImplode(uint16_t flags, ImplodeParse parse);
// From now on the check that reads each new archive back sees the byte at `offset` of it
// with every bit turned, as a disk that gives back other bytes than it took; the archive
// itself and everything else that reads it are left alone. The reset ends it.
void DamageReadBack(int64_t offset);
