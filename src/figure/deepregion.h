// The full-precision region of a figure zoomed past the reach of doubles: the centre as
// decimal text and the three corners as offsets from it, each a double mantissa times a
// power of two. The figure's double corners are its rounded image.
#pragma once

#include <cstdint>
#include <string>

struct Figure;

struct DeepPart {   // m * 2^e, m zero or 1 <= |m| < 2
    double m = 0;
    int64_t e = 0;
    bool operator==(const DeepPart&) const = default;
};

// Corner parts in the record's order: rmin, imax (top left), rtl, itl (top right),
// rmax, imin (bottom right).
enum { kDeepRmin, kDeepImax, kDeepRtl, kDeepItl, kDeepRmax, kDeepImin };

struct DeepRegion {
    std::string re, im;    // centre
    DeepPart off[6];       // corners minus the centre
    // The figure's double corners (same order) that belong to this region: a figure whose
    // corners were changed in doubles since no longer has it.
    double stamp[6] = {};
    bool operator==(const DeepRegion&) const = default;
};

// A lasting copy of a region (regions are never changed or freed once kept, so figures and
// records may point at them from any thread).
const DeepRegion* keepDeepRegion(const DeepRegion& region);
// The figure's deep region when it still belongs to the figure's corners, else null.
const DeepRegion* deepRegionOf(const Figure& f);
// The stamp of a region made for the figure's present corners.
void stampDeepRegion(DeepRegion& region, const Figure& f);

// True when a text is a decimal number a deep centre may hold: optional sign, digits with an
// optional point, optional exponent of at most nine digits; nothing else, no blanks.
bool deepNumberText(const std::string& text);
// True when a part is one a region may hold: a finite mantissa in form, a sane exponent.
bool deepPartValid(const DeepPart& p);
