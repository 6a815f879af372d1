// Golden pictures of the engine: small figure areas of many figures (scans, symmetry, maps,
// planes, colourings, filters, pen modes), in tests/data/golden/engine.txt.
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "golden_harness.h"

namespace {

// KORVO_TEST_DATA must expand to a string literal, since the path is joined to it by literal
// concatenation. The table holds one "name checksum" pair per golden, and a rebuild reads the
// whole table before writing it back, so rebuilding tests must not run at the same time.
const char* const kGoldenFile = KORVO_TEST_DATA "/golden/engine.txt";

// One row of the table. The setup functions take no figure: they change the global fig, so they
// give the right picture only straight after defaultPlotFigure().
struct Golden {
    // Serves as key in the checksum table, as dump file name and as part of the test name. It must
    // therefore be unique and hold only letters, digits and underscores; a space would also split
    // the entry when the table is read with >>.
    const char* name;
    std::function<void()> setup;
    // When set, a first plot of this figure fills the picture before the golden figure is
    // plotted over it (pen modes).
    std::function<void()> underlay = nullptr;
};

// Test listings show a golden by its name.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

void formula(const char* name) { setText(fig.z, name); }

// A Julia set that covers the figure area with many colours: the underlay of the pen modes.
void juliaUnderlay() {
    // Plane type 11 takes the pixel as the starting z and keeps c fixed at cr + i ci, here -0.75 +
    // 0.11i.
    fig.julia = 11, fig.cr = -0.75, fig.ci = 0.11;
    setRegion(-2, 2, -1.5, 1.5);
}

// Each setup lists just what differs from the default plot figure. Changing a setup, or the
// default figure under it, changes the picture and calls for a new checksum.
const Golden kGoldens[] = {
    {"line_scan", [] {}},
    {"solid_guessing", [] { fig.solidflag = 1; }},
    {"tesseral_outline", [] { fig.solidflag = 2; fig.outlinecolor = 100; }},
    {"sym_horizontal_line", [] { fig.symmetry = 1; }},
    {"sym_vertical_solid", [] { fig.symmetry = 2; fig.solidflag = 1; }},
    {"sym_xy_line", [] { fig.symmetry = 3; }},
    {"sym_xy_solid", [] { fig.symmetry = 3; fig.solidflag = 1; }},
    {"map0_real_plus_imag", [] { fig.fastflag = 0; fig.limitflag = 0; }},
    {"map1_max_abs", [] { fig.fastflag = 0; fig.limitflag = 1; }},
    {"map2_abs_z", [] { fig.fastflag = 0; fig.limitflag = 2; }},
    {"map3_real", [] { fig.fastflag = 0; fig.limitflag = 3; }},
    {"map4_imag", [] { fig.fastflag = 0; fig.limitflag = 4; }},
    {"map5_min_abs", [] { fig.fastflag = 0; fig.limitflag = 5; }},
    {"map6_abs_real", [] { fig.fastflag = 0; fig.limitflag = 6; }},
    {"map7_abs_imag", [] { fig.fastflag = 0; fig.limitflag = 7; }},
    {"map8_abs_sum", [] { fig.fastflag = 0; fig.limitflag = 8; }},
    {"rotation_30", [] { fig.rotation = 30; }},
    {"inversion_auto", [] { fig.invert = 1; autocentre = 1; }},
    {"inversion_circle", [] { fig.invert = 1; fig.Ox = -0.5; fig.Oy = 0.3; fig.radius = 0.8; }},
    {"phoenix_julia", [] {
         formula("p7; z^2+j+kzn");
         fig.fastflag = 0, fig.julia = 11, fig.phflag = 1;
         fig.cr = 0.56667, fig.ci = -0.5;
         // 3.2 wide by 2.4 high, the 4:3 shape that the other regions set in this table share.
         setRegion(-1.6, 1.6, -1.2, 1.2);
     }},
    {"plane_julia", [] { fig.julia = 11; fig.cr = -0.75; fig.ci = 0.11; setRegion(-2, 2, -1.5, 1.5); }},
    {"plane_mandelbrotp", [] { fig.julia = 12; fig.cr = 0.25; fig.ci = -0.1; }},
    {"plane_juliatower", [] {
         fig.fastflag = 0, fig.julia = 13;
         fig.cr = -0.75, fig.ci = 0.1, fig.cx = 0.6, fig.cy = -0.3;
         setRegion(-2, 2, -1.5, 1.5);
     }},
    {"biomorph_general", [] {
         formula("p5; z^3+c");
         fig.fastflag = 0, fig.julia = 11, fig.bioflag = 1, fig.biomorph = 100;
         fig.cr = 0.4, fig.ci = 0.1, fig.zlimit = 10;
         setRegion(-2, 2, -1.5, 1.5);
     }},
    {"biomorph_fast", [] {
         formula("p5; z^3+c");
         // Apart from fastflag this is the setup of biomorph_general: 0 there selects the general
         // loop, 4 here the fast loop with its own test. Keep the two in step so that they go on
         // comparing the loops.
         fig.fastflag = 4, fig.julia = 11, fig.bioflag = 1, fig.biomorph = 100;
         fig.cr = 0.4, fig.ci = 0.1, fig.zlimit = 10;
         setRegion(-2, 2, -1.5, 1.5);
     }},
    {"renormalize_v2", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.iterations = 60;
         // The number is read with atoi, so "0n" gives argument 0; the n stays in the text and
         // lets orbits go on after an escape.
         setText(fig.z3, "0n");
         setRegion(-3, 5, -3, 3);
     }},
    {"renormalize_v3", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.julia = 11, fig.iterations = 60;
         fig.cr = 1.3, fig.ci = 0.4;
         // Argument 2 without the n, unlike renormalize_v2.
         setText(fig.z3, "2");
         setRegion(-3, 3, -2.25, 2.25);
     }},
    {"boundary_scan", [] { fig.fastflag = 0; fig.boundflag = 1; fig.iterations = 40; }},
    {"spin", [] { fig.fastflag = 0; fig.spinflag = 1; fig.cx = 0.02; }},
    {"switch_parts", [] { fig.fastflag = 0; fig.switchflag = 1; }},
    {"level_small_log", [] { fig.fastflag = 0; fig.levelflag = 2; }},
    {"hypercomplex_p0", [] { fig.cj = 0.2; }},
    {"tesseral", [] { fig.solidflag = 2; fig.outlinecolor = -1; }},
    {"sector_4", [] { fig.sector = 4; fig.solidflag = 1; fig.rsteps = 160; }},
    {"escape_graded", [] { fig.gradflag = 1; }},
    {"colour_range", [] { fig.startcolor = 40; fig.endcolor = 120; }},
    {"set_only", [] { fig.setflag = 1; }},
    {"even_only", [] { fig.fastflag = 0; fig.evenonly = 1; fig.epflag = 1; }},
    {"cutoff_divides", [] { fig.cutoff = 1.5; }},
    {"split_two", [] { fig.splitflag = 1; }},
    {"split_four", [] { fig.splitflag = 3; }},
    {"potential_level", [] { fig.colorflag = 1; fig.qfactor = 20; }},
    {"potential_level_graded", [] { fig.colorflag = 1; fig.gradflag = 1; fig.qfactor = 150; }},
    {"potential_continuous", [] { fig.colorflag = 3; fig.qfactor = 150; }},
    {"potential_continuous_graded", [] { fig.colorflag = 3; fig.gradflag = 1; fig.qfactor = 500; }},
    {"potential_slope_split", [] { fig.colorflag = 3; fig.qfactor = 150; fig.cutoff = -2; fig.splitflag = 1; }},
    {"level_log_map", [] { fig.fastflag = 0; fig.levelflag = 1; }},
    {"level_indexed_log", [] { fig.fastflag = 0; fig.levelflag = 3; }},
    {"level_slope_split", [] { fig.fastflag = 0; fig.levelflag = 2; fig.cutoff = -0.5; fig.splitflag = 2; }},
    {"boundary_level", [] { fig.fastflag = 0; fig.boundflag = 1; fig.levelflag = 1; fig.iterations = 40; }},
    {"decomp_binary_external", [] { fig.preflag = 1; }},
    {"decomp_continuous_external", [] { fig.preflag = 2; fig.decompangle = 12; }},
    {"decomp_binary_internal", [] { fig.preflag = 3; }},
    {"decomp_continuous_compressed", [] { fig.preflag = 4; fig.decompangle = 400; fig.endcolor = 100; }},
    {"decomp_angle_only", [] { fig.preflag = 2; fig.decompangle = 8; fig.angleonly = 1; }},
    {"renormalize_binary", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         // The figure of renormalize_v2 with preflag 1 added. If this golden fails while that one
         // passes, look at the colouring before the loop.
         fig.fastflag = 0, fig.qflag = 1, fig.iterations = 60, fig.preflag = 1;
         setText(fig.z3, "0n");
         setRegion(-3, 5, -3, 3);
     }},
    {"renormalize_continuous", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.julia = 11, fig.iterations = 60;
         // These two fields are all that is added to renormalize_v3.
         fig.preflag = 2, fig.decompangle = 6;
         fig.cr = 1.3, fig.ci = 0.4;
         setText(fig.z3, "2");
         setRegion(-3, 3, -2.25, 2.25);
     }},
    {"filter_3", [] { fig.filter = 3; }},
    {"filter_14", [] { fig.filter = 14; }},
    {"filter_17", [] { fig.filter = 17; }},
    {"filter_18", [] { fig.filter = 18; }},
    {"filter_23", [] { fig.filter = 23; }},
    {"filter_24_trap", [] { fig.filter = 24; fig.epsilon = 0.02; }},
    {"pen_add", [] { fig.penmode = 1; }, juliaUnderlay},
    {"pen_if_less", [] { fig.penmode = 2; }, juliaUnderlay},
    {"pen_if_greater", [] { fig.penmode = 3; fig.symmetry = 1; }, juliaUnderlay},
    {"quarter_pen_add", [] { fig.quarterflag = 1; fig.penmode = 1; }, juliaUnderlay},
};

