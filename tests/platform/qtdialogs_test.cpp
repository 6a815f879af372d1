// Dialogs of the Qt backend on Qt's offscreen platform: every template's layout at the
// normal and a doubled font (no overlaps, texts not cut, the template's order kept, drawn
// areas at their pixel sizes), the yellow read-out boxes, group boxes holding their members,
// and the paint messages the window system's redraw requests send to the procedure.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "resources/dialogs.h"

namespace {

// Runs the event loop ten times with a 10 ms pause after each pass, at least 100 ms in all.
// Layout, painting and closing go through queued events, so geometry or messages checked without
// this wait could be those of the state before.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The match needs a visible dialog with exactly this caption, so a dialog that was ended but not
// yet destroyed is passed over. With no match the result is null, which the callers assert before
// they use it.
QDialog* shownDialog(const char* caption) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == caption) return d;
    return nullptr;
}

// The dialog's controls in template order (they are its direct children unless a group box
// holds them).
std::vector<QWidget*> controlsOf(QDialog* d) {
    // children() also lists objects that are no widgets, such as layouts; the cast drops them.
    // What remains keeps the order of creation, and the layout test relies on that when it pairs
    // w[i] with t.controls[i].
    std::vector<QWidget*> out;
    for (QObject* o : d->children())
        if (auto* w = qobject_cast<QWidget*>(o)) out.push_back(w);
    return out;
}

// mapTo climbs through the parents, so a control inside a group box comes out in dialog
// coordinates too and can be compared with one outside it.
QRect inDialog(QWidget* w, QDialog* d) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); }

// Rows of the picture that hold pure yellow, counted as separate boxes.
int yellowBoxes(const QImage& image) {
    // Counts the changes from a row without yellow to a row with it: yellow in rows 10 to 19 and
    // 30 to 39 gives 2. Boxes standing side by side share their rows and count as one.
    int boxes = 0;
    bool previous = false;
    for (int y = 0; y < image.height(); ++y) {
        bool yellow = false;
        for (int x = 0; x < image.width() && !yellow; ++x) yellow = image.pixel(x, y) == qRgb(255, 255, 0);
        if (yellow && !previous) ++boxes;
        previous = yellow;
    }
    return boxes;
}

// Length shared by two stretches, negative when a gap lies between them: 4..16 and 14..24 give 16
// - 14 = 2, while 4..14 and 16..26 give -2.
int overlap(int a0, int a1, int b0, int b1) { return std::min(a1, b1) - std::max(a0, b0); }

// A title bar can show the caption whole: the window is as wide as the caption in a bold
// title font with room for the frame's buttons, or as wide as the screen allows.
void expectCaptionRoom(QWidget* w) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int screen = w->screen()->availableGeometry().width();
    // Three line heights stand for the buttons: a 200 pixel caption in a font 16 high needs 248
    // pixels. The minimum with the screen width keeps a very long caption from demanding an
    // impossible window.
    EXPECT_GE(w->width(), std::min(fm.horizontalAdvance(w->windowTitle()) + 3 * fm.height(), screen))
        << "caption " << w->windowTitle().toStdString();
}

// The dialog is no wider than its controls or its caption need: room left over is room a
// screen may not have.
void expectNoSpareWidth(QDialog* d, const std::vector<QWidget*>& controls) {
    int right = 0;
    for (QWidget* w : controls) right = std::max(right, inDialog(w, d).right() + 1);
    const QMargins m = d->layout()->contentsMargins();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int caption = fm.horizontalAdvance(d->windowTitle()) + 8 * fm.height();
    EXPECT_LE(d->width(), std::max(right + m.right(), caption + m.left() + m.right()) + 2) << "spare width";
}

// Dialog frames: no minimise or maximise button.
void expectDialogFrame(QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    // Without the customise hint Qt may add its default title bar buttons by itself, and the two
    // missing button hints below would prove nothing.
    EXPECT_TRUE(f & Qt::CustomizeWindowHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
}

// The label's whole text fits its room: no word runs past the edge, no line below the bottom.
void expectWholeText(QLabel* l) {
    if (l->text().isEmpty()) return;
    const QRect room = l->contentsRect();
    const int flags = l->wordWrap() ? Qt::TextWordWrap : 0;
    // The room given is as wide as the label but practically endless downwards. Wrapped text
    // therefore shows its true height, and a single word too long to wrap shows as a width beyond
    // the room.
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, l->text());
    EXPECT_LE(need.width(), room.width()) << "cut: " << l->text().toStdString();
    EXPECT_LE(need.height(), room.height()) << "cut: " << l->text().toStdString();
}

