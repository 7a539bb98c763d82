// The numeric display dialog, on the variable lists of the definition dialogs.
#include "interface/devices/indicators/numeric_display_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/value_display.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "interface/devices/common/device_records.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"

#include <vector>

namespace {

constexpr SInt16 kDialog = 735, kSettingsItems = 739, kUnitsMenu = 1203, kPrecisionMenu = 1204;
enum : SInt16 {
    kOK = 1, kCancel = 2, kBind = 5, kUnbind = 6, kAllowList = 7, kChosenList = 8, kChosenTitle = 9,
    kAllowTitle = 10, kAnchor = 11, kOutline = 12, kHiddenField = 13, kUnlocked = 14, kUnitsTitle = 15,
    kPrecisionTitle = 16, kUnitsBox = 17, kPrecisionBox = 18, kKeepValue = 19, kFramed = 20,
};
// These settings only apply to a bound variable, so show_bound_items shows or hides them together
// as the binding comes and goes.
const SInt16 kBoundItems[] = {kUnitsBox, kUnitsTitle, kPrecisionBox, kPrecisionTitle, kKeepValue, kFramed, kUnlocked};

// The record's words as the dialog names them.
SInt16 &precision_choice(Slider_Type &r) { return r.value_40; }
SInt16 &display_option(Slider_Type &r) { return r.value_42; }
// Holds the item number of menu 1203 itself, as precision_choice does for menu 1204. Reordering
// either menu would change what records already stored mean.
SInt16 &units_choice(Slider_Type &r) { return r.value_44; }

// Working state of one open dialog. It lives on the stack of numeric_display_dialog and is reached
// by the toolbox callbacks through g_dro. Edits to variable, units, precision and the keep-value
// option go into copy, so the object's own record stays untouched until OK. The filter leaves the
// mouse event in click for the main loop to hand to the list code.
struct Dro_State {
    Kit_Dialog kit;
    Define_Lists lists;
    SInt16 object = kNoIndex;
    Handle copy = nullptr; // the edited record
    EventRecord click{};
};
// Null while no dialog is open. The draw procs and the filter test it first because they can be
// called before it is set.
Dro_State *g_dro = nullptr;

// Follows the handle afresh on each call. It needs g_dro set and its copy allocated.
Slider_Type &work() { return *reinterpret_cast<Slider_Type *>(*g_dro->copy); }

// Index of the variable in the working copy, or kNoIndex when the reference is empty or no longer
// valid. Callers test for >= 0.
SInt16 bound_entity()
{
    const Model_Index v = work().variable;
    return entity_ref_valid(v) ? v.index : kNoIndex;
}

// Keeps out of the allowable list a missing entity, one of kind 'S', and the variable already
// bound, which stands in the chosen list instead.
bool refused(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return !e || entity == bound_entity() || (*e)->kind == 'S';
}
bool choosable(SInt16 entity) { return g_dro && !refused(entity); }

void draw_allow(DialogPtr d, SInt16 item)
{
    if (g_dro)
        draw_define_list_frame(d, item, kAllowTitle, g_dro->lists.allow, true);
}
void draw_chosen(DialogPtr d, SInt16 item)
{
    if (g_dro)
        draw_define_list_frame(d, item, kChosenTitle, g_dro->lists.selected, false);
}
// The two titles need a user item proc, but their text is drawn along with the list frames by
// draw_allow and draw_chosen.
void draw_nothing(DialogPtr, SInt16) {}

void draw_box(DialogPtr d, SInt16 item)
{
    if (!g_dro)
        return;
    Rect r = dialog_item_rect(d, item);
    draw_popup_box(r, false);
    MenuHandle menu = GetMenu(item == kUnitsBox ? kUnitsMenu : kPrecisionMenu);
    if (!menu)
        return;
    Str255 text;
    // The stored choice is the menu item number, so the box shows exactly the text the popup would
    // offer for it.
    GetItem(menu, item == kUnitsBox ? units_choice(work()) : precision_choice(work()), text);
    DisposeMenu(menu);
    RgnHandle saved = NewRgn(), clip = NewRgn();
    // The text is clipped to the box less 17 pixels on the right, so a long item cannot run over
    // the arrow end. Intersecting with the saved clip keeps an update from painting outside its
    // region. If a region cannot be allocated the text is drawn unclipped.
    if (saved && clip) {
        GetClip(saved);
        Rect room = r;
        room.right = SInt16(room.right - 17);
        RectRgn(clip, &room);
        SectRgn(clip, saved, clip);
        SetClip(clip);
    }
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 5));
    DrawText(reinterpret_cast<const char *>(text + 1), 0, text[0]);
    if (saved && clip)
        SetClip(saved);
    if (saved)
        DisposeRgn(saved);
    if (clip)
        DisposeRgn(clip);
}

