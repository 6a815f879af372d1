// The Formula/Type dialog (NewFormulaBox): formula and functions, the example of the chosen
// formula with its thumbnail, and Use Example, which loads the preset and shows the thumbnail.
#include <cstring>

#include "figure/figure.h"
#include "palette/palette.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "shell/dialogs.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

struct State {
    int n;        // formula number of the example shown, 0 for none
    int message;  // the message line shows a message
} st;

// The text control is written only while a message is showing, so calling this on every action
// costs nothing when the line is empty.
void clearMessage(int dlg) {
    if (st.message) dlgSetText(dlg, kIdMessageLine, "");
    st.message = 0;
}

// Beeps, shows the string and moves the focus to the offending field. The dialog stays open, and
// okay calls this before it touches fig, so a refusal leaves the figure as it was.
void refuse(int dlg, int message, int focus) {
    beep();
    dlgSetText(dlg, kIdMessageLine, loadString(message));
    st.message = 1;
    dlgFocus(dlg, focus);
}

// n is the answer when the text doesn't decide: an empty field gives n back. "P3" gives 4, because
// P0 is formula 1, and text that doesn't start with P gives 1.
int formulaField(int dlg, int n) {
    char text[96];
    dlgGetText(dlg, kIdFormulaName, text, sizeof text);
    return formulaNumber(text, n);
}

void showExample(int dlg) {
    // Only formulas 1 to 10 have an example. They map to strings 1500 to 1509 and to thumbnails 0
    // to 9, hence the two different offsets below.
    if (st.n < 1 || st.n > 10) return;
    dlgSetText(dlg, kIdExampleName, loadString(1499 + st.n));
    uint8_t bits[kThumbWidth * kThumbHeight];
    PalEntry colours[256];
    if (loadThumbnail(st.n - 1, bits, colours))
        dlgDrawPicture(dlg, kIdPreview, 0, 0, bits, kThumbWidth, kThumbHeight, colours);
}

const char* functionText(int fn) {
    // The buffer is shared between calls, so a returned number must be used before the next call.
    // The function reset passes each result to its field at once.
    static char number[16];
    // A number outside 0 to 42, or one whose string is empty, is shown as plain digits instead.
    const char* s = fn >= 0 && fn <= 42 ? loadString(900 + fn) : "";
    if (*s) return s;
    std::snprintf(number, sizeof number, "%d", fn);
    return number;
}

// Reset and the first filling: the record back from the backup, the fields from the figure.
void reset(int dlg) {
    st.message = 0;
    copyRecord(workset.records[figurenumber], workset.spare);
    dlgSetText(dlg, kIdFormulaName, fig.z);
    dlgSetText(dlg, kIdFn1, functionText(fig.fn1));
    dlgSetText(dlg, kIdFn2, functionText(fig.fn2));
    dlgSetText(dlg, kIdMessageLine, "");
    // Read back from the field just filled, with 0 as the fallback, so a name that decides nothing
    // shows no example.
    st.n = formulaField(dlg, 0);
    showExample(dlg);
}

void closeAndRepaint(int dlg) {
    dialogEnd(dlg, 0);
    viewUpdate(0, 0, picwidth, picheight);
}

void okay(int dlg) {
    clearMessage(dlg);
    char text[96];
    dlgGetText(dlg, kIdFormulaName, text, sizeof text);
    if (!text[0]) return refuse(dlg, 800, kIdFormulaName);
    // Only the leading integer counts, so text without leading digits reads as 0 and passes the
    // range check.
    int fn1 = fieldInt(dlg, kIdFn1), fn2 = fieldInt(dlg, kIdFn2);
    if (fn1 < 0 || fn1 > 29) return refuse(dlg, 813, kIdFn1);
    if (fn2 < 0 || fn2 > 29) return refuse(dlg, 813, kIdFn2);
    // All checks are done by now; from here on the figure changes.
    setText(fig.z, text);
    fig.code1 = 0;
    fig.fn1 = fn1;
    fig.fn2 = fn2;
    fig.convlimit = 0.0001;
    closeAndRepaint(dlg);
}

