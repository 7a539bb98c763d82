// The fixture of the shell's interactive tests.
#include "tests/shell/shell_session.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/windows/modal.h"
#include "shell/documents/open_document.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_file.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "story/story_start.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

// Builds the process-wide state a shell test runs in, takes it down again, and compares drawn
// pixels with stored PNG images. SetUp comes first; a test then goes through request and start,
// and start marks the session so that shut_down knows there is an application to end. TearDown
// calls the same shut_down before it resets any tables. The alert list is static because the watch
// that fills it is a lambda without captures, which cannot reach the fixture object.
std::vector<Shown_Alert> Shell_Session::alerts;

namespace {

// Names the running test's scratch folder to the processes it starts.
constexpr const char *kSessionFolderVariable = "QUOREL_TEST_SESSION_FOLDER";

} // namespace

void Shell_Session::SetUp()
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    start_test_session();
    // The variable set at the end of the other branch is inherited by child processes. In a child,
    // scratch stays null, and TearDown takes that as the sign to leave the folder and the
    // environment alone.
    if (const char *parents = std::getenv(kSessionFolderVariable)) {
        // A death test's child, started afresh by its test: it works in the folders of the test,
        // which removes them, as a child that ends by _Exit cannot.
        folder = parents;
    } else {
        scratch = std::make_unique<Scratch_Folder>("shell");
        folder = scratch->path;
        ASSERT_FALSE(folder.empty()) << "no scratch folder";
        // The program's runtime folder, where its link sockets lie, is a scratch folder of its own.
        runtime = std::make_unique<Scratch_Folder>("run");
        ASSERT_FALSE(runtime->path.empty()) << "no runtime folder";
        const char *kept = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied before setenv replaces it, since getenv's pointer may not survive
        // that. The optional keeps an unset variable apart from one set to an empty string, so
        // each is restored as it was.
        kept_runtime_folder = kept ? std::optional<std::string>(kept) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime->path.c_str(), 1);
        setenv(kSessionFolderVariable, folder.c_str(), 1);
    }
    hooks = std::make_unique<Neighbour_Recorder>();
    alerts.clear();
    set_alert_watch([](short id, ConstStringPtr message) {
        // The message is a Pascal string: byte 0 holds the length and the text follows without a
        // terminator. The bytes 3, 'a', 'b', 'c' give "abc".
        alerts.push_back(Shown_Alert{id, std::string(reinterpret_cast<const char *>(message + 1), message[0])});
    });
}

