// The units dialogs.
//
// Sections: texts; the choose-units dialog (the snapshot of the judged entity, the pop-up, the
// report); the unit editor (its list, its steps, the loop).
#include "dialogs/arrays_units/units_dialogs.h"

#include "dialogs/definition/definition_status.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "engine/compiler/compiler.h"
#include "engine/discrete/batch_chain.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/unit_menus.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/documents/settings_file.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/time.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// --- Texts ---

std::string units_text(SInt16 item) { return dialog_string(kUnitStringList, item); }

// The text with each "%s" replaced by the next value.
std::string fill(std::string text, std::initializer_list<std::string> values)
{
    // The search resumes behind the inserted value, so a "%s" within a value is not filled in
    // turn: "%s or %s" with "a%s" and "b" gives "a%s or b". Values left over are dropped, and so
    // "%s" marks left over stay in the text.
    size_t from = 0;
    for (const std::string &v : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, v);
        from = at + v.size();
    }
    return text;
}

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, which a plain char above 127 may have, hence
    // the unsigned cast.
    for (char &c : text)
        c = char(std::tolower(UInt8(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    // Only spaces are cut, not tabs. For "  ab " the start is 2 and the last character 3, so two
    // characters are kept; a text of nothing but spaces becomes empty.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// No units are shown as the first text of the unit string list.
std::string label_of(Unit_Handle unit) { return unit ? std::string(unit_shown_text(unit)) : units_text(1); }

std::string display_name(SInt16 entity)
{
    // A missing entity or one without a name gives an empty text.
    Entity_Handle e = entity_at(entity);
    std::string name = e && (**e).name ? std::string(*(**e).name) : std::string();
    for (char &c : name)
        if (c == '_' || c == '\r')
            c = ' ';
    return name;
}

Handle copy_handle(Handle h)
{
    // HandToHand overwrites its argument with the new handle, so it is given a local variable.
    // Null stays null, and a failed copy also gives null.
    Handle copy = h;
    if (h && HandToHand(&copy) != noErr)
        return nullptr;
    return h ? copy : nullptr;
}

// What compiling the calling dialog's text into the entity changes, kept to give back.
struct Entity_Snapshot {
    // False when nothing was compiled or the entity was missing; give_back_snapshot then does
    // nothing.
    bool taken = false;
    // Copies owned by the snapshot until they are handed back to the entity.
    Handle equation = nullptr, tokens = nullptr, inputs = nullptr;
    SInt16 equation_length = 0, token_count = 0, input_count = 0, defined = 0, options = 0;
};

Entity_Snapshot take_snapshot(SInt16 entity)
{
    // Must run before the compile. The handles are duplicated, not just remembered, because the
    // compile works on the entity's own equation, tokens and inputs.
    Entity_Snapshot s;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return s;
    s.taken = true;
    s.equation = copy_handle((**e).equation);
    s.tokens = copy_handle((**e).tokens);
    s.inputs = copy_handle((**e).inputs);
    s.equation_length = (**e).equation_length;
    s.token_count = (**e).token_count;
    s.input_count = (**e).input_count;
    s.defined = (**e).defined;
    s.options = (**e).entity_options;
    return s;
}

void give_back_snapshot(SInt16 entity, Entity_Snapshot &s)
{
    Entity_Handle e = entity_at(entity);
    if (!s.taken || !e)
        return;
    // What the compile left in the entity is disposed of before the copies take its place, or
    // those blocks would be lost.
    for (Handle *field : {&(**e).equation, &(**e).tokens, &(**e).inputs}) {
        if (*field)
            DisposeHandle(*field);
        *field = nullptr;
    }
    (**e).equation = s.equation;
    (**e).tokens = s.tokens;
    (**e).inputs = s.inputs;
    (**e).equation_length = s.equation_length;
    (**e).token_count = s.token_count;
    (**e).input_count = s.input_count;
    (**e).entity_options = s.options;
    // The defined state goes back through the same call that set it after the compile, not by a
    // plain assignment.
    set_entity_status_flag(entity, s.defined);
    // The handles now belong to the entity; emptying the snapshot keeps a second call from
    // disposing of them.
    s = Entity_Snapshot{};
}

// --- The choose-units dialog ---

struct Choose_State {
    Kit_Dialog kit;
    SInt16 entity = -1;
    Unit_Handle units = nullptr; // the current choice
    // Set when the caller passed a place for the answer; it decides whether the pop-up reacts and
    // whether Cancel and the check button are shown.
    bool choosing = false;       // false: a report only
    bool units_changed = false;
};
Choose_State g_choose;

void draw_entity_icon(DialogPtr, SInt16) {}


Unit_Handle entity_units(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? reinterpret_cast<Unit_Handle>((**e).units) : nullptr;
}

} // namespace

// Judges `units` as if they were the entity's own: they are put into the entity for the duration
// and its own units and options are put back at the end. The tests run from the most specific
// down: a flow whose stocks disagree, an undefined equation, kinds that are not checked, a
// graphical function, and last the units derived from the equation.
std::string units_verdict(SInt16 entity, Unit_Handle units)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return {};
    Handle own = (**e).units;
    // The inference may change the mismatch bit, so the options are kept from before it.
    const SInt16 options = (**e).entity_options;
    (**e).units = reinterpret_cast<Handle>(units);
    std::string verdict;
    const UInt8 kind = (**e).kind;
    // -1 for anything but a flow, and such an index fails the test for two connected stocks below.
    const SInt16 source = is_flow_kind(kind) ? discrete::flow_source(entity) : -1;
    const SInt16 sink = is_flow_kind(kind) ? discrete::flow_sink(entity) : -1;
    // This compares the two stocks with each other, not with the flow. It applies only to a flow
    // without conversion and without graph points that has a stock at both ends, and it comes
    // before the defined test, so an undefined flow can get this verdict too.
    if (is_flow_kind(kind) && (**e).conversion_mode == kConversionNone && (**e).gf_point_count == 0 && source >= 0 &&
        sink >= 0 && compare_units_normalised(entity_units(source), entity_units(sink)) != 0) {
        verdict = fill(units_text(kUnitsFlowStocks), {label_of(entity_units(source)), label_of(entity_units(sink))});
    } else if ((**e).defined) {
        if (kind == 'm' || kind == 'k' || kind == 'y') {
            verdict = units_text(kUnitsNotChecked);
        } else if ((**e).gf_point_count > 0) {
            // With graph points the equation is not inferred; such a variable counts as agreeing.
            verdict = units_text(kUnitsAgree);
        } else {
            (**e).entity_options = SInt16((**e).entity_options & ~kOptionUnitMismatch);
            // The mismatch bit has just been cleared, so what it says after this call concerns
            // this equation alone.
            Unit_Handle derived = infer_equation_units(e);
            // Looked up anew after the inference before its flags are read.
            e = entity_at(entity);
            const bool inner_mismatch = ((**e).entity_options & kOptionUnitMismatch) != 0;
            // A conflict inside the equation outranks the comparison: the derived units might
            // match by chance and still rest on a wrong sum. Without units to compare, the derived
            // ones are reported as a suggestion.
            if (units) {
                if (inner_mismatch)
                    verdict = units_text(kUnitsInnerMismatch);
                else if (compare_units_normalised(units, derived) == 0)
                    verdict = units_text(kUnitsAgree);
                else
                    verdict = fill(units_text(kUnitsDiffer), {label_of(units), derived ? format_unit_text(derived) : label_of(nullptr)});
            } else {
                verdict = derived ? fill(units_text(kUnitsDerived), {format_unit_text(derived)})
                                  : units_text(kUnitsNoneDerived);
            }
            // The inference hands over a record of its own, which is freed once its text has been
            // taken.
            if (derived)
                free_unit_record(derived);
        }
    } else {
        verdict = units_text(kUnitsUndefined);
    }
    // All branches meet here. A return from within them would leave the entity holding the units
    // under test.
    e = entity_at(entity);
    (**e).units = own;
    (**e).entity_options = options;
    return verdict;
}

void show_units_report(DialogPtr d, SInt16 entity, Unit_Handle units)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    const std::string equation = (**e).equation ? std::string(*(**e).equation) : std::string();
    set_item_text(d, kUnitsEquation, display_name(entity) + " = " + equation);
    // Reads "units = derived", for example "Widgets = Widgets", or the chosen units alone when
    // nothing can be derived.
    std::string compared = label_of(units);
    if ((**e).defined && (**e).tokens) {
        // Kept because the inference may touch the mismatch bit; a report must not alter the
        // variable.
        const SInt16 options = (**e).entity_options;
        if (Unit_Handle derived = infer_equation_units(e)) {
            compared += " = " + format_unit_text(derived);
            free_unit_record(derived);
        }
        (**entity_at(entity)).entity_options = options;
    }
    set_item_text(d, kUnitsCompared, compared);
    set_item_text(d, kUnitsVerdict, units_verdict(entity, units));
    // These items stay hidden until the first report, see choose_units_dialog.
    show_item_range(d, 10, 15, true);
}

