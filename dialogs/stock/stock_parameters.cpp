// The working values of the stock dialog's kinds.
#include "dialogs/stock/stock_parameters.h"

#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/item_access.h"
#include "engine/units/units.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/graphical/gf_table.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The flag bits that a store carries over; the others are rebuilt from the working values.
constexpr SInt16 kKeptFlags = SInt16(kFlagControllerLink | kFlagCycleTimeStats | kFlagRestamp);

// Falls back to 1.0 without run specs or with a DT of 0 or less, so callers can compare against a
// positive step.
double current_dt()
{
    const Run_Specs *specs = current_run_specs();
    return specs && specs->dt > 0 ? specs->dt : 1.0;
}

} // namespace

// `kind` may differ from the entity's own while the user tries another one. With from_entity false
// the flags and most numbers are defaults, but the transit time and the fill time are still read
// from the entity. An invalid entity gives the plain Stock_Values defaults.
Stock_Values load_stock_values(SInt16 entity, UInt8 kind, bool from_entity)
{
    Stock_Values v;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return v;
    const SInt16 flags = from_entity ? (**e).flags : default_entity_flags(kind);
    v.option16 = (flags & kFlagStockKind) != 0;
    // A stock that is not arrayed counts as having one equation.
    v.one_equation = !is_arrayed_entity(entity) || is_arrayed_single_equation(entity);
    const double *p = (**e).stock_params;
    switch (kind) {
    case 'l':
        // A varying outflow has no single time to show, so 1.0 stands in for it.
        v.time = primary_outflow_varies(entity) ? 1.0 : p[kParamTransitTime];
        if (from_entity) {
            v.third = p[kParamCapacity];
            v.second = p[kParamInflowLimit];
            v.queue_choice = p[kParamQueueFeed];
        } else {
            v.second = kInfinity;
            v.third = kInfinity;
            v.queue_choice = 0;
        }
        v.option15 = (flags & kFlagBudgetPerTime) != 0;
        break;
    case 's':
        v.non_negative = (flags & kFlagNonNegative) != 0;
        break;
    case 'z':
        // Only an infinite fill time is no limit; the run takes one below DT (0 too) as DT, and
        // so the dialog shows it.
        v.capacity = p[kParamRoom];
        v.unlimited = std::isinf(v.capacity) && v.capacity > 0;
        // The negated comparison also catches a NaN. With DT 0.25, a stored 0 or NaN shows as
        // 0.25, while 3 stays 3.
        if (v.unlimited)
            v.capacity = kInfinity;
        else if (!(v.capacity >= current_dt()))
            v.capacity = current_dt();
        if (from_entity) {
            v.time2 = first_outflow_varies(entity) ? 1.0 : p[kParamInflowLimit];
            v.third = p[kParamCapacity];
            // For the oven, a stored value equal to DT is read as choice 0; the conveyor takes its
            // value as stored.
            v.queue_choice = p[kParamQueueFeed] == current_dt() ? 0 : p[kParamQueueFeed];
        } else {
            v.time2 = 1.0;
            v.third = 1.0;
            v.queue_choice = 0;
        }
        break;
    default:
        break;
    }
    v.outflow_varies = stock_outflow_varies(entity, kind);
    return v;
}

// The equation test comes first and settles the matter for a stock that is not arrayed. The array
// test applies only to kinds 'l' and 'z' that have an outflow.
bool stock_outflow_varies(SInt16 entity, UInt8 kind)
{
    if (primary_outflow_varies(entity))
        return true;
    if (!is_arrayed_entity(entity) || (kind != 'l' && kind != 'z') || count_out_links(entity) == 0)
        return false;
    SInt16 outflow = first_out_link(entity);
    // The one-equation state is asked of the array's owner, not of a single member.
    if (is_array_member(outflow))
        outflow = array_owner_of_member(outflow);
    // When one side has one equation for the whole array and the other has one per element, the
    // outflow counts as varying, even if its equation is constant.
    return is_arrayed_single_equation(entity) != is_arrayed_single_equation(outflow);
}

bool check_number_or_inf(const char *text)
{
    if (!text)
        return false;
    const char *s = skip_blanks(text);
    size_t n = std::strlen(s);
    // Only spaces are trimmed at the end. The length must then be exactly 3, so a longer spelling
    // such as "infinity" is refused.
    while (n > 0 && s[n - 1] == ' ')
        --n;
    if (n != 3)
        return false;
    // The three characters are copied out so that trailing blanks do not reach the comparison: "
    // inf  " is tested as "inf".
    char word[4] = {s[0], s[1], s[2], 0};
    return is_infinity_text(word);
}

