// Shell state shared by the main window, the commands and the plot sequence.
#include "shell/state.h"

#include "figure/figure.h"

ShellState shellstate;

int& warnflag = shellstate.warnflag;
int& alertflag = shellstate.alertflag;
int& backupflag = shellstate.backupflag;
int& autosave = shellstate.autosave;
std::string (&recentfiles)[kRecentSlots] = shellstate.recentfiles;
std::string& startname = shellstate.startname;

int& aspect = figurestate.fig.aspect;
int& changed = shellstate.changed;
std::string& plotname = shellstate.plotname;
std::string& undoname = shellstate.undoname;
std::string& helppath = shellstate.helppath;
int& scrollx = shellstate.scrollx;
int& scrolly = shellstate.scrolly;
int& scrollmaxx = shellstate.scrollmaxx;
int& scrollmaxy = shellstate.scrollmaxy;
int& scrollfrozen = shellstate.scrollfrozen;
int& hyperflag = shellstate.hyperflag;
int& plotting = shellstate.plotting;
std::atomic<int>& stopflag = shellstate.stopflag;
int& statusid = shellstate.statusid;
int& statusheight = shellstate.statusheight;
int& helpmode = shellstate.helpmode;
int& menuflags = shellstate.menuflags;
int& minimized = shellstate.minimized;
int& selecting = shellstate.selecting;
int& zooming = shellstate.zooming;
int& clientwidth = shellstate.clientwidth;
int& clientheight = shellstate.clientheight;
int& picturewindow = shellstate.picturewindow;
int (*&saveChangesQuestion)() = shellstate.saveChangesQuestion;
int (*&writeUndoFile)() = shellstate.writeUndoFile;

int& lastfilecommand = shellstate.lastfilecommand;
int& loadfilterindex = shellstate.loadfilterindex;
int& savefilterindex = shellstate.savefilterindex;
std::string& loadpattern = shellstate.loadpattern;
FileKindFlags& filekind = shellstate.filekind;

BoxRect& zoomrect = shellstate.zoomrect;
ZoomArea& zoomarea = shellstate.zoomarea;
int& boxangle = shellstate.boxangle;

PlotProgress& plotprogress = shellstate.plotprogress;

// The atomic stop flag makes the state neither copyable nor assignable: it is made anew in
// place, and the names above keep referring to it. The worker pool goes with it.
void resetShellState() {
    std::destroy_at(&shellstate);
    std::construct_at(&shellstate);
}
