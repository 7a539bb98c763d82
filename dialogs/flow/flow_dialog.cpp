// The flow definition dialog.
//
// Sections: state and small helpers; the driver; the equation page (lists, keypad, page toggle);
// the error display; OK and Cancel; the graph, poster and units buttons; the array items; the
// filter; the user items; opening, the loop, reloading and closing.
#include "dialogs/flow/flow_dialog.h"

#include "diagram/containers/container_rules.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/drawing/number_text.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/definition/definition_snapshot.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/flow/flow_options.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/builtin_list.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/poster_copy.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/kit/menu_bracket.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/distribute.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_target.h"
#include "store/containers/list.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>

// --- State and small helpers ---

namespace {

constexpr SInt16 kRefusals = 2000, kTexts = 2001, kLinkMessages = 4000;
constexpr SInt16 kRequiredListDefinition = 45;
constexpr SInt16 kStopWatchImage = 131, kBiflowImage = 213, kConditionImage = 800, kUniflowImage = 803;

// The one dialog's state. flow_dialog builds it anew at each opening and refuses to open while
// g.kit.dialog is set, so every helper here may use it directly.
Flow_Dialog_State g;
// The flow's options as they were at opening; cancel_flow puts them back.
Flow_Option_Snapshot g_snapshot;
SInt16 g_label_dh = 0, g_label_dv = 0; // the flow's label offset, which a redraw lays out anew
GrafPtr g_port_before = nullptr; // the port when the dialog opened: the drawing's
UInt8 g_all_defined_at_open = 0; // the model's all-defined byte, which Cancel gives back
// The dependents of the edited flow's inputs, in their order, which relinking may change.
std::vector<std::pair<SInt16, std::vector<SInt16>>> g_saved_dependents;
Definition_Snapshot g_saved_tokens; // the compiled equation as loaded, for Cancel

DialogPtr dialog() { return g.kit.dialog; }
bool run_paused() { return run_state().state == kRunPaused; }
// While the edited entity has a DDE link, the lists are withheld and typing in the equation field
// is refused.
bool linked() { return shell_services().entity_has_dde_link(g.edited, 0); }
// The kind stored in the base entity, or 0 when the entity is gone. It can differ from
// g.kind_letter, which follows the radio buttons before OK stores them.
UInt8 base_kind()
{
    Entity_Handle e = entity_at(g.base);
    return e ? (**e).kind : 0;
}
// Answers -1 for a missing handle or an empty list, so callers can test the result with >= 0.
SInt16 first_link(Handle h, SInt16 count) { return h && count > 0 ? reinterpret_cast<const SInt16 *>(*h)[0] : SInt16(-1); }
// A flow's first incoming link is taken as its source, and its first outgoing one as its target.
SInt16 source_of(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    return e ? first_link((**e).in_links, (**e).in_link_count) : SInt16(-1);
}
SInt16 target_of(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    return e ? first_link((**e).out_links, (**e).out_link_count) : SInt16(-1);
}
// The kind the flow had when the dialog opened decides the page (the radios never make an 'r').
bool is_r_flow() { return g.kind_letter == 'r' || base_kind() == 'r'; }
// An 'r' flow behaves in two ways. With a source it can gather several inputs, each dimmed once
// used; without one the whole text stays selected, so that the next input chosen replaces the
// last.
bool sourced_r_flow() { return is_r_flow() && source_of(g.base) >= 0; }
// These flows get neither the builtin list nor the keypad, and the graph button does nothing for
// them.
bool summed_flow() { return is_r_flow() || r_flow_from_aggregate(g.base); }
// True while each array element has its own equation. g.edited is then normally the element shown
// and g.base the array; otherwise the two are the same entity.
bool element_by_element() { return g.arrayed && !g.one_equation && !g.no_equation; }
Simulation_Handle sim() { return current_simulation_model(); }

void shows_entity_notice() { set_link_target(dialog(), kLinkToEquation, g.edited); }
void edited_notice() { set_link_target_code(10); }

void inval_item(SInt16 item) { invalidate_item(dialog(), item, 3); }
void inval_dialog() { InvalRect(&dialog()->portRect); }

SInt16 dims() { return g.tuple ? SInt16(dimension_count(g.tuple)) : SInt16(0); }

// Returns a copy of the text, which stays valid when the equation's handle is moved or replaced
// afterwards. A missing entity or equation gives an empty string.
std::string equation_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).equation ? std::string(*(**e).equation) : std::string();
}

void replace_equation_text(SInt16 entity, const std::string &text)
{
    Entity_Handle e = entity_at(entity);
    // The length is capped at 32766 so that it fits in SInt16.
    if (e)
        set_entity_equation(e, text.c_str(), SInt16(std::min<size_t>(text.size(), 32766)));
}

void set_page_toggle_title()
{
    // Three titles are possible: one while the documentation page shows, one when the flow has no
    // documentation and one when it has some.
    const SInt16 item = g.doc_page ? 2 : field_text(dialog(), kFlowDocumentation).empty() ? 3 : 69;
    set_item_title(dialog(), kFlowPageToggle, dialog_string(kRefusals, item));
}

void set_graph_button()
{
    // The answer is kept in the page switch as well as on the button, because cancel_flow later
    // uses it to decide whether a default graph must go.
    page_switch().graph_label = entity_has_gf(g.edited);
    set_item_title(dialog(), kFlowGraph, dialog_string(kRefusals, page_switch().graph_label ? 4 : 5));
    enable_item_control(dialog(), kFlowGraph,
                        !element_by_element() && dialog_entries().graphical_function_dialog != nullptr);
}

void set_poster_button() { show_poster_button(dialog(), kFlowPoster, g.edited, g.poster_copy, g.locked); }

// List rows and the inputs array run in step, so row n is the nth input. Any row out of range
// gives -1, which lets drawing and clicking pass on unchecked rows.
SInt16 input_at(SInt16 row)
{
    if (!g.inputs || row < 0 || row >= g.input_count)
        return -1;
    return reinterpret_cast<const SInt16 *>(*g.inputs)[row];
}

void save_tokens() { g_saved_tokens = take_definition_snapshot(g.edited); }

void save_dependents()
{
    g_saved_dependents.clear();
    Entity_Handle e = entity_at(g.edited);
    if (!e || !(**e).inputs)
        return;
    // The input numbers are copied out first, so the loop does not depend on the handle's block
    // staying where it is.
    const std::vector<SInt16> inputs(reinterpret_cast<const SInt16 *>(*(**e).inputs),
                                     reinterpret_cast<const SInt16 *>(*(**e).inputs) + (**e).input_count);
    for (SInt16 x : inputs) {
        Entity_Handle in = entity_at(x);
        if (!in || !(**in).dependents)
            continue;
        const SInt16 *d = reinterpret_cast<const SInt16 *>(*(**in).dependents);
        g_saved_dependents.push_back({x, std::vector<SInt16>(d, d + (**in).dependent_count)});
    }
}

// After relinking, the inputs' dependents in the order they had, when they are the same ones.
void restore_dependents_order()
{
    for (auto &[x, saved] : g_saved_dependents) {
        Entity_Handle in = entity_at(x);
        // A different count means the dependents themselves changed, and the new list is left
        // alone.
        if (!in || !(**in).dependents || (**in).dependent_count != SInt16(saved.size()))
            continue;
        SInt16 *d = reinterpret_cast<SInt16 *>(*(**in).dependents);
        std::vector<SInt16> now(d, d + (**in).dependent_count), sorted_saved = saved;
        // Sorted copies are compared, so only the order is ever restored: saved 7, 3, 9 against 3,
        // 7, 9 now is written back as 7, 3, 9, while 3, 7, 8 is left as it stands.
        std::sort(now.begin(), now.end());
        std::sort(sorted_saved.begin(), sorted_saved.end());
        if (now == sorted_saved)
            std::copy(saved.begin(), saved.end(), d);
    }
}

void restore_saved_tokens() { restore_snapshot_tokens(g.edited, g_saved_tokens); }

} // namespace

Flow_Dialog_State &flow_dialog_state() { return g; }
DialogPtr open_flow_dialog() { return g.kit.dialog; }

bool flow_dialog_takes_linked_text(SInt16 entity, const char *text)
{
    // Linked text is taken only for the entity being edited and only with this dialog in front.
    // False tells the caller that the dialog did not take it.
    if (!g.kit.dialog || entity != g.edited || !dialog_in_front(g.kit.dialog))
        return false;
    show_linked_field_text(g.kit.dialog, kFlowEquation, text);
    g.changed = true; // as if typed: OK stores it
    return true;
}

// --- The driver ---

SInt16 edit_flow_definition(SInt16 flow, SInt16 mode)
{
    // The equation page does not open the graph page itself. A page asks for the next one by
    // setting a flag in the shared page switch and closing, and the loop below acts on the flags
    // until done is set or nothing is asked for. The switch is cleared first, so no request
    // survives from an earlier flow.
    Page_Switch &sw = page_switch();
    sw = Page_Switch{};
    Entity_Handle e = entity_at(flow);
    if (!e)
        return 1;
    const Form_Watch form;
    const bool graph_page = dialog_entries().graphical_function_dialog != nullptr;
    // The graph page comes first only for a defined flow that has a graph, is not locked (unless
    // mode is 1) and has no poster edit pending.
    if (entity_has_gf(flow) && (!definition_drawing_locked() || mode == 1) && (**e).defined &&
        !entry_poster_edit_requested()) {
        // An 'r' flow takes no graph, so its table is dropped and it opens on the equation page.
        if ((**e).kind == 'r') {
            dispose_gf_table(flow);
            sw.go_equation = true;
        } else {
            sw.go_graph = graph_page;
            sw.go_equation = !graph_page;
        }
    } else {
        sw.go_equation = true;
    }
    SInt16 result = 1;
    // Each request is cleared before its page runs, so a flag found set afterwards was set by that
    // page. The last page's result becomes the driver's.
    while (!sw.done) {
        if (sw.go_graph) {
            sw.go_graph = false;
            result = entry_graphical_function_dialog(flow, mode);
        } else if (sw.go_equation) {
            sw.go_equation = false;
            result = flow_dialog(flow);
        } else {
            break;
        }
    }
    form.mark_if_changed();
    // After Cancel the flow is as it was: redrawing it would only lay its label out again.
    if (result != 0)
        inval_entity_and_aliases(flow);
    return result;
}

