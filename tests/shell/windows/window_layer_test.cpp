// The floating-window layer: palettes above documents through clicks, drags, new windows and the
// nested hiding around modal work, driven through the event dispatch headless.
#include "tests/shell/shell_session.h"

#include "shell/program/event_dispatch.h"
#include "shell/windows/window_layer.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Activations in the order they were reported, shared by all the scenes. scene() empties it after
// its own setup, so a case sees only what it caused itself.
std::vector<std::pair<WindowPtr, bool>> g_activations;

void note_activation(WindowPtr window, bool active) { g_activations.emplace_back(window, active); }

void draw_nothing(Rect *) {}
// Answers 1 for any point, so a click on a palette's content has a known item to report.
SInt16 find_first(Point) { return 1; }
void hilite_nothing(Rect *, SInt16, bool) {}

struct Layer_Scene {
    WindowPtr p1 = nullptr, p2 = nullptr; // palettes, p1 in front
    WindowPtr a = nullptr, b = nullptr;   // documents, a in front
};

// Makes a visible document window with a content of 200 by 300. It asks for a place in front of
// everything, and the window layer still has to put it under any palettes shown.
WindowPtr make_document(const char *title, SInt16 top, SInt16 left)
{
    Rect r{top, left, SInt16(top + 200), SInt16(left + 300)};
    Str255 name;
    // Str255 keeps its length in the first byte and the characters after it, so a title may have
    // at most 255.
    name[0] = UInt8(std::strlen(title));
    std::memcpy(name + 1, title, name[0]);
    return new_layered_window(nullptr, &r, name, true, documentProc, in_front_of_all(), true, true);
}

// Makes a palette 80 high and 50 wide and shows it. The move goes to where its rectangle already
// is, so the call only makes it visible.
WindowPtr make_palette(SInt16 id, SInt16 left)
{
    Rect r{60, left, 140, SInt16(left + 50)};
    WindowPtr p = new_palette_window(id, &r, 1, draw_nothing, find_first, hilite_nothing, 0);
    move_and_show_palette(p, Point{60, left});
    return p;
}

void dispatch(const EventRecord &event, void *) { dispatch_event(event); }
// Hands the queued events straight to dispatch_event until none are left. Activations are checked
// after this, since a posted click does nothing before it is dispatched.
void run() { run_until_idle(dispatch); }

// The middle of the title bar, clear of the close box at the left and the zoom box at the right.
Point title_point(WindowPtr w)
{
    Rect s = window_structure_rect(w);
    return Point{SInt16(s.top + 9), SInt16((s.left + s.right) / 2)};
}

Point content_point(WindowPtr w)
{
    Rect c = window_content_rect(w);
    return Point{SInt16(c.top + 20), SInt16(c.left + 20)};
}

// The visible windows, front to back.
std::vector<WindowPtr> shown_order()
{
    std::vector<WindowPtr> out;
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        if (window_peek(w)->visible)
            out.push_back(w);
    return out;
}

bool shown(WindowPtr w) { return window_peek(w)->visible; }
bool hilited(WindowPtr w) { return window_peek(w)->hilited; }

class Window_Layers : public Shell_Session {
protected:
    // Builds the windows from back to front, since each new one goes to the front of its own
    // layer: B before A, and p2 before p1. The result is p1, p2, A, B.
    Layer_Scene scene()
    {
        init_window_layer(note_activation);
        Layer_Scene s;
        s.b = make_document("B", 80, 100);
        s.a = make_document("A", 120, 160);
        s.p2 = make_palette(30002, 700);
        s.p1 = make_palette(30001, 640);
        // Lets the activations from the setup arrive before the record is emptied. In the other
        // order they would be counted against the case.
        run();
        g_activations.clear();
        return s;
    }
};

