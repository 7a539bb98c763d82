// Annotations, the time cursor and the user curve on the epidemic example run from 0 to 10 by
// 0.25 (41 points), through the program's own start-up and the test driver: the curve icon held
// and let go over the plot annotates the selected curve and locks the page; a held mark moves
// along its curve; a label drags within its limits; the annotation dialog keeps its limits; the
// legend is written into the page's documentation; the delete tool on a locked page deletes the
// annotation under it; a half-done run reads out only its stored points; the user curve changes
// only from curve 1's last point on; a user-curve model runs at once and its drawn curve drives
// its converter.
#include "tests/output/output_session.h"
#include "output/pages/page_doc_dialog.h"

#include "diagram/tools/tools.h"
#include "dialogs/kit/define_lists.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/graph_define_state.h"
#include "output/graphs/curve_annotations.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/time_cursor.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/text/value_text.h"
#include "shell/program/event_loop.h"
#include "store/containers/list.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/textedit/textedit.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The window, the pad's rectangle and the golden picture share this size, so pixel positions agree
// between them.
constexpr SInt16 kPadWidth = 492, kPadHeight = 282;

// Holds one graph pad, its current page and its window for a test. make_page sets all three, so it
// comes before the other helpers; those that read pixel positions also need a run, or part of one,
// to have filled the page's points.
class Graph_Annotations : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        // Each test's clicks lie far from the last test's, so that none reads as a double click.
        static UInt32 tests = 0;
        // The counter is static and outlives each fixture object, so the step grows with every
        // test: 100000 ticks, then 200000, and so on.
        advance_ticks(100000 * ++tests);
        open();
        // These times give 10 / 0.25 + 1 = 41 points, so index i stands for time i * 0.25. The
        // indexes and the last index 40 used in the tests depend on it.
        ASSERT_TRUE(set_run_times(0, 10, 0.25));
        stock = first_entity_of("s");
        flow = first_entity_of("fb");
        ASSERT_GE(stock, 0);
        ASSERT_GE(flow, 0);
        run_control().pacing_off = true;
    }
    void TearDown() override
    {
        // Tests that use run_until end with a paused run; it is stopped before the base class
        // takes the session down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        // A test may end with the delete tool still current, and the next one expects its clicks
        // to act as the pointer's.
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }

    // A graph pad with its icon, in its own window at the reference size, showing the variables.
    Handle make_page(std::vector<SInt16> variables, SInt16 user_flags = 0)
    {
        const SInt16 icon = new_pad_icon();
        pad = create_pad(model_pads(), kGraphPad, model_layer(), icon);
        EXPECT_NE(pad, nullptr);
        // The expectation above does not end the function, so a missing pad has to return here;
        // the caller's ASSERT_TRUE on the result then ends the test.
        if (!pad)
            return nullptr;
        page = pad_current_page(pad);
        // Curves are appended to the working graph, which is stored back into the page and
        // dropped. The variables can be assigned only after that, in the page's own graph, where
        // the curves then exist.
        load_working_graph(page);
        for (size_t i = 0; i < variables.size(); ++i)
            append_working_curve();
        store_working_graph(page);
        discard_working_graph();
        for (size_t i = 0; i < variables.size(); ++i)
            curve_variable(graph_curve(graph_of(page), SInt16(i))) = make_ref(current_simulation_model(), variables[i]);
        graph_curve_numbers(graph_of(page)) = 0;
        graph_user_curve_flags(graph_of(page)) = user_flags;
        w = pad_own_window(pad);
        MoveWindow(w, 40, 80, true);
        SizeWindow(w, kPadWidth, kPadHeight, true);
        // The pad's rectangle starts at 0, 0 and matches the window's content, so the positions
        // the helpers compute in the pad serve as local window positions for posted clicks.
        pad_of(pad).rect = Rect{0, 0, kPadHeight, kPadWidth};
        show_pad(pad, false);
        run_loop_until_idle();
        return page;
    }
    void run_once()
    {
        run_model();
        // The run advances inside event loop passes. The guard turns a run that never stops into a
        // failed assertion instead of a hang.
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
        run_loop_until_idle();
    }
    // Runs until `points` time points are stored, then pauses.
    void run_until(SInt32 points)
    {
        run_model();
        // Progress is read from curve 0, so the page needs at least one curve. The count is looked
        // at between passes and one pass may store several points, so the run can pause past the
        // number asked for; callers read the real count afterwards.
        for (int guard = 0; guard < 20000 && curve_point_count(graph_curve(graph_of(page), 0)) < points; ++guard)
            event_loop_pass();
        pause_run(true, true);
        run_loop_until_idle();
        ASSERT_EQ(run_state().state, kRunPaused);
    }
    Point global(Point local) { return window_point(w, local); }
    // The window's content against tests/fixtures/graphs/<name>.png.
    void expect_golden(const std::string &name)
    {
        // A fixed stamp keeps the picture the same whenever the test runs, and it is set before
        // the pad is invalidated so that the redraw shows it. The number is too large for a signed
        // 32-bit value, hence the step through UInt32; it is stored as -414691096.
        graph_run_stamp(graph_of(page)) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
        inval_pad(pad, false);
        expect_window_golden(w, Point{kPadHeight, kPadWidth}, name);
    }
    Point centre(const Rect &r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
    // Where point i of curve n is drawn (the mark's centre), local.
    Point curve_point(SInt16 n, SInt16 i)
    {
        Graph_Type &g = graph_of(page);
        // Horizontal positions are shared by the whole page, vertical ones belong to the curve.
        // Both blocks are read through their handles on every call, so no pointer is kept while
        // the event loop runs.
        const SInt16 h = reinterpret_cast<SInt16 *>(*graph_x_pixels(g))[i];
        const SInt16 v = reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(g, n)))[i];
        return Point{SInt16(v + 1), SInt16(h + 1)};
    }
    // The stored pixel itself, without the 1 that curve_point adds to reach the mark's centre.
    SInt16 x_of(SInt16 i) { return reinterpret_cast<SInt16 *>(*graph_x_pixels(graph_of(page)))[i]; }
    // Down at `from`, held there for `hold` ticks' worth of input, moved to `to`, let go there.
    void hold_and_drag(Point from, Point to, int hold = 30, int steps = 6)
    {
        // The whole gesture is queued before the event loop runs, so the tracking code finds the
        // moves and the release waiting for it. Repeated moves at the starting place make up the
        // hold.
        post_mouse_down(global(from));
        for (int i = 0; i < hold; ++i)
            post_mouse_move(global(from));
        // The moves divide the way evenly and the last one lands exactly on the target: from 100
        // to 160 in 6 steps gives 110, 120 and so on up to 160. With one step there is a single
        // jump.
        for (int i = 1; i <= steps; ++i)
            post_mouse_move(global(Point{SInt16(from.v + (to.v - from.v) * i / steps),
                                         SInt16(from.h + (to.h - from.h) * i / steps)}));
        post_mouse_up(global(to));
        run_loop_until_idle();
    }
    void click(Point local)
    {
        advance_ticks(100); // never the second click of a double click
        post_click(global(local));
        run_loop_until_idle();
    }
    std::vector<SInt16> points_of(SInt16 n)
    {
        std::vector<SInt16> out;
        LIST *notes = curve_annotations(graph_curve(graph_of(page), n));
        // Returns the points in list order, which lets the tests check how annotations are sorted.
        // A curve whose last annotation was deleted has a null list, and the result is then empty.
        for (SInt32 p = list_first(notes); notes && p != list_end(notes); p = list_next(p, notes)) {
            Handle note = nullptr;
            list_get(&note, p, notes);
            out.push_back(annotation_point(*reinterpret_cast<Curve_Annotation *>(*note)));
        }
        return out;
    }
    Curve_Annotation &first_annotation(SInt16 n)
    {
        // The curve must have at least one annotation. The reference points into that annotation's
        // block, so fetch it again after annotations were added, moved or deleted.
        LIST *notes = curve_annotations(graph_curve(graph_of(page), n));
        Handle note = nullptr;
        list_get(&note, list_first(notes), notes);
        return *reinterpret_cast<Curve_Annotation *>(*note);
    }
    void set_label(Curve_Annotation &a, const std::string &text)
    {
        // The old text is freed before the new block replaces it, and the length is a separate
        // field that must be set along with the text.
        free_block(annotation_label(a));
        annotation_label(a) = new_text_block(text);
        annotation_label_length(a) = SInt16(text.size());
    }
    std::string name_of(SInt16 e)
    {
        // Gives the name as the legend prints it, with underscores and line breaks turned into
        // spaces.
        std::string s = reinterpret_cast<const char *>(*(*entity_at(e))->name);
        for (char &c : s)
            if (c == '_' || c == '\r' || c == '\n')
                c = ' ';
        return s;
    }

    SInt16 stock = -1, flow = -1;
    Handle pad = nullptr, page = nullptr;
    WindowPtr w = nullptr;
};

