// The flat story dialog over the pair of variable lists. The working story has one page whose
// steps name the variables' objects in the model layer; the step list's rows hold the steps'
// variables one for one.
#include "release6/flat_story_dialog.h"

#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_actions.h"
#include "release6/flat_stories.h"
#include "shell/presentation/button_support.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/interface/interface_records.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "story/stories/story_composing.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_dialog_filter.h"
#include "story/stories/story_notes.h"
#include "story/stories/story_records.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>

namespace {

constexpr SInt16 kDialogTexts = 2001, kMediaTexts = 1003;
constexpr SInt16 kEditTextText = 45, kChooseText = 46, kDiscardPageText = 112;
constexpr SInt16 kAskAlert = 912;
constexpr SInt16 kFlatNoteTextSize = 12; // notes this dialog makes

// The state of the one open dialog. The story belongs to the dialog until OK hands it to the
// button; on the other ways out it is disposed here.
struct Flat_Dialog_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
    List_Handle story = nullptr; // one page: the steps being composed
};
// The drawing and list callbacks get no state argument, so they find it here. A dialog that is not
// null also serves as the mark that the dialog is open.
Flat_Dialog_State g;

// The only page of the working story, or null while there is no story.
Handle page() { return g.story ? static_cast<Handle>(list_cursor_nth(g.story, 0)) : nullptr; }

// Goes from the step to its object and from there to the object's entity. Answers -1 when either
// reference is not valid.
SInt16 step_entity(SInt16 row)
{
    const Model_Index object = story_entity_ref(story_entities(page()), row);
    const Model_Index entity = object_ref_valid(object) ? object_to_entity_ref(object) : ref_none();
    return entity_ref_valid(entity) ? entity.index : SInt16(-1);
}

// Serves both as the lists' rule for what can be chosen and as the filter of chosen_variables, so
// a variable that already has a step is passed over when steps are added.
bool not_in_story(SInt16 entity)
{
    for (SInt16 i = 0; i < story_entity_count(page()); ++i)
        if (step_entity(i) == entity)
            return false;
    return true;
}

void draw_variables(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kFsVariablesTitle, g.lists.allow, true); }
void draw_steps(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kFsStepsTitle, g.lists.selected, true); }

const Kit_User_Item kUserItems[] = {
    {kFsVariables, draw_variables}, {kFsSteps, draw_steps}, {kFsOutline, draw_default_button_outline}};

// A step without a valid entity still gives an entry, -1, so that entry n stays step n. Three
// steps of which the second has none give, for example, 5, -1, 9.
std::vector<SInt16> step_variables()
{
    std::vector<SInt16> out;
    for (SInt16 i = 0; i < story_entity_count(page()); ++i)
        out.push_back(step_entity(i));
    return out;
}

// Refills the step list from the story rather than patching it, so rows and steps agree again
// whatever was appended.
void rebuild_rows() { set_list_values(g.lists.selected, step_variables()); }

// The chosen variables the story does not hold yet, in list order.
std::vector<SInt16> chosen_variables() { return selected_list_values(g.lists.allow, not_in_story); }

// The row is also the step's index in the page, which is how the callers use it. -1 stands for no
// selection.
SInt16 selected_step()
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    return rows.empty() ? SInt16(-1) : rows.front();
}

// The pointer leads into a relocatable block: use it at once and fetch it again after a call that
// may move or replace the note.
Annotation_Info *step_note(SInt16 row)
{
    Handle note = story_entity_annotation(story_entities(page()), row);
    return note && *note ? reinterpret_cast<Annotation_Info *>(*note) : nullptr;
}

constexpr SInt16 kNoteRadios[] = {kFsNoNote, kFsTextNote, kFsSoundNote, kFsPictureNote, kFsMovieNote};

// Turns on the given radio and the others off. An item number outside the group, such as 0, turns
// them all off.
void switch_note_radio(SInt16 radio)
{
    for (const SInt16 item : kNoteRadios)
        set_item_control_value(g.dialog, item, item == radio ? 1 : 0);
}

