// The sector run dialog's grid by the number of sectors, the check of a sector's variables, and
// the dialog on examples/population.qrm (whose stock lies in a sector) opened from the Run menu:
// choosing the sector turns sector runs on with it in the set; a sector whose variable is not
// defined gets a dimmed box, and Cancel then turns sector runs off; the pre-run check refuses a
// sector run whose sector takes an undefined variable from outside.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/hover.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/run_settings/sector_run_dialog.h"
#include "engine/kernel/run_order.h"
#include "engine/run/prerun_checks.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

// Up to the limit the grid holds all sectors: 7 take 5 rows by 2 columns and 16 take 6 by 3. It
// stops growing at three columns of per_column rows, so 75 sectors at 20 per column still give 20
// by 3, which is 60 places. With no sectors it keeps 3 rows and 1 column. This needs no document,
// hence no fixture.
TEST(Sector_Run_Layout, ColumnsAndRowsFollowTheNumberOfSectors)
{
    struct Row {
        SInt16 sectors, per_column, rows, columns;
    } rows[] = {
        {4, 20, 4, 1}, {7, 20, 5, 2}, {16, 20, 6, 3}, {20, 20, 10, 2}, {0, 20, 3, 1},
        {1, 20, 1, 1}, {60, 20, 20, 3}, {75, 20, 20, 3}, {39, 13, 13, 3}, {45, 13, 13, 3},
    };
    for (const Row &r : rows) {
        // Both start at 0, which no row expects, so a result that was not written shows as a
        // failure.
        SInt16 got_rows = 0, got_columns = 0;
        sector_run_layout(r.sectors, r.per_column, &got_rows, &got_columns);
        EXPECT_EQ(got_rows, r.rows) << r.sectors << " sectors";
        EXPECT_EQ(got_columns, r.columns) << r.sectors << " sectors";
    }
}

// Works for control items only, as the handle is cast without looking at the type. The title is a
// Pascal string with its length in the first byte. The unnamed namespace lets another test source
// define the same name.
std::string control_title(DialogPtr d, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item, &type, &h, &box);
    Str255 title{};
    if (h)
        GetCTitle(reinterpret_cast<ControlHandle>(h), title);
    return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
}

