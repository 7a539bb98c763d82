// The story dialog: a step list over the composed page, whose rows follow the page's steps one for
// one, and the buttons that edit the page through the composing routines. After every edit the
// rows are built again from the page, so that they can never drift from the steps.
//
// Sections: the state; the rows; the controls; the notes; the pages; the dialog.
#include "story/stories/story_dialog.h"

#include "diagram/drawing/number_text.h"
#include "diagram/frames/sectors.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "engine/compiler/compiler.h"
#include "interface/buttons/button_actions.h"
#include "shell/presentation/button_support.h"
#include "shell/program/release_variants.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/interface/media_records.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "story/media/sounds.h"
#include "story/stories/story_composing.h"
#include "story/stories/story_dialog_filter.h"
#include "story/stories/story_notes.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// --- The state ---

namespace {

// These numbers work in pairs, because text_of takes a list and an item in it. The page, group,
// evaluate, flash and replay texts are items of kDialogTexts, kEditTextText and kChooseText are
// items of kMediaTexts, and kNoteText is an item of kKindsList. The same item number with another
// list would give another string.
constexpr SInt16 kDialogTexts = 2001, kMediaTexts = 1003, kKindsList = 6003;
constexpr SInt16 kLastPageText = 54, kDiscardPageText = 112, kGroupText = 113, kUngroupText = 114;
constexpr SInt16 kEvaluateText = 115, kDoNotEvaluateText = 116, kFlashText = 126, kNoFlashText = 127;
constexpr SInt16 kReplayText = 128, kEditTextText = 45, kChooseText = 46, kNoteText = 1;
constexpr SInt16 kAskAlert = 912;

// What one opening of the dialog needs. The composed story is not kept here but in the story
// telling state, so it can outlive the dialog when the user leaves to pick objects. A null dialog
// field means that no dialog is open.
struct Story_Dialog_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
    Drawing_Handle layer = nullptr; // the model layer: the steps' objects
};
Story_Dialog_State g;

Story_Telling_State &composing() { return story_telling_state(); }
// Asked again at each use, since moving between pages replaces the composed page. It is null while
// no story is being composed, so callers that can run in that state check it first.
Handle page() { return composing().composed_page; }

std::string text_of(SInt16 list, SInt16 item) { return dialog_string(list, item); }

Model_Index step_ref(SInt16 row) { return story_entity_ref(story_entities(page()), row); }

// The entity the step's object stands for; null for notes, marks and objects without one.
Entity_Handle step_entity(SInt16 row)
{
    const Model_Index ref = step_ref(row);
    // Notes and replay marks carry negative indexes and name no object, so they are turned away
    // before the reference is looked up.
    if (ref.index < 0 || !object_ref_valid(ref))
        return nullptr;
    const Model_Index e = object_to_entity_ref(ref);
    return entity_ref_valid(e) ? entity_handle(static_cast<Simulation_Handle>(e.container), e.index) : nullptr;
}

// Makes no checks of its own: call it only for a row whose step_entity is not null, as evaluable
// and update_story_controls do.
SInt16 entity_number(SInt16 row) { return object_to_entity_ref(step_ref(row)).index; }

bool evaluable(SInt16 row)
{
    Entity_Handle e = step_entity(row);
    // The order matters: the entity is tested first, so its number is taken only from a row that
    // has one.
    return e && (*e)->kind != 'S' && (*e)->kind != 'g' && !entity_is_constant_equation(entity_number(row));
}

bool is_note_step(SInt16 row) { return step_ref(row).index == kNoteStep; }

// --- The rows ---

std::vector<bool> selection()
{
    // One flag for each list row, the form in which the composing routines take a selection. It is
    // a copy, so an edit can rearrange the flags along with the steps before the rows are rebuilt.
    std::vector<bool> out(size_t(std::max<SInt16>(list_row_count(g.lists.selected), 0)), false);
    for (const SInt16 row : selected_list_rows(g.lists.selected))
        if (row >= 0 && size_t(row) < out.size())
            out[size_t(row)] = true;
    return out;
}

