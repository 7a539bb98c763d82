// Pads on the diagram as the program starts them: pads embedded in the model window, overlapping
// and found by a click, the pad tools naming and placing pad icons (a held press drags the icon),
// the icon's label showing the pad's name, a new pad that goes behind the model window and comes
// back with Show Pads, the delete tool on a pad's page corner, Option on a close box hiding every
// pad window of the kind, and File > Print of a pad's pages.
#include "tests/output/output_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/menus/menus.h"
#include "output/graphs/graph_page.h"
#include "output/pages/page_doc_dialog.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_scrolling.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_objects.h"
#include "output/pads/pad_windows.h"
#include "output/pages/page_blocks.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "toolbox/pictures/pict.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/model/diagram_object.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opens the example and keeps its model window in `window`, which the coordinate helpers rely on.
// A test that opens another document must fetch the window again before it uses them.
class Pads_On_Diagram : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
    }
    // The print folder, the print services and the current tool outlive a single test, so they are
    // put back here, before the base class stops the subsystems.
    void TearDown() override
    {
        set_print_png_folder("");
        reset_print_services();
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }

    // A pad of the kind with an icon on the model layer (the icon's index in *icon).
    Handle pad_with_icon(SInt16 kind, SInt16 *icon = nullptr)
    {
        // The icon comes first because create_pad takes its index to tie the two together.
        const SInt16 object = new_pad_icon();
        Handle pad = create_pad(model_pads(), kind, model_layer(), object);
        if (icon)
            *icon = object;
        return pad;
    }
    // Puts the pad on the model window at the global top-left, with that pixel size.
    void embed_at(Handle pad, Point global, SInt16 width, SInt16 height)
    {
        // The pad's own window is placed and sized before embedding, because the pad takes its
        // place on the diagram from there. MoveWindow and SizeWindow take the horizontal value
        // first, Rect the vertical one, so the same size appears as width, height and then as
        // height, width.
        WindowPtr own = pad_own_window(pad);
        MoveWindow(own, global.h, global.v, false);
        SizeWindow(own, width, height, false);
        pad_of(pad).rect = Rect{0, 0, height, width};
        ASSERT_TRUE(embed_pad(pad, window));
    }
    Point global(Point local) const { return window_point(window, local); }
    // The number of pad icons 'D' on the model layer.
    int pad_icons()
    {
        // The object functions called here name no drawing and work on the one entered, so each
        // enter needs its leave on the way out.
        enter_drawing_window(window);
        int n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind(i) == 'D' ? 1 : 0;
        leave_drawing_window();
        return n;
    }
    std::string icon_name(SInt16 object)
    {
        Object_Handle o = object_handle(model_layer(), object);
        return o ? pad_icon_name(*o) : std::string("(gone)");
    }
    // The newest pad icon of the model layer; -1 none.
    SInt16 last_icon()
    {
        // Keeps overwriting the result, so the last 'D' in index order wins. The tests call this
        // just after placing a pad and take that icon for the new one.
        SInt16 found = -1;
        for (SInt16 i = first_object_index(model_layer()); i != object_index_end(model_layer());
             i = next_object_index(model_layer(), i))
            if (Object_Handle o = object_handle(model_layer(), i); o && (*o)->kind == 'D')
                found = i;
        return found;
    }
    // The centre of a tool's button in the model window, global.
    Point button_centre(SInt16 tool)
    {
        const Rect r = tool_button(tool).rect;
        return global(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // An empty point of the diagram, local.
    Point empty_local() const
    {
        // Measured from the bottom right corner of the content: 80 up and 120 to the left. In a
        // content 400 high and 600 wide that is v 320, h 480. Tests move up and left from here to
        // find further free places.
        const Rect content = window_content_rect(window);
        return Point{SInt16((content.bottom - content.top) - 80), SInt16((content.right - content.left) - 120)};
    }
    int pad_count() { return int(list_count(pad_list_pads(model_pads()))); }

    WindowPtr window = nullptr;
};

TEST_F(Pads_On_Diagram, OverlappingEmbeddedPadsDrawTheFirstInFrontAndTheFirstTakesTheClick)
{
    Handle first = pad_with_icon(kGraphPad);
    Handle second = pad_with_icon(kGraphPad);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both pages get the same fixed stamp, so that the image compared below does not depend on
    // when the test runs.
    for (Handle pad : {first, second})
        graph_run_stamp(graph_of(pad_current_page(pad))) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
    graph_background_colour(graph_of(pad_current_page(first))) = 0;
    graph_background_colour(graph_of(pad_current_page(second))) = 5;
    // The first pad covers v 180 to 340 and h 340 to 600, the second v 260 to 420 and h 500 to
    // 760. They share v 260 to 340, h 500 to 600, so (300, 560) lies in both and (400, 720) in the
    // second alone.
    embed_at(first, global(Point{180, 340}), 260, 160);
    embed_at(second, global(Point{260, 500}), 260, 160);
    run_loop_until_idle();
    const Point overlap{300, 560};
    EXPECT_EQ(pad_at_point(window, overlap), first);
    EXPECT_EQ(pad_at_point(window, Point{400, 720}), second);
    EXPECT_EQ(pad_at_point(window, Point{170, 330}), nullptr) << "the frame is not the pad";
    const Point tl = global(Point{170, 330});
    expect_area_image(Rect{tl.v, tl.h, SInt16(tl.v + 260), SInt16(tl.h + 450)}, "embedded_pads_overlap");

    // A pad whose drawing the window does not show is neither drawn nor found.
    pad_of(second).object.container = process_layer_drawing(current_manuscript_model());
    EXPECT_EQ(pad_at_point(window, Point{400, 720}), nullptr);
    EXPECT_FALSE(pad_showing_page(pad_current_page(second)));
    // Passing the window starts a walk and passing null goes on with it, so the position is kept
    // between calls, outside this loop.
    std::vector<Handle> shown;
    for (Handle pad = next_window_pad(window); pad; pad = next_window_pad(nullptr))
        shown.push_back(pad);
    EXPECT_EQ(shown, std::vector<Handle>{first});
    pad_of(second).object.container = model_layer();
    // A third nested walk finds nothing rather than spoil the walks in progress.
    set_pad_iteration_level(2);
    // With the level set to 2 a new walk is refused: the first call gives null and drawing reports
    // false. The level goes back to 0 afterwards, or later walks would be refused too.
    EXPECT_EQ(next_window_pad(window), nullptr);
    EXPECT_FALSE(draw_window_pads(window));
    set_pad_iteration_level(0);
}

TEST_F(Pads_On_Diagram, EmbeddingAtTwiceTheSizeKeepsTheTopLeftAndTheSize)
{
    Handle pad = pad_with_icon(kTablePad);
    ASSERT_NE(pad, nullptr);
    enter_drawing_window(window);
    // At this zoom one model unit covers two window pixels, which is why the pad 300 wide in the
    // model shows 600 wide below.
    set_zoom(256);
    const Point local{150, 201}; // an even distance from the strips: no pixel lost in the halving
    // Converted while the drawing is entered, since the result depends on its zoom and scroll
    // position. The value is kept as the place where the embedded pad must begin.
    const Point model = window_to_model_point(local);
    leave_drawing_window();
    embed_at(pad, global(local), 300, 140);
    const Rect b = pad_bounds(pad);
    EXPECT_EQ(b.top, model.v);
    EXPECT_EQ(b.left, model.h);
    EXPECT_EQ(b.right - b.left, 300) << "the model size is the former pixel size";
    EXPECT_EQ(b.bottom - b.top, 140);
    enter_drawing_window(window);
    const Rect shown = pad_window_rect(pad);
    leave_drawing_window();
    EXPECT_EQ(shown.top, local.v);
    EXPECT_EQ(shown.left, local.h);
    EXPECT_EQ(shown.right - shown.left, 600);
    // Embedding hides the pad's own window but does not dispose it; the window can still be asked
    // for.
    EXPECT_FALSE(window_peek(pad_own_window(pad))->visible);
    Rect all{};
    enter_drawing_window(window);
    EXPECT_TRUE(window_pads_bounds(&all));
    leave_drawing_window();
    EXPECT_EQ(all.left, b.left);
}

TEST_F(Pads_On_Diagram, TheGraphPadToolNamesTheNextNumberAndOpensThePad)
{
    // Pads named 1, 2 and 5 (and one renamed) are there already.
    enter_drawing_window(window);
    std::vector<SInt16> made;
    // The icons are made by calling the tool's function directly, 30 pixels apart, and are
    // numbered 1 to 4 in turn. The position in `made` is therefore one less than the number in the
    // name.
    for (int i = 0; i < 4; ++i) {
        EventRecord e{};
        e.where = Point{SInt16(200 + 30 * i), 300};
        e.when = TickCount();
        ASSERT_TRUE(create_pad_object(e, kGraphPad, false));
        made.push_back(last_icon());
    }
    leave_drawing_window();
    EXPECT_EQ(icon_name(made[0]), "Graph 1");
    EXPECT_EQ(icon_name(made[3]), "Graph 4");
    // The old text block is disposed before the new one takes its place, since the object holds
    // the one handle to it.
    auto rename = [&](SInt16 object, const char *name) {
        Object_Handle o = object_handle(model_layer(), object);
        DisposeHandle((*o)->text);
        (*o)->text = new_text_block(name);
    };
    // The names are now Graph 1, Graph 2, Graph 5 and Graphs 9. The next number follows the
    // highest one in use, not the first gap, and "Graphs 9" does not count because its word
    // differs; so 6 is expected.
    rename(made[2], "Graph 5");
    rename(made[3], "Graphs 9");
    hide_pad(nullptr, true);
    select_window_in_layer(window);
    run_loop_until_idle();
    // Cleared so that the nonzero state checked at the end comes from placing the new pad, not
    // from the icons made above.
    set_document_change_state(0);

    post_click(button_centre(kToolGraphPad));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kToolGraphPad);
    post_click(global(empty_local()));
    run_loop_until_idle();
    const SInt16 icon = last_icon();
    EXPECT_EQ(icon_name(icon), "Graph 6");
    Object_Handle o = object_handle(model_layer(), icon);
    ASSERT_TRUE(o && (*o)->pad);
    WindowPtr own = pad_own_window((*o)->pad);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(window_peek(own)->visible) << "the new pad's window shows";
    EXPECT_EQ(front_document_window(), own);
    EXPECT_NE(document_change_state(), 0);
}

