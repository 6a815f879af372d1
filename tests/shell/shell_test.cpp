// Start-up, commands, menu state, keys and window messages driven on the headless backend.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "figure/fpsig.h"
#include "resources/strings.h"
#include "shell/state.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

// Kept at namespace scope because a hook is a plain function pointer and has no object to count
// in. A test that counts sets it to 0 before the first call it cares about.
int undoWrites = 0;
// Stands in for writeUndoFile and writes nothing. It returns the new count, so its result is 1 on
// the first call after a reset and not 0.
int countUndo() { return ++undoWrites; }

// The answer is handed back to the shell by saveChangesQuestion: in the exit test 0 keeps the
// program running and 1 lets it close. Both values carry over from test to test, so a test sets
// them itself.
int questionAnswer = 1, questionsAsked = 0;
int scriptedQuestion() {
    ++questionsAsked;
    return questionAnswer;
}

// Replaces a hook for one test and puts the old one back.
template <typename F>
struct HookSwap {
    // A reference to the hook variable itself, not a copy, so the assignments in the constructor
    // and destructor reach the shell. The hook has to outlive this object.
    F& slot;
    F old;
    // The old hook is copied in the initialiser list, before the body overwrites the slot. Through
    // the destructor it also comes back when a failed ASSERT leaves the test early.
    HookSwap(F& s, F f) : slot(s), old(s) { slot = f; }
    ~HookSwap() { slot = old; }
};

// Returns a copy, so a test can keep one picture and compare it after later plots have overwritten
// picbits. The width is widened to size_t first, so that the product is not worked out in int.
std::vector<uint8_t> picture() { return {picbits, picbits + static_cast<size_t>(picwidth) * picheight}; }

// A plot long enough that the messages queued behind its command arrive while it runs,
// however many threads share the work.
void slowPlot() { fig.iterations = 3000; }

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------

