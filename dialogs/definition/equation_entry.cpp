/*
 * Compiles a variable's new equation, records whether the variable counts as defined, and then
 * brings its kind, its flows and its input names into line. A dialog's commit has two steps that
 * share the top definition slot of the entity: set_entity_equation_text compiles under
 * slot.dialog_kind but leaves the saved kind in the entity, and finish_entity_definition later
 * applies that dialog kind. Link texts and plain constants bypass the slot and compile directly.
 * Error text and selection travel through the shared compiler state, so the last message set is
 * the one the dialog finds.
 */
#include "dialogs/definition/equation_entry.h"

#include "diagram/editing/entity_names.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_links.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/distribute.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "engine/units/units_check.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The test for zero is needed because strchr also finds the terminating zero of the list, which
// would make kind 0 a pipe kind.
bool kind_from_pipes(UInt8 kind) { return kind && std::strchr("kmouxy", kind) != nullptr; }

bool run_active() { return run_state().state != kRunStopped; }

// A stock whose initial value is exactly the built-in PREVIOUS (the last of the built-ins)
// applied to the stock itself: the one definition allowed on a circular path.
bool previous_of_itself(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !is_stock_kind((**e).kind) || (**e).token_count != 3 || !(**e).tokens)
        return false;
    const token_type *w = reinterpret_cast<const token_type *>(*(**e).tokens);
    bool reference = w[0].kind == kTokenValueRef || w[0].kind == kTokenEntityRef;
    // The operand is tested before the built-in because the compiled tokens hold the argument
    // first. With the count fixed at 3, a longer expression around PREVIOUS does not pass.
    return reference && w[0].operand == entity && w[1].kind == kTokenBuiltin && w[1].operand == kBuiltinCount - 1;
}

// Whether a circular path can start at the entity at all: a connector leaves its object, or the
// flow network leads on from it. Most variables have neither, and the full walk clears the marks
// of every entity of the model.
bool may_lie_on_circular_path(SInt16 entity)
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (**sim).model : nullptr;
    // The attachments are looked up in the model's own drawing, which therefore has to be current
    // during the loop. It is popped again only if the push succeeded, to keep the two balanced.
    bool pushed = model && push_drawing_model(model_layer_drawing(model));
    bool leaves = false;
    SInt16 object = entity_diagram_object(entity);
    const diagram_struct *o = object_record(object);
    for (SInt16 i = 0; o && o->attachments && !leaves && i < o->attach_count; ++i) {
        const diagram_struct *c = object_record(reinterpret_cast<const SInt16 *>(*o->attachments)[i]);
        // An attached connector counts only when it starts here; one that merely ends at this
        // object cannot lead a path away from it.
        leaves = c && kind_in(c->kind, kConnectorKinds) && c->source_index == object;
    }
    if (pushed)
        pop_drawing_model();
    if (!leaves) {
        LIST *successors = flow_network_successors(entity);
        leaves = successors && list_first(successors) != list_end(successors);
        list_dispose(successors);
    }
    return leaves;
}

void tell_forbidden_builtin()
{
    Compiler_State &s = compiler_state();
    // The hit is cleared before the alert, so the same built-in is not told again by a later
    // commit that has no hit of its own.
    s.conditional_builtin_hit = false;
    s.error_start = 0;
    s.error_end = kSelectToEnd;
    const char *name = builtin_name(short(s.conditional_builtin));
    std::string text = message_text(kModelMessages, kForbiddenBuiltinItem, name ? name : "");
    show_message_alert(kStopAlert, text.c_str());
}

// Sets the message and selects the whole text, but leaves the defined flag alone. A caller that
// refuses the definition must clear the flag itself; the held-back case relies on it staying as it
// was.
void refuse_with(SInt16 item)
{
    Compiler_State &s = compiler_state();
    set_compile_message(kDefinitionMessages, item);
    s.error_start = 0;
    s.error_end = kSelectToEnd;
}

SInt16 defined_flag(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? (**e).defined : SInt16(0);
}

