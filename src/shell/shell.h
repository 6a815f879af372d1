// The application shell: start-up and message loop, the main window's procedure, command
// dispatch, menu state, the status line and the full-screen picture window.
#pragma once

#include <atomic>
#include <string>

#include "files/files.h"
#include "platform/platform.h"
#include "resources/commands.h"

// ---- Shell state ---------------------------------------------------------------------------
// The state lives in one struct (shell/state.h); these are its names. resetShellState brings
// back a fresh process's values and releases the plot threads.
void resetShellState();

// Options kept in the settings file: Warn, Alert, Backup and the auto-save minute count, the
// recent-file history (slot 0 the last file) and the figure file to open at start.
extern int& warnflag;
extern int& alertflag;
extern int& backupflag;
extern int& autosave;
extern std::string (&recentfiles)[kRecentSlots];
extern std::string& startname;

extern int& aspect;           // the live figure's aspect: 0 free, 1 = 4:3, 2 = 1:1
extern int& changed;          // the picture or figure changed since the last save
extern std::string& plotname; // caption and Window-menu name
extern std::string& undoname;
extern std::string& helppath; // the folder of the help pages
extern int& scrollx;
extern int& scrolly;
extern int& scrollmaxx;
extern int& scrollmaxy;
extern int& scrollfrozen;
extern int& hyperflag;
extern int& plotting;         // 1 while the plot driver runs
extern std::atomic<int>& stopflag;
extern int& statusid;         // string-table id of the status line's text
extern int& statusheight;
extern int& helpmode;         // F1 chose a menu item: the next command shows its help
extern int& menuflags;        // flags of the menu item last highlighted
extern int& minimized;
extern int& selecting;
extern int& zooming;
extern int& clientwidth;
extern int& clientheight;
extern int& picturewindow;    // the full-screen picture window is open

enum { kPlotNew = 0, kPlotContinue = 1 };
constexpr int kHotKeyText = 145;
// Message and caption when a help page cannot be shown.
constexpr int kTextHelpMissing = 3500, kTextHelpCaption = 3501;
constexpr int kAutoSaveTimer = 1;

// Hooks for work of other parts of the shell, which tests replace: the save-changes question
// (0 = Cancel) and the undo file written before a region or formula change.
extern int (*&saveChangesQuestion)();
extern int (*&writeUndoFile)();

// ---- Start-up and loop ---------------------------------------------------------------------
// Takes `--threads N` out of argv (argc shrinks): shellStart then plots on N threads (0 all
// cores) instead of engine.conf's setting. Returns 0 with a message in `error` when N is
// missing or not a number of 0 to 1024; the last of several options counts. Each call
// replaces what an earlier one took.
int takeThreadsOption(int& argc, char** argv, std::string& error);
// Creates the main window and the first drawing window and opens the figure file startFile
// (a whole path, "" for none) or plots a figure; 0 when start-up fails (everything released).
// show is a ShowState.
int shellStart(const char* startFile, int show);
// Runs the message loop until the quit message; its exit code.
int shellRun();
// The help folder for a program at exePath: "help" beside it, else the installed
// "../share/korvo/help" when that folder exists.
std::string buildHelpPath(const std::string& exePath);
// Sets the start-up default figure into the live figure.
void setDefaultFigure();

// ---- Main window -----------------------------------------------------------------------------
long mainWindowProc(const Message& m);
long pictureWindowProc(const Message& m);
// Handles one menu command; 1 when the id is a command of the main window.
int doCommand(int id);
// The release sequence of the main window's end: settings, surfaces, quit message.
void destroyMainWindow();

// ---- Plotting --------------------------------------------------------------------------------
void plotSequence(int kind);
// Runs the plot driver on the live figure with the window's hooks (menu bar detached by the
// caller); pumps messages while it runs.
void runDriver(bool withAutosave);
// Threads the plots use (0: all cores, 1: the window's own thread only).
void setPlotThreads(int threads);
// The throttled message pump of a running plot.
void plotPump(void*);
// Stops the running plot and keeps m to be posted again once the plot has ended: input that
// starts a plot of its own (the wheel, the view history's keys). Wheel turns in a row add up.
void deferWhilePlotting(const Message& m);
// Scroll bars back to 0..scrollmaxx + 1 and 0..scrollmaxy + 1.
void restoreScrollRanges();

// ---- Menu state ------------------------------------------------------------------------------
void refreshMenus();
void relabelWindowItem(int n);
void relabelRecentItems();
// Slot 0 of the recent-file history takes name, the others move down one; then the menu is
// relabelled. A name longer than kLongNameMax is not kept.
void pushRecent(const std::string& name);
// The options and the recent-file history as the settings file keeps them, and back: the
// history's last file becomes the start-up file and the menu is relabelled.
Settings currentSettings();
void useSettings(const Settings& settings);
void toggleOption(int id, int& flag);

// ---- View history ------------------------------------------------------------------------------
// Each drawing window keeps the last kHistoryViews views plotted or opened in it (deep regions
// included); the same view twice in a row counts once, and a new view after steps back
// drops the views ahead.
constexpr size_t kHistoryViews = 100;
// The live figure is now shown in the current window: plotted, or opened from a file (then
// what the last plot left out no longer describes it).
void noteView();
void noteOpenedView();
// Ctrl+Z (-1) and Ctrl+Shift+Z (+1): the view before or after the one shown, plotted; a beep
// when there is none.
void stepView(int direction);
// Whether m is the key of a step (for a plot to stop and run it afterwards).
bool viewStepKey(const Message& m);
// Drops the histories of windows that were closed.
void forgetClosedWindows();

// ---- Status line and help --------------------------------------------------------------------
void statusHide();
void statusUnhide();
// The text id the status line shows for a highlighted item (kMsgMenuSelect a, b).
int statusTextId(long item, long flags);
void showStatusText(int id);
// The help context of a command (0 for none); system commands through sysHelpContext.
int helpContext(int id);
int sysHelpContext(int cmd);
void showHelp(int context);
// Beeps and says that the help page cannot be found in the help folder.
void reportMissingHelp();
