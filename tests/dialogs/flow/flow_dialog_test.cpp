// The flow definition dialog driven through the test driver on the population example: OK and
// the kind buttons, the unit conversion texts, 'o' flows, the leakage slider, conveyor outflow
// constants and condition inputs, 'r' flows, arrayed flows (pairs, per-element equations and
// references), Cancel after a refused OK, the stop-watch box, and two images of the dialog.
#include "tests/shell/shell_session.h"

#include "diagram/tools/connectors.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/objects/object_links.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "engine/compiler/compiler.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/windows/drawing_window.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

namespace {

// The items the error message covers.
constexpr SInt16 kButtonsUnderTheMessage[] = {kFlowOk, kFlowCancel, kFlowPageToggle, kFlowGraph, kFlowPoster};

// Works the flow definition dialog from a script and compares the variables' records afterwards.
// SetUp opens a copy of the population example and stays inside its drawing window until TearDown,
// so the helpers can create objects, links and connectors at once. A test builds the flow it
// needs, queues the steps, and calls edit_flow_definition, which returns when the dialog has
// closed: 1 after an accepted OK, 0 after Cancel. Checks may capture locals by reference because
// they run during that call. Steps left unused stay queued, which is why tests clear the script
// between cases.
class Flow_Dialog : public Shell_Session {
protected:
    std::string path;
    bool entered = false;
    WindowPtr window = nullptr;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        // Set after the window was entered, so that TearDown, which also runs when an assertion
        // above has failed, does not leave a window that was never entered.
        entered = true;
        // The pointer away from the drawing, so that no hover popup stands over the dialog.
        post_mouse_move(Point{760, 1010});
        run_loop_until_idle();
    }
    void TearDown() override
    {
        // The drawing window is left while the diagram still runs; stop_diagram comes further
        // down.
        if (entered)
            leave_drawing_window();
        reset_stop_watch_entries();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // Follows entity_at's handle without a check, so the index must name a living variable. Ask
    // again after calls that may create or remove variables, and don't keep the reference across
    // them.
    static entity_struct &rec(SInt16 entity) { return **entity_at(entity); }
    static std::string equation(SInt16 entity) { return rec(entity).equation ? *rec(entity).equation : ""; }
    static bool visible(DialogPtr d, SInt16 item) { return item_shown(d, item); }
    // GetDItem reports an item's kind and a handle whose meaning depends on it. The ctrlItem bit
    // says that the handle is a control; text fields and other items give nullptr here instead of
    // a wrongly cast handle.
    static ControlHandle control(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        return (type & ctrlItem) ? reinterpret_cast<ControlHandle>(h) : nullptr;
    }
    // The Control Manager marks an inactive control with a contrlHilite of 255. An item that is no
    // control counts as not enabled, so EXPECT_FALSE(enabled(...)) would also pass for a text
    // field.
    static bool enabled(DialogPtr d, SInt16 item)
    {
        ControlHandle c = control(d, item);
        return c && (**c).contrlHilite != 255;
    }

    // A variable of `kind` with its object in the model layer, named.
    static SInt16 make(UInt8 kind, const char *name, SInt16 v, SInt16 h)
    {
        // The diagram object comes first and the variable's index is looked up from it. The two
        // indexes are not interchangeable: pipe() and rec() take the variable's, while connectors
        // are made between objects.
        const SInt16 object = create_diagram_entity(kind, Point{v, h}, kNoIndex, false);
        const SInt16 entity = object_to_entity_index(current_parts().model, object);
        set_entity_name(entity_at(entity), name, SInt16(std::strlen(name)));
        return entity;
    }
    // Records a link at both of its ends: the source's outflow is the flow's incoming link, and
    // the flow's outgoing link is the target's inflow. An index of -1 stands for a cloud, for
    // which nothing is recorded. An assertion that fails here returns from pipe() alone; the
    // calling test goes on.
    static void pipe(SInt16 source, SInt16 flow, SInt16 target)
    {
        if (source >= 0) {
            ASSERT_TRUE(add_out_link(source, flow) && add_in_link(flow, source));
        }
        if (target >= 0) {
            ASSERT_TRUE(add_in_link(target, flow) && add_out_link(flow, target));
        }
    }
    // Takes variables and turns them into their objects, since a connector joins objects. The
    // direction matters: `from` becomes an input of `to`, which is what the dialog's checks on
    // inputs go by.
    static void wire(SInt16 from, SInt16 to)
    {
        const SInt16 a = rec(from).object_index, b = rec(to).object_index;
        ASSERT_GE(new_connector('a', a, b, Connector_Geometry{Point{100, 100}, 10, 10, 0}), 0);
    }
    // Gives the flow a stock at each end it lacks, so that a conversion is offered.
    static void both_ends(SInt16 flow)
    {
        // Fills the missing ends alone. births already flows into Population in the example, so it
        // gets the stock Parents as its source and no second target.
        if (rec(flow).in_link_count == 0)
            pipe(make('s', "Parents", 100, 50), flow, -1);
        if (rec(flow).out_link_count == 0)
            pipe(-1, flow, make('s', "Elders", 100, 500));
    }
    // Saves over the test's own copy of the example and reads the file back in binary mode, so
    // that two calls can be compared byte by byte.
    std::string saved_bytes()
    {
        EXPECT_TRUE(save_document());
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string text(SInt16 list, SInt16 item) { return dialog_string(list, item); }
    Run_Specs &specs() { return *current_run_specs(); }

    // A subscript set of the model with these labels.
    static Sset_Handle add_set(const char *name, std::vector<const char *> labels)
    {
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        for (size_t i = 0; i < labels.size(); ++i)
            insert_sset_label(s, SInt32(i), new_text_handle(labels[i]));
        append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list((**current_simulation_model()).model)), s);
        return s;
    }
    // Makes the variable arrayed over the set, with its elements.
    static void make_arrayed(SInt16 entity, Sset_Handle set)
    {
        // Builds a list with a single dimension and records the kind and the array information on
        // the variable before its elements are built. A failed assertion returns from here and
        // leaves the variable without elements.
        Subscript_List list = new_subscript_list(current_parts().model, 1);
        ASSERT_TRUE(append_subscript_dimension(list, set));
        rec(entity).array_kind = kArrayedEntity;
        rec(entity).array_info = new_array_info(list);
        ASSERT_TRUE(build_array_elements(entity, list, false));
    }
    // Two stocks arrayed over region and a flow between them that takes their shape.
    struct Arrayed_Flow {
        SInt16 from, to, flow;
    };
    Arrayed_Flow arrayed_flow()
    {
        // The stocks are made arrayed first, then linked to the flow, and rebind_flow_ends comes
        // last, as it reads the flow's ends. The flow is not made arrayed by hand: over north,
        // south and east it comes out with three elements of its own.
        Sset_Handle region = add_set("region", {"north", "south", "east"});
        Arrayed_Flow a{};
        a.from = make('s', "Here", 300, 200);
        a.to = make('s', "There", 300, 500);
        a.flow = make('f', "moving", 300, 350);
        make_arrayed(a.from, region);
        make_arrayed(a.to, region);
        pipe(a.from, a.flow, a.to);
        rebind_flow_ends(a.flow);
        return a;
    }
    // Each owner k a table of its own: inputs 0, 1, 2 and outputs k, k + 10, k + 20.
    static void give_tables(const std::vector<SInt16> &owners)
    {
        // The outputs differ by owner, so a table given back to the wrong variable is noticed:
        // owner 2 has 2, 12 and 22 with a top of 22. The inputs 0, 1, 2 are the same for all
        // owners.
        for (size_t k = 0; k < owners.size(); ++k) {
            const double x[] = {0, 1, 2}, y[] = {double(k), double(k) + 10, double(k) + 20};
            Handle hx = NewHandle(sizeof x), hy = NewHandle(sizeof y);
            std::memcpy(*hx, x, sizeof x);
            std::memcpy(*hy, y, sizeof y);
            ASSERT_TRUE(set_gf_table(owners[k], 3, hx, hy));
            DisposeHandle(hx);
            DisposeHandle(hy);
            rec(owners[k]).gf_y_max = double(k) + 20;
        }
    }
    // An arrayed flow defined as "1", each element and the flow itself given a table of its own
    // (give_tables, the flow last), with the palettes out of the graph page's way.
    std::vector<SInt16> arrayed_flow_with_tables(Arrayed_Flow *a)
    {
        *a = arrayed_flow();
        // The dialog is run once for a plain equation, so that the flow is defined before it gets
        // tables.
        script_dialog_text(kFlowEquation, "1");
        script_dialog_click(kFlowOk);
        EXPECT_EQ(edit_flow_definition(a->flow, 0), 1);
        for (const Window_Info &w : list_windows())
            if (w.window != window)
                HideWindow(w.window);
        // The flow comes after its elements: with three elements it is owner 3, with outputs 3, 13
        // and 23. expect_tables counts the same way, so the order must be the same there.
        std::vector<SInt16> owners = elements_of(a->flow);
        owners.push_back(a->flow);
        give_tables(owners);
        return owners;
    }
    static std::vector<double> points(SInt16 x)
    {
        // A variable without a table gives an empty vector, so comparing it with expected outputs
        // fails as a check and does not follow a null handle.
        const entity_struct &r = rec(x);
        if (r.gf_point_count <= 0 || !r.gf_y)
            return std::vector<double>();
        return std::vector<double>(reinterpret_cast<const double *>(*r.gf_y),
                                   reinterpret_cast<const double *>(*r.gf_y) + r.gf_point_count);
    }
    static void expect_tables(const std::vector<SInt16> &owners)
    {
        // Needs the owners in the order give_tables had them, since the expected numbers are made
        // from the position k and not from the variable.
        for (size_t k = 0; k < owners.size(); ++k) {
            EXPECT_EQ(points(owners[k]), (std::vector<double>{double(k), double(k) + 10, double(k) + 20})) << k;
            EXPECT_EQ(rec(owners[k]).gf_y_max, double(k) + 20) << k;
        }
    }
    static std::vector<SInt16> elements_of(SInt16 entity)
    {
        std::vector<SInt16> out;
        // The callback gets the vector through its untyped pointer. The comma expression adds the
        // element and then yields true, the callback's result. The order of the visits is the
        // order of the returned list, on which the element comparisons rely.
        for_each_array_element(
            entity, [](SInt16 x, void *o) { return static_cast<std::vector<SInt16> *>(o)->push_back(x), true; }, &out);
        return out;
    }

