/*
 * Writes the sum text of a flow network, moves a container stock's flows from one network to
 * another, and stores a time both in a stock and as the constant equation of its outflow. Network
 * work starts from one entity: a chain list is built around it, its members are copied out, and
 * the list is disposed of once at the end. Rebinding goes in a fixed order, outflows first, then
 * the previous network, then the new one, so a flow found in both networks ends in the state the
 * new one gives it.
 */
#include "dialogs/stock/stock_networks.h"

#include "diagram/objects/definition_queries.h"
#include "diagram/objects/object_links.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "engine/compiler/compiler.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"

#include <vector>

namespace {

// Copies the members out first, so the callers' loops can change kinds, connectors and equations
// without walking the list meanwhile. The list stays the caller's to dispose of.
std::vector<SInt16> chain_members(LIST *chain)
{
    std::vector<SInt16> members;
    for (SInt32 p = list_first(chain); p != list_end(chain); p = list_next(p, chain))
        members.push_back(flow_chain_member(chain, p));
    return members;
}

// The kind a flow from a cloud into its sink must have.
void take_cloud_kind(SInt16 flow)
{
    SInt16 sink = count_out_links(flow) > 0 ? first_out_link(flow) : kNoIndex;
    // The missing source is passed as kNoIndex, and so is a missing sink. An answer of '?' gives
    // no usable kind, and the flow becomes a plain 'f'.
    UInt8 kind = pipe_flow_kind(kNoIndex, flow, sink);
    change_entity_kind(flow, kind == '?' ? UInt8('f') : kind);
}

} // namespace

void undefine_circular_inflows(SInt16 entity)
{
    if (!entity_index_valid(entity))
        return;
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i) {
        SInt16 flow = in_link_at(entity, i);
        Entity_Handle f = entity_at(flow);
        if (f && (**f).defined && entity_on_circular_path(flow))
            set_entity_status_flag(flow, 0);
    }
}

void set_l_stock_outflow_constant(SInt16 entity, double value)
{
    Entity_Handle e = entity_at(entity);
    // A varying outflow stops both writes, so an equation the user typed is not overwritten by a
    // constant.
    if (!e || (**e).kind != 'l' || primary_outflow_varies(entity))
        return;
    (**e).stock_params[kParamTransitTime] = value;
    set_entity_constant_equation(primary_out_link(entity), value);
}

void set_z_stock_outflow_constant(SInt16 entity, double value)
{
    Entity_Handle e = entity_at(entity);
    // The same guard as for the conveyor, but on the first outflow. An oven without outflows still
    // gets the parameter.
    if (!e || (**e).kind != 'z' || first_outflow_varies(entity))
        return;
    (**e).stock_params[kParamInflowLimit] = value; // the oven's second time parameter
    set_entity_constant_equation(count_out_links(entity) > 0 ? first_out_link(entity) : kNoIndex, value);
}

void aggregate_equation_text(std::string &buffer, SInt16 entity, bool *too_large)
{
    buffer.clear();
    if (too_large)
        *too_large = false;
    LIST *network = flow_chain_list(entity, kChainAll);
    bool passes = network != nullptr;
    for (SInt16 e : chain_members(network)) {
        if (!entity_index_valid(e))
            continue;
        // The whole network is checked before a name is written, so one failing member leaves the
        // text empty and not half built.
        if ((entity_kind(e) == 'b' && count_out_links(e) == 0) || !stock_inflow_rule(e)) {
            passes = false;
            break;
        }
    }
    // An overflow is reported only for a network that passed; the text then still holds the names
    // that fitted.
    if (passes && !append_network_stock_names(buffer, network) && too_large)
        *too_large = true;
    list_dispose(network);
}

