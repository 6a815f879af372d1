// Helpers shared by the files of the surfaces folder.
#pragma once

#include <cstddef>

#include "surfaces/surfaces.h"

// malloc that honours failAllocation; null on failure.
void* allocBlock(size_t size);
void freeBlock(void* p);
// Picture, figure blocks and column tables of a window of this size, with a black palette;
// 0 when memory is short (what was taken is given back).
int createWindow(DrawingWindow& w, int width, int height);
void releaseWindow(DrawingWindow& w);
// The memory message: "Out of memory" with a warning icon and no caption.
void outOfMemory();
