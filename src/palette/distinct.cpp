// Distinct entries: a loaded palette must not show two picture colours alike, nor pure
// black or white, so that every colour can be told apart and picked on the screen.
#include "palette/palette.h"

namespace {

bool collides(const PalEntry* e, int i) {
    const PalEntry& c = e[i];
    if (c.r == 0 && c.g == 0 && c.b == 0) return true;
    if (c.r == 255 && c.g == 255 && c.b == 255) return true;
    for (int j = 0; j < kDistinctEntries; j++) {
        if (j != i && e[j].r == c.r && e[j].g == c.g && e[j].b == c.b) return true;
    }
    return false;
}

// +1 or -1: towards the next entry's value of the component.
int direction(uint8_t here, uint8_t next) { return next < here ? -1 : 1; }

}  // namespace

void makeDistinct(PalEntry* e) {
    for (int i = 0; i < kDistinctEntries; i++) {
        const PalEntry& next = e[i + 1];
        int dr = direction(e[i].r, next.r);
        int dg = direction(e[i].g, next.g);
        int db = direction(e[i].b, next.b);
        for (int round = 0; round < 1000 && collides(e, i); round++) {
            e[i].r = static_cast<uint8_t>(e[i].r + dr);
            if (!collides(e, i)) break;
            e[i].g = static_cast<uint8_t>(e[i].g + dg);
            if (!collides(e, i)) break;
            e[i].b = static_cast<uint8_t>(e[i].b + db);
        }
    }
}
