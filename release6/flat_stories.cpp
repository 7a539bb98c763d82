#include "release6/flat_stories.h"

#include "store/document/diagram_streams.h"
#include "store/document/record_bytes.h"
#include "store/interface/interface_records.h"
#include "dialogs/kit/item_access.h"
#include "shell/presentation/button_support.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace record_bytes;

namespace {

// The stored image of a flat step: its variable (8 bytes) and its note (4).
constexpr Size kFlatStepImageSize = 12;
constexpr SInt16 kDialogTexts = 2001, kLeftOutText = 150;

Handle first_page(const Button_Type *button)
{
    List_Handle story = button_story(button);
    return story && list_cursor_count(story) > 0 ? static_cast<Handle>(list_cursor_nth(story, 0)) : nullptr;
}

// The variable a step names in the flat form; none for a step that names no variable's object.
Model_Index step_variable(const Story_Entity &step)
{
    if (!object_ref_valid(step.place))
        return ref_none();
    const Model_Index entity = object_to_entity_ref(step.place);
    return entity_ref_valid(entity) ? entity : ref_none();
}

SInt16 flat_count(Handle page)
{
    SInt16 n = 0;
    for (SInt16 i = 0; i < story_entity_count(page); ++i)
        if (step_variable(*story_step(page, i)).index != kNoIndex)
            ++n;
    return n;
}

const Annotation_Info *note_info(Handle note)
{
    return note && *note && GetHandleSize(note) >= Size(sizeof(Annotation_Info))
               ? reinterpret_cast<const Annotation_Info *>(*note)
               : nullptr;
}

// A note with something to show: a text, a sound, a picture or a movie.
bool shows_something(Handle note)
{
    const Annotation_Info *a = note_info(note);
    return a && a->kind >= kAnnotationText && a->kind <= kAnnotationMovie;
}

bool text_note(Handle note)
{
    const Annotation_Info *a = note_info(note);
    return a && a->kind == kAnnotationText;
}

std::string text_of(Handle note)
{
    const Annotation_Info *a = note_info(note);
    if (!a || !a->text || !*a->text || a->text_length <= 0)
        return std::string();
    const Size held = GetHandleSize(a->text);
    return std::string(*a->text, strnlen(*a->text, size_t(std::min<Size>(a->text_length, held))));
}

// A variable step of the flat form and the notes it carries, in reading order: its own and those
// of the steps the form has no place for (note steps, steps that show an object without a
// variable), each taken by the variable step before it, or by the first one when none comes
// before.
struct Flat_Step {
    SInt16 step;
    std::vector<Handle> notes;
    bool own_note = false; // notes[own] is the step's own
    size_t own = 0;
};

std::vector<Flat_Step> flat_steps(Handle page, size_t *homeless)
{
    std::vector<Flat_Step> out;
    std::vector<Handle> before_first;
    for (SInt16 i = 0; i < story_entity_count(page); ++i) {
        const Story_Entity &step = *story_step(page, i);
        const bool note = shows_something(step.annotation);
        if (step_variable(step).index != kNoIndex) {
            Flat_Step f{i, {}, note, 0};
            if (note)
                f.notes.push_back(step.annotation);
            out.push_back(std::move(f));
        } else if (note) {
            (out.empty() ? before_first : out.back().notes).push_back(step.annotation);
        }
    }
    if (out.empty()) {
        if (homeless)
            *homeless += before_first.size();
    } else if (!before_first.empty()) {
        Flat_Step &first = out.front();
        first.notes.insert(first.notes.begin(), before_first.begin(), before_first.end());
        first.own += before_first.size();
    }
    return out;
}

// The one note field of a step holds texts joined with a blank line; a sound, picture or movie
// only alone. With such a note among several, the step's own note (else the first) stays and
// the others are counted in *lost.
bool notes_join(const Flat_Step &f) { return std::all_of(f.notes.begin(), f.notes.end(), text_note); }

size_t notes_lost(const Flat_Step &f) { return f.notes.size() > 1 && !notes_join(f) ? f.notes.size() - 1 : 0; }

// The joined notes made for one write, kept until the document's write ends: its two passes
// must meet the same records.
std::map<std::pair<Handle, SInt16>, Handle> g_joined;

Handle joined_note(Handle page, const Flat_Step &f)
{
    auto key = std::make_pair(story_entities(page), f.step);
    if (auto found = g_joined.find(key); found != g_joined.end())
        return found->second;
    std::string text;
    for (Handle note : f.notes) {
        if (!text.empty())
            text += "\r\n\r\n";
        text += text_of(note);
    }
    Handle made = f.notes[f.own_note ? f.own : 0];
    if (HandToHand(&made) != noErr || !made)
        return nullptr;
    Handle h = NewHandleClear(Size(text.size() + 1));
    if (!h) {
        DisposeHandle(made);
        return nullptr;
    }
    std::memcpy(*h, text.data(), text.size());
    auto *a = reinterpret_cast<Annotation_Info *>(*made);
    a->text = h;
    a->text_length = SInt16(std::min<size_t>(text.size(), 32767));
    a->media = nullptr;
    g_joined.emplace(key, made);
    return made;
}

Handle note_to_write(Handle page, const Flat_Step &f)
{
    if (f.notes.empty())
        return nullptr;
    if (f.notes.size() == 1)
        return f.notes.front();
    if (!notes_join(f))
        return f.notes[f.own_note ? f.own : 0];
    return joined_note(page, f);
}

void forget_joined_notes()
{
    for (auto &[key, note] : g_joined) {
        if (const Annotation_Info *a = note_info(note); a && a->text)
            DisposeHandle(a->text);
        DisposeHandle(note);
    }
    g_joined.clear();
}

struct Flat_Write {
    Handle page;
    std::vector<Flat_Step> steps;
};

void write_flat_step(Stream stream, void *body)
{
    auto *step = static_cast<Story_Entity *>(body);
    write_model_ref(stream, &step->place);
    write_sized(stream, write_annotation_info, "Annotation_Info_Handle", step->annotation, kAnnotationInfoImageSize,
                kAnnotationInfoHandleVersion);
}

const Flat_Write *g_writing = nullptr; // the page whose steps are being written

// The body is the page's own steps; the flat ones go out, each with its variable in place of its
// object and with the notes it carries.
void write_flat_steps_body(Stream stream, void *)
{
    const Flat_Write *w = g_writing;
    if (!w)
        return;
    stream_write_u32(stream, UInt32(w->steps.size()));
    for (const Flat_Step &f : w->steps) {
        if (stream_error(stream))
            break;
        Story_Entity step = *story_step(w->page, f.step);
        step.place = step_variable(step);
        step.annotation = note_to_write(w->page, f);
        stream_set_stored_size(stream, kFlatStepImageSize);
        stream_write_object(stream, write_flat_step, "Story_Entity", &step, kStoreInline, false,
                            kFlatStoryEntityVersion);
    }
}

} // namespace

