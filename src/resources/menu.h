// The main window's menu bar `KorvoMenu` and the accelerators `IDKORVO`.
#pragma once

#include "platform/platform.h"

extern const MenuEntry kKorvoMenu[];
extern const int kKorvoMenuCount;
extern const Accelerator kIdKorvo[];
extern const int kIdKorvoCount;

// Popup ids of the menu bar (each is the status text shown while the popup is highlighted).
enum MenuPopupId {
    kPopupProject = 147, kPopupReset = 196, kPopupEdit = 239, kPopupSize = 298,
    kPopupType = 148, kPopupMap = 149, kPopupBreak = 339, kPopupRender = 340,
    kPopupLevel = 155, kPopupDecomp = 203, kPopupPixel = 249, kPopupSymmetry = 256,
    kPopupFast = 288, kPopupColor = 151, kPopupAuto = 261, kPopupAspect = 283,
    kPopupWindow = 321, kPopupHelp = 152,
};