TEST_F(Pads_On_Diagram, ANewModelsGraphAndTablePadsShowThePageIconThatOpensThePagesDocumentation)
{
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    // The New command brings another document, so the window fetched in SetUp no longer serves.
    // All helpers that convert coordinates use this member.
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    Handle pads[2] = {nullptr, nullptr};
    const SInt16 tools[2] = {kToolGraphPad, kToolTablePad};
    for (int i = 0; i < 2; ++i) {
        // Placing the first pad opens its window in front. The model window must come forward
        // again, or the click meant for the second tool button could land on the pad.
        select_window_in_layer(window);
        run_loop_until_idle();
        post_click(button_centre(tools[i]));
        run_loop_until_idle();
        // The second icon goes 100 pixels higher and 160 further left, clear of the first.
        post_click(global(Point{SInt16(empty_local().v - 100 * i), SInt16(empty_local().h - 160 * i)}));
        run_loop_until_idle();
        const SInt16 icon = last_icon();
        ASSERT_GE(icon, 0);
        pads[i] = (*object_handle(model_layer(), icon))->pad;
        ASSERT_NE(pads[i], nullptr);
    }
    make_tool_current(kToolPointer);
    struct Footer {
        const char *name;
        Handle pad;
        Rect icon;    // the page icon, local to the pad's window
        SInt16 left;  // where the golden starts, local (the table's footer shows the clock at its left)
    };
    const Rect graph_icon = footer_icon_rect(pad_current_page(pads[0]), 2);
    const Rect table_icon = table_button_rect(pad_current_page(pads[1]), 2);
    const Footer footers[] = {
        {"graph_footer", pads[0], graph_icon, 0},
        {"table_footer", pads[1], table_icon, SInt16(table_icon.left - 12)},
    };
    for (const Footer &f : footers) {
        WindowPtr own = pad_own_window(f.pad);
        select_window_in_layer(own);
        run_loop_until_idle();
        const Point a = window_point(own, Point{f.icon.top, f.icon.left});
        const Point b = window_point(own, Point{f.icon.bottom, f.icon.right});
        EXPECT_GT(dark_pixels(Rect{a.v, a.h, b.v, b.h}), 30) << f.name << ": the page icon can be seen";
        // The footer to past the icon.
        const Point left = window_point(own, Point{SInt16(f.icon.top - 2), f.left});
        expect_area_image(Rect{left.v, left.h, SInt16(b.v + 2), SInt16(b.h + 4)}, f.name);
    }

    // A click on the graph's page icon opens the page's documentation.
    WindowPtr graph = pad_own_window(pads[0]);
    select_window_in_layer(graph);
    run_loop_until_idle();
    const Rect icon = footers[0].icon;
    std::string title;
    // The script is queued before the click that opens the dialog, because the dialog takes its
    // steps while it is up. The title is read there, where the window still exists; Str255 keeps
    // its length in byte 0 and its text from byte 1.
    script_dialog_check([&](DialogPtr d) {
        Str255 t{};
        GetWTitle(d, t);
        title.assign(reinterpret_cast<const char *>(t + 1), t[0]);
    });
    script_dialog_click(kPdCancel);
    post_click(window_point(graph, Point{SInt16((icon.top + icon.bottom) / 2), SInt16((icon.left + icon.right) / 2)}));
    run_loop_until_idle();
    // An empty script shows that the dialog came up and took both steps. Had it not opened, they
    // would still be waiting.
    EXPECT_EQ(dialog_script_left(), 0u) << "a dialog came up";
    EXPECT_EQ(title, "Page Documentation");
}

