// The array items of the converter dialog.
//
// Sections: state; the entity edited and the tuple applied; showing the items and the element
// overlay; the pop-ups; the item handlers; OK and closing; the entries.
#include "dialogs/converter/converter_arrays.h"

#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "engine/compiler/compiler.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// --- State ---

struct Array_State {
    // Null while no dialog is open. array_item compares it with the dialog it is given, so clicks
    // from another dialog are left alone.
    DialogPtr dialog = nullptr;
    // -1 means that no converter is being edited; the entry functions test for this before
    // touching the rest of the state.
    SInt16 converter = -1;
    // The page's callbacks. Any of them may be missing, so each is tested before it is called.
    Converter_Page_Calls calls{};
    // The state of the check box in the dialog, which may differ from the model until
    // apply_dialog_subscripts runs.
    bool arrayed = false;
    bool one_equation = true;
    // True while the element items are appended to the dialog. It keeps them from being appended
    // twice or removed when absent.
    bool overlay = false;
    bool element_changed = false;
    // Owned by this state and never shared with the model. It holds both the chosen sets and the
    // position of the element being edited, counted from 0.
    Subscript_List tuple = nullptr;
};
Array_State g;

const Rect kWholeDialog{0, 0, 308, 488};

Simulation_Handle sim() { return current_simulation_model(); }
Model_Index converter_ref() { return make_ref(sim(), g.converter); }

Sset_List_Handle model_sets()
{
    Simulation_Handle s = sim();
    return s ? reinterpret_cast<Sset_List_Handle>(model_sset_list((**s).model)) : nullptr;
}

bool has_sets() { return sset_list_count(model_sets()) > 0; }
SInt16 dims() { return SInt16(dimension_count(g.tuple)); }

Subscript_List new_tuple()
{
    Simulation_Handle s = sim();
    return new_subscript_list(s ? (**s).model : nullptr, 1);
}

void replace_tuple(Subscript_List list)
{
    // Passing the list already held must not dispose it.
    if (list == g.tuple)
        return;
    dispose_subscript_list(g.tuple);
    g.tuple = list;
}

bool own_graphs() { return is_arrayed_entity(g.converter) && !array_single_gf(g.converter); }
bool has_gf() { Entity_Handle e = entity_at(g.converter); return e && (**e).gf_point_count > 0; }
// The set pop-ups and the dimension button answer only with one equation, and not while the
// elements have graphs of their own.
bool popups_live() { return g.one_equation && (!has_gf() || !own_graphs()); }

void inval_whole()
{
    // InvalRect works on the current port, so the dialog is made current for the call and the
    // caller's port is put back.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g.dialog);
    InvalRect(&kWholeDialog);
    SetPort(saved);
}

// --- The entity edited and the tuple applied ---

SInt16 select_edited_element()
{
    // With one equation the converter itself is edited, whatever position the tuple holds. The
    // same fallback serves when no element matches the tuple, as before the model's array has been
    // built.
    if (g.arrayed && !g.one_equation) {
        const SInt16 element = array_element_for_tuple(g.converter, g.tuple);
        if (element >= 0)
            return element;
    }
    return g.converter;
}

void edit_selected()
{
    if (g.calls.edit_entity)
        g.calls.edit_entity(select_edited_element());
}

