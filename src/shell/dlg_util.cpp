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

// Blanks that may stand between the groups of a long number: spaces, tabs and the no-break
// spaces (U+00A0, U+202F) some locales group digits with.
const char* skipGroupBlanks(const char* s) {
    for (;;) {
        if (*s == ' ' || *s == '\t') s += 1;
        else if (std::strncmp(s, "\xC2\xA0", 2) == 0) s += 2;
        else if (std::strncmp(s, "\xE2\x80\xAF", 3) == 0) s += 3;
        else return s;
    }
}

// Whether digits follow the end of a number, after a second point or comma ("1.234,5",
// "1,2,3") or after blanks ("1 234"): the number then goes on, and reading only its first
// part would take a different number from the one typed.
bool goesOn(const char* rest) {
    if ((*rest == '.' || *rest == ',') && digit(rest[1])) return true;
    return rest != skipGroupBlanks(rest) && digit(*skipGroupBlanks(rest));
}

// The longest leading decimal number of text (optional sign, digits with a dot or a comma as
// the decimal point, optional exponent), written with a dot; `rest` is where it ends. Empty
// when the text has no digits there.
std::string leadingNumber(const char* text, const char*& rest) {
    const char* s = skipBlanks(text);
    std::string out;
    if (*s == '-') out += '-';
    if (*s == '+' || *s == '-') ++s;
    int digits = 0;
    for (; digit(*s); ++s, ++digits) out += *s;
    if (*s == '.' || *s == ',') {
        out += '.';
        for (++s; digit(*s); ++s, ++digits) out += *s;
    }
    if (digits == 0) return "";
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (digit(*e)) {
            while (digit(*e)) ++e;
            out.append(s, e);
            s = e;
        }
    }
    rest = s;
    return out;
}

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

int readInt(const char* text, int& v) {
    v = 0;
    if (!text) return 1;
    const char* s = skipBlanks(text);
    if (*s == '+' || *s == '-') ++s;
    const char* end = s;
    while (digit(*end)) ++end;
    if (end > s && goesOn(end)) return 0;
    v = leadingInt(text);
    return 1;
}

int readDecimal(const char* text, std::string& number) {
    number.clear();
    if (!text) return 1;
    const char* rest = text;
    number = leadingNumber(text, rest);
    if (number.empty() || !goesOn(rest)) return 1;
    number.clear();
    return 0;
}

int readReal(const char* text, double& v) {
    v = 0;
    std::string number;
    if (!readDecimal(text, number)) return 0;
    if (number.empty()) return 1;
    const char* start = number.c_str();
    const char* end = start + number.size();
    if (std::from_chars(start, end, v).ec != std::errc::result_out_of_range) return 1;
    // Out of range: too large becomes infinite, so range checks refuse it; too small is 0.
    const bool negative = *start == '-';
    v = largeMagnitude(negative ? start + 1 : start, end) ? (negative ? -HUGE_VAL : HUGE_VAL)
                                                          : (negative ? -0.0 : 0.0);
    return 1;
}

int fieldInt(int dlg, int id) {
    char text[128];
    dlgGetText(dlg, id, text, sizeof text);
    return leadingInt(text);
}

int typedInt(int dlg, int id, int& v) {
    char text[128];
    dlgGetText(dlg, id, text, sizeof text);
    return readInt(text, v);
}

int typedReal(int dlg, int id, double shown, int decimals, double& v) {
    char text[400];
    dlgGetText(dlg, id, text, sizeof text);
    if (fixedText(shown, decimals) == text) {
        v = shown;
        return 1;
    }
    return readReal(text, v);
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