TEST_F(Pads_On_Diagram, ANewPadGoesBehindTheModelWindowAndShowPadsBringsItBack)
{
    post_click(button_centre(kToolGraphPad));
    run_loop_until_idle();
    post_click(global(empty_local()));
    run_loop_until_idle();
    const SInt16 icon = last_icon();
    ASSERT_GE(icon, 0);
    WindowPtr own = pad_own_window((*object_handle(model_layer(), icon))->pad);
    ASSERT_EQ(front_document_window(), own) << "the new pad opens in front";

    // The next click on the diagram brings the model window forward; the pad stays open behind.
    make_tool_current(kToolPointer);
    // The pointer tool is chosen first, so that this click cannot place another pad, and the point
    // is 60 up and 200 left of the new icon, so that it falls on the bare diagram.
    post_click(global(Point{SInt16(empty_local().v - 60), SInt16(empty_local().h - 200)}));
    run_loop_until_idle();
    EXPECT_EQ(front_document_window(), window);
    EXPECT_TRUE(window_peek(own)->visible);

    // The icon's label names the pad.
    enter_drawing_window(window);
    // The label's rectangle is asked for inside the drawing and is local to the window. Its two
    // corners are then turned into global points, because the dark pixels are counted on the
    // screen.
    Rect label = object_name_rect(icon);
    leave_drawing_window();
    ASSERT_FALSE(EmptyRect(&label));
    const Point a = global(Point{label.top, label.left}), b = global(Point{label.bottom, label.right});
    EXPECT_GT(dark_pixels(Rect{a.v, a.h, b.v, b.h}), 20) << "the label shows " << icon_name(icon);

    // The menu text is checked before the command is posted, since the same item must at this
    // moment offer to show the pads for the last expectation to mean anything.
    Str255 item{};
    GetItem(loaded_menu(kDiagramMenu), kShowPadsItem, item);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(item + 1), item[0]), "Show Pads");
    post_menu_choice(kDiagramMenu, kShowPadsItem);
    run_loop_until_idle();
    EXPECT_EQ(front_document_window(), own) << "Show Pads brings the pad in front again";
}

TEST_F(Pads_On_Diagram, AHeldPressWithThePadToolDragsTheNewIcon)
{
    post_click(button_centre(kToolTablePad));
    run_loop_until_idle();
    const Point from = global(empty_local());
    const Point to{SInt16(from.v - 90), SInt16(from.h - 140)};
    post_mouse_down(from);
    // Twelve moves to the same point keep the button held for a while before anything moves. The
    // drag then goes in eight equal steps: at i = 4 the mouse is 45 up and 70 left, half of the 90
    // and 140.
    for (int i = 0; i < 12; ++i)
        post_mouse_move(from);
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(from.v + (to.v - from.v) * i / 8), SInt16(from.h + (to.h - from.h) * i / 8)});
    post_mouse_up(to);
    run_loop_until_idle();
    const SInt16 icon = last_icon();
    ASSERT_GE(icon, 0);
    EXPECT_EQ(icon_name(icon), "Table 1");
    enter_drawing_window(window);
    // The icon's location is in model units, so it is converted to window pixels before it is
    // compared with the mouse's path. A difference of less than or equal to 4 pixels is accepted.
    const Point at = model_to_window_point(object_location(icon));
    const Point start = empty_local();
    leave_drawing_window();
    EXPECT_NEAR(at.v, start.v - 90, 4) << "the icon went with the mouse";
    EXPECT_NEAR(at.h, start.h - 140, 4);
}

TEST_F(Pads_On_Diagram, TheDeleteToolOnTheCornerOfAOnePagePadDisposesPadAndIconOnce)
{
    SInt16 icon = -1;
    Handle pad = pad_with_icon(kGraphPad, &icon);
    ASSERT_NE(pad, nullptr);
    show_pad(pad, false);
    run_loop_until_idle();
    // Counted with the pad and its icon already there. Exactly one less of each afterwards shows
    // that neither the icon's removal nor the pad's took a second object with it.
    const int icons = pad_icons(), pads = pad_count();
    WindowPtr own = pad_own_window(pad);
    const Rect b = pad_bounds(pad);
    make_tool_current(kToolDelete);
    // Outside the forward triangle (in the back one) nothing goes.
    post_click(window_point(own, Point{SInt16(b.bottom - 3), SInt16(b.left + 3)}));
    run_loop_until_idle();
    EXPECT_EQ(pad_count(), pads);
    // The tool is set again, so that the second click has it whatever the first one did to the
    // current tool. This click is 13 up and 12 in from the bottom left corner, within the forward
    // triangle; the first was 3 and 3.
    make_tool_current(kToolDelete);
    post_click(window_point(own, Point{SInt16(b.bottom - 13), SInt16(b.left + 12)}));
    run_loop_until_idle();
    EXPECT_EQ(pad_count(), pads - 1);
    EXPECT_EQ(pad_icons(), icons - 1);
    EXPECT_EQ(object_handle(model_layer(), icon), nullptr);
    // The window is gone by now, so its old address is only compared with the windows in the list
    // and not followed.
    for (const Window_Info &w : list_windows())
        EXPECT_NE(w.window, own) << "the pad's window went with it";
}

