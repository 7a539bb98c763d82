// The picture of a table page, drawn into an off-screen world, black on white: the frame, the
// icons, the run stamp, the headings, the time labels and the cells, a selected column in the highlight colour.
#include "diagram/tools/tools.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_rows.h"
#include "shell/palettes/colour.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test builds its variables and columns first, then calls draw(), which renders the page into
// a world of the pad's size and leaves that world as the current port. The checks read pixels from
// it through ink() or compare the whole picture with a stored one. Anything that changes the table
// has to come before the draw that should show it.
class Table_Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        // The colour count outlives a test, so the old one is kept for TearDown before two colours
        // are set.
        saved_colours = colour_count();
        set_colour_count(2, false, 0, 1);
        load_extra_cursors();
        model = new_simulation_model();
        // The model has to be current before variables are made, because create_entity is given no
        // model of its own.
        set_simulation_model(model);
        // From 0 to 5 in steps of 0.5 there are 11 points, the length of the runs the tests pass
        // in.
        set_run_times(0, 5, 0.5);
        pad = NewHandleClear(sizeof(Pad));
        Pad &p = pad_of(pad);
        p.kind = kTablePad;
        p.rect = Rect{0, 0, 200, 400};
        p.own_window = p.showing_window = kNoPadWindow;
        page = NewHandleClear(sizeof(Table_Type));
        Table_Type &t = table();
        init_table_record(t, pad);
        table_time_down(t) = 1;
        table_start_time(t) = 0;
        table_dt(t) = 0.5;
        // Every second point is reported, so rows are 2 * 0.5 = 1 time unit apart and the 11
        // points fill six rows, 0 to 5.
        table_report_step(t) = 2;
        table_report_flags(t) = kReportEndOfInterval;
        table_time_base(t) = 6;
        table_background_colour(t) = 0;
        // A fixed stamp keeps the stored picture valid from day to day. The number is above the
        // signed 32-bit maximum of 2147483647, so it is stored through a cast.
        table_run_stamp(t) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
    }
    void TearDown() override
    {
        // Only draw() makes a world and turns antialiasing off, so both are undone only if it ran.
        // The old port is set first, so that the current port is never a disposed world.
        if (world) {
            SetPort(saved_port);
            DisposeGWorld(world);
            set_text_antialiasing(true);
        }
        if (table_columns(table()))
            DisposeHandle(table_columns(table()));
        DisposeHandle(page);
        DisposeHandle(pad);
        // The model is taken out of use before it is disposed of, which leaves no current model
        // pointing at freed memory.
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        set_colour_count(saved_colours, false, 0, 1);
    }
    Table_Type &table() { return table_of(page); }
    // Makes an entity in the current model and gives it one finished run, so the page has stored
    // values to show without a simulation. The answer is the entity's index, which add_columns
    // takes.
    SInt16 add_variable(const char *name, char kind, const std::vector<double> &run)
    {
        const SInt16 e = create_entity(UInt8(kind), true);
        Entity_Handle h = entity_at(e);
        set_entity_name(h, name, SInt16(std::strlen(name)));
        (*h)->defined = 1;
        (*h)->run_histories = NewHandleClear(sizeof(run_handle));
        (*h)->history_count = 1;
        Handle data = NewHandle(Size(run.size() * sizeof(double)));
        std::memcpy(*data, run.data(), run.size() * sizeof(double));
        // The block of run records was made just above with room for one, so run 0 is the only
        // valid index. The values are copied into a handle of their own, and the vector may go
        // afterwards.
        reinterpret_cast<run_handle *>(*(*h)->run_histories)[0].data = data;
        (*h)->history_capacity = (*h)->stored_point_count = SInt16(run.size());
        return e;
    }
    // Gives the table one column per entity in the order of the list; the same entity may appear
    // twice. As in the layout tests, call it once per test, since an earlier column handle would
    // be lost.
    void add_columns(const std::vector<SInt16> &entities)
    {
        Table_Type &t = table();
        table_columns(t) = NewHandleClear(Size(entities.size() * sizeof(Table_Var_Type)));
        for (size_t i = 0; i < entities.size(); ++i) {
            Table_Var_Type &c = table_column(t, SInt16(i));
            init_table_column(c);
            column_variable(c) = Model_Index{model, entities[i]};
            column_run(c) = 0;
            column_run_count(c) = 1;
            // This has to match the length of the run behind the column: 11 values.
            column_value_count(c) = 11;
        }
        table_column_count(t) = SInt16(entities.size());
    }
    void draw()
    {
        // The port is remembered before the world replaces it. A second call in one test must
        // first restore the port and dispose of the old world, or the remembered port would be
        // that old world.
        GetPort(&saved_port);
        const Rect r = pad_of(pad).rect;
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_text_antialiasing(false);
        // A new world's pixels are not defined, so the ground is made white before drawing; ink()
        // would otherwise find marks that nobody drew.
        EraseRect(&r);
        draw_table_page(page);
    }
    // Tells whether a pixel is anything but white. The top byte of the 32-bit pixel carries no
    // colour and is masked off, and the starting value makes a pixel that cannot be read count as
    // white.
    bool ink(int h, int v)
    {
        UInt32 p = 0xFFFFFF;
        raster_get_pixel(&world->portBits, h, v, &p);
        return (p & 0xFFFFFF) != 0xFFFFFF;
    }
    // Compares the world with the stored picture pixel by pixel, with no tolerance. With
    // QUOREL_UPDATE_GOLDEN set to 1 it writes the picture and returns before comparing, so such a
    // run proves nothing about the drawing.
    void expect_golden(const std::string &name)
    {
        GrafPtr port = reinterpret_cast<GrafPtr>(world);
        const std::string path = std::string(QUOREL_FIXTURES) + "/output/" + name + ".png";
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            ASSERT_EQ(write_port_png(port, path), noErr) << path;
            return;
        }
        Png_Image stored;
        ASSERT_EQ(read_png(path, &stored), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
        const Png_Image actual = image_of_bits(&port->portBits, &port->portRect);
        // The sizes are checked before the pixels, because the loop runs over this run's pixels
        // and uses the same index in the stored ones.
        ASSERT_EQ(stored.width, actual.width);
        ASSERT_EQ(stored.height, actual.height);
        size_t differ = 0;
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differ += actual.pixels[i] != stored.pixels[i];
        // A failing run leaves its picture in the temporary folder, so it can be looked at beside
        // the stored one.
        if (differ) {
            const std::string got = ::testing::TempDir() + name + ".actual.png";
            write_port_png(port, got);
            ADD_FAILURE() << name << ": " << differ << " pixels differ (this run's image: " << got << ")";
        }
    }

    UInt32 saved_colours = 256;
    Simulation_Handle model = nullptr;
    Handle pad = nullptr, page = nullptr;
    GWorldPtr world = nullptr;
    GrafPtr saved_port = nullptr;
};