void show_bound_items(bool on)
{
    for (SInt16 item : kBoundItems)
        if (on)
            ShowDItem(g_dro->kit.dialog, item);
        else
            HideDItem(g_dro->kit.dialog, item);
}

// Brings lists and buttons in line with the working copy. The chosen list holds one row at most,
// and the allowable list is redrawn because refused() depends on the binding. Bind needs a row
// selected on the left; Unbind needs a bound variable, its row selected, and nothing selected on
// the left.
void refresh()
{
    Dro_State &g = *g_dro;
    std::vector<SInt16> chosen;
    if (bound_entity() >= 0)
        chosen.push_back(bound_entity());
    set_list_values(g.lists.selected, chosen);
    redraw_list(g.lists.selected);
    redraw_list(g.lists.allow);
    const bool allow = !selected_list_rows(g.lists.allow).empty();
    enable_item_control(g.kit.dialog, kBind, allow);
    enable_item_control(g.kit.dialog, kUnbind, !allow && bound_entity() >= 0 && !selected_list_rows(g.lists.selected).empty());
}

void bind_selected()
{
    Dro_State &g = *g_dro;
    const std::vector<SInt16> rows = selected_list_rows(g.lists.allow);
    if (rows.empty())
        return;
    SInt16 entity = list_row_value(g.lists.allow, rows.front());
    // An arrayed variable cannot be shown as a whole, so one element is asked for and its index
    // takes the variable's place. When none comes back, the function returns before touching the
    // record and the old binding stands.
    if (is_arrayed_entity(entity)) {
        Handle chosen = nullptr;
        SInt16 count = 0;
        choose_array_elements(entity, &chosen, &count, kChooseOneElement, nullptr);
        entity = chosen && count > 0 ? reinterpret_cast<SInt16 *>(*chosen)[0] : kNoIndex;
        if (chosen)
            DisposeHandle(chosen);
        if (entity < 0)
            return;
    }
    work().variable = make_ref(current_simulation_model(), entity);
    deselect_list(g.lists.allow);
    deselect_list(g.lists.selected);
    refresh();
    show_bound_items(true);
}

// Drops only the variable. Units, precision and the keep-value option stay in the working copy and
// reappear if another variable is bound before OK.
void unbind()
{
    work().variable = ref_none();
    deselect_list(g_dro->lists.allow);
    deselect_list(g_dro->lists.selected);
    refresh();
    show_bound_items(false);
}

void track_popup(SInt16 title, SInt16 box)
{
    DialogPtr d = g_dro->kit.dialog;
    const SInt16 id = box == kUnitsBox ? kUnitsMenu : kPrecisionMenu;
    MenuHandle menu = GetMenu(id);
    if (!menu)
        return;
    SInt16 &choice = box == kUnitsBox ? units_choice(work()) : precision_choice(work());
    const Rect t = dialog_item_rect(d, title), r = dialog_item_rect(d, box);
    InvertRect(&t);
    // The menu has to be in the menu list for PopUpMenuSelect, and it is taken out again before it
    // is disposed of.
    InsertMenu(menu, hierMenu);
    CheckItem(menu, choice, true);
    Point at{r.top, r.left};
    LocalToGlobal(&at);
    const long picked = PopUpMenuSelect(menu, at.v, at.h, choice);
    CheckItem(menu, choice, false);
    InvertRect(&t);
    DeleteMenu(id);
    DisposeMenu(menu);
    const SInt16 item = SInt16(picked & 0xFFFF);
    // The high word of the result is the menu and the low word the item; a release outside the
    // menu gives a high word of 0 and changes nothing. Picking units item 3 while precision is 1
    // also moves precision to 3, which is why both boxes are invalidated.
    if (SInt16(picked >> 16) == id && item > 0) {
        choice = item;
        if (box == kUnitsBox)
            precision_choice(work()) = precision_after_units(item, precision_choice(work()));
        invalidate_item(d, kUnitsBox);
        invalidate_item(d, kPrecisionBox);
    }
}