TEST_F(Graph_Annotations, TheCurveIconLetGoOverThePlotAnnotatesTheSelectedCurveAndLocksThePage)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    ASSERT_EQ(graph_x_count(graph_of(page)), 41);
    Rect item;
    {
        Port_Keeper keep(w);
        item = legend_item_rect(page, 1);
    }
    // Clicking the legend item selects curve 1, and the annotation dropped below has to go there
    // and not to curve 0.
    click(centre(item));
    ASSERT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
    EXPECT_EQ(graph_locked(graph_of(page)), 0);

    advance_ticks(100);
    // A second has 60 ticks, so half a second is about 30; the bound of 29 allows for starting
    // within a tick. The clock is read after advance_ticks, so that jump is not counted.
    const UInt32 before = TickCount();
    const Rect icon = footer_icon_rect(page, 9);
    // The drop lies on point 20 horizontally, and that decides the annotation's point. A hold of 2
    // moves is enough because the gesture starts on the icon and not on a mark.
    hold_and_drag(centre(icon), Point{curve_point(1, 20).v, x_of(20)}, 2);
    EXPECT_EQ(points_of(1), std::vector<SInt16>{20}) << "at the time under the mouse";
    EXPECT_TRUE(points_of(0).empty());
    EXPECT_EQ(graph_locked(graph_of(page)), 1);
    EXPECT_EQ(graph_saved_locked(graph_of(page)), 1);
    EXPECT_GE(TickCount() - before, 29u) << "\"Locking Graph ...\" shows for half a second";
    Curve_Annotation &a = first_annotation(1);
    EXPECT_EQ(annotation_show_label(a), 1);
    EXPECT_EQ(annotation_label_dy(a), -20);

    // On a locked page only the annotation is added, without the wait.
    advance_ticks(100);
    // The same gesture now has to finish in under 29 ticks, which shows that the locking message
    // is not displayed again.
    const UInt32 again = TickCount();
    hold_and_drag(centre(icon), Point{curve_point(1, 30).v, x_of(30)}, 2);
    EXPECT_EQ(points_of(1), (std::vector<SInt16>{20, 30}));
    EXPECT_LT(TickCount() - again, 29u);
}