TEST_F(ShellTest, StartPlotsTheDefaultFigure) {
    start();
    EXPECT_EQ(headless().caption, "Korvo32");
    EXPECT_EQ(headless().showState, kShowMaximized);
    EXPECT_EQ(plotname, "New Plot");
    EXPECT_EQ(picwidth, 1024);
    EXPECT_TRUE(checked(kCmdSize1024));
    EXPECT_FALSE(checked(kCmdSize800));
    EXPECT_TRUE(headless().attached);
    EXPECT_TRUE(greyed(kCmdContinue));
    EXPECT_EQ(headless().status, "<Shift-F1> Help, <Shift-F2> Load Function, <Ctrl-X> Exit");
    // The default region holds both the set (colour 0) and its outside.
    int inside = 0, outside = 0;
    // Samples every 16th column of the middle row, 64 points at a width of 1024. The conditional
    // yields the counter itself, so the increment lands on one of the two; pixel value 10 counts
    // as inside.
    for (int x = 0; x < picwidth; x += 16) (headlessPixel(x, picheight / 2) == 10 ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    // The upper corners are compared with each other, so the check does not depend on which colour
    // the outside gets.
    EXPECT_EQ(headlessPixel(0, 0), headlessPixel(picwidth - 1, 0));
}

// With no height for the status line shellStart gives up and returns 0, and no main window is left
// behind. It is called directly here so that its result can be checked.
TEST_F(ShellTest, StartFailsWithoutStatusLine) {
    headless().statusHeight = 0;
    EXPECT_EQ(shellStart("", kShowNormal), 0);
    EXPECT_FALSE(headless().created);
}

TEST_F(ShellTest, HelpPathBesideTheProgramOrInstalled) {
    // When neither help folder exists, the answer is still the path beside the program: the
    // program's name is replaced by "help".
    EXPECT_EQ(buildHelpPath("/opt/korvo/bin/korvo"), "/opt/korvo/bin/help");
    // A folder of any length is kept whole.
    const std::string deep = "/" + std::string(300, 'd') + "/korvo";
    EXPECT_EQ(buildHelpPath(deep), "/" + std::string(300, 'd') + "/help");

    // An installed program finds the pages in the share folder beside its bin folder.
    const std::string prefix = dir_ + "/" + std::string(150, 'p');
    fs::create_directories(fs::path(prefix) / "share" / "korvo" / "help");
    fs::create_directories(fs::path(prefix) / "bin");
    // The share folder exists and bin/help does not, so the installed path is chosen. It is
    // returned with its ".." in place, and the comparison is on that exact text.
    EXPECT_EQ(buildHelpPath(prefix + "/bin/korvo"), prefix + "/bin/../share/korvo/help");
    // Once both folders exist, the one beside the program wins over the share folder.
    fs::create_directories(fs::path(prefix) / "bin" / "help");
    EXPECT_EQ(buildHelpPath(prefix + "/bin/korvo"), prefix + "/bin/help");
}

TEST_F(ShellTest, StartOpensTheCommandLineFileThenTitleFigure) {
    start();
    command(kCmdSize640);
    // Capital S is the quick save. It writes the data file and a .bmp beside it, which the rest of
    // this test uses as its sample figure.
    postMessage({kMainWindow, kMsgChar, 'S', 0});
    headlessDrain();
    const std::string quick = housekeepingPath(kTempPlotFile);
    ASSERT_TRUE(fs::exists(quick));
    // Copied before the window is destroyed, because the later runs are compared with this
    // picture.
    const std::vector<uint8_t> plotted = picture();
    destroyMainWindow();
    headlessDrain();

    // The start file is taken whole: blanks and a length of 300 characters included. The
    // caption stays the program's.
    const std::string deep(150, 'x');
    // The y's fill the path up to 300 characters: 18 is "/my figs/" plus "/julia.kv" (9 each) and
    // 151 is the x folder plus its slash. With a dir_ of 31 characters that gives 100 y's. The
    // subtraction is unsigned, so dir_ may have at most 131 characters. Two folders keep each name
    // below the 255 bytes that common file systems allow.
    const std::string folder = dir_ + "/my figs/" + deep + "/" + std::string(300 - dir_.size() - 18 - 151, 'y');
    const std::string saved = folder + "/julia.kv";
    ASSERT_EQ(saved.size(), 300u);
    fs::create_directories(folder);
    fs::copy_file(quick, saved);
    // A saved figure is a pair of files with the same stem, so the .bmp has to move along with the
    // .kv.
    fs::copy_file(fs::path(quick).replace_extension(".bmp"), fs::path(saved).replace_extension(".bmp"));
    headlessReset();
    start(saved.c_str());
    EXPECT_EQ(picwidth, 640);
    EXPECT_EQ(picture(), plotted);
    EXPECT_EQ(headless().caption, "Korvo32");
    // The drawing window's menu item does take the file's full name, although the main caption
    // stays as it was.
    EXPECT_EQ(headless().menu[kCmdWindow1].label, "&1: " + saved);
    EXPECT_EQ(changed, 0);
    destroyMainWindow();
    headlessDrain();

    // Without a command line the settings' last file opens, and names the window.
    headlessReset();
    start();
    // The name goes into slot 0 of the recent files, survives the end of this run and is what the
    // next start opens when it is given no file.
    pushRecent(saved.c_str());
    destroyMainWindow();
    headlessDrain();
    headlessReset();
    start();
    EXPECT_EQ(picture(), plotted);
    EXPECT_EQ(headless().caption, saved);
    EXPECT_EQ(plotname, saved);
    destroyMainWindow();
    headlessDrain();

    // A start file that does not open falls back to title.kv in the current folder.
    fs::copy_file(saved, fs::path(dir_) / "title.kv");
    fs::copy_file(fs::path(saved).replace_extension(".bmp"), fs::path(dir_) / "title.bmp");
    // The user is told why the named file did not open.
    headlessReset();
    start("missing.kv");
    EXPECT_EQ(picture(), plotted);
    EXPECT_EQ(headless().caption, "Korvo32");
    ASSERT_EQ(headless().boxes.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with". What follows the first sentence is left open.
    EXPECT_EQ(headless().boxes[0].text.rfind("Can't locate file.", 0), 0u);
    EXPECT_NE(headless().boxes[0].caption.find("missing.kv"), std::string::npos);
}

TEST_F(ShellTest, StartLoadsTitlePalette) {
    start();
    // A copy, not a reference, since the next key changes the palette in place.
    const PalEntry fresh = headless().palette[20];
    postMessage({kMainWindow, kMsgKeyDown, kKeyLeft, 0});
    headlessDrain();
    const PalEntry cycled = headless().palette[20];
    // Stops the test if the key changed nothing: the equal palettes expected further down would
    // then prove nothing.
    ASSERT_NE(std::memcmp(&fresh, &cycled, sizeof fresh), 0);
    // The name matters: title.pl in the current folder is the palette that the next start picks up
    // unasked.
    ASSERT_EQ(savePaletteFile((fs::path(dir_) / "title.pl").c_str()), 1);
    destroyMainWindow();
    headlessDrain();
    headlessReset();
    start();
    EXPECT_EQ(std::memcmp(&cycled, &headless().palette[20], sizeof cycled), 0);
    destroyMainWindow();
    headlessDrain();

    // A palette file given to open colours the default figure, whatever title.kv holds.
    fs::rename(fs::path(dir_) / "title.pl", fs::path(dir_) / "cycled.PL");
    headlessReset();
    start();
    // Shows that the cycled colours are gone after the rename, so their return below can come only
    // from the file given to start.
    ASSERT_NE(std::memcmp(&cycled, &headless().palette[20], sizeof cycled), 0);
    destroyMainWindow();
    headlessDrain();
    headlessReset();
    start((dir_ + "/cycled.PL").c_str());
    EXPECT_EQ(std::memcmp(&cycled, &headless().palette[20], sizeof cycled), 0);
    // The streamed text is evaluated only when the assertion fails, so boxes[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(headless().boxes.empty()) << headless().boxes[0].text << " | " << headless().boxes[0].caption;
    EXPECT_EQ(fig.iterations, 100);  // the default figure
}

// ---- Menu state -------------------------------------------------------------------------------

TEST_F(ShellTest, CommandsSetTheirMarks) {
    start();
    // Without a settings file Warn and Alert start off.
    EXPECT_FALSE(checked(kCmdWarn));
    EXPECT_FALSE(checked(kCmdAlert));
    // After the command, each item in "on" must be checked and each in "off" unchecked; other
    // items are not looked at. The steps share one window and build on each other, so their order
    // counts. The first kCmdSymXY sets its mark and the second clears it, while the first
    // kCmdSolidGuessing clears a mark that was already on after start.
    struct Step {
        int command;
        std::vector<int> on, off;
    } steps[] = {
        {kCmdJulia, {kCmdJulia}, {kCmdMandelbrot0, kCmdMandelbrotP, kCmdJuliaTower}},
        {kCmdMandelbrotP, {kCmdMandelbrotP}, {kCmdJulia}},
        {kCmdJuliaTower, {kCmdJuliaTower}, {kCmdMandelbrotP}},
        {kCmdMandelbrot0, {kCmdMandelbrot0}, {kCmdJuliaTower}},
        {kCmdMapSum, {kCmdMapSum}, {kCmdMapAbs}},
        {kCmdMapAbsSum, {kCmdMapAbsSum}, {kCmdMapSum}},
        {kCmdMapAbs, {kCmdMapAbs}, {kCmdMapAbsSum}},
        {kCmdLogMap, {kCmdLogMap}, {kCmdSmallLog, kCmdIndexedLog}},
        {kCmdIndexedLog, {kCmdIndexedLog}, {kCmdLogMap}},
        {kCmdLevelOff, {}, {kCmdLogMap, kCmdSmallLog, kCmdIndexedLog}},
        {kCmdSymHorizontal, {kCmdSymHorizontal}, {kCmdSymVertical, kCmdSymXY}},
        {kCmdSymXY, {kCmdSymXY}, {kCmdSymHorizontal}},
        {kCmdSymXY, {}, {kCmdSymHorizontal, kCmdSymVertical, kCmdSymXY}},
        {kCmdSolidGuessing, {}, {kCmdSolidGuessing, kCmdTesseral}},
        {kCmdSolidGuessing, {kCmdSolidGuessing}, {kCmdTesseral}},
        {kCmdAspect11, {kCmdAspect11}, {kCmdAspect43}},
        {kCmdAspect43, {kCmdAspect43}, {kCmdAspect11}},
        {kCmdAspect43, {}, {kCmdAspect43, kCmdAspect11}},
        {kCmdPhoenix, {kCmdPhoenix}, {}},
        {kCmdSetOnly, {kCmdSetOnly}, {}},
        {kCmdGraded, {kCmdGraded}, {}},
        {kCmdSlice, {kCmdSlice}, {}},
        {kCmdAutoSave, {kCmdAutoSave}, {}},
        {kCmdBackup, {kCmdBackup}, {}},
        {kCmdWarn, {kCmdWarn}, {}},
        {kCmdAlert, {kCmdAlert}, {}},
        {kCmdRenormalize, {kCmdRenormalize}, {}},
        {kCmdRenormalize, {}, {kCmdRenormalize}},
    };
    for (const Step& s : steps) {
        command(s.command);
        for (int id : s.on) EXPECT_TRUE(checked(id)) << "after " << s.command << ": " << id;
        for (int id : s.off) EXPECT_FALSE(checked(id)) << "after " << s.command << ": " << id;
    }
    // The last level command in the table was kCmdLevelOff, so there is nothing left to switch off
    // and the item is greyed.
    EXPECT_TRUE(greyed(kCmdLevelOff));
    EXPECT_EQ(fig.phflag, 1);
    EXPECT_EQ(warnflag, 1);
    EXPECT_EQ(alertflag, 1);
    // Aspect 4/3 was chosen twice in a row, on and then off, which leaves neither ratio in force.
    EXPECT_EQ(aspect, 0);
    // With warnflag on, commands such as Reset Figure ask first, so both flags are cleared before
    // the test ends.
    warnflag = alertflag = 0;
}

TEST_F(ShellTest, RefreshAppliesTheConsistencyRules) {
    start();
    fig.fastflag = 1;
    fig.quarterflag = 1;
    fig.solidflag = 2;
    // Writing a 0 into the first character empties the formula text. Without a formula the refresh
    // greys the plotting commands and clears both the fast mode and the quarter mode.
    fig.z[0] = 0;
    fig.colorflag = 1;
    command(kCmdEscape);  // Escape refreshes
    for (int id : {kCmdNewPlot, kCmdParameters, kCmdZoom, kCmdFastMandelbrot, kCmdFastBiomorph}) EXPECT_TRUE(greyed(id)) << id;
    EXPECT_EQ(fig.fastflag, 0);
    EXPECT_EQ(fig.quarterflag, 0);

    // A formula text under the General loop: Mandelbrot/Julia allowed, Biomorph not.
    setText(fig.z, "P0");
    fig.code1 = 9;
    setText(fig.formulatext, "z*z+c");
    // 4 is the value that the fast Biomorph command sets. A formula text rules that mode out, so
    // the refresh greys its item and also drops the flag to 0, while fast Mandelbrot stays
    // available.
    fig.fastflag = 4;
    refreshMenus();
    EXPECT_FALSE(greyed(kCmdFastMandelbrot));
    EXPECT_TRUE(greyed(kCmdFastBiomorph));
    EXPECT_EQ(fig.fastflag, 0);
    EXPECT_FALSE(greyed(kCmdNewPlot));
    EXPECT_TRUE(greyed(kCmdZoom) == false);
}

// An empty formula would normally force fastflag to 0, and julia = 11 would move the check mark.
// With the bar detached the refresh leaves both the figure and the marks alone, so the state from
// start is still showing.
TEST_F(ShellTest, RefreshDoesNothingWhileTheBarIsDetached) {
    start();
    menuAttach(false);
    fig.julia = 11;
    fig.z[0] = 0;
    fig.fastflag = 1;
    refreshMenus();
    EXPECT_TRUE(checked(kCmdMandelbrot0));
    EXPECT_FALSE(checked(kCmdJulia));
    EXPECT_EQ(fig.fastflag, 1);
    // Attached again so that the end of the test meets a normal menu bar.
    menuAttach(true);
}

TEST_F(ShellTest, ColourScalingMarks) {
    start();
    // A non-zero addflag takes the mark off all three scaling items. Choosing Escape afterwards
    // clears the flag as well as setting its own mark.
    fig.addflag = 1;
    refreshMenus();
    for (int id : {kCmdEscape, kCmdLevel, kCmdContPotential}) EXPECT_FALSE(checked(id)) << id;
    command(kCmdEscape);
    EXPECT_TRUE(checked(kCmdEscape));
    EXPECT_EQ(fig.addflag, 0);
}

// ---- Figure transitions ----------------------------------------------------------------------

TEST_F(ShellTest, BinaryAndExternalDecomposition) {
    start();
    // Pairs of preflag before and after the Binary command. The value holds two choices at once:
    // 0, 1 and 2 are outside, 3, 4 and 5 inside, and 1 and 3 are the binary ones. The command
    // changes the kind and keeps the side, so 4 becomes 3, and 3 goes back to 5, which is inside
    // without decomposition.
    const int binary[][2] = {{0, 1}, {1, 0}, {2, 1}, {3, 5}, {4, 3}, {5, 3}};
    for (auto [before, after] : binary) {
        fig.preflag = before;
        command(kCmdBinary);
        EXPECT_EQ(fig.preflag, after) << before;
        EXPECT_EQ(checked(kCmdBinary), after == 1 || after == 3);
    }
    // The External command swaps the side and keeps the kind: 0 with 5, 1 with 3, 2 with 4. The
    // label names the side now in force, so it reads "In&ternal" after 1 has become 3.
    struct Ext {
        int before, after;
        const char* label;
    } external[] = {{0, 5, "In&ternal"}, {5, 0, "Ex&ternal"}, {1, 3, "In&ternal"},
                    {3, 1, "Ex&ternal"}, {2, 4, "In&ternal"}, {4, 2, "Ex&ternal"}};
    for (const Ext& e : external) {
        fig.preflag = e.before;
        command(kCmdExternal);
        EXPECT_EQ(fig.preflag, e.after) << e.before;
        EXPECT_EQ(headless().menu[kCmdExternal].label, e.label) << e.before;
    }
    // Internal without decomposition: nothing checked, the label names the inside.
    fig.preflag = 5;
    // Setting preflag directly does not touch the menu; the marks and the label follow only at the
    // next refresh.
    refreshMenus();
    EXPECT_FALSE(checked(kCmdBinary));
    EXPECT_FALSE(checked(kCmdDecomposition));
    EXPECT_EQ(headless().menu[kCmdExternal].label, "In&ternal");
}

TEST_F(ShellTest, MapItemsAndTheFastMode) {
    start();
    // Each case sets both flags afresh, so the cases do not depend on each other. Fast mode 1 goes
    // with limitflag 2 and fast mode 2 with limitflag 5: going from 2 to 5 keeps mode 2 but drops
    // mode 1 to 0.
    struct Case {
        int limitflag, fastflag, command, limitAfter, fastAfter;
    } cases[] = {
        {2, 2, kCmdMapLess, 5, 2},  // "<Abs" keeps the mode that suits it
        {2, 1, kCmdMapLess, 5, 0},
        {5, 2, kCmdMapAbs, 2, 0},  // Abs(Z) clears only that mode
        {5, 1, kCmdMapAbs, 2, 1},
        {2, 1, kCmdMapReal, 3, 0},  // the others always clear it
        {2, 1, kCmdMapAbs, 2, 1},  // the item in force changes nothing
    };
    for (const Case& c : cases) {
        fig.limitflag = c.limitflag;
        fig.fastflag = c.fastflag;
        command(c.command);
        EXPECT_EQ(fig.limitflag, c.limitAfter) << c.command;
        EXPECT_EQ(fig.fastflag, c.fastAfter) << c.limitflag << " " << c.fastflag << " " << c.command;
    }
}

TEST_F(ShellTest, FastModesAndRenormalize) {
    start();
    // These four settings conflict with the fast Mandelbrot mode. The command must replace all of
    // them: limitflag goes from 4 to 2, solidflag from 0 to 1, and levelflag and qflag to 0.
    fig.levelflag = 2;
    fig.solidflag = 0;
    fig.limitflag = 4;
    fig.qflag = 1;
    command(kCmdFastMandelbrot);
    EXPECT_EQ(fig.fastflag, 1);
    EXPECT_EQ(fig.limitflag, 2);
    EXPECT_EQ(fig.solidflag, 1);
    EXPECT_EQ(fig.levelflag, 0);
    EXPECT_EQ(fig.qflag, 0);
    EXPECT_TRUE(checked(kCmdFastMandelbrot));
    // Chosen while the other fast mode is on: the one flag changes from 1 to 4, so the two modes
    // cannot be on together. Choosing the same item again returns it to 0.
    command(kCmdFastBiomorph);
    EXPECT_EQ(fig.fastflag, 4);
    EXPECT_EQ(fig.bioflag, 1);
    EXPECT_TRUE(checked(kCmdFastBiomorph));
    EXPECT_FALSE(checked(kCmdFastMandelbrot));
    command(kCmdFastBiomorph);
    EXPECT_EQ(fig.fastflag, 0);

    // Renormalizing and the fast modes exclude each other, so switching it on has to clear this
    // flag. A convlimit of 0 is replaced by 0.0001.
    fig.fastflag = 1;
    fig.convlimit = 0;
    command(kCmdRenormalize);
    EXPECT_EQ(fig.qflag, 1);
    EXPECT_EQ(fig.fastflag, 0);
    EXPECT_EQ(fig.degree, 2);
    EXPECT_DOUBLE_EQ(fig.convlimit, 0.0001);
    // Switching renormalizing off again also clears bioflag, whatever it was set to in between.
    fig.bioflag = 2;
    command(kCmdRenormalize);
    EXPECT_EQ(fig.qflag, 0);
    EXPECT_EQ(fig.bioflag, 0);
}

TEST_F(ShellTest, AspectCommandsSetThePlotHeight) {
    start();
    // The starting height of 333 fits neither ratio, so any recalculation by the commands would
    // show.
    fig.rsteps = 800;
    fig.isteps = 333;
    command(kCmdAspect43);  // 4/3 switched off: the height stays
    EXPECT_EQ(aspect, 0);
    EXPECT_EQ(fig.isteps, 333);
    command(kCmdAspect11);
    EXPECT_EQ(aspect, 2);
    // The picture is 1024 by 768. A width of 800 asks for a height of 800, which is cut to 768,
    // and the width follows to keep the plot square.
    EXPECT_EQ(fig.isteps, 768);  // square, then cut to the picture height
    EXPECT_EQ(fig.rsteps, 768);
    command(kCmdAspect11);  // 1/1 switched off: three quarters
    EXPECT_EQ(aspect, 0);
    // Three quarters of the current width of 768, not of the original 800: 768 * 3 / 4 = 576.
    EXPECT_EQ(fig.isteps, 576);
}

TEST_F(ShellTest, SizeCommands) {
    // Installed before start, so that the size commands call the counter instead of writing a real
    // undo file.
    HookSwap<int (*)()> undo(writeUndoFile, countUndo);
    undoWrites = 0;
    start();
    command(kCmdSize640);
    EXPECT_EQ(picwidth, 640);
    EXPECT_EQ(picheight, 480);
    EXPECT_TRUE(checked(kCmdSize640));
    EXPECT_FALSE(checked(kCmdSize1024));
    // 960 lies beyond the 480 rows, so after the size change even the last column has no limit
    // inside the picture.
    EXPECT_EQ(coltable1[639], 960);
    command(kCmdSize640);  // the size in force: only the undo file
    // The total after both size commands: the second one changes nothing in the picture and still
    // calls the undo hook.
    EXPECT_EQ(undoWrites, 2);
    EXPECT_EQ(picwidth, 640);
    command(kCmdSize800);
    EXPECT_EQ(picwidth, 800);
    EXPECT_TRUE(checked(kCmdSize800));
}

TEST_F(ShellTest, ResetFigureAsksWhenWarnIsOn) {
    start();
    warnflag = 1;
    fig.iterations = 555;
    // One answer is scripted. The first reset uses it up and is cancelled; the second finds none
    // waiting and goes ahead.
    headless().boxAnswers = {kAnswerCancel};
    command(kCmdResetFigure);
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_EQ(headless().boxes[0].text, "Okay to reset this figure?");
    EXPECT_EQ(headless().boxes[0].caption, plotname);
    EXPECT_EQ(fig.iterations, 555);
    command(kCmdResetFigure);
    EXPECT_NE(fig.iterations, 555);
    warnflag = 0;
    fig.iterations = 555;
    command(kCmdResetFigure);
    // Still the two boxes from before: with warnflag off the third reset asks nothing and takes
    // effect at once.
    EXPECT_EQ(headless().boxes.size(), 2u);
    EXPECT_NE(fig.iterations, 555);
}

// Handling is on after start, so the first command switches it off. The flag and the check mark
// follow the command, but the set of armed floating-point exceptions stays at kFpAll in both
// states.
TEST_F(ShellTest, ExHandleLeavesOverflowArmedWhenSwitchedOff) {
    start();
    command(kCmdExHandle);
    EXPECT_EQ(exhandle, 0);
    EXPECT_FALSE(checked(kCmdExHandle));
    EXPECT_EQ(fparmed.load(), kFpAll);
    command(kCmdExHandle);
    EXPECT_EQ(exhandle, 1);
    EXPECT_TRUE(checked(kCmdExHandle));
    EXPECT_EQ(fparmed.load(), kFpAll);
}

TEST_F(ShellTest, DrawingWindowCommands) {
    start();
    command(kCmdNewWindow);
    EXPECT_EQ(numwindows, 2);
    // Window items have consecutive ids from kCmdWindow1, while curwindow counts from 0, so window
    // n has the item kCmdWindow1 + n.
    EXPECT_TRUE(checked(kCmdWindow1 + 1));
    EXPECT_FALSE(checked(kCmdWindow1));
    EXPECT_FALSE(greyed(kCmdCloseWindow));
    command(kCmdWindow1);
    EXPECT_EQ(curwindow, 0);
    EXPECT_TRUE(checked(kCmdWindow1));
    command(kCmdCloseWindow);
    EXPECT_EQ(numwindows, 1);
    EXPECT_TRUE(greyed(kCmdCloseWindow));
    // The first of two windows was closed, yet it is the second item that disappears: the
    // remaining window moves up to the first id. A single window cannot be closed, hence the
    // greyed command.
    EXPECT_EQ(headless().menu.count(kCmdWindow1 + 1), 0u);
}

TEST_F(ShellTest, ExitAsksAboutChangesAndCancelKeepsRunning) {
    HookSwap<int (*)()> hook(saveChangesQuestion, scriptedQuestion);
    questionsAsked = 0;
    start();
    warnflag = 1;
    changed = 1;
    // 0 is the cancel answer. The question is asked once and the window must still exist
    // afterwards.
    questionAnswer = 0;
    command(kCmdExit);
    EXPECT_EQ(questionsAsked, 1);
    EXPECT_TRUE(headless().created);
    questionAnswer = 1;
    postMessage({kMainWindow, kMsgKeyDown, 'X', kModCtrl});  // the accelerator
    Message m;
    int quit = 0;
    // The loop is written out here because the test has to see kMsgQuit itself. Accelerators get
    // each message first; one they translate must not be dispatched as well, or the key would be
    // handled twice.
    while (peekMessage(m)) {
        if (m.kind == kMsgQuit) quit = 1;
        else if (!acceleratorTranslate(m)) dispatchMessage(m);
    }
    // One question from the cancelled exit and one from the accelerator, which shows that both
    // routes ask.
    EXPECT_EQ(questionsAsked, 2);
    EXPECT_FALSE(headless().created);
    EXPECT_EQ(quit, 1);
    warnflag = 0;
}

// ---- Plotting ---------------------------------------------------------------------------------

TEST_F(ShellTest, NewPlotWithoutFormulaOnlyRestoresTheScrollBars) {
    start();
    // No text in z or z2 and no built-in formula code: there is nothing to plot.
    fig.z[0] = fig.z2[0] = 0;
    fig.code1 = 0;
    // Values as a plot would leave them while it holds the bars. The command must unfreeze them
    // and set the range to scrollmaxx + 1, here 8, without marking the figure as changed.
    scrollmaxx = 7;
    scrollfrozen = 1;
    changed = 0;
    command(kCmdNewPlot);
    EXPECT_EQ(scrollfrozen, 0);
    EXPECT_EQ(headless().scrollMax[kScrollH], 8);
    EXPECT_EQ(changed, 0);
}

// Both halves queue the plot command and then a key, so that the running plot itself meets the
// key. The left arrow cycles the palette and the plot runs to its end, leaving continueflag 0. The
// letter stops it, which sets continueflag to 1 and enables Continue.
TEST_F(ShellTest, CyclingKeyDuringAPlotKeepsItRunningOtherKeysStopIt) {
    start();
    command(kCmdSize640);
    slowPlot();
    const PalEntry before = headless().palette[20];
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgKeyDown, kKeyLeft, 0});
    headlessDrain();
    EXPECT_EQ(fig.continueflag, 0);
    EXPECT_TRUE(greyed(kCmdContinue));
    const PalEntry after = headless().palette[20];
    EXPECT_TRUE(before.r != after.r || before.g != after.g || before.b != after.b);

    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgKeyDown, 'A', 0});
    headlessDrain();
    EXPECT_EQ(fig.continueflag, 1);
    EXPECT_FALSE(greyed(kCmdContinue));
    // A stopped plot has to tidy up like a finished one: the menu bar is back and plotting is 0.
    EXPECT_TRUE(headless().attached);
    EXPECT_EQ(plotting, 0);

    command(kCmdContinue);  // Continue Draw finishes it
    EXPECT_EQ(fig.continueflag, 0);
    EXPECT_TRUE(greyed(kCmdContinue));
}

