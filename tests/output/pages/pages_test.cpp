// Graph and table page records: new pages' defaults, curve colours, scale ranges, the working
// graph and table that the define dialogs edit, and the fallback of a fixed scale.
#include "tests/output/output_session.h"

#include "output/pages/graph_pages.h"
#include "output/pages/table_pages.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test here starts with the session open, as the pages take defaults from its run specs and
// the curves refer to its model.
class Pages : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
    }
};

std::string text_of(Handle h)
{
    // Reads up to the first zero byte, so the block must hold a zero-ended text. A null handle
    // counts as an empty text.
    return h ? std::string(reinterpret_cast<const char *>(*h)) : std::string();
}

// The bytes of a block, or of a record with the blocks it owns (given by the caller).
std::vector<UInt8> bytes_of(Handle h)
{
    if (!h)
        return {};
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    // The copy stays as it is when the block later changes or moves. A handle inside the record is
    // compared just as an address, so a block it names needs a bytes_of call of its own.
    return std::vector<UInt8>(p, p + GetHandleSize(h));
}

// Hands the new block to the caller through out. The returned pointer leads into that block and is
// good only as long as the block stays where it is.
Curve_Annotation *new_annotation(Handle *out)
{
    *out = NewHandleClear(Size(sizeof(Curve_Annotation)));
    auto *a = reinterpret_cast<Curve_Annotation *>(**out);
    annotation_point(*a) = 3;
    return a;
}

TEST_F(Pages, NewPagesTakeTheirDefaults)
{
    Handle graph_pad = new_pad(kGraphPad);
    Handle table_pad = new_pad(kTablePad);
    ASSERT_TRUE(graph_pad && table_pad);
    Graph_Type &g = graph_of(pad_current_page(graph_pad));
    EXPECT_EQ(text_of(graph_title(g)), "Graph page");
    EXPECT_EQ(graph_curve_count(g), 0);
    EXPECT_EQ(graph_x_pixels(g), nullptr);
    // The time axis of a new graph page runs over the whole simulated time, taken from the run
    // specs current when the page is made.
    EXPECT_EQ(graph_axis_from(g), current_run_specs()->start_time);
    EXPECT_EQ(graph_axis_to(g), current_run_specs()->stop_time);
    EXPECT_EQ(graph_curve_numbers(g), 1);
    EXPECT_EQ(graph_time_precision(g), 2);
    EXPECT_EQ(graph_sense_page(g), -1);
    EXPECT_EQ(graph_multi_run(g), 0);
    Table_Type &t = table_of(pad_current_page(table_pad));
    EXPECT_EQ(text_of(table_title(t)), "Table page");
    EXPECT_EQ(table_column_count(t), 0);
    EXPECT_EQ(table_report_step(t), 1);
    EXPECT_EQ(table_label_width(t), 100);
    EXPECT_EQ(table_column_width(t), 60);
    EXPECT_EQ(table_time_decimals(t), -1);
    EXPECT_EQ(table_sense_page(t), -1);
    // The pending multi-run flag goes to the next page only.
    set_pending_multi_run(true);
    // Two pages are made after one setting of the flag, so one of them must have taken it and the
    // other must find it cleared.
    Handle multi = new_pad(kGraphPad, 2);
    ASSERT_NE(multi, nullptr);
    // With two pages, two turns visit both: the first reaches the page that took the flag, the
    // second returns to the page that was current at the start.
    turn_page_forward(multi);
    EXPECT_EQ(graph_multi_run(graph_of(pad_current_page(multi))), 1);
    turn_page_forward(multi);
    EXPECT_EQ(graph_multi_run(graph_of(pad_current_page(multi))), 0);
}

TEST_F(Pages, CurveColoursFollowTheTableAndTheSingleColourOption)
{
    Handle pad = new_pad(kGraphPad);
    ASSERT_NE(pad, nullptr);
    Handle play = current_parts().play;
    struct Case {
        bool single_colour;
        std::vector<SInt16> colours;
    };
    // The five expected colours go by curve index: with bit 3 clear they come from the colour
    // table, with it set each curve gets colour 1.
    for (const Case &c : {Case{false, {3, 2, 11, 6, 9}}, Case{true, {1, 1, 1, 1, 1}}}) {
        SCOPED_TRACE(c.single_colour ? "option bit 3 set" : "16 colours, page colour 0");
        // The setter's argument means "bit clear", so the wish for a single colour is passed
        // negated.
        set_pref_opt_3_clear(play, !c.single_colour);
        graph_background_colour(graph_of(pad_current_page(pad))) = 0;
        load_working_graph(pad_current_page(pad));
        for (int i = 0; i < 6; ++i)
            append_working_curve();
        Graph_Type &w = graph_of(working_graph());
        ASSERT_EQ(graph_curve_count(w), 5) << "a sixth curve is not added";
        for (SInt16 i = 0; i < 5; ++i)
            EXPECT_EQ(curve_colour(graph_curve(w, i)), c.colours[size_t(i)]) << "curve " << i;
        // Nothing was stored, so the page still has no curves and the second case starts counting
        // from zero again.
        discard_working_graph();
    }
}

