// The switch settings dialog.
//
// Sections: state and small helpers; what may be chosen; the lists; the kind pop-up; writing
// back; opening and the loop.
#include "interface/devices/switches/switch_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/array_elements.h"
#include "store/document/document_form.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a modal dialog that lets the user pick a switch's kind, its variable or group of variables,
// and its pulse setting. Edits go to a working copy of the record, a separate list of group
// variables and the pulse check boxes, all reached through one static state, so one dialog can be
// open at a time. A change of kind or group mode clears the choices and reopens the lists, whose
// contents and selection mode depend on both. OK makes write_back carry the result to the switch,
// unbinding the old variable before binding the new one; Cancel drops the copy.
struct Switch_Dialog_State {
    Kit_Dialog kit;
    SInt16 object = kNoIndex;
    Handle copy = nullptr;       // the working record: Slider_Type
    std::vector<SInt16> chosen;  // a group master's variables
    Define_Lists lists;
    SInt16 select_item = kSwitchSelectOne;
};
Switch_Dialog_State g;

DialogPtr dialog() { return g.kit.dialog; }
// Needs a non-null g.copy. The reference points into a relocatable handle block, so callers fetch
// it afresh instead of keeping it across calls that can move memory.
Slider_Type &work() { return *reinterpret_cast<Slider_Type *>(*g.copy); }
SInt16 kind() { return switch_kind(work()); }
// The flag counts only for a variable switch; a flag left set on another kind does not make it a
// group.
bool group() { return kind() == kVariableSwitch && group_flag(work()) != 0; }
// Gives kNoIndex for an empty or stale reference, so callers can test for a variable with >= 0. In
// group mode the choices are in g.chosen instead.
SInt16 variable()
{
    return entity_ref_valid(bound_variable(work())) ? bound_variable(work()).index : SInt16(kNoIndex);
}

void show(SInt16 item, bool on) { show_item_range(dialog(), item, item, on); }
bool checked(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void check(SInt16 item, bool on) { set_item_control_value(dialog(), item, on ? 1 : 0); }

std::string entity_name(SInt16 entity)
{
    char name[256];
    svc_entity_display_name(entity, name, sizeof name);
    return name;
}

// --- What may be chosen ---

// Already chosen, or driven by another interface object of the current Act; an arrayed variable
// when every element is refused.
bool switch_entry_refused(SInt16 entity)
{
    if (!g.copy || entity < 0)
        return false;
    // In group mode this keeps a variable from being listed twice.
    if (std::find(g.chosen.begin(), g.chosen.end(), entity) != g.chosen.end())
        return true;
    // The switch's own variable stays free for it, also once taken off the chosen list.
    Slider_Type *own = switch_fields(g.object);
    // Read from the switch itself, not from the working copy: the switch keeps its link to the
    // variable until OK, so after Remove the variable still counts as controlled and would
    // otherwise be refused to its own switch.
    const bool its_own = own && entity_ref_valid(bound_variable(*own)) && bound_variable(*own).index == entity;
    if (entity != variable() && !its_own && entity_has_controller(entity))
        return true;
    // The same test runs on the elements, so an arrayed variable stays choosable while at least
    // one element is free.
    return is_arrayed_entity(entity) && all_elements_satisfy(entity, switch_entry_refused);
}

bool choosable(SInt16 entity) { return !switch_entry_refused(entity); }

// Converters whose equation is a constant (or every element constant), in entity order.
std::vector<SInt16> constant_converters()
{
    std::vector<SInt16> rows;
    Simulation_Handle sim = current_simulation_model();
    // The counter is wider than the SInt16 index it is cast to, so the comparison with the slot
    // count is made without narrowing. Empty slots are skipped below.
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e)
            continue;
        const UInt8 k = (*e)->kind;
        if (k != 'E' && k != 'c' && k != 'h')
            continue;
        // The second test admits an arrayed converter by its elements, even when its own equation
        // is not a constant.
        if (svc_is_constant_equation((*e)->tokens, (*e)->token_count) || svc_array_all_constant(SInt16(i)))
            rows.push_back(SInt16(i));
    }
    return rows;
}

