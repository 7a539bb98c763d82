// The drawing of the diagram into an off-screen port: the window frame and its brackets, the
// shapes of stocks, flows, converters and clouds, what an object leaves outside its bounds, the
// recorded picture, the bevels, and stored images of the examples and of a fixture drawing
// (tests/fixtures/diagram/, written when QUOREL_UPDATE_GOLDEN=1).
#include "diagram/tools/connectors.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/tools/tools.h"
#include "diagram/drawing/value_display.h"
#include "store/interface/interface_records.h"
#include "diagram/drawing/diagram_picture.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/tools/pipe_tool.h"
#include "engine/kernel/evaluate.h"
#include "engine/startup.h"
#include "shell/palettes/colour.h"
#include "store/document/document_file.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/files/files.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>

namespace {

// Draws diagram objects into an off-screen port and judges the result by its pixels, either by
// probing for ink at chosen places or by comparing the whole port with a stored PNG. A test builds
// objects through the fixture, sets zoom and font, renders, and then reads the port that the last
// render left behind. The port, the current drawing, the zoom and the service hooks are shared
// state, so tests put back what they changed. The document tests add the engine and open real
// files, two of which they can also write themselves when the update variable is set.
constexpr SInt16 kWidth = 640, kHeight = 480;

// It stands outside the tests so that a service lambda without captures can read it; -1 links
// nothing.
SInt16 g_linked_entity = -1; // the variable the test's Act links to its button

// Owns the off-screen world that the tests draw into and the helpers that render to it and read
// it. A test may call open_world again for another size; TearDown disposes of whichever world is
// open at the end.
class Drawing : public DiagramTest {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        DiagramTest::SetUp();
        // Antialiased glyphs would have edges of in-between colours, while the tests count any
        // pixel that is not white as ink and compare images exactly.
        set_text_antialiasing(false);
        open_world(kWidth, kHeight);
        update_colour_count(0, 1);
    }
    void TearDown() override
    {
        // The world goes first, while the port that was current before it can still be put back.
        close_world();
        set_diagram_port(nullptr);
        set_text_antialiasing(true); // the default, which later tests in this process draw with
        DiagramTest::TearDown();
    }
    void open_world(SInt16 width, SInt16 height)
    {
        // Closing first puts the earlier port back, so GetPort saves that one and not the port of
        // a world about to be disposed of.
        close_world();
        GetPort(&saved);
        // Rect takes top, left, bottom, right, so the height comes before the width.
        Rect r{0, 0, height, width};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
    }
    // Does nothing when no world is open, so both open_world and TearDown can call it without
    // asking. The diagram port is cleared before the world is disposed of, since it points into
    // that world.
    void close_world()
    {
        if (!world)
            return;
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        world = nullptr;
        SetPort(saved);
    }
    GrafPtr port() { return reinterpret_cast<GrafPtr>(world); }
    UInt32 pixel(int h, int v) const
    {
        // Starting from white makes a read that stores nothing count as blank; the mask drops the
        // top byte of the 32-bit pixel, which holds no colour.
        UInt32 p = 0xFFFFFF;
        raster_get_pixel(&world->portBits, h, v, &p);
        return p & 0xFFFFFF;
    }
    bool ink(int h, int v) const { return pixel(h, v) != 0xFFFFFF; }
    // Draws the current drawing's contents without the page background.
    void render_objects()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i); // objects made field by field are filed now
        SetPort(port());
        // Tests render several times into one port, so what the last render left must go before
        // ink is looked for.
        EraseRect(&port()->portRect);
        clip_diagram_content();
        // A null list means that there is nothing to draw. Otherwise the list belongs to this
        // method, which disposes of it after drawing.
        if (LIST *list = objects_in_rect(port()->portRect)) {
            draw_objects_in_list(list, false);
            list_dispose(list);
        }
        unclip_diagram_content();
    }
    // Returns the smallest rectangle around the ink. Right and bottom are one past the last inked
    // pixel, so right - left is a width: ink in columns 10 to 32 gives 33 - 10 = 23. With no ink
    // the rectangle keeps its inside-out start, top 32767 and bottom -32768, which callers can
    // test for.
    Rect inked_box() const
    {
        Rect r{32767, 32767, -32768, -32768};
        for (int v = 0; v < world->portRect.bottom; ++v)
            for (int h = 0; h < world->portRect.right; ++h)
                if (ink(h, v)) {
                    r.top = std::min<SInt16>(r.top, SInt16(v));
                    r.left = std::min<SInt16>(r.left, SInt16(h));
                    r.bottom = std::max<SInt16>(r.bottom, SInt16(v + 1));
                    r.right = std::max<SInt16>(r.right, SInt16(h + 1));
                }
        return r;
    }
    // Compares the port with the stored PNG of that name, pixel by pixel and with no tolerance. In
    // update mode it writes the port as the new stored image and returns without comparing, so
    // such a run says nothing about whether the drawing changed.
    void expect_image(const std::string &name)
    {
        const std::string path = std::string(QUOREL_FIXTURES) + "/diagram/" + name + ".png";
        Png_Image actual = image_of_bits(&world->portBits, &world->portRect);
        Png_Image stored;
        // The error is kept and looked at after the update branch, because in update mode the file
        // may not exist yet.
        OSErr err = read_png(path, &stored);
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_EQ(write_port_png(port(), path), noErr) << path;
            return;
        }
        ASSERT_EQ(err, noErr) << "missing stored image " << path << " (QUOREL_UPDATE_GOLDEN=1 writes it)";
        // Sizes are settled before the loop, which uses one index for both pixel arrays.
        ASSERT_EQ(stored.width, actual.width) << name;
        ASSERT_EQ(stored.height, actual.height) << name;
        size_t differ = 0;
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differ += actual.pixels[i] != stored.pixels[i];
        if (differ) {
            // The drawn image is kept in the temporary directory so that it can be laid beside the
            // stored one.
            const std::string out = ::testing::TempDir() + name + ".actual.png";
            write_port_png(port(), out);
            ADD_FAILURE() << name << ": " << differ << " pixels differ; drawn image in " << out;
        }
    }
    // Makes a pipe whose variable is named "flow", placed at its valve, and then gives it its
    // route. Points are written vertical first, so {200, 100} is 200 down and 100 across.
    SInt16 flow(UInt8 kind, std::initializer_list<Point> route, Point valve)
    {
        SInt16 f = add_entity(kind, valve.v, valve.h, "flow");
        set_points(f, route);
        return f;
    }

    // Null while no world is open, which is what close_world tests.
    GWorldPtr world = nullptr;
    // The port that was current before the world was opened.
    GrafPtr saved = nullptr;
};