// Colour cycling while workers plot: the view repaints only from areas the plot has
// finished (a ThreadSanitizer build checks that no repaint reads a byte a worker is writing),
// and the picture is the one a plot without cycling makes.
TEST_F(ShellTest, CyclingDuringAParallelPlotRepaintsFinishedAreasOnly) {
    start();
    setPlotThreads(15);
    command(kCmdSize640);
    slowPlot();
    // For each solidflag value the same figure is first plotted undisturbed, which gives the
    // picture that the cycled plot must match byte for byte.
    for (int solid : {0, 1, 2}) {
        fig.solidflag = solid;
        command(kCmdNewPlot);
        const std::vector<uint8_t> still = picture();
        // Noted before the keys are queued, since the counter also holds the changes of earlier
        // rounds.
        const int changes = headless().paletteChanges;
        postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
        for (int i = 0; i < 40; i++) postMessage({kMainWindow, kMsgKeyDown, kKeyLeft, 0});
        headlessDrain();
        EXPECT_EQ(fig.continueflag, 0) << solid;
        EXPECT_GT(headless().paletteChanges, changes) << solid;
        EXPECT_TRUE(picture() == still) << solid;
        EXPECT_EQ(headless().bits, picbits) << solid;   // the view shows the picture again
    }
    // Back to 0, the setting for all cores.
    setPlotThreads(0);
}

