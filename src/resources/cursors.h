// Cursor images: 16 x 16 rows of 'X' (black), '.' (white) and ' ' (transparent).
#pragma once

struct CursorImage {
    int size;
    int hotx, hoty;
    const char* rows[16];
};

extern const CursorImage kPlotCursor;    // while a plot runs
extern const CursorImage kSelectCursor;  // while a point or a box is picked
extern const CursorImage kHelpCursor;
extern const CursorImage kCopyCursor;    // palette editor: copy a range
extern const CursorImage kToCursor;      // palette editor: the target of a copy