    // A conveyor 'l' with an inflow from a cloud, its main outflow 'm' and its leak 'k'.
    struct Conveyor {
        SInt16 stock, inflow, main, leak, input;
    };
    Conveyor conveyor(double transit)
    {
        // The inflow comes from a cloud and both outflows run into clouds, so no further stocks
        // are needed. The converter "gate" is made but not connected; a test that wants it as an
        // input wires it. The transit time goes straight into the stock's record, without the
        // dialog.
        Conveyor c{};
        c.stock = make('l', "belt", 200, 300);
        c.inflow = make('f', "loading", 200, 200);
        c.main = make('m', "unloading", 200, 400);
        c.leak = make('k', "spill", 260, 300);
        c.input = make('c', "gate", 300, 400);
        pipe(-1, c.inflow, c.stock);
        pipe(c.stock, c.main, -1);
        pipe(c.stock, c.leak, -1);
        rec(c.stock).stock_params[kParamTransitTime] = transit;
        return c;
    }
};

TEST_F(Flow_Dialog, OkStoresTheEquationAndTheBiflowButtonTheKind)
{
    const SInt16 births = entity_named("births");
    ASSERT_GE(births, 0);
    // Started from 1 so that the 2 expected below can be put down to this OK.
    set_document_change_state(1);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(visible(d, kFlowEquation));
        EXPECT_EQ(get_item_control_value(d, kFlowUniflow), 1);
        EXPECT_TRUE(enabled(d, kFlowBiflow));
    });
    // The steps follow a user's order: the equation is typed, the kind changed, and OK stores
    // both. Afterwards the kind is 'b' instead of a one-way flow's, and no dialog counts as open
    // any more.
    script_dialog_text(kFlowEquation, "Population * birth_rate * 2");
    script_dialog_click(kFlowBiflow);
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_EQ(equation(births), "Population * birth_rate * 2");
    EXPECT_EQ(rec(births).kind, 'b');
    EXPECT_NE(rec(births).defined, 0);
    EXPECT_EQ(document_change_state(), 2);
    EXPECT_EQ(open_flow_dialog(), nullptr);
    EXPECT_FALSE(definition_dialog_open());
}

TEST_F(Flow_Dialog, TheConversionBoxTurnsTheBiflowButtonOff)
{
    const SInt16 births = entity_named("births");
    // The conversion is offered for a flow between two stocks, so births is given a source before
    // the box can be clicked.
    both_ends(births);
    script_dialog_click(kFlowConversionBox);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(get_item_control_value(d, kFlowConversionBox), 1);
        EXPECT_FALSE(enabled(d, kFlowBiflow));
        EXPECT_TRUE(visible(d, kFlowConversionText));
        // The field starts with a factor that changes nothing, so turning the box on is enough for
        // a valid conversion. Cancel then leaves the flow without one.
        EXPECT_EQ(dialog_item_text(d, kFlowConversionText), "1.0");
    });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(births, 0), 0);
}

TEST_F(Flow_Dialog, ConversionTextsStoreTheirModeOrAreRefused)
{
    const SInt16 births = entity_named("births");
    const SInt16 rate = entity_named("birth_rate");
    both_ends(births);
    // An empty refusal marks a text that OK accepts. A constant is stored as its number, a
    // variable's name as that variable's index turned into a double, and an empty text means no
    // conversion although the box is on. The refused ones are a negative factor, an unreadable
    // text, the flow itself and a subscript on a plain variable.
    struct Case {
        const char *text;
        SInt16 mode;
        double value;
        std::string refusal;
    } cases[] = {
        {"", kConversionNone, 0, ""},
        {"2.5", kConversionConstant, 2.5, ""},
        {"-1", 0, 0, text(2000, 71)},
        {"abc", 0, 0, text(2000, 14)},
        {"birth_rate", kConversionEntity, double(rate), ""},
        {"births", 0, 0, text(1000, 11)},
        {"birth_rate[a]", 0, 0, text(1000, 54)},
    };
    for (const Case &c : cases) {
        std::string shown;
        script_dialog_click(kFlowConversionBox);
        script_dialog_text(kFlowConversionText, c.text);
        script_dialog_click(kFlowOk);
        if (!c.refusal.empty()) {
            script_dialog_check([&](DialogPtr d) { shown = dialog_item_text(d, kFlowError); });
            // Two Escapes are needed after a refusal: the first ends the message that stands over
            // the buttons, the second cancels the dialog.
            script_dialog_key_code(kEscapeKeyCode);
            script_dialog_key_code(kEscapeKeyCode);
        }
        const SInt16 result = edit_flow_definition(births, 0);
        // For an accepted text the mode and the value must both match; for a refused one the
        // result of 0 and the message shown are compared, the message having been copied while the
        // dialog was still open.
        if (c.refusal.empty()) {
            EXPECT_EQ(result, 1) << c.text;
            EXPECT_EQ(rec(births).conversion_mode, c.mode) << c.text;
            EXPECT_DOUBLE_EQ(rec(births).conversion_value, c.value) << c.text;
        } else {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_EQ(shown, c.refusal) << c.text;
        }
        // Back to no conversion for the next case.
        rec(births).conversion_mode = kConversionNone;
        rec(births).conversion_value = 0;
        clear_dialog_script();
    }
}

TEST_F(Flow_Dialog, AnUneditedConversionKeepsItsStoredValue)
{
    const SInt16 births = entity_named("births");
    both_ends(births);
    rec(births).conversion_mode = kConversionConstant;
    rec(births).conversion_value = 0.123456789; // shown rounded
    // OK with the field untouched. The field shows fewer digits than are stored, so reading the
    // text back would change 0.123456789 although the user altered nothing.
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_EQ(rec(births).conversion_mode, kConversionConstant);
    EXPECT_DOUBLE_EQ(rec(births).conversion_value, 0.123456789);
}