// A close request or a mouse click that arrives during a plot is taken as a request to stop. The
// window stays open and the figure can be continued.
TEST_F(ShellTest, CloseDuringAPlotOnlyStopsIt) {
    start();
    command(kCmdSize640);
    slowPlot();
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgSysCommand, kSysClose, 0});
    headlessDrain();
    EXPECT_TRUE(headless().created);
    EXPECT_EQ(fig.continueflag, 1);
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgMouseDown, 5, 5});
    headlessDrain();
    EXPECT_EQ(fig.continueflag, 1);
}

TEST_F(ShellTest, PlotFreezesScrollBarsAndDetachesTheMenu) {
    start();
    command(kCmdSize640);
    slowPlot();
    // The defaults are the opposite of what a running plot should show, so the checks below fail
    // if the handler is never called.
    struct Seen {
        bool attached = true;
        int scrollMax = -1, frozen = 0;
    };
    // Static, so that the lambda can use it without capturing anything. A static keeps its values
    // when the test is repeated in one process, hence the reset that follows.
    static Seen seen;
    seen = Seen{};
    // A probe that the running plot dispatches from the queue. It records what the menu and the
    // scroll bars look like in the middle of the plot, which cannot be seen from outside.
    windowSetProc(kMsgUser, [](const Message&) -> long {
        seen.attached = headless().attached;
        seen.scrollMax = headless().scrollMax[kScrollH];
        seen.frozen = scrollfrozen;
        return 0;
    });
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMsgUser, kMsgUser, 0, 0});
    headlessDrain();
    // The handler is taken out again so that later messages of this kind do not reach it.
    windowSetProc(kMsgUser, nullptr);
    EXPECT_FALSE(seen.attached);
    EXPECT_EQ(seen.scrollMax, 0);
    EXPECT_EQ(seen.frozen, 1);
    EXPECT_TRUE(headless().attached);
    EXPECT_EQ(scrollfrozen, 0);
    // The bar's range is set back from scrollmaxx, which the plot leaves alone; the range shown
    // during the plot was 0.
    EXPECT_EQ(headless().scrollMax[kScrollH], scrollmaxx + 1);
    EXPECT_EQ(hyperflag, 0);

    // Any of the four hypercomplex constants makes the plot hypercomplex.
    fig.iterations = 50;
    fig.hk = 0.25;
    command(kCmdNewPlot);
    EXPECT_EQ(hyperflag, 1);
    // The flag is worked out anew for each plot, so clearing the constant is enough to return to
    // an ordinary one.
    fig.hk = 0;
    command(kCmdNewPlot);
    EXPECT_EQ(hyperflag, 0);
}

