// A document saved while its run is paused: the model with the saved states of its stateful
// calls goes through a memory stream, the program's call states are gone (as after quitting), and
// the run continues from the model read back to the same end values as a run never interrupted.
#include "engine/builtins/call_state.h"
#include "engine/builtins/record_stream_services.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "small_model.h"
#include "store/document/model_streams.h"
#include "store/document/record_hooks.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class PausedDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        init_evaluator();
        install_record_stream_hooks();
        document_read_context() = Document_Read_Context{};
    }
    void TearDown() override
    {
        if (run_order_state().order_built)
            finish_run_pass();
        run_state() = Run_State();
        set_simulation_model(nullptr);
        for (Simulation_Handle m : models)
            dispose_simulation_model(m);
        dispose_all_call_states();
        reset_record_stream_hooks();
        document_read_context() = Document_Read_Context{};
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }

    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        return e;
    }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed)
    {
        Handle h = NewHandle(Size(allowed.size()) * 2 + 2);
        if (!allowed.empty())
            std::memcpy(*h, allowed.data(), allowed.size() * 2);
        ASSERT_EQ(compile_equation(text, e, h, long(allowed.size())), 1) << text;
        DisposeHandle(h);
        (*entity_at(e))->defined = 1;
    }

    // A decaying stock whose outflow goes through a delay line, a third-order smooth and an
    // n-th order smooth, each with state kept across steps.
    Simulation_Handle new_model_current()
    {
        Simulation_Handle m = new_simulation_model();
        models.push_back(m);
        set_simulation_model(m);
        stock = make('s', "S");
        flow = make('f', "outflow");
        add_out_link(stock, flow);
        add_in_link(flow, stock);
        define(stock, "100", {});
        define(flow, "DELAY(S * 0.02, 3) + SMOOTH3(S, 4) * 0.01 + SMOOTHN(S * 0.02, 2, 3)", {stock});
        set_run_times(0, 16, 1);
        set_run_integration_method(kEuler);
        return m;
    }

    void start_run()
    {
        ASSERT_TRUE(build_run_order(true));
        ASSERT_TRUE(initialise_run());
        run_state().state = kRunRunning;
    }

    double value(SInt16 e) { return (*entity_at(e))->value; }

    std::vector<Simulation_Handle> models;
    SInt16 stock = -1, flow = -1;
};

TEST_F(PausedDocument, ContinuingAfterReopeningEndsWhereAnUninterruptedRunEnds)
{
    // The run never interrupted.
    new_model_current();
    start_run();
    while (step_model()) {
    }
    const double end_stock = value(stock), end_flow = value(flow);
    finish_run_pass();

    // The same model paused after 8 steps and saved.
    Simulation_Handle paused = new_model_current();
    start_run();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(step_model());
    ASSERT_GT(live_call_state_count(), 2); // delay, smooth3 and smooth_n hold state now
    const double saved_time = g_run_clock.sim_time;
    flush_run_histories(); // as a save does first
    ASSERT_NE(value(flow), end_flow); // the run is still under way
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    stream_set_stored_size(w, kSimulationModelStoredSize);
    stream_write_object(w, write_simulation_model, "Simulation_Model", paused, kStoreHandle, false,
                        kSimulationModelVersion);
    ASSERT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
    close_stream(w);

    // The program quits: the run order and every call state are gone.
    finish_run_pass();
    dispose_all_call_states();
    ASSERT_EQ(live_call_state_count(), 0);

    // Reopened paused: the states come back by value under new numbers.
    document_read_context().run_state = kRunPaused;
    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    auto reopened = static_cast<Simulation_Handle>(
        stream_read_object(r, read_simulation_model, "Simulation_Model", nullptr, kStoreHandle, false));
    ASSERT_EQ(stream_error(r), 0) << stream_error_text(stream_error(r));
    close_stream(r);
    DisposeHandle(mem);
    ASSERT_NE(reopened, nullptr);
    models.push_back(reopened);
    EXPECT_EQ(live_call_state_count(), 3);
    EXPECT_EQ((*entity_handle(reopened, flow))->defined, 1); // the compiled equation was accepted

    // Continue as a resumed run does: the order built again, the clock at the saved step.
    set_simulation_model(reopened);
    ASSERT_TRUE(build_run_order(true));
    g_run_clock.sim_time = saved_time;
    run_state().step_count = 8;
    g_run_clock.run_phase = kPhaseStepping;
    run_state().state = kRunRunning;
    while (step_model()) {
    }
    EXPECT_EQ(value(stock), end_stock);
    EXPECT_EQ(value(flow), end_flow);
}

} // namespace
