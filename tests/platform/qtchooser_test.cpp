// The Qt backend's file choosers and help window on Qt's offscreen platform: a start pattern
// and a typed pattern filter the list, a typed name is returned whether or not a file has
// it, and help pages are shown in the program's own window with working links.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The names the chooser's list shows, once its folder has been read.
std::vector<std::string> listed(QFileDialog* fd) {
    auto* view = fd->findChild<QListView*>("listView");
    if (!view) return {};
    std::vector<std::string> names;
    for (int tries = 0; tries < 200; ++tries) {
        settle(1);
        names.clear();
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            names.push_back(model->index(r, 0, root).data().toString().toStdString());
        if (!names.empty() && tries > 20) break;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Types into the name box and presses Open, as a user does.
void typeAndOpen(QFileDialog* fd, const char* text) {
    auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
    auto* buttons = fd->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(edit && buttons);
    edit->setText(text);
    settle();
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    if (!open) open = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(open, nullptr);
    open->click();
    settle();
}

void chooseKind(QFileDialog* fd, int index) {
    auto* combo = fd->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    settle();
}

// Runs a chooser while `user` acts on it; a chooser still open after that is cancelled and
// a box it raises is closed, so a chooser that refuses the user's answer does not hang.
int runChooser(bool save, const FileFilter* filters, int n, int& index, std::string& path,
               const std::function<void(QFileDialog*)>& user) {
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    boxes.start(100);
    QTimer::singleShot(0, [&] {
        QPointer<QFileDialog> fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fd) return;
        // A dialog frame: neither minimise nor maximise.
        EXPECT_FALSE(fd->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        user(fd);
        if (fd && fd->isVisible()) fd->reject();
    });
    return save ? fileChooseSave("Save", filters, n, index, path) : fileChooseOpen("Load", filters, n, index, path);
}

const FileFilter kShortList[] = {
    {"BMP files only(*.bmp)", "*.bmp"}, {"GIF files only(*.gif)", "*.gif"},
    {"BMP Palette files(*.bmp)", "*.bmp"}, {"KV files only(*.kv)", "*.kv"},
    {"TEMPLATE(*.kv)", "*.kv"}, {"PALETTES (*.pl)", "*.pl"},
};
const FileFilter kLongList[] = {
    {"BMP files + KV files(*.bmp, *.kv)", "*.bmp; *.kv"},
    {"GIF files + KV files(*.gif, *.kv)", "*.gif; *.kv"},
};

class QtChooser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qtchooser_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(platformStart(argc, argv), 1);
    }
    static void TearDownTestSuite() { platformEnd(); }

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("korvo-chooser-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        for (const char* f : {"a.bmp", "b.kv", "c.gif", "notes"}) std::ofstream(dir_ / f) << "x";
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    fs::path dir_, previous_;
};

TEST_F(QtChooser, StartPatternListsEveryFileUntilAnotherKindIsChosen) {
    std::vector<std::string> atStart, kvOnly;
    std::string nameBox, nameSelected;
    int index = 0;
    std::string path = "*.*";
    const int chosen = runChooser(false, kShortList, 6, index, path, [&](QFileDialog* fd) {
        // The name box shows the pattern, selected, so typing replaces it.
        auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        nameBox = edit->text().toStdString();
        nameSelected = edit->selectedText().toStdString();
        fd->setDirectory(QString::fromStdString(dir_.string()));
        atStart = listed(fd);
        chooseKind(fd, 3);
        kvOnly = listed(fd);
        typeAndOpen(fd, "b.kv");
    });
    EXPECT_EQ(nameBox, "*.*");
    EXPECT_EQ(nameSelected, "*.*");
    EXPECT_EQ(atStart, (std::vector<std::string>{"a.bmp", "b.kv", "c.gif", "notes"}));
    EXPECT_EQ(kvOnly, (std::vector<std::string>{"b.kv"}));
    ASSERT_EQ(chosen, 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(fs::path(path), dir_ / "b.kv");
}

TEST_F(QtChooser, TypedNamesAndPatterns) {
    struct Case {
        bool save;
        const char* start;
        std::vector<std::string> typed;  // the last one is the answer, the others patterns
        std::vector<std::string> shown;  // what the list shows after the patterns
        const char* returned;            // file name returned, nullptr for no answer
    } cases[] = {
        // A name without extension that no file has is still the answer.
        {false, "*.bmp; *.kv", {"howl"}, {"a.bmp", "b.kv"}, "howl"},
        // A typed pattern filters the list and the chooser stays open.
        {false, "*.bmp; *.kv", {"*.gif", "c.gif"}, {"c.gif"}, "c.gif"},
        {false, "*.bmp; *.kv", {"*.gif; *.kv", "c"}, {"b.kv", "c.gif"}, "c"},
        // Saving under a new name.
        {true, "", {"fresh"}, {"a.bmp", "b.kv"}, "fresh"},
    };
    for (const Case& c : cases) {
        int index = 0;
        std::string path = c.start;
        std::vector<std::string> shown;
        const int chosen = runChooser(c.save, kLongList, 2, index, path, [&](QFileDialog* fd) {
            fd->setDirectory(QString::fromStdString(dir_.string()));
            for (size_t i = 0; i + 1 < c.typed.size(); ++i) typeAndOpen(fd, c.typed[i].c_str());
            shown = listed(fd);
            typeAndOpen(fd, c.typed.back().c_str());
        });
        EXPECT_EQ(shown, c.shown) << c.typed.back();
        ASSERT_EQ(chosen, c.returned ? 1 : 0) << c.typed.back();
        EXPECT_EQ(fs::path(path), dir_ / c.returned);
        EXPECT_EQ(index, 0);
    }
}

// ---- Help window ------------------------------------------------------------------------
class QtHelp : public QtChooser {
protected:
    void SetUp() override {
        QtChooser::SetUp();
        std::ofstream(dir_ / "index.html")
            << "<html><head><title>Contents</title></head><body><p><a href=\"topic5.html\">Five</a></p></body></html>";
        std::ofstream(dir_ / "topic5.html")
            << "<html><head><title>Five</title></head><body><p><a href=\"index.html\">Contents</a></p></body></html>";
    }
    static QWidget* help() {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "help") return w;
        return nullptr;
    }
    static void press(QWidget* w, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
        settle();
    }
    static void click(const char* button) {
        auto* b = help()->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
        settle();
    }
    static std::string title() { return help()->windowTitle().toStdString(); }
};

TEST_F(QtHelp, PagesShowInTheProgramsOwnWindowWithWorkingLinks) {
    const std::string dir = dir_.string();
    ASSERT_EQ(helpShow(dir.c_str(), 0), 1);
    settle();
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(title(), "Contents");

    // The keyboard follows the page's link.
    auto* browser = help()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    browser->setFocus();
    press(browser, Qt::Key_Tab);
    press(browser, Qt::Key_Return);
    EXPECT_EQ(title(), "Five");
    click("back");
    EXPECT_EQ(title(), "Contents");
    click("forward");
    EXPECT_EQ(title(), "Five");
    click("contents");
    EXPECT_EQ(title(), "Contents");

    // A topic without a page is refused and the window keeps its page; a topic is shown in
    // the same window.
    EXPECT_EQ(helpShow(dir.c_str(), 7), 0);
    EXPECT_EQ(title(), "Contents");
    ASSERT_EQ(helpShow(dir.c_str(), 5), 1);
    EXPECT_EQ(title(), "Five");
    press(help(), Qt::Key_Escape);
    EXPECT_FALSE(help()->isVisible());
}

const ControlDef kOkOnly[] = {{kCtlDefButton, 1, "OK", 10, 10, 40, 14, 0}};
const DialogTemplate kOkBox = {"OkBox", "Ask", 60, 34, kOkOnly, 1};

QWidget* g_helpOwner = nullptr;
QWidget* g_modal = nullptr;
std::string g_helpDir;

long askForHelp(const Message& m) {
    if (m.kind == kMsgInitDialog) {
        const int dlg = m.window;
        QTimer::singleShot(0, [dlg] {
            g_modal = QApplication::activeModalWidget();
            helpShow(g_helpDir.c_str(), 5);
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == "help") g_helpOwner = w->parentWidget();
            dialogEnd(dlg, 1);
        });
    }
    return 0;
}

// Help asked for from a modal dialog belongs to the dialog (so it takes input while the
// dialog is open) and stays open when the dialog closes.
TEST_F(QtHelp, HelpFromAModalDialogOutlivesTheDialog) {
    g_helpDir = dir_.string();
    ASSERT_EQ(dialogRun(kOkBox, askForHelp, 0), 1);
    settle();
    ASSERT_NE(g_modal, nullptr);
    EXPECT_EQ(g_helpOwner, g_modal);
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(help()->parentWidget(), nullptr);  // no main window in this test
    EXPECT_EQ(title(), "Five");
}

}  // namespace
