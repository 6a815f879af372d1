// Colours on korvo-render's command line: the palette slot of a palette file or of the program
// as it starts, the palette of a frame of a colour-cycling film, and sRGB colours averaged in
// linear light.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cli/bands.h"
#include "cli/render.h"
#include "files/files.h"
#include "palette/palette.h"

int parsePaletteArgument(const char* text, PaletteChoice& out, const char*& error) {
    out = PaletteChoice();
    const char* colon = strrchr(text, ':');
    const bool builtin = strncmp(text, "builtin:", 8) == 0;
    // FILE.pl:SLOT when what follows the last colon is a number; a name may hold colons too.
    if (colon && (builtin || (colon[1] >= '0' && colon[1] <= '9'))) {
        if (!wholeNumber(colon + 1, 0, kPaletteSlots - 1, out.slot)) {
            error = "--palette takes FILE.pl, FILE.pl:SLOT or builtin:SLOT, the slot 0 to 20";
            return 0;
        }
        if (!builtin) out.file.assign(text, colon);
    } else {
        out.file = text;
    }
    out.builtin = builtin;
    if (builtin && out.slot == kLoadedSlot) {
        error = "--palette builtin:10 names the slot of loaded palettes, which holds none as the program starts";
        return 0;
    }
    return 1;
}

int choosePalette(const PaletteChoice& choice, std::string& error) {
    if (!choice.file.empty() && !loadPaletteFile(choice.file.c_str())) {
        error = "cannot load " + choice.file + ": " + loadFailure();
        return 0;
    }
    if (!slotExists(choice.slot)) {
        error = choice.file + " has no palette in slot " + std::to_string(choice.slot);
        return 0;
    }
    switchSlot(choice.slot);
    realisePalette(choice.slot);
    return 1;
}

void cycledColours(const Figure& f, long shift, Rgb out[256]) {
    PalEntry entries[kPaletteEntries] = {};
    const int n = getPaletteEntries(palslot, 0, kDistinctEntries, entries);
    Rgb rgb[kDistinctEntries];
    for (int i = 0; i < n; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
    // The range the Left and Right keys turn: the figure's colours without the inside colour.
    const int b = std::max(0, f.startcolor), a = std::min(n - 1, f.endcolor - 1);
    const long length = a - b + 1;
    if (length > 1 && shift % length != 0) {
        // Each step moves every entry of the range one place up and the last one to the first.
        const long up = ((shift % length) + length) % length;
        std::rotate(rgb + b, rgb + a + 1 - up, rgb + a + 1);
    }
    displayColours(rgb, n, out);
}

namespace {

constexpr double kLinearOne = 1 << 24;   // linear light 1.0 in fixed point

double decoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

struct LinearTables {
    uint32_t linear[256];
    uint32_t above[255];   // the linear light where code c + 1 starts to be nearer than c
    LinearTables() {
        for (int c = 0; c < 256; c++) linear[c] = uint32_t(std::lround(decoded(c / 255.0) * kLinearOne));
        for (int c = 0; c < 255; c++) above[c] = uint32_t(std::lround(decoded((c + 0.5) / 255.0) * kLinearOne));
    }
};

const LinearTables& tables() {
    static const LinearTables t;
    return t;
}

}  // namespace

uint32_t linearOf(uint8_t code) { return tables().linear[code]; }

uint8_t codeOfLinear(uint64_t light) {
    const LinearTables& t = tables();
    return uint8_t(std::upper_bound(t.above, t.above + 255, light) - t.above);
}
