// The option dialogs (Level, Continuous Potential, Inversion, Continuous Decomposition,
// Tesseral, Biomorph, About) and the commands that run them and set the figure's flags.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "figure/figure.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "shell/dialogs.h"
#include "shell/shell.h"

namespace {

// Buttons every option dialog has: OK, Cancel and Help with its topic.
// onOk returns 0 to keep the dialog open.
struct Option {
    // init fills the fields when the dialog opens. cancel may be null and serves both Cancel and
    // the close box.
    int help;
    void (*init)(int dlg);
    int (*ok)(int dlg);
    void (*cancel)();
};
// optionProc finds its dialog's handlers through this pointer, so it is valid only while runOption
// is running.
const Option* current = nullptr;

long optionProc(const Message& m) {
    int dlg = m.window;
    if (m.kind == kMsgInitDialog) {
        current->init(dlg);
        return 1;
    }
    if (m.kind == kMsgDlgClose) {
        if (current->cancel) current->cancel();
        dialogEnd(dlg, 0);
        return 1;
    }
    if (m.kind != kMsgCommand) return 0;
    switch (m.a) {
    case kIdOk:
        if (current->ok(dlg)) dialogEnd(dlg, 1);
        return 1;
    case kIdCancel:
        if (current->cancel) current->cancel();
        dialogEnd(dlg, 0);
        return 1;
    case kIdHelp:
        dialogHelp(current->help);
        return 1;
    case kIdAutoCoords:  // Auto Coords of the Inversion dialog: the centre is chosen by the plot
        // Ends with 1 without calling invertOk, so typed fields are not read; cmdInvert sees
        // autocentre and turns inversion on.
        autocentre = 1;
        dialogEnd(dlg, 1);
        return 1;
    default:
        return 0;
    }
}

// current must be set before dialogRun, because the init message already uses it. The previous
// value is put back afterwards, so a nested run would not disturb the outer dialog.
int runOption(const DialogTemplate& t, const Option& o) {
    const Option* outer = current;
    current = &o;
    statusHide();
    int result = dialogRun(t, optionProc, 0);
    statusUnhide();
    current = outer;
    return result;
}

// ---- Level and Continuous Potential ----
const DialogTemplate* levelTemplate = &LevelBox;
void levelInit(int dlg) {
    applyExtras(dlg, *levelTemplate);
    // qfactor is kept only for colour modes 1, 3 and 4; otherwise the field starts from 200.
    if (fig.colorflag != 1 && fig.colorflag != 3 && fig.colorflag != 4) fig.qfactor = 200;
    setInt(dlg, kIdQFactor, fig.qfactor);
}
// A refused field: beep, the dialog's message in a box, the focus on the field.
int refuse(int dlg, int id, int message) {
    beep();
    messageBox(loadString(message), "", kBoxOk, kIconWarning);
    dlgFocus(dlg, id);
    // The ok handler passes this 0 on to optionProc, which then skips dialogEnd.
    return 0;
}

// Accepts positive whole numbers only; the figure is untouched by a refused one.
int levelOk(int dlg) {
    int v = 0;
    if (!typedInt(dlg, kIdQFactor, v) || v <= 0) return refuse(dlg, kIdQFactor, 814);
    fig.qfactor = v;
    return 1;
}
const Option kLevel = {623, levelInit, levelOk, nullptr};

// ---- Inversion ----
void invertInit(int dlg) {
    applyExtras(dlg, InvertBox);
    // With inversion off, the fields start from the unit circle at the origin.
    if (fig.invert == 0) {
        fig.radius = 1.0;
        fig.Ox = fig.Oy = 0;
    }
    setFixed(dlg, kIdRadius, fig.radius, 4);
    setFixed(dlg, kIdCx, fig.Ox, 4);
    setFixed(dlg, kIdCy, fig.Oy, 4);
}
int invertOk(int dlg) {
    const struct {
        int id;
        double* field;
    } fields[] = {{kIdRadius, &fig.radius}, {kIdCx, &fig.Ox}, {kIdCy, &fig.Oy}};
    // All three values are read before any is stored, so a refused third field does not leave a
    // new radius with an old centre.
    double v[3];
    for (int k = 0; k < 3; k++)
        if (!typedReal(dlg, fields[k].id, *fields[k].field, 4, v[k]) || !std::isfinite(v[k]))
            return refuse(dlg, fields[k].id, 815);
    // Zero means no inversion to cmdInvert: a typed 0.0005 is stored as 0 and, without autocentre,
    // turns it off.
    fig.radius = v[0] < 0.001 ? 0 : v[0];
    fig.Ox = v[1];
    fig.Oy = v[2];
    return 1;
}
const Option kInvert = {622, invertInit, invertOk, nullptr};

// ---- Continuous Decomposition ----
void decompInit(int dlg) {
    applyExtras(dlg, DeCompBox);
    setInt(dlg, kIdAngles, fig.decompangle);
}
int decompOk(int dlg) {
    int v = fieldInt(dlg, kIdAngles);
    // Limits the angles to 2..256, with 0 for off: 300 becomes 256, while 1 and -5 become 0.
    fig.decompangle = v > 256 ? 256 : v < 2 ? 0 : v;
    return 1;
}
const Option kDecomp = {642, decompInit, decompOk, nullptr};

// ---- Tesseral ----
void tessInit(int dlg) {
    applyExtras(dlg, TessBox);
    setInt(dlg, kIdOutlineColour, fig.outlinecolor);
}
int tessOk(int dlg) {
    // Only the upper end is limited, so 300 becomes 253. Values below -1 pass through, as
    // cmdTesseral takes them to mean off.
    fig.outlinecolor = std::min(fieldInt(dlg, kIdOutlineColour), 253);
    return 1;
}
const Option kTess = {695, tessInit, tessOk, nullptr};

// ---- Biomorph ----
void bioInit(int dlg) {
    applyExtras(dlg, BioBox);
    // Offers the last palette colour while biomorphs are off. This writes to the figure itself,
    // which is why bioCancel has to put -1 back.
    if (fig.bioflag == 0) fig.biomorph = palcolors - 1;
    setInt(dlg, kIdBioColour, fig.biomorph);
}
int bioOk(int dlg) {
    // -1 stays allowed because cmdBiomorph reads it as off.
    fig.biomorph = std::clamp(fieldInt(dlg, kIdBioColour), -1, palcolors - 1);
    return 1;
}
void bioCancel() {
    if (fig.bioflag == 0) fig.biomorph = -1;
}
const Option kBio = {637, bioInit, bioOk, bioCancel};

long aboutProc(const Message& m) {
    if (m.kind == kMsgDlgClose || (m.kind == kMsgCommand && m.a == 1)) {
        dialogEnd(m.window, 1);
        return 1;
    }
    // The init message is answered with 1, other unhandled messages with 0.
    return m.kind == kMsgInitDialog;
}

}  // namespace

