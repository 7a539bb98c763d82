// The Find dialog in the program's window on examples/population.qrm, scripted through the test
// driver: every row of the list shows its name; a typed name chosen with Return is selected in
// the model window; with OK disabled a Return is typed into the search and Escape cancels; the
// arrows from no selection; a converter in a closed container opens it; a sector is shown by its
// title bar; centring keeps origins in the extent and on multiples of 8; in the equation view the
// found variable's whole line is highlighted.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "diagram/frames/sectors.h"
#include "dialogs/equation_view/equation_view.h"
#include "dialogs/find/find_dialog.h"
#include "dialogs/find/go_to_object.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/entity_index.h"
#include "shell/documents/open_document.h"
#include "shell/printing/diagram_pages.h"
#include "shell/printing/page_grid.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "toolbox/events/keys.h"
#include "toolbox/lists/lists.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

// Runs the Find dialog over a started copy of the population example and looks at what it leaves
// in the model window. A test queues its steps first, through choose() or the script calls, and
// then calls find(), which picks the menu item and runs the loop while the dialog takes the steps
// in their order. Afterwards selected() and origin() read the result, entering and leaving the
// drawing window themselves, so they are called between a test's own enter and leave pairs. Tests
// that need the program's full tables derive from Find_Program instead.
class Find_Session : public Shell_Session {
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
    }
    void TearDown() override
    {
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        // Tests here leave the container, converter or sector tool current. Putting the pointer
        // back keeps the next test from starting with a tool that would place an object at its
        // first click.
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }
    // Find from the Diagram menu, the scripted steps taken by its dialog.
    void find()
    {
        adjust_edit_menus(true); // the full update that offers Find while variables exist
        do_menu_item(kDiagramMenu, kFindItem, 0);
        run_loop_until_idle();
        // A count of 0 shows that the dialog opened and lived through the whole script. A step
        // left over would otherwise wait for the next dialog, so the script is cleared even when
        // this check fails.
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
        clear_dialog_script();
    }
    // The row of the dialog's list that shows an entity; -1 when none does.
    static SInt16 row_of(SInt16 entity)
    {
        for (SInt16 row = 0; row < dialog_list_count(); ++row)
            if (dialog_list_get(row) == entity)
                return row;
        return -1;
    }
    // Scripts the choice of an entity's row and OK.
    static void choose(SInt16 entity)
    {
        // The check below runs later, inside find(), when choose() has returned and its parameter
        // is gone; the static carries the entity that far. A second choose() before find() would
        // therefore change the entity for both.
        static SInt16 wanted = -1;
        wanted = entity;
        // ASSERT_GE returns from this lambda alone. When the entity has no row, nothing is
        // selected here, but the click on item 1 queued after it is still taken and the test goes
        // on.
        script_dialog_check([](DialogPtr) {
            ASSERT_GE(row_of(wanted), 0) << "the entity is listed";
            select_find_row(row_of(wanted));
        });
        script_dialog_click(1);
    }
    SInt16 object_of_entity(SInt16 entity)
    {
        enter_drawing_window(window);
        const SInt16 object = entity_diagram_object(entity);
        leave_drawing_window();
        return object;
    }
    bool selected(SInt16 object)
    {
        enter_drawing_window(window);
        const bool on = object_selected(object);
        leave_drawing_window();
        return on;
    }
    Point origin()
    {
        enter_drawing_window(window);
        const Point p = current_draw_specs()->scroll_origin;
        leave_drawing_window();
        return p;
    }
    WindowPtr window = nullptr;
};

// The program as main starts it, every subsystem's own tables in place.
class Find_Program : public Find_Session {
protected:
    // Calls Shell_Session::SetUp directly and passes over Find_Session::SetUp, which would start
    // the diagram and the dialogs by themselves and open the document a first time. The inherited
    // TearDown still applies, and `window` is filled as in the base class, so the helpers work
    // unchanged.
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_every_subsystem();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
    }
};

// Each row's text area as the dialog shows it, in global coordinates.
Rect row_text_area(DialogPtr d, SInt16 row)
{
    // LRect gives the cell in the coordinates of the list's window, while the pixel counters are
    // given global ones, so both corners go through window_point. The left edge moves in by
    // kCellTextLeft to keep what stands before the text out of the count.
    Rect cell{};
    LRect(&cell, Cell{row, 0}, find_list());
    const Point top_left = window_point(d, Point{cell.top, SInt16(cell.left + kCellTextLeft)});
    const Point bottom_right = window_point(d, Point{cell.bottom, cell.right});
    return Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
}

