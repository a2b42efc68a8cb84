// Placeholder until the imploded method is decoded: the tables are never had.
#include "extractor/unimplode.h"

bool AllocUnimplodeTables() { return false; }
void FreeUnimplodeTables() {}
void Unimplode() {}
