// Conversions between model units and window pixels, the zoom ladder and the zoom commands.
#include "tests/diagram/diagram_fixture.h"
#include "tests/toolbox/quickdraw_support.h"

#include <vector>

namespace {

using Coordinates = DiagramTest;

// Checks the arithmetic between model units and window pixels, then the zoom commands built on it.
// A window h is 25 plus (h - origin) * zoom / 128, cut toward zero; v works alike but adds the top
// margin instead of 25. The fixture starts with a top margin of 0, which is why v often comes
// through unchanged. Zoom and origin are shared state that the tests set before each conversion,
// and the zoom commands change both.
TEST_F(Coordinates, ConversionsTruncateTowardZero)
{
    // x is wider than h because the last case gives 32772, which no longer fits into 16 bits.
    struct Case { SInt16 zoom, origin_h, h; SInt32 x; };
    const Case cases[] = {
        {128, 0, 100, 125},
        {96, 10, 5, 22},    // 25 + trunc(-480 / 128): 22, not 21
        {64, 0, -3, 24},    // trunc(-1.5)
        {1536, 0, 10, 145},
        {8, 0, 100, 31},
        {128, 20, 32767, 32747 + 25}, // the difference is taken in 16 bits
    };
    for (const Case &c : cases) {
        specs().zoom = c.zoom;
        set_origin(0, c.origin_h);
        EXPECT_EQ(model_to_screen_x(c.h), c.x) << "zoom " << c.zoom << " h " << c.h;
    }
    specs().zoom = 128;
    set_origin(0, 0);
    EXPECT_EQ(screen_to_model_x(125), 100);
    Point w = model_to_window_point(Point{40, 100});
    EXPECT_EQ(w.h, 125);
    EXPECT_EQ(w.v, 40);
    Point back = window_to_model_point(w);
    EXPECT_EQ(back.h, 100);
    EXPECT_EQ(back.v, 40);
}

TEST_F(Coordinates, LengthsScaleTowardZero)
{
    specs().zoom = 64;
    // -3 * 64 / 128 is -1.5 and becomes -1; rounding down would give -2.
    EXPECT_EQ(scale_length(-3), -1);
    EXPECT_EQ(unscale_length(3), 6);
    specs().zoom = 0; // a zoom word that would divide by zero reads as 100 %
    EXPECT_EQ(unscale_length(3), 3);
}

TEST_F(Coordinates, WindowCoordinatesClampIntoSixteenBits)
{
    specs().zoom = 1536;
    Rect r{0, 30000, 10, 31000};
    model_to_window_rect(&r);
    // 30000 * 12 + 25 is 360025, far above the 16-bit limit. Both edges end at 32767, so the
    // rectangle loses its width.
    EXPECT_EQ(r.left, 32767);
    EXPECT_EQ(r.right, 32767);
    // Converting back gives (32767 - 25) / 12, cut to 2728.
    EXPECT_NE(window_to_model_point(Point{0, 32767}).h, 30000) << "the clamped value does not convert back";
    set_origin(0, 30000);
    Point far_left = model_to_window_point(Point{0, 0});
    EXPECT_EQ(far_left.h, -32768) << "stays left of the window instead of wrapping";
}

TEST_F(Coordinates, TopStripHidesOnlyInTheModelLayerOfALockedPresentation)
{
    // The margin is 0 while three things hold together: a play exists, its preferences lock it,
    // and the view mode is 0. The steps below break them in turn, and 22 comes back.
    EXPECT_EQ(drawing_top_margin(), 0); // the fixture's locked Play, view mode 0
    EXPECT_EQ(model_to_screen_y(0), 0);
    view_mode = 1;
    EXPECT_EQ(drawing_top_margin(), 22);
    EXPECT_EQ(model_to_screen_y(0), 22);
    // The view mode goes back to 0 first, so that the cleared preference flag alone accounts for
    // the next 22.
    view_mode = 0;
    (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
    EXPECT_EQ(drawing_top_margin(), 22);
    current_parts().play = nullptr;
    EXPECT_EQ(drawing_top_margin(), 22);
}

TEST_F(Coordinates, ZoomLadderStopsAtItsEnds)
{
    EXPECT_EQ(zoom_step_out(8), 8);
    EXPECT_EQ(zoom_step_in(1536), 1536);
    EXPECT_EQ(zoom_step_in(768), 1536);
    std::vector<SInt16> up, down;
    // A step that returns its own input marks the end of the ladder, which is what stops both
    // loops. The starting rung is not recorded, so 8 is absent from the first list and 1536 from
    // the second.
    for (SInt16 z = 8; z != zoom_step_in(z); z = zoom_step_in(z))
        up.push_back(zoom_step_in(z));
    for (SInt16 z = 1536; z != zoom_step_out(z); z = zoom_step_out(z))
        down.push_back(zoom_step_out(z));
    EXPECT_EQ(up, (std::vector<SInt16>{16, 32, 64, 96, 128, 192, 384, 768, 1536}));
    EXPECT_EQ(down, (std::vector<SInt16>{768, 384, 192, 128, 96, 64, 32, 16, 8}));
}

// The lambdas installed below capture nothing, so what they answer and what they count is held in
// static members.
struct Window_Stand_In {
    static Rect content;
    static Point click;
    static int zoomed;
};
Rect Window_Stand_In::content{0, 25, 400, 625};
Point Window_Stand_In::click{-1, -1};
int Window_Stand_In::zoomed = 0;

TEST_F(Coordinates, ZoomCommandsLeaveTheOriginOnNonNegativeMultiplesOfEight)
{
    // The comma expression fills in the rectangle and then returns true, meaning the window has a
    // content area.
    diagram_window().content_rect = [](Rect *r) { return *r = Window_Stand_In::content, true; };
    diagram_window().last_click_point = [] { return Window_Stand_In::click; };
    diagram_window().page_extent = [] { return Point{3000, 4000}; };
    diagram_window().zoom_changed = [](SInt16, SInt16) { ++Window_Stand_In::zoomed; };
    shell_extras().mark_document_changed = [] { ++current->changes_for_test; };
    // The origins include one off the multiples of 8, (13, 7), and one near the far corner of the
    // 3000 by 4000 page. The last click lies far outside the window.
    const Point origins[] = {{0, 0}, {13, 7}, {2900, 3900}, {400, 35}};
    const Point clicks[] = {{-1, -1}, {100, 100}, {0, 5000}};
    for (Point origin : origins)
        for (Point click : clicks)
            for (SInt16 zoom : {8, 16, 64, 96, 128, 192, 768, 1536}) {
                specs().zoom = zoom;
                set_origin(origin.v, origin.h);
                Window_Stand_In::click = click;
                zoom_in();
                EXPECT_EQ(specs().zoom, zoom_step_in(zoom));
                for (SInt16 c : {specs().scroll_origin.v, specs().scroll_origin.h}) {
                    // At the top rung the command leaves the origin untouched, so a starting value
                    // such as 13 would rightly fail the checks below.
                    if (zoom == 1536)
                        break; // nothing happened
                    EXPECT_GE(c, 0);
                    EXPECT_EQ(c % 8, 0);
                }
                // zoom_in has changed both zoom and origin, so both are set again before the
                // opposite command runs.
                specs().zoom = zoom;
                set_origin(origin.v, origin.h);
                zoom_out();
                EXPECT_EQ(specs().zoom, zoom_step_out(zoom));
                for (SInt16 c : {specs().scroll_origin.v, specs().scroll_origin.h}) {
                    if (zoom == 8)
                        break;
                    EXPECT_GE(c, 0);
                    EXPECT_EQ(c % 8, 0);
                }
            }
    EXPECT_EQ(changes_for_test, 0) << "zooming is not an edit of the document";
    EXPECT_GT(Window_Stand_In::zoomed, 0);
    specs().zoom = 1536;
    set_origin(16, 16);
    zoom_in();
    EXPECT_EQ(specs().scroll_origin.h, 16) << "at the end of the ladder nothing happens";
}

TEST_F(Coordinates, ZoomOutKeepsTheViewCentred)
{
    specs().zoom = 128;
    set_origin(800, 800);
    Point origin = zoom_out_origin(128, 64, Rect{0, 25, 400, 625});
    // The window's middle (h 325 at 100 %: model 1100) stays in the middle at half size.
    EXPECT_EQ(origin.h, 496);
    EXPECT_EQ(origin.v, 600);
}

TEST_F(Coordinates, ZoomFramesLeaveNothingOnTheScreen)
{
    Test_World world(300, 200);
    EraseRect(&world.world->portRect);
    Png_Image before = world.image();
    Rect content{10, 10, 190, 290};
    for (bool closing : {false, true})
        for (bool slow : {false, true})
            zoom_frames(world.world, content, Rect{80, 120, 120, 180}, slow, closing);
    // The picture is not erased between the four runs, so the frames must remove themselves for it
    // to match the blank one.
    EXPECT_EQ(world.image().pixels, before.pixels);
}

} // namespace