// --- The equation page ---

void Req_List_Def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    // Draws the rows of the inputs list. A row beyond the dimming table counts as not dimmed, and
    // a row without an input is just erased.
    const SInt16 entity = input_at(c.v);
    const bool dimmed = c.v >= 0 && size_t(c.v) < g.row_dimmed.size() && g.row_dimmed[size_t(c.v)];
    if (message == lDrawMsg) {
        // The list can still be asked to draw while the documentation page covers it.
        if (g.doc_page)
            return;
        EraseRect(cell);
        if (entity >= 0)
            draw_required_list_cell(entity, *cell);
        // Dimming wins over selection, and the highlight message below skips dimmed rows too, so a
        // row that cannot be used never looks chosen.
        if (dimmed)
            fill_gray_rect(*cell);
        else if (selected)
            InvertRect(cell);
        return;
    }
    if (message == lHiliteMsg && !dimmed)
        InvertRect(cell);
}

namespace {

bool in_chain_of(SInt16 stock, SInt16 input)
{
    // The chain list is made for this call and must be disposed of here. The walk ends at the
    // first match, at the list's end or at a negative position.
    LIST *chain = flow_chain_list(input, 0);
    if (!chain)
        return false;
    bool found = false;
    for (SInt32 p = list_first(chain); p >= 0 && p != list_end(chain) && !found; p = list_next(p, chain))
        found = flow_chain_member(chain, p) == stock; // members are wider than an index
    list_dispose(chain);
    return found;
}

void initial_dimming()
{
    // One entry for each input, with 0 for usable. Only an 'r' flow starts with dimmed rows.
    g.row_dimmed.assign(size_t(std::max<SInt16>(g.input_count, 0)), 0);
    if (!is_r_flow())
        return;
    for (SInt16 row = 0; row < g.input_count; ++row) {
        const SInt16 input = input_at(row);
        if (input < 0)
            continue;
        // With a source, the inputs that already have a container outflow are dimmed; without one,
        // those for which a sourceless 'r' flow is found.
        g.row_dimmed[size_t(row)] = sourced_r_flow() ? has_container_outflow(input) : sourceless_r_flow_of_sink(input) >= 0;
    }
}

void draw_list_item(DialogPtr, SInt16 item)
{
    // Both list items share this procedure and are told apart by item number. It draws nothing
    // while the lists are withheld.
    ListHandle list = item == kFlowInputsList ? g.required_list : g.builtin_list;
    if (!list || linked() || g.doc_page)
        return;
    draw_kit_list(dialog(), item, list);
}

void dispose_lists() { dispose_kit_lists({&g.required_list, &g.builtin_list}); }

void build_lists()
{
    if (g.no_equation || linked())
        return;
    // The old lists go first, since this runs each time the equation page is shown and would
    // otherwise leave the earlier ones behind.
    dispose_lists();
    make_required_inputs_list(dialog(), g.inputs, g.input_count);
    // Without a builtin list the pointer stays null, and the drawing and click code tests for
    // that.
    if (!summed_flow()) {
        Entity_Handle e = entity_at(g.edited);
        g.builtin_list = make_builtin_list(dialog(), dialog_item_rect(dialog(), kFlowBuiltinList),
                                           !(e && ((**e).flags & kFlagRestamp)));
    }
}

// Relies on the keypad's items being numbered in one run, from the first key to the delete key.
void show_keypad(bool show)
{
    show_item_range(dialog(), kFlowFirstKey, kFlowDeleteKey, show);
    g.keypad_shown = show;
}

void hide_flow_equation_lists()
{
    for (SInt16 item : {kFlowInputsList, kFlowInputsTitle, kFlowBuiltinList, kFlowBuiltinTitle}) {
        // The rectangle is read and erased before the item is hidden, because HideDItem moves the
        // item off the window. The margin of 2 pixels takes in anything drawn just around the
        // list: 10 to 110 becomes 8 to 112.
        Rect r = dialog_item_rect(dialog(), item);
        InsetRect(&r, -2, -2);
        EraseRect(&r);
        HideDItem(dialog(), item);
    }
    // The list records are freed only for the documentation page or a linked flow. Anywhere else
    // they are kept and just not shown.
    if (g.doc_page || linked())
        dispose_lists();
    show_keypad(false);
}

void show_element_items()
{
    if (!g.arrayed || g.no_equation)
        return;
    ShowDItem(dialog(), kFlowOneEquation);
    // Row items need separate equations; the column items and the next-element button also need a
    // second dimension. A flow with one dimension therefore steps with the row arrows alone.
    const bool each = !g.one_equation;
    for (SInt16 item : {kFlowRowCaption, kFlowNextRow, kFlowPreviousRow, kFlowRowNumber})
        each ? ShowDItem(dialog(), item) : HideDItem(dialog(), item);
    for (SInt16 item : {kFlowColumnCaption, kFlowNextColumn, kFlowPreviousColumn, kFlowColumnNumber, kFlowNextElement})
        (each && dims() > 1) ? ShowDItem(dialog(), item) : HideDItem(dialog(), item);
}

void show_flow_equation_page()
{
    // The documentation selection is collapsed before its field is hidden.
    TEHandle doc = field_edit_record(dialog(), kFlowDocumentation);
    if (doc)
        TESetSelect(0, 0, doc);
    // Cleared before the lists are built, since the list drawing does nothing while this flag is
    // set.
    g.doc_page = false;
    set_page_toggle_title();
    HideDItem(dialog(), kFlowDocumentation);
    for (SInt16 item : {kFlowEquation, kFlowEquationTitle, kFlowEquationPicture, kFlowLinkFrame})
        ShowDItem(dialog(), item);
    // A linked flow shows its equation field and picture but no lists and no keypad.
    if (!linked()) {
        build_lists();
        ShowDItem(dialog(), kFlowInputsList);
        ShowDItem(dialog(), kFlowInputsTitle);
        if (!summed_flow()) {
            // An arrayed flow goes without the keypad and gets the array items below.
            show_keypad(!g.arrayed);
            ShowDItem(dialog(), kFlowBuiltinList);
            ShowDItem(dialog(), kFlowBuiltinTitle);
        }
    }
    if (g.arrayed) {
        if (g.pairs_applicable)
            ShowDItem(dialog(), kFlowPairs);
        show_element_items();
    }
}

void show_flow_document_page()
{
    set_item_title(dialog(), kFlowPageToggle, dialog_string(kRefusals, 2));
    // Set before the lists are hidden, because hide_flow_equation_lists frees them only when it
    // finds this flag or a link.
    g.doc_page = true;
    hide_flow_equation_lists();
    HideDItem(dialog(), kFlowPairs);
    if (g.arrayed)
        show_item_range(dialog(), kFlowOneEquation, kFlowNextElement, false);
    for (SInt16 item : {kFlowEquation, kFlowEquationTitle, kFlowEquationPicture, kFlowLinkFrame})
        HideDItem(dialog(), item);
    ShowDItem(dialog(), kFlowDocumentation);
}

// Cuts the page down for an 'r' flow: only the inputs list stays, under another title, and the
// options and buttons that do not apply are hidden. It must run after the page has been shown, or
// showing the page would bring items back.
void hide_flow_equation_tools()
{
    show_keypad(false);
    for (SInt16 item : {kFlowBuiltinList, kFlowBuiltinTitle}) {
        Rect r = dialog_item_rect(dialog(), item);
        InsetRect(&r, -2, -2);
        EraseRect(&r);
        HideDItem(dialog(), item);
    }
    // The list is freed together with its items, and the pointer is cleared so that dispose_lists
    // does not free it again.
    if (g.builtin_list) {
        LDispose(g.builtin_list);
        g.builtin_list = nullptr;
    }
    for (SInt16 item : {kFlowUniflow, kFlowBiflow, kFlowGraph, kFlowOrderBox, kFlowWholeUnits, kFlowLeakFromLeft,
                        kFlowInflowOrder, kFlowLeakEnd, kFlowLeakValue})
        HideDItem(dialog(), item);
    show_item_range(dialog(), kFlowConditionPicture, kFlowLeakSlider, false);
    set_item_text(dialog(), kFlowInputsTitle, dialog_string(kTexts, 28));
}

void page_toggle()
{
    g.changed = true;
    if (!g.doc_page) {
        // The equation's selection is remembered before the field is hidden, so coming back
        // restores the caret: a caret at 5 returns to 5.
        if (TEHandle te = field_edit_record(dialog(), kFlowEquation)) {
            g.selection_start = (**te).selStart;
            g.selection_end = (**te).selEnd;
        }
        show_flow_document_page();
        SelIText(dialog(), kFlowDocumentation, 0, 32767);
    } else {
        show_flow_equation_page();
        SelIText(dialog(), kFlowEquation, g.selection_start, g.selection_end);
        shows_entity_notice();
    }
    inval_dialog();
}

void leave_document_page_if_shown()
{
    // Brings back the equation page with its saved selection, for actions that need the equation
    // in view. A flow without an equation has nothing but the documentation page and stays on it.
    if (!g.doc_page || g.no_equation)
        return;
    show_flow_equation_page();
    SelIText(dialog(), kFlowEquation, g.selection_start, g.selection_end);
    shows_entity_notice();
}

void keypad_key(SInt16 item)
{
    g.array_mode = false;
    // The key index is the item number less the first key's, so the first key is 0. The option
    // labels flag tells the insertion which set of key labels is showing.
    keypad_insert(dialog(), kFlowEquation, SInt16(item - kFlowFirstKey), g.kit.option_labels);
    g.changed = true;
    edited_notice();
}

void delete_key()
{
    g.array_mode = false;
    keypad_delete(dialog(), kFlowEquation);
    g.changed = true;
    // An emptied field counts as untouched and shows the entity notice again instead of the edited
    // one.
    if (field_text(dialog(), kFlowEquation).empty())
        shows_entity_notice();
    else
        edited_notice();
}

void required_list_click()
{
    // A click on an input puts its name into the equation. Each early way out, except the one for
    // a missing text field, also drops array mode, so a pending array builtin does not carry over
    // to a later click.
    if (linked() || !g.required_list) {
        g.array_mode = false;
        inval_dialog();
        return;
    }
    edited_notice();
    const EventRecord &event = current_event();
    LClick(event.where, event.modifiers, g.required_list);
    Cell c{0, 0};
    if (!LGetSelect(true, &c, g.required_list)) {
        g.changed = true;
        g.array_mode = false;
        inval_dialog();
        return;
    }
    // The selection is taken off at once: a row here works like a button and does not stay chosen.
    LSetSelect(false, c, g.required_list);
    const SInt16 row = c.v;
    const SInt16 input = input_at(row);
    if (input < 0 || (size_t(row) < g.row_dimmed.size() && g.row_dimmed[size_t(row)])) {
        g.array_mode = false;
        inval_dialog();
        return;
    }
    TEHandle te = field_edit_record(dialog(), kFlowEquation);
    if (!te)
        return;
    // The selected text is deleted first, so the name replaces it. The emptiness test below relies
    // on this: replacing the whole text counts as starting from nothing.
    TEDelete(te);
    if (is_arrayed_entity(input)) {
        // The chooser is told whether an array builtin was inserted just before. An empty answer
        // inserts nothing.
        const std::string text = choose_element_reference(input, kChooseStarOrWhole, g.array_mode);
        if (!text.empty())
            insert_field_text(dialog(), kFlowEquation, text);
    } else {
        const bool empty = (**te).teLength == 0;
        // The first input of a sourced 'r' flow narrows the choice: inputs outside its chain are
        // dimmed.
        if (sourced_r_flow() && empty)
            update_required_input_states(input);
        std::string text = entity_display_name(input) ? entity_display_name(input) : "";
        // Names are joined with a plus sign unless the caret stands at the start: "a" with the
        // caret behind it becomes "a + b", while an empty field just takes "b".
        if (!empty && (**te).selStart != 0)
            text = " + " + text;
        insert_field_text(dialog(), kFlowEquation, text);
    }
    if (is_r_flow() && !sourced_r_flow()) {
        // The whole text is selected again, so that the next choice replaces this input instead of
        // adding to it.
        SelIText(dialog(), kFlowEquation, 0, 32767);
    } else if (sourced_r_flow() && size_t(row) < g.row_dimmed.size()) {
        // A used input is dimmed so that it cannot be added twice. Its row is redrawn directly
        // because only this cell changed.
        g.row_dimmed[size_t(row)] = 1;
        LDraw(c, g.required_list);
    }
    g.equation_edited = true;
    // Inserting a name is an edit like typing it.
    g.changed = true;
    g.array_mode = false;
    inval_dialog();
}

void builtin_list_click()
{
    if (linked() || !g.builtin_list)
        return;
    const std::string name = click_builtin_list(g.builtin_list, current_event().where, current_event().modifiers);
    if (name.empty())
        return;
    edited_notice();
    SInt16 back = 0;
    // The insertion also reports how far to move the caret back into the inserted text: with the
    // caret at 9 and 2 to go back, it ends at 7.
    insert_field_text(dialog(), kFlowEquation, builtin_insertion(name, &back));
    if (TEHandle te = field_edit_record(dialog(), kFlowEquation); te && back)
        TESetSelect((**te).selStart - back, (**te).selStart - back, te);
    // Remembered for the next click in the inputs list, where it changes what the element chooser
    // offers. Most other actions clear it.
    g.array_mode = is_array_builtin(name);
    g.changed = true;
    inval_dialog();
}

void equation_field_event()
{
    g.array_mode = false;
    // A linked equation, a sourceless 'r' flow and one not yet open to editing are handled as a
    // whole: any event in the field selects all the text and changes nothing.
    if (linked() || (is_r_flow() && !sourced_r_flow()) || !g.equation_edited) {
        SelIText(dialog(), kFlowEquation, 0, 32767);
        return;
    }
    const EventRecord &event = current_event();
    if (event.what == mouseDown || event.what == keyDown || event.what == autoKey) {
        g.changed = true;
        TEHandle te = field_edit_record(dialog(), kFlowEquation);
        // Everything selected, which includes an empty field, counts as not yet edited for the
        // notice.
        if (te && (**te).selStart == 0 && (**te).selEnd >= (**te).teLength)
            shows_entity_notice();
        else
            edited_notice();
        // Once the text of a sourced 'r' flow is empty, no input restricts the others any more, so
        // the dimming is worked out anew without a stock.
        if (sourced_r_flow() && te && (**te).teLength == 0)
            update_required_input_states(-1);
        g.equation_edited = true;
    }
}

} // namespace