// Runs for each event before ModalDialog handles it; returning true ends that call with *item as
// the hit. Button states are refreshed first, then the standard keys, the lists and the popups are
// tried in that order.
Boolean dro_filter(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (!g_dro || d != g_dro->kit.dialog)
        return false;
    {
        const bool allow = !selected_list_rows(g_dro->lists.allow).empty();
        enable_item_control(d, kBind, allow);
        enable_item_control(d, kUnbind, !allow && bound_entity() >= 0);
    }
    if (standard_dialog_filter(d, event, item))
        return true;
    // The press is kept in g_dro->click because the main loop, which sees only the item number,
    // needs the whole event to track the list.
    if (const SInt16 list = define_list_pressed(d, *event, kAllowList, kChosenList, &g_dro->click)) {
        *item = list;
        return true;
    }
    if (event->what != mouseDown)
        return false;
    // The event's point is in screen coordinates, while item rectangles are in the dialog's own,
    // so its port must be current for the conversion.
    Point local = event->where;
    {
        Port_Keeper keep;
        SetPort(d);
        GlobalToLocal(&local);
    }
    // The popups are hidden while nothing is bound, so they are tracked only with a variable. A
    // popup is finished here, and item 0 makes the main loop simply go round again.
    if (bound_entity() >= 0)
        for (auto [title, box] : {std::pair{kUnitsTitle, kUnitsBox}, std::pair{kPrecisionTitle, kPrecisionBox}}) {
            const Rect a = dialog_item_rect(d, title), b = dialog_item_rect(d, box);
            if (PtInRect(local, &a) || PtInRect(local, &b)) {
                track_popup(title, box);
                *item = 0;
                return true;
            }
        }
    return false;
}

} // namespace

SInt16 precision_after_units(SInt16 units, SInt16 precision) { return units == 3 ? SInt16(3) : precision; }

