// Deep regions: the lasting copies figures point at, and the checks of their parts.
#include "figure/deepregion.h"

#include <cctype>
#include <cmath>
#include <deque>
#include <mutex>

#include "figure/figure.h"

namespace {
std::mutex keptLock;
std::deque<DeepRegion> kept;   // a deque never moves what it holds

void cornersOf(const Figure& f, double out[6]) {
    out[kDeepRmin] = f.rmin;
    out[kDeepImax] = f.imax;
    out[kDeepRtl] = f.rtl;
    out[kDeepItl] = f.itl;
    out[kDeepRmax] = f.rmax;
    out[kDeepImin] = f.imin;
}
}  // namespace

const DeepRegion* keepDeepRegion(const DeepRegion& region) {
    std::lock_guard<std::mutex> hold(keptLock);
    // The same region kept again (a zoom undone and redone, a file loaded twice) is shared.
    size_t look = kept.size() < 64 ? kept.size() : 64;
    for (size_t i = 0; i < look; i++)
        if (kept[kept.size() - 1 - i] == region) return &kept[kept.size() - 1 - i];
    kept.push_back(region);
    return &kept.back();
}

const DeepRegion* deepRegionOf(const Figure& f) {
    if (!f.deep) return nullptr;
    double c[6];
    cornersOf(f, c);
    for (int k = 0; k < 6; k++)
        if (!(c[k] == f.deep->stamp[k])) return nullptr;
    return f.deep;
}

void stampDeepRegion(DeepRegion& region, const Figure& f) { cornersOf(f, region.stamp); }

bool deepNumberText(const std::string& s) {
    size_t i = 0, n = s.size();
    auto digit = [&](size_t k) { return k < n && std::isdigit(static_cast<unsigned char>(s[k])); };
    if (i < n && (s[i] == '-' || s[i] == '+')) i++;
    size_t digits = 0;
    while (digit(i)) i++, digits++;
    if (i < n && s[i] == '.') {
        i++;
        while (digit(i)) i++, digits++;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < n && (s[i] == '-' || s[i] == '+')) i++;
        size_t ed = 0;
        while (digit(i)) i++, ed++;
        if (ed == 0 || ed > 9) return false;
    }
    return i == n;
}

bool deepPartValid(const DeepPart& p) {
    if (p.m == 0) return true;
    double a = std::fabs(p.m);
    return a >= 1 && a < 2 && p.e > -(int64_t(1) << 40) && p.e < (int64_t(1) << 40);
}
