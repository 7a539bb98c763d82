// The link dialog of graphical input devices and of the converters buttons control.
#include "interface/devices/inputs/link_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"

#include <algorithm>

namespace {

// Runs one modal dialog for two jobs: tying a graphical input device to a variable, and picking
// the converter that a button controls. gf_link_dialog reads the object's present variable into a
// Link_State, run_link_dialog lets the user change the chosen one, and after OK apply_device or
// apply_button writes the choice to the record and the Act's links. choose_controlled_converter
// runs the same loop but only returns the choice. The state lives on the caller's stack, and
// g_link points to it while the dialog runs, because the drawing, filter and list procedures get
// no context of their own. A set g_link also keeps a second dialog from opening.
constexpr SInt16 kLinkDialog = 735, kLinkSettingsItems = 739;
enum : SInt16 {
    kOK = 1, kCancel = 2, kShow = 5, kClear = 6, kAllowList = 7, kChosenList = 8, kChosenTitle = 9,
    kAllowTitle = 10, kAnchor = 11, kOutline = 12, kHiddenField = 13, kUnlocked = 14, kLastItem = 20,
};

struct Link_State {
    Kit_Dialog kit;
    Define_Lists lists;
    SInt16 mode = 0;
    SInt16 object = kNoIndex;
    // Stays fixed while the dialog runs, so that the apply step knows which link to remove.
    SInt16 initial = kNoIndex;
    SInt16 chosen = kNoIndex;
    std::vector<SInt16> eligible;
    // ModalDialog hands back only an item number, so the filter keeps the mouse press here for the
    // list click functions.
    EventRecord click{};
};
Link_State *g_link = nullptr;

Entity_Handle entity_of(SInt16 entity)
{
    // An index whose slot is no longer used gives null, so it is treated as no variable.
    Simulation_Handle model = current_simulation_model();
    return model && entity_slot_used(model, entity) ? model_entity_handle(model, entity) : nullptr;
}

Model_Index act_link_of(SInt16 entity)
{
    // Without the story hook or a current Act the answer is ref_none(), and then no variable
    // counts as linked.
    const Story_Services &story = story_services();
    return story.linked_object_ref && current_parts().act ? story.linked_object_ref(current_parts().act, entity)
                                                          : ref_none();
}

bool choosable(SInt16 entity)
{
    return g_link && !gf_link_entry_disabled(g_link->mode, entity, g_link->initial, g_link->chosen);
}

void draw_allow_frame(DialogPtr d, SInt16 item)
{
    if (g_link)
        draw_define_list_frame(d, item, kAllowTitle, g_link->lists.allow, true);
}
void draw_chosen_frame(DialogPtr d, SInt16 item)
{
    if (g_link)
        draw_define_list_frame(d, item, kChosenTitle, g_link->lists.selected, false);
}
// The two frame procedures above pass the title items to draw_define_list_frame, so the items need
// only an empty procedure.
void draw_nothing(DialogPtr, SInt16) {}

void show_chosen()
{
    Link_State &g = *g_link;
    std::vector<SInt16> values;
    // The right list holds one row or none; a chosen variable that no longer exists leaves it
    // empty.
    if (g.chosen >= 0 && entity_of(g.chosen))
        values.push_back(g.chosen);
    set_list_values(g.lists.selected, values);
    redraw_list(g.lists.selected);
    redraw_list(g.lists.allow); // the chosen variable is shown gray
}

void update_buttons()
{
    Link_State &g = *g_link;
    const bool allow = !selected_list_rows(g.lists.allow).empty();
    // A selection on the left wins. With variable 7 chosen and nothing selected in either list,
    // Clear is on and Show is off; selecting a row on the left turns Show on and Clear off.
    const bool chosen = !selected_list_rows(g.lists.selected).empty() || (g.chosen >= 0 && !allow);
    enable_item_control(g.kit.dialog, kShow, allow);
    enable_item_control(g.kit.dialog, kClear, !allow && chosen);
}

SInt16 selected_allow_entity()
{
    const std::vector<SInt16> rows = selected_list_rows(g_link->lists.allow);
    return rows.empty() ? kNoIndex : list_row_value(g_link->lists.allow, rows.front());
}

void choose_selected()
{
    Link_State &g = *g_link;
    const SInt16 e = selected_allow_entity();
    // A refused variable leaves the earlier choice standing. Both selections are dropped in any
    // case, so that the next update_buttons starts from the chosen variable alone.
    if (e >= 0 && !gf_link_entry_disabled(g.mode, e, g.initial, g.chosen))
        g.chosen = e;
    deselect_list(g.lists.allow);
    deselect_list(g.lists.selected);
    show_chosen();
}

void clear_chosen()
{
    Link_State &g = *g_link;
    const SInt16 e = selected_allow_entity();
    g.chosen = e >= 0 ? e : kNoIndex;
    deselect_list(g.lists.allow);
    deselect_list(g.lists.selected);
    show_chosen();
    HideDItem(g.kit.dialog, kUnlocked);
}

Boolean link_filter(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (!g_link || d != g_link->kit.dialog)
        return false;
    update_buttons(); // the lists' selection may have changed since the last event
    if (standard_dialog_filter(d, event, item))
        return true;
    // Return and Enter (character 3) end the dialog as OK, but only when the standard filter has
    // not taken the event.
    if (event->what == keyDown && ((event->message & 0xFF) == '\r' || (event->message & 0xFF) == 3)) {
        *item = kOK;
        return true;
    }
    // A press in either list is stored and reported as that list's item, so that the loop can pass
    // the whole event to the list.
    if (const SInt16 list = define_list_pressed(d, *event, kAllowList, kChosenList, &g_link->click)) {
        *item = list;
        return true;
    }
    return false;
}

// Runs the dialog; answers whether OK ended it, with the state's chosen variable.
bool run_link_dialog(Link_State &g)
{
    static const Kit_User_Item items[] = {
        {kAllowList, draw_allow_frame}, {kChosenList, draw_chosen_frame}, {kChosenTitle, draw_nothing},
        {kAllowTitle, draw_nothing},
    };
    // Each way out of this function has to call end_modal once, the failed opening included.
    begin_modal();
    DialogPtr d = open_kit_dialog(&g.kit, kLinkDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return false;
    }
    append_ditl_items(d, kLinkSettingsItems, SInt16(-kAnchor));
    set_user_item_proc(d, kOutline, draw_default_button_outline);
    // The dialog uses its first fourteen items; the display settings that follow are hidden.
    for (SInt16 i = kHiddenField; i <= kLastItem; ++i)
        if (i != kUnlocked || g.mode != kLinkDeviceMode)
            HideDItem(d, i);
    if (g.mode == kLinkDeviceMode)
        set_item_control_value(d, kUnlocked, object_is_locked(g.object) ? 0 : 1);
    Define_List_Rules rules;
    rules.choosable = choosable;
    bool accepted = false;
    // When the lists cannot be opened the loop is skipped and accepted stays false, so the caller
    // sees the same as after Cancel, and the clean-up below still runs.
    if (open_define_lists(&g.lists, d, kAllowList, kChosenList, false, rules)) {
        set_list_values(g.lists.allow, g.eligible);
        show_chosen();
        ShowWindow(d);
        SelectWindow(d);
        for (;;) {
            update_buttons();
            SInt16 hit = 0;
            ModalDialog(link_filter, &hit);
            // With no event to come, item 0 would be returned again and again; treating it as
            // Cancel ends the loop.
            if (hit == 0 && no_dialog_input_will_come())
                hit = kCancel;
            if (hit == kOK) {
                accepted = true;
                break;
            }
            if (hit == kCancel)
                break;
            switch (hit) {
            case kShow: choose_selected(); break;
            case kClear: clear_chosen(); break;
            case kAllowList:
                // A true answer from the list does the same as the Show button, and a true answer
                // from the right list the same as Clear.
                if (click_allow_list(&g.lists, g.click, g.click.where, false))
                    choose_selected();
                break;
            case kChosenList:
                if (click_selected_list(&g.lists, g.click, g.click.where))
                    clear_chosen();
                break;
            // One minus the value turns 0 into 1 and 1 into 0.
            case kUnlocked: set_item_control_value(d, kUnlocked, SInt16(1 - get_item_control_value(d, kUnlocked))); break;
            default: break;
            }
        }
    }
    // The check box has to be read before close_kit_dialog takes the dialog away. This is the one
    // change to the object made here and not in the apply functions.
    if (accepted && g.mode == kLinkDeviceMode)
        set_object_lock(g.object, get_item_control_value(d, kUnlocked) != 0);
    close_define_lists(&g.lists);
    close_kit_dialog(&g.kit);
    end_modal();
    return accepted;
}

// Moves the current Act's link of the object from one variable to another.
void relink(SInt16 object, SInt16 from, SInt16 to)
{
    // Either side may be kNoIndex, which leaves that half out. The apply functions use two
    // one-sided calls, so that the old link is gone before the record changes and the new one is
    // made only for a valid variable.
    Presentation_Support_Hooks &links = presentation_support_hooks();
    // Where the presentation hooks are not installed, the link is written straight into the
    // variable.
    if (from >= 0 && links.remove_entity_object_link)
        links.remove_entity_object_link(from, object);
    else if (from >= 0)
        set_entity_interface_link(current_simulation_model(), from, nullptr, kNoIndex);
    if (to < 0)
        return;
    if (links.add_entity_object_link)
        links.add_entity_object_link(to, object);
    else
        set_entity_interface_link(current_simulation_model(), to, current_drawing_model(), object);
}

void apply_device(Link_State &g)
{
    Handle h = gf_input_info_in(current_drawing_model(), g.object);
    if (!h)
        return;
    if (g.chosen != g.initial && g.initial >= 0)
        relink(g.object, g.initial, kNoIndex);
    const Model_Index v = make_ref(current_simulation_model(), g.chosen);
    // A cleared choice does not pass entity_ref_valid, so the device is left with no variable; its
    // points stay as they were, since the copy below is skipped.
    reinterpret_cast<Gf_Type *>(*h)->variable = entity_ref_valid(v) ? v : ref_none();
    if (entity_ref_valid(v)) {
        if (g.chosen != g.initial)
            relink(g.object, kNoIndex, g.chosen);
        // The table is copied even when the variable is the same as before, so OK without a new
        // choice still replaces the device's own curve with the variable's.
        copy_variable_table(reinterpret_cast<Gf_Type **>(h), v);
        // A linked device supplies the table that the model looks up, so a run in progress needs a
        // new plan before its next step.
        rebuild_run_plan_before_next_step();
    }
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    inval_object(g.object);
}

Button_Type *button_of(SInt16 object)
{
    // Kind and record size are both checked before the cast. The pointer leads into a handle's
    // block, which may move, so apply_button asks for it again at each write and does not keep it.
    const diagram_struct *o = object_record(object);
    return o && o->kind == 'N' && o->kind_record && GetHandleSize(o->kind_record) >= Size(sizeof(Button_Type))
               ? reinterpret_cast<Button_Type *>(*o->kind_record)
               : nullptr;
}

void apply_button(Link_State &g)
{
    // Unlike the device case, an unchanged choice does nothing here, because a button has no table
    // to copy.
    if (g.chosen == g.initial || !button_of(g.object))
        return;
    if (g.initial >= 0)
        relink(g.object, g.initial, kNoIndex);
    const Model_Index v = make_ref(current_simulation_model(), g.chosen);
    if (entity_ref_valid(v)) {
        button_of(g.object)->variable = v;
        relink(g.object, kNoIndex, g.chosen);
    } else {
        button_of(g.object)->variable = ref_none();
    }
}

SInt16 index_in_current_model(Model_Index ref)
{
    // A reference into another model counts as none, because the dialog offers variables of the
    // current model only.
    return ref.container == current_simulation_model() && entity_ref_valid(ref) ? ref.index : kNoIndex;
}

} // namespace

