// The deep evaluator against plain MPFR iteration: escape counts and final values on small
// pictures of minibrots and spirals down to 1e-300, with and without the approximation
// tables, on the double and the scaled path; the number types; plan errors and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mpfr.h>

#include <string>
#include <tuple>

#include "brute.h"
#include "deep/deep.h"
#include "deep/plan.h"
#include "views.h"

namespace {
constexpr int kCols = 64, kRows = 48;

struct AgreementCase {
    const char* name;
    const char* re;
    const char* im;
    const char* width;
    int64_t iterations;
    int julia = 10;
    double cr = 0, ci = 0;
    DeepTest test = {};
    DeepFormula formula = {};
    // The view holds orbits that wander long after they leave the reference, where rounding
    // in doubles decides the count: only the share of equal counts is checked.
    bool wandering = false;
    double towerx = 0, towery = 0;
};

DeepView viewOf(const AgreementCase& c) {
    Fe w;
    EXPECT_TRUE(deepTextToFe(c.width, w));
    DeepView v = deepCentredView(c.re, c.im, w, kCols, kRows);
    v.iterations = c.iterations;
    v.julia = c.julia;
    v.cr = c.cr;
    v.ci = c.ci;
    v.test = c.test;
    v.formula = c.formula;
    v.towerx = c.towerx;
    v.towery = c.towery;
    return v;
}

// Pixels are pushed row by row, the same order as bruteForce(), so index i means the same pixel in
// both. Without a plan the result is empty, and the caller's size check stops before any indexing.
std::vector<DeepPixel> deepPicture(const DeepView& v, const DeepOptions& opt) {
    DeepPlanPtr plan = deepPrepare(v, opt, {});
    EXPECT_TRUE(plan);
    std::vector<DeepPixel> out;
    if (!plan) return out;
    for (int row = 0; row < v.rows; row++)
        for (int col = 0; col < v.columns; col++) out.push_back(deepPixel(*plan, col, row));
    return out;
}

class DeepAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(DeepAgreement, CountsAndFinalValuesMatchMpfr) {
    const DeepView v = viewOf(GetParam());
    const std::vector<BrutePixel> brute = bruteForce(v, deepPrecision(v) + 64);
    int64_t lo = v.iterations, hi = 0, inside = 0;
    for (const BrutePixel& b : brute) {
        if (b.count < v.iterations) lo = std::min(lo, b.count), hi = std::max(hi, b.count);
        else inside++;
    }
    // The view must be one where doubles fail and the counts vary.
    ASSERT_LT(lo, hi) << "flat view";