// --- The window frame ---

TEST_F(Drawing, ContentRectLeavesTheStripsAndTheBars)
{
    open_world(600, 400);
    // The bars take 15 pixels at the bottom and right: 400 - 15 = 385 and 600 - 15 = 585. The left
    // strip takes 25.
    EXPECT_RECT(diagram_content_rect(port()), 0, 25, 385, 585); // a locked presentation: no top strip
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
    // With the flag word cleared the top strip is there, and the content starts 23 pixels down.
    EXPECT_RECT(diagram_content_rect(port()), 23, 25, 385, 585);
    EXPECT_RECT(diagram_content_rect(nullptr), 0, 0, 0, 0);
}

TEST_F(Drawing, ToolItemRectOfAStockIsCentredAndOutset)
{
    // The rectangle is 119 - 82 = 37 high and 124 - 77 = 47 wide, with the given point in its
    // middle.
    EXPECT_RECT(tool_item_rect(1, Point{100, 100}), 82, 77, 119, 124);
    // A tool without an item shape gives the empty rectangle.
    EXPECT_RECT(tool_item_rect(7, Point{100, 100}), 0, 0, 0, 0);
}

TEST_F(Drawing, SectorBracketNestsAndTheSecondRestorePutsTheClipBack)
{
    SetPort(port());
    Rect whole{0, 0, 300, 300};
    ClipRect(&whole);
    clip_out_sectors(false);
    Rect inner{10, 10, 20, 20};
    // This narrow clip is what tells the two restores apart: as long as it or the bracket's own
    // clip holds, the point (200, 200) lies outside.
    ClipRect(&inner); // what is drawn inside the bracket may clip further
    clip_out_sectors(false);
    EXPECT_EQ(sector_clip_depth(), 2);
    restore_clip_after_sectors();
    EXPECT_EQ(sector_clip_depth(), 1);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    EXPECT_FALSE(PtInRgn(Point{200, 200}, clip)) << "one restore leaves the outer bracket open";
    // The outermost restore brings back the clip saved on entry, the 300 by 300 rectangle, which
    // contains (200, 200).
    restore_clip_after_sectors();
    GetClip(clip);
    EXPECT_TRUE(PtInRgn(Point{200, 200}, clip)) << "the second restores the clip";
    EXPECT_EQ(sector_clip_depth(), 0);
    DisposeRgn(clip);
}

TEST_F(Drawing, WithoutExpandedContainersTheCursorGivesTheCurrentTool)
{
    make_tool_current(5);
    add_entity('s', 100, 200, "Stock");
    // One point lies on the stock and the other on empty ground; the tool must come out the same
    // for both.
    for (Point p : {Point{100, 200}, Point{300, 50}}) {
        Cursor c;
        // No tool is expected to be -2, so a call that failed to set the result would be caught.
        SInt16 tool = -2;
        cursor_for_point(p, 0, &c, &tool);
        EXPECT_EQ(tool, 5);
    }
    EXPECT_TRUE(tool_target_in_open_container(1, Point{10, 10}));
    make_tool_current(9);
}

// --- Shapes ---

TEST_F(Drawing, StockAtHalfZoomIs23By17)
{
    // Labels would add their own ink to the measured box.
    show_labels(false);
    // Zoom counts in 128ths, so 128 is full size and 64 is half.
    specs().zoom = 64;
    SInt16 s = add_entity('s', 200, 300, "Stock");
    (*entity_at(entity_of(s)))->defined = 1;
    render_objects();
    Rect box = inked_box();
    EXPECT_EQ(box.right - box.left, 23) << rect_text(box);
    EXPECT_EQ(box.bottom - box.top, 17) << rect_text(box);
}

TEST_F(Drawing, QueueFifteenPixelsHighHasTicksOfTwelve)
{
    SetPort(port());
    EraseRect(&port()->portRect);
    const Rect body{100, 100, 115, 145}; // 15 high
    // The ticks are drawn without the stock's outline, so the ink found below belongs to them
    // alone.
    draw_queue_ticks(body);
    // The first tick stands a fifth of the width in: 100 + 45 / 5 = 109. The loop then counts
    // unbroken ink downwards from the top edge.
    const int x = 100 + 45 / 5;
    int tick = 0;
    while (ink(x, 100 + tick))
        ++tick;
    EXPECT_EQ(tick, 12);
    // The second tick is at 100 + 18 = 118. Row 113 is near the bottom edge at 115, below where a
    // tick of 12 from the top would end.
    EXPECT_TRUE(ink(100 + 2 * 45 / 5, 113)) << "the second tick rises from the bottom";
}

TEST_F(Drawing, ArrowheadsByKind)
{
    show_labels(false);
    struct Case { UInt8 kind; bool start_painted; bool end_painted; };
    // The cases cover both ends open, the start alone painted, and both ends painted.
    for (Case c : {Case{'f', false, false}, Case{'b', true, false}, Case{'F', true, true}}) {
        SCOPED_TRACE(std::string(1, char(c.kind)));
        SInt16 f = flow(c.kind, {Point{200, 100}, Point{200, 300}}, Point{200, 200});
        render_objects();
        Point start = model_to_window_point(Point{200, 100}), end = model_to_window_point(Point{200, 300});
        // A painted triangle fills the centre line just inside its tip; an open arrowhead leaves it.
        EXPECT_EQ(ink(start.h + 3, start.v), c.start_painted);
        EXPECT_EQ(ink(end.h - 3, end.v), c.end_painted);
        // Three pixels above and below the line the probe meets the arrowhead's sides, which are
        // inked whether it is open or painted.
        EXPECT_TRUE(ink(end.h - 3, end.v - 3) && ink(end.h - 3, end.v + 3)) << "every pipe has its sink arrowhead";
        // The next case uses the same route, so this pipe's ink would be mistaken for the next
        // one's.
        delete_drawing_object(current_drawing_model(), f);
    }
}

