// Sectors and process frames: numbering and ids, which objects belong to a sector and when that
// changes, the title bar's metrics and title editing limits, the frame tool with the layers linked
// and its refusals, the free-place search, nub resizing, picture areas, and the documentation
// dialog of a process frame scripted through the test driver.
#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/frames/process_frames.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/drawing_window.h"
#include "shell/printing/page_grid.h"
#include "store/services/shell_recorder.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The common ground of these tests: an offscreen port, a shared text-edit record that title
// editing works in, and a shell recorder that captures alerts and modal brackets. The layers start
// unlinked and the labels off, so a test that needs twins calls link_layers(true), and one that
// edits titles or clicks in a title bar calls show_labels(true) first. Objects are slot indexes
// into whichever drawing is current.
class Sectors : public DiagramTest {
public:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    // Registered as the shared text edit, so a test can put a title in with TESetText and then
    // have the frame code read it back from the same record.
    TEHandle editor = nullptr;
    std::unique_ptr<Shell_Recorder> shell;

    void SetUp() override
    {
        DiagramTest::SetUp();
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        start_test_session();
        // Taken before SetGWorld replaces the current port, so that TearDown can put the caller's
        // port back.
        GetPort(&saved);
        // Toolbox rectangles run top, left, bottom, right, so this world is 900 wide and 800 high;
        // points likewise give v before h.
        Rect r{0, 0, 800, 900};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        link_layers(false);
        Rect none{0, 0, 0, 0};
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        shell = std::make_unique<Shell_Recorder>();
        show_labels(false);
    }
    void TearDown() override
    {
        shell.reset();
        // The shared pointer is cleared before the record is disposed, so that no code can reach a
        // freed handle through it.
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        clear_dialog_script();
        end_test_session();
        reset_frame_seams();
        DiagramTest::TearDown();
    }
    // The document lock off; the layers linked or not.
    void link_layers(bool on)
    {
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = on ? 0u : UInt32(kPrefNoProcessFrames);
    }
    // Makes a sector with its top-left corner at the point and returns its slot. The default frame
    // is 150 high and 300 wide, so (100, 100) gives (100, 100, 250, 400); the coordinates in the
    // tests below rest on that size.
    SInt16 sector_at(SInt16 v, SInt16 h) { return create_diagram_entity('g', Point{v, h}, kNoIndex, false); }
    Drawing_Handle process() { return process_layer_drawing(model); }
    std::string title(SInt16 object) { return std::string(frame_title_text(object)); }
    // Enters each existing object in the grid again. Tests write frames straight into the records,
    // which does not touch the grid, so they call this before anything that looks up a sector's
    // contents. Slots can be empty, hence the existence check.
    void regrid()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
};

// --- Numbering and ids ---

TEST_F(Sectors, NumbersAreTheHighestPlusOneAndIdsAreNeverReused)
{
    const SInt16 first = sector_at(100, 100);
    EXPECT_EQ(rec(first).serial, 1);
    EXPECT_EQ(title(first), "Sector 1");
    EXPECT_RECT(object_frame_rect(first), 100, 100, 250, 400);
    EXPECT_EQ(rec(first).flag_word & (kFrameOpen | kFrameTitleBar), kFrameOpen | kFrameTitleBar);
    const SInt16 second = sector_at(100, 500);
    // Opens a gap in the numbering: the highest number is now 3 while only two sectors exist, so
    // numbering by count would give 3 again and numbering by the highest gives 4.
    rec(second).serial = 3;
    const SInt16 third = sector_at(400, 100);
    EXPECT_EQ(rec(third).serial, 4) << "after 1 and 3 comes 4";
    EXPECT_EQ(specs().sector_count, 3);
    EXPECT_EQ((*(*process())->specs)->sector_count, 3) << "the process layer counts them too";
    const SInt32 id = rec(third).sector_id;
    // Removes the sector that holds the highest id. An id worked out from the remaining sectors
    // would come out the same again, which is why the next one must be strictly greater.
    svc_dispose_diagram_object(third);
    const SInt16 fourth = sector_at(400, 100);
    EXPECT_GT(rec(fourth).sector_id, id) << "a new sector never takes an earlier id";
}

// --- Membership ---

TEST_F(Sectors, MembershipTakesWhatLiesWhollyInside)
{
    const SInt16 sector = sector_at(100, 100); // frame (100, 100, 250, 400)
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    const SInt16 crossing = add_entity('s', 240, 200, "crossing"); // its box passes the bottom line
    const SInt16 text = add('t', 0, 0);
    rec(text).frame = Rect{95, 150, 150, 260}; // over the top line, but within it once inset by 8
    const SInt16 outside_text = add('t', 0, 0);
    // Inset by 8 the top becomes 88, still above the frame's 100, so this block stays out; the one
    // before it goes from 95 to 103 and is in.
    rec(outside_text).frame = Rect{80, 150, 150, 260};
    const SInt16 cloud = add('d', 200, 300);
    // The text frames were written directly, so the grid has to catch up before the contents are
    // gathered.
    regrid();
    assign_sector_contents(sector);
    EXPECT_EQ(object_sector(inside), sector);
    EXPECT_EQ(object_sector(crossing), -1) << "a rectangle crossing the frame line is out";
    EXPECT_EQ(object_sector(text), sector) << "a text block counts inset by 8";
    EXPECT_EQ(object_sector(outside_text), -1);
    // Membership and carrying are separate: owner_sector names the sector, while kMemberCarried is
    // set only if the sector also has kFrameHoldsContents.
    EXPECT_EQ(rec(cloud).owner_sector, sector);
    EXPECT_EQ(rec(cloud).flag_word & kMemberCarried, 0) << "not carried while the sector does not hold";
    EXPECT_EQ(sector_containing_object(inside), sector);
    EXPECT_EQ(sector_containing_object(crossing), -1);
}

