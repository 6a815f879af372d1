// The ids of the menu bar's commands and popups, which the menu table in menu.cpp is built from.
#pragma once

// Command ids of the menu items: the id a kMsgCommand carries and the menu calls take. The
// Window menu's drawing-window items follow kCmdWindow1 (window n has kCmdWindow1 + n).
enum CommandId {
    kCmdNewPlot = 100, kCmdLoad = 101, kCmdSave = 102, kCmdParameters = 104, kCmdZoom = 105,
    kCmdExit = 106, kCmdAbout = 107, kCmdContinue = 108, kCmdShowPicture = 133,
    kCmdPrintData = 185, kCmdResetFigure = 187, kCmdResetRanges = 273,
    kCmdRecent1 = 276, kCmdRecent2 = 278, kCmdRecent3 = 279, kCmdRecent4 = 280, kCmdRecent5 = 281,
    kCmdUndo = 282, kCmdFormula = 218, kCmdPalette = 213,
    kCmdSize640 = 295, kCmdSize800 = 296, kCmdSize1024 = 297,
    kCmdMandelbrot0 = 109, kCmdMandelbrotP = 110, kCmdJulia = 111, kCmdJuliaTower = 113,
    kCmdMapReal = 114, kCmdMapImag = 115, kCmdMapAbsReal = 215, kCmdMapAbsImag = 216,
    kCmdMapSum = 116, kCmdMapAbsSum = 253, kCmdMapGreater = 117, kCmdMapLess = 207, kCmdMapAbs = 118,
    kCmdBiomorph = 119, kCmdRenormalize = 123,
    kCmdLogMap = 121, kCmdSmallLog = 140, kCmdIndexedLog = 193, kCmdLevelOff = 139,
    kCmdBinary = 124, kCmdDecomposition = 202, kCmdExternal = 205,
    kCmdPhoenix = 125, kCmdInvert = 127,
    kCmdSymHorizontal = 246, kCmdSymVertical = 247, kCmdSymXY = 265,
    kCmdFastMandelbrot = 284, kCmdFastBiomorph = 287,
    kCmdSolidGuessing = 217, kCmdTesseral = 220, kCmdSlice = 240,
    kCmdEscape = 128, kCmdLevel = 129, kCmdContPotential = 132, kCmdSetOnly = 122, kCmdGraded = 245,
    kCmdAspect43 = 143, kCmdAspect11 = 274,
    kCmdAutoSave = 141, kCmdBackup = 142, kCmdWarn = 144, kCmdAlert = 219, kCmdExHandle = 260,
    kCmdNewWindow = 299, kCmdCloseWindow = 300, kCmdWindow1 = 301,
    kCmdGettingStarted = 244, kCmdHelpIndex = 206, kCmdHotKeys = 326, kCmdFormulaHelp = 328,
    kCmdBibliography = 242,
    // Keys without a menu item: back and forward through the views shown in the window.
    kCmdViewBack = 3110, kCmdViewForward = 3111,
};

// Popup ids of the menu bar (each is the status text shown while the popup is highlighted).
enum MenuPopupId {
    kPopupSystem = 146,  // the window's system menu
    kPopupProject = 147, kPopupReset = 196, kPopupEdit = 239, kPopupSize = 298,
    kPopupType = 148, kPopupMap = 149, kPopupBreak = 339, kPopupRender = 340,
    kPopupLevel = 155, kPopupDecomp = 203, kPopupPixel = 249, kPopupSymmetry = 256,
    kPopupFast = 288, kPopupColor = 151, kPopupAuto = 261, kPopupAspect = 283,
    kPopupWindow = 321, kPopupHelp = 152,
};