// The rows again from the page, the given rows selected.
void rebuild_rows(const std::vector<bool> &selected = {})
{
    ListHandle list = g.lists.selected;
    if (!list)
        return;
    // Drawing stays off while the rows go and come back, and the list is redrawn once at the end,
    // so the half-built states never show.
    LDoDraw(false, list);
    while (list_row_count(list) > 0)
        delete_list_row(list, SInt16(list_row_count(list) - 1));
    const SInt16 count = page() ? story_entity_count(page()) : SInt16(0);
    for (SInt16 row = 0; row < count; ++row) {
        const SInt16 object = step_ref(row).index;
        // The value of a row is its step's object index, negative for notes and marks.
        // draw_step_row gets it back as value, and story_dialog_rows hands it out.
        insert_list_row(list, row, object, std::to_string(object));
    }
    // Bounded by both sizes, because the flags may be absent or made for a different number of
    // rows. With the default empty vector nothing ends up selected.
    for (SInt16 row = 0; row < count && size_t(row) < selected.size(); ++row)
        if (selected[size_t(row)])
            select_list_row(list, row, true);
    LDoDraw(true, list);
    redraw_list(list);
}

// Group mark, evaluation mark and a blank.
std::string row_prefix(SInt16 row)
{
    std::string prefix = "   ";
    const SInt16 group = story_entity_group(story_entities(page()), row);
    // Odd and even groups get different marks so that neighbouring groups can be told apart: group
    // 1 shows a backslash, group 2 shows >, group 3 a backslash again. This relies on the groups
    // being numbered in sequence. Group 0 means ungrouped and leaves the blank.
    if (group != 0)
        prefix[0] = group % 2 == 0 ? '>' : '\\';
    // The evaluation mark is + when the entity has kOptionStoryHidden set and * when it does not.
    // Rows that are not evaluable keep the blank.
    if (evaluable(row))
        prefix[1] = ((*step_entity(row))->entity_options & kOptionStoryHidden) ? '+' : '*';
    return prefix;
}

void draw_step_row(SInt16 row, SInt16 value, const std::string &, const Rect &cell)
{
    // The list may ask for a cell that the page no longer has, for instance between an edit and
    // the rebuild, so the row is checked against the page first.
    if (!page() || row >= story_entity_count(page()))
        return;
    std::string prefix = row_prefix(row);
    const Model_Index ref = step_ref(row);
    const bool valid = value >= 0 && object_ref_valid(ref);
    // With colour the group mark is drawn on its own, in the colour of an even or an odd group.
    const char mark = prefix[0];
    const bool coloured = mark != ' ' && colour_drawing_on();
    // The mark becomes a blank instead of being removed, so the prefix keeps its three characters
    // while the mark is drawn separately below.
    if (coloured)
        prefix[0] = ' ';
    if (valid) {
        const bool flash = (story_step(page(), row)->value_14 & kStepFlashAtReplay) != 0;
        draw_story_list_cell(static_cast<Drawing_Handle>(ref.container), value, cell, prefix, flash);
    } else {
        draw_list_cell_text(text_of(value == kReplayMark ? kDialogTexts : kKindsList, value == kReplayMark ? kReplayText : kNoteText),
                            cell, prefix, false);
    }
    if (coloured) {
        Object_Handle o = valid ? drawing_object_handle(static_cast<Drawing_Handle>(ref.container), ref.index) : nullptr;
        RGBColor saved;
        GetForeColor(&saved);
        PmForeColor(mark == '>' ? 2 : 3);
        // The mark has to start where the cell's text starts, and that is further right for an
        // object inside a container. Notes and replay marks have no object and use the plain left
        // edge.
        MoveTo(SInt16(cell.left + (o && (*o)->in_container ? kCellTextIndent : kCellTextLeft)), SInt16(cell.bottom - 5));
        DrawChar(SInt16(UInt8(mark)));
        RGBForeColor(&saved);
    }
}

void draw_step_list(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kSdTitle, g.lists.selected, true); }

// The selection as one run [first, last]; false when it is none or not one run.
bool selected_run(SInt16 *first, SInt16 *last)
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    if (rows.empty())
        return false;
    *first = rows.front();
    *last = rows.back();
    // A run without gaps has as many rows as its ends span: rows 3, 4, 5 give 5 - 3 + 1 = 3 and
    // pass, while rows 3 and 5 span 3 but are only 2 rows and fail. The rows must come in
    // ascending order. Both ends are set even when the answer is false, and update_story_controls
    // uses that.
    return SInt16(*last - *first + 1) == SInt16(rows.size());
}