TEST_F(Find_Program, EveryRowOfTheListShowsItsName)
{
    script_dialog_check([](DialogPtr d) {
        // Measures 17 rows at the most: a list of 25 names has rows 0 to 16 looked at. At least 3
        // are asked for, so that the loop below has unselected rows to check besides the selected
        // row 0.
        const SInt16 rows = std::min<SInt16>(dialog_list_count(), 17);
        ASSERT_GE(rows, 3) << "the example has variables to find";
        ASSERT_EQ(find_selected_row(), 0);
        // The selected row is inverted: its name is light on the bar.
        EXPECT_GT(light_pixels(row_text_area(d, 0)), 20) << "the selected row's name";
        for (SInt16 row = 1; row < rows; ++row)
            EXPECT_GT(dark_pixels(row_text_area(d, row)), 20) << "row " << row << " shows its name";
    });
    script_dialog_click(2);
    find();
}

TEST_F(Find_Session, ATypedNameChosenWithReturnIsSelectedInTheModelWindow)
{
    const SInt16 population = entity_named("Population");
    ASSERT_GE(population, 0);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(find_selected_row(), 0) << "row 0 is selected as the dialog opens";
        EXPECT_TRUE(find_ok_enabled());
    });
    // Each letter is a key step of its own, and the check queued after them sees the list once the
    // three are handled. "pop" has to reach "Population", so the search does not mind the case of
    // the letters. Return then stands in for a click on OK.
    for (char c : std::string("pop"))
        script_dialog_key(UInt8(c));
    script_dialog_check([](DialogPtr) { EXPECT_EQ(dialog_list_get(find_selected_row()), entity_named("Population")); });
    script_dialog_key('\r');
    find();
    EXPECT_TRUE(selected(object_of_entity(population)));
    EXPECT_EQ(origin().v % 8, 0);
    EXPECT_EQ(origin().h % 8, 0);
}

TEST_F(Find_Session, WithOKDisabledReturnIsTypedAndTheArrowsStartFromTheEnds)
{
    script_dialog_check([](DialogPtr) {
        // Taking the selection away is what disables OK, the state this test needs for Return to
        // be treated as a typed character instead of as the default button.
        select_find_row(-1);
        EXPECT_FALSE(find_ok_enabled());
    });
    script_dialog_key('\r'); // searched as "_": no name starts so, and the dialog stays
    script_dialog_check([](DialogPtr) {
        EXPECT_NE(find_list(), nullptr) << "still open";
        // Cleared again before the arrow key, since the arrow's result depends on where the
        // selection stands: from no row, down goes to the last row and up to row 0, whereas from a
        // selected row neither end would be proved.
        select_find_row(-1);
    });
    script_dialog_key(kDownArrowCharCode);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(find_selected_row(), dialog_list_count() - 1) << "down from nothing: the last row";
        EXPECT_TRUE(find_ok_enabled());
        select_find_row(-1);
    });
    script_dialog_key(kUpArrowCharCode);
    script_dialog_check([](DialogPtr) { EXPECT_EQ(find_selected_row(), 0) << "up from nothing: row 0"; });
    script_dialog_key_code(kEscapeKeyCode);
    find();
    enter_drawing_window(window);
    // Checked after find() has returned: rows were selected in the list along the way, but leaving
    // with Escape must not carry any of them over into the diagram.
    EXPECT_EQ(selected_count(), 0) << "Cancel goes nowhere";
    leave_drawing_window();
}