TEST_F(Flow_Dialog, AQueueOutflowStoresZeroWithItsFirstInputAsConversion)
{
    // 'o' into a stock, 'u' into an oven.
    const std::pair<char, char> cases[] = {{'o', 's'}, {'u', 'z'}};
    // Both outflows are built in one document, so the second round uses other names and stands 300
    // further right.
    for (const auto &[kind, target_kind] : cases) {
        SCOPED_TRACE(kind);
        const SInt16 x = SInt16(kind == 'o' ? 0 : 300);
        const SInt16 queue = make('q', kind == 'o' ? "line" : "line2", 300, SInt16(300 + x));
        const SInt16 out = make(UInt8(kind), kind == 'o' ? "served" : "served2", 400, SInt16(300 + x));
        const SInt16 target = make(UInt8(target_kind), kind == 'o' ? "done" : "done2", 500, SInt16(300 + x));
        const SInt16 speed = make('c', kind == 'o' ? "speed" : "speed2", 400, SInt16(380 + x));
        pipe(queue, out, target);
        // The connector makes the converter an input of the outflow. This is what the dialog
        // proposes as the conversion when it opens, without a step of the script.
        wire(speed, out);
        std::string shown;
        script_dialog_check([&](DialogPtr d) {
            EXPECT_FALSE(visible(d, kFlowEquation)) << "an outflow of a queue has no equation of its own";
            EXPECT_TRUE(visible(d, kFlowDocumentation));
            EXPECT_EQ(get_item_control_value(d, kFlowConversionBox), 1);
            shown = dialog_item_text(d, kFlowConversionText);
        });
        script_dialog_click(kFlowOk);
        EXPECT_EQ(edit_flow_definition(out, 0), 1);
        EXPECT_EQ(shown, *rec(speed).name);
        // The flow has no equation of its own to store, so it gets "0", and what it takes from its
        // input is kept as the conversion: the variable's index, held as a double and cast back
        // for the comparison.
        EXPECT_EQ(equation(out), "0");
        EXPECT_EQ(rec(out).conversion_mode, kConversionEntity);
        EXPECT_EQ(SInt16(rec(out).conversion_value), speed);
    }
}

TEST_F(Flow_Dialog, TheLeakageSliderInPercentAndTimeMode)
{
    // With a finite transit time the slider counts steps of DT: 4 / 0.25 gives a maximum of 16,
    // and position 4 is 4 / 16 = 0.25 of the time. Without a usable time it runs to 100, where 25
    // is 25 / 100, again 0.25. The stored fraction is thus the same in the three cases while the
    // slider's range is not.
    struct Case {
        double dt, transit;
        SInt16 max, set_to;
        double stored;
    } cases[] = {
        {0.25, 4, 16, 4, 0.25},                                        // time mode: 4 steps of DT 0.25 show 1
        {0.25, std::numeric_limits<double>::infinity(), 100, 25, 0.25}, // no finite time: percent
        {1, 0, 100, 25, 0.25},                                         // no time at all: percent
    };
    for (const Case &c : cases) {
        Conveyor belt = conveyor(c.transit);
        // DT is set before the dialog opens, because the slider's range is worked out from it.
        specs().dt = c.dt;
        ASSERT_TRUE(set_entity_equation(entity_at(belt.leak), "0.5", 3));
        SInt16 max = 0;
        long mode = -1;
        script_dialog_check([&](DialogPtr d) {
            ControlHandle slider = control(d, kFlowLeakSlider);
            ASSERT_NE(slider, nullptr);
            EXPECT_TRUE(visible(d, kFlowLeakSlider));
            max = GetCtlMax(slider);
            // The control's reference value tells the two modes apart: 1 for percent, 0 for time.
            // It is read here, as the control goes away with the dialog.
            mode = GetCtlRefCon(slider);
            SetCtlValue(slider, c.set_to);
        });
        script_dialog_click(kFlowOk);
        EXPECT_EQ(edit_flow_definition(belt.leak, 0), 1) << c.transit;
        EXPECT_EQ(max, c.max) << c.dt << " " << c.transit;
        EXPECT_EQ(mode, c.max == 100 ? 1 : 0) << c.transit;
        EXPECT_NEAR(rec(belt.leak).value_slots[kSlotNoLeak], c.stored, 1e-12) << c.dt << " " << c.transit;
        clear_dialog_script();
    }
}

TEST_F(Flow_Dialog, AnUntouchedSliderKeepsTheStoredLeakage)
{
    Conveyor belt = conveyor(4);
    specs().dt = 1;
    // With a transit time of 4 and DT 1 the slider has 4 steps of 0.25 each, and 0.257 lies
    // between two of them. Storing the slider's position would give 0.25, so the value has to be
    // left alone when the slider was not moved.
    rec(belt.leak).value_slots[kSlotNoLeak] = 0.257;
    ASSERT_TRUE(set_entity_equation(entity_at(belt.leak), "0.5", 3));
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(belt.leak, 0), 1);
    EXPECT_DOUBLE_EQ(rec(belt.leak).value_slots[kSlotNoLeak], 0.257);
}

TEST_F(Flow_Dialog, AConveyorOutflowConstantBecomesItsStocksTransitTime)
{
    Conveyor belt = conveyor(2);
    specs().dt = 1;
    // A constant typed for the main outflow is a time, not a rate: it is kept as the transit time
    // of the conveyor it empties, replacing the 2 given above.
    script_dialog_text(kFlowEquation, "5");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(belt.main, 0), 1);
    EXPECT_DOUBLE_EQ(rec(belt.stock).stock_params[kParamTransitTime], 5);
    EXPECT_NE(rec(belt.main).defined, 0);

    alerts.clear();
    // 0.5 is shorter than one DT of 1, and the alert names that limit as 1.00. The dialog stays
    // open after the alert, so a Cancel has to follow; it must bring back the 5 from the first
    // round and not the 2 from before it.
    script_dialog_text(kFlowEquation, "0.5");
    script_dialog_click(kFlowOk);
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(belt.main, 0), 0);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().text, text(2000, 47) + "      1.00.");
    EXPECT_DOUBLE_EQ(rec(belt.stock).stock_params[kParamTransitTime], 5) << "Cancel gives the time back";
}

TEST_F(Flow_Dialog, ConditionInputsAreStoredOrRefusedAndCancelGivesThemBack)
{
    Conveyor belt = conveyor(2);
    specs().dt = 1;
    // "gate" is a proper input of the outflow. It is not among the refused texts, but without it
    // the flow would have "watch" as its sole input.
    wire(belt.input, belt.main);
    // An input that takes the leak: the halt condition would then depend on itself.
    const SInt16 watch = make('c', "watch", 300, 460);
    wire(belt.leak, watch);
    wire(watch, belt.main);
    // Empty: string 48; a name of no variable: 12; a variable that is no input: 11; an input
    // that reads the leak: 39, the halt condition would depend on itself.
    struct Case {
        const char *text;
        std::string refusal;
        SInt16 stored;
    } cases[] = {{"", text(1000, 48), -1},
                 {"nothing", text(1000, 12), -1},
                 {"belt", text(1000, 11), -1},
                 {"watch", text(2000, 39), -1}};
    for (const Case &c : cases) {
        std::string shown;
        // -2 is a value the record is not expected to hold, so a check that did not run is told
        // apart from a stored -1, which means no condition.
        SInt16 stored = -2;
        script_dialog_text(kFlowEquation, "5");
        script_dialog_click(kFlowCondition);
        script_dialog_text(kFlowConditionText, c.text);
        script_dialog_click(kFlowOk);
        // Looks at the record while the message is up: a refused text must not have been stored in
        // the meantime, not even for Cancel to take back.
        script_dialog_check([&](DialogPtr d) {
            shown = dialog_item_text(d, kFlowError);
            stored = rec(belt.main).option_entity_a;
        });
        script_dialog_key_code(kEscapeKeyCode);
        script_dialog_key_code(kEscapeKeyCode);
        // The 5 typed as the equation was fine in every round; it is the condition's text that
        // turns OK down, after which the two Escapes end the message and the dialog.
        EXPECT_EQ(edit_flow_definition(belt.main, 0), 0) << c.text;
        EXPECT_EQ(shown, c.refusal) << c.text;
        EXPECT_EQ(stored, c.stored) << c.text;
        EXPECT_EQ(rec(belt.main).option_entity_a, -1) << "Cancel gives the condition back";
        EXPECT_FALSE(rec(belt.main).flags & kFlagOptionEntityA);
        clear_dialog_script();
    }
}