TEST_F(Pads_On_Diagram, OptionOnTheCloseBoxHidesEveryGraphPadWindow)
{
    std::vector<Handle> graphs;
    for (int i = 0; i < 3; ++i)
        graphs.push_back(pad_with_icon(kGraphPad));
    Handle table = pad_with_icon(kTablePad);
    for (Handle pad : graphs)
        show_pad(pad, false);
    show_pad(table, false);
    // Shown once more after the others, so that its window lies in front and the click on its
    // close box is not caught by another pad.
    show_pad(graphs[0], false);
    run_loop_until_idle();
    WindowPtr own = pad_own_window(graphs[0]);
    // The close box is in the title bar, outside the content, so its place is measured from the
    // window's whole outline: 9 down and 12 in from the top left corner.
    Rect structure{};
    for (const Window_Info &w : list_windows())
        if (w.window == own)
            structure = w.structure;
    post_click(Point{SInt16(structure.top + 9), SInt16(structure.left + 12)}, optionKey);
    run_loop_until_idle();
    for (Handle pad : graphs)
        EXPECT_FALSE(window_peek(pad_own_window(pad))->visible);
    EXPECT_TRUE(window_peek(pad_own_window(table))->visible) << "table pads stay";
}

TEST_F(Pads_On_Diagram, PrintingAPadPrintsTheChosenPagesWithinItsCount)
{
    Handle pad = pad_with_icon(kGraphPad);
    ASSERT_NE(pad, nullptr);
    insert_pad_page(pad);
    insert_pad_page(pad);
    ASSERT_EQ(pad_page_count(pad), 3);
    LIST *pages = pad_of(pad).pages;
    // All three pages get the fixed stamp, not just the current one, because a printed page is
    // compared with a stored image.
    for (SInt32 q = list_first(pages); q != list_end(pages); q = list_next(q, pages)) {
        Handle page = nullptr;
        list_get(&page, q, pages);
        graph_run_stamp(graph_of(page)) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
    }
    // The current page is changed and noted before printing. Printing goes through other pages,
    // and the test expects the pad to be back on this one afterwards.
    pad_prev_page(pad);
    const SInt16 kept = pad_page_number(pad);
    show_pad(pad, false);
    run_loop_until_idle();
    const fs::path sheets = folder / "sheets";
    fs::create_directories(sheets);
    set_print_png_folder(sheets.string());
    print_services().find_print_command = [] { return std::string(); };
    ASSERT_TRUE(print_record_valid(current_print_setup()));

    enum : SInt16 { kPrint = 1, kFromText = 6, kToText = 8 };
    // The range 2 to 9 reaches past the pad's three pages and is cut to 2 to 3, so two sheets come
    // out. Sheets are numbered from 1 whatever page they hold, so page-2.png is the pad's third
    // page.
    script_dialog_text(kFromText, "2");
    script_dialog_text(kToText, "9");
    script_dialog_click(kPrint);
    post_menu_choice(kFileMenu, kPrintItem);
    run_loop_until_idle();
    clear_dialog_script();
    int printed = 0;
    // Counts sheets without a gap from page-1.png on, and stops at the first number that is
    // missing.
    while (fs::exists(sheets / ("page-" + std::to_string(printed + 1) + ".png")))
        ++printed;
    EXPECT_EQ(printed, 2) << "pages 2 and 3";
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(pad_page_number(pad), kept) << "the pad is back on its page";
    if (printed == 2) {
        Png_Image second;
        ASSERT_EQ(read_png((sheets / "page-2.png").string(), &second), noErr);
        const fs::path golden = fs::path(QUOREL_FIXTURES) / "shell" / "pad_print_page_3.png";
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            fs::copy_file(sheets / "page-2.png", golden, fs::copy_options::overwrite_existing);
        } else {
            Png_Image want;
            ASSERT_EQ(read_png(golden.string(), &want), noErr) << "missing " << golden;
            EXPECT_EQ(want.pixels, second.pixels) << "the third page as printed";
        }
    }

    // The folder is emptied first, or page-1.png from the first printing would pass for a new
    // sheet. The range 4 to 5 lies wholly past the third page, so nothing is printed and one alert
    // is expected.
    fs::remove_all(sheets);
    fs::create_directories(sheets);
    script_dialog_text(kFromText, "4");
    script_dialog_text(kToText, "5");
    script_dialog_click(kPrint);
    post_menu_choice(kFileMenu, kPrintItem);
    run_loop_until_idle();
    clear_dialog_script();
    EXPECT_FALSE(fs::exists(sheets / "page-1.png")) << "nothing printed";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, list_text(kPrintingMessages, 6));
}

// --- Saved and opened again ---