// The tuple's sets on the converter: its array made, changed or deleted.
void apply_dialog_subscripts()
{
    const Model_Index ref = converter_ref();
    // An unticked box removes the array from the model, and the converter becomes a plain entity
    // again.
    if (!g.arrayed) {
        if (is_arrayed_entity(g.converter) || ref_entity_array_info(ref))
            delete_entity_array(ref);
        ref_set_entity_array_kind(ref, kPlainEntity);
        set_array_single_gf(g.converter, true);
        return;
    }
    // Without a dimension there is nothing to build, so the model is left as it is.
    if (dims() == 0)
        return;
    // When the sets are unchanged and the elements exist, the array is kept. Rebuilding it would
    // throw away the elements and the equations they hold.
    Subscript_List own = entity_subscript_list(g.converter);
    if (is_arrayed_entity(g.converter) && same_subscript_sets(own, g.tuple) && array_elements_ready(g.converter))
        return;
    // Read before the deletion below, because entity_became_arrayed at the end is wanted only for
    // a converter that had no array.
    const bool was_arrayed = is_arrayed_entity(g.converter) || ref_entity_array_info(ref);
    if (was_arrayed)
        delete_entity_array(ref);
    // The model gets a copy, so stepping through elements in the dialog does not move the model's
    // own list.
    Subscript_List copy = clone_subscript_list(g.tuple);
    if (!copy)
        return;
    reset_subscript_tuple(copy);
    Handle info = new_array_info(copy);
    // Until the info exists the copy belongs to this function and must be disposed here.
    // Afterwards it stays with the array and is not disposed here.
    if (!info) {
        dispose_subscript_list(copy);
        return;
    }
    ref_set_entity_array_kind(ref, kArrayedEntity);
    ref_set_entity_array_info(ref, info);
    set_array_single_gf(g.converter, true);
    ref_set_array_single_equation(ref, g.one_equation);
    // Failure to build the elements undoes the kind and the info set above, so the converter is
    // not left marked as arrayed without its elements.
    if (!build_array_elements(g.converter, copy, false)) {
        delete_entity_array(ref);
        ref_set_entity_array_kind(ref, kPlainEntity);
        return;
    }
    attach_array_to_sets(g.converter, copy);
    if (!was_arrayed)
        entity_became_arrayed(g.converter, entity_subscript_list(g.converter));
}

// --- Showing the items and the element overlay ---

void show_position()
{
    // The number items exist only while the overlay is appended.
    if (!g.overlay)
        return;
    // Values count from 0 and are shown from 1, so a stored 4 reads as "5". With one dimension the
    // column number is left blank.
    set_item_text(g.dialog, kConvRowNumber, std::to_string(subscript_value(g.tuple, 0) + 1));
    set_item_text(g.dialog, kConvColumnNumber, dims() > 1 ? std::to_string(subscript_value(g.tuple, 1) + 1) : "");
}

void show_two_dimension_items()
{
    // The next-element button goes with the column items: with a single dimension the row arrows
    // already reach each element.
    const bool two = dims() > 1 && !g.one_equation;
    for (SInt16 item : {SInt16(kConvColumnCaption), SInt16(kConvNextColumn), SInt16(kConvPreviousColumn),
                        SInt16(kConvColumnNumber), SInt16(kConvNextElement)})
        two ? ShowDItem(g.dialog, item) : HideDItem(g.dialog, item);
}

void show_one_equation_box()
{
    if (!g.overlay || !g.arrayed)
        return;
    set_item_control_value(g.dialog, kConvOneEquation, g.one_equation ? 1 : 0);
    // The box is locked only when it is ticked and the converter has a graph; an unticked box can
    // be ticked at any time.
    enable_item_control(g.dialog, kConvOneEquation, !(g.one_equation && has_gf()));
    if (g.one_equation) {
        show_item_range(g.dialog, kConvRowCaption, kConvNextElement, false);
    } else {
        for (SInt16 item : {SInt16(kConvRowCaption), SInt16(kConvNextRow), SInt16(kConvPreviousRow), SInt16(kConvRowNumber)})
            ShowDItem(g.dialog, item);
        show_two_dimension_items();
    }
    show_position();
    ShowDItem(g.dialog, kConvOneEquation);
}

void draw_arrow(DialogPtr d, SInt16 item)
{
    if (dims() < 1)
        return;
    Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // Rows are dimension 0 and columns dimension 1. step uses the same mapping, so an arrow is
    // grayed exactly when a click on it would do nothing for lack of room.
    const SInt16 dimension = item == kConvNextRow || item == kConvPreviousRow ? 0 : 1;
    const bool forward = item == kConvNextRow || item == kConvNextColumn;
    const bool live = forward ? subscript_can_step_forward(g.tuple, dimension) : subscript_can_step_back(g.tuple, dimension);
    const SInt16 code = item == kConvNextRow      ? kUpRowReleased
                        : item == kConvPreviousRow ? kDownRowReleased
                        : item == kConvNextColumn  ? kRightColumnReleased
                                                   : kLeftColumnReleased;
    draw_icon_by_code(r, code, live ? 1 : 0);
    if (!live)
        fill_gray_rect(r);
}