// A conveyor with a leak: its main outflow takes a halt condition like any other conveyor's, and
// the leak can still be defined afterwards.
TEST_F(Flow_Dialog, ALeakingConveyorsOutflowTakesAHaltCondition)
{
    Conveyor belt = conveyor(2);
    specs().dt = 1;
    wire(belt.input, belt.main);
    script_dialog_text(kFlowEquation, "5");
    script_dialog_click(kFlowCondition);
    script_dialog_text(kFlowConditionText, "gate");
    script_dialog_click(kFlowOk);
    // The check and the Escape after OK are there for a refusal. When OK is accepted the dialog
    // closes before they are reached, so they stay queued and have to be cleared before the leak's
    // dialog below; otherwise that dialog would take them first.
    std::string refused;
    script_dialog_check([&](DialogPtr d) { refused = dialog_item_text(d, kFlowError); });
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_flow_definition(belt.main, 0), 1) << refused;
    clear_dialog_script();
    EXPECT_EQ(rec(belt.main).option_entity_a, belt.input);
    EXPECT_TRUE(rec(belt.main).flags & kFlagOptionEntityA);
    EXPECT_NE(rec(belt.main).defined, 0);
    // Defines the leak after the main outflow has its condition: 0.1 is a fraction between 0 and
    // 1, and the condition on the other outflow must not stand in its way.
    script_dialog_text(kFlowEquation, "0.1");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(belt.leak, 0), 1);
    EXPECT_NE(rec(belt.leak).defined, 0);
}

TEST_F(Flow_Dialog, ConstantsOutOfRangeAndTooLongEquationsAreToldAndCancelKeepsTheFlow)
{
    // A leak's constant outside 0 to 1, an oven outflow's below DT, an equation of 2001
    // characters: each told by an alert, the dialog stays, and Cancel leaves the flow as it was.
    struct Case {
        char kind; // 'k' the leak of a conveyor, 'y' the outflow of an oven, 'f' births
        std::string equation;
        std::string told;
    } cases[] = {
        {'k', "1.5", text(2000, 74)},
        {'k', "-0.1", text(2000, 73)},
        {'y', "0.5", text(2000, 56) + "      1.00."},
        {'f', "1" + std::string(2000, '0'), text(2000, 8)},
    };
    for (const Case &c : cases) {
        SInt16 flow = -1;
        if (c.kind == 'k') {
            flow = conveyor(2).leak;
        } else if (c.kind == 'y') {
            const SInt16 oven = make('z', "oven", 200, 300);
            flow = make('y', "baked", 200, 400);
            pipe(oven, flow, -1);
        } else {
            flow = entity_named("births");
        }
        // DT is the limit for the oven's outflow: 0.5 lies below 1, and the alert ends with that
        // 1.00.
        specs().dt = 1;
        // Copies of the equation and of the defined mark, to compare once the dialog is gone. For
        // the newly made flows they are whatever creation left there; for births they are the
        // example's.
        const std::string before = equation(flow);
        const SInt16 defined = rec(flow).defined;
        alerts.clear();
        // The short texts are typed as a user would. The one of 2001 characters is put into the
        // field directly, from a check that runs while the dialog is open.
        if (c.equation.size() < 100) {
            script_dialog_text(kFlowEquation, c.equation);
        } else { // more than the input queue holds as typed keys
            script_dialog_check([&](DialogPtr d) { set_field_text(d, kFlowEquation, c.equation); });
        }
        script_dialog_click(kFlowOk);
        script_dialog_click(kFlowCancel); // after the alert the dialog is still there
        EXPECT_EQ(edit_flow_definition(flow, 0), 0) << c.equation.size();
        ASSERT_FALSE(alerts.empty()) << c.equation.size();
        EXPECT_EQ(alerts.back().text, c.told);
        EXPECT_EQ(equation(flow), before);
        EXPECT_EQ(rec(flow).defined, defined);
        clear_dialog_script();
    }
}

TEST_F(Flow_Dialog, ConversionSubscriptsAndAnEmptySecondConditionAreRefused)
{
    // A plain flow converted by an arrayed input: "[*]" does not fit a flow that is not
    // arrayed (57), a label outside the set is a bad subscript (60).
    const SInt16 births = entity_named("births");
    both_ends(births);
    const SInt16 share = make('c', "share", 400, 350);
    // The set has the labels young and old, so "middle" in the second case names no element, while
    // "[*]" in the first would need a flow with the same dimension.
    make_arrayed(share, add_set("age", {"young", "old"}));
    wire(share, births);
    for (const auto &[conversion, refusal] : {std::pair<const char *, std::string>{"share[*]", text(1000, 57)},
                                              std::pair<const char *, std::string>{"share[middle]", text(1000, 60)}}) {
        std::string shown;
        script_dialog_click(kFlowConversionBox);
        script_dialog_text(kFlowConversionText, conversion);
        script_dialog_click(kFlowOk);
        script_dialog_check([&](DialogPtr d) { shown = dialog_item_text(d, kFlowError); });
        script_dialog_key_code(kEscapeKeyCode);
        script_dialog_key_code(kEscapeKeyCode);
        EXPECT_EQ(edit_flow_definition(births, 0), 0) << conversion;
        EXPECT_EQ(shown, refusal) << conversion;
        // Read after the dialog has closed: neither the box that was turned on nor the refused
        // text may leave a conversion behind.
        EXPECT_EQ(rec(births).conversion_mode, kConversionNone) << conversion;
        clear_dialog_script();
    }
    // A conveyor's main outflow with its second condition on and empty: string 49.
    Conveyor belt = conveyor(2);
    specs().dt = 1;
    wire(belt.input, belt.main);
    std::string shown;
    bool offered = false;
    script_dialog_text(kFlowEquation, "5");
    // Notes that the box is shown before it is clicked, so that a hidden box is reported as such
    // and not as a missing message.
    script_dialog_check([&](DialogPtr d) { offered = visible(d, kFlowSecondCondition); });
    script_dialog_click(kFlowSecondCondition);
    script_dialog_text(kFlowSecondConditionText, "");
    script_dialog_click(kFlowOk);
    script_dialog_check([&](DialogPtr d) { shown = dialog_item_text(d, kFlowError); });
    script_dialog_key_code(kEscapeKeyCode);
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_flow_definition(belt.main, 0), 0);
    EXPECT_TRUE(offered);
    EXPECT_EQ(shown, text(1000, 49));
    EXPECT_EQ(rec(belt.main).option_entity_b, -1);
}