bool append_network_stock_names(std::string &buffer, const LIST *entities)
{
    // Names go straight behind what the buffer already holds, with no separator put in front.
    bool fitted = true;
    for (SInt32 p = list_first(entities); p != list_end(entities); p = list_next(p, entities)) {
        SInt16 e = list_index_at(entities, p);
        UInt8 kind = entity_kind(e);
        // Flows and arrayed stocks are passed over without counting as left out, so the result
        // stays true.
        if (!entity_index_valid(e) || !is_stock_kind(kind) || is_arrayed_entity(e))
            continue;
        char name[256] = ""; // the whole name: the sum must name each stock
        plain_entity_display_name(e, name, sizeof name);
        const std::string text = name;
        // Each name with its " + " and the text's terminator must fit the equation's room.
        if (buffer.size() + text.size() + 3 + 1 > kMaxDefinitionText) {
            // With 1990 characters used and room for 2000, a name of 6 still fits (1990 + 6 + 3 +
            // 1 = 2000) and one of 7 does not. The loop ends here and tries no shorter name
            // further on.
            fitted = false;
            break;
        }
        buffer += text;
        buffer += " + ";
    }
    // A sum never ends in " + ", which could not compile.
    if (buffer.size() >= 3 && buffer.compare(buffer.size() - 3, 3, " + ") == 0)
        buffer.resize(buffer.size() - 3);
    return fitted;
}

void rebind_aggregate_network(SInt16 stock, SInt16 previous, bool keep)
{
    if (!entity_index_valid(stock))
        return;
    std::vector<SInt16> stock_inputs = entity_input_list(stock);
    // The container's first input stands for the new network; without one there is nothing to bind
    // to.
    SInt16 first = stock_inputs.empty() ? kNoIndex : stock_inputs[0];
    if (!keep && (first < 0 || first != previous)) {
        for (SInt16 i = 0, n = count_out_links(stock); i < n; ++i) {
            SInt16 outflow = out_link_at(stock, i);
            // The inputs are a copy, so cutting a connector does not shift what k addresses.
            std::vector<SInt16> inputs = entity_input_list(outflow);
            for (std::size_t k = inputs.size(); k-- > 0;) {
                if (!not_an_input_of(outflow, inputs[k]))
                    continue;
                link_entity_input(outflow, inputs[k], false);
                rename_entity_object(inputs[k], next_default_name());
            }
            // Each outflow becomes undefined here, even when none of its inputs was cut.
            set_entity_status_flag(outflow, 0);
        }
    }
    if (previous >= 0) {
        LIST *flows = flow_chain_list(previous, kChainSourceFlows);
        for (SInt16 flow : chain_members(flows)) {
            if (!entity_index_valid(flow))
                continue;
            std::vector<SInt16> inputs = entity_input_list(flow);
            // Only the first input is cut, and it is the flow, not that input, that gets the fresh
            // name.
            if (!keep && entity_kind(flow) == 'r' && count_in_links(flow) == 0 && !inputs.empty()) {
                link_entity_input(flow, inputs[0], false);
                rename_entity_object(flow, next_default_name());
            }
            take_cloud_kind(flow);
            set_entity_status_flag(flow, 0);
        }
        list_dispose(flows);
    }
    if (first < 0)
        return;
    LIST *flows = flow_chain_list(first, kChainSourceFlows);
    for (SInt16 flow : chain_members(flows)) {
        if (!entity_index_valid(flow))
            continue;
        take_cloud_kind(flow);
        SInt16 status = 0;
        // A flow without connectors is compiled from the text it already has, and the result
        // becomes its status. Otherwise status stays 0.
        if (count_incoming_connectors(flow) < 1) {
            status = compile_equation(entity_equation_text(flow).c_str(), flow, nullptr, -1);
        } else {
            Str255 text;
            store_string(text, kDefinitionMessages, kChainFlowItem);
            show_message_alert(kNoteAlert, text);
        }
        set_entity_status_flag(flow, status);
        Entity_Handle f = entity_at(flow);
        // Naming waits until the status is set, because it depends on the defined flag just
        // written.
        if (f && (**f).defined)
            name_flow_after_input(flow);
    }
    list_dispose(flows);
}
