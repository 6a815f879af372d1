// Renormalize post-steps: renormtest (complex mode), hrenormtest and hnewtontest
// (hypercomplex mode).
#include "formulas/formulas.h"

#include <cmath>

namespace {

// Exactly one of a, b exceeds eps.
inline bool exactlyOne(double a, double b, double eps) {
    return (a > eps && b <= eps) || (b > eps && a <= eps);
}

inline void converged(Orbit& o) {
    o.convstate = 1;
    o.convbonus = 10;
    o.run.degree = 1;
}

// The difference used by cases 7 and 8: n - o when not negative, else -n - o.
inline double signedStep(double n, double prev) {
    double d = n - prev;
    return d < 0 ? -n - prev : d;
}

// Cases 6, 7, 8 and "any other m" shared by renormtest and hnewtontest: whether the new
// value (nx, ny) counts as converged against the previous (px, py).
bool closeToPrevious(int m, int bioflag, double eps, double nx, double ny, double px,
                     double py) {
    if (m == 6) {
        double dx = nx - px, dy = ny - py;
        if (bioflag == 2 && exactlyOne(std::fabs(dx), std::fabs(dy), eps)) return true;
        double t = std::fabs((std::fabs(nx) + std::fabs(ny)) - (std::fabs(px) + std::fabs(py)));
        return t <= eps;
    }
    if (m == 7 || m == 8) {
        double dx = signedStep(nx, px), dy = signedStep(ny, py);
        if (m == 7) {
            if (bioflag == 2 && exactlyOne(dx, dy, eps)) return true;
            return dx + dy <= eps;
        }
        if (bioflag == 2 && exactlyOne(std::fabs(dx), std::fabs(dy), eps)) return true;
        return std::fabs(dx + dy) <= eps;
    }
    double ax = std::fabs(nx * nx - px * px), ay = std::fabs(ny * ny - py * py);
    if (bioflag == 2 && exactlyOne(ax, ay, eps)) return true;
    double t = std::fabs((nx * nx + ny * ny) - (px * px + py * py));
    return t <= eps;
}

// The Renormalize test against the previous value (px, py). In hypercomplex mode (keep set)
// the previous value is overwritten by the new one on the exits that use it.
void renormCore(Orbit& o, const Plot& p, double& px, double& py, bool keep) {
    const Figure& f = p.f;
    const double eps = f.convlimit;
    const int m = p.argn;
    const double nx = o.nzx, ny = o.nzy;
    o.convtested = 1;
    o.run.degree = renormDegree(m, o.run.degree);
    const double u = nx - 1;
    const double u2 = u * u, y2 = ny * ny;
    const double s = u2 + y2;
    if (s > p.bailout) {
        if (escapesGoOn(f)) {
            o.convbonus = 0;
            o.convstate = 1;
        }
        return;
    }
    if (m < 3) {
        if ((f.bioflag == 2 && exactlyOne(u2, y2, eps)) || s <= eps) {
            o.convstate = 1;
            o.convbonus = 10;
            if (keep) px = nx, py = ny;
            return;
        }
        // Fixed-point test.
        if (f.julia == 11 || f.julia == 13 || f.julia == 15 || m == 2) {
            double dx = nx - px, dy = ny - py;
            if (keep) px = nx, py = ny;
            double dx2 = dx * dx, dy2 = dy * dy;
            if ((f.bioflag == 2 && exactlyOne(dx2, dy2, eps)) || dx2 + dy2 <= eps) {
                o.convstate = 2;
                o.convbonus = 0;
            }
        }
        return;
    }
    bool ok = closeToPrevious(m, f.bioflag, eps, nx, ny, px, py);
    if (keep) px = nx, py = ny;
    if (ok) converged(o);
}

}  // namespace

void renormtest(Orbit& o, const Plot& p) {
    double px = o.ozx, py = o.ozy;
    renormCore(o, p, px, py, false);
}

void hrenormtest(Orbit& o, const Plot& p) { renormCore(o, p, o.P.x, o.P.y, true); }

void hnewtontest(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    const double eps = f.convlimit;
    const int m = p.argn;
    const double nx = o.nzx, ny = o.nzy, px = o.ozx, py = o.ozy;
    o.convtested = 1;
    if (m < 3 || m == 5) {
        double dx = nx - px, dy = ny - py;
        double dx2 = dx * dx, dy2 = dy * dy;
        if (f.bioflag == 2 && exactlyOne(dx2, dy2, eps)) {
            o.convstate = 1;
            return;
        }
        if (dx2 + dy2 > eps) return;
        if (m == 2) {
            o.convstate = 1;
            o.run.degree = 1;
        }
        return;
    }
    if (m == 6 || m == 7 || m == 8) {
        if (closeToPrevious(m, f.bioflag, eps, nx, ny, px, py)) {
            o.convstate = 1;
            o.run.degree = 1;
        }
        return;
    }
    double ax = std::fabs(nx * nx - px * px), ay = std::fabs(ny * ny - py * py);
    if (f.bioflag == 2 && exactlyOne(ax, ay, eps)) {
        o.convstate = 1;
        o.run.degree = 1;
        return;
    }
    double t = std::fabs((nx * nx + ny * ny) - (px * px + py * py));
    if (t <= eps && m == 3) {
        o.convstate = 1;
        o.run.degree = 1;
    }
}
