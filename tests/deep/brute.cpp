/*
 * Iterates each pixel of a view on its own in MPFR, with no reference orbit or skipped steps, to
 * give counts and final values that faster code can be compared with. Worker threads claim rows
 * from a shared counter. For a claimed pixel the point is built at full precision, the start value
 * and constant are chosen by plane, and the formula is stepped. After each step z is rounded to
 * doubles, and the escape test sees only those.
 */
#include "brute.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {
// The escape test, written out again: 1 escapes, 2 ends as never escaping.
int escapes(const DeepTest& t, double x, double y) {
    double ax = std::fabs(x), ay = std::fabs(y), q;
    // This limit applies to either part alone and comes before the map, so it can end a pixel
    // whose mapped value is still under the bailout.
    if (t.bio && (ax > t.biolimit || ay > t.biolimit)) return 1;
    switch (t.map) {
    case 0: q = x + y; break;
    case 1: q = std::max(ax, ay); break;
    case 3: q = x; break;
    case 4: q = y; break;
    case 5: q = std::min(ax, ay); break;
    case 6: q = ax; break;
    case 7: q = ay; break;
    case 8: q = ax + ay; break;
    default: q = x * x + y * y;
    }
    if (q > t.bailout) return 1;
    // The cap is the largest finite float. Being checked last, it leaves a value that also passes
    // the bailout as an ordinary escape.
    return t.floatcap && std::max(ax, ay) > 3.4028234663852886e+38 ? 2 : 0;
}

void setCfePart(mpfr_t out, double part, int64_t e) {
    mpfr_set_d(out, part, MPFR_RNDN);
    // Scaling by a power of two inside MPFR keeps parts a double would flush to zero, such as 1.5
    // * 2^-2000.
    mpfr_mul_2si(out, out, static_cast<long>(e), MPFR_RNDN);
}

