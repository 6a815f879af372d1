// Shared between the Qt backend's files.
#pragma once

class QWidget;

// The main window, parent of boxes and dialogs; null before it exists.
QWidget* qtMainWidget();