// Only the box is assigned here; its member at (600, 700) is far outside the frame (100, 100, 250,
// 400), so the sector it gets can come only from the container and not from its own position.
TEST_F(Sectors, AMemberOfACompressedContainerFollowsItsContainer)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 box = add_entity('A', 170, 200, "Group");
    rec(box).flag_word |= kCompressedBit;
    const SInt16 member = add_entity('s', 600, 700, "far"); // lies far outside the sector
    ASSERT_TRUE(container_add_member(member, box));
    regrid();
    assign_object_to_sector(box);
    EXPECT_EQ(object_sector(box), sector);
    EXPECT_EQ(object_sector(member), sector);
    EXPECT_TRUE(sector_encloses(sector, member));

    release_container_members(box);
    EXPECT_EQ(object_sector(member), -1);
    // The release has just left the member at -1, which is the baseline: an assignment made in
    // this view must leave that value alone.
    view_mode = 1;
    assign_object_to_sector(box); // the process layer (and every view but the model layer) does nothing
    EXPECT_EQ(object_sector(member), -1);
}

TEST_F(Sectors, HoldsOffKeepsASliderAndReleasesATextBlock)
{
    // Replaces the device geometry with the record's own frame converted to window coordinates, so
    // that the slider's extent is exactly the rectangle the test gives it.
    device_geometry().device_frame_rect = [](SInt16 o, SInt16, SInt16) {
        Rect r = object_record(o)->frame;
        model_to_window_rect(&r);
        return r;
    };
    const SInt16 sector = sector_at(100, 100);
    // Set before the contents are assigned, because it decides whether members are marked as
    // carried as well as owned.
    rec(sector).flag_word |= kFrameHoldsContents;
    const SInt16 slider = add('J', 150, 150);
    rec(slider).frame = Rect{130, 120, 170, 200};
    const SInt16 text = add('t', 0, 0);
    rec(text).frame = Rect{180, 250, 230, 380};
    regrid();
    assign_sector_contents(sector);
    ASSERT_EQ(rec(slider).owner_sector, sector);
    ASSERT_EQ(rec(text).flag_word & kMemberCarried, kMemberCarried);

    // The flag goes first and the release follows, the order in which the setting is switched off;
    // clearing the bit alone leaves the members' records as they were.
    rec(sector).flag_word &= SInt16(~kFrameHoldsContents);
    release_loose_contents(sector);
    EXPECT_EQ(rec(slider).owner_sector, sector) << "a slider keeps its membership";
    EXPECT_EQ(rec(text).owner_sector, -1) << "a text block loses it";
    EXPECT_EQ(rec(text).flag_word & kMemberCarried, 0);
}

TEST_F(Sectors, ResizingWithHoldsDropsOnlyWhatLiesWhollyOutside)
{
    const SInt16 sector = sector_at(100, 100);
    rec(sector).flag_word |= kFrameHoldsContents;
    const SInt16 partly = add('t', 0, 0);
    // After the shrink to (100, 100, 150, 250) this block reaches from 120 to 170, past the new
    // bottom at 150, but still overlaps the frame and so stays carried.
    rec(partly).frame = Rect{120, 120, 170, 230};
    const SInt16 wholly = add('t', 0, 0);
    // Its top at 180 lies below the new bottom at 150, and its left at 300 is right of the new
    // edge at 250, so nothing of it is left inside.
    rec(wholly).frame = Rect{180, 300, 230, 390};
    const SInt16 stock = add_entity('s', 200, 330, "stock");
    regrid();
    assign_sector_contents(sector);
    ASSERT_EQ(object_sector(stock), sector);
    // Changes the frame only; the members keep their old marks until drop_carried_outside compares
    // them with the new rectangle.
    set_object_frame_rect(sector, Rect{100, 100, 150, 250}); // shrunk past the right-hand objects
    regrid();
    drop_carried_outside(sector);
    EXPECT_EQ(rec(partly).flag_word & kMemberCarried, kMemberCarried) << "partly outside stays";
    EXPECT_EQ(rec(wholly).flag_word & kMemberCarried, 0) << "wholly outside is dropped";
    EXPECT_EQ(object_sector(stock), -1);
}