TEST_F(Flow_Dialog, OrderTextsTellAFlowsPlaceAmongItsSourcesOutflowsAndItsTargetsInflows)
{
    // Two outflows of a queue into a second queue: each is told its place on both sides.
    const SInt16 line = make('q', "line", 200, 200), next = make('q', "next", 200, 500);
    // Both flows join the same two queues, so each has a place among the source's outflows and
    // another among the target's inflows.
    const SInt16 first = make('o', "first", 150, 350), second = make('o', "second", 250, 350);
    pipe(line, first, next);
    pipe(line, second, next);
    // A stock emptied by an arrayed flow with one equation and by a plain one, while the run
    // takes its flows in order: the arrayed flow's sets are not its source's, so it is told no
    // place there.
    specs().run_flags |= kRunCycleTime;
    const SInt16 pool = make('s', "pool", 400, 200);
    const SInt16 spread = make('f', "spread", 350, 350), drip = make('f', "drip", 450, 350);
    make_arrayed(spread, add_set("zone", {"inner", "outer"}));
    pipe(pool, spread, -1);
    pipe(pool, drip, -1);
    struct Seen {
        bool outflow_shown = false, inflow_shown = false;
        std::string outflow, inflow;
    };
    // Queues a look at the two order texts and a Cancel for the next dialog. It takes a pointer,
    // held by value in the check, because the check runs in the edit_flow_definition that follows,
    // when look() has returned; the Seen must live until then.
    auto look = [](Seen *seen) {
        script_dialog_check([seen](DialogPtr d) {
            seen->outflow_shown = visible(d, kFlowOutflowOrder);
            seen->inflow_shown = visible(d, kFlowInflowOrder);
            seen->outflow = dialog_item_text(d, kFlowOutflowOrder);
            seen->inflow = dialog_item_text(d, kFlowInflowOrder);
        });
        script_dialog_click(kFlowCancel);
    };
    Seen a, b, arrayed, plain;
    look(&a);
    EXPECT_EQ(edit_flow_definition(first, 0), 0);
    look(&b);
    EXPECT_EQ(edit_flow_definition(second, 0), 0);
    look(&arrayed);
    EXPECT_EQ(edit_flow_definition(spread, 0), 0);
    look(&plain);
    EXPECT_EQ(edit_flow_definition(drip, 0), 0);
    EXPECT_TRUE(a.outflow_shown && a.inflow_shown && b.outflow_shown && b.inflow_shown);
    // Collected as sets, since the test asks for the places 1 and 2 to be given out once each, not
    // for which flow has which. Were both flows told 1, the set would hold one text and the
    // comparison would fail.
    const std::set<std::string> outflows{a.outflow, b.outflow}, inflows{a.inflow, b.inflow};
    EXPECT_EQ(outflows, (std::set<std::string>{text(2001, 84) + "  1", text(2001, 84) + "  2"}));
    EXPECT_EQ(inflows, (std::set<std::string>{text(2001, 85) + "  1", text(2001, 85) + "  2"}));
    EXPECT_FALSE(arrayed.outflow_shown) << "its sets are not its source's";
    EXPECT_TRUE(plain.outflow_shown);
    EXPECT_FALSE(plain.inflow_shown) << "a cloud takes it";
}

TEST_F(Flow_Dialog, TheBiflowButtonIsOfferedOnlyWhereTheFlowMayRunBothWays)
{
    // Into a conveyor a flow runs one way only; births into Population may run both ways.
    const Conveyor belt = conveyor(2);
    // The starting values are the opposite of what is expected, so a check that did not run makes
    // the test fail.
    bool into_conveyor = true, into_stock = false;
    script_dialog_check([&](DialogPtr d) { into_conveyor = enabled(d, kFlowBiflow); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(belt.inflow, 0), 0);
    script_dialog_check([&](DialogPtr d) { into_stock = enabled(d, kFlowBiflow); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(entity_named("births"), 0), 0);
    EXPECT_FALSE(into_conveyor);
    EXPECT_TRUE(into_stock);
}

TEST_F(Flow_Dialog, AnArrayedConveyorOutflowStoresItsConditionPerElement)
{
    // A conveyor without a leak, all arrayed over two lanes.
    specs().dt = 1;
    const SInt16 stock = make('l', "track", 200, 300), inflow = make('f', "feeding", 200, 200);
    const SInt16 out = make('m', "leaving", 200, 400), gate = make('c', "barrier", 300, 400);
    pipe(-1, inflow, stock);
    pipe(stock, out, -1);
    rec(stock).stock_params[kParamTransitTime] = 2;
    Sset_Handle lanes = add_set("lane", {"left", "right"});
    for (SInt16 x : {stock, out, gate})
        make_arrayed(x, lanes);
    // The connector runs between the two whole variables; the text "barrier[*]" then says that the
    // elements pair up.
    wire(gate, out);
    script_dialog_text(kFlowEquation, "5");
    script_dialog_click(kFlowCondition);
    script_dialog_text(kFlowConditionText, "barrier[*]");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(out, 0), 1);
    // The left outflow must take the left barrier and the right one the right barrier, so the two
    // lists are compared in their order. The flow as a whole keeps the whole barrier's index.
    const std::vector<SInt16> flows = elements_of(out), gates = elements_of(gate);
    ASSERT_EQ(flows.size(), 2u);
    std::vector<SInt16> stored;
    for (SInt16 x : flows)
        stored.push_back(rec(x).option_entity_a);
    EXPECT_EQ(stored, gates);
    EXPECT_EQ(rec(out).option_entity_a, gate);
}

TEST_F(Flow_Dialog, CancelAfterARefusedOkLeavesTheDocumentAsItWas)
{
    const SInt16 births = entity_named("births");
    const std::string before = saved_bytes();
    // The first equation breaks off after the operator; the second is the one births already has.
    // In both rounds the conversion of -3 is refused as well, so Cancel has to undo an OK that had
    // got either less or more far.
    for (const char *equation_text : {"Population * ", "Population * birth_rate"}) {
        script_dialog_text(kFlowEquation, equation_text);
        script_dialog_click(kFlowConversionBox);
        script_dialog_text(kFlowConversionText, "-3");
        script_dialog_click(kFlowOk);
        script_dialog_key_code(kEscapeKeyCode);
        script_dialog_key_code(kEscapeKeyCode);
        EXPECT_EQ(edit_flow_definition(births, 0), 0) << equation_text;
        EXPECT_EQ(equation(births), "Population * birth_rate");
        EXPECT_NE(rec(births).defined, 0);
    }
    // Saving again compares the whole document, which also covers fields that have no check of
    // their own here.
    const std::string after = saved_bytes();
    // Finds the first differing byte, for the failure message alone; the comparison below is of
    // the complete files.
    size_t first = 0;
    while (first < after.size() && first < before.size() && after[first] == before[first])
        ++first;
    EXPECT_TRUE(after == before) << "the saved file differs from byte " << first << " of " << before.size();
}

TEST_F(Flow_Dialog, CancelGivesBackTheGraphTheRemoveButtonTook)
{
    const SInt16 births = entity_named("births");
    for (const Window_Info &w : list_windows())
        if (w.window != window)
            HideWindow(w.window); // the floating palettes stay over the graph page
    // The first run makes the table: the graph button leads to the graph page, and that page's OK
    // stores the table it proposes.
    script_dialog_click(kFlowGraph);
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    const SInt16 count = rec(births).gf_point_count;
    ASSERT_GT(count, 0);
    // A copy of the numbers, not of the handle, because Remove takes the table away and Cancel may
    // bring it back in other memory.
    const std::vector<double> inputs(reinterpret_cast<const double *>(*rec(births).gf_x),
                                     reinterpret_cast<const double *>(*rec(births).gf_x) + count);
    const double top = rec(births).gf_y_max;

    // A flow with a table opens on its graph page, so Remove can be the first step. The dialog
    // then goes over to the equation page, where Cancel has to bring the table back.
    script_dialog_click(kGfRemove);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(d, open_flow_dialog()) << "the equation page follows Remove"; });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(births, 0), 0);
    // An assertion, not an expectation: the lines below read `count` numbers from the handle and
    // may do so only if that many are there.
    ASSERT_EQ(rec(births).gf_point_count, count);
    EXPECT_EQ(std::vector<double>(reinterpret_cast<const double *>(*rec(births).gf_x),
                                  reinterpret_cast<const double *>(*rec(births).gf_x) + count),
              inputs);
    EXPECT_EQ(rec(births).gf_y_max, top);
    EXPECT_EQ(equation(births), "Population * birth_rate");
}

TEST_F(Flow_Dialog, CancelGivesBackEveryElementsTableTheRemoveButtonTook)
{
    Arrayed_Flow a{};
    std::vector<SInt16> owners;
    // The helper has assertions of its own and returns a value. Wrapping the call stops this test
    // too when one of them fails, instead of going on with half a set of tables.
    ASSERT_NO_FATAL_FAILURE(owners = arrayed_flow_with_tables(&a));
    std::vector<SInt16> counts_after_remove;
    script_dialog_click(kGfRemove);
    script_dialog_check([&](DialogPtr d) {
        EXPECT_EQ(d, open_flow_dialog());
        // Counts the points while the dialog is open: with three elements and the flow itself that
        // makes four zeros. Cancel must then give all four tables back, each to its own owner.
        for (SInt16 x : owners)
            counts_after_remove.push_back(rec(x).gf_point_count);
    });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(a.flow, 0), 0);
    EXPECT_EQ(counts_after_remove, std::vector<SInt16>(owners.size(), 0)) << "Remove takes every table";
    expect_tables(owners);
}

