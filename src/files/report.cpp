// The function-data report: one line per item of every figure that has a formula, page
// breaks every L lines and the heading at the top of every page.
#include "files/report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

#include "figure/record.h"
#include "files/internal.h"
#include "resources/strings.h"

namespace {

// Numbers are written with a dot whatever locale the program was started in (a toolkit
// takes the user's), so the report reads back into the dialogs and matches korvo-render's.
std::string fmt(const char* f, ...) {
    // The "C" locale is made once and kept for the life of the process. uselocale switches the
    // calling thread only, so other threads keep their own locale. When newlocale fails, before
    // stays null and the text is formatted in the current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t before = cLocale ? uselocale(cLocale) : locale_t(0);
    va_list ap, ap2;
    va_start(ap, f);
    // The measuring pass uses up ap, so the writing pass needs its own copy. n leaves out the
    // terminator, hence the n + 1 on the second call; a failed or empty format gives an empty
    // string.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, f, ap);
    va_end(ap);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) vsnprintf(s.data(), size_t(n) + 1, f, ap2);
    va_end(ap2);
    if (before) uselocale(before);
    return s;
}

// Counts the lines of the current page, heading included, and breaks pages. stopped is never
// cleared, so after a refusal or a cancel no more text reaches the sink. The sink is held by
// reference and must outlive the printer.
struct Printer {
    const PageSink& sink;
    std::string heading;
    int counter = 0;
    bool stopped = false;

    // Counts but never breaks a page, which lets headingLines use it without starting another page
    // from inside line.
    void raw(const std::string& text) {
        if (!stopped && !sink.line(sink.ctx, text.c_str())) stopped = true;
        counter++;
    }
    void headingLines() {
        raw("");
        raw("");
        raw(heading);
    }
    // With 60 lines per page the heading takes 3 and the 57th line after it brings counter to 60,
    // which breaks the page. The new heading follows at once, so a report whose last line fills a
    // page ends with a page of heading only. Cancelling is asked before that heading, which is
    // then left out.
    void line(const std::string& text) {
        if (stopped) return;
        raw(text);
        if (counter > sink.lines - 1) {
            counter = 0;
            if (!sink.newPage(sink.ctx)) stopped = true;
        }
        if (sink.cancelled && sink.cancelled(sink.ctx)) stopped = true;
        if (!stopped && counter == 0) headingLines();
    }
};

std::string text(const FigureRecord& r, int o, int n) {
    std::vector<char> buf(size_t(n) + 1);
    getText(r, o, buf.data(), n);
    return buf.data();
}

// A value m1 * 2^e1 - m0 * 2^e0 (deep corner parts) as a double times 2^e.
void partDifference(const DeepPart& a, const DeepPart& b, double& v, long long& e) {
    // The larger exponent becomes the common one; a zero part's exponent is ignored while the
    // other part is not zero. For 3 * 2^-2000 - 1 * 2^-2002, e is -2000 and v is 3 - 0.25 = 2.75.
    e = std::max(a.m != 0 ? a.e : b.e, b.m != 0 ? b.e : a.e);
    // A part more than 1100 powers of two below the common exponent counts as 0, which also keeps
    // the shift within an int.
    auto at = [&](const DeepPart& p) { return p.m == 0 || p.e - e < -1100 ? 0.0 : std::ldexp(p.m, int(p.e - e)); };
    v = at(a) - at(b);
}

// "1.234567e-1000": a magnitude of any exponent in decimal.
std::string decimalOf(double v, long long e) {
    // Zero, a negative value and NaN all end here, before the logarithm.
    if (!(v > 0)) return "0";
    // Works in logarithms because 2^e may lie far outside a double. For v = 1 and e = -1000, l is
    // about -301.03, k is -302 and the result is "9.332636e-302".
    double l = std::log10(v) + double(e) * 0.30102999566398120;
    double k = std::floor(l);
    return fmt("%.6fe%lld", std::pow(10.0, l - k), static_cast<long long>(k));
}

// The deep region: centre in full (wrapped) and the width of the top edge.
void deepLines(Printer& p, const DeepRegion& d) {
    // Cuts the digits into pieces of 64 and indents the later ones by the label's width: 130
    // characters give lines of 64, 64 and 2. Empty text still prints its label.
    auto wrapped = [&](const char* label, const std::string& s) {
        std::string head = std::string("    ") + label;
        for (size_t at = 0; at < s.size() || at == 0; at += 64) {
            p.line(head + s.substr(at, 64));
            head = std::string(head.size(), ' ');
            if (s.empty()) break;
        }
    };
    wrapped("Deep Centre Real:", d.re);
    wrapped("Deep Centre Imag:", d.im);
    double dx, dy;
    long long ex, ey;
    // rmin, imax is the top left corner and rtl, itl the top right, as labelled in figureLines. dx
    // and dy are therefore the edge's two components, and hypot gives its length for a rotated
    // figure too.
    partDifference(d.off[kDeepRtl], d.off[kDeepRmin], dx, ex);
    partDifference(d.off[kDeepItl], d.off[kDeepImax], dy, ey);
    long long e = std::max(dx != 0 ? ex : ey, dy != 0 ? ey : ex);
    double w = std::hypot(dx != 0 ? std::ldexp(dx, int(std::max(ex - e, -1100LL))) : 0,
                          dy != 0 ? std::ldexp(dy, int(std::max(ey - e, -1100LL))) : 0);
    p.line("    Deep Width:" + decimalOf(w, e));
}

