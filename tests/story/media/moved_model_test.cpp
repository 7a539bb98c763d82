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
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <fstream>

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
