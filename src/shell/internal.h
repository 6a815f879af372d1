// Helpers shared by the files of the shell folder.
#pragma once

#include <string>

#include "engine/engine.h"

// Deep figures (deepstatus.cpp): the last plot's options left out (kDeepNo... bits), the
// status text of the current figure's depth ("" for a figure of doubles), and the hook that
// shows the reference orbit's progress.
extern unsigned& deepnote;
std::string deepStatusText();
std::string deepUnavailableText();
void deepReference(void* ctx, double fraction);

// What the running plot publishes for the automatic save.
extern PlotProgress& plotprogress;

// One minute of the automatic-save timer; every 30th writes the auto-save file.
void autoSaveTick();
// Writes the figure with its picture to the auto-save file (and the backup when Backup is
// on); a failure beeps and shows the disk message.
void autoSaveFigure();
// "Problem with disk read/write." with the caption "I/O Error: " and the detail, after a beep;
// the failure's file and reason, when it left them, on a second line.
void diskError();
// The fixed-file keys: "S" and "F" write, "Q" and "R" read back.
void quickSave(bool dataOnly);
void quickLoad(bool dataOnly);
// The column-limit outline of the "B" key.
void columnOutline();
// With KORVO_VIEW_DUMP set, writes what the view shows to that file (end-to-end tests).
void dumpViewForTests();