TEST_F(Find_Session, AConverterInAClosedContainerOpensItWithTheClosedSectorInsideItsFrameAndIsSelected)
{
    enter_drawing_window(window);
    select_tool(kToolContainer);
    leave_drawing_window();
    // Point takes the vertical value first, so this places the container 340 down and 300 across
    // in the window. The later steps don't rely on these numbers; they ask the object for its
    // location.
    post_click(window_point(window, Point{340, 300}));
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 box = -1;
    // The loop doesn't stop at a match, so the container in the highest slot is the one kept. It
    // stays -1, and the assertion below ends the test, when the click placed nothing.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'S')
            box = i;
    ASSERT_GE(box, 0);
    const Point centre = window_point(window, model_to_window_point(object_location(box)));
    leave_drawing_window();
    // Lets time pass between the click that placed the container and the double-click that opens
    // it, so that the three presses are not counted together.
    advance_ticks(100);
    post_double_click(centre);
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_TRUE(is_expanded_container(box));
    Rect frame = object_record(box)->frame;
    model_to_window_rect(&frame);
    // The slot end before the converter is placed: the search further down starts here, so the
    // example's own converters in lower slots cannot be mistaken for the new one.
    const SInt16 before = object_slot_end();
    const Rect button = tool_button(kToolConverter).rect;
    leave_drawing_window();
    post_click(window_point(window, Point{SInt16((button.top + button.bottom) / 2), SInt16((button.left + button.right) / 2)}));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kToolConverter);
    post_click(window_point(window, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 member = -1;
    for (SInt16 i = before; i < object_slot_end(); ++i)
        if (object_kind(i) == 'c')
            member = i;
    ASSERT_GE(member, 0);
    // The precondition of the whole test: a converter that landed outside the container would be
    // found without opening anything, and the checks at the end would say nothing about
    // containers.
    ASSERT_EQ(container_of(member), box);
    const SInt16 entity = entity_index_of_object(member);
    // Read while the container is still open, because the two sectors below are placed by the open
    // frame and compress_container follows at once.
    const Rect open_frame = object_record(box)->frame;
    compress_container(box);
    ASSERT_FALSE(is_expanded_container(box));
    // A closed sector where the open frame stands, wholly inside it, and one elsewhere.
    auto closed_sector = [](Rect frame) {
        // A negative index means that no sector was made, and the record is then left alone for
        // the caller's assertion to report. Otherwise the frame given at creation is replaced by
        // the wanted one and kFrameOpen is cleared, with the other flag bits kept.
        const SInt16 s = create_diagram_entity('g', Point{frame.top, frame.left}, kNoIndex, false);
        if (s >= 0) {
            object_record(s)->frame = frame;
            object_record(s)->flag_word = SInt16(object_record(s)->flag_word & ~kFrameOpen);
        }
        return s;
    };
    const SInt16 inside = closed_sector(Rect{SInt16(open_frame.top + 30), SInt16(open_frame.left + 10),
                                             SInt16(open_frame.bottom - 10), SInt16(open_frame.right - 10)});
    // Starts 200 below the open frame's bottom and is 150 high, with the same left and right
    // edges. It differs from the inner sector in not lying inside the frame, which is what must
    // keep it closed.
    const SInt16 away = closed_sector(Rect{SInt16(open_frame.bottom + 200), open_frame.left,
                                           SInt16(open_frame.bottom + 350), open_frame.right});
    ASSERT_GE(inside, 0);
    ASSERT_GE(away, 0);
    // Cleared so that the member's selection seen at the end can come from Find alone and not from
    // having just been placed.
    deselect_all();
    leave_drawing_window();
    make_tool_current(kToolPointer);

    choose(entity);
    find();
    enter_drawing_window(window);
    EXPECT_TRUE(is_expanded_container(box)) << "the container opened";
    EXPECT_TRUE(object_record(inside)->flag_word & kFrameOpen) << "the sector inside the frame shows its contents";
    EXPECT_FALSE(object_record(away)->flag_word & kFrameOpen) << "a sector elsewhere stays closed";
    EXPECT_TRUE(object_selected(member));
    const Point o = current_draw_specs()->scroll_origin;
    EXPECT_EQ(o.v % 8, 0);
    EXPECT_EQ(o.h % 8, 0);
    leave_drawing_window();
}

TEST_F(Find_Session, ASectorIsShownByItsTitleBarTenPixelsBelowTheTop)
{
    enter_drawing_window(window);
    const Point at = model_to_window_point(Point{10, 100});
    leave_drawing_window();
    make_tool_current(kSectorFrameTool);
    post_click(window_point(window, at));
    run_loop_until_idle();
    post_key('\r');
    run_loop_until_idle();
    advance_ticks(100);
    make_tool_current(kToolPointer);
    // The new sector is reached through Population: the stock's record holds the index of the
    // sector it lies in. This also proves that the frame took in the stock, since the index would
    // otherwise be negative.
    const SInt16 stock = entity_named("Population");
    const SInt16 sector = SInt16((*entity_at(stock))->sector);
    ASSERT_GE(sector, 0);
    enter_drawing_window(window);
    // Scrolls the view away first, so that the origin expected below has to be set by Find and
    // cannot be the one the view already had.
    current_draw_specs()->scroll_origin = Point{400, 400};
    const Rect title = frame_title_rect(sector);
    Rect content{};
    ASSERT_TRUE(diagram_window().content_rect(&content));
    const SInt16 sector_entity = entity_index_of_object(sector);
    leave_drawing_window();

    choose(sector_entity);
    find();
    // The origin's rule: not below 0, then down to a multiple of 8. So 203 gives 200 and -4 gives
    // 0. Rounding down can leave the title bar up to 7 pixels lower than the 10 asked for.
    const auto snapped = [](SInt32 n) { return SInt16(std::max<SInt32>(0, n) / 8 * 8); };
    EXPECT_EQ(origin().v, snapped(title.top - 10));
    EXPECT_EQ(origin().h, snapped((title.left + title.right) / 2 - (content.right - content.left) / 2));
    EXPECT_TRUE(selected(sector));
}

TEST_F(Find_Session, CentringKeepsTheOriginInsideTheExtentOnMultiplesOfEight)
{
    enter_drawing_window(window);
    Rect content{};
    ASSERT_TRUE(diagram_window().content_rect(&content));
    const Page_Grid &grid = page_grid();
    // The diagram's extent is its pages times the page size, held to the grid's limit. The smaller
    // value is chosen in 32 bits before the cast, so a large page count cannot wrap around in
    // SInt16.
    const Point extent{SInt16(std::min<SInt32>(current_draw_specs()->pages_down * grid.page_height, grid.limit_height)),
                       SInt16(std::min<SInt32>(current_draw_specs()->pages_across * grid.page_width, grid.limit_width))};
    const SInt16 half_v = SInt16((content.bottom - content.top) / 2), half_h = SInt16((content.right - content.left) / 2);
    const struct {
        Point at;
        Point expected;
    } cases[] = {
        {Point{5, 5}, Point{0, 0}},
        {Point{SInt16(half_v + 203), SInt16(half_h + 101)}, Point{200, 96}},
        {Point{32000, 32000}, Point{SInt16((extent.v - 25) / 8 * 8), SInt16((extent.h - 25) / 8 * 8)}},
    };
    // The point minus half the view gives the wished origin. {5, 5} would fall below 0 and stops
    // there; half + 203 and half + 101 give 203 and 101, rounded down to 200 and 96. The far point
    // is held 25 short of the extent: an extent of 1000 gives 975, hence 968.
    for (const auto &c : cases) {
        center_diagram_on_point(c.at);
        const Point o = current_draw_specs()->scroll_origin;
        EXPECT_EQ(o.v, c.expected.v) << c.at.v;
        EXPECT_EQ(o.h, c.expected.h) << c.at.h;
    }
    leave_drawing_window();
}

TEST_F(Find_Session, GoingToASectorOpensAClosedSectorLyingWhollyInsideIt)
{
    enter_drawing_window(window);
    const SInt16 outer = create_diagram_entity('g', Point{600, 100}, kNoIndex, false);
    ASSERT_GE(outer, 0);
    // Fixed frames make the nesting plain: 700 to 850 lies within 600 to 1000 and 200 to 450
    // within 100 to 700. The third sector is created at 1200, below the outer one's bottom.
    object_record(outer)->frame = Rect{600, 100, 1000, 700};
    const SInt16 inner = create_diagram_entity('g', Point{700, 200}, kNoIndex, false);
    ASSERT_GE(inner, 0);
    object_record(inner)->frame = Rect{700, 200, 850, 450};
    object_record(inner)->flag_word = SInt16(object_record(inner)->flag_word & ~kFrameOpen);
    const SInt16 away = create_diagram_entity('g', Point{1200, 100}, kNoIndex, false);
    ASSERT_GE(away, 0);
    object_record(away)->flag_word = SInt16(object_record(away)->flag_word & ~kFrameOpen);
    SInt16 found = -1;
    // Asked directly before the dialog is used, so that a failure tells the search for an inner
    // sector apart from the step that opens it. Asking the inner sector covers the end of such a
    // search.
    EXPECT_TRUE(find_sector_within(outer, &found));
    EXPECT_EQ(found, inner);
    EXPECT_FALSE(find_sector_within(inner, &found)) << "no sector lies inside the small one";
    const SInt16 outer_entity = entity_index_of_object(outer);
    deselect_all();
    leave_drawing_window();

    choose(outer_entity);
    find();
    enter_drawing_window(window);
    EXPECT_TRUE(object_record(inner)->flag_word & kFrameOpen) << "the sector inside shows its contents";
    EXPECT_FALSE(object_record(away)->flag_word & kFrameOpen) << "a sector elsewhere stays closed";
    leave_drawing_window();
}

} // namespace

