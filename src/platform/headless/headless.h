// The headless backend's record of what the program showed, and the answers tests script.
// Tests include this next to platform/platform.h; headlessReset() clears everything.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct HeadlessRect {
    int x, y, w, h;
};

struct HeadlessMenuItem {
    int popup = -1;  // popup it was appended to, -1 when only its state was set
    std::string label;
    bool checked = false;
    bool greyed = false;
};

struct HeadlessBox {
    std::string text, caption;
    int buttons, icon, answer;
};

struct HeadlessState {
    // View
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    PalEntry palette[256] = {};
    int paletteChanges = 0;
    std::vector<HeadlessRect> updates;

    // Menus by id, and the order items were appended to each popup
    std::map<int, HeadlessMenuItem> menu;
    std::map<int, std::vector<int>> popups;

    // Boxes: answers given in order; when none is left the first button answers (Ok or Yes)
    std::deque<int> boxAnswers;
    std::vector<HeadlessBox> boxes;
    int beeps = 0;
};

HeadlessState& headless();
void headlessReset();
// The picture byte at (x, y), rows counted from the top as on screen; -1 outside or no picture.
int headlessPixel(int x, int y);