bool numeric_display_dialog(SInt16 object)
{
    // One dialog at a time, as the callbacks share the single g_dro.
    if (g_dro || object_kind(object) != 'R')
        return false;
    Dro_State g;
    g.object = object;
    Handle own = interface_object_record(current_drawing_model(), object);
    g.copy = copy_device_record_for_dialog(own, object);
    if (!g.copy)
        return false;
    // Attached data gets its own handle, so that disposing of the copy on Cancel, or of the
    // object's record on OK, cannot free data the other still holds. If the duplication fails the
    // copy carries null instead of the shared handle.
    if (Handle &data = reinterpret_cast<Slider_Type *>(*g.copy)->log_condn; data && own) {
        Handle copy = data;
        data = HandToHand(&copy) == noErr ? copy : nullptr;
    }
    begin_modal();
    static const Kit_User_Item items[] = {
        {kAllowList, draw_allow}, {kChosenList, draw_chosen}, {kChosenTitle, draw_nothing}, {kAllowTitle, draw_nothing},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kDialog, items, std::size(items));
    if (!d) {
        end_modal();
        DisposeHandle(g.copy);
        return false;
    }
    g_dro = &g;
    append_ditl_items(d, kSettingsItems, SInt16(-kAnchor));
    set_user_item_proc(d, kOutline, draw_default_button_outline);
    set_user_item_proc(d, kUnitsBox, draw_box);
    set_user_item_proc(d, kPrecisionBox, draw_box);
    HideDItem(d, kHiddenField);
    // A reference that is no longer valid is cleared now, so OK cannot write it back.
    if (!entity_ref_valid(work().variable))
        work().variable = ref_none();
    set_item_control_value(d, kUnlocked, object_is_locked(object) ? 0 : 1);
    // The tick is the reverse of the stored field: face 0 means framed.
    const diagram_struct *o = object_record(object);
    set_item_control_value(d, kFramed, o && o->face != 0 ? 0 : 1);
    set_item_control_value(d, kKeepValue, display_option(work()) == 1 ? 1 : 0);
    Define_List_Rules rules;
    rules.choosable = choosable;
    bool accepted = false;
    if (open_define_lists(&g.lists, d, kAllowList, kChosenList, false, rules)) {
        fill_allow_list_from_index(&g.lists);
        show_bound_items(bound_entity() >= 0);
        refresh();
        ShowWindow(d);
        SelectWindow(d);
        for (;;) {
            SInt16 hit = 0;
            ModalDialog(dro_filter, &hit);
            // Without this turn to Cancel, the loop would spin for ever once no more input can
            // arrive.
            if (hit == 0 && no_dialog_input_will_come())
                hit = kCancel;
            if (hit == kOK) {
                accepted = true;
                break;
            }
            if (hit == kCancel)
                break;
            switch (hit) {
            case kBind: bind_selected(); break;
            case kUnbind: unbind(); break;
            case kAllowList:
                // A true result binds at once, without a press of the Bind button. Either way the
                // chosen list loses its selection, so the two lists do not both show one.
                if (click_allow_list(&g.lists, g.click, g.click.where, false))
                    bind_selected();
                deselect_list(g.lists.selected);
                break;
            case kChosenList:
                if (click_selected_list(&g.lists, g.click, g.click.where))
                    unbind();
                else
                    deselect_list(g.lists.allow);
                break;
            case kUnlocked:
            case kFramed: set_item_control_value(d, hit, SInt16(1 - get_item_control_value(d, hit))); break;
            case kKeepValue:
                set_item_control_value(d, hit, SInt16(1 - get_item_control_value(d, hit)));
                display_option(work()) = get_item_control_value(d, hit);
                break;
            default: break;
            }
        }
    }
    // Unlocked and framed are kept only in their controls, unlike keep-value, so they must be read
    // before the dialog is closed.
    const bool unlocked = get_item_control_value(d, kUnlocked) != 0, framed = get_item_control_value(d, kFramed) != 0;
    close_define_lists(&g.lists);
    close_kit_dialog(&g.kit);
    g_dro = nullptr;
    end_modal();
    diagram_struct *live = object_record(object);
    // The object is looked up again after the dialog; if it has gone, OK is treated like Cancel.
    // The attached data is freed only where it was duplicated above.
    if (!accepted || !live) {
        if (Handle data = reinterpret_cast<Slider_Type *>(*g.copy)->log_condn; data && own)
            DisposeHandle(data);
        DisposeHandle(g.copy);
        return false;
    }
    // The edited record replaces the object's own, attached data and all.
    const Form_Watch form;
    if (live->kind_record) {
        if (Handle data = reinterpret_cast<Slider_Type *>(*live->kind_record)->log_condn)
            DisposeHandle(data);
        DisposeHandle(live->kind_record);
    }
    live = object_record(object);
    // From here the object owns the copy, so it must not be disposed of below.
    live->kind_record = g.copy;
    const bool bound = entity_ref_valid(reinterpret_cast<Slider_Type *>(*g.copy)->variable);
    if (bound) {
        live->face = framed ? 0 : 1;
        set_object_lock(object, unlocked);
    } else {
        // With nothing bound the framed setting is ignored and the face returns to the drawing's
        // default for value displays, or 0 without draw specs.
        const Draw_Specs *specs = current_draw_specs();
        live->face = specs ? specs->value_display_defaults[1] : 0;
        set_object_lock(object, false);
    }
    inval_object(object);
    form.mark_if_changed();
    return true;
}