TEST_F(Graph_Annotations, AHeldMarkMovesAfterTheOthersAtItsNewPointAndALabelDragsWithinItsLimits)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    // Two annotations share point 10, so the test can tell which of them the mouse takes and where
    // it is placed among equals.
    add_annotation(page, 0, 10); // the one moved
    add_annotation(page, 0, 10);
    add_annotation(page, 0, 30);
    // The label marks the first annotation, so it can be recognised after it has changed its place
    // in the list.
    set_label(first_annotation(0), "first");
    graph_locked(graph_of(page)) = 1;
    run_loop_until_idle();

    // A quick click on a mark is no drag; held, the mark follows the time cursor on the points.
    click(curve_point(0, 10));
    EXPECT_EQ(points_of(0), (std::vector<SInt16>{10, 10, 30}));
    advance_ticks(100);
    // The mouse ends 40 pixels below the height it started from, yet the mark lands on point 30:
    // the horizontal position picks the point and the curve gives the height.
    hold_and_drag(curve_point(0, 10), Point{SInt16(curve_point(0, 10).v + 40), x_of(30)});
    EXPECT_EQ(points_of(0), (std::vector<SInt16>{10, 30, 30}));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 1);
    // The moved one stands after the one that was there.
    LIST *notes = curve_annotations(graph_curve(graph_of(page), 0));
    Handle last = nullptr;
    list_get(&last, list_last(notes), notes);
    EXPECT_EQ(block_text(annotation_label(*reinterpret_cast<Curve_Annotation *>(*last))), "first");

    // Its label, 20 pixels above the mark, drags to half its width plus 10 and 15 either way.
    SInt16 width = 0;
    {
        // TextWidth measures in the current port's font, so the window is made current and the
        // label's size and face are set first. The limits below are then computed from the width
        // the label is drawn with.
        Port_Keeper keep(w);
        TextSize(graph_label_size(page));
        TextFace(normal);
        width = TextWidth("first", 0, 5);
    }
    // Goes through the handle at each use, so the values read after a drag are the current ones.
    auto label_of_last = [&]() -> Curve_Annotation & { return *reinterpret_cast<Curve_Annotation *>(*last); };
    const Point mark = curve_point(0, 30);
    const Point label{SInt16(mark.v - 20), SInt16(mark.h + 2)};
    advance_ticks(100);
    // The target is far beyond the limits, so the offsets must stop at them. Half the width is
    // rounded down: a label 25 pixels wide could go 12 + 10 = 22 to either side.
    post_drag(global(label), global(Point{SInt16(mark.v - 200), SInt16(mark.h - 300)}), 5);
    run_loop_until_idle();
    EXPECT_EQ(annotation_label_dx(label_of_last()), -(width / 2 + 10));
    EXPECT_EQ(annotation_label_dy(label_of_last()), -15);
    // The first drag left the label at its upper left limit, so the second one has to take hold of
    // it there.
    const Point moved{SInt16(mark.v - 15), SInt16(mark.h - (width / 2 + 10))};
    advance_ticks(100);
    post_drag(global(moved), global(Point{SInt16(mark.v + 200), SInt16(mark.h + 300)}), 5);
    run_loop_until_idle();
    EXPECT_EQ(annotation_label_dx(label_of_last()), width / 2 + 10);
    EXPECT_EQ(annotation_label_dy(label_of_last()), 15);
    expect_golden("graph_page_annotated");
}