// Item 16 says what it does for the radio that is on.
void story_set_toggle_label()
{
    const bool text = get_item_control_value(g.dialog, kFsTextNote) != 0;
    set_item_title(g.dialog, kFsEditNote, dialog_string(kMediaTexts, text ? kEditTextText : kChooseText));
}

// Derives the state of the buttons and radios from the two selections and the story, so it has to
// run after a change to any of them. Replace needs both a selected step and a variable the story
// lacks; the note controls need a selected step.
void update_controls()
{
    DialogPtr d = g.dialog;
    if (!d)
        return;
    const bool chosen = !chosen_variables().empty();
    const SInt16 row = selected_step();
    enable_item_control(d, kFsAdd, chosen);
    enable_item_control(d, kFsRemove, row >= 0);
    enable_item_control(d, kFsReplace, row >= 0 && chosen);
    for (const SInt16 item : kNoteRadios)
        enable_item_control(d, item, row >= 0);
    // Off by default, and turned on below only when the selected step already has a note of a
    // known kind.
    enable_item_control(d, kFsEditNote, false);
    SInt16 radio = kFsNoNote;
    if (row >= 0) {
        if (const Annotation_Info *a = step_note(row))
            radio = a->kind == kAnnotationText    ? kFsTextNote
                    : a->kind == kAnnotationSound ? kFsSoundNote
                    : a->kind == kAnnotationPicture ? kFsPictureNote
                    : a->kind == kAnnotationMovie   ? kFsMovieNote
                                                    : kFsNoNote;
        enable_item_control(d, kFsEditNote, radio != kFsNoNote);
    }
    // The radios are set before the label, because the label is read from the text radio.
    switch_note_radio(row >= 0 ? radio : SInt16(0));
    story_set_toggle_label();
}

// Both lists are drawn, since a change to the steps also changes which variables can be chosen.
void redraw_both()
{
    redraw_list(g.lists.allow);
    redraw_list(g.lists.selected);
}

// Appends the chosen variables: each step names the variable's object in the model layer.
void add_variables()
{
    Simulation_Handle model = current_simulation_model();
    // The chosen variables are gathered once, before the first append, so the steps added here do
    // not alter the list being walked.
    for (const SInt16 e : chosen_variables()) {
        const Model_Index object = entity_to_object_ref(make_ref(model, e));
        // Only a variable that got its step loses its selection. If 4 and 7 are chosen and 7 has
        // no valid object, 4 is added and deselected while 7 stays selected.
        if (object_ref_valid(object) && append_story_step(page(), object, nullptr, 0))
            select_list_row(g.lists.allow, list_row_of(g.lists.allow, e), false);
    }
    rebuild_rows();
    redraw_both();
}

// The note radio chosen: no note disposes the step's note at once; the others say what item 16
// will make.
void choose_note_radio(SInt16 radio)
{
    const SInt16 row = selected_step();
    if (row < 0)
        return;
    // This changes the working copy only; the button's own note is untouched until OK.
    if (radio == kFsNoNote)
        dispose_step_annotation(story_entities(page()), row);
    switch_note_radio(radio);
    enable_item_control(g.dialog, kFsEditNote, radio != kFsNoNote);
    story_set_toggle_label();
}

// Item 16, by the radio that is on (movie, picture, sound, text in that order): a movie, picture
// or sound note from a chosen file, or a text typed in the text dialog. A note from a file takes
// this dialog's text size; a text keeps the size chosen in the text dialog.
void edit_note()
{
    const SInt16 row = selected_step();
    if (row < 0)
        return;
    SInt16 kind = -1;
    if (get_item_control_value(g.dialog, kFsMovieNote))
        kind = kAnnotationMovie;
    else if (get_item_control_value(g.dialog, kFsPictureNote))
        kind = kAnnotationPicture;
    else if (get_item_control_value(g.dialog, kFsSoundNote))
        kind = kAnnotationSound;
    else if (get_item_control_value(g.dialog, kFsTextNote))
        kind = kAnnotationText;
    // The kind is still -1 when none of the four radios is on. When edit_step_note answers false,
    // the text size below is left alone too.
    if (kind < 0 || !edit_step_note(page(), row, kind))
        return;
    if (kind != kAnnotationText)
        if (Annotation_Info *a = step_note(row))
            a->value_16 = kFlatNoteTextSize;
}