void draw_units_popup(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    InsetRect(&r, 1, 1);
    EraseRect(&r);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    // The item's disable bit is set when the dialog only reports; the box is then left out and the
    // units appear as plain text.
    const bool enabled = (type & itemDisable) == 0;
    if (enabled)
        draw_popup_box(r, false);
    FontInfo info;
    GetFontInfo(&info);
    const std::string label = g_choose.units ? std::string(unit_shown_text(g_choose.units)) : units_text(1);
    // The text for no units is in italics, to tell it from a unit of that name.
    if (!g_choose.units)
        TextFace(italic);
    // The baseline sits above the bottom by the font's descent and one pixel: with a bottom of 40
    // and a descent of 3 it is 36.
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - info.descent - 1));
    DrawText(label.data(), 0, SInt16(std::min<size_t>(label.size(), 255)));
    // Put back at once, or text drawn later in this port would be italic too.
    TextFace(normal);
}

bool apply_units_choice(long choice, Unit_Handle *units)
{
    // PopUpMenuSelect packs the menu's ID in the high word and the item in the low one: 327683 is
    // item 3 of menu 5. Zero means that nothing was picked.
    const SInt16 menu_id = SInt16(choice >> 16);
    const SInt16 item = SInt16(choice & 0xFFFF);
    if (!menu_id || !item)
        return false;
    Unit_Handle chosen = *units;
    if (menu_id == kUnitsPopupMenu) {
        MenuHandle menu = GetMenuHandle(kUnitsPopupMenu);
        // The filter has already taken the pop-up out of the menu list, so a copy is loaded merely
        // to count its items.
        MenuHandle fresh = menu ? nullptr : GetMenu(kUnitsPopupMenu);
        const SInt16 last = CountMItems(menu ? menu : fresh);
        if (fresh)
            DisposeMenu(fresh);
        // In the pop-up itself the first item means no units and the last opens the unit editor;
        // an item between them is not a choice.
        if (item == 1) {
            chosen = nullptr;
        } else if (item == last) {
            Unit_Handle edited = *units;
            const bool ok = unit_editor_dialog(&edited);
            // The editor clears `edited` if the current unit is deleted there. The change is taken
            // over even after Cancel, or the choice would keep the handle of a freed record.
            if (ok || edited != *units)
                chosen = edited;
        } else {
            return false;
        }
    } else {
        MenuHandle menu = GetMenuHandle(menu_id);
        if (!menu)
            return false;
        Str255 text;
        GetItem(menu, item, text);
        // A Pascal string: the first byte is the length and the text starts behind it.
        const std::string name(reinterpret_cast<const char *>(text + 1), text[0]);
        // The text as shown is tried first, then the plain name.
        chosen = find_unit_by_shown_text(name.c_str());
        if (!chosen)
            chosen = find_unit_by_name(name.c_str());
        if (!chosen)
            return false;
    }
    // Picking the current units again does not count as a change.
    if (chosen == *units)
        return false;
    *units = chosen;
    return true;
}