std::vector<SInt16> gf_link_eligible(SInt16 mode)
{
    std::vector<SInt16> out;
    Simulation_Handle model = current_simulation_model();
    if (!model)
        return out;
    for (SInt16 i = first_entity_index(model); i >= 0 && i < entity_index_end(model); i = next_entity_index(model, i)) {
        Entity_Handle e = model_entity_handle(model, i);
        if (!e)
            continue;
        if (mode == kLinkDeviceMode) {
            if ((*e)->gf_point_count <= 0)
                continue;
            if ((*e)->array_kind == kArrayElement) {
                const SInt16 owner = array_owner_of_member(i);
                // An element for which array_single_gf answers true is offered only if its owning
                // array exists and answers true as well. An element for which it answers false is
                // offered on its points alone.
                if (array_single_gf(i) && !(owner >= 0 && array_single_gf(owner)))
                    continue;
            }
            out.push_back(i);
        } else if ((*e)->kind == 'c' && (*e)->array_kind == kPlainEntity &&
                   is_constant_equation((*e)->tokens, (*e)->token_count)) {
            out.push_back(i);
        }
    }
    return out;
}

bool gf_link_entry_disabled(SInt16 mode, SInt16 entity, SInt16 initial, SInt16 chosen)
{
    Entity_Handle e = entity_of(entity);
    // The order of the tests matters. The chosen variable and graph helpers are gray even when no
    // object holds them. With initial 3 and chosen 5, variable 5 is gray while 3 can be picked
    // again, although the Act still links it to this object.
    if (!e || entity == chosen || ((*e)->flags & kFlagGraphHelper))
        return true;
    const Model_Index linked = act_link_of(entity);
    if (!linked.container || entity == initial)
        return false;
    if (mode == kLinkDeviceMode)
        return true;
    // In button mode a variable linked to another button stays choosable, while one linked to an
    // object of a different kind is refused.
    Object_Handle o = drawing_object_handle(static_cast<Drawing_Handle>(linked.container), linked.index);
    return !(o && (*o)->kind == 'N');
}

