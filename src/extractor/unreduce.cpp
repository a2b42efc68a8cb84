// Placeholder until the reduced methods are decoded: the tables are never had.
#include "extractor/unreduce.h"

bool AllocUnreduceTables() { return false; }
void FreeUnreduceTables() {}
void Unreduce() {}