SInt16 first_selected_row()
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    return rows.empty() ? SInt16(-1) : rows.front();
}

// The single selected row, or -1.
SInt16 single_selected_row()
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    return rows.size() == 1 ? rows.front() : SInt16(-1);
}

// --- The controls ---

bool flash_eligible(SInt16 row)
{
    const Model_Index ref = step_ref(row);
    if (ref.index < 0 || !object_ref_valid(ref))
        return false;
    Object_Handle o = drawing_object_handle(static_cast<Drawing_Handle>(ref.container), ref.index);
    const UInt8 kind = o ? (*o)->kind : 0;
    // The test for a nonzero kind is needed because strchr also finds the terminating zero of the
    // string, so kind 0 would otherwise count as eligible.
    return kind && std::strchr("AlqszbfkmoruxyEchaidS", kind) != nullptr;
}

SInt16 checked_note_radio()
{
    // Walks the item numbers from text to movie, so the four radio items must stay consecutive in
    // the dialog. The answer is 0 when none is checked.
    for (SInt16 item = kSdTextNote; item <= kSdMovieNote; ++item)
        if (get_item_control_value(g.dialog, item))
            return item;
    return 0;
}

void label_edit_item()
{
    set_item_title(g.dialog, kSdEditNote,
                   text_of(kMediaTexts, checked_note_radio() == kSdTextNote ? kEditTextText : kChooseText));
}

Handle single_note()
{
    // With several rows selected there is no single note to show or edit, so the answer is null
    // just as for an empty selection.
    const SInt16 row = single_selected_row();
    return row >= 0 ? story_entity_annotation(story_entities(page()), row) : nullptr;
}

// The note's text or its file's name, between double quotes, fitted to the preview.
void draw_preview(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    Rect erase = r;
    EraseRect(&erase);
    // This can be called while the dialog is still being opened, before g.dialog is set. The
    // selection is not asked for until then and the preview stays blank.
    Handle note = g.dialog ? single_note() : nullptr;
    if (!note || !*note)
        return;
    const Annotation_Info *a = reinterpret_cast<const Annotation_Info *>(*note);
    const SInt16 radio = checked_note_radio();
    std::string text;
    // Kind 0 is treated as text. The note shows only while the checked radio agrees with it: text
    // needs the text radio, a media name needs any of the others. Choosing another kind therefore
    // blanks the preview before the note itself has changed.
    if (a->kind == kAnnotationText || a->kind == 0) {
        if (radio != kSdTextNote || !a->text || !*a->text)
            return;
        // The stored length is held between 0 and the real size of the handle, so a wrong length
        // cannot read past the text.
        text.assign(*a->text, size_t(std::clamp<Size>(a->text_length, 0, GetHandleSize(a->text))));
    } else {
        if (radio == kSdTextNote || !a->media || !*a->media)
            return;
        const Media_Tab *tab = reinterpret_cast<const Media_Tab *>(*a->media);
        // The name is a length-prefixed string: byte 0 holds the count and the characters start at
        // byte 1. Only the part after the last slash is kept, so "media/bell" previews as "bell".
        text.assign(reinterpret_cast<const char *>(tab->location.name + 1), tab->location.name[0]);
        const size_t slash = text.find_last_of('/');
        if (slash != std::string::npos)
            text.erase(0, slash + 1);
    }
    // The width left for the text is the item's width less two quote characters and 4 pixels of
    // margin. The quotes are added after fitting, so a shortened text still has both.
    fit_string_to_width(&text, SInt16(r.right - r.left - 2 * CharWidth('"') - 4));
    text = "\"" + text + "\"";
    MoveTo(SInt16(r.left + 2), SInt16(r.bottom - 4));
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_page_icons(DialogPtr d, SInt16 item)
{
    List_Handle story = composing().composed;
    const SInt32 index = story ? list_cursor_index(story) : 0, count = story ? list_cursor_count(story) : 1;
    const bool next = item == kSdNextPage;
    // Next is dimmed only on a last page without steps, since on a last page with steps it makes a
    // new page. Previous is dimmed on the first page. step_page applies the same conditions, and
    // the two must stay in agreement.
    const bool dimmed = next ? (index + 1 >= count && (!page() || story_entity_count(page()) == 0)) : index == 0;
    draw_page_icon(d, item, next, dimmed);
}

const Kit_User_Item kUserItems[] = {
    {kSdOutline, draw_default_button_outline}, {kSdSteps, draw_step_list}, {kSdPreview, draw_preview},
    {kSdNextPage, draw_page_icons}, {kSdPreviousPage, draw_page_icons}};

void write_page_numbers()
{
    List_Handle story = composing().composed;
    const SInt32 index = story ? list_cursor_index(story) : 0, count = story ? list_cursor_count(story) : 1;
    char text[32];
    // The cursor counts from 0 and the user from 1. On the second of three pages index is 1, so
    // the next, current and previous numbers read 3, 2 and 1. On the last page a text stands in
    // place of the next number, and on the first page the previous number is empty.
    std::snprintf(text, sizeof text, "%ld", long(index + 2));
    set_item_text(g.dialog, kSdNextNumber, index + 1 < count ? std::string(text) : text_of(kDialogTexts, kLastPageText));
    std::snprintf(text, sizeof text, "%ld", long(index + 1));
    set_item_text(g.dialog, kSdPageNumber, text);
    std::snprintf(text, sizeof text, "%ld", long(index));
    set_item_text(g.dialog, kSdPreviousNumber, index > 0 ? std::string(text) : std::string());
    enable_item_control(g.dialog, kSdDeletePage, count >= 2);
    invalidate_item(g.dialog, kSdNextPage);
    invalidate_item(g.dialog, kSdPreviousPage);
}

} // namespace