TEST_F(Graph_Annotations, TheDialogKeepsItsLimitsAndRefusesALongNoteWithoutStoringAnything)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    add_annotation(page, 0, 20);
    run_loop_until_idle();
    const std::string long_label(75, 'b'), long_note(5001, 'n');
    // Writes straight into the item's edit record and so gets past the limit on typing. That is
    // how a label of 75 characters reaches the check made on OK.
    auto set_text = [](DialogPtr d, SInt16 item, const std::string &text) {
        TEHandle te = dialog_item_edit_record(d, item);
        ASSERT_NE(te, nullptr);
        TESetText(text.data(), long(text.size()), te);
    };
    // The script is queued before the double click opens the dialog, and its steps are used up in
    // this order: type, check and overfill, OK, dismiss the message, check that nothing was
    // stored, shorten the note, switch the label off, OK.
    script_dialog_text(kAnnotationLabel, std::string(70, 'a'));
    script_dialog_check([&](DialogPtr d) {
        EXPECT_EQ(dialog_item_text(d, kAnnotationLabel).size(), 65u) << "typing stops at 65 characters";
        set_text(d, kAnnotationLabel, long_label);
        set_text(d, kAnnotationNote, long_note);
    });
    script_dialog_click(1);
    script_dialog_click(1); // the message
    script_dialog_check([&](DialogPtr d) {
        EXPECT_EQ(annotation_label(first_annotation(0)), nullptr) << "nothing is stored";
        EXPECT_EQ(annotation_note(first_annotation(0)), nullptr);
        set_text(d, kAnnotationNote, "Infections peak here.");
    });
    script_dialog_click(kAnnotationShowLabel);
    script_dialog_click(1);
    advance_ticks(100);
    post_double_click(global(curve_point(0, 20)));
    run_loop_until_idle();
    // No step left over means that both the message and the second round of the dialog really came
    // up.
    EXPECT_EQ(dialog_script_left(), 0u);
    Curve_Annotation &a = first_annotation(0);
    EXPECT_EQ(block_text(annotation_label(a)), std::string(69, 'b')) << "a label past 70 keeps its first 69";
    EXPECT_EQ(annotation_label_length(a), 69);
    EXPECT_EQ(block_text(annotation_note(a)), "Infections peak here.");
    EXPECT_EQ(annotation_show_label(a), 0);
}

