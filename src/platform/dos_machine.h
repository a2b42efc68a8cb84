// Starting the DOS machine: the command line, the console and the signals a DOS program
// never sees.
#pragma once

void StartDosMachine(int argc, const char* const* argv);
