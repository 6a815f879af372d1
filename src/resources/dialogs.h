// Dialog templates as data: captions, controls with ids, labels, text limits and list contents.
// The shell's dialog procedures address the controls by the ids given here.
#pragma once

#include "resources/tables.h"

extern const DialogTemplate NewFunctionBox;  // Parameters
extern const DialogTemplate NewFormulaBox;   // Formula/Type
extern const DialogTemplate PaletteBox;      // the palette editor (modeless)
extern const DialogTemplate LevelBox;
extern const DialogTemplate ContBox;
extern const DialogTemplate InvertBox;
extern const DialogTemplate DeCompBox;
extern const DialogTemplate TessBox;
extern const DialogTemplate BioBox;
extern const DialogTemplate AboutBox;

// What a template cannot say by itself: a field's text limit and a combo's list, given as a
// run of string-table texts (first, count).
struct ControlExtra {
    int id;
    int limit;        // characters that can be typed, 0 for no limit
    int firstString;  // list entries: texts firstString .. firstString + count - 1
    int count;
};
// The extras of a template; n receives their number (0 for a template without any).
const ControlExtra* dialogExtras(const DialogTemplate& t, int& n);

// Controls the dialog procedures write into that the tables of ids do not name: the message
// line and the read-outs beside the scroll bars, the example name and the drawn areas.
enum DialogOwnIds {
    kIdReadSize = 3040, kIdReadSector = 3041, kIdReadIterations = 3042, kIdReadZLimit = 3043,
    kIdMessageLine = 3044,
    kIdExampleName = 3045, kIdPreview = 3046,
    kIdPaletteGrid = 3047, kIdSwatch = 3048,
};