// Remove on an element without a table of its own: the page stays, and every other table is
// kept for Cancel.
class Flow_Graph_Remove : public Flow_Dialog {
protected:
    // `leave` lists the buttons clicked to get out after Remove, so the same course can end with
    // the graph page's own Cancel or with the dialog's.
    void remove_then(std::initializer_list<SInt16> leave)
    {
        Arrayed_Flow a{};
        std::vector<SInt16> owners;
        ASSERT_NO_FATAL_FAILURE(owners = arrayed_flow_with_tables(&a));
        // With one graph for all elements the page would have no element to step to.
        set_array_single_gf(a.flow, false); // a graph of its own for each element
        // The page steps to an element, whose table is then taken away.
        SInt16 shown = -1;
        std::vector<SInt16> counts_after_remove;
        bool page_stays = false;
        script_dialog_click(kGfNextRow);
        // Keeps the index of the element the page has reached and takes its table away behind the
        // page's back, so that Remove finds nothing to remove for the element on show.
        script_dialog_check([&](DialogPtr) {
            shown = gf_page().shown_entity;
            dispose_gf_table(shown);
        });
        script_dialog_click(kGfRemove);
        script_dialog_check([&](DialogPtr d) {
            page_stays = d == gf_page().dialog;
            for (SInt16 x : owners)
                counts_after_remove.push_back(rec(x).gf_point_count);
        });
        for (SInt16 item : leave)
            script_dialog_click(item);
        EXPECT_EQ(edit_flow_definition(a.flow, 0), 0);
        ASSERT_NE(shown, a.flow) << "an element is shown";
        EXPECT_TRUE(page_stays) << "nothing shown was removed";
        EXPECT_EQ(counts_after_remove, std::vector<SInt16>(owners.size(), 0)) << "Remove takes every table";
        // The element whose table was disposed of had none when Remove ran, so Cancel has none to
        // give back and its count stays 0. The other owners get back the numbers made from their
        // position.
        for (size_t k = 0; k < owners.size(); ++k)
            if (owners[k] != shown)
                EXPECT_EQ(points(owners[k]), (std::vector<double>{double(k), double(k) + 10, double(k) + 20})) << k;
            else
                EXPECT_EQ(rec(owners[k]).gf_point_count, 0);
    }
};

TEST_F(Flow_Graph_Remove, ThePagesCancelGivesTheOtherTablesBack) { remove_then({kGfCancel}); }

// kGfEquation turns from the graph page to the equation page first; the tables kept at Remove have
// to survive that change of pages until the dialog's Cancel.
TEST_F(Flow_Graph_Remove, TheDialogsCancelGivesTheOtherTablesBack) { remove_then({kGfEquation, kFlowCancel}); }

TEST_F(Flow_Dialog, AGraphWithTheConversionOnAsksFirstAndTakesTheConversionAway)
{
    const SInt16 births = entity_named("births");
    both_ends(births);
    for (const Window_Info &w : list_windows())
        if (w.window != window)
            HideWindow(w.window);
    // Declined: the dialog stays with its conversion.
    script_dialog_click(kFlowConversionBox);
    script_dialog_text(kFlowConversionText, "2.5");
    script_dialog_click(kFlowGraph);
    // The question takes its answer from the same script as the dialog: item 2 declines and item
    // 1, further down, accepts. The check after it must find the box still on and the text still
    // 2.5.
    script_dialog_click(2);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(d, open_flow_dialog());
        EXPECT_EQ(get_item_control_value(d, kFlowConversionBox), 1);
        EXPECT_EQ(dialog_item_text(d, kFlowConversionText), "2.5");
    });
    // Accepted: the conversion goes and the graph page opens.
    script_dialog_click(kFlowGraph);
    script_dialog_click(1);
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    // Counts the questions alone, passing over other alerts. There must be two, one for the
    // declined try and one for the accepted: an answer of no is not remembered.
    size_t asked = 0;
    for (const Shown_Alert &a : alerts)
        if (a.id == kDeclineAlert) {
            ++asked;
            EXPECT_EQ(a.text, text(2000, 78));
        }
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(rec(births).conversion_mode, kConversionNone);
    EXPECT_GT(rec(births).gf_point_count, 0);
}

TEST_F(Flow_Dialog, FlowsThatCannotBeDefinedAsTheyStandWarnAtOpeningAndStayUndefined)
{
    const SInt16 queue = make('q', "line", 300, 300);
    const SInt16 served = make('o', "served", 300, 400); // no target
    const SInt16 speed = make('c', "speed", 380, 400);
    pipe(queue, served, -1);
    wire(speed, served);
    const SInt16 arrivals = make('r', "arrivals", 500, 300); // no source
    const SInt16 waiting = make('s', "waiting", 500, 400);
    pipe(-1, arrivals, waiting);
    wire(speed, arrivals);
    struct Case {
        SInt16 flow;
        // The number of the warning's text in list 2000: 86 for the outflow without a target, 99
        // for the 'r' flow without a source.
        SInt16 warning;
    } cases[] = {{served, 86}, {arrivals, 99}};
    for (const Case &c : cases) {
        alerts.clear();
        script_dialog_click(kFlowOk);
        edit_flow_definition(c.flow, 0);
        ASSERT_FALSE(alerts.empty()) << c.warning;
        // The first alert is the one given as the dialog opens, before OK; later ones may follow
        // it, so front() is compared and not back().
        EXPECT_EQ(alerts.front().text, text(2000, c.warning));
        EXPECT_EQ(rec(c.flow).defined, 0) << c.warning;
        clear_dialog_script();
    }
}

TEST_F(Flow_Dialog, AnOptionDoubleClickOnALinkedEquationSaysWhyItCannotBeTyped)
{
    const SInt16 births = entity_named("births");
    // Makes the variable look linked under key 0, which is enough for the equation field to refuse
    // typing.
    shell_services().entity_has_dde_link = [](short, short key) { return key == 0; };
    auto double_click = [](UInt16 modifiers) {
        // The check merely posts the clicks; the dialog handles them once the check has returned.
        // What they led to is therefore looked at in a separate check queued behind.
        script_dialog_check([modifiers](DialogPtr d) {
            const Rect r = dialog_item_rect(d, kFlowEquation);
            const Point inside{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
            post_double_click(window_point(d, inside), modifiers);
        });
    };
    auto told = [] {
        size_t n = 0;
        for (const Shown_Alert &a : alerts)
            n += a.id == kNoteAlert && a.text == text(4000, 5) ? 1 : 0;
        return n;
    };
    size_t after_option = 0, after_plain = 0;
    double_click(optionKey);
    script_dialog_check([&](DialogPtr) { after_option = told(); });
    // Waits longer than the system's double-click time, so that the second pair of clicks is not
    // joined to the first.
    advance_ticks(GetDblTime() + 1);
    double_click(0);
    script_dialog_check([&](DialogPtr) { after_plain = told(); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(births, 0), 0);
    EXPECT_EQ(after_option, 1u) << "Option says why the field is not typed into";
    // The count runs over both double-clicks, so a 1 that is still a 1 means that the plain one
    // added no note.
    EXPECT_EQ(after_plain, 1u) << "a plain double-click says nothing";
    EXPECT_EQ(equation(births), "Population * birth_rate");
}

TEST_F(Flow_Dialog, TheStopWatchBoxMarksAndUnmarksThroughItsEntries)
{
    static std::vector<std::pair<char, SInt16>> calls;
    calls.clear();
    // The replacements note the call and then do the normal work, so the flag and the count below
    // change as usual. `calls` is static because the lambdas capture nothing; TearDown puts the
    // normal entries back.
    stop_watch_entries().mark = [](SInt16 e) { calls.push_back({'m', e}); return default_mark_stop_watch(e); };
    stop_watch_entries().unmark = [](SInt16 e) { calls.push_back({'u', e}); return default_unmark_stop_watch(e); };
    const SInt16 births = entity_named("births");
    const SInt32 count = specs().flagged_entity_count;
    script_dialog_click(kFlowStopWatch);
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_TRUE(rec(births).flags & kFlagRestamp);
    EXPECT_EQ(specs().flagged_entity_count, count + 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, 'm');

    // With the cycle-time bit clear the box opens unchecked, and leaving it so keeps the flag.
    specs().run_flags &= ~kRunCycleTime;
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(get_item_control_value(d, kFlowStopWatch), 0); });
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_TRUE(rec(births).flags & kFlagRestamp);

    // With the bit set the box shows the flag, and turning it off clears it.
    specs().run_flags |= kRunCycleTime;
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(get_item_control_value(d, kFlowStopWatch), 1); });
    script_dialog_click(kFlowStopWatch);
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_FALSE(rec(births).flags & kFlagRestamp);
    // Back at the number from before the first marking, which was one higher in between. The last
    // recorded call is an unmark.
    EXPECT_EQ(specs().flagged_entity_count, count);
    EXPECT_EQ(calls.back().first, 'u');
}