// The working story: the button's first page's steps that name a variable, with copies of their
// notes.
List_Handle copy_flat_story(const Button_Type *b)
{
    List_Handle story = new_story();
    if (!story)
        return nullptr;
    Handle to = static_cast<Handle>(list_cursor_nth(story, 0));
    // The story action is set on a local copy, so that button_story is asked as for a story button
    // while the button's own record stays as it was.
    Button_Type probe = *b;
    probe.value_0 = SInt16(probe.value_0 | kActStory);
    List_Handle source = button_story(&probe);
    Handle from = source && list_cursor_count(source) > 0 ? static_cast<Handle>(list_cursor_nth(source, 0)) : nullptr;
    for (SInt16 i = 0; i < story_entity_count(from); ++i) {
        const Model_Index object = story_entity_ref(story_entities(from), i);
        const Model_Index entity = object_ref_valid(object) ? object_to_entity_ref(object) : ref_none();
        // Steps without a variable are left out here, which lets the step list show one variable
        // per row.
        if (!entity_ref_valid(entity))
            continue;
        Handle note = story_entity_annotation(story_entities(from), i);
        // The working story gets its own copy of the note, so edits and disposal in the dialog
        // cannot reach the button's note.
        duplicate_annotation(&note);
        // When the append fails no step has taken the copied note, so it is disposed here.
        if (!append_story_step(to, object, note, 0) && note)
            dispose_annotation(note);
    }
    return story;
}

} // namespace

// Takes the selected step out of both the list and the story. The row is read first, because the
// selection goes with the deleted row. Answers the removed index, or -1 when nothing is selected.
SInt16 remove_story_selected_entry()
{
    const SInt16 row = selected_step();
    if (row < 0 || !page())
        return -1;
    delete_list_row(g.lists.selected, row);
    auto *list = reinterpret_cast<Story_List *>(*page());
    Handle steps = list->steps;
    // The count is worked on in a local variable because shrinking the steps handle may move
    // memory. The page is dereferenced again afterwards to store it.
    SInt16 count = list->step_count;
    const SInt16 removed = remove_flat_story_step(steps, &count, row);
    reinterpret_cast<Story_List *>(*page())->step_count = count;
    // Drawn once the step is gone, so that its variable shows as one to choose again.
    redraw_both();
    return removed;
}

bool flat_story_dialog_open() { return g.dialog != nullptr; }

// Answers an empty rectangle when the dialog is closed, the variable has no row or LRect gives no
// rectangle for it.
Rect flat_story_variable_rect(SInt16 entity)
{
    Rect r{};
    const SInt16 row = g.dialog ? list_row_of(g.lists.allow, entity) : SInt16(-1);
    if (row < 0 || !LRect(&r, Cell{row, 0}, g.lists.allow))
        return Rect{};
    return r;
}

std::vector<SInt16> flat_story_dialog_steps() { return g.dialog ? step_variables() : std::vector<SInt16>{}; }

// Replaces the selection instead of adding to it. The controls are brought up to date here because
// no dialog hit follows a selection made by code.
void select_flat_story_variables(const std::vector<SInt16> &entities)
{
    deselect_list(g.lists.allow);
    for (const SInt16 e : entities)
        select_list_row(g.lists.allow, list_row_of(g.lists.allow, e), true);
    update_controls();
}

// A negative row leaves no step selected, which turns off the controls that need one.
void select_flat_story_step(SInt16 row)
{
    deselect_list(g.lists.selected);
    if (row >= 0)
        select_list_row(g.lists.selected, row, true);
    update_controls();
}

