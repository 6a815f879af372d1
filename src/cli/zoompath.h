// Zoom films: the region of each frame on the way from one figure to another. The width
// changes geometrically and the centre moves so that one point of the plane stays put on
// the screen, as a camera flying straight in (or out) shows it.
#pragma once

#include "deep/deep.h"
#include "figure/figure.h"

// The region of a figure's corners, or of its deep region when it has one; with turned,
// the corners as the plot turns them first (the figure's rotation applied).
DeepShape regionOf(const Figure& f, bool turned);
// Gives the figure the region; with deep, as its deep region (every digit of the centre
// kept) with the double corners rounded from it.
void putRegion(const DeepShape& r, Figure& f, bool deep);

// A film of n frames from one figure to a second region: every frame is the first figure
// with the region, rotation and iteration limit moved along the way.
struct Film {
    Figure first;
    DeepShape from, to;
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