TEST_F(Pads_On_Diagram, PadsOnTheDiagramComeBackOnItAtTheirPlaceAndAPadWindowStaysAWindow)
{
    Handle graph = pad_with_icon(kGraphPad);
    Handle table = pad_with_icon(kTablePad);
    Handle own = pad_with_icon(kGraphPad);
    ASSERT_TRUE(graph && table && own);
    ASSERT_TRUE(insert_pad_page(own)); // two pages tell it from the embedded graph pad
    embed_at(graph, global(Point{180, 340}), 260, 160);
    embed_at(table, global(Point{120, 40}), 300, 170);
    show_pad(own, false);
    run_loop_until_idle();
    // Kept as plain rectangles, because closing the document ends the use of the handles above;
    // only these values can be compared with the reopened pads.
    const Rect graph_bounds = pad_bounds(graph), table_bounds = pad_bounds(table);
    const Rect own_place = (*window_peek(pad_own_window(own))->contRgn)->rgnBBox;
    select_window_in_layer(window);
    run_loop_until_idle();
    // Set to 2 before saving, so that the 1 expected afterwards must come from the save itself.
    set_document_change_state(2);
    post_menu_choice(kFileMenu, kSaveItem);
    run_loop_until_idle();
    ASSERT_EQ(document_change_state(), 1) << "the document was saved";
    close_open_document();
    ASSERT_TRUE(open_startup_documents({document}));
    set_quit_flag(false); // closing the last document leaves it
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);

    Handle graph2 = nullptr, table2 = nullptr, own2 = nullptr;
    LIST *pads = pad_list_pads(model_pads());
    // Reopening makes new handles, so the pads are recognised by what they are: the table by its
    // kind, and the two graph pads by their pages, two for the one in its own window and one for
    // the embedded one.
    for (SInt32 p = list_first(pads); pads && p != list_end(pads); p = list_next(p, pads)) {
        Handle h = nullptr;
        list_get(&h, p, pads);
        if (pad_kind(h) == kTablePad)
            table2 = h;
        else if (pad_kind(h) == kGraphPad)
            (pad_page_count(h) == 2 ? own2 : graph2) = h;
    }
    ASSERT_TRUE(graph2 && table2 && own2);
    struct Case {
        Handle pad;
        Rect bounds;
    };
    for (const Case &c : {Case{graph2, graph_bounds}, Case{table2, table_bounds}}) {
        SCOPED_TRACE(pad_kind(c.pad));
        EXPECT_TRUE(pad_is_embedded(c.pad));
        EXPECT_EQ(pad_window(c.pad), window);
        const Rect b = pad_bounds(c.pad);
        EXPECT_EQ(b.top, c.bounds.top);
        EXPECT_EQ(b.left, c.bounds.left);
        EXPECT_EQ(b.bottom, c.bounds.bottom);
        EXPECT_EQ(b.right, c.bounds.right);
        ASSERT_NE(pad_own_window(c.pad), nullptr);
        EXPECT_FALSE(window_peek(pad_own_window(c.pad))->visible);
        // The pad's place in the window is asked for with the drawing entered. A point 20 pixels
        // in from its top left corner must then find this very pad, which shows that clicks reach
        // it after reopening.
        enter_drawing_window(window);
        const Rect shown = pad_window_rect(c.pad);
        leave_drawing_window();
        EXPECT_EQ(pad_at_point(window, Point{SInt16(shown.top + 20), SInt16(shown.left + 20)}), c.pad);
    }
    ControlHandle v = pad_v_scroll(table2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((*v)->contrlOwner, window) << "the table pad's bars lie on the diagram";
    // The pad window covers them until the model window comes in front.
    select_window_in_layer(window);
    run_loop_until_idle();
    EXPECT_TRUE((*v)->contrlVis);
    // The pad's window is brought forward again after the bars were checked, since the checks
    // below are about that window: visible, not embedded, and with its content at the former
    // global place.
    select_window_in_layer(pad_own_window(own2));
    run_loop_until_idle();

    EXPECT_FALSE(pad_is_embedded(own2));
    WindowPtr w = pad_own_window(own2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pad_window(own2), w);
    EXPECT_TRUE(window_peek(w)->visible);
    const Rect now = (*window_peek(w)->contRgn)->rgnBBox;
    EXPECT_EQ(now.top, own_place.top);
    EXPECT_EQ(now.left, own_place.left);
}

// --- The bars of a table pad on the diagram ---

TEST_F(Pads_On_Diagram, AnEmbeddedTablePadScrollsByItsBarsWhichFollowTheDrawing)
{
    Handle play = current_parts().play;
    // With a report at each whole time unit and not at each step, a run from 0 to 99 gives 100
    // rows, the count asserted below.
    set_report_interval(play, 1);
    set_report_every_dt(play, false);
    run_control().pacing_off = true;
    Handle pad = pad_with_icon(kTablePad);
    ASSERT_NE(pad, nullptr);
    Handle page = pad_current_page(pad);
    table_time_down(table_of(page)) = 1;
    table_run_stamp(table_of(page)) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
    const SInt16 variables[2] = {first_entity_of("s"), first_entity_of("f")};
    for (SInt16 variable : variables) {
        ASSERT_TRUE(append_table_column(page));
        // The table is fetched again after the column is appended, as adding one may move the
        // storage it refers to. The new column is the last, at count - 1.
        Table_Type &t = table_of(page);
        column_variable(table_column(t, SInt16(table_column_count(t) - 1))) =
            make_ref(current_simulation_model(), variable);
    }
    embed_at(pad, global(Point{60, 100}), 320, 200); // zoomed twice as large it stays on the diagram
    ASSERT_TRUE(set_run_times(0, 99, 1));
    run_model();
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(table_row_count(table_of(page)), 100);
    // The view starts from row 1, so that one press on the arrow must give 2. The stamp is set a
    // second time because the run has taken place since, and the image below needs a fixed one.
    table_first_row(table_of(page)) = 1;
    table_run_stamp(table_of(page)) = SInt32(UInt32(3880276200u));
    inval_pad(pad, false);
    run_loop_until_idle();

    ControlHandle v = pad_v_scroll(pad), h = pad_h_scroll(pad);
    ASSERT_TRUE(v && h);
    ASSERT_EQ((*v)->contrlOwner, window);
    // Checks the bars against the pad's current place, so it can be called again after a zoom. For
    // a pad from v 60 to 260 and h 100 to 420, the vertical bar starts at h 405 and runs from v 78
    // to 246, and the horizontal one starts at v 245.
    auto expect_bars_on_pad = [&] {
        enter_drawing_window(window);
        const Rect p = pad_window_rect(pad);
        leave_drawing_window();
        const Rect r = (*v)->contrlRect;
        EXPECT_TRUE((*v)->contrlVis);
        EXPECT_EQ(r.left, p.right - 15);
        EXPECT_EQ(r.top, p.top + 18);
        EXPECT_EQ(r.bottom, p.bottom - 14);
        EXPECT_EQ((*h)->contrlRect.top, p.bottom - 15);
        return r;
    };
    // The vertical bar's rectangle is kept for the click below: 7 pixels above its bottom lies the
    // down arrow.
    const Rect r = expect_bars_on_pad();
    enter_drawing_window(window);
    const Rect shown = pad_window_rect(pad);
    leave_drawing_window();
    // The pad with its frame.
    const Point top_left = global(Point{SInt16(shown.top - 1), SInt16(shown.left - 1)});
    expect_area_image(Rect{top_left.v, top_left.h, SInt16(top_left.v + shown.bottom - shown.top + 2),
                           SInt16(top_left.h + shown.right - shown.left + 2)},
                      "embedded_table_pad_bars");

    // A press on the down arrow scrolls one row.
    post_click(global(Point{SInt16(r.bottom - 7), SInt16((r.left + r.right) / 2)}));
    run_loop_until_idle();
    EXPECT_EQ(table_first_row(table_of(page)), 2);
    EXPECT_EQ(GetCtlValue(v), 2);

    // Zoomed, the bars are placed again with the pad.
    enter_drawing_window(window);
    set_zoom(256);
    leave_drawing_window();
    {
        // InvalRect acts on the current port, so the window's port is held for this block. The
        // whole window is invalidated, so that the pad and its bars are drawn at the new scale.
        Port_Keeper keep(window);
        InvalRect(&window->portRect);
    }
    run_loop_until_idle();
    expect_bars_on_pad();
}