// Text that is no number gives 0 and anything after a number is ignored, so a caller that must
// refuse bad input has to check it first.
double parse_number_or_inf(const char *text)
{
    if (check_number_or_inf(text))
        return kInfinity;
    return std::strtod(skip_blanks(text), nullptr);
}

Field_Check check_stock_field(const std::string &text, bool allow_infinity, SInt16 empty_item, SInt16 bad_item)
{
    Field_Check c;
    // The infinity word is tried before the number check, and only where the field allows it;
    // elsewhere it is judged like other text.
    if (allow_infinity && check_number_or_inf(text.c_str())) {
        c.value = kInfinity;
        return c;
    }
    // A negative verdict picks the item for an empty field, 0 the one for a bad number, and a
    // positive one lets the text be converted. On a refusal value stays 0.
    const SInt16 verdict = check_number_text(text.c_str());
    if (verdict < 0)
        c.refusal = empty_item;
    else if (verdict == 0)
        c.refusal = bad_item;
    else
        c.value = std::strtod(skip_blanks(text.c_str()), nullptr);
    return c;
}

// The number is padded to 10 characters and the full stop belongs to the format: DT 0.25 gives "
// 0.250000." and DT 2 gives "      2.00.".
std::string below_dt_message(SInt16 item, double dt)
{
    char number[64];
    std::snprintf(number, sizeof number, dt >= 1 ? "%10.2f." : "%10.6f.", dt);
    return dialog_string(kDefinitionMessages, item) + number;
}

// What is written depends on the kind the entity has now, so a new kind must be set before this
// call. The flag word is gathered in a local and written once at the end; a kind without a case
// keeps only the carried-over bits.
void store_stock_values(SInt16 entity, const Stock_Values &v)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    SInt16 flags = SInt16((**e).flags & kKeptFlags);
    ref_set_array_single_equation(make_ref(current_simulation_model(), entity), v.one_equation);
    const UInt8 kind = (**e).kind;
    switch (kind) {
    case 's':
        if (v.non_negative)
            flags |= kFlagNonNegative;
        if (v.option16)
            flags |= kFlagStockKind;
        break;
    case 'q':
        if (v.option16)
            flags |= kFlagStockKind;
        // Each outflow of kind 'o' or 'u' is set to defined and loses its graphical table. It then
        // becomes undefined again if it has inputs and does not convert by the first of them.
        for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
            const SInt16 flow = out_link_at(entity, i);
            const UInt8 k = entity_kind(flow);
            if (k != 'o' && k != 'u')
                continue;
            set_entity_status_flag(flow, 1);
            dispose_gf_table(flow);
            Handle inputs = nullptr;
            SInt16 count = 0;
            collect_entity_inputs(flow, &inputs, &count);
            Entity_Handle f = entity_at(flow);
            if (!f || count <= 0 || !inputs) {
                if (inputs)
                    DisposeHandle(inputs);
                // A flow without inputs stays defined.
                continue;
            }
            // The index is read before the handle is disposed of, since the block is gone
            // afterwards.
            const SInt16 first = reinterpret_cast<const SInt16 *>(*inputs)[0];
            DisposeHandle(inputs);
            // conversion_value holds an entity index as a double, hence the cast. A first input
            // that is an array member does not count as a match.
            const bool keeps = (**f).conversion_mode == kConversionEntity && (**f).conversion_value == double(first) &&
                               !is_array_member(first);
            if (!keeps)
                set_entity_status_flag(flow, 0);
        }
        break;
    case 'l': {
        const SInt16 primary = primary_out_link(entity);
        const bool primary_varies = primary_outflow_varies(entity);
        // Both the working values and the outflow as it is now must say constant; otherwise the
        // transit time and the equation stay as they are.
        if (!v.outflow_varies && !primary_varies) {
            (**entity_at(entity)).stock_params[kParamTransitTime] = v.time;
            if (primary >= 0)
                set_entity_constant_equation(primary, v.time);
        }
        e = entity_at(entity);
        (**e).stock_params[kParamCapacity] = v.third;
        (**e).stock_params[kParamInflowLimit] = v.second;
        // The choice is stored only when a queue is the source upstream; without one the old value
        // remains.
        if (entity_kind(upstream_source_of_kind(entity, false)) == 'q')
            (**e).stock_params[kParamQueueFeed] = v.queue_choice;
        // With a second outflow, the no-leak value may not exceed the transit time: a stored 5
        // becomes 3 when the time is 3.
        if (!primary_varies && secondary_out_link(entity) >= 0 && (**e).value_slots[kSlotNoLeak] > v.time)
            (**e).value_slots[kSlotNoLeak] = v.time;
        if (v.option15)
            flags |= kFlagBudgetPerTime;
        if (v.option16)
            flags |= kFlagStockKind;
        break;
    }
    case 'z': {
        // No fill limit is stored as infinity, the one value that load_stock_values reads back as
        // unlimited.
        e = entity_at(entity);
        (**e).stock_params[kParamCapacity] = v.third;
        (**e).stock_params[kParamRoom] = v.unlimited ? kInfinity : v.capacity;
        if (entity_kind(upstream_source_of_kind(entity, false)) == 'q')
            (**e).stock_params[kParamQueueFeed] = v.queue_choice;
        const SInt16 first = first_out_link(entity);
        // The cook time follows the conveyor's rule, but for the first outflow, and is kept even
        // when there is none.
        if (!v.outflow_varies && !first_outflow_varies(entity)) {
            (**e).stock_params[kParamInflowLimit] = v.time2;
            if (first >= 0)
                set_entity_constant_equation(first, v.time2);
        }
        if (v.option16)
            flags |= kFlagStockKind;
        break;
    }
    default:
        break;
    }
    if (Entity_Handle h = entity_at(entity))
        (**h).flags = flags;
}