TEST_F(Find_Program, InTheEquationViewTheFoundVariablesWholeLineIsHighlighted)
{
    // Changing the mode doesn't draw by itself here: the window is invalidated as a whole and the
    // loop run, so that the listing and its lines are in place before they are counted.
    enter_drawing_window(window);
    set_view_mode(2);
    leave_drawing_window();
    SetPort(window);
    InvalRect(&window->portRect);
    run_loop_until_idle();
    ASSERT_GT(equation_view_line_count(), 2);
    // The last variable's line: the dialog stands over the middle of the view.
    static SInt16 wanted = -1;
    // A static keeps its value when the test is repeated in one process, so it is reset before the
    // search.
    wanted = -1;
    for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
        Equation_Line line{};
        equation_view_line(i, &line);
        if (line.entity >= 0 && !line.selected)
            wanted = line.entity;
    }
    ASSERT_GE(wanted, 0);
    // The frame is taken while the dialog is open, since `d` is gone when find() returns. It tells
    // the pixel checks which stretch of the line the dialog covered.
    static Rect dialog_frame{};
    script_dialog_check([](DialogPtr d) {
        ASSERT_GE(row_of(wanted), 0);
        select_find_row(row_of(wanted));
        const Point top_left = window_point(d, Point{d->portRect.top, d->portRect.left});
        const Point bottom_right = window_point(d, Point{d->portRect.bottom, d->portRect.right});
        dialog_frame = Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
    });
    script_dialog_click(1);
    find();
    Equation_Line line{};
    SInt32 index = -1;
    // The loop ends as soon as index is set, before `line` is filled again, so `line` still
    // describes the found variable in the checks below.
    for (SInt32 i = 0; i < equation_view_line_count() && index < 0; ++i)
        if (equation_view_line(i, &line) && line.entity == wanted)
            index = i;
    ASSERT_GE(index, 0);
    EXPECT_TRUE(line.selected);
    enter_drawing_window(window);
    Rect r{};
    const bool on_screen = listing_rows_to_window(&r, drawing_content_rect(window).left, line.top, drawing_content_rect(window).right,
                                                  line.top + line.height);
    leave_drawing_window();
    ASSERT_TRUE(on_screen);
    const Point top_left = window_point(window, Point{r.top, r.left});
    const Point bottom_right = window_point(window, Point{r.bottom, r.right});
    // Both ends of the line, left and right of where the dialog stood, are inverted.
    const Rect left{top_left.v, SInt16(top_left.h + 2), bottom_right.v, SInt16(dialog_frame.left - 2)};
    const Rect right{top_left.v, SInt16(dialog_frame.right + 2), bottom_right.v, SInt16(bottom_right.h - 2)};
    // Each end is measured by itself, as a line redrawn under the dialog alone would leave the
    // ends plain. An area of 200 by 16 is 3200 pixels, of which more than 1920 must be dark: a
    // highlight bar passes where mere text would not.
    for (const Rect &part : {left, right}) {
        const int area = (part.right - part.left) * (part.bottom - part.top);
        ASSERT_GT(area, 100) << "the line reaches past the dialog";
        EXPECT_GT(dark_pixels(part), area * 6 / 10) << "the line is highlighted from " << part.left << " to " << part.right;
    }
}