// The sectors of the model layer, by name.
std::vector<SInt16> sectors()
{
    // The rows are entity indices, not object indices, so they can be bound and named like
    // variables. Without a model or a layer the result is empty.
    std::vector<SInt16> rows;
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    for (SInt16 i = first_object_index(layer); layer && i >= 0 && i < object_index_end(layer); i = next_object_index(layer, i)) {
        Object_Handle o = drawing_object_handle(layer, i);
        if (o && (*o)->kind == 'g' && entity_index_valid((*o)->entity_index))
            rows.push_back((*o)->entity_index);
    }
    // Names compare by character code, so capitals come first: "Beta" (B is 66) sorts before
    // "alpha" (a is 97). Equal names keep their layer order.
    std::stable_sort(rows.begin(), rows.end(), [](SInt16 a, SInt16 b) { return entity_name(a) < entity_name(b); });
    return rows;
}

// --- The lists ---

void fill_lists()
{
    // A sensitivity switch matches neither branch, so its allow list is emptied.
    if (g.lists.allow) {
        std::vector<SInt16> rows;
        if (kind() == kVariableSwitch)
            rows = constant_converters();
        else if (kind() == kSectorSwitch)
            rows = sectors();
        set_list_values(g.lists.allow, rows);
        redraw_list(g.lists.allow);
    }
    if (g.lists.selected) {
        std::vector<SInt16> rows;
        // Rows follow the order of g.chosen, so a row number is also an index into it;
        // remove_chosen relies on this.
        if (group())
            rows = g.chosen;
        else if (variable() >= 0)
            rows.push_back(variable());
        set_list_values(g.lists.selected, rows);
        redraw_list(g.lists.selected);
    }
}

// A selection in the allow list decides the button: alone it enables Add, together with one in the
// selected list it enables Replace. Remove needs a selection in the selected list and none in the
// allow list.
void update_buttons()
{
    const bool allow = g.lists.allow && !selected_list_rows(g.lists.allow).empty();
    const bool chosen = g.lists.selected && !selected_list_rows(g.lists.selected).empty();
    enable_item_control(dialog(), kSwitchAdd, allow);
    enable_item_control(dialog(), kSwitchRemove, !allow && chosen);
    enable_item_control(dialog(), kSwitchReplace, allow && chosen);
    invalidate_item(dialog(), kSwitchOK, 1);
}

void show_sets_text()
{
    // A sensitivity switch takes no variable, so its text shows without a choice.
    show(kSwitchSetsText, variable() >= 0 || (group() && !g.chosen.empty()) || kind() == kSensitivitySwitch);
}

bool open_lists()
{
    // Set before the lists open, since the open call, the visible item and the frame drawing all
    // go by it. Single and group mode use different dialog items.
    g.select_item = group() ? kSwitchSelectMany : kSwitchSelectOne;
    show(kSwitchSelectMany, g.select_item == kSwitchSelectMany);
    show(kSwitchSelectOne, g.select_item == kSwitchSelectOne);
    Define_List_Rules rules;
    rules.choosable = choosable;
    if (!open_define_lists(&g.lists, dialog(), kSwitchAllowList, g.select_item, group(), rules))
        return false;
    fill_lists();
    return true;
}

// The list item and the group mode are fixed when the lists open, so a change of either needs a
// close and a new open, not just a refill.
void reopen_lists()
{
    close_define_lists(&g.lists);
    open_lists();
    invalidate_item(dialog(), kSwitchAllowList, 1);
    invalidate_item(dialog(), kSwitchSelectOne, 1);
    invalidate_item(dialog(), kSwitchSelectMany, 1);
}

// A group takes every choosable selected row; a single switch takes the first one, which replaces
// the variable it had in the working copy.
void add_chosen()
{
    if (!g.lists.allow)
        return;
    for (SInt16 row : selected_list_rows(g.lists.allow)) {
        const SInt16 entity = list_row_value(g.lists.allow, row);
        // Tested row by row as the loop runs, because the selection may include variables that may
        // not be taken.
        if (!define_row_choosable(entity))
            continue;
        if (group()) {
            g.chosen.push_back(entity);
        } else {
            bound_variable(work()) = make_ref(current_simulation_model(), entity);
            break;
        }
    }
    deselect_list(g.lists.allow);
    fill_lists();
    show_sets_text();
    SelIText(dialog(), kSwitchFocus, 0, 0);
}

void remove_chosen()
{
    if (!g.lists.selected)
        return;
    std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    if (group()) {
        // Highest row first, so an erase does not shift the rows still to go. With 10, 20, 30
        // chosen and rows 0 and 2 selected, erasing 2 then 0 leaves 20; the other way round, row 2
        // would lie past the end and 30 would stay.
        std::sort(rows.rbegin(), rows.rend());
        for (SInt16 row : rows)
            if (size_t(row) < g.chosen.size())
                g.chosen.erase(g.chosen.begin() + row);
    } else if (!rows.empty()) {
        // Clears the working copy alone; the switch's own binding lasts until write_back.
        bound_variable(work()) = ref_none();
    }
    fill_lists();
    show_sets_text();
    SelIText(dialog(), kSwitchFocus, 0, 0);
}