class GoldenTest : public ::testing::TestWithParam<std::tuple<Golden, int>> {
protected:
    // The thread count is shared by the whole process, and TearDown runs even when an ASSERT
    // leaves the test early. 0 stands for one thread per hardware thread.
    void TearDown() override { setThreadCount(0); }
};

TEST_P(GoldenTest, PictureMatches) {
    const Golden& g = std::get<0>(GetParam());
    // Must come before any plot, because the pool is picked from this count when a plot starts: 1
    // gives no pool, 3 and 16 a pool kept for later tests. Some figures, such as those with pen
    // mode 2 or filter 18, are plotted on one thread whatever the count.
    setThreadCount(std::get<1>(GetParam()));
    // One harness serves both plots, so the underlay's bytes are still in the picture when the
    // golden figure is combined with them.
    PlotHarness h;
    if (g.underlay) {
        defaultPlotFigure();
        g.underlay();
        ASSERT_EQ(h.run(), 1);
    }
    // Needed again after an underlay: its plane type, c and region would otherwise stay in fig, as
    // would the values its plot stored back.
    defaultPlotFigure();
    g.setup();
    ASSERT_EQ(h.run(), 1);
    // A plot that was stopped leaves this flag at 1 and the picture incomplete, so its checksum
    // would mean nothing.
    EXPECT_EQ(fig.continueflag, 0);
    // The name carries no thread count, so all three runs are held to one checksum. In a rebuild
    // each run overwrites the entry without comparing; a difference between thread counts shows
    // only in a normal run afterwards.
    checkGolden(kGoldenFile, g.name, h);
}

// Pairs each golden with each thread count, so a new row in kGoldens gives three tests without
// further changes.
INSTANTIATE_TEST_SUITE_P(Engine, GoldenTest,
                         ::testing::Combine(::testing::ValuesIn(kGoldens), ::testing::ValuesIn(kGoldenThreads)),
                         [](const ::testing::TestParamInfo<GoldenTest::ParamType>& i) {
                             // For example, sector_4 at 16 threads becomes sector_4_threads16.
                             return std::string(std::get<0>(i.param).name) + "_threads" +
                                    std::to_string(std::get<1>(i.param));
                         });

}  // namespace