// The release has to go by the owner recorded in each object and not by what lies inside the
// frame. The stray at (600, 600) would be missed by a search of the sector's area and would go on
// naming a sector that is gone.
TEST_F(Sectors, ReleasingADeletedSectorClearsEveryObjectThatNamesIt)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 stray = add('d', 600, 600); // names the sector but lies outside its frame
    rec(stray).owner_sector = sector;
    rec(stray).flag_word |= kMemberCarried;
    const SInt16 stock = add_entity('s', 170, 200, "inside");
    regrid();
    assign_sector_contents(sector);
    release_sector_contents(sector);
    EXPECT_EQ(rec(stray).owner_sector, -1);
    EXPECT_EQ(rec(stray).flag_word & kMemberCarried, 0);
    EXPECT_EQ(object_sector(stock), -1);
}

TEST_F(Sectors, SelectedSectorsCountsTheSelectedBitOnly)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 500), c = sector_at(400, 100);
    rec(a).selection_state = 0x4; // chosen as part of a container selection, not selected itself
    rec(b).selection_state = kSelected;
    rec(c).selection_state = kSelected;
    specs().selection_count = 3;
    // Starts at a value that is neither a slot nor the -1 for none, so that a result the call did
    // not write would show.
    SInt16 first = -2;
    EXPECT_EQ(selected_sectors(&first), 2);
    EXPECT_EQ(first, b);
    // The selected bits of b and c are still set, yet the answer must be 0 and -1: a selection
    // count of zero overrules the bits in the records.
    specs().selection_count = 0;
    EXPECT_EQ(selected_sectors(&first), 0);
    EXPECT_EQ(first, -1);
}

TEST_F(Sectors, ClosingHoldsContentsAndMovesFollowTheFrame)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 cloud = add('d', 200, 300);
    regrid();
    // Turning holding on also clears kFrameOpen and gathers the contents at once, so the cloud is
    // carried without a separate assignment.
    set_sector_holds_contents(sector);
    EXPECT_EQ(rec(sector).flag_word & (kFrameOpen | kFrameHoldsContents), kFrameHoldsContents);
    EXPECT_EQ(rec(cloud).flag_word & kMemberCarried, kMemberCarried);
    // The cloud stays at v 200 while the sector's top moves down to 300, so the update must find
    // it outside and let it go.
    set_object_frame_rect(sector, Rect{300, 100, 450, 400});
    update_sector_contents(sector);
    EXPECT_EQ(rec(cloud).owner_sector, -1) << "left behind by the moved sector";
}

// --- Title bars ---

TEST_F(Sectors, TitleBarMetricsFollowTheFontSize)
{
    // Sizes 17 and 18 sit on either side of a step. Up to 17 the bar keeps its least height of 22;
    // from 18 it is the size plus 10, giving 28 for 18 and 34 for 24. Changing the step moves the
    // buttons too, since their tops are checked with it.
    struct Case {
        SInt16 size, height, open, select, holds;
    } cases[] = {{9, 22, 5, 4, 4}, {17, 22, 5, 4, 4}, {18, 28, 6, 5, 5}, {24, 34, 9, 8, 8}};
    for (const Case &c : cases) {
        const Title_Bar_Metrics m = title_bar_metrics(c.size);
        EXPECT_EQ(m.height, c.height) << c.size;
        EXPECT_EQ(m.open_top, c.open) << c.size;
        EXPECT_EQ(m.select_top, c.select) << c.size;
        EXPECT_EQ(m.holds_top, c.holds) << c.size;
    }
    const SInt16 sector = sector_at(100, 100);
    specs().name_size = 18;
    // The bar's bottom is one below the frame's top, 101 against 100, so the two share a line; its
    // top is 101 - 28 = 73.
    EXPECT_RECT(frame_title_rect(sector), 101 - 28, 100, 101, 400);
}

TEST_F(Sectors, TitleKeysStopAt65CharactersOr70WithASelection)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100);
    ASSERT_TRUE(begin_frame_title_edit(sector));
    // A plain insertion is refused once 65 characters are there, so 64 still takes one. With a
    // selection the limit is looser: 70 is accepted and 71 refused.
    struct Case {
        size_t length;
        bool selection;
        bool typed;
    } cases[] = {{64, false, true}, {65, false, false}, {65, true, true}, {70, true, true}, {71, true, false}};
    for (const Case &c : cases) {
        const std::string text(c.length, 'a');
        TESetText(text.data(), long(text.size()), editor);
        // Either the whole text is selected or the caret stands at its end with an empty
        // selection.
        TESetSelect(c.selection ? 0 : long(c.length), long(c.length), editor);
        const SInt16 before = (*editor)->teLength;
        // The call returns true even when the character is refused, so the key counts as handled
        // and is not passed on.
        EXPECT_TRUE(sector_title_key('b', sector, 0));
        // Replacing a selection can leave the length unchanged, so the first letter is looked at
        // as well as the length.
        const bool typed = (*editor)->teLength != before || (c.selection && (*(*editor)->hText)[0] == 'b');
        EXPECT_EQ(typed, c.typed) << c.length << (c.selection ? " with a selection" : "");
    }
}

