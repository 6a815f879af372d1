// Headless backend: every platform call records into one in-memory state the tests inspect.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>

namespace {
HeadlessState g_state;
}

HeadlessState& headless() { return g_state; }

void headlessReset() { g_state = HeadlessState{}; }

int headlessPixel(int x, int y) {
    if (!g_state.bits || x < 0 || y < 0 || x >= g_state.width || y >= g_state.height) return -1;
    return g_state.bits[static_cast<size_t>(g_state.height - 1 - y) * g_state.width + x];
}

// ---- View -------------------------------------------------------------------------------
void viewSetPalette(const PalEntry entries[256]) {
    std::memcpy(g_state.palette, entries, sizeof g_state.palette);
    ++g_state.paletteChanges;
}

void viewSetPicture(const uint8_t* bits, int width, int height) {
    g_state.bits = bits;
    g_state.width = width;
    g_state.height = height;
}

void viewUpdate(int x, int y, int w, int h) { g_state.updates.push_back({x, y, w, h}); }

// ---- Menus ------------------------------------------------------------------------------
void menuCheck(int id, bool checked) { g_state.menu[id].checked = checked; }

void menuGrey(int id, bool greyed) { g_state.menu[id].greyed = greyed; }

void menuRelabel(int id, const char* label) { g_state.menu[id].label = label ? label : ""; }

void menuAppend(int popup, int id, const char* label) {
    auto& item = g_state.menu[id];
    item.popup = popup;
    item.label = label ? label : "";
    g_state.popups[popup].push_back(id);
}

void menuDelete(int id) {
    auto it = g_state.menu.find(id);
    if (it == g_state.menu.end()) return;
    auto& order = g_state.popups[it->second.popup];
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    g_state.menu.erase(it);
}

// ---- Boxes and beeps --------------------------------------------------------------------
int messageBox(const char* text, const char* caption, int buttons, int icon) {
    int answer;
    if (!g_state.boxAnswers.empty()) {
        answer = g_state.boxAnswers.front();
        g_state.boxAnswers.pop_front();
    } else {
        answer = (buttons == kBoxYesNo || buttons == kBoxYesNoCancel) ? kAnswerYes : kAnswerOk;
    }
    g_state.boxes.push_back({text ? text : "", caption ? caption : "", buttons, icon, answer});
    return answer;
}

void beep() { ++g_state.beeps; }