TEST_F(Drawing, ValveStemStandsBesideAVerticalPipeAndOnTopOtherwise)
{
    show_labels(false);
    // The valve's radius in pixels. The probes sit 2 or 3 pixels beyond it, clear of the circle's
    // own outline.
    const SInt16 r = 9;
    SInt16 vertical = flow('f', {Point{100, 200}, Point{300, 200}}, Point{200, 200});
    render_objects();
    Point v = model_to_window_point(Point{200, 200});
    EXPECT_TRUE(ink(v.h - r - 2, v.v - 2)) << "a stroke left of the valve";
    EXPECT_FALSE(ink(v.h - 6, v.v - r - 3)) << "nothing on top";
    delete_drawing_object(current_drawing_model(), vertical);
    // The second valve has the same model point as the first, so the window point v still holds
    // for it.
    flow('f', {Point{200, 100}, Point{200, 300}}, Point{200, 200});
    render_objects();
    EXPECT_TRUE(ink(v.h - 6, v.v - r - 3)) << "the handle on top";
    EXPECT_FALSE(ink(v.h - r - 2, v.v - 2));
}

TEST_F(Drawing, ValveFacingRightFillsItsRightHalf)
{
    show_labels(false);
    SInt16 f = flow('f', {Point{200, 100}, Point{200, 300}}, Point{200, 200});
    Entity_Handle e = entity_at(entity_of(f));
    (*e)->defined = 1;
    (*e)->conversion_mode = 1;
    render_objects();
    Point v = model_to_window_point(Point{200, 200});
    int right = 0, left = 0;
    // The two probed blocks are 5 columns by 11 rows, 55 pixels a side. The middle columns are
    // skipped because the edge between the halves runs there.
    for (int dv = -5; dv <= 5; ++dv)
        for (int dh = 2; dh <= 6; ++dh) {
            right += ink(v.h + dh, v.v + dv);
            left += ink(v.h - dh, v.v + dv);
        }
    EXPECT_GT(right, 20);
    EXPECT_EQ(left, 0);
}

TEST_F(Drawing, UndefinedConverterShowsAQuestionMark)
{
    show_labels(true);
    SInt16 c = add_entity('c', 200, 200, "rate");
    render_objects();
    Point w = model_to_window_point(Point{200, 200});
    // Counts ink in an 11 by 11 square about the centre. The square is small enough to miss the
    // circle's outline, which is why the last check can ask for exactly 0.
    auto inside = [&] {
        int n = 0;
        for (int dv = -5; dv <= 5; ++dv)
            for (int dh = -5; dh <= 5; ++dh)
                n += ink(w.h + dh, w.v + dv);
        return n;
    };
    EXPECT_GT(inside(), 5) << "\"?\" inside the circle";
    (*entity_at(entity_of(c)))->defined = 1;
    render_objects();
    EXPECT_EQ(inside(), 0);
}

// The marks a defined converter carries by what it is linked to, and the modes that mark only
// what they follow: ink inside its circle (around its centre) and at the link mark's place.
TEST_F(Drawing, ConverterMarksFollowLinksAndTraces)
{
    show_labels(true);
    const SInt16 c = add_entity('c', 200, 200, "rate");
    add_entity('c', 200, 320, "other"); // undefined: "?" unless a mode hides it
    const SInt16 button = add('N', 300, 200);
    (*entity_at(entity_of(c)))->defined = 1;
    const Point w = model_to_window_point(Point{200, 200});
    const Point o = model_to_window_point(Point{200, 320});
    // Counts ink in nine columns about p, between two row offsets. Offsets -4 to 4 look at the
    // middle of the circle, and -9 to -6 at the band above it where the link mark goes.
    auto ink_around = [&](Point p, int top, int bottom) {
        int n = 0;
        for (int dv = top; dv <= bottom; ++dv)
            for (int dh = -4; dh <= 4; ++dh)
                n += ink(p.h + dh, p.v + dv);
        return n;
    };
    // The service lambdas capture nothing, so what they answer with has to be static.
    static SInt16 linked_to = -1;
    static Drawing_Handle drawing = nullptr;
    // A static keeps its value from one run of the test to the next, so the drawing and the button
    // are assigned here and not left to the initialisers.
    drawing = current_drawing_model();
    static bool dde = false;
    static SInt16 traced = -1;
    linked_to = button;
    g_linked_entity = -1;
    // A null drawing with index -1 means no link. The test entity >= 0 is needed because
    // g_linked_entity is itself -1 when nothing is linked, and an entity of -1 would otherwise
    // match it.
    story_services().linked_object_ref = [](Handle, SInt16 entity) {
        return entity >= 0 && entity == g_linked_entity ? Model_Index{drawing, linked_to} : Model_Index{nullptr, -1};
    };
    shell_services().entity_has_dde_link = [](short, short) { return dde; };
    story_services().loop_trace_object = [] { return traced; };
    current_parts().act = reinterpret_cast<Handle>(drawing); // any Act stands: the link service answers

    render_objects();
    EXPECT_EQ(ink_around(w, -4, 4), 0) << "no mark: nothing linked";
    EXPECT_GT(ink_around(o, -4, 4), 0) << "the undefined one shows \"?\"";
    EXPECT_EQ(ink_around(w, -9, -6), 0) << "no link mark";

    g_linked_entity = entity_of(c);
    render_objects();
    EXPECT_GT(ink_around(w, -4, 4), 0) << "linked to a button: the button's icon";
    // Each state is undone before the next is set up, so that a mark seen later has one possible
    // cause.
    g_linked_entity = -1;

    dde = true;
    render_objects();
    EXPECT_GT(ink_around(w, -9, -6), 0) << "linked to another program: the link mark";
    dde = false;

    // The flag puts the drawing in the mode where marks follow the trace; the service then names
    // the object being traced.
    set_drawing_flag_1(current_drawing_model(), true);
    traced = c;
    render_objects();
    EXPECT_GT(ink_around(w, -2, 2), 0) << "a loop trace dots its variable";
    EXPECT_EQ(ink_around(o, -4, 4), 0) << "and marks nothing else";
    set_drawing_flag_1(current_drawing_model(), false);
    traced = -1;

    // The hooks are taken out again because their lambdas answer from statics that refer to this
    // test's drawing.
    story_services().linked_object_ref = nullptr;
    shell_services().entity_has_dde_link = nullptr;
    story_services().loop_trace_object = nullptr;
    // This handle is really a drawing, so it must not stay where an Act is expected.
    current_parts().act = nullptr;
}