void Shell_Session::TearDown()
{
    // Runs while the watches and the recorder are still in place, so alerts and hook calls made by
    // the shutdown are still recorded. Does nothing if the test has already shut down or never
    // started.
    shut_down();
    // The recorder stands in for the diagram's clearing of the undo record when the document
    // closes, so what a test's deletions recorded is dropped here.
    clear_undo_delete();
    take_quit_request(); // a request left unanswered must not reach the next test
    set_alert_watch(nullptr);
    set_shell_wait_watch(nullptr);
    set_modal_idle_hook(nullptr);
    set_standard_file_watch(nullptr);
    reset_event_handlers();
    hooks.reset();
    loop_state() = Loop_State{};
    free_event_ring();
    reset_shell_services();
    reset_document_run_hooks();
    reset_evaluator_services();
    reset_all_model_services();
    g_run_clock = Run_Clock{};
    run_state() = Run_State{};
    run_control() = Run_Control{};
    memory_fail_after(-1);
    end_test_session();
    reset_window_layer();
    if (scratch) {
        if (kept_runtime_folder)
            setenv("XDG_RUNTIME_DIR", kept_runtime_folder->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        unsetenv(kSessionFolderVariable);
    }
    runtime.reset();
    scratch.reset();
}

void Shell_Session::start_every_subsystem()
{
    // Leaves hooks null, so a test that calls this must not read hooks->calls afterwards. Call it
    // after SetUp and before start, so that the application starts on the real subsystems.
    hooks.reset();
    start_diagram();
    start_dialogs();
    start_output();
    start_interface();
    start_story();
}

Startup_Request Shell_Session::request(std::vector<std::string> documents) const
{
    Startup_Request r;
    r.documents = std::move(documents);
    r.settings_file = (folder / "settings.ini").string();
    return r;
}

bool Shell_Session::start(const Startup_Request &r)
{
    // Set before the call, so a start that returns false, as when the Open dialog is cancelled, is
    // still shut down.
    started = true;
    return start_application(r);
}

void Shell_Session::shut_down()
{
    if (started && !shut)
        shut_down_application();
    // Set even when nothing was started. A start made after this would not be shut down by the
    // fixture, so a test gets one start and one shutdown.
    shut = true;
}

std::string Shell_Session::example(const char *name) const
{
    return (fs::path(QUOREL_FIXTURES) / ".." / ".." / "examples" / name).lexically_normal().string();
}

std::string Shell_Session::copy_example(const char *name) const
{
    fs::path to = folder / name;
    // Without overwrite_existing a second copy of the same example into this folder would throw.
    fs::copy_file(example(name), to, fs::copy_options::overwrite_existing);
    return to.string();
}

namespace {

// The writer is a plain function pointer, so callers pass lambdas without captures. A failed
// ASSERT here returns from this helper only; the calling test goes on.
void expect_image(const std::string &name, OSErr (*write)(WindowPtr, const std::string &), WindowPtr window)
{
    const std::string path = (fs::path(QUOREL_FIXTURES) / "shell" / name).string() + ".png";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    // In update mode the image is written over the stored one and nothing is compared.
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(write(window, path), noErr) << path;
        return;
    }
    const std::string got = (fs::path(::testing::TempDir()) / (name + ".actual.png")).string();
    ASSERT_EQ(write(window, got), noErr);
    Png_Image want, have;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    ASSERT_EQ(read_png(got, &have), noErr);
    // Equal sizes are required before the loop, which indexes both pixel arrays with one counter.
    ASSERT_EQ(want.width, have.width) << name;
    ASSERT_EQ(want.height, have.height) << name;
    size_t differ = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        differ += want.pixels[i] != have.pixels[i];
    EXPECT_EQ(differ, 0u) << name << ": the drawn image is in " << got;
    if (differ == 0)
        fs::remove(got); // kept only to show a difference
}

} // namespace

void expect_frame_image(const std::string &name)
{
    expect_image(name, [](WindowPtr, const std::string &path) { return write_frame_png(path); }, nullptr);
}

void expect_area_image(const Rect &global, const std::string &name)
{
    // The lambda cannot capture and still convert to a function pointer, so it reads the rectangle
    // from a static, refilled on each call.
    static Rect area;
    area = global;
    expect_image(
        name, [](WindowPtr, const std::string &path) { return write_png(&window_manager_port()->portBits, &area, path); },
        nullptr);
}

void expect_window_image(WindowPtr window, const std::string &name)
{
    expect_image(name, [](WindowPtr w, const std::string &path) { return write_window_png(w, path); }, window);
}

namespace {
int pixels_lit(const Rect &global, bool dark)
{
    int n = 0;
    for (SInt16 v = global.top; v < global.bottom; ++v)
        for (SInt16 h = global.left; h < global.right; ++h) {
            const UInt32 p = frame_pixel(h, v);
            // The weights 3, 6 and 1 give a range of 0 to 2550, split at 1280. Grey 127 gives 1270
            // and is dark, grey 128 gives 1280 and is light; pure red gives 765, dark, and pure
            // green 1530, light. Each pixel is one or the other, so both counts add up to the
            // area.
            const int luma = int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF);
            n += (luma < 1280) == dark;
        }
    return n;
}
} // namespace

int dark_pixels(const Rect &global) { return pixels_lit(global, true); }
int light_pixels(const Rect &global) { return pixels_lit(global, false); }

SInt16 entity_named(const char *name)
{
    Simulation_Handle sim = current_simulation_model();
    // With no current model the loop never runs and the result is -1. Empty slots and unnamed
    // entities are passed over, and the lowest matching index wins.
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (e && (**e).name && std::strcmp(*(**e).name, name) == 0)
            return SInt16(i);
    }
    return -1;
}