// The thumbnail becomes the picture, centred on a cleared surface, with its colours as the
// loaded palette (slot 10), current and animatable.
void showThumbnailInPicture(const uint8_t* bits, const PalEntry* colours) {
    // Entries from kDistinctEntries up stay zero. The slot is created from the distinct ones,
    // while palstore receives the whole array.
    PalEntry entries[kPaletteEntries] = {};
    for (int i = 0; i < kDistinctEntries; i++) {
        // Entry 0 belongs to picture byte kFirstPictureByte, so the thumbnail's colours are read
        // from that offset.
        entries[i] = colours[kFirstPictureByte + i];
        entries[i].flags = kPalReserved;
    }
    deleteSlot(kLoadedSlot);
    createSlot(kLoadedSlot, entries, kDistinctEntries);
    std::memcpy(palstore[kLoadedSlot], entries, sizeof entries);
    palslot = kLoadedSlot;
    editorslot = -1;
    realisePalette(kLoadedSlot);
    // Without a picture surface the palette is still replaced, and only the drawing is left out.
    if (!picbits) return;
    std::memset(picbits, kClearByte, static_cast<size_t>(picwidth) * picheight);
    int x0 = (picwidth - kThumbWidth) / 2, y0 = (picheight - kThumbHeight) / 2;
    // Both buffers hold their bottom row first, so row r counted from the top is mirrored in the
    // source and in the destination.
    for (int r = 0; r < kThumbHeight; r++)
        std::memcpy(picbits + static_cast<size_t>(picheight - 1 - (y0 + r)) * picwidth + x0,
                    bits + static_cast<size_t>(kThumbHeight - 1 - r) * kThumbWidth, kThumbWidth);
    viewUpdate(0, 0, picwidth, picheight);
}

void useExample(int dlg) {
    st.n = formulaField(dlg, st.n);
    if (st.n != 0) {
        Figure& f = fig;
        f.startcolor = 0;
        f.endcolor = palcolors - 1;
        runExample(st.n);
        // Set after runExample so that these values hold whatever the preset wrote. The record is
        // stored only after them, so it matches the figure.
        f.sliceflag = 1;
        f.rsteps = kThumbWidth;
        f.isteps = kThumbHeight;
        f.extracolor = 0;
        f.quarterflag = 0;
        f.addflag = 0;
        f.multflag = 0;
        store(workset.records[figurenumber]);
        refreshMenus();
        uint8_t bits[kThumbWidth * kThumbHeight];
        PalEntry colours[256];
        if (loadThumbnail(st.n - 1, bits, colours)) showThumbnailInPicture(bits, colours);
    }
    dialogEnd(dlg, 0);
}

long proc(const Message& m) {
    int dlg = m.window;
    switch (m.kind) {
    case kMsgInitDialog:
        applyExtras(dlg, NewFormulaBox);
        // The figure goes into its record first and the record into the spare, because reset
        // copies the spare back.
        store(workset.records[figurenumber]);
        copyRecord(workset.spare, workset.records[figurenumber]);
        reset(dlg);
        return 1;
    case kMsgDlgPaint:
        clearMessage(dlg);
        st.n = formulaField(dlg, st.n);
        showExample(dlg);
        return 1;
    case kMsgDlgClose:
        closeAndRepaint(dlg);
        return 1;
    case kMsgCommand:
        break;
    default:
        return 0;
    }
    switch (m.a) {
    case kIdFormulaName:
        if (m.b == kNotifySelChange) {
            int sel = dlgComboGetSel(dlg, kIdFormulaName);
            // The number comes from the string of the chosen row, 500 to 509, and not from the
            // field's text. No selection gives 0 and leaves the example alone.
            int n = sel >= 0 && sel < 10 ? formulaNumber(loadString(500 + sel), 0) : 0;
            if (n != 0) {
                st.n = n;
                clearMessage(dlg);
                showExample(dlg);
            }
        }
        return 0;
    case kIdHelp:
        clearMessage(dlg);
        dialogHelp(693);
        break;
    case kIdReset:
        reset(dlg);
        break;
    case kIdOkay:
        okay(dlg);
        break;
    case kIdCancelButton:
        closeAndRepaint(dlg);
        break;
    case kIdUseExample:
        useExample(dlg);
        break;
    default:
        return 0;
    }
    return 1;
}

}  // namespace

void formulaDialog() { dialogRun(NewFormulaBox, proc, 0); }

void cmdFormula() {
    // The hook may be null. It runs before the dialog opens because okay and useExample write
    // straight into fig.
    if (writeUndoFile) writeUndoFile();
    statusHide();
    formulaDialog();
    statusUnhide();
    refreshMenus();
}
