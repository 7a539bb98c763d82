// Building small run models in the store for the engine's tests: named entities, equations
// compiled with their allowed inputs, and pipes between stocks and flows.
#pragma once

#include "engine/compiler/compiler.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "toolbox/memory.h"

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
