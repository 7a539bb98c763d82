// Manuscripts: the current Manuscript and loading its Model from its file.
#include "story/play/manuscripts.h"

#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/drawing_window.h"
#include "story/play/act_links.h"
#include "story/play/places.h"
#include "store/document/document_file.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <string>

namespace {

constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kCannotRead = 6; // "The document \"%s\" cannot be read: %s."

Manuscript_Record *record_of(Handle manuscript)
{
    if (!manuscript || !*manuscript || GetHandleSize(manuscript) < Size(sizeof(Manuscript_Record)))
        return nullptr;
    return reinterpret_cast<Manuscript_Record *>(*manuscript);
}

std::string file_path(Manuscript_Handle m)
{
    const Manuscript_Record *r = record_of(Handle(m));
    if (!r)
        return std::string();
    return mac_roman_to_utf8(std::string_view(reinterpret_cast<const char *>(r->location.name + 1), r->location.name[0]));
}

void put_model_page_away(Model_Handle model)
{
    Drawing_Handle drawing = model_current_drawing_or_null(model);
    if (!drawing || !push_drawing_model(drawing))
        return;
    if (editing_services().deselect_all)
        editing_services().deselect_all();
    hook_sync_diagram_movies(false);
    pop_drawing_model();
}

bool is_drawing_of(Drawing_Handle drawing, Model_Handle model)
{
    return drawing && model && (drawing == (*model)->model_layer || drawing == (*model)->process_layer);
}

// Every reference of an Act's link map into the old Model names the same slot of the new one.
void rebase_act_links(Act_Handle act, Model_Handle from, Model_Handle to)
{
    LIST *map = act && *act ? (*act)->controller_map : nullptr;
    for (SInt32 p = list_first(map); map && p != list_end(map); p = list_next(p, map)) {
        Entity_Controller_Map entry;
        list_get(&entry, p, map);
        if (entry.entity.container == static_cast<void *>((*from)->simulation))
            entry.entity.container = (*to)->simulation;
        if (entry.control.container == static_cast<void *>((*from)->process_layer))
            entry.control.container = (*to)->process_layer;
        else if (entry.control.container == static_cast<void *>((*from)->model_layer))
            entry.control.container = (*to)->model_layer;
        list_set(&entry, p, map);
    }
}

void rebase_play_links(Handle play, Model_Handle from, Model_Handle to)
{
    auto p = reinterpret_cast<Book_Handle>(play);
    if (!p || !*p)
        return;
    List_Handle acts = (*p)->list;
    for (SInt32 i = 0; i < list_cursor_count(acts); ++i)
        rebase_act_links(static_cast<Act_Handle>(list_cursor_nth(acts, i)), from, to);
}

// The document's windows that show a drawing of the old Model show the new one's.
void move_windows(Model_Handle from, Model_Handle to)
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    for (int i = 0; book && i < 5; ++i) {
        auto window = static_cast<WindowPtr>((*book)->windows[i]);
        if (window && is_window(window) && is_drawing_of(drawing_window_model(window), from)) {
            set_drawing_window_model(window, model_current_drawing(to));
            Rect port = window->portRect;
            GrafPtr saved;
            GetPort(&saved);
            SetPort(window);
            InvalRect(&port);
            SetPort(saved);
        }
    }
}

// The read document's first Play's Model, taken out of it; null when it has none.
Model_Handle take_read_model(Book_Handle read, Manuscript_Handle *holder)
{
    Handle play = read ? static_cast<Handle>(list_cursor_nth((*read)->list, 0)) : nullptr;
    auto m = play ? reinterpret_cast<Manuscript_Handle>((*reinterpret_cast<Book_Handle>(play))->manuscript) : nullptr;
    *holder = m;
    return m ? (*m)->model : nullptr;
}

} // namespace

Model_Handle manuscript_model(Manuscript_Handle m)
{
    const Manuscript_Record *r = record_of(Handle(m));
    return r ? r->model : nullptr;
}

Handle manuscript_play(Handle m)
{
    const Manuscript_Record *r = record_of(m);
    return r ? r->play : nullptr;
}

bool manuscript_names_file(Manuscript_Handle m)
{
    const Manuscript_Record *r = record_of(Handle(m));
    return r && r->location.name[0] != 0;
}