void make_required_inputs_list(DialogPtr d, Handle, SInt16 count)
{
    // The list is created with drawing off and switched on after the rows are in, so it does not
    // flicker. Each row takes its input from g.inputs through input_at; only the row count comes
    // from the argument.
    register_list_definition(kRequiredListDefinition, Req_List_Def);
    Rect view = dialog_item_rect(d, kFlowInputsList);
    // Leaves 15 pixels at the right for the vertical scroll bar.
    view.right = SInt16(view.right - 15);
    const Rect bounds{0, 0, 0, 1};
    g.required_list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left)}, kRequiredListDefinition, d, false,
                           false, false, true);
    if (!g.required_list)
        return;
    (*g.required_list)->selFlags = kOneCellSelection;
    if (count > 0)
        LAddRow(count, 0, g.required_list);
    LDoDraw(true, g.required_list);
    initial_dimming();
}

void update_required_input_states(SInt16 stock)
{
    // Works out each row afresh and clears any selection. With a stock given, an input outside its
    // chain is dimmed; otherwise, and for those inside the chain, an input whose container outflow
    // is fed by another flow is dimmed. A stock of -1 skips the first test.
    for (SInt16 row = 0; row < g.input_count && size_t(row) < g.row_dimmed.size(); ++row) {
        const SInt16 input = input_at(row);
        g.row_dimmed[size_t(row)] = 0;
        if (g.required_list)
            LSetSelect(false, Cell{0, row}, g.required_list);
        if (input < 0)
            continue;
        if (stock >= 0 && !in_chain_of(stock, input))
            g.row_dimmed[size_t(row)] = 1;
        else if (has_container_outflow(input) && container_outflow_fed_by(input) != g.base)
            g.row_dimmed[size_t(row)] = 1;
    }
    if (dialog())
        inval_item(kFlowInputsList);
}

// --- The error display ---

namespace {

// The message stands where the buttons are; every button under it is hidden (the graph button,
// though disabled for a flow edited element by element, lies under it too, and so does the units
// button unless the flow's kind moved it up).
void show_flow_message(const std::string &message)
{
    show_kit_error(&g.kit, kFlowError, {kFlowOk, kFlowCancel, kFlowPageToggle, kFlowGraph, kFlowPoster}, message);
    Rect units = dialog_item_rect(dialog(), kFlowUnits), area = dialog_item_rect(dialog(), kFlowError), both;
    // Hidden only when it really overlaps the message area, since its place depends on the flow's
    // kind.
    if (item_shown(dialog(), kFlowUnits) && SectRect(&units, &area, &both)) {
        HideDItem(dialog(), kFlowUnits);
        g.kit.error_hidden.push_back(kFlowUnits); // shown again with the buttons
    }
    // The message has already been drawn, so its area is taken out of the pending update.
    Rect r = dialog_item_rect(dialog(), kFlowError);
    ValidRect(&r);
}

} // namespace

void show_flow_error(const std::string &message, SInt16 item, SInt16 from, SInt16 to)
{
    // The two parts are independent: an empty message only selects the text, and an item of 0 or
    // less only shows the message.
    if (!message.empty())
        show_flow_message(message);
    if (item > 0)
        SelIText(dialog(), item, from, to);
}

void reject_flow_field(SInt16 flow, const std::string &message, SInt16 item, SInt16 from, SInt16 to)
{
    // The array setting is brought in line with the check box before the text is handled.
    if (g.arrayed)
        ref_set_array_single_equation(make_ref(sim(), g.base), g.one_equation);
    Entity_Handle e = entity_at(flow);
    if (e) {
        std::string own = equation_of(flow);
        // The setter takes a writable, zero-terminated buffer, so it gets a copy separate from the
        // entity's own text.
        std::vector<char> writable(own.begin(), own.end());
        writable.push_back('\0');
        set_entity_equation_text(flow, (**e).kind, writable.data(), g.inputs, g.input_count);
    }
    show_flow_error(message, item, from, to);
    // Set last, so the flow ends undefined whatever storing the text did to its status.
    set_entity_status_flag(flow, 0);
}

