// The trace dialog over the pair of variable lists: the model's variables on the left (those
// already traced dimmed), the traced ones on the right in the order they are traced.
#include "story/stories/trace_dialog.h"

#include "diagram/clipboard/undo_delete.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_actions.h"
#include "shell/presentation/button_support.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "story/stories/story_dialog_filter.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The one set of dialog state, at file level because the draw procedures and update_trace_buttons
// get no context argument. A non-null dialog means the trace dialog is open. The whole struct is
// reset before opening and after closing, so no list handle outlives its dialog.
struct Trace_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
};
Trace_State g;

std::vector<SInt16> traced() // the trace list's entities in order
{
    std::vector<SInt16> out;
    for (SInt16 row = 0; row < list_row_count(g.lists.selected); ++row)
        out.push_back(list_row_value(g.lists.selected, row));
    return out;
}

// Without a trace list every entity counts as untraced. The same test serves chosen_variables and
// the choosable rule handed to open_define_lists, so what can be picked and what gets added agree.
bool not_traced(SInt16 entity) { return !g.lists.selected || list_row_of(g.lists.selected, entity) < 0; }

void draw_model_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kTrModelTitle, g.lists.allow, true); }
void draw_trace_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kTrTraceTitle, g.lists.selected, true); }

const Kit_User_Item kUserItems[] = {
    {kTrModelList, draw_model_list}, {kTrTraceList, draw_trace_list}, {kTrOutline, draw_default_button_outline}};

// The selected model variables not traced yet, in list order.
std::vector<SInt16> chosen_variables() { return selected_list_values(g.lists.allow, not_traced); }

void redraw_both()
{
    redraw_list(g.lists.allow);
    redraw_list(g.lists.selected);
}

void deselect_first_rows()
{
    // Drops at most one row per list, the first selected one; further selected rows stay selected.
    for (ListHandle list : {g.lists.allow, g.lists.selected}) {
        const std::vector<SInt16> rows = selected_list_rows(list);
        if (!rows.empty())
            select_list_row(list, rows.front(), false);
    }
}

// The chosen variables go in at `row` each in turn (so in reverse order), or are appended in
// order when `row` is -1; each added variable's row is deselected.
void add_variables(SInt16 row)
{
    // The choice is taken as a copy before the loop, because each inserted row makes its variable
    // traced and would change the answer of chosen_variables. With A and B chosen and row 1, A
    // goes in at 1, then B at 1, which leaves B above A.
    const std::vector<SInt16> chosen = chosen_variables();
    for (const SInt16 e : chosen) {
        if (row < 0)
            insert_list_row(g.lists.selected, list_row_count(g.lists.selected), e);
        else
            insert_list_row(g.lists.selected, row, e);
        select_list_row(g.lists.allow, list_row_of(g.lists.allow, e), false);
    }
    deselect_first_rows();
    redraw_both();
}

// Deletes the trace list's selected rows; answers the row where the deletion ended.
SInt16 remove_selected()
{
    // Rows go from last to first, since a deletion shifts the rows below it up. With rows 1 and 3
    // selected, deleting 3 first leaves 1 still right. The answer is the first selected row, or -1
    // when nothing was selected, which add_variables takes as "append".
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete_list_row(g.lists.selected, *it);
    redraw_both();
    return rows.empty() ? SInt16(-1) : rows.front();
}

void show_keep_loops(bool show)
{
    if (show)
        ShowDItem(g.dialog, kTrKeepLoops);
    else
        HideDItem(g.dialog, kTrKeepLoops);
}

void set_loop_trace(bool loops)
{
    // The two controls act as a pair, exactly one of them set. Hiding the keep-loops box leaves
    // its value alone, so switching to connections and back finds it as it was, and apply stores
    // it whether or not it is shown.
    set_item_control_value(g.dialog, kTrConnections, loops ? 0 : 1);
    set_item_control_value(g.dialog, kTrLoops, loops ? 1 : 0);
    show_keep_loops(loops);
}

// OK: the traced variables, as (model, entity) in the trace list's order, and both flags.
bool apply(Drawing_Handle drawing, SInt16 object)
{
    Button_Type *b = button_record(drawing, object);
    if (!b)
        return false;
    const std::vector<SInt16> rows = traced();
    Handle references = nullptr;
    if (!rows.empty()) {
        // The new block is built before the button is touched, so a failed allocation returns with
        // the old references still in place. An empty list needs no block: references becomes null
        // and the count 0, which button_has_traces reads as no traces.
        references = NewHandle(Size(rows.size() * sizeof(Model_Index)));
        if (!references)
            return false;
        Simulation_Handle model = current_simulation_model();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Model_Index ref{model, rows[i]};
            std::memcpy(*references + i * sizeof(Model_Index), &ref, sizeof ref);
        }
    }
    clear_undo_delete();
    // Looked up again because the allocation and the clearing of the undo record came after the
    // first lookup, and a record pointer should not be relied on across them.
    b = button_record(drawing, object);
    // The button owns its reference block, so the old one is freed here just before the new one
    // takes its place.
    if (b->references)
        DisposeHandle(b->references);
    b->references = references;
    b->reference_count = SInt16(rows.size());
    // Only the two trace flags are cleared and set again; the other bits of value_10 belong to
    // other options and must survive.
    UInt16 options = UInt16(b->value_10) & UInt16(~(kOptionTraceLoops | kOptionKeepLoops));
    if (get_item_control_value(g.dialog, kTrLoops))
        options |= kOptionTraceLoops;
    if (get_item_control_value(g.dialog, kTrKeepLoops))
        options |= kOptionKeepLoops;
    b->value_10 = SInt16(options);
    return true;
}

} // namespace

