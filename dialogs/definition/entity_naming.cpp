/*
 * Makes names for variables, applies them through their diagram objects, and repairs flows whose
 * inputs have changed. The repairs compare two lists: the inputs stored with the entity, which its
 * equation reads, and those the diagram still gives it. An input found only in the stored list is
 * stale, and is renamed or unlinked. Further routines format names with subscripts, rewrite names
 * in dependents, test which stocks suit a container's network, and pass units on.
 */
#include "dialogs/definition/entity_naming.h"

#include "diagram/objects/definition_queries.h"
#include "diagram/editing/entity_names.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr SInt32 kNameSearchLimit = 100000; // numbers tried after a derived name is taken
constexpr char kEllipsis = char(0xC9);      // Mac Roman horizontal ellipsis

// The whole name with its line breaks as '_': names derived from it and the names rewritten in
// equations must be the stored ones, never the shortened name that messages show.
std::string display_name(SInt16 entity)
{
    char name[256] = "";
    plain_entity_display_name(entity, name, sizeof name);
    return name;
}

// Takes over the handle, copies it and disposes it, so callers own nothing but the vector.
std::vector<SInt16> collected_inputs(SInt16 entity)
{
    Handle inputs = nullptr;
    SInt16 count = 0;
    collect_entity_inputs(entity, &inputs, &count);
    std::vector<SInt16> list;
    if (inputs) {
        const SInt16 *items = reinterpret_cast<const SInt16 *>(*inputs);
        list.assign(items, items + count);
        DisposeHandle(inputs);
    }
    return list;
}

bool contains(const std::vector<SInt16> &list, SInt16 entity)
{
    for (SInt16 e : list)
        if (e == entity)
            return true;
    return false;
}

// What a flow still reads: its connected inputs and, for an 'r' flow with a source, the network
// its sum is built from (the outflows its equation names are chosen there, not connected).
std::vector<SInt16> kept_inputs(SInt16 flow)
{
    std::vector<SInt16> list = collected_inputs(flow);
    // An input can end up in the list twice, which does no harm because the result is only
    // searched.
    if (entity_kind(flow) == 'r' && count_in_links(flow) > 0) {
        Handle chain = nullptr;
        SInt16 count = 0;
        collect_flow_chain_inputs(flow, &chain, &count);
        if (chain) {
            const SInt16 *items = reinterpret_cast<const SInt16 *>(*chain);
            list.insert(list.end(), items, items + count);
            DisposeHandle(chain);
        }
    }
    return list;
}

SInt16 text_width(const std::string &text)
{
    // Measures at most the first 255 bytes; longer text is taken to be as wide as those.
    return TextWidth(text.data(), 0, SInt16(text.size() > 255 ? 255 : text.size()));
}

// Shortens the text until it fits, ending it with the ellipsis; empty when not even that fits.
std::string fit_to_width(std::string text, SInt16 width)
{
    // A negative width means no limit.
    if (width < 0 || text_width(text) <= width)
        return text;
    while (!text.empty()) {
        text.pop_back();
        if (text_width(text + kEllipsis) <= width)
            return text + kEllipsis;
    }
    return text_width(std::string(1, kEllipsis)) <= width ? std::string(1, kEllipsis) : std::string();
}

} // namespace

