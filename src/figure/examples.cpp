#include "figure/figure.h"
void runExample(int) {}