// Opens the example and draws a sector around its stock, so that each test starts with a sector
// that has variables, and with sector runs off. Tests make their choices through the dialog's
// script or by setting the sector specs directly.
class Sector_Run : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        // A sector drawn around the stock with the sector tool.
        WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        // The conversion depends on the drawing window that is entered, so it has to happen before
        // leave_drawing_window().
        const Point at = model_to_window_point(Point{10, 100});
        leave_drawing_window();
        make_tool_current(kSectorFrameTool);
        post_click(window_point(window, at));
        run_loop_until_idle();
        post_key('\r'); // the new sector's title stays as made
        run_loop_until_idle();
        advance_ticks(100);
        const SInt16 stock = entity_named("Population");
        ASSERT_GE(stock, 0);
        // The stock's own record says which sector took it in, so the index does not have to be
        // searched for in the drawing.
        sector = SInt16((*entity_at(stock))->sector);
        ASSERT_GE(sector, 0) << "the stock lies in a sector";
        // Tests that need sector runs turn them on themselves, by the dialog or directly.
        set_sector_run(current_sector_specs(), false);
    }
    void TearDown() override
    {
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    static void open_sector_run()
    {
        post_menu_choice(kRunMenu, kSectorRunItem);
        // The dialog is opened, answered and closed within this call, so the script has to be
        // queued before it.
        run_loop_until_idle();
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    }
    static bool box_enabled(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // The Control Manager marks an inactive control with a contrlHilite of 255. An item
        // without a handle counts as not enabled.
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    // Collects the entity indices whose record names this sector, leaving out entities of kind
    // 'S'.
    std::vector<SInt16> members() const
    {
        std::vector<SInt16> inside;
        Simulation_Handle sim = current_simulation_model();
        // A negative index ends the walk as well as the end index does, so a model without
        // entities gives an empty list.
        for (SInt16 e = first_entity_index(sim); e >= 0 && e < entity_index_end(sim); e = next_entity_index(sim, e))
            if ((*entity_at(e))->sector == sector && (*entity_at(e))->kind != 'S')
                inside.push_back(e);
        return inside;
    }
    // A variable outside the sector that one inside takes; -1 when none does.
    SInt16 input_from_outside() const
    {
        // Goes through the inputs, incoming links and outgoing links of each member and returns
        // the first entry that belongs to another sector or to none.
        for (SInt16 e : members()) {
            entity_struct *x = *entity_at(e);
            for (auto [count, list] : {std::pair{x->input_count, x->inputs}, std::pair{x->in_link_count, x->in_links},
                                       std::pair{x->out_link_count, x->out_links}})
                for (SInt16 k = 0; list && k < count; ++k) {
                    // Each list is a handle to an array of SInt16 entity indices. The loop
                    // condition tests the handle first, because a variable without such a list may
                    // have none.
                    const SInt16 entry = reinterpret_cast<const SInt16 *>(*list)[k];
                    if ((*entity_at(entry))->sector != sector)
                        return entry;
                }
        }
        return -1;
    }
    // An object index in the drawing, not an entity index: entity_index_of_object() is needed to
    // get from it to the sector's entity.
    SInt16 sector = -1;
};

// Undefines one variable at a time and puts it back, so each refusal has a single cause. It covers
// an input from outside, then a variable inside, after showing that the untouched sector passes.
TEST_F(Sector_Run, ASectorRunsAloneOnlyWhenItsVariablesAndWhatTheyTakeAreDefined)
{
    const std::vector<SInt16> inside = members();
    ASSERT_FALSE(inside.empty());
    EXPECT_TRUE(check_sector_entities(sector, false));
    EXPECT_FALSE(check_sector_entities(SInt16(sector + 1000), false)) << "a sector with no variables";

    // A variable outside the sector that one inside takes: defined it is allowed, undefined not.
    const SInt16 outside = input_from_outside();
    // Without an input from outside this part is passed over; the last test of the fixture
    // requires that there is one.
    if (outside >= 0) {
        const SInt16 saved = (*entity_at(outside))->defined;
        (*entity_at(outside))->defined = 0;
        EXPECT_FALSE(check_sector_entities(sector, false)) << "an undefined input from outside";
        (*entity_at(outside))->defined = saved;
    }
    const SInt16 saved = (*entity_at(inside.front()))->defined;
    // Shown to be in order first, so the refusal after it is cleared comes from that change alone.
    EXPECT_TRUE(entity_status_ok(inside.front(), false));
    (*entity_at(inside.front()))->defined = 0;
    EXPECT_FALSE(check_sector_entities(sector, false)) << "an undefined variable inside";
    EXPECT_FALSE(entity_status_ok(inside.front(), false));
    (*entity_at(inside.front()))->defined = saved;
}

// The boxes are dimmed until the choice of single sectors is clicked, so the script has to click
// that before the sector's box. The result is read from the sector specs and not from the dialog.
TEST_F(Sector_Run, ChoosingTheSectorRunsItAlone)
{
    script_dialog_check([](DialogPtr d) {
        const Sector_Run_View view = sector_run_view();
        EXPECT_EQ(view.listed, 1) << "the example's one sector";
        EXPECT_EQ(view.columns, 1);
        EXPECT_FALSE(box_enabled(d, kSectorFirstBox)) << "dimmed while every sector runs";
    });
    script_dialog_click(kSectorRunChosen);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(box_enabled(d, kSectorFirstBox)); });
    script_dialog_click(kSectorFirstBox);
    script_dialog_click(kSectorOK);
    open_sector_run();
    Sector_Specs_Handle specs = current_sector_specs();
    EXPECT_TRUE(sector_run_on(specs));
    // Membership is asked for by layer and object index, the pair that add_sector_to_run() takes
    // as well.
    EXPECT_TRUE(sector_in_run(specs, model_layer_drawing(current_manuscript_model()), sector));
}