TEST_F(Graph_Annotations, TheDocumentationLegendIsRebuiltFromTheFirstLegendLine)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    // Point 8 is added before point 4, but the list is kept in time order. first_annotation
    // therefore returns the one at point 4, which gets the label \"Start\" while point 8 stays
    // without one.
    add_annotation(page, 0, 8);
    add_annotation(page, 0, 4);
    add_annotation(page, 1, 40);
    set_label(first_annotation(0), "Start");
    set_label(first_annotation(1), "End");
    const std::string notes = "Kept notes\r\n";
    graph_doc_text(graph_of(page)) = new_text_block(notes + "Annotation Legend:    stale\r\n   gone\r\n");
    graph_doc_length(graph_of(page)) = SInt16(notes.size() + 31);
    run_loop_until_idle();

    char t4[kValueTextSize], t8[kValueTextSize], t40[kValueTextSize];
    // Point 4 is at time 4 * 0.25 = 1, point 8 at 2 and point 40 at 10.
    graph_value_text(t4, 1.0, graph_time_precision(graph_of(page)));
    graph_value_text(t8, 2.0, graph_time_precision(graph_of(page)));
    graph_value_text(t40, 10.0, graph_time_precision(graph_of(page)));
    // Text before the first legend line stays and everything from that line on is replaced. An
    // annotation without a label still gets its line, and curves and times come in page order.
    const std::string want = notes + "Annotation Legend:    <insert all notes you want saved before this line>\r\n" +
                             "   " + name_of(stock) + "\r\n" + "      " + t4 + "   Start\r\n" + "      " + t8 +
                             "   \r\n" + "   " + name_of(flow) + "\r\n" + "      " + t40 + "   End\r\n";
    const Rect icon = footer_icon_rect(page, 2);
    // The icon brings the legend up to date and opens the page's documentation on it.
    script_dialog_click(kPdCancel);
    click(centre(icon));
    EXPECT_EQ(dialog_script_left(), 0u) << "the documentation dialog opened";
    EXPECT_EQ(block_text(graph_doc_text(graph_of(page))), want);
    EXPECT_EQ(graph_doc_length(graph_of(page)), SInt16(want.size()));
    script_dialog_click(kPdCancel);
    click(centre(icon));
    EXPECT_EQ(block_text(graph_doc_text(graph_of(page))), want) << "updating twice gives the same text";
    EXPECT_EQ(std::string(t4), "1.00") << "the time in the page's precision";

    // The print form counts no extra page for a short legend under a page-sized graph.
    graph_page_flags(graph_of(page)) = SInt16(graph_page_flags(graph_of(page)) | kGraphPrintLegend);
    SInt32 height = 0;
    EXPECT_EQ(legend_page_count(page, &height), 0);
    EXPECT_GT(height, 0);
}

TEST_F(Graph_Annotations, APageMarkedForItsLegendPrintsTheLegendOnTheSheetsAfterTheGraph)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    // Even points go to curve 0 and odd ones to curve 1, so the legend has 21 entries under one
    // curve and 20 under the other.
    for (SInt16 i = 0; i < 41; ++i)
        add_annotation(page, SInt16(i % 2), i);
    for (SInt16 n = 0; n < 2; ++n) {
        LIST *notes = curve_annotations(graph_curve(graph_of(page), n));
        for (SInt32 p = list_first(notes); p != list_end(notes); p = list_next(p, notes)) {
            Handle note = nullptr;
            list_get(&note, p, notes);
            Curve_Annotation &a = *reinterpret_cast<Curve_Annotation *>(*note);
            set_label(a, "Mark " + std::to_string(annotation_point(a)));
            annotation_note(a) = new_text_block("What happened here, told in a note.");
            annotation_note_length(a) = 35;
        }
    }
    EXPECT_EQ(presentation_support_hooks().graph_legend_page_count(page), 0) << "a page not marked for its legend";
    // The flag is added with an OR so that the page's other flags stay as they are.
    graph_page_flags(graph_of(page)) = SInt16(graph_page_flags(graph_of(page)) | kGraphPrintLegend);
    const SInt16 extra = presentation_support_hooks().graph_legend_page_count(page);
    ASSERT_GT(extra, 0) << "41 annotations with notes pass the room under the graph";

    namespace fs = std::filesystem;
    const fs::path sheets = folder / "sheets";
    fs::create_directories(sheets);
    // Printed sheets are written as numbered PNG files into the test's own folder, where they can
    // be counted and read back.
    set_print_png_folder(sheets.string());
    print_services().find_print_command = [] { return std::string(); };
    ASSERT_TRUE(print_record_valid(current_print_setup()));
    script_dialog_click(1); // Print
    click(centre(footer_icon_rect(page, 6)));
    clear_dialog_script();
    int printed = 0;
    // Counts upwards from page-1.png and stops at the first number that has no file.
    while (fs::exists(sheets / ("page-" + std::to_string(printed + 1) + ".png")))
        ++printed;
    EXPECT_EQ(printed, 1 + extra) << "the graph's sheet, then the legend's";
    Png_Image last;
    ASSERT_EQ(read_png((sheets / ("page-" + std::to_string(printed) + ".png")).string(), &last), noErr);
    size_t ink = 0;
    // The mask drops the top byte, so a pixel counts as ink when its colour is anything but white.
    for (UInt32 pixel : last.pixels)
        ink += (pixel & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 200u) << "the last sheet holds legend lines";
}

