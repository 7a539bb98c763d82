// The converter definition dialog.
//
// Sections: state and small helpers; the driver; the equation page (keypad, inputs list, built-in
// list, kind buttons); the documentation and locked pages; storing and committing; Cancel; the
// filter; the user items; opening, the loop and closing.
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_snapshot.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/builtin_list.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/poster_copy.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/kit/menu_bracket.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_target.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/backend/backend.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// --- State and small helpers ---

namespace {

// The same number must go to register_list_definition and to LNew, so that the inputs list draws
// its cells through inputs_list_def.
constexpr SInt16 kInputsListDefinition = 45;
constexpr SInt16 kMessages2001 = 2001;
constexpr SInt16 kTimeBuiltin = 23;         // the time built-in's number (name 24 of list 14100)
constexpr SInt16 kArraySumBuiltin = 67;    // the name (list 14100) that wraps a summed "x[*]"
// The range that erase_lists_and_hide_page hides in one sweep when the equation is linked; the
// equation field's own title, icon and frame are handled by name elsewhere.
constexpr SInt16 kFirstPageItem = 28, kLastPageItem = 52;

// Working state of the one converter dialog that can be open. converter_dialog rebuilds it at each
// opening, and the filter, the list definition and the item draw procedures all read it, since the
// toolbox calls them without a context argument.
struct Converter_State {
    Kit_Dialog kit;
    // The converter the dialog was opened for. It stays the same while `edited` moves from element
    // to element of an arrayed converter.
    SInt16 entity = kNoIndex;
    // The entity whose equation is in the field. Storing, committing and Cancel work on this one,
    // so it must change only together with a new snapshot, as edit_array_entity does.
    SInt16 edited = kNoIndex;
    SInt16 page_kind = 0; // 1 plain, 2 summing, 0 neither (kind 'h')
    UInt8 kind_letter = 'c';
    bool locked = false;
    // doc_page tells which page is up now, and remove_page relies on it to take away the right
    // items. lists_built is true only while the equation page stands.
    bool doc_page = false, doc_page_requested = false, lists_built = false;
    bool had_graph = false;
    // store_converter_equation writes this count back into the entity before compiling; setting it
    // to 0 therefore makes the converter lose its graph at the next store.
    SInt16 saved_gf_count = 0;
    SInt16 status_at_open = 0;
    UInt8 all_defined_at_open = 0; // the model's all-defined byte, which Cancel gives back
    std::string saved_equation, page_equation, doc_text;
    std::vector<token_type> saved_tokens; // the compiled equation at opening, for Cancel
    bool saved_had_tokens = false;
    // The dialog's own poster, edited apart from the entity's. It reaches the entity through
    // give_poster_to_entity; a copy still held at closing is disposed there.
    Handle poster_copy = nullptr;
    bool poster_changed = false;
    // Starts as the entity's own handle, not a copy. The units dialog may put another one here,
    // and give_units_to_entity then swaps them.
    Handle units = nullptr;
    // Array of SInt16 entity indices filled by begin_definition_dialog, with required_count
    // entries. It belongs to the dialog, which disposes it at closing.
    Handle required = nullptr;
    SInt16 required_count = 0;
    ListHandle inputs_list = nullptr, builtin_list = nullptr;
    std::vector<SInt16> summing_rows; // the summing converter's list
    // Inputs already taken into the equation. On a summing page their rows are drawn gray and
    // cannot be chosen a second time.
    std::vector<SInt16> summed_inputs;
    // How inputs_list_def answers inputs_list_click: the click clears it, and highlighting a row
    // that may be chosen sets it. A refused row leaves it false.
    bool row_hilited = false;
    Cell last_hilited{0, 0};
    // True from the insertion of an array built-in until the next edit or input. It is handed to
    // the element chooser when an arrayed input is clicked on a plain page.
    bool array_mode = false;
    bool changed = false;
    // Outcome of the last store. When it is 0 at closing, close_converter_dialog marks the entity
    // undefined.
    SInt16 store_status = 1;
    // Ends the dialog's event loop. It is separate from g_switch.done, which ends the driver's
    // loop over the pages.
    bool result_set = false;
    SInt16 result = 1;
    bool cancelled = false;
    bool framed = false;
    // Selection of the equation field, kept while the documentation page is up. The initial 0 to
    // 32767 selects the whole text.
    SInt16 selection_start = 0, selection_end = 32767;
};

Converter_State g;
// Shared with the graph page through page_switch(). It is kept out of Converter_State because that
// is rebuilt at each opening, while this record must last through the switches between the two
// pages.
Page_Switch g_switch;

// Reads a string of a string list resource. The toolbox answers a Pascal string: the length is in
// byte 0 and the characters start at byte 1.
std::string list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

Entity_Handle edited_entity() { return entity_at(g.edited); }
DialogPtr dialog() { return g.kit.dialog; }

bool linked() { return shell_services().entity_has_dde_link(g.edited, 0); }
bool run_paused() { return run_state().state == kRunPaused; }
bool plain_or_summing() { return g.page_kind == 1 || g.page_kind == 2; }

void shows_entity_notice() { set_link_target(dialog(), kLinkToEquation, g.edited); }
void edited_notice() { set_link_target_code(10); }

Rect item_box(SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog(), item, &type, &h, &box);
    return box;
}

void inval_item(SInt16 item)
{
    Rect r = item_box(item);
    InsetRect(&r, -3, -3);
    InvalRect(&r);
}

// Does nothing for an item that is not a control. The title is cut at 255 characters, the most
// that the length byte of a Str255 can express.
void set_button_title(SInt16 item, const std::string &title)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog(), item, &type, &h, &box);
    if (!h || !(type & ctrlItem))
        return;
    Str255 t;
    t[0] = UInt8(std::min<size_t>(title.size(), 255));
    std::memcpy(t + 1, title.data(), t[0]);
    SetCTitle(reinterpret_cast<ControlHandle>(h), t);
}

// A highlight of 255 makes a control inactive and 0 makes it active again; other item types are
// left alone.
void enable_control(SInt16 item, bool on)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog(), item, &type, &h, &box);
    if (h && (type & ctrlItem))
        HiliteControl(reinterpret_cast<ControlHandle>(h), on ? 0 : 255);
}

void show_items(SInt16 first, SInt16 last, bool show)
{
    for (SInt16 item = first; item <= last; ++item)
        show ? ShowDItem(dialog(), item) : HideDItem(dialog(), item);
}

std::string equation_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).equation)
        return std::string();
    return std::string(*(**e).equation, std::strlen(*(**e).equation));
}

// Replaces the text only and does not compile. The tokens of the entity stay as they are, so a
// caller must settle the defined status itself, as keep_text_as_typed does through store_status.
void replace_equation_text(SInt16 entity, const std::string &text)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    // The new block is made before the old one is disposed, so when memory runs out the entity
    // keeps its former equation. The extra byte is for the closing zero.
    Handle copy = NewHandle(Size(text.size() + 1));
    if (!copy)
        return;
    std::memcpy(*copy, text.data(), text.size());
    (*copy)[text.size()] = '\0';
    e = entity_at(entity);
    if ((**e).equation)
        DisposeHandle((**e).equation);
    (**e).equation = copy;
    (**e).equation_length = SInt16(text.size());
}

bool equation_is_constant(SInt16 entity) { return entity_equation_constant(entity); }

// The graph button: its label follows the function, and it works only when a graph page exists.
void set_graph_button()
{
    // Cancel reads this label to decide whether a default graph made during the visit must go, so
    // it has to follow had_graph each time the button is set.
    g_switch.graph_label = g.had_graph;
    set_button_title(kConvGraph, list_string(kDefinitionMessages, g.had_graph ? 4 : 5));
    enable_control(kConvGraph, dialog_entries().graphical_function_dialog != nullptr);
}