void show_array_arrows()
{
    // Appending happens once per page. Later calls only hide the definition items again and
    // refresh the box and the numbers.
    if (!g.overlay) {
        append_ditl_items(g.dialog, kArrayElementItems, -53);
        g.overlay = true;
        // Relies on the four arrows having consecutive item numbers, from the next-row arrow to
        // the previous-column arrow.
        for (SInt16 item = kConvNextRow; item <= kConvPreviousColumn; ++item)
            set_user_item_proc(g.dialog, item, draw_arrow);
    }
    show_item_range(g.dialog, 28, 48, false);
    show_one_equation_box();
}

void remove_array_arrows()
{
    if (!g.overlay)
        return;
    // The flag is cleared with the items, so that page_built can append them again after the page
    // has been rebuilt.
    remove_ditl_items(g.dialog, kArrayElementItems);
    g.overlay = false;
}

void show_array_items()
{
    if (g.arrayed) {
        set_item_control_value(g.dialog, kConvArrayed, 1);
        if (has_sets()) {
            HideDItem(g.dialog, kConvDimensionsNoSets);
            ShowDItem(g.dialog, kConvDimensionPopup);
            dims() > 1 ? ShowDItem(g.dialog, kConvSecondSetPopup) : HideDItem(g.dialog, kConvSecondSetPopup);
            enable_item_control(g.dialog, kConvSetsButton, popups_live());
            ShowDItem(g.dialog, kConvFirstSetPopup);
            ShowDItem(g.dialog, kConvSetsButton);
        } else {
            // With no sets in the model the pop-ups have nothing to offer. The whole range is
            // hidden and one item is shown instead, which array_item sends to dimension_button.
            show_item_range(g.dialog, kConvArrayed, 23, false);
            HideDItem(g.dialog, 26);
            ShowDItem(g.dialog, kConvDimensionsNoSets);
        }
    } else {
        set_item_control_value(g.dialog, kConvArrayed, 0);
        show_item_range(g.dialog, kConvArrayed, 23, false);
        HideDItem(g.dialog, 26);
    }
    // The ranges hidden above begin with the check box itself, so it has to be shown again
    // afterwards.
    ShowDItem(g.dialog, kConvArrayed);
    // The plain and summing buttons give way to the array's items.
    if (g.arrayed) {
        HideDItem(g.dialog, 6);
        HideDItem(g.dialog, 7);
    }
    inval_whole();
}

void draw_popup_text(DialogPtr d, SInt16 item, const std::string &text)
{
    Rect r = dialog_item_rect(d, item);
    draw_popup_box(r, !g.one_equation);
    FontInfo info;
    GetFontInfo(&info);
    std::string shown = text;
    // Twenty pixels of the box are kept from the text; a box 100 pixels wide leaves 80.
    const SInt16 room = SInt16(r.right - r.left - 20);
    // Characters are dropped from the end until the text fits, then the last one left gives way to
    // the ellipsis. If "Regions" fits only as "Regio", it is drawn as "Regi" and an ellipsis.
    while (!shown.empty() && TextWidth(shown.data(), 0, SInt16(shown.size())) > room)
        shown.pop_back();
    if (shown.size() < text.size() && !shown.empty())
        shown.back() = '\xC9'; // an ellipsis
    // The pen is set on the baseline, which lies above the bottom edge by the font's descent and
    // two more pixels.
    MoveTo(SInt16(r.left + 3), SInt16(r.bottom - info.descent - 2));
    DrawText(shown.data(), 0, SInt16(shown.size()));
    if (!popups_live())
        fill_gray_rect(r);
}

std::string set_label(Sset_Handle set)
{
    Handle name = sset_name(set);
    // The name is a C string in a handle, so a zero first byte means it is empty, and the text for
    // unnamed sets is shown instead.
    return name && **name ? std::string(*name) : dialog_string(kDialogTexts, kUnnamedSetText);
}

void draw_dimen_popup(DialogPtr d, SInt16 item)
{
    // A tuple that has no dimension yet is shown as "1-D", the smallest count offered.
    draw_popup_text(d, item, std::to_string(std::max<SInt16>(dims(), 1)) + "-D");
}

