// The dialogs of the shell and the commands that run them: Parameters, Formula/Type, the
// option dialogs, About and the palette editor.
#pragma once

#include <string>

#include "platform/platform.h"

// ---- Commands (one per menu item) ------------------------------------------------------
// Each runs the menu command of the same name (kCmdParameters, kCmdFormula, ...).
void cmdParameters();  // the Parameters dialog, then a new or continued plot
void cmdFormula();     // the Formula/Type dialog
void cmdBiomorph();
void cmdInvert();
void cmdLevel();
void cmdContPotential();
void cmdDecomposition();
void cmdTesseral();
void cmdAbout();
void cmdPalette();     // opens the palette editor, or activates it when open

// ---- The dialogs alone -----------------------------------------------------------------
// Parameters: 0 nothing to plot, 1 plot anew (Okay), 2 continue the interrupted plot.
int parametersDialog();
void formulaDialog();
// The option dialogs: 1 for OK, 0 for Cancel. levelDialog serves LevelBox and ContBox.
int levelDialog(const DialogTemplate& t);
int invertDialog();
int decompDialog();
int tessDialog();
int bioDialog();

// ---- Palette editor --------------------------------------------------------------------
// The editor's dialog window, 0 while it is closed.
int paletteEditorWindow();
// A click on the main window's picture at picture pixel (x, y), rows from the top, while
// the editor is open: the palette entry that pixel shows becomes the selection (as a click
// on its cell, so a Copy or Spread in progress ends there). 1 when an entry was picked.
int paletteEditorPick(int x, int y);

// ---- Helpers shared by the dialog procedures ------------------------------------------
// Lenient numbers: optional blanks, sign and leading decimal digits (integers), or the
// longest leading decimal number with fraction and exponent (reals), a dot or a comma as its
// decimal point in every locale ("-2,5" is -2.5); no number gives 0, a real too large for a
// double is infinite. 0 (v = 0) refuses a number that goes on past what would be read:
// another point or comma with digits ("1.234,5", "1,2,3"; for integers "200.000", "2,5") or
// digits after blanks ("1 234"); the dialog then shows its message for the field.
int leadingInt(const char* text);
int readInt(const char* text, int& v);
int readReal(const char* text, double& v);
// The number readReal reads, as decimal text with a dot and every digit typed (for numbers
// past a double's precision, such as a deep centre); "" for none.
int readDecimal(const char* text, std::string& number);
int fieldInt(int dlg, int id);
// A dialog's field read by readInt, or by readReal unless its text is still what
// setFixed(dlg, id, shown, decimals) wrote: then v = shown, so an Okay without typing keeps
// the digits the shown decimals round away.
int typedInt(int dlg, int id, int& v);
int typedReal(int dlg, int id, double shown, int decimals, double& v);
// Formula number from a formula text: 1..10 for p0..p9, starting from n (kept by an empty
// text or one made of p's only).
int formulaNumber(const char* text, int n);
// Fixed-point text with this many decimals ("%1.Nf"), independent of the locale.
std::string fixedText(double v, int decimals);
void setFixed(int dlg, int id, double v, int decimals);
void setInt(int dlg, int id, int v);
// Text limits and list contents of the template's controls.
void applyExtras(int dlg, const DialogTemplate& t);
// Opens a help topic with the wait cursor around it.
void dialogHelp(int context);
// A thumbnail picture P00BITMAP..P09BITMAP: 96 x 72 bytes, rows bottom-up, and its 256
// colours. 0 when the picture is missing or damaged.
int loadThumbnail(int index, uint8_t* bits, PalEntry colours[256]);