TEST_F(Table_Page, APageShowsItsFrameHeadingsRowsAndSelection)
{
    std::vector<double> stock, flow, ratio;
    for (int i = 0; i < 11; ++i) {
        stock.push_back(1000 + 250.5 * i);
        flow.push_back(12.25 * i);
        ratio.push_back(0.5);
    }
    add_columns({add_variable("Stock", 's', stock), add_variable("Inflow", 'f', flow), add_variable("Ratio", 'c', ratio)});
    column_number_style(table_column(table(), 2)) = 2; // percent
    column_selected(table_column(table(), 1)) = 1;
    table_row_count(table()) = 6;
    draw();
    expect_golden("table_page");

    // The selected column's cells are inverted, the others not.
    Rect cell;
    // Position 2 is the second column, Inflow, because position 0 holds the time labels. Three
    // pixels in from the corner lies inside the cell's border and clear of the text, so ink there
    // means the ground itself is dark.
    ASSERT_TRUE(table_cell_rect(page, 2, 3, &cell));
    EXPECT_TRUE(ink(cell.left + 3, cell.top + 3)) << "inverted";
    ASSERT_TRUE(table_cell_rect(page, 1, 3, &cell));
    EXPECT_FALSE(ink(cell.left + 3, cell.top + 3));
    // The rows stop at the row count though more would fit.
    ASSERT_GT(visible_table_rows(page), 8);
    // Position 7 is the line just after the sixth row. The scan leaves out a margin of a few
    // pixels, so grid lines do not count as a label.
    ASSERT_TRUE(table_cell_rect(page, 0, 7, &cell));
    bool beyond = false;
    for (SInt16 h = SInt16(cell.left + 3); h < cell.right - 3; ++h)
        for (SInt16 v = SInt16(cell.top + 3); v < cell.bottom - 2; ++v)
            beyond = beyond || ink(h, v);
    EXPECT_FALSE(beyond) << "no label past the sixth row";
}

TEST_F(Table_Page, APictureOfThePageHasItsClearIconAndNoSelectionMarks)
{
    std::vector<double> flow(11, 0);
    add_columns({add_variable("Inflow", 'f', flow)});
    column_selected(table_column(table(), 0)) = 1;
    table_row_count(table()) = 3;
    auto inked = [&](const Rect &r) {
        for (SInt16 h = r.left; h < r.right; ++h)
            for (SInt16 v = r.top; v < r.bottom; ++v)
                if (ink(h, v))
                    return true;
        return false;
    };
    for (bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "into another port" : "on the pad");
        // The second pass finds the first pass's world still in use. It is put away here because
        // draw() stores whatever port is current as the one to restore.
        if (world) {
            SetPort(saved_port);
            DisposeGWorld(world);
        }
        draw();
        // The picture is drawn over an erased world, so marks left by the draw on the pad cannot
        // be taken for its own.
        if (picture) {
            EraseRect(&pad_of(pad).rect);
            draw_table_page_at(page, pad_of(pad).rect);
        }
        EXPECT_TRUE(inked(table_button_rect(page, 7))) << "the clear icon";
        Rect cell;
        ASSERT_TRUE(table_cell_rect(page, 1, 2, &cell));
        EXPECT_EQ(ink(cell.left + 3, cell.top + 3), !picture) << "the selected column's mark";
    }
}