// In a short window the found variable's line lies below the view: the view scrolls to it and the
// scroll bar shows where it went.
TEST_F(Find_Program, InTheEquationViewALineFoundBelowTheViewScrollsTheViewAndItsBar)
{
    // A window 140 high is what puts the last variable's line out of view. The origin is checked
    // to be 0 before the search, so a positive one afterwards can come from Find's scrolling.
    SizeWindow(window, 500, 140, true);
    enter_drawing_window(window);
    set_view_mode(2);
    leave_drawing_window();
    SetPort(window);
    InvalRect(&window->portRect);
    run_loop_until_idle();
    ASSERT_EQ(origin().v, 0);
    static SInt16 wanted = -1;
    wanted = -1;
    for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
        Equation_Line line{};
        equation_view_line(i, &line);
        if (line.entity >= 0)
            wanted = line.entity;
    }
    ASSERT_GE(wanted, 0);
    choose(wanted);
    find();
    Window_Record *rec = window_record_of(window);
    ASSERT_NE(rec, nullptr);
    EXPECT_GT(origin().v, 0) << "the view scrolled to the line";
    // The bar keeps a value of its own besides the scroll origin. Were it not updated, the next
    // use of the bar would start from the old place.
    EXPECT_EQ(GetCtlValue(rec->v_bar), origin().v);
}
