// The equation view in the program's model window on examples/population.qrm, one converter
// given a graph of 60 points: the view with its icons and the graph's thumbnail (golden); a
// double-click on a selected line opens the variable's definition dialog; after that dialog and
// after the delete tool the screen shows what the listing holds; the listing printed to PNG sheets
// breaks its pages where the view shows its page breaks (golden of the second sheet).
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/equation_view/equation_view.h"
#include "engine/compiler/compiler.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/listing/equation_listing.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "shell/printing/diagram_pages.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Equation_Window : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        // The first converter becomes a graph of 60 points rising by halves.
        Simulation_Handle sim = current_simulation_model();
        for (SInt32 i = 0; sim && i < entity_slot_count(sim) && graph < 0; ++i)
            if (Entity_Handle e = entity_at(SInt16(i)); e && (*e)->kind == 'c')
                graph = SInt16(i);
        ASSERT_GE(graph, 0);
        Entity_Handle e = entity_at(graph);
        Handle x = NewHandle(60 * 8), y = NewHandle(60 * 8);
        for (int i = 0; i < 60; ++i) {
            reinterpret_cast<double *>(*x)[i] = i;
            reinterpret_cast<double *>(*y)[i] = i * 0.5;
        }
        (*e)->gf_x = x;
        (*e)->gf_y = y;
        (*e)->gf_point_count = 60;
        (*e)->gf_y_min = 0;
        (*e)->gf_y_max = 29.5;
    }
    void TearDown() override
    {
        set_print_png_folder("");
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    void show_equation_view()
    {
        enter_drawing_window(window);
        set_view_mode(2);
        leave_drawing_window();
        SetPort(window);
        InvalRect(&window->portRect);
        run_loop_until_idle();
    }
    SInt32 line_of(SInt16 entity)
    {
        for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
            Equation_Line line{};
            equation_view_line(i, &line);
            if (line.entity == entity)
                return i;
        }
        return -1;
    }
    // The view as a user opens it, with the Diagram menu's command key.
    void open_equation_view()
    {
        post_key('e', cmdKey);
        run_loop_until_idle();
        ShowHide(control_palette_window(), false);
        run_loop_until_idle();
    }
    // A new converter far below and right of the example's objects, where what its object
    // redraws in the diagram's coordinates meets none of the listing's lines.
    SInt16 far_converter()
    {
        enter_drawing_window(window);
        const SInt16 object = create_diagram_entity('c', Point{900, 980}, kNoIndex, false);
        const SInt16 entity = object >= 0 ? entity_index_of_object(object) : SInt16(-1);
        if (entity >= 0)
            compile_equation("7", entity, nullptr, -1);
        leave_drawing_window();
        return entity;
    }
    // The view's content as the frame shows it now.
    std::vector<UInt32> view_pixels()
    {
        enter_drawing_window(window);
        const Rect content = drawing_content_rect(window);
        leave_drawing_window();
        const Point from = window_point(window, Point{content.top, content.left});
        const Point to = window_point(window, Point{content.bottom, content.right});
        std::vector<UInt32> out;
        for (SInt16 v = from.v; v < to.v; ++v)
            for (SInt16 h = from.h; h < to.h; ++h)
                out.push_back(frame_pixel(h, v) & 0xFFFFFF);
        return out;
    }
    // How many pixels of the view change when the whole window is drawn again: none when what
    // the last action left on the screen is what the listing holds.
    size_t pixels_stale()
    {
        const std::vector<UInt32> before = view_pixels();
        SetPort(window);
        InvalRect(&window->portRect);
        run_loop_until_idle();
        const std::vector<UInt32> after = view_pixels();
        size_t differ = 0;
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            differ += before[i] != after[i];
        return differ;
    }
    // A point of the line showing the entity, in the middle of its text row, global.
    Point on_line(SInt16 entity)
    {
        Equation_Line line{};
        equation_view_line(line_of(entity), &line);
        enter_drawing_window(window);
        Rect r{};
        listing_rect_to_window(&r, 100, line.top, 200, line.top + 10);
        leave_drawing_window();
        return window_point(window, Point{SInt16(r.top + 4), 200});
    }
    WindowPtr window = nullptr;
    SInt16 graph = -1;
};

TEST_F(Equation_Window, TheViewDrawsEveryLineWithItsIconAndTheGraphsThumbnail)
{
    show_equation_view();
    ASSERT_EQ(view_kind_of_window(window), 4);
    ASSERT_GT(equation_view_line_count(), 0);
    ShowHide(control_palette_window(), false); // the window's own image, without the palette over it
    run_loop_until_idle();
    expect_window_image(window, "equation_view_population");
}