// Unselected objects in a sector whose contents are assigned, while their variables belong to
// another sector, are filled with the sector pattern; the sector's own are white.
TEST_F(Drawing, ObjectsOfAnotherSectorAreFilledWithTheSectorPattern)
{
    const SInt16 sector = add('g', 100, 100);
    // The frame runs from 50 to 400 down and 50 to 500 across, so both stocks, at 200 down, lie
    // well inside it.
    rec(sector).frame = Rect{50, 50, 400, 500};
    rec(sector).flag_word |= 0x2;
    const SInt16 own = add_entity('s', 200, 150, "own");
    const SInt16 foreign = add_entity('s', 200, 350, "foreign");
    (*entity_at(entity_of(own)))->sector = sector;
    (*entity_at(entity_of(foreign)))->sector = -1;
    for (SInt16 st : {own, foreign})
        (*entity_at(entity_of(st)))->defined = 1;
    static SInt16 the_sector = -1;
    the_sector = sector;
    // Places the other objects in the sector whatever their position. The sector itself answers
    // -1, or it would be its own container.
    editing_services().sector_containing_object = [](SInt16 object) {
        return object == the_sector ? SInt16(-1) : the_sector;
    };
    render_objects();
    // Counts ink in a band of 7 rows by 37 columns in the upper part of the stock. It keeps inside
    // the outline, so a white stock counts 0.
    auto filled = [&](SInt16 st) {
        const Point w = model_to_window_point(object_location(st));
        int n = 0;
        for (int dv = -14; dv <= -8; ++dv) // clear of the name and the marks
            for (int dh = -18; dh <= 18; ++dh)
                n += ink(w.h + dh, w.v + dv);
        return n;
    };
    EXPECT_EQ(filled(own), 0) << "the sector's own stock is white";
    EXPECT_GT(filled(foreign), 10) << "a stock of another sector shows the pattern";
    editing_services().sector_containing_object = nullptr;
}

// Every kind alone, at every zoom of the ladder, draws only inside its bounds.
TEST_F(Drawing, NothingIsDrawnOutsideAnObjectsBounds)
{
    // The object is put in the middle, at 700, so even the largest zoom has 700 pixels on each
    // side for stray ink to show up in.
    open_world(1400, 1400);
    show_labels(true);
    struct Kind { UInt8 kind; bool selected; };
    const Kind kinds[] = {{'s', false}, {'q', true}, {'l', false}, {'z', false}, {'c', false}, {'E', true}, {'h', false},
                          {'n', false}, {'d', false}, {'D', false}, {'f', false}, {'b', true}, {'f', true},
                          {'F', false}, {'B', false}, {'C', false}};
    // The loop tests for its end after the body so that the largest zoom is drawn too. It ends
    // because stepping in from the smallest zoom arrives exactly at kLargestZoom.
    for (SInt16 zoom = kSmallestZoom;; zoom = zoom_step_in(zoom)) {
        specs().zoom = zoom;
        // The font depends on the zoom, so it is set again after each change.
        set_diagram_font();
        for (Kind k : kinds) {
            SCOPED_TRACE(std::string(1, char(k.kind)) + (k.selected ? " selected" : "") + " at zoom " + std::to_string(zoom));
            // Model and window points differ by the origin, the scale and the content's corner at
            // (22, 25). At zoom 64 the vertical origin is 100 - 678 * 128 / 64 = -1256, and back
            // again (100 + 1256) / 2 + 22 = 700.
            const Point at{100, 100};
            // The object's location at the middle of the port.
            set_origin(SInt16(at.v - SInt32(700 - 22) * 128 / zoom), SInt16(at.h - SInt32(700 - 25) * 128 / zoom));
            // Kinds that stand for a variable need an entity and a name; the others are bare
            // objects.
            SInt16 o = kind_in(k.kind, kEntityKinds) ? add_entity(k.kind, at.v, at.h, "Name_of_it") : add(k.kind, at.v, at.h);
            // A pipe needs a route before it can be drawn. The selected 'f' gets a straight
            // vertical one, and the others turn two corners.
            if (kind_in(k.kind, kPipeKinds)) {
                if (k.kind == 'f' && k.selected)
                    set_points(o, {Point{80, 100}, Point{120, 100}});
                else
                    set_points(o, {Point{100, 70}, Point{100, 100}, Point{120, 100}, Point{120, 130}});
            }
            if (k.selected)
                rec(o).selection_state = 1;
            grid_move_object(o);
            render_objects();
            Rect b = object_bounds(o), ink_box = inked_box();
            // An object that draws nothing leaves the box inside out, and there is then nothing to
            // compare.
            if (ink_box.top <= ink_box.bottom) {
                EXPECT_GE(ink_box.left, b.left) << rect_text(ink_box) << " in " << rect_text(b);
                EXPECT_GE(ink_box.top, b.top) << rect_text(ink_box) << " in " << rect_text(b);
                EXPECT_LE(ink_box.right, b.right) << rect_text(ink_box) << " in " << rect_text(b);
                EXPECT_LE(ink_box.bottom, b.bottom) << rect_text(ink_box) << " in " << rect_text(b);
            }
            // The ink box covers the whole port, so the next kind has to find it without this one.
            delete_drawing_object(current_drawing_model(), o);
        }
        if (zoom == kLargestZoom)
            break;
    }
}