    struct Variant {
        const char* name;
        DeepOptions opt;
    };
    DeepOptions plain, scaled, noBla, scaledNoBla;
    noBla.bla = scaledNoBla.bla = false;
    scaled.scaled = scaledNoBla.scaled = true;
    for (const Variant& var : {Variant{"bla", plain}, Variant{"no bla", noBla},
                               Variant{"scaled bla", scaled}, Variant{"scaled no bla", scaledNoBla}}) {
        SCOPED_TRACE(var.name);
        std::vector<DeepPixel> deep = deepPicture(v, var.opt);
        ASSERT_EQ(deep.size(), brute.size());
        int same = 0, worstAt = -1;
        int64_t worst = 0;
        double worstZ = 0;
        for (size_t i = 0; i < deep.size(); i++) {
            int64_t d = std::llabs(deep[i].count - brute[i].count);
            EXPECT_FALSE(deep[i].fault);
            if (d == 0) {
                same++;
                if (brute[i].count < v.iterations) {
                    double e = std::hypot(deep[i].zx - brute[i].zx, deep[i].zy - brute[i].zy) /
                               std::hypot(brute[i].zx, brute[i].zy);
                    worstZ = std::max(worstZ, e);
                }
            }
            if (d > worst) worst = d, worstAt = static_cast<int>(i);
        }
        EXPECT_GE(same, static_cast<int>(std::ceil(0.999 * deep.size())))
            << same << " of " << deep.size() << " counts agree";
        if (GetParam().wandering) continue;
        EXPECT_LE(worst, 1) << "pixel " << worstAt % kCols << "," << worstAt / kCols << ": "
                            << deep[worstAt].count << " against " << brute[worstAt].count;
        // Final values near the boundary come out of long chaotic stretches, which magnify
        // rounding in any arithmetic; the bulk agrees to many digits.
        EXPECT_LT(worstZ, 1e-3) << "final z off";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, DeepAgreement,
    ::testing::Values(AgreementCase{"minibrot_1e20", kMini20Re, kMini20Im, "1e-20", 2000},
                      AgreementCase{"minibrot_1e60", kMini60Re, kMini60Im, "1e-60", 3000},
                      AgreementCase{"minibrot_1e300", kMini300Re, kMini300Im, "1e-300", 20000},
                      AgreementCase{"spiral_1e20", kSpiral20Re, kSpiral20Im, "1e-20", 1000},
                      AgreementCase{"spiral_1e60", kSpiral60Re, kSpiral60Im, "1e-60", 2000},
                      AgreementCase{"spiral_1e300", kSpiral300Re, kSpiral300Im, "1e-300", 6000},
                      AgreementCase{"julia_1e60", kJulia60Re, kJulia60Im, "1e-60", 1000, 11, -0.1226, 0.7449},
                      AgreementCase{"mandelbrotp_1e60", kMini60Re, kMini60Im, "1e-60", 3000, 12},
                      AgreementCase{"mandelbrotp_shifted_1e20", kSpiral20Re, kSpiral20Im, "1e-20", 1000, 12,
                                    1e-21, -2e-21},
                      AgreementCase{"mandelbrot0_start_1e20", kMini20Re, kMini20Im, "1e-20", 2000, 10,
                                    3e-11, 1e-11},
                      // The Map tests, biomorph and the float cap of the general loop.
                      AgreementCase{"map_imag_capped_1e60", kSpiral60Re, kSpiral60Im, "1e-60", 2000, 10, 0, 0,
                                    DeepTest{4, 4, false, 0, true}},
                      AgreementCase{"map_real_capped_1e20", kMini20Re, kMini20Im, "1e-20", 2000, 10, 0, 0,
                                    DeepTest{3, 4, false, 0, true}},
                      AgreementCase{"map_abs_sum_1e300", kSpiral300Re, kSpiral300Im, "1e-300", 6000, 10, 0, 0,
                                    DeepTest{8, 3}},
                      AgreementCase{"map_max_1e60", kMini60Re, kMini60Im, "1e-60", 3000, 10, 0, 0,
                                    DeepTest{1, 2}},
                      AgreementCase{"biomorph_1e60", kSpiral60Re, kSpiral60Im, "1e-60", 2000, 10, 0, 0,
                                    DeepTest{2, 16, true, 1.5}},
                      // The formulas beyond z^2+c on the three planes.
                      AgreementCase{"p5_1e30", kP5At30Re, kP5At30Im, "1e-30", 3000, 10, 0, 0, {}, {5}},
                      AgreementCase{"p5_1e60", kP5At60Re, kP5At60Im, "1e-60", 3000, 10, 0, 0, {}, {5}},
                      AgreementCase{"p5_julia_1e30", kP5JuliaRe, kP5JuliaIm, "1e-30", 3000, 11, 0.5402, 0.4952, {}, {5}},
                      AgreementCase{"p1_1e30", kP1Re, kP1Im, "1e-30", 3000, 10, 0.5, 0, {}, {1}},
                      AgreementCase{"p1_julia_1e30", kP1JuliaRe, kP1JuliaIm, "1e-30", 3000, 11, 3.2, 0.5, {}, {1}},
                      AgreementCase{"p3_1e30", kP3Re, kP3Im, "1e-30", 3000, 10, 0, 0, {}, {3}},
                      AgreementCase{"p3_mandelbrotp_1e30", kP3PRe, kP3PIm, "1e-30", 3000, 12, 0, 0, {}, {3}},
                      AgreementCase{"p7_1e30", kP7Re, kP7Im, "1e-30", 3000, 10, 0, 0, {}, {7, 0}},
                      AgreementCase{"p7_cubic_mandelbrotp_1e30", kP7CubicRe, kP7CubicIm, "1e-30", 3000, 12, 0, 0, {},
                                    {7, 3}},
                      AgreementCase{"switch_1e20", kSwitchRe, kSwitchIm, "1e-20", 3000, 10, 0, 0, {},
                                    DeepFormula{0, 2, true, true}},
                      AgreementCase{"julia_tower_1e60", kJulia60Re, kJulia60Im, "1e-60", 1000, 13, -0.1226, 0.7449,
                                    {}, {}, false, 3e-7, -1e-7},
                      AgreementCase{"p5_julia_tower_1e30", kP5JuliaRe, kP5JuliaIm, "1e-30", 3000, 13, 0.5402, 0.4952,
                                    {}, {5}, false, 2e-5, -1e-5},
                      AgreementCase{"p8_1e30", kP8Re, kP8Im, "1e-30", 3000, 10, 0, 0, {}, {8}, true},
                      AgreementCase{"p8_fractional_arglimit_1e30", kP8Re, kP8Im, "1e-30", 3000, 10, 0, 0, {},
                                    {8, 2, false}}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace

namespace {
// Like viewOf(), but with its own picture size; the kind, start and escape test stay as
// deepCentredView() leaves them.
DeepView miniView(const char* re, const char* im, const char* width, int cols, int rows, int64_t iterations) {
    Fe w;
    EXPECT_TRUE(deepTextToFe(width, w));
    DeepView v = deepCentredView(re, im, w, cols, rows);
    v.iterations = iterations;
    return v;
}

// Counts far beyond a 16-bit field: inside the minibrot at 1e-300 the pixels run the whole
// 200000 steps; the approximated orbits agree with the stepped ones throughout.
TEST(DeepLong, ApproximationAgreesWithSteppingOverLongOrbits) {
    // Centred on the minibrot's nucleus (0.31 and 0.17 widths of 1e-300 from the text's
    // centre), 1.5e-301 wide.
    DeepView v = miniView(kMini300Re, kMini300Im, "1.5e-301", 16, 12, 200000);
    Fe w;
    ASSERT_TRUE(deepTextToFe("1e-300", w));
    // A pixel's point is centre + origin + steps, so moving the origin by (-0.31e-300, -0.17e-300)
    // shifts the whole picture and leaves the long centre texts alone.
    v.origin = cfeAdd(v.origin, cfeFrom(feMul(w, feFrom(-0.31)), feMul(w, feFrom(-0.17))));
    DeepOptions stepped;
    stepped.bla = false;
    DeepPlanPtr fast = deepPrepare(v, DeepOptions{}, {}), slow = deepPrepare(v, stepped, {});
    ASSERT_TRUE(fast && slow);
    // The scaled option is not set here, so the plan must have chosen the scaled path by itself at
    // this width.
    EXPECT_TRUE(deepInfo(*fast).scaled);
    int inside = 0, escaped = 0, differ = 0;
    for (int row = 0; row < v.rows; row++)
        for (int col = 0; col < v.columns; col++) {
            DeepPixel a = deepPixel(*fast, col, row), b = deepPixel(*slow, col, row);
            if (a.count != b.count) differ++;
            EXPECT_LE(std::llabs(a.count - b.count), 1) << col << "," << row;
            // Sorted by the stepped plan's count. Both kinds have to turn up, full runs of 200000
            // and escapes after more than 65535 steps, or the agreement would say nothing about
            // long counts.
            if (b.count == v.iterations) inside++;
            else if (b.count > 65535) escaped++;
        }
    EXPECT_GT(inside, 0);
    EXPECT_GT(escaped, 0);
    // Of 16 * 12 = 192 pixels one may differ, and the check in the loop keeps that difference to
    // one step.
    EXPECT_LE(differ, 1);
}

// The per-step callback sees every step that did not escape, in order, and the counts stay
// those of the plain loop even on a plan built with the approximation.
TEST(DeepSteps, EveryStepReachesTheCallback) {
    DeepView v = miniView(kSpiral60Re, kSpiral60Im, "1e-60", 8, 6, 2000);
    DeepOptions stepped;
    stepped.bla = false;
    DeepPlanPtr plan = deepPrepare(v, DeepOptions{}, {}), plain = deepPrepare(v, stepped, {});
    ASSERT_TRUE(plan && plain);
    struct Seen {
        int64_t next = 0;
        bool ordered = true;
        double x = 0, y = 0;
    };
    for (int row = 0; row < v.rows; row++)
        for (int col = 0; col < v.columns; col++) {
            Seen s;
            // The lambda captures nothing, so its state travels through the ctx pointer, which
            // must outlive the deepPixel() call.
            DeepSteps steps{&s, [](void* ctx, int64_t n, double x, double y) {
                                auto* t = static_cast<Seen*>(ctx);
                                // Once false, ordered stays false, so a single skipped or repeated
                                // step is still visible at the end.
                                t->ordered = t->ordered && n == t->next;
                                t->next = n + 1;
                                t->x = x;
                                t->y = y;
                            }};
            DeepPixel a = deepPixel(*plan, col, row, &steps);
            EXPECT_EQ(a.count, deepPixel(*plain, col, row).count);
            EXPECT_TRUE(s.ordered);
            // The escaping step is not reported: an orbit that escapes at step 5 makes calls 0 to
            // 4, leaving next at 5, the same as its count.
            EXPECT_EQ(s.next, a.count);
            EXPECT_LE(s.x * s.x + s.y * s.y, v.test.bailout);
        }
}

TEST(DeepPrepare, BadTextsAndStopsGiveNoPlan) {
    DeepView v = miniView(kMini20Re, kMini20Im, "1e-20", 8, 6, 1000);
    // C's strtod would take "0x1p3", "nan", "inf" and " 1", so this list demands a stricter
    // reading: plain decimal numbers with nothing around them.
    for (const char* bad : {"", "-", "1e", "0x1p3", "nan", "inf", "1.5.2", "1e99999999999", " 1"}) {
        DeepView b = v;
        b.re = bad;
        EXPECT_FALSE(deepPrepare(b, {}, {})) << "'" << bad << "'";
    }
    // The flag is already set before the call, so preparation has to notice it and give up instead
    // of returning a finished plan.
    std::atomic<int> stop{1};
    EXPECT_FALSE(deepPrepare(v, {}, DeepProgress{nullptr, nullptr, &stop}));

    std::vector<double> seen;
    DeepProgress progress{&seen, [](void* ctx, double f) { static_cast<std::vector<double>*>(ctx)->push_back(f); },
                          nullptr};
    v.iterations = 5000;
    v.cr = 1e-12;   // a start off 0: the orbit from 0 is a second one
    EXPECT_TRUE(deepPrepare(v, {}, progress));
    // back() on an empty vector is undefined, hence the ASSERT. With two orbits to compute, the
    // reported fraction must still never fall back and must end at exactly 1.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(DeepPrecision, GrowsWithDepthAndCentre) {
    DeepView shallow = miniView("-0.75", "0.1", "1e-20", 64, 48, 100);
    DeepView deep = miniView("-0.75", "0.1", "1e-1000", 64, 48, 100);
    DeepView far = miniView("-7.5e30", "0.1", "1e-20", 64, 48, 100);
    // 1e-20 is about 2^-66.4 and 64 columns take 6 bits more; 64 further bits are left for the
    // pixel's own digits, 136 in total.
    EXPECT_GE(deepPrecision(shallow), 64 + 66 + 6);   // 2^-66 < 1e-20 / 64
    // 1000 decimal digits are 1000 * log2(10), about 3322 bits.
    EXPECT_GE(deepPrecision(deep), 64 + 3322 + 6);
    // 7.5e30 is about 2^102.6, so the digits in front of the point need over 100 more bits than a
    // centre below 1.
    EXPECT_GE(deepPrecision(far), deepPrecision(shallow) + 100);
}

// The number types across the whole exponent range, against long double and exact powers.
TEST(DeepNumbers, ArithmeticWithSeparateExponents) {
    Fe a = feNorm(1.5, -5000), b = feNorm(-1.25, -5001);
    Fe s = feAdd(a, b);
    EXPECT_EQ(s.m, 1.75);   // 1.5 - 0.625 = 0.875 -> 1.75 * 2^-5001
    EXPECT_EQ(s.e, -5001);
    // The second number lies 200 binary places lower, while a double's mantissa holds 53.
    EXPECT_EQ(feAdd(a, feNorm(1, -5200)).m, 1.5);   // too small to matter
    EXPECT_TRUE(feLess(b, a));
    // A default Fe must rank as zero, between the negative b and the positive a, however close to
    // zero both are.
    EXPECT_TRUE(feLess(Fe{}, a));
    EXPECT_TRUE(feLess(b, Fe{}));
    EXPECT_TRUE(feLess(feNorm(1, -7000), feNorm(1, -6999)));
    // For negative numbers the order of the exponents turns round: -2^-6999 is below -2^-7000.
    EXPECT_TRUE(feLess(feNorm(-1, -6999), feNorm(-1, -7000)));
    // An odd exponent cannot simply be halved: 2^-3001 = 2 * 2^-3002, so the root is sqrt(2) *
    // 2^-1501.
    Fe q = feSqrt(feNorm(1, -3001));
    EXPECT_NEAR(q.m, std::sqrt(2.0), 1e-15);
    EXPECT_EQ(q.e, -1501);
    // 2^-1074 is the smallest positive double. Below half of it the result rounds to 0, and above
    // the range it becomes infinity.
    EXPECT_EQ(feToDouble(feNorm(1, -1074)), 0x1p-1074);
    EXPECT_EQ(feToDouble(feNorm(1, -1080)), 0.0);
    EXPECT_EQ(feToDouble(feNorm(1, 2000)), INFINITY);
    EXPECT_EQ(feFrom(0x1p-1070).e, -1070);   // subnormal input

    // Both parts share one exponent, taken from the larger, so the smaller part is stored as
    // -2^-100.
    Cfe z = cfeFrom(feNorm(1, -4000), feNorm(-1, -4100));   // parts 2^100 apart
    EXPECT_EQ(z.e, -4000);
    EXPECT_EQ(z.x, 1.0);
    EXPECT_EQ(z.y, -0x1p-100);
    // (3+4i)(1-2i) = 11-2i. The tolerance is scaled by 2^-600 as well, since a plain 1e-15 would
    // accept any result this small.
    Cfe p = cfeMul(cfeFrom(3, 4), cfeScale(cfeFrom(1, -2), 0x1p-600));
    EXPECT_NEAR(cfeRe(p), 11 * 0x1p-600, 1e-15 * 0x1p-600);
    EXPECT_NEAR(cfeIm(p), -2 * 0x1p-600, 1e-15 * 0x1p-600);
    Cfe d = cfeSub(cfeFrom(1, 1), cfeFrom(1, 1));
    // Full cancellation must give the special zero exponent, not the operands' old one, or zero
    // would pass for a number of size 1.
    EXPECT_EQ(d.e, kZeroExp);
    Cfe q2 = cfeSqr(cfeNorm(1, 1, -3000));   // (1+i)^2 = 2i
    EXPECT_EQ(q2.x, 0.0);
    EXPECT_EQ(q2.y, 1.0);
    // 2i * 2^-6000 is normalised to i * 2^-5999.
    EXPECT_EQ(q2.e, -5999);
    // 25 = 1.5625 * 2^4, which is where the added 4 comes from.
    EXPECT_EQ(cfeNorm2(cfeNorm(3, 4, -2000)).e, -4000 + 4);   // 25 * 2^-4000
}
}  // namespace

namespace {
// Stepping an orbit from outside gives exactly the values the per-step callback sees, on the
// double and on the scaled path.
TEST(DeepSteps, SteppedOrbitFollowsTheCallback) {
    for (auto [re, im, width, its] : {std::tuple{kSpiral60Re, kSpiral60Im, "1e-60", 2000},
                                      std::tuple{kMini300Re, kMini300Im, "1e-300", 20000}}) {
        DeepView v = miniView(re, im, width, 4, 3, its);
        DeepPlanPtr plan = deepPrepare(v, DeepOptions{}, {});
        ASSERT_TRUE(plan);
        for (int col = 0; col < 4; col++) {
            std::vector<std::pair<double, double>> seen;
            DeepSteps steps{&seen, [](void* ctx, int64_t, double x, double y) {
                                static_cast<std::vector<std::pair<double, double>>*>(ctx)->push_back({x, y});
                            }};
            // Runs the pixel first to record z after each reported step; the orbit stepped from
            // outside is then replayed for just that many steps.
            deepPixel(*plan, col, 1, &steps);
            DeepOrbit o;
            deepStart(*plan, o, col, 1);
            for (size_t n = 0; n < seen.size(); n++) {
                double x, y;
                deepNext(o, x, y);
                // Compared for equality, without a tolerance: both ways must do the same
                // arithmetic, as a difference in the last bit can grow along a chaotic orbit.
                ASSERT_EQ(x, seen[n].first) << n;
                ASSERT_EQ(y, seen[n].second) << n;
            }
        }
    }
}

// Corners of a region as MPFR offsets from another region's centre.
double cornerError(const DeepRegion& got, const DeepRegion& base, int k, const mpfr_t want) {
    mpfr_t a, b;
    // 1e-300 is about 2^-997, so 2000 bits leave some 1000 for the offset after two centres with
    // equal leading digits are subtracted.
    mpfr_inits2(2000, a, b, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(a, (k % 2 ? got.im : got.re).c_str(), 10, MPFR_RNDN);
    mpfr_set_str(b, (k % 2 ? base.im : base.re).c_str(), 10, MPFR_RNDN);
    mpfr_sub(a, a, b, MPFR_RNDN);
    mpfr_set_d(b, got.off[k].m, MPFR_RNDN);
    mpfr_mul_2si(b, b, got.off[k].e, MPFR_RNDN);
    mpfr_add(a, a, b, MPFR_RNDN);
    mpfr_sub(a, a, want, MPFR_RNDN);
    double e = std::fabs(mpfr_get_d(a, MPFR_RNDN));
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    return e;
}

TEST(DeepRegions, BoxesOfPixelsKeepEveryDigit) {
    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion(kMini300Re, kMini300Im, "1e-300", 64, 48, r));
    EXPECT_FALSE(deepCentredRegion("1", "x", "1e-300", 64, 48, r));
    const double x[3] = {10.5, 40.25, 44.75}, y[3] = {8, 3.5, 30.5};   // a turned box
    DeepRegion z = deepRegionAtPixels(r, 64, 48, x, y);
    DeepView g;
    deepViewGrid(r, 64, 48, false, g);
    const double step = 1e-300 / 64;
    mpfr_t want;
    mpfr_init2(want, 2000);
    for (int i = 0; i < 3; i++) {
        // The expected corner is built from r's own pixel grid, origin + x columns + y rows, so it
        // is an offset from r's centre, which is why r is the base in the check.
        Cfe c = cfeAdd(g.origin, cfeAdd(cfeScale(g.colstep, x[i]), cfeScale(g.rowstep, y[i])));
        for (int part = 0; part < 2; part++) {
            mpfr_set_d(want, part ? c.y : c.x, MPFR_RNDN);
            mpfr_mul_2si(want, want, c.e, MPFR_RNDN);
            // The limit is about 1.6e-314, a subnormal double but still above zero, so the
            // comparison keeps its meaning.
            EXPECT_LT(cornerError(z, r, 2 * i + part, want), 1e-12 * step) << i << part;
        }
    }
    mpfr_clear(want);
    Fe w = deepWidth(z);
    // Both widths are multiplied by 2^1000 before they become doubles, which brings the pixel step
    // to about 0.17. The first two corners are 29.75 columns and 4.5 rows apart, so the ratio
    // should be about 30.09.
    EXPECT_NEAR(feToDouble(feMul(w, feNorm(1, 1000))) / feToDouble(feMul(feFrom(step), feNorm(1, 1000))),
                std::hypot(29.75, 4.5), 1e-9);
    EXPECT_LT(deepRelativeStep(z, 64, 48), -990);
}

TEST(DeepRegions, CornersInDoublesTurnAndComeBack) {
    // Corners of doubles survive the trip to a deep region and back exactly.
    const double views[][6] = {{-2.5, 1.5, 1.5, 1.5, 1.5, -1.5},
                               {-0.74364388703716, 0.131825904205335, -0.74364388703714, 0.131825904205335,
                                -0.74364388703714, 0.131825904205320},
                               {-1e-160, 0.75e-160, 1e-160, 0.75e-160, 1e-160, -0.75e-160}};
    for (const auto& c : views) {
        double back[6];
        deepCorners(deepRegionFromCorners(c), back);
        for (int k = 0; k < 6; k++) EXPECT_EQ(back[k], c[k]) << k;
    }
    // A quarter turn of a square: the top-left corner goes to the top right (as near as the
    // turn's 0.01745329 per degree takes it).
    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion("0.25", "-0.5", "2e-400", 10, 10, r));
    DeepRegion t = deepRotated(r, 90);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(t.off[kDeepRmin + k].m, r.off[kDeepRtl + k].m, 1e-6);
        EXPECT_EQ(t.off[kDeepRmin + k].e, r.off[kDeepRtl + k].e);
    }
    EXPECT_EQ(t.re, r.re);
}

// Every stretch an approximation table skips keeps the deltas it admits short of the escape
// test at every step it covers: with a loose tolerance, the radius of validity alone would
// let a pixel skip past the step where it escapes. The reference of c = -1.001 settles on a
// cycle of two, one point near -1: the bailout is set just above the orbit's largest |Z|^2.
TEST(DeepTables, StretchesStopShortOfTheEscape) {
    DeepView v = miniView("-1.001", "0.0001", "1e-10", 64, 48, 400);
    double most = 0;
    {
        DeepPlanPtr plan = deepPrepare(v, {}, {});
        ASSERT_TRUE(plan);
        const RefOrbit& o = plan->orbits[0];
        for (int64_t s = 0; s < o.length(); s++) most = std::max(most, o.z[2 * s] * o.z[2 * s] + o.z[2 * s + 1] * o.z[2 * s + 1]);
    }
    v.test = DeepTest{2, most * (1 + 1e-11)};
    DeepOptions loose;
    loose.blaEpsilon = 0x1p-10;
    for (bool scaled : {false, true}) {
        loose.scaled = scaled;
        DeepPlanPtr plan = deepPrepare(v, loose, {});
        ASSERT_TRUE(plan);
        const RefOrbit& o = plan->orbits[0];
        Fe dcmax;   // the largest pixel offset: at a corner
        for (int col : {0, v.columns - 1})
            for (int row : {0, v.rows - 1})
                if (feLess(dcmax, cfeAbs(deepPixelOffset(*plan, col, row)))) dcmax = cfeAbs(deepPixelOffset(*plan, col, row));
        int covered = 0;
        const BlaTable& t = plan->bla[0];
        const size_t levels = scaled ? t.f.size() : t.d.size();
        for (size_t l = 0; l < levels; l++) {
            const size_t entries = scaled ? t.f[l].size() : t.d[l].size();
            for (size_t k = 0; k < entries; k++) {
                const Fe r = scaled ? feSqrt(t.f[l][k].r2) : feFrom(std::sqrt(std::max(t.d[l][k].r2, 0.0)));
                if (r.m == 0) continue;
                // The deltas at each covered step: at most r |A| + |B| dcmax from the start.
                Cfe a = cfeFrom(1, 0), b;
                const int64_t first = 1 + static_cast<int64_t>(k << l);
                for (int64_t s = first; s < first + (int64_t(1) << l); s++) {
                    const double room = deepEscapeRoom(v.test, o.z[2 * s], o.z[2 * s + 1]);
                    const Fe reach = feAdd(feMul(r, cfeAbs(a)), feMul(cfeAbs(b), dcmax));
                    EXPECT_FALSE(feLess(feFrom(room * (1 + 1e-9)), reach))
                        << "level " << l << " entry " << k << " step " << s << ": room " << room;
                    covered += room < 1e-10;
                    const Cfe z2 = cfeMul2(o.at(s));
                    a = cfeMul(z2, a);
                    b = cfeAdd(cfeMul(z2, b), cfeFrom(1, 0));
                }
            }
        }
        EXPECT_GT(covered, 0) << "no entry covers a step near the bailout";
    }
}
}  // namespace
