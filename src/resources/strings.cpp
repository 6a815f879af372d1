// One table assembled from per-subsystem lists; each list is a sequence of {id, "text"},.
#include "resources/strings.h"

#include <algorithm>
#include <vector>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// The .inc lists expand in place inside the initializer, so each must end with a comma. The last
// row closes the array.
const StringEntry kStrings[] = {
#include "resources/strings_figure.inc"
#include "resources/strings_formulas.inc"
#include "resources/strings_palette.inc"
#include "resources/strings_files.inc"
#include "resources/strings_shell.inc"
#include "resources/strings_dialogs.inc"
    {-1, ""},
};

const std::vector<StringEntry>& sortedStrings() {
    // Built on the first call and reused afterwards.
    static const std::vector<StringEntry> table = [] {
        std::vector<StringEntry> t(std::begin(kStrings), std::end(kStrings));
        // The stable sort keeps equal ids in list order, so lower_bound finds the one listed
        // first.
        std::stable_sort(t.begin(), t.end(), [](auto& a, auto& b) { return a.id < b.id; });
        return t;
    }();
    return table;
}

}  // namespace

// Callers get a valid text pointer even for an unknown id.
const char* loadString(int id) {
    const auto& t = sortedStrings();
    auto it = std::lower_bound(t.begin(), t.end(), id, [](const StringEntry& e, int v) { return e.id < v; });
    return (it != t.end() && it->id == id) ? it->text : "";
}