void draw_subset_popup(DialogPtr d, SInt16 item)
{
    const SInt16 dimension = item == kConvFirstSetPopup ? 0 : 1;
    // The second pop-up stays empty when the tuple has only one dimension.
    draw_popup_text(d, item, dims() > dimension ? set_label(subscript_dimension_set(g.tuple, dimension)) : std::string());
}

// --- The item handlers ---

void reset_to_first_element()
{
    // The order matters: the tuple goes to its first element, the model's array is brought into
    // line, and only then can edit_selected find the element for that tuple.
    reset_subscript_tuple(g.tuple);
    apply_dialog_subscripts();
    show_position();
    edit_selected();
    if (g.overlay)
        inval_whole();
    else if (g.arrayed)
        show_array_arrows();
    if (!g.one_equation)
        show_two_dimension_items();
}

void array_box()
{
    if (!g.arrayed) {
        // Ticking the box changes only the dialog. The model's array is made by before_store, or
        // sooner if the user asks for separate equations.
        g.arrayed = true;
        show_item_range(g.dialog, 28, 48, false);
        Sset_List_Handle sets = model_sets();
        // The first set, leaving the list's current set alone: a Cancel leaves the model as it was.
        if (dims() == 0 && has_sets())
            append_subscript_dimension(g.tuple, sset_at_position(sets, sset_list_first(sets)));
        show_array_arrows();
    } else {
        // The array goes when the definition is stored; Cancel keeps it.
        g.arrayed = false;
        remove_array_arrows();
        show_item_range(g.dialog, 28, 48, true);
        // The chosen sets are forgotten, so ticking the box again starts with a new tuple.
        replace_tuple(new_tuple());
        // The dialog may be showing one element. Going back to one equation first makes
        // edit_selected choose the converter itself.
        if (!g.one_equation) {
            g.element_changed = true;
            g.one_equation = true;
            edit_selected();
        }
    }
    show_array_items();
}

void dimension_button()
{
    array_dimension_dialog();
    Sset_List_Handle sets = model_sets();
    Sset_Handle first = sset_at_position(sets, sset_list_first(sets));
    // The sets may have been changed in the dialog just closed. A dimension whose set is no longer
    // in the model's list falls back to the first set.
    for (SInt32 i = 0; i < dims(); ++i)
        if (!sset_list_contains(sets, subscript_dimension_set(g.tuple, i)))
            set_subscript_dimension_set(g.tuple, i, first);
    // This serves an array that was ticked while there were no sets and now gets its first
    // dimension.
    if (dims() == 0 && first)
        append_subscript_dimension(g.tuple, first);
    if (g.arrayed && !g.overlay)
        show_array_arrows();
    show_array_items();
}

void step(SInt16 item)
{
    if (g.one_equation || dims() < 1)
        return;
    const SInt16 dimension = item == kConvNextRow || item == kConvPreviousRow ? 0 : 1;
    if (dimension >= dims())
        return;
    const bool forward = item == kConvNextRow || item == kConvNextColumn;
    // At the end of a dimension the click is ignored before the button is even tracked.
    if (!(forward ? subscript_can_step_forward(g.tuple, dimension) : subscript_can_step_back(g.tuple, dimension)))
        return;
    const Rect r = dialog_item_rect(g.dialog, item);
    const bool inside = item == kConvNextRow      ? track_icon_button_a(g.dialog, r)
                        : item == kConvPreviousRow ? track_icon_button_b(g.dialog, r)
                        : item == kConvNextColumn  ? track_icon_button_c(g.dialog, r)
                                                   : track_icon_button_d(g.dialog, r);
    // The commit must come before the tuple moves, while the position still names the element
    // being edited. If it fails, or no callback was given, the dialog stays on that element.
    if (!inside || !g.calls.commit || !g.calls.commit())
        return;
    g.element_changed = true;
    forward ? step_subscript_forward(g.tuple, dimension) : step_subscript_back(g.tuple, dimension);
    show_position();
    edit_selected();
    inval_whole();
}

