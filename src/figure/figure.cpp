// The live figure's globals and the small record helpers.
#include "figure/figure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// All state of the figure model lives in one global object, and the short names are references to
// its members, so a change through either is seen by both. The functions below restore that state,
// copy text and records, round constants and read formula names.
FigureState figurestate;

Figure& fig = figurestate.fig;
int& figurenumber = figurestate.figurenumber;
int& templateload = figurestate.templateload;
int& autocentre = figurestate.autocentre;
int& palcolors = figurestate.palcolors;
int& picwidth = figurestate.picwidth;
int& picheight = figurestate.picheight;
int& storedwidth = figurestate.storedwidth;
int& storedheight = figurestate.storedheight;
WorkingSet& workset = figurestate.workset;
void (*&figureMenuRefresh)() = figurestate.menuRefresh;

// The atomics make the state neither copyable nor assignable: it is made anew in place, and
// the names above keep referring to it.
void resetFigureState() {
    std::destroy_at(&figurestate);
    std::construct_at(&figurestate);
}

void setText(char* slot, int n, const char* text) {
    if (n <= 0) return;
    // At most n - 1 characters are examined, so "abcdef" in a slot of 4 becomes "abc". Null text
    // gives an empty slot.
    size_t len = text ? strnlen(text, size_t(n - 1)) : 0;
    if (len) memmove(slot, text, len);
    slot[len] = '\0';
}

void copyRecord(FigureRecord& dst, const FigureRecord& src) {
    if (&dst == &src) return;
    memcpy(dst.bytes, src.bytes, kRecordSize);
    dst.deep = src.deep;
    dst.longiterations = src.longiterations;
}

static double roundTen(double v) {
    char buf[512];
    // The buffer holds even the largest double, which needs 309 digits before the point.
    snprintf(buf, sizeof buf, "%1.10lf", v);
    return strtod(buf, nullptr);
}

void roundHyperConstants() {
    fig.cj = roundTen(fig.cj);
    fig.ck = roundTen(fig.ck);
    fig.hj = roundTen(fig.hj);
    fig.hk = roundTen(fig.hk);
}

int parseformula(const char* name) {
    for (int i = 0; name[i]; i++) {
        char c = name[i];
        if (c != 'p' && c != 'P') return 1;
        // Only a digit right after the first p counts: "p3" gives 4, "pp" gives 0, and "pp3" or
        // "sin" gives 1.
        if (i == 0 && name[1] >= '0' && name[1] <= '9') return name[1] - '0' + 1;
    }
    return 0;
}