TEST_F(ShellTest, AutoSaveTimerDuringAPlot) {
    start();
    command(kCmdSize640);
    command(kCmdAutoSave);
    // autosave is both the switch and the minute counter: the command sets it to 1 and each timer
    // tick counts up from there.
    ASSERT_EQ(autosave, 1);
    // A refused timer costs one warning but not the plot, which still runs and saves at its end.
    headless().timersFail = true;
    command(kCmdNewPlot);
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_EQ(headless().boxes[0].text, "Timer not available for autosave option.");
    EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
    headless().timersFail = false;

    // The end of a plot saves; so does the 30th minute, which then counts again.
    const std::string file = housekeepingPath(kAutoSaveFile);
    EXPECT_TRUE(fs::exists(file));
    // Removed so that its return can only come from the timer ticks below.
    fs::remove(file);
    // The first tick takes 29 to 30 and saves nothing. The next one finds 30, saves, and sets the
    // count back to 1.
    autosave = 29;
    postMessage({kMainWindow, kMsgTimer, kAutoSaveTimer, 0});
    headlessDrain();
    EXPECT_EQ(autosave, 30);
    EXPECT_FALSE(fs::exists(file));
    postMessage({kMainWindow, kMsgTimer, kAutoSaveTimer, 0});
    headlessDrain();
    EXPECT_EQ(autosave, 1);
    EXPECT_TRUE(fs::exists(file));

    command(kCmdNewPlot);
    // The timer belongs to the plot and is gone when the plot ends; autosave itself stays switched
    // on.
    EXPECT_TRUE(headless().timers.empty());
    EXPECT_EQ(autosave, 1);
}

// ---- Keys and letters -------------------------------------------------------------------------