int levelDialog(const DialogTemplate& t) {
    // Has to come before runOption, since levelInit takes the text limits and lists from this
    // template.
    levelTemplate = &t;
    return runOption(t, kLevel);
}
int invertDialog() { return runOption(InvertBox, kInvert); }
int decompDialog() { return runOption(DeCompBox, kDecomp); }
int tessDialog() { return runOption(TessBox, kTess); }
int bioDialog() { return runOption(BioBox, kBio); }

void cmdBiomorph() {
    if (!bioDialog()) return;
    fig.bioflag = fig.biomorph != -1 ? 1 : 0;
    if (fig.bioflag == 1) {
        fig.defaultflag = 0;
        // Mode 4 is the fast mode that works with bioflag 1, so it is the one kept.
        if (fig.fastflag != 4) fig.fastflag = 0;
    }
    refreshMenus();
}

void cmdInvert() {
    if (!invertDialog()) return;
    fig.invert = fig.radius > 0 || autocentre ? 1 : 0;
    refreshMenus();
}

void cmdLevel() {
    if (!levelDialog(LevelBox)) return;
    // The other colouring flags are cleared only on switching to this mode; reopening the dialog
    // to change the factor keeps them.
    if (fig.colorflag != 1) {
        fig.colorflag = 1;
        fig.addflag = fig.multflag = fig.angleflag = 0;
    }
    refreshMenus();
}

void cmdContPotential() {
    if (!levelDialog(ContBox)) return;
    if (fig.colorflag != 3) {
        fig.colorflag = 3;
        fig.addflag = fig.multflag = fig.angleflag = 0;
    }
    refreshMenus();
}

void cmdDecomposition() {
    if (!decompDialog()) return;
    int p = fig.preflag;
    // Keeps preflag on its side: 3, 4 and 5 become 4, lower values become 2.
    if (fig.decompangle != 0)
        fig.preflag = p == 3 || p == 4 || p == 5 ? 4 : 2;
    else
        fig.preflag = p == 3 || p == 4 ? 5 : 0;
    refreshMenus();
}

void cmdTesseral() {
    if (!tessDialog()) return;
    // An outline colour of -2 turns tesseral off, while -1 to 253 select mode 2.
    fig.solidflag = fig.outlinecolor < -1 ? 0 : 2;
    fig.continueflag = 0;
    refreshMenus();
}

void cmdAbout() {
    statusHide();
    dialogRun(AboutBox, aboutProc, 0);
    statusUnhide();
}