TEST_F(Window_Layers, PalettesStayAboveDocumentsThroughEveryChange)
{
    struct Case {
        const char *what;
        std::function<void(Layer_Scene &)> check;
    };
    const Case cases[] = {
        {"the scene", [](Layer_Scene &s) {
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, s.a, s.b}));
             EXPECT_EQ(front_document_window(), s.a);
             EXPECT_EQ(active_window(), s.a);
         }},
        {"a document made while palettes show goes under the last palette", [](Layer_Scene &s) {
             WindowPtr c = make_document("C", 200, 300);
             run();
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, c, s.a, s.b}));
             EXPECT_EQ(front_document_window(), c);
             EXPECT_TRUE(hilited(c));
             EXPECT_FALSE(hilited(s.a));
         }},
        {"clicking a document keeps the palettes above and deactivates the one before", [](Layer_Scene &s) {
             // B starts at 80, 100, so this is 90, 110 on the screen, left of A, which starts at
             // 160, and far from the palettes at 640 and 700. A point nearer B's middle would hit
             // A.
             post_click(Point{SInt16(window_content_rect(s.b).top + 10), SInt16(window_content_rect(s.b).left + 10)});
             run();
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, s.b, s.a}));
             EXPECT_EQ(front_document_window(), s.b);
             EXPECT_EQ(active_window(), s.b);
             EXPECT_TRUE(hilited(s.b));
             EXPECT_FALSE(hilited(s.a));
             // The one before lets go first, and the clicked one is never deactivated.
             ASSERT_GE(g_activations.size(), 2u);
             // The order matters: A must be told it is inactive before B is told it is active.
             EXPECT_EQ(g_activations[0], std::make_pair(s.a, false));
             EXPECT_EQ(g_activations[1], std::make_pair(s.b, true));
             for (auto [w, active] : g_activations)
                 EXPECT_TRUE(w != s.b || active);
         }},
        {"clicking a palette only reorders the palettes", [](Layer_Scene &s) {
             post_click(content_point(s.p2));
             run();
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p2, s.p1, s.a, s.b}));
             EXPECT_EQ(front_document_window(), s.a);
             EXPECT_EQ(active_window(), s.a);
             EXPECT_TRUE(hilited(s.a));
             // A may be activated again, but an entry with false for it would mean that the
             // palette had taken its activation.
             for (auto [w, active] : g_activations)
                 EXPECT_TRUE(w != s.a || active) << "the active document was deactivated";
         }},
        {"closing the last document hides the palettes until they are shown again", [](Layer_Scene &s) {
             HideWindow(s.p2); // closed by the user: it stays closed
             DisposeWindow(s.a);
             DisposeWindow(s.b);
             sort_window_layers();
             // Sorting the layers with no document left hides the palettes. The nested count stays
             // at 0, so this hiding is kept apart from that of hide_palettes_nested.
             EXPECT_FALSE(shown(s.p1));
             EXPECT_EQ(palette_hide_count(), 0);
             WindowPtr c = make_document("C", 100, 100);
             sort_window_layers();
             // A second sort shows that repeating it changes nothing: a new document does not
             // bring the palettes back, only the show below does.
             sort_window_layers();
             EXPECT_FALSE(shown(s.p1));
             show_palettes_nested();
             EXPECT_TRUE(shown(s.p1));
             // It was already hidden when the layer hid the rest, so it is not among those brought
             // back.
             EXPECT_FALSE(shown(s.p2));
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, c}));
         }},
        {"two nested hides need two shows", [](Layer_Scene &s) {
             hide_palettes_nested();
             hide_palettes_nested();
             EXPECT_FALSE(shown(s.p1));
             // Brings two hides down to one, so the palettes stay hidden. The next show reaches
             // zero and restores both in their old order.
             show_palettes_nested();
             EXPECT_FALSE(shown(s.p1));
             EXPECT_FALSE(shown(s.p2));
             show_palettes_nested();
             EXPECT_TRUE(shown(s.p1));
             EXPECT_TRUE(shown(s.p2));
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, s.a, s.b}));
         }},
        {"option-drag sends a document behind the others", [](Layer_Scene &s) {
             // The window is dropped 30 pixels down and to the right with the option key held.
             // Only its place in the order and the active window are checked afterwards, not its
             // position.
             post_drag(title_point(s.a), Point{SInt16(title_point(s.a).v + 30), SInt16(title_point(s.a).h + 30)}, 4,
                       optionKey);
             run();
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, s.b, s.a}));
             EXPECT_EQ(front_document_window(), s.b);
             EXPECT_EQ(active_window(), s.b);
         }},
        {"command-drag moves a document without activating it", [](Layer_Scene &s) {
             const Rect before = window_content_rect(s.b);
             const Point from{SInt16(window_structure_rect(s.b).top + 9), SInt16(window_structure_rect(s.b).left + 40)};
             post_drag(from, Point{SInt16(from.v + 40), SInt16(from.h + 30)}, 4, cmdKey);
             run();
             const Rect after = window_content_rect(s.b);
             // The window moves by exactly the mouse's way, 40 down and 30 across, while the order
             // and the active window stay as they were.
             EXPECT_EQ(after.top - before.top, 40);
             EXPECT_EQ(after.left - before.left, 30);
             EXPECT_EQ(shown_order(), (std::vector<WindowPtr>{s.p1, s.p2, s.a, s.b}));
             EXPECT_EQ(active_window(), s.a);
             EXPECT_FALSE(hilited(s.b));
         }},
        {"with only palettes visible there is no front document window", [](Layer_Scene &s) {
             ShowHide(s.a, false);
             ShowHide(s.b, false);
             EXPECT_EQ(front_document_window(), nullptr);
             EXPECT_FALSE(shown(s.p1)); // and the palettes went too
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Layer_Scene s = scene();
        c.check(s);
        // Each case gets a fresh session and an empty layer, so palettes and hide counts do not
        // carry over. The loop leaves a session open, as it found it, for the fixture to end.
        end_test_session();
        reset_window_layer();
        start_test_session();
    }
}

