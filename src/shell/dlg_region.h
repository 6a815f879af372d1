// The Parameters dialog's centre and width of the region: decimal texts of any length, so a
// view past the reach of doubles can be read, copied and typed.
#pragma once

#include <string>

#include "figure/deepregion.h"

struct RegionFields {
    DeepRegion base;       // the figure's region in full precision
    std::string shown[3];  // centre re, centre im, width as the fields show them
};

// Fills the centre and width fields from the figure.
void showRegionFields(int dlg, RegionFields& r);
// The region the fields give: 0 while they are as shown; 1 with `out` the region of the
// typed centre and width, of the base's shape and turn; -1 when a text is refused, with the
// failing control and the message's string id.
int typedRegion(int dlg, const RegionFields& r, int rsteps, int isteps, DeepRegion& out, int& failed,
                int& message);
// A decimal text in scientific form written out without its exponent when that is short
// ("-7.5e-01" as "-0.75"); other texts as they are.
std::string plainDecimal(const std::string& text);
