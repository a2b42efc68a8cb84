// The window shared by Unreduce and Unimplode.
#include "extractor/window.h"

#include <cstring>

#include "extractor/unreduce.h"

Window window;

void ResetWindow() {
    Window& ring = window;
    std::memset(ring.window, 0, ring.windowSize);
    ring.windowPos = 0;
    // The DLE machine of Unreduce starts with the window: a fresh window has no copy open.
    reducedExpansion.expandState = 0;
}