void next_in_order()
{
    if (g.one_equation || dims() < 2 || !g.calls.commit || !g.calls.commit())
        return;
    g.element_changed = true;
    // With two dimensions a result of 0 or 1 passes silently and 2 sounds the beep; the display is
    // refreshed either way.
    if (next_subscript_tuple(g.tuple) >= dims())
        SysBeep(1);
    show_position();
    edit_selected();
    inval_whole();
}

void one_equation_box()
{
    if (!g.one_equation) {
        g.one_equation = true;
        show_item_range(g.dialog, kConvRowCaption, kConvNextElement, false);
        // one_equation is already true here, so this brings up the converter's own equation.
        edit_selected();
    } else {
        g.one_equation = false;
        // Written here because apply_dialog_subscripts returns early, without setting the flag,
        // when the array already matches the tuple.
        ref_set_array_single_equation(converter_ref(), false);
        // Separate equations need real elements to edit, so the array is built in the model now,
        // while the dialog is still open.
        reset_to_first_element();
    }
    g.element_changed = true;
    show_one_equation_box();
    show_array_items();
}

bool array_item(DialogPtr d, SInt16 item)
{
    // False tells the caller that the item was not handled here; true means it was, even when a
    // grayed item did nothing.
    if (d != g.dialog || g.converter < 0)
        return false;
    switch (item) {
    case kConvArrayed: array_box(); return true;
    case kConvDimensionsNoSets:
    case kConvSetsButton:
        // Only the sets button is subject to this test. The item shown when there are no sets
        // shares the case but always opens the dialog.
        if (item == kConvSetsButton && !popups_live())
            return true;
        dimension_button();
        return true;
    case kConvFirstSetPopup:
    case kConvSecondSetPopup:
        if (!popups_live() || dims() <= (item == kConvFirstSetPopup ? 0 : 1))
            return true;
        subset_popup_menu(d, item, item == kConvFirstSetPopup ? kFirstSetMenu : kSecondSetMenu, model_sets(), g.tuple,
                          item == kConvFirstSetPopup ? 0 : 1, 'c');
        return true;
    case kConvDimensionPopup:
        if (!popups_live())
            return true;
        // The address is passed because lowering the count replaces the list by another one.
        dimension_count_popup(d, item, kDimensionCountMenu, model_sets(), &g.tuple);
        show_array_items();
        return true;
    case kConvOneEquation: one_equation_box(); return true;
    case kConvNextRow:
    case kConvPreviousRow:
    case kConvNextColumn:
    case kConvPreviousColumn: step(item); return true;
    case kConvNextElement: next_in_order(); return true;
    default: return false;
    }
}

// --- OK and closing ---

SInt16 open_arrays(DialogPtr d, SInt16 converter, const Converter_Page_Calls *calls)
{
    // The old tuple must go before the state is reset, since the reset would lose the only pointer
    // to it.
    dispose_subscript_list(g.tuple);
    g = Array_State{};
    g.dialog = d;
    g.converter = converter;
    if (calls)
        g.calls = *calls;
    g.arrayed = is_arrayed_entity(converter);
    // converter_ref reads g.converter, so this has to follow its assignment. A plain converter
    // counts as having one equation.
    g.one_equation = !g.arrayed || ref_array_single_equation(converter_ref());
    // Working on a clone keeps changes of set and position out of the model until they are
    // applied. If no list can be cloned, a new one takes its place.
    g.tuple = g.arrayed ? clone_subscript_list(entity_subscript_list(converter)) : new_tuple();
    if (!g.tuple)
        g.tuple = new_tuple();
    set_user_item_proc(d, kConvDimensionPopup, draw_dimen_popup);
    set_user_item_proc(d, kConvFirstSetPopup, draw_subset_popup);
    set_user_item_proc(d, kConvSecondSetPopup, draw_subset_popup);
    show_array_items();
    return select_edited_element();
}

bool before_store()
{
    if (g.converter < 0)
        return true;
    if (g.arrayed) {
        // Starting from dims() > 0 makes an empty tuple fail too, which the loop alone would let
        // pass.
        bool every_set = dims() > 0;
        for (SInt32 i = 0; i < dims(); ++i)
            every_set = every_set && sset_list_contains(model_sets(), subscript_dimension_set(g.tuple, i));
        if (!every_set) {
            show_message_alert(kNoteAlert, dialog_string(kDialogTexts, kDimensionWithoutSetText).c_str());
            return false;
        }
    }
    // Runs for an unticked box as well, since that is how an existing array gets deleted.
    apply_dialog_subscripts();
    // Repeated after the apply, which leaves the flag alone when it keeps the existing array.
    if (g.arrayed)
        ref_set_array_single_equation(converter_ref(), g.one_equation);
    return true;
}