// Runs the dialog on a copy of the button's story and answers true on every path, whether the user
// accepts, cancels or the dialog cannot open. A second call while it is open does nothing, since
// there is only one state.
bool flat_story_dialog(SInt16 button_object)
{
    Drawing_Handle drawing = current_drawing_model();
    const Button_Type *b = button_record(drawing, button_object);
    if (!b || g.dialog)
        return true;
    // Copied before the modal state begins, so a failure here leaves nothing to undo.
    List_Handle story = copy_flat_story(b);
    if (!story)
        return true;
    begin_modal();
    g = Flat_Dialog_State{};
    g.story = story;
    DialogPtr d = open_kit_dialog(&g.kit, kFlatStoryDialog, kUserItems, std::size(kUserItems));
    if (!d) {
        dispose_story_list(story);
        g = Flat_Dialog_State{};
        end_modal();
        return true;
    }
    g.dialog = d;
    Define_List_Rules rules;
    rules.choosable = not_in_story;
    // When the lists cannot be opened the loop is skipped, and the closing steps at the end still
    // run.
    bool open = open_define_lists(&g.lists, d, kFsVariables, kFsSteps, true, rules);
    if (open) {
        (*g.lists.selected)->selFlags = kOneCellSelection; // one step at a time
        fill_allow_list_from_index(&g.lists);
        rebuild_rows();
        update_controls();
    }
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    while (open) {
        SInt16 hit = 0;
        // A pass without a hit counts as Cancel once no more input can come, so that the loop does
        // not go on waiting for it.
        ModalDialog(loop_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kFsCancel;
        if (hit == kFsOK) {
            // The button's record is looked up again rather than kept from the start. If it is
            // gone, the story stays with the dialog and is disposed at the end.
            if (Button_Type *owner = button_record(drawing, button_object)) {
                const Form_Watch form;
                hand_story_to_button(owner, g.story); // the button keeps no story when no step is left
                // The button has the story now; clearing the pointer keeps the closing steps from
                // disposing it.
                g.story = nullptr;
                form.mark_if_changed();
            }
            break;
        }
        if (hit == kFsCancel) {
            // The question is asked whenever the working story holds steps. A refusal goes back to
            // the loop with everything as it was.
            if (story_entity_count(page()) > 0 &&
                !show_message_alert(kAskAlert, dialog_string(kDialogTexts, kDiscardPageText).c_str()))
                continue;
            break;
        }
        const EventRecord &event = kept_dialog_event();
        switch (hit) {
        case kFsVariables:
            if (click_allow_list(&g.lists, event, event.where, false) && !chosen_variables().empty())
                add_variables();
            break;
        case kFsSteps:
            click_selected_list(&g.lists, event, event.where);
            break;
        case kFsAdd:
            add_variables();
            break;
        case kFsRemove:
            remove_story_selected_entry();
            break;
        case kFsReplace:
            // The removal comes first, so the removed step's variable counts as free when the
            // chosen ones are gathered. Without a removed step nothing is added.
            if (remove_story_selected_entry() >= 0)
                add_variables();
            break;
        case kFsNoNote:
        case kFsTextNote:
        case kFsSoundNote:
        case kFsPictureNote:
        case kFsMovieNote:
            choose_note_radio(hit);
            // Updating the controls would set the radio from the note the step holds now: choosing
            // Sound for a step without a note would jump straight back to no note.
            continue; // the radio stays as chosen
        case kFsEditNote:
            edit_note();
            break;
        default:
            break;
        }
        update_controls();
    }
    // The lists are closed while their dialog still exists.
    close_define_lists(&g.lists);
    HideWindow(d);
    close_kit_dialog(&g.kit);
    if (g.story)
        dispose_story_list(g.story);
    // Clearing the state also marks the dialog as closed, so it can be opened again.
    g = Flat_Dialog_State{};
    end_modal();
    return true;
}