// Pixels the thumb of a bar can travel.
int barTravel(QScrollBar* bar) {
    // initFrom copies just the general widget state. Range, position and page step have to follow
    // by hand, because the style works out the thumb's length and place from them.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    // The thumb's own length is lost to travel: a groove of 300 pixels with a thumb of 40 leaves
    // 260.
    return opt.orientation == Qt::Horizontal ? groove.width() - thumb.width() : groove.height() - thumb.height();
}

// Messages in the order record received them. The list is shared by the tests, so SetUp empties
// it, and a test clears it again where it wants to count from a later moment.
std::vector<Message> g_seen;
long record(const Message& m) {
    g_seen.push_back(m);
    return 0;
}

// The parameter is the factor on the font size. The platform is started once for the whole suite,
// while the font is set anew for each test, before the test creates its dialogs.
class QtDialogs : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        // Has to come before platformStart: Qt chooses its platform plugin when the application
        // object is built and does not look at the variable again.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so these are static
        // and outlive this function.
        static int argc = 1;
        static char name[] = "qtdialogs_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(platformStart(argc, argv), 1);
        normalFont() = QApplication::font();
    }
    static void TearDownTestSuite() { platformEnd(); }
    // A static inside the function is built at its first use, here after platformStart, so no
    // QFont is made before the application exists.
    static QFont& normalFont() {
        static QFont f;
        return f;
    }
    void SetUp() override {
        // Scales the saved font, not the current one, so the factors cannot pile up: with a 9
        // point font each DoubleFont test gets 18, never 36.
        QFont f = normalFont();
        f.setPointSizeF(f.pointSizeF() * GetParam());
        QApplication::setFont(f);
        g_seen.clear();
    }
    void TearDown() override { QApplication::setFont(normalFont()); }
};

struct Case {
    const DialogTemplate* t;
    int readouts;  // black-on-yellow boxes
};

TEST_P(QtDialogs, TemplatesAreLaidOutWithoutOverlapsOrCutTexts) {
    const Case cases[] = {
        {&NewFunctionBox, 3}, {&NewFormulaBox, 1}, {&PaletteBox, 0}, {&LevelBox, 0},
        {&ContBox, 0},        {&InvertBox, 0},     {&DeCompBox, 0},  {&TessBox, 0},
        {&BioBox, 0},         {&AboutBox, 0},
    };
    int cw = 0, ch = 0;
    dialogBaseUnits(cw, ch);
    for (const Case& c : cases) {
        const DialogTemplate& t = *c.t;
        SCOPED_TRACE(t.name);
        const int dlg = dialogCreate(t, nullptr, 0);
        ASSERT_NE(dlg, 0);
        settle();
        QDialog* d = shownDialog(t.caption);
        ASSERT_NE(d, nullptr);
        expectDialogFrame(d);
        expectCaptionRoom(d);
        const std::vector<QWidget*> w = controlsOf(d);
        ASSERT_EQ(static_cast<int>(w.size()), t.count);
        expectNoSpareWidth(d, w);
        for (int i = 0; i < t.count; ++i) {
            const ControlDef& a = t.controls[i];
            const QRect ra = inDialog(w[i], d);
            SCOPED_TRACE(std::string("control ") + std::to_string(i) + " " + (a.text ? a.text : ""));
            EXPECT_TRUE(d->rect().contains(ra)) << "outside the dialog";
            if (auto* b = qobject_cast<QPushButton*>(w[i])) {
                EXPECT_GT(ra.width(), b->fontMetrics().horizontalAdvance(b->text()) + 4);
            }
            if (auto* l = qobject_cast<QLabel*>(w[i]); l && a.id < 0) {
                EXPECT_GE(ra.width(), l->sizeHint().width());
                expectWholeText(l);
            }
            if (a.kind == kCtlDrawn) {
                EXPECT_GE(ra.width(), a.w * cw / 4);
                EXPECT_GE(ra.height(), a.h * ch / 8);
            }
            for (int j = i + 1; j < t.count; ++j) {
                const ControlDef& b = t.controls[j];
                const QRect rb = inDialog(w[j], d);
                EXPECT_FALSE(ra.intersects(rb)) << "overlaps control " << j;
                // Side by side or one above the other in the template: the same in the dialog.
                const bool rowShared = overlap(a.y, a.y + a.h, b.y, b.y + b.h) >= 3;
                const bool columnShared = overlap(a.x, a.x + a.w, b.x, b.x + b.w) >= 3;
                if (rowShared && a.x + a.w <= b.x) {
                    EXPECT_LT(ra.right(), rb.left()) << "left of " << j;
                }
                if (rowShared && b.x + b.w <= a.x) {
                    EXPECT_LT(rb.right(), ra.left()) << "right of " << j;
                }
                if (columnShared && a.y + a.h <= b.y) {
                    EXPECT_LT(ra.bottom(), rb.top()) << "above " << j;
                }
                if (columnShared && b.y + b.h <= a.y) {
                    EXPECT_LT(rb.bottom(), ra.top()) << "below " << j;
                }
            }
        }
        for (int id : {kIdReadSize, kIdReadSector, kIdReadZLimit, kIdExampleName})
            dlgSetText(dlg, id, "123");
        settle();
        EXPECT_EQ(yellowBoxes(d->grab().toImage()), c.readouts);
        dialogEnd(dlg, 0);
        settle();
    }
}