// Bars that the diagram's edge cuts: one out of the content, or left shorter than 25 pixels, is
// hidden; one cut longer stays, ending at the edge.
TEST_F(Pads_On_Diagram, AnEmbeddedTablePadsBarsStopAtTheDiagramsEdge)
{
    // In the first case the pad, 320 wide, starts 200 before the right edge: its vertical bar is
    // outside and the horizontal one is cut. In the second it starts 40 above the bottom. The
    // vertical bar begins 18 lower, so 22 pixels remain, fewer than 25, and the horizontal bar,
    // 185 down, is outside.
    const Rect content = diagram_content_rect(window);
    struct Case {
        const char *name;
        Point top_left; // local
        bool v_seen, h_seen;
    } cases[] = {
        {"past the right edge", Point{SInt16(content.top + 40), SInt16(content.right - 200)}, false, true},
        {"the bottom 22 pixels of the vertical bar cut off at most", Point{SInt16(content.bottom - 40), SInt16(content.left + 60)}, false, false},
    };
    std::vector<Handle> pads;
    for (const Case &c : cases) {
        pads.push_back(pad_with_icon(kTablePad));
        ASSERT_NE(pads.back(), nullptr);
        embed_at(pads.back(), global(c.top_left), 320, 200);
    }
    {
        Port_Keeper keep(window);
        InvalRect(&window->portRect);
    }
    run_loop_until_idle();
    for (size_t i = 0; i < pads.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        ControlHandle v = pad_v_scroll(pads[i]), h = pad_h_scroll(pads[i]);
        ASSERT_TRUE(v && h);
        EXPECT_EQ(bool((*v)->contrlVis), c.v_seen);
        EXPECT_EQ(bool((*h)->contrlVis), c.h_seen);
        if (c.h_seen) {
            EXPECT_EQ((*h)->contrlRect.right, content.right) << "cut at the edge";
        }
    }
}

// An embedded table whose rows scroll: a button lying over it is drawn again, and the graph pad
// it covers in part is not (its pixels did not move).
TEST_F(Pads_On_Diagram, AScrolledEmbeddedTableRedrawsTheButtonsOverItButNotTheGraphsItMeets)
{
    Handle play = current_parts().play;
    set_report_interval(play, 1);
    set_report_every_dt(play, false);
    run_control().pacing_off = true;
    Handle table = pad_with_icon(kTablePad);
    Handle graph = pad_with_icon(kGraphPad);
    ASSERT_TRUE(table && graph);
    Handle page = pad_current_page(table);
    table_time_down(table_of(page)) = 1;
    ASSERT_TRUE(append_table_column(page));
    column_variable(table_column(table_of(page), 0)) = make_ref(current_simulation_model(), first_entity_of("s"));
    // The table covers v 120 to 320 and h 300 to 620, the graph v 260 to 410 and h 200 to 440, so
    // they meet at v 260 to 320, h 300 to 440. The table was created first and therefore lies in
    // front.
    embed_at(table, global(Point{120, 300}), 320, 200);
    embed_at(graph, global(Point{260, 200}), 240, 150); // behind the table, over its lower rows
    ASSERT_TRUE(set_run_times(0, 40, 1));
    run_model();
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunStopped);

    enter_drawing_window(window);
    const SInt16 button = svc_new_diagram_object('N', window_to_model_point(Point{200, 360}), kNoIndex, false);
    ASSERT_GE(button, 0);
    const Rect on_button = object_bounds(button);
    const Rect table_rect = pad_window_rect(table);
    Rect graph_rect = pad_window_rect(graph), meet;
    leave_drawing_window();
    ASSERT_TRUE(SectRect(&on_button, &table_rect, &meet)) << "the button lies over the table";
    ASSERT_TRUE(SectRect(&graph_rect, &table_rect, &meet)) << "the graph pad meets the table";
    // Everything is drawn before the scroll, and the update region is asserted to be empty.
    // Whatever is found in it afterwards was put there by the scroll alone.
    table_first_row(table_of(page)) = 1;
    inval_pad(table, false);
    inval_pad(graph, false);
    run_loop_until_idle();
    ASSERT_TRUE(EmptyRgn(window_peek(window)->updateRgn));

    // The page to scroll is set beforehand, as the scroll call does not name one. Its argument is
    // the row to bring to the top, not a distance: from row 1, a 2 ends at row 2.
    set_table_scroll_page(page);
    scroll_table_rows(2);
    RgnHandle pending = window_peek(window)->updateRgn; // global, as every update region
    ASSERT_NE(pending, nullptr);
    const Point button_centre =
        global(Point{SInt16((on_button.top + on_button.bottom) / 2), SInt16((on_button.left + on_button.right) / 2)});
    EXPECT_TRUE(PtInRgn(button_centre, pending)) << "the button is drawn again";
    // One pixel is added on each side for the graph's frame. The rectangle is then shifted from
    // window to global coordinates, those of the update region, and an empty intersection shows
    // that no part of the graph waits to be drawn.
    InsetRect(&graph_rect, -1, -1);
    const Point graph_corner = global(Point{graph_rect.top, graph_rect.left});
    OffsetRect(&graph_rect, SInt16(graph_corner.h - graph_rect.left), SInt16(graph_corner.v - graph_rect.top));
    RgnHandle graph_area = NewRgn();
    RectRgn(graph_area, &graph_rect);
    SectRgn(graph_area, pending, graph_area);
    EXPECT_TRUE(EmptyRgn(graph_area)) << "the graph pad is left as it is";
    DisposeRgn(graph_area);
    // Handling the update empties the region, so this must come after the two checks that read it.
    run_loop_until_idle();
    EXPECT_EQ(table_first_row(table_of(page)), 2);
}