// --- The items that follow the kind ---

void show_kind_items()
{
    const bool variable_kind = kind() == kVariableSwitch;
    show(kSwitchGroup, variable_kind && switch_style_code(work()) == kBoxSwitch);
    check(kSwitchGroup, group());
    show(kSwitchPulse, variable_kind);
    show(kSwitchPulseUnit, variable_kind && checked(kSwitchPulse));
    show(kSwitchPulseDt, variable_kind && checked(kSwitchPulse));
    show_sets_text();
}

void set_pulse_items()
{
    // 1.0 checks the unit item and 2.0 the dt item; any other value leaves the three boxes clear.
    const double type = pulse_type(work());
    const bool pulse = type == 1.0 || type == 2.0;
    check(kSwitchPulse, pulse);
    check(kSwitchPulseUnit, type == 1.0);
    check(kSwitchPulseDt, type == 2.0);
}

void change_kind(SInt16 new_kind)
{
    // The kind is stored before anything else because group(), fill_lists and show_kind_items read
    // it from the working copy. The old choices go, since each kind offers different entities: a
    // sector cannot stay as the choice of a variable switch.
    switch_kind(work()) = new_kind;
    bound_variable(work()) = ref_none();
    g.chosen.clear();
    if (new_kind != kVariableSwitch)
        group_flag(work()) = 0;
    pulse_type(work()) = 0;
    set_pulse_items();
    reopen_lists();
    show_kind_items();
    update_buttons();
    // Top, left, bottom, right: an area 300 high and 487 wide, redrawn because items may have
    // appeared or vanished.
    Rect all{0, 0, 300, 487};
    Port_Keeper keep(dialog());
    InvalRect(&all);
}

void kind_popup()
{
    MenuHandle menu = GetMenu(kSwitchKindMenu);
    if (!menu)
        return;
    // The kind doubles as the menu's item number, here and in draw_list_pop.
    const SInt16 current = kind();
    // PopUpMenuSelect needs the menu in the menu list; hierMenu puts it there without a title in
    // the menu bar. It must be deleted from that list before it is disposed of.
    InsertMenu(menu, hierMenu);
    CheckItem(menu, current, true);
    const Rect box = dialog_item_rect(dialog(), kSwitchKindBox);
    Point at{box.top, box.left};
    {
        // LocalToGlobal converts from the current port, so the dialog's port must be set for this
        // step.
        Port_Keeper keep(dialog());
        LocalToGlobal(&at);
    }
    const long choice = PopUpMenuSelect(menu, at.v, at.h, current);
    CheckItem(menu, current, false);
    DeleteMenu(kSwitchKindMenu);
    DisposeMenu(menu);
    // The high word holds the menu's ID and the low word the item. When nothing is picked the
    // result becomes 0, which the range test below rejects.
    const SInt16 chosen = (choice >> 16) == kSwitchKindMenu ? SInt16(choice & 0xFFFF) : SInt16(0);
    // Picking the current kind again changes nothing, which matters because change_kind would
    // clear the choices.
    if (chosen >= kVariableSwitch && chosen <= kSensitivitySwitch && chosen != current)
        change_kind(chosen);
    invalidate_item(dialog(), kSwitchKindArea);
    invalidate_item(dialog(), kSwitchKindBox);
}

// Single and group mode keep their choices in different places, so both are cleared and nothing
// carries over. The flag must change before the lists reopen, as their mode comes from group().
void toggle_group()
{
    group_flag(work()) = group_flag(work()) ? 0 : 1;
    bound_variable(work()) = ref_none();
    g.chosen.clear();
    reopen_lists();
    show_kind_items();
    update_buttons();
}

// --- The user items and the filter ---

void draw_list_pop(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    draw_popup_box(r, false);
    if (!g.copy)
        return;
    MenuHandle menu = GetMenu(kSwitchKindMenu);
    if (!menu)
        return;
    Str255 text{};
    if (kind() >= 1 && kind() <= CountMItems(menu))
        GetItem(menu, kind(), text);
    DisposeMenu(menu);
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 6));
    // A Pascal string: text[0] is the length and the characters start at text + 1. For a kind
    // outside the menu the length stays 0 and nothing is drawn.
    DrawText(reinterpret_cast<const char *>(text + 1), 0, text[0]);
}

