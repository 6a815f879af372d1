// Everything the shell keeps between messages, in one struct. A fresh process starts with these
// values; resetShellState brings them back (tests start from it).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "files/files.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "shell/zoom.h"

// What the hooks of shell.h run unless a test puts its own in (undo.cpp).
int writeUndoHook();
int saveChangesHook();

// The views of one drawing window (history.cpp), oldest first; `at` is the one shown.
struct ViewHistory {
    const FigureRecord* window;  // the window's figure block, which stays with it
    std::vector<FigureRecord> views;
    int at;
};

struct ShellState {
    // Options of the Auto menu kept in the settings file: Warn, Alert, Backup, and the auto-save
    // minute count (0 off, else 1..30), with the recent-file history and the start-up file.
    int warnflag = 0, alertflag = 0, backupflag = 0, autosave = 0;
    std::string recentfiles[kRecentSlots];
    std::string startname;
    // The command line's --threads (-1 without it) and the plot threads in force (0 all cores).
    int threadoption = -1;
    int plotthreads = 0;

    int changed = 0;
    std::string plotname = "New Plot";
    std::string undoname;
    std::string helppath;
    int scrollx = 0, scrolly = 0, scrollmaxx = 0, scrollmaxy = 0, scrollfrozen = 0;
    int hyperflag = 0;
    int plotting = 0;
    std::atomic<int> stopflag{0};
    int statusid = kHotKeyText;
    std::string statusnote;  // shown once in place of the hot-key line (what a picture load said)
    int statusheight = 0;
    int helpmode = 0;
    int menuflags = 0;
    int minimized = 0, selecting = 0, zooming = 0;
    int clientwidth = 0, clientheight = 0;
    int picturewindow = 0;
    int (*saveChangesQuestion)() = saveChangesHook;
    int (*writeUndoFile)() = writeUndoHook;

    // Load and Save (loadsave.h).
    int lastfilecommand = 0;
    int loadfilterindex = 1, savefilterindex = 1;
    std::string loadpattern = "*.bmp; *.kv";
    FileKindFlags filekind;

    // The zoom box (zoom.h).
    BoxRect zoomrect = {-1, -1, -1, -1};
    ZoomArea zoomarea = {-1, -1, -1, -1};
    int boxangle = 0;

    // The running plot: what it publishes, the pump's last toolkit call, the worker pool, and
    // the copy of the picture the view shows while workers write it.
    PlotProgress plotprogress;
    long long lastPump = -1000;
    std::unique_ptr<ThreadPool> pool;
    std::vector<uint8_t> viewCopy;
    bool viewingCopy = false;
    // Input a plot stopped for, to run once it has ended (deferWhilePlotting).
    std::vector<Message> deferred;

    // The view history of each drawing window, and whether a step through it is plotting.
    std::vector<ViewHistory> histories;
    bool steppingViews = false;

    // Deep figures: the last plot's options left out (kDeepNo... bits) and the reference
    // orbit's progress shown last (-1 none).
    unsigned deepnote = 0;
    int referenceShown = -1;

    // The modeless palette editor's window (0 while closed) and the printing abort dialog.
    int editorWindow = 0;
    int abortDialog = 0;
    int cancelPrint = 0;
};
extern ShellState shellstate;