Boolean units_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (Boolean answer = false; kit_filter_settled(&g_choose.kit, d, *event, item, &answer))
        return answer;
    if (event->what != mouseDown || !g_choose.choosing)
        return false;
    const Point local = current_event().where;
    Rect title = dialog_item_rect(d, kUnitsPopupTitle), popup = dialog_item_rect(d, kUnitsPopup);
    // A press on the title opens the pop-up as well as one on the box.
    if (!PtInRect(local, &title) && !PtInRect(local, &popup))
        return false;
    // The submenus must exist while the pop-up is tracked and until apply_units_choice has read
    // the chosen item's text, so they are removed only at the end.
    build_unit_menus();
    MenuHandle menu = GetMenu(kUnitsPopupMenu);
    if (menu) {
        // PopUpMenuSelect needs its menu in the menu list; hierMenu puts it there without a place
        // in the menu bar.
        InsertMenu(menu, hierMenu);
        GrafPtr saved;
        GetPort(&saved);
        // LocalToGlobal converts from the current port, so the dialog is made current for the
        // corner alone.
        SetPort(d);
        Point corner{popup.top, popup.left};
        LocalToGlobal(&corner);
        SetPort(saved);
        const long choice = PopUpMenuSelect(menu, corner.v, corner.h, 1);
        DeleteMenu(kUnitsPopupMenu);
        if (apply_units_choice(choice, &g_choose.units)) {
            g_choose.units_changed = true;
            invalidate_item(d, kUnitsPopup);
        }
        DisposeMenu(menu);
    }
    remove_unit_menus();
    *item = kUnitsPopupTitle;
    // The press is used up here. The dialog's loop has no case for the title item and simply goes
    // on.
    return true;
}

