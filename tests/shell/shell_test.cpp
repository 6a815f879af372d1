// Start-up, commands, menu state, keys and window messages driven on the headless backend.
#include "fixture.h"

TEST_F(ShellTest, StartPlotsTheDefaultFigure) {
    start();
    EXPECT_EQ(headless().caption, "Korvo32");
    EXPECT_EQ(headless().showState, kShowMaximized);
    EXPECT_EQ(picwidth, 1024);
    EXPECT_TRUE(checked(297));
    int inside = 0, outside = 0;
    for (int x = 0; x < picwidth; x += 16) {
        const int b = headlessPixel(x, picheight / 2);
        (b == 10 ? inside : outside)++;
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}