void set_page_toggle_title()
{
    // Three titles: one on the documentation page to go back, and on the equation page one for a
    // converter without documentation and another for one that has some.
    SInt16 item = g.doc_page ? 2 : g.doc_text.empty() ? 3 : 69;
    set_button_title(kConvPageToggle, list_string(kDefinitionMessages, item));
}

void set_poster_button() { show_poster_button(dialog(), kConvPoster, g.edited, g.poster_copy, g.locked); }

// Items 6 and 7 show for a converter on the model layer that takes no inputs, outside the
// documentation page and a locked drawing.
void place_kind_buttons()
{
    const bool show = !g.doc_page && !g.locked && g.required_count == 0;
    ShowDItem(dialog(), kConvPlain);
    ShowDItem(dialog(), kConvSumming);
    if (!show) {
        HideDItem(dialog(), kConvPlain);
        HideDItem(dialog(), kConvSumming);
    }
}

// Items that give way to the error text. The graph button is among them only for a plain
// converter, the one kind whose page shows it.
std::vector<SInt16> error_hides()
{
    std::vector<SInt16> hide{kConvOk, kConvCancel, kConvPageToggle, kConvPoster};
    if (g.page_kind == 1)
        hide.push_back(kConvGraph);
    return hide;
}

void show_error(const std::string &text) { show_kit_error(&g.kit, kConvError, error_hides(), text); }

// The poster button is one of the items the error display handles, so on a locked drawing it has
// to be hidden again afterwards.
void end_error()
{
    end_kit_error(&g.kit);
    if (g.locked)
        HideDItem(dialog(), kConvPoster);
}

// Answers kNoIndex for a row outside the list or when there is no list, so callers need no range
// check of their own.
SInt16 required_input(SInt16 row)
{
    if (!g.required || row < 0 || row >= g.required_count)
        return kNoIndex;
    return reinterpret_cast<const SInt16 *>(*g.required)[row];
}

// Translates a list row into an entity. A summing page lists the sorted summing_rows, other pages
// the required inputs; drawing and clicking both go through here, so a row shown and a row chosen
// are the same entity.
SInt16 row_entity(SInt16 row)
{
    if (g.page_kind == 2)
        return row >= 0 && size_t(row) < g.summing_rows.size() ? g.summing_rows[size_t(row)] : kNoIndex;
    return required_input(row);
}

bool summed(SInt16 entity)
{
    return std::find(g.summed_inputs.begin(), g.summed_inputs.end(), entity) != g.summed_inputs.end();
}

TEHandle equation_record() { return dialog_item_edit_record(dialog(), kConvEquation); }

} // namespace

Page_Switch &page_switch() { return g_switch; }
DialogPtr open_converter_dialog() { return g.kit.dialog; }

// Accepts text arriving over a link only when the entity is the one being edited and the dialog is
// in front. False tells the caller that the dialog did not take the text.
bool converter_dialog_takes_linked_text(SInt16 entity, const char *text)
{
    if (!g.kit.dialog || entity != g.edited || !dialog_in_front(g.kit.dialog))
        return false;
    show_linked_field_text(g.kit.dialog, kConvEquation, text);
    g.changed = true; // as if typed: OK stores it
    return true;
}
// The list is created with bounds that start at row 0, so the bottom bound is also the number of
// rows. Without a list the answer is 0.
SInt32 converter_inputs_rows() { return g.inputs_list ? (*g.inputs_list)->dataBounds.bottom : 0; }

// --- Queries ---

bool input_is_time(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    if ((**e).tokens && (**e).token_count > 0) {
        const token_type *words = reinterpret_cast<const token_type *>(*(**e).tokens);
        // The first token must span the whole compiled equation. An equation that merely begins
        // with the time built-in, such as time plus 1, has more tokens after it and fails this
        // test.
        if (words[0].kind == kTokenBuiltin && words[0].operand == kTimeBuiltin &&
            token_length(words, (**e).token_count, 0) == (**e).token_count)
            return true;
    }
    std::string text = equation_of(entity);
    // Only trailing blanks and line ends are dropped. The rest is compared in upper case, so the
    // user's spelling in small letters matches too.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    std::string upper = text;
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return !upper.empty() && upper == builtin_table_name(SInt16(kTimeBuiltin + 1));
}

namespace {

// Depth-first walk against the flow of material: from an entity to its in-links, then to the
// in-links of each of those, until one carries kFlagRestamp. `seen` marks the visited entities,
// without which a loop in the model would recurse for ever.
bool upstream_reaches_stop_watch(SInt16 e, std::vector<bool> &seen)
{
    Entity_Handle h = entity_at(e);
    if (!h || size_t(e) >= seen.size() || seen[size_t(e)])
        return false;
    seen[size_t(e)] = true;
    if ((**h).flags & kFlagRestamp)
        return true;
    // Works on a copy of the links, so the recursion does not depend on a pointer into a
    // relocatable block. An entity without links gives an empty vector.
    const std::vector<SInt16> links(reinterpret_cast<const SInt16 *>((**h).in_links ? *(**h).in_links : nullptr),
                                    reinterpret_cast<const SInt16 *>((**h).in_links ? *(**h).in_links : nullptr) +
                                        ((**h).in_links ? (**h).in_link_count : 0));
    for (SInt16 i : links) {
        Entity_Handle stock = entity_at(i);
        if (!stock || !(**stock).in_links)
            continue;
        const SInt16 *inflows = reinterpret_cast<const SInt16 *>(*(**stock).in_links);
        const std::vector<SInt16> copy(inflows, inflows + (**stock).in_link_count);
        for (SInt16 j : copy)
            if (upstream_reaches_stop_watch(j, seen))
                return true;
    }
    return false;
}

} // namespace

// Finds the flows connected to the converter on the drawing, by way of its attached connectors,
// and asks for each whether a flow marked with kFlagRestamp lies at it or upstream. Both the
// built-in list and the check after compiling depend on the answer.
bool fed_by_stop_watch_flow(SInt16 converter)
{
    Model_Handle model = current_parts().model;
    Simulation_Handle sim = current_simulation_model();
    if (!model || !sim || !entity_at(converter))
        return false;
    Drawing_Handle drawing = model_layer_drawing(model);
    const SInt16 object = entity_to_object_index(model, converter);
    Object_Handle o = drawing ? drawing_object_handle(drawing, object) : nullptr;
    if (!o || !(**o).attachments)
        return false;
    const SInt16 *items = reinterpret_cast<const SInt16 *>(*(**o).attachments);
    const std::vector<SInt16> attached(items, items + (**o).attach_count);
    for (SInt16 c : attached) {
        Object_Handle connector = drawing_object_handle(drawing, c);
        if (!connector || !kind_in((**connector).kind, kConnectorKinds))
            continue;
        // The connector's source decides: a connector that starts at something other than a flow
        // is passed over.
        Object_Handle source = drawing_object_handle(drawing, (**connector).source_index);
        if (!source || !kind_in((**source).kind, kFlowKinds))
            continue;
        // Sized by the entity slots, because the walk indexes it by entity number, and started
        // afresh for each source.
        std::vector<bool> seen(size_t(entity_slot_count(sim)), false);
        if (upstream_reaches_stop_watch(object_to_entity_index(model, (**connector).source_index), seen))
            return true;
    }
    return false;
}

// --- The driver ---

