// Paste into a framed object: with one button (or frame) selected, Edit Paste puts the clipboard
// picture into it in place of its movie or its old picture, pastes nothing else and leaves it the
// one object selected; without a picture on the clipboard the user is told and nothing but the
// selection changes. The plain appearance removes one thing only, by priority.
#include "diagram/clipboard/copy_commands.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "dialogs/frame_pictures.h"
#include "store/interface/media_records.h"
#include "store/services/shell_recorder.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <memory>
#include <vector>

namespace {

// Fixture for pasting into a selected button or frame. Drawing goes to an offscreen world instead
// of a window, and a recorder collects the alerts the program would show. The current port, the
// scrap and the paste hooks are shared by the whole process, so SetUp puts each into a known state
// and TearDown restores the port and resets the hooks.
class Frame_Pictures : public DiagramTest {
protected:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    std::unique_ptr<Shell_Recorder> shell;

    void SetUp() override
    {
        DiagramTest::SetUp();
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        // The port must be read before SetGWorld makes the offscreen world current, or TearDown
        // would have nothing valid to go back to.
        GetPort(&saved);
        Rect r{0, 0, 400, 400};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        shell = std::make_unique<Shell_Recorder>();
        // Buttons and frames may be selected: the drawing is not kept to the model's kinds.
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
        ZeroScrap();
        // The resets come before the installation, so that the hooks the tests run with are those
        // put in by install_frame_pictures.
        reset_paste_placement();
        reset_paste_hooks();
        install_frame_pictures(); // as the program starts
    }
    void TearDown() override
    {
        reset_paste_hooks();
        reset_frame_seams();
        shell.reset();
        // The disposed world is still the current port until SetPort on the next line, so nothing
        // may draw between the two.
        DisposeGWorld(world);
        SetPort(saved);
        DiagramTest::TearDown();
    }

