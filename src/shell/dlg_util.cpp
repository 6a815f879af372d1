// Helpers of the dialog procedures: lenient numbers, fixed-point texts, template extras,
// help and the thumbnail pictures.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/codecs.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "resources/thumbnails.h"
#include "shell/dialogs.h"
#include "surfaces/surfaces.h"
#include "shell/shell.h"

namespace {
const char* skipBlanks(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    return s;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether the unsigned decimal number in [s, end) (digits, fraction, exponent) is at least 0.1,
// judged from the place of its first non-zero digit and its exponent alone.
bool largeMagnitude(const char* s, const char* end) {
    long long place = 0;  // decimal places of the first non-zero digit left of the point
    bool seen = false, point = false;
    for (; s < end && *s != 'e' && *s != 'E'; ++s) {
        if (*s == '.') {
            point = true;
        } else if (!seen && *s != '0') {
            seen = true;
            place = point ? place : place + 1;
        } else if (!seen) {
            if (point) --place;
        } else if (!point) {
            ++place;
        }
    }
    if (!seen) return false;
    long long exponent = 0;
    if (s < end) exponent = leadingInt(s + 1);
    return place + exponent > 0;
}
}  // namespace

int leadingInt(const char* text) {
    if (!text) return 0;
    const char* s = skipBlanks(text);
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    for (; digit(*s); ++s) v = std::min<long long>(v * 10 + (*s - '0'), 1LL << 40);
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double leadingReal(const char* text) {
    if (!text) return 0;
    const char* start = skipBlanks(text);
    const char* s = start;
    if (*s == '+' || *s == '-') ++s;
    int digits = 0;
    while (digit(*s)) ++s, ++digits;
    if (*s == '.') {
        ++s;
        while (digit(*s)) ++s, ++digits;
    }
    if (digits == 0) return 0;
    const char* end = s;
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (digit(*e)) {
            while (digit(*e)) ++e;
            end = e;
        }
    }
    // from_chars takes no leading '+' and is independent of the locale.
    if (*start == '+') ++start;
    double v = 0;
    if (std::from_chars(start, end, v).ec != std::errc::result_out_of_range) return v;
    // Out of range: too large becomes infinite, so range checks refuse it; too small is 0.
    const bool negative = *start == '-';
    return largeMagnitude(negative ? start + 1 : start, end)
               ? (negative ? -HUGE_VAL : HUGE_VAL)
               : (negative ? -0.0 : 0.0);
}

int fieldInt(int dlg, int id) {
    char text[128];
    dlgGetText(dlg, id, text, sizeof text);
    return leadingInt(text);
}

double fieldReal(int dlg, int id) {
    char text[128];
    dlgGetText(dlg, id, text, sizeof text);
    return leadingReal(text);
}

std::string fixedText(double v, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

void setFixed(int dlg, int id, double v, int decimals) {
    dlgSetText(dlg, id, fixedText(v, decimals).c_str());
}

void setInt(int dlg, int id, int v) { dlgSetText(dlg, id, std::to_string(v).c_str()); }

int formulaNumber(const char* text, int n) {
    if (!text) return n;
    // Every character is looked at until n is set, the first one always.
    for (int i = 0; text[i]; i++) {
        const char c = text[i];
        if (c != 'P' && c != 'p') return 1;
        if (i == 0 && digit(text[1])) return text[1] - '0' + 1;
        if (n != 0) break;
    }
    return n;
}

void applyExtras(int dlg, const DialogTemplate& t) {
    int n = 0;
    const ControlExtra* extras = dialogExtras(t, n);
    for (int i = 0; i < n; i++) {
        const ControlExtra& e = extras[i];
        if (e.limit > 0) dlgLimitText(dlg, e.id, e.limit);
        if (e.count > 0) {
            dlgComboClear(dlg, e.id);
            for (int k = 0; k < e.count; k++) dlgComboAdd(dlg, e.id, loadString(e.firstString + k));
        }
    }
}

void dialogHelp(int context) {
    cursorSet(kCursorWait);
    const int shown = helpShow(helppath.c_str(), context);
    cursorSet(kCursorArrow);
    if (!shown) reportMissingHelp();
}

int loadThumbnail(int index, uint8_t* bits, PalEntry colours[256]) {
    size_t size = 0;
    const uint8_t* data = thumbnailData(index, size);
    if (!data) return 0;
    BmpInfo info;
    if (!bmpParse(data, size, info) || info.bits != 8 || info.width != kThumbWidth ||
        std::abs(info.height) != kThumbHeight)
        return 0;
    // Matching against the bitmap's own colours keeps every pixel's index.
    Rgb shown[256];
    for (int i = 0; i < 256; i++) shown[i] = info.table[i];
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    if (!bmpDecode(data, size, info, shown, kThumbWidth, kThumbHeight, out, w, h) || w != kThumbWidth ||
        h != kThumbHeight)
        return 0;
    for (int row = 0; row < kThumbHeight; row++)
        std::memcpy(bits + static_cast<size_t>(kThumbHeight - 1 - row) * kThumbWidth,
                    out.data() + static_cast<size_t>(row) * kThumbWidth, kThumbWidth);
    for (int i = 0; i < 256; i++)
        colours[i] = {info.table[i].r, info.table[i].g, info.table[i].b, 0};
    return 1;
}