TEST_F(Table_Page, AOneRowScrollGivesThePictureOfAWholeRedraw)
{
    std::vector<double> stock, flow;
    for (int i = 0; i < 11; ++i) {
        stock.push_back(100 + i);
        flow.push_back(0.5 * i);
    }
    add_columns({add_variable("Stock", 's', stock), add_variable("Inflow", 'f', flow)});
    // Reporting every point gives 11 rows, while a page 200 pixels high shows (200 - 34) / 18 + 1
    // = 10, so there is something to scroll.
    table_report_step(table()) = 1;
    table_row_count(table()) = 11;
    draw();
    ASSERT_LT(visible_table_rows(page), 12) << "more rows than fit";
    // Two steps forward and one back test both directions, each starting from the picture the last
    // shift left. The first row goes from 1 to 2, 3 and back to 2.
    for (SInt16 delta : {SInt16(1), SInt16(1), SInt16(-1)}) {
        SCOPED_TRACE(delta);
        ASSERT_TRUE(shift_table_time_axis(page, delta));
        // The reference is the same page at its new first row, drawn from nothing into a second
        // world; the shifted world has to equal it in every pixel.
        GWorldPtr whole = nullptr;
        const Rect r = pad_of(pad).rect;
        ASSERT_EQ(NewGWorld(&whole, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(whole, nullptr);
        EraseRect(&r);
        draw_table_page(page);
        // The shifted world becomes current again before the reference is disposed of, and the
        // next shift needs it as its target.
        SetGWorld(world, nullptr);
        size_t differ = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                UInt32 a = 0, b = 0;
                raster_get_pixel(&world->portBits, h, v, &a);
                raster_get_pixel(&whole->portBits, h, v, &b);
                differ += (a & 0xFFFFFF) != (b & 0xFFFFFF);
            }
        DisposeGWorld(whole);
        EXPECT_EQ(differ, 0u) << "first row " << table_first_row(table());
    }
    EXPECT_EQ(table_first_row(table()), 2);
    // Twenty rows are more than the page shows, so no part of the old picture could be kept; false
    // tells the caller that the shift was not done.
    EXPECT_FALSE(shift_table_time_axis(page, 20)) << "a shift longer than the rows shown redraws";
}

TEST_F(Table_Page, AColumnWhoseVariableIsGoneShowsNothing)
{
    const SInt16 e = add_variable("Stock", 's', std::vector<double>(11, 7.0));
    // Both columns start with the same good variable and only the second is broken afterwards, so
    // the page still has a valid column to draw.
    add_columns({e, e});
    column_variable(table_column(table(), 1)).index = SInt16(e + 40); // no such variable
    table_row_count(table()) = 6;
    draw();
    // Position 0 is the heading and 1 to 6 are the rows, so neither a name nor a value may appear.
    for (SInt16 r = 0; r <= 6; ++r) {
        Rect cell;
        ASSERT_TRUE(table_cell_rect(page, 2, r, &cell));
        bool any = false;
        for (SInt16 h = SInt16(cell.left + 3); h < cell.right - 2; ++h)
            for (SInt16 v = SInt16(cell.top + 3); v < cell.bottom - 2; ++v)
                any = any || ink(h, v);
        EXPECT_FALSE(any) << "row position " << r;
    }
    compute_table_cell_value(page, 1); // nothing to compute, nothing touched
}

TEST_F(Table_Page, APageTooSmallDrawsNothing)
{
    // The width is 176, one pixel under the label width, one column and 17. The height is ample,
    // and draw() sizes the world from this rectangle, so the scan below covers all of it.
    pad_of(pad).rect = Rect{0, 0, 200, SInt16(100 + 60 + 17 - 1)};
    draw();
    bool any = false;
    for (int h = 0; h < 176; ++h)
        for (int v = 0; v < 200; ++v)
            any = any || ink(h, v);
    EXPECT_FALSE(any);
}

TEST_F(Table_Page, AMultiRunPageWithoutColumnsNamesItsVariableUnselected)
{
    const SInt16 e = add_variable("Stock", 's', std::vector<double>(11, 1.0));
    table_multi_run(table()) = 1;
    table_variable(table()) = Model_Index{model, e};
    // The time labels are marked as selected to show that this does not spill over to the heading
    // of the variable.
    table_time_selected(table()) = 1;
    draw();
    Rect cell;
    ASSERT_TRUE(table_cell_rect(page, 1, 0, &cell));
    int dark = 0;
    for (SInt16 h = cell.left; h < cell.right; ++h)
        for (SInt16 v = SInt16(cell.top + 3); v < cell.bottom - 2; ++v)
            dark += ink(h, v);
    EXPECT_GT(dark, 0) << "the name";
    // The area counted is 60 wide and 18 - 5 = 13 high, 780 pixels, so the limit is 260. Letters
    // stay well below a third, while an inverted heading would be mostly dark.
    EXPECT_LT(dark, (cell.right - cell.left) * (cell.bottom - cell.top - 5) / 3) << "never inverted";
}

} // namespace
