// The window shared by Unreduce and Unimplode.
#include "extractor/window.h"

#include <cstring>

Window window;

void ResetWindow() {
    Window& ring = window;
    std::memset(ring.window, 0, ring.windowSize);
    ring.windowPos = 0;
}