bool choose_units_dialog(SInt16 entity, const char *equation, Unit_Handle *units)
{
    Entity_Handle e = entity_at(entity);
    // One dialog at a time, since its state is global.
    if (!e || g_choose.kit.dialog)
        return false;
    g_choose = Choose_State{};
    g_choose.entity = entity;
    // A null `units` asks for a report on the variable's own units instead of a choice.
    g_choose.choosing = units != nullptr;
    begin_modal();
    static const Kit_User_Item items[] = {{kUnitsPopup, draw_units_popup}, {5, draw_entity_icon}};
    DialogPtr d = open_kit_dialog(&g_choose.kit, kChooseUnitsDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return false;
    }
    if (!g_choose.choosing) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kUnitsPopup, &type, &h, &box);
        // draw_units_popup reads this bit to leave out the box.
        SetDItem(d, kUnitsPopup, SInt16(type | itemDisable), h, &box);
    }
    set_item_text(d, kUnitsName, display_name(entity));
    Entity_Snapshot snapshot;
    const std::string own = (**e).equation ? std::string(*(**e).equation) : std::string();
    // The calling dialog may hold text that has not been stored yet. It is compiled into the
    // entity so that the report judges what the user sees; the snapshot comes first because the
    // compile replaces the stored equation.
    if (equation && own != equation) {
        snapshot = take_snapshot(entity);
        const short ok = compile_equation(equation, entity, nullptr, -1);
        set_entity_status_flag(entity, ok ? 1 : 0);
    }
    show_item_range(d, 10, 15, false);
    if (g_choose.choosing) {
        // A choice starts from the caller's units, and the report waits for the check button.
        g_choose.units = *units;
    } else {
        // A report starts from the entity's own units and is shown at once, with no button to ask
        // for it.
        g_choose.units = entity_units(entity);
        HideDItem(d, kUnitsCheck);
        HideDItem(d, 2);
        show_units_report(d, entity, g_choose.units);
    }
    ShowWindow(d);
    SelectWindow(d);
    bool ok = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(units_filter_proc, &hit);
        // Cancel is hidden in a plain report, so that case ends as OK.
        if (hit == 0 && no_dialog_input_will_come())
            hit = g_choose.choosing ? 2 : 1;
        if (hit == 1) {
            ok = true;
            break;
        }
        if (hit == 2)
            break;
        if (hit == kUnitsCheck)
            show_units_report(d, entity, g_choose.units);
    }
    // The caller's units change only on OK.
    if (ok && units)
        *units = g_choose.units;
    // Undone after OK as well: the compile served only to judge the units, and storing the
    // equation is left to the caller.
    give_back_snapshot(entity, snapshot);
    close_kit_dialog(&g_choose.kit);
    end_modal();
    g_choose = Choose_State{};
    return ok;
}

// --- The unit editor ---

namespace {

struct Editor_State {
    Kit_Dialog kit;
    ListHandle list = nullptr;
    // The index is the list's row number. The records belong to the unit library, so a row must
    // not outlive its unit.
    std::vector<Unit_Handle> units; // the rows
    // Follows the list's selection; update_buttons refreshes it after each change.
    Unit_Handle selected = nullptr;
    Unit_Handle *watched = nullptr;  // the caller's units, cleared when they are deleted
    // Set by typing, by the character buttons and by a double click; it makes OK ask whether the
    // fields should be defined as a unit.
    bool edited = false;
    UInt32 last_click = 0;
};
Editor_State g_editor;

DialogPtr editor() { return g_editor.kit.dialog; }

Unit_Handle row_unit(SInt32 row)
{
    // Null for a row outside the units, which the list definition and the click code rely on.
    return row >= 0 && size_t(row) < g_editor.units.size() ? g_editor.units[size_t(row)] : nullptr;
}

// The library unit equal to this one under another name: a further name of the same composition.
Unit_Handle equal_unit(Unit_Handle unit)
{
    Unit_Handle other = find_unit(unit);
    return other && other != unit ? other : nullptr;
}

std::string row_text(Unit_Handle unit)
{
    // With the alias Force, the name kg*m and an equal unit Push the row reads "Force (kg*m or
    // Push)"; without an alias it reads "kg*m (or Push)".
    const std::string name = unit_display_text(unit);
    const std::string alias = unit_alias_text(unit);
    Unit_Handle equal = equal_unit(unit);
    const std::string equal_text = equal ? std::string(unit_display_text(equal)) : std::string();
    if (!alias.empty())
        return alias + " (" + name + (equal ? " or " + equal_text : std::string()) + ")";
    return name + (equal ? " (or " + equal_text + ")" : std::string());
}

void collect_rows()
{
    g_editor.units.clear();
    if (LIST *list = collect_unit_list()) {
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
            Unit_Handle unit = nullptr;
            list_get(&unit, p, list);
            g_editor.units.push_back(unit);
        }
        // Only the list is disposed of; the unit handles copied out of it stay in use as rows.
        list_dispose(list);
    }
}

