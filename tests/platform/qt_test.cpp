// The Qt backend on Qt's offscreen platform at a device-pixel ratio of 2: the view shows one
// picture pixel per device pixel, input becomes the platform's messages at device pixels,
// and the menu bar follows the table and the program's marks.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "../comma_locale.h"
#include "platform/platform.h"
#include "platform/qt/qtinternal.h"

namespace {

const MenuEntry kMenu[] = {
    {kMenuPopup, 147, "&Project", 0},
    {kMenuItem, 100, "&New Plot", kMenuGreyed},
    {kMenuSeparator, 0, nullptr, 0},
    {kMenuPopup, 298, "Size", 0},
    {kMenuItem, 295, "640X480", 0},
    {kMenuItem, 296, "800X600", kMenuChecked},
    {kMenuEnd, 0, nullptr, 0},
    {kMenuEnd, 0, nullptr, 0},
};

std::vector<Message> drain() {
    QCoreApplication::processEvents();
    std::vector<Message> out;
    Message m;
    while (peekMessage(m)) out.push_back(m);
    return out;
}

QAction* findAction(const char* text) {
    for (QAction* a : qtMainWidget()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

class QtBackend : public ::testing::Test {
protected:
    // Each test starts the backend with a new main window, so marks and labels another test
    // changed are gone.
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_SCALE_FACTOR", "2", 1);
        static int argc = 1;
        static char name[] = "qt_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(platformStart(argc, argv), 1);
        int status = 0;
        ASSERT_EQ(windowCreateMain("Korvo32", kMenu, sizeof kMenu / sizeof kMenu[0], status), 1);
        EXPECT_GT(status, 0);
        windowShow(kShowNormal);
        qtMainWidget()->resize(400, 300);
        drain();
    }
    void TearDown() override {
        windowDestroyMain();
        platformEnd();
    }
    static QWidget* view() {
        // The picture view is the widget that takes the keyboard focus.
        for (QWidget* w : qtMainWidget()->findChildren<QWidget*>())
            if (w->focusPolicy() == Qt::StrongFocus) return w;
        return nullptr;
    }
};

TEST_F(QtBackend, ViewShowsOnePicturePixelPerDevicePixel) {
    const int w = 40, h = 30;
    std::vector<uint8_t> bits(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bits[y * w + x] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    PalEntry pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3), 0};
    viewSetPicture(bits.data(), w, h);
    viewSetPalette(pal);
    viewSetOffset(0, 0);
    // A name of this process: test runs of other builds may save their views at the same time.
    const std::string path =
        std::filesystem::temp_directory_path() / ("korvo-qt-view-" + std::to_string(getpid()) + ".png");
    ASSERT_EQ(viewSave(path.c_str()), 1);
    QImage shot(QString::fromStdString(path));
    std::filesystem::remove(path);
    ASSERT_GE(shot.width(), w);
    ASSERT_GE(shot.height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PalEntry& c = pal[bits[(h - 1 - y) * w + x]];  // rows are stored bottom-up
            if (shot.pixel(x, y) != qRgb(c.r, c.g, c.b)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // From a scroll offset the view starts at that picture pixel.
    viewSetOffset(3, 2);
    ASSERT_EQ(viewSave(path.c_str()), 1);
    QImage moved(QString::fromStdString(path));
    std::filesystem::remove(path);
    const PalEntry& c = pal[bits[(h - 1 - 2) * w + 3]];
    EXPECT_EQ(moved.pixel(0, 0), qRgb(c.r, c.g, c.b));
    viewSetOffset(0, 0);
    viewSetPicture(nullptr, 0, 0);
}

TEST_F(QtBackend, MouseAndKeysBecomeMessages) {
    QWidget* v = view();
    ASSERT_NE(v, nullptr);
    drain();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.5, 7.25), v->mapToGlobal(QPointF(10.5, 7.25)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &press);
    struct Key {
        int qtKey;
        Qt::KeyboardModifiers mods;
        const char* text;
        int code, modBits, chr;  // modBits -1: not checked; chr 0: no character message
    } keys[] = {
        {Qt::Key_S, Qt::ShiftModifier, "S", 'S', kModShift, 'S'},
        {Qt::Key_S, Qt::NoModifier, "s", 'S', 0, 's'},
        {Qt::Key_Left, Qt::NoModifier, "", kKeyLeft, 0, 0},
        {Qt::Key_Return, Qt::NoModifier, "\r", kKeyEnter, 0, 0},
        {Qt::Key_F12, Qt::NoModifier, "", kKeyF12, 0, 0},
        {Qt::Key_X, Qt::ControlModifier, "\x18", 'X', kModCtrl, 0},
        {Qt::Key_7, Qt::NoModifier, "7", '7', 0, '7'},
        {Qt::Key_Plus, Qt::NoModifier, "+", kKeyOther, 0, '+'},  // stops a plot like any key
        {Qt::Key_Shift, Qt::ShiftModifier, "", kKeyOther, -1, 0},  // Qt settles its own modifier
    };
    for (const Key& k : keys) {
        QKeyEvent e(QEvent::KeyPress, k.qtKey, k.mods, QString::fromLatin1(k.text));
        QCoreApplication::sendEvent(v, &e);
    }
    // Wheel turns become whole notches with the pointer and the modifiers: two notches away,
    // one toward with Shift, a sideways turn with Shift (a vertical wheel as some systems
    // report it under Shift) and a sideways swipe without it, which is dropped; two half
    // notches make one.
    auto turn = [v](QPoint delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(5, 6), v->mapToGlobal(QPointF(5, 6)), QPoint(), delta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(v, &e);
    };
    turn({0, 240}, Qt::NoModifier);
    turn({0, -120}, Qt::ShiftModifier);
    turn({120, 0}, Qt::ShiftModifier);
    turn({-120, 0}, Qt::NoModifier);
    turn({0, 60}, Qt::NoModifier);
    turn({0, 60}, Qt::NoModifier);
    std::vector<Message> got = drain();
    struct Notch {
        int notches, mods;
    } const want[] = {{2, 0}, {-1, kModShift}, {1, kModShift}, {1, 0}};
    std::vector<Message> wheel;
    for (const Message& m : got)
        if (m.kind == kMsgWheel) wheel.push_back(m);
    ASSERT_EQ(wheel.size(), std::size(want));
    for (size_t n = 0; n < wheel.size(); ++n) {
        int x, y, notches, mods;
        wheelParts(wheel[n], x, y, notches, mods);
        EXPECT_EQ(wheel[n].window, kMainWindow);
        EXPECT_EQ(x, 10);  // device pixels at a ratio of 2
        EXPECT_EQ(y, 12);
        EXPECT_EQ(notches, want[n].notches) << n;
        EXPECT_EQ(mods, want[n].mods) << n;
    }
    std::vector<Message> input;
    for (const Message& m : got)
        if (m.kind == kMsgMouseDown || m.kind == kMsgKeyDown || m.kind == kMsgChar) input.push_back(m);
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input[0].kind, kMsgMouseDown);
    EXPECT_EQ(input[0].a, 21);  // device pixels at a ratio of 2
    EXPECT_EQ(input[0].b, 14);
    size_t i = 1;
    for (const Key& k : keys) {
        ASSERT_LT(i, input.size()) << k.code;
        EXPECT_EQ(input[i].kind, kMsgKeyDown) << k.code;
        EXPECT_EQ(input[i].a, k.code);
        if (k.modBits >= 0) {
            EXPECT_EQ(input[i].b, k.modBits) << k.code;
        }
        ++i;
        if (k.chr) {
            ASSERT_LT(i, input.size());
            EXPECT_EQ(input[i].kind, kMsgChar) << k.code;
            EXPECT_EQ(input[i].a, k.chr);
            ++i;
        }
    }
    EXPECT_EQ(i, input.size());
}

TEST_F(QtBackend, MenuBarFollowsTheTableAndTheMarks) {
    QMainWindow* main = qobject_cast<QMainWindow*>(qtMainWidget());
    ASSERT_NE(main, nullptr);
    const QList<QAction*> bar = main->menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), "&Project");
    QAction* plot = findAction("&New Plot");
    QAction* small = findAction("640X480");
    QAction* medium = findAction("800X600");
    ASSERT_TRUE(plot && small && medium);
    EXPECT_FALSE(plot->isEnabled());
    EXPECT_TRUE(medium->isChecked());
    EXPECT_FALSE(small->isChecked());
    menuGrey(100, false);
    menuCheck(295, true);
    menuCheck(296, false);
    EXPECT_TRUE(plot->isEnabled());
    EXPECT_TRUE(small->isChecked());
    EXPECT_FALSE(medium->isChecked());
    menuRelabel(100, "&Go");
    EXPECT_EQ(plot->text(), "&Go");
    menuShow(100, false);
    EXPECT_FALSE(plot->isVisible());
    menuShow(100, true);
    EXPECT_TRUE(plot->isVisible());

    // An item with accelerator keys shows them beside its label, and keeps them when relabelled.
    const Accelerator keys[] = {{kKeyF2, kModShift, 100}, {'X', kModCtrl, 296}};
    acceleratorSet(keys, 2);
    EXPECT_EQ(plot->text(), "&Go\tShift+F2");
    EXPECT_EQ(medium->text(), "800X600\tCtrl+X");
    menuRelabel(100, "&New Plot");
    EXPECT_EQ(plot->text(), "&New Plot\tShift+F2");
    EXPECT_EQ(small->text(), "640X480");

    // Choosing an item sends its command and leaves the marks to the program.
    drain();
    small->trigger();
    std::vector<Message> got = drain();
    bool command = false;
    for (const Message& m : got) command |= m.kind == kMsgCommand && m.a == 295;
    EXPECT_TRUE(command);
    EXPECT_TRUE(small->isChecked());

    // A detached bar takes no commands.
    menuAttach(false);
    EXPECT_FALSE(menuAttached());
    EXPECT_FALSE(main->menuBar()->isEnabled());
    menuAttach(true);
    EXPECT_TRUE(main->menuBar()->isEnabled());
}