// Takes its values from the record, not from the live figure. No step checks p.stopped, because
// line ignores text after a stop.
void figureLines(Printer& p, const FigureRecord& r) {
    auto i16 = [&](int o) { return getI16(r, o); };
    auto d = [&](int o) { return getD(r, o); };
    const std::string z = text(r, off::z, 81), z2 = text(r, off::z2, 81);
    const std::string z3 = text(r, off::z3, 61);
    const std::string init = text(r, off::inittext, 52), bail = text(r, off::bailtext, 52);

    p.line(" ");
    // Both formulas share a line up to 63 characters together: 40 and 23 share, 40 and 24 are
    // split.
    if (z.size() + z2.size() > 63) {
        if (!z.empty()) p.line("    fun #1:" + z);
        if (!z2.empty()) p.line("    fun #2:" + z2);
    } else {
        std::string s;
        if (!z.empty()) s += "    fun #1:" + z;
        if (!z2.empty()) s += "  fun #2:" + z2;
        p.line(s);
    }
    if (!init.empty()) p.line("    Init:" + init);
    if (!bail.empty()) p.line("    Bail:" + bail);
    p.line(fmt("    Type:%d", getI32(r, off::code1)) + " Arg:" + z3 + fmt(" Arg Limit:%1.7f", d(off::arglimit)) +
           fmt("  Start Color:%d", i16(off::startcolor)) + fmt("  End Color:%d", i16(off::endcolor)));
    std::string f = fmt("    f1:%d  f2:%d  f3:%d  f4:%d  S:%1.7f  Si:%1.7f", i16(off::fn1), i16(off::fn2), i16(off::fn3),
                        i16(off::fn4), d(off::limit), d(off::si));
    if (i16(off::spinflag) == 1) f += fmt("  cx:%1.10f", d(off::cx));
    p.line(f);
    if (i16(off::julia) == 13)
        p.line(fmt("    cx:%1.10f  cy:%1.10f  cz:%1.10f  cw:%1.10f", d(off::cx), d(off::cy), d(off::cz), d(off::cw)));
    p.line(fmt("    cr:%1.10f  ci:%1.10f  cj:%1.10f  ck:%1.10f", d(off::cr), d(off::ci), d(off::cj), d(off::ck)));
    p.line(fmt("    zr/hr Top Left:%1.10f  zi/hi Top Left:%1.10f", d(off::rmin), d(off::imax)));
    p.line(fmt("    zr/hr Top Right:%1.10f  zi/hi Top Right:%1.10f", d(off::rtl), d(off::itl)));
    p.line(fmt("    zr/hr Bottom Right:%1.10f  zi/hi Bottom Right:%1.10f", d(off::rmax), d(off::imin)));
    if (d(off::hj) != 0 || d(off::hk) != 0) p.line(fmt("    hj:%1.10f  hk:%1.10f", d(off::hj), d(off::hk)));
    if (r.deep) deepLines(p, *r.deep);
    // A count above kRecordIterationsMax is taken from longiterations; otherwise the record's
    // 16-bit field is printed.
    const int iterations = r.longiterations > kRecordIterationsMax ? r.longiterations : i16(off::iterations);
    p.line(fmt("    Size:%d  Sector:%d  Iterations:%d  Z Limit:%d", i16(off::rsteps), i16(off::sector), iterations,
               i16(off::zlimit)));
    p.line(fmt("    Cutoff:%1.4f", d(off::cutoff)));

    std::string type = "    Type:";
    // Both values are offsets into runs of consecutive string numbers, four planes and nine maps,
    // so those strings must stay in order. A value out of range leaves its label empty.
    int julia = i16(off::julia), map = i16(off::limitflag);
    if (julia >= 10 && julia <= 13) type += loadString(kStrPlaneName + julia - 10);
    type += "  Map:";
    if (map >= 0 && map <= 8) type += loadString(kStrMapName + map);
    p.line(type);

    // A group with no option set prints no line at all.
    auto optional = [&](const std::string& s) {
        if (!s.empty()) p.line("  " + s);
    };
    std::string o;
    int bio = i16(off::bioflag), level = i16(off::levelflag);
    if (bio == 1) o += "  Biomorph";
    if (bio == 2) o += "  Bioconvergence";
    if (i16(off::boundflag) > 0) o += "  Boundary Scan";
    if (level == 1) o += "  Log Map #1";
    if (level == 2) o += "  Small Log #2";
    if (level == 3) o += "  Indexed Log #3";
    if (i16(off::setflag)) o += "  Set Only";
    if (i16(off::qflag)) o += "  Renormalize" + fmt("  Convergence Limit:%1.8f", d(off::convlimit));
    optional(o);

    std::string s;
    static const char* const kFast[] = {"  Fast/Mandelbrot", "  Fast/Orbit", "  Fast/Newton", "  Fast/Biomorph"};
    static const char* const kSym[] = {"  Symmetry/Horizontal", "  Symmetry/Vertical", "  Symmetry/XY"};
    int fast = i16(off::fastflag), sym = i16(off::symmetry);
    if (fast >= 1 && fast <= 4) s += kFast[fast - 1];
    if (sym >= 1 && sym <= 3) s += kSym[sym - 1];
    if (i16(off::filter) != 0) s += fmt("  Filter:%d", i16(off::filter));
    optional(s);

    std::string dc;
    // One number holds two choices: 1 is binary external, 2 iterative external, 3 binary internal
    // and 4 iterative internal.
    int pre = i16(off::preflag);
    if (pre == 1 || pre == 3) dc += "  Binary Decomposition  ";
    if (pre == 2 || pre == 4) dc += "  Iterative Decomposition  " + fmt("Angles:%d", i16(off::decompangle));
    if (pre == 1 || pre == 2) dc += "  External";
    if (pre == 3 || pre == 4) dc += "  Internal";
    if (i16(off::angleonly)) dc += "  Angle Only";
    optional(dc);

    std::string m;
    int solid = i16(off::solidflag), split = i16(off::splitflag);
    if (i16(off::phflag)) m += "  Phoenix";
    if (i16(off::convcolor) == 1) m += "  Convergence";
    if (solid == 1) m += "  Solid Guessing";
    if (solid == 2) m += "  Tesseral:" + fmt("%d", i16(off::outlinecolor));
    // The flag is one less than the number shown: 1 prints "Split Palette:2".
    if (split >= 1) m += "  Split Palette:" + fmt("%d", split + 1);
    if (i16(off::sliceflag)) m += "  Pick's Slice";
    optional(m);

    if (i16(off::invert) == 1)
        p.line("  " + std::string("  Invert") +
               fmt("  Radius:%1.4f  Center X:%1.4f  Center Y:%1.4f", d(off::radius), d(off::Ox), d(off::Oy)));

    std::string c = "    Color Scaling:";
    int colour = i16(off::colorflag), q = i16(off::qfactor);
    if (colour == 0) c += "Escape";
    if (colour == 1) c += "Level" + fmt("  QFactor:%d", q);
    if (colour == 3) c += "Continuous Potential" + fmt("  QFactor:%d", q);
    if (i16(off::gradflag)) c += "  Graded";
    p.line(c);
    p.line("");
}

}  // namespace

