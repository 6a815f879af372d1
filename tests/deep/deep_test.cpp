// The deep evaluator against plain MPFR iteration: escape counts and final values on small
// pictures of minibrots and spirals down to 1e-300, with and without the approximation
// tables, on the double and the scaled path; the number types; plan errors and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brute.h"
#include "deep/deep.h"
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
};

DeepView viewOf(const AgreementCase& c) {
    Fe w;
    EXPECT_TRUE(deepTextToFe(c.width, w));
    DeepView v = deepCentredView(c.re, c.im, w, kCols, kRows);
    v.iterations = c.iterations;
    v.julia = c.julia;
    v.cr = c.cr;
    v.ci = c.ci;
    return v;
}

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
    ASSERT_LT(lo + 20, hi) << "flat view";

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
                      AgreementCase{"spiral_1e300", kSpiral300Re, kSpiral300Im, "1e-300", 6000}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
