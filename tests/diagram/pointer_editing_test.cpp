// Editing the drawing with the pointer and the tools: selecting a sector's or a container's
// contents as a group and dropping them again, dragging the selection with what hangs on it,
// placing and erasing with the tools, and editing pipe routes. Input is scripted through the test
// driver and checked on the model.
#include "diagram/container_access.h"
#include "diagram/containers.h"
#include "diagram/diagram_frame.h"
#include "diagram/object_moves.h"
#include "shell/drawing_window.h"
#include "diagram/sector_selection.h"
#include "diagram/sectors.h"
#include "diagram/selection.h"
#include "diagram/object_grid.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

namespace {

// Selects the contents of sectors and containers as a group and checks selection bits, counts and
// lists. SetUp opens a test session and gives the diagram an offscreen port, 800 high and 1000
// wide, and a text editor; TearDown detaches both before disposing them and restores the saved
// port. The sector tests place their objects, file them in the grid with regrid, settle the
// sector's contents and only then select them. An object selected directly carries kEditMark and
// one taken with its sector does not, which decides what a group deselection leaves selected.
class Pointer_Editing : public DiagramTest {
public:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    TEHandle editor = nullptr;

    void SetUp() override
    {
        DiagramTest::SetUp();
        start_test_session();
        // Saved before SetGWorld changes the current port, so that TearDown can bring it back.
        GetPort(&saved);
        Rect r{0, 0, 800, 1000};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        Rect none{0, 0, 0, 0};
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = kPrefNoProcessFrames;
        show_labels(false);
    }
    void TearDown() override
    {
        // Detached first, so the shared editor does not refer to a disposed one.
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        end_test_session();
        DiagramTest::TearDown();
    }
    SInt16 sector_at(SInt16 v, SInt16 h) { return create_diagram_entity('g', Point{v, h}, kNoIndex, false); }
    // Files every live object in the grid again, since a test that writes a frame straight into
    // the record does not update the grid by doing so.
    void regrid()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
};

// --- Group selection ---

TEST_F(Pointer_Editing, SectorContentsAreSelectedAsAGroupAndDroppedAgainDirectSelectionsKept)
{
    const SInt16 sector = sector_at(100, 100); // frame (100, 100, 250, 400)
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    const SInt16 direct = add_entity('c', 200, 300, "rate");
    const SInt16 outside = add_entity('s', 500, 600, "outside");
    const SInt16 cloud = add('d', 220, 150); // a cloud only when carried
    const SInt16 text = add('t', 0, 0);
    // The top edge, 95, is above the sector's top at 100. Inset by 8 the frame becomes (103, 158,
    // 142, 252), which lies inside (100, 100, 250, 400), so the block counts as contents.
    rec(text).frame = Rect{95, 150, 150, 260}; // within the frame once inset by 8
    regrid();
    set_sector_holds_contents(sector);
    rec(sector).flag_word |= kFrameOpen;
    // The cloud's place (220, 150) is inside the frame; with this bit cleared it must still be
    // left out of the group.
    rec(cloud).flag_word &= SInt16(~kMemberCarried);
    select_object(direct);
    ASSERT_TRUE(rec(direct).selection_state & kEditMark);

    select_sector_contents(sector);
    EXPECT_TRUE(object_selected(inside));
    EXPECT_EQ(rec(inside).selection_state & kEditMark, 0) << "taken as the sector's contents";
    EXPECT_TRUE(object_selected(text)) << "a carried text block inside the frame";
    EXPECT_FALSE(object_selected(cloud)) << "a cloud that is not carried stays out";
    EXPECT_FALSE(object_selected(outside));
    EXPECT_FALSE(object_selected(sector)) << "the sector itself is not selected";
    // The three are the stock and the text block taken with the sector, and the converter that was
    // selected before.
    EXPECT_EQ(selected_count(), 3);

    deselect_all_but_sectors();
    EXPECT_FALSE(object_selected(inside));
    EXPECT_FALSE(object_selected(text));
    EXPECT_TRUE(object_selected(direct)) << "a direct selection survives";
    EXPECT_EQ(selected_count(), 1);
}

TEST_F(Pointer_Editing, ASectorThatDoesNotHoldItsContentsSelectsNothing)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    regrid();
    // Here the contents are assigned but the sector is not set to hold them, so the stock inside
    // the frame must stay unselected.
    assign_sector_contents(sector);
    select_sector_contents(sector);
    EXPECT_FALSE(object_selected(inside));
    EXPECT_EQ(selected_count(), 0);
}

TEST_F(Pointer_Editing, AContainerInASectorIsListedAndSelectedWithItsMembers)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 box = add_entity('A', 170, 200, "Group");
    rec(box).flag_word |= kCompressedBit;
    // Far outside the sector's frame, so it can only be selected by way of its container.
    const SInt16 member = add_entity('s', 600, 700, "far");
    ASSERT_TRUE(container_add_member(member, box));
    regrid();
    set_sector_holds_contents(sector);
    rec(sector).flag_word |= kFrameOpen; // a closed sector would cover the container's name
    // The lists are shared and outlast the test, so they are emptied before and after; the size
    // check below expects just this container.
    move_lists().containers.clear();
    select_sector_contents(sector);
    // Compared with the whole mask, so every bit in kContainerChosen must be set, not just one of
    // them.
    EXPECT_EQ(rec(box).selection_state & kContainerChosen, kContainerChosen);
    EXPECT_TRUE(object_selected(member));
    ASSERT_EQ(move_lists().containers.size(), 1u);
    EXPECT_EQ(move_lists().containers[0], box);

    // Set to shown by hand, so that the 0 checked below can only come from deselecting the
    // members.
    rec(member).story_shown = 1;
    deselect_container_members(box);
    EXPECT_FALSE(object_selected(member));
    EXPECT_EQ(rec(member).story_shown, 0) << "a member of a closed container is hidden again";
    EXPECT_TRUE(object_selected(box));
    move_lists().containers.clear();
}

TEST_F(Pointer_Editing, SelectAndEditMakesTheObjectTheEditedOne)
{
    const SInt16 stock = add_entity('s', 170, 200, "Stock");
    const SInt16 cloud = add('d', 300, 300);
    select_and_edit_object(stock);
    EXPECT_EQ(rec(stock).selection_state, kSelectBit | kEditMark);
    EXPECT_EQ(active_object(), stock);
    EXPECT_EQ(single_selection(), stock);
    select_and_edit_object(stock); // already selected: nothing
    EXPECT_EQ(selected_count(), 1);
    select_and_edit_object(cloud, false);
    // With two objects selected there is no single selection, so single_selection() gives -1 and
    // not either of them.
    EXPECT_EQ(selected_count(), 2);
    EXPECT_EQ(single_selection(), -1);
}

} // namespace