bool stay_after_ok()
{
    // Only an array with separate equations can have single elements left to define; otherwise the
    // dialog may close.
    if (g.converter < 0 || !g.arrayed || g.one_equation || !is_arrayed_entity(g.converter))
        return false;
    const SInt16 element = first_undefined_element(g.converter);
    if (element < 0)
        return false;
    // The dialog's tuple takes over the undefined element's position, so edit_selected then opens
    // that element. The loop stops at the shorter of the two lists.
    if (Subscript_List at = ref_member_subscripts(make_ref(sim(), element)))
        for (SInt32 i = 0; i < dims() && i < dimension_count(at); ++i)
            set_subscript_value(g.tuple, i, subscript_value(at, i));
    if (!g.overlay)
        show_array_arrows();
    show_position();
    edit_selected();
    if (g.calls.show_message)
        g.calls.show_message(dialog_string(2000, kMovedToUndefinedElement).c_str());
    inval_whole();
    return true;
}

// The items of a constant list "[a, b, ...]", or none when the text is no such list.
std::vector<std::string> constant_list_items(const std::string &text)
{
    std::vector<std::string> items;
    // Leading white space is skipped, but the first other character must be the bracket. Anything
    // after the first closing bracket is ignored.
    const size_t open = text.find_first_not_of(" \t\r\n");
    if (open == std::string::npos || text[open] != '[')
        return items;
    const size_t close = text.find(']', open);
    if (close == std::string::npos)
        return items;
    std::string item;
    // The loop includes the closing bracket so that the last item is stored as well. "[1, , 3]"
    // gives "1", "" and "3", and "[]" gives one empty item, so it still counts as a list.
    for (size_t i = open + 1; i <= close; ++i) {
        if (i == close || text[i] == ',') {
            // An item of nothing but blanks has no first character to cut from, so it is stored as
            // an empty string.
            const size_t a = item.find_first_not_of(" \t\r\n"), b = item.find_last_not_of(" \t\r\n");
            items.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
            item.clear();
        } else {
            item += text[i];
        }
    }
    return items;
}

} // namespace

void hand_equation_to_elements(SInt16 converter)
{
    Entity_Handle e = entity_at(converter);
    // The text is copied out of its handle, so the work on the elements below cannot disturb it.
    const std::string text = e && (**e).equation ? std::string(*(**e).equation) : std::string();
    const std::vector<std::string> constants = constant_list_items(text);
    // Any other equation is first spread over the elements, and the loop then reads each element's
    // own text back. Constants are dealt out directly in the loop.
    if (constants.empty())
        distribute_array_equation(converter);
    std::vector<SInt16> elements;
    // The elements are gathered before any is compiled. Their order here decides which constant
    // each one gets.
    for_each_array_element(
        converter, [](SInt16 x, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(x), true; },
        &elements);
    for (size_t k = 0; k < elements.size(); ++k) {
        const SInt16 element = elements[k];
        Entity_Handle x = entity_at(element);
        if (!x)
            continue;
        if (shell_services().entity_has_dde_link(element, 0))
            shell_services().remove_entity_dde_links(element);
        // Constants are matched by position: with "[1, 2]" and three elements the third gets an
        // empty equation, and surplus constants are ignored.
        std::string own = constants.empty() ? ((**x).equation ? std::string(*(**x).equation) : std::string())
                                            : (k < constants.size() ? constants[k] : std::string());
        // The elements of a one-equation array are not compiled through the definition road;
        // each takes its text and its words here, with the converter's inputs allowed.
        e = entity_at(converter);
        Handle inputs = (**e).inputs;
        // HandToHand puts a duplicate into the local handle, so the compiler works on a copy that
        // is disposed below while the converter keeps its own. Without a copy the count passed is
        // -1.
        if (inputs && HandToHand(&inputs) != noErr)
            inputs = nullptr;
        const short status = compile_equation(own.c_str(), element, inputs, inputs ? (**e).input_count : -1);
        if (inputs)
            DisposeHandle(inputs);
        // A status of 0 leaves the element undefined, yet it still receives the text. The cap of
        // 32766 keeps the length within SInt16, whose limit is 32767.
        if (!status && (x = entity_at(element)))
            set_entity_equation(x, own.c_str(), SInt16(std::min<size_t>(own.size(), 32766)));
        // The model's defined count follows once, through the converter, below.
        if ((x = entity_at(element)))
            (**x).defined = status ? 1 : 0;
    }
    const bool all = all_elements_satisfy(converter, [](SInt16 x) {
        Entity_Handle el = entity_at(x);
        return el && (**el).defined != 0;
    });
    // Clearing the flag first makes the second call start from 0, whatever the flag was before.
    set_entity_status_flag(converter, 0);
    set_entity_status_flag(converter, all ? 1 : 0);
    // Each element takes the owner's kind and a poster of its own copied from the owner's (or
    // loses its own when the owner has none), with the owner's poster state and step.
    apply_to_elements(converter, true, false);
}

