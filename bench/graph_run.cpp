// A run of 32,767 time points (0 to 32,766 by DT 1, Euler) of a model of N stocks (10, and 1,000
// for a model of some size), each filled by a constant flow, with every variable keeping its run
// history, and 5 graph pads of one time page of 10 curves each (the first 10 stocks) that show no
// window. The pages are prepared for the run as
// run control prepares them, get their first point after the initial values and their newest
// point after every step (update_graphs_for_step). Reported: seconds of the whole run (stepping
// and graph updates), seconds inside update_graphs_for_step, and the share of the run spent
// there (target under 10 %).
#include <benchmark/benchmark.h>

#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/graph_update.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/run_referrers.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kCurves = 10;
constexpr int kPads = 5;
constexpr double kStop = 32766;

SInt16 make_entity(UInt8 kind, const std::vector<token_type> &words, const std::vector<SInt16> &inputs)
{
    const SInt16 e = create_entity(kind, true);
    Entity_Handle h = entity_at(e);
    Handle t = NewHandle(Size(words.size() * sizeof(token_type)));
    std::memcpy(*t, words.data(), words.size() * sizeof(token_type));
    if ((*h)->tokens)
        DisposeHandle((*h)->tokens);
    (*h)->tokens = t;
    (*h)->token_count = SInt16(words.size());
    Handle in = NewHandle(Size(inputs.size() * 2 + 2));
    if (!inputs.empty())
        std::memcpy(*in, inputs.data(), inputs.size() * 2);
    h = entity_at(e);
    if ((*h)->inputs)
        DisposeHandle((*h)->inputs);
    (*h)->inputs = in;
    (*h)->input_count = SInt16(inputs.size());
    (*h)->defined = 1;
    return e;
}

std::vector<token_type> constant(double v)
{
    std::vector<token_type> w{token_type{kTokenRealConstant, 0}, token_type{0, 0}, token_type{0, 0}};
    store_token_double(&w[1], v);
    return w;
}

// A pad without a window holding one time page with a curve of each stock.
void hidden_graph_pad(Handle list, const std::vector<SInt16> &stocks)
{
    Handle pad = new_pad_record(Size(sizeof(Pad)));
    pad_of(pad).kind = kGraphPad;
    pad_of(pad).pad_list = list;
    pad_of(pad).own_window = pad_of(pad).showing_window = kNoPadWindow;
    pad_of(pad).rect = Rect{0, 0, 282, 492};
    pad_of(pad).pages = list_create(nullptr, 1, 4, kElementHandle);
    Handle page = new_pad_record(Size(sizeof(Graph_Type)));
    init_graph(graph_of(page), pad);
    Graph_Type &g = graph_of(page);
    g.curves = NewHandleClear(Size(stocks.size() * sizeof(Curve_Type)));
    g.curve_count = SInt16(stocks.size());
    for (size_t i = 0; i < stocks.size(); ++i) {
        Curve_Type &c = graph_curve(graph_of(page), SInt16(i));
        init_curve(c);
        curve_variable(c) = make_ref(current_simulation_model(), stocks[i]);
        curve_colour(c) = SInt16(i + 1);
    }
    list_insert(&page, list_end(pad_of(pad).pages), pad_of(pad).pages);
    pad_of(pad).page_position = list_first(pad_of(pad).pages);
    list_reserve(&reinterpret_cast<Pad_List *>(*list)->pads);
    LIST *pads = pad_list_pads(list);
    list_insert(&pad, list_end(pads), pads);
}

void BM_GraphRun(benchmark::State &state)
{
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    init_evaluator();
    install_run_referrers();
    New_Document parts;
    new_document("Graph run", &parts);
    make_new_document_current(parts);
    std::vector<SInt16> stocks;
    for (int i = 0; i < int(state.range(0)); ++i) {
        const SInt16 stock = make_entity('s', constant(0), {});
        const SInt16 flow = make_entity('f', constant(i + 1), {});
        add_in_link(stock, flow);
        add_out_link(flow, stock);
        stocks.push_back(stock);
    }
    stocks.resize(kCurves);
    Handle list = new_pad_list();
    (*parts.model)->pads = list;
    for (int p = 0; p < kPads; ++p)
        hidden_graph_pad(list, stocks);
    set_run_times(0, kStop, 1);
    current_run_specs()->run_flags |= kRunKeepHistory;

    double whole = 0, updates = 0;
    SInt32 points = 0;
    for (auto _ : state) {
        if (!build_run_order(true) || !prepare_run_histories()) {
            state.SkipWithError("the run could not start");
            break;
        }
        run_state().state = kRunRunning;
        const auto start = std::chrono::steady_clock::now();
        prepare_graphs_for_run(kPrepareRun);
        initialise_run();
        auto before = std::chrono::steady_clock::now();
        update_graphs_for_step();
        updates += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        while (step_model()) {
            before = std::chrono::steady_clock::now();
            update_graphs_for_step();
            updates += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        }
        whole += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        points = graph_point_count();
        finish_run_pass();
        run_state().state = kRunStopped;
        finish_graphs_after_run();
    }
    state.counters["run_s"] = whole / double(state.iterations());
    state.counters["graph_update_s"] = updates / double(state.iterations());
    state.counters["graph_share_pct"] = whole > 0 ? 100.0 * updates / whole : 0.0;
    state.counters["points"] = points;
    discard_run_plan();
    dispose_book(parts.book);
    g_run_clock = Run_Clock{};
    run_state() = Run_State{};
    set_string_lookup(nullptr);
}
BENCHMARK(BM_GraphRun)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