BrutePixel one(const DeepView& v, long prec, int col, int row) {
    mpfr_t cx, cy, zx, zy, t, u, s;
    mpfr_inits2(prec, cx, cy, zx, zy, t, u, s, static_cast<mpfr_ptr>(nullptr));
    // Pixel point: centre + origin + col * colstep + row * rowstep, exactly.
    mpfr_set_str(cx, v.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(cy, v.im.c_str(), 10, MPFR_RNDN);
    // The factor multiplies only the mantissas, so the exponent stays outside the double. The
    // precision must span from the centre's leading digit down to these tiny offsets, or the
    // additions lose them.
    for (auto [c, k] : {std::pair{v.origin, 1.0}, std::pair{v.colstep, double(col)},
                        std::pair{v.rowstep, double(row)}}) {
        setCfePart(t, c.x * k, c.e);
        mpfr_add(cx, cx, t, MPFR_RNDN);
        setCfePart(t, c.y * k, c.e);
        mpfr_add(cy, cy, t, MPFR_RNDN);
    }
    mpfr_t kr, ki;
    mpfr_inits2(prec, kr, ki, static_cast<mpfr_ptr>(nullptr));
    // Julia Tower: the constant of the row, as the plot computes it.
    mpfr_set_d(kr, v.julia == 13 ? v.cr + v.towerx * row : v.cr, MPFR_RNDN);
    mpfr_set_d(ki, v.julia == 13 ? v.ci + v.towery * row : v.ci, MPFR_RNDN);
    // The point has to be copied into z before the constant overwrites cx and cy.
    if (v.julia == 11 || v.julia == 13) {   // z starts at the point, c is the constant
        mpfr_set(zx, cx, MPFR_RNDN);
        mpfr_set(zy, cy, MPFR_RNDN);
        mpfr_set(cx, kr, MPFR_RNDN);
        mpfr_set(cy, ki, MPFR_RNDN);
    } else if (v.julia == 12) {
        mpfr_add(zx, cx, kr, MPFR_RNDN);
        mpfr_add(zy, cy, ki, MPFR_RNDN);
    } else {
        mpfr_set(zx, kr, MPFR_RNDN);
        mpfr_set(zy, ki, MPFR_RNDN);
    }
    // The count starts at the full limit, which a pixel that never escapes keeps.
    BrutePixel r{v.iterations, mpfr_get_d(zx, MPFR_RNDN), mpfr_get_d(zy, MPFR_RNDN)};
    mpfr_t px, py, nx, ny, ax, ay;   // the value before, the next value, a power of z
    mpfr_inits2(prec, px, py, nx, ny, ax, ay, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(px, 1);
    mpfr_set_zero(py, 1);
    // (ax, ay) = z^k
    auto power = [&](int k) {
        mpfr_set_ui(ax, 1, MPFR_RNDN);
        mpfr_set_zero(ay, 1);
        for (int i = 0; i < k; i++) {
            // The new real part waits in t because the imaginary part still needs the old ax. With
            // k = 0 the loop is skipped and the result is 1.
            mpfr_mul(t, ax, zx, MPFR_RNDN);
            mpfr_mul(u, ay, zy, MPFR_RNDN);
            mpfr_sub(t, t, u, MPFR_RNDN);
            mpfr_mul(u, ax, zy, MPFR_RNDN);
            mpfr_mul(ay, ay, zx, MPFR_RNDN);
            mpfr_add(ay, ay, u, MPFR_RNDN);
            mpfr_set(ax, t, MPFR_RNDN);
        }
    };
    // (nx, ny) = (ax, ay) * (bx, by), no operand aliased
    auto times = [&](mpfr_t bx, mpfr_t by) {
        mpfr_mul(nx, ax, bx, MPFR_RNDN);
        mpfr_mul(t, ay, by, MPFR_RNDN);
        mpfr_sub(nx, nx, t, MPFR_RNDN);
        mpfr_mul(ny, ax, by, MPFR_RNDN);
        mpfr_mul(t, ay, bx, MPFR_RNDN);
        mpfr_add(ny, ny, t, MPFR_RNDN);
    };
    const int formula = v.formula.number;
    for (int64_t n = 0; n < v.iterations; n++) {
        switch (formula) {
        case 1:   // c z (1 - z)
            mpfr_ui_sub(nx, 1, zx, MPFR_RNDN);
            mpfr_neg(ny, zy, MPFR_RNDN);
            // The product reads (ax, ay) while writing (nx, ny), so each result is copied back
            // before the next factor. For z = 0.5 and c = 2: 1 - z = 0.5, times z is 0.25, times c
            // is 0.5.
            mpfr_set(ax, nx, MPFR_RNDN);
            mpfr_set(ay, ny, MPFR_RNDN);
            times(zx, zy);
            mpfr_set(ax, nx, MPFR_RNDN);
            mpfr_set(ay, ny, MPFR_RNDN);
            times(cx, cy);
            break;
        case 3:   // c z^2 - 1
            power(2);
            times(cx, cy);
            mpfr_sub_ui(nx, nx, 1, MPFR_RNDN);
            break;
        case 5:   // z^3 + c
            power(3);
            mpfr_add(nx, ax, cx, MPFR_RNDN);
            mpfr_add(ny, ay, cy, MPFR_RNDN);
            break;
        case 7: {   // z^m + j z^(m-1) + k zn, or z^2 + j + k zn for m of 0 or 1
            const int m = v.formula.power;
            // Here cx and cy serve as two separate real factors, j and k. The lower power goes
            // into nx and ny first because the second call overwrites ax and ay.
            power(m >= 2 ? m - 1 : 0);
            mpfr_mul(nx, ax, cx, MPFR_RNDN);
            mpfr_mul(ny, ay, cx, MPFR_RNDN);
            power(m >= 2 ? m : 2);
            mpfr_add(nx, nx, ax, MPFR_RNDN);
            mpfr_add(ny, ny, ay, MPFR_RNDN);
            mpfr_mul(t, cy, px, MPFR_RNDN);
            mpfr_add(nx, nx, t, MPFR_RNDN);
            mpfr_mul(t, cy, py, MPFR_RNDN);
            mpfr_add(ny, ny, t, MPFR_RNDN);
            break;
        }
        case 8: {   // (x^2 - y^2 - 1, 2xy), plus (j x, k x or k y) when x <= 0
            power(2);
            mpfr_sub_ui(nx, ax, 1, MPFR_RNDN);
            mpfr_set(ny, ay, MPFR_RNDN);
            if (!(mpfr_sgn(zx) > 0)) {
                mpfr_mul(t, cx, zx, MPFR_RNDN);
                mpfr_add(nx, nx, t, MPFR_RNDN);
                mpfr_mul(t, cy, v.formula.wholeArg ? zx : zy, MPFR_RNDN);
                mpfr_add(ny, ny, t, MPFR_RNDN);
            }
            break;
        }
        default:   // z^2 + c
            power(2);
            mpfr_add(nx, ax, cx, MPFR_RNDN);
            mpfr_add(ny, ay, cy, MPFR_RNDN);
        }
        // The old z must be saved before it is replaced: formula 7 reads it in the next step, and
        // sees zero in the first.
        mpfr_set(px, zx, MPFR_RNDN);
        mpfr_set(py, zy, MPFR_RNDN);
        if (v.formula.swap) mpfr_swap(nx, ny);   // part switching
        mpfr_set(zx, nx, MPFR_RNDN);
        mpfr_set(zy, ny, MPFR_RNDN);
        double x = mpfr_get_d(zx, MPFR_RNDN), y = mpfr_get_d(zy, MPFR_RNDN);
        r.zx = x;
        r.zy = y;
        if (int e = escapes(v.test, x, y)) {
            // The count is the number of steps before the escaping one, so escaping on the first
            // step gives 0. A stop at the float cap reports the full limit, though zx and zy hold
            // the value reached there.
            r.count = e == 1 ? n : v.iterations;
            break;
        }
    }
    mpfr_clears(px, py, nx, ny, ax, ay, static_cast<mpfr_ptr>(nullptr));
    mpfr_clears(cx, cy, zx, zy, t, u, s, kr, ki, static_cast<mpfr_ptr>(nullptr));
    return r;
}
}  // namespace

std::vector<BrutePixel> bruteForce(const DeepView& v, long prec) {
    std::vector<BrutePixel> out(static_cast<size_t>(v.columns) * v.rows);
    std::atomic<int> next{0};
    auto work = [&] {
        // The atomic increment hands each row to one thread, so writes to the output never overlap
        // and need no lock.
        for (int row; (row = next++) < v.rows;)
            for (int col = 0; col < v.columns; col++)
                out[static_cast<size_t>(row) * v.columns + col] = one(v, prec, col, row);
        // MPFR may keep its caches per thread, so each worker releases its own before ending.
        mpfr_free_cache();
    };
    // The hardware count may be reported as 0, and at least one worker is needed.
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < n; k++) threads.emplace_back(work);
    // The workers use this function's locals by reference, so all must finish before it returns.
    for (auto& t : threads) t.join();
    return out;
}
