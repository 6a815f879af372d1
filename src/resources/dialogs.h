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

// Control ids of the templates: the id a button's kMsgCommand carries and the dialog
// procedures address a control by.
enum DialogControlId {
    kIdOk = 1, kIdCancel = 2,  // the option dialogs and About
    kIdHelp = 322,
    // Parameters (Okay, Cancel and Reset serve Formula/Type too)
    kIdCx = 303, kIdCy = 354, kIdCz = 355, kIdCw = 356, kIdCr = 314, kIdCi = 313,
    kIdCj = 304, kIdCk = 305, kIdHj = 306, kIdHk = 307,
    kIdTopLeftRe = 340, kIdTopLeftIm = 323, kIdTopRightRe = 1001, kIdTopRightIm = 1000,
    kIdBottomRightRe = 338, kIdBottomRightIm = 325, kIdCutoff = 344, kIdRotation = 1002,
    kIdSizeBar = 342, kIdSectorBar = 327, kIdIterationsBar = 329, kIdZLimitBar = 350,
    kIdThumbnail = 3032, kIdReset = 336, kIdCancelButton = 312, kIdContinue = 316,
    kIdOkay = 335,
    // Formula/Type
    kIdFormulaName = 318, kIdFn1 = 352, kIdFn2 = 353, kIdUseExample = 1012,
    // The palette editor
    kIdRedBar = 361, kIdGreenBar = 362, kIdBlueBar = 363,
    kIdRedValue = 369, kIdGreenValue = 370, kIdBlueValue = 371,
    kIdEditorOkay = 368, kIdEditorReset = 367, kIdSpread = 364, kIdCopy = 365,
    kIdEditorCancel = 366, kIdReverse = 3029,
    // The option dialogs (the Inversion dialog's centre is kIdCx, kIdCy)
    kIdQFactor = 1017, kIdRadius = 1018, kIdAutoCoords = 1019, kIdAngles = 1020,
    kIdOutlineColour = 1021, kIdBioColour = 1038,
};

// Controls the dialog procedures write into that the tables of ids do not name: the message
// line and the read-outs beside the scroll bars, the example name and the drawn areas.
enum DialogOwnIds {
    kIdReadSize = 3040, kIdReadSector = 3041, kIdReadZLimit = 3043,
    kIdIterations = 3042, kIdCentreRe = 3049, kIdCentreIm = 3050, kIdWidth = 3051,
    kIdMessageLine = 3044,
    kIdExampleName = 3045, kIdPreview = 3046,
    kIdPaletteGrid = 3047, kIdSwatch = 3048,
};
