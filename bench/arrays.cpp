// The array dialogs' heavy steps: OK of the dimension dialog replaying a log that inserts one label
// into a set of 100 elements used by many arrayed variables (as many as the 16-bit entity index
// space holds: 300 variables of 100 elements), and closing an arrayed converter of 10,000
// elements with one equation, which hands the equation to every element and compiles it.
#include "diagram/diagram_start.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/dialogs_start.h"
#include "engine/startup.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both benchmarks call this before they make a model; the static flag lets the start-up calls run
// once, whichever benchmark comes first in the process.
void start_once()
{
    static bool started = false;
    if (started)
        return;
    InitResources();
    start_engine("/dev/null");
    start_diagram();
    start_dialogs();
    started = true;
}

// The new model becomes the current one because calls such as create_diagram_entity and entity_at
// take no model argument. Pair it with drop_model.
Model_Handle new_current_model()
{
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    return model;
}

// Clears both current pointers before the release, so that neither is left pointing at a released
// model.
void drop_model(Model_Handle model)
{
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}

Sset_List_Handle sets_of(Model_Handle model) { return reinterpret_cast<Sset_List_Handle>(model_sset_list(model)); }

// Each label goes in at the end, so e1 stands at index 0 and e100 at index 99. The set joins the
// model's list only once it is named and filled.
Sset_Handle labelled_set(Model_Handle model, const char *name, int labels)
{
    Sset_Handle s = new_sset();
    unprotect_sset(s);
    set_sset_name(s, new_text_handle(name));
    for (int i = 0; i < labels; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "e%d", i + 1);
        insert_sset_label(s, i, new_text_handle(label));
    }
    append_sset(sets_of(model), s);
    return s;
}

// An arrayed converter over `set` with its elements, named name<n>.
SInt16 arrayed_converter(Model_Handle model, Sset_Handle set, int n, const char *equation)
{
    // Fifty converters share a row, 30 apart: n = 299 lands at 190 down and 1510 across, well
    // inside SInt16.
    SInt16 object = create_diagram_entity('c', Point{SInt16(40 + (n / 50) * 30), SInt16(40 + (n % 50) * 30)}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    char name[32];
    std::snprintf(name, sizeof name, "v%d", n);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    set_entity_equation(entity_at(e), equation, SInt16(std::strlen(equation)));
    // One tuple of a single dimension serves the array info, the elements and the sets alike, so
    // the converter has one element for each label of `set`.
    Subscript_List tuple = new_subscript_list(model, 1);
    append_subscript_dimension(tuple, set);
    Simulation_Handle sim = model_simulation(model);
    ref_set_entity_array_kind(make_ref(sim, e), kArrayedEntity);
    ref_set_entity_array_info(make_ref(sim, e), new_array_info(tuple));
    build_array_elements(e, tuple, false);
    attach_array_to_sets(e, tuple);
    return e;
}

// With 300 users the model holds 300 converters and 30,000 elements, which leaves little room
// below the SInt16 limit of 32,767.
void BM_DimensionOkInsertsOneLabel(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_current_model();
    Sset_Handle set = labelled_set(model, "region", 100);
    const int users = int(state.range(0));
    for (int n = 0; n < users; ++n)
        arrayed_converter(model, set, n, "1");
    Sset_List_Handle sets = sets_of(model);
    // The log names the set by its position in the list, not by its handle.
    const SInt32 position = sset_list_first(sets);
    for (auto _ : state) {
        Sset_Edit_Log_Handle log = new_sset_edit_log();
        Handle label = new_text_handle("added");
        log_sset_edit(log, kLabelInserted, position, 50, label);
        DisposeHandle(label);
        apply_sset_edit_log(log, sets);
        dispose_sset_edit_log(log);
        // Takes the label out again, untimed, so that every iteration starts from 100 labels;
        // otherwise the set would grow with each pass and the timings would drift.
        state.PauseTiming();
        Sset_Edit_Log_Handle undo = new_sset_edit_log();
        log_sset_edit(undo, kLabelRemoved, position, 50, nullptr);
        apply_sset_edit_log(undo, sets);
        dispose_sset_edit_log(undo);
        state.ResumeTiming();
    }
    state.counters["elements"] = double(users) * 100;
    drop_model(model);
}
BENCHMARK(BM_DimensionOkInsertsOneLabel)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ClosingHandsTheEquationToTenThousandElements(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_current_model();
    Sset_Handle set = labelled_set(model, "item", 10000);
    const SInt16 converter = arrayed_converter(model, set, 0, "0.5 * 2");
    // Nothing is reset between passes: after the first, the elements are handed the equation they
    // were already given.
    for (auto _ : state)
        hand_equation_to_elements(converter);
    drop_model(model);
}
BENCHMARK(BM_ClosingHandsTheEquationToTenThousandElements)->Unit(benchmark::kMillisecond);

} // namespace