// --- Units through the flow network ---

namespace {

// What one walk carries: the two records it hands out, prepared once before it starts, and the old
// ones it displaces.
struct Units_Spread {
    Handle stock_units = nullptr;
    Handle flow_units = nullptr;
    std::set<Handle> replaced; // records of the variables' own that may be left without a user
};

// The old record is only noted, not freed, because another variable may still hold the same
// handle. The model is marked as changed only when the handle differs, but the elements get the
// units each time.
void give_units(SInt16 index, Handle units, Units_Spread *spread)
{
    Entity_Handle e = entity_at(index);
    if (!e)
        return;
    Handle old = (**e).units;
    if (old && old != units && !unit_is_owned(Unit_Handle(old)))
        spread->replaced.insert(old);
    if (old != units)
        svc_mark_changed();
    (**e).units = units;
    share_units_with_elements(index, units);
}

SInt16 spread_units_callback(SInt16 index, void *data)
{
    auto *spread = static_cast<Units_Spread *>(data);
    Entity_Handle e = entity_at(index);
    if (!e)
        return 1;
    if (is_stock_kind((**e).kind)) {
        give_units(index, spread->stock_units, spread);
        return 1;
    }
    give_units(index, spread->flow_units, spread);
    // A flow with a conversion takes the units and then answers 2, so the walk does not go beyond
    // it; 1 lets it go on.
    return (**entity_at(index)).conversion_mode != kConversionNone ? 2 : 1;
}

// A record shared by many variables belongs to the unit registry, which frees it.
Handle owned_units(Handle units)
{
    if (!units || unit_is_owned(Unit_Handle(units)))
        return units;
    return Handle(intern_unit(Unit_Handle(units)));
}

// The own records that no variable holds any more are freed.
void free_unused_units(const std::set<Handle> &replaced)
{
    if (replaced.empty())
        return;
    // Starts from all displaced records and strikes out each one an entity still holds. The scan
    // ends early once none is left.
    std::set<Handle> left = replaced;
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n && !left.empty(); ++i)
        if (Entity_Handle e = entity_at(SInt16(i)))
            left.erase((**e).units);
    for (Handle h : left)
        svc_dispose_units(h);
}

// Both records are put into registry ownership before the walk, since many variables will share
// them. The displaced records are added to the caller's set, so freeing can wait.
void spread_from(SInt16 stock, Handle units, bool clear_marks, std::set<Handle> *replaced)
{
    Units_Spread spread;
    spread.stock_units = owned_units(units);
    spread.flow_units = owned_units(flow_units_from_stock_units(spread.stock_units));
    walk_flow_network(stock, clear_marks, spread_units_callback, &spread);
    replaced->insert(spread.replaced.begin(), spread.replaced.end());
}

} // namespace

void spread_stock_units(SInt16 stock, Handle units)
{
    if (!entity_at(stock))
        return;
    std::set<Handle> replaced;
    spread_from(stock, units, true, &replaced);
    // If the stock held `units` as its own record, the walk may have replaced it by the
    // registry's. It is taken out of the set so that the caller's handle is not freed here.
    replaced.erase(units);
    free_unused_units(replaced);
}