void update_buttons()
{
    Cell c{0, 0};
    const bool any = g_editor.list && LGetSelect(true, &c, g_editor.list);
    // The selection is read from the list itself, so this must follow any change to it. With no
    // row selected both buttons are turned off.
    g_editor.selected = any ? row_unit(c.v) : nullptr;
    enable_item_control(editor(), kEditorShow, g_editor.selected != nullptr);
    // Only the user's own units can be deleted from here.
    enable_item_control(editor(), kEditorDelete, g_editor.selected && unit_is_user_defined(g_editor.selected));
}

void draw_units_list(DialogPtr d, SInt16)
{
    if (g_editor.list)
        LUpdate(d->visRgn, g_editor.list);
}

void draw_units_list_title_frame(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
}

SInt16 current_field()
{
    // editField counts from zero and item numbers from one. When no text field is active, or
    // another one is, the name field is taken.
    const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(editor())->editField + 1);
    return field == kEditorDefinition || field == kEditorFurtherName ? field : SInt16(kEditorName);
}

void deselect_rows()
{
    Cell c{0, 0};
    while (g_editor.list && LGetSelect(true, &c, g_editor.list)) {
        LSetSelect(false, c, g_editor.list);
        c.v = SInt16(c.v + 1);
    }
    update_buttons();
}

// Up and Down move the list's selection a row while a row is selected, scrolling it into view;
// false when no row is selected (the key is the field's).
bool step_selected_row(UInt8 ch)
{
    Cell c{0, 0};
    if (!g_editor.list || !LGetSelect(true, &c, g_editor.list))
        return false;
    const SInt16 next = SInt16(ch == kUpArrowCharCode ? c.v - 1 : c.v + 1);
    // Tested before anything is deselected, so at either end the selection stays and the key still
    // counts as used.
    if (next < 0 || next >= (**g_editor.list).dataBounds.bottom)
        return true; // at the first or last row it stays
    deselect_rows();
    LSetSelect(true, Cell{next, 0}, g_editor.list);
    // LAutoScroll brings the first selected cell into view, so the old row has to be deselected
    // beforehand.
    LAutoScroll(g_editor.list);
    update_buttons();
    return true;
}

Boolean unit_editor_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (Boolean answer = false; kit_filter_settled(&g_editor.kit, d, *event, item, &answer))
        return answer;
    if (event->what == keyDown || event->what == autoKey) {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        if ((ch == kUpArrowCharCode || ch == kDownArrowCharCode) && step_selected_row(ch)) {
            // As a null event the key no longer moves the caret in the text field when ModalDialog
            // goes on with it.
            event->what = nullEvent; // taken by the list
            return false;
        }
        // Any other key that the kit did not settle counts as typing, an arrow in a field
        // included.
        g_editor.edited = true;
    }
    // The list's frame item lies over the list and would take its clicks: a press on the rows or
    // the scroll bar is the list's.
    if (event->what == mouseDown && g_editor.list) {
        const Rect list_area = dialog_item_rect(d, kEditorList);
        if (PtInRect(current_event().where, &list_area)) {
            *item = kEditorList;
            return true;
        }
    }
    return false;
}

void list_click()
{
    const EventRecord &e = current_event();
    const bool twice = LClick(e.where, e.modifiers, g_editor.list);
    const UInt32 now = TickCount();
    // A second test beside LClick's own: the clicks must also be close in time. The unsigned
    // difference holds when the tick counter wraps: from 0xFFFFFFFE to 5 it is 7.
    const bool quick = now - g_editor.last_click < GetDblTime();
    g_editor.last_click = now;
    const Cell clicked = LLastClick(g_editor.list);
    // Null when the last click was below the rows, and a double click there inserts nothing.
    Unit_Handle unit = row_unit(clicked.v);
    if (twice && quick && unit) {
        const SInt16 field = current_field();
        // The name field receives the text by which the unit is shown, the others its display
        // text.
        const std::string text = field == kEditorName ? std::string(unit_shown_text(unit))
                                                      : std::string(unit_display_text(unit));
        insert_field_text(editor(), field, text);
        g_editor.edited = true;
        // With no row selected the arrow keys belong to the field again, see step_selected_row.
        deselect_rows();
        return;
    }
    update_buttons();
}