TEST_F(ShellTest, QuickSaveAndLoadRoundTrip) {
    start();
    command(kCmdSize640);
    const std::string file = housekeepingPath(kTempPlotFile);
    // The letters are case-sensitive: a small s saves nothing.
    postMessage({kMainWindow, kMsgChar, 's', 0});
    headlessDrain();
    EXPECT_FALSE(fs::exists(file));
    const std::vector<uint8_t> plotted = picture();
    const int iterations = fig.iterations;
    // The order matters: S has to write the picture before C clears it, or Q would bring back an
    // empty one.
    postMessage({kMainWindow, kMsgChar, 'S', 0});
    postMessage({kMainWindow, kMsgChar, 'C', 0});
    headlessDrain();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(headlessPixel(picwidth / 2, picheight / 2), kClearByte);
    EXPECT_EQ(headlessPixel(0, 0), kClearByte);
    // Both values are spoilt on purpose, so that Q has to restore the figure's data as well as its
    // picture and leave the figure unchanged.
    fig.iterations = 7;
    changed = 1;
    postMessage({kMainWindow, kMsgChar, 'Q', 0});
    headlessDrain();
    EXPECT_EQ(picture(), plotted);
    EXPECT_EQ(fig.iterations, iterations);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(headless().beeps, 0);

    // "R" reads the data-only file: a missing one is named as Load names it.
    postMessage({kMainWindow, kMsgChar, 'R', 0});
    headlessDrain();
    EXPECT_EQ(headless().beeps, 1);
    ASSERT_EQ(headless().boxes.size(), 1u);
    const std::string function = housekeepingPath(kFunctionFile);
    EXPECT_EQ(headless().boxes[0].text, "Can't locate file.\n" + function + ": No such file or directory");
    EXPECT_EQ(headless().boxes[0].caption, function);
    postMessage({kMainWindow, kMsgChar, 'F', 0});
    postMessage({kMainWindow, kMsgChar, 'R', 0});
    headlessDrain();
    EXPECT_TRUE(fs::exists(housekeepingPath(kFunctionFile)));
    // Still the one beep from the missing file: after F has written it, R reads it without
    // complaint.
    EXPECT_EQ(headless().beeps, 1);
}

TEST_F(ShellTest, LettersAreRefusedWhilePlotting) {
    start();
    command(kCmdSize640);
    slowPlot();
    // Posted, not run through command(), so that the S behind it is read while the plot is under
    // way. The letter is then dropped and no quick-save file appears.
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgChar, 'S', 0});
    headlessDrain();
    EXPECT_FALSE(fs::exists(housekeepingPath(kTempPlotFile)));
}

TEST_F(ShellTest, ColumnLimitOutline) {
    start();
    command(kCmdSize640);
    // Fills the picture with a value that differs from kClearByte, so that cleared and untouched
    // pixels can be told apart.
    std::memset(picbits, 77, static_cast<size_t>(picwidth) * picheight);
    // Ten columns get a limit at row 100: rows 0 to 99 are cleared there and row 100 stays. The
    // other columns have no limit inside the picture and end at the last row, 480 - 1 = 479, which
    // is also written back to their table entry.
    for (int c = 10; c < 20; ++c) coltable1[c] = 100;
    postMessage({kMainWindow, kMsgChar, 'B', 0});
    headlessDrain();
    // Above the highest limit everything is cleared; below it each column is drawn down to
    // its own limit.
    EXPECT_EQ(headlessPixel(15, 50), kClearByte);
    EXPECT_EQ(headlessPixel(15, 99), kClearByte);
    EXPECT_EQ(headlessPixel(15, 100), 77);
    EXPECT_EQ(headlessPixel(15, 300), 77);
    EXPECT_EQ(headlessPixel(5, 300), kClearByte);
    EXPECT_EQ(headlessPixel(5, 478), kClearByte);
    EXPECT_EQ(headlessPixel(5, 479), 77);
    EXPECT_EQ(coltable1[5], 479);
    EXPECT_EQ(coltable1[15], 100);
}

TEST_F(ShellTest, KeysAreIgnoredInQuarterMode) {
    start();
    const PalEntry before = headless().palette[20];
    // With this flag set the cycling key must leave the palette as it is; it is cleared again at
    // the end.
    fig.quarterflag = 1;
    postMessage({kMainWindow, kMsgKeyDown, kKeyLeft, 0});
    headlessDrain();
    EXPECT_EQ(headless().palette[20].r, before.r);
    EXPECT_EQ(headless().palette[20].g, before.g);
    EXPECT_EQ(headless().palette[20].b, before.b);
    fig.quarterflag = 0;
}

// ---- Window messages --------------------------------------------------------------------------

TEST_F(ShellTest, ScrollingKeepsTheOffsetInRange) {
    start();
    postMessage({kMainWindow, kMsgSize, 640, 480});
    headlessDrain();
    // The range is the picture less the window: 1024 - 640 = 384 and 768 - 480 = 288. The bar
    // itself is given one more, 385.
    ASSERT_EQ(scrollmaxx, 384);
    ASSERT_EQ(scrollmaxy, 288);
    EXPECT_EQ(headless().scrollMax[kScrollH], 385);
    // The steps follow on from each other. A line moves by 5 and a page by 50, and the result is
    // held between 0 and the range: from 380 a page down would be 430 and stops at 384, and a page
    // up then gives 334. Dragging the thumb changes nothing until it is let go.
    struct Step {
        int bar, code, thumb, expect;
    } steps[] = {
        {kScrollH, kScrollLineUp, 0, 0},
        {kScrollH, kScrollThumbPosition, 0, 0},
        {kScrollH, kScrollLineDown, 0, 5},
        {kScrollH, kScrollThumbTrack, 200, 5},
        {kScrollH, kScrollThumbPosition, 380, 380},
        {kScrollH, kScrollPageDown, 0, 384},
        {kScrollH, kScrollPageUp, 0, 334},
        {kScrollV, kScrollThumbPosition, 1, 1},
        {kScrollV, kScrollLineUp, 0, 0},
        {kScrollV, kScrollPageDown, 0, 50},
    };
    for (const Step& s : steps) {
        postMessage({kMainWindow, s.bar == kScrollH ? kMsgHScroll : kMsgVScroll, s.code, s.thumb});
        headlessDrain();
        EXPECT_EQ(s.bar == kScrollH ? scrollx : scrolly, s.expect) << s.code << " " << s.thumb;
        EXPECT_EQ(headless().scrollPos[s.bar], s.expect);
    }
    EXPECT_EQ(headless().offsetX, 334);
    EXPECT_EQ(headless().offsetY, 50);
    // A frozen bar, as during a plot, ignores scroll messages, so the offset stays at 334.
    scrollfrozen = 1;
    postMessage({kMainWindow, kMsgHScroll, kScrollLineDown, 0});
    headlessDrain();
    EXPECT_EQ(scrollx, 334);
    scrollfrozen = 0;
    // A larger window pulls the offset back into the new range.
    postMessage({kMainWindow, kMsgSize, 1000, 760});
    headlessDrain();
    // The ranges shrink to 1024 - 1000 = 24 and 768 - 760 = 8, and offsets of 334 and 50 are
    // pulled down to them.
    EXPECT_EQ(scrollx, 24);
    EXPECT_EQ(scrolly, 8);

    // A new picture size scrolls back to the start, with ranges for the window's own size.
    command(kCmdSize800);
    EXPECT_EQ(scrollx, 0);
    // A picture lower than the window gives a range of 0, not a negative one.
    EXPECT_EQ(scrollmaxy, 0);
    command(kCmdSize1024);
    EXPECT_EQ(scrollmaxx, 24);
    EXPECT_EQ(scrollmaxy, 8);
    EXPECT_EQ(headless().scrollMax[kScrollV], 9);
}

