// The palette editor's modeless dialog (PaletteBox): the grid of 236 cells, the swatch, the
// red, green and blue bars, the mode buttons and the pick of an entry from the picture.
#include "palette/editor.h"
#include "resources/dialogs.h"
#include "shell/dialogs.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

namespace {

int& editorWindow = shellstate.editorWindow;

constexpr int kBars[3] = {kIdRedBar, kIdGreenBar, kIdBlueBar};
constexpr int kReadouts[3] = {kIdRedValue, kIdGreenValue, kIdBlueValue};
constexpr int kCellUnits = 12;           // half dialog units
constexpr int kSwatchUnits = 32;
// Where the grid area starts in the dialog, in half dialog units.
constexpr int kGridLeft = 4, kGridTop = 84;

// Half dialog units (1/8 of the font's character width, 1/16 of its height) to pixels.
int unitsX(int u) {
    int cw, ch;
    dialogBaseUnits(cw, ch);
    return u * cw / 8;
}
int unitsY(int u) {
    int cw, ch;
    dialogBaseUnits(cw, ch);
    return u * ch / 16;
}

const PalEntry kBlack = {0, 0, 0, 0};
const PalEntry kWhite = {255, 255, 255, 0};

// A cell is a black-bordered square of its entry's colour; the selected one has a white ring
// inside its border.
void drawCell(int dlg, int c) {
    int hx, hy;
    editorCellPos(c, hx, hy);
    const int x = unitsX(hx), y = unitsY(hy);
    const int w = unitsX(hx + kCellUnits) - x + 1, h = unitsY(hy + kCellUnits) - y + 1;
    dlgDrawFill(dlg, kIdPaletteGrid, x, y, w, h, kBlack);
    int inset = 1;
    if (c == editorsel && w > 6 && h > 6) {
        dlgDrawFill(dlg, kIdPaletteGrid, x + 1, y + 1, w - 2, h - 2, kWhite);
        dlgDrawFill(dlg, kIdPaletteGrid, x + 2, y + 2, w - 4, h - 4, kBlack);
        inset = 3;
    }
    PalEntry e = editorpal[c];
    e.flags = 0;
    dlgDrawFill(dlg, kIdPaletteGrid, x + inset, y + inset, w - 2 * inset, h - 2 * inset, e);
}

void drawSwatch(int dlg) {
    const int w = unitsX(kSwatchUnits) + 1, h = unitsY(kSwatchUnits) + 1;
    dlgDrawFill(dlg, kIdSwatch, 0, 0, w, h, kBlack);
    PalEntry e = editorpal[editorsel];
    e.flags = 0;
    dlgDrawFill(dlg, kIdSwatch, 1, 1, w - 2, h - 2, e);
}

void drawAll(int dlg) {
    for (int c = 0; c < kEditorCells; c++) drawCell(dlg, c);
    drawSwatch(dlg);
}

uint8_t component(const PalEntry& e, int k) { return k == 0 ? e.r : k == 1 ? e.g : e.b; }

// The bars and read-only fields show the selected entry.
void showValues(int dlg) {
    for (int k = 0; k < 3; k++) {
        const int v = component(editorpal[editorsel], k);
        dlgScrollSet(dlg, kBars[k], 0, 255, v);
        setInt(dlg, kReadouts[k], v);
    }
}

void openEditor(int dlg) {
    applyExtras(dlg, PaletteBox);
    editorOpen();
    dlgSetCursor(dlg, kCursorArrow);
    drawAll(dlg);
    showValues(dlg);
}

// A click on cell c (or -1 for a point outside every cell).
void clickCell(int dlg, int c) {
    if (c < 0) return;
    const int before = editorsel;
    const bool changed = editorClick(c) != 0;
    dlgSetCursor(dlg, kCursorArrow);
    if (changed) {
        drawAll(dlg);
    } else {
        drawCell(dlg, before);
        drawCell(dlg, c);
        drawSwatch(dlg);
    }
    showValues(dlg);
}

void scroll(int dlg, int id, int code, int pos) {
    int k = 0;
    while (k < 3 && kBars[k] != id) k++;
    if (k == 3) return;
    const int old = component(editorpal[editorsel], k);
    int v = old;
    switch (code) {
    case kScrollLineUp: v -= 1; break;
    case kScrollLineDown: v += 1; break;
    case kScrollPageUp: v -= 4; break;
    case kScrollPageDown: v += 4; break;
    // A dragged thumb changes the colour as it moves, so the swatch and the picture follow.
    case kScrollThumbTrack:
    case kScrollThumbPosition: v = pos; break;
    default: break;
    }
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    if (v == old) {
        // A bar that moved by its own step goes back; a dragged thumb follows the pointer.
        if (code != kScrollThumbTrack) dlgScrollSet(dlg, id, 0, 255, v);
        return;
    }
    editorSetComponent(k, v);
    dlgScrollSet(dlg, id, 0, 255, v);
    setInt(dlg, kReadouts[k], v);
    drawCell(dlg, editorsel);
    drawSwatch(dlg);
}

void startMode(int dlg, int mode) {
    if (!editorStartMode(mode)) {
        beep();
        return;
    }
    dlgSetCursor(dlg, mode == kEditSpread ? kCursorTo : kCursorCopy);
}

void closeAsOkay(int dlg) {
    editorCommit();
    editorWindow = 0;
    dialogEnd(dlg, 1);
}

long proc(const Message& m) {
    const int dlg = m.window;
    switch (m.kind) {
    case kMsgInitDialog:
        editorWindow = dlg;
        openEditor(dlg);
        return 1;
    case kMsgDlgClose:
        closeAsOkay(dlg);
        return 1;
    case kMsgMouseDown:
        if (m.a == kIdPaletteGrid) {
            int cw, ch;
            dialogBaseUnits(cw, ch);
            const int x = static_cast<int>(m.b & 0xFFFF), y = static_cast<int>(m.b >> 16);
            clickCell(dlg, editorCellAt(x * 8 / cw, y * 16 / ch));
        }
        return 1;
    case kMsgMouseMove:
        // The slot may have changed under the editor (function keys, a load, a window switch).
        if (editorFollowSlot()) drawAll(dlg);
        showValues(dlg);
        return 1;
    case kMsgDlgPaint:
        drawAll(dlg);
        return 1;
    case kMsgDlgScroll:
        scroll(dlg, static_cast<int>(m.a), static_cast<int>(m.b & 0xFF), static_cast<int>(m.b >> 8));
        return 1;
    case kMsgCommand:
        break;
    default:
        return 0;
    }
    switch (m.a) {
    case kIdEditorOkay: closeAsOkay(dlg); break;
    case kIdEditorReset:
        editorReset();
        dlgSetCursor(dlg, kCursorArrow);
        drawAll(dlg);
        showValues(dlg);
        break;
    case kIdSpread: startMode(dlg, kEditSpread); break;
    case kIdCopy: startMode(dlg, kEditCopy); break;
    case kIdEditorCancel:
        editorCancelMode();
        dlgSetCursor(dlg, kCursorArrow);
        break;
    case kIdReverse:
        editorReverse();
        drawAll(dlg);
        showValues(dlg);
        break;
    case kIdHelp: dialogHelp(688); break;
    default: return 0;
    }
    return 1;
}

}  // namespace

int paletteEditorWindow() { return editorWindow; }

void cmdPalette() {
    if (editorWindow) {
        dialogActivate(editorWindow);
        return;
    }
    if (!dialogCreate(PaletteBox, proc, 0)) editorWindow = 0;
}

int paletteEditorPick(int x, int y) {
    if (!editorWindow || !picbits || x < 0 || y < 0 || x >= picwidth || y >= picheight) return 0;
    // Every entry shows its own picture byte, so the entry under the pixel is the one whose
    // change alters it, even when other entries have the same colour.
    const int entry = picbits[static_cast<size_t>(picheight - 1 - y) * picwidth + x] - kFirstPictureByte;
    if (entry < 0 || entry >= kEditorCells) return 0;
    clickCell(editorWindow, entry);
    return 1;
}
