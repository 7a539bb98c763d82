// A run of 32,767 time points (0 to 32,766 by DT 1, Euler) of a model of N stocks (10, and 1,000
// for a model of some size), each filled by a constant flow, with every variable keeping its run
// history, and 5 graph pads of one time page of 10 curves each (the first 10 stocks) that show no
// window. The run goes through the program's own run path, as a batch run takes it (run control's
// start, one idle step per step, the stop), which prepares the pages for the run, gives them their
// first point after the initial values and their newest point after every step
// (update_graphs_for_step). Each iteration runs the model once with the graph pages and once
// without them, in turn first. Reported (medians of the iterations): processor seconds of the run
// with and without the graphs, seconds inside update_graphs_for_step, the share of the run spent
// there (target under 10 %) and what a curve costs per step (target at most 15 ns), both timed
// inside the updates and as the difference of the two runs.
#include <benchmark/benchmark.h>

#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/graph_start.h"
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

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <time.h>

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

// Processor time of this thread: on a shared machine it leaves out the time other programs had.
double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double g_update_seconds = 0;
SInt32 g_updates = 0;
double g_run_wall_seconds = 0;

// Run control's graph update, timed.
void timed_graph_update()
{
    const auto before = std::chrono::steady_clock::now();
    update_graphs_for_step();
    g_update_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ++g_updates;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run to the end through run control, with the graph pages taking part or not; answers its
// processor seconds (negative when the run did not start).
double run_once(bool graphs)
{
    Pad_Services &services = pad_services();
    services.prepare_graphs_for_run = graphs ? prepare_graphs_for_run : nullptr;
    services.update_graphs_for_step = graphs ? timed_graph_update : nullptr;
    g_update_seconds = 0;
    g_updates = 0;
    const double start = thread_seconds();
    const auto wall = std::chrono::steady_clock::now();
    if (!start_headless_run("", ""))
        return -1;
    run_headless_to_end();
    const double seconds = thread_seconds() - start;
    g_run_wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    if (graphs)
        finish_graphs_after_run();
    return seconds;
}

void BM_GraphRun(benchmark::State &state)
{
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    init_evaluator();
    install_run_control_services();
    install_run_referrers();
    start_graphs();
    story_services().document_prefs = book_record_prefs;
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
    current_run_specs()->run_flags |= kRunKeepHistory | kRunNoAutoPause;

    std::vector<double> with, without, updates, per_curve, paired, shares, timed_shares;
    SInt32 points = 0;
    int turn = 0;
    for (auto _ : state) {
        double seconds[2] = {0, 0}; // without, with
        for (int k = 0; k < 2; ++k) {
            const bool graphs = (k + turn) % 2 == 1;
            seconds[graphs] = run_once(graphs);
            if (graphs) {
                points = graph_point_count();
                updates.push_back(g_update_seconds);
                timed_shares.push_back(g_run_wall_seconds > 0 ? 100 * g_update_seconds / g_run_wall_seconds : 0);
                per_curve.push_back(g_updates > 0 ? 1e9 * g_update_seconds / (double(g_updates) * kCurves * kPads) : 0);
            }
        }
        ++turn;
        if (seconds[0] < 0 || seconds[1] < 0) {
            state.SkipWithError("the run could not start");
            break;
        }
        without.push_back(seconds[0]);
        with.push_back(seconds[1]);
        paired.push_back(1e9 * (seconds[1] - seconds[0]) / (double(points) * kCurves * kPads));
        shares.push_back(seconds[1] > 0 ? 100 * (seconds[1] - seconds[0]) / seconds[1] : 0);
    }
    const double run = median(with);
    state.counters["run_s"] = run;
    state.counters["run_without_graphs_s"] = median(without);
    state.counters["graph_update_s"] = median(updates);
    state.counters["graph_share_pct"] = median(timed_shares);
    state.counters["paired_share_pct"] = median(shares);
    state.counters["ns_per_curve_step"] = median(per_curve);
    state.counters["paired_ns_per_curve_step"] = median(paired);
    state.counters["points"] = points;
    discard_run_plan();
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    dispose_book(parts.book);
    current_parts() = Current_Parts{};
    g_run_clock = Run_Clock{};
    run_state() = Run_State{};
    set_string_lookup(nullptr);
}
BENCHMARK(BM_GraphRun)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
