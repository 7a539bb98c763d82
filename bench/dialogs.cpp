// Opening a summing converter's definition dialog headless in a model of 10,000 variables: the
// dialog is built, its inputs list takes every variable (sorted by name) and the loop, which no
// input reaches, ends it as Cancel. The lists draw their visible rows only. The stock dialog:
// a stock's units spread over a flow network of 10,000 stocks and flows, and OK on a stock
// arrayed over 10,000 elements with one equation. The flow dialog: OK on a flow arrayed over
// 10,000 elements with one equation.
#include "diagram/diagram_start.h"
#include "diagram/containers/flow_binding.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/stock/stock_dialog.h"
#include "dialogs/stock/stock_parameters.h"
#include "engine/units/units.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/links.h"
#include "store/model/subscripts.h"
#include "engine/startup.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Times definition dialogs and the spreading of units on large models, with no user present. The
// program parts are started once per process, behind a static flag, because the benchmark library
// may call a benchmark function several times. Each benchmark then builds a model, makes it the
// current simulation, drawing and part model, and fills it before the timing loop. Input for a
// dialog is scripted before the call that opens it, since that call returns only when the dialog
// has ended. At the end the current pointers are cleared before the model is released.
void start_once()
{
    static bool started = false;
    if (started)
        return;
    InitResources();
    start_test_session();
    start_engine("/dev/null");
    start_diagram();
    start_dialogs();
    started = true;
}

// Creates a named variable and returns its entity index, which differs from the object index that
// the diagram call gives. Positions run 100 to a row, 30 units apart: n = 250 lands at v 100, h
// 1540.
SInt16 variable(Model_Handle model, UInt8 kind, int n)
{
    SInt16 object = create_diagram_entity(kind, Point{SInt16(40 + (n / 100) * 30), SInt16(40 + (n % 100) * 30)}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    char name[32];
    // Scrambles the names so that sorting has work to do: n = 1 gives v7919 and n = 2 gives v5831.
    // As 10007 is prime, no name repeats for n from 0 to 10006.
    std::snprintf(name, sizeof name, "v%d", (n * 7919) % 10007);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    return e;
}

void BM_OpenSummingConverterDialog(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    SInt16 summer = variable(model, 'E', 0);
    for (int n = 1; n < 10000; ++n)
        variable(model, n % 3 == 0 ? 's' : 'c', n);
    // Scripted ahead of the untimed opening below, which lets the row count be read while the
    // dialog is up.
    script_dialog_check([&state](DialogPtr) { state.counters["listed"] = double(converter_inputs_rows()); });
    converter_dialog(summer);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter_dialog(summer));
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}
BENCHMARK(BM_OpenSummingConverterDialog)->Unit(benchmark::kMillisecond);

// Makes a new model current in all the places the store looks it up; the caller must hand it to
// drop_current_model when done.
Model_Handle current_new_model()
{
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    return model;
}

// Clears the current pointers first, so that none of them still refers to the model once it is
// released.
void drop_current_model(Model_Handle model)
{
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}

void BM_StockUnitsSpreadOverTenThousand(benchmark::State &state)
{
    start_once();
    Model_Handle model = current_new_model();
    // s0 -f0-> s1 -f1-> ... : 5,000 stocks and 5,000 flows.
    SInt16 first = create_entity('s', false), stock = first;
    // Each link is recorded at both ends, out of the one entity and into the other. The loop makes
    // 4,999 flows and leaves the last of the 5,000 stocks in `stock`.
    for (int n = 1; n < 5000; ++n) {
        SInt16 flow = create_entity('f', false), next = create_entity('s', false);
        add_out_link(stock, flow);
        add_in_link(flow, stock);
        add_out_link(flow, next);
        add_in_link(next, flow);
        stock = next;
    }
    // The 5,000th flow drains the last stock and leads nowhere, so the chain ends open.
    SInt16 last = create_entity('f', false);
    add_out_link(stock, last);
    add_in_link(last, stock);
    Unit_Handle parts = new_unit_record("parts", "");
    add_unit_factor(parts, false, "parts");
    // Interning comes after the factor is added, and the handle it returns is the one to use from
    // here on.
    Handle units = Handle(intern_unit(parts));
    for (auto _ : state)
        spread_stock_units(first, units);
    state.counters["entities"] = double(entity_slot_count(current_simulation_model()));
    drop_current_model(model);
}
BENCHMARK(BM_StockUnitsSpreadOverTenThousand)->Unit(benchmark::kMillisecond);

