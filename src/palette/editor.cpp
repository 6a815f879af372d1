// Palette editor logic: every change goes to the current slot's store and palette object at
// once, so the picture shows it while the editor stays open.
#include "palette/editor.h"

#include <algorithm>
#include <cstring>

#include "figure/figure.h"

// Keeps a working copy of the current slot's 256 entries, which the editing functions change and
// publish writes out. Opening the editor, or following it to another slot, fills both the working
// entries and the reset copy from the slot's palette object, not from its store. editorslot
// remembers where they came from; switchSlot sets it to -1, so the next editorFollowSlot reads
// again.
PalEntry (&editorpal)[kPaletteEntries] = palettestate.editorpal;
PalEntry (&editorreset)[kPaletteEntries] = palettestate.editorreset;
int& editorsel = palettestate.editorsel;
int& editormode = palettestate.editormode;

namespace {

constexpr int kCellSize = 12;
constexpr int kRowCells = 29;
constexpr int kFullRows = 8;

// Cleared first because getPaletteEntries copies no more than the slot holds; without it a shorter
// palette would leave the previous slot's colours behind.
void readSlot(PalEntry* out) {
    std::memset(out, 0, sizeof(PalEntry) * kPaletteEntries);
    getPaletteEntries(palslot, 0, palcolors, out);
}

// Stores the working entries in the current slot and shows them.
void publish() {
    std::memcpy(palstore[palslot], editorpal, sizeof editorpal);
    animatePalette(palslot, 0, slotCount(palslot), editorpal);
}

// Returns a reference, so one loop over k can both read and write the channels; any k other than 0
// or 1 means blue.
uint8_t& component(PalEntry& e, int k) { return k == 0 ? e.r : k == 1 ? e.g : e.b; }

}  // namespace

void editorOpen() {
    readSlot(editorpal);
    std::memcpy(editorreset, editorpal, sizeof editorpal);
    editorslot = palslot;
    editorsel = 0;
    editormode = kEditNone;
}

void editorCellPos(int cell, int& x, int& y) {
    x = (cell % kRowCells) * kCellSize;
    y = (cell / kRowCells) * kCellSize;
}

int editorCellAt(int x, int y) {
    for (int c = 0; c < kEditorCells; c++) {
        int cx, cy;
        editorCellPos(c, cx, cy);
        // Both edges count, so neighbours share a border and the lower cell wins: x = 12, y = 0
        // gives cell 0, not 1.
        if (x >= cx && x <= cx + kCellSize && y >= cy && y <= cy + kCellSize) return c;
    }
    return -1;
}

void editorSpread(int s, int c) {
    // Steps from s to c, going past the last cell when c is not after s: s = 234, c = 2 gives 4
    // and fills 235, 0 and 1.
    int n = s < c ? c - s : c - s + kEditorCells;
    if (n < 2 || s < 0 || s >= kEditorCells || c < 0 || c >= kEditorCells) return;
    for (int k = 0; k < 3; k++) {
        double from = component(editorpal[s], k);
        double step = (component(editorpal[c], k) - from) / n;
        double sum = 0;
        for (int j = 1, i = (s + 1) % kEditorCells; i != c; j++, i = (i + 1) % kEditorCells) {
            sum += step;
            // The running sum stays a double and only the stored value is truncated, so rounding
            // doesn't build up: 10 to 20 in 4 steps gives 12, 15, 17.
            int v = static_cast<int>(from + sum);
            component(editorpal[i], k) = static_cast<uint8_t>(std::clamp(v, 0, 255));
            editorpal[i].flags = kPalReserved;
        }
    }
}

int editorClick(int c) {
    if (c < 0 || c >= kEditorCells) return 0;
    int s = editorsel;
    int changed = 0;
    if (editormode == kEditCopy) {
        if (c != s) {
            editorpal[c].r = editorpal[s].r;
            editorpal[c].g = editorpal[s].g;
            editorpal[c].b = editorpal[s].b;
            editorpal[c].flags = kPalReserved;
        }
        changed = 1;
    } else if (editormode == kEditSpread) {
        if (c - s > 1 || c < s) editorSpread(s, c);
        changed = 1;
    }
    editormode = kEditNone;
    if (changed) publish();
    // Moved last, since the old selection is the source of the copy or spread.
    editorsel = c;
    return changed;
}

int editorSetComponent(int k, int value) {
    // Clamped before the comparison, so 300 on a component already at 255 counts as no change and
    // publishes nothing.
    value = std::clamp(value, 0, 255);
    PalEntry& e = editorpal[editorsel];
    if (component(e, k) == value) return 0;
    component(e, k) = static_cast<uint8_t>(value);
    e.flags = kPalReserved;
    publish();
    return 1;
}

int editorStartMode(int mode) {
    if (editormode != kEditNone && editormode != mode) return 0;
    editormode = mode;
    return 1;
}

void editorCancelMode() { editormode = kEditNone; }

void editorReverse() {
    getPaletteEntries(palslot, 0, kDistinctEntries, editorpal);
    Figure& f = fig;
    if (f.endcolor >= palcolors) f.endcolor = palcolors - 1;
    // An empty or reversed range is stretched to the last colour, and starts at 0 if that isn't
    // enough. With 236 colours, 200..50 becomes 200..235, and 300..50 becomes 0..235. The figure
    // keeps the corrected range.
    if (f.startcolor >= f.endcolor) f.endcolor = palcolors - 1;
    if (f.startcolor < 0) f.startcolor = 0;
    if (f.startcolor >= f.endcolor) f.startcolor = 0;
    std::reverse(editorpal + f.startcolor, editorpal + f.endcolor + 1);
    animatePalette(palslot, 0, slotCount(palslot), editorpal);
}

void editorReset() {
    editormode = kEditNone;
    std::memcpy(editorpal, editorreset, sizeof editorpal);
    // Must come before editorOpen, which reads the palette object back and would otherwise pick up
    // the edited colours again.
    publish();
    editorOpen();
}

void editorCommit() {
    makeDistinct(editorpal);
    publish();
}

// Unlike editorOpen, this leaves the selection and the active mode alone.
int editorFollowSlot() {
    if (editorslot == palslot) return 0;
    readSlot(editorpal);
    std::memcpy(editorreset, editorpal, sizeof editorpal);
    editorslot = palslot;
    return 1;
}
