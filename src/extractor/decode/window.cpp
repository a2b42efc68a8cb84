// The window shared by Unreduce and Unimplode.
#include "extractor/decode/window.h"

Window window;

void ResetWindow() {
    KeepOutputHistory(window.windowSize, true);
}