void show_selected_unit()
{
    Unit_Handle unit = g_editor.selected;
    if (!unit)
        return;
    const std::string alias = unit_alias_text(unit);
    const std::string definition = format_unit_text(unit);
    const std::string name = unit_display_text(unit);
    std::string first = alias;
    // Without an alias the name is preferred when the definition is empty or merely repeats it in
    // other letter case: name Year and definition year give Year. Otherwise the definition is
    // shown.
    if (first.empty())
        first = lower(definition) == lower(name) || definition.empty() ? name : definition;
    set_field_text(editor(), kEditorName, first);
    // The definition field is filled only for an aliased unit; otherwise the first field has
    // already said all there is.
    set_field_text(editor(), kEditorDefinition, alias.empty() ? std::string() : (definition.empty() ? name : definition));
    Unit_Handle equal = equal_unit(unit);
    set_field_text(editor(), kEditorFurtherName, equal ? std::string(unit_display_text(equal)) : std::string());
    SelIText(editor(), kEditorName, 0, 32767);
    deselect_rows();
}

bool used_by_a_variable(Unit_Handle unit)
{
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        // Compares handles, not compositions: a variable using another name of the same unit does
        // not count.
        if (e && (**e).units == reinterpret_cast<Handle>(unit))
            return true;
    }
    return false;
}

void forget_unit(Unit_Handle unit)
{
    // The caller's choice and the selection are cleared before the record is freed, so neither
    // keeps a dead handle.
    if (g_editor.watched && *g_editor.watched == unit)
        *g_editor.watched = nullptr;
    if (g_editor.selected == unit)
        g_editor.selected = nullptr;
    // Out of the library first, then freed, so that a search cannot meet the freed record.
    unregister_unit(unit);
    free_unit_record(unit);
}

} // namespace

void Allow_List_Def_units(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    Unit_Handle unit = row_unit(c.v);
    if (message == lDrawMsg) {
        EraseRect(cell);
        // A row without a unit is left erased.
        if (!unit)
            return;
        std::string text = row_text(unit);
        // Ten pixels in front of the text and two behind it: a cell 200 wide leaves 188. Longer
        // text loses characters from its end until it fits.
        const SInt16 room = SInt16(cell->right - cell->left - 12);
        while (!text.empty() && TextWidth(text.data(), 0, SInt16(text.size())) > room)
            text.pop_back();
        // The star has a column of its own, so that names line up with and without it.
        if (unit_is_user_defined(unit)) {
            MoveTo(SInt16(cell->left + 2), SInt16(cell->bottom - 5));
            DrawChar('*');
        }
        MoveTo(SInt16(cell->left + 10), SInt16(cell->bottom - 5));
        DrawText(text.data(), 0, SInt16(text.size()));
        if (selected)
            InvertRect(cell);
    } else if (message == lHiliteMsg) {
        InvertRect(cell);
    }
}

ListHandle unit_editor_list() { return g_editor.list; }

void build_unit_list(DialogPtr d)
{
    // The rows are collected before the list changes, since the list definition draws from them.
    collect_rows();
    if (g_editor.list) {
        // A count of zero deletes all rows, so an existing list is emptied and filled again
        // instead of being replaced.
        LDelRow(0, 0, g_editor.list);
    } else {
        Rect view = dialog_item_rect(d, kEditorList);
        InsetRect(&view, 1, 1);
        view.right = SInt16(view.right - 15);
        const Rect bounds{0, 0, 0, 1};
        // Registered before LNew, which is given this definition number.
        register_list_definition(kEditorListDefinition, Allow_List_Def_units);
        g_editor.list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left)}, kEditorListDefinition, d,
                             false, false, false, true);
        if (!g_editor.list)
            return;
        (*g_editor.list)->selFlags = kOneCellSelection;
    }
    if (!g_editor.units.empty())
        LAddRow(SInt16(g_editor.units.size()), 0, g_editor.list);
    LDoDraw(true, g_editor.list);
    // Brings `selected` and both buttons in line with the rebuilt list.
    update_buttons();
}

void redraw_unit_list(DialogPtr d)
{
    // Only marks the area; draw_units_list does the drawing at the next update.
    invalidate_item(d, kEditorList);
}

void clear_unit_fields(DialogPtr d)
{
    for (SInt16 item : {SInt16(kEditorName), SInt16(kEditorDefinition), SInt16(kEditorFurtherName)})
        set_field_text(d, item, "");
    SelIText(d, kEditorName, 0, 0);
}