void draw_s_allow_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.allow, true); }
void draw_s_select_list(DialogPtr d, SInt16 item)
{
    // Both selected-list items share this procedure, and only the one in use may draw, as there is
    // one list behind them.
    if (item == g.select_item)
        draw_define_list_frame(d, item, 0, g.lists.selected, item == kSwitchSelectMany);
}
void frame_title(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    r.bottom = SInt16(r.bottom + 1);
    FrameRect(&r);
}

// The kit's filter and the standard one go first; Return and a press on the kind box are handled
// only if both pass. Returning true ends ModalDialog with *item as the hit.
Boolean switch_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    if (kit_filter_answered(&g.kit, d, *event, &answer, false))
        return answer;
    if (standard_dialog_filter(d, event, item))
        return true;
    if (!g.copy)
        return false;
    if (event->what == keyDown && UInt8(event->message & charCodeMask) == '\r') {
        *item = kSwitchOK;
        flash_button(d, kSwitchOK);
        return true;
    }
    if (event->what == mouseDown) {
        const Point local = current_event().where;
        const Rect box = dialog_item_rect(d, kSwitchKindBox);
        if (PtInRect(local, &box)) {
            // The pop-up does its whole work here, so item 0 is reported; in the loop that hit
            // matches no case and just refreshes the buttons.
            kind_popup();
            *item = 0;
            return true;
        }
    }
    return false;
}

// --- Writing back ---

void unbind_switch(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    if (!r || !entity_ref_valid(bound_variable(*r)))
        return;
    // Copied before the links are cut, because the record pointer may no longer hold after those
    // calls; it is looked up again before the reference is cleared.
    const Model_Index old = bound_variable(*r);
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.remove_entity_object_link)
        links.remove_entity_object_link(old.index, object);
    // The link runs both ways: the entity drops its interface object here, and the switch drops
    // the entity below.
    set_entity_interface_link(static_cast<Simulation_Handle>(old.container), old.index, nullptr, kNoIndex);
    if ((r = switch_fields(object)) != nullptr)
        bound_variable(*r) = ref_none();
}

void write_back()
{
    const SInt16 object = g.object;
    Slider_Type *r = switch_fields(object);
    if (!r)
        return;
    // Marks the old area for redrawing before the frame can change; the call at the end covers the
    // new one.
    inval_object(object);
    const SInt16 new_variable = variable();
    // With variable 12 before and after and the same kind, this is false and the binding is left
    // alone. A different variable, none at all or a new kind makes it true. In group mode the
    // single variable is none, so it is true there too.
    const bool rebind = !entity_ref_valid(bound_variable(*r)) || bound_variable(*r).index != new_variable ||
                        switch_kind(*r) != kind();
    if (rebind)
        unbind_switch(object);
    r = switch_fields(object);
    switch_kind(*r) = kind();
    group_flag(*r) = group_flag(work());
    // The dt item is tested first and the unit value is the fallback: pulse with dt gives 2.0,
    // pulse without it 1.0. With pulse off the result is 0.0, whatever the two hidden items still
    // show.
    pulse_type(*r) = checked(kSwitchPulse) ? (checked(kSwitchPulseDt) ? 2.0 : 1.0) : 0.0;
    if (group()) {
        Handle list = NewHandleClear(Size(g.chosen.size() * sizeof(Model_Index)));
        // If memory runs out for a non-empty group, the switch's stored list is left as it was. An
        // empty group goes through even with a null handle, because the copy loop then does not
        // run.
        if (list || g.chosen.empty()) {
            for (size_t i = 0; i < g.chosen.size(); ++i)
                reinterpret_cast<Model_Index *>(*list)[i] = make_ref(current_simulation_model(), g.chosen[i]);
            set_device_links_in(current_drawing_model(), object, list, SInt16(g.chosen.size()));
        }
        layout_switch_group(object);
    } else if (rebind && new_variable >= 0 && kind() != kSensitivitySwitch) {
        bind_switch(object, new_variable); // an unchanged binding keeps the switch's state
    }
    // The frame is set before its bounds are cached, and both before the redraw, so that the new
    // area is the one marked.
    set_switch_frame(object);
    cache_object_bounds(object);
    inval_object(object);
}

} // namespace

