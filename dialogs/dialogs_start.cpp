/*
 * Connects the dialogs to the rest of the program by storing their routines in the hook tables of
 * the store, the compiler, the diagram and the link code, and then calls the install routines of
 * the single dialogs. Those layers reach dialog code through the tables, so this has to run before
 * a hook is needed. The assignments only store pointers; the lambdas do their work later, when a
 * hook is called.
 */
#include "dialogs/dialogs_start.h"

#include "diagram/containers/container_rules.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/objects/object_links.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_open.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/equation_view/equation_view.h"
#include "dialogs/find/find_dialog.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/flow/flow_join.h"
#include "dialogs/frame_pictures.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/listing/listing_start.h"
#include "dialogs/run_settings/sector_run_dialog.h"
#include "dialogs/run_settings/run_times_dialog.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "dialogs/prefs/global_prefs_dialog.h"
#include "dialogs/stock/stock_dialog.h"
#include "dialogs/verify/verify_dialog.h"
#include "dialogs/arrays_units/units_dialogs.h"
#include "engine/compiler/compiler_model.h"
#include "shell/links/client_links.h"
#include "shell/links/link_hooks.h"
#include "shell/program/event_loop.h"
#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/interface/record_disposal.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstring>

void start_dialogs()
{
    definition_services().set_entity_status_flag = set_entity_status_flag;
    // change_entity_kind goes into this table and into the container rules, and is called from an
    // array element hook below. A replacement has to be made in all three places.
    deletion_services().change_entity_kind = change_entity_kind;
    compiler_model_table().collect_inputs = collect_inputs_for_compiler;
    definition_hooks().repost_event = repost_event;
    // A linked program's text for a variable whose definition dialog is in front goes into the
    // dialog's equation field, where OK takes it.
    definition_hooks().show_linked_text_in_dialog = [](SInt16 entity, const char *text) {
        // The dialogs are asked in turn and the first one that takes the text ends the search.
        // When none does, the answer is false and set_equation_from_link goes on to store the
        // equation itself.
        return stock_dialog_takes_linked_text(entity, text) || converter_dialog_takes_linked_text(entity, text) ||
               flow_dialog_takes_linked_text(entity, text);
    };
    Container_Rule_Hooks &rules = container_rule_hooks();
    rules.all_entities_pass_inflow_rule = all_entities_pass_inflow_rule;
    rules.collect_entity_inputs = collect_entity_inputs;
    rules.change_entity_kind = change_entity_kind;
    rules.detach_and_rename_entity = detach_and_rename_entity;
    rules.unlink_and_rename_flow = detach_r_flow_from_entity;
    rules.excluded_flow_input = flow_conversion_input; // the flow dialog stores the conversion
    editing_seams().open_variable_definition = open_variable_definition;
    start_gf_page();
    // A linked program's text becomes the equation as if typed in the variable's dialog.
    link_definition_hooks().set_equation_from_text = [](SInt16 variable, const char *text) {
        // The length leaves out the terminating zero, since set_equation_from_link takes a byte
        // count and ends the text itself.
        const Size length = Size(std::strlen(text));
        Handle h = NewHandle(length);
        if (!h)
            return false;
        std::memcpy(*h, text, size_t(length));
        set_equation_from_link(variable, h, SInt32(length));
        // The handle can be freed right away because set_equation_from_link works on its own copy
        // of the text.
        DisposeHandle(h);
        // The answer says only that the text was within the length limit, not that it compiled: an
        // equation with a syntax error, or one put back during a run, also answers true. A longer
        // text answers false after the user has been told.
        return length <= kMaxDefinitionText;
    };
    flow_binding_hooks().rename_in_dependents = rename_in_dependents;
    flow_binding_hooks().drop_controller_link = hook_drop_entity_controller_link;
    // These two divide the naming of an 'r' flow: the first names the flow after its first input,
    // the second renames inputs the flow has stopped reading.
    flow_binding_hooks().rename_r_flow = name_flow_after_input;
    flow_binding_hooks().refresh_r_flow_inflows = rename_stale_inputs;
    flow_binding_hooks().stock_joined_flow = stock_joined_flow;
    Array_Element_Hooks &elements = array_element_hooks();
    elements.apply_kind_choice = [](SInt16 element, UInt8 kind) {
        // An element that already has the kind is left alone, which avoids the side effects of a
        // kind change, and an invalid element is ignored.
        if (Entity_Handle e = entity_at(element); e && (*e)->kind != kind)
            change_entity_kind(element, kind);
    };
    // An element has no object of its own: its connectors are its arrayed entity's.
    elements.entity_on_circular_path = [](SInt16 from, SInt16 to) {
        const SInt16 owner = array_owner_of_member(to);
        const SInt16 target = owner >= 0 ? owner : to;
        // A circle needs a path in both directions. When `to` is an element of array X, the
        // question becomes whether `from` reaches X and X reaches `from`. `from` itself is not
        // replaced by its owner, so a caller must pass an entity that has connectors.
        return path_reaches_entity_clean(from, target) && path_reaches_entity_clean(target, from);
    };
    // A poster is copied whole wherever it travels (paste, array elements, the dialogs' working
    // copy) and freed whole, with the document's own disposal.
    dialog_entries().clone_poster = copy_poster_records;
    dialog_entries().dispose_poster = svc_dispose_poster;
    elements.clone_poster = entry_clone_poster;
    elements.drop_dde_links = [](SInt16 entity) { remove_entity_dde_links(entity); };
    install_units_dialogs();
    install_converter_arrays();
    install_stock_dialog();
    install_sensitivity_dialog();
    install_flow_dialog();
    install_frame_pictures();
    install_equation_listing();
    install_time_specs_dialog();
    install_sector_run_dialog();
    // The equation view and Find.
    install_equation_view();
    install_find();
    install_verify_dialogs();
    install_global_prefs_dialog();
}