SInt16 edit_converter_definition(SInt16 entity, SInt16 mode)
{
    g_switch = Page_Switch{};
    g.row_hilited = false;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return 1;
    const Form_Watch form;
    const bool locked = definition_drawing_locked();
    const bool graph_page = dialog_entries().graphical_function_dialog != nullptr;
    // The graph page comes first when mode 1 asks for it, or when a defined converter has a graph
    // and the drawing is unlocked. A pending poster edit goes to the equation page, whose loop
    // serves the request.
    if (graph_page && (mode == 1 || (entity_has_gf(entity) && !locked && (**e).defined && !entry_poster_edit_requested())))
        g_switch.go_graph = true;
    else
        g_switch.go_equation = true;
    SInt16 result = 1;
    while (!g_switch.done) {
        if (g_switch.go_graph) {
            // Cleared before the page runs, since the page may set the same flag again to ask for
            // another round.
            g_switch.go_graph = false;
            if (!graph_page) {
                g_switch.done = true;
                break;
            }
            result = entry_graphical_function_dialog(entity, mode);
        } else if (g_switch.go_equation) {
            g_switch.go_equation = false;
            result = converter_dialog(entity);
        } else {
            break; // neither page asked for: nothing more to show
        }
    }
    // Done once after the last page, so that switching between equation and graph does not redraw
    // the entity and its aliases each time.
    form.mark_if_changed();
    inval_entity_and_aliases(entity);
    return result;
}

// --- The equation page ---

namespace {

// List definition of the inputs list. Drawing paints the row and then grays a summed input or
// inverts a selected one; highlighting also reports through row_hilited whether the row may be
// chosen. Messages other than these two are ignored.
void inputs_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    const SInt16 entity = row_entity(c.v);
    if (message == lDrawMsg) {
        EraseRect(cell);
        draw_required_list_cell(entity, *cell);
        if (g.page_kind == 2 && summed(entity))
            fill_gray_rect(*cell);
        else if (selected)
            InvertRect(cell);
        return;
    }
    if (message != lHiliteMsg)
        return;
    // Two refusals: on a summing page an input that is already in the sum, and on other pages the
    // converter itself, which must not be its own input.
    const bool refused = (g.page_kind == 2 && summed(entity)) || (g.page_kind != 2 && entity == g.edited);
    if (refused) {
        g.row_hilited = false;
        return;
    }
    EraseRect(cell);
    draw_required_list_cell(entity, *cell);
    if (selected) {
        InvertRect(cell);
        g.row_hilited = true;
        g.last_hilited = c;
    }
}

// The list items draw their lists, framed, whenever the dialog draws its items.
void draw_list_item(DialogPtr, SInt16 item)
{
    ListHandle list = item == kConvInputsList ? g.inputs_list : g.builtin_list;
    if (!list || linked())
        return;
    draw_kit_list(dialog(), item, list);
}

void dispose_lists() { dispose_kit_lists({&g.inputs_list, &g.builtin_list}); }

// Used when a link supplies the equation. The lists are framed outside their boxes, so the erased
// area is 2 pixels larger on each side than the item.
void erase_lists_and_hide_page()
{
    for (SInt16 item : {kConvInputsList, kConvBuiltinList}) {
        Rect r = item_box(item);
        InsetRect(&r, -2, -2);
        EraseRect(&r);
    }
    show_items(kFirstPageItem, kLastPageItem, false);
}

// Collects what a sum may take: the entities of the model except the converter itself, kind 'g'
// and single array elements. An arrayed entity is thus listed once, under its own name.
void fill_summing_rows()
{
    g.summing_rows.clear();
    Simulation_Handle sim = current_simulation_model();
    const SInt32 end = sim ? entity_slot_count(sim) : 0;
    for (SInt32 i = 0; i < end; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e || SInt16(i) == g.edited || (**e).kind == 'g' || (**e).array_kind == kArrayElement)
            continue;
        g.summing_rows.push_back(SInt16(i));
    }
    if (g.summing_rows.empty())
        return;
    // The sorting routine works on a handle, so the rows are copied into one and back. If it
    // cannot be allocated, the list stays usable in slot order.
    Handle h = NewHandle(Size(g.summing_rows.size() * sizeof(SInt16)));
    if (!h)
        return;
    std::memcpy(*h, g.summing_rows.data(), g.summing_rows.size() * sizeof(SInt16));
    sort_entity_indices_by_name(h, SInt16(g.summing_rows.size()));
    std::memcpy(g.summing_rows.data(), *h, g.summing_rows.size() * sizeof(SInt16));
    DisposeHandle(h);
}

// A summing equation is put together from the inputs list alone, so the keys, the built-in list
// with its title and the graph button go.
void hide_keypad()
{
    for (SInt16 item : {kConvBuiltinTitle, kConvBuiltinList}) {
        Rect r = item_box(item);
        InsetRect(&r, -2, -2);
        EraseRect(&r);
        HideDItem(dialog(), item);
    }
    show_items(kConvFirstKey, kConvDeleteKey, false);
    HideDItem(dialog(), kConvGraph);
}

// Appends the items of the documentation page or the equation page to the dialog, as the doc_page
// flags say. A page that is already up must first go through remove_page, because both are hung on
// the same anchor item. page_kind has to be set beforehand: it decides the rows, the title and the
// keypad.
void build_equation_page()
{
    if (g.doc_page || g.doc_page_requested) {
        append_ditl_items(dialog(), kDocumentationPage, -kConvPageAnchor);
        set_field_text(dialog(), kConvDocumentation, g.doc_text);
        SelIText(dialog(), kConvDocumentation, 0, 0);
        g.doc_page = true;
        // Tells the shared built-in list whether its rows are covered; closing the dialog sets it
        // back to false so that the next user of the list starts clear.
        builtin_list_state().rows_hidden = true;
    } else {
        builtin_list_state().rows_hidden = false;
        append_ditl_items(dialog(), kEquationPage, -kConvPageAnchor);
        for (SInt16 item : {kConvInputsList, kConvBuiltinList}) {
            SInt16 type;
            Handle h;
            Rect box;
            GetDItem(dialog(), item, &type, &h, &box);
            OffsetRect(&box, 0, 1);
            // For a user item the toolbox calls the item's handle as its draw procedure.
            // Installing draw_list_item here makes the lists reappear with each redraw of the
            // dialog.
            SetDItem(dialog(), item, type, reinterpret_cast<Handle>(draw_list_item), &box);
        }
        register_list_definition(kInputsListDefinition, inputs_list_def);
        if (g.page_kind == 2)
            fill_summing_rows();
        Rect view = item_box(kConvInputsList);
        // Leaves 15 pixels to the right of the cells for the vertical scroll bar, which the list
        // draws outside its view.
        view.right = SInt16(view.right - 15);
        // One column and no rows yet. The rows are added with drawing off and LDoDraw turns it on
        // afterwards, so filling the list does not flicker.
        const Rect bounds{0, 0, 0, 1};
        g.inputs_list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left)}, kInputsListDefinition, dialog(),
                             false, false, false, true);
        if (g.inputs_list) {
            (*g.inputs_list)->selFlags = kOneCellSelection;
            const SInt16 rows = g.page_kind == 2 ? SInt16(g.summing_rows.size()) : g.required_count;
            if (rows > 0)
                LAddRow(rows, 0, g.inputs_list);
            LDoDraw(true, g.inputs_list);
        }
        set_dialog_item_text(dialog(), kConvInputsTitle,
                             g.page_kind == 2 ? list_string(kMessages2001, 28) : list_string(kDefinitionMessages, 7));
        if (g.page_kind == 2) {
            hide_keypad();
        } else if (!linked() && plain_or_summing()) {
            // The built-in list is told whether a stop watch flow feeds this converter.
            // store_converter_equation tests the same condition again, since an equation can also
            // be typed.
            g.builtin_list = make_builtin_list(dialog(), item_box(kConvBuiltinList), !fed_by_stop_watch_flow(g.edited));
        }
        if (!plain_or_summing()) {
            // A converter that is neither plain nor summing is defined by its text alone.
            show_items(kConvFirstKey, kConvDeleteKey, false);
            HideDItem(dialog(), kConvGraph);
        }
        // With a link the text comes from elsewhere, so the lists are taken down again and only
        // the equation field is left.
        if (linked()) {
            erase_lists_and_hide_page();
            dispose_lists();
        }
        g.lists_built = true;
    }
    ShowDItem(dialog(), kConvEquation);
    ShowDItem(dialog(), kConvPageToggle);
    if (g.page_kind == 1) {
        set_graph_button();
        ShowDItem(dialog(), kConvGraph);
    }
    for (SInt16 item : {kConvEquationTitle, kConvEquationIcon, kConvLinkFrame})
        ShowDItem(dialog(), item);
    if (!g.doc_page)
        SelIText(dialog(), kConvEquation, 0, 32767);
    set_page_toggle_title();
    if (!g.doc_page)
        entry_array_page_built();
}