// The boxes follow the sectors' titles in the order of names, accents sorting with their letter.
TEST_F(Sector_Run, TheBoxesFollowTheTitlesInTheOrderOfNames)
{
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    enter_drawing_window(window);
    make_tool_current(kSectorFrameTool);
    SInt16 made = -1;
    // Makes a second sector away from the first, because an order needs at least two titles.
    ASSERT_TRUE(frame_tool_create(&made, model_to_window_point(Point{420, 100})));
    make_tool_current(kToolPointer);
    leave_drawing_window();
    run_loop_until_idle();
    std::vector<SInt16> sectors;
    Drawing_Handle layer = model_layer_drawing(current_manuscript_model());
    // The object calls below work on the drawing model that was pushed last, so the layer is
    // pushed before its slots are walked and popped once the titles are stored.
    ASSERT_TRUE(push_drawing_model(layer));
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'g')
            sectors.push_back(i);
    ASSERT_EQ(sectors.size(), 2u);
    // The names rule out simpler orders. By byte value 0x83 comes after 'Z', and by slot Zeta
    // comes first, so \x83mile in the first box shows that the accented letter is sorted as an E.
    const char zeta[] = "Zeta", emile[] = "\x83mile"; // Mac Roman E acute
    // sizeof counts the closing null, so the length handed over is 5 for "Zeta".
    ASSERT_TRUE(store_frame_title(sectors[0], zeta, SInt16(sizeof zeta)));
    ASSERT_TRUE(store_frame_title(sectors[1], emile, SInt16(sizeof emile)));
    pop_drawing_model();
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(control_title(d, kSectorFirstBox), "\x83mile");
        EXPECT_EQ(control_title(d, SInt16(kSectorFirstBox + 1)), "Zeta");
    });
    script_dialog_click(kSectorCancel);
    open_sector_run();
}

// A sector run marks the objects of the variables it leaves out (twin word 0), which animation
// skips; the variables it runs keep -1.
TEST_F(Sector_Run, TheVariablesLeftOutOfTheSectorRunAreMarkedOnTheirObjects)
{
    script_dialog_click(kSectorRunChosen);
    script_dialog_click(kSectorFirstBox);
    script_dialog_click(kSectorOK);
    open_sector_run();
    Sector_Specs_Handle specs = current_sector_specs();
    ASSERT_TRUE(sector_run_on(specs));
    Drawing_Handle layer = model_layer_drawing(current_manuscript_model());
    int runs = 0, left_out = 0;
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 e = first_entity_index(sim); e >= 0 && e < entity_index_end(sim); e = next_entity_index(sim, e)) {
        // Only stocks, flows and converters are looked at; entities of other kinds are passed
        // over.
        if (!kind_in((*entity_at(e))->kind, kStockKinds | kFlowKinds | kConverterKinds))
            continue;
        // The expected mark is worked out from the sector specs, independently of what was written
        // on the object.
        const bool in_run = entity_in_run(e, specs);
        Object_Handle o = object_handle(layer, (*entity_at(e))->object_index);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ((*o)->twin, in_run ? -1 : 0) << "variable " << e;
        ++(in_run ? runs : left_out);
    }
    // Both counts must be above 0, or the loop could pass without having seen one of the two
    // marks.
    EXPECT_GT(runs, 0) << "the sector's own variables run";
    EXPECT_GT(left_out, 0) << "the example has variables outside the sector";
}