// --- The recorded picture ---

TEST_F(Drawing, RecordedViewReplaysAsDrawnWithoutSelectionMarks)
{
    show_labels(true);
    SInt16 s = add_entity('s', 100, 150, "Stock");
    SInt16 f = flow('f', {Point{100, 173}, Point{100, 260}}, Point{100, 215});
    SInt16 c = add_entity('c', 40, 200, "rate");
    // The picture is recorded before render_objects has run, so the objects are filed in the grid
    // here.
    for (SInt16 o : {s, f, c})
        grid_move_object(o);
    // Selected on purpose: the recording must leave the marks out and still not clear the
    // selection.
    rec(s).selection_state = 1;
    PicHandle picture = make_diagram_picture(true);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(rec(s).selection_state, 1) << "the selection stays";
    // The direct drawing would show selection marks, which the picture lacks, so the selection is
    // dropped before the two are compared.
    rec(s).selection_state = 0;
    render_objects();
    Png_Image direct = image_of_bits(&world->portBits, &world->portRect);
    SetPort(port());
    // Without this erase, a picture that replayed nothing would still match the pixels of the
    // direct drawing.
    EraseRect(&port()->portRect);
    // Replaying into the picture's own frame keeps it at its recorded size and place.
    Rect frame = (*picture)->picFrame;
    DrawPicture(picture, &frame);
    Png_Image replayed = image_of_bits(&world->portBits, &world->portRect);
    size_t differ = 0;
    // The count goes up for each differing pixel, but just the first five are reported by
    // position. The order of the two conditions matters: the increment must not run for equal
    // pixels.
    for (size_t i = 0; i < direct.pixels.size(); ++i)
        if (direct.pixels[i] != replayed.pixels[i] && differ++ < 5)
            ADD_FAILURE() << "differs at (" << i % size_t(direct.width) << ", " << i / size_t(direct.width) << ")";
    EXPECT_EQ(differ, 0u);
    KillPicture(picture);
}

// --- Bevels ---

TEST_F(Drawing, WithTwoColoursEveryShadeIsADefault)
{
    // With two colours there is no room for shades, so dark, pale, light, highlight and deep must
    // each fall back to background or foreground, whatever the base index.
    set_colour_count(2, true, 0, 1);
    Bevel_Colours c;
    for (UInt32 index : {0u, 1u, 5u, 200u, kNoColour}) {
        bevel_colours(&c, port(), index);
        for (UInt32 shade : {c.dark, c.pale, c.light, c.highlight, c.deep})
            EXPECT_TRUE(shade == background_index() || shade == foreground_index()) << index << ": " << shade;
    }
    // Puts back the colour count that SetUp chose.
    update_colour_count(0, 1);
}

TEST_F(Drawing, GreyGetsTheFixedGreysAndAnOutOfRangeIndexTheBackground)
{
    PaletteHandle palette = window_palette(port());
    ASSERT_GT(palette_entries(palette), 16);
    const UInt32 grey = UInt32(nearest_palette_index(palette, RGBColor{0x8080, 0x8080, 0x8080}));
    // Reads red alone, which is enough because the three components of a grey are equal.
    auto level = [&](UInt32 index) {
        RGBColor rgb;
        GetEntryColor(palette, SInt16(index), &rgb);
        return rgb.red;
    };
    EXPECT_EQ(level(bevel_shade_deep(port(), grey)), 0x3AAA);
    EXPECT_EQ(level(bevel_shade_light(port(), grey)), 0x9999);
    EXPECT_EQ(level(bevel_shade_pale(port(), grey)), 0xCCCC);
    // An index beyond the palette and the value for no colour fall back differently: the first to
    // the background, the second to the foreground.
    EXPECT_EQ(base_colour_index(300), background_index());
    EXPECT_EQ(base_colour_index(kNoColour), foreground_index());
    // Ties keep the lower entry.
    EXPECT_EQ(nearest_palette_index(palette, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}), 0);
}

TEST_F(Drawing, BevelShapesRaisedAndPressed)
{
    open_world(260, 120);
    SetPort(port());
    EraseRect(&port()->portRect);
    // Draws two rows, raised at top 10 and pressed at top 10 + 55 = 65. The second ends at 105,
    // inside the 120 pixels of the port.
    for (int pressed = 0; pressed < 2; ++pressed) {
        const SInt16 top = SInt16(10 + 55 * pressed);
        draw_bevel_rect(port(), Rect{top, 10, SInt16(top + 40), 60}, pressed, 4);
        draw_bevel_round_rect(port(), Rect{top, 70, SInt16(top + 40), 120}, pressed, 5, 12);
        // The double box takes no pressed state, so it looks alike in both rows.
        draw_double_bevel_box(port(), Rect{top, 130, SInt16(top + 40), 180}, 8);
        draw_bevel_shape(port(), Point{SInt16(top + 5), 190}, 14, pressed, 2, 0);
        draw_bevel_shape(port(), Point{SInt16(top + 5), 225}, 14, pressed, 9, 1);
    }
    expect_image("bevels");
}

// --- Stored images ---