namespace {

void end_flow_error()
{
    // The kit shows every button it had hidden, so those that do not belong to this flow have to
    // be hidden again.
    end_kit_error(&g.kit);
    if (g.no_equation)
        HideDItem(dialog(), kFlowPageToggle);
    if (summed_flow() || g.no_equation)
        HideDItem(dialog(), kFlowGraph);
    if (g.locked)
        HideDItem(dialog(), kFlowPoster);
}

// --- OK and Cancel ---

void apply_stop_watch_box(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    const SInt16 before = (**e).flags;
    const bool on = get_item_control_value(dialog(), kFlowStopWatch) != 0;
    const Run_Specs *specs = current_run_specs();
    const bool cycle = specs && (specs->run_flags & kRunCycleTime);
    // The box shows off when the cycle-time option is off, even if the flag is set. An unticked
    // box therefore clears the flag only if cycle time is on or the flag was clear before;
    // otherwise OK would silently drop a mark the user could not see.
    if (on)
        mark_stop_watch(entity);
    else if (!((before & kFlagRestamp) && !cycle))
        unmark_stop_watch(entity);
    // The entity is looked up again and its flags compared, so the document is marked changed only
    // when something did change.
    e = entity_at(entity);
    if (e && (**e).flags != before)
        svc_mark_changed();
}

void give_poster_to_entity()
{
    give_poster_copy(g.edited, &g.poster_copy);
}

// The units chosen in the units dialog become the flow's.
void give_chosen_units()
{
    Entity_Handle e = entity_at(g.edited);
    // Units equal to the present ones do not mark the document. Clearing units_chosen afterwards
    // makes a second call do nothing.
    if (g.units_chosen && e && (**e).units != g.units) {
        (**e).units = g.units;
        svc_mark_changed();
    }
    g.units_chosen = false;
}

bool store_page(bool *ok)
{
    // Gives two answers. False means the documentation was too long and ok was not set; true means
    // the text is stored, and ok then tells whether the flow's options were accepted. Callers must
    // look at both.
    store_dialog_text_in_entity(dialog(), kFlowDocumentation, g.edited);
    edited_notice();
    if (field_flags().text_too_long)
        return false;
    *ok = store_flow_options(g.edited, g.kind_letter, get_item_control_value(dialog(), kFlowUniflow) != 0,
                             get_item_control_value(dialog(), kFlowBiflow) != 0);
    return true;
}

} // namespace

bool accept_flow_definition()
{
    // Stores the page and settles the flow. False means the dialog must stay open, so the step
    // buttons and OK move on only after true.
    bool ok = false;
    if (!store_page(&ok))
        return false;
    // An element with its own equation keeps no graph of its own.
    if (element_by_element() && entity_has_gf(g.edited))
        dispose_gf_table(g.edited);
    // A constant equation gives a graph no input to follow, so the user is asked before it is
    // removed. Declining selects the equation and keeps the dialog open with the graph intact.
    if (ok && entity_equation_constant(g.edited) && g.had_graph) {
        if (!show_message_alert(kDeclineAlert, dialog_string(kRefusals, 91).c_str())) {
            SelIText(dialog(), kFlowEquation, 0, 32767);
            shows_entity_notice();
            return false;
        }
        dispose_gf_table(g.edited);
        if (g.arrayed) {
            // The element numbers are gathered first and the tables freed afterwards, so the walk
            // over the array is not disturbed. The callback returns true to go on.
            std::vector<SInt16> elements;
            for_each_array_element(
                g.base, [](SInt16 x, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(x), true; },
                &elements);
            for (SInt16 x : elements)
                dispose_gf_table(x);
            set_array_single_gf(g.base, true);
        }
        g.had_graph = false;
    }
    // A locked flow may close even when its options were not accepted.
    if (!g.locked && !ok)
        return false;
    apply_stop_watch_box(g.edited);
    give_chosen_units();
    // A changed poster is handed over only outside a paused run and only when the drawing is not
    // locked.
    if (!run_paused() && !g.locked && g.poster_changed)
        give_poster_to_entity();
    finish_entity_definition(g.edited);
    return true;
}

namespace {

void cancel_flow()
{
    // Undoes the edit in stages: the text, then the compiled equation, then the links. Relinking
    // may reorder the dependents of the inputs, so their order is put back only after it.
    edited_notice();
    replace_equation_text(g.edited, g.saved_equation);
    restore_saved_tokens();
    relink_entity_inputs(g.edited);
    restore_dependents_order();
    restore_flow_option_snapshot(g_snapshot);
    // The status redraws the flow's icons, measured in the drawing's port, not the dialog's.
    GrafPtr dialog_port;
    GetPort(&dialog_port);
    if (g_port_before)
        SetPort(g_port_before);
    set_entity_status_flag(g.edited, g.status_at_open);
    SetPort(dialog_port);
    if (Run_Specs *specs = current_run_specs())
        specs->all_defined = g_all_defined_at_open;
    // The label comes after the status, because setting the status redraws the flow and that lays
    // its label out anew.
    if (Drawing_Handle drawing = model_layer_drawing(current_parts().model))
        if (Object_Handle o = drawing_object_handle(drawing, entity_diagram_object(g.base))) {
            (**o).label_dh = g_label_dh;
            (**o).label_dv = g_label_dv;
        }
    // The one-equation box may have been toggled, so the array gets the setting it had at opening.
    if (g.arrayed)
        ref_set_array_single_equation(make_ref(sim(), g.base), g.one_equation_at_open);
    g.finished = true;
    g.cancelled = true;
    // Reports the cancel itself; close_flow_dialog leaves out its normal end call when g.cancelled
    // is set.
    cancel_definition_dialog(g.edited);
    // The graph page's Remove is undone (the label no longer shows the graph by now).
    if (page_switch().graph_removed)
        store_gf_table_in_entity(g.edited);
    else if (!page_switch().graph_label && page_switch().default_graph_created)
        dispose_gf_table(g.edited);
    page_switch().done = true;
    g.changed = false;
}

// --- The graph, poster and units buttons ---

void graph_button()
{
    leave_document_page_if_shown();
    edited_notice();
    g.store_conversion = true;
    // A conversion and a graph cannot stand together here. The user is asked first, and declining
    // keeps the conversion and stays on this page.
    if (get_item_control_value(dialog(), kFlowConversionBox)) {
        if (!show_message_alert(kDeclineAlert, dialog_string(kRefusals, 78).c_str()))
            return;
        set_item_control_value(dialog(), kFlowConversionBox, 0);
        set_field_text(dialog(), kFlowConversionText, "");
        // Cleared in the entity as well as in the items, so no old conversion is left behind.
        if (Entity_Handle e = entity_at(g.edited)) {
            (**e).conversion_mode = kConversionNone;
            (**e).conversion_value = 0;
        }
        g.store_conversion = false;
    }
    g.changed = true;
    bool ok = false;
    // The equation must be stored and accepted before the graph page can build on it. Either
    // failure leaves this page open.
    if (!store_page(&ok))
        return;
    if (!run_paused() && !g.locked && g.poster_changed)
        give_poster_to_entity();
    if (!ok)
        return;
    // A constant has no input for the graph's x axis, so it is refused with an alert and the text
    // is selected for replacement.
    if (entity_equation_constant(g.edited)) {
        show_alert_text(dialog_string(kRefusals, 16));
        SelIText(dialog(), kFlowEquation, 0, 32767);
        shows_entity_notice();
        return;
    }
    Page_Switch &sw = page_switch();
    sw.x_is_time = input_is_time(g.edited);
    apply_stop_watch_box(g.edited);
    give_chosen_units();
    // The request that edit_flow_definition's loop reads once this dialog has closed.
    sw.go_graph = true;
    if (create_default_gf_table(g.edited, sw.x_is_time) ||
        (g.arrayed && create_default_gf_tables_for_elements(make_ref(sim(), g.base))))
        sw.default_graph_created = true;
    // Cleared here because cancel_flow reads it to decide whether a removed graph must be put
    // back.
    sw.graph_removed = false;
    finish_entity_definition(g.edited);
    g.finished = true;
}

void poster_button()
{
    // The equation page is brought back first when the documentation page covers it.
    if (g.doc_page && !g.no_equation) {
        g.changed = true;
        leave_document_page_if_shown();
    }
    edit_poster_copy(g.edited, &g.poster_copy, &g.poster_changed);
    if (g.poster_changed)
        set_poster_button();
    // A request still pending after the poster editor means that this dialog must close for it. If
    // the flow cannot be accepted, the request is withdrawn and the dialog stays.
    if (entry_poster_edit_requested()) {
        page_switch().done = true;
        if (accept_flow_definition())
            g.finished = true;
        else
            entry_clear_poster_edit_request();
    }
}

void units_button()
{
    std::string text;
    const UInt8 kind = base_kind();
    // The units dialog gets the equation as it stands now: the stored one for a locked flow, "0"
    // for kinds 'o' and 'u', which have no equation field, and otherwise the text being typed. It
    // is cut to the equation limit.
    if (g.locked)
        text = equation_of(g.edited);
    else if (kind == 'o' || kind == 'u')
        text = "0";
    else
        text = field_text(dialog(), kFlowEquation);
    if (long(text.size()) > kEquationTextLimit)
        text.resize(size_t(kEquationTextLimit));
    Entity_Handle e = entity_at(g.edited);
    if (!e)
        return;
    // A second visit starts from the units chosen on the first, not from those still stored in the
    // entity.
    Handle units = g.units_chosen ? g.units : (**e).units;
    entry_choose_units_dialog(g.edited, text.c_str(), &units); // Cancel leaves them as they were
    g.units = units;
    g.units_chosen = true;
}

// Keeps the text as typed: the flow ends undefined.
void keep_text_as_typed()
{
    edited_notice();
    SelIText(dialog(), kFlowEquation, 0, 0);
    replace_equation_text(g.edited, field_text(dialog(), kFlowEquation));
    store_dialog_text_in_entity(dialog(), kFlowDocumentation, g.edited);
    // Records which page was showing; flow_dialog opens on the documentation page when it finds 1
    // here.
    if (Entity_Handle e = entity_at(g.edited))
        (**e).document_option = g.doc_page ? 1 : 0;
    // The text was not checked, so links that may no longer match it are undone: a sourceless 'r'
    // flow gives up its input, and a sourced one drops its stale inputs.
    if (is_r_flow()) {
        if (!sourced_r_flow()) {
            if (r_flow_first_input(g.base) >= 0)
                detach_r_flow_from_entity(g.base);
        } else {
            detach_stale_inputs(g.base);
        }
    }
    finish_entity_definition(g.edited);
    // Comes after finish_entity_definition, so the flow ends undefined whatever that call decided.
    set_entity_status_flag(g.edited, 0);
    page_switch().done = true;
    g.finished = true;
}

// --- The array items ---

void reload_page();

void write_position()
{
    if (!g.tuple)
        return;
    // Subscripts count from 0 and are shown from 1, so the first row reads "1". The column number
    // is blank for a single dimension.
    set_item_text(dialog(), kFlowRowNumber, std::to_string(subscript_value(g.tuple, 0) + 1));
    set_item_text(dialog(), kFlowColumnNumber, dims() > 1 ? std::to_string(subscript_value(g.tuple, 1) + 1) : "");
    // The arrows are redrawn with the names, since whether they can step depends on the position.
    for (SInt16 item : {kFlowName, kFlowEquationTitle, kFlowPreviousColumn, kFlowNextColumn, kFlowPreviousRow, kFlowNextRow})
        inval_item(item);
}

void enable_radios()
{
    const bool paused = run_paused();
    // A biflow needs 'b' among the allowed kinds and no conversion in force.
    const bool biflow_allowed = g.allowed.find('b') != std::string::npos && !get_item_control_value(dialog(), kFlowConversionBox);
    enable_item_control(dialog(), kFlowBiflow, biflow_allowed && !paused);
    enable_item_control(dialog(), kFlowUniflow, !paused);
    // While elements are edited one by one, the radio that is not chosen is disabled, so a single
    // element cannot change the flow's kind.
    if (element_by_element()) {
        if (!get_item_control_value(dialog(), kFlowUniflow))
            enable_item_control(dialog(), kFlowUniflow, false);
        if (!get_item_control_value(dialog(), kFlowBiflow))
            enable_item_control(dialog(), kFlowBiflow, false);
    }
}

void step_element(SInt16 item)
{
    // Rows step the first subscript and columns the second.
    const SInt16 dimension = item == kFlowNextRow || item == kFlowPreviousRow ? 0 : 1;
    const bool forward = item == kFlowNextRow || item == kFlowNextColumn;
    if (!g.tuple || dims() <= dimension)
        return;
    // At the end of a dimension the arrow is dead, and the press is not even tracked.
    if (forward ? !subscript_can_step_forward(g.tuple, dimension) : !subscript_can_step_back(g.tuple, dimension))
        return;
    const Rect r = dialog_item_rect(dialog(), item);
    const bool inside = item == kFlowNextRow       ? track_icon_button_a(dialog(), r)
                        : item == kFlowPreviousRow ? track_icon_button_b(dialog(), r)
                        : item == kFlowNextColumn  ? track_icon_button_c(dialog(), r)
                                                   : track_icon_button_d(dialog(), r);
    // The element shown must be accepted before the position moves. If it is refused, the position
    // stays and the user can correct it.
    if (inside && accept_flow_definition()) {
        forward ? step_subscript_forward(g.tuple, dimension) : step_subscript_back(g.tuple, dimension);
        g.reload = true;
    }
    inval_dialog();
}

void next_element()
{
    if (!g.tuple || !accept_flow_definition()) {
        inval_dialog();
        return;
    }
    // Odometer order, the last dimension fastest.
    SInt32 d = dims() - 1;
    bool wrapped = true;
    // For a 2 by 3 array at (0, 2), the column cannot step, so it rewinds to 0 and the row steps,
    // giving (1, 0). From (1, 2) both rewind, the beep sounds and the walk starts again at (0, 0).
    for (; d >= 0; --d) {
        if (subscript_can_step_forward(g.tuple, d)) {
            step_subscript_forward(g.tuple, d);
            wrapped = false;
            break;
        }
        while (subscript_can_step_back(g.tuple, d))
            step_subscript_back(g.tuple, d);
    }
    if (wrapped)
        SysBeep(1);
    g.reload = true;
    inval_dialog();
}

void one_equation_box()
{
    // Changes the mode of the page only; the array's stored setting follows when the dialog closes
    // or a field is rejected. The reload then picks the base or an element as the entity to edit.
    g.one_equation = !g.one_equation;
    set_item_control_value(dialog(), kFlowOneEquation, g.one_equation ? 1 : 0);
    // Pairing applies to the flow as a whole and so needs the single equation.
    enable_item_control(dialog(), kFlowPairs, g.one_equation && g.pairs_applicable);
    show_element_items();
    g.reload = true;
    // The link belonged to the entity edited until now, and the switch makes another one current.
    if (shell_services().entity_has_dde_link(g.edited, 0))
        shell_services().remove_entity_dde_links(g.edited);
    inval_item(kFlowName);
    inval_item(kFlowEquationTitle);
    show_flow_order_labels(dialog(), g.base);
    enable_radios();
    enable_item_control(dialog(), kFlowStopWatch, !run_paused() && g.one_equation);
    inval_item(kFlowStopWatchPicture);
    g.changed = true;
    inval_dialog();
}

void pairs_box()
{
    // The control does not toggle itself, so the new state is the opposite of the one it shows.
    const bool on = get_item_control_value(dialog(), kFlowPairs) == 0;
    set_item_control_value(dialog(), kFlowPairs, on ? 1 : 0);
    g.reload = true;
    if (shell_services().entity_has_dde_link(g.edited, 0))
        shell_services().remove_entity_dde_links(g.edited);
    Entity_Handle base = entity_at(g.base);
    (**base).entity_options =
        SInt16(on ? ((**base).entity_options | kOptionSubscriptMatch) : ((**base).entity_options & ~kOptionSubscriptMatch));
    ref_set_array_single_equation(make_ref(sim(), g.base), get_item_control_value(dialog(), kFlowOneEquation) != 0);
    // The option bit is already in the base by now, and rebinding the ends may change the flow's
    // subscripts. That is why the old subscript list is dropped and copied afresh afterwards.
    rebind_flow_ends(g.base);
    if (g.tuple)
        dispose_subscript_list(g.tuple);
    g.tuple = copy_entity_subscript_list(g.base);
    g.changed = true;
    write_position();
    show_element_items();
    inval_dialog();
}

} // namespace

