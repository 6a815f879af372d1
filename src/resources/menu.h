// The main window's menu bar `KorvoMenu` and the accelerators `IDKORVO`.
#pragma once

#include "resources/tables.h"
#include "resources/commands.h"

extern const MenuEntry kKorvoMenu[];
extern const int kKorvoMenuCount;
extern const Accelerator kIdKorvo[];
extern const int kIdKorvoCount;
