// The real program under a private X server: it plots the start-up figure, cycles colours on
// a key, takes menu commands from the keyboard and exits with Ctrl+X. Its view is compared
// pixel for pixel with the same figure plotted here on the headless backend.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "figure/figure.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "resources/dialogs.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"
#include "xsession.h"

namespace fs = std::filesystem;
using xsession::readPicture;
using xsession::Rgb;
using xsession::waitFor;
using namespace std::chrono_literals;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The colours the headless view shows for the working picture.
Rgb headlessView() {
    Rgb r;
    r.width = picwidth;
    r.height = picheight;
    for (int y = 0; y < picheight; ++y)
        for (int x = 0; x < picwidth; ++x) {
            PalEntry c = headlessColour(x, y);
            r.bytes.insert(r.bytes.end(), {c.r, c.g, c.b});
        }
    return r;
}

// Pixels of the expected picture that the view shows otherwise.
long differences(const Rgb& view, const Rgb& expected) {
    if (view.width < expected.width || view.height < expected.height) return -1;
    long n = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!std::equal(expected.at(x, y), expected.at(x, y) + 3, view.at(x, y))) ++n;
    return n;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xsession::toolsPresent()) XSESSION_UNAVAILABLE("Xvfb, xdotool or ImageMagick is not installed");
        char tmpl[] = "/tmp/korvo-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cwd_ = fs::current_path();
        for (const char* sub : {"config", "state", "runtime"}) fs::create_directories(dir_ / sub);
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        if (!x_.startServer((dir_ / "xvfb.log").string())) XSESSION_UNAVAILABLE(x_.failure);
        // The same start on the headless backend, in this process, begins from a fresh state.
        resetShellState();
        resetFileState();
        resetSurfaceState();
        resetPaletteState();
        resetFigureState();
    }

    void TearDown() override {
        if (headless().created) destroyMainWindow();
        resetShellState();
        xsession::Session::stop(x_.program);
        xsession::Session::stop(x_.server);
        if (!cwd_.empty()) fs::current_path(cwd_);  // out of the folder before it goes
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Exit status of the program within the time limit, -1 when it keeps running.
    int waitExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(x_.program, &status, WNOHANG) == x_.program) {
                x_.program = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

    // Keys as typed, with time for menus to open between them (a loaded machine is slow).
    void keys(const std::string& sequence) {
        std::system(("xdotool key --delay 250 " + sequence).c_str());
        std::this_thread::sleep_for(500ms);
    }

    std::string windowShot() {
        const std::string shot = (dir_ / "shot.png").string();
        std::system(("import -window root '" + shot + "' 2>/dev/null").c_str());
        return shot;
    }

    std::string dump() const { return (dir_ / "view.png").string(); }

    bool startAndWaitForFirstPlot(const std::string& figure = "") {
        return x_.startAndWaitForFirstPlot(KORVO_PROGRAM, dir_.string(), dump(), figure);
    }

    fs::path dir_;
    fs::path cwd_;
    xsession::Session x_;
};

}  // namespace

TEST_F(EndToEnd, PlotsCyclesTakesMenuCommandsAndExits) {
    ASSERT_TRUE(startAndWaitForFirstPlot()) << "the first plot was not shown";

    // The same start on the headless backend gives the expected picture.
    headlessReset();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(shellStart("", kShowNormal), 1);
    Rgb first = readPicture(dump());
    ASSERT_GT(first.width, 0);
    EXPECT_EQ(differences(first, headlessView()), 0);
#ifdef KORVO_RENDER
    // The headless renderer's picture of the start-up figure, in the same colours.
    const std::string rendered = (dir_ / "render.bmp").string();
    ASSERT_EQ(std::system((std::string(KORVO_RENDER) + " -o '" + rendered + "'").c_str()), 0);
    EXPECT_EQ(differences(first, readPicture(rendered)), 0);
#endif

    const std::string window = run("xdotool search --sync --onlyvisible --name '^Korvo32$' | head -1");
    ASSERT_FALSE(window.empty());
    std::system(("xdotool windowfocus --sync " + window).c_str());

    // A cycling key changes the colours on the screen, not the picture.
    Rgb before = readPicture(windowShot());
    keys("Left");
    Rgb after = readPicture(windowShot());
    ASSERT_GT(after.width, 0);
    EXPECT_NE(before.bytes, after.bytes);
    postMessage({kMainWindow, kMsgKeyDown, kKeyLeft, 0});
    headlessDrain();

    // Show Picture covers the screen with the picture, menu bar included; a cycling key
    // keeps it open and Escape closes it.
    auto topLeftIsPicture = [&](const Rgb& screen) {
        const Rgb expected = headlessView();
        return screen.width > 0 && std::equal(screen.at(2, 2), screen.at(2, 2) + 3, expected.at(2, 2));
    };
    EXPECT_FALSE(topLeftIsPicture(after));  // the menu bar
    keys("alt+p p");
    EXPECT_TRUE(topLeftIsPicture(readPicture(windowShot())));
    keys("Right");
    postMessage({kPictureWindow, kMsgKeyDown, kKeyRight, 0});
    headlessDrain();
    EXPECT_TRUE(topLeftIsPicture(readPicture(windowShot())));
    keys("Escape");
    EXPECT_FALSE(topLeftIsPicture(readPicture(windowShot())));
    std::system(("xdotool windowfocus --sync " + window).c_str());

    // Type > Julia, then Project > New Plot, from the keyboard.
    fs::remove(dump());
    keys("alt+t j");
    keys("alt+p n");
    ASSERT_TRUE(waitFor(dump(), 60s)) << "New Plot did not plot";
    postMessage({kMainWindow, kMsgCommand, kCmdJulia, 0});
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    headlessDrain();
    EXPECT_EQ(fig.julia, 11);
    Rgb julia = readPicture(dump());
    EXPECT_EQ(differences(julia, headlessView()), 0);
    EXPECT_NE(julia.bytes, first.bytes);

    // Ctrl+X ends the program; the settings are written on the way out.
    keys("ctrl+x");
    EXPECT_EQ(waitExit(20s), 0);
    EXPECT_TRUE(fs::exists(dir_ / "config" / "korvo" / "korvo.ini"));
    destroyMainWindow();
    headlessDrain();
}