TEST_F(Sectors, TheIBeamShowsOverATitleEditedInPlaceOfTheOnlySelectedFrame)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100), other = sector_at(100, 600);
    select_object(sector);
    ASSERT_TRUE(begin_frame_title_edit(sector));
    const Rect view = (*editor)->viewRect;
    // The middle of the editor's view, and the same point for both calls, so that only the change
    // of selection can account for the different cursor.
    const Point p{SInt16((view.top + view.bottom) / 2), SInt16((view.left + view.right) / 2)};
    CursHandle beam = GetCursor(iBeamCursor);
    ASSERT_NE(beam, nullptr);
    Cursor cursor{};
    SInt16 tool = -2;
    cursor_for_point(p, 0, &cursor, &tool);
    EXPECT_EQ(std::memcmp(&cursor, *beam, sizeof cursor), 0) << "the I-beam over the title";
    select_object(other);
    cursor_for_point(p, 0, &cursor, &tool);
    EXPECT_EQ(std::memcmp(&cursor, &arrow_cursor(), sizeof cursor), 0) << "with another frame selected, the arrow";
}

TEST_F(Sectors, AnEditedTitleIsKeptAndALongOneIsCut)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100);
    ASSERT_TRUE(begin_frame_title_edit(sector));
    TESetText("Harbour", 7, editor);
    EXPECT_TRUE(apply_edited_frame_title(sector));
    EXPECT_EQ(title(sector), "Harbour");
    // A serial of 0 marks a title that was typed; numbered default titles such as "Sector 1" have
    // a serial above 0.
    EXPECT_EQ(rec(sector).serial, 0) << "no longer the numbered default";
    // The name is stored with a length, so the string is built from both and does not rely on a
    // terminator.
    const std::string name = std::string(*(*entity_at(entity_of(sector)))->name,
                                         size_t((*entity_at(entity_of(sector)))->name_length));
    EXPECT_EQ(name.substr(0, 7), "Harbour") << "the sector's variable is renamed";

    const std::string long_title(200, 'x');
    TESetText(long_title.data(), long(long_title.size()), editor);
    EXPECT_TRUE(apply_edited_frame_title(sector));
    EXPECT_EQ(title(sector), std::string(70, 'x'));
    // The stored length counts the terminating zero: 70 characters and 1.
    EXPECT_EQ(rec(sector).text_length, 71);
    // The length passed in follows the same convention, 201 for 200 characters, and the cut leaves
    // 70.
    EXPECT_TRUE(store_frame_title(sector, long_title.c_str(), SInt16(long_title.size() + 1)));
    EXPECT_EQ(title(sector).size(), 70u) << "a title read from elsewhere is cut the same way";
}

TEST_F(Sectors, BelowHalfZoomTheButtonsDoNothingAndTheClickSelects)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100);
    set_zoom(48);
    regrid();
    Rect hit = open_button_hit_rect(sector);
    // The exact middle of the button, so that the refusal below comes from the zoom and not from a
    // click that missed.
    Point where{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)};
    EXPECT_FALSE(sector_title_click(sector, &where));
    EXPECT_EQ(rec(sector).flag_word & kFrameOpen, kFrameOpen);
    EXPECT_TRUE(object_selected(sector));
}

TEST_F(Sectors, TheOpenButtonClosesTheSectorAndTheHoldsButtonIsDisabledOnAClosedOne)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100);
    const SInt16 cloud = add('d', 200, 300);
    regrid();
    Rect hit = open_button_hit_rect(sector);
    Point where{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)};
    post_click(where);
    EXPECT_TRUE(sector_title_click(sector, &where));
    // Clears whatever the click left in the queue, so that the next step does not pick it up.
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(rec(sector).flag_word & (kFrameOpen | kFrameHoldsContents), kFrameHoldsContents);
    EXPECT_EQ(rec(cloud).flag_word & kMemberCarried, kMemberCarried);
    hit = holds_button_hit_rect(sector);
    where = Point{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)};
    EXPECT_FALSE(sector_title_click(sector, &where)) << "a disabled button does not take the click";
    EXPECT_EQ(rec(sector).flag_word & kFrameHoldsContents, kFrameHoldsContents);

    // Released outside the open button: nothing changes.
    hit = open_button_hit_rect(sector);
    where = Point{SInt16((hit.top + hit.bottom) / 2), SInt16((hit.left + hit.right) / 2)};
    post_drag(where, Point{SInt16(where.v + 200), where.h}, 4);
    EventRecord down{};
    // The mouse-down is taken off the queue first, as an event loop would do, which leaves the
    // moves and the release for the button's tracking.
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    sector_title_click(sector, &where);
    FlushEvents(everyEvent, 0);
    // The sector was closed by the first click, so a set kFrameOpen here would mean that the
    // cancelled press had taken effect.
    EXPECT_EQ(rec(sector).flag_word & kFrameOpen, 0);
}

// --- The frame tool ---

