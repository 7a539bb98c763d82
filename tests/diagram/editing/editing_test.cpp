// Selection and clicks in the current drawing: the selection's counters after every step, the
// pointer's clicks (shift toggles, double-clicks that open, holds that drag or band), the rubber
// band over a linked slider, the tool dispatch through recording handlers, the colour tool, and
// expanding, compressing and resizing containers. The clicks are scripted through the test
// driver, whose clock measures how long a press lasts.
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/containers.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/tools/connectors.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "tests/diagram/diagram_fixture.h"
#include "diagram/drawing/diagram_frame.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/testing/test_driver.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/shell_utilities.h"
#include "toolbox/menus/menus.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <string>
#include <vector>

namespace {

// Reads the current text of item 8 in menu 404 so that a test can see whether it offers to expand
// or to compress. The result is a Pascal string: text[0] is the length and the characters start at
// text + 1. Without a loaded menu the zeroed buffer gives an empty string.
std::string diagram_item_8()
{
    Str255 text{};
    if (MenuHandle m = loaded_menu(404))
        GetItem(m, 8, text);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

// Holds both what the hooks write, the log of calls, and what they answer from: the current tool
// and the linked pair of sliders. A test changes these fields between presses to steer the code
// under test.
struct Recorded {
    std::vector<std::string> calls;
    SInt16 tool = 9;
    SInt16 partner_of = -1, partner = -1;
};
// The hooks are lambdas without captures, so they reach the running test's record through this
// pointer. They use it without a null check, which makes it valid from SetUp until TearDown clears
// it.
Recorded *g_rec = nullptr;

void note(const std::string &line) { g_rec->calls.push_back(line); }

// Builds one small drawing for the tests to click on: a stock, a flow with a cloud at each end, a
// converter connected to the stock, a closed container with three members, a text and two sliders.
// Hooks write down the calls that leave the selection code.
class Editing : public DiagramTest {
public:
    Recorded recorded;
    SInt16 stock = -1, flow = -1, cloud_in = -1, cloud_out = -1, conv = -1, link = -1, box = -1, text = -1,
           slider = -1, partner = -1;
    SInt16 members[3] = {-1, -1, -1};
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;

    void SetUp() override
    {
        DiagramTest::SetUp();
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        g_rec = &recorded;
        start_test_session();
        // The seams are reset before the recording handlers go in further down; a reset after that
        // point would take them out again.
        reset_editing_seams();
        // The port is saved before SetGWorld replaces it, so that TearDown can put it back once
        // the offscreen world is gone.
        GetPort(&saved);
        Rect r{0, 0, 800, 900};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
        // The tool is looked up at each call, so assigning recorded.tool is enough to switch tools
        // for the next press.
        editing_services().current_tool = [] { return g_rec->tool; };
        shell_extras().mark_document_changed = [] { note("changed"); };
        // The link goes one way: asked about the slider it answers the partner, asked about the
        // partner it answers -1.
        device_services().linked_device_of = [](SInt16 o) { return o == g_rec->partner_of ? g_rec->partner : SInt16(-1); };
        Editing_Seams &s = editing_seams();
        // One lambda serves all 40 slots because the handler is passed its tool number. Tool 5
        // called for a placement is logged as "tool 5 place", without placement as "tool 5".
        for (SInt16 t = 0; t < 40; ++t)
            s.tool_handler[t] = [](SInt16 tool, Point, const EventRecord *, bool placement) {
                note("tool " + std::to_string(tool) + (placement ? " place" : ""));
                return true;
            };
        s.drag_objects = [](SInt16 o, Point, const EventRecord *) { note("drag " + std::to_string(o)); };
        // Item 8 of the Diagram menu names what it does next.
        Str255 title, items;
        CopyCToPStr("Diagram", title);
        // AppendMenu splits the text at the semicolons, which gives nine items, so that item 8
        // exists and can be renamed.
        CopyCToPStr("1;2;3;4;5;6;7;8;9", items);
        MenuHandle diagram_menu = NewMenu(404, title);
        AppendMenu(diagram_menu, items);
        keep_loaded_menu(404, diagram_menu);

        stock = add_entity('s', 100, 100, "Stock");
        flow = add_entity('f', 100, 250, "Flow");
        set_points(flow, {{100, 180}, {100, 320}});
        cloud_in = add('d', 100, 170);
        cloud_out = add('d', 100, 330);
        // Both clouds name the flow by its object index here; the colour test relies on this tie
        // when the clouds take the flow's colour.
        rec(cloud_in).entity_index = flow;
        rec(cloud_out).entity_index = flow;
        conv = add_entity('c', 250, 100, "Rate");
        link = connect(conv, stock);
        box = add_entity('A', 250, 400, "Group");
        // The container starts closed; the tests open it themselves, by a double-click or through
        // expand_container.
        rec(box).flag_word |= kCompressedBit;
        const SInt16 across[3] = {350, 420, 490};
        for (int i = 0; i < 3; ++i) {
            members[i] = add_entity('s', 420, across[i]);
            ASSERT_TRUE(container_add_member(members[i], box));
        }
        text = add('t', 550, 100);
        rec(text).frame = Rect{550, 100, 600, 220};
        slider = add('J', 560, 400);
        rec(slider).frame = Rect{540, 360, 580, 440};
        partner = add('J', 650, 400);
        rec(partner).frame = Rect{630, 360, 670, 440};
        recorded.partner_of = slider;
        recorded.partner = partner;
        // Devices keep their frame as the device layer lays it out.
        device_geometry().device_frame_rect = [](SInt16 o, SInt16, SInt16) {
            Rect r = object_record(o)->frame;
            model_to_window_rect(&r);
            return r;
        };
        // Frames and locations were written straight into the records above, so the objects are
        // entered in the grid last, from their final places.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
    void TearDown() override
    {
        // The diagram lets go of its port before the world behind it is disposed of, so it is
        // never left pointing at a dead port.
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        clear_dialog_script();
        end_test_session();
        reset_editing_seams();
        if (MenuHandle m = loaded_menu(404)) {
            DisposeMenu(m);
            keep_loaded_menu(404, nullptr);
        }
        g_rec = nullptr;
        DiagramTest::TearDown();
    }

    // Clear of the connector that joins the converter to the stock's centre.
    Point on_stock() { return at(100, 115); }
    Point on_conv() { return at(250, 108); }
    Point at(SInt16 o) { return model_to_window_point(object_location(o)); }
    Point at(SInt16 v, SInt16 h) { return model_to_window_point(Point{v, h}); }

    // A press at a window point lasting `steps` ticks of mouse moves towards `to`, then its release.
    void press(Point where, int steps = 2, UInt16 modifiers = 0, Point to = Point{-1, -1})
    {
        // The default target means a release where the press began. Just the horizontal part is
        // tested, so a real target needs h of 0 or more.
        if (to.h < 0)
            to = where;
        // The press, the moves and the release are all queued before the click is handled, because
        // the click code follows the mouse itself and would otherwise find nothing to read.
        post_drag(where, to, steps, modifiers);
        EventRecord event{};
        // The mask takes just the mouse-down off the queue and leaves the moves and the release
        // for the click code.
        ASSERT_TRUE(GetNextEvent(mDownMask, &event));
        diagram_content_click(where, &event);
        // A click that returns early leaves moves or the release unread; they are dropped so that
        // they cannot leak into the next press.
        FlushEvents(everyEvent, 0);
        check_selection_record();
    }

    // The counters agree with the selection words, whatever the last step did.
    void check_selection_record()
    {
        // Recounts the selection from the objects themselves. After the loop "only" holds the last
        // selected index, which means something just when the count is 1; with three selected,
        // single_selection must answer -1.
        SInt16 count = 0, only = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_selected(i)) {
                ++count;
                only = i;
            }
        EXPECT_EQ(selected_count(), count);
        EXPECT_EQ(single_selection(), count == 1 ? only : SInt16(-1));
        const SInt16 active = active_object();
        // Having no active object is allowed with any selection, for example a lone connector, but
        // an active object must itself be selected.
        EXPECT_TRUE(active == -1 || object_selected(active)) << "active " << active;
    }
    bool called(const std::string &line) const
    {
        return std::find(recorded.calls.begin(), recorded.calls.end(), line) != recorded.calls.end();
    }
    int count_of(const std::string &line) const
    {
        return int(std::count(recorded.calls.begin(), recorded.calls.end(), line));
    }
};

TEST_F(Editing, SelectingCountsOnceAndTheActiveObjectFollows)
{
    select_object(stock);
    select_object(stock);
    check_selection_record();
    EXPECT_EQ(selected_count(), 1);
    EXPECT_EQ(active_object(), stock);
    EXPECT_TRUE(rec(stock).selection_state & kEditMark);
    select_object(conv);
    select_object(link);
    check_selection_record();
    EXPECT_EQ(selected_count(), 3);
    EXPECT_EQ(active_object(), -1) << "a second selection ends editing, and a connector never becomes active";
    deselect_object(link);
    deselect_object(stock);
    check_selection_record();
    EXPECT_EQ(single_selection(), conv);
    EXPECT_EQ(active_object(), conv);
    // The text is not selected and carries just the hover mark, so this shows that deselect_all
    // clears more than the counted selection.
    rec(text).selection_state = kHoverMark;
    deselect_all();
    check_selection_record();
    EXPECT_EQ(rec(text).selection_state, 0) << "the hover highlight goes too";
    EXPECT_EQ(active_object(), -1);
    EXPECT_FALSE(called("changed")) << "selecting is no edit";
}

TEST_F(Editing, ModelKindsOnlyRefusesDevicesAndTextsInTextMode)
{
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = kPrefDocumentLock;
    rec(text).text_mode = 1;
    select_object(slider);
    select_object(text);
    select_object(stock);
    // Three objects were offered, and the count of 1 below leaves room for just the stock: the
    // slider is refused as a device and the text because of its text mode.
    check_selection_record();
    EXPECT_EQ(selected_count(), 1);
}

TEST_F(Editing, SelectAllLeavesOutFlaggedObjectsAndLinkedVariantKeepsSliders)
{
    rec(conv).flag_word |= kClickExcluded;
    select_all_objects(false);
    check_selection_record();
    EXPECT_FALSE(object_selected(conv));
    EXPECT_TRUE(object_selected(stock));
    // The low three bits are compared as a whole, so the container must be in exactly the chosen
    // state, with no other of those bits set.
    EXPECT_EQ(rec(box).selection_state & 0x7, kContainerChosen);
    EXPECT_TRUE(object_selected(slider));
    deselect_all();
    select_all_objects(true); // no variable has a link: nothing but what is never excluded
    check_selection_record();
    EXPECT_FALSE(object_selected(stock));
    EXPECT_TRUE(object_selected(slider)) << "sliders are in the linked-variables variant too";
    deselect_all();
    rec(slider).flag_word |= kClickExcluded;
    select_all_objects(true);
    EXPECT_FALSE(object_selected(slider)) << "unless flagged out";
}

TEST_F(Editing, ShiftTogglesAndNeverStartsADoubleClick)
{
    // These two checks guard the test itself: if a point missed its object, the presses below
    // would fail for a reason that has nothing to do with Shift.
    ASSERT_EQ(hit_test_objects(on_stock(), true, true), stock);
    ASSERT_EQ(hit_test_objects(on_conv(), true, true), conv);
    press(on_stock());
    EXPECT_TRUE(object_selected(stock));
    press(on_conv(), 2, shiftKey);
    EXPECT_EQ(selected_count(), 2);
    press(on_conv(), 2, shiftKey);
    EXPECT_FALSE(object_selected(conv));
    EXPECT_TRUE(object_selected(stock));
    // Two quick clicks on the box, the first with Shift: no double-click.
    deselect_all();
    const Point on_box = at(box);
    // No ticks are added between the two presses, so their timing alone would make a double-click.
    // Shift on the first is what prevents it; the next test opens the same box with two plain
    // presses.
    press(on_box, 2, shiftKey);
    press(on_box);
    EXPECT_FALSE(is_expanded_container(box));
}

TEST_F(Editing, DoubleClickOnAContainerExpandsIt)
{
    const Point on_box = at(box);
    press(on_box);
    EXPECT_EQ(rec(box).selection_state & 0x7, kContainerChosen);
    advance_ticks(5);
    press(on_box);
    EXPECT_TRUE(is_expanded_container(box));
    EXPECT_EQ(current_run_specs()->expanded_flag, 1);
    EXPECT_EQ(diagram_item_8(), string_list_text(1500, 5)) << "the item now compresses";
    EXPECT_TRUE(called("changed"));
    EXPECT_EQ(selected_count(), 0);
    // The frame holds every member and lies clear of the drawing's edges.
    Rect frame = rec(box).frame, members = container_members_rect(box), both;
    // The union of two rectangles equals the first one exactly when the first contains the second,
    // so this equality says that no member sticks out of the frame.
    UnionRect(&frame, &members, &both);
    EXPECT_TRUE(EqualRect(&both, &frame)) << rect_text(frame);
    EXPECT_GE(frame.top, 8);
}

TEST_F(Editing, ShortPressesNeitherDragNorBand)
{
    press(on_stock(), 4);
    EXPECT_FALSE(called("drag " + std::to_string(stock)));
    // Waiting past the double-click time keeps the second press on the stock from counting as a
    // double-click, so its length alone decides whether it drags.
    advance_ticks(GetDblTime() + 1);
    press(on_stock(), 15);
    EXPECT_TRUE(called("drag " + std::to_string(stock)));
    // Empty space: under 20 ticks no band, so the stock at the far corner stays unselected.
    deselect_all();
    const Point empty = at(40, 40), beyond = at(130, 130);
    // The pointer travels the same way in both presses and just the length differs: 12 ticks leave
    // the band undrawn, 30 ticks draw it and select the stock.
    press(empty, 12, 0, beyond);
    EXPECT_EQ(click_state().marquee_callbacks, 0);
    EXPECT_FALSE(object_selected(stock));
    press(empty, 30, 0, beyond);
    EXPECT_TRUE(object_selected(stock));
    EXPECT_GT(click_state().marquee_callbacks, 0);
}

TEST_F(Editing, BandOverALinkedSliderSelectsItsPartnerOnce)
{
    // The band clears the slider's frame by 10 units on each side: 530 to 590 around 540 to 580,
    // and 350 to 450 around 360 to 440. The partner starts at 630, below the band, so it can be
    // reached only through the link.
    const Rect band{SInt16(at(530, 350).v), SInt16(at(530, 350).h), SInt16(at(590, 450).v), SInt16(at(590, 450).h)};
    std::vector<SInt16> acted;
    // The callback cannot capture, so a static pointer leads it to the local vector. It is set
    // again on each run.
    static std::vector<SInt16> *sink;
    sink = &acted;
    band_select(band, -1, [](SInt16 o) { sink->push_back(o); }, 0);
    ASSERT_EQ(acted.size(), 1u);
    EXPECT_EQ(acted[0], partner);
    // Through the pointer: a long press from empty space across the slider.
    press(at(530, 350), 30, 0, at(590, 450));
    EXPECT_TRUE(object_selected(partner));
    EXPECT_FALSE(object_selected(slider));
    EXPECT_EQ(selected_count(), 1);
}

TEST_F(Editing, EveryToolReachesItsHandlerAndSomeBeep)
{
    const Point empty = at(40, 40);
    // The list leaves out 4, 8, 10 and 27, which beep below, and tools such as 9 and 19, which
    // have tests of their own.
    for (SInt16 tool : {0, 1, 2, 3, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30,
                        32, 33, 34, 35, 36, 37}) {
        recorded.tool = tool;
        recorded.calls.clear();
        press(empty);
        EXPECT_TRUE(called("tool " + std::to_string(tool) + " place")) << tool;
    }
    for (SInt16 tool : {4, 8, 10, 27}) {
        recorded.tool = tool;
        // The counter keeps running through the test, so each press is judged by the difference it
        // makes.
        const UInt32 beeps = beep_count();
        press(empty);
        EXPECT_EQ(beep_count(), beeps + 1) << tool;
    }
    // A tool whose handler is missing beeps as well.
    recorded.tool = 12;
    editing_seams().tool_handler[12] = nullptr;
    const UInt32 beeps = beep_count();
    press(empty);
    EXPECT_EQ(beep_count(), beeps + 1);
}

TEST_F(Editing, ClicksAtTheDrawingLimitDoNothing)
{
    diagram_window().drawing_limit = [] { return Point{300, 300}; };
    // The tools are of different sorts, among them selecting (9), a recorded handler (1), a beep
    // (4) and colouring (19), to show that the limit is checked before any of them acts. The press
    // at v = 300 lies exactly on the limit, so the edge already counts as outside.
    for (SInt16 tool : {9, 1, 4, 19, 31}) {
        recorded.tool = tool;
        recorded.calls.clear();
        const UInt32 beeps = beep_count();
        press(at(300, 120));
        EXPECT_TRUE(recorded.calls.empty()) << tool;
        EXPECT_EQ(beep_count(), beeps) << tool;
    }
    EXPECT_EQ(selected_count(), 0);
}

TEST_F(Editing, ColourToolRecoloursObjectsAndTheBackground)
{
    set_tool_color_index(prefs_for_test, 19, 5);
    recorded.tool = 19;
    press(at(flow));
    EXPECT_EQ(rec(flow).colour_index, 5);
    EXPECT_EQ(rec(cloud_in).colour_index, 5) << "a flow's clouds follow it";
    EXPECT_EQ(selected_count(), 0);
    // Inside an expanded container's frame: the container, or with Command the background.
    recorded.tool = 9;
    expand_container(box);
    recorded.tool = 19;
    specs().draw_flags &= ~kDrawNew; // with bit 0 a command-click there only views
    set_tool_color_index(prefs_for_test, 19, 6);
    const Rect frame = rec(box).frame;
    const Point inside = at(SInt16(frame.top + 5), SInt16(frame.left + 5));
    // Both checks are needed for the background case: the point must lie in the open container's
    // frame and yet on no object, or the click would colour that object.
    ASSERT_EQ(open_container_at(inside), box);
    ASSERT_EQ(hit_test_objects(inside, true, false), -1);
    press(inside, 2, cmdKey);
    EXPECT_EQ(specs().background_colour, 6);
    EXPECT_NE(rec(box).colour_index, 6);
}

TEST_F(Editing, ArrowKeysNudgeTheSelectionWithoutAnActiveObject)
{
    // The counter is static because the hook cannot capture, and is therefore set to 0 by hand
    // before use.
    static int nudges;
    nudges = 0;
    editing_seams().nudge_selection = [](UInt8, bool) { ++nudges; };
    select_object(link); // a connector: nothing becomes active
    EventRecord key{keyDown, 28, 0, Point{0, 0}, 0};
    EXPECT_TRUE(diagram_key(&key, false));
    EXPECT_EQ(nudges, 1);
    deselect_all();
    // With nothing selected the key is reported as not handled and the nudge is not called.
    EXPECT_FALSE(diagram_key(&key, false));
    EXPECT_EQ(nudges, 1);
}

class Containers : public Editing {};

TEST_F(Containers, ArrowReleasedOutsideKeepsTheFrameInsideCompresses)
{
    expand_container(box);
    ASSERT_TRUE(is_expanded_container(box));
    RgnHandle arrow = container_arrow_region(box);
    ASSERT_FALSE(EmptyRgn(arrow));
    // The bounds are copied before the region is disposed of, since the pointer into it is dead
    // afterwards.
    const Rect bbox = (*arrow)->rgnBBox;
    const Point on_arrow{SInt16((bbox.top + bbox.bottom) / 2 + 2), SInt16((bbox.left + bbox.right) / 2)};
    DisposeRgn(arrow);
    // The first release lands 200 below the arrow and must leave the container open; the second
    // press ends on the arrow and closes it.
    press(on_arrow, 3, 0, Point{SInt16(on_arrow.v + 200), on_arrow.h});
    EXPECT_TRUE(is_expanded_container(box));
    press(on_arrow, 3);
    EXPECT_FALSE(is_expanded_container(box));
    EXPECT_EQ(current_run_specs()->expanded_flag, 0) << "the last open container closed";
    EXPECT_EQ(diagram_item_8(), string_list_text(1500, 6)) << "the item expands again";
}

TEST_F(Containers, ResizeNeverShrinksBelowTheMembers)
{
    expand_container(box);
    const Rect members = container_members_rect(box);
    // The selection is written by hand, mark, count and last index together, because the counters
    // have to agree with the mark.
    rec(box).selection_state = kSelectBit;
    specs().selection_count = 1;
    specs().last_selected = box;
    const Rect frame = rec(box).frame;
    const Point corner = at(frame.bottom, frame.right);
    // The bottom right corner is dragged to 10 units from the top left one, which would leave a
    // frame of about 10 by 10, far too small for the members.
    post_drag(corner, at(frame.top + 10, frame.left + 10), 6);
    EventRecord event{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &event));
    resize_container_frame(corner, box);
    const Rect after = rec(box).frame;
    Rect both;
    UnionRect(&after, &members, &both);
    EXPECT_TRUE(EqualRect(&both, &after)) << rect_text(after) << " members " << rect_text(members);
    EXPECT_TRUE(rec(box).selection_state & kSelectBit);
}

TEST_F(Containers, ExpandingOneCompressesAnOverlappingOne)
{
    const SInt16 other = add_entity('A', 250, 600, "Other");
    rec(other).flag_word |= kCompressedBit;
    expand_container(box);
    // The second container gets the first one's open frame shifted by 20 each way, so the two are
    // certain to overlap once both want to be open.
    rec(other).frame = rec(box).frame;
    OffsetRect(&rec(other).frame, 20, 20);
    compress_container(box);
    expand_container(other);
    expand_container(box);
    EXPECT_TRUE(is_expanded_container(box));
    EXPECT_FALSE(is_expanded_container(other));
    EXPECT_EQ(current_run_specs()->expanded_container_count, 1);
}

TEST_F(Containers, OpeningShowsTheMembersAndTheStandInFollowsTheBox)
{
    // A connector from outside to a member gets a stand-in to the box, shown while it is closed.
    const SInt16 into = new_connector('a', conv, members[0], Connector_Geometry{Point{250, 100}, 350, 420, 0});
    ASSERT_GE(into, 0);
    const SInt16 stand_in = rec(into).twin;
    ASSERT_TRUE(object_exists(stand_in));
    ASSERT_EQ(rec(stand_in).entity_index, box);
    for (SInt16 m : members)
        rec(m).story_shown = 0; // hidden in the closed box
    // Sets by hand what a closed box looks like: the real connector to the member is hidden and
    // its twin, which ends at the box, is shown. Opening must swap the two and closing must swap
    // them back.
    rec(into).story_shown = 0;
    rec(stand_in).story_shown = 1;
    Pipe_Geometry normal{};
    ASSERT_EQ(get_pipe_geometry(flow, &normal), 0);
    const Point first = route_points(normal)[0];

    expand_container(box);
    for (SInt16 m : members)
        EXPECT_EQ(rec(m).story_shown, 1) << m;
    EXPECT_EQ(rec(stand_in).story_shown, 0);
    EXPECT_EQ(rec(into).story_shown, 1);
    Pipe_Geometry shown{};
    ASSERT_EQ(get_pipe_geometry(flow, &shown), 0) << "the flow outside shows its alternate route now";
    // The alternate route begins as a match of the normal one: still two points, with the same
    // start as was read before the box opened.
    ASSERT_EQ(shown.point_count, 2);
    EXPECT_EQ(route_points(shown)[0].h, first.h);
    EXPECT_EQ(route_points(shown)[0].v, first.v);

    compress_container(box);
    for (SInt16 m : members)
        EXPECT_EQ(rec(m).story_shown, 0) << m;
    EXPECT_EQ(rec(stand_in).story_shown, 1);
    EXPECT_EQ(rec(into).story_shown, 0);

    // With bit 1 of the filter, connectors stay hidden when the box opens.
    specs().display_filter = 0x2;
    const SInt16 inner = connect(members[0], members[1]);
    ASSERT_TRUE(container_add_member(inner, box));
    rec(inner).story_shown = 0;
    expand_container(box);
    EXPECT_EQ(rec(inner).story_shown, 0);
    // The member stock does appear, which shows that the filter held back the connector and not
    // the whole content of the box.
    EXPECT_EQ(rec(members[1]).story_shown, 1);
}

TEST_F(Containers, TheFirstToOpenPlacesTheSectorsAndTheirContentsFollowThem)
{
    const SInt16 placed = create_diagram_entity('g', Point{1000, 1000}, kNoIndex, false);
    const SInt16 moved = create_diagram_entity('g', Point{1000, 1400}, kNoIndex, false);
    ASSERT_TRUE(object_exists(placed) && object_exists(moved));
    const Rect normal = rec(moved).frame;
    const SInt16 height = SInt16(normal.bottom - normal.top);
    Rect over = normal;
    // The first sector's alternate frame is the second one's normal frame moved 50 to the left,
    // with the same top and bottom. The two overlap, and moving the second down by one full height
    // is just enough to clear it.
    OffsetRect(&over, -50, 0); // where the first sector was put while containers were open
    store_alternate_frame(&rec(placed), over);
    const SInt16 inside = add_entity('s', SInt16(normal.top + height / 2), SInt16(normal.left + 100), "Inside");
    rec(cloud_in).flag_word |= 0x80; // its route waits for the mode
    static std::vector<SInt16> tidied;
    tidied.clear();
    // Packs the pipe and its end into one number, so that pipe 6 at end 1 is noted as 61. The
    // comparison below then also proves that no other route was tidied.
    editing_services().normalize_pipe_route = [](SInt16 pipe, SInt16 end) { tidied.push_back(SInt16(pipe * 10 + end)); };

    expand_container(box);
    for (SInt16 g : {placed, moved})
        EXPECT_TRUE(rec(g).flag_word & kFrameHoldsContents) << "every sector holds its contents";
    const Rect shown = object_frame_rect(moved);
    EXPECT_EQ(shown.top, normal.top + height) << "moved down off the placed sector";
    EXPECT_EQ(shown.left, normal.left);
    // object_location answers the place as shown while the record keeps the normal one, so the two
    // differ by the shift as long as the container is open and agree again once it closes.
    EXPECT_EQ(object_location(inside).v, rec(inside).location.v + height) << "its contents follow it";
    EXPECT_EQ(object_location(inside).h, rec(inside).location.h);
    const Rect frame = rec(box).frame;
    EXPECT_EQ(paste_placement().paste_point.v, (frame.top + frame.bottom) / 2) << "the next paste goes to the frame";
    EXPECT_EQ(tidied, std::vector<SInt16>{SInt16(flow * 10 + rec(cloud_in).source_index)});

    compress_container(box);
    EXPECT_TRUE(EqualRect(&rec(moved).frame, &normal)) << "the normal frame stays";
    EXPECT_EQ(object_location(inside).v, SInt16(normal.top + height / 2));
}

TEST_F(Containers, WithFilterBitZeroEveryConverterKindStaysHidden)
{
    specs().display_filter = 0x1;
    std::vector<SInt16> converters;
    for (UInt8 kind : {'c', 'E', 'h'}) {
        const SInt16 c = add_entity(kind, 300, SInt16(450 + 20 * converters.size()));
        ASSERT_TRUE(container_add_member(c, box));
        rec(c).story_shown = 0;
        converters.push_back(c);
    }
    // A stock is hidden along with the converters as a control: it must come back when the box
    // opens, while the three converter kinds stay hidden.
    rec(members[0]).story_shown = 0;
    expand_container(box);
    for (SInt16 c : converters)
        EXPECT_EQ(rec(c).story_shown, 0) << object_kind(c);
    EXPECT_EQ(rec(members[0]).story_shown, 1);
}

TEST_F(Containers, TheContainerToolMakesASelectedClosedBox)
{
    // The recording handler is taken out of slot 14 so that the click reaches the handler that
    // install_container_expansion provides.
    editing_seams().tool_handler[14] = nullptr;
    install_container_expansion();
    recorded.tool = 14;
    press(at(60, 600));
    SInt16 made = -1;
    // The new container is found by its kind, since the click does not return an index. The
    // fixture adds no object of kind 'S', so the first search can match just the new one; the
    // second has to skip it.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'S')
            made = i;
    ASSERT_GE(made, 0);
    EXPECT_FALSE(is_expanded_container(made)) << "it starts closed";
    EXPECT_EQ(single_selection(), made);
    EXPECT_TRUE(called("changed"));
    EXPECT_EQ(rec(made).serial, 1);
    EXPECT_EQ(entity_name(entity_of(made)), "Container_1");
    press(at(60, 700));
    SInt16 second = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'S' && i != made)
            second = i;
    ASSERT_GE(second, 0);
    EXPECT_EQ(rec(second).serial, 2);
    EXPECT_EQ(single_selection(), second);
    // Where its frame cannot fit below it, nothing is left behind.
    diagram_window().drawing_limit = [] { return Point{700, 900}; };
    const SInt32 before = specs().object_count;
    // The click at v = 650 is itself within the limit of 700, so it is the frame below it that
    // does not fit. The unchanged object count shows that nothing half made remains.
    press(at(650, 300));
    EXPECT_EQ(specs().object_count, before);
}

} // namespace
