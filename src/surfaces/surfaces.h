// The working surface (the picture being drawn), picture sizes, and the up to 20 drawing
// windows that keep pictures beside it with their palettes, figures and column tables.
#pragma once

#include <cstdint>
#include <string>

#include "figure/figure.h"
#include "platform/platform.h"
#include "resources/commands.h"

constexpr int kMaxWindows = 20;
constexpr int kColumns = 6400;        // entries of each column table
constexpr int kThumbWidth = 96, kThumbHeight = 72;
constexpr uint8_t kClearByte = 10;    // picture byte of palette colour 0

struct DrawingWindow {
    int recency;             // 50 for the current window, lower for windows used longer ago
    uint8_t* bits;           // width x height picture bytes, rows bottom-up
    FigureRecord* figures;   // five blocks: the four figures and a spare
    double figvalue[4];
    int16_t* coltable1;      // kColumns entries each
    int16_t* coltable2;
    PalEntry palette[256];   // the window's own palette, palcolors entries used
    int width, height;
    std::string title;       // the name shown in the caption and the Window menu
};

// Everything the surfaces keep between calls. A fresh process starts with these values;
// resetSurfaceState releases what is held and brings them back (tests start from it).
struct SurfaceState {
    // The drawing windows in menu order, their count (1..20 once started) and the current one.
    DrawingWindow drawwin[kMaxWindows]{};
    int numwindows = 0, curwindow = 0;
    // The working surface: picwidth x picheight bytes, rows bottom-up; the view shows it.
    uint8_t* picbits = nullptr;
    // The 96 x 72 thumbnail surface.
    uint8_t* thumbbits = nullptr;
    // The working column tables: a row limit per column, and a second table only kept.
    int16_t* coltable1 = nullptr;
    int16_t* coltable2 = nullptr;
    // Display values read at start-up: the visible area (screen size capped at 1024 x 768 and
    // at the picture size) and the scale factors screen width / 640 and height / 480.
    int visiblewidth = 1024, visibleheight = 768;
    double scalex = 1.0, scaley = 1.0;
    // Set while Close Window renumbers the windows and their items.
    int closingwindow = 0;
    // Allocations until one fails (failAllocation); 0 when none is to fail.
    int allocCountdown = 0;
    // Hooks the shell sets; null in tests and tools.
    const char* (*title)() = nullptr;             // the current picture's name (stored with it)
    void (*setTitle)(const char* title) = nullptr; // a window became current: its title
    void (*scrollReset)(int maxx, int maxy) = nullptr; // scroll to 0 with these ranges
};
extern SurfaceState surfacestate;
void resetSurfaceState();

extern DrawingWindow (&drawwin)[kMaxWindows];
extern int& numwindows;
extern int& curwindow;
extern uint8_t*& picbits;
extern uint8_t*& thumbbits;
extern int16_t*& coltable1;
extern int16_t*& coltable2;
extern int& visiblewidth;
extern int& visibleheight;
extern double& scalex;
extern double& scaley;
extern const char* (*&surfaceTitle)();
extern void (*&surfaceSetTitle)(const char* title);
extern void (*&surfaceScrollReset)(int maxx, int maxy);
extern int& closingwindow;

// Display checks, memory, the working surface, the first drawing window and the palettes
// (slot 0 realised). 1 on success; on failure everything is released and 0 returned.
int startSurfaces();
// Releases everything start-up and the drawing windows hold; safe after a partial start-up.
void releaseSurfaces();

// The picture size for a requested width: the smallest of 640, 800, 1024, 1280, 1600, 2048,
// 3200, 4096, 6400 not below it (6400 above 4096), with its 4:3 height.
void pictureSize(int width, int& w, int& h);
// The smallest of those sizes that holds a width x height picture whole; 6400 x 4800 for a
// picture larger than that, which is then clipped.
void pictureSizeHolding(int width, int height, int& w, int& h);
// Gives the working surface the picture size for width (and height, when given, by
// pictureSizeHolding), cleared; 0 (and nothing changed) when the memory is not there.
int setPictureSize(int width, int height = 0);
// The view shows the working surface anew (its bytes or the palette behind them were replaced).
void repaintPicture();
// Fills the area of the figure's sector (0 whole picture, 1..4 a quarter) with colour 0.
void clearFigureArea();
// The same for a given sector (loaders clear the whole picture with 0, keeping the figure's).
void clearArea(int sector);
// First table 2 x picheight, second 0, for every column.
void resetColumnTables();

// Copies the working state out into the current window; 0 (after a beep) when its picture
// cannot be given the working size.
int storeWindow();
// Makes window n current and copies its state into the working state; 0 after a beep when
// the working surface cannot take its size (nothing changed).
int loadWindow(int n);
// Store the current window, then load window n.
int switchWindow(int n);
// A new window, current, starting as a copy of the current one; 0 when 20 exist, the Store
// fails or memory is short (nothing changed).
int newWindow();
// Removes the current window and makes the most recently used other one current; 0 when it
// is the only one or the switch cannot be made (nothing changed).
int closeWindow();

// Relabels the Window-menu item of window n (0..19) and keeps label as its title; then
// refreshes the menus unless a window is being closed. Nothing while the menu bar is detached.
void relabelWindowItem(int n, const char* label);

// Tests: the n-th allocation from now on fails (n = 1 the next one; 0 none fails).
void failAllocation(int n);
