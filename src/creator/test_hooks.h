// For tests and fuzz harnesses only: nothing of the program reaches this.
#pragma once

// Every program-wide record of zekpak back to its state before first use. A fatal stop
// releases nothing, so a harness that goes on after one resets this and the DOS machine.
void ResetCreatorState();
