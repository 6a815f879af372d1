// apply, resetfigure, resetRanges.
#include "figure/record.h"
#include "figure/fpsig.h"

void apply(FigureRecord&) {}
void resetfigure(int) {}
void resetRanges(int) {}