// Returns `wanted` in its validated form, or the first numbered variant that is free. An empty
// string means that no number worked, and rename_entity_object then leaves the old name in place.
std::string unique_derived_name(const std::string &wanted, SInt16 entity)
{
    // Validation gets a writable buffer and may change the text, so the result is read from the
    // buffer and not from `wanted`.
    std::vector<char> buffer(wanted.begin(), wanted.end());
    buffer.push_back('\0');
    if (validate_entity_name(buffer.data(), entity))
        return buffer.data();
    std::string base = buffer.data(); // normalised
    SInt32 number = 2;
    std::size_t underscore = base.find_last_of('_');
    // A number already at the end is counted on, not extended: a taken "Flow_7" goes on with
    // "Flow_8", while "Flow" starts at "Flow_2". The size test admits at most eight digits, so the
    // value fits an SInt32.
    if (underscore != std::string::npos && underscore + 1 < base.size() &&
        base.find_first_not_of("0123456789", underscore + 1) == std::string::npos && base.size() - underscore <= 9) {
        number = SInt32(std::strtol(base.c_str() + underscore + 1, nullptr, 10)) + 1;
        base.erase(underscore);
    }
    for (SInt32 tries = 0; tries < kNameSearchLimit; ++tries, ++number) {
        std::string suffix = "_" + std::to_string(number);
        // Every try starts from the full base and cuts only what its suffix needs, so a name at
        // the length limit loses more letters as the number grows.
        std::string candidate = base;
        if (candidate.size() + suffix.size() > std::size_t(kMaxNameLength))
            candidate.resize(std::size_t(kMaxNameLength) - suffix.size());
        candidate += suffix;
        buffer.assign(candidate.begin(), candidate.end());
        buffer.push_back('\0');
        if (validate_entity_name(buffer.data(), entity))
            return buffer.data();
    }
    return std::string();
}

std::string next_default_name()
{
    Run_Specs *specs = current_run_specs();
    // The counter lives in the run specs and is raised before use, so each call gives a new
    // number. Without run specs the number is 1.
    SInt32 n = specs ? ++specs->default_name_counter : 1;
    Str255 format;
    store_string(format, kModelMessages, kDefaultNameItem);
    std::string text(reinterpret_cast<const char *>(format + 1), format[0]);
    char name[300];
    // The resource text is never used as a format itself. Its "%d" is replaced by hand, so
    // "Noname_%d" with 3 gives "Noname_3"; a text without "%d" gets the number at its end.
    std::size_t at = text.find("%d");
    if (at == std::string::npos)
        std::snprintf(name, sizeof name, "%s%ld", text.c_str(), long(n));
    else
        std::snprintf(name, sizeof name, "%s%ld%s", text.substr(0, at).c_str(), long(n), text.substr(at + 2).c_str());
    return name;
}

void rename_entity_object(SInt16 entity, const std::string &name)
{
    if (name.empty() || !entity_index_valid(entity))
        return;
    Model_Layer_Made_Current layer;
    SInt16 object = entity_diagram_object(entity);
    if (object < 0)
        return;
    // Invalidated before and after the change, since the old and the new name can cover different
    // areas.
    svc_inval_object(object);
    rename_entity(object, name.c_str());
    svc_inval_object(object);
}

void name_flow_after_input(SInt16 flow)
{
    std::vector<SInt16> inputs = entity_input_list(flow);
    if (!is_flow_kind(entity_kind(flow)) || inputs.empty() || !entity_index_valid(inputs[0]))
        return;
    // The flow is named after its first stored input with an apostrophe: for an input "Tank" it
    // asks for "Tank'".
    rename_entity_object(flow, unique_derived_name(display_name(inputs[0]) + "'", flow));
}

void rename_stale_inputs(SInt16 flow)
{
    Entity_Handle f = entity_at(flow);
    if (!f || !(**f).defined)
        return;
    std::vector<SInt16> inputs = entity_input_list(flow);
    std::vector<SInt16> connected = kept_inputs(flow);
    std::string base = display_name(flow);
    // The number of apostrophes follows the position in the stored list, not the count of stale
    // inputs. If only the third input of "Drain" is stale, it asks for "Drain'''".
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SInt16 input = inputs[i];
        if (!entity_index_valid(input) || contains(connected, input))
            continue;
        rename_entity_object(input, unique_derived_name(base + std::string(i + 1, '\''), input));
    }
}

// Looks at connected inputs only, while cut_loose_from below also accepts members of the network
// an 'r' flow sums.
bool not_an_input_of(SInt16 entity, SInt16 candidate) { return !contains(collected_inputs(entity), candidate); }

bool cut_loose_from(SInt16 flow, SInt16 input) { return !contains(kept_inputs(flow), input); }

