// Palette slots: the store, the palette objects, realising, switching, storing and installing.
#include <algorithm>
#include <cstring>

#include "figure/figure.h"
#include "palette/palette.h"

// Keeps two copies of each slot's colours: the object holds what is shown, the store what
// switchSlot brings back. Animating changes the object alone, so callers that want a change to
// last also copy it to palstore. The view follows one realised slot, viewslot, which can differ
// from the current slot palslot until realisePalette is called. Changes to the realised slot's
// entries rebuild the full 256-colour table and hand it to the view.
PaletteState palettestate;

PalEntry (&palstore)[kPaletteSlots][kPaletteEntries] = palettestate.palstore;
int& palslot = palettestate.palslot;
PalEntry (&workpal)[kPaletteEntries] = palettestate.workpal;
int& editorslot = palettestate.editorslot;

// Assigns into the existing object, so the references bound to its members stay valid.
void resetPaletteState() { palettestate = PaletteState{}; }

namespace {

PaletteObject (&objects)[kPaletteSlots] = palettestate.objects;
int& viewslot = palettestate.viewslot;

// The display's reserved colours around the 236 picture colours.
const PalEntry kSystemColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

bool validSlot(int slot) { return slot >= 0 && slot < kPaletteSlots; }

// An unrealised view has viewslot -1, which matches no valid slot, so nothing is sent.
void showIfRealised(int slot) {
    if (slot == viewslot) {
        PalEntry table[256];
        viewColors(table);
        viewSetPalette(table);
    }
}

}  // namespace

void defaultColors(PalEntry* entries, int n) {
    for (int i = 0; i < n && i < kPaletteEntries; i++) {
        // The cast keeps each component within a byte by wrapping at 256: entry 75 gets red 2400 %
        // 256 = 96, green 288 % 256 = 32 and blue 64.
        entries[i].r = static_cast<uint8_t>((32 * i) % 256);
        entries[i].g = static_cast<uint8_t>((32 * (i / 8)) % 256);
        entries[i].b = static_cast<uint8_t>(64 * (i / 64));
        entries[i].flags = kPalReserved;
    }
}

int createPalettes() {
    PalEntry cube[kPaletteEntries] = {};
    defaultColors(cube, palcolors);
    for (int k = 0; k < kPaletteSlots; k++) {
        // Whether slot 10 exists decides where installPalette puts its colours, so it must not get
        // an object here.
        if (k == kLoadedSlot) continue;
        std::memcpy(palstore[k], cube, sizeof cube);
        createSlot(k, cube, palcolors);
    }
    return 1;
}

void releasePalettes() {
    for (int k = 0; k < kPaletteSlots; k++) deleteSlot(k);
    viewslot = -1;
}

bool slotExists(int slot) { return validSlot(slot) && objects[slot].exists; }

int slotCount(int slot) { return slotExists(slot) ? objects[slot].count : 0; }

int createSlot(int slot, const PalEntry* entries, int count) {
    if (!validSlot(slot) || count < 1) return 0;
    count = std::min(count, kPaletteEntries);
    PaletteObject& o = objects[slot];
    // Clears what a longer earlier palette left past count. The source must therefore not be this
    // slot's own entries, which are wiped before the copy.
    std::memset(o.entries, 0, sizeof o.entries);
    std::memcpy(o.entries, entries, sizeof(PalEntry) * count);
    o.count = count;
    o.exists = true;
    showIfRealised(slot);
    return 1;
}

void deleteSlot(int slot) {
    if (!validSlot(slot)) return;
    objects[slot] = PaletteObject{};
    // The view isn't repainted here; it merely stops following the slot, and viewColors then
    // yields only the system colours.
    if (viewslot == slot) viewslot = -1;
}

int getPaletteEntries(int slot, int start, int n, PalEntry* out) {
    if (!slotExists(slot) || start < 0) return 0;
    const PaletteObject& o = objects[slot];
    // Cut to what lies behind start: 20 entries asked from 230 of a 236-entry slot give 6. The
    // rest of out is left untouched.
    int count = std::max(0, std::min(n, o.count - start));
    if (count > 0) std::memcpy(out, o.entries + start, sizeof(PalEntry) * count);
    return count;
}

// entries[0] goes to index start, not to index 0; whatever would run past the slot's count is
// dropped.
void animatePalette(int slot, int start, int n, const PalEntry* entries) {
    if (!slotExists(slot) || start < 0) return;
    PaletteObject& o = objects[slot];
    int count = std::max(0, std::min(n, o.count - start));
    if (count <= 0) return;
    std::memcpy(o.entries + start, entries, sizeof(PalEntry) * count);
    showIfRealised(slot);
}

void realisePalette(int slot) {
    if (!slotExists(slot)) return;
    viewslot = slot;
    showIfRealised(slot);
}

int realisedSlot() { return viewslot; }

void viewColors(PalEntry out[256]) {
    std::memset(out, 0, sizeof(PalEntry) * 256);
    for (int i = 0; i < 10; i++) {
        out[i] = kSystemColors[i];
        out[246 + i] = kSystemColors[10 + i];
    }
    if (slotExists(viewslot)) {
        const PaletteObject& o = objects[viewslot];
        // Entries from 236 on have no picture byte, since byte 245 shows entry 235 and the system
        // colours follow at 246.
        int n = std::min(o.count, kDistinctEntries);
        std::memcpy(out + kFirstPictureByte, o.entries, sizeof(PalEntry) * n);
    }
}

void switchSlot(int k) {
    if (!validSlot(k)) return;
    palslot = k;
    // Reloads the object from the store, so an animated change that was never stored, such as
    // editorReverse's, is lost here. The view changes only if k is already realised; otherwise the
    // caller must realise it.
    animatePalette(k, 0, slotCount(k), palstore[k]);
    editorslot = -1;
}

void storeCurrentPalette() {
    getPaletteEntries(palslot, 0, palcolors, workpal);
    // Only slot 10's store changes; its object, if it has one, shows these colours after the next
    // switchSlot to it.
    std::memcpy(palstore[kLoadedSlot], workpal, sizeof workpal);
}

void installPalette(const uint8_t* rgb, int n) {
    n = std::clamp(n, 0, kPaletteEntries);
    std::memset(workpal, 0, sizeof workpal);
    for (int i = 0; i < n; i++) {
        workpal[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], kPalReserved};
    }
    // Needs the full array, as the step for entry 235 looks at entry 236. With fewer than 236
    // triples the zeroed rest counts as black and is nudged away from it too.
    makeDistinct(workpal);
    palslot = slotExists(kLoadedSlot) ? kLoadedSlot : 0;
    animatePalette(palslot, 0, slotCount(palslot), workpal);
    realisePalette(palslot);
    std::memcpy(palstore[palslot], workpal, sizeof workpal);
}