// --- The filter ---

namespace {

void copy_image(SInt16 cursor, const Rect &r)
{
    CursHandle c = GetCursor(cursor);
    if (!c || !*c)
        return;
    // The image is copied to the stack before the handle is freed, so the bitmap below does not
    // point into released memory.
    Bits16 data;
    std::memcpy(&data, &(**c).data, sizeof data);
    DisposeHandle(reinterpret_cast<Handle>(c)); // the cursor is a copy of our own
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // Two bytes make a row of 16 one-bit pixels.
    BitMap bits{reinterpret_cast<Ptr>(&data), 2, {0, 0, 16, 16}};
    const Rect source{0, 0, 16, 16};
    const Rect target{r.top, r.left, SInt16(r.top + 16), SInt16(r.left + 16)};
    CopyBits(&bits, &port->portBits, &source, &target, srcCopy, nullptr);
}

void draw_flow_pictures()
{
    // Whether the condition picture is showing, not the kind itself, decides which set of images
    // is drawn.
    const bool condition = item_shown(dialog(), kFlowConditionPicture);
    const bool uniflow = get_item_control_value(dialog(), kFlowUniflow) != 0;
    if (!condition) {
        const SInt16 image = uniflow ? kUniflowImage : kBiflowImage;
        copy_image(image, dialog_item_rect(dialog(), kFlowEquationPicture));
        if (!g.no_equation)
            copy_image(image, dialog_item_rect(dialog(), kFlowPicture));
    } else {
        copy_image(kUniflowImage, dialog_item_rect(dialog(), kFlowConditionPicture));
        copy_image(kUniflowImage, dialog_item_rect(dialog(), kFlowEquationPicture));
        if (!g.no_equation)
            copy_image(kConditionImage, dialog_item_rect(dialog(), kFlowPicture));
    }
}

SInt16 item_at(Point local)
{
    // Items count from 1. Hidden ones are passed over and the first match wins, so 0 can stand for
    // no item.
    for (SInt16 item = 1; item <= CountDITL(dialog()); ++item) {
        if (!item_shown(dialog(), item))
            continue;
        Rect r = dialog_item_rect(dialog(), item);
        if (PtInRect(local, &r))
            return item;
    }
    return 0;
}

void track_slider(Point local)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog(), kFlowLeakSlider, &type, &h, &box);
    ControlHandle slider = (type & ctrlItem) ? reinterpret_cast<ControlHandle>(h) : nullptr;
    if (!slider)
        return;
    const SInt16 before = GetCtlValue(slider);
    const SInt16 part = TestControl(slider, local);
    // Dragging the thumb needs no action procedure; the other parts call slider_bar_click for as
    // long as the button is held.
    TrackControl(slider, local, part == inThumb ? nullptr : slider_bar_click);
    // A press that ends on the old value does not mark the flow as changed.
    if (GetCtlValue(slider) != before) {
        g.changed = true;
        draw_leak_slider_value(dialog(), kFlowLeakValue);
    }
}

} // namespace