bool gf_link_dialog(SInt16 object, SInt16 mode)
{
    if (g_link)
        return false;
    Link_State g;
    g.mode = mode;
    g.object = object;
    if (mode == kLinkDeviceMode) {
        Gf_Type *r = gf_input_info(object);
        if (!r)
            return false;
        g.initial = index_in_current_model(r->variable);
    } else {
        Button_Type *b = button_of(object);
        if (!b)
            return false;
        g.initial = index_in_current_model(b->variable);
    }
    g.chosen = g.initial;
    g.eligible = gf_link_eligible(mode);
    g_link = &g;
    // The watch starts before the dialog runs, so that the lock set inside run_link_dialog is
    // covered along with the changes made by the apply functions.
    const Form_Watch form;
    const bool accepted = run_link_dialog(g);
    // The state is a local variable, so the pointer is cleared as soon as the dialog ends; this
    // also lets the next dialog open.
    g_link = nullptr;
    if (accepted) {
        if (mode == kLinkDeviceMode)
            apply_device(g);
        else
            apply_button(g);
    }
    form.mark_if_changed();
    return accepted;
}

Model_Index choose_controlled_converter(Model_Index current)
{
    // A dialog that is already open gives the same ref_none() as Cancel and as a cleared choice,
    // so the caller cannot tell the three apart.
    if (g_link)
        return ref_none();
    Link_State g;
    // No object is set in the state: button mode never reads it inside the loop, and the apply
    // functions are not called from here.
    g.mode = kLinkButtonMode;
    g.initial = g.chosen = index_in_current_model(current);
    g.eligible = gf_link_eligible(kLinkButtonMode);
    g_link = &g;
    const bool accepted = run_link_dialog(g);
    g_link = nullptr;
    if (!accepted)
        return ref_none();
    const Model_Index v = make_ref(current_simulation_model(), g.chosen);
    return entity_ref_valid(v) ? v : ref_none();
}
