// Shared between the Qt backend's files.
#pragma once

class QCursor;
class QWidget;

// The main window, parent of boxes and dialogs; null before it exists.
QWidget* qtMainWidget();
// The cursor of a CursorKind (the program's own shapes once the main window exists).
const QCursor& qtCursor(int kind);
// The help window goes back to the main window when the dialog it was opened from closes.
void qtKeepHelpFrom(QWidget* closing);
// Closes the help window (the end of the program).
void qtHelpEnd();