// Sets the controls from the selection and the composed page alone: everything is switched off
// first, then each control whose condition holds is switched on. It also checks the radio matching
// the stored note, which discards a kind the user has chosen but not yet edited. It does nothing
// while the dialog is closed.
void update_story_controls()
{
    DialogPtr d = g.dialog;
    if (!d)
        return;
    for (const SInt16 item : {kSdEvaluate, kSdRemove, kSdUp, kSdDown, kSdGroup, kSdEditNote, kSdFlash})
        enable_item_control(d, item, false);
    for (SInt16 item = kSdTextNote; item <= kSdMovieNote; ++item) {
        set_item_control_value(d, item, 0);
        enable_item_control(d, item, false);
    }
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    enable_item_control(d, kSdReplay, !rows.empty());
    SInt16 first = -1, last = -1;
    bool grouped = false;
    if (!rows.empty() && page()) {
        const SInt16 count = story_entity_count(page());
        if (selected_run(&first, &last) && last > first && group_toggle_allowed(page(), first, last))
            enable_item_control(d, kSdGroup, true);
        grouped = story_entity_group(story_entities(page()), rows.front()) != 0;
        // A replay mark in row 1 may not move up, as it would become the first step. The count is
        // tested first so that row 1 is read only when it exists.
        const bool mark_below_top = count > 1 && step_ref(1).index == kReplayMark;
        enable_item_control(d, kSdUp, rows.front() != 0 && !(rows.front() == 1 && mark_below_top));
        enable_item_control(d, kSdDown, rows.back() != count - 1);
        if (rows.size() == 1) {
            Entity_Handle e = step_entity(rows.front());
            if (e && !std::strchr("ASglqzrE", (*e)->kind) && !entity_is_constant_equation(entity_number(rows.front())))
                enable_item_control(d, kSdEvaluate, true);
        }
        enable_item_control(d, kSdRemove, true);
        // The first eligible row decides the button's title, the same step that decides the
        // direction in toggle_replay_flash.
        for (const SInt16 row : rows)
            if (flash_eligible(row)) {
                enable_item_control(d, kSdFlash, true);
                const bool on = (story_step(page(), row)->value_14 & kStepFlashAtReplay) != 0;
                set_item_title(d, kSdFlash, text_of(kDialogTexts, on ? kFlashText : kNoFlashText));
                break;
            }
        if (rows.size() == 1 && is_note_step(rows.front())) {
            const bool movies = movie_layer_present();
            for (SInt16 item = kSdTextNote; item <= kSdSoundNote; ++item)
                enable_item_control(d, item, true);
            enable_item_control(d, kSdMovieNote, movies);
            Handle note = story_entity_annotation(story_entities(page()), rows.front());
            SInt16 kind = note && *note ? reinterpret_cast<const Annotation_Info *>(*note)->kind : SInt16(kAnnotationText);
            // A kind outside the known range, including 0, is shown as text, as is a note step
            // without a note.
            if (kind < kAnnotationText || kind > kAnnotationMovie)
                kind = kAnnotationText;
            const SInt16 radio = kind == kAnnotationText    ? kSdTextNote
                                 : kind == kAnnotationSound ? kSdSoundNote
                                 : kind == kAnnotationPicture ? kSdPictureNote
                                                              : kSdMovieNote;
            set_item_control_value(d, radio, 1);
            // A movie note found without the movie layer keeps its radio checked, but its edit
            // button stays off.
            enable_item_control(d, kSdEditNote, radio != kSdMovieNote || movies);
            label_edit_item();
        }
    }
    // The title follows the group of the first selected step, as toggle_step_group does. It may
    // read as ungrouping even when the button is off, because selected_run sets first for a broken
    // selection too.
    set_item_title(d, kSdGroup, text_of(kDialogTexts, grouped && first >= 0 ? kUngroupText : kGroupText));
    const SInt16 single = single_selected_row();
    Entity_Handle e = single >= 0 ? step_entity(single) : nullptr;
    const bool hidden = e && ((*e)->entity_options & kOptionStoryHidden);
    set_item_title(d, kSdEvaluate, text_of(kDialogTexts, hidden ? kDoNotEvaluateText : kEvaluateText));
    invalidate_item(d, kSdPreview);
}

