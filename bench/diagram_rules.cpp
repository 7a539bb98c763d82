// The pipe tool's question on every mouse move: pipe_connection_allowed over the 10,000-object
// sample drawing, whose units are linked row by row into flow chains of 50 stocks (each unit's
// flow fills its stock and drains the stock before it). Asked for new pipes and for moved ends of
// existing flows, between stocks picked at random.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/containers/connection_rules.h"

#include <vector>

namespace {

struct Chains {
    std::vector<SInt16> stocks, flows;
};

Chains link_chains()
{
    Chains c;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const SInt16 e = entity_index_of_object(i);
        if (entity_kind(e) == 's')
            c.stocks.push_back(e);
        else if (entity_kind(e) == 'f')
            c.flows.push_back(e);
    }
    const size_t units = std::min(c.stocks.size(), c.flows.size());
    for (size_t u = 0; u < units; ++u) {
        add_out_link(c.flows[u], c.stocks[u]);
        add_in_link(c.stocks[u], c.flows[u]);
        if (u % 50 != 0) { // the flow drains the stock before it in its row
            add_in_link(c.flows[u], c.stocks[u - 1]);
            add_out_link(c.stocks[u - 1], c.flows[u]);
        }
    }
    return c;
}

void ask_pipe_connection(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    const Chains c = link_chains();
    UInt32 seed = 7;
    auto pick = [&seed](size_t n) {
        seed = seed * 1103515245u + 12345u;
        return size_t((seed >> 8) % UInt32(n));
    };
    const bool moving = state.range(0) != 0;
    for (auto _ : state) {
        const SInt16 source = c.stocks[pick(c.stocks.size())], sink = c.stocks[pick(c.stocks.size())];
        const SInt16 flow = moving ? c.flows[pick(c.flows.size())] : SInt16(-1);
        benchmark::DoNotOptimize(pipe_connection_allowed(source, flow, sink, moving, 0));
    }
    state.counters["objects"] = s.objects;
    dispose_sample_drawing(s);
}
BENCHMARK(ask_pipe_connection)->Arg(0)->Arg(1)->ArgNames({"moving"})->Unit(benchmark::kMicrosecond);

} // namespace