// Asks for a redraw only when the entity's mismatch option and a fresh units check disagree: the
// option is set but the units are fine, or it is clear and they are not. The second case is looked
// at only while run_flag_5 answers true.
void check_units_after(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    Simulation_Handle sim = current_simulation_model();
    SInt16 object = entity_to_object_index(sim ? (**sim).model : nullptr, entity);
    if ((**e).entity_options & kOptionUnitMismatch) {
        if (entity_units_ok(e))
            svc_inval_object(object);
    } else if (run_flag_5(current_simulation_model()) && !entity_units_ok(e)) {
        svc_inval_object(object);
    }
}

bool owner_keeps_one_equation(SInt16 entity)
{
    SInt16 owner = array_owner_of_member(entity);
    return owner >= 0 && is_arrayed_single_equation(owner);
}

} // namespace

bool entity_equation_constant(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    return is_constant_equation((**e).tokens, (**e).token_count) ||
           ((**e).array_kind == kArrayedEntity && array_all_constant(entity));
}

// The entity carries the dialog's kind just for the compile and the checks after it, and gets
// slot.saved_kind back before the units check. A return added between those two points would leave
// the entity with a kind whose flows were never re-kinded.
SInt16 set_entity_equation_text(SInt16 entity, UInt8 kind, char *text, Handle inputs, SInt16 input_count)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !text)
        return 0;
    Definition_Slot &slot = top_definition_slot(entity);
    Compiler_State &s = compiler_state();
    s.error_start = 0;
    s.error_end = kSelectToEnd;
    s.compile_message = nullptr;
    s.message_list = s.message_item = 0;
    // Example: a saved kind 'k' stays 'k' even when the dialog passes 'f', while a saved 'f' gives
    // way to the passed kind.
    slot.dialog_kind = kind_from_pipes(slot.saved_kind) ? slot.saved_kind : kind;
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = '\0';

    // These three are read before compiling, since compile_equation replaces the tokens and the
    // text they come from. They are what a held-back constant is restored from.
    const bool was_constant = entity_equation_constant(entity);
    const SInt16 was_defined = (**e).defined;
    const std::string old_text = entity_equation_text(entity);
    s.conditional_builtin_hit = false;
    (**e).kind = slot.dialog_kind;

    bool held_back = false;
    bool compiled = false;
    // An element of an array with a single equation is not compiled on its own; the checks below
    // still run for it.
    if (!owner_keeps_one_equation(entity)) {
        SInt16 status = compile_equation(text, entity, inputs, input_count);
        compiled = true;
        // A failed compile counts as the run's refusal only with this message. Another failure,
        // such as a syntax error, takes the else branch and leaves the entity not defined, even
        // during a run.
        bool refused_by_run = !status && s.message_list == kDefinitionMessages && s.message_item == 84;
        // A run that is going or paused keeps a constant it cannot replace by a varying equation.
        if (run_active() && was_constant && (refused_by_run || (status && !entity_equation_constant(entity)))) {
            // Two ways lead here. With a zero status the compiler refused the text; with a nonzero
            // one the varying equation has already replaced the constant, so the old text is
            // compiled again to bring it back.
            held_back = true;
            if (status)
                compile_equation(old_text.c_str(), entity, nullptr, -1);
            (**entity_at(entity)).defined = was_defined;
            // Set after the old text is compiled, so that this message is the one left for the
            // dialog.
            refuse_with(kHeldBackItem);
        } else {
            set_entity_status_flag(entity, status);
        }
    }
    if (s.conditional_builtin_hit)
        tell_forbidden_builtin();
    // The tests run from cheap to costly, and the full walk comes only after
    // may_lie_on_circular_path. A circular definition overrides a successful compile: its message
    // replaces the compiler's and the entity becomes not defined.
    if (!held_back && may_lie_on_circular_path(entity) && entity_on_circular_path(entity) && !previous_of_itself(entity)) {
        refuse_with(kCircularDefinitionItem);
        set_entity_status_flag(entity, 0);
    }
    e = entity_at(entity);
    Draw_Specs *draw = current_draw_specs();
    // A flow flagged as using option_entity_a cannot count as defined while that index is invalid,
    // however well its equation compiled. No message is set for this case.
    if (!held_back && draw && draw->check_state && is_flow_kind(slot.dialog_kind) && ((**e).flags & kFlagOptionEntityA) &&
        !entity_index_valid((**e).option_entity_a))
        set_entity_status_flag(entity, 0);
    (**entity_at(entity)).kind = slot.saved_kind;
    check_units_after(entity);
    // A held-back constant is unchanged, so the plan can stand; any other compile during a run,
    // even a failed one, calls for a new plan.
    if (compiled && !held_back && run_active())
        rebuild_run_plan_before_next_step();
    return held_back ? kEquationHeldBack : defined_flag(entity);
}

