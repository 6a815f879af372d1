// The 21 palette slots, their store, loading a palette into a slot, distinct entries and
// colour cycling by key. A picture byte b in 10..245 shows entry b - 10 of the current slot.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int kPaletteSlots = 21;
constexpr int kLoadedSlot = 10;      // the slot of loaded pictures and palette files
constexpr int kPaletteEntries = 256; // entries held per slot; the first palcolors are used
constexpr int kDistinctEntries = 236;
constexpr int kFirstPictureByte = 10; // picture byte of palette entry 0
static_assert(sizeof(PalEntry) == 4, "palette entries are 4 bytes: red, green, blue, flags");

// A slot's palette object: the entries shown for it. A slot without an object has no entries.
struct PaletteObject {
    bool exists = false;
    int count = 0;
    PalEntry entries[kPaletteEntries]{};
};

// Everything the palette folder keeps between calls. A fresh process starts with these values;
// resetPaletteState brings them back (tests start from it).
struct PaletteState {
    // The palette store: 21 x 1024 bytes, the last animated entries of each slot.
    PalEntry palstore[kPaletteSlots][kPaletteEntries]{};
    // The slot in use by the current drawing window.
    int palslot = 0;
    // Working entry array: entries read back from a slot, edited and animated.
    PalEntry workpal[kPaletteEntries]{};
    // The slot the palette editor's working entries came from; -1 makes it read them again.
    int editorslot = -1;
    PaletteObject objects[kPaletteSlots]{};
    // The slot realised in the view, -1 before the first.
    int viewslot = -1;
    // The palette editor's working entries, its reset copy, selection and mode (editor.h).
    PalEntry editorpal[kPaletteEntries]{};
    PalEntry editorreset[kPaletteEntries]{};
    int editorsel = 0;
    int editormode = 0;
};
extern PaletteState palettestate;
void resetPaletteState();

extern PalEntry (&palstore)[kPaletteSlots][kPaletteEntries];
extern int& palslot;
extern PalEntry (&workpal)[kPaletteEntries];
extern int& editorslot;

// The default colours: an 8 x 8 x 4 colour cube, red varying fastest.
void defaultColors(PalEntry* entries, int n);
// Creates the palette objects of every slot but 10 with palcolors default colours (entries
// also go to the store); slot 10 has none until a palette is loaded. Returns 1.
int createPalettes();
// Deletes every palette object (slot 10's too); the store is kept.
void releasePalettes();

bool slotExists(int slot);
int slotCount(int slot);
// Creates (or replaces) the object of a slot with count entries.
int createSlot(int slot, const PalEntry* entries, int count);
void deleteSlot(int slot);
// Copies up to n entries from index start of the slot's object; the number copied.
int getPaletteEntries(int slot, int start, int n, PalEntry* out);
// Writes n entries from index start into the slot's object; the view follows at once when
// the slot is the one realised in it.
void animatePalette(int slot, int start, int n, const PalEntry* entries);
// Selects and realises the slot's palette in the view.
void realisePalette(int slot);
// The slot realised in the view, -1 before the first.
int realisedSlot();
// The 256 colours the view shows picture bytes with: 20 fixed system colours at 0..9 and
// 246..255, the realised slot's entries at 10..245.
void viewColors(PalEntry out[256]);

// palslot = k and slot k animated from its stored entries; the palette editor is told.
void switchSlot(int k);
// Reads the current slot's palcolors entries into workpal and copies them to slot 10's store.
void storeCurrentPalette();
// Installs n RGB triples (r, g, b per entry): flags 1, entries made distinct, into slot 10
// when it has an object, else slot 0; that slot becomes current and is realised and stored.
void installPalette(const uint8_t* rgb, int n);

// Changes entries 0..235 until none is pure black, pure white or equal to another one.
void makeDistinct(PalEntry* entries);

// One colour-cycling step for a key press (KeyCode). Returns 1 when the key is a cycling key
// (taken even when the palette cannot move), 0 for every other key and while quarterflag is set.
int cycleKey(int key);