// A file manager passes the figure's path as one argument: blanks and 300 characters included,
// the program shows that figure's picture, not the start-up figure.
TEST_F(EndToEnd, OpensAFigureWhosePathHasBlanksAndThreeHundredCharacters) {
    const fs::path folder = dir_ / "my figs" / std::string(150, 'x');
    const std::string figure =
        (folder / (std::string(300 - folder.string().size() - 10, 'y') + " julia.kv")).string();
    ASSERT_EQ(figure.size(), 300u);
    fs::create_directories(folder);
    headlessReset();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(shellStart("", kShowNormal), 1);
    const Rgb startup = headlessView();
    postMessage({kMainWindow, kMsgCommand, 111, 0});  // Type > Julia
    postMessage({kMainWindow, kMsgCommand, 100, 0});  // New Plot
    headlessDrain();
    ASSERT_EQ(saveParameterFile(figure.c_str(), FileOptions{}), 1);
    const Rgb julia = headlessView();
    ASSERT_NE(julia.bytes, startup.bytes);
    destroyMainWindow();
    headlessDrain();

    ASSERT_TRUE(startAndWaitForFirstPlot(figure)) << "the figure was not shown";
    const Rgb shown = readPicture(dump());
    ASSERT_GT(shown.width, 0);
    EXPECT_EQ(differences(shown, julia), 0);
    EXPECT_EQ(run("xdotool search --sync --onlyvisible --name '^Korvo32$' | head -1").empty(), false);
}

// A figure saved with a GIF picture, opened as a double-click opens it (korvo FILE): its own
// picture is shown, with no message and no start-up figure.
TEST_F(EndToEnd, OpensAFigureSavedWithAGifPictureFromTheCommandLine) {
    const std::string figure = (dir_ / "seahorse.kv").string();
    headlessReset();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(shellStart("", kShowNormal), 1);
    const Rgb startup = headlessView();
    postMessage({kMainWindow, kMsgCommand, kCmdJulia, 0});
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    headlessDrain();
    FileOptions gif;
    gif.gif = 1;
    ASSERT_EQ(saveParameterFile(figure.c_str(), gif), 1);
    ASSERT_FALSE(fs::exists(dir_ / "seahorse.bmp"));
    const Rgb julia = headlessView();
    ASSERT_NE(julia.bytes, startup.bytes);
    destroyMainWindow();
    headlessDrain();

    ASSERT_TRUE(startAndWaitForFirstPlot(figure)) << "the figure was not shown";
    const Rgb shown = readPicture(dump());
    ASSERT_GT(shown.width, 0);
    EXPECT_EQ(differences(shown, julia), 0);
    EXPECT_FALSE(run("xdotool search --sync --onlyvisible --name '^Korvo32$' | head -1").empty());
    EXPECT_TRUE(run("xdotool search --onlyvisible --name 'seahorse|I/O Error'").empty()) << "a message box was shown";
}