// A drawing of every look: the three discrete stocks, an alias, an arrayed stock, a biflow, an
// undefined converter; and a process layer with its three pipes.
TEST_F(Drawing, FixtureLayersAtTwoZooms)
{
    open_world(900, 600);
    show_labels(true);
    auto defined = [&](SInt16 o) { (*entity_at(entity_of(o)))->defined = 1; };
    SInt16 queue = add_entity('q', 60, 60, "Queue");
    SInt16 conveyor = add_entity('l', 60, 160, "Conveyor");
    SInt16 oven = add_entity('z', 60, 260, "Oven");
    SInt16 arrayed = add_entity('s', 140, 60, "Arrayed");
    (*entity_at(entity_of(arrayed)))->array_kind = kArrayedEntity;
    // An alias has no variable of its own. Its entity_index holds the object number of the stock
    // it stands for, not an entity number.
    SInt16 alias = add('s', 140, 160);
    rec(alias).alias_flag = 1;
    rec(alias).entity_index = queue;
    SInt16 biflow = flow('b', {Point{140, 183}, Point{140, 300}}, Point{140, 240});
    SInt16 converter = add_entity('c', 200, 240, "undefined_rate");
    for (SInt16 o : {queue, conveyor, oven, arrayed, biflow})
        defined(o);
    (void)converter;
    // The layer and the drawing are switched together before the process pipes are added, so that
    // they land in the process layer's drawing.
    view_mode = 1;
    set_drawing_model(process_layer_drawing(model));
    SInt16 f = add('F', 60, 100), c = add('C', 120, 100), b = add('B', 180, 100);
    set_points(f, {Point{60, 40}, Point{60, 100}, Point{100, 100}, Point{100, 200}});
    set_points(c, {Point{130, 40}, Point{130, 200}});
    set_points(b, {Point{180, 40}, Point{180, 120}, Point{220, 120}});
    for (SInt16 layer = 0; layer < 2; ++layer) {
        view_mode = layer;
        set_drawing_model(layer == 0 ? model_layer_drawing(model) : process_layer_drawing(model));
        // Full size and three times full size, 384 / 128 = 3.
        for (SInt16 zoom : {128, 384}) {
            specs().zoom = zoom;
            set_diagram_font();
            render_objects();
            expect_image(std::string(layer == 0 ? "fixture_model_" : "fixture_process_") + std::to_string(zoom));
        }
    }
    // Leaves the model layer current, as the test found it.
    view_mode = 0;
    set_drawing_model(model_layer_drawing(model));
}

// Adds the engine and the diagram's start-up to the drawing fixture, so that whole documents can
// be opened. It holds one open document at a time.
class Drawing_Documents : public Drawing {
protected:
    void SetUp() override
    {
        Drawing::SetUp();
        set_string_lookup(nullptr);
        start_engine((::testing::TempDir() + "quorel_drawing_settings.ini").c_str()); // never written
        story_services().document_prefs = book_record_prefs;
        start_diagram();
    }
    void TearDown() override
    {
        // The document is closed while the world and the hooks it uses still stand. A test that
        // closed it already passes the same result here a second time.
        close_document(opened);
        Drawing::TearDown();
        reset_document_run_hooks();
        reset_evaluator_services();
    }
    void open(const std::string &path)
    {
        FSSpec spec{};
        // Paths built from the fixture directory contain "..", so the path is made absolute and
        // normalised before it becomes a file specification.
        ASSERT_EQ(path_to_fsspec(std::filesystem::absolute(path).lexically_normal().string(), &spec), noErr) << path;
        ASSERT_EQ(open_model_document(&spec, &opened), 0) << path << ": " << shell.last_text();
        Model_Handle m = current_parts().model;
        ASSERT_NE(m, nullptr);
        // Opening a document does not by itself point the fixture's helpers at it; the simulation
        // and the drawing are made current here, and object numbers then refer to the opened
        // model.
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
    }
    // Goes through draw_diagram_contents, where render_objects files and lists the objects itself.
    // The font is set here, so callers need only choose the zoom first.
    void render_whole()
    {
        set_diagram_font();
        SetPort(port());
        draw_diagram_contents_clipped();
    }
    void draw_diagram_contents_clipped()
    {
        clip_diagram_content();
        draw_diagram_contents();
        unclip_diagram_content();
    }
    // Filled by open and closed in TearDown, or earlier by a test that opens several documents.
    Open_Result opened;
};

TEST_F(Drawing_Documents, ExamplesAtThreeZooms)
{
    for (const char *name : {"population", "epidemic", "production_line"}) {
        open(std::string(QUOREL_FIXTURES) + "/../../examples/" + name + ".qrm");
        // Half size, full size and one and a half times.
        for (SInt16 zoom : {64, 128, 192}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(zoom));
            specs().zoom = zoom;
            render_whole();
            expect_image(std::string(name) + "_" + std::to_string(zoom));
        }
        // Closed before the next example is opened into the same result.
        close_document(opened);
    }
}