TEST_F(Sectors, WithTheLayersLinkedANewSectorGetsATwinOnTheFirstFreeProbe)
{
    link_layers(true);
    SInt16 made = -1;
    ASSERT_TRUE(frame_tool_create(&made, Point{100, 100}));
    ASSERT_EQ(object_kind(made), 'g');
    const SInt16 twin = rec(made).partner;
    // The partner is a slot in the process layer's drawing. That drawing must be current before
    // the slot is read, otherwise the same number would name an object of the model layer.
    ASSERT_TRUE(push_drawing_model(process()));
    ASSERT_EQ(object_kind(twin), 'P');
    // The first probe is (75, 30), and a process frame is 75 high and 155 wide, hence a bottom of
    // 150 and a right of 185.
    EXPECT_RECT(object_frame_rect(twin), 75, 30, 150, 185);
    EXPECT_EQ(rec(twin).partner, made);
    // The twin's values are copied out while its drawing is current, because after the pop the
    // same calls read the model layer again.
    const std::string twin_title = title(twin);
    const SInt16 twin_number = rec(twin).serial;
    const SInt32 twin_id = rec(twin).sector_id;
    pop_drawing_model();
    EXPECT_EQ(twin_title, title(made));
    EXPECT_EQ(twin_number, rec(made).serial);
    EXPECT_EQ(twin_id, rec(made).sector_id);
    EXPECT_TRUE(object_selected(made));
    EXPECT_EQ(active_object(), made) << "its title is ready for editing";

    SInt16 next = -1;
    ASSERT_TRUE(frame_tool_create(&next, Point{400, 100}));
    const SInt16 next_twin = rec(next).partner;
    ASSERT_TRUE(push_drawing_model(process()));
    // The first probe is now taken by the first twin, so the search moves on to (150, 310) with
    // the same 75 by 155 size.
    EXPECT_RECT(object_frame_rect(next_twin), 150, 310, 225, 465);
    pop_drawing_model();
}

TEST_F(Sectors, OverlapsAndAFullLayerMakeNothingAndSayWhy)
{
    SInt16 made = -1;
    ASSERT_TRUE(frame_tool_create(&made, Point{100, 100}));
    const SInt16 count = SInt16(specs().object_count);
    SInt16 other = -1;
    // The point lies inside the first sector's frame (100, 100, 250, 400), so the new frame is
    // bound to overlap it.
    EXPECT_FALSE(frame_tool_create(&other, Point{200, 300}));
    EXPECT_TRUE(frame_tool_failed());
    EXPECT_EQ(specs().object_count, count);
    ASSERT_TRUE(shell->alerted(741));
    EXPECT_EQ(shell->last_text(), "A sector cannot overlap another sector.");

    // A process layer with no free probe refuses the twin.
    link_layers(true);
    ASSERT_TRUE(push_drawing_model(process()));
    const SInt16 wall = add('P', 0, 0);
    rec(wall).frame = Rect{0, 0, 15999, 15999};
    pop_drawing_model();
    // A sector at (500, 100) is clear of the first one, so this refusal can come only from the
    // lack of a place for the twin.
    EXPECT_FALSE(frame_tool_create(&other, Point{500, 100}));
    EXPECT_EQ(shell->last_text(), "There is no room left in the process layer for another frame.");
}

TEST_F(Sectors, AProcessFrameKeepsTenByTwentyTwoFromAnother)
{
    set_drawing_model(process());
    view_mode = 1;
    SInt16 first = -1, second = -1;
    ASSERT_TRUE(frame_tool_create(&first, Point{100, 100}));
    EXPECT_EQ(title(first), "Process 1");
    EXPECT_EQ(rec(first).partner, -1);
    // The first frame ends at 100 + 75 = 175, so 195 leaves a gap of 20 where 22 is needed.
    EXPECT_FALSE(frame_tool_create(&second, Point{195, 100})) << "within 22 below it";
    EXPECT_EQ(shell->last_text(), "There is no room left in the process layer for another frame.");
    // The first frame's right edge is 100 + 155 = 255; 264 leaves 9 where 10 is needed, while 300
    // below leaves 45 and is accepted.
    EXPECT_FALSE(frame_tool_create(&second, Point{100, 264})) << "within 10 right of it";
    ASSERT_TRUE(frame_tool_create(&second, Point{100, 300}));
    EXPECT_EQ(title(second), "Process 2");
    set_drawing_model(model_layer_drawing(model));
}

TEST_F(Sectors, TheFreePlaceSearchWalksEveryPageOnce)
{
    set_drawing_model(process());
    Point place{};
    ASSERT_TRUE(find_free_frame_place(&place, 'P'));
    EXPECT_EQ(place.v, 75);
    EXPECT_EQ(place.h, 30);
    const SInt16 a = add('P', 0, 0);
    // Fills exactly the first probe, which pushes the search to the second probe on the same page.
    rec(a).frame = Rect{75, 30, 150, 185};
    ASSERT_TRUE(find_free_frame_place(&place, 'P'));
    EXPECT_EQ(place.v, 150);
    EXPECT_EQ(place.h, 310);
    const SInt16 b = add('P', 0, 0);
    // A page is 730 high and 552 wide. With all of it covered, the search starts over at the first
    // probe of the page to its right, 552 further along.
    rec(b).frame = Rect{0, 0, 730, 552}; // the whole first page
    ASSERT_TRUE(find_free_frame_place(&place, 'P'));
    EXPECT_EQ(place.v, 75);
    EXPECT_EQ(place.h, 552 + 30) << "the next page of the first row";
    // Covers the whole grid, so each probe fails and the search has to end by itself with false.
    rec(b).frame = Rect{0, 0, 15999, 15999};
    EXPECT_FALSE(find_free_frame_place(&place, 'P')) << "a full grid has no place, and the walk ends";
    set_drawing_model(model_layer_drawing(model));
}