TEST_F(Pages, LoadingEditingAndDiscardingTheWorkingCopiesLeavesThePageAsItWas)
{
    const SInt16 stock = first_entity_of("s");
    ASSERT_GE(stock, 0);
    Handle graph_pad = new_pad(kGraphPad);
    Handle page = pad_current_page(graph_pad);
    // A page with two curves, pixels, kept values, an annotation and a documentation text.
    load_working_graph(page);
    // The curves are made in the working graph and reach the page through store_working_graph;
    // discarding afterwards drops just the working copy.
    append_working_curve();
    append_working_curve();
    store_working_graph(page);
    discard_working_graph();
    Graph_Type &g = graph_of(page);
    curve_variable(graph_curve(g, 0)) = make_ref(current_simulation_model(), stock);
    graph_curve(g, 0).list = NewHandleClear(40);
    // Handles name relocatable blocks, so graph_of(page) is asked again after an allocation
    // instead of keeping a reference into the record. The 40 bytes above hold 20 points of two
    // bytes each.
    curve_point_count(graph_curve(graph_of(page), 0)) = 20;
    graph_curve(graph_of(page), 1).values = NewHandleClear(80);
    // Ten values of eight bytes fill the 80 bytes allocated above.
    curve_own_value_count(graph_curve(graph_of(page), 1)) = 10;
    Handle note;
    new_annotation(&note);
    LIST *notes = list_create(nullptr, 5, 4, kElementHandle);
    // The list's elements are handles, so the address of note is passed and the handle itself is
    // copied in. Inserting at list_end appends.
    list_insert(&note, list_end(notes), notes);
    curve_annotations(graph_curve(graph_of(page), 0)) = notes;
    curve_annotation_count(graph_curve(graph_of(page), 0)) = 1;
    graph_doc_text(graph_of(page)) = NewHandleClear(6);
    graph_doc_length(graph_of(page)) = 5;

    // Snapshots are taken once the page is complete. The record, the curves block and the pixels
    // are separate blocks, so each is copied by itself.
    const std::vector<UInt8> record = bytes_of(page), curves = bytes_of(graph_curves(graph_of(page)));
    const std::vector<UInt8> pixels = bytes_of(graph_curve(graph_of(page), 0).list);
    load_working_graph(page);
    append_working_curve();
    // Removing a curve frees the data it owns. Curve 0 is the one with pixels and an annotation,
    // so if the working copy shared those blocks, the page would lose them here.
    remove_curve(working_graph(), 0);
    // After the removal index 0 is the former curve 1, so this changes a copy of a curve the page
    // still has.
    curve_colour(graph_curve(graph_of(working_graph()), 0)) = 7;
    discard_working_graph();
    EXPECT_EQ(bytes_of(page), record);
    EXPECT_EQ(bytes_of(graph_curves(graph_of(page))), curves);
    EXPECT_EQ(bytes_of(graph_curve(graph_of(page), 0).list), pixels);
    EXPECT_EQ(curve_annotations(graph_curve(graph_of(page), 0)), notes) << "the page keeps its own annotations";

    Handle table_pad = new_pad(kTablePad);
    Handle table = pad_current_page(table_pad);
    const std::vector<UInt8> table_record = bytes_of(table);
    load_working_table(table);
    working_table_append_column();
    working_table_append_column();
    EXPECT_EQ(working_table_delete_column(0), 1);
    reset_working_table();
    EXPECT_EQ(bytes_of(table), table_record);
    EXPECT_EQ(table_column_count(table_of(table)), 0);
}

TEST_F(Pages, RemovingTheLastCurveFreesTheTimePoints)
{
    Handle pad = new_pad(kGraphPad);
    Handle page = pad_current_page(pad);
    load_working_graph(page);
    append_working_curve();
    store_working_graph(page);
    discard_working_graph();
    // The time points belong to the page and serve all its curves, so they are set on the record
    // and not on a curve: 20 bytes for 10 points.
    graph_x_pixels(graph_of(page)) = NewHandleClear(20);
    graph_x_count(graph_of(page)) = 10;
    remove_curve(page, 5); // out of range: nothing
    EXPECT_EQ(graph_curve_count(graph_of(page)), 1);
    // With the last curve gone both the curves block and the time points must be freed, their
    // handles nulled and the count set to 0, so that nothing refers to freed blocks.
    remove_curve(page, 0);
    EXPECT_EQ(graph_curve_count(graph_of(page)), 0);
    EXPECT_EQ(graph_curves(graph_of(page)), nullptr);
    EXPECT_EQ(graph_x_count(graph_of(page)), 0);
    EXPECT_EQ(graph_x_pixels(graph_of(page)), nullptr);
}