TEST_F(Window_Layers, APaletteClickAnswersTheItemAndItsCloseBoxHidesIt)
{
    Layer_Scene s = scene();
    EXPECT_EQ(click_palette_window(s.p1, content_point(s.p1), inContent), 1);
    // A document is not a registered palette and answers -1, which cannot be confused with an item
    // number.
    EXPECT_EQ(click_palette_window(s.a, content_point(s.a), inContent), -1); // not registered
    EXPECT_EQ(palette_with_id(30002), palette_record(s.p2));
    EXPECT_EQ(registered_palette_count(), 2);
    // Its close box, clicked while palettes are in front.
    const Rect frame = window_structure_rect(s.p1);
    // A palette's title bar is smaller than a document's, so its close box is nearer the corner,
    // at 4 down and 5 across.
    post_click(Point{SInt16(frame.top + 4), SInt16(frame.left + 5)});
    run();
    EXPECT_FALSE(shown(s.p1));
    EXPECT_TRUE(shown(s.p2));
    EXPECT_EQ(front_document_window(), s.a);
}

TEST_F(Window_Layers, CellGridsAreNumberedRowByRow)
{
    Rect cells[6];
    // The arguments are 3 columns, 2 rows, and cells 24 wide and 20 high. Cell n stands in column
    // n % 3 and row n / 3: cell 4 is column 1 of row 1, so it runs from 24 to 48 across and from
    // 20 to 40 down.
    layout_cell_grid(cells, 3, 2, 24, 20);
    const Rect want[3] = {{0, 0, 20, 24}, {0, 48, 20, 72}, {20, 24, 40, 48}};
    EXPECT_TRUE(EqualRect(&cells[0], &want[0]));
    EXPECT_TRUE(EqualRect(&cells[2], &want[1]));
    EXPECT_TRUE(EqualRect(&cells[4], &want[2]));
}

} // namespace
