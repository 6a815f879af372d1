// The centre and width fields of the Parameters dialog: shown from the figure's region in
// full precision, and when typed over, a region of the same shape about the typed centre.
#include "shell/dlg_region.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "deep/deep.h"
#include "figure/figure.h"
#include "platform/platform.h"
#include "resources/dialogs.h"

namespace {

// Keeps a region's centre and width as decimal text, so that digits a double would lose survive
// the trip through the dialog. showRegionFields must run first: it stores the base region and the
// texts as displayed in a RegionFields, and typedRegion later compares the fields with those texts
// to learn what was edited. Edits are applied to the base's shape, and the resulting region
// reaches the caller only through out; the figure itself is not changed here.
constexpr int kIds[3] = {kIdCentreRe, kIdCentreIm, kIdWidth};
constexpr double kBound = 10000.0;  // the corners' bound, as for the corner fields

// The whole text of a field, or false when it is longer than a decimal a user would give.
bool fieldText(int dlg, int id, size_t room, std::string& text) {
    // The buffer grows with the text shown, so a long centre still reads back whole. A text that
    // fills it completely counts as cut off.
    std::vector<char> buf(room + 4096);
    dlgGetText(dlg, id, buf.data(), static_cast<int>(buf.size()));
    text = buf.data();
    return text.size() + 1 < buf.size();
}

// A typed number: blanks around it dropped, a comma taken as the decimal point.
bool typedNumber(std::string text, std::string& number) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    // A comma becomes the point only when there is no point already: "1,5" turns into "1.5", while
    // "1,234.5" is passed on unchanged.
    if (text.find('.') == std::string::npos)
        if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    if (!deepNumberText(text)) return false;
    number = text;
    return true;
}

Fe feOfText(const char* text) {
    Fe v;
    deepTextToFe(text, v);
    return v;
}

std::string widthText(const DeepRegion& r) { return plainDecimal(deepFeText(deepWidth(r), 6)); }

}  // namespace

std::string plainDecimal(const std::string& text) {
    const size_t e = text.find_first_of("eE");
    if (e == std::string::npos) return text;
    const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
    if (exponent < -8 || exponent > 8) {
        // The mantissa's trailing zeros say nothing.
        std::string mantissa = text.substr(0, e);
        // Zeros are dropped only after a point; in a whole mantissa such as "100" they carry
        // value.
        if (mantissa.find('.') != std::string::npos) {
            mantissa.erase(mantissa.find_last_not_of('0') + 1);
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        return mantissa + text.substr(e);
    }
    const bool negative = !text.empty() && text[0] == '-';
    const size_t from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::string mantissa = text.substr(from, e - from);
    const size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    std::string digits = whole + (point == std::string::npos ? "" : mantissa.substr(point + 1));
    // For "-7.5e-01" the digits are "75" and this gives 1 - 1 = 0, so one zero is put in front and
    // the result is "-0.75". For "1.5e3" it gives 4, and the digits are padded to "1500".
    long at = static_cast<long>(whole.size()) + exponent;  // digits before the point
    if (at <= 0) digits.insert(0, static_cast<size_t>(1 - at), '0'), at = 1;
    if (at > static_cast<long>(digits.size())) digits.append(static_cast<size_t>(at) - digits.size(), '0');
    std::string out = digits.substr(0, static_cast<size_t>(at));
    std::string fraction = digits.substr(static_cast<size_t>(at));
    // The min keeps one digit when the whole part is all zeros.
    out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (!fraction.empty()) out += "." + fraction;
    return (negative && out.find_first_not_of("0.") != std::string::npos ? "-" : "") + out;
}

void showRegionFields(int dlg, RegionFields& r) {
    const DeepRegion* kept = deepRegionOf(fig);
    r.base = kept ? *kept : deepRegionOfFigure(fig);
    const std::string texts[3] = {plainDecimal(r.base.re), plainDecimal(r.base.im), widthText(r.base)};
    for (int k = 0; k < 3; k++) {
        dlgSetText(dlg, kIds[k], texts[k].c_str());
        // Read back from the control, so that typedRegion compares like with like even if the
        // control altered the text.
        fieldText(dlg, kIds[k], texts[k].size(), r.shown[k]);
    }
}

int typedRegion(int dlg, const RegionFields& r, int rsteps, int isteps, DeepRegion& out, int& failed, int& message) {
    std::string number[3];
    bool typed[3], any = false;
    for (int k = 0; k < 3; k++) {
        std::string text;
        const bool whole = fieldText(dlg, kIds[k], r.shown[k].size(), text);
        // A text that was cut off counts as typed, and is then refused below.
        typed[k] = !whole || text != r.shown[k];
        any |= typed[k];
        if (typed[k] && !(whole && typedNumber(text, number[k]))) {
            failed = kIds[k], message = k < 2 ? 817 : 818;
            return -1;
        }
    }
    if (!any) return 0;
    DeepShape shape = deepShapeOf(r.base);
    if (typed[0]) shape.re = number[0];
    if (typed[1]) shape.im = number[1];
    if (typed[2]) {
        const Fe width = feOfText(number[2].c_str());
        if (!(width.m > 0) || feLess(width, feOfText("1e-10000")) || feLess(feOfText("10000"), width)) {
            failed = kIdWidth, message = 818;
            return -1;
        }
        // Multiplying by a real ratio resizes the width but keeps its direction, and so the turn:
        // from 2 to a typed 0.5 the factor is 0.25.
        const Fe was = cfeAbs(shape.width);
        if (was.m > 0) {
            shape.width = cfeMul(shape.width, cfeFrom(feDiv(width, was), Fe{}));
        } else {  // a region without width has no shape to keep: an upright one
            shape.width = cfeFrom(width, Fe{});
            shape.downx = 0;
            // The height relative to the width: 640 by 480 steps give -0.75.
            shape.downy = rsteps > 0 ? -static_cast<double>(isteps) / rsteps : -0.75;
        }
    }
    // Reached when only the centre was typed and the base has no width.
    if (!(cfeAbs(shape.width).m > 0)) {
        failed = kIdWidth, message = 818;
        return -1;
    }
    out = deepRegionOfShape(shape);
    double corners[6];
    deepCorners(out, corners);
    // Written as a negated test so that a NaN corner is refused too.
    for (double c : corners)
        if (!(c >= -kBound && c <= kBound)) {
            failed = typed[2] ? kIdWidth : typed[0] ? kIdCentreRe : kIdCentreIm, message = 819;
            return -1;
        }
    return 1;
}