int printReport(const PageSink& sink, const char* name) {
    if (sink.lines <= 1 || !sink.line || !sink.newPage) return 0;
    // figureLines reads records only, so without this store the current figure would print with
    // its last stored values.
    if (figurenumber >= 0 && figurenumber < 4) store(workset.records[figurenumber]);
    Printer p{sink, std::string("    ") + (name ? name : "")};
    p.headingLines();
    for (int n = 0; n < 4 && !p.stopped; n++) {
        const FigureRecord& r = workset.records[n];
        // A slot with three empty texts and a zero reserved338 is skipped without a line; later
        // slots are still visited.
        if (r.bytes[off::z] == 0 && r.bytes[off::z2] == 0 && r.bytes[off::formulatext] == 0 &&
            getI16(r, off::reserved338) == 0)
            continue;
        figureLines(p, r);
    }
    return p.stopped ? 0 : 1;
}

namespace {

int textLine(void* ctx, const char* line) {
    auto* r = static_cast<TextReport*>(ctx);
    r->text += line;
    r->text += '\n';
    return 1;
}
int textPage(void* ctx) {
    static_cast<TextReport*>(ctx)->text += '\f';
    return 1;
}

}  // namespace

// The sink points at the report, which must outlive it, while linesPerPage is copied now and later
// changes to it have no effect. Lines are added to whatever text already holds.
PageSink textSink(TextReport& report) {
    PageSink s;
    s.ctx = &report;
    s.lines = report.linesPerPage;
    s.line = textLine;
    s.newPage = textPage;
    return s;
}
