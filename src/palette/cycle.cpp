// Colour cycling: keys rotate or shuffle the entries of the current slot in place, so the
// picture's colours move while its bytes stay as they are.
#include <algorithm>
#include <cstring>

#include "figure/figure.h"
#include "palette/palette.h"

namespace {

// Entries b+1..a move one place down and the old entry b goes to a.
void rotateDown(PalEntry* e, int b, int a) {
    PalEntry first = e[b];
    std::memmove(e + b, e + b + 1, sizeof(PalEntry) * (a - b));
    e[a] = first;
}

// Entries b..a-1 move one place up and the old entry a goes to b.
void rotateUp(PalEntry* e, int b, int a) {
    PalEntry last = e[a];
    std::memmove(e + b + 1, e + b, sizeof(PalEntry) * (a - b));
    e[b] = last;
}

// Halves 0..117 and 118..235, each woven from its two quarters; with regionmode the lower
// half keeps entries 0..59 and weaves only 60..117.
void interleave(PalEntry* e, bool region) {
    PalEntry old[kDistinctEntries];
    std::memcpy(old, e, sizeof old);
    for (int m = region ? 30 : 0; m <= 58; m++) {
        if (region) {
            e[2 * m] = old[30 + m];
        } else {
            e[2 * m] = old[m];
        }
        e[2 * m + 1] = old[59 + m];
    }
    for (int m = 0; m <= 58; m++) {
        e[118 + 2 * m] = old[118 + m];
        e[119 + 2 * m] = old[177 + m];
    }
}

void pairSwap(PalEntry* e, bool region) {
    for (int i = region ? 60 : 0; i <= 210; i += 10) std::swap(e[i + 1], e[i + 10]);
}

// Switches to slot k the way the function and digit keys do.
void selectSlot(int k) {
    if (!slotExists(k)) return;
    int old = palslot;
    switchSlot(k);
    animatePalette(old, 0, slotCount(old), palstore[old]);
    if (k != old) realisePalette(k);
}

// The slot a slot-switching key selects, -1 for other keys.
int slotOfKey(int key) {
    if (key >= kKeyF1 && key <= kKeyF9) return key - kKeyF1;
    if (key == kKeyF11) return 9;
    if (key == kKeyF12) return kLoadedSlot;
    if (key >= '1' && key <= '9') return 11 + (key - '1');
    if (key == '0') return 20;
    return -1;
}

}  // namespace

int cycleKey(int key) {
    if (fig.quarterflag) return 0;

    int slot = slotOfKey(key);
    if (slot >= 0) {
        selectSlot(slot);
        return 1;
    }

    int b = 0, a = 0;
    bool down = true, rotation = true;
    const int start = fig.startcolor, end = fig.endcolor;
    switch (key) {
        case kKeyLeft: b = start; a = end - 1; break;
        case kKeyRight: b = start; a = end - 1; down = false; break;
        case kKeyUp: b = start; a = end; break;
        case kKeyDown: b = start; a = end; down = false; break;
        case kKeyBackspace: b = start + 1; a = end - 1; break;
        case kKeyEnter: b = start + 1; a = end - 1; down = false; break;
        case kKeyPageUp: case kKeyPageDown: case kKeyInsert: case kKeyDelete: break;
        case kKeyHome: case kKeyEnd: case kKeyTab: rotation = false; break;
        default: return 0;
    }

    int n = slotCount(palslot);
    if (n == 16) return 1;
    n = getPaletteEntries(palslot, 0, n, workpal);
    if (n == 0) {
        beep();
        return 1;
    }

    switch (key) {
        case kKeyPageUp: b = 0; a = n / 4 - 1; break;
        case kKeyPageDown: b = 0; a = n / 4 - 1; down = false; break;
        case kKeyInsert: b = n / 4; a = n - 1; break;
        case kKeyDelete: b = n / 4; a = n - 1; down = false; break;
        default: break;
    }

    if (rotation) {
        // A figure's colour range may lie partly outside the palette: rotate what is inside.
        b = std::max(b, 0);
        a = std::min(a, n - 1);
        if (b >= a) return 1;
        if (down) {
            rotateDown(workpal, b, a);
        } else {
            rotateUp(workpal, b, a);
        }
    } else if (key == kKeyHome || key == kKeyEnd) {
        if (n != kDistinctEntries) return 1;
        if (key == kKeyHome) {
            interleave(workpal, fig.regionmode != 0);
        } else {
            pairSwap(workpal, fig.regionmode != 0);
        }
    } else {  // Tab: slot 10's colours into the current slot
        if (!slotExists(kLoadedSlot)) return 1;
        switchSlot(palslot);
        n = getPaletteEntries(kLoadedSlot, 0, slotCount(kLoadedSlot), workpal);
        std::memcpy(palstore[palslot], workpal, sizeof(PalEntry) * n);
        animatePalette(palslot, 0, n, workpal);
        return 1;
    }

    animatePalette(palslot, 0, n, workpal);
    std::memcpy(palstore[palslot], workpal, sizeof(PalEntry) * n);
    return 1;
}