void insert_unit_char(DialogPtr d, UInt8 c)
{
    const SInt16 field = current_field();
    TEHandle te = field_edit_record(d, field);
    if (!te)
        return;
    // Read before SelIText, which makes the field active and is given the same range again, so the
    // user's selection survives the click on the button.
    SInt16 start = (**te).selStart, end = (**te).selEnd;
    SelIText(d, field, start, end);
    if (c == 8) {
        // With a bare caret the character before it is selected and then replaced by nothing:
        // caret 4 becomes the range 3 to 4. At the start of the field there is nothing to remove.
        if (start == end && start > 0)
            --start;
        SelIText(d, field, start, end);
        insert_field_text(d, field, "");
    } else {
        // Replaces the selected text, as typing would.
        insert_field_text(d, field, std::string(1, char(c)));
    }
    g_editor.edited = true;
}

Unit_Handle define_unit_from_fields(DialogPtr d)
{
    // Builds a unit from the fields, registers it or finds the equal one already in the library,
    // then deals with its further name. A null result means that the name was empty, the unit was
    // refused or it could not be stored; the fields then keep their text.
    const std::string name = trimmed(field_text(d, kEditorName));
    if (name.empty())
        return nullptr;
    std::string definition;
    for (char c : field_text(d, kEditorDefinition))
        if (c != ' ' && c != '\t')
            definition += c;
    // Name Force with definition "kg * m" gives the definition "kg*m" and the alias Force. The
    // name Widgets alone is its own definition and has no alias.
    const bool aliased = !definition.empty();
    if (!aliased)
        definition = name;
    Unit_Handle unit = new_unit_record(definition.c_str(), aliased ? name.c_str() : "");
    if (!unit)
        return nullptr;
    // Parsed and normalised first, because the search below compares compositions.
    parse_unit_text(unit);
    normalise_unit(unit);
    // The library already holds this composition, so the new record is dropped. Under the same
    // name, whatever the letter case, the existing unit is the answer; under another name it is
    // refused.
    if (Unit_Handle equal = find_unit_by_composition(unit)) {
        free_unit_record(unit);
        if (lower(unit_shown_text(equal)) != lower(name)) {
            show_message_alert(kNoteAlert, units_text(kUnitDefinitionTaken).c_str());
            return nullptr;
        }
        unit = equal;
    } else {
        // Catches a name that is spelled like the definition of a unit called something else;
        // accepting it would let one text stand for two units.
        bool named_as_definition = false;
        for (Unit_Handle other : registered_units())
            if (lower(format_unit_text(other)) == lower(name) && lower(unit_display_text(other)) != lower(name))
                named_as_definition = true;
        SInt16 refusal = 0;
        if (find_unit_by_name(name.c_str()) || find_unit_by_shown_text(name.c_str()))
            refusal = kUnitNameTaken;
        else if (named_as_definition || (aliased && find_unit_by_name(definition.c_str())))
            refusal = kUnitDefinitionTaken;
        if (refusal) {
            free_unit_record(unit);
            show_message_alert(kNoteAlert, units_text(refusal).c_str());
            return nullptr;
        }
        set_unit_user_defined(unit, true);
        // Until it is registered the record belongs to this function and must be freed on failure;
        // afterwards it is the library's.
        if (!register_unit(unit) || !unit_is_registered(unit)) {
            free_unit_record(unit);
            return nullptr;
        }
        build_unit_list(d);
    }
    const std::string further = trimmed(field_text(d, kEditorFurtherName));
    if (!further.empty()) {
        // A further name becomes a unit record of its own, with the same composition and no alias.
        // A name that is already taken is passed over without a message.
        if (!find_unit_by_name(further.c_str())) {
            Unit_Handle copy = copy_unit_record(unit);
            if (copy && set_unit_name(copy, further.c_str()) && set_unit_alias(copy, "")) {
                set_unit_user_defined(copy, true);
                register_unit(copy);
            }
            // Covers a failed naming as well as a failed registration.
            if (copy && !unit_is_registered(copy))
                free_unit_record(copy);
        }
    } else {
        // Only the user's own further names that no variable uses go.
        for (Unit_Handle other : registered_units())
            if (other != unit && unit_is_user_defined(other) && ((*other)->unit_flags & kUnitSynonym) &&
                compare_compositions_raw(other, unit) == 0 && !used_by_a_variable(other))
                forget_unit(other);
    }
    redraw_unit_list(d);
    clear_unit_fields(d);
    return unit;
}