// The boxes the program shows with the longest texts it gives them: file names in captions
// and texts, a reason after a message. Each is shown whole in a dialog frame.
TEST_P(QtDialogs, MessageBoxesShowTheirWholeTextAndCaption) {
    // 282 characters without a space, so ordinary word wrapping finds no place to break the path.
    const std::string deep = "/home/tom/figures/" + std::string(120, 'x') + "/" + std::string(140, 'y') + ".KV";
    const struct {
        std::string text, caption;
    } cases[] = {
        {"Can't locate file.", "/home/tom/figures/doesnotexist.KV"},
        {"Can't load this file.", "Load Function/Palettes"},
        {"Okay to reset this figure?", "Continuous Decomposition"},
        {"File Exists, Replace?", deep},
        {"Problem with disk read/write.\n" + deep + ": No space left on device", "I/O Error: 40"},
        {"The picture does not belong to this figure file; it was loaded anyway.", "New Plot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        bool seen = false;
        // messageBox does not return until the box is closed, so the checks run from a timer
        // inside its event loop. The captured locals stay valid because the call is still on the
        // stack.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            settle();
            seen = true;
            expectDialogFrame(box);
            expectCaptionRoom(box);
            QString shown;
            for (QLabel* l : box->findChildren<QLabel*>()) {
                if (!l->isVisible()) continue;
                expectWholeText(l);
                EXPECT_TRUE(box->rect().contains(QRect(l->mapTo(box, QPoint(0, 0)), l->size())));
                // Zero-width spaces give a long path places to wrap. They are taken out here, as
                // the search for the original text would fail on them.
                shown += l->text().remove(QChar(0x200B));
            }
            EXPECT_TRUE(shown.contains(QString::fromStdString(c.text)));
            // A caption too long for any title bar is in the box itself.
            QFont bold = QApplication::font();
            bold.setBold(true);
            if (QFontMetrics(bold).horizontalAdvance(box->windowTitle()) > box->width())
                EXPECT_TRUE(shown.contains(QString::fromStdString(c.caption)));
            // Ends the box's event loop and lets messageBox return.
            box->accept();
        });
        messageBox(c.text.c_str(), c.caption.c_str(), kBoxOk, kIconWarning);
        // Without this, a box of another kind would skip the checks above unnoticed.
        EXPECT_TRUE(seen);
    }
}

// The editor's colour bars give every value of 0..255 its own pixel of travel, and the
// editor fits an 800x600 screen at the normal font and a 1600x1200 one (192 DPI) at the
// doubled font.
TEST_P(QtDialogs, PaletteEditorFitsTheScreenWithBarsOfOneValuePerPixel) {
    const int dlg = dialogCreate(PaletteBox, nullptr, 0);
    ASSERT_NE(dlg, 0);
    for (int id : {361, 362, 363}) dlgScrollSet(dlg, id, 0, 255, 128);
    settle();
    QDialog* d = shownDialog(PaletteBox.caption);
    ASSERT_NE(d, nullptr);
    const auto bars = d->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 3);
    for (QScrollBar* bar : bars) {
        EXPECT_EQ(bar->maximum() - bar->minimum(), 255);
        EXPECT_GE(barTravel(bar), 255);
    }
    EXPECT_LE(d->width(), 800 * GetParam());
    EXPECT_LE(d->height(), 600 * GetParam());
    dialogEnd(dlg, 0);
    settle();
}

