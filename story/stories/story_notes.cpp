// The notes of story steps as the composing dialogs make them.
#include "story/stories/story_notes.h"

#include "interface/buttons/button_dialog.h"
#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "story/media/sounds.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Answers null for a null, emptied or too short handle. The pointer points into the handle's
// block, so it holds only until memory moves.
Annotation_Info *note_of(Handle note)
{
    return note && *note && GetHandleSize(note) >= Size(sizeof(Annotation_Info))
               ? reinterpret_cast<Annotation_Info *>(*note)
               : nullptr;
}

std::string note_text(const Annotation_Info *a)
{
    if (!a || !a->text || !*a->text || a->text_length <= 0)
        return std::string();
    const Size held = GetHandleSize(a->text);
    // Three limits apply: the stored length, the handle's size and the first zero byte. A length
    // of 10 over a 6-byte handle holding abc and a zero gives abc.
    return std::string(*a->text, strnlen(*a->text, size_t(std::min<Size>(a->text_length, held))));
}

// A zero-terminated copy of the text in a handle of its own; null when memory fails.
Handle text_handle(const std::string &text)
{
    Handle h = NewHandleClear(Size(text.size() + 1));
    if (h)
        std::memcpy(*h, text.data(), text.size());
    return h;
}

// The user's choice of a file into the tab, by the note's kind.
bool choose_file_into(Media_Tab *tab, SInt16 kind)
{
    switch (kind) {
    case kAnnotationPicture: return choose_picture_tab_file(tab);
    case kAnnotationSound: return choose_sound_tab_file(tab);
    case kAnnotationMovie: return choose_movie_tab_file(tab);
    default: return false;
    }
}

} // namespace

// The new note is built completely before the old one is disposed, so each early return can hand
// back the old note untouched. Getting the same handle back is how edit_step_note knows that
// nothing changed.
Handle edit_text_annotation(Handle note)
{
    Handle made = new_annotation();
    if (!made)
        return note;
    std::string text;
    SInt16 size = kNoteTextSize;
    if (const Annotation_Info *old = note_of(note)) {
        Annotation_Info *a = note_of(made);
        a->where = old->where;
        a->value_6 = old->value_6;
        a->value_8 = old->value_8;
        a->value_16 = old->value_16;
        text = note_text(old);
        size = old->value_16;
    }
    if (!info_text_dialog(&text, &size) || text.empty()) {
        dispose_annotation(made);
        return note;
    }
    Handle h = text_handle(text);
    if (!h) {
        dispose_annotation(made);
        return note;
    }
    // Looked up again because the dialog and the text's allocation may have moved the note's
    // block.
    Annotation_Info *a = note_of(made);
    a->kind = kAnnotationText;
    a->text = h;
    a->text_length = SInt16(text.size());
    a->value_16 = size;
    dispose_annotation(note);
    return made;
}

Handle choose_annotation_file(Handle note, SInt16 kind)
{
    Handle made = new_annotation();
    Handle tab = made ? new_media_tab() : nullptr;
    if (!tab) {
        dispose_annotation(made);
        return note;
    }
    // From here the tab belongs to the new note, and disposing the note frees it too.
    note_of(made)->media = tab;
    note_of(made)->kind = kind; // so that a failed choice is disposed as its kind
    if (!choose_file_into(reinterpret_cast<Media_Tab *>(*tab), kind)) {
        dispose_annotation(made);
        return note;
    }
    Annotation_Info *a = note_of(made);
    if (const Annotation_Info *old = note_of(note))
        a->where = old->where;
    Rect frame{};
    if (kind == kAnnotationPicture)
        frame = tab_picture_frame(tab);
    else if (kind == kAnnotationMovie)
        frame = movie_box(tab_movie(tab));
    // A sound, or a frame with no area, keeps the default 200 by 100; a frame from left 10 to
    // right 330 gives value_6 320.
    if (frame.right > frame.left && frame.bottom > frame.top) {
        a = note_of(made);
        a->value_6 = SInt16(frame.right - frame.left);
        a->value_8 = SInt16(frame.bottom - frame.top);
    }
    dispose_annotation(note);
    return made;
}

bool edit_step_note(Handle page, SInt16 row, SInt16 kind)
{
    Story_Entity *step = story_step(page, row);
    if (!step)
        return false;
    Handle old = step->annotation;
    Handle now = kind == kAnnotationText ? edit_text_annotation(old) : choose_annotation_file(old, kind);
    if (now == old)
        return false;
    // The step is looked up again because memory may have moved during the dialog. If it is gone
    // nobody would own the new note, so it is disposed here; the old one went inside the edit
    // call.
    if ((step = story_step(page, row)) != nullptr)
        step->annotation = now;
    else
        dispose_annotation(now);
    return true;
}