TEST_F(ShellTest, StatusLineFollowsTheHighlightedItem) {
    start();
    // The text depends on both the item and the flags. For the unknown id 9999 a popup falls back
    // to the hot-key line and an ordinary item to a single blank; a greyed item still shows its
    // text.
    struct Case {
        long item, flags;
        const char* text;
    } cases[] = {
        {kCmdUndo, 0, "Undo last zoom, edit or load"},
        {kCmdRecent1, 0, "Load file #1 last viewed or worked on"},
        {kCmdRecent5, kMenuGreyed, "Load file #5 last viewed or worked on"},
        {kPopupProject, kMenuFlagPopup, "New, Reset, Zoom, Show, Continue, Load, Save, Print, Exit, About"},
        {kPopupAspect, kMenuFlagPopup, "Set Auto Aspect to 4:3 or 1:1"},
        {9999, kMenuFlagPopup, "<Shift-F1> Help, <Shift-F2> Load Function, <Ctrl-X> Exit"},
        {9999, 0, " "},
        {0, kMenuClosed, "<Shift-F1> Help, <Shift-F2> Load Function, <Ctrl-X> Exit"},
    };
    for (const Case& c : cases) {
        postMessage({kMainWindow, kMsgMenuSelect, c.item, c.flags});
        headlessDrain();
        EXPECT_EQ(headless().status, c.text) << c.item;
    }
}

TEST_F(ShellTest, EveryMenuItemHasAStatusText) {
    start();
    for (const auto& [id, item] : headless().menu) {
        // A popup is looked up with the popup flag and a command without it, because the same id
        // is resolved differently in the two cases.
        const int text = item.popup >= 0 && headless().popups.count(id) ? statusTextId(id, kMenuFlagPopup)
                                                                        : statusTextId(id, 0);
        EXPECT_STRNE(loadString(text), "") << id;
        // A single blank is what an id without a text yields, so it counts as missing just like
        // the empty string.
        EXPECT_STRNE(loadString(text), " ") << id;
    }
}

TEST_F(ShellTest, ContextHelpWithF1OnAMenuItem) {
    start();
    // helpShown and context are what one press of F1 must leave behind. A context of -1 means that
    // no page was opened; 0 cannot serve for that, as it is the topic of the help index.
    struct Case {
        int item, flags;
        int helpShown, context;
    } cases[] = {
        {kCmdNewPlot, 0, 1, 608},  // the topic, and no plot
        {kCmdSize1024, 0, 1, 767},
        {kCmdContinue, 0, 0, -1},  // no topic: the command is swallowed
        {kCmdHelpIndex, 0, 1, 0},  // Help Index runs as usual
        {kCmdNewPlot, kMenuGreyed, 0, -1},
        {kPopupProject, kMenuFlagPopup, 0, -1},
        {0, 0, 0, -1},            // nothing highlighted that can be chosen: no help mode left
    };
    for (const Case& c : cases) {
        headless().helpShown = 0;
        headless().helpContext = -1;
        headless().highlighted = c.item;
        changed = 0;
        // The selection has to arrive before the help request, which acts on the item selected
        // last.
        postMessage({kMainWindow, kMsgMenuSelect, c.item, c.flags});
        postMessage({kMainWindow, kMsgMenuHelp, 0, 0});
        headlessDrain();
        EXPECT_EQ(headless().helpShown, c.helpShown) << c.item;
        EXPECT_EQ(headless().helpContext, c.context) << c.item;
        // Still 0, so the chosen command itself was not carried out; helpmode must not stay on
        // either, or the next command would be taken for a help request.
        EXPECT_EQ(changed, 0) << c.item;
        EXPECT_EQ(helpmode, 0) << c.item;
    }
}

TEST_F(ShellTest, HelpCommandsOpenTheirTopics) {
    start();
    // Pairs of command id and the help topic it must open; 0 is the index.
    const int topics[][2] = {{244, 750}, {206, 0}, {326, 771}, {328, 773}, {242, 674}};
    for (auto [cmd, topic] : topics) {
        command(cmd);
        EXPECT_EQ(headless().helpContext, topic) << cmd;
        EXPECT_EQ(headless().helpDir, helppath);
    }
    postMessage({kMainWindow, kMsgKeyDown, kKeyF1, kModShift});
    // The key is only queued at this point, so the marker can still be reset. Its change to 0 then
    // comes from Shift-F1 and not from the loop above.
    headless().helpContext = -1;
    Message m;
    while (peekMessage(m))
        if (!acceleratorTranslate(m)) dispatchMessage(m);
    EXPECT_EQ(headless().helpContext, 0);

    // A page that cannot be shown is reported, naming the help folder; the status line is
    // back to the hot-key line either way.
    headless().helpMissing = true;
    // Cleared so that the count below covers just the message about the missing page.
    headless().boxes.clear();
    command(kCmdGettingStarted);
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_NE(headless().boxes[0].text.find(helppath), std::string::npos);
    EXPECT_EQ(headless().boxes[0].caption, loadString(kTextHelpCaption));
    EXPECT_EQ(statusid, kHotKeyText);
    EXPECT_EQ(headless().status, loadString(kHotKeyText));
}

TEST_F(ShellTest, PictureWindowCyclesAndCloses) {
    start();
    command(kCmdShowPicture);
    ASSERT_TRUE(headless().fullView);
    const PalEntry before = headless().palette[20];
    // Enter keeps the picture window open both times and changes the palette, whereas Escape and a
    // mouse click close it.
    for (int key : {kKeyEnter, kKeyEnter}) {
        postMessage({kPictureWindow, kMsgKeyDown, key, 0});
        headlessDrain();
        EXPECT_TRUE(headless().fullView) << key;
    }
    EXPECT_NE(std::memcmp(&before, &headless().palette[20], sizeof before), 0);
    postMessage({kPictureWindow, kMsgKeyDown, kKeyEscape, 0});
    headlessDrain();
    EXPECT_FALSE(headless().fullView);
    command(kCmdShowPicture);
    postMessage({kPictureWindow, kMsgMouseDown, 3, 3});
    headlessDrain();
    EXPECT_FALSE(headless().fullView);
    EXPECT_EQ(picturewindow, 0);
}

TEST_F(ShellTest, EveryHelpTopicHasAPage) {
    start();
    // Looks in the source tree, two levels above the test data, so a page missing there is found
    // before anything is installed.
    const fs::path pages = fs::path(KORVO_TEST_DATA) / ".." / ".." / "src" / "resources" / "help";
    EXPECT_TRUE(fs::exists(pages / "index.html"));
    std::vector<int> topics;
    for (const auto& [id, item] : headless().menu) topics.push_back(helpContext(id));
    for (int cmd : {kSysClose, kSysMinimize, kSysMaximize, kSysRestore, kSysMove, kSysSize})
        topics.push_back(sysHelpContext(cmd));
    for (int topic : topics) {
        // Topic 0 has no numbered page: it stands for the index, which is checked above, or for an
        // id without a topic.
        if (topic) {
            EXPECT_TRUE(fs::exists(pages / ("topic" + std::to_string(topic) + ".html"))) << topic;
        }
    }
    EXPECT_EQ(helpContext(108), 0);
    EXPECT_EQ(helpContext(206), 0);
    EXPECT_EQ(helpContext(315), 768);
}