TEST_P(QtDialogs, GroupBoxHoldsTheControlsInsideItsFrame) {
    const ControlDef controls[] = {
        {kCtlGroup, 10, "Mode", 4, 4, 120, 30, 0},
        {kCtlRadio, 11, "Copy", 10, 16, 50, 10, 0},
        {kCtlRadio, 12, "Spread", 66, 16, 50, 10, 0},
        {kCtlStatic, -1, "Name:", 4, 42, 30, 8, 0},
        {kCtlEdit, 13, "", 36, 40, 88, 12, 0},
        {kCtlDefButton, 1, "OK", 40, 58, 40, 14, 0},
    };
    // The group covers x 4..124 and y 4..34. Both radio buttons lie in it, at x 10..60 and 66..116
    // and y 16..26, while the remaining controls start at y 40 or lower and stay with the dialog.
    const DialogTemplate t = {"GroupBox", "Grouped", 128, 76, controls, 6};
    const int dlg = dialogCreate(t, nullptr, 0);
    settle();
    QDialog* d = shownDialog("Grouped");
    ASSERT_NE(d, nullptr);
    const std::vector<QWidget*> top = controlsOf(d);
    ASSERT_EQ(top.size(), 4u);  // the radio buttons went into the group box
    const QRect group = inDialog(top[0], d);
    std::vector<QRect> radios;
    for (QObject* o : top[0]->children())
        if (auto* w = qobject_cast<QWidget*>(o)) radios.push_back(inDialog(w, d));
    ASSERT_EQ(radios.size(), 2u);
    for (const QRect& r : radios) EXPECT_TRUE(group.contains(r));
    EXPECT_LT(radios[0].right(), radios[1].left());
    for (size_t i = 1; i < top.size(); ++i) EXPECT_FALSE(group.intersects(inDialog(top[i], d)));
    // Ids must reach controls inside the group as well, though these are no direct children of the
    // dialog.
    dlgSetCheck(dlg, 12, true);
    EXPECT_TRUE(dlgGetCheck(dlg, 12));
    dialogEnd(dlg, 0);
    settle();
}

TEST_P(QtDialogs, RedrawRequestsOfTheWindowReachTheProcedureButItsOwnTextsDoNot) {
    auto paints = [] {
        int n = 0;
        for (const Message& m : g_seen) n += m.kind == kMsgDlgPaint;
        return n;
    };
    const int dlg = dialogCreate(NewFunctionBox, record, 0);
    settle();
    QDialog* d = shownDialog(NewFunctionBox.caption);
    ASSERT_NE(d, nullptr);
    EXPECT_GE(paints(), 1) << "no paint message on showing";

    g_seen.clear();
    dlgSetText(dlg, kIdMessageLine, "Re-enter C: -10000.0 <= C <= 10000.0");
    dlgSetText(dlg, kIdReadZLimit, "150");
    settle();
    EXPECT_EQ(paints(), 0) << "the program's own texts sent a paint message";

    d->hide();
    settle();
    d->show();
    settle();
    EXPECT_GE(paints(), 1) << "no paint message on showing again";
    dialogEnd(dlg, 0);
    settle();
}

const ControlDef kComboOnly[] = {{kCtlCombo, 7, "", 4, 4, 60, 60, kCtlEditable}};
const DialogTemplate kComboBox = {"ComboBox", "Choose", 70, 70, kComboOnly, 1};

// An open list shows its longest entry whole, however narrow the box.
TEST_P(QtDialogs, OpenListShowsItsLongestEntryWhole) {
    const char* longest = "p8; (x^2-y^2-1,2xy) when x<0 else (x^2-y^2-1+jx,2xy+kx)";
    const int dlg = dialogCreate(kComboBox, record, 0);
    settle();
    // Entries arrive after the dialog is already laid out, so the list's width has to follow later
    // additions. The longest stands in the middle, where measuring just the first or last entry
    // would miss it.
    for (const char* entry : {"p0; z^2+c", longest, "p9; fn1(z)-fn2(z)*c"}) dlgComboAdd(dlg, 7, entry);
    QDialog* d = shownDialog(kComboBox.caption);
    ASSERT_NE(d, nullptr);
    auto* combo = d->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    settle();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    EXPECT_GT(list->width(), combo->width());
    // The viewport is measured, not the list, because a frame and a vertical scroll bar take their
    // width from the list.
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
    // Checks the hint used above: if it were narrower than the bare text, a viewport that matches
    // it could still cut the entry.
    EXPECT_GT(list->sizeHintForColumn(0), QFontMetrics(list->font()).horizontalAdvance(longest));
    combo->hidePopup();
    dialogEnd(dlg, 0);
    settle();
}

// The same tests run with the normal font and with twice its size; the names appear in the test
// output in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Fonts, QtDialogs, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 1 ? std::string("NormalFont") : std::string("DoubleFont");
                         });

}  // namespace