// First means first in the collector's group order, so a flow is returned only if no input of the
// kinds grouped before flows is connected.
SInt16 first_input_of(SInt16 entity)
{
    std::vector<SInt16> inputs = collected_inputs(entity);
    return inputs.empty() ? kNoIndex : inputs[0];
}

void detach_r_flow_from_entity(SInt16 flow)
{
    // An 'r' flow with an in-link still has a source to sum, so it is left alone.
    if (entity_kind(flow) != 'r' || count_in_links(flow) > 0)
        return;
    std::vector<SInt16> inputs = entity_input_list(flow);
    if (inputs.empty())
        return;
    // Only the first stored input is unlinked, and it is the flow itself that gets a default name,
    // unlike in detach_stale_inputs, which renames the inputs.
    link_entity_input(flow, inputs[0], false);
    rename_entity_object(flow, next_default_name());
}

void detach_stale_inputs(SInt16 flow)
{
    if (!entity_index_valid(flow))
        return;
    std::vector<SInt16> inputs = entity_input_list(flow);
    std::vector<SInt16> connected = kept_inputs(flow);
    // Walks a copy from the back; the test `i-- > 0` ends correctly at index 0 although the index
    // is unsigned. With two stale inputs, the later one gets the lower default number.
    for (std::size_t i = inputs.size(); i-- > 0;) {
        SInt16 input = inputs[i];
        if (contains(connected, input))
            continue;
        link_entity_input(flow, input, false);
        rename_entity_object(input, next_default_name());
    }
}

void detach_and_rename_entity(SInt16 owner, SInt16 entity)
{
    if (!entity_index_valid(owner) || !entity_index_valid(entity))
        return;
    link_entity_input(owner, entity, false);
    rename_entity_object(entity, next_default_name());
}

// `out` must have room for 256 bytes. Mode 0 gives the name fitted to the width, mode 1 adds the
// subscript list and mode 2 adds asterisks. Any other case, including mode 2 with a dimension
// count other than 1 or 2, gives the full name whatever the width.
void entity_display_name_with_elements(SInt16 entity, SInt16 mode, Subscript_List list, SInt16 width, char *out)
{
    if (!out)
        return;
    out[0] = '\0';
    if (!entity_index_valid(entity))
        return;
    std::string name = display_name(entity);
    std::string text;
    SInt16 dimensions = dimension_count(list);
    if (mode == 1) {
        // The width is split evenly between the name and each dimension: 120 with two dimensions
        // gives shares of 40.
        SInt16 share = width < 0 ? SInt16(-1) : SInt16(width / (dimensions + 1));
        char sets[256] = "";
        format_subscript_list(sets, sizeof sets, list, share < 0 ? SInt16(0) : share);
        text = fit_to_width(name, share) + sets;
    } else if (mode == 2 && (dimensions == 1 || dimensions == 2)) {
        std::string suffix = dimensions == 1 ? "[*]" : "[*,*]";
        // The suffix is never shortened: with a width of 100 and a suffix 20 wide, the name gets
        // 80. The room stops at 0, because a negative value would mean no limit.
        SInt16 room = width < 0 ? SInt16(-1) : SInt16(std::max(0, width - text_width(suffix)));
        text = fit_to_width(name, room) + suffix;
    } else {
        text = mode == 0 ? fit_to_width(name, width) : name;
    }
    if (text.size() > 255)
        text.resize(255);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

void rename_in_dependents(SInt16 entity, Subscript_List list)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    char name[256];
    entity_display_name_with_elements(entity, 1, list, -1, name);
    std::string old_name = display_name(entity);
    std::vector<SInt16> dependents;
    // Dependents are copied first, so the loop does not read the record's list while equations and
    // statuses are being changed.
    if ((**e).dependents && (**e).dependent_count > 0) {
        const SInt16 *items = reinterpret_cast<const SInt16 *>(*(**e).dependents);
        dependents.assign(items, items + (**e).dependent_count);
    }
    for (SInt16 d : dependents) {
        if (!entity_index_valid(d))
            continue;
        rewrite_equation_name(d, old_name.c_str(), name);
        // The rewritten equation counts as not defined from here on, which also updates what
        // follows from the status.
        set_entity_status_flag(d, 0);
    }
}