Boolean flow_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // A mouse-down may start a control's tracking, which samples the input that follows. The
    // message's first click is the dialog's own to take (it ends the message).
    Boolean answer = false;
    if (kit_filter_answered(&g.kit, d, *event, &answer, false, event->what != mouseDown))
        return answer;
    Port_Keeper keeper(d);
    if (!g.no_equation)
        update_link_frame(d, kFlowLinkFrame, g.edited, &g.framed, kFlowEquation);
    if (event->what == mouseDown && !g.no_equation && linked_field_double_click(d, kFlowEquation, g.edited, *event)) {
        if (event->modifiers & optionKey)
            show_message_alert(kNoteAlert, dialog_string(kLinkMessages, 5).c_str());
        else
            hide_flow_equation_lists();
        return true;
    }
    const bool key = event->what == keyDown || event->what == autoKey;
    if (key && dialog_clipboard_keys(d, *event, kFlowEquation, kFlowDocumentation))
        return true;
    if (key) {
        // A key that clears the error message is used up by that and does not also type.
        if (kit_key_ends_error(&g.kit, d, *event, item, end_flow_error))
            return true;
        const UInt8 ch = UInt8(event->message & charCodeMask);
        // editField holds the item number less one, so 4 stands for item 5.
        const bool in_equation = reinterpret_cast<DialogPeek>(d)->editField + 1 == kFlowEquation;
        // Here the text is made up from the inputs list, so typing is refused except for
        // Backspace, which clears, and Tab, which moves on.
        if (in_equation && (in_flow_chain(g.base, 2) || sourced_r_flow()) && ch != kBackspaceCharCode && ch != kTabCharCode)
            return true;
        if (in_equation && linked() && ch != kTabCharCode)
            return true;
    }
    const Point local = current_event().where;
    // Ending the message brings hidden items back, so a linked flow has to have its lists hidden
    // again.
    if (kit_error_step(&g.kit, d, *event, local, end_flow_error, [] {
            if (linked())
                hide_flow_equation_lists();
        }))
        return true;
    if (event->what == updateEvt) {
        draw_stop_watch(d, kFlowStopWatchPicture);
        draw_flow_pictures();
    }
    if (event->what == mouseDown) {
        WindowPtr w;
        // A click in the menu bar is used up here and never reaches the items.
        if (dialog_menu_bar_click(*event) || FindWindow(event->where, &w) == inMenuBar) {
            if (linked())
                hide_flow_equation_lists();
            return true;
        }
        // The slider is tracked here with its own action procedure and reported as the hit, so
        // ModalDialog does not track it a second time.
        if (item_shown(d, kFlowLeakSlider) && item_at(local) == kFlowLeakSlider) {
            track_slider(local);
            *item = kFlowLeakSlider;
            return true;
        }
    }
    // The cursor depends on which text fields can be edited now: a linked equation, for one, is
    // left out.
    if (!key) {
        std::vector<SInt16> text_items;
        if (g.doc_page)
            text_items.push_back(kFlowDocumentation);
        if (!g.no_equation && !linked())
            text_items.push_back(kFlowEquation);
        set_kit_cursor(d, local, text_items);
    }
    if (g.no_equation)
        return false;
    if (event->what == updateEvt && !g.doc_page && linked())
        hide_flow_equation_lists();
    // When the Option key changes the keypad's labels, the event is answered with an item that the
    // main loop ignores.
    if (!g.doc_page && !summed_flow() &&
        follow_option_key(&g.kit, kFlowFirstKey, (event->modifiers & optionKey) != 0)) {
        *item = kFlowBuiltinTitle; // does nothing
        return true;
    }
    return false;
}

// --- The user items ---

namespace {

std::string shown_name(SInt16 width)
{
    // With one equation the array itself is named; otherwise the element being edited is. The name
    // is fitted to the given width.
    char out[256] = {0};
    const SInt16 entity = g.arrayed && g.one_equation ? g.base : g.edited;
    entity_display_name_with_elements(entity, g.arrayed && g.one_equation ? 2 : 0, nullptr, width, out);
    return out;
}

} // namespace

void draw_ent_name(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    if (!g.doc_page)
        EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    const UInt8 kind = base_kind();
    std::string prefix = kind == 'm' ? dialog_string(kTexts, 8)
                         : kind == 'k' ? dialog_string(kRefusals, 82)
                         : kind == 'y' ? dialog_string(kRefusals, 81)
                                       : std::string();
    // The name gets what the prefix leaves over: in a box 200 wide, a prefix of 60 leaves 140.
    const SInt16 width = SInt16(r.right - r.left - TextWidth(prefix.data(), 0, SInt16(prefix.size())));
    const std::string text = prefix + shown_name(width);
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_eq_title_fw(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    if (!g.doc_page)
        EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    const UInt8 kind = base_kind();
    // For ordinary kinds, 100 pixels are held back from the name for the ending added below.
    std::string title = kind == 'm' ? dialog_string(kTexts, 11)
                        : kind == 'k' ? dialog_string(kRefusals, 83)
                        : kind == 'y' ? dialog_string(kRefusals, 79)
                                      : shown_name(SInt16(r.right - r.left - 100));
    // The first case that fits decides the ending, so a graph takes precedence over the wording
    // for 'r' flows.
    if (entity_has_gf(g.edited) && (!g.arrayed || g.one_equation))
        title += dialog_string(kRefusals, 6);
    else if (is_r_flow() && !sourced_r_flow())
        title += dialog_string(kRefusals, 97);
    else if (sourced_r_flow() || r_flow_from_aggregate(g.base))
        title += dialog_string(kRefusals, 98);
    else if (kind != 'm' && kind != 'k' && kind != 'y')
        title += " = ...";
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(title.data(), 0, SInt16(title.size()));
}

void draw_stop_watch(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    copy_image(kStopWatchImage, r);
    // Grayed in the same cases in which the stop watch check box is disabled, so the picture and
    // the box agree.
    if (run_paused() || element_by_element())
        fill_gray_rect(r);
}

namespace {

void draw_arrow(SInt16 item, SInt16 code, SInt16 dimension, bool forward)
{
    if (!g.tuple)
        return;
    Rect r = dialog_item_rect(dialog(), item);
    EraseRect(&r);
    // An arrow is live only if the flow has that dimension and its subscript is not at the end in
    // that direction; otherwise it is drawn gray.
    const bool possible = dims() > dimension && (forward ? subscript_can_step_forward(g.tuple, dimension)
                                                         : subscript_can_step_back(g.tuple, dimension));
    draw_icon_by_code(r, code, possible ? 1 : 0);
    if (!possible)
        fill_gray_rect(r);
}

} // namespace

void draw_up_row_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kUpRowReleased, 0, true); }
void draw_down_row_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kDownRowReleased, 0, false); }
void draw_right_column_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kRightColumnReleased, 1, true); }
void draw_left_column_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kLeftColumnReleased, 1, false); }

// --- Opening, the loop, reloading and closing ---