void spread_stock_units_all()
{
    Simulation_Handle sim = current_simulation_model();
    if (!sim)
        return;
    std::set<Handle> replaced;
    bool first = true;
    for (SInt32 i = 0, n = entity_slot_count(sim); i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        // Array elements are skipped because they get their units through their owner.
        if (!e || !is_stock_kind((**e).kind) || (**e).array_kind == kArrayElement)
            continue;
        // Marks are cleared only for the first stock, so those left by one walk are still there
        // for the next.
        spread_from(SInt16(i), (**e).units, first, &replaced);
        first = false;
    }
    // Freeing waits for the last walk, since a record displaced early could still be the units of
    // a stock further on.
    free_unused_units(replaced);
}

// --- The outflow that carries the time ---

bool set_flow_constant_as_kind(SInt16 flow, UInt8 letter, double value)
{
    Entity_Handle f = entity_at(flow);
    if (!f)
        return false;
    SInt16 target = flow;
    // A single member stands for its whole array: the owner takes a copy of the member's
    // subscripts, if it has any, and is then changed in its place.
    if (is_array_member(flow)) {
        target = array_owner_of_member(flow);
        if (Subscript_List own = clone_subscript_list(ref_member_subscripts(make_ref(current_simulation_model(), flow))))
            replace_entity_subscript_list(target, own);
    }
    // The new kind is put on only while the constant is set, then taken off again, so that
    // change_entity_kind still finds the old kind and makes the change itself.
    const UInt8 old_kind = entity_kind(target);
    (**entity_at(target)).kind = letter;
    if (is_arrayed_entity(target))
        set_elements_kind(target, letter);
    // A varying equation is left alone, but the flow still gets the new kind.
    if (!entity_varies(target))
        set_entity_constant_equation(target, value);
    (**entity_at(target)).kind = old_kind;
    if (is_arrayed_entity(target))
        set_elements_kind(target, old_kind);
    change_entity_kind(target, letter);
    if (is_arrayed_entity(target)) {
        // The visitor is a static function, so the letter reaches it through the data pointer.
        struct Each {
            static bool visit(SInt16 element, void *data)
            {
                change_entity_kind(element, *static_cast<UInt8 *>(data));
                return true;
            }
        };
        for_each_array_element(target, Each::visit, &letter);
    }
    return true;
}

// Unlike set_l_stock_outflow_constant, this also turns the outflow into kind 'm'. Without an
// outflow only the stock's parameter changes.
void set_l_stock_outflow_value(SInt16 conveyor, double value)
{
    Entity_Handle e = entity_at(conveyor);
    if (!e || (**e).kind != 'l' || primary_outflow_varies(conveyor))
        return;
    (**e).stock_params[kParamTransitTime] = value;
    if (const SInt16 outflow = primary_out_link(conveyor); outflow >= 0)
        set_flow_constant_as_kind(outflow, 'm', value);
}

// The oven keeps its cook time in the slot that a conveyor uses for its inflow limit. Its first
// outflow becomes kind 'y'.
void set_z_stock_outflow_value(SInt16 oven, double value)
{
    Entity_Handle e = entity_at(oven);
    if (!e || (**e).kind != 'z' || first_outflow_varies(oven))
        return;
    (**e).stock_params[kParamInflowLimit] = value;
    if (const SInt16 outflow = first_out_link(oven); outflow >= 0)
        set_flow_constant_as_kind(outflow, 'y', value);
}

void update_stock_flow_units()
{
    Simulation_Handle sim = current_simulation_model();
    std::set<Handle> replaced;
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        // A stock without units is skipped, so it does not wipe the units its flows already have.
        if (!e || !is_stock_kind((**e).kind) || (**e).array_kind == kArrayElement || !(**e).units)
            continue;
        Handle flow_units = owned_units(flow_units_from_stock_units((**e).units));
        // A flow between two stocks is reached from both and keeps what the later slot gives: from
        // slot 2 to slot 5, the units derived from slot 5 stay.
        for (const bool inflows : {true, false}) {
            Entity_Handle s = entity_at(SInt16(i));
            const SInt16 count = inflows ? (**s).in_link_count : (**s).out_link_count;
            Handle links = inflows ? (**s).in_links : (**s).out_links;
            for (SInt16 k = 0; links && k < count; ++k) {
                const SInt16 flow = reinterpret_cast<const SInt16 *>(*links)[k];
                Entity_Handle f = entity_at(flow);
                // Flows with a unit conversion are left out, and a flow that already holds the
                // record is not touched, so the model is marked as changed only for a real
                // difference.
                if (f && is_flow_kind((**f).kind) && (**f).conversion_mode == kConversionNone &&
                    (**f).units != flow_units) {
                    if ((**f).units)
                        replaced.insert((**f).units);
                    (**f).units = flow_units;
                    share_units_with_elements(flow, flow_units);
                    svc_mark_changed();
                }
            }
        }
    }
    free_unused_units(replaced);
}