TEST_F(Graph_Annotations, TheDeleteToolOnALockedPageDeletesTheAnnotationUnderIt)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_once();
    add_annotation(page, 1, 12);
    // With two annotations the first deletion leaves a list with one entry, and the second covers
    // the emptied list.
    add_annotation(page, 1, 24);
    graph_locked(graph_of(page)) = 1;
    run_loop_until_idle();
    make_tool_current(kToolDelete);
    click(curve_point(1, 24));
    EXPECT_EQ(points_of(1), std::vector<SInt16>{12});
    EXPECT_EQ(graph_curve_count(graph_of(page)), 2) << "no curve goes on a locked page";
    make_tool_current(kToolDelete); // the click gave the pointer back
    click(curve_point(1, 12));
    EXPECT_EQ(curve_annotations(graph_curve(graph_of(page), 1)), nullptr) << "the last one frees the list";
    EXPECT_EQ(curve_annotation_count(graph_curve(graph_of(page), 1)), 0);
}

TEST_F(Graph_Annotations, AHalfDoneRunReadsOutOnlyItsStoredPoints)
{
    ASSERT_TRUE(make_page({stock, flow}));
    run_until(15);
    const SInt16 stored = curve_point_count(graph_curve(graph_of(page), 0));
    ASSERT_LT(stored, 41);
    double value = 0;
    // The stored count is one past the last readable index, so stored - 1 still gives a value.
    EXPECT_TRUE(readout_value(page, 0, SInt16(stored - 1), &value));
    EXPECT_FALSE(readout_value(page, 0, 35, &value));
    // The cursor follows the mouse across and past the plot without taking anything.
    const Rect plot = plot_rect(page);
    // The drag starts on bare plot and not on a mark, and ends 80 pixels to the right of the plot.
    hold_and_drag(Point{SInt16(plot.top + 20), SInt16(plot.left + 10)}, Point{SInt16(plot.top + 20), SInt16(plot.right + 80)});
    EXPECT_TRUE(points_of(0).empty());
    EXPECT_EQ(graph_locked(graph_of(page)), 0);
    // Past the plot the index is the axis's last point.
    const Time_Axis_Geometry axis = time_axis_geometry(page);
    EXPECT_EQ(time_index_at(page, axis, SInt16(plot.right + 80)), 40);
    EXPECT_EQ(time_index_at(page, axis, SInt16(plot.left - 80)), 0);
}

TEST_F(Graph_Annotations, TheUserCurveChangesOnlyFromCurveOnesLastPointOn)
{
    ASSERT_TRUE(make_page({stock, stock}, kUserCurve));
    // The second curve is the user's own: index -1 leaves it without a variable. make_page filled
    // in a variable for every curve, so this must come after it and before the run.
    curve_variable(graph_curve(graph_of(page), 1)) = make_ref(current_simulation_model(), -1);
    run_until(15);
    const SInt16 count = curve_point_count(graph_curve(graph_of(page), 0));
    ASSERT_GT(count, 5);
    ASSERT_LT(count, 30);
    const Rect plot = plot_rect(page);
    // On this pad the plot runs from 25 to 232, so the sweep falls from 55 to 202: 147 pixels over
    // 30 points, about 5 a point. That is steep enough for the order checks below.
    const SInt16 v_from = SInt16(plot.top + 30), v_to = SInt16(plot.bottom - 30);
    // One quick sweep from point 5 to point 35: the points between lie on the straight line.
    hold_and_drag(Point{v_from, x_of(5)}, Point{v_to, x_of(35)}, 10, 1);
    Graph_Type &g = graph_of(page);
    // These raw pointers are taken after the drag, and no event loop pass follows while they are
    // in use.
    const SInt16 *first = reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(g, 0)));
    const SInt16 *drawn = reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(g, 1)));
    // The sweep began at point 5, inside the part already run, so the points from there up to the
    // count must have been left alone.
    for (SInt16 i = 0; i < count; ++i)
        EXPECT_EQ(drawn[i], first[i]) << "point " << i << " is curve 1's";
    EXPECT_EQ(drawn[35], v_to);
    for (SInt16 i = count; i < 35; ++i) {
        // Larger pixels are lower on the screen, so a falling line has growing numbers that reach
        // v_to at point 35 and not before.
        EXPECT_LT(drawn[i], v_to) << i;
        EXPECT_GE(drawn[i], v_from) << i;
        EXPECT_LE(drawn[i], drawn[i + 1]) << "a straight line down at " << i;
    }
}

} // namespace

