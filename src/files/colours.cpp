// Matching a picture's colours to those the palette can show: the nearest of the 256 shown
// colours through a grid of candidate lists, and the fitting of colour tables into the 236
// palette entries.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/codecs.h"

namespace {

constexpr int kCellBits = 3;  // 8 x 8 x 8 colour values a cell
constexpr int kCellsPerSide = 256 >> kCellBits;
constexpr int kCells = kCellsPerSide * kCellsPerSide * kCellsPerSide;

// Picture bytes in the order a tie is won.
constexpr int preferred(int k) { return k < 236 ? 10 + k : k < 246 ? k - 236 : k; }

long squared(Rgb a, Rgb b) {
    long dr = long(a.r) - b.r, dg = long(a.g) - b.g, db = long(a.b) - b.b;
    return dr * dr + dg * dg + db * db;
}

// Smallest and largest squared distance of value v to the values lo..lo+7 of one component.
void spanDistance(int v, int lo, long& near, long& far) {
    const int hi = lo + (1 << kCellBits) - 1;
    const long dn = v < lo ? lo - v : v > hi ? v - hi : 0;
    const long df = std::max(std::abs(v - lo), std::abs(v - hi));
    near += dn * dn;
    far += df * df;
}

}  // namespace

std::string endsEarly(size_t have, size_t need) {
    char buf[96];
    snprintf(buf, sizeof buf, "the file ends after %zu of %zu bytes", have, need);
    return buf;
}

ColourMatcher::ColourMatcher(const Rgb shown[256]) : start_(kCells, 0), count_(kCells, 0) {
    std::copy(shown, shown + 256, shown_);
}

// A shown colour can be nearest somewhere in the cell only when its smallest distance to the
// cell is not above the largest distance of the colour that is closest at its farthest point.
void ColourMatcher::buildCell(int cell) {
    const int r0 = (cell / (kCellsPerSide * kCellsPerSide)) << kCellBits;
    const int g0 = ((cell / kCellsPerSide) % kCellsPerSide) << kCellBits;
    const int b0 = (cell % kCellsPerSide) << kCellBits;
    long near[256], bound = -1;
    for (int k = 0; k < 256; k++) {
        const Rgb& c = shown_[preferred(k)];
        long n = 0, f = 0;
        spanDistance(c.r, r0, n, f);
        spanDistance(c.g, g0, n, f);
        spanDistance(c.b, b0, n, f);
        near[k] = n;
        if (bound < 0 || f < bound) bound = f;
    }
    const size_t first = candidates_.size();
    start_[size_t(cell)] = uint32_t(first + 1);
    for (int k = 0; k < 256; k++)
        if (near[k] <= bound)
            candidates_.push_back(Candidate{shown_[preferred(k)], uint8_t(preferred(k)), uint16_t(k), int32_t(near[k])});
    std::stable_sort(candidates_.begin() + long(first), candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.near < b.near; });
    count_[size_t(cell)] = uint16_t(candidates_.size() - first);
}

void ColourMatcher::buildAll() {
    for (int cell = 0; cell < kCells; cell++)
        if (!start_[size_t(cell)]) buildCell(cell);
}

// Candidates come nearest to the cell first, so the search ends at the first one that cannot
// come as close as the best so far; equal distances go to the earlier colour in the tie order.
int ColourMatcher::nearest(Rgb c) {
    const int cell = ((c.r >> kCellBits) * kCellsPerSide + (c.g >> kCellBits)) * kCellsPerSide + (c.b >> kCellBits);
    if (!start_[size_t(cell)]) buildCell(cell);
    const Candidate* cand = &candidates_[start_[size_t(cell)] - 1];
    const int n = count_[size_t(cell)];
    const Candidate* best = cand;
    long bestd = squared(cand[0].colour, c);
    for (int i = 1; i < n && cand[i].near <= bestd; i++) {
        const long d = squared(cand[i].colour, c);
        if (d < bestd || (d == bestd && cand[i].order < best->order)) {
            bestd = d;
            best = &cand[i];
        }
    }
    return best->byte;
}

