// Unimplode: method 6, literals and copies over a 4096- or 8192-byte window, with lengths,
// the high bits of distances and, with three trees, literals coded by Shannon-Fano trees
// sent at the start of the data.
#pragma once

#include <cstdint>

bool AllocUnimplodeTables();  // every block requested; all released again on any failure
void FreeUnimplodeTables();   // passes over blocks never obtained
void Unimplode();  // decodes the current entry; a bad tree or code stops the program
