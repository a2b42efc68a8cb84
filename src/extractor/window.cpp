// The window shared by Unreduce and Unimplode.
#include "extractor/window.h"

#include <cstring>

Window window;

void ResetWindow() {
    std::memset(window.window, 0, window.windowSize);
    window.windowPos = 0;
}