void update_trace_buttons()
{
    if (!g.dialog)
        return;
    // All three go off first, then the selections turn some back on. An untraced variable chosen
    // on the left enables Add, and Replace too if a traced row is selected; Remove is enabled only
    // when nothing on the left can be added. So one choice on each side gives Add and Replace
    // without Remove.
    for (const SInt16 item : {kTrRemove, kTrReplace, kTrAdd})
        enable_item_control(g.dialog, item, false);
    const bool traced_selection = !selected_list_rows(g.lists.selected).empty();
    if (!chosen_variables().empty()) {
        enable_item_control(g.dialog, kTrAdd, true);
        enable_item_control(g.dialog, kTrReplace, traced_selection);
    } else if (traced_selection) {
        enable_item_control(g.dialog, kTrRemove, true);
    }
}

bool button_has_traces(SInt16 button_object)
{
    const Button_Type *b = current_button(button_object);
    return b && b->references && b->reference_count > 0;
}

void trace_dialog(SInt16 button_object)
{
    Drawing_Handle drawing = current_drawing_model();
    const Button_Type *b = button_record(drawing, button_object);
    if (g.dialog || !b)
        return;
    // The traced variables of the current model, in order.
    std::vector<SInt16> rows;
    Simulation_Handle model = current_simulation_model();
    if (b->references && b->reference_count > 0) {
        // The count is capped by what the block really holds: a recorded count of 5 over a block
        // of three entries reads three.
        const SInt16 count =
            SInt16(std::min<Size>(b->reference_count, GetHandleSize(b->references) / Size(sizeof(Model_Index))));
        for (SInt16 i = 0; i < count; ++i) {
            Model_Index ref{};
            std::memcpy(&ref, *b->references + i * sizeof(Model_Index), sizeof ref);
            // References to another model, to an entity that is gone, or repeated ones are left
            // out. OK writes back just the rows of the list, so these entries then disappear from
            // the button.
            if (ref.container == model && entity_at(ref.index) &&
                std::find(rows.begin(), rows.end(), ref.index) == rows.end())
                rows.push_back(ref.index);
        }
    }
    // Both flags are copied out now, so the record pointer is not needed while the dialog runs;
    // apply looks the button up afresh.
    const bool loops = (UInt16(b->value_10) & kOptionTraceLoops) != 0;
    const bool keep = (UInt16(b->value_10) & kOptionKeepLoops) != 0;

    begin_modal();
    g = Trace_State{};
    DialogPtr d = open_kit_dialog(&g.kit, kTraceDialog, kUserItems, std::size(kUserItems));
    if (!d) {
        end_modal();
        return;
    }
    g.dialog = d;
    HideDItem(d, kTrHidden);
    Define_List_Rules rules;
    rules.choosable = not_traced;
    // If the lists can't be opened the event loop is skipped, and the dialog closes through the
    // normal path with the button unchanged.
    bool open = open_define_lists(&g.lists, d, kTrModelList, kTrTraceList, true, rules);
    if (open) {
        fill_allow_list_from_index(&g.lists);
        set_list_values(g.lists.selected, rows);
    }
    set_loop_trace(loops);
    set_item_control_value(d, kTrKeepLoops, keep ? 1 : 0);
    update_trace_buttons();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    while (open) {
        SInt16 hit = 0;
        ModalDialog(loop_filter_proc, &hit);
        // With no item hit and no more input to expect, the dialog cancels itself; otherwise the
        // loop would never end.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kTrCancel;
        if (hit == kTrOK) {
            // The watch has to exist before apply changes the button, as it is asked afterwards
            // whether anything changed.
            const Form_Watch form;
            apply(drawing, button_object);
            form.mark_if_changed();
            break;
        }
        if (hit == kTrCancel)
            break;
        // ModalDialog reports just the item number, while the list clicks also need the event and
        // its position.
        const EventRecord &event = kept_dialog_event();
        switch (hit) {
        case kTrModelList:
            // When the click handler answers true, the chosen variables go in at once, above the
            // first selected traced row, or at the end if no traced row is selected.
            if (click_allow_list(&g.lists, event, event.where, false) && !chosen_variables().empty()) {
                const std::vector<SInt16> selected = selected_list_rows(g.lists.selected);
                add_variables(selected.empty() ? SInt16(-1) : selected.front());
            }
            break;
        case kTrTraceList:
            if (click_selected_list(&g.lists, event, event.where) && !selected_list_rows(g.lists.selected).empty())
                remove_selected();
            break;
        case kTrRemove:
            remove_selected();
            break;
        case kTrReplace: {
            // The removal must come first, as it yields the place for the new variables: with rows
            // 2 and 4 selected, they go in at row 2.
            const SInt16 at = remove_selected();
            add_variables(at);
            break;
        }
        case kTrAdd:
            add_variables(-1);
            break;
        case kTrConnections:
        case kTrLoops:
            set_loop_trace(hit == kTrLoops);
            break;
        case kTrKeepLoops:
            // ModalDialog doesn't flip a check box by itself, so the value is toggled here.
            set_item_control_value(d, kTrKeepLoops, get_item_control_value(d, kTrKeepLoops) ? 0 : 1);
            break;
        default:
            break;
        }
        // Any handled hit may have changed a selection or a list, so the buttons are worked out
        // again before the next event.
        update_trace_buttons();
    }
    // The lists are closed while their dialog still exists. Resetting the state afterwards lets
    // trace_dialog open again, since it refuses to run while a dialog is set.
    close_define_lists(&g.lists);
    HideWindow(d);
    close_kit_dialog(&g.kit);
    g = Trace_State{};
    end_modal();
}