bool story_dialog_open() { return g.dialog != nullptr; }

std::vector<SInt16> story_dialog_rows()
{
    // These are the rows' object indexes, negative for notes and marks, and not row numbers. They
    // cannot be passed to select_story_rows, which expects row numbers.
    std::vector<SInt16> out;
    for (SInt16 row = 0; row < list_row_count(g.lists.selected); ++row)
        out.push_back(list_row_value(g.lists.selected, row));
    return out;
}

void select_story_rows(const std::vector<SInt16> &rows)
{
    // The old selection is cleared first, so the given rows replace it. The controls are then
    // updated here because this selection does not come through the dialog's loop.
    deselect_list(g.lists.selected);
    for (const SInt16 row : rows)
        select_list_row(g.lists.selected, row, true);
    update_story_controls();
}

// --- The notes ---

namespace {

// Flips the option on the entity in the model, not on the step, so the change takes effect at once
// and apart from the composed page. The whole list is redrawn because other steps may stand for
// the same entity.
void toggle_evaluation()
{
    const SInt16 row = single_selected_row();
    if (Entity_Handle e = row >= 0 ? step_entity(row) : nullptr) {
        (*e)->entity_options = SInt16((*e)->entity_options ^ kOptionStoryHidden);
        redraw_list(g.lists.selected);
    }
}

void remove_selected_steps()
{
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    // Removal runs from the last row to the first so that the remaining row numbers stay true:
    // with rows 2 and 5, taking 2 first would shift the step in row 5 to row 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        remove_story_step(page(), *it, true);
    renumber_story_groups(page());
    rebuild_rows();
}

void choose_note_kind(SInt16 radio)
{
    // Only the radios change here. The note keeps its stored kind until edit_note passes the
    // checked one on, so a click on the radio already checked has nothing to do.
    if (get_item_control_value(g.dialog, radio))
        return;
    for (SInt16 item = kSdTextNote; item <= kSdMovieNote; ++item)
        set_item_control_value(g.dialog, item, item == radio ? 1 : 0);
    label_edit_item();
    enable_item_control(g.dialog, kSdEditNote, true);
    invalidate_item(g.dialog, kSdPreview);
}

void edit_note()
{
    const SInt16 row = single_selected_row();
    if (row < 0 || !is_note_step(row))
        return;
    SInt16 kind = kAnnotationText;
    switch (checked_note_radio()) {
    case kSdPictureNote: kind = kAnnotationPicture; break;
    case kSdSoundNote: kind = kAnnotationSound; break;
    case kSdMovieNote: kind = kAnnotationMovie; break;
    default: break;
    }
    // The kind comes from the radio and not from the stored note, which is how a note changes from
    // one kind to another. Rebuilding afterwards leaves no row selected.
    edit_step_note(page(), row, kind);
    rebuild_rows();
}

// --- The pages ---

void page_changed()
{
    // composed_page is a separate copy of the list's current page. It must be fetched again after
    // the cursor moves or a page is deleted, before the rows are built from it.
    composing().composed_page = static_cast<Handle>(list_cursor_current(composing().composed));
    rebuild_rows();
    write_page_numbers();
}

void step_page(bool next, Point where)
{
    List_Handle story = composing().composed;
    if (!story)
        return;
    const SInt32 index = list_cursor_index(story), count = list_cursor_count(story);
    // Refused before the icon is tracked, so a dimmed icon does not react to the mouse. The page
    // moves only if the tracking also succeeds.
    if (next ? (index + 1 >= count && story_entity_count(page()) == 0) : index == 0)
        return;
    if (!track_page_icon(g.dialog, next ? kSdNextPage : kSdPreviousPage, next, where))
        return;
    if (next ? next_story_page(story) : previous_story_page(story))
        page_changed();
}

// A story to edit: the composed one, or a new one of one empty page made the composed one.
bool ensure_story(Model_Index button)
{
    // A story already being composed is left as it is. If no new one can be made the page stays
    // null, and the answer tells the caller not to insert into it.
    if (!composing().composed)
        if (List_Handle story = new_story())
            begin_composing_story(story, button);
    return page() != nullptr;
}

// The composed story stops being composed without being disposed: the button owns it.
void release_composed()
{
    Story_Telling_State &s = composing();
    if (story_active())
        enable_main_menus();
    // Both pointers are cleared before end_story, so that it no longer finds the story the button
    // now owns. The Cancel path calls end_story with them still set.
    s.composed = nullptr;
    s.composed_page = nullptr;
    end_story();
}

// The button's story copied, page for page, the same page current; null when a copy fails. The
// story is read whether or not the story action is on yet (the action dialog turns it on).
List_Handle copy_button_story(const Button_Type *b)
{
    Button_Type probe = *b;
    // The story flag is set on a local copy of the record, so button_story sees the action as on
    // while the real button stays unchanged.
    probe.value_0 = SInt16(probe.value_0 | kActStory);
    List_Handle source = button_story(&probe);
    if (!source)
        return nullptr;
    List_Handle copy = duplicate_story(source);
    // The page counts are compared because a copy that ran out part way would otherwise pass as
    // the whole story and replace the original on OK.
    if (copy && list_cursor_count(copy) == list_cursor_count(source)) {
        list_cursor_go_to(copy, list_cursor_index(source));
        return copy;
    }
    dispose_story_list(copy);
    return nullptr;
}

} // namespace

