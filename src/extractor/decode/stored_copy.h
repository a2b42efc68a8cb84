// Method 0: the entry's compressed bytes are its bytes.
#pragma once

// Copies the entry's compressedSize bytes to the output, as far as the archive holds them:
// the entry ends where the archive does, with the percentages of the missing bytes shown.
void CopyStored();
