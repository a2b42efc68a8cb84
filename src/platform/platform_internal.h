// Inside the platform: the resets that the test hooks gather.
#pragma once

#include <cstdint>

void CloseAllFiles();
void FreeAllBlocks(uint16_t paragraphs);
void ForgetConsoleLine();
void SetArenaSize(uint16_t paragraphs);