// --- The dialog ---

bool story_dialog(SInt16 button_object)
{
    if (release_variants().story_dialog) // the configuration composes stories its own way
        return release_variants().story_dialog(button_object);
    Drawing_Handle drawing = current_drawing_model();
    const Button_Type *b = button_record(drawing, button_object);
    if (!b)
        return true;
    if (g.dialog)
        return true;
    const Model_Index button = make_ref(drawing, button_object);
    bool began = false; // the composing begins here (not a return from picking)
    // Coming back from picking, the composed story is used as it stands and its page's groups are
    // renumbered. Copying from the button again here would lose the steps added meanwhile.
    if (composing().composed) {
        renumber_active_page();
    } else if (List_Handle copy = copy_button_story(b)) {
        begin_composing_story(copy, button);
        began = true;
    }
    begin_modal();
    g = Story_Dialog_State{};
    g.layer = model_layer_drawing(current_parts().model);
    DialogPtr d = open_kit_dialog(&g.kit, kStoryDialog, kUserItems, std::size(kUserItems));
    if (!d) {
        // Only a composition begun in this call is ended. One carried over from picking survives a
        // dialog that could not open.
        if (began)
            end_story();
        end_modal();
        return true;
    }
    g.dialog = d;
    Define_List_Rules rules;
    rules.draw_selected_cell = draw_step_row;
    bool open = open_define_lists(&g.lists, d, 0, kSdSteps, true, rules);
    if (open) {
        rebuild_rows();
        write_page_numbers();
        update_story_controls();
    }
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    bool answer = true;
    while (open) {
        SInt16 hit = 0;
        ModalDialog(loop_filter_proc, &hit);
        // Without this the loop would go on waiting for input that cannot come, so it is handled
        // as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kSdCancel;
        if (hit == kSdOK) {
            // Without a composed story (the button's could not be copied) the button keeps its own.
            Button_Type *owner = button_record(drawing, button_object);
            if (owner && composing().composed) {
                // The watch is made before the hand-over and asked after the release, so that it
                // spans the whole change to the button.
                const Form_Watch form;
                hand_story_to_button(owner, composing().composed);
                release_composed();
                form.mark_if_changed();
            } else {
                end_story();
            }
            break;
        }
        if (hit == kSdCancel) {
            // The question is asked only when the current page has steps. A refusal returns to the
            // loop with the composition untouched.
            if (page() && story_entity_count(page()) > 0 &&
                !show_message_alert(kAskAlert, text_of(kDialogTexts, kDiscardPageText).c_str()))
                continue;
            end_story();
            break;
        }
        if (hit == kSdPick) {
            // A story must exist before the dialog closes, so that picked objects have a page to
            // go to. end_story is not called on this path.
            ensure_story(button);
            answer = false;
            break;
        }
        const EventRecord &event = kept_dialog_event();
        // Taken before the edit, since rebuilding the rows clears the list's own selection.
        std::vector<bool> selected = selection();
        switch (hit) {
        case kSdSteps:
            if (click_selected_list(&g.lists, event, event.where) && single_selected_row() >= 0 &&
                is_note_step(single_selected_row()))
                edit_note();
            break;
        case kSdNote:
        case kSdReplay: {
            if (!ensure_story(button))
                break;
            // The new step goes after the first selected row, not the last: with rows 2 to 4
            // selected it lands after row 2. With nothing selected the -1 puts it at the end. If
            // the insertion fails, the rebuilt list has no selection.
            const SInt16 at = first_selected_row();
            const SInt16 row = hit == kSdNote ? insert_note_step(page(), g.layer, at) : insert_replay_mark(page(), g.layer, at);
            std::vector<bool> only(size_t(story_entity_count(page())), false);
            if (row >= 0)
                only[size_t(row)] = true;
            rebuild_rows(only);
            break;
        }
        case kSdEvaluate:
            toggle_evaluation();
            break;
        case kSdRemove:
            remove_selected_steps();
            break;
        case kSdUp:
        case kSdDown:
            // The selection is widened first so that a group moves as a whole. move_selected_steps
            // then shifts the flags with the steps, and the rebuild selects the same steps in
            // their new rows.
            extend_selection_to_groups(page(), selected);
            move_selected_steps(page(), selected, hit == kSdUp);
            rebuild_rows(selected);
            break;
        case kSdGroup: {
            SInt16 first = -1, last = -1;
            if (selected_run(&first, &last) && toggle_step_group(page(), first, last))
                rebuild_rows();
            break;
        }
        case kSdTextNote:
        case kSdPictureNote:
        case kSdSoundNote:
        case kSdMovieNote:
            choose_note_kind(hit);
            continue; // the radios stay as the user set them
        case kSdEditNote:
            edit_note();
            break;
        case kSdNextPage:
        case kSdPreviousPage:
            step_page(hit == kSdNextPage, event.where);
            break;
        case kSdDeletePage:
            if (composing().composed && delete_story_page(composing().composed))
                page_changed();
            break;
        case kSdFlash:
            toggle_replay_flash(page(), selected);
            redraw_list(g.lists.selected);
            break;
        default:
            break;
        }
        // Reached after each handled click except on the note radios, whose case skips it because
        // this update would set them back to the stored kind.
        update_story_controls();
    }
    if (!open && began)
        end_story(); // no list could be made: as Cancel
    close_define_lists(&g.lists);
    HideWindow(d);
    close_kit_dialog(&g.kit);
    // Clearing the state makes story_dialog_open answer false and lets the dialog be opened again.
    g = Story_Dialog_State{};
    end_modal();
    return answer;
}
