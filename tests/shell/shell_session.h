// The fixture of the shell's interactive tests: the platform layer headless under the test
// driver, the resource file, a scratch folder with its own settings file, a runtime folder of the
// program's own, the recording stand-in for the subsystems above the shell, and a record of
// every alert shown. Tear-down puts every table and watch back and removes the scratch folder, so
// that tests run in one process one after another and leave no file behind.
#pragma once

#include "shell/program/app_main.h"
#include "tests/scratch_folder.h"
#include "tests/shell/neighbour_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/windows/windows.h"

// The variable of the current model with exactly this name; -1 when none has it.
SInt16 entity_named(const char *name);

struct Shown_Alert {
    short id;
    std::string text; // Mac Roman, as shown
};

class Shell_Session : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every subsystem's start-up as main runs it, the recorder put away: the program's own tables.
    void start_every_subsystem();
    // A start-up request for the documents, with the scratch settings file.
    Startup_Request request(std::vector<std::string> documents = {}) const;
    // start_application; the fixture shuts down at the end unless the test did.
    bool start(const Startup_Request &request);
    bool start_with(std::vector<std::string> documents) { return start(request(std::move(documents))); }
    void shut_down();

    std::string example(const char *name) const; // a document of examples/
    std::string copy_example(const char *name) const; // a copy in the scratch folder

    std::unique_ptr<Scratch_Folder> scratch; // removed with all it holds at tear-down
    std::filesystem::path folder;            // the scratch folder's path
    std::unique_ptr<Scratch_Folder> runtime; // the program's runtime folder (XDG_RUNTIME_DIR)
    std::optional<std::string> kept_runtime_folder; // XDG_RUNTIME_DIR before the test
    std::unique_ptr<Neighbour_Recorder> hooks;
    static std::vector<Shown_Alert> alerts;
    bool started = false;
    bool shut = false;
};

// Compares an image of the frame or of a window with tests/fixtures/shell/NAME.png, which is
// written instead when QUOREL_UPDATE_GOLDEN=1.
void expect_frame_image(const std::string &name);
void expect_window_image(WindowPtr window, const std::string &name);
void expect_area_image(const Rect &global, const std::string &name); // a part of the frame
// The pixels of a part of the frame (global) that are dark, or light: how much is drawn there.
int dark_pixels(const Rect &global);
int light_pixels(const Rect &global);