// Escape closes the popup and leaves its bar item highlighted (the popup's text stays); a
// second Escape leaves the bar, and the status line must hear that the menu is closed.
TEST_F(QtBackend, LeavingTheMenuBarWithEscapeClosesTheMenu) {
    QMainWindow* main = qobject_cast<QMainWindow*>(qtMainWidget());
    ASSERT_NE(main, nullptr);
    QMenuBar* bar = main->menuBar();
    drain();
    bar->setActiveAction(bar->actions()[0]);
    drain();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    auto lastSelect = [](const std::vector<Message>& got) {
        long flags = -1, item = -1;
        for (const Message& m : got)
            if (m.kind == kMsgMenuSelect) {
                item = m.a;
                flags = m.b;
            }
        return std::pair(item, flags);
    };
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &escape);
    auto [item, flags] = lastSelect(drain());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(item, 147);
    EXPECT_EQ(flags, kMenuFlagPopup);

    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &again);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(lastSelect(drain()).second, kMenuClosed);
}

const ControlDef kOkOnly[] = {{kCtlDefButton, 1, "OK", 10, 10, 40, 14, 0}};
const DialogTemplate kOkBox = {"OkBox", "Ask", 60, 34, kOkOnly, 1};

long endAtOnce(const Message& m) {
    if (m.kind == kMsgInitDialog) {
        const int dlg = m.window;
        QTimer::singleShot(0, [dlg] { dialogEnd(dlg, 1); });
    }
    return 0;
}

