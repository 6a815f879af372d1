// A started set of surfaces on the headless backend, released after each test.
#pragma once

#include <gtest/gtest.h>

#include "figure/figure.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"

class Started : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        resetFigureState();
        resetPaletteState();
        resetSurfaceState();
        fig.endcolor = 235;
        ASSERT_EQ(startSurfaces(), 1);
    }
    void TearDown() override { resetSurfaceState(); }
    // Fills the working surface with a pattern that differs from row to row and column to column.
    static void pattern(int seed) {
        for (int y = 0; y < picheight; y++) {
            for (int x = 0; x < picwidth; x++) picbits[y * picwidth + x] = static_cast<uint8_t>(x * 7 + y * 3 + seed);
        }
    }
};