void BM_OkOnAStockOfTenThousandElements(benchmark::State &state)
{
    start_once();
    Model_Handle model = current_new_model();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("item"));
    // Elements count from 0, so a high of 9999 gives 10,000 of them.
    set_sset_high(set, 9999);
    append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(model)), set);
    SInt16 object = create_diagram_entity('s', Point{40, 40}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    set_entity_equation(entity_at(e), "2", 1);
    Subscript_List tuple = new_subscript_list(model, 1);
    append_subscript_dimension(tuple, set);
    Simulation_Handle sim = model_simulation(model);
    // The stock is marked as arrayed and given its subscripts before its elements are built from
    // the same tuple.
    ref_set_entity_array_kind(make_ref(sim, e), kArrayedEntity);
    ref_set_entity_array_info(make_ref(sim, e), new_array_info(tuple));
    build_array_elements(e, tuple, false);
    attach_array_to_sets(e, tuple);
    for (auto _ : state) {
        // Scripted anew on each pass, because each call runs a dialog of its own; with no input
        // the dialog would end as Cancel and the work of OK would not be timed.
        script_dialog_click(kStockOk);
        benchmark::DoNotOptimize(stock_dialog(e));
    }
    state.counters["elements"] = double(array_element_count(e));
    drop_current_model(model);
}
BENCHMARK(BM_OkOnAStockOfTenThousandElements)->Unit(benchmark::kMillisecond);

// OK on a flow arrayed over a set of 10,000 elements with one equation: the flow's settings and
// its equation go to every element.
void BM_OkOnArrayedFlow(benchmark::State &state)
{
    start_once();
    Model_Handle model = current_new_model();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("cell"));
    for (int i = 0; i < 10000; ++i)
        insert_sset_label(set, SInt32(i), new_text_handle(("c" + std::to_string(i)).c_str()));
    append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(model)), set);
    Subscript_List list = new_subscript_list(model, 1);
    append_subscript_dimension(list, set);
    // Two stocks over the set and a flow between them, which takes their shape.
    SInt16 ends[2] = {variable(model, 's', 1), variable(model, 's', 2)};
    {
        // The braces end this batch once both stocks have their elements, before the flow is
        // created. Each stock gets its own clone of the subscript list, so the original can be
        // disposed of separately.
        Entity_Menu_Batch batch;
        for (SInt16 stock : ends) {
            (**entity_at(stock)).array_kind = kArrayedEntity;
            (**entity_at(stock)).array_info = new_array_info(clone_subscript_list(list));
            build_array_elements(stock, entity_subscript_list(stock), false);
        }
    }
    // Created plain and linked from the first stock to the second; rebind_flow_ends needs these
    // links to find the shape the flow takes.
    SInt16 flow = variable(model, 'f', 0);
    add_out_link(ends[0], flow);
    add_in_link(flow, ends[0]);
    add_in_link(ends[1], flow);
    add_out_link(flow, ends[1]);
    {
        Entity_Menu_Batch batch;
        rebind_flow_ends(flow);
    }
    dispose_subscript_list(list);
    state.counters["elements"] = double(array_element_count(flow));
    for (auto _ : state) {
        // The equation is scripted before the click, since OK ends the dialog and takes what the
        // field holds.
        script_dialog_text(kFlowEquation, "0.5");
        script_dialog_click(kFlowOk);
        benchmark::DoNotOptimize(edit_flow_definition(flow, 0));
    }
    Entity_Handle last = entity_at(array_element_at(flow, 9999, 0));
    // Reports 1 only if the OK reached the far end of the array. The tests run left to right, so a
    // null entity or a missing equation gives 0 before any text is compared.
    state.counters["last_element_defined"] = last && (**last).equation && std::strcmp(*(**last).equation, "0.5") == 0 ? 1 : 0;
    drop_current_model(model);
}
BENCHMARK(BM_OkOnArrayedFlow)->Unit(benchmark::kMillisecond);

} // namespace