bool recompile_dependents(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).dependents || (**e).dependent_count <= 0)
        return false;
    const SInt16 *items = reinterpret_cast<const SInt16 *>(*(**e).dependents);
    // The indexes are copied first because compiling can move the handle's block or alter the list
    // while the loop is still going through it.
    std::vector<SInt16> dependents(items, items + (**e).dependent_count);
    bool lost = false;
    for (SInt16 d : dependents) {
        if (!entity_index_valid(d))
            continue;
        bool was_defined = defined_flag(d) != 0;
        SInt16 status = compile_equation(entity_equation_text(d).c_str(), d, nullptr, -1);
        set_entity_status_flag(d, status);
        // Only a change from defined to not defined counts as a loss. With one dependent going
        // from defined to failed and another failing as before, the answer is true because of the
        // first alone. The loop goes on after a loss so that the rest are compiled too.
        lost = lost || (was_defined && !status);
    }
    return lost;
}

void set_entity_constant_equation(SInt16 entity, double value)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    char text[64];
    format_double_exact(value, 1, text, sizeof text);
    SInt16 status = compile_equation(text, entity, nullptr, -1);
    // A failed compile does not leave the new text in the entity, so it is stored by hand; the
    // zero status then marks the entity not defined.
    if (!status)
        set_entity_equation(entity_at(entity), text, SInt16(std::strlen(text)));
    set_entity_status_flag(entity, status);
}

// The kind is settled first, then the names, then the devices, because the later steps read the
// kind, the links and the defined flag that the earlier ones leave.
bool finish_entity_definition(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    Definition_Slot &slot = top_definition_slot(entity);
    UInt8 saved = slot.saved_kind, dialog = slot.dialog_kind;
    // '?' stands for no kind chosen and falls back to the saved kind. If that is '?' too, no kind
    // is applied.
    if (dialog == '?')
        dialog = saved;
    // Equal kinds are not enough to skip the work: definition_kind_changed can still demand that
    // the kind be applied and the flows be re-kinded.
    if (saved == dialog && !definition_kind_changed()) {
        if (is_stock_kind(dialog))
            hook_store_stock_parameters(entity);
    } else if (dialog != '?') {
        bool container = saved == 'A' || dialog == 'A';
        // The entity leaves the index before its kind changes and returns afterwards, whether it
        // becomes 'A' or stops being one.
        if (container)
            svc_entity_index_remove(entity);
        change_entity_kind(entity, dialog);
        if (container)
            svc_entity_index_add(entity);
        if (is_stock_kind(dialog)) {
            hook_store_stock_parameters(entity);
            // A flow's kind depends on what stands at both its ends, so each inflow is judged from
            // its first source and this stock. When no kind comes out, 'f' is used.
            for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i) {
                SInt16 flow = in_link_at(entity, i);
                SInt16 source = count_in_links(flow) > 0 ? first_in_link(flow) : kNoIndex;
                UInt8 k = pipe_flow_kind(source, flow, entity);
                change_entity_kind(flow, k == '?' ? UInt8('f') : k);
            }
            for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
                SInt16 flow = out_link_at(entity, i);
                UInt8 before = entity_kind(flow);
                SInt16 target = count_out_links(flow) > 0 ? first_out_link(flow) : kNoIndex;
                UInt8 k = pipe_flow_kind(entity, flow, target);
                change_entity_kind(flow, k == '?' ? UInt8('f') : k);
                UInt8 after = entity_kind(flow);
                // An outflow that had kind 'm', 'k' or 'y' and now is 'f' or 'x' loses its defined
                // status, so it has to be defined anew.
                if (std::strchr("mky", before) && (after == 'f' || after == 'x'))
                    set_entity_status_flag(flow, 0);
            }
            // Runs after the flows have their new kinds, since dependents are compiled against
            // them.
            recompile_dependents(entity);
        }
    }
    e = entity_at(entity);
    if (e && (**e).defined) {
        if ((**e).kind == 'r' && (**e).in_link_count == 0) {
            name_flow_after_input(entity);
        } else if ((**e).kind == 'r') {
            Definition_Slot &top = top_definition_slot(entity);
            // Copied out of the handle because the renaming below can move memory. These are the
            // inputs saved in the slot; those now cut loose get default names before the remaining
            // stale ones are renamed.
            std::vector<SInt16> saved_inputs;
            if (top.saved_inputs)
                saved_inputs.assign(reinterpret_cast<SInt16 *>(*top.saved_inputs),
                                    reinterpret_cast<SInt16 *>(*top.saved_inputs) + top.saved_input_count);
            for (SInt16 input : saved_inputs)
                if (entity_index_valid(input) && cut_loose_from(entity, input))
                    rename_entity_object(input, next_default_name());
            rename_stale_inputs(entity);
        }
        Definition_Slot &top = top_definition_slot(entity);
        if (top.saved_inputs)
            DisposeHandle(top.saved_inputs);
        // Cleared along with the count so that the slot does not keep a disposed handle.
        top.saved_inputs = nullptr;
        top.saved_input_count = 0;
        if (entity_equation_constant(entity))
            hook_sync_devices_to_constant(entity);
        else
            hook_drop_varying_device_link(entity);
    }
    return hook_entity_controlled_and_constant(entity);
}