namespace {

// A user-curve page made in the graph define dialog gives its converter a graphical function at
// once: the model runs before any curve is drawn, the converter at 0; the curve drawn after that
// run drives the converter in the next run.
TEST_F(Graph_Annotations, AUserCurveModelRunsAtOnceAndTheDrawnCurveDrivesItsConverter)
{
    // The page starts without curves; the define dialog has to create both the compared curve and
    // the user curve with its converter.
    ASSERT_TRUE(make_page({}));
    script_dialog_click(kGdUserCurve);
    // Selects the stock directly in the list, so the dialog's controls must be updated by hand
    // before the next step clicks Add.
    script_dialog_check([this](DialogPtr) {
        Define_Lists &lists = *open_define_lists_pair();
        deselect_list(lists.allow);
        select_list_row(lists.allow, list_row_of(lists.allow, stock), true);
        update_graph_dialog_controls();
    });
    script_dialog_click(kGdAdd);
    script_dialog_text(kGdScaleMin, "0");
    script_dialog_text(kGdScaleMax, "100");
    script_dialog_click(kGdSet);
    script_dialog_click(kGdOK);
    // Opens the dialog and works through the whole script queued above.
    edit_graph_page(pad);
    ASSERT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(graph_curve_count(graph_of(page)), 2);
    const SInt16 converter = curve_variable(graph_curve(graph_of(page), 1)).index;
    ASSERT_GE(converter, 0) << "the page made its converter";
    // Alerts from the dialog are dropped, so the checks below speak for the runs alone.
    alerts.clear();

    run_once();
    // The message is evaluated only when the check fails, and then there is a first alert to read.
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    const SInt16 points = graph_x_count(graph_of(page));
    ASSERT_EQ(points, 41);
    EXPECT_EQ(curve_point_count(graph_curve(graph_of(page), 0)), points) << "the run went to its end";
    Entity_Handle c = entity_at(converter);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE((*c)->defined);
    for (SInt16 i = 0; i < points; i += 10)
        EXPECT_EQ(stored_run_value(converter, (*c)->history_index, i, false), 0.0) << "point " << i;

    // A curve drawn from high at the start to low at the end.
    const Rect plot = plot_rect(page);
    // 40 moves over the 40 intervals between 41 points bring the mouse forward by about one point
    // at a time.
    hold_and_drag(Point{SInt16(plot.top + 20), x_of(0)}, Point{SInt16(plot.bottom - 20), x_of(SInt16(points - 1))}, 10, 40);
    Curve_Type &drawn = graph_curve(graph_of(page), 1);
    ASSERT_EQ(curve_own_value_count(drawn), points);
    // Copied out of the curve's block, so the comparison after the second run uses the values as
    // they were drawn.
    std::vector<double> values(reinterpret_cast<double *>(*curve_own_values(drawn)),
                               reinterpret_cast<double *>(*curve_own_values(drawn)) + points);
    ASSERT_GT(values.front(), values.back()) << "the drawn curve falls";
    // The entity is fetched again after the drawing, which has to have written the curve into the
    // converter's graphical function without the dialog being opened again.
    c = entity_at(converter);
    ASSERT_EQ((*c)->gf_point_count, points);
    for (SInt16 i = 0; i < points; ++i)
        EXPECT_EQ(reinterpret_cast<double *>(*(*c)->gf_y)[i], values[size_t(i)]) << "the function's point " << i;

    run_once();
    EXPECT_TRUE(alerts.empty());
    c = entity_at(converter);
    // The tolerance grows with the value: at 90 it is 1e-9 * 91, about 9e-8. It leaves room for
    // rounding where the run looks the function up at its time points.
    for (SInt16 i = 0; i < points; i += 5)
        EXPECT_NEAR(stored_run_value(converter, (*c)->history_index, i, false), values[size_t(i)], 1e-9 * (1 + std::abs(values[size_t(i)])))
            << "the converter follows the curve at point " << i;
}

} // namespace