SInt16 remove_flat_story_step(Handle steps, SInt16 *count, SInt16 index)
{
    if (!steps || !*steps || !count)
        return -1;
    // A damaged count is bounded by what the handle holds.
    const SInt16 backed = SInt16(std::min<Size>(GetHandleSize(steps) / Size(sizeof(Story_Entity)), 0x7fff));
    const SInt16 n = std::min(*count, backed);
    if (index < 0 || index >= n)
        return -1;
    dispose_step_annotation(steps, index);
    auto *s = reinterpret_cast<Story_Entity *>(*steps);
    std::memmove(s + index, s + index + 1, size_t(n - index - 1) * sizeof(Story_Entity));
    *count = SInt16(n - 1);
    SetHandleSize(steps, Size(*count) * Size(sizeof(Story_Entity)));
    return index;
}

SInt16 flat_story_step_count(const Button_Type *button) { return flat_count(first_page(button)); }

void write_flat_story_steps(Stream stream, const Button_Type *button)
{
    Flat_Write w{first_page(button), {}};
    w.steps = flat_steps(w.page, nullptr);
    Handle steps = w.steps.empty() ? nullptr : story_entities(w.page);
    g_writing = &w;
    write_sized(stream, write_flat_steps_body, "Story_Entity_Handle", steps, Size(w.steps.size()) * kFlatStepImageSize,
                kStoryEntityHandleVersion);
    g_writing = nullptr;
}

void end_flat_story_write() { forget_joined_notes(); }

Flat_Story_Losses flat_story_losses(Model_Handle model)
{
    Flat_Story_Losses losses;
    if (!model)
        return losses;
    for (Drawing_Handle layer : {model_layer_drawing(model), process_layer_drawing(model)}) {
        for (SInt16 i = first_object_index(layer); i >= 0 && i < object_index_end(layer); i = next_object_index(layer, i)) {
            const Button_Type *b = button_record(layer, i);
            List_Handle story = b ? button_story(b) : nullptr;
            if (!story)
                continue;
            for (SInt32 n = 1; n < list_cursor_count(story); ++n)
                if (story_entity_count(static_cast<Handle>(list_cursor_nth(story, n))) > 0)
                    ++losses.pages;
            for (const Flat_Step &f : flat_steps(first_page(b), &losses.notes))
                losses.notes += notes_lost(f);
        }
    }
    return losses;
}

bool confirm_flat_story_save()
{
    const Flat_Story_Losses losses = flat_story_losses(current_parts().model);
    if (losses.pages == 0 && losses.notes == 0)
        return true;
    const std::string text = fill_placeholders(dialog_string(kDialogTexts, kLeftOutText),
                                               {std::to_string(losses.pages), std::to_string(losses.notes)});
    return show_message_alert(kDeclineAlert, text.c_str());
}
