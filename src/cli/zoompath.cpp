// Zoom films: each frame's figure is the first figure with the region of deepPathShape at its
// time, the rotation and the iteration limit moved along.
#include "cli/zoompath.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace {

bool turnsRegion(const Figure& f) { return f.rotation != 0 && f.julia >= 10 && f.julia <= 13; }

// Doubles no longer resolve the region: its width is below about 1e-10 of its size.
bool needsDigits(const DeepShape& r) { return deepRelativeStep(deepRegionOfShape(r), 1, 1) < -33; }

void copyCorners(const Figure& from, Figure& to) {
    to.rmin = from.rmin;
    to.rmax = from.rmax;
    to.imin = from.imin;
    to.imax = from.imax;
    to.rtl = from.rtl;
    to.itl = from.itl;
    to.deep = from.deep;
}

// The corners turned as the plot turns them, in full precision for a deep region.
void turnFigure(Figure& f) {
    if (!turnsRegion(f)) return;
    if (const DeepRegion* deep = deepRegionOf(f)) {
        deepSetFigureRegion(f, deepRotated(*deep, f.rotation));
        f.rotation = 0;
        return;
    }
    turnCorners(f);
}

}  // namespace

DeepShape regionOf(const Figure& figure, bool turned) {
    Figure f = figure;
    if (turned) turnFigure(f);
    return deepShapeOf(deepRegionOfFigure(f));
}

void putRegion(const DeepShape& shape, Figure& f, bool deep) {
    DeepShape r = shape;
    // A frame upright in the picture's shape is laid out exactly as --center and --width
    // lay out a region, so a direct render of its centre and width gives the same picture.
    const double down = f.rsteps > 0 ? -static_cast<double>(f.isteps) / f.rsteps : 0;
    if (r.width.y == 0 && r.width.x > 0 && std::fabs(r.downx) < 1e-12 && std::fabs(r.downy - down) < 1e-12) {
        r.downx = 0;
        r.downy = down;
    }
    const DeepRegion region = deepRegionOfShape(r);
    if (deep) {
        deepSetFigureRegion(f, region);
        return;
    }
    double c[6];
    deepCorners(region, c);
    f.deep = nullptr;
    f.rmin = c[kDeepRmin];
    f.imax = c[kDeepImax];
    f.rtl = c[kDeepRtl];
    f.itl = c[kDeepItl];
    f.rmax = c[kDeepRmax];
    f.imin = c[kDeepImin];
}

Film filmTo(const Figure& first, const Figure& second, int frames) {
    Film film;
    film.first = first;
    film.last = second;
    film.hasLast = true;
    // With the same rotation at both ends the frames keep it, and the plot turns every frame
    // about its own centre; otherwise the turn is part of the path.
    film.turned = first.rotation != second.rotation;
    film.from = regionOf(first, film.turned);
    film.to = regionOf(second, film.turned);
    film.deep = deepRegionOf(first) || deepRegionOf(second) || needsDigits(film.from) || needsDigits(film.to);
    film.iterations0 = first.iterations;
    film.iterations1 = second.iterations;
    film.frames = frames;
    return film;
}

Film filmZoom(const Figure& first, double factor, int frames) {
    Film film;
    film.first = first;
    film.from = regionOf(first, false);
    film.to = film.from;
    film.to.width = cfeDiv(film.from.width, cfeFrom(factor, 0));
    film.deep = deepRegionOf(first) || needsDigits(film.to);
    film.iterations0 = film.iterations1 = first.iterations;
    film.frames = frames;
    return film;
}

Figure frameFigure(const Film& film, int k) {
    Figure f = film.first;
    if (film.turned) turnFigure(f);
    const double t = film.frames > 1 ? double(k - 1) / double(film.frames - 1) : 0;
    if (k <= 1) return f;
    if (k >= film.frames && film.hasLast) {
        Figure end = film.last;
        if (film.turned) turnFigure(end);
        copyCorners(end, f);
        f.rotation = end.rotation;
        f.iterations = film.iterations1;
        return f;
    }
    putRegion(deepPathShape(film.from, film.to, t), f, film.deep);
    f.iterations = int(std::lround(film.iterations0 + t * (film.iterations1 - film.iterations0)));
    return f;
}