TEST_F(Flow_Dialog, AnEquationThatDoesNotCompileShowsInPlaceOfTheButtons)
{
    const SInt16 births = entity_named("births");
    script_dialog_text(kFlowEquation, "Population *");
    script_dialog_click(kFlowOk);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(visible(d, kFlowError));
        for (SInt16 item : kButtonsUnderTheMessage)
            EXPECT_FALSE(visible(d, item)) << item;
        EXPECT_FALSE(dialog_item_text(d, kFlowError).empty());
    });
    script_dialog_click(kFlowError); // the first click after the message is swallowed
    script_dialog_click(kFlowError);
    // An equation that does not compile is still kept: the second click on the message closes the
    // dialog with 1 and the text is stored, but the flow stays undefined. This differs from a
    // refused conversion, after which the dialog has to be cancelled.
    EXPECT_EQ(edit_flow_definition(births, 0), 1);
    EXPECT_EQ(equation(births), "Population *");
    EXPECT_EQ(rec(births).defined, 0);
}

TEST_F(Flow_Dialog, ImagesOfAPlainFlowAndALeak)
{
    const SInt16 births = entity_named("births");
    // The image is the dialog's alone: the floating palettes go.
    for (const Window_Info &w : list_windows())
        if (w.visible && w.window != window && w.title.empty())
            HideWindow(w.window);
    script_dialog_check([](DialogPtr d) { expect_window_image(d, "flow_dialog_plain"); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(births, 0), 0);
    // Made after the first picture was taken. The transit time of 4 with DT 0.25 shows the leak's
    // slider in its time mode, with 16 steps.
    Conveyor belt = conveyor(4);
    specs().dt = 0.25;
    script_dialog_check([](DialogPtr d) { expect_window_image(d, "flow_dialog_leak"); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(belt.leak, 0), 0);
}

TEST_F(Flow_Dialog, ADoubleClickOpensTheFlowDialog)
{
    const SInt16 deaths = entity_named("deaths");
    script_dialog_text(kFlowEquation, "Population / lifetime / 2");
    script_dialog_click(kFlowOk);
    // Goes through the call the diagram makes for a double-click, not through
    // edit_flow_definition. Its result is false although the dialog opened and OK stored the new
    // equation, so the equation is what proves that the dialog ran.
    EXPECT_FALSE(editing_seams().open_variable_definition(deaths));
    EXPECT_EQ(equation(deaths), "Population / lifetime / 2");
}

TEST_F(Flow_Dialog, OneEquationForAllElementsGoesToEveryElementWithTheSettings)
{
    Arrayed_Flow a = arrayed_flow();
    ASSERT_TRUE(is_arrayed_entity(a.flow));
    const SInt16 rate = make('c', "share", 400, 350);
    // The converter gets the very set the flow is arrayed over, taken from the flow's own
    // subscript list, so that "share[*]" in the conversion pairs the elements one to one.
    make_arrayed(rate, subscript_dimension_set(entity_subscript_list(a.flow), 0));
    wire(rate, a.flow);
    // With one equation for all elements there is no element to step to, so the box is on and the
    // arrow for the next element is hidden.
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(visible(d, kFlowOneEquation));
        EXPECT_EQ(get_item_control_value(d, kFlowOneEquation), 1);
        EXPECT_FALSE(visible(d, kFlowNextRow));
    });
    script_dialog_text(kFlowEquation, "0.1");
    script_dialog_click(kFlowConversionBox);
    script_dialog_text(kFlowConversionText, "share[*]");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(a.flow, 0), 1);
    const std::vector<SInt16> elements = elements_of(a.flow), shares = elements_of(rate);
    ASSERT_EQ(elements.size(), 3u);
    ASSERT_EQ(shares.size(), 3u);
    // The elements get their own settings: element k is converted by element k of the converter.
    // The flow as a whole, checked last, keeps the index of the whole converter.
    for (size_t k = 0; k < elements.size(); ++k) {
        EXPECT_EQ(rec(elements[k]).conversion_mode, kConversionEntity) << k;
        EXPECT_EQ(SInt16(rec(elements[k]).conversion_value), shares[k]) << k;
        EXPECT_FALSE(equation(elements[k]).empty()) << k;
    }
    EXPECT_EQ(SInt16(rec(a.flow).conversion_value), rate);
}

TEST_F(Flow_Dialog, ElementByElementOkMovesToTheFirstUndefinedElement)
{
    Arrayed_Flow a = arrayed_flow();
    std::vector<std::string> messages;
    std::vector<SInt16> shown_under_message, hidden_after;
    // Turns the common equation off; from here on OK stores the equation of the element on show.
    script_dialog_click(kFlowOneEquation);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(visible(d, kFlowNextRow)); });
    // Three elements need three equations. After "1" and after "2" there are still undefined
    // elements, so OK tells this with a message and moves on; the "3" below completes them and OK
    // closes the dialog.
    for (const char *text : {"1", "2"}) {
        script_dialog_text(kFlowEquation, text);
        script_dialog_click(kFlowOk);
        script_dialog_check([&](DialogPtr d) {
            // A hidden message is recorded as an empty text, so a missing one shows up as a
            // difference in the comparison below.
            messages.push_back(visible(d, kFlowError) ? dialog_item_text(d, kFlowError) : std::string());
            for (SInt16 item : kButtonsUnderTheMessage)
                if (visible(d, item))
                    shown_under_message.push_back(item);
        });
        script_dialog_key(kTabCharCode); // a key ends the message
        script_dialog_check([&](DialogPtr d) {
            for (SInt16 item : kButtonsUnderTheMessage)
                if (!visible(d, item))
                    hidden_after.push_back(item);
        });
    }
    script_dialog_text(kFlowEquation, "3");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(a.flow, 0), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{text(2000, 116), text(2000, 116)}));
    EXPECT_EQ(shown_under_message, std::vector<SInt16>()) << "the message stands alone, as after a refusal";
    EXPECT_EQ(hidden_after, std::vector<SInt16>()) << "the buttons come back";
    const std::vector<SInt16> elements = elements_of(a.flow);
    ASSERT_EQ(elements.size(), 3u);
    std::vector<std::string> equations;
    for (SInt16 x : elements)
        equations.push_back(equation(x));
    EXPECT_EQ(equations, (std::vector<std::string>{"1", "2", "3"}));
    // The variable itself must remember that its elements have separate equations, or the dialog
    // would open with the common one next time.
    EXPECT_FALSE(ref_array_single_equation(make_ref(current_simulation_model(), a.flow)));
}

TEST_F(Flow_Dialog, TheElementArrowsDrawLiveWhereTheyCanMove)
{
    const Arrayed_Flow a = arrayed_flow();
    script_dialog_click(kFlowOneEquation);
    std::vector<UInt16> reds;
    script_dialog_check([&](DialogPtr d) {
        SetPort(d);
        const Rect r = dialog_item_rect(d, kFlowNextRow); // the first of three elements can go on
        RGBColor c;
        // Samples a point 12 across and 5 down from the item's corner, which lies on the arrow. Of
        // a red value up to 0xFFFF less than 0x4000 is dark, so a gray or missing arrow fails.
        GetCPixel(SInt16(r.left + 12), SInt16(r.top + 5), &c);
        reds.push_back(c.red);
    });
    script_dialog_click(kFlowCancel);
    edit_flow_definition(a.flow, 0);
    ASSERT_EQ(reds.size(), 1u);
    EXPECT_LT(reds[0], 0x4000) << "a possible move draws the arrow in black";
}