void entity_became_arrayed(SInt16 entity, Subscript_List list)
{
    if (!entity_index_valid(entity))
        return;
    set_array_single_gf(entity, true);
    if (deletion_services().detach_entity_links)
        deletion_services().detach_entity_links(entity);
    hook_drop_entity_controller_link(entity);
    // Comes last, once the links and any controller link are dropped, and leaves each valid
    // dependent undefined.
    rename_in_dependents(entity, list);
}

// Tells whether a stock may be part of a container's summed network. Entities that are no stocks,
// or are outside a container, pass, as do stocks without an inflow from a cloud.
bool stock_inflow_rule(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !is_stock_kind((**e).kind) || entity_not_in_container(entity))
        return true;
    bool cloud_inflow = false;
    // An inflow that has no in-link of its own comes from no stock, which makes it a cloud inflow.
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i)
        if (count_in_links(in_link_at(entity, i)) == 0)
            cloud_inflow = true;
    if (!cloud_inflow)
        return true;
    e = entity_at(entity);
    if ((**e).kind == 'z')
        return false;
    // An 'l' with a cloud inflow passes only if capacity and inflow limit are both infinite and
    // its primary outflow lacks the option flag. A finite capacity of 50 is enough to fail it.
    if ((**e).kind == 'l') {
        if (!std::isinf((**e).stock_params[kParamCapacity]) || !std::isinf((**e).stock_params[kParamInflowLimit]))
            return false;
        Entity_Handle primary = entity_at(primary_out_link(entity));
        if (primary && ((**primary).flags & kFlagOptionEntityA))
            return false;
    }
    return true;
}

// One failing member rejects the whole list; an empty list passes, and invalid indexes are
// skipped.
bool all_entities_pass_inflow_rule(const LIST *entities)
{
    for (SInt32 p = list_first(entities); p != list_end(entities); p = list_next(p, entities)) {
        SInt16 entity = list_index_at(entities, p);
        if (!entity_index_valid(entity))
            continue;
        // A 'b' with no outflow fails here, before the inflow rule is asked.
        if (entity_kind(entity) == 'b' && count_out_links(entity) == 0)
            return false;
        if (!stock_inflow_rule(entity))
            return false;
    }
    return true;
}

// Stores the same handle in the elements, not a copy, so the unit record must outlive them all. An
// entity that is neither arrayed nor an element is left alone.
void share_units_with_elements(SInt16 entity, Handle units)
{
    SInt16 arrayed = is_arrayed_entity(entity) ? entity : array_owner_of_member(entity);
    if (arrayed < 0)
        return;
    if (arrayed != entity)
        (**entity_at(entity)).units = units;
    // The visitor is a plain static function and cannot capture, so the handle reaches it through
    // the data pointer.
    struct Share {
        static bool visit(SInt16 element, void *data)
        {
            if (Entity_Handle e = entity_at(element))
                (**e).units = static_cast<Handle>(data);
            return true;
        }
    };
    for_each_array_element(arrayed, Share::visit, units);
}

// Divides the stock's unit by the model's time unit, so litres with a time unit of days become
// litres per day. Null comes back for null units or when a step yields no record.
Handle flow_units_from_stock_units(Handle units)
{
    if (!units)
        return nullptr;
    // The division works on a copy, which leaves the stock's own unit record unchanged.
    Unit_Handle copy = copy_unit_record(Unit_Handle(units));
    if (!copy)
        return nullptr;
    Unit_Handle flow = divide_units(copy, time_unit());
    if (!flow)
        return nullptr;
    // If an equal unit is already known, it is returned and the new record freed, so variables
    // with the same unit share one record.
    if (Unit_Handle known = find_unit(flow)) {
        free_unit_record(flow);
        return Handle(known);
    }
    return Handle(intern_unit(flow)); // the registry owns it, as every unit a variable names
}
