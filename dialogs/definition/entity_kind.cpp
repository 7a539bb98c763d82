/*
 * Changes a variable's kind letter together with its status, flags, default constant, diagram
 * object and device link. The order matters: work that needs the old kind comes first, the letter
 * is written once the range tests are done, and only then are the object and the device link
 * updated. Status goes through set_entity_status_flag, and a later step may withdraw a defined
 * flag that an earlier one gave.
 */
#include "dialogs/definition/entity_kind.h"

#include "diagram/containers/containers.h"
#include "diagram/objects/object_lifecycle.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/graphical/gf_table.h"
#include "engine/compiler/compiler.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <string>

namespace {

// The test for 0 is needed because strchr would find the string's terminator and report a match.
bool one_of(UInt8 kind, const char *kinds) { return kind && std::strchr(kinds, kind) != nullptr; }

// The flag bits that survive a change from `old_kind` to `kind`.
SInt16 keep_mask(UInt8 old_kind, UInt8 kind)
{
    // These bits survive any change; the others depend on the kinds. The flow option, for example,
    // is kept from 'f' to 'o' or 'x' but dropped from 'o' to 'f'.
    SInt16 mask = SInt16(kFlagControllerLink | kFlagCycleTimeStats | kFlagRestamp);
    if ((one_of(old_kind, "oufx") && one_of(kind, "ou")) || (one_of(old_kind, "fx") && one_of(kind, "fx")))
        mask |= kFlagFlowOption;
    if (one_of(kind, "my"))
        mask |= kFlagOptionEntityA;
    if (kind == 'k')
        mask |= kFlagLeakFromCurrent;
    return mask;
}

} // namespace

bool kind_can_be_driven(UInt8 kind, bool constant_equation)
{
    if (one_of(kind, "ASrmkouy"))
        return false;
    // Kinds 'q' and 'l' can be driven only while their equation is a constant.
    return !(one_of(kind, "ql") && !constant_equation);
}

void change_entity_kind(SInt16 entity, UInt8 kind)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !kind || (**e).kind == kind)
        return;
    const UInt8 old_kind = (**e).kind;
    // On leaving 'o' or 'u', the stored equation text is compiled again and the result becomes the
    // status.
    if (one_of(old_kind, "ou")) {
        SInt16 status = compile_equation(entity_equation_text(entity).c_str(), entity, nullptr, -1);
        set_entity_status_flag(entity, status);
    }
    // An 'o' or 'u' starts out defined. Connected inputs withdraw that, unless the first in the
    // collected order is the entity it converts by and is no array member.
    if (one_of(kind, "ou")) {
        set_entity_status_flag(entity, 1);
        dispose_gf_table(entity);
        Handle inputs = nullptr;
        SInt16 count = 0;
        collect_entity_inputs(entity, &inputs, &count);
        if (inputs && count > 0) {
            SInt16 first = reinterpret_cast<SInt16 *>(*inputs)[0];
            e = entity_at(entity);
            bool converts_by_first = (**e).conversion_mode == kConversionEntity && (**e).conversion_value == first &&
                                     !is_array_member(first);
            if (!converts_by_first)
                set_entity_status_flag(entity, 0);
        }
        if (inputs)
            DisposeHandle(inputs);
    }
    // The surviving bits are joined with the new kind's defaults, so a default bit is set even if
    // the mask removed it.
    e = entity_at(entity);
    (**e).flags = SInt16(((**e).flags & keep_mask(old_kind, kind)) | default_entity_flags(kind));
    if (kind == 'q') {
        for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
            Entity_Handle target = entity_at(flow_effective_target(out_link_at(entity, i)));
            if (target && (**target).kind == 'l')
                (**target).flags |= kFlagBudgetPerTime;
        }
    }
    // An undefined 'm' or 'y' takes its constant from the stock it leaves: transit time for 'm',
    // inflow limit for 'y'. This must precede the range tests below, which then check the new
    // constant too.
    if (one_of(kind, "my") && !(**entity_at(entity)).defined) {
        Entity_Handle source = entity_at(count_in_links(entity) > 0 ? first_in_link(entity) : kNoIndex);
        if (source)
            set_entity_constant_equation(entity, (**source).stock_params[kind == 'm' ? kParamTransitTime : kParamInflowLimit]);
    }
    if (entity_equation_constant(entity)) {
        e = entity_at(entity);
        double value = entity_constant_equation_value(entity);
        Run_Specs *specs = current_run_specs();
        // Both ends of the range are allowed: 0 and 1 stay defined, 1.2 does not.
        if (kind == 'k' && (value < 0 || value > 1))
            set_entity_status_flag(entity, 0);
        // A constant shorter than one time step is refused: with dt 0.25, a value of 0.1 clears
        // the status and 0.25 keeps it.
        if (one_of(kind, "my") && specs && value < specs->dt)
            set_entity_status_flag(entity, 0);
    }
    (**entity_at(entity)).kind = kind;
    SInt16 object = model_object_of(entity);
    if (object >= 0) {
        Simulation_Handle sim = current_simulation_model();
        // The object change needs the model layer's drawing current. It is popped only if the push
        // took place, which keeps the stack balanced.
        bool pushed = push_drawing_model(model_layer_drawing((**sim).model));
        apply_object_kind_change(object, kind, old_kind);
        if (pushed)
            pop_drawing_model();
    }
    // Tested after the new kind and status are in place. The link is dropped first, then an alert
    // names the variable.
    if (hook_entity_linked_in_play(entity) && !kind_can_be_driven(kind, entity_equation_constant(entity))) {
        hook_drop_entity_controller_link(entity);
        char name[256] = "";
        svc_entity_display_name(entity, name, sizeof name);
        show_message_alert(kStopAlert, message_text(kDiagramMessages, kDeviceLinkDroppedItem, name).c_str());
    }
}

void mark_l_stock_inputs(SInt16 entity, bool on)
{
    if (!entity_index_valid(entity))
        return;
    // Goes by the effective target of each outflow; targets of other kinds keep their flags.
    for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
        Entity_Handle target = entity_at(flow_effective_target(out_link_at(entity, i)));
        if (!target || (**target).kind != 'l')
            continue;
        if (on)
            (**target).flags |= kFlagBudgetPerTime;
        else
            (**target).flags &= SInt16(~kFlagBudgetPerTime);
    }
}