// The main window is active again once a modal dialog or a box has closed (without a window
// manager nothing else gives it the keyboard back).
TEST_F(QtBackend, MainWindowIsActiveAgainAfterAModalWindow) {
    qtMainWidget()->activateWindow();
    drain();
    ASSERT_EQ(QApplication::activeWindow(), qtMainWidget());
    ASSERT_EQ(dialogRun(kOkBox, endAtOnce, 0), 1);
    drain();
    EXPECT_EQ(QApplication::activeWindow(), qtMainWidget());
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    messageBox("text", "caption", kBoxOk, kIconInfo);
    drain();
    EXPECT_EQ(QApplication::activeWindow(), qtMainWidget());
}

// The pointer over a greyed item or between items is told with the item's id and the greyed
// flag, or the popup's own id; moving within the same item tells nothing new.
TEST_F(QtBackend, PointerOverGreyedItemsAndSeparatorsIsTold) {
    QMainWindow* main = qobject_cast<QMainWindow*>(qtMainWidget());
    QMenuBar* bar = main->menuBar();
    menuGrey(100, true);
    bar->setActiveAction(bar->actions()[0]);
    drain();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction *plot = nullptr, *separator = nullptr;
    for (QAction* a : popup->actions()) {
        if (a->isSeparator()) separator = a;
        if (!a->isEnabled()) plot = a;  // item 100, greyed above
    }
    ASSERT_TRUE(plot && separator);
    struct Case {
        QAction* over;
        long item, flags;  // the last menu message, -1 for none
    } cases[] = {
        {plot, 100, kMenuGreyed},
        {plot, -1, -1},
        {separator, 147, kMenuFlagPopup},
        {plot, 100, kMenuGreyed},
    };
    for (const Case& c : cases) {
        const QPoint at = popup->actionGeometry(c.over).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), popup->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &move);
        long item = -1, flags = -1;
        for (const Message& m : drain())
            if (m.kind == kMsgMenuSelect) {
                item = m.a;
                flags = m.b;
            }
        EXPECT_EQ(item, c.item) << c.over->text().toStdString();
        EXPECT_EQ(flags, c.flags) << c.over->text().toStdString();
    }
    popup->close();
    bar->setActiveAction(nullptr);
    menuGrey(100, false);
    drain();
}

// The toolkit takes the user's locale at start; numbers in the C functions (printf, strtod,
// the decimal texts of deep regions) keep the dot, so texts and files read the same in every
// locale. The rest of the user's locale stays.
TEST(QtLocale, NumbersKeepTheDotUnderACommaLocale) {
    USE_COMMA_LOCALE("de_DE.UTF-8");
    std::setlocale(LC_ALL, "C");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    static int argc = 1;
    static char name[] = "qt_test";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(platformStart(argc, argv), 1);
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", -2.5);
    const double read = std::strtod("0.75", nullptr);
    platformEnd();
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ctype, "de_DE.UTF-8");
    EXPECT_STREQ(text, "-2.50");
    EXPECT_EQ(read, 0.75);
}

}  // namespace
