// The dialog templates. Positions are dialog units (1/4 of a character width, 1/8 of its
// height); labels sit left of their fields on the same row, buttons share the bottom row.
#include "resources/dialogs.h"

#include <iterator>

namespace {

constexpr int S = kCtlStatic, E = kCtlEdit, B = kCtlButton, D = kCtlDefButton, C = kCtlCombo,
              R = kCtlScroll, A = kCtlDrawn;

// ---- Parameters ------------------------------------------------------------------------
// Rows of the two columns of edit fields.
constexpr int r(int i) { return 8 + 14 * i; }

const ControlDef kFunction[] = {
    {S, -1, "cx:", 6, r(0) + 2, 30, 8, 0},   {E, 303, "", 38, r(0), 84, 12, 0},
    {S, -1, "cy:", 6, r(1) + 2, 30, 8, 0},   {E, 354, "", 38, r(1), 84, 12, 0},
    {S, -1, "cz:", 6, r(2) + 2, 30, 8, 0},   {E, 355, "", 38, r(2), 84, 12, 0},
    {S, -1, "cw:", 6, r(3) + 2, 30, 8, 0},   {E, 356, "", 38, r(3), 84, 12, 0},
    {S, -1, "cr:", 6, r(4) + 2, 30, 8, 0},   {E, 314, "", 38, r(4), 84, 12, 0},
    {S, -1, "ci:", 6, r(5) + 2, 30, 8, 0},   {E, 313, "", 38, r(5), 84, 12, 0},
    {S, -1, "cj:", 6, r(6) + 2, 30, 8, 0},   {E, 304, "", 38, r(6), 84, 12, 0},
    {S, -1, "ck:", 6, r(7) + 2, 30, 8, 0},   {E, 305, "", 38, r(7), 84, 12, 0},
    {S, -1, "zr/hr Top Left:", 132, r(0) + 2, 76, 8, 0},     {E, 340, "", 210, r(0), 96, 12, 0},
    {S, -1, "zi/hi Top Left:", 132, r(1) + 2, 76, 8, 0},     {E, 323, "", 210, r(1), 96, 12, 0},
    {S, -1, "zr/hr Top Right:", 132, r(2) + 2, 76, 8, 0},    {E, 1001, "", 210, r(2), 96, 12, 0},
    {S, -1, "zi/hi Top Right:", 132, r(3) + 2, 76, 8, 0},    {E, 1000, "", 210, r(3), 96, 12, 0},
    {S, -1, "zr/hr Bottom Right:", 132, r(4) + 2, 76, 8, 0}, {E, 338, "", 210, r(4), 96, 12, 0},
    {S, -1, "zi/hi Bottom Right:", 132, r(5) + 2, 76, 8, 0}, {E, 325, "", 210, r(5), 96, 12, 0},
    {S, -1, "hj:", 132, r(6) + 2, 76, 8, 0},                 {E, 306, "", 210, r(6), 96, 12, 0},
    {S, -1, "hk:", 132, r(7) + 2, 76, 8, 0},                 {E, 307, "", 210, r(7), 96, 12, 0},
    {S, -1, "Slope/Cutoff:", 6, r(8) + 6, 56, 8, 0},        {E, 344, "", 64, r(8) + 4, 58, 12, 0},
    {S, -1, "Rotation:", 132, r(8) + 6, 76, 8, 0},          {E, 1002, "", 210, r(8) + 4, 40, 12, 0},
    {S, -1, "Size:", 6, 140, 50, 8, 0},       {R, 342, "", 58, 140, 210, 10, 0},
    {S, kIdReadSize, "", 274, 140, 32, 10, 0},
    {S, -1, "Sector:", 6, 154, 50, 8, 0},     {R, 327, "", 58, 154, 210, 10, 0},
    {S, kIdReadSector, "", 274, 154, 32, 10, 0},
    {S, -1, "Iterations:", 6, 168, 50, 8, 0}, {R, 329, "", 58, 168, 210, 10, 0},
    {S, kIdReadIterations, "", 274, 168, 32, 10, 0},
    {S, -1, "Z Limit:", 6, 182, 50, 8, 0},    {R, 350, "", 58, 182, 210, 10, 0},
    {S, kIdReadZLimit, "", 274, 182, 32, 10, 0},
    {S, kIdMessageLine, "", 6, 198, 300, 10, 0},
    {B, 3032, "Thumbnail", 6, 214, 46, 14, 0},
    {B, 336, "Reset", 58, 214, 46, 14, 0},
    {B, 322, "Help", 110, 214, 46, 14, 0},
    {B, 312, "Cancel", 162, 214, 46, 14, 0},
    {B, 316, "Continue", 214, 214, 46, 14, 0},
    {D, 335, "Okay", 266, 214, 40, 14, 0},
};
const ControlExtra kFunctionExtras[] = {
    {303, 18, 0, 0},  {354, 18, 0, 0},  {355, 18, 0, 0},  {356, 18, 0, 0},
    {314, 18, 0, 0},  {313, 18, 0, 0},  {304, 18, 0, 0},  {305, 18, 0, 0},
    {340, 20, 0, 0},  {323, 20, 0, 0},  {1001, 20, 0, 0}, {1000, 20, 0, 0},
    {338, 20, 0, 0},  {325, 20, 0, 0},  {306, 20, 0, 0},  {307, 20, 0, 0},
    {344, 10, 0, 0},  {1002, 4, 0, 0},
};

// ---- Formula/Type ----------------------------------------------------------------------
const ControlDef kFormula[] = {
    {S, -1, "formula:", 6, 10, 40, 8, 0},
    {C, 318, "", 48, 8, 192, 12, kCtlEditable},
    {S, -1, "f1:", 6, 28, 40, 8, 0},
    {C, 352, "", 48, 26, 100, 12, kCtlEditable},
    {S, -1, "f2:", 6, 46, 40, 8, 0},
    {C, 353, "", 48, 44, 100, 12, kCtlEditable},
    {S, -1, "Example:", 6, 64, 40, 8, 0},
    {S, kIdExampleName, "", 48, 64, 100, 10, 0},
    {A, kIdPreview, "", 170, 26, 66, 48, 0},
    {S, kIdMessageLine, "", 6, 80, 234, 10, 0},
    {B, 1012, "Use Example", 6, 96, 52, 14, 0},
    {B, 336, "Reset", 64, 96, 40, 14, 0},
    {B, 322, "Help", 110, 96, 40, 14, 0},
    {B, 312, "Cancel", 156, 96, 40, 14, 0},
    {D, 335, "Okay", 202, 96, 38, 14, 0},
};
const ControlExtra kFormulaExtras[] = {
    {318, 81, 500, 10},
    {352, 2, 900, 30},
    {353, 2, 900, 30},
};

// ---- Palette editor --------------------------------------------------------------------
// The swatch and the grid keep the places the editor's cell geometry counts from: the grid
// starts at (2, 42) and holds 29 x 9 cells of 6 x 6 units, the swatch is 16 x 16 at (89, 5).
const ControlDef kPalette[] = {
    {S, -1, "R:", 4, 6, 8, 8, 0},
    {R, 361, "", 14, 5, 50, 10, 0},
    {E, 369, "", 66, 4, 21, 12, kCtlReadOnly},
    {S, -1, "G:", 4, 19, 8, 8, 0},
    {R, 362, "", 14, 18, 50, 10, 0},
    {E, 370, "", 66, 17, 21, 12, kCtlReadOnly},
    {S, -1, "B:", 4, 32, 8, 8, 0},
    {R, 363, "", 14, 31, 50, 10, 0},
    {E, 371, "", 66, 30, 21, 12, kCtlReadOnly},
    {A, kIdSwatch, "", 89, 5, 17, 17, 0},
    {A, kIdPaletteGrid, "", 2, 42, 175, 55, 0},
    {D, 368, "Okay", 184, 5, 44, 14, 0},
    {B, 367, "Reset", 184, 21, 44, 14, 0},
    {B, 364, "Spread", 184, 37, 44, 14, 0},
    {B, 365, "Copy", 184, 53, 44, 14, 0},
    {B, 366, "Cancel", 184, 69, 44, 14, 0},
    {B, 3029, "Reverse", 184, 85, 44, 14, 0},
    {B, 322, "Help", 184, 101, 44, 14, 0},
};
const ControlExtra kPaletteExtras[] = {
    {369, 3, 0, 0}, {370, 3, 0, 0}, {371, 3, 0, 0},
};

// ---- Option dialogs --------------------------------------------------------------------
const ControlDef kLevel[] = {
    {S, -1, "QFactor:", 6, 10, 40, 8, 0}, {E, 1017, "", 48, 8, 40, 12, 0},
    {D, 1, "OK", 6, 28, 40, 14, 0}, {B, 2, "Cancel", 50, 28, 40, 14, 0},
    {B, 322, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kLevelExtras[] = {{1017, 4, 0, 0}};

const ControlDef kInvert[] = {
    {S, -1, "Radius:", 6, 10, 40, 8, 0},   {E, 1018, "", 48, 8, 50, 12, 0},
    {S, -1, "Center X:", 6, 26, 40, 8, 0}, {E, 303, "", 48, 24, 50, 12, 0},
    {S, -1, "Center Y:", 6, 42, 40, 8, 0}, {E, 354, "", 48, 40, 50, 12, 0},
    {D, 1, "OK", 6, 60, 40, 14, 0}, {B, 1019, "Auto Coords", 50, 60, 50, 14, 0},
    {B, 2, "Cancel", 104, 60, 40, 14, 0}, {B, 322, "Help", 148, 60, 40, 14, 0},
};
const ControlExtra kInvertExtras[] = {{1018, 8, 0, 0}, {303, 8, 0, 0}, {354, 8, 0, 0}};

const ControlDef kDeComp[] = {
    {S, -1, "Angles:", 6, 10, 40, 8, 0}, {E, 1020, "", 48, 8, 40, 12, 0},
    {D, 1, "OK", 6, 28, 40, 14, 0}, {B, 2, "Cancel", 50, 28, 40, 14, 0},
    {B, 322, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kDeCompExtras[] = {{1020, 3, 0, 0}};

const ControlDef kTess[] = {
    {S, -1, "Outline Color:", 6, 10, 56, 8, 0}, {E, 1021, "", 64, 8, 40, 12, 0},
    {D, 1, "OK", 6, 28, 40, 14, 0}, {B, 2, "Cancel", 50, 28, 40, 14, 0},
    {B, 322, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kTessExtras[] = {{1021, 3, 0, 0}};

const ControlDef kBio[] = {
    {S, -1, "Color:", 6, 10, 40, 8, 0}, {E, 1038, "", 48, 8, 40, 12, 0},
    {D, 1, "OK", 6, 28, 40, 14, 0}, {B, 2, "Cancel", 50, 28, 40, 14, 0},
    {B, 322, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kBioExtras[] = {{1038, 3, 0, 0}};

const ControlDef kAbout[] = {
    {S, -1, "Korvo", 10, 8, 120, 10, 0},
    {S, -1, "Introductory Version (32-Bit)", 10, 20, 120, 10, 0},
    {S, -1, "September 8, 1997", 10, 32, 120, 10, 0},
    {D, 1, "OK", 50, 48, 40, 14, 0},
};

template <size_t N> constexpr int count(const ControlDef (&)[N]) { return static_cast<int>(N); }

}  // namespace

const DialogTemplate NewFunctionBox = {"NewFunctionBox", "Parameters", 312, 234, kFunction,
                                       count(kFunction)};
const DialogTemplate NewFormulaBox = {"NewFormulaBox", "New Formula", 246, 116, kFormula,
                                      count(kFormula)};
const DialogTemplate PaletteBox = {"PaletteBox", "Korvo Palette Editor", 234, 120, kPalette,
                                   count(kPalette)};
const DialogTemplate LevelBox = {"LevelBox", "Level Color Scaling", 140, 48, kLevel, count(kLevel)};
const DialogTemplate ContBox = {"ContBox", "Continuous Potential", 140, 48, kLevel, count(kLevel)};
const DialogTemplate InvertBox = {"InvertBox", "Inversion", 194, 80, kInvert, count(kInvert)};
const DialogTemplate DeCompBox = {"DeCompBox", "Continuous Decomposition", 140, 48, kDeComp,
                                  count(kDeComp)};
const DialogTemplate TessBox = {"TessBox", "Tesseral", 140, 48, kTess, count(kTess)};
const DialogTemplate BioBox = {"BioBox", "Biomorph", 140, 48, kBio, count(kBio)};
const DialogTemplate AboutBox = {"AboutBox", "About Korvo", 140, 68, kAbout, count(kAbout)};

const ControlExtra* dialogExtras(const DialogTemplate& t, int& n) {
    struct Entry {
        const DialogTemplate* t;
        const ControlExtra* extras;
        int n;
    };
    static const Entry kTable[] = {
        {&NewFunctionBox, kFunctionExtras, static_cast<int>(std::size(kFunctionExtras))},
        {&NewFormulaBox, kFormulaExtras, static_cast<int>(std::size(kFormulaExtras))},
        {&PaletteBox, kPaletteExtras, static_cast<int>(std::size(kPaletteExtras))},
        {&LevelBox, kLevelExtras, 1},
        {&ContBox, kLevelExtras, 1},
        {&InvertBox, kInvertExtras, static_cast<int>(std::size(kInvertExtras))},
        {&DeCompBox, kDeCompExtras, 1},
        {&TessBox, kTessExtras, 1},
        {&BioBox, kBioExtras, 1},
    };
    for (const Entry& e : kTable)
        if (e.t == &t) {
            n = e.n;
            return e.extras;
        }
    n = 0;
    return nullptr;
}