// --- Nubs ---

TEST_F(Sectors, NubsStopAtTheMinimumAndKeepTheOppositeCorner)
{
    const Rect r{100, 100, 300, 500};
    const Rect content{0, 25, 780, 880};
    // The mouse aims at the middle of a nub that sits outside its corner, so the corner lands 5
    // nearer the frame than the mouse: (405, 705) gives (400, 700), and (45, 45) gives (50, 50).
    // The least size is 64 by 140, measured from the fixed corner: 300 - 64 = 236 and 500 - 140 =
    // 360.
    struct Case {
        Nub_Corner corner;
        Point mouse;
        Rect expected;
    } cases[] = {
        {Nub_Corner::bottom_right, {405, 705}, {100, 100, 400, 700}},
        {Nub_Corner::bottom_right, {0, 0}, {100, 100, 164, 240}},   // the minimum, top-left fixed
        {Nub_Corner::top_left, {45, 45}, {50, 50, 300, 500}},
        {Nub_Corner::top_left, {700, 800}, {236, 360, 300, 500}},   // the minimum, bottom-right fixed
        {Nub_Corner::top_right, {45, 605}, {50, 100, 300, 600}},
        {Nub_Corner::bottom_left, {905, 0}, {100, 17, 772, 500}},   // 8 inside the bottom, 8 beyond the left
    };
    for (const Case &c : cases) {
        // The anchor is worked out once from the starting frame and the corner, and then goes into
        // the resize together with the mouse, so both calls must be given the same corner and the
        // same least size.
        const Rect anchor = nub_anchor_rect(c.corner, r, 64, 140);
        const Rect got = nub_resize_rect(anchor, c.mouse, r, c.corner, 64, 140, content);
        EXPECT_RECT(got, c.expected.top, c.expected.left, c.expected.bottom, c.expected.right);
    }
    const Rect none = nub_anchor_rect(Nub_Corner::none, r, 64, 140);
    EXPECT_TRUE(EmptyRect(&none));
}

TEST_F(Sectors, ResizeLimitsKeepTheExtentAndRefuseOverlaps)
{
    const SInt16 a = sector_at(100, 100), b = sector_at(100, 600);
    const Rect previous = object_frame_rect(a);
    // Frame a would stretch to 700 while b starts at 600. The whole previous rectangle comes back;
    // the move is not trimmed to the free part.
    Rect got = frame_resize_limit(a, Rect{100, 100, 250, 700}, previous);
    EXPECT_RECT(got, previous.top, previous.left, previous.bottom, previous.right) << "would meet the other";
    // Nothing is in the way here, so only the extent applies, and the right edge stops 10 short of
    // the grid's width.
    got = frame_resize_limit(b, Rect{100, 600, 250, 20000}, object_frame_rect(b));
    EXPECT_EQ(got.right, page_grid().limit_width - 10);
}

// --- Picture areas ---

TEST_F(Sectors, ThePictureAreaAtHalfAndFullZoom)
{
    const SInt16 sector = sector_at(100, 100);
    // At the starting zoom the picture lies one unit inside the frame line on each side.
    Rect expected{101, 101, 249, 399};
    model_to_window_rect(&expected);
    Rect area = movie_frame_rect(sector);
    EXPECT_RECT(area, expected.top, expected.left, expected.bottom, expected.right);
    set_zoom(64);
    // At this zoom the area is the full frame with only the top moved by one, and that one is
    // added after the conversion, in window units. The expected rectangle is converted afresh
    // because the conversion depends on the zoom.
    expected = Rect{100, 100, 250, 400};
    model_to_window_rect(&expected);
    area = movie_frame_rect(sector);
    EXPECT_RECT(area, expected.top + 1, expected.left, expected.bottom, expected.right);
    const SInt16 stock = add_entity('s', 500, 500, "s");
    area = movie_frame_rect(stock);
    EXPECT_TRUE(EmptyRect(&area)) << "kinds without a picture area";
}

TEST_F(Sectors, CentringGivesNegativeOffsetsForLargeContent)
{
    const SInt16 sector = sector_at(100, 100); // 300 x 150
    // The content is 100 wide and 50 high: (300 - 100) / 2 = 100 goes into face as the horizontal
    // offset, and (150 - 50) / 2 = 50 into spare_text_word as the vertical one.
    centre_movie_in_frame(sector, Rect{0, 0, 50, 100});
    EXPECT_EQ(rec(sector).face, 100);
    EXPECT_EQ(rec(sector).spare_text_word, 50);
    // Both differences are -101, and the halves must come out as -50, rounded towards zero; a
    // shift to the right would give -51.
    centre_movie_in_frame(sector, Rect{0, 0, 251, 401});
    EXPECT_EQ(rec(sector).face, -50);
    EXPECT_EQ(rec(sector).spare_text_word, -50);
}