namespace {

void close_arrays(bool cancelled)
{
    if (g.converter < 0)
        return;
    // After Cancel, or when the model has no array, there is nothing to finish and only the state
    // is released.
    if (!cancelled && g.arrayed && is_arrayed_entity(g.converter)) {
        shell_services().set_watch_cursor(true);
        const Model_Index ref = converter_ref();
        if (g.one_equation) {
            ref_set_array_single_equation(ref, true);
            // Each element's own documentation, poster, graph and links go: one equation serves all.
            reset_array_elements(g.converter);
            reset_subscript_tuple(g.tuple);
            hand_equation_to_elements(g.converter);
        } else {
            ref_set_array_single_equation(ref, false);
            update_array_defined_flag(g.converter);
            // With separate equations the converter counts as defined only when each of its
            // elements is.
            set_entity_status_flag(g.converter, all_elements_satisfy(g.converter, [](SInt16 x) {
                                       Entity_Handle el = entity_at(x);
                                       return el && (**el).defined != 0;
                                   }) ? 1 : 0);
            // The position last viewed is kept in the model's list, which open_arrays clones, so
            // the dialog can reopen on the same element. It must be saved before the tuple is
            // disposed.
            copy_matching_subscript_values(entity_subscript_list(g.converter), g.tuple);
        }
        shell_services().set_watch_cursor(false);
    }
    dispose_subscript_list(g.tuple);
    g = Array_State{};
}

// Only the items go; the tuple and the choices stay in the state, and page_built brings the items
// back from them.
void page_removing() { remove_array_arrows(); }

void page_built()
{
    if (g.converter >= 0 && g.arrayed)
        show_array_arrows();
}

} // namespace

// --- The pop-ups ---

SInt16 fill_subset_menu(DialogPtr, MenuHandle menu, Sset_List_Handle sets, Subscript_List, SInt16, UInt8)
{
    // The result is the index of the last item counted from 0: three sets give 2, and no sets give
    // -1.
    SInt16 last = -1;
    for (SInt32 p = sset_list_first(sets); p != sset_list_end(sets); p = sset_list_next(sets, p)) {
        // AppendMenu gives characters such as ";" and "(" a special meaning, while SetItem takes
        // text literally. A set named "A;B" therefore stays one item.
        static const UInt8 placeholder[] = {1, 'x'};
        AppendMenu(menu, placeholder);
        const std::string name = set_label(sset_at_position(sets, p));
        Str255 text;
        // A Str255 keeps its length in the first byte, so longer names are cut at 255 characters.
        text[0] = UInt8(std::min<size_t>(name.size(), 255));
        std::memcpy(text + 1, name.data(), text[0]);
        SetItem(menu, CountMItems(menu), text);
        ++last;
    }
    return last;
}