// The containers fixture: an expanded aggregate with a stock, its flows and clouds inside; an
// expanded sub-model box with a connector from outside split at a port circle; and one of each
// compressed. Made by the program's own code and kept under tests/fixtures/documents (written
// again with QUOREL_UPDATE_GOLDEN=1), then opened like any document.
TEST_F(Drawing_Documents, ContainersFixtureOpensAsStored)
{
    const std::string path = std::string(QUOREL_FIXTURES) + "/documents/containers.qrm";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    // In update mode the document is built and written first, and the checks below then read it
    // back. Otherwise this block is skipped and the file in the fixtures directory is used.
    if (update && std::string(update) == "1") {
        Book_Handle book = new_book();
        Act_Handle book_act = new_act(Handle(book), true);
        (*book)->act = Handle(book_act);
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        // The Act goes into the play's list as well as becoming its current one.
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        Model_Handle m = new_model();
        new_manuscript(play, m);
        // The helpers that add objects work on the current simulation and drawing, so these are
        // pointed at the new model while it is built.
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
        // Entities of this model, not of the fixture's.
        auto named = [&](SInt16 o, const char *name) {
            set_entity_name(entity_at(entity_index_of_object(o)), name, SInt16(std::strlen(name)));
            (*entity_at(entity_index_of_object(o)))->defined = 1;
            return o;
        };
        auto box = [&](UInt8 kind, SInt16 v, SInt16 h, Rect frame, bool expanded, const char *name) {
            SInt16 c = named(add_entity(kind, v, h), name);
            rec(c).frame = frame;
            // Bit 0x1 marks a compressed container: it is cleared for an expanded box and set for
            // a compressed one, and the other flags are kept.
            rec(c).flag_word = SInt16(expanded ? (rec(c).flag_word & ~0x1) : (rec(c).flag_word | 0x1));
            return c;
        };
        // Takes the container first and returns the object, so that a call can wrap the one that
        // makes the object.
        auto inside = [&](SInt16 k, SInt16 o) {
            EXPECT_TRUE(container_add_member(o, k));
            return o;
        };
        current_run_specs()->expanded_flag = 1;
        // Kept in step by hand with the boxes below: two of the four are made expanded.
        current_run_specs()->expanded_container_count = 2;
        const SInt16 agg = box('A', 50, 140, Rect{130, 20, 350, 260}, true, "Workforce");
        inside(agg, named(add_entity('s', 240, 140), "Staff"));
        const SInt16 hire = inside(agg, named(add_entity('f', 240, 80), "hire"));
        const SInt16 leave = inside(agg, named(add_entity('f', 240, 200), "leave"));
        // The stock is centred at 140 across and reaches 23 to each side, so hire ends at 140 - 23
        // = 117 and leave starts at 140 + 23 = 163.
        set_points(hire, {Point{240, 50}, Point{240, 117}});
        set_points(leave, {Point{240, 163}, Point{240, 230}});
        for (auto [f, v, h, end] : {std::tuple{hire, 240, 40, 0}, std::tuple{leave, 240, 240, 1}}) {
            SInt16 cloud = inside(agg, add('d', SInt16(v), SInt16(h)));
            // A cloud's entity_index holds the object number of its flow, and source_index tells
            // which end it closes: 0 the start of hire, 1 the end of leave.
            rec(cloud).entity_index = f;
            rec(cloud).source_index = SInt16(end);
        }
        const SInt16 sub = box('S', 50, 390, Rect{130, 290, 350, 490}, true, "Pricing");
        const SInt16 price = inside(sub, named(add_entity('c', 240, 390), "price"));
        const SInt16 cost = named(add_entity('c', 240, 540), "cost");
        // The geometry gives the start point, then the end as across and down: from 530 to 400 at
        // 240 down. It crosses the sub-model's right edge at 490, which is where it gets split.
        new_connector('a', cost, price, Connector_Geometry{Point{240, 530}, 400, 240, 0});
        box('A', 410, 140, Rect{0, 0, 0, 0}, false, "Stores");
        box('S', 410, 390, Rect{0, 0, 0, 0}, false, "Logistics");
        Handle bytes = nullptr;
        ASSERT_EQ(write_document_bytes(book, kModelDocumentType, &bytes), 0);
        std::ofstream out(path, std::ios::binary);
        // The length comes from the handle, since the bytes may contain zeros.
        out.write(*bytes, GetHandleSize(bytes));
        DisposeHandle(bytes);
        // The current model must be the fixture's again before the book is disposed of, or it
        // would refer to a model that has gone.
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        dispose_book(book);
    }
    open_world(600, 500);
    open(path);
    // Checks that the expanded state survived being written and read.
    EXPECT_EQ(containers_expanded(), 1);
    int ports = 0, twins = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        ports += object_kind(i) == 'n';
        // The two halves of the split connector name each other as twins, so one split counts 2.
        twins += object_kind_in(i, kConnectorKinds) && object_exists(rec(i).twin);
    }
    EXPECT_EQ(ports, 1);
    EXPECT_EQ(twins, 2);
    render_whole();
    expect_image("containers_128");
}


// The selection fixture of the program's own clicks (tests/shell/diagram/diagram_selection_test.cpp): a
// stock, a flow between two clouds, a converter joined to the stock, a compressed aggregate of
// three stocks, a text block and a slider. Written again with QUOREL_UPDATE_GOLDEN=1.
TEST_F(Drawing_Documents, SelectionFixtureOpensAsStored)
{
    const std::string path = std::string(QUOREL_FIXTURES) + "/documents/selection.qrm";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        Book_Handle book = new_book();
        Act_Handle book_act = new_act(Handle(book), true);
        (*book)->act = Handle(book_act);
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        Model_Handle m = new_model();
        new_manuscript(play, m);
        set_simulation_model(model_simulation(m));
        set_drawing_model(model_layer_drawing(m));
        auto named = [&](SInt16 o, const char *name) {
            set_entity_name(entity_at(entity_index_of_object(o)), name, SInt16(std::strlen(name)));
            (*entity_at(entity_index_of_object(o)))->defined = 1;
            return o;
        };
        const SInt16 stock = named(add_entity('s', 100, 100), "Stock");
        const SInt16 flow = named(add_entity('f', 100, 250), "Flow");
        set_points(flow, {Point{100, 180}, Point{100, 320}});
        // The clouds sit 10 pixels beyond the flow's ends, at 180 - 10 = 170 and 320 + 10 = 330.
        for (auto [h, end] : {std::pair{170, 0}, std::pair{330, 1}}) {
            SInt16 cloud = add('d', 100, SInt16(h));
            rec(cloud).entity_index = flow;
            rec(cloud).source_index = SInt16(end);
        }
        const SInt16 rate = named(add_entity('c', 220, 100), "Rate");
        new_connector('a', rate, stock, Connector_Geometry{Point{220, 100}, 100, 100, 0});
        const SInt16 box = named(add_entity('A', 250, 400), "Group");
        // Sets the compressed bit and leaves the other flags as add_entity made them.
        rec(box).flag_word |= 0x1;
        rec(box).frame = Rect{0, 0, 0, 0};
        const char *names[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) {
            const SInt16 member = named(add_entity('s', 400, SInt16(330 + 70 * i)), names[i]);
            EXPECT_TRUE(container_add_member(member, box));
            // Membership alone does not hide an object here, so it is marked as not shown as well.
            rec(member).story_shown = 0; // hidden in the closed box
        }
        const SInt16 text = add('t', 330, 100);
        rec(text).frame = Rect{310, 40, 360, 160};
        const SInt16 slider = add('J', 100, 520);
        rec(slider).frame = Rect{80, 480, 120, 560};
        Handle bytes = nullptr;
        ASSERT_EQ(write_document_bytes(book, kModelDocumentType, &bytes), 0);
        std::ofstream out(path, std::ios::binary);
        out.write(*bytes, GetHandleSize(bytes));
        DisposeHandle(bytes);
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        dispose_book(book);
    }
    open(path);
    std::string kinds;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            kinds += char(object_kind(i));
    // Sorted so that the check does not depend on which slots the objects were given. The four 's'
    // are the stock and the three members, and 'a' is the connector.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, "AJacddfsssst");
    EXPECT_EQ(containers_expanded(), 0);
}