TEST_F(Sectors, DetachingAMovieFreesItThroughTheSeam)
{
    // Static so that the replacement below can count without capturing anything; set to 0 on each
    // run because the value outlives the test.
    static int disposed;
    disposed = 0;
    frame_seams().dispose_movie_record = [](Handle h) {
        ++disposed;
        DisposeHandle(h);
    };
    const SInt16 sector = sector_at(100, 100);
    rec(sector).movies = NewHandleClear(16);
    detach_frame_movie(sector);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(rec(sector).movies, nullptr);
}

// --- Process frames and their documentation ---

class Process_Frames : public Sectors {
public:
    SInt16 frame = -1;
    // Switches to the process layer before the tool is used, so that it makes a process frame, and
    // gives it a documentation text because a frame without one has no button. The layers stay
    // unlinked, so the frame has no twin.
    void SetUp() override
    {
        Sectors::SetUp();
        set_drawing_model(process());
        view_mode = 1;
        show_labels(true);
        ASSERT_TRUE(frame_tool_create(&frame, Point{100, 100}));
        set_frame_documentation(frame, "Ships come and go.");
        regrid();
    }
    void TearDown() override
    {
        // The model layer is made current again before the base class takes the rest down.
        set_drawing_model(model_layer_drawing(model));
        Sectors::TearDown();
    }
    Point button_centre()
    {
        const Rect r = doc_button_rect(frame);
        return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    }
};

TEST_F(Process_Frames, CommandReturnClosesTheDocumentationAndShiftCommandReturnDoesNot)
{
    int checks = 0;
    // The steps are queued here and played in order while edit_frame_text runs its dialog. If this
    // first key closed it, the check after it would not run and checks would stay at 0.
    script_dialog_key_code(0x24, cmdKey | shiftKey);
    script_dialog_check([&](DialogPtr) { ++checks; });
    script_dialog_key_code(0x24, cmdKey);
    edit_frame_text(frame);
    EXPECT_EQ(checks, 1) << "still open after Shift-Command-Return";
    // An empty script shows that the dialog lived long enough to take each step and that nothing
    // is left over for the next dialog.
    EXPECT_EQ(dialog_script_left(), 0u);

    script_dialog_key(3);
    edit_frame_text(frame);
    EXPECT_EQ(dialog_script_left(), 0u) << "Enter closes it";
}