void subset_popup_menu(DialogPtr d, SInt16 item, SInt16 menu_id, Sset_List_Handle sets, Subscript_List list,
                       SInt16 dimension, UInt8 filter_key)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return;
    InsertMenu(menu, hierMenu);
    fill_subset_menu(d, menu, sets, list, dimension, filter_key);
    const SInt32 current = sset_index_of_position(sets, sset_position(sets, subscript_dimension_set(list, dimension)));
    // Menu items count from 1 and sets from 0, so the set at index 2 is item 3. A value below 1
    // ticks nothing, and the menu opens at its first item.
    const SInt16 checked = SInt16(current + 1);
    if (checked >= 1 && checked <= CountMItems(menu))
        CheckItem(menu, checked, true);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect r = dialog_item_rect(d, item);
    // PopUpMenuSelect wants global coordinates, and LocalToGlobal converts from the current port,
    // hence the switch to the dialog.
    Point corner{r.top, r.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    const long choice = PopUpMenuSelect(menu, corner.v, corner.h, checked >= 1 ? checked : 1);
    // The menu leaves the menu list before it is disposed, so the list does not keep a handle to a
    // dead menu.
    DeleteMenu(menu_id);
    DisposeMenu(menu);
    // The low word is the item number; the whole result is 0 when the user chose nothing.
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    if (choice && chosen >= 1) {
        Sset_Handle set = sset_at_index(sets, chosen - 1);
        if (set && set != subscript_dimension_set(list, dimension))
            set_subscript_dimension_set(list, dimension, set);
    }
    invalidate_item(d, item);
    // The function takes any dialog and list, but only the converter dialog is redrawn as a whole.
    if (d == g.dialog)
        inval_whole();
}

void set_dimension_count(Sset_List_Handle sets, Subscript_List *list, SInt16 count)
{
    const SInt16 now = SInt16(dimension_count(*list));
    // Only counts of one and two are accepted, and an unchanged count leaves the list alone.
    if (count == now || count < 1 || count > 2)
        return;
    if (count < now) {
        // The old list is disposed only once the shorter one exists; if it cannot be made, the
        // caller keeps the old list.
        if (Subscript_List part = subscript_list_part(*list, count, true)) {
            dispose_subscript_list(*list);
            *list = part;
        }
    } else if (Sset_Handle first = sset_at_position(sets, sset_list_first(sets))) {
        // The added dimension starts on the model's first set, and nothing is added when the model
        // has none.
        append_subscript_dimension(*list, first);
    }
}

void dimension_count_popup(DialogPtr d, SInt16 item, SInt16 menu_id, Sset_List_Handle sets, Subscript_List *list,
                           bool one_fits, bool two_fit)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return;
    InsertMenu(menu, hierMenu);
    if (!one_fits)
        DisableItem(menu, 1);
    if (!two_fit)
        DisableItem(menu, 2);
    // An empty list is ticked as one dimension. Item numbers equal the counts, so the chosen item
    // passes straight to set_dimension_count.
    const SInt16 now = SInt16(std::max<SInt32>(dimension_count(*list), 1));
    CheckItem(menu, now, true);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect r = dialog_item_rect(d, item);
    Point corner{r.top, r.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    const long choice = PopUpMenuSelect(menu, corner.v, corner.h, now);
    DeleteMenu(menu_id);
    DisposeMenu(menu);
    if (choice)
        set_dimension_count(sets, list, SInt16(choice & 0xFFFF));
    invalidate_item(d, item);
}

void dimension_popup_stub(DialogPtr, SInt16, SInt16, Sset_List_Handle, Subscript_List *) {}

// The caller gets the dialog's own list, not a copy. It must not dispose it or keep it past
// close_arrays, which does so.
Subscript_List converter_array_tuple() { return g.converter >= 0 ? g.tuple : nullptr; }

// --- The entries ---

void install_converter_arrays()
{
    // The entries depend on each other: array_dialog_open sets up the state the others use,
    // array_before_store brings the model's array into line, and array_dialog_close finishes the
    // elements and releases the state.
    Dialog_Entries &e = dialog_entries();
    e.arrays_offered = [] { return true; };
    e.array_item = array_item;
    e.array_dialog_open = open_arrays;
    e.array_before_store = before_store;
    e.array_stay_after_ok = stay_after_ok;
    e.array_page_removing = page_removing;
    e.array_page_built = page_built;
    e.array_dialog_close = close_arrays;
}