namespace {

void set_item_box(SInt16 item, const Rect &box)
{
    SInt16 type;
    Handle h;
    Rect old;
    // SetDItem writes the type and handle along with the box, so both are read first and passed
    // back unchanged.
    GetDItem(dialog(), item, &type, &h, &old);
    SetDItem(dialog(), item, type, h, &box);
}

void setup_kind_items()
{
    setup_flow_order_option(dialog(), g.edited);
    setup_leak_options(dialog(), g.edited);
    const UInt8 kind = base_kind();
    // Kinds 'm' and 'y' get the condition picture and an explanation, and 'm' also a second
    // condition. A locked flow shows none of these.
    if ((kind == 'm' || kind == 'y') && !g.locked) {
        ShowDItem(dialog(), kFlowConditionPicture);
        set_item_text(dialog(), kFlowExplanation, kind == 'm' ? dialog_string(kTexts, 9) : dialog_string(kRefusals, 80));
        ShowDItem(dialog(), kFlowExplanation);
        setup_condition_input_option(dialog(), g.edited);
        if (kind == 'm')
            setup_second_condition_input(dialog(), g.edited);
    }
}

void select_edited()
{
    // Chooses what the page edits: the whole flow, or the element at the current position. If no
    // element is found there, the base is used, so g.edited remains usable.
    if (!g.arrayed || g.one_equation || g.no_equation || !g.tuple) {
        g.edited = g.base;
        return;
    }
    const SInt16 element = array_element_for_tuple(g.base, g.tuple);
    g.edited = element >= 0 ? element : g.base;
}

void reload_page()
{
    // Read before select_edited changes the entity, so that the two link states can be compared
    // further down.
    const bool had_link = linked();
    // The poster copy was made for the entity edited until now and must not reach the next one.
    g.poster_copy ? entry_dispose_poster(g.poster_copy) : void();
    g.poster_copy = nullptr;
    g.units_chosen = false;
    select_edited();
    load_flow_definition();
    // The snapshots are taken again because cancel_flow restores g.edited, which may now be
    // another element.
    save_tokens();
    save_dependents();
    entry_set_defined_object(entity_diagram_object(g.edited));
    entry_end_location_pick();
    set_page_toggle_title();
    if (!g.no_equation)
        set_graph_button();
    setup_kind_items();
    if (!g.no_equation) {
        SelIText(dialog(), kFlowEquation, 0, 32767);
        inval_item(kFlowEquation);
    }
    // The lists are hidden or shown only if the link state differs between the former entity and
    // this one.
    if (had_link != linked()) {
        if (linked())
            hide_flow_equation_lists();
        else if (!g.doc_page)
            show_flow_equation_page();
    }
    g.reload = false;
    // The message is shown after the page has been set up, since it hides the buttons it covers.
    if (g.element_switched) {
        inval_item(kFlowEquationTitle);
        inval_item(kFlowName);
        show_flow_message(dialog_string(kRefusals, 116));
        g.element_switched = false;
    }
    write_position();
}

// After a successful OK on an arrayed flow edited element by element: the first element still
// undefined is shown, and the dialog stays.
bool stay_on_undefined_element()
{
    if (g.reload || g.kit.error_shown || g.locked || !element_by_element())
        return false;
    const SInt16 element = first_undefined_element(g.base);
    if (element < 0)
        return false;
    if (g.doc_page)
        leave_document_page_if_shown();
    if (g.tuple)
        dispose_subscript_list(g.tuple);
    // The dialog owns this list, so it takes a clone of the element's subscripts instead of
    // sharing them.
    g.tuple = clone_subscript_list(ref_member_subscripts(make_ref(sim(), element)));
    // Makes the main loop reload the page and explain why another element is showing.
    g.element_switched = true;
    return true;
}

// Every element of a one-equation array takes the flow's settings and its equation.
void hand_settings_to_elements()
{
    Entity_Handle base = entity_at(g.base);
    if (!base)
        return;
    std::vector<SInt16> elements;
    for_each_array_element(
        g.base, [](SInt16 x, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(x), true; },
        &elements);
    // Copied by value, because the base's block may move while memory is handled for the elements.
    const entity_struct b = **base;
    for (SInt16 x : elements) {
        Entity_Handle e = entity_at(x);
        if (!e)
            continue;
        (**e).kind = b.kind;
        (**e).flags = b.flags;
        (**e).entity_options = b.entity_options;
        (**e).value_slots[kSlotNoLeak] = b.value_slots[kSlotNoLeak];
        (**e).document_option = b.document_option;
        (**e).stock_params[kParamTransitTime] = b.stock_params[kParamTransitTime];
        (**e).stock_params[kParamInflowLimit] = b.stock_params[kParamInflowLimit];
        (**e).conversion_mode = b.conversion_mode;
        // In entity mode the value is not copied, so an element keeps its own.
        if (b.conversion_mode != kConversionEntity)
            (**e).conversion_value = b.conversion_value;
        // Element documentation is dropped. The pointer and the length are cleared together with
        // the handle, so nothing refers to the freed text.
        if ((**e).document) {
            DisposeHandle((**e).document);
            (**e).document = nullptr;
            (**e).document_length = 0;
        }
    }
    hand_equation_to_elements(g.base);
    share_gf_table_with_elements(g.base);
}

void close_flow_dialog()
{
    Simulation_Handle s = sim();
    // The whole array is settled only after an accepted edit. Cancelled, locked and equation-less
    // flows go straight to the clean-up.
    if (!g.cancelled && g.arrayed && !g.locked && !g.no_equation) {
        if (shell_services().set_watch_cursor)
            shell_services().set_watch_cursor(true);
        if (g.one_equation) {
            ref_set_array_single_equation(make_ref(s, g.base), true);
            hand_settings_to_elements();
        } else {
            // With separate equations the base has none of its own: its compiled form is dropped,
            // and its defined flag is worked out from the elements.
            drop_compiled_equation(g.base);
            finish_entity_definition(g.base);
            ref_set_array_single_equation(make_ref(s, g.base), false);
            share_gf_table_with_elements(g.base);
            update_array_defined_flag(g.base);
            // The reverse of the copy made at opening: the last position goes back to the flow's
            // own subscript list, where the next opening picks it up.
            if (g.tuple)
                copy_matching_subscript_values(entity_subscript_list(g.base), g.tuple);
            apply_stop_watch_box(g.base);
        }
        if (shell_services().set_watch_cursor)
            shell_services().set_watch_cursor(false);
    }
    if (!g.cancelled)
        end_definition_dialog();
    if (g.poster_copy)
        entry_dispose_poster(g.poster_copy);
    g.poster_copy = nullptr;
    enable_menus_after_dialog();
    HideWindow(dialog());
    // begin_definition_dialog supplied this handle and the dialog owns it.
    if (g.inputs)
        DisposeHandle(g.inputs);
    g.inputs = nullptr;
    if (g.tuple)
        dispose_subscript_list(g.tuple);
    g.tuple = nullptr;
    dispose_lists();
    g.row_dimmed.clear();
    g.kit.option_labels = false;
    close_kit_dialog(&g.kit);
    // Picking a place in the diagram starts only after the dialog has gone.
    if (entry_poster_edit_requested())
        entry_begin_location_pick();
}

bool pairs_apply()
{
    if (!g.arrayed)
        return false;
    const SInt16 source = source_of(g.base), target = target_of(g.base);
    Entity_Handle s = entity_at(source), t = entity_at(target);
    // Pairing needs a real entity at both ends, and some kinds are ruled out on each side.
    if (!s || !t || (**s).kind == 'l' || (**s).kind == 'z' || (**t).kind == 'z')
        return false;
    if (!is_arrayed_entity(source) || !is_arrayed_entity(target))
        return false;
    // Both ends must be arrayed over exactly one dimension and share the same subscript sets, so
    // that element n of the source can meet element n of the target.
    if (entity_dimension_count(source) != 1 || entity_dimension_count(target) != 1)
        return false;
    return same_subscript_sets(entity_subscript_list(source), entity_subscript_list(target));
}

bool pairs_flag_set()
{
    Entity_Handle e = entity_at(g.base);
    return e && ((**e).entity_options & kOptionSubscriptMatch);
}

void open_items(UInt8 kind)
{
    DialogPtr d = dialog();
    Rect doc = dialog_item_rect(d, kFlowDocumentation);
    // The field is enlarged around its text: top 50, left 20, bottom 150 and right 220 become 46,
    // 14, 158 and 224.
    doc.top = SInt16(doc.top - 4);
    doc.left = SInt16(doc.left - 6);
    doc.bottom = SInt16(doc.bottom + 8);
    doc.right = SInt16(doc.right + 4);
    set_item_box(kFlowDocumentation, doc);
    for (SInt16 item : {kFlowInputsList, kFlowBuiltinList}) {
        Rect r = dialog_item_rect(d, item);
        OffsetRect(&r, 0, 1);
        SInt16 type;
        Handle h;
        Rect old;
        GetDItem(d, item, &type, &h, &old);
        // For a user item the handle slot holds its drawing procedure, which is why a function
        // pointer is passed here.
        SetDItem(d, item, type, reinterpret_cast<Handle>(draw_list_item), &r);
    }
    // All optional items start hidden; setup_kind_items later shows those that the flow's kind
    // needs.
    show_item_range(d, kFlowConditionPicture, kFlowLeakSlider, false);
    show_item_range(d, kFlowLeakStart, kFlowLeakValue, false);
    show_item_range(d, kFlowCondition, 58, false);
    show_item_range(d, kFlowSecondCondition, 64, false);
    HideDItem(d, kFlowError);
    if (kind != 'k' || g.locked)
        HideDItem(d, kFlowLeakSlider);
    if (run_paused()) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kFlowError, &type, &h, &box);
        // During a paused run, clicking the message must not keep the text as typed, so the item
        // is disabled.
        SetDItem(d, kFlowError, SInt16(type | itemDisable), h, &box);
    }
    set_user_item_proc(d, kFlowStopWatchPicture, draw_stop_watch);
    set_user_item_proc(d, kFlowLeakValue, cb_draw_slider_value);
}

// Headless, a dialog no script answers ends as Cancel.
bool no_input_will_come() { return no_dialog_input_will_come(); }

} // namespace

