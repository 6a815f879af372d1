// The zoom box and point picking: a rubber-band box over the picture that becomes the new
// region of the figure, and clicked points that become the Julia constant.
#pragma once

#include "platform/platform.h"

// The box in picture pixels (while a box or pick runs the view shows the picture from (0, 0)).
struct BoxRect {
    int left, top, right, bottom;
};
extern BoxRect& zoomrect;
// The same box exactly, in fractions of pixels: what a zoom takes, so that a box of any size
// keeps the region's aspect.
struct ZoomArea {
    double left, top, right, bottom;
};
extern ZoomArea& zoomarea;
// Turn of the box outline in whole degrees, -359..359.
extern int& boxangle;

// Timer of the main window that grows or shrinks the box while a button is held.
constexpr int kZoomTimer = 2;
constexpr int kZoomTimerMillis = 50;

// The pixel span of the current figure area: x0..x1, y0..y1 (16-bit values). 0 when the
// region is degenerate (one column or one row) and no pixel can be converted.
int figureRegion(int& x0, int& x1, int& y0, int& y1);
// The plane point of pixel (px, py) of that span, through the figure's three corners.
void planePoint(int x0, int x1, int y0, int y1, double px, double py, double& re, double& im);

// Whether the figure's region is past the reach of doubles: it has a full-precision region,
// or its pixel step is too fine for doubles to keep zooming.
bool deepView();

// Makes the rectangle (picture pixels, both ends included, fractions allowed) the figure's
// new region; for Julia Tower also rescales the tower constants. 1 on success; a refusal
// beeps, sets rotation to 0 and returns 0; a degenerate figure region returns 0 silently.
int applyZoom(double left, double top, double right, double bottom);
// The rectangle of a zoom by `factor` (above 1 in, below 1 out) about picture point (px, py)
// of the figure area x0..x1, y0..y1: that point stays where it is.
ZoomArea zoomAbout(int x0, int x1, int y0, int y1, double px, double py, double factor);

// Runs the box (the aspect box, or the free box when aspect is 0) in its own message loop.
// 1 when accepted (zoomrect set, the figure's rotation = boxangle), 0 when cancelled.
int zoomBox();
// Waits for a click on the picture: 1 with zoomrect's left and top at the point, 0 on cancel.
int pickPoint();

// The four lines of the box outline: the rectangle's corners turned by angle degrees about
// (cx, cy), truncated to whole pixels.
void boxOutline(const BoxRect& r, double cx, double cy, int angle, OutlineLine out[4]);

// Zoom In/Out (kCmdZoom): undo file, box, new region, new plot.
void zoomCommand();
// The wheel over the picture (kMsgWheel): each notch zooms 2x (8x with Shift) about the
// pointer, in when turned away from the user, and plots. While a plot runs the turn waits
// for its end (and stops it).
void wheelZoom(const Message& m);
// "Z": the box and the new region, without plotting and without the undo file.
void zoomKey();
// "P": a clicked point becomes the Julia constant.
void pickConstantKey();
// "J": each clicked point is previewed as a small Julia set in the top-right quarter.
void juliaPreviewKey();
