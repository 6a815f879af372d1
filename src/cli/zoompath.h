// Zoom films: the region of each frame on the way from one figure to another. The width
// changes geometrically and the centre moves so that one point of the plane stays put on
// the screen, as a camera flying straight in (or out) shows it.
#pragma once

#include <complex>

#include "cli/decimal.h"
#include "figure/figure.h"

// A region of the plane: its centre, the vector along its top edge (top-left to top-right
// corner) and the vector down its right edge as a multiple of that one.
struct Region {
    Decimal cre, cim;
    Scaled width;
    std::complex<double> down;
};

// The region of a figure's corners, or of its deep region when it has one; with turned,
// the corners as the plot turns them first (the figure's rotation applied).
Region regionOf(const Figure& f, bool turned);
// The corners of a region; with deep, as the figure's deep region (every digit of the
// centre kept) with the double corners rounded from it.
void putRegion(const Region& r, Figure& f, bool deep);
// The region at t from a (t = 0) to b (t = 1).
Region pathRegion(const Region& a, const Region& b, double t);
// The region with the same centre and shape, width / factor.
Region zoomedRegion(const Region& a, double factor);

// A film of n frames from one figure to a second region: every frame is the first figure
// with the region, rotation and iteration limit moved along the way.
struct Film {
    Figure first;
    Region from, to;
    bool turned = false;    // the rotations differ: regions are turned, frames have rotation 0
    bool deep = false;      // frames carry deep regions: an end has one, or the zoom goes past doubles
    Figure last;            // the end figure, for its exact corners in the last frame
    bool hasLast = false;
    int iterations0 = 0, iterations1 = 0;
    int frames = 1;
};
// A film to the second figure, or (without one) zoomed in by factor.
Film filmTo(const Figure& first, const Figure& second, int frames);
Film filmZoom(const Figure& first, double factor, int frames);
// The figure of frame k (1..frames): the same for every process that computes it.
Figure frameFigure(const Film& film, int k);
