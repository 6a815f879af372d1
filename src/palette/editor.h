// The palette editor's logic on the current palette slot: selection, colour changes, copy,
// spread, reverse, reset and commit. The dialog around it lives in shell/.
#pragma once

#include "palette/palette.h"

constexpr int kEditorCells = 236;
enum EditorMode { kEditNone = 0, kEditCopy, kEditSpread };

// The editor's working entries (all 256; every entry it writes carries kPalReserved), the
// copy Reset returns to, the selected entry and the active mode.
extern PalEntry (&editorpal)[kPaletteEntries];
extern PalEntry (&editorreset)[kPaletteEntries];
extern int& editorsel;
extern int& editormode;

// Reads the working entries and the reset copy from the current slot, remembers the slot,
// selects entry 0 and leaves any mode.
void editorOpen();
// Cell geometry in half dialog units from the grid's top-left: cells 0..231 in 8 rows of 29,
// cells 232..235 in a ninth row, 12 x 12 each. The first cell whose square (borders included)
// holds the point; -1 when none does.
int editorCellAt(int x, int y);
void editorCellPos(int cell, int& x, int& y);
// A click on cell c: copies or spreads when a mode is active (and ends it), then selects c.
// 1 when entries changed (they are then stored and animated).
int editorClick(int c);
// Spread from s to c as a click in Spread mode does, without the selection.
void editorSpread(int s, int c);
// Sets component 0 (red), 1 (green) or 2 (blue) of the selected entry, clamped to 0..255;
// stores and animates. 0 when the value was already there.
int editorSetComponent(int component, int value);
// Starts Copy or Spread; 0 (the caller beeps) when the other mode is active.
int editorStartMode(int mode);
void editorCancelMode();
// Reverses the figure's colour range (brought into order first) in the current slot's
// palette object; the stored entries are left until the next change.
void editorReverse();
// Back to the reset copy, in the slot and its store; reopens with entry 0 selected.
void editorReset();
// Makes entries 0..235 distinct, animates and stores them.
void editorCommit();
// Reloads the working entries and the reset copy when the current slot is not the
// remembered one (a slot switch, or the remembered slot invalidated). 1 when it reloaded.
int editorFollowSlot();