TEST_F(Pages, ScaleRangesComeFromTheDecidingCurve)
{
    const SInt16 stock = first_entity_of("s");
    ASSERT_GE(stock, 0);
    entity_struct *x = *entity_handle(current_simulation_model(), stock);
    x->range_mode = 0;
    // The last run spans 5 to 9 and the graph statistics 0 to 400, far enough apart that taking
    // the wrong pair shows in the results.
    x->stat_values[kStatLastRunLow] = 5;
    x->stat_values[kStatLastRunHigh] = 9;
    x->stat_values[kStatGraphLow] = 0;
    x->stat_values[kStatGraphHigh] = 400;
    Handle pad = new_pad(kGraphPad);
    Handle page = pad_current_page(pad);
    load_working_graph(page);
    for (int i = 0; i < 4; ++i)
        append_working_curve();
    store_working_graph(page);
    discard_working_graph();
    Graph_Type &g = graph_of(page);
    for (SInt16 i = 0; i < 4; ++i)
        curve_variable(graph_curve(g, i)) = make_ref(current_simulation_model(), stock);
    // Curves 2 and 3 get different fixed ranges, -1 to 1 and 10 to 30, while 0 and 1 keep the
    // scale mode they were made with.
    curve_scale_mode(graph_curve(g, 2)) = kScaleFixed;
    curve_fixed_min(graph_curve(g, 2)) = -1;
    curve_fixed_max(graph_curve(g, 2)) = 1;
    curve_scale_mode(graph_curve(g, 3)) = kScaleFixed;
    curve_fixed_min(graph_curve(g, 3)) = 10;
    curve_fixed_max(graph_curve(g, 3)) = 30;

    struct Case {
        const char *name;
        UInt8 bar;
        SInt16 multi, scatter, slot;
        double minimum, range;
    };
    // The range is maximum less minimum: 9 - 5 = 4 for the last run, 9 - 0 = 9 on a bar page, 1 -
    // (-1) = 2 for curve 2. With four curves, scatter slot 0 reads curve 2 and slot 1 reads curve
    // 3, giving 30 - 10 = 20.
    const Case cases[] = {
        {"the nice scale of the last run", 0, 0, 0, 0, 5, 4},
        {"a bar page starts at zero and reaches the maximum", 1, 0, 0, 0, 0, 9},
        {"a fixed range as it is", 0, 0, 0, 2, -1, 2},
        {"multi-run scatter: slot 0 from the curve before the last", 0, 1, 1, 0, -1, 2},
        {"multi-run scatter: slot 1 from the last", 0, 1, 1, 1, 10, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three settings are written in each round, so none carries over from the case before.
        graph_bar_graph(graph_of(page)) = c.bar;
        graph_multi_run(graph_of(page)) = c.multi;
        graph_scatter(graph_of(page)) = c.scatter;
        // Neither value is expected in any case, so an output that curve_scale_range leaves unset
        // fails the check.
        double minimum = -99, range = -99;
        curve_scale_range(page, c.slot, &minimum, &range);
        EXPECT_DOUBLE_EQ(minimum, c.minimum);
        EXPECT_DOUBLE_EQ(range, c.range);
    }
    // A fixed scale whose kept values go falls back to the variable's scale kind, bit 0 only.
    Curve_Type &kept = graph_curve(graph_of(page), 2);
    kept.values = NewHandleClear(16);
    curve_own_value_count(kept) = 2;
    // Bit 0 of 0x100 is clear, so the expected mode is 0; taking over the whole value would give
    // 0x100 instead.
    x->range_mode = 0x100;
    dispose_curve_data(kept);
    EXPECT_EQ(curve_scale_mode(graph_curve(graph_of(page), 2)), 0);
}

TEST_F(Pages, ReferenceUnitsFollowThePadSize)
{
    Handle pad = new_pad(kGraphPad);
    Handle page = pad_current_page(pad);
    // Rect runs top, left, bottom, right, so the pad is 246 wide and 141 high. Across, 100 * 246 /
    // 492 = 50; down, 100 * 141 / 282 = 50.
    pad_of(pad).rect = Rect{0, 0, 141, 246}; // half the reference page
    EXPECT_EQ(page_h_units(100, page), 50);
    EXPECT_EQ(page_v_units(100, page), 50);
    // Half of -3 is -1.5, which becomes -1; rounding down would give -2.
    EXPECT_EQ(page_h_units(-3, page), -1) << "truncated toward zero";
}

} // namespace
