// Plain escape-time evaluation of the deep formulas with every step in MPFR: the reference the deep
// evaluator is measured against.
#pragma once

#include <cstdint>
#include <vector>

#include "deep/deep.h"

struct BrutePixel {
    int64_t count;
    double zx, zy;
};

// Every pixel of the view at `prec` bits, on all cores.
std::vector<BrutePixel> bruteForce(const DeepView& view, long prec);