TEST_F(ShellTest, RecentHistory) {
    const int items[5] = {kCmdRecent1, kCmdRecent2, kCmdRecent3, kCmdRecent4, kCmdRecent5};
    // The items are always present and are hidden while their slot is empty, so the visible ones
    // are added up.
    auto shownItems = [&] {
        int n = 0;
        for (int id : items) n += headless().menu[id].shown;
        return n;
    };
    start();
    EXPECT_EQ(shownItems(), 0) << "empty slots take no rows";
    pushRecent("A.kv");
    EXPECT_EQ(shownItems(), 0);  // slot 0 is the current file, not an item
    pushRecent("B.kv");
    EXPECT_EQ(recentfiles[0], "B.kv");
    EXPECT_EQ(recentfiles[1], "A.kv");
    EXPECT_EQ(headless().menu[kCmdRecent1].label, "A.kv");  // the items show slots 1..5
    EXPECT_EQ(shownItems(), 1);
    EXPECT_TRUE(headless().menu[kCmdRecent1].shown);
    pushRecent("B.kv");  // the same name again takes another slot
    EXPECT_EQ(recentfiles[1], "B.kv");
    EXPECT_EQ(recentfiles[2], "A.kv");
    // Before the loop the slots hold B, B, A. Four more names push them to C, C, C, C, B, B, so A
    // drops out of the six slots and the last item shows B.
    for (int i = 0; i < 4; i++) pushRecent("C.kv");
    EXPECT_EQ(recentfiles[5], "B.kv");  // A fell off the end
    EXPECT_EQ(headless().menu[kCmdRecent5].label, "B.kv");
    EXPECT_EQ(shownItems(), 5);
    // The argument refers to text inside the list that the call is about to shift, so the name
    // must not be lost or changed by the move.
    pushRecent(recentfiles[3]);         // a slot's own text
    EXPECT_EQ(recentfiles[0], "C.kv");
    const std::string longName(400, 'n');
    pushRecent(longName);
    EXPECT_EQ(recentfiles[0], longName);
    // One character over the limit: the name is not cut short but stored as an empty one. The
    // others still move down a slot.
    pushRecent(std::string(kLongNameMax + 1, 'x'));
    EXPECT_EQ(recentfiles[0], "");
    EXPECT_EQ(recentfiles[1], longName);
    // A name's '&' is shown as it is, not as the mark of a key.
    pushRecent("Tom & Jerry.kv");
    // A second name is needed to push the first from slot 0 to slot 1, where a menu item shows it.
    pushRecent("x.kv");
    EXPECT_EQ(headless().menu[kCmdRecent1].label, "Tom && Jerry.kv");
}

// ---- The plot threads: --threads N, else engine.conf --------------------------------------

namespace {

// Runs takeThreadsOption on a C-style argument list and returns what is left of it. The strings
// are taken by value because argv needs writable text, and args must live until the result has
// been copied.
std::vector<std::string> takeFrom(std::vector<std::string> args, int& ok, std::string& error) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The list ends in a null pointer, as the one passed to main does; argc does not count it.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    // argc is passed as a variable because the call lowers it when it takes the option and its
    // number out.
    ok = takeThreadsOption(argc, argv.data(), error);
    return std::vector<std::string>(argv.begin(), argv.begin() + argc);
}

}  // namespace

TEST(ThreadsOption, IsTakenOutBeforeTheFigureName) {
    const struct {
        std::vector<std::string> in;
        int ok;
        std::vector<std::string> left;
    } cases[] = {
        {{"korvo", "--threads", "4", "a.kv"}, 1, {"korvo", "a.kv"}},
        {{"korvo", "a.kv", "--threads", "0"}, 1, {"korvo", "a.kv"}},
        {{"korvo", "a.kv", "b"}, 1, {"korvo", "a.kv", "b"}},
        {{"korvo", "--threads", "1024"}, 1, {"korvo"}},
        {{"korvo", "--threads"}, 0, {}},
        {{"korvo", "--threads", "1025"}, 0, {}},
        {{"korvo", "--threads", "-1", "a.kv"}, 0, {}},
        {{"korvo", "--threads", "4x"}, 0, {}},
    };
    for (const auto& c : cases) {
        int ok;
        std::string error;
        std::vector<std::string> left = takeFrom(c.in, ok, error);
        EXPECT_EQ(ok, c.ok) << c.in.back();
        // The remaining arguments are compared only for accepted input. Refused input is judged by
        // its message, which is the same for a missing, malformed or out-of-range number.
        if (c.ok)
            EXPECT_EQ(left, c.left) << c.in.back();
        else
            EXPECT_EQ(error, "--threads takes a number of 0 (all cores) to 1024");
    }
    // Accepted numbers are kept in the shell state, and this test has no fixture to clear it, so
    // it does so itself.
    resetShellState();
}

// What engine.conf and korvo.ini could not give is shown in one message as the program starts.
TEST_F(ShellTest, StartShowsTheProblemsOfEngineConfAndTheSettings) {
    fs::create_directories(dir_ + "/config/korvo");
    std::ofstream(dir_ + "/config/korvo/engine.conf") << "# plots\nthreads=many\n";
    std::ofstream(dir_ + "/config/korvo/korvo.ini") << std::string(100, '\1');
    start();
    // Two faulty files but one box: the messages are joined with a line break, engine.conf first.
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_EQ(headless().boxes[0].text,
              "engine.conf line 2: threads takes a number of 0 (all cores) to 1024. Plots use all cores.\n" + dir_ +
                  "/config/korvo/korvo.ini: the file ends after 100 of 1546 bytes, so the recent files are not restored.");
    EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
    // The unusable value leaves the setting at 0, all cores.
    EXPECT_EQ(shellstate.plotthreads, 0);
    // Closing the window writes korvo.ini anew at full length, so the next start has no short file
    // to report.
    destroyMainWindow();
    headlessDrain();

    // Sound files (the settings just written at exit, no engine.conf) start without a word.
    fs::remove(dir_ + "/config/korvo/engine.conf");
    headlessReset();
    start();
    EXPECT_TRUE(headless().boxes.empty());
}

TEST_F(ShellTest, StartTakesTheThreadsOfTheCommandLineElseOfEngineConf) {
    fs::create_directories(dir_ + "/config/korvo");
    std::ofstream(dir_ + "/config/korvo/engine.conf") << "threads=3\n";
    start();
    EXPECT_EQ(shellstate.plotthreads, 3);
    destroyMainWindow();
    headlessDrain();

    int ok;
    std::string error;
    // engine.conf still says 3. The option is taken before start, as on a real command line, and
    // its 5 must not be replaced when the file is read.
    takeFrom({"korvo", "--threads", "5"}, ok, error);
    ASSERT_EQ(ok, 1);
    start();
    EXPECT_EQ(shellstate.plotthreads, 5);
}
