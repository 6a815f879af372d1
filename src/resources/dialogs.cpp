// The dialog templates. Positions are dialog units (1/4 of a character width, 1/8 of its
// height); labels sit left of their fields on the same row, buttons share the bottom row.
#include "resources/dialogs.h"

#include <iterator>

namespace {

// Describes the program's dialog boxes as constant data and holds no drawing or input code. Each
// control table lists one dialog's controls, and a DialogTemplate joins a table to its name,
// title, size and control count. Settings that only some controls need sit in separate tables
// keyed by control id, and dialogExtras finds the right one from the address of the template. The
// one-letter aliases keep each control row short enough to read as a table.
constexpr int S = kCtlStatic, E = kCtlEdit, B = kCtlButton, D = kCtlDefButton, C = kCtlCombo,
              R = kCtlScroll, A = kCtlDrawn;

// ---- Parameters ------------------------------------------------------------------------
// Rows of the two columns of edit fields.
constexpr int r(int i) { return 8 + 14 * i; }

// The upper part takes its rows from r(), while everything from Centre re down uses plain numbers,
// so changing the step in r() moves only the upper part. Example: r(7) is 8 + 98 = 106 and r(8) is
// 120. The Cutoff row adds 4, so its 12-high field ends at 136, just above the centre field at
// 140. Rows with id -1 are fixed labels; static rows with a real id start empty. The right-hand
// fields end at x 306, leaving 6 units in the 312-wide box.
const ControlDef kFunction[] = {
    {S, -1, "cx:", 6, r(0) + 2, 30, 8, 0},   {E, kIdCx, "", 38, r(0), 84, 12, 0},
    {S, -1, "cy:", 6, r(1) + 2, 30, 8, 0},   {E, kIdCy, "", 38, r(1), 84, 12, 0},
    {S, -1, "cz:", 6, r(2) + 2, 30, 8, 0},   {E, kIdCz, "", 38, r(2), 84, 12, 0},
    {S, -1, "cw:", 6, r(3) + 2, 30, 8, 0},   {E, kIdCw, "", 38, r(3), 84, 12, 0},
    {S, -1, "cr:", 6, r(4) + 2, 30, 8, 0},   {E, kIdCr, "", 38, r(4), 84, 12, 0},
    {S, -1, "ci:", 6, r(5) + 2, 30, 8, 0},   {E, kIdCi, "", 38, r(5), 84, 12, 0},
    {S, -1, "cj:", 6, r(6) + 2, 30, 8, 0},   {E, kIdCj, "", 38, r(6), 84, 12, 0},
    {S, -1, "ck:", 6, r(7) + 2, 30, 8, 0},   {E, kIdCk, "", 38, r(7), 84, 12, 0},
    {S, -1, "zr/hr Top Left:", 132, r(0) + 2, 76, 8, 0},     {E, kIdTopLeftRe, "", 210, r(0), 96, 12, 0},
    {S, -1, "zi/hi Top Left:", 132, r(1) + 2, 76, 8, 0},     {E, kIdTopLeftIm, "", 210, r(1), 96, 12, 0},
    {S, -1, "zr/hr Top Right:", 132, r(2) + 2, 76, 8, 0},    {E, kIdTopRightRe, "", 210, r(2), 96, 12, 0},
    {S, -1, "zi/hi Top Right:", 132, r(3) + 2, 76, 8, 0},    {E, kIdTopRightIm, "", 210, r(3), 96, 12, 0},
    {S, -1, "zr/hr Bottom Right:", 132, r(4) + 2, 76, 8, 0}, {E, kIdBottomRightRe, "", 210, r(4), 96, 12, 0},
    {S, -1, "zi/hi Bottom Right:", 132, r(5) + 2, 76, 8, 0}, {E, kIdBottomRightIm, "", 210, r(5), 96, 12, 0},
    {S, -1, "hj:", 132, r(6) + 2, 76, 8, 0},                 {E, kIdHj, "", 210, r(6), 96, 12, 0},
    {S, -1, "hk:", 132, r(7) + 2, 76, 8, 0},                 {E, kIdHk, "", 210, r(7), 96, 12, 0},
    {S, -1, "Slope/Cutoff:", 6, r(8) + 6, 56, 8, 0},        {E, kIdCutoff, "", 64, r(8) + 4, 58, 12, 0},
    {S, -1, "Rotation:", 132, r(8) + 6, 76, 8, 0},          {E, kIdRotation, "", 210, r(8) + 4, 40, 12, 0},
    // The region as its centre and width, in decimals of any length.
    {S, -1, "Centre re:", 6, 142, 50, 8, 0},  {E, kIdCentreRe, "", 58, 140, 248, 12, 0},
    {S, -1, "Centre im:", 6, 156, 50, 8, 0},  {E, kIdCentreIm, "", 58, 154, 248, 12, 0},
    {S, -1, "Width:", 6, 170, 50, 8, 0},      {E, kIdWidth, "", 58, 168, 110, 12, 0},
    {S, -1, "Size:", 6, 184, 50, 8, 0},       {R, kIdSizeBar, "", 58, 184, 196, 10, 0},
    {S, kIdReadSize, "", 258, 184, 48, 10, 0},
    {S, -1, "Sector:", 6, 198, 50, 8, 0},     {R, kIdSectorBar, "", 58, 198, 196, 10, 0},
    {S, kIdReadSector, "", 258, 198, 48, 10, 0},
    {S, -1, "Iterations:", 6, 212, 50, 8, 0}, {R, kIdIterationsBar, "", 58, 212, 196, 10, 0},
    {E, kIdIterations, "", 258, 210, 48, 12, 0},
    {S, -1, "Z Limit:", 6, 228, 50, 8, 0},    {R, kIdZLimitBar, "", 58, 228, 196, 10, 0},
    {S, kIdReadZLimit, "", 258, 228, 48, 10, 0},
    {S, kIdMessageLine, "", 6, 244, 300, 10, 0},
    {B, kIdThumbnail, "Thumbnail", 6, 260, 46, 14, 0},
    {B, kIdReset, "Reset", 58, 260, 46, 14, 0},
    {B, kIdHelp, "Help", 110, 260, 46, 14, 0},
    {B, kIdCancelButton, "Cancel", 162, 260, 46, 14, 0},
    {B, kIdContinue, "Continue", 214, 260, 46, 14, 0},
    {D, kIdOkay, "Okay", 266, 260, 40, 14, 0},
};
// Rows are tied to controls by id, not by position, so their order need not follow kFunction.
// Centre re, Centre im and Width have no row here, in keeping with their decimals of any length.
const ControlExtra kFunctionExtras[] = {
    {kIdCx, 18, 0, 0},  {kIdCy, 18, 0, 0},  {kIdCz, 18, 0, 0},  {kIdCw, 18, 0, 0},
    {kIdCr, 18, 0, 0},  {kIdCi, 18, 0, 0},  {kIdCj, 18, 0, 0},  {kIdCk, 18, 0, 0},
    {kIdTopLeftRe, 20, 0, 0},  {kIdTopLeftIm, 20, 0, 0},  {kIdTopRightRe, 20, 0, 0}, {kIdTopRightIm, 20, 0, 0},
    {kIdBottomRightRe, 20, 0, 0},  {kIdBottomRightIm, 20, 0, 0},  {kIdHj, 20, 0, 0},  {kIdHk, 20, 0, 0},
    {kIdCutoff, 10, 0, 0},  {kIdRotation, 4, 0, 0}, {kIdIterations, 10, 0, 0},
};

// ---- Formula/Type ----------------------------------------------------------------------
const ControlDef kFormula[] = {
    {S, -1, "formula:", 6, 10, 40, 8, 0},
    {C, kIdFormulaName, "", 48, 8, 192, 12, kCtlEditable},
    {S, -1, "f1:", 6, 28, 40, 8, 0},
    {C, kIdFn1, "", 48, 26, 100, 12, kCtlEditable},
    {S, -1, "f2:", 6, 46, 40, 8, 0},
    {C, kIdFn2, "", 48, 44, 100, 12, kCtlEditable},
    {S, -1, "Example:", 6, 64, 40, 8, 0},
    {S, kIdExampleName, "", 48, 64, 100, 10, 0},
    {A, kIdPreview, "", 170, 26, 66, 48, 0},
    {S, kIdMessageLine, "", 6, 80, 234, 10, 0},
    {B, kIdUseExample, "Use Example", 6, 96, 52, 14, 0},
    {B, kIdReset, "Reset", 64, 96, 40, 14, 0},
    {B, kIdHelp, "Help", 110, 96, 40, 14, 0},
    {B, kIdCancelButton, "Cancel", 156, 96, 40, 14, 0},
    {D, kIdOkay, "Okay", 202, 96, 38, 14, 0},
};
// Only the three combos have rows, and these are the only rows in the extras tables whose last two
// numbers are not zero.
const ControlExtra kFormulaExtras[] = {
    {kIdFormulaName, 81, 500, 10},
    {kIdFn1, 2, 900, 30},
    {kIdFn2, 2, 900, 30},
};

// ---- Palette editor --------------------------------------------------------------------
// The swatch and the grid keep the places the editor's cell geometry counts from: the grid
// starts at (2, 42) and holds 29 x 9 cells of 6 x 6 units, the swatch is 16 x 16 at (89, 5).
const ControlDef kPalette[] = {
    {S, -1, "R:", 4, 6, 8, 8, 0},
    {R, kIdRedBar, "", 14, 5, 50, 10, 0},
    {E, kIdRedValue, "", 66, 4, 21, 12, kCtlReadOnly},
    {S, -1, "G:", 4, 19, 8, 8, 0},
    {R, kIdGreenBar, "", 14, 18, 50, 10, 0},
    {E, kIdGreenValue, "", 66, 17, 21, 12, kCtlReadOnly},
    {S, -1, "B:", 4, 32, 8, 8, 0},
    {R, kIdBlueBar, "", 14, 31, 50, 10, 0},
    {E, kIdBlueValue, "", 66, 30, 21, 12, kCtlReadOnly},
    {A, kIdSwatch, "", 89, 5, 17, 17, 0},
    {A, kIdPaletteGrid, "", 2, 42, 175, 55, 0},
    {D, kIdEditorOkay, "Okay", 184, 5, 44, 14, 0},
    {B, kIdEditorReset, "Reset", 184, 21, 44, 14, 0},
    {B, kIdSpread, "Spread", 184, 37, 44, 14, 0},
    {B, kIdCopy, "Copy", 184, 53, 44, 14, 0},
    {B, kIdEditorCancel, "Cancel", 184, 69, 44, 14, 0},
    {B, kIdReverse, "Reverse", 184, 85, 44, 14, 0},
    {B, kIdHelp, "Help", 184, 101, 44, 14, 0},
};
// Covers the three read-only value fields; the scroll bars, swatch and grid have no extras.
const ControlExtra kPaletteExtras[] = {
    {kIdRedValue, 3, 0, 0}, {kIdGreenValue, 3, 0, 0}, {kIdBlueValue, 3, 0, 0},
};

// ---- Option dialogs --------------------------------------------------------------------
const ControlDef kLevel[] = {
    {S, -1, "QFactor:", 6, 10, 40, 8, 0}, {E, kIdQFactor, "", 48, 8, 40, 12, 0},
    {D, kIdOk, "OK", 6, 28, 40, 14, 0}, {B, kIdCancel, "Cancel", 50, 28, 40, 14, 0},
    {B, kIdHelp, "Help", 94, 28, 40, 14, 0},
};
// Serves both LevelBox and ContBox, since they share kLevel.
const ControlExtra kLevelExtras[] = {{kIdQFactor, 4, 0, 0}};

// Reuses kIdCx and kIdCy from the Parameters dialog. An id therefore identifies a control only
// within its own dialog, and code handling one must know which dialog it belongs to.
const ControlDef kInvert[] = {
    {S, -1, "Radius:", 6, 10, 40, 8, 0},   {E, kIdRadius, "", 48, 8, 50, 12, 0},
    {S, -1, "Center X:", 6, 26, 40, 8, 0}, {E, kIdCx, "", 48, 24, 50, 12, 0},
    {S, -1, "Center Y:", 6, 42, 40, 8, 0}, {E, kIdCy, "", 48, 40, 50, 12, 0},
    {D, kIdOk, "OK", 6, 60, 40, 14, 0}, {B, kIdAutoCoords, "Auto Coords", 50, 60, 50, 14, 0},
    {B, kIdCancel, "Cancel", 104, 60, 40, 14, 0}, {B, kIdHelp, "Help", 148, 60, 40, 14, 0},
};
// kIdCx has 8 here but 18 in kFunctionExtras, which is why extras are looked up per dialog and not
// in one table for all ids.
const ControlExtra kInvertExtras[] = {{kIdRadius, 8, 0, 0}, {kIdCx, 8, 0, 0}, {kIdCy, 8, 0, 0}};

const ControlDef kDeComp[] = {
    {S, -1, "Angles:", 6, 10, 40, 8, 0}, {E, kIdAngles, "", 48, 8, 40, 12, 0},
    {D, kIdOk, "OK", 6, 28, 40, 14, 0}, {B, kIdCancel, "Cancel", 50, 28, 40, 14, 0},
    {B, kIdHelp, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kDeCompExtras[] = {{kIdAngles, 3, 0, 0}};

const ControlDef kTess[] = {
    {S, -1, "Outline Color:", 6, 10, 56, 8, 0}, {E, kIdOutlineColour, "", 64, 8, 40, 12, 0},
    {D, kIdOk, "OK", 6, 28, 40, 14, 0}, {B, kIdCancel, "Cancel", 50, 28, 40, 14, 0},
    {B, kIdHelp, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kTessExtras[] = {{kIdOutlineColour, 3, 0, 0}};

const ControlDef kBio[] = {
    {S, -1, "Color:", 6, 10, 40, 8, 0}, {E, kIdBioColour, "", 48, 8, 40, 12, 0},
    {D, kIdOk, "OK", 6, 28, 40, 14, 0}, {B, kIdCancel, "Cancel", 50, 28, 40, 14, 0},
    {B, kIdHelp, "Help", 94, 28, 40, 14, 0},
};
const ControlExtra kBioExtras[] = {{kIdBioColour, 3, 0, 0}};

// Fixed text and one button, centred: 50 units lie on either side of its 40 in the 140-wide box.
const ControlDef kAbout[] = {
    {S, -1, "Korvo", 10, 8, 120, 10, 0},
    {S, -1, "Introductory Version (32-Bit)", 10, 20, 120, 10, 0},
    {S, -1, "September 8, 1997", 10, 32, 120, 10, 0},
    {D, kIdOk, "OK", 50, 48, 40, 14, 0},
};

// Takes the array by reference so that N is deduced from the table itself. Adding or removing a
// control row updates the template's count without further edits, and passing a plain pointer
// fails to compile.
template <size_t N> constexpr int count(const ControlDef (&)[N]) { return static_cast<int>(N); }

}  // namespace

// A namespace-scope const is private to its source file unless an earlier declaration makes it
// extern, so the include of the header has to stay ahead of these definitions.
const DialogTemplate NewFunctionBox = {"NewFunctionBox", "Parameters", 312, 280, kFunction,
                                       count(kFunction)};
const DialogTemplate NewFormulaBox = {"NewFormulaBox", "New Formula", 246, 116, kFormula,
                                      count(kFormula)};
// The grid is 175 x 55 units, one more each way than its cells need (29 * 6 = 174, 9 * 6 = 54),
// and it ends at x 177, clear of the button column at 184.
const DialogTemplate PaletteBox = {"PaletteBox", "Korvo Palette Editor", 234, 120, kPalette,
                                   count(kPalette)};
const DialogTemplate LevelBox = {"LevelBox", "Level Color Scaling", 140, 48, kLevel, count(kLevel)};
// Same controls as LevelBox under another name and title, so an edit to kLevel changes both
// dialogs.
const DialogTemplate ContBox = {"ContBox", "Continuous Potential", 140, 48, kLevel, count(kLevel)};
const DialogTemplate InvertBox = {"InvertBox", "Inversion", 194, 80, kInvert, count(kInvert)};
const DialogTemplate DeCompBox = {"DeCompBox", "Continuous Decomposition", 140, 48, kDeComp,
                                  count(kDeComp)};
const DialogTemplate TessBox = {"TessBox", "Tesseral", 140, 48, kTess, count(kTess)};
const DialogTemplate BioBox = {"BioBox", "Biomorph", 140, 48, kBio, count(kBio)};
// Has no entry in the dialogExtras table, so a lookup gives null and a count of 0.
const DialogTemplate AboutBox = {"AboutBox", "About Korvo", 140, 68, kAbout, count(kAbout)};

// Returns the extras of a dialog and stores their number in n, which is written on every path. The
// array has static lifetime, so the caller must not free it. The match is on the address of t, so
// a copy of a template finds nothing; pass the global object itself.
const ControlExtra* dialogExtras(const DialogTemplate& t, int& n) {
    struct Entry {
        const DialogTemplate* t;
        const ControlExtra* extras;
        int n;
    };
    // A new dialog with extras needs a row here. LevelBox and ContBox each have one because their
    // addresses differ, though they share an array. Where the count is written as 1, it must be
    // raised by hand if that array grows, or the added rows go unseen.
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
    // No match is a normal result, not an error: with n at 0, a loop over the extras runs zero
    // times and never touches the null pointer.
    n = 0;
    return nullptr;
}
