// The names an entry may have on disk: the output path followed by the stored name, never a
// name that leads out of the output path.
#pragma once

#include "shared/text255.h"

// A root ("\" or "/" first), a drive (":" second) or a ".." component, components being
// the runs between "\" and "/".
bool LeavesOutputPath(const Text255& name);