SInt16 flow_dialog(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    // Also stops a second opening while a flow dialog is up, since both would use g.
    if (!e || g.kit.dialog)
        return 0;
    GrafPtr saved_port;
    GetPort(&saved_port);
    g_port_before = saved_port;
    // Destroyed and built again in place, so every field starts from its default and nothing is
    // left from the last flow.
    g.~Flow_Dialog_State();
    new (&g) Flow_Dialog_State();
    static const Kit_User_Item user_items[] = {
        {kFlowName, draw_ent_name},
        {kFlowEquationTitle, draw_eq_title_fw},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kFlowDialog, user_items, std::size(user_items));
    if (!d)
        return 0;
    Simulation_Handle s = sim();
    g.base = flow;
    g.locked = definition_drawing_locked();
    const Model_Index ref = make_ref(s, flow);
    g.arrayed = ref_is_arrayed_entity(ref);
    g.one_equation = g.one_equation_at_open = !g.arrayed || ref_array_single_equation(ref);
    g.tuple = g.arrayed ? copy_entity_subscript_list(flow) : nullptr;
    // Starts at the position the flow's own subscript list holds, not at the first element.
    if (g.tuple && g.arrayed)
        copy_matching_subscript_values(g.tuple, entity_subscript_list(flow));
    e = entity_at(flow);
    g.kind_letter = (**e).kind;
    g.connector_count = count_incoming_connectors(flow);
    // A locked drawing and the kinds 'o' and 'u' show no equation; the dialog then works on the
    // documentation page only.
    g.no_equation = g.locked || g.kind_letter == 'o' || g.kind_letter == 'u';
    if (g.kind_letter == 'o' || g.kind_letter == 'u')
        g.one_equation = true;
    // Taken before the code below alters any options, such as clearing the subscript-match bit, so
    // Cancel brings back the original ones.
    g_snapshot = take_flow_option_snapshot(flow);
    if (const Run_Specs *specs = current_run_specs())
        g_all_defined_at_open = specs->all_defined;
    if (Drawing_Handle drawing = model_layer_drawing(current_parts().model))
        if (Object_Handle o = drawing_object_handle(drawing, entity_diagram_object(flow))) {
            g_label_dh = (**o).label_dh;
            g_label_dv = (**o).label_dv;
        }
    open_items(g.kind_letter);
    select_edited();
    e = entity_at(g.edited);
    // The documentation page was remembered, but the text is gone, so the equation page opens
    // instead.
    if ((**e).document_length <= 0 && (**e).document_option == 1)
        (**e).document_option = 0;
    g.doc_page = (**e).document_option == 1 || g.no_equation;
    set_item_control_value(d, kFlowBiflow, g.kind_letter == 'b' ? 1 : 0);
    set_item_control_value(d, kFlowUniflow, g.kind_letter == 'b' ? 0 : 1);
    g.pairs_applicable = pairs_apply();
    if (g.no_equation) {
        if (g.arrayed && (g.kind_letter == 'o' || g.kind_letter == 'u') && g.pairs_applicable)
            set_item_control_value(d, kFlowPairs, pairs_flag_set() ? 1 : 0);
        else
            HideDItem(d, kFlowPairs);
    } else if (g.pairs_applicable) {
        set_item_control_value(d, kFlowPairs, pairs_flag_set() ? 1 : 0);
    } else {
        // Pairing no longer fits the two ends, so a bit left from earlier is cleared.
        if (Entity_Handle b = entity_at(flow))
            (**b).entity_options = SInt16((**b).entity_options & ~kOptionSubscriptMatch);
        HideDItem(d, kFlowPairs);
    }
    if (g.arrayed && !g.no_equation) {
        show_keypad(false);
        // The array items exist only once appended, so their procedures and values are set after
        // this.
        append_ditl_items(d, kArrayElementItems, SInt16(-kFlowElementAnchor));
        set_user_item_proc(d, kFlowNextRow, draw_up_row_arrow);
        set_user_item_proc(d, kFlowPreviousRow, draw_down_row_arrow);
        set_user_item_proc(d, kFlowNextColumn, draw_right_column_arrow);
        set_user_item_proc(d, kFlowPreviousColumn, draw_left_column_arrow);
        set_item_control_value(d, kFlowOneEquation, g.one_equation ? 1 : 0);
        // A single equation with a graph cannot be split into elements while the graph is there.
        enable_item_control(d, kFlowOneEquation, !(g.one_equation && entity_has_gf(flow)));
        if (!g.one_equation)
            enable_item_control(d, kFlowPairs, false);
        show_element_items();
        write_position();
    }
    const char *allowed = nullptr;
    begin_definition_dialog(g.edited, &allowed, &g.inputs, &g.input_count);
    // Must be in place before enable_radios, which looks in it for 'b'.
    g.allowed = allowed ? allowed : "";
    enable_radios();
    load_flow_definition();
    save_tokens();
    save_dependents();
    entry_set_defined_object(entity_diagram_object(g.edited));
    entry_end_location_pick();
    e = entity_at(g.edited);
    const Run_Specs *specs = current_run_specs();
    // The flag shows as ticked only while cycle time is on; apply_stop_watch_box allows for this
    // when the box is stored.
    set_item_control_value(d, kFlowStopWatch,
                           ((**e).flags & kFlagRestamp) && specs && (specs->run_flags & kRunCycleTime) ? 1 : 0);
    enable_item_control(d, kFlowStopWatch, !run_paused() && g.one_equation);
    if (g.no_equation) {
        if (g.locked) {
            HideDItem(d, kFlowConversionLabel);
            HideDItem(d, kFlowConversionText);
        }
        for (SInt16 item : {kFlowInputsList, kFlowInputsTitle, kFlowBuiltinList, kFlowBuiltinTitle, kFlowEquation,
                            kFlowEquationTitle, kFlowPageToggle, kFlowGraph, kFlowLinkFrame, kFlowEquationPicture})
            HideDItem(d, item);
        show_keypad(false);
        if ((g.kind_letter == 'o' || g.kind_letter == 'u') && !g.locked && item_shown(d, kFlowPairs)) {
            Rect r = dialog_item_rect(d, kFlowPairs);
            OffsetRect(&r, 0, 22);
            set_item_box(kFlowPairs, r);
        } else {
            HideDItem(d, kFlowPairs);
        }
        g.doc_page = true;
        ShowDItem(d, kFlowDocumentation);
    } else {
        set_graph_button();
        if (g.doc_page) {
            show_flow_document_page();
        } else {
            HideDItem(d, kFlowDocumentation);
            show_flow_equation_page();
        }
        set_page_toggle_title();
    }
    setup_kind_items();
    // Runs after the page and the kind's items are set up, so that it can take away what does not
    // apply to an 'r' flow.
    if (is_r_flow()) {
        hide_flow_equation_tools();
        // A sourceless 'r' flow opens to editing only once it is defined. Until then the field
        // just selects its whole text.
        g.equation_edited = sourced_r_flow() ? true : (**entity_at(g.edited)).defined != 0;
    } else {
        g.equation_edited = true;
    }
    InitCursor();
    ShowWindow(d);
    SelectWindow(d);
    if (g.doc_page && !g.no_equation) {
        Rect r = dialog_item_rect(d, kFlowDocumentation);
        FrameRect(&r);
    }
    // Warnings of a flow that cannot be defined as it stands.
    if (g.connector_count > 0) {
        const UInt8 kind = g.kind_letter;
        const bool ends = source_of(flow) >= 0 && target_of(flow) >= 0;
        // Kinds 'o' and 'u' and a sourced 'r' flow need both ends; a sourceless 'r' flow with
        // connectors gets its own warning. In both cases the flow is to be left undefined.
        if ((kind == 'o' || kind == 'u' || sourced_r_flow()) && !ends) {
            show_alert_text(dialog_string(kRefusals, 86));
            g.leave_undefined = true;
        } else if (is_r_flow() && !sourced_r_flow()) {
            show_alert_text(dialog_string(kRefusals, 99));
            g.leave_undefined = true;
        }
    }
    if (!g.no_equation && !g.doc_page)
        SelIText(d, kFlowEquation, 0, 32767);
    g.store_conversion = !page_switch().graph_label;
    disable_menus_for_dialog();
    if (g.locked)
        edited_notice();
    else
        shows_entity_notice();

    // Handles one item at a time until a handler sets finished. Work that changes the entity shown
    // is put off through g.reload and done after the switch, so no handler sees the page change
    // under it.
    while (!g.finished) {
        if (entry_poster_edit_requested()) {
            Entity_Handle en = entity_at(g.edited);
            // The poster is cloned on first need, so edits go to a copy and the entity keeps its
            // own until the flow is accepted.
            if (!g.poster_copy && en)
                g.poster_copy = entry_clone_poster((**en).poster);
            g.poster_copy = entry_poster_dialog(g.edited, &g.poster_changed, g.poster_copy);
            if (g.poster_changed)
                set_poster_button();
            // Still requested after the poster dialog: the user wants to pick a place in the
            // diagram, so this dialog gives way.
            if (entry_poster_edit_requested()) {
                if (!run_paused() && !g.locked && g.poster_changed)
                    give_poster_to_entity();
                page_switch().done = true;
                break;
            }
        }
        SInt16 hit = 0;
        ModalDialog(flow_filter_proc, &hit);
        // Stops the loop from waiting forever when nothing was hit and no more input will come.
        if (hit == 0 && no_input_will_come())
            hit = kFlowCancel;
        switch (hit) {
        case kFlowOk:
            if (g.kit.error_shown)
                end_flow_error();
            page_switch().done = true;
            // The order matters: an undefined element is looked for only after this one has been
            // accepted.
            if (accept_flow_definition() && !stay_on_undefined_element())
                g.finished = true;
            inval_dialog();
            break;
        case kFlowCancel:
            cancel_flow();
            break;
        case kFlowConversionBox:
            conversion_box_click(d);
            break;
        case kFlowDocumentation: {
            edited_notice();
            const EventRecord &ev = current_event();
            if (ev.what == mouseDown || ev.what == keyDown || ev.what == autoKey)
                g.changed = true;
            break;
        }
        case kFlowPageToggle:
            if (!g.no_equation)
                page_toggle();
            break;
        case kFlowEquation:
            equation_field_event();
            break;
        case kFlowInputsList:
            if (!g.doc_page)
                required_list_click();
            break;
        case kFlowBuiltinList:
            if (!g.doc_page)
                builtin_list_click();
            break;
        case kFlowUniflow:
            if (!get_item_control_value(d, kFlowUniflow)) {
                set_item_control_value(d, kFlowUniflow, 1);
                set_item_control_value(d, kFlowBiflow, 0);
                g.changed = true;
                // Only a flow with both ends can convert units, so the conversion box follows
                // that.
                enable_item_control(d, kFlowConversionBox, flow_has_both_ends(g.base));
                g.kind_letter = 'f';
                inval_dialog();
            }
            break;
        case kFlowBiflow:
            if (!get_item_control_value(d, kFlowBiflow)) {
                set_item_control_value(d, kFlowBiflow, 1);
                set_item_control_value(d, kFlowUniflow, 0);
                g.changed = true;
                // A biflow takes no conversion: the box is cleared and disabled, and its text is
                // hidden.
                set_item_control_value(d, kFlowConversionBox, 0);
                enable_item_control(d, kFlowConversionBox, false);
                HideDItem(d, kFlowConversionLabel);
                HideDItem(d, kFlowConversionText);
                g.kind_letter = 'b';
                inval_dialog();
            }
            break;
        case kFlowGraph:
            if (!g.no_equation && !summed_flow())
                graph_button();
            break;
        case kFlowConversionText:
            // Working in the conversion text implies that a conversion is wanted.
            if (!get_item_control_value(d, kFlowConversionBox))
                set_item_control_value(d, kFlowConversionBox, 1);
            break;
        case kFlowLeakSlider:
            draw_leak_slider_value(d, kFlowLeakValue);
            break;
        case kFlowOrderBox:
        case kFlowWholeUnits:
        case kFlowLeakFromLeft:
            set_item_control_value(d, hit, get_item_control_value(d, hit) ? 0 : 1);
            if (hit == kFlowLeakFromLeft)
                get_item_control_value(d, hit) ? HideDItem(d, kFlowExplanation) : ShowDItem(d, kFlowExplanation);
            g.changed = true;
            break;
        case kFlowStopWatch:
            if (g.one_equation) {
                set_item_control_value(d, kFlowStopWatch, get_item_control_value(d, kFlowStopWatch) ? 0 : 1);
                g.changed = true;
            }
            break;
        case kFlowStopWatchPicture:
            // Unlike the check box, the picture is no control that can be disabled, so a paused
            // run is tested for here.
            if (!run_paused() && g.one_equation) {
                set_item_control_value(d, kFlowStopWatch, get_item_control_value(d, kFlowStopWatch) ? 0 : 1);
                g.changed = true;
            }
            break;
        case kFlowCondition:
        case kFlowSecondCondition:
            toggle_condition_box(d, hit);
            break;
        case kFlowPairs:
            pairs_box();
            break;
        case kFlowPoster:
            poster_button();
            break;
        case kFlowError:
            if (!run_paused())
                keep_text_as_typed();
            break;
        case kFlowUnits:
            units_button();
            break;
        case kFlowOneEquation:
            if (g.arrayed && !g.no_equation)
                one_equation_box();
            break;
        case kFlowNextRow:
        case kFlowPreviousRow:
        case kFlowNextColumn:
        case kFlowPreviousColumn:
            if (element_by_element())
                step_element(hit);
            break;
        case kFlowNextElement:
            if (element_by_element())
                next_element();
            break;
        default:
            // The delete key is the last item of the keypad's run and is handled apart. Both do
            // nothing on the documentation page.
            if (hit >= kFlowFirstKey && hit < kFlowDeleteKey && !g.doc_page)
                keypad_key(hit);
            else if (hit == kFlowDeleteKey && !g.doc_page)
                delete_key();
            break;
        }
        // A reload is pointless once the dialog is ending, so it is skipped then.
        if (!g.finished && (g.reload || g.element_switched))
            reload_page();
    }
    // 0 for Cancel keeps the driver from redrawing the flow; 1 makes it do so.
    const SInt16 result = g.cancelled ? 0 : 1;
    close_flow_dialog();
    SetPort(saved_port);
    return result;
}

void install_flow_dialog()
{
    // Mode 0 leaves a locked drawing on the equation page; only mode 1 lets its graph page open
    // first.
    dialog_entries().flow_definition_dialog = [](SInt16 entity) { return edit_flow_definition(entity, 0); };
}