void set_equation_from_link(SInt16 entity, Handle text, SInt32 length)
{
    if (!entity_index_valid(entity) || !text || length < 0 || GetHandleSize(text) < length)
        return;
    // This limit also keeps the SInt16 casts of the text's size further down in range.
    if (length > SInt32(kMaxDefinitionText)) {
        char name[256] = "";
        svc_entity_display_name(entity, name, sizeof name);
        show_message_alert(kNoteAlert, message_text(kDefinitionMessages, kLinkedTextTooLongItem, name).c_str());
        return;
    }
    std::string incoming;
    try {
        incoming.assign(*text, std::size_t(length));
    } catch (...) {
        return;
    }
    // Example: the five bytes '1', '2', zero, '7', '7' become the text "12".
    incoming.resize(std::strlen(incoming.c_str())); // a zero byte ends the text
    if (hook_show_linked_text_in_dialog(entity, incoming.c_str()))
        return;
    // A varying equation is not replaced during a run, so the event goes back without a compile
    // being tried.
    if (run_active() && !entity_equation_constant(entity)) {
        hook_repost_event();
        return;
    }
    std::string old_text = entity_equation_text(entity);
    // Stored before compiling, so with no run active a text that does not compile stays visible as
    // the entity's equation, marked not defined.
    set_entity_equation(entity_at(entity), incoming.c_str(), SInt16(incoming.size()));
    SInt16 status = compile_equation(incoming.c_str(), entity, nullptr, -1);
    if (run_active() && !(status && entity_equation_constant(entity))) {
        // The run takes only constants: the old text stands until the event comes back.
        set_entity_equation(entity_at(entity), old_text.c_str(), SInt16(old_text.size()));
        status = compile_equation(old_text.c_str(), entity, nullptr, -1);
        hook_repost_event();
    } else if (run_active()) {
        rebuild_run_plan_before_next_step();
    }
    // The status belongs to whichever text was compiled last: the new one, or the old one after a
    // restore.
    set_entity_status_flag(entity, status);
    // The elements of a single-equation array get their equations from this one, so they are
    // brought up to date with whichever text now stands.
    if (is_arrayed_single_equation(entity))
        distribute_compiled_equation(make_ref(current_simulation_model(), entity));
}