bool delete_library_unit(Unit_Handle unit)
{
    if (!unit)
        return false;
    // A unit in use stays. The message appears only for the user's own units; a built-in one is
    // refused silently.
    if (unit_in_use(unit) || used_by_a_variable(unit)) {
        if (unit_is_user_defined(unit))
            show_message_alert(kNoteAlert, fill(units_text(kUnitInUse), {unit_shown_text(unit)}).c_str());
        return false;
    }
    // Other names of the same composition go too, except those a variable uses.
    for (Unit_Handle other : registered_units())
        if (other != unit && compare_compositions_raw(other, unit) == 0 && !used_by_a_variable(other))
            forget_unit(other);
    // Last, because the loop above still compares against this record.
    forget_unit(unit);
    return true;
}

bool unit_editor_dialog(Unit_Handle *units)
{
    if (g_editor.kit.dialog)
        return false;
    g_editor = Editor_State{};
    // Lets forget_unit clear the caller's units if the user deletes them here, even when the
    // dialog is then cancelled.
    g_editor.watched = units;
    begin_modal();
    static const Kit_User_Item items[] = {{kEditorList, draw_units_list}, {kEditorListFrame, draw_units_list_title_frame}};
    DialogPtr d = open_kit_dialog(&g_editor.kit, kUnitEditorDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return false;
    }
    build_unit_list(d);
    // Both start off because no row is selected yet.
    enable_item_control(d, kEditorShow, false);
    enable_item_control(d, kEditorDelete, false);
    // Without a place for an answer there is nothing to cancel, and OK alone closes the dialog.
    if (!units)
        HideDItem(d, 2);
    ShowWindow(d);
    SelectWindow(d);
    SelIText(d, kEditorName, 0, 0);
    bool ok = false;
    Unit_Handle result = nullptr;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(unit_editor_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = units ? 2 : 1;
        if (hit == 1) {
            // With unsaved typing the user is asked whether to define it; otherwise, or after a
            // no, the selected row is the answer.
            if (g_editor.edited && show_message_alert(kGoOnAlert, units_text(kUnitDefineAsked).c_str()))
                result = define_unit_from_fields(d);
            else
                result = g_editor.selected;
            ok = true;
            break;
        }
        if (hit == 2)
            break;
        switch (hit) {
        case kEditorList: list_click(); break;
        case kEditorShow: show_selected_unit(); break;
        case kEditorDelete:
            // The rows are rebuilt at once, because they still hold the handles of the freed
            // records.
            if (delete_library_unit(g_editor.selected)) {
                build_unit_list(d);
                clear_unit_fields(d);
                redraw_unit_list(d);
            }
            break;
        case kEditorMinus: insert_unit_char(d, '-'); break;
        case kEditorSlash: insert_unit_char(d, '/'); break;
        case kEditorPower: insert_unit_char(d, '^'); break;
        case kEditorBlank: insert_unit_char(d, ' '); break;
        // 8 is the backspace code that insert_unit_char treats as a deletion.
        case kEditorBackspace: insert_unit_char(d, 8); break;
        case kEditorDefine:
            define_unit_from_fields(d);
            // The fields have been dealt with, so OK does not ask about them again.
            g_editor.edited = false;
            break;
        case kEditorClear:
            clear_unit_fields(d);
            g_editor.edited = false;
            break;
        case kEditorName:
        case kEditorDefinition:
        case kEditorFurtherName:
            g_editor.edited = true;
            break;
        default: break;
        }
    }
    // With no unit defined or selected the caller keeps what it had.
    if (ok && units && result)
        *units = result;
    // Runs after Cancel too, which does not undo units defined or deleted in the meantime.
    save_preferences();
    // The list is disposed of while its definition is still registered and its window is open.
    if (g_editor.list)
        LDispose(g_editor.list);
    g_editor.list = nullptr;
    register_list_definition(kEditorListDefinition, nullptr);
    close_kit_dialog(&g_editor.kit);
    end_modal();
    // Also drops the pointer to the caller's variable, which may not outlive this call.
    g_editor = Editor_State{};
    return ok;
}

void install_units_dialogs()
{
    dialog_entries().choose_units_dialog = [](SInt16 entity, const char *equation, Handle *units) {
        // The entry deals in plain handles. A local copy carries the choice, and a null `units` is
        // passed on as null to ask for the report.
        Unit_Handle chosen = reinterpret_cast<Unit_Handle>(units ? *units : nullptr);
        if (choose_units_dialog(entity, equation, units ? &chosen : nullptr) && units)
            *units = reinterpret_cast<Handle>(chosen);
    };
}