// Counterpart of build_equation_page. doc_page must still describe the page that is up, so callers
// change it only after this call; otherwise the wrong set of items would be removed. The array
// items are told first, while the page still exists.
void remove_page()
{
    entry_array_page_removing();
    if (g.doc_page) {
        remove_ditl_items(dialog(), kDocumentationPage);
    } else {
        dispose_lists();
        remove_ditl_items(dialog(), kEquationPage);
    }
    g.lists_built = false;
}

void keypad_key(SInt16 item)
{
    g.changed = true;
    g.array_mode = false;
    // The keys are numbered from kConvFirstKey, so the first key is passed on as 0, the next as 1.
    // option_labels says whether the keypad currently shows its Option characters.
    keypad_insert(dialog(), kConvEquation, SInt16(item - kConvFirstKey), g.kit.option_labels);
    edited_notice();
}

void delete_key()
{
    g.array_mode = false;
    g.changed = true;
    keypad_delete(dialog(), kConvEquation);
    // An emptied field stands for the whole equation again, so the link target goes back to the
    // entity; with text left it is an edited field.
    if (field_text(dialog(), kConvEquation).empty())
        shows_entity_notice();
    else
        edited_notice();
}

// Inserts the clicked input at the caret. LClick tracks the mouse and calls inputs_list_def, whose
// row_hilited says whether the row was acceptable; then the selection is deleted, the reference
// for the input is formed and the text goes in.
void inputs_list_click()
{
    if (linked() || !g.inputs_list)
        return;
    edited_notice();
    g.changed = true;
    g.row_hilited = false;
    const EventRecord &event = current_event();
    LClick(event.where, event.modifiers, g.inputs_list);
    Cell c{0, 0};
    const bool chosen = LGetSelect(true, &c, g.inputs_list);
    // The row is released at once, because the list serves as a set of buttons and keeps no
    // lasting choice.
    if (chosen)
        LSetSelect(false, c, g.inputs_list);
    if (!chosen || !g.row_hilited) {
        g.row_hilited = false;
        return;
    }
    const SInt16 input = row_entity(c.v);
    g.row_hilited = false;
    TEHandle te = field_edit_record(dialog(), kConvEquation);
    if (!te)
        return;
    // Deletes the selected text first, so an input replaces the selection. With the whole equation
    // selected, as on a fresh page, this empties the field and leaves the caret at 0.
    TEDelete(te);
    if ((**te).selStart == 0)
        inval_item(kConvEquation);
    // With the caret at the very start the sum is being begun anew, so the inputs taken before
    // become available again and the list is redrawn without their gray.
    if (g.page_kind == 2 && (**te).selStart <= 1) {
        g.summed_inputs.clear();
        LUpdate(dialog()->visRgn, g.inputs_list);
    }
    std::string text = entity_display_name(input);
    if (is_arrayed_entity(input) && g.page_kind == 2) {
        // A sum takes all of an arrayed input at first, wrapped in the array sum built-in.
        text = choose_element_reference(input, kChooseStarOrWhole, true);
        // A reference to all elements, such as "x[*]", is a set of values and not one number, so
        // it is put as the argument of the array sum built-in before it joins the sum.
        if (text.find('*') != std::string::npos)
            text = builtin_table_name(kArraySumBuiltin) + "(" + text + ")";
    } else if (is_arrayed_entity(input)) { // which elements: "*", the whole dimension or one element
        text = choose_element_reference(input, kChooseStarOrWhole, g.array_mode);
    }
    // An empty reference means that no element was chosen; nothing is inserted and the input is
    // not marked as taken.
    if (!text.empty()) {
        g.summed_inputs.push_back(input);
        const SInt16 at = (**te).selStart;
        // A plus is needed only after existing text. Into an empty field "a" goes in as it is;
        // with the caret at 1 behind that "a", the field being 1 long, a following "bc" goes in as
        // " + bc" and gives "a + bc".
        if (g.page_kind == 2 && (at >= 2 || (at == 1 && (**te).teLength == 1)))
            text = " + " + text;
        insert_field_text(dialog(), kConvEquation, text);
    }
    InvalRect(&dialog()->portRect);
    g.array_mode = false;
}

void builtin_list_click()
{
    if (linked() || !g.builtin_list)
        return;
    const std::string name = click_builtin_list(g.builtin_list, current_event().where, current_event().modifiers);
    if (name.empty())
        return;
    edited_notice();
    g.changed = true;
    SInt16 back = 0;
    insert_field_text(dialog(), kConvEquation, builtin_insertion(name, &back));
    // builtin_insertion also tells how far the caret belongs before the end of the inserted text.
    // With the caret at 12 after the insertion and a `back` of 1, it is set to 11.
    if (TEHandle te = equation_record(); te && back)
        TESetSelect((**te).selStart - back, (**te).selStart - back, te);
    // Set last, after the insertion, so that the next click on an arrayed input knows it follows
    // an array built-in.
    g.array_mode = is_array_builtin(name);
    InvalRect(&dialog()->portRect);
}

// Puts the standard starting text from the string list into the field. The old equation is of no
// use after a change of kind, since the two kinds are built differently.
void reset_equation()
{
    inval_item(kConvEquationTitle);
    inval_item(kConvName);
    g.page_equation = list_string(kModelMessages, 24);
    set_field_text(dialog(), kConvEquation, g.page_equation);
}

// Switches between plain and summing. The page is removed and built again because its rows, title
// and keypad depend on page_kind, and the equation starts over. Clicking the button that is
// already on changes nothing, so an equation is not lost by accident.
void set_converter_kind(SInt16 item)
{
    if (get_item_control_value(dialog(), item))
        return;
    set_item_control_value(dialog(), item, 1);
    if (item == kConvSumming) {
        set_item_control_value(dialog(), kConvPlain, 0);
        if (g.locked)
            return;
        // Kept aside and set again before the page is rebuilt, so that the new page is of the same
        // sort as the one that was up.
        const bool doc = g.doc_page;
        remove_page();
        g.page_kind = 2;
        g.kind_letter = 'E';
        g.doc_page = doc;
        build_equation_page();
        reset_equation();
        set_graph_button();
        HideDItem(dialog(), kConvGraph);
    } else {
        set_item_control_value(dialog(), kConvSumming, 0);
        const bool doc = g.doc_page;
        if (!g.locked) {
            remove_page();
            // A converter that becomes plain starts without a graph: with saved_gf_count at 0 the
            // next store clears the entity's point count.
            g.had_graph = false;
            g.saved_gf_count = 0;
        }
        g.summed_inputs.clear();
        g.page_kind = 1;
        g.kind_letter = 'c';
        if (!g.locked) {
            g.doc_page = doc;
            build_equation_page();
            reset_equation();
        }
    }
    g.changed = true;
}