// The rows a run adds to an embedded table that reaches past the diagram's content are drawn
// within the content: the window's scroll bar below stays as it was.
TEST_F(Pads_On_Diagram, AnEmbeddedTablesNewRowsStayWithinTheDiagram)
{
    Handle play = current_parts().play;
    set_report_interval(play, 1);
    set_report_every_dt(play, false);
    run_control().pacing_off = true;
    Handle table = pad_with_icon(kTablePad);
    ASSERT_NE(table, nullptr);
    Handle page = pad_current_page(table);
    table_time_down(table_of(page)) = 1;
    ASSERT_TRUE(append_table_column(page));
    column_variable(table_column(table_of(page), 0)) = make_ref(current_simulation_model(), first_entity_of("s"));
    const Rect content = diagram_content_rect(window);
    // The table is 200 high but starts 120 above the bottom of the content, so its last 80 pixels
    // hang past the edge. New rows would reach the window's scroll bar there if drawing were not
    // held within the content.
    embed_at(table, global(Point{SInt16(content.bottom - 120), 300}), 320, 200);
    run_loop_until_idle();
    const Point below = global(Point{content.bottom, 300});
    // A strip 12 high and 300 wide, just under the content and below the table, where the window's
    // own scroll bar lies. It is read from the screen, so anything drawn over it shows up.
    const Rect strip{below.v, below.h, SInt16(below.v + 12), SInt16(below.h + 300)};
    auto pixels = [&strip] {
        std::vector<UInt32> out;
        for (SInt16 v = strip.top; v < strip.bottom; ++v)
            for (SInt16 h = strip.left; h < strip.right; ++h)
                out.push_back(frame_pixel(h, v));
        return out;
    };
    const std::vector<UInt32> before = pixels();
    ASSERT_TRUE(set_run_times(0, 40, 1));
    run_model();
    // Twelve rows are enough for the table to fill and scroll, so the loop stops there, well
    // before the 41 rows of the whole run. The run is then ended by a command at the end of the
    // test.
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped && table_row_count(table_of(page)) < 12; ++guard)
        event_loop_pass();
    ASSERT_GE(table_row_count(table_of(page)), 12) << "the rows reached the bottom and scrolled";
    EXPECT_EQ(pixels(), before) << "no row was drawn over the scroll bar";
    stop_run_command();
}

// An embedded graph behind another pad draws its run's new segments only where it shows: the
// pad in front of its plot stays as it was.
TEST_F(Pads_On_Diagram, AnEmbeddedGraphsNewSegmentsLeaveThePadInFront)
{
    run_control().pacing_off = true;
    Handle front = pad_with_icon(kGraphPad);
    Handle graph = pad_with_icon(kGraphPad);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(graph, nullptr);
    Handle page = pad_current_page(graph);
    Graph_Type &g = graph_of(page);
    graph_curves(g) = NewHandleClear(sizeof(Curve_Type));
    graph_curve_count(g) = 1;
    init_curve(graph_curve(g, 0));
    curve_variable(graph_curve(g, 0)) = make_ref(current_simulation_model(), first_entity_of("s"));
    curve_colour(graph_curve(g, 0)) = 1;
    curve_scale_mode(graph_curve(g, 0)) = kScaleFixed; // so that the run's points lie in the plot
    curve_fixed_min(graph_curve(g, 0)) = 0;
    curve_fixed_max(graph_curve(g, 0)) = 1000;
    // The graph covers v 150 to 390 and h 300 to 700; the pad in front v 160 to 370 and h 360 to
    // 680. The area watched, v 170 to 360 and h 370 to 670, stays 10 pixels inside the front pad
    // on every side.
    embed_at(graph, global(Point{150, 300}), 400, 240);
    embed_at(front, global(Point{160, 360}), 320, 210); // over the whole plot
    run_loop_until_idle();
    ASSERT_EQ(pad_at_point(window, Point{250, 500}), front);
    const Point tl = global(Point{170, 370});
    const Rect area{tl.v, tl.h, SInt16(tl.v + 190), SInt16(tl.h + 300)};
    auto pixels = [&area] {
        std::vector<UInt32> out;
        for (SInt16 v = area.top; v < area.bottom; ++v)
            for (SInt16 h = area.left; h < area.right; ++h)
                out.push_back(frame_pixel(h, v));
        return out;
    };
    ASSERT_TRUE(set_run_times(0, 60, 1));
    run_model();
    // Past the start, where both pages are drawn again for the run.
    for (int guard = 0; guard < 20000 && curve_point_count(graph_curve(graph_of(page), 0)) < 5; ++guard)
        event_loop_pass();
    // The reference image is only of use while the run goes on: it is taken with at least five
    // points drawn and many still to come.
    ASSERT_EQ(run_state().state, kRunRunning);
    const std::vector<UInt32> before = pixels();
    const SInt16 from = curve_point_count(graph_curve(graph_of(page), 0));
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard) {
        event_loop_pass();
        // Left before the comparison, so the pass in which the run stops is not judged; the test
        // is about the segments added while it runs.
        if (run_state().state == kRunStopped)
            break;
        const bool same = pixels() == before;
        EXPECT_TRUE(same) << "no segment was drawn over the pad in front, point "
                          << curve_point_count(graph_curve(graph_of(page), 0));
        // One differing pass is enough. Going on would report the same damage again for each later
        // point.
        if (!same)
            break;
    }
    // More than 20 further points must have been added, or the comparisons above would have passed
    // without a segment to test them.
    EXPECT_GT(curve_point_count(graph_curve(graph_of(page), 0)), from + 20) << "the curve went on";
}

