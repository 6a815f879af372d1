// Zoom paths: decimal arithmetic for deep centres, and frame regions that keep one point of
// the plane fixed on the screen while the width changes geometrically.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "cli/decimal.h"
#include "cli/zoompath.h"
#include "deep/deep.h"

namespace {

using cplx = std::complex<double>;

Decimal dec(const char* text) {
    Decimal d;
    EXPECT_EQ(parseDecimal(text, d), 1) << text;
    return d;
}

TEST(Decimal, ParsesAddsRoundsAndWrites) {
    struct Case {
        const char *a, *b, *sum;
    };
    const Case sums[] = {
        {"1", "2", "3e0"},
        {"0.999", "0.001", "1e0"},
        {"-1.5", "1.5", "0"},
        {"1e-40", "-3", "-2.9999999999999999999999999999999999999999e0"},
        {"-0.00012", "0.0001", "-2e-5"},
        {"123456789012345678901234567890", "1e-5", "1.2345678901234567890123456789000001e29"},
        {"+7.25E3", "-7250", "0"},
    };
    for (const Case& c : sums) {
        EXPECT_EQ(decimalText(add(dec(c.a), dec(c.b))), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(decimalText(add(dec(c.b), dec(c.a))), c.sum) << c.b << " + " << c.a;
    }
    EXPECT_EQ(decimalText(roundedTo(dec("1.2345"), -2)), "1.23e0");
    EXPECT_EQ(decimalText(roundedTo(dec("-1.235"), -2)), "-1.24e0");
    EXPECT_EQ(decimalText(roundedTo(dec("0.00049"), -3)), "0");
    EXPECT_EQ(decimalText(roundedTo(dec("0.0005"), -3)), "1e-3");
    EXPECT_EQ(decimalText(roundedTo(dec("9.996"), -2)), "1e1");
    for (double v : {-0.7436438870371587, 1e-300, 3.0, -2.5e17})
        EXPECT_EQ(toDouble(decimalOf(v)), v) << v;
    Decimal d;
    for (const char* bad : {"", "-", "1.2.3", "1e", "e5", "0x10", "1 ", "1e99999999"})
        EXPECT_EQ(parseDecimal(bad, d), 0) << bad;
}

// A region from centre, complex width and a 4:3 shape (the right edge going down).
Region region(const char* cre, const char* cim, cplx width) {
    Region r;
    r.cre = dec(cre);
    r.cim = dec(cim);
    r.width = scaled(width);
    r.down = cplx(0, -0.75);
    return r;
}

// Where a point of the plane is in a region: (point - centre) / width, from decimals, so
// it stays exact however deep the region is.
cplx placeIn(const Region& r, const Decimal& pre, const Decimal& pim) {
    const Scaled off = scaled(add(pre, negated(r.cre)), add(pim, negated(r.cim)));
    const Scaled s = off / r.width;
    return s.m * std::pow(10.0, double(s.e));
}

TEST(ZoomPath, WidthIsGeometricAndOnePointStaysPut) {
    struct Case {
        const char* name;
        Region a, b;
    };
    const Case cases[] = {
        {"zoom in", region("-0.5", "0", cplx(4, 0)), region("-0.7453", "0.1127", cplx(0.004, 0))},
        {"zoom out", region("-0.7453", "0.1127", cplx(0.004, 0)), region("-0.5", "0", cplx(4, 0))},
        {"zoom with a turn", region("0", "0", cplx(3, 0)), region("0.25", "-0.5", std::polar(0.01, 0.6))},
        {"deep", region("-0.5", "0", cplx(3, 0)),
         region("-0.743643887037158704752191506114774443873761205", "0.131825904205311970493132056385139300332590",
                cplx(2e-40, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed point of the zoom: p = c1 + d q / (1 - q), d = c1 - c0, q = w1 / w0.
        const Scaled q = c.b.width / c.a.width;
        const Scaled d = scaled(add(c.b.cre, negated(c.a.cre)), add(c.b.cim, negated(c.a.cim)));
        const Scaled k = d * q / (scaled(cplx(1, 0)) - q);
        const Decimal pre = add(c.b.cre, decimalOf(k.m.real(), k.e)), pim = add(c.b.cim, decimalOf(k.m.imag(), k.e));
        const cplx place = placeIn(c.a, pre, pim);
        const double la = std::log(std::abs(c.a.width.m)) + c.a.width.e * std::log(10.0);
        const double lb = std::log(std::abs(c.b.width.m)) + c.b.width.e * std::log(10.0);
        for (double t : {0.0, 0.1, 0.5, 0.9, 0.999, 1.0}) {
            const Region r = pathRegion(c.a, c.b, t);
            const double lw = std::log(std::abs(r.width.m)) + r.width.e * std::log(10.0);
            EXPECT_NEAR(lw, la + t * (lb - la), 1e-9) << t;
            EXPECT_LT(std::abs(placeIn(r, pre, pim) - place), 1e-9) << t;
        }
        EXPECT_EQ(decimalText(pathRegion(c.a, c.b, 1).cre), decimalText(c.b.cre));
    }
}

Figure figureAt(double re, double im, double width, int rotation, int iterations) {
    Figure f{};
    f.julia = 10;
    f.rmin = re - width / 2;
    f.rtl = f.rmax = re + width / 2;
    f.imax = f.itl = im + width * 3 / 8;
    f.imin = im - width * 3 / 8;
    f.rotation = rotation;
    f.iterations = iterations;
    return f;
}

TEST(ZoomPath, FramesOfAFilm) {
    const Figure a = figureAt(-0.5, 0, 4, 0, 100), b = figureAt(-0.75, 0.1, 0.01, 0, 1100);
    const Film film = filmTo(a, b, 11);
    const Figure first = frameFigure(film, 1), last = frameFigure(film, 11), mid = frameFigure(film, 6);
    EXPECT_EQ(memcmp(&first.rmax, &a.rmax, 4 * sizeof(double)), 0) << "frame 1 is the first figure";
    EXPECT_EQ(first.rtl, a.rtl);
    EXPECT_EQ(last.rmin, b.rmin);
    EXPECT_EQ(last.imin, b.imin);
    EXPECT_EQ(last.itl, b.itl);
    EXPECT_EQ(first.iterations, 100);
    EXPECT_EQ(mid.iterations, 600);
    EXPECT_EQ(last.iterations, 1100);
    EXPECT_NEAR(mid.rtl - mid.rmin, 0.2, 1e-12) << "half way in time is half way in scale";
    // Frame k computed on its own is the same whichever order frames are made in.
    const Figure again = frameFigure(filmTo(a, b, 11), 6);
    EXPECT_EQ(memcmp(&again.rmax, &mid.rmax, 4 * sizeof(double)), 0);

    // The same rotation at both ends stays a rotation of every frame; different ones are
    // turned into the corners, so the turn runs smoothly along the film.
    const Figure ra = figureAt(0, 0, 2, 30, 100), rb = figureAt(0, 0, 2, 30, 100);
    EXPECT_EQ(frameFigure(filmTo(ra, rb, 5), 3).rotation, 30);
    const Film turning = filmTo(figureAt(0, 0, 2, 0, 100), figureAt(0, 0, 2, 90, 100), 3);
    const Figure half = frameFigure(turning, 2);
    EXPECT_EQ(half.rotation, 0);
    const double angle = std::arg(cplx(half.rtl - half.rmin, half.itl - half.imax));
    EXPECT_NEAR(std::fabs(angle), 45 * 0.01745329, 1e-6);

    // A zoom factor: the same centre, the width divided along the way.
    const Film zoom = filmZoom(a, 1000, 4);
    const Figure z2 = frameFigure(zoom, 2), z4 = frameFigure(zoom, 4);
    EXPECT_NEAR(z2.rtl - z2.rmin, 0.4, 1e-12);
    EXPECT_NEAR(z4.rtl - z4.rmin, 0.004, 1e-14);
    EXPECT_NEAR((z4.rmin + z4.rmax) / 2, -0.5, 1e-15);
}

// Deep figures: the frames carry deep regions whose centres keep every digit that matters
// and whose widths follow the path far below the range of doubles' resolution.
TEST(ZoomPath, DeepFiguresGiveDeepFrames) {
    auto deepFigure = [](const char* re, const char* im, const char* width) {
        Figure f{};
        f.julia = 10;
        f.rsteps = 640;
        f.isteps = 480;
        f.iterations = 1000;
        DeepRegion r;
        EXPECT_TRUE(deepCentredRegion(re, im, width, 640, 480, r));
        deepSetFigureRegion(f, r);
        return f;
    };
    const char* re = "-0.743643887037158704752191506114774443873761205";
    const char* im = "0.131825904205311970493132056385139300332590";
    const Figure a = deepFigure(re, im, "1e-30");
    const Figure b = deepFigure("-0.7436438870371587047521915061147744434", "0.1318259042053119704931320563851393", "1e-34");
    auto log10Width = [](const Figure& f) {
        const Fe w = deepWidth(*deepRegionOf(f));
        return (double(w.e) + std::log2(std::fabs(w.m))) * std::log10(2.0);
    };
    // Straight in by 10^10: the centre stays, every digit of it.
    const Film zoom = filmZoom(a, 1e10, 3);
    for (int k : {2, 3}) {
        const Figure f = frameFigure(zoom, k);
        ASSERT_NE(deepRegionOf(f), nullptr) << k;
        EXPECT_NEAR(log10Width(f), -30 - 5 * (k - 1), 1e-9) << k;
        const Region r = regionOf(f, false);
        const Scaled off = scaled(add(r.cre, negated(dec(re))), add(r.cim, negated(dec(im))));
        EXPECT_TRUE(off.m == cplx(0, 0) || magnitude(off) < -70) << k << ": the centre moved";
    }
    // To a second deep figure: the point that stays put is where it was in the first frame.
    const Film film = filmTo(a, b, 9);
    const Region ra = regionOf(a, false), rb = regionOf(b, false);
    const Scaled q = rb.width / ra.width;
    const Scaled d = scaled(add(rb.cre, negated(ra.cre)), add(rb.cim, negated(ra.cim)));
    const Scaled k = d * q / (scaled(cplx(1, 0)) - q);
    const Decimal pre = add(rb.cre, decimalOf(k.m.real(), k.e)), pim = add(rb.cim, decimalOf(k.m.imag(), k.e));
    const cplx place = placeIn(ra, pre, pim);
    for (int f = 2; f <= 9; f++) {
        const Figure frame = frameFigure(film, f);
        ASSERT_NE(deepRegionOf(frame), nullptr) << f;
        EXPECT_NEAR(log10Width(frame), -30 - 0.5 * (f - 1), 1e-9) << f;
        EXPECT_LT(std::abs(placeIn(regionOf(frame, false), pre, pim) - place), 1e-9) << f;
    }
}

}  // namespace
