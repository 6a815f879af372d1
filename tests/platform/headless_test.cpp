// The headless backend records what the program shows and answers boxes as scripted.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"

// Calls the platform functions as a program would and reads the outcome back through headless().
// That record is global, so each test resets it first. Posted messages wait in a queue until
// headlessDrain hands them to the window's procedure, while a modal dialog runs its script inside
// dialogRun.
TEST(Headless, ViewKeepsPictureAndPalette) {
    headlessReset();
    uint8_t bits[6] = {1, 2, 3, 4, 5, 6};  // 3x2, bottom row first
    viewSetPicture(bits, 3, 2);
    // Pixel rows count from the top although the bits start at the bottom: (0, 0) is the first
    // byte of the second stored row, 4, and (2, 1) is the third byte, 3.
    EXPECT_EQ(headlessPixel(0, 0), 4);
    EXPECT_EQ(headlessPixel(2, 1), 3);
    EXPECT_EQ(headlessPixel(3, 0), -1);
    PalEntry pal[256] = {};
    pal[7] = {10, 20, 30, kPalReserved};
    viewSetPalette(pal);
    EXPECT_EQ(headless().palette[7].g, 20);
    EXPECT_EQ(headless().paletteChanges, 1);
    viewUpdate(0, 1, 3, 1);
    ASSERT_EQ(headless().updates.size(), 1u);
    EXPECT_EQ(headless().updates[0].y, 1);
}

TEST(Headless, MenusAndBoxes) {
    headlessReset();
    menuAppend(9, 901, "&One");
    menuAppend(9, 902, "&Two");
    menuCheck(901, true);
    menuGrey(902, true);
    menuDelete(901);
    EXPECT_EQ(headless().menu.count(901), 0u);
    EXPECT_EQ(headless().popups[9], std::vector<int>{902});
    EXPECT_TRUE(headless().menu[902].greyed);

    headless().boxAnswers = {kAnswerNo};
    EXPECT_EQ(messageBox("Save?", "Korvo", kBoxYesNo, kIconQuestion), kAnswerNo);
    // The single scripted answer is used up by the first box, so this one falls back to Yes.
    EXPECT_EQ(messageBox("Again?", "Korvo", kBoxYesNoCancel, kIconQuestion), kAnswerYes);
    ASSERT_EQ(headless().boxes.size(), 2u);
    EXPECT_EQ(headless().boxes[0].text, "Save?");
    beep();
    EXPECT_EQ(headless().beeps, 1);
}

namespace {
std::vector<Message> g_seen;
long recordProc(const Message& m) {
    g_seen.push_back(m);
    return 0;
}
}  // namespace

TEST(Headless, QueueAndAccelerators) {
    headlessReset();
    g_seen.clear();
    windowSetProc(kMainWindow, recordProc);
    static const Accelerator accel[] = {{'X', kModCtrl, 106}, {kKeyF1, kModShift, 206}};
    acceleratorSet(accel, 2);
    postMessage({kMainWindow, kMsgKeyDown, 'X', kModCtrl});  // accelerator -> command 106
    postMessage({kMainWindow, kMsgKeyDown, 'X', 0});         // plain key stays a key
    // Modifiers have to match exactly: Shift+Ctrl+F1 does not trigger the Shift+F1 accelerator and
    // arrives as a key.
    postMessage({kMainWindow, kMsgKeyDown, kKeyF1, kModShift | kModCtrl});  // extra modifier
    EXPECT_EQ(headlessDrain(), 3);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].kind, kMsgCommand);
    EXPECT_EQ(g_seen[0].a, 106);
    EXPECT_EQ(g_seen[1].kind, kMsgKeyDown);
    EXPECT_EQ(g_seen[2].kind, kMsgKeyDown);

    postQuit(3);
    Message m;
    EXPECT_EQ(waitMessage(m), 0);
    EXPECT_EQ(m.a, 3);
    // Detaches the recorder so that messages from later tests do not land in g_seen.
    windowSetProc(kMainWindow, nullptr);
}

namespace {
// The result depends on the text in control 10 when button 1 is pressed: a leading '7' ends the
// dialog with 2, anything else with 1.
long okProc(const Message& m) {
    if (m.kind == kMsgInitDialog) dlgSetText(m.window, 10, "42");
    if (m.kind == kMsgCommand && m.a == 1) {
        char text[8];
        dlgGetText(m.window, 10, text, sizeof text);
        dialogEnd(m.window, text[0] == '7' ? 2 : 1);
    }
    return 0;
}
}  // namespace

TEST(Headless, ModalDialogFromTemplate) {
    headlessReset();
    static const ControlDef controls[] = {
        {kCtlEdit, 10, "", 4, 4, 40, 12, 0},
        {kCtlDefButton, 1, "Okay", 4, 20, 40, 14, 0},
    };
    static const DialogTemplate t = {"TestBox", "Test", 60, 40, controls, 2};
    // Without a script nobody presses a button: the dialog is cancelled (0).
    EXPECT_EQ(dialogRun(t, okProc, 0), 0);
    // The script runs after kMsgInitDialog, so it finds "42" already filled in; replacing it with
    // "7" before the click makes dialogRun return 2.
    headless().dialogScript = [](int dlg) {
        EXPECT_EQ(headlessControl(dlg, 10).text, "42");
        headlessControl(dlg, 10).text = std::string(1, '7');
        headlessClick(dlg, 1);
    };
    EXPECT_EQ(dialogRun(t, okProc, 0), 2);
}
