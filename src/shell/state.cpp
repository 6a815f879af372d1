// Shell state shared by the main window, the commands and the plot sequence.
#include "shell/shell.h"

#include "figure/figure.h"

int& aspect = figurestate.fig.aspect;
int changed = 0;
std::string plotname = "New Plot";
std::string undoname;
std::string helppath;
int scrollx = 0, scrolly = 0, scrollmaxx = 0, scrollmaxy = 0, scrollfrozen = 0;
int hyperflag = 0;
int plotting = 0;
std::atomic<int> stopflag{0};
int statusid = kHotKeyText;
int statusheight = 0;
int helpmode = 0;
int menuflags = 0;
int minimized = 0, selecting = 0, zooming = 0;
int clientwidth = 0, clientheight = 0;
int picturewindow = 0;
int (*saveChangesQuestion)() = nullptr;
int (*writeUndoFile)() = nullptr;