// Returns true only when OK was chosen. A second call while the dialog is open, or an object that
// is not a switch, is turned away before the shared state is touched.
bool switch_dialog(SInt16 object)
{
    if (g.kit.dialog || !switch_fields(object))
        return false;
    g = Switch_Dialog_State{};
    g.object = object;
    static const Kit_User_Item items[] = {
        {kSwitchAllowList, draw_s_allow_list}, {kSwitchSelectOne, draw_s_select_list},
        {kSwitchSelectMany, draw_s_select_list}, {kSwitchKindBox, draw_list_pop},
        {kSwitchAllowFrame, frame_title},       {kSwitchSelectFrame, frame_title},
    };
    DialogPtr d = open_device_dialog(&g.kit, kSwitchDialog, items, std::size(items), object, &g.copy);
    if (!d) {
        g = Switch_Dialog_State{};
        return false;
    }
    // A stale reference is made an explicit none, so the working copy starts with a valid variable
    // or no variable.
    if (!entity_ref_valid(bound_variable(work())))
        bound_variable(work()) = ref_none();
    // Loaded before the lists open, since opening them fills the selected list from g.chosen.
    // Links whose entity is no longer valid are dropped here and so vanish from the group on OK.
    for (SInt16 i = 0, n = device_link_count_in(current_drawing_model(), object); i < n; ++i) {
        const Model_Index v = device_link_at(current_drawing_model(), object, i);
        if (entity_ref_valid(v))
            g.chosen.push_back(v.index);
    }
    HideDItem(d, kSwitchFocus);
    // Must come before show_kind_items, which shows the unit and dt items according to the pulse
    // box set here.
    set_pulse_items();
    const bool lists = open_lists();
    show_kind_items();
    update_buttons();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    // Created before any change is written and asked again after write_back, so that it spans the
    // whole edit.
    const Form_Watch form;
    bool accepted = false;
    // If the lists could not open, the loop is skipped and the dialog goes straight to the
    // clean-up, returning false.
    while (lists) {
        SInt16 hit = 0;
        ModalDialog(switch_filter_proc, &hit);
        // Without this, a dialog that can get no more input would go round this loop for ever on
        // hit 0.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kSwitchCancel;
        if (hit == kSwitchCancel)
            break;
        if (hit == kSwitchOK) {
            accepted = true;
            break;
        }
        switch (hit) {
        case kSwitchAllowList:
            SelIText(d, kSwitchFocus, 0, 0);
            if (click_allow_list(&g.lists, current_event(), current_event().where, false))
                add_chosen();
            break;
        case kSwitchSelectOne:
        case kSwitchSelectMany:
            SelIText(d, kSwitchFocus, 0, 0);
            if (click_selected_list(&g.lists, current_event(), current_event().where))
                remove_chosen();
            break;
        case kSwitchAdd: add_chosen(); break;
        case kSwitchRemove: remove_chosen(); break;
        case kSwitchReplace:
            // Removal comes first so that in single mode the added variable is the one left bound,
            // and in group mode the old rows are erased before new ones are appended.
            remove_chosen();
            add_chosen();
            break;
        case kSwitchGroup: toggle_group(); break;
        case kSwitchPulse:
            // ModalDialog reports the click but does not change the box, so the code flips it.
            check(kSwitchPulse, !checked(kSwitchPulse));
            // Pulse on needs one of the two items: with both clear, the unit item is set. A dt
            // mark from before is kept.
            if (checked(kSwitchPulse) && !checked(kSwitchPulseDt))
                check(kSwitchPulseUnit, true);
            show_kind_items();
            break;
        case kSwitchPulseUnit:
        case kSwitchPulseDt:
            // The two boxes act as radio buttons: the one hit is set and the other cleared, so a
            // second click on a set box leaves it set.
            check(kSwitchPulseUnit, hit == kSwitchPulseUnit);
            check(kSwitchPulseDt, hit == kSwitchPulseDt);
            break;
        default: break;
        }
        update_buttons();
    }
    if (accepted)
        write_back();
    form.mark_if_changed();
    // Reached by OK, Cancel and a failed open of the lists alike, after write_back has finished
    // reading the copy.
    if (g.copy)
        DisposeHandle(g.copy); // its blocks stay the switch's
    g.copy = nullptr;
    close_define_lists(&g.lists);
    close_kit_dialog(&g.kit);
    shell_services().end_modal();
    // Clears the dialog pointer, which the entry test looks at, so the dialog can be opened again.
    g = Switch_Dialog_State{};
    return accepted;
}

// Null while the dialog is closed. The handle belongs to the dialog and is not valid after it
// closes.
ListHandle switch_dialog_allow_list() { return g.kit.dialog ? g.lists.allow : nullptr; }