    // A picture of a framed square put on the clipboard; its frame is answered.
    Rect put_picture()
    {
        // A Rect lists top, left, bottom, right: this frame is 30 high and 40 wide, and its right
        // edge of 40 is what the paste test looks for afterwards.
        Rect frame{0, 0, 30, 40};
        PicHandle pic = OpenPicture(&frame);
        EXPECT_NE(pic, nullptr);
        FrameRect(&frame);
        ClosePicture();
        ZeroScrap();
        // The scrap is given the bytes and their length, not the handle, because the picture is
        // killed straight after.
        PutScrap(SInt32(GetHandleSize(reinterpret_cast<Handle>(pic))), kScrapPicture, *pic);
        KillPicture(pic);
        return frame;
    }
    // Builds the selection by hand. The object's select bit, the count and the last selected
    // object must agree, and nothing selected earlier is cleared, so the caller must start with no
    // selection.
    SInt16 selected_alone(UInt8 kind)
    {
        const SInt16 o = add(kind, 200, 200);
        rec(o).story_shown = 1;
        rec(o).frame = Rect{150, 150, 250, 250};
        rec(o).selection_state = kSelectBit;
        specs().selection_count = 1;
        specs().last_selected = o;
        return o;
    }
    static Handle tab_with_picture()
    {
        Handle tab = new_media_tab();
        Handle data = new_picture_data();
        // Sixteen zeroed bytes give the tab a picture handle but no drawable image, enough for
        // tests that see it replaced or removed.
        reinterpret_cast<Picture_Data *>(*data)->picture = NewHandleClear(16);
        reinterpret_cast<Media_Tab *>(*tab)->data = data;
        return tab;
    }
    SInt16 live_objects()
    {
        SInt16 n = 0;
        // Slots below the end can be empty, so the end itself is no count of objects.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_record(i) ? 1 : 0;
        return n;
    }
};

TEST_F(Frame_Pictures, TheClipboardPictureReplacesAMovieOrAPicture)
{
    for (const bool had_picture : {false, true}) {
        SCOPED_TRACE(had_picture ? "over a picture" : "over a movie");
        const Rect frame = put_picture();
        const SInt16 button = selected_alone('N');
        if (had_picture)
            rec(button).picture = tab_with_picture();
        else
            rec(button).movies = NewHandleClear(Size(movie_attach_size(0)));
        rec(button).flag_word = kFrameShowsText;
        // Starts away from the expected 18, so the later check shows that the paste set it.
        rec(button).size = 9;
        const SInt16 before = live_objects();
        paste_selection();
        EXPECT_EQ(live_objects(), before) << "nothing else is pasted";
        ASSERT_NE(rec(button).picture, nullptr);
        EXPECT_TRUE(picture_tab_has_content(rec(button).picture));
        EXPECT_EQ(picture_tab_bounds(rec(button).picture).right, frame.right) << "the clipboard's own picture";
        EXPECT_EQ(rec(button).movies, nullptr);
        EXPECT_EQ(rec(button).size, 18) << "the plain title format";
        // Over a picture the flag survives, since the old picture was the one thing removed. Over
        // a movie there is no picture, so the text flag is what goes, and the movie is displaced
        // by the paste itself.
        EXPECT_EQ(rec(button).flag_word & kFrameShowsText, had_picture ? kFrameShowsText : 0)
            << "one thing goes: the old picture when there was one";
        EXPECT_EQ(rec(button).selection_state & kSelectBit, kSelectBit);
        EXPECT_TRUE(shell->alerts.empty());
        Rect area{0, 0, 60, 80};
        EXPECT_TRUE(draw_picture_tab(rec(button).picture, area, area));
        // Takes the selected object away, so the second pass again begins with nothing selected.
        dispose_diagram_object(button);
    }
}

TEST_F(Frame_Pictures, WithoutAPictureTheUserIsToldAndTheObjectStays)
{
    ZeroScrap();
    const char text[] = "words";
    PutScrap(5, kScrapText, text);
    const SInt16 frame = selected_alone('P');
    Handle movies = NewHandleClear(Size(movie_attach_size(0)));
    rec(frame).movies = movies;
    paste_selection();
    // Compares the handle itself: the same movie must remain, not an equal copy.
    EXPECT_EQ(rec(frame).movies, movies);
    EXPECT_EQ(rec(frame).picture, nullptr);
    ASSERT_EQ(shell->alerts.size(), 1u);
    EXPECT_EQ(shell->last_text(), "The clipboard holds no picture.");
    EXPECT_EQ(rec(frame).selection_state & kSelectBit, kSelectBit);
    // A picture that cannot be drawn is no picture either.
    ZeroScrap();
    const UInt8 broken[14] = {0, 14, 0, 0, 0, 0, 0, 16, 0, 16, 'x', 'x', 'x', 'x'};
    PutScrap(14, kScrapPicture, broken);
    paste_selection();
    EXPECT_EQ(rec(frame).picture, nullptr);
    // Alerts add up over the test, so two means this second paste raised one of its own. The frame
    // was not selected again in between; it is still selected from the first try.
    EXPECT_EQ(shell->alerts.size(), 2u);
}

TEST_F(Frame_Pictures, ThePlainAppearanceRemovesOneThingByPriority)
{
    // The object carries a picture, shown text and a movie together, and each of the three calls
    // below must take just the next one in that order. The first call also returns the font from 4
    // to 1 and the spare word from 1 to 0.
    const SInt16 o = selected_alone('g');
    rec(o).picture = tab_with_picture();
    rec(o).flag_word = kFrameShowsText;
    rec(o).movies = NewHandleClear(Size(movie_attach_size(0)));
    rec(o).font = 4;
    rec(o).spare_text_word = 1;
    reset_object_appearance(o);
    EXPECT_EQ(rec(o).picture, nullptr);
    EXPECT_EQ(rec(o).flag_word & kFrameShowsText, kFrameShowsText);
    EXPECT_NE(rec(o).movies, nullptr);
    EXPECT_EQ(rec(o).font, 1);
    EXPECT_EQ(rec(o).spare_text_word, 0);
    reset_object_appearance(o);
    EXPECT_EQ(rec(o).flag_word & kFrameShowsText, 0);
    EXPECT_NE(rec(o).movies, nullptr);
    reset_object_appearance(o);
    EXPECT_EQ(rec(o).movies, nullptr);
}

} // namespace