TEST_F(Process_Frames, TheDocumentationDialogLooksAsStored)
{
    set_text_antialiasing(true); // as stored; an earlier test in this process may have turned it off
    script_dialog_check([&](DialogPtr d) {
        const std::string path = std::string(QUOREL_FIXTURES) + "/diagram/frame_documentation.png";
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        // With the variable set to 1 the stored picture is written anew and nothing is compared.
        if (update && std::string(update) == "1") {
            ASSERT_EQ(write_window_png(reinterpret_cast<WindowPtr>(d), path), noErr);
            return;
        }
        const std::string actual = ::testing::TempDir() + "frame_documentation.actual.png";
        // A failed assertion leaves only this callback, so the click queued after it can still
        // close the dialog.
        ASSERT_EQ(write_window_png(reinterpret_cast<WindowPtr>(d), actual), noErr);
        Png_Image want, got;
        ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (QUOREL_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ(read_png(actual, &got), noErr);
        // The comparison is exact: a different size or a single differing pixel fails it.
        const bool same = want.width == got.width && want.height == got.height && want.pixels == got.pixels;
        EXPECT_TRUE(same) << "the drawn dialog is in " << actual;
        if (same)
            std::remove(actual.c_str()); // kept only to show a difference
    });
    // Queued after the check, so the picture is taken before this click on item 1 closes the
    // dialog.
    script_dialog_click(1);
    edit_frame_text(frame);
}

TEST_F(Process_Frames, ReleasingOutsideTheButtonOpensNothingButTakesTheClick)
{
    // Later counts are compared with this starting value, so brackets opened during the setup do
    // not matter.
    const SInt16 modal_before = SInt16(shell->modal_brackets);
    const Point on = button_centre();
    post_drag(on, Point{SInt16(on.v + 100), SInt16(on.h + 100)}, 4);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    // The press was on the button, so the click is used up even though the release outside it
    // cancels the action.
    EXPECT_TRUE(process_frame_click(frame, &down, false));
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(shell->modal_brackets, modal_before) << "no dialog";

    // The script must be ready before the click, because the dialog opens and closes inside
    // process_frame_click.
    script_dialog_click(1);
    post_click(on);
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    EXPECT_TRUE(process_frame_click(frame, &down, false));
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(shell->modal_brackets, modal_before + 1) << "the dialog runs inside the modal bracket";
    EXPECT_EQ(dialog_script_left(), 0u);

    set_frame_documentation(frame, "");
    // The point was computed while the button existed, so the same spot is clicked and only the
    // missing text makes the difference.
    post_click(on);
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    EXPECT_FALSE(process_frame_click(frame, &down, false)) << "without a text there is no button";
    FlushEvents(everyEvent, 0);
}

// Clipping out the shown frames a second time before the restore keeps the first saved clip, so
// the restore gives back the whole window rather than the narrowed one.
TEST_F(Process_Frames, ASecondClipOutKeepsTheFirstSavedClip)
{
    rec(frame).story_shown = 1;
    const Rect whole{0, 0, 800, 900};
    // Sets a known clip to start from, so that the restored region can be compared with exact
    // bounds.
    ClipRect(&whole);
    const Rect box = object_rect_with_label(frame);
    const Point inside{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
    RgnHandle clip = NewRgn();
    clip_out_process_frames();
    GetClip(clip);
    EXPECT_FALSE(PtInRgn(inside, clip)) << "the shown frame is clipped out";
    clip_out_process_frames();
    // One restore has to undo both calls. Had the second call saved the clip again, the point
    // would still be missing here.
    restore_clip_after_frames();
    GetClip(clip);
    EXPECT_TRUE(PtInRgn(inside, clip));
    EXPECT_RECT((*clip)->rgnBBox, 0, 0, 800, 900);
    restore_clip_after_frames(); // nothing saved any more: the clip stays
    GetClip(clip);
    EXPECT_RECT((*clip)->rgnBBox, 0, 0, 800, 900);
    DisposeRgn(clip);
}

TEST_F(Process_Frames, CopyingFromAnUntitledFrameChangesNothing)
{
    const SInt16 other = add('P', 0, 0);
    rec(other).frame = Rect{400, 400, 475, 555};
    // The source comes first and the destination second; each pairs a drawing with a slot, since a
    // slot means nothing without its drawing.
    copy_frame_text(Model_Index{process(), frame}, Model_Index{process(), other});
    EXPECT_EQ(title(other), "Process 1");
    EXPECT_EQ(rec(other).serial, rec(frame).serial);
    store_frame_title(other, "Keep", 5);
    // Freshly added and never titled, so it is a source with nothing to copy, and the
    // destination's own title must survive.
    const SInt16 bare = add('P', 0, 0);
    copy_frame_text(Model_Index{process(), bare}, Model_Index{process(), other});
    EXPECT_EQ(title(other), "Keep");
}

} // namespace

namespace {

TEST_F(Sectors, DraggingACornerNubResizesTheSelectedSectorWithinItsContents)
{
    show_labels(true);
    const SInt16 sector = sector_at(100, 100);
    const SInt16 cloud = add('d', 200, 300);
    regrid();
    select_object(sector);
    set_sector_holds_contents(sector);
    // Turning holding on has just closed the sector; it is opened again by hand so that it is both
    // open and holding while it is resized.
    rec(sector).flag_word |= kFrameOpen;
    const Rect nub = compute_object_nubs(sector).nub[1]; // bottom-right
    const Point from{SInt16((nub.top + nub.bottom) / 2), SInt16((nub.left + nub.right) / 2)};
    // Without a limit, moving the corner by 120 and 200 would bring the frame to a bottom of 130
    // and a right of 200, well past the cloud at (200, 300).
    const Point to{SInt16(from.v - 120), SInt16(from.h - 200)};
    post_drag(from, to, 6);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    diagram_content_click(from, &down);
    FlushEvents(everyEvent, 0);
    const Rect frame = object_frame_rect(sector);
    EXPECT_EQ(frame.top, 100) << "the opposite corner stays";
    EXPECT_EQ(frame.left, 100);
    // The carried cloud stops the drag: the edges may come no nearer than 9 beyond its position,
    // 300 + 9 across and 200 + 9 down.
    EXPECT_GE(frame.right, 309) << "not past the carried cloud";
    EXPECT_GE(frame.bottom, 209);
    EXPECT_LT(frame.right, 400) << "but smaller than before";
    EXPECT_EQ(rec(cloud).flag_word & kMemberCarried, kMemberCarried);
}

} // namespace

namespace {

TEST_F(Sectors, RenamingEitherTwinRenamesTheOther)
{
    show_labels(true);
    link_layers(true);
    SInt16 sector = -1;
    ASSERT_TRUE(frame_tool_create(&sector, Point{100, 100}));
    const SInt16 twin = rec(sector).partner;
    ASSERT_TRUE(begin_frame_title_edit(sector));
    TESetText("Harbour", 7, editor);
    // Return (13) ends the edit and stores the title, and the twin in the other layer is renamed
    // in the same step.
    EXPECT_TRUE(sector_title_key(13, sector, 0));
    EXPECT_EQ(title(sector), "Harbour");
    ASSERT_TRUE(push_drawing_model(process()));
    EXPECT_EQ(title(twin), "Harbour");
    pop_drawing_model();

    // The second half goes the other way round: the process layer is made current because twin is
    // a slot in that drawing, and its title goes through the process frame's own key handler.
    set_drawing_model(process());
    view_mode = 1;
    ASSERT_TRUE(begin_frame_title_edit(twin));
    TESetText("Dock", 4, editor);
    EXPECT_TRUE(process_frame_title_key(13, twin, 0));
    EXPECT_EQ(title(twin), "Dock");
    set_drawing_model(model_layer_drawing(model));
    view_mode = 0;
    EXPECT_EQ(title(sector), "Dock") << "renaming a process frame renames its twin sector";
    Entity_Handle e = entity_at(entity_of(sector));
    ASSERT_NE(e, nullptr);
    // Renaming from the process side must reach the sector's variable as well as its title.
    EXPECT_EQ(std::string(*(*e)->name, size_t((*e)->name_length)).substr(0, 4), "Dock");
}

} // namespace
