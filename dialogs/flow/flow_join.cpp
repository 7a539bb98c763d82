/*
 * Brings a flow into line with a stock newly attached to one of its ends, in steps that build on
 * each other. Rate and units are settled first, then the kind is worked out from what lies at both
 * ends, and only a change of kind leads to a compile, which reads the equation text as it stands
 * by then. Status flags are updated last, and nothing happens if either entity is absent.
 */
#include "dialogs/flow/flow_join.h"

#include "diagram/objects/object_links.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "engine/compiler/compiler.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"

namespace {

Model_Index ref_of(SInt16 entity) { return make_ref(current_simulation_model(), entity); }

} // namespace

void stock_joined_flow(SInt16 stock, SInt16 flow, bool at_sink, bool flow_defined)
{
    Entity_Handle s = entity_at(stock), f = entity_at(flow);
    if (!s || !f)
        return;
    const UInt8 stock_kind = (**s).kind;
    // A conveyor's or an oven's outflow runs at the stock's own rate while it is a constant.
    if (!at_sink && (stock_kind == 'l' || stock_kind == 'z') && entity_equation_constant(flow)) {
        const bool stock_single = is_arrayed_entity(stock) && ref_array_single_equation(ref_of(stock));
        const bool flow_single = is_arrayed_entity(flow) && ref_array_single_equation(ref_of(flow));
        // The rate is left alone when the stock has one equation for all elements but the flow
        // does not. Otherwise an 'l' stock gives stock_params[0] and a 'z' stock stock_params[1].
        if (!(stock_single && !flow_single))
            set_entity_constant_equation(flow, (**entity_at(stock)).stock_params[stock_kind == 'l' ? 0 : 1]);
    }
    // A defined flow whose end cloud the stock replaced keeps its units.
    if (!(flow_defined && at_sink)) {
        // Reached also by a defined flow when the stock became its source.
        Handle units = flow_units_from_stock_units((**entity_at(stock)).units);
        if (Entity_Handle e = entity_at(flow))
            (**e).units = units;
        share_units_with_elements(flow, units);
    }
    // The stock fills the end it took; the opposite end is read from the flow's links.
    const SInt16 source = at_sink ? first_in_link(flow) : stock;
    const SInt16 sink = at_sink ? stock : first_out_link(flow);
    const UInt8 wanted = pipe_flow_kind(source, flow, sink);
    const UInt8 kind = entity_kind(flow);
    // The values '?', 0 and 0xFF leave the kind as it is.
    if (wanted != '?' && wanted != 0 && wanted != 0xFF && wanted != kind) {
        if (kind == 'r') {
            // An 'r' flow is detached while it still has its old kind, and ends with status 0
            // instead of being compiled.
            detach_r_flow_from_entity(flow);
            change_entity_kind(flow, wanted);
            set_entity_status_flag(flow, 0);
        } else {
            change_entity_kind(flow, wanted);
            // A flow turned into 'o' or 'u' keeps its previous status, since its equation is not
            // compiled here.
            if (wanted != 'o' && wanted != 'u')
                set_entity_status_flag(flow, compile_equation(entity_equation_text(flow).c_str(), flow, nullptr, -1));
        }
    }
    // With at_sink the source is the flow's far end, so the queue need not be the stock just
    // joined.
    if (entity_kind(source) == 'q')
        mark_l_stock_inputs(source, true);
    if (entity_on_circular_path(stock))
        set_entity_status_flag(stock, 0);
}