TEST_F(Equation_Window, DoubleClickingASelectedLineOpensTheDefinitionDialog)
{
    show_equation_view();
    const SInt32 index = line_of(graph);
    ASSERT_GE(index, 0);
    Equation_Line line{};
    equation_view_line(index, &line);
    enter_drawing_window(window);
    Rect r{};
    ASSERT_TRUE(listing_rect_to_window(&r, 100, line.top, 200, line.top + 10));
    leave_drawing_window();
    const Point at = window_point(window, Point{SInt16(r.top + 4), 200});
    post_click(at);
    run_loop_until_idle();
    equation_view_line(index, &line);
    EXPECT_TRUE(line.selected);
    static bool opened = false;
    opened = false;
    script_dialog_check([](DialogPtr) { opened = true; });
    script_dialog_key_code(0x35); // Escape: Cancel
    advance_ticks(2);
    post_click(at);
    run_loop_until_idle();
    EXPECT_TRUE(opened) << "the definition dialog waited for the user";
    clear_dialog_script();
}

// The line a double-click opened keeps no highlight beside where the dialog stood: the view shows
// what the listing holds once the dialog is gone.
TEST_F(Equation_Window, AfterADoubleClickOpenedADialogNoHighlightIsLeft)
{
    const SInt16 opened = far_converter();
    open_equation_view();
    ASSERT_EQ(view_kind_of_window(window), 4);
    ASSERT_GE(line_of(opened), 0);
    post_click(on_line(opened));
    run_loop_until_idle();
    script_dialog_key_code(0x35); // Escape: Cancel
    advance_ticks(2);
    post_click(on_line(opened));
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the definition dialog was opened";
    clear_dialog_script();
    EXPECT_EQ(pixels_stale(), 0u);
}

// A line the delete tool took is gone from the screen with its mark, the lines below moved up.
TEST_F(Equation_Window, TheDeleteToolsLineLeavesTheScreenWithItsVariable)
{
    const SInt16 taken = far_converter();
    open_equation_view();
    ASSERT_EQ(view_kind_of_window(window), 4);
    ASSERT_GE(line_of(taken), 0);
    enter_drawing_window(window);
    make_tool_current(kToolDelete);
    leave_drawing_window();
    ASSERT_EQ(current_tool(), kToolDelete);
    advance_ticks(100);
    post_click(on_line(taken));
    run_loop_until_idle();
    EXPECT_FALSE(entity_index_valid(taken)) << "the variable went with its line";
    EXPECT_EQ(pixels_stale(), 0u);
}

TEST_F(Equation_Window, PrintedSheetsBreakWhereTheViewShowsItsPageBreaks)
{
    set_pref_flag_9(current_parts().play, true);
    // Every variable's documentation runs to 8 lines: the listing takes two pages, and a line
    // that would end too near the first page's foot starts the second.
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 k = 0; sim && k < entity_slot_count(sim); ++k) {
        Entity_Handle e = entity_at(SInt16(k));
        if (!e || !(*e)->name)
            continue;
        std::string doc;
        for (int i = 1; i <= 8; ++i)
            doc += "Note " + std::to_string(i) + " of " + std::string(*(*e)->name) + ".\r";
        (*e)->document = NewHandle(Size(doc.size()));
        std::memcpy(*(*e)->document, doc.data(), doc.size());
        (*e)->document_length = SInt16(doc.size());
    }
    enter_drawing_window(window);
    current_draw_specs()->option_byte = 1;
    leave_drawing_window();
    show_equation_view();
    const SInt32 pages = equation_view_page_count();
    ASSERT_GE(pages, 2);

    const fs::path sheets = folder / "sheets";
    fs::create_directories(sheets);
    set_print_png_folder(sheets.string());
    print_services().find_print_command = [] { return std::string(); };
    script_dialog_click(1);
    enter_drawing_window(window);
    print_equation_view();
    leave_drawing_window();
    clear_dialog_script();
    EXPECT_TRUE(fs::exists(sheets / ("page-" + std::to_string(pages) + ".png")));
    EXPECT_FALSE(fs::exists(sheets / ("page-" + std::to_string(pages + 1) + ".png"))) << "as many sheets as the view's pages";
    // The view's second page begins with a whole line, at the page's top.
    SInt32 first_on_second = -1;
    for (SInt32 i = 0; i < equation_view_line_count() && first_on_second < 0; ++i) {
        Equation_Line line{};
        equation_view_line(i, &line);
        if (line.top >= 730)
            first_on_second = i;
    }
    ASSERT_GT(first_on_second, 0);
    Equation_Line first{};
    equation_view_line(first_on_second, &first);
    EXPECT_EQ(first.top, 730);
    // The second sheet against its golden.
    const fs::path golden = fs::path(QUOREL_FIXTURES) / "shell" / "equation_view_sheet_2.png";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::copy_file(sheets / "page-2.png", golden, fs::copy_options::overwrite_existing);
        return;
    }
    Png_Image want, have;
    ASSERT_EQ(read_png(golden.string(), &want), noErr) << "missing " << golden;
    ASSERT_EQ(read_png((sheets / "page-2.png").string(), &have), noErr);
    ASSERT_EQ(want.width, have.width);
    ASSERT_EQ(want.height, have.height);
    size_t differ = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        differ += (want.pixels[i] & 0xFFFFFF) != (have.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u);
}

} // namespace