// --- The documentation and locked pages ---

void show_documentation_page()
{
    g.changed = true;
    if (TEHandle te = equation_record()) {
        // leave_document_page puts this selection back, so the user continues at the same place in
        // the equation.
        g.selection_start = (**te).selStart;
        g.selection_end = (**te).selEnd;
    }
    remove_page();
    g.doc_page = true;
    g.doc_page_requested = true;
    set_page_toggle_title();
    build_equation_page();
    HideDItem(dialog(), kConvPlain);
    HideDItem(dialog(), kConvSumming);
}

void leave_document_page()
{
    // The text has to be read before remove_page takes the field away. From then on g.doc_text is
    // what the store writes into the entity.
    g.doc_text = field_text(dialog(), kConvDocumentation);
    remove_page();
    g.doc_page = false;
    g.doc_page_requested = false;
    build_equation_page();
    place_kind_buttons();
    // Comes after build_equation_page, which selects the whole equation.
    SelIText(dialog(), kConvEquation, g.selection_start, g.selection_end);
    shows_entity_notice();
}

// A locked drawing shows the documentation alone, with the equation items hidden. doc_page is set
// so that the other routines treat it as a documentation page.
void build_locked_page()
{
    append_ditl_items(dialog(), kDocumentationPage, -kConvPageAnchor);
    for (SInt16 item : {kConvEquation, kConvPageToggle, kConvGraph, kConvEquationTitle, kConvEquationIcon, kConvLinkFrame})
        HideDItem(dialog(), item);
    set_field_text(dialog(), kConvDocumentation, g.doc_text);
    SelIText(dialog(), kConvDocumentation, 0, 0);
    g.doc_page = true;
}

} // namespace

// --- Storing and committing ---

namespace {

void give_poster_to_entity() { give_poster_copy(g.edited, &g.poster_copy); }

void give_units_to_entity()
{
    Entity_Handle e = edited_entity();
    // Nothing happens when the handle is the one the entity already holds; disposing it would
    // destroy the units in use. Otherwise the entity takes over the new handle and the old one is
    // released.
    if (e && (**e).units != g.units) {
        Handle old = (**e).units;
        (**e).units = g.units;
        if (old)
            svc_dispose_units(old);
        svc_mark_changed();
    }
}

bool too_long = false; // the last store refused a text as too long

// Writes the documentation and the equation into the edited entity and compiles it. The answer is
// nonzero when the definition stands. On 0 the dialog stays open, usually with the error text
// shown and the faulty part selected. OK and the graph button both go through here.
SInt16 store_converter_equation()
{
    too_long = false;
    // The array items may refuse the store; then nothing of the entity has been touched yet.
    if (!entry_array_before_store())
        return 0;
    edited_notice();
    Entity_Handle e = edited_entity();
    if (!e)
        return 0;
    (**e).gf_point_count = g.saved_gf_count;
    // The visible field holds the newest documentation when its page is up. Otherwise it is
    // g.doc_text, saved when that page was left.
    if (g.locked || g.doc_page)
        store_dialog_text_in_entity(dialog(), kConvDocumentation, g.edited);
    else
        store_documentation_text(g.doc_text, g.edited);
    if (field_flags().text_too_long) {
        too_long = true;
        return 0;
    }
    std::string text;
    // On a locked drawing the stored equation is compiled again unchanged, because the field is
    // hidden.
    if (g.locked) {
        text = equation_of(g.edited);
    } else {
        // A linked field is static text. It is turned into an editable one for reading and made
        // static again below.
        make_item_editable(dialog(), kConvEquation);
        text = field_text(dialog(), kConvEquation);
        if (long(text.size()) > kEquationTextLimit) {
            show_alert_text(list_string(kDefinitionMessages, 8));
            too_long = true;
            return 0;
        }
        if (linked())
            make_item_static(dialog(), kConvEquation);
    }
    // The compiler interface takes a writable, zero-terminated buffer, which the string's own data
    // is not meant for.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    SInt16 status = set_entity_equation_text(g.edited, g.kind_letter, writable.data(), g.required, g.required_count);
    if (status == kEquationHeldBack) {
        // The run keeps the constant: its reason shows in place of the buttons, the text stays.
        g.store_status = 1;
        const char *message = compiler_state().compile_message;
        show_error(message ? message : list_string(kDefinitionMessages, kHeldBackItem));
        return 0;
    }
    g.store_status = status;
    // On a locked drawing, and for a converter that is neither plain nor summing, the status is
    // answered as it is, without an error display.
    if (g.locked || !plain_or_summing())
        return status;
    e = edited_entity();
    const char *message = compiler_state().compile_message;
    std::string error = message ? message : "";
    SInt32 start = compiler_state().error_start, end = compiler_state().error_end;
    // The equation compiled, but it uses cycle time statistics and no stop watch flow feeds the
    // converter. Such a result is turned into a refusal with a message of its own and the whole
    // text selected.
    if (status && ((**e).flags & kFlagCycleTimeStats) && !fed_by_stop_watch_flow(g.edited)) {
        error = list_string(kMessages2001, 19);
        start = 0;
        end = 32767;
        status = 0;
        g.store_status = 0;
    }
    if (status) {
        (**edited_entity()).document_option = g.doc_page ? 1 : 0;
        return status;
    }
    if (!error.empty())
        show_error(error);
    // Selects the part the compiler complained about. The positions are clamped because the text
    // field counts in 16 bits.
    SelIText(dialog(), kConvEquation, SInt16(std::clamp<SInt32>(start, 0, 32767)), SInt16(std::clamp<SInt32>(end, 0, 32767)));
    return 0;
}

// What OK does: stores and compiles, settles the fate of an existing graph, then hands units and
// poster over. An answer of 0 keeps the dialog open; the caller sets result_set when the answer is
// nonzero.
SInt16 commit_converter_definition()
{
    end_error();
    // Set before the outcome is known. This does not close the dialog, whose loop watches
    // result_set, but graph_button has to clear it again after an earlier refused OK.
    g_switch.done = true;
    SInt16 result = store_converter_equation();
    edited_notice();
    // A sum has no graphical function, so a table left from the converter's time as a plain one is
    // disposed.
    if (g.page_kind == 2 && g.had_graph) {
        dispose_gf_table(g.edited);
    } else if (result && equation_is_constant(g.edited) && g.had_graph) {
        // A constant has no use for its graph: remove it, or stay with the equation selected.
        if (!show_message_alert(kDeclineAlert, list_string(kDefinitionMessages, 91).c_str())) {
            SelIText(dialog(), kConvEquation, 0, 32767);
            shows_entity_notice();
            return 0;
        }
        dispose_gf_table(g.edited);
        g.had_graph = false;
    }
    if (too_long)
        return 0;
    if (result) {
        // Units and poster are the entity's only once the definition stands.
        give_units_to_entity();
        // A paused run and a locked drawing keep the poster they have, and an untouched copy is
        // not worth handing over.
        if (!run_paused() && !g.locked && g.poster_changed)
            give_poster_to_entity();
        finish_entity_definition(g.edited);
    }
    Entity_Handle e = edited_entity();
    if (e && (**e).kind != 'c' && (**e).kind != 'E' && (**e).kind != 'h' && g.had_graph)
        dispose_gf_table(g.edited);
    return result;
}

// Keeps the text as typed without compiling it: the converter ends undefined.
void keep_text_as_typed()
{
    edited_notice();
    g.changed = true;
    SelIText(dialog(), kConvEquation, 0, 0);
    replace_equation_text(g.edited, field_text(dialog(), kConvEquation));
    // Makes close_converter_dialog mark the entity undefined, since the compiled equation no
    // longer matches the text.
    g.store_status = 0;
    g_switch.done = true;
    g.result_set = true;
    g.result = 1;
    if (g.doc_page)
        store_dialog_text_in_entity(dialog(), kConvDocumentation, g.edited);
    else
        store_documentation_text(g.doc_text, g.edited);
    if (Entity_Handle e = edited_entity())
        (**e).document_option = g.doc_page ? 1 : 0;
    finish_entity_definition(g.edited);
}

// --- Cancel ---

// Puts back the equation text, the compiled equation and its links and the defined status that
// the dialog found, whatever a refused OK left.
void restore_definition()
{
    Definition_Snapshot found;
    // The snapshot covers `edited` as it was when its equation came into the dialog, at opening or
    // when an array step brought the element up.
    found.equation = g.saved_equation;
    found.tokens = g.saved_tokens;
    found.had_tokens = g.saved_had_tokens;
    found.status = g.status_at_open;
    found.all_defined = g.all_defined_at_open;
    restore_definition_snapshot(g.edited, found);
}

void cancel_converter()
{
    // Comes before the definition is called off, so that the entity already has its old text,
    // tokens and status by then.
    restore_definition();
    edited_notice();
    cancel_definition_dialog(g.edited);
    g_switch.done = true;
    g.result_set = true;
    g.result = 0;
    g.cancelled = true;
    g.store_status = 1;
    // The graph page's Remove is undone. (The label reads "no graph" by now, so only the
    // page's own record says that a table was taken.)
    if (g_switch.graph_removed)
        store_gf_table_in_entity(g.edited);
    else if (!g_switch.graph_label && g_switch.default_graph_created)
        dispose_gf_table(g.edited);
}

// --- The graph page, poster and units buttons ---

void graph_button()
{
    edited_notice();
    const SInt16 status = store_converter_equation();
    if (!run_paused() && !g.locked && g.poster_changed)
        give_poster_to_entity();
    if (status && equation_is_constant(g.edited)) {
        show_alert_text(list_string(kDefinitionMessages, 16));
        SelIText(dialog(), kConvEquation, 0, 32767);
        shows_entity_notice();
        return;
    }
    if (status != 1)
        return;
    give_units_to_entity();
    g_switch.x_is_time = input_is_time(g.edited);
    g_switch.go_graph = true;
    g_switch.graph_removed = false;
    // Creates a table only when needed; a true answer is remembered so that Cancel can take the
    // new table away again.
    if (create_default_gf_table(g.edited, g_switch.x_is_time)) {
        g_switch.default_graph_created = true;
        g.changed = true;
    }
    // An earlier refused OK has left `done` true. Without this the driver would stop here and
    // never open the graph page.
    g_switch.done = false;
    finish_entity_definition(g.edited);
    g.result_set = true;
    g.result = 1;
}

void poster_button()
{
    edit_poster_copy(g.edited, &g.poster_copy, &g.poster_changed);
    if (g.poster_changed)
        set_poster_button();
    // A request to edit the poster on the drawing means that the dialog must close, so the
    // definition is committed as with OK. If that is refused, the request is withdrawn and the
    // dialog stays with its error.
    if (entry_poster_edit_requested()) {
        SInt16 result = commit_converter_definition();
        if (g.locked)
            result = 1;
        if (result) {
            g.result_set = true;
            g.result = 1;
        } else {
            entry_clear_poster_edit_request();
        }
    }
}

// The units dialog is shown the equation along with the units. It gets the text as typed, cut at
// the length limit, because the equation need not be stored or valid at this point.
void units_button()
{
    std::string text = g.locked ? equation_of(g.edited) : field_text(dialog(), kConvEquation);
    if (!g.locked)
        SelIText(dialog(), kConvEquation, 0, 32767);
    if (long(text.size()) > kEquationTextLimit)
        text.resize(size_t(kEquationTextLimit));
    entry_choose_units_dialog(g.edited, text.c_str(), &g.units);
}

// Called when the equation field is hit. Typing or clicking marks the dialog changed and chooses
// the link target; a linked field, or one of a converter that is neither plain nor summing, just
// gets its whole text selected.
void equation_field_event()
{
    g.array_mode = false;
    const EventRecord &event = current_event();
    const bool key_or_click = event.what == mouseDown || event.what == keyDown || event.what == autoKey;
    if (plain_or_summing() && !linked()) {
        if (!key_or_click)
            return;
        g.changed = true;
        TEHandle te = equation_record();
        // With the whole text selected the target is the converter's equation as such; with a
        // partial selection or a caret it is an edited field.
        if (te && (**te).selStart == 0 && (**te).selEnd >= (**te).teLength)
            shows_entity_notice();
        else
            edited_notice();
        return;
    }
    SelIText(dialog(), kConvEquation, 0, 32767);
    if (event.what == keyDown && g.inputs_list) {
        g.summed_inputs.clear();
        LUpdate(dialog()->visRgn, g.inputs_list);
    }
}

} // namespace