TEST_F(Flow_Dialog, AnArrayedFlowBetweenCloudsKeepsItsElements)
{
    // No pipe() here: both ends are clouds, so there is no stock from which the flow could take
    // its shape. Its elements, jan and feb, must not be dropped for that reason when OK stores the
    // equation.
    const SInt16 flow = make('f', "rain", 300, 350);
    make_arrayed(flow, add_set("month", {"jan", "feb"}));
    script_dialog_text(kFlowEquation, "2");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(flow, 0), 1);
    EXPECT_TRUE(is_arrayed_entity(flow));
    const std::vector<SInt16> elements = elements_of(flow);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(equation(elements[1]), "2");
}

TEST_F(Flow_Dialog, ThePairsBoxRebindsTheFlow)
{
    Arrayed_Flow a = arrayed_flow();
    EXPECT_EQ(entity_dimension_count(a.flow), 1);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(visible(d, kFlowPairs)); });
    // With the box on, the flow no longer runs from north to north alone: three sources by three
    // targets make nine pairs, which takes a second dimension. The option bit keeps that choice on
    // the flow.
    script_dialog_click(kFlowPairs);
    script_dialog_text(kFlowEquation, "1");
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(a.flow, 0), 1);
    EXPECT_TRUE(rec(a.flow).entity_options & kOptionSubscriptMatch);
    EXPECT_EQ(entity_dimension_count(a.flow), 2) << "a pair of each source and target element";
}

TEST_F(Flow_Dialog, AFlowOutOfAContainerShowsNeitherKeypadNorBuiltins)
{
    const SInt16 box = make('A', "Crowd", 300, 200);
    const SInt16 out = make('r', "leaving", 300, 350);
    // The container as the source is what changes the dialog: the flow adds up outflows from
    // inside it, so of the lists only that of the inputs is shown, under a title of its own.
    pipe(box, out, make('s', "Outside", 300, 500));
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(visible(d, kFlowFirstKey)) << "no keypad";
        EXPECT_FALSE(visible(d, kFlowBuiltinList));
        EXPECT_FALSE(visible(d, kFlowUniflow));
        EXPECT_TRUE(visible(d, kFlowInputsList));
        EXPECT_EQ(dialog_item_text(d, kFlowInputsTitle), text(2001, 28));
    });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(out, 0), 0);
}

// A container Crowd emptied by the 'r' flow exits, summing the outflows of its network: a
// cloud into Waiting, and two ways out of it to clouds.
struct Container_Network {
    SInt16 exits, served, quitting;
};

// Adds to the flow fixture a container with a small network and the means to pick rows from the
// dialog's list of inputs. build() has to come before the dialog, while row_of() and dimmed() read
// the state of the dialog and belong in checks that run when it is open.
class Container_Flow : public Flow_Dialog {
protected:
    Container_Network build()
    {
        const SInt16 box = make('A', "Crowd", 300, 200);
        Container_Network n{};
        n.exits = make('r', "exits", 300, 350);
        pipe(box, n.exits, make('s', "Outside", 300, 500));
        const SInt16 waiting = make('s', "Waiting", 450, 300);
        const SInt16 arriving = make('f', "arriving", 450, 200);
        n.served = make('f', "served", 450, 400);
        n.quitting = make('f', "quitting", 520, 300);
        pipe(-1, arriving, waiting);
        pipe(waiting, n.served, -1);
        pipe(waiting, n.quitting, -1);
        // The container's members are kept as a handle of 16-bit indexes with a separate count.
        // Waiting is the one member entered; the dialog finds the two outflows by following the
        // network from it.
        rec(box).inputs = NewHandle(sizeof(SInt16));
        *reinterpret_cast<SInt16 *>(*rec(box).inputs) = waiting;
        rec(box).input_count = 1;
        return n;
    }
    static SInt16 row_of(SInt16 entity)
    {
        // Reads the list as the dialog holds it now, so it has to be asked while the dialog is
        // open. A missing list or an unlisted variable gives -1.
        const Flow_Dialog_State &st = flow_dialog_state();
        for (SInt16 i = 0; st.inputs && i < st.input_count; ++i)
            if (reinterpret_cast<const SInt16 *>(*st.inputs)[i] == entity)
                return i;
        return SInt16(-1);
    }
    static void choose(SInt16 entity)
    {
        // `entity` is captured by value, as the check runs after choose() has returned. The rows
        // are 18 high: row 2 is clicked 18 * 2 + 9 = 45 below the list's top, in the middle of the
        // row. This holds for a list that is not scrolled.
        script_dialog_check([entity](DialogPtr d) {
            const SInt16 row = row_of(entity);
            ASSERT_GE(row, 0) << "listed";
            const Rect r = dialog_item_rect(d, kFlowInputsList);
            post_click_in(d, Point{SInt16(r.top + 18 * row + 9), SInt16(r.left + 20)});
        });
    }
    static bool dimmed(SInt16 entity)
    {
        const Flow_Dialog_State &st = flow_dialog_state();
        // A variable that is not listed, or a row beyond the end of the marks, counts as not
        // dimmed; the size is tested before the vector is read.
        const SInt16 row = row_of(entity);
        return row >= 0 && size_t(row) < st.row_dimmed.size() && st.row_dimmed[size_t(row)] != 0;
    }
};

TEST_F(Container_Flow, SumsTheOutflowsOfItsNetworkAsTheyAreChosen)
{
    const Container_Network n = build();
    const std::string before = equation(n.exits);
    std::string first, second;
    // Both flags start as the opposite of what is expected, so the check has to run for the test
    // to pass.
    bool served_dimmed = false, quitting_dimmed = true;
    choose(n.served);
    script_dialog_check([&](DialogPtr d) {
        first = dialog_item_text(d, kFlowEquation);
        served_dimmed = dimmed(n.served);
        quitting_dimmed = dimmed(n.quitting);
    });
    choose(n.served); // chosen already: nothing more
    choose(n.quitting);
    // Looked at after three choices, of which the repeated one must add nothing: the text is
    // "served + quitting" and not "served + served + quitting".
    script_dialog_check([&](DialogPtr d) { second = dialog_item_text(d, kFlowEquation); });
    script_dialog_click(kFlowCancel);
    EXPECT_EQ(edit_flow_definition(n.exits, 0), 0);
    EXPECT_EQ(first, "served");
    EXPECT_TRUE(served_dimmed) << "a chosen row turns gray";
    EXPECT_FALSE(quitting_dimmed) << "in the chain of the first choice";
    EXPECT_EQ(second, "served + quitting");
    EXPECT_EQ(equation(n.exits), before) << "Cancel keeps the flow as it was";
}

TEST_F(Container_Flow, OkStoresTheChosenSumAsADefinedEquation)
{
    const Container_Network n = build();
    set_document_change_state(1);
    choose(n.served);
    choose(n.quitting);
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(n.exits, 0), 1);
    // The outflows chosen from the network keep their names, though no connector brings them.
    EXPECT_STREQ(*rec(n.served).name, "served");
    EXPECT_STREQ(*rec(n.quitting).name, "quitting");
    EXPECT_EQ(equation(n.exits), "served + quitting");
    EXPECT_NE(rec(n.exits).defined, 0);
    EXPECT_EQ(document_change_state(), 2);
    EXPECT_EQ(open_flow_dialog(), nullptr);

    // Opened again and taken as it stands: the sum and its outflows' names stay.
    script_dialog_click(kFlowOk);
    EXPECT_EQ(edit_flow_definition(n.exits, 0), 1);
    EXPECT_EQ(equation(n.exits), "served + quitting");
    EXPECT_NE(rec(n.exits).defined, 0);
    EXPECT_STREQ(*rec(n.served).name, "served");
    EXPECT_STREQ(*rec(n.quitting).name, "quitting");
    // Inputs the flow still reads are neither stale nor cut loose.
    detach_stale_inputs(n.exits);
    rename_stale_inputs(n.exits);
    EXPECT_EQ(entity_input_list(n.exits), (std::vector<SInt16>{n.served, n.quitting}));
    EXPECT_STREQ(*rec(n.served).name, "served");
    EXPECT_STREQ(*rec(n.quitting).name, "quitting");
}

} // namespace