int nearestBySum(const Rgb palette[256], int palcolors, Rgb c) {
    int best = 765, byte = 10;
    for (int i = 0; i < palcolors && 10 + i < 246; i++) {
        const Rgb& e = palette[10 + i];
        const int d = std::abs(int(e.r) - c.r) + std::abs(int(e.g) - c.g) + std::abs(int(e.b) - c.b);
        if (d < best) {
            best = d;
            byte = 10 + i;
            if (d < 5) break;
        }
    }
    return byte;
}

void tableBytes(const Rgb table[256], int n, const Rgb shown[256], ColourMatcher& matcher, uint8_t out[256]) {
    for (int v = 0; v < 256; v++) {
        const Rgb c = v < n ? table[v] : Rgb{0, 0, 0};
        const int own = n == 256 ? v : 10 + v;
        const bool shownByOwn = (n == 256 || own < 246) && shown[own] == c;
        out[v] = uint8_t(shownByOwn ? own : matcher.nearest(c));
    }
}

std::vector<uint8_t> fitColours(const ColourFit& fit, const std::vector<Rgb>& colours, const std::vector<bool>& used,
                                PalEntry entries[256]) {
    const size_t n = colours.size();
    std::vector<uint8_t> byteOf(n, 10);
    auto home = [&](size_t id) -> int {
        if (id >= size_t(fit.tableSize)) return -1;
        if (fit.layout == kHomeShifted) return id >= 10 && id < 246 ? int(id) - 10 : -1;
        return id < 236 ? int(id) : -1;
    };
    auto entryColour = [&](int e) { return Rgb{entries[e].r, entries[e].g, entries[e].b}; };

    // Colours at home keep their entry; the others wait for one.
    bool taken[236] = {};
    std::vector<size_t> waiting;
    for (size_t id = 0; id < n; id++) {
        if (!used[id]) continue;
        const int e = home(id);
        if (e >= 0) {
            byteOf[id] = uint8_t(10 + e);
            taken[e] = true;
        } else if (fit.staticBytes && id < 256 && (id < 10 || id >= 246) && staticColour(int(id)) == colours[id]) {
            byteOf[id] = uint8_t(id);
        } else {
            waiting.push_back(id);
        }
    }
    // A waiting colour shown exactly somewhere stays with that entry (or reserved colour);
    // else it takes the first entry no shown colour holds.
    std::vector<size_t> unplaced;
    int nextFree = 0;
    for (size_t id : waiting) {
        const Rgb c = colours[id];
        int found = -1;
        for (int e = 0; e < 236 && found < 0; e++)
            if (entryColour(e) == c) found = 10 + e;
        if (found < 0 && fit.staticBytes)
            for (int b = 0; b < 256 && found < 0; b++)
                if ((b < 10 || b >= 246) && staticColour(b) == c) found = b;
        if (found < 0) {
            while (nextFree < 236 && taken[nextFree]) nextFree++;
            if (nextFree < 236) {
                entries[nextFree].r = c.r;
                entries[nextFree].g = c.g;
                entries[nextFree].b = c.b;
                found = 10 + nextFree;
            }
        }
        if (found < 0) {
            unplaced.push_back(id);
            continue;
        }
        if (found >= 10 && found < 246) taken[found - 10] = true;
        byteOf[id] = uint8_t(found);
    }
    if (unplaced.empty()) return byteOf;
    // Only more colours than entries get here: each goes to the nearest colour shown.
    Rgb shown[256], palette[236];
    for (int e = 0; e < 236; e++) palette[e] = entryColour(e);
    displayColours(palette, 236, shown);
    ColourMatcher matcher(shown);
    for (size_t id : unplaced)
        byteOf[id] = uint8_t(fit.sumRule ? nearestBySum(shown, fit.palcolors, colours[id]) : matcher.nearest(colours[id]));
    return byteOf;
}
