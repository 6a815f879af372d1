// The menu bar, its initial marks and greys, and the three accelerator keys.
#include "resources/menu.h"

namespace {
// C and G are one-letter names for the flag bits so that the table rows below stay short. They are
// bits (1 and 2), so one entry could carry both as C | G.
constexpr int C = kMenuChecked;
constexpr int G = kMenuGreyed;
// With the flags left out, an item starts unchecked and enabled.
constexpr MenuEntry item(int id, const char* label, int flags = 0) {
    return {kMenuItem, id, label, flags};
}
constexpr MenuEntry popup(int id, const char* label) { return {kMenuPopup, id, label, 0}; }
// Closes the innermost popup still open. Its label is null, as is the separator's, so code that
// walks the table has to look at kind before it uses label.
constexpr MenuEntry kEnd = {kMenuEnd, 0, nullptr, 0};
constexpr MenuEntry kSep = {kMenuSeparator, 0, nullptr, 0};
}  // namespace

// The nesting lives only in the order of the entries: the indentation is for the reader, and each
// popup needs its own kEnd. In the first menu, the kEnd after "&Figure" closes "&Reset", and the
// one after "E&xit" closes "&Project". A missing or extra kEnd would shift every later entry to
// another level. Item ids are the numbers doCommand receives, so a changed id must also change in
// its kCmd constant.
const MenuEntry kKorvoMenu[] = {
    popup(kPopupProject, "&Project"),
        item(100, "&New Plot", G), kSep,
        popup(kPopupReset, "&Reset"),
            item(273, "&Ranges Only"), item(187, "&Figure"),
        kEnd, kSep,
        item(105, "&Zoom In/Out"), item(133, "Show &Picture"), item(108, "&Continue Draw", G),
        kSep,
        item(101, "&Load Function/Palettes..."), item(102, "&Save Function/Palettes..."),
        item(185, "Print Function &Data"), kSep,
        item(107, "&About Korvo"), kSep,
        item(276, " "), item(278, " "), item(279, " "), item(280, " "), item(281, " "), kSep,
        item(106, "E&xit"),
    kEnd,
    popup(kPopupEdit, "&Edit"),
        item(282, "&Undo", G), kSep,
        item(218, "&Formula/Type..."), item(104, "&Parameters..."),
        popup(kPopupSize, "Size"),
            item(295, "640X480"), item(296, "800X600", C), item(297, "1024X768"),
        kEnd,
        item(213, "Pale&tte..."),
    kEnd,
    popup(kPopupType, "&Type"),
        item(109, "&Mandelbrot0", C), item(110, "Mandelbrot&P"), item(111, "&Julia"),
        item(113, "Julia&Tower"),
    kEnd,
    popup(kPopupMap, "&Map"),
        item(114, "Z-&Real"), item(115, "Z-&Imag"), item(215, "Abs(Z-Real)"),
        item(216, "Abs(Z-Imag)"), item(116, "&Z-Real+Z-Imag"), item(253, "Abs(Z-Real)+Abs(Z-Imag)"),
        item(117, ">Abs(Z-Real) or Abs(Z-Ima&g)"), item(207, "<Abs(Z-Real) or Abs(Z-Imag)"),
        item(118, "&Abs(Z)", C),
    kEnd,
    popup(kPopupBreak, "Break"),
        item(119, "&Biomorph"), item(123, "&Renormalize"),
    kEnd,
    popup(kPopupRender, "Render"),
        popup(kPopupLevel, "Level Curve"),
            item(121, "Log Map #&1"), item(140, "Small Log #&2"), item(193, "Indexed Log #&3"),
            item(139, "Level Curve &Off"),
        kEnd,
        popup(kPopupDecomp, "Decomposition"),
            item(124, "&Binary"), item(202, "Continuous..."), item(205, "&External"),
        kEnd,
    kEnd,
    popup(kPopupPixel, "&Pixel"),
        item(125, "&Phoenix"), item(127, "&Invert"),
        popup(kPopupSymmetry, "Symmetry"),
            item(246, "&Horizontal"), item(247, "&Vertical"), item(265, "XY Symmetry"),
        kEnd, kSep,
        popup(kPopupFast, "Fast"),
            item(284, "Mandelbrot/Julia"), item(287, "Biomorph"),
        kEnd,
        item(217, "Solid &Guessing"), item(220, "&Tesseral"), kSep,
        item(240, "Pick's Slice"),
    kEnd,
    popup(kPopupColor, "&Color Scaling"),
        item(128, "&Escape"), item(129, "&Level..."), item(132, "&Continuous Potential..."),
        kSep,
        item(122, "&Set Only"), item(245, "&Graded Palette"),
    kEnd,
    popup(kPopupAuto, "Auto"),
        popup(kPopupAspect, "Aspect"),
            item(143, "4/3", C), item(274, "1/1"),
        kEnd,
        item(141, "Save"), item(142, "Backup"), item(144, "Warn", C), item(219, "Alert", C),
        item(260, "ExHandle", C),
    kEnd,
    popup(kPopupWindow, "Window"),
        item(299, "&New Window"), item(300, "&Close Window", G), kSep,
        item(301, "&1: New Plot", C),
    kEnd,
    popup(kPopupHelp, "&Help"),
        item(244, "&Getting Started"), item(206, "&Help Index"), item(326, "Hot &Keys"),
        item(328, "Built-in &Formulas"), item(242, "&Bibliography"),
    kEnd,
};
// Taken from the array itself, so added rows are counted without further edits. The count covers
// popups, ends and separators as well as items.
const int kKorvoMenuCount = sizeof kKorvoMenu / sizeof kKorvoMenu[0];

// Each row reuses the id of a menu item, so key and menu lead to the same command: Shift+F2 is
// Load (101), Ctrl+X is Exit (106) and Shift+F1 is Help Index (206). If an item's id changes, its
// row here must follow.
const Accelerator kIdKorvo[] = {
    {kKeyF2, kModShift, 101},
    {'X', kModCtrl, 106},
    {kKeyF1, kModShift, 206},
};
const int kIdKorvoCount = sizeof kIdKorvo / sizeof kIdKorvo[0];