TEST_F(EndToEnd, ParametersDialogChangesIterationsAndPlotsAgain) {
    ASSERT_TRUE(startAndWaitForFirstPlot()) << "the first plot was not shown";
    const Rgb first = readPicture(dump());
    const std::string window = run("xdotool search --sync --onlyvisible --name '^Korvo32$' | head -1");
    ASSERT_FALSE(window.empty());
    std::system(("xdotool windowfocus --sync " + window).c_str());

    // Edit > Parameters, then five clicks into the Iterations bar's trough right of its thumb
    // (each a page of 4), then Okay with Enter.
    fs::remove(dump());
    keys("alt+e p");
    const std::string dialog = run("xdotool search --sync --onlyvisible --name '^Parameters$' | head -1");
    ASSERT_FALSE(dialog.empty()) << "no Parameters dialog";
    int x = 0, y = 0, w = 0, h = 0;
    const std::string geometry = run("xdotool getwindowgeometry --shell " + dialog);
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const size_t at = geometry.find(key);
        ASSERT_NE(at, std::string::npos) << geometry;
        const int v = std::atoi(geometry.c_str() + at + std::strlen(key));
        (key[0] == 'X' ? x : key[0] == 'Y' ? y : key[0] == 'W' ? w : h) = v;
    }
    // The Iterations bar ends just left of the read-out column, on the row between the second
    // and the third of the yellow read-out boxes (Sector and Z Limit).
    std::this_thread::sleep_for(500ms);
    const std::string shot = (dir_ / "dialog.png").string();
    std::system(("import -window " + dialog + " '" + shot + "'").c_str());
    const Rgb picture = readPicture(shot);
    struct Box { int top, bottom, left; };
    std::vector<Box> boxes;
    for (int row = 0; row < picture.height; ++row) {
        int left = -1;
        for (int col = 0; col < picture.width && left < 0; ++col) {
            const uint8_t* p = picture.at(col, row);
            if (p[0] == 255 && p[1] == 255 && p[2] == 0) left = col;
        }
        if (left < 0) continue;
        if (!boxes.empty() && boxes.back().bottom == row - 1) {
            boxes.back().bottom = row;
            boxes.back().left = std::min(boxes.back().left, left);
        } else {
            boxes.push_back({row, row, left});
        }
    }
    ASSERT_EQ(boxes.size(), 3u) << "the read-out boxes of the Parameters dialog";
    const int barX = x + boxes[2].left - 40, barY = y + (boxes[1].bottom + boxes[2].top) / 2;
    std::system(("xdotool windowfocus --sync " + dialog).c_str());
    for (int i = 0; i < 5; ++i) {
        std::system(("xdotool mousemove " + std::to_string(barX) + " " + std::to_string(barY) + " click 1").c_str());
        std::this_thread::sleep_for(200ms);
    }
    keys("Return");
    ASSERT_TRUE(waitFor(dump(), 60s)) << "Okay did not plot";

    // The same steps on the headless backend.
    headlessReset();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(shellStart("", kShowNormal), 1);
    const int iterations = fig.iterations;
    headless().dialogScript = [](int dlg) {
        for (int i = 0; i < 5; ++i) sendMessage({dlg, kMsgDlgScroll, kIdIterationsBar, kScrollPageDown});
        headlessClick(dlg, kIdOkay);
    };
    postMessage({kMainWindow, kMsgCommand, kCmdParameters, 0});
    headlessDrain();
    headless().dialogScript = nullptr;
    EXPECT_EQ(fig.iterations, iterations + 20);
    const Rgb plotted = readPicture(dump());
    ASSERT_GT(plotted.width, 0);
    EXPECT_EQ(differences(plotted, headlessView()), 0);
    EXPECT_NE(plotted.bytes, first.bytes);

    keys("ctrl+x");
    EXPECT_EQ(waitExit(20s), 0);
    destroyMainWindow();
    headlessDrain();
}

// Help shows in the program's own window; Load takes a name typed without its extension and
// finds the figure file itself; after the chooser the main window has the keyboard again.
TEST_F(EndToEnd, HelpWindowAndLoadingANameTypedWithoutExtension) {
    // The start-up figure saved under another name, beside the program.
    headlessReset();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(shellStart("", kShowNormal), 1);
    ASSERT_EQ(saveParameterFile((dir_ / "howl.KV").c_str(), FileOptions{}), 1);
    destroyMainWindow();
    headlessDrain();

    ASSERT_TRUE(startAndWaitForFirstPlot()) << "the first plot was not shown";
    auto find = [&](const std::string& name) {
        return run("timeout 20 xdotool search --sync --onlyvisible --name '" + name + "' | head -1");
    };
    const std::string window = find("^Korvo32$");
    ASSERT_FALSE(window.empty());
    std::system(("xdotool windowfocus --sync " + window).c_str());

    keys("shift+F1");
    const std::string help = find("^Korvo: Help contents$");
    ASSERT_FALSE(help.empty()) << "no help window";
    std::system(("xdotool windowfocus --sync " + help).c_str());
    keys("Escape");
    EXPECT_TRUE(run("xdotool search --onlyvisible --name '^Korvo: Help contents$'").empty());

    std::system(("xdotool windowfocus --sync " + window).c_str());
    keys("shift+F2");
    const std::string chooser = find("^Load Function/Palettes$");
    ASSERT_FALSE(chooser.empty()) << "no Load chooser";
    std::system(("xdotool windowfocus --sync " + chooser).c_str());
    std::system("xdotool type --delay 50 howl");
    keys("Return");
    EXPECT_FALSE(find("howl\\.KV").empty()) << "the typed name was not loaded";
    EXPECT_EQ(run("xdotool getwindowfocus"), window);

    std::system("xdotool mousemove 0 0");
    keys("ctrl+x");
    EXPECT_EQ(waitExit(20s), 0);
    destroyMainWindow();
    headlessDrain();
}
