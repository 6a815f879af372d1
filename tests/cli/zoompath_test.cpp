// Zoom paths: frame regions that keep one point of the plane fixed on the screen while the
// width changes geometrically, deep frames that keep their centres' digits, and deep frames
// laid out as a direct render of their centre and width lays them out.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "cli/zoompath.h"
#include "deep/deep.h"

namespace {

using cplx = std::complex<double>;

// A point of the plane in 3000 bits.
struct Point {
    mpfr_t x, y;
    Point(const std::string& re, const std::string& im) {
        mpfr_inits2(3000, x, y, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_str(x, re.c_str(), 10, MPFR_RNDN);
        mpfr_set_str(y, im.c_str(), 10, MPFR_RNDN);
    }
    ~Point() { mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr)); }
    void add(Cfe c) {
        mpfr_t t;
        mpfr_init2(t, 3000);
        for (int k = 0; k < 2; k++) {
            mpfr_set_d(t, k ? c.y : c.x, MPFR_RNDN);
            mpfr_mul_2si(t, t, static_cast<long>(c.e), MPFR_RNDN);
            mpfr_add(k ? y : x, k ? y : x, t, MPFR_RNDN);
        }
        mpfr_clear(t);
    }
    // This point minus another, with its own exponent.
    Cfe minus(const Point& o) const {
        mpfr_t a, b;
        mpfr_inits2(3000, a, b, static_cast<mpfr_ptr>(nullptr));
        mpfr_sub(a, x, o.x, MPFR_RNDN);
        mpfr_sub(b, y, o.y, MPFR_RNDN);
        long ea = 0, eb = 0;
        const double ma = mpfr_zero_p(a) ? 0 : mpfr_get_d_2exp(&ea, a, MPFR_RNDN);
        const double mb = mpfr_zero_p(b) ? 0 : mpfr_get_d_2exp(&eb, b, MPFR_RNDN);
        mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
        return cfeFrom(feNorm(ma, ea), feNorm(mb, eb));
    }
};

DeepShape shape(const char* re, const char* im, cplx width) {
    return DeepShape{re, im, cfeFrom(width.real(), width.imag()), 0, -0.75};
}

// The fixed point of the zoom from a to b: p = c1 + d q / (1 - q), d = c1 - c0, q = w1 / w0.
void fixedPoint(const DeepShape& a, const DeepShape& b, Point& p) {
    const Cfe q = cfeDiv(b.width, a.width);
    const Cfe d = Point(b.re, b.im).minus(Point(a.re, a.im));
    p.add(cfeDiv(cfeMul(d, q), cfeSub(cfeFrom(1, 0), q)));
}

// Where a point of the plane is in a region: (point - centre) / width.
cplx placeIn(const DeepShape& r, const Point& p) {
    const Cfe s = cfeDiv(p.minus(Point(r.re, r.im)), r.width);
    return cplx(cfeRe(s), cfeIm(s));
}

double log10Abs(Cfe c) { return (static_cast<double>(c.e) + std::log2(std::hypot(c.x, c.y))) * std::log10(2.0); }

TEST(ZoomPath, WidthIsGeometricAndOnePointStaysPut) {
    struct Case {
        const char* name;
        DeepShape a, b;
    };
    const Case cases[] = {
        {"zoom in", shape("-0.5", "0", cplx(4, 0)), shape("-0.7453", "0.1127", cplx(0.004, 0))},
        {"zoom out", shape("-0.7453", "0.1127", cplx(0.004, 0)), shape("-0.5", "0", cplx(4, 0))},
        {"zoom with a turn", shape("0", "0", cplx(3, 0)), shape("0.25", "-0.5", std::polar(0.01, 0.6))},
        {"deep", shape("-0.5", "0", cplx(3, 0)),
         shape("-0.743643887037158704752191506114774443873761205", "0.131825904205311970493132056385139300332590",
               cplx(2e-40, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point p(c.b.re, c.b.im);
        fixedPoint(c.a, c.b, p);
        const cplx place = placeIn(c.a, p);
        const double la = log10Abs(c.a.width), lb = log10Abs(c.b.width);
        for (double t : {0.0, 0.1, 0.5, 0.9, 0.999, 1.0}) {
            const DeepShape r = deepPathShape(c.a, c.b, t);
            EXPECT_NEAR(log10Abs(r.width), la + t * (lb - la), 1e-9) << t;
            EXPECT_LT(std::abs(placeIn(r, p) - place), 1e-9) << t;
        }
        EXPECT_EQ(deepPathShape(c.a, c.b, 1).re, c.b.re);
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
    auto log10Width = [](const Figure& f) { return log10Abs(deepShapeOf(*deepRegionOf(f)).width); };
    // Straight in by 10^10: the centre stays, every digit of it.
    const Film zoom = filmZoom(a, 1e10, 3);
    const Point centre(re, im);
    for (int k : {2, 3}) {
        const Figure f = frameFigure(zoom, k);
        ASSERT_NE(deepRegionOf(f), nullptr) << k;
        EXPECT_NEAR(log10Width(f), -30 - 5 * (k - 1), 1e-9) << k;
        const DeepShape r = regionOf(f, false);
        const Cfe off = Point(r.re, r.im).minus(centre);
        EXPECT_TRUE((off.x == 0 && off.y == 0) || log10Abs(off) < -70) << k << ": the centre moved";
    }
    // To a second deep figure: the point that stays put is where it was in the first frame.
    const Film film = filmTo(a, b, 9);
    const DeepShape ra = regionOf(a, false), rb = regionOf(b, false);
    Point p(rb.re, rb.im);
    fixedPoint(ra, rb, p);
    const cplx place = placeIn(ra, p);
    for (int f = 2; f <= 9; f++) {
        const Figure frame = frameFigure(film, f);
        ASSERT_NE(deepRegionOf(frame), nullptr) << f;
        EXPECT_NEAR(log10Width(frame), -30 - 0.5 * (f - 1), 1e-9) << f;
        EXPECT_LT(std::abs(placeIn(regionOf(frame, false), p) - place), 1e-9) << f;
    }
}

// A deep frame's region is the one --center and --width make of its centre and width, to
// the last bit of every corner: the picture cannot differ from a direct render.
TEST(ZoomPath, DeepFramesAreLaidOutAsADirectView) {
    Figure a{};
    a.julia = 10;
    a.rsteps = 640;
    a.isteps = 480;
    a.iterations = 1000;
    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion("-1.0200461822593852170918657148356828564855302", "0.3674840351832474379034844057678939574", "3e-30",
                                  640, 480, r));
    deepSetFigureRegion(a, r);
    Figure b = a;
    ASSERT_TRUE(deepCentredRegion("-1.02004618225938521709186571483568285648553", "0.36748403518324743790348440576", "7e-36",
                                  640, 480, r));
    deepSetFigureRegion(b, r);
    for (const Film& film : {filmZoom(a, 1e7, 5), filmTo(a, b, 6)})
        for (int k = 2; k < film.frames; k++) {
            const DeepRegion frame = *deepRegionOf(frameFigure(film, k));
            const std::string width = deepFeText(deepWidth(frame), 17);
            DeepRegion direct;
            ASSERT_TRUE(deepCentredRegion(frame.re, frame.im, width, 640, 480, direct));
            for (int c = 0; c < 6; c++) EXPECT_EQ(frame.off[c], direct.off[c]) << "frame " << k << " corner part " << c;
        }
}

}  // namespace
