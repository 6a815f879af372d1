// String-table ids of the palette and surfaces texts.
#pragma once

enum SurfaceStrings {
    kStrOutOfMemory = 3100,
    kStrNeedPalette,
    kStrNeedPaletteCaption,
    kStrNeedColour,
    kStrNeedColourCaption,
    kStrNeed256,
    kStrNeed256Caption,
    kStrNewPlot,
};