// --- The Edit menu ---

namespace {

// Edit > Cut, Copy and Paste act on the current field as their Command keys do, and only where
// typing may change it: a linked or summing converter's equation and a locked view take Copy only.
bool conv_edit_item_allowed(SInt16 item)
{
    if (!dialog() || item == kCopyItem)
        return dialog() != nullptr;
    if (g.locked && (svc_view_mode() == 1 || svc_view_mode() == 3))
        return false;
    // The dialog record counts its edit field from 0 while item numbers start at 1, hence the
    // added 1.
    const bool in_equation = reinterpret_cast<DialogPeek>(dialog())->editField + 1 == kConvEquation;
    return !(in_equation && (linked() || g.page_kind == 2));
}

bool conv_edit_item(SInt16 item)
{
    if (!conv_edit_item_allowed(item))
        return false;
    // Determined before the edit is carried out, because a Paste Link can turn the field into
    // static text.
    const bool in_equation = reinterpret_cast<DialogPeek>(dialog())->editField + 1 == kConvEquation;
    if (!dialog_field_edit_item(dialog(), item, kConvEquation, kConvDocumentation))
        return false;
    if (item != kCopyItem) {
        g.changed = true;
        // A Paste Link leaves the field static, the link target standing.
        if (in_equation && equation_record())
            edited_notice();
    }
    return true;
}

bool conv_edit_item_enabled(SInt16 item) { return conv_edit_item_allowed(item) && dialog_field_edit_item_enabled(dialog(), item); }

} // namespace

// --- The filter ---

