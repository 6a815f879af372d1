// Palette files (.pl): the 21 slots of the palette store, 1024 bytes each.
#include <cstring>

#include "figure/figure.h"
#include "files/internal.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

namespace {

// Saves and loads the whole palette store as one block: a five-byte signature, then the slots in
// order as raw memory. Saving builds the block in memory, writes it atomically and turns a short
// count into an error code. Loading passes its read, length and signature checks before it
// overwrites a slot, then updates the shown colours and repaints.
constexpr char kMagic[5] = {'K', 'P', 'A', 'L', 0};
constexpr size_t kSlotBytes = sizeof(PalEntry) * kPaletteEntries;

}  // namespace

int savePaletteFile(const char* path) {
    std::string name = replaceExtension(path, ".pl");
    std::vector<uint8_t> out(kMagic, kMagic + 5);
    for (int k = 0; k < kPaletteSlots; k++) {
        // The entries go out as they lie in memory, so a change to PalEntry's layout changes the
        // file format.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(palstore[k]);
        out.insert(out.end(), p, p + kSlotBytes);
    }
    long done = writeFileAtomic(name, out.data(), out.size());
    if (done == long(out.size())) return 1;
    if (done < 0) {
        clearFileError();
        addDiskReason();
    } else if (done < 5) {
        // Fewer than 5 bytes means the write stopped inside the signature.
        setDiskError(39, kMarkNotLoadable);
    } else {
        setDiskError(40);
    }
    return 0;
}

int loadPaletteFile(const char* path) {
    std::string name = existingWithExtension(path, ".pl");   // ".PL" too
    std::vector<uint8_t> file;
    // The limit also means that bytes after the last slot are ignored.
    if (!readWholeFile(name, file, 5 + kPaletteSlots * kSlotBytes)) {
        setDiskErrorName(name);
        return 0;
    }
    if (file.size() < 5) {
        setFileError(36, kMarkNotLoadable);
        return 0;
    }
    if (memcmp(file.data(), kMagic, 5) != 0) {
        setFileError(37, kMarkNotLoadable);
        return 0;
    }
    // The whole file is checked first: a short file changes no slot.
    if (file.size() < 5 + kPaletteSlots * kSlotBytes) {
        setFileError(38, kMarkNotLoadable);
        return 0;
    }
    for (int k = 0; k < kPaletteSlots; k++) {
        memcpy(palstore[k], file.data() + 5 + k * kSlotBytes, kSlotBytes);
        makeDistinct(palstore[k]);
    }
    // When the loaded slot is also the current one, the call below already covers it.
    if (palslot != kLoadedSlot && slotExists(kLoadedSlot))
        animatePalette(kLoadedSlot, 0, slotCount(kLoadedSlot), palstore[kLoadedSlot]);
    animatePalette(palslot, 0, slotCount(palslot), palstore[palslot]);
    repaintPicture();
    editorslot = -1;
    return 1;
}