// A pad drawn into a picture shows its page corner only when it has pages to turn to; on screen
// the corner is always there.
TEST_F(Pads_On_Diagram, APadDrawnIntoAPictureShowsItsCornerOnlyWithSeveralPages)
{
    Handle pad = pad_with_icon(kGraphPad);
    ASSERT_NE(pad, nullptr);
    show_pad(pad, false);
    run_loop_until_idle();
    WindowPtr own = pad_own_window(pad);
    // Just inside the corner's forward triangle, which is filled white, in window pixels.
    const Rect b = pad_window_rect(pad);
    const Point inside{SInt16(b.bottom - 12), SInt16(b.left + 12)};
    // Counts the pixels that are not white in a square of 7 by 7 around the point. With the corner
    // drawn white there are none; without it the page's own colour fills all 49.
    auto coloured = [&] {
        int n = 0;
        for (SInt16 v = SInt16(inside.v - 3); v <= inside.v + 3; ++v)
            for (SInt16 h = SInt16(inside.h - 3); h <= inside.h + 3; ++h) {
                const Point at = window_point(own, Point{v, h});
                n += (frame_pixel(at.h, at.v) & 0xFFFFFF) != 0xFFFFFF;
            }
        return n;
    };
    ASSERT_EQ(coloured(), 0) << "on screen the corner is drawn";
    struct Case {
        int pages;
        bool corner;
    } cases[] = {{1, false}, {2, true}};
    // The cases run in rising order, because pages are only added: the first uses the single page
    // the pad starts with, the second inserts one more.
    for (const Case &c : cases) {
        while (pad_page_count(pad) < c.pages)
            ASSERT_TRUE(insert_pad_page(pad));
        Port_Keeper keep(own);
        // While the picture is open, drawing goes into it and not to the screen. The area is then
        // erased and the picture played back in the same place, so the pixels counted come from
        // the picture and not from the earlier drawing.
        PicHandle picture = OpenPicture(&b);
        ASSERT_NE(picture, nullptr);
        draw_pad(pad);
        ClosePicture();
        EraseRect(&b);
        DrawPicture(picture, &b);
        KillPicture(picture);
        EXPECT_EQ(coloured(), c.corner ? 0 : 49) << c.pages << " pages";
    }
}

// An embedded pad's clip keeps it within the diagram's content on screen but not in a picture,
// and erasing within it shows its page's colour.
TEST_F(Pads_On_Diagram, AnEmbeddedPadsClipLeavesTheDiagramEdgeOnlyOnScreenAndErasesInThePageColour)
{
    Handle pad = pad_with_icon(kGraphPad);
    ASSERT_NE(pad, nullptr);
    graph_background_colour(graph_of(pad_current_page(pad))) = 5;
    const Rect content = diagram_content_rect(window);
    // The pad is 120 high and starts 50 above the bottom of the content, so 70 pixels of it lie
    // past the edge. That is what lets the two clips be told apart.
    embed_at(pad, global(Point{SInt16(content.bottom - 50), 300}), 300, 120); // past the bottom
    run_loop_until_idle();
    Port_Keeper keep(window);
    auto visible_bottom = [&] { return (*reinterpret_cast<RgnHandle>(pad_of(pad).region))->rgnBBox.bottom; };
    RGBColor back{}, page{};
    // The page's colour is found by setting it as the background and reading it back. White is
    // then put in its place, so that the colour read after set_pad_clip must have been set by that
    // call.
    PmBackColor(SInt16(resolve_colour_index(5, 0, kNoColour)));
    GetBackColor(&page);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    ClipRect(&window->portRect);
    set_pad_clip(pad);
    EXPECT_EQ(visible_bottom(), content.bottom) << "on screen";
    GetBackColor(&back);
    EXPECT_TRUE(back.red == page.red && back.green == page.green && back.blue == page.blue) << "the page colour";
    PicHandle picture = OpenPicture(&window->portRect);
    ASSERT_NE(picture, nullptr);
    // The clip is opened far beyond the window before the second call, so that the window's edge
    // cannot limit the region. Its bottom must then be 3000, that of the clip, and not the
    // content's.
    const Rect wide{-3000, -3000, 3000, 3000};
    ClipRect(&wide);
    set_pad_clip(pad);
    ClosePicture();
    KillPicture(picture);
    EXPECT_EQ(visible_bottom(), wide.bottom) << "in a picture the clip keeps past the diagram's edge";
    ClipRect(&window->portRect);
}

// The bars belong to the model window, so they follow that window and not the hidden one of their
// pad. A highlight of 0 marks an active control and 255 an inactive one.
TEST_F(Pads_On_Diagram, AnEmbeddedPadsScrollBarsFollowTheActivationOfItsWindow)
{
    Handle pad = pad_with_icon(kTablePad);
    ASSERT_NE(pad, nullptr);
    embed_at(pad, global(Point{120, 300}), 320, 200);
    inval_pad(pad, false);
    run_loop_until_idle();
    ControlHandle v = pad_v_scroll(pad), h = pad_h_scroll(pad);
    ASSERT_TRUE(v && h);
    ASSERT_EQ((*v)->contrlHilite, 0) << "active with its window";

    // Another pad's own window comes to the front: the model window and its pads' bars go inactive.
    Handle other = pad_with_icon(kGraphPad);
    ASSERT_NE(other, nullptr);
    WindowPtr other_window = pad_own_window(other);
    // The pad's window has to be visible before it can come to the front. The loop is run
    // afterwards, because the change of highlight follows from the activation events, which are
    // handled there.
    ShowWindow(other_window);
    SelectWindow(other_window);
    run_loop_until_idle();
    EXPECT_EQ((*v)->contrlHilite, 255);
    EXPECT_EQ((*h)->contrlHilite, 255);

    // The model window in front again: they answer again.
    SelectWindow(window);
    run_loop_until_idle();
    EXPECT_EQ((*v)->contrlHilite, 0);
    EXPECT_EQ((*h)->contrlHilite, 0);
}

} // namespace