namespace {

bool in_item(SInt16 item, Point local)
{
    Rect r = item_box(item);
    return PtInRect(local, &r);
}

// Sees each event before ModalDialog does. A true answer ends that ModalDialog call with *item as
// the hit; false lets the toolbox handle the event as usual. The order matters: the shared kit
// handling comes first, then keys that must be swallowed, then a standing error message, and
// mouse, cursor and clipboard last.
Boolean conv_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    if (kit_filter_answered(&g.kit, d, *event, &answer))
        return answer;
    Port_Keeper keeper(d);
    if (g.page_kind == 1)
        update_link_frame(d, kConvLinkFrame, g.edited, &g.framed, kConvEquation);
    // The item tests use the position of the shared event, while FindWindow below is given the one
    // of the event record, as it expects screen coordinates.
    const EventRecord &shared = current_event();
    const Point local = shared.where;
    const bool key = event->what == keyDown || event->what == autoKey;
    if (key) {
        if (kit_key_ends_error(&g.kit, d, *event, item, end_error))
            return true;
        const UInt8 ch = UInt8(event->message & charCodeMask);
        const bool in_equation = reinterpret_cast<DialogPeek>(d)->editField + 1 == kConvEquation;
        if (g.locked && (svc_view_mode() == 1 || svc_view_mode() == 3))
            return true;
        // A linked equation takes no typing. Tab still passes, so the user can move on to another
        // field.
        if (g.page_kind == 1 && ch != kTabCharCode && in_equation && linked())
            return true;
        if (g.page_kind == 2 && ch != kBackspaceCharCode && ch != kTabCharCode && in_equation)
            return true; // a summing converter's equation is built from the inputs list
    }
    if (!g.locked && plain_or_summing() && !g.doc_page) {
        if (follow_option_key(&g.kit, kConvFirstKey, (event->modifiers & optionKey) != 0)) {
            *item = kConvBuiltinTitle; // does nothing
            return true;
        }
    }
    // Lets a standing error message run its course. The page items come back when it ends, so for
    // a linked equation they are hidden once more.
    if (plain_or_summing() && kit_error_step(&g.kit, d, *event, local, end_error, [] {
            if (linked())
                erase_lists_and_hide_page();
        }))
        return true;
    if (event->what == mouseDown) {
        WindowPtr w;
        if (dialog_menu_bar_click(*event) || FindWindow(event->where, &w) == inMenuBar)
            return true;
        if (plain_or_summing()) {
            if (g.lists_built && linked())
                erase_lists_and_hide_page();
            else if (!g.lists_built && !g.doc_page && !linked())
                leave_document_page();
        }
        // Pop-ups must open on the press itself, not on the release that an ordinary item hit
        // waits for. A served press is reported as item 0, which the loop ignores while input can
        // still come.
        for (SInt16 popup : {SInt16(19), SInt16(20), SInt16(21)})
            if (in_item(popup, local) && entry_array_item(d, popup)) {
                *item = 0;
                return true;
            }
        return false;
    }
    if (!key) {
        // Fields over which the cursor may take its text shape: the documentation when it is
        // shown, and the equation unless a link supplies it.
        std::vector<SInt16> text_items;
        if (g.doc_page || g.locked)
            text_items.push_back(kConvDocumentation);
        if (!linked())
            text_items.push_back(kConvEquation);
        set_kit_cursor(d, local, text_items);
        if (event->what == updateEvt && !g.doc_page && plain_or_summing() && !g.locked) {
            if (linked()) {
                erase_lists_and_hide_page();
            } // otherwise the list items draw their lists with the other items
        }
        return false;
    }
    return dialog_clipboard_keys(d, *event, kConvEquation, kConvDocumentation);
}

// --- The user items ---

std::string shown_name(SInt16 width)
{
    std::string name = entity_display_name(g.edited);
    fit_string_to_width(&name, width);
    return name;
}

void draw_converter_icon(DialogPtr, SInt16 item)
{
    Rect r = item_box(item);
    EraseRect(&r);
    draw_small_icon(entity_small_icon(g.edited), r);
}

void draw_converter_name(DialogPtr, SInt16 item)
{
    Rect r = item_box(item);
    if (!g.doc_page)
        EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    const std::string name = shown_name(SInt16(r.right - r.left));
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(name.data(), 0, SInt16(name.size()));
}

void draw_eq_title(DialogPtr, SInt16 item)
{
    Rect r = item_box(item);
    if (!g.doc_page)
        EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    const bool graph = entity_has_gf(g.edited) && g.page_kind == 1;
    const std::string suffix = graph ? list_string(kDefinitionMessages, 6) : std::string(" = ...");
    // The room for the suffix is set aside first, so a long name is shortened and the suffix stays
    // whole. In a box 200 wide with a suffix of 30, the name gets 170.
    const SInt16 width = SInt16(r.right - r.left - TextWidth(suffix.data(), 0, SInt16(suffix.size())));
    const std::string text = shown_name(width) + suffix;
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(text.data(), 0, SInt16(text.size()));
}

} // namespace

// --- Opening, the loop and closing ---

namespace {

// Takes down what the edited entity holds now: graph count, documentation, text, tokens and
// inputs. Cancel restores from it and the page is filled from it, so it runs at opening and at
// each change of element, before anything is stored. The defined status is recorded by the
// callers.
void snapshot_converter_entity()
{
    Entity_Handle e = edited_entity();
    g.saved_gf_count = (**e).gf_point_count;
    g.had_graph = (**e).gf_point_count > 0;
    g.poster_copy = nullptr;
    g.poster_changed = false;
    g.array_mode = false;
    g.doc_text = entity_documentation(g.edited);
    g.saved_equation = equation_of(g.edited);
    g.page_equation = g.saved_equation;
    g.saved_had_tokens = (**e).tokens != nullptr;
    g.saved_tokens.clear();
    if ((**e).tokens && (**e).token_count > 0) {
        const token_type *words = reinterpret_cast<const token_type *>(*(**e).tokens);
        // A copy of the tokens, since compiling replaces the entity's own block.
        g.saved_tokens.assign(words, words + (**e).token_count);
    }
    g.summed_inputs.clear();
    if ((**e).inputs)
        g.summed_inputs.assign(reinterpret_cast<const SInt16 *>(*(**e).inputs),
                               reinterpret_cast<const SInt16 *>(*(**e).inputs) + (**e).input_count);
    if (linked())
        make_item_static(dialog(), kConvEquation);
    else
        make_item_editable(dialog(), kConvEquation);
}

// Takes the dialog down on each way out. The array items are closed first, while the state is
// still intact, and are told to discard when the dialog was cancelled or the drawing is locked.
// The menus are enabled again before the window goes.
void close_converter_dialog()
{
    entry_array_dialog_close(g.cancelled || g.locked);
    if (g.poster_copy)
        entry_dispose_poster(g.poster_copy);
    g.poster_copy = nullptr;
    g.summed_inputs.clear();
    if (g.store_status == 0)
        set_entity_status_flag(g.edited, 0);
    Entity_Handle e = edited_entity();
    if (e && (**e).kind != 'c' && (**e).kind != 'E' && (**e).kind != 'h' && g.had_graph)
        dispose_gf_table(g.edited);
    // Cancel has already closed the definition through cancel_definition_dialog, so it must not be
    // ended a second time.
    if (!g.cancelled)
        end_definition_dialog();
    set_dialog_edit_handler(nullptr);
    set_dialog_edit_query(nullptr);
    enable_menus_after_dialog();
    g.kit.option_labels = false;
    g.doc_page = false;
    builtin_list_state().rows_hidden = false;
    g_switch.graph_removed = false;
    HideWindow(dialog());
    dispose_lists();
    if (g.required)
        DisposeHandle(g.required);
    g.required = nullptr;
    close_kit_dialog(&g.kit);
    // Picking a place on the drawing can begin only now that the dialog no longer covers it or
    // takes the events.
    if (entry_poster_edit_requested())
        entry_begin_location_pick();
}

// Headless, a dialog that no script answers would wait for ever: it ends as Cancel.
bool no_input_will_come()
{
    return no_dialog_input_will_come();
}

// The array items show one element at a time: the page takes the element's equation.
void edit_array_entity(SInt16 entity)
{
    g.edited = entity;
    snapshot_converter_entity();
    // From here on Cancel restores this element; elements left earlier have been committed on the
    // way.
    g.status_at_open = (**edited_entity()).defined;
    set_field_text(dialog(), kConvEquation, g.page_equation);
    InvalRect(&dialog()->portRect);
}

void show_array_message(const char *text) { show_error(text); }

// Handed to the array items at opening, so that they can commit the shown element, bring up
// another one and show a message through this dialog.
const Converter_Page_Calls kPageCalls = {commit_converter_definition, edit_array_entity, show_array_message};

} // namespace