TEST_F(Drawing, ConnectorsSolidAndDashed)
{
    // The objects lie far apart because the zooms below are small: at 16, one eighth of full size,
    // 3000 across becomes 375 pixels and 2000 down becomes 250, which the port can hold.
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 3000, "b");
    const SInt16 c = add_entity('c', 2000, 100, "c"), d = add_entity('c', 2000, 3000, "d");
    // The line stops 12 short of both centres: 100 + 12 = 112 and 3000 - 12 = 2988.
    Connector_Geometry straight_line{Point{100, 112}, 2988, 100, 0};
    ASSERT_GE(new_connector('i', a, b, straight_line), 0);
    Connector_Geometry arc{};
    make_arc(Point{2000, 112}, Point{2000, 2988}, Point{-1000, 1000}, &arc);
    ASSERT_GE(new_connector('i', c, d, arc), 0);
    ASSERT_GE(new_connector('a', a, d, Connector_Geometry{Point{112, 112}, 2988, 1988, 0}), 0);
    for (SInt16 zoom : {16, 17}) {
        SCOPED_TRACE(zoom);
        specs().zoom = zoom;
        render_objects();
        expect_image("connectors_" + std::to_string(zoom));
    }
}

TEST_F(Drawing, TextBlocksAndValueDisplays)
{
    show_labels(true);
    const char *words = "Births follow the population and the birth rate.";
    // One block for each border from 0 to 4, 60 high and 70 apart: border 2 runs from 30 + 140 =
    // 170 to 230.
    for (SInt16 border = 0; border <= 4; ++border) {
        const SInt16 t = add('t', 0, 0);
        rec(t).frame = Rect{SInt16(30 + border * 70), 30, SInt16(90 + border * 70), 230};
        rec(t).text_option = border;
        rec(t).font = 1, rec(t).size = 12;
        set_tblock_text(t, words);
    }
    const SInt16 label = add('t', 0, 0);
    rec(label).frame = Rect{30, 260, 52, 460};
    rec(label).flag_word = kLabelLookBit;
    rec(label).text_option = 0;
    rec(label).font = 1, rec(label).size = 12;
    set_tblock_text(label, "A one-line label");
    const SInt16 scrolled = add('t', 0, 0);
    rec(scrolled).frame = Rect{70, 260, 130, 460};
    rec(scrolled).text_option = 1, rec(scrolled).has_scroll_bar = 1;
    rec(scrolled).font = 1, rec(scrolled).size = 12;
    // Three copies of the sentence give the block with the scroll bar more text than the bordered
    // blocks have in the same size.
    set_tblock_text(scrolled, std::string(words) + " " + words + " " + words);
    const SInt16 growth = add_entity('c', 420, 560, "growth");
    // The figure that the displays joined to this variable have to show.
    entity_at(entity_of(growth))[0]->previous_value = 1234.5;
    // Three displays, 40 apart: a plain one, one without a variable, and one with the other face.
    for (SInt16 k = 0; k < 3; ++k) {
        const SInt16 v = add('R', SInt16(180 + 40 * k), 360);
        rec(v).kind_record = new_value_display_record(v);
        rec(v).face = k == 2 ? 1 : 0;
        set_object_lock(v, true);
        if (k != 1)
            value_display_record(v)->variable = Model_Index{sim(), entity_of(growth)};
    }
    // Line breaks follow from frame, font and size, so the blocks are laid out once these have
    // been set.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 't')
            relayout_tblock(i, false);
    render_objects();
    expect_image("text_blocks_and_value_displays");
}
// A flow drawn with the pipe tool from a stock into a new cloud, round two corners made with
// Shift, as the window shows it once drawn.
TEST_F(Drawing, AFlowDrawnWithTwoCornersLooksRight)
{
    start_test_session();
    open_world(kWidth, kHeight);
    const SInt16 stock = add_entity('s', 100, 100, "Stock");
    // The pipe tool has to find the stock under the mouse, and that happens before render_objects
    // would file it.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            grid_move_object(i);
    auto at = [](SInt16 v, SInt16 h) { return model_to_window_point(Point{v, h}); };
    // The whole gesture is queued beforehand, because draw_new_pipe follows the mouse until it is
    // released and does not return in between.
    post_mouse_down(at(100, 100));
    post_mouse_move(at(100, 200));
    // Pressing and releasing Shift fixes a corner at the place the mouse has reached.
    post_modifiers(shiftKey);
    post_modifiers(0);
    // Strays 4 pixels from the first corner's column, 204 against 200, as a hand would; the next
    // move strays as much from its row.
    post_mouse_move(at(200, 204));
    post_modifiers(shiftKey);
    post_modifiers(0);
    post_mouse_move(at(204, 320));
    post_mouse_up(at(204, 320));
    EventRecord down{};
    // Takes the mouse-down alone off the queue and leaves the moves and the release for the tool
    // to read.
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    draw_new_pipe(down, kToolFlow, true);
    SInt16 clouds = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        clouds += object_kind(i) == 'd' ? 1 : 0;
    // The pipe starts on the stock, so a cloud is needed at its far end and nowhere else.
    EXPECT_EQ(clouds, 1);
    EXPECT_GE(first_out_link(entity_of(stock)), 0);
    render_objects();
    expect_image("pipe_tool_two_corners");
    end_test_session();
}

} // namespace
