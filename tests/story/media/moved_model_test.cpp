// The program as main starts it (diagram, dialogs and storytelling started) on a model whose stock
// carries a picture file: saved, then moved with the picture put in the Graphics folder beside
// it, the model opens with its picture found there; with the picture gone, dialog 918 asks and
// "Remove" drops the reference, and the model still opens.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "diagram/editing/editing_seams.h"
#include "engine/builtins/builtin_services.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/presentation/presentation_hooks.h"
#include "store/interface/interface_services.h"
#include "store/interface/media_records.h"
#include "story/media/media_tabs.h"
#include "story/story_start.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write_pict_file(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    Rect frame = {0, 0, 24, 32};
    GWorldPtr world = nullptr;
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    PaintOval(&frame);
    ClosePicture();
    SetGWorld(port, device);
    DisposeGWorld(world);
    std::vector<UInt8> bytes(512, 0);
    const std::vector<UInt8> data = pict_to_bytes(pic);
    bytes.insert(bytes.end(), data.begin(), data.end());
    KillPicture(pic);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

class Moved_Model : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset();
        start_diagram();
        start_dialogs();
        start_story();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        reset_interface_stream_services();
        reset_frame_seams();
        reset_builtin_services();
        reset_presentation_support_hooks();
        Shell_Session::TearDown();
    }
    SInt16 first_stock() const
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 's')
                return i;
        return -1;
    }
    std::string stock_picture_name() const
    {
        const diagram_struct *o = object_record(first_stock());
        if (!o || !o->picture)
            return "(none)";
        const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*o->picture);
        return std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
    }
    bool reopen(const fs::path &file)
    {
        close_open_document();
        FSSpec spec{};
        if (path_to_fsspec(file.string(), &spec) != noErr)
            return false;
        const SInt32 opened = open_document_spec(spec);
        run_loop_until_idle();
        return opened == 0;
    }
};

} // namespace

TEST_F(Moved_Model, APictureMovedBesideTheModelIsFoundAndAMissingOneAsked)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    const SInt16 stock = first_stock();
    ASSERT_GE(stock, 0);
    const fs::path first_place = folder / "pictures" / "Herd.pct";
    write_pict_file(first_place);
    Handle tab = new_media_tab();
    auto *m = reinterpret_cast<Media_Tab *>(*tab);
    const std::string stored = first_place.string();
    m->location.name[0] = UInt8(stored.size());
    std::memcpy(m->location.name + 1, stored.data(), stored.size());
    object_record(stock)->picture = tab;
    ASSERT_TRUE(save_document());

    // The model moves to a folder of its own, the picture into its Graphics folder (other case).
    const fs::path moved = folder / "moved";
    fs::create_directories(moved / "graphics");
    fs::copy_file(folder / "population.qrm", moved / "population.qrm");
    fs::rename(first_place, moved / "graphics" / "herd.PCT");
    ASSERT_TRUE(reopen(moved / "population.qrm"));
    EXPECT_EQ(stock_picture_name(), (moved / "graphics" / "herd.PCT").string());
    EXPECT_EQ(picture_tab_bounds(object_record(first_stock())->picture).right, 32);
    EXPECT_EQ(dialog_script_left(), 0u);

    // Gone altogether: the question comes once, and Remove leaves the stock without a picture.
    fs::remove(moved / "graphics" / "herd.PCT");
    script_dialog_click(kDropMissingOnce);
    ASSERT_TRUE(reopen(moved / "population.qrm")) << "the model still opens";
    EXPECT_EQ(dialog_script_left(), 0u) << "dialog 918 asked";
    EXPECT_EQ(stock_picture_name(), "(none)");
    EXPECT_EQ(document_change_state(), 2) << "the dropped reference is a change to save";
}

// A named pipe in place of the picture beside the model is never opened: the question says it is
// no file, and the model opens. Headless, in a process of its own, the open ends by itself (a
// pipe would hold it for good) and SIGTERM then ends that process.
TEST_F(Moved_Model, APipeInPlaceOfThePictureIsToldAndNeverHoldsTheOpen)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    const SInt16 stock = first_stock();
    ASSERT_GE(stock, 0);
    const fs::path picture = folder / "Graphics" / "Herd.pct";
    write_pict_file(picture);
    Handle tab = new_media_tab();
    auto *m = reinterpret_cast<Media_Tab *>(*tab);
    const std::string stored = picture.string();
    m->location.name[0] = UInt8(stored.size());
    std::memcpy(m->location.name + 1, stored.data(), stored.size());
    object_record(stock)->picture = tab;
    ASSERT_TRUE(save_document());
    fs::remove(picture);
    ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);

    // The child opens the model again and notes the question it was asked, then runs its loop
    // until it is told to end.
    const fs::path note = folder / "asked.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string shown;
        script_dialog_check([&](DialogPtr dialog) { shown = dialog_item_text(dialog, 3); });
        script_dialog_click(kKeepMissingOnce);
        if (!reopen(folder / "population.qrm"))
            _exit(3);
        std::ofstream(note) << shown;
        set_quit_flag(false);
        while (!quit_flag()) {
            event_loop_pass();
            usleep(1000);
        }
        _exit(0);
    }
    auto wait_for = [&](const std::function<bool()> &done) {
        for (int tenth = 0; tenth < 900 && !done(); ++tenth)
            usleep(100000);
        return done();
    };
    int status = 0;
    const bool asked = wait_for([&] { return fs::exists(note) && fs::file_size(note) > 0; });
    EXPECT_TRUE(asked) << "the open ends by itself";
    kill(child, SIGTERM); // our own child, by its id
    bool reaped = false;
    const bool ended = wait_for([&] { return reaped = reaped || waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM ends the headless program";
    std::ifstream in(note);
    const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(shown.find("Herd.pct"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("cannot be found"), std::string::npos) << shown;
}
