// A started shell on the headless backend: HOME, config and state folders in a fresh
// temporary directory, the program started on an empty command line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "figure/figure.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvo-shell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
        cwd_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        headlessReset();
        // The program's state as a fresh process has it.
        resetShellState();
        resetFileState();
        resetSurfaceState();
        resetPaletteState();
        resetFigureState();
    }
    void TearDown() override {
        if (headless().created) destroyMainWindow();
        headlessDrain();
        resetShellState();  // the plot threads end with the test
        std::filesystem::current_path(cwd_);  // out of the folder before it goes
        std::filesystem::remove_all(dir_);
    }
    // Starts the program as a user would, with the plot of the default figure.
    void start(const char* cmdline = "") { ASSERT_EQ(shellStart(cmdline, kShowNormal), 1); }
    void command(int id) {
        postMessage({kMainWindow, kMsgCommand, id, 0});
        headlessDrain();
    }
    static bool checked(int id) { return headless().menu[id].checked; }
    static bool greyed(int id) { return headless().menu[id].greyed; }
    std::string dir_;
    std::filesystem::path cwd_;
};