// The hover value skips a variable the sector run leaves out; the same variable marked as
// running shows its value.
TEST_F(Sector_Run, TheHoverValueSkipsAVariableLeftOutOfTheSectorRun)
{
    // The sector run is switched on through the dialog. The test then sets the in-run mark of one
    // converter by hand, so that the two halves differ in that mark alone.
    script_dialog_click(kSectorRunChosen);
    script_dialog_click(kSectorFirstBox);
    script_dialog_click(kSectorOK);
    open_sector_run();
    ASSERT_TRUE(sector_run_on(current_sector_specs()));
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    SInt16 converter = -1;
    // Takes the first converter that may show a hover value at all; with another one the missing
    // popup would prove nothing.
    for (SInt16 i = 0; i < object_slot_end() && converter < 0; ++i)
        if (object_kind(i) == 'c' && hover_value_allowed(entity_index_of_object(i)))
            converter = i;
    ASSERT_GE(converter, 0) << "a converter whose value the popup shows";
    // Both points are worked out while the drawing window is entered and kept, since rest_on() is
    // used after it has been left.
    const Point on = window_point(window, model_to_window_point(object_location(converter)));
    const Point away = window_point(window, model_to_window_point(Point{5, 5}));
    leave_drawing_window();
    auto mark = [&](bool in_run) {
        enter_drawing_window(window);
        drawing_services().set_object_in_run_mark(converter, in_run); // as the run's order walk marks it
        leave_drawing_window();
    };
    auto rest_on = [](Point where) {
        post_mouse_move(where);
        // The clock moves one tick at a time with the event loop run after each, so the program
        // sees the mouse resting for 62 ticks, about a second, instead of one jump.
        for (int t = 0; t < 62; ++t) {
            advance_ticks(1);
            run_loop_until_idle();
        }
        return hover_window() && window_peek(hover_window())->visible;
    };
    make_tool_current(kToolPointer);
    mark(false);
    EXPECT_FALSE(rest_on(on)) << "no value for a variable the run leaves out";
    EXPECT_EQ(hover_entity(), -1);

    // Moves off the converter first, so that coming back counts as a new rest on it with the new
    // mark.
    rest_on(away);
    mark(true);
    EXPECT_TRUE(rest_on(on)) << "a running variable shows its value";
    // entity_index_of_object() needs the drawing window entered, because the converter's index
    // belongs to its drawing.
    enter_drawing_window(window);
    EXPECT_EQ(hover_entity(), entity_index_of_object(converter));
    leave_drawing_window();
}

TEST_F(Sector_Run, AnUndefinedVariableDimsItsSectorAndCancelTurnsSectorRunsOff)
{
    const std::vector<SInt16> inside = members();
    ASSERT_FALSE(inside.empty());
    // Turned on beforehand, so finding it off after Cancel shows that the dialog switched it off.
    set_sector_run(current_sector_specs(), true);
    (*entity_at(inside.front()))->defined = 0;
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(box_enabled(d, kSectorFirstBox)); });
    script_dialog_click(kSectorCancel);
    open_sector_run();
    EXPECT_FALSE(sector_run_on(current_sector_specs())) << "no sector can run by itself";
}

// The choice is made directly in the specs, past the dialog, so the check before a run has to find
// the fault by itself.
TEST_F(Sector_Run, ARunIsRefusedWhenAChosenSectorTakesAnUndefinedInputFromOutside)
{
    const SInt16 outside = input_from_outside();
    ASSERT_GE(outside, 0) << "the example's sector takes a variable from outside";
    Sector_Specs_Handle specs = current_sector_specs();
    Drawing_Handle layer = model_layer_drawing(current_manuscript_model());
    set_sector_run(specs, true);
    add_sector_to_run(specs, layer, sector);
    current_draw_specs()->check_state = 0; // the check shows what it finds
    SInt16 problem = -1;
    // Passing once with the same sector chosen shows that the later refusal comes from the one
    // variable undefined in between.
    EXPECT_TRUE(check_run_ready(&problem)) << "everything it takes is defined";
    ASSERT_TRUE(sector_run_on(specs));

    (*entity_at(outside))->defined = 0;
    alerts.clear();
    EXPECT_FALSE(check_run_ready(&problem));
    ASSERT_EQ(alerts.size(), 1u);
    // The sector's index, its name and its selection are looked up in the drawing model on top, so
    // the layer stays pushed until they have been checked.
    push_drawing_model(layer);
    char sector_name[256] = "";
    svc_entity_display_name(entity_index_of_object(sector), sector_name, sizeof sector_name);
    // An empty name would be found in any text, which would make the next check worthless.
    ASSERT_NE(sector_name[0], 0);
    EXPECT_NE(alerts[0].text.find(sector_name), std::string::npos) << "the refusal names the sector: " << alerts[0].text;
    EXPECT_TRUE(object_selected(sector)) << "the refusal shows the sector at fault";
    pop_drawing_model();
    EXPECT_FALSE(sector_run_on(specs)) << "the refused sector run is switched off";
}

} // namespace