Drawing_Handle scene_drawing(Scene_Handle page) { return page && *page ? (*page)->drawing : nullptr; }

Handle play_record_owner(Handle record) { return record && *record ? *reinterpret_cast<Handle *>(*record) : nullptr; }

void switch_manuscript(Handle new_manuscript, Handle old_manuscript)
{
    auto to = reinterpret_cast<Manuscript_Handle>(new_manuscript);
    auto from = reinterpret_cast<Manuscript_Handle>(old_manuscript);
    Model_Handle old_model = manuscript_model(from);
    Drawing_Handle old_drawing = model_current_drawing_or_null(old_model);
    put_model_page_away(old_model);
    if (to != from && manuscript_names_file(from)) {
        // Left once, the Manuscript keeps its Model in memory and is never loaded again.
        (*from)->location.name[0] = 0;
        (*from)->alias = nullptr;
    }
    if (to != from && manuscript_names_file(to))
        reload_manuscript_model(to);
    Model_Handle new_model = manuscript_model(to);
    if (old_drawing && old_drawing == current_drawing_model())
        set_drawing_model(model_current_drawing_or_null(new_model));
    if (!to)
        return;
    current_parts().manuscript = new_manuscript;
    current_parts().model = new_model;
    attach_view_drawing(manuscript_play(new_manuscript), model_current_layer(new_model));
}

SInt32 reload_manuscript_model(Manuscript_Handle m)
{
    if (!manuscript_names_file(m))
        return 1;
    const std::string path = file_path(m);
    FSSpec spec{};
    if (OSErr e = path_to_fsspec(path, &spec); e != noErr) {
        // Told here, not kept silent: the Play would otherwise show its old model with no word
        // that its model file is gone; the Manuscript keeps the Model it has.
        const std::string text = fill_placeholders(string_list_text(kFileMessages, kCannotRead),
                                                   {utf8_to_mac_roman(path), document_error_text(e)});
        show_message_alert(kNoteAlert, text.c_str());
        return 1;
    }
    static CursHandle watch = GetCursor(watchCursor); // loaded once, kept for the program's life
    if (watch)
        SetCursor(*watch);
    // The read makes its own document current for a while; the open one's parts come back.
    const Current_Parts saved = current_parts();
    Simulation_Handle saved_sim = current_simulation_model();
    Drawing_Handle saved_drawing = current_drawing_model();
    Open_Result read;
    const SInt32 err = open_model_document(&spec, &read);
    current_parts() = saved;
    set_simulation_model(saved_sim);
    set_drawing_model(saved_drawing);
    Manuscript_Handle holder = nullptr;
    Model_Handle fresh = err ? nullptr : take_read_model(read.book, &holder);
    if (!fresh) {
        dispose_book(read.book);
        InitCursor();
        return 1;
    }
    // The new Model takes the old one's place; the old one goes with the document read.
    Model_Handle old = (*m)->model;
    (*holder)->model = old;
    if (old)
        (*old)->manuscript = Handle(holder);
    (*m)->model = fresh;
    (*fresh)->manuscript = Handle(m);
    for (SInt32 i = 0; i < list_cursor_count((*read.book)->list); ++i) {
        auto play = static_cast<Book_Handle>(list_cursor_nth((*read.book)->list, i));
        List_Handle acts = (*play)->list;
        for (SInt32 j = 0; j < list_cursor_count(acts); ++j) {
            auto act = static_cast<Act_Handle>(list_cursor_nth(acts, j));
            if ((*act)->pad_list == (*fresh)->pads)
                (*act)->pad_list = nullptr; // the Model's own pads stay with it
        }
    }
    if (old) {
        rebase_play_links((*m)->play, old, fresh);
        move_windows(old, fresh);
        if (is_drawing_of(current_drawing_model(), old))
            set_drawing_model(model_current_drawing(fresh));
        if (current_simulation_model() == (*old)->simulation)
            set_simulation_model((*fresh)->simulation);
    }
    if (current_parts().model == old && current_parts().manuscript == Handle(m))
        current_parts().model = fresh;
    dispose_book(read.book);
    relink_act_objects(reinterpret_cast<Act_Handle>(current_parts().act));
    InitCursor();
    return 0;
}
