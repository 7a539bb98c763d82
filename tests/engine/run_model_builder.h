// Building small run models in the store for the engine's tests: named entities, equations
// compiled with their allowed inputs, and pipes between stocks and flows.
#pragma once

#include "engine/compiler/compiler.h"
#include "store/model/entity.h"
#include "engine/run/history.h"
#include "store/model/links.h"
#include "toolbox/memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline SInt16 make_named_entity(UInt8 kind, const char *name)
{
    SInt16 e = create_entity(kind, true);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    return e;
}

// Compiles the equation with the allowed inputs and marks the entity defined; the compiler's
// answer (1 when accepted).
inline int define_equation(SInt16 e, const char *text, const std::vector<SInt16> &allowed)
{
    Handle h = NewHandle(Size(allowed.size()) * 2 + 2);
    if (!allowed.empty())
        std::memcpy(*h, allowed.data(), allowed.size() * 2);
    int result = compile_equation(text, e, h, long(allowed.size()));
    DisposeHandle(h);
    (*entity_at(e))->defined = 1;
    return result;
}

// Links a flow to its source and sink stocks (-1 for a cloud).
inline void connect_pipe(SInt16 source, SInt16 flow, SInt16 sink)
{
    if (source >= 0) {
        add_out_link(source, flow);
        add_in_link(flow, source);
    }
    if (sink >= 0) {
        add_in_link(sink, flow);
        add_out_link(flow, sink);
    }
}

// Two non-negative stocks and their flows using every construct the compact form compiles: the
// conditional (nested), the pure built-ins, TIME and DT, STEP, PULSE and RAMP, delays and
// smooths with their call states, seeded random draws and a graphical function. Answers the
// entities; a run of 0 to 20 by 0.25 exercises each.
inline std::vector<SInt16> build_every_compiled_construct()
{
    SInt16 P = make_named_entity('s', "P"), Q = make_named_entity('s', "Q");
    SInt16 in = make_named_entity('f', "in"), across = make_named_entity('f', "across");
    SInt16 out = make_named_entity('f', "out"), timed = make_named_entity('c', "timed");
    SInt16 math = make_named_entity('c', "math"), choice = make_named_entity('c', "choice");
    SInt16 lookup = make_named_entity('c', "lookup"), noise = make_named_entity('c', "noise");
    connect_pipe(-1, in, P);
    connect_pipe(P, across, Q);
    connect_pipe(Q, out, -1);
    for (SInt16 stock : {P, Q})
        (*entity_at(stock))->flags |= kFlagNonNegative;
    struct Definition {
        SInt16 entity;
        const char *text;
        std::vector<SInt16> inputs;
    };
    const Definition definitions[] = {
        {P, "50", {}},
        {Q, "10", {}},
        {timed, "TIME * DT + STEP(3, 2) + PULSE(5, 1, 3) + RAMP(0.5, 4)", {}},
        {math,
         "ABS(Q - 20) + EXP(-P / 100) + LN(P + 1) + LOG10(P + 2) + SQRT(ABS(Q)) + SIN(TIME) + COS(P) + "
         "INT(P / 3) + ROUND(Q / 7) + MOD(P, 7) + MIN(P, Q, 30) + MAX(P, Q) + ARCTAN(Q) + P ^ 0.5",
         {P, Q}},
        {choice, "IF P > 40 THEN (IF Q < 15 THEN 1 ELSE 2) ELSE MIN(P, 3) - 1", {P, Q}},
        {lookup, "P / 10", {P}},
        {noise, "NORMAL(0, 1, 7) + UNIFORM(0, 2, 11)", {}},
        {in, "SMOOTH(choice * 3, 2) + DELAY(Q * 0.1, 1.5) + lookup + noise * 0.1", {choice, Q, lookup, noise}},
        {across, "SMOOTH3(P * 0.2, 3) + SMOOTHN(timed * 0.1, 2, 2)", {P, timed}},
        {out, "IF TIME > 5 THEN Q * 0.3 ELSE math * 0.01", {Q, math}},
    };
    for (const Definition &d : definitions)
        if (define_equation(d.entity, d.text, d.inputs) != 1)
            return {};
    Entity_Handle h = entity_at(lookup);
    (*h)->gf_point_count = 4;
    (*h)->gf_x = NewHandle(32);
    (*h)->gf_y = NewHandle(32);
    const double xs[4] = {0, 2, 5, 10}, ys[4] = {4, 1, 3, 0};
    std::memcpy(*(*h)->gf_x, xs, 32);
    std::memcpy(*(*h)->gf_y, ys, 32);
    return {P, Q, in, across, out, timed, math, choice, lookup, noise};
}

// Every stored value and every final value of the entities' current run, as bits.
inline std::vector<std::uint64_t> run_bits(const std::vector<SInt16> &entities)
{
    std::vector<std::uint64_t> bits;
    for (SInt16 e : entities) {
        entity_struct *x = *entity_at(e);
        for (double v : {x->value, x->previous_value, x->stock_params[kParamRkRate], x->end_value}) {
            std::uint64_t b;
            std::memcpy(&b, &v, 8);
            bits.push_back(b);
        }
        // Through the handles the document file writes, and through the store's calls.
        if (!x->run_histories || x->history_index < 0)
            continue;
        const SInt16 slot = x->history_index;
        const SInt32 count = x->stored_point_count;
        for (bool rk : {false, true}) {
            Handle h = run_slot_handle(e, slot, rk);
            std::vector<double> copied(size_t(count) + 1);
            copy_run_values(e, slot, 0, count + 1, rk, copied.data());
            for (SInt32 i = 0; i < count; ++i) {
                std::uint64_t b = 0, c = 0, d = 0;
                if (h)
                    std::memcpy(&b, *h + i * 8, 8);
                const double stored = stored_run_value(e, slot, i, rk);
                std::memcpy(&c, &stored, 8);
                std::memcpy(&d, &copied[size_t(i)], 8);
                bits.push_back(b);
                bits.push_back(h ? c : 0);
                bits.push_back(h ? d : 0);
            }
        }
    }
    return bits;
}