// Opens the equation page, runs its event loop and closes it. It answers 1 unless the user
// cancelled or the dialog could not be opened; a second call while it is open answers 0 at once.
SInt16 converter_dialog(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || g.kit.dialog)
        return 0;
    GrafPtr saved_port;
    GetPort(&saved_port);
    const Converter_State fresh;
    // Destroys and rebuilds the state in place, so nothing of the previous dialog carries over.
    // The check above guarantees that no dialog is still using it.
    g.~Converter_State();
    new (&g) Converter_State();
    (void)fresh;
    static const Kit_User_Item user_items[] = {
        {kConvIcon, draw_converter_icon},
        {kConvEquationIcon, draw_converter_icon},
        {kConvName, draw_converter_name},
        {kConvEquationTitle, draw_eq_title},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kConverterDialog, user_items, std::size(user_items));
    if (!d)
        return 0;
    // During a paused run the error item is disabled, so clicking the message cannot keep an
    // uncompiled text; the loop checks the same condition again.
    if (run_paused()) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kConvError, &type, &h, &box);
        SetDItem(d, kConvError, SInt16(type | itemDisable), h, &box);
    }
    for (SInt16 item : {SInt16(kConvError), SInt16(8), SInt16(24), SInt16(25), SInt16(23), SInt16(26)})
        HideDItem(d, item);
    if (!entry_arrays_offered())
        for (SInt16 item = 17; item <= 22; ++item)
            HideDItem(d, item);
    InitCursor();
    disable_menus_for_dialog();
    set_dialog_edit_handler(conv_edit_item);
    set_dialog_edit_query(conv_edit_item_enabled);
    g.entity = entity;
    g.edited = entity;
    g.locked = definition_drawing_locked();
    // For an arrayed converter the answer may be an element in place of the converter itself, so
    // the kind and the texts below are read from `edited`.
    g.edited = entry_array_dialog_open(d, entity, &kPageCalls);
    e = edited_entity();
    const UInt8 kind = (**e).kind;
    if (kind == 'c') {
        g.page_kind = 1;
        g.kind_letter = 'c';
        set_item_control_value(d, kConvPlain, 1);
        set_item_control_value(d, kConvSumming, 0);
    } else if (kind == 'E') {
        g.page_kind = 2;
        g.kind_letter = 'E';
        set_item_control_value(d, kConvPlain, 0);
        set_item_control_value(d, kConvSumming, 1);
    } else {
        g.page_kind = 0; // neither plain nor summing: compiled under its own kind
        g.kind_letter = kind;
    }
    if (!g.locked) {
        g.doc_page = (**e).document_option == 1;
        // The documentation page is opened directly only when there is documentation; otherwise
        // the stored option is cleared and the equation page comes up.
        if (g.doc_page && ((**e).document_length <= 0 || !(**e).document)) {
            (**e).document_option = 0;
            g.doc_page = false;
        }
    }
    g.units = (**e).units;
    const char *allowed = nullptr;
    begin_definition_dialog(entity, &allowed, &g.required, &g.required_count);
    // Has to precede the page, which shows the documentation, the graph label and the equation
    // recorded here.
    snapshot_converter_entity();
    place_kind_buttons();
    if (!g.locked)
        build_equation_page();
    entry_set_defined_object(entity_to_object_index(current_parts().model, entity));
    entry_end_location_pick();
    g.status_at_open = (**edited_entity()).defined;
    // The model-wide byte is recorded with the entity's status because a refused OK can change
    // both.
    if (const Run_Specs *specs = current_run_specs())
        g.all_defined_at_open = specs->all_defined;
    make_item_editable(d, kConvEquation);
    if (g.locked) {
        build_locked_page();
    } else {
        if (g.page_kind == 1)
            set_graph_button();
        else
            HideDItem(d, kConvGraph);
        set_page_toggle_title();
        set_field_text(d, kConvEquation, g.page_equation);
        if (g.doc_page)
            SelIText(d, kConvDocumentation, 0, 0);
    }
    if (linked())
        make_item_static(d, kConvEquation);
    set_poster_button();
    if (!g.locked && plain_or_summing())
        shows_entity_notice();
    else
        edited_notice();
    ShowWindow(d);
    SelectWindow(d);

    // Runs until an action sets result_set. A pending poster request is served at the top of each
    // round, before waiting for events.
    while (!g.result_set) {
        if (entry_poster_edit_requested()) {
            Entity_Handle en = edited_entity();
            if (!g.poster_copy && en)
                g.poster_copy = entry_clone_poster((**en).poster);
            g.poster_copy = entry_poster_dialog(g.edited, &g.poster_changed, g.poster_copy);
            if (g.poster_changed)
                set_poster_button();
            // The request still stands after the poster dialog, so the user wants to work on the
            // drawing. The dialog ends here without a commit, and a changed poster is handed over
            // first.
            if (entry_poster_edit_requested()) {
                if (!run_paused() && !g.locked && g.poster_changed)
                    give_poster_to_entity();
                g_switch.done = true;
                break;
            }
        }
        SInt16 hit = 0;
        ModalDialog(conv_filter_proc, &hit);
        if (hit == 0 && no_input_will_come())
            hit = kConvCancel;
        switch (hit) {
        case kConvOk: {
            SInt16 result = commit_converter_definition();
            // A locked drawing has nothing to correct, so OK closes even when the stored equation
            // does not compile.
            if (g.locked)
                result = 1;
            else if (result && entry_array_stay_after_ok())
                result = 0; // the dialog stays on an element still undefined
            if (result) {
                g.result_set = true;
                g.result = 1;
            }
            InvalRect(&d->portRect);
            break;
        }
        case kConvCancel:
            cancel_converter();
            break;
        case kConvPageToggle:
            if (g.doc_page)
                leave_document_page();
            else
                show_documentation_page();
            break;
        case kConvGraph:
            if (g.page_kind == 1)
                graph_button();
            break;
        case kConvEquation:
            equation_field_event();
            break;
        case kConvPlain:
        case kConvSumming:
            if (plain_or_summing())
                set_converter_kind(hit);
            break;
        case kConvPoster:
            poster_button();
            break;
        case kConvError:
            if (!run_paused())
                keep_text_as_typed();
            break;
        case kConvUnits:
            units_button();
            break;
        default:
            if (hit >= 17 && hit <= 26) {
                // Items 17 to 26 belong to the array part whichever page is up; items from the
                // equation page are considered only while that page is shown.
                entry_array_item(d, hit);
            } else if (hit >= kFirstPageItem && !g.doc_page && plain_or_summing()) {
                // The keys are numbered from kFirstPageItem up to the delete key, so one
                // comparison catches them all. Numbers beyond the built-in list are the array
                // items of the page.
                if (hit < kConvDeleteKey)
                    keypad_key(hit);
                else if (hit == kConvDeleteKey)
                    delete_key();
                else if (hit == kConvInputsList)
                    inputs_list_click();
                else if (hit == kConvBuiltinList)
                    builtin_list_click();
                else if (hit > kConvBuiltinList)
                    entry_array_item(d, hit);
            }
            break;
        }
    }
    // Read before closing, so the answer does not depend on what the teardown does to the state.
    const SInt16 result = g.cancelled ? 0 : 1;
    close_converter_dialog();
    SetPort(saved_port);
    return result;
}
