/*
 * Tracks nested definition dialogs as slots in a vector, with g_top as the index of the front one
 * and -1 when none is open. Each begin_definition_dialog pushes a slot and must be matched by one
 * cancel_definition_dialog or end_definition_dialog, which pops it. The kind-changed flag and the
 * letter buffer are single values shared by all depths, so opening a nested dialog overwrites
 * both.
 */
#include "dialogs/definition/definition_stack.h"

#include "diagram/objects/definition_queries.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

std::vector<Definition_Slot> g_slots(3);
SInt32 g_top = -1;
Definition_Slot g_scratch;
bool g_kind_changed = false;
char g_allowed[32];

// Clearing the handle and count after disposal lets this run again on the same slot, as happens
// when a popped slot is reused by the next begin.
void release_saved_inputs(Definition_Slot &slot)
{
    if (slot.saved_inputs)
        DisposeHandle(slot.saved_inputs);
    slot.saved_inputs = nullptr;
    slot.saved_input_count = 0;
}

void add_letter(char letter)
{
    std::size_t n = std::strlen(g_allowed);
    // Leaves room for the terminator: with 31 letters stored, 32 < 32 fails and the letter is
    // dropped.
    if (n + 1 < sizeof g_allowed) {
        g_allowed[n] = letter;
        g_allowed[n + 1] = '\0';
    }
}

// A flow that lies in the chain of its container, or an 'r' flow that fills from a container.
bool chain_flow(SInt16 entity)
{
    return in_flow_chain(entity, kChainSourceFlows) || r_flow_from_aggregate(entity);
}

} // namespace

Definition_Slot &top_definition_slot(SInt16 entity)
{
    if (g_top >= 0)
        return g_slots[std::size_t(g_top)];
    // Refreshed on every call, so anything a caller writes into the scratch kinds lasts only until
    // the next call without an open dialog.
    g_scratch.saved_kind = g_scratch.dialog_kind = entity_kind(entity) ? entity_kind(entity) : UInt8('?');
    return g_scratch;
}

bool definition_dialog_open() { return g_top >= 0; }
bool definition_kind_changed() { return g_kind_changed; }
SInt32 definition_stack_depth() { return g_top + 1; }

void reset_definition_stack()
{
    // The slots own their handles but have no destructor, so these must be released before assign
    // discards them.
    for (Definition_Slot &slot : g_slots)
        release_saved_inputs(slot);
    g_slots.assign(3, Definition_Slot{});
    g_top = -1;
    g_kind_changed = false;
    g_allowed[0] = '\0';
}

// Letters are added in a fixed order: an 'f' flow that may be a biflow and lies in a chain gives
// "fbr". A kind outside the stock, converter, 'b' and 'f' cases gets "r" in a chain and an empty
// text otherwise.
void allowed_kinds_text(SInt16 entity, const char **allowed)
{
    g_allowed[0] = '\0';
    UInt8 kind = entity_kind(entity);
    if (is_stock_kind(kind)) {
        for (char letter : {'s', 'q', 'l', 'z', 'A'})
            if (stock_kind_allowed(entity, UInt8(letter)))
                add_letter(letter);
    } else if (is_converter_kind(kind)) {
        for (char letter : {'c', 'p', 'j'})
            add_letter(letter);
    } else if (kind == 'b' || kind == 'f') {
        add_letter('f');
        if (flow_may_be_biflow(entity))
            add_letter('b');
        if (chain_flow(entity))
            add_letter('r');
    } else if (kind && chain_flow(entity)) {
        add_letter('r');
    }
    if (allowed)
        *allowed = g_allowed;
}

bool flow_may_be_biflow(SInt16 entity)
{
    UInt8 kind = entity_kind(entity);
    if (kind == 'b')
        return true;
    if (kind != 'f')
        return false;
    // The rules below are applied to the flow that governs this one; without such a flow, the
    // entity is judged by itself.
    SInt16 governing = resolve_container_flow(entity);
    if (governing < 0)
        governing = entity;
    if (entity_kind(governing) == 'r' && count_in_links(governing) > 0)
        return false;
    if (count_out_links(governing) > 0) {
        // Only the first outgoing link decides, and a target of any kind but 's' or 'A' rules the
        // biflow out.
        UInt8 target = entity_kind(first_out_link(governing));
        return target == 's' || target == 'A';
    }
    return !in_flow_chain(governing, kChainSinkFlows);
}

void begin_definition_dialog(SInt16 entity, const char **allowed, Handle *inputs, SInt16 *input_count)
{
    ++g_top;
    // A fourth nested dialog has g_top 3 with three slots, so the vector grows to 4. Growth can
    // move the slots, so a reference held from top_definition_slot must be fetched again after a
    // nested begin.
    if (std::size_t(g_top) >= g_slots.size())
        g_slots.resize(std::size_t(g_top) + 1);
    Definition_Slot &slot = g_slots[std::size_t(g_top)];
    release_saved_inputs(slot);
    g_kind_changed = false;
    UInt8 kind = entity_kind(entity);
    slot.saved_kind = kind ? kind : UInt8('?');
    // Until the dialog commits an equation it works under the entity's own kind.
    slot.dialog_kind = slot.saved_kind;
    allowed_kinds_text(entity, allowed);
    if (inputs && input_count) {
        if (is_flow_kind(kind) && chain_flow(entity))
            collect_flow_chain_inputs(entity, inputs, input_count);
        else if (!is_stock_kind(kind))
            collect_entity_inputs(entity, inputs, input_count);
    }
    Entity_Handle e = entity_at(entity);
    if (e && kind == 'r' && (**e).in_link_count > 0 && (**e).inputs && (**e).input_count > 0) {
        // HandToHand replaces the handle it is given with the duplicate, so it works on a local
        // variable and the entity keeps its own list. On failure the slot stays without a saved
        // list.
        Handle copy = (**e).inputs;
        if (HandToHand(&copy) == noErr) {
            slot.saved_inputs = copy;
            slot.saved_input_count = (**entity_at(entity)).input_count;
        }
    }
}

void mark_definition_kind_changed(SInt16 entity)
{
    g_kind_changed = true;
    UInt8 kind = entity_kind(entity);
    // Overwriting the saved kind is what makes a later Cancel write back the new kind instead of
    // the one found at opening.
    if (kind)
        top_definition_slot(entity).saved_kind = kind;
}

void cancel_definition_dialog(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (g_top >= 0) {
        Definition_Slot &slot = g_slots[std::size_t(g_top)];
        // '?' marks a slot opened without a valid entity kind and must not be written into an
        // entity.
        if (e && slot.saved_kind != '?')
            (**e).kind = slot.saved_kind;
        release_saved_inputs(slot);
        --g_top;
    }
    if (!e)
        return;
    // Asked after the slot is popped, so the stack no longer counts this dialog while the alert
    // shows. Declining leaves the links in place.
    if (shell_services().entity_has_dde_link(entity, 0) || shell_services().entity_has_dde_link(entity, 1)) {
        Str255 question;
        store_string(question, kBreakLinkList, kBreakLinkItem);
        if (show_message_alert(kGoOnAlert, question))
            shell_services().remove_entity_dde_links(entity);
    }
}

void end_definition_dialog()
{
    // Unlike Cancel, this leaves the entity's kind alone. The test keeps g_top from falling below
    // -1 when nothing is open.
    if (g_top >= 0) {
        release_saved_inputs(g_slots[std::size_t(g_top)]);
        --g_top;
    }
}
