// The document tree in memory and its stream forms.
#include "store/document/document_tree.h"

#include "store/containers/container_streams.h"
#include "store/document/diagram_streams.h"
#include "store/document/edition_sections.h"
#include "store/document/font_map.h"
#include "store/document/model_streams.h"
#include "store/document/pad_streams.h"
#include "store/document/prefs_streams.h"
#include "store/document/print_setup.h"
#include "store/document/record_hooks.h"
#include "store/interface/media_records.h"
#include "store/interface/interface_records.h"
#include "store/interface/pad_records.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/memory.h"

#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Handed out by reference through document_file_words(). In this code, release decides whether
// read_book_or_play looks for a Font_Map after a Play.
Document_File_Words g_words;
std::vector<Ptr> g_window_blocks; // the window records of the save in progress
// Callbacks into the rest of the program. Most are tested for null before use, but window_at is
// called whenever window_count gives a number above zero, so the two must be installed together.
Document_Tree_Services g_tree;

// The kind word that makes read_window_list read a Pad_Window; other kinds are read as a
// Model_Window. The writer picks the type by view_type instead, so window_at must report kind 25
// for exactly those windows whose view_type is negative, or the kinds and the objects in the file
// disagree.
constexpr SInt16 kPadWindowKind = 25;
constexpr SInt32 kMaxWindows = 1000;

// Keeps the first error: a later failure, often only a result of the first, does not replace its
// code.
void set_error(Stream s, SInt32 code)
{
    if (!stream_error(s))
        stream_set_error(s, code);
}

// Writes a handle object whose header records its stored size (its block here holds 8-byte
// handles).
void write_sized(Stream s, Stream_Write_Proc write, const char *type, void *object, Size stored, SInt32 version,
                 bool forward = false)
{
    // The stored size is set on the stream just before the object it describes, so nothing else
    // may be written between these two calls.
    stream_set_stored_size(s, stored);
    stream_write_object(s, write, type, object, kStoreHandle, forward, version);
}

// The raw blocks of the tree hold only handles, which mean nothing in a file: they go out as
// zeros, and the readers clear them anyway.
void write_zeros(Stream s, Size count)
{
    // Goes out in pieces of at most 64 bytes: a count of 150 is written as 64, 64 and 22. A count
    // of zero or less writes nothing.
    static const UInt8 zeros[64] = {};
    while (count > 0) {
        Size n = count < Size(sizeof zeros) ? count : Size(sizeof zeros);
        stream_write_bytes(s, zeros, n);
        count -= n;
    }
}

// The reading side of write_zeros: the bytes land in a scratch buffer and are dropped, so nothing
// from the file reaches the record's handle fields. The loop ends at the first stream error
// instead of working through the rest of the count.
void skip_bytes(Stream s, Size count)
{
    UInt8 buffer[64];
    while (count > 0 && !stream_error(s)) {
        Size n = count < Size(sizeof buffer) ? count : Size(sizeof buffer);
        stream_read_bytes(s, buffer, n);
        count -= n;
    }
}

// Owner back-links: forward references allowed; none at all under the caller flag.
void write_owner(Stream s, Stream_Write_Proc write, const char *type, Handle owner, SInt32 version, Size stored)
{
    write_sized(s, write, type, stream_caller_flag(s) ? nullptr : owner, stored, version, true);
}

// The slot is cleared first and its address is given to the stream as well. A null result leaves
// the slot as the stream left it, so an address stored there for a forward reference is not
// overwritten with null.
Handle read_owner(Stream s, Stream_Read_Proc read, const char *type, Handle *slot)
{
    *slot = nullptr;
    auto owner = static_cast<Handle>(stream_read_object(s, read, type, slot, kStoreHandle, true));
    if (owner)
        *slot = owner;
    return owner;
}

void write_title(Stream s, Handle title)
{
    stream_write_object(s, c_string_write_proc, "C_String", title, kStoreHandle, false, kCStringVersion);
}

Handle read_title(Stream s)
{
    return static_cast<Handle>(stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
}

void read_play(Stream stream, void *body, SInt32 version);

// Builds the two-level descriptor of a list: the List cursor outside, the element type inside. The
// stored size of the element matters when writing; read_list_of passes 0 for it.
Type_Descriptor *list_of(const char *element, Stream_Write_Proc write, Stream_Read_Proc read, SInt32 version,
                         Size stored)
{
    Type_Descriptor *d = make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc,
                                              kBookPlayListVersion, make_type_descriptor(element, write, read, version, nullptr));
    if (d && d->element)
        d->element->stored_size = stored;
    return d;
}

List_Handle read_list_of(Stream s, const char *element, Stream_Write_Proc write, Stream_Read_Proc read,
                         SInt32 version, List_Change_Proc callback)
{
    // The switch callback travels to the list reader as the stream's user value. It stays set
    // after the call, so read_act and read_book_or_play put the value back to 0 after their last
    // list, before other objects are read.
    stream_set_user_value(s, reinterpret_cast<std::intptr_t>(callback));
    return reinterpret_cast<List_Handle>(stream_read_with(s, list_of(element, write, read, version, 0), kStoreHandle));
}

// The Act's two LISTs of values: controller-map entries (a Model_Index and a Draw_Index) and
// Draw_Indexes, stored with 8 bytes a reference.
Type_Descriptor *controller_map_descriptor()
{
    return value_list_descriptor("Entity_Controller_Map", write_entity_controller_map, read_entity_controller_map,
                                 kEntityControllerMapVersion, 2 * kIndexStoredSize, sizeof(Entity_Controller_Map));
}

Type_Descriptor *draw_indexes_descriptor()
{
    return value_list_descriptor("Draw_Index", write_draw_index, read_draw_index, kDrawIndexVersion, kIndexStoredSize,
                                 sizeof(Model_Index));
}

// A LIST read for a value list must hold values of at least the entry's size.
LIST *checked_value_list(Stream s, LIST *list, Size entry)
{
    // Entries are used in memory as whole structs, so a payload shorter than the struct, or a list
    // of handles, cannot be used as one. The stream forgets the list before it is freed, because
    // it would otherwise keep the address of a freed block. The caller gets null and the stream an
    // error.
    if (list && (list->element_kind != kElementValue || Size(list_payload_size(list)) < entry)) {
        stream_forget_object(s, list);
        list_dispose(list);
        set_error(s, kStreamUnknownObject);
        return nullptr;
    }
    return list;
}

void write_sound_tab(Stream s, Handle tab) { write_media_object(s, tab, kMediaSound); }

// A Sound_Tab that names no file is closed, freed and dropped, and the document marked changed.
Handle read_sound_tab_slot(Stream s) { return read_media_object(s, kMediaSound); }


// Finds the handle whose block starts at body. The readers call it with the pointer that
// grow_record returned, since growing may have moved the block and the pointer they were given
// would no longer match.
Handle own_handle(void *body) { return RecoverHandle(static_cast<Ptr>(body)); }

// --- Freeing ---

bool sized(const void *h, Size size) { return h && GetHandleSize(Handle(h)) >= size; }

// Frees one tree, using a single instance for the whole walk. Records are shared and point back at
// each other, so every address freed goes into done and is skipped when met again. The two model
// sets name pads and drawings that release_model frees; they must be filled before the walk
// starts, because the Models are gone by the time later records ask.
struct Freer {
    std::unordered_set<const void *> done;
    std::unordered_set<const void *> model_pads;
    std::unordered_set<const void *> model_drawings;

    // False for null as well as for an address seen before, so callers can pass a field straight
    // in without testing it.
    bool first(const void *p) { return p && done.insert(p).second; }
    void handle(Handle h)
    {
        if (first(h))
            DisposeHandle(h);
    }
    void sound_tab(Handle h)
    {
        if (!first(h))
            return;
        dispose_media_tab(h, kMediaSound);
    }
    void section_list(Handle h)
    {
        if (first(h))
            dispose_section_list(&h);
    }
    void scene(Handle h)
    {
        if (!first(h))
            return;
        // A record whose reading stopped early can be shorter than its struct. Its fields would
        // lie past the end of the block, so just the block is freed and no field is looked at.
        if (!sized(h, Size(sizeof(Scene_Record)))) {
            DisposeHandle(h);
            return;
        }
        auto *s = reinterpret_cast<Scene_Record *>(*h);
        handle(s->title);
        // A drawing that is one of a Model's layers is left alone here and goes with the Model.
        // Other drawings belong to the page.
        if (s->drawing && !model_drawings.count(s->drawing) && first(s->drawing))
            dispose_drawing_model(s->drawing);
        sound_tab(s->sound_tab);
        DisposeHandle(h);
    }
    void scene_list(List_Handle list)
    {
        if (!first(list))
            return;
        if (!sized(list, Size(sizeof(List)))) {
            DisposeHandle(Handle(list));
            return;
        }
        LIST *l = (*list)->list;
        // The elements are followed as handles below. A list of plain values has none to follow,
        // so it is freed whole and the loop is skipped.
        if (l && l->element_kind != kElementHandle) {
            list_dispose(l);
            l = nullptr;
        }
        for (SInt32 p = l ? list_first(l) : 0; l && p != list_end(l); p = list_next(p, l)) {
            Handle e;
            // The list item holds the bytes of a handle, so the handle is copied out of it. The
            // page is freed while the list block still stands, because the walk needs the list's
            // links until its end.
            std::memcpy(&e, list_item(p, l), sizeof e);
            scene(e);
        }
        if (l)
            list_dispose(l);
        DisposeHandle(Handle(list));
    }
    void act(Handle h)
    {
        if (!first(h))
            return;
        if (!sized(h, Size(sizeof(Act_Record)))) {
            DisposeHandle(h);
            return;
        }
        auto *a = reinterpret_cast<Act_Record *>(*h);
        handle(a->title);
        scene_list(a->scenes);
        scene_list(a->panels);
        scene_list(a->sequence_1);
        scene_list(a->sequence_2);
        // The record pointer is fetched again through the handle after the nested frees, so the
        // fields below are read from the block where it stands now.
        a = reinterpret_cast<Act_Record *>(*h);
        if (a->script && first(a->script)) {
            if (sized(a->script, Size(sizeof(Script))))
                dispose_script(a->script);
            else
                DisposeHandle(Handle(a->script));
        }
        if (a->controller_map && first(a->controller_map))
            list_dispose(a->controller_map);
        if (a->draw_indexes && first(a->draw_indexes))
            list_dispose(a->draw_indexes);
        // Like a page's drawing: a pad list that a Model owns is skipped, and one that just the
        // Act holds is freed here.
        if (a->pad_list && !model_pads.count(a->pad_list) && first(a->pad_list))
            svc_dispose_pad_list(a->pad_list);
        // The current parts must not keep the handle of a freed Act. The comparison leaves them
        // alone when another Act is the current one.
        if (current_parts().act == h)
            current_parts().act = nullptr;
        DisposeHandle(h);
    }
    void manuscript(Handle h)
    {
        if (!first(h))
            return;
        if (!sized(h, Size(sizeof(Manuscript_Record)))) {
            DisposeHandle(h);
            return;
        }
        auto *m = reinterpret_cast<Manuscript_Record *>(*h);
        // Taken out before the alias and the sound go, so that the Model can still be reached
        // without going back to the record.
        Model_Handle model = m->model;
        handle(m->alias);
        sound_tab(m->sound_tab);
        if (model && first(model)) {
            if (!sized(model, Size(sizeof(Model)))) {
                DisposeHandle(Handle(model));
            } else {
                // The Model's link back is cleared before the Model is released, so that its
                // release does not meet a manuscript that is half freed. A Model that points at
                // some other manuscript keeps that link.
                if ((*model)->manuscript == h)
                    (*model)->manuscript = nullptr;
                // The Book owns its Models: each goes with it, whatever count it holds.
                (*model)->user_count = 1;
                release_model(model);
            }
        }
        // The current Model is the current manuscript's Model, which has just been released, so
        // both are cleared together.
        if (current_parts().manuscript == h) {
            current_parts().manuscript = nullptr;
            current_parts().model = nullptr;
        }
        DisposeHandle(h);
    }
    // Serves both the Book and its Plays, which share one record layout. For a Book the list holds
    // Plays, freed by this same method with is_book false; for a Play it holds Acts. The recursion
    // therefore goes one level down and ends there.
    void book(Handle h, bool is_book)
    {
        if (!first(h))
            return;
        if (!sized(h, Size(sizeof(Book_Record)))) {
            DisposeHandle(h);
            return;
        }
        auto *b = reinterpret_cast<Book_Record *>(*h);
        handle(b->title);
        if (b->print_setup && first(b->print_setup))
            dispose_print_setup(reinterpret_cast<Print_Setup_Handle>(b->print_setup));
        if (b->startup && first(b->startup))
            dispose_startup(b->startup); // with its sound, pages and their media
        if (b->prefs && first(b->prefs))
            dispose_document_prefs(b->prefs);
        if (b->list && first(b->list)) {
            // A cursor block too short to be a List is treated as empty: no element is followed,
            // and the block itself is still freed below.
            LIST *l = sized(b->list, Size(sizeof(List))) ? (*b->list)->list : nullptr;
            if (l && l->element_kind != kElementHandle) {
                list_dispose(l);
                l = nullptr;
            }
            for (SInt32 p = l ? list_first(l) : 0; l && p != list_end(l); p = list_next(p, l)) {
                Handle e;
                std::memcpy(&e, list_item(p, l), sizeof e);
                if (is_book)
                    book(e, false);
                else
                    act(e);
            }
            if (l)
                list_dispose(l);
            // The list field is read through the handle again, since the loop has freed many
            // records since b was fetched.
            DisposeHandle(Handle((*reinterpret_cast<Book_Handle>(h))->list));
        }
        b = reinterpret_cast<Book_Record *>(*h);
        // A Play's act is usually also in its list, as new_document sets it up. The list loop has
        // then freed it already, and first() turns this call into nothing. A Book's own Act is in
        // no list and is freed here.
        act(b->act);
        b = reinterpret_cast<Book_Record *>(*h);
        manuscript(b->manuscript);
        b = reinterpret_cast<Book_Record *>(*h);
        section_list(b->section_list);
        sound_tab(b->sound_tab);
        if (b->font_map && first(b->font_map))
            dispose_font_map(reinterpret_cast<Font_Map_Handle>(b->font_map));
        Current_Parts &parts = current_parts();
        // Plays and Books pass through the same code, so both fields are compared; the one that
        // names this record is cleared before its handle dies.
        if (parts.play == h)
            parts.play = nullptr;
        if (parts.book == h)
            parts.book = nullptr;
        DisposeHandle(h);
    }
};

// What the Models free themselves (their pads and layers), so that a page or Act sharing one
// leaves it to the Model.
void collect_model_parts(Handle book, bool is_book, Freer &f, std::unordered_set<const void *> &seen)
{
    // Uses its own seen set and not f.done: a record entered in done here would count as already
    // freed, and Freer::book would then pass over it.
    if (!book || !seen.insert(book).second)
        return;
    auto *b = reinterpret_cast<Book_Record *>(*book);
    if (b->manuscript) {
        Model_Handle m = (*reinterpret_cast<Manuscript_Handle>(b->manuscript))->model;
        if (m) {
            // Null fields may enter the sets without harm, because the Freer tests a pointer for
            // null before it looks it up.
            f.model_pads.insert((*m)->pads);
            f.model_drawings.insert((*m)->process_layer);
            f.model_drawings.insert((*m)->model_layer);
        }
    }
    // Only a Book's list leads to more manuscripts. A Play's list holds Acts, whose records must
    // not be read as Book_Records.
    if (is_book && b->list) {
        LIST *l = (*b->list)->list;
        for (SInt32 p = l ? list_first(l) : 0; l && p != list_end(l); p = list_next(p, l)) {
            Handle e;
            std::memcpy(&e, list_item(p, l), sizeof e);
            collect_model_parts(e, false, f, seen);
        }
    }
}


List_Handle new_handle_list()
{
    LIST *l = list_create(nullptr, 4, kElementAddressSize, kElementHandle);
    return l ? list_cursor_create(l, nullptr) : nullptr;
}

bool append_to_list(List_Handle list, Handle element)
{
    if (!list)
        return false;
    // Moving the cursor to the element count puts it past the last element, so the insertion
    // appends: with 3 elements it goes to 3. list_cursor_insert answers null when it has inserted.
    // A null list counts as failure.
    list_cursor_go_to(list, list_cursor_count(list));
    return list_cursor_insert(list, element) == nullptr;
}

} // namespace

Document_File_Words &document_file_words() { return g_words; }
Document_Tree_Services &document_tree_services() { return g_tree; }
void reset_document_tree_services() { g_tree = Document_Tree_Services{}; }

// The first step of the record readers here: it enlarges the object from its stored size to the
// size of the struct in memory. The block may move, so callers must go on with the returned
// pointer and drop the one they had. On null the error is already set and they just return.
void *grow_record(Stream stream, void *body, Size size)
{
    // Only a record held by a handle can be enlarged this way, and own_handle later needs a handle
    // to find. An object of another storage kind is refused.
    if (stream_object_storage(stream) != kStoreHandle) {
        set_error(stream, kStreamUnknownObject);
        return nullptr;
    }
    body = stream_grow_object(stream, body, size);
    // Growth is judged by the size the body has afterwards. A body still too short would put the
    // struct's last fields past its end.
    if (stream_body_size(stream) < size) {
        set_error(stream, kStreamNoObjectMemory);
        return nullptr;
    }
    return body;
}

// --- Building ---

void set_record_title(Handle *slot, const char *title)
{
    // The old title is freed first, so a null title simply clears the slot. The new block comes
    // zeroed and one byte longer than the text: "Act" gets 4 bytes, 3 are copied, and the fourth
    // stays as the terminator. If there is no memory, the slot ends up null.
    if (*slot)
        DisposeHandle(*slot);
    *slot = nullptr;
    if (!title)
        return;
    size_t n = std::strlen(title);
    Handle h = NewHandleClear(Size(n + 1));
    if (h)
        std::memcpy(*h, title, n);
    *slot = h;
}

Book_Handle new_book()
{
    auto b = reinterpret_cast<Book_Handle>(NewHandleClear(sizeof(Book_Record)));
    if (!b)
        return nullptr;
    // Each part is made into a local before it is stored, since an allocation may move the
    // record's block and an address taken inside it earlier would go stale. The parts are stored
    // even when one is null, so that dispose_book can free those that were made.
    Handle prefs = Handle(new_book_prefs());
    List_Handle plays = new_handle_list();
    Handle print = Handle(new_print_setup());
    (*b)->prefs = prefs;
    (*b)->list = plays;
    (*b)->print_setup = print;
    if (!prefs || !plays || !print) {
        dispose_book(b);
        return nullptr;
    }
    return b;
}

// Returns a Play already joined to its Book, when one is given. The owner is set before anything
// can fail, because dispose_book tells a Play from a Book by its owner.
Book_Handle new_play(Book_Handle book)
{
    auto p = reinterpret_cast<Book_Handle>(NewHandleClear(sizeof(Book_Record)));
    if (!p)
        return nullptr;
    (*p)->owner = Handle(book);
    Handle prefs = Handle(new_play_prefs());
    (*p)->prefs = prefs;
    List_Handle acts = new_handle_list();
    (*p)->list = acts;
    Handle print = Handle(new_print_setup());
    (*p)->print_setup = print;
    Handle fonts = Handle(new_font_map());
    (*p)->font_map = fonts;
    // The append comes last in the test, so just a complete Play reaches the Book's list. When any
    // earlier part fails, or the append itself does, the list holds no element for the record that
    // is freed here.
    if (!prefs || !acts || !print || !fonts || (book && !append_to_list((*book)->list, Handle(p)))) {
        dispose_book(p);
        return nullptr;
    }
    return p;
}

// Makes an Act with its lists and Script but does not join it to its owner; the caller puts it in
// a list or an act field. owned_by_book must match the kind of owner given, since write_act and
// read_act choose the owner's type name by it and act_sound compares it.
Act_Handle new_act(Handle owner, bool owned_by_book)
{
    auto a = reinterpret_cast<Act_Handle>(NewHandleClear(sizeof(Act_Record)));
    if (!a)
        return nullptr;
    (*a)->owner = owner;
    (*a)->owner_kind = owned_by_book ? kActOwnedByBook : 0;
    List_Handle l1 = new_handle_list();
    (*a)->scenes = l1;
    List_Handle l2 = new_handle_list();
    (*a)->panels = l2;
    List_Handle l3 = new_handle_list();
    (*a)->sequence_1 = l3;
    List_Handle l4 = new_handle_list();
    (*a)->sequence_2 = l4;
    // These two lists hold their entries by value at the size of the struct in memory. The size in
    // a file is a different one, given by the descriptors above.
    LIST *map = list_create(nullptr, 4, SInt32(sizeof(Entity_Controller_Map)), kElementValue);
    (*a)->controller_map = map;
    LIST *draws = list_create(nullptr, 4, SInt32(sizeof(Model_Index)), kElementValue);
    (*a)->draw_indexes = draws;
    auto script = reinterpret_cast<Script_Handle>(NewHandleClear(sizeof(Script)));
    (*a)->script = script;
    // Nothing is undone until every part has been tried and stored, so a single Act release can
    // clean up whatever exists.
    bool ok = l1 && l2 && l3 && l4 && map && draws && script;
    if (script) {
        (*script)->act = Handle(a);
        Run_Specs_Handle run = new_run_specs(); // with the preference defaults
        (*script)->run_specs = run;
        Sector_Specs_Handle sectors = new_sector_specs();
        (*script)->sector_specs = sectors;
        ok = ok && run && sectors;
    }
    if (!ok) {
        // A new Act shares nothing with a Model yet, so a Freer with empty model sets is enough
        // here.
        Freer f;
        f.act(Handle(a));
        return nullptr;
    }
    return a;
}

namespace {

Scene_Handle new_page(Act_Handle act, Drawing_Handle drawing, bool panel)
{
    auto s = reinterpret_cast<Scene_Handle>(NewHandleClear(sizeof(Scene_Record)));
    if (!s)
        return nullptr;
    (*s)->owner = Handle(act);
    (*s)->drawing = drawing;
    // With no Act the page is returned loose, for the caller to place. If the append fails, just
    // the page record is freed; the drawing stays with the caller.
    if (act && !append_to_list(panel ? (*act)->panels : (*act)->scenes, Handle(s))) {
        DisposeHandle(Handle(s));
        return nullptr;
    }
    return s;
}

} // namespace

Scene_Handle new_scene(Act_Handle act, Drawing_Handle drawing) { return new_page(act, drawing, false); }
Scene_Handle new_panel(Act_Handle act, Drawing_Handle drawing) { return new_page(act, drawing, true); }

// Joins Play, Manuscript and Model in both directions. When it returns null it has touched neither
// the Play nor the Model, so the caller still owns the Model and must release it.
Manuscript_Handle new_manuscript(Book_Handle play, Model_Handle model)
{
    auto m = reinterpret_cast<Manuscript_Handle>(NewHandleClear(sizeof(Manuscript_Record)));
    if (!m)
        return nullptr;
    (*m)->play = Handle(play);
    (*m)->model = model;
    if (model)
        (*model)->manuscript = Handle(m);
    if (play)
        (*play)->manuscript = Handle(m);
    return m;
}

// Builds the smallest full document: a Book with its own Act, one Play, one Act in it, a
// Manuscript and a Model. Each step runs only if the one before succeeded, so the single test of
// manuscript covers the whole chain. On failure out stays cleared and nothing built is kept.
bool new_document(const char *title, New_Document *out)
{
    *out = New_Document{};
    Book_Handle book = new_book();
    if (!book)
        return false;
    set_record_title(&(*book)->title, title);
    Act_Handle book_act = new_act(Handle(book), true);
    (*book)->act = Handle(book_act);
    Book_Handle play = book_act ? new_play(book) : nullptr;
    Act_Handle act = play ? new_act(Handle(play), false) : nullptr;
    bool ok = act && !list_cursor_insert((*play)->list, Handle(act)); // null: inserted
    // An Act that did not get into the Play's list cannot be reached from the Book, so
    // dispose_book would miss it. It is freed on its own here.
    if (!ok && act) {
        Freer f;
        f.act(Handle(act));
        act = nullptr;
    }
    Model_Handle model = ok ? new_model() : nullptr;
    Manuscript_Handle manuscript = model ? new_manuscript(play, model) : nullptr;
    if (!manuscript) {
        // A Model that exists without a Manuscript is linked to nothing in the tree and has to be
        // released apart from the Book.
        if (model)
            release_model(model);
        dispose_book(book);
        return false;
    }
    (*play)->act = Handle(act);
    set_record_title(&(*play)->title, title);
    set_record_title(&(*act)->title, title);
    *out = New_Document{book, play, act, manuscript, model};
    return true;
}

// Expects the result of a new_document that succeeded, since the Act and Model handles are used
// without a test.
void make_new_document_current(const New_Document &d)
{
    set_simulation_model(model_simulation(d.model));
    set_drawing_model(model_layer_drawing(d.model));
    // Clearing the whole record first keeps any field that is not set below from pointing into the
    // document that was current before.
    current_parts() = Current_Parts{};
    current_parts().book = Handle(d.book);
    current_parts().play = Handle(d.play);
    current_parts().act = Handle(d.act);
    current_parts().script = (*d.act)->script;
    current_parts().manuscript = Handle(d.manuscript);
    current_parts().model = d.model;
}

bool add_controller_map_entry(Act_Handle act, Model_Index entity, Model_Index control)
{
    if (!act || !(*act)->controller_map)
        return false;
    Entity_Controller_Map e{entity, control};
    LIST *l = (*act)->controller_map;
    // Reserving room may move the list, which is why it takes the address of l. The new pointer is
    // put back into the Act before the insertion; without that the Act would keep the old address.
    // Inserting at the end keeps the entries in the order they were added.
    if (!list_reserve(&l))
        return false;
    (*act)->controller_map = l;
    list_insert(&e, list_end(l), l);
    return true;
}

// Takes any record handle and tells a Book or Play by its exact size, not by a minimum. Null or a
// block of another size gives null.
Handle book_record_prefs(Handle record)
{
    return record && GetHandleSize(record) == Size(sizeof(Book_Record)) ? (*reinterpret_cast<Book_Handle>(record))->prefs
                                                                        : nullptr;
}

void dispose_book(Book_Handle book)
{
    if (!book)
        return;
    Freer f;
    std::unordered_set<const void *> seen;
    // A record without an owner is a Book, and its list is then walked as Plays; one with an owner
    // is a Play, whose list holds Acts.
    bool is_book = (*book)->owner == nullptr;
    // Must run before the freeing starts: it reads the pads and layers out of the Models, and
    // f.book releases those Models on its way.
    collect_model_parts(Handle(book), is_book, f, seen);
    f.book(Handle(book), is_book);
}

// Does not take the Act out of the list that holds it; the caller must see to that, or the list
// keeps a dead handle.
void dispose_act(Act_Handle act)
{
    if (!act)
        return;
    Freer f;
    // Just the current Model is asked for its parts, so the Act is expected to belong to the
    // current Play. Pads and layers that Model owns stay with it.
    if (Model_Handle m = current_parts().model) {
        f.model_pads.insert((*m)->pads);
        f.model_drawings.insert((*m)->process_layer);
        f.model_drawings.insert((*m)->model_layer);
    }
    // Compared while the Act can still be read. The Freer clears the current Act but does not look
    // at the current Script.
    if (current_parts().script && current_parts().script == (*act)->script)
        current_parts().script = nullptr;
    f.act(Handle(act));
}

// --- Book and Play ---

void write_book(Stream stream, void *body)
{
    auto *b = static_cast<Book_Record *>(body);
    // One writer serves both records, and the owner tells which: a Play has one, a Book has none.
    // The order of the objects from here to the end is the file format, and read_book_or_play
    // reads them in the same order, so a change in one needs the same change in the other.
    bool play = b->owner != nullptr;
    write_zeros(stream, kBookStoredSize);
    write_owner(stream, write_book, "Book", b->owner, kBookVersion, kBookStoredSize);
    write_title(stream, b->title);
    write_sized(stream, write_print_setup, "Print_Setup", b->print_setup, 8, kPrintSetupVersion);
    write_sized(stream, write_startup, "Startup", b->startup, kStartupImageSize, kStartupVersion);
    if (play)
        write_sized(stream, write_play_prefs, "Play_Prefs", b->prefs, kPlayPrefsStoredSize, kPlayPrefsVersion);
    else
        write_sized(stream, write_book_prefs, "Book_Prefs", b->prefs, kBookPrefsStoredSize, kBookPrefsVersion);
    write_sized(stream, write_act, "Act", b->act, kActStoredSize, kActVersion);
    write_sized(stream, write_manuscript, "Manuscript", b->manuscript, kManuscriptStoredSize, kManuscriptVersion);
    // A Play's element is written by write_book but read by read_play. The writer can see the
    // owner in the record; the reader has to know beforehand, as the owner may not be in the file.
    if (play)
        stream_write_with(stream, list_of("Act", write_act, read_act, kActVersion, kActStoredSize), b->list, kStoreHandle);
    else
        stream_write_with(stream, list_of("Play", write_book, read_play, kPlayVersion, kBookStoredSize), b->list, kStoreHandle);
    // The sections are written with the Simulation_Model of the record's Model current.
    Simulation_Handle sim = nullptr;
    if (b->manuscript) {
        Model_Handle m = (*reinterpret_cast<Manuscript_Handle>(b->manuscript))->model;
        sim = m ? (*m)->simulation : nullptr;
    }
    // Pushed only when there is a Simulation_Model, and popped only when the push succeeded, so
    // the stack of current models is left as it was found.
    bool pushed = sim && push_simulation_model(sim);
    write_section_list_object(stream, b->section_list);
    if (pushed)
        pop_simulation_model();
    write_sound_tab(stream, b->sound_tab);
    if (!play) {
        stream_write_object(stream, write_window_list, "Window_List", body, kStoreInline, false, kWindowListVersion);
    } else {
        // The map is collected just before its own write and is the last object of a Play;
        // read_book_or_play expects it in that place.
        if (b->font_map)
            collect_font_map(reinterpret_cast<Font_Map_Handle>(b->font_map));
        write_sized(stream, write_font_map, "Font_Map", b->font_map, 8, kFontMapVersion);
    }
}

namespace {

// Reads the record and its children in the order write_book wrote them. A child reads its own
// children within the same call, so the current parts change as the tree goes by: the last Play,
// Act and Script read stay current until finish_document_read settles which should be.
void read_book_or_play(Stream stream, void *body, bool play)
{
    auto *b = static_cast<Book_Record *>(grow_record(stream, body, Size(sizeof(Book_Record))));
    if (!b)
        return;
    Handle self = own_handle(b);
    skip_bytes(stream, kBookStoredSize);
    Current_Parts &parts = current_parts();
    read_owner(stream, read_book, "Book", &b->owner);
    // A record with an owner is a Play even when it was reached through read_book. When the owner
    // was left out of the file, the play argument given by read_play decides.
    if (b->owner)
        play = true;
    // Set before any child is read, so that code run during the read finds the Book;
    // read_model_window falls back on it. Just the first Book read takes the place.
    if (!play && !parts.book)
        parts.book = self;
    b->title = read_title(stream);
    b->print_setup = static_cast<Handle>(
        stream_read_object(stream, read_print_setup, "Print_Setup", nullptr, kStoreHandle, false));
    b->startup = static_cast<Handle>(stream_read_object(stream, read_startup, "Startup", nullptr, kStoreHandle, false));
    if (play)
        b->prefs = static_cast<Handle>(
            stream_read_object(stream, read_play_prefs, "Play_Prefs", nullptr, kStoreHandle, false));
    else
        b->prefs = static_cast<Handle>(
            stream_read_object(stream, read_book_prefs, "Book_Prefs", nullptr, kStoreHandle, false));
    b->act = static_cast<Handle>(stream_read_object(stream, read_act, "Act", nullptr, kStoreHandle, false));
    b->manuscript = static_cast<Handle>(
        stream_read_object(stream, read_manuscript, "Manuscript", nullptr, kStoreHandle, false));
    if (play) {
        b->list = read_list_of(stream, "Act", write_act, read_act, kActVersion, g_tree.switch_act);
        // Made current only when the list came in without error, and with the Play's first Act.
        // With several Plays each one replaces the one before.
        if (!stream_error(stream)) {
            parts.play = self;
            parts.act = static_cast<Handle>(list_cursor_nth(b->list, 0));
        }
    } else {
        b->list = read_list_of(stream, "Play", write_book, read_play, kPlayVersion, g_tree.switch_play);
    }
    // Takes the list callback out of the user value again, so that the sections and the sound are
    // not read with it.
    stream_set_user_value(stream, 0);
    b->section_list = read_section_list_object(stream);
    b->sound_tab = read_sound_tab_slot(stream);
    if (!play) {
        // Links that had to wait for other records are made here, when the Book's whole tree is
        // in, and before book_read is told of the Book.
        if (!link_pending_dependents()) {
            set_error(stream, kStreamNoObjectMemory);
            return;
        }
        if (g_tree.book_read && !stream_error(stream))
            g_tree.book_read(self);
        // The current Model's layers become current in finish_document_read, once the tree is checked;
        // the windows, the full-screen sizing, the start-up show and the menus follow the open of the
        // whole document, so that a document that fails to read shows and plays nothing.
        Handle windows = nullptr;
        // The Window_List is an inline object and needs a body to be read into. This local serves
        // as one; the windows themselves are made by the hooks while the list is read.
        stream_read_object(stream, read_window_list, "Window_List", &windows, kStoreInline, false, Size(sizeof windows));
        return;
    }
    // Files of release 5 and before have no Font_Map: finish_document_read gives the Play an
    // empty one, and matches and applies every map once the whole document is read.
    if (g_words.release > 0x0500)
        b->font_map = static_cast<Handle>(stream_read_object(stream, read_font_map, "Font_Map", nullptr, kStoreHandle, false));
}

void read_play(Stream stream, void *body, SInt32) { read_book_or_play(stream, body, true); }

} // namespace

void read_book(Stream stream, void *body, SInt32) { read_book_or_play(stream, body, false); }

// --- Act ---

void write_act(Stream stream, void *body)
{
    auto *a = static_cast<Act_Record *>(body);
    // The raw block is 36 zeros, two words and 4 more zeros, 44 bytes in all. read_act takes it
    // apart in the same steps. The owner kind goes ahead of the owner because the reader needs it
    // to know which type to ask for.
    write_zeros(stream, 36);
    stream_write_u16(stream, UInt16(a->word_36));
    stream_write_u16(stream, UInt16(a->owner_kind));
    write_zeros(stream, 4);
    if (a->owner_kind == kActOwnedByBook)
        write_owner(stream, write_book, "Book", a->owner, kBookVersion, kBookStoredSize);
    else
        write_owner(stream, write_book, "Play", a->owner, kPlayVersion, kBookStoredSize);
    write_title(stream, a->title);
    stream_write_with(stream, list_of("Scene", write_scene, read_scene, kSceneVersion, kSceneStoredSize), a->scenes, kStoreHandle);
    // Panels have the same body as Scenes and share their writer. The type name, version and
    // reader differ, which keeps them apart in the file.
    stream_write_with(stream, list_of("Panel", write_scene, read_panel, kPanelVersion, kSceneStoredSize), a->panels, kStoreHandle);
    stream_write_with(stream, list_of("Scene", write_scene, read_scene, kSceneVersion, kSceneStoredSize), a->sequence_1, kStoreHandle);
    stream_write_with(stream, list_of("Scene", write_scene, read_scene, kSceneVersion, kSceneStoredSize), a->sequence_2, kStoreHandle);
    write_sized(stream, write_script, "Script", a->script, kScriptStoredSize, kScriptVersion);
    // The Act holds this list and the Draw_Index list as bare LIST pointers without a cursor, so
    // both go out with pointer storage, unlike the page lists above.
    stream_write_with(stream,
                      controller_map_descriptor(),
                      a->controller_map, kStorePointer);
    write_sized(stream, write_pad_list, "Pad_List", a->pad_list, kPadListImageSize, kPadListVersion);
    stream_write_with(stream, draw_indexes_descriptor(), a->draw_indexes, kStorePointer);
}

void read_act(Stream stream, void *body, SInt32)
{
    auto *a = static_cast<Act_Record *>(grow_record(stream, body, Size(sizeof(Act_Record))));
    if (!a)
        return;
    Handle self = own_handle(a);
    skip_bytes(stream, 36);
    a->word_36 = SInt16(stream_read_u16(stream));
    a->owner_kind = SInt16(stream_read_u16(stream));
    skip_bytes(stream, 4);
    // Must pick the same type name as write_act did. The kind has just been read from the raw
    // block for this purpose.
    if (a->owner_kind == kActOwnedByBook)
        read_owner(stream, read_book, "Book", &a->owner);
    else
        read_owner(stream, read_play, "Play", &a->owner);
    a->title = read_title(stream);
    a->scenes = read_list_of(stream, "Scene", write_scene, read_scene, kSceneVersion, g_tree.switch_scene);
    a->panels = read_list_of(stream, "Panel", write_scene, read_panel, kPanelVersion, g_tree.switch_panel);
    a->sequence_1 = read_list_of(stream, "Scene", write_scene, read_scene, kSceneVersion, g_tree.switch_scene);
    a->sequence_2 = read_list_of(stream, "Scene", write_scene, read_scene, kSceneVersion, g_tree.switch_scene);
    // The page lists left their switch callback in the user value; it is cleared so that the
    // Script and what follows do not see it.
    stream_set_user_value(stream, 0);
    a->script = static_cast<Script_Handle>(stream_read_object(stream, read_script, "Script", nullptr, kStoreHandle, false));
    // The Script of each Act read takes the place of the one before. finish_document_read sets it
    // again when it changes to another Play.
    if (a->script && !stream_error(stream))
        current_parts().script = a->script;
    a->controller_map = checked_value_list(
        stream,
        static_cast<LIST *>(stream_read_with(stream, controller_map_descriptor(), kStorePointer)),
        Size(sizeof(Entity_Controller_Map)));
    a->pad_list = static_cast<Handle>(stream_read_object(stream, read_pad_list, "Pad_List", nullptr, kStoreHandle, false));
    a->draw_indexes = checked_value_list(
        stream,
        static_cast<LIST *>(stream_read_with(stream, draw_indexes_descriptor(), kStorePointer)),
        Size(sizeof(Model_Index)));
    (void)self;
}

// --- Panel ---

// write_scene and read_scene live with the other page-holding records (diagram_streams).
void read_panel(Stream stream, void *body, SInt32 version) { read_scene(stream, body, version); }

// --- Script ---

void write_script(Stream stream, void *body)
{
    auto *s = static_cast<Script *>(body);
    write_zeros(stream, kScriptStoredSize);
    write_owner(stream, write_act, "Act", s->act, kActVersion, kActStoredSize);
    write_sized(stream, write_run_specs, "Run_Specs", s->run_specs, kRunSpecsStoredSize, kRunSpecsVersion);
    write_sized(stream, write_sector_specs, "Sector_Specs", s->sector_specs, 6, kSectorSpecsVersion);
    write_sized(stream, write_sense_setup, "Sense_Setup", s->sense_setup, kSenseSetupImageSize, kSenseSetupVersion);
}

void read_script(Stream stream, void *body, SInt32)
{
    auto *s = static_cast<Script *>(grow_record(stream, body, Size(sizeof(Script))));
    if (!s)
        return;
    skip_bytes(stream, kScriptStoredSize);
    read_owner(stream, read_act, "Act", &s->act);
    s->run_specs = static_cast<Run_Specs_Handle>(
        stream_read_object(stream, read_run_specs, "Run_Specs", nullptr, kStoreHandle, false));
    s->sector_specs = static_cast<Sector_Specs_Handle>(
        stream_read_object(stream, read_sector_specs, "Sector_Specs", nullptr, kStoreHandle, false));
    s->sense_setup = static_cast<Handle>(
        stream_read_object(stream, read_sense_setup, "Sense_Setup", nullptr, kStoreHandle, false));
}

// --- Manuscript ---

void write_manuscript(Stream stream, void *body)
{
    auto *m = static_cast<Manuscript_Record *>(body);
    write_zeros(stream, 8);
    write_file_spec(stream, &m->location);
    write_zeros(stream, 8);
    write_owner(stream, write_book, "Play", m->play, kPlayVersion, kBookStoredSize);
    // The Model is written with a user value of 0, and the caller's value is put back afterwards
    // for the objects that follow.
    std::intptr_t saved = stream_user_value(stream);
    stream_set_user_value(stream, 0);
    write_sized(stream, write_model, "Model", m->model, kModelStoredSize, kModelVersion);
    stream_set_user_value(stream, saved);
    stream_write_object(stream, raw_write_proc, "AliasRecord", m->alias, kStoreHandle, false, kAliasRecordVersion);
    write_sound_tab(stream, m->sound_tab);
    // The name starts with its length byte. That is at most 255, so the text and its terminator
    // fit in 256 bytes: a length of 3 copies 3 characters and puts the zero in path[3].
    char path[256];
    std::memcpy(path, m->location.name + 1, m->location.name[0]);
    path[m->location.name[0]] = 0;
    stream_write_object(stream, c_string_write_proc, "Pathname", path, kStoreInline, false, kPathnameVersion);
}

void read_manuscript(Stream stream, void *body, SInt32 version)
{
    auto *m = static_cast<Manuscript_Record *>(grow_record(stream, body, Size(sizeof(Manuscript_Record))));
    if (!m)
        return;
    Handle self = own_handle(m);
    skip_bytes(stream, 8);
    File_Location stored{};
    read_file_spec(stream, &stored); // a path of the writing machine: not used
    skip_bytes(stream, 8);
    std::memset(&m->location, 0, sizeof m->location);
    read_owner(stream, read_play, "Play", &m->play);
    stream_set_user_value(stream, 0);
    m->model = static_cast<Model_Handle>(stream_read_object(stream, read_model, "Model", nullptr, kStoreHandle, false));
    // The alias is read so that the stream moves past it, then dropped, and the field stays null.
    // The stream has to forget it before the handle is freed.
    auto alias = static_cast<Handle>(stream_read_object(stream, raw_read_proc, "AliasRecord", nullptr, kStoreHandle, false));
    if (alias) {
        stream_forget_object(stream, alias);
        DisposeHandle(alias);
    }
    m->alias = nullptr;
    m->sound_tab = read_sound_tab_slot(stream);
    // Older versions have no Pathname object. Their location stays as cleared above, and asking
    // for the object would take the next one in its place.
    if (version >= 257) {
        char path[256] = {};
        stream_read_object(stream, c_string_read_proc, "Pathname", path, kStoreInline, false, Size(sizeof path));
        path[sizeof path - 1] = 0;
        // A path from a document is only data: its separators become '/', and it is cut to fit.
        size_t n = std::strlen(path);
        if (n > 255)
            n = 255;
        // For example "Disk:Reel\Film" becomes "Disk/Reel/Film". The length does not change, so n
        // still fits the length byte set below.
        for (size_t i = 0; i < n; ++i)
            if (path[i] == ':' || path[i] == '\\')
                path[i] = '/';
        m->location.name[0] = UInt8(n);
        std::memcpy(m->location.name + 1, path, n);
    }
    // Stays 1 after this reader returns. In read_book_or_play the next list read replaces it with
    // a callback.
    stream_set_user_value(stream, 1);
    if (!stream_error(stream)) {
        current_parts().manuscript = self;
        current_parts().model = m->model;
    }
}

// --- Entity_Controller_Map ---

void write_entity_controller_map(Stream stream, void *body)
{
    auto *e = static_cast<Entity_Controller_Map *>(body);
    // The size belongs to one object, so it is set again before the second index and not once for
    // the pair.
    stream_set_stored_size(stream, kIndexStoredSize);
    stream_write_object(stream, write_model_index, "Model_Index", &e->entity, kStoreInline, false, kModelIndexVersion);
    stream_set_stored_size(stream, kIndexStoredSize);
    stream_write_object(stream, write_draw_index, "Draw_Index", &e->control, kStoreInline, false, kDrawIndexVersion);
}

void read_entity_controller_map(Stream stream, void *body, SInt32)
{
    // The indexes are read straight into the list element, so the element must have room for both
    // before either is read.
    if (stream_body_size(stream) < Size(sizeof(Entity_Controller_Map))) {
        set_error(stream, kStreamUnknownObject);
        return;
    }
    auto *e = static_cast<Entity_Controller_Map *>(body);
    stream_read_object(stream, read_model_index, "Model_Index", &e->entity, kStoreInline, false, Size(sizeof(Model_Index)));
    // A Draw_Index has the type Model_Index in memory too, which is why both reads give the same
    // size.
    stream_read_object(stream, read_draw_index, "Draw_Index", &e->control, kStoreInline, false, Size(sizeof(Model_Index)));
}

// --- Windows ---

namespace {

// One window as window_at reports it. A view_type of 0 or more marks a model window, and -1 a pad
// window, for which pad is the pad shown.
struct Window_Entry {
    SInt16 record_kind;
    SInt16 view_type;
    SInt16 visible;
    Rect frame;
    Handle pad;
};

// Corners go out as unsigned words and read_rect turns them back into signed ones: a left of -10
// is stored as 65526 and read as -10. Both must keep the order top, left, bottom, right.
void write_rect(Stream s, const Rect &r)
{
    stream_write_u16(s, UInt16(r.top));
    stream_write_u16(s, UInt16(r.left));
    stream_write_u16(s, UInt16(r.bottom));
    stream_write_u16(s, UInt16(r.right));
}

Rect read_rect(Stream s)
{
    Rect r;
    r.top = SInt16(stream_read_u16(s));
    r.left = SInt16(stream_read_u16(s));
    r.bottom = SInt16(stream_read_u16(s));
    r.right = SInt16(stream_read_u16(s));
    return r;
}

// The window entry being written or read (the window objects carry it in their bodies).
struct Window_Body {
    Window_Entry entry;
};

} // namespace

// Drawing windows are not listed: the model window always fills the frame window's work area and
// the opener makes it once the whole document is read. The list keeps the pad windows.
void write_window_list(Stream stream, void *)
{
    // Without a window_count callback the list is written empty. The count is held between 0 and
    // 1000, the same limit above which read_window_list refuses a file.
    SInt32 n = g_tree.window_count ? g_tree.window_count() : 0;
    if (n < 0)
        n = 0;
    if (n > kMaxWindows)
        n = kMaxWindows;
    std::vector<Window_Body> windows(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        Window_Entry &w = windows[size_t(i)].entry;
        // Fields that window_at leaves untouched keep these values, which describe a hidden pad
        // window without a pad.
        w = Window_Entry{0, -1, 0, Rect{}, nullptr};
        g_tree.window_at(i, &w.record_kind, &w.view_type, &w.visible, &w.frame, &w.pad);
    }
    // The layout is the count, then one kind word for each window, then the window objects in the
    // same order. The reader needs the kinds first to know which type to ask for.
    stream_write_u16(stream, UInt32(n));
    for (const Window_Body &w : windows)
        stream_write_u16(stream, UInt16(w.entry.record_kind));
    // The measuring pass and the file pass must hand the stream the same blocks.
    std::vector<Ptr> &blocks = g_window_blocks;
    // Block i belongs to window i. With 3 windows the first pass allocates three blocks, and the
    // next pass finds them and just refreshes their contents. They stay alive until
    // release_window_records.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (blocks.size() <= i) {
            Ptr block = NewPtrClear(sizeof(Window_Body));
            if (!block) {
                set_error(stream, kStreamNoMapMemory);
                return;
            }
            blocks.push_back(block);
        }
        Ptr block = blocks[i];
        std::memcpy(block, &windows[i], sizeof(Window_Body));
        if (windows[i].entry.view_type >= 0)
            stream_write_object(stream, write_model_window, "Model_Window", block, kStorePointer, false, kModelWindowVersion);
        else
            stream_write_object(stream, write_pad_window, "Pad_Window", block, kStorePointer, false, kPadWindowVersion);
    }
}

void write_model_window(Stream stream, void *body)
{
    const Window_Entry &w = static_cast<Window_Body *>(body)->entry;
    stream_write_u16(stream, UInt16(w.view_type));
    stream_write_u16(stream, UInt16(w.visible));
    write_rect(stream, w.frame);
    write_owner(stream, write_book, "Book", current_parts().book, kBookVersion, kBookStoredSize);
}

void write_pad_window(Stream stream, void *body)
{
    const Window_Entry &w = static_cast<Window_Body *>(body)->entry;
    stream_write_u16(stream, UInt16(w.visible));
    UInt32 deco = shell_services().frame_decoration_height ? shell_services().frame_decoration_height() : 0;
    Rect r = w.frame;
    // The low word is the height above the content and the high word the width beside it. With
    // 0x0004001E, down is 30 and across is 4, so a frame with top 100 and left 50 is stored with
    // 70 and 46. Bottom and right move by the same amounts, which keeps the size.
    SInt16 down = SInt16(deco & 0xFFFF), across = SInt16(deco >> 16);
    r.top = SInt16(r.top - down);
    r.bottom = SInt16(r.bottom - down);
    r.left = SInt16(r.left - across);
    r.right = SInt16(r.right - across);
    write_rect(stream, r);
    // The pad may be a forward reference, and it is left out under the caller flag, as the owners
    // are. read_pad_window makes no window when it gets no pad.
    stream_write_object(stream, write_pad, "Pad", stream_caller_flag(stream) ? nullptr : w.pad, kStoreHandle, true,
                        kPadVersion);
}

void read_window_list(Stream stream, void *, SInt32)
{
    SInt32 n = SInt32(stream_read_u16(stream));
    if (stream_error(stream))
        return;
    // Each window takes at least the two bytes of its kind word, so a count of 500 needs 1000
    // bytes left in the stream. A count that cannot fit is refused before the vector is filled.
    if (n > kMaxWindows || Size(n) * 2 > stream_size(stream) - stream_position(stream)) {
        set_error(stream, kStreamUnknownObject);
        return;
    }
    std::vector<SInt16> kinds(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i)
        kinds[size_t(i)] = SInt16(stream_read_u16(stream));
    bool model_window = false;
    for (SInt32 i = 0; i < n && !stream_error(stream); ++i) {
        void *w;
        if (kinds[size_t(i)] == kPadWindowKind) {
            w = stream_read_object(stream, read_pad_window, "Pad_Window", nullptr, kStorePointer, false);
        } else {
            w = stream_read_object(stream, read_model_window, "Model_Window", nullptr, kStorePointer, false);
            model_window = model_window || w;
        }
        if (w) {
            // The window itself was made by the hook inside the reader, so the body block has done
            // its work. The stream forgets it before it is freed.
            stream_forget_object(stream, w);
            DisposePtr(static_cast<Ptr>(w));
        }
    }
    // A list without a model window, such as one that holds just pads, gets the default windows
    // instead. After an error no window is added.
    if (!model_window && !stream_error(stream) && g_tree.make_default_windows)
        g_tree.make_default_windows(current_parts().book);
}

void read_model_window(Stream stream, void *body, SInt32)
{
    // read_window_list frees the body with DisposePtr, so any other storage kind is refused. The
    // values are read into locals and go straight to the hook; nothing is put in the body.
    if (stream_object_storage(stream) != kStorePointer) {
        set_error(stream, kStreamUnknownObject);
        return;
    }
    (void)body;
    SInt16 view_type = SInt16(stream_read_u16(stream));
    SInt16 visible = SInt16(stream_read_u16(stream));
    Rect frame = read_rect(stream);
    // A Book named in the file is used first. When there is none, as when it was saved under the
    // caller flag, the window goes to the Book being read.
    auto book = static_cast<Handle>(stream_read_object(stream, read_book, "Book", nullptr, kStoreHandle, false));
    if (!book)
        book = current_parts().book;
    if (stream_error(stream))
        return;
    // Without the hook the fields are still read, so the stream stays in step, but no window is
    // made. A hook that answers false stops the read as out of memory.
    if (g_tree.make_model_window && !g_tree.make_model_window(book, view_type, visible, frame))
        set_error(stream, kStreamNoObjectMemory);
}

void read_pad_window(Stream stream, void *body, SInt32)
{
    if (stream_object_storage(stream) != kStorePointer) {
        set_error(stream, kStreamUnknownObject);
        return;
    }
    (void)body;
    SInt16 visible = SInt16(stream_read_u16(stream));
    Rect frame = read_rect(stream);
    auto pad = static_cast<Handle>(stream_read_object(stream, read_pad, "Pad", nullptr, kStoreHandle, false));
    if (stream_error(stream))
        return;
    // A window whose pad is missing is passed over without an error.
    if (pad && g_tree.make_pad_window && !g_tree.make_pad_window(pad, visible, frame))
        set_error(stream, kStreamNoObjectMemory);
}

// --- Checking a tree read from a document ---

namespace {

bool record_of(Handle h, Size size) { return h && *h && GetHandleSize(h) >= size; }

// Adds the elements to out, each checked to be at least size bytes. A null list is accepted as
// empty. On false, out may already hold the elements before the bad one, so callers must not use
// it then.
bool list_records(List_Handle list, Size size, std::vector<Handle> *out)
{
    if (!list)
        return true;
    if (!record_of(Handle(list), Size(sizeof(List))))
        return false;
    LIST *l = (*list)->list;
    if (l && l->element_kind != kElementHandle)
        return false;
    for (SInt32 p = l ? list_first(l) : 0; l && p != list_end(l); p = list_next(p, l)) {
        Handle e;
        std::memcpy(&e, list_item(p, l), sizeof e);
        if (!record_of(e, size))
            return false;
        out->push_back(e);
    }
    return true;
}

bool pages_sound(List_Handle list, Handle act)
{
    std::vector<Handle> pages;
    if (!list_records(list, Size(sizeof(Scene_Record)), &pages))
        return false;
    return true;
}

// A missing Act is accepted. One that is present must point back at the record that holds it and
// carry the matching owner kind, because the writer picks the owner's type name by that kind.
bool act_sound(Handle act, Handle owner, bool by_book)
{
    if (!act)
        return true;
    if (!record_of(act, Size(sizeof(Act_Record))))
        return false;
    const auto *a = reinterpret_cast<const Act_Record *>(*act);
    if (a->owner != owner || (a->owner_kind == kActOwnedByBook) != by_book)
        return false;
    if (a->script && !record_of(Handle(a->script), Size(sizeof(Script))))
        return false;
    return pages_sound(a->scenes, act) && pages_sound(a->panels, act) && pages_sound(a->sequence_1, act) &&
           pages_sound(a->sequence_2, act);
}

bool manuscript_sound(Handle manuscript)
{
    if (!manuscript)
        return true;
    if (!record_of(manuscript, Size(sizeof(Manuscript_Record))))
        return false;
    Model_Handle model = (*reinterpret_cast<Manuscript_Handle>(manuscript))->model;
    return !model || record_of(Handle(model), Size(sizeof(Model)));
}

} // namespace

// Run on a tree read from a document before finish_document_read, which follows these handles
// without testing their sizes again. It checks that the Book has no owner, that each Play points
// back at this Book, and that the Acts point back at their Play. Missing optional records pass.
bool document_tree_sound(Book_Handle book)
{
    if (!record_of(Handle(book), Size(sizeof(Book_Record))) || (*book)->owner)
        return false;
    const Book_Record *b = *book;
    if (b->prefs && !record_of(b->prefs, Size(sizeof(Book_Prefs))))
        return false;
    if (!act_sound(b->act, Handle(book), true) || !manuscript_sound(b->manuscript))
        return false;
    std::vector<Handle> plays;
    if (!list_records(b->list, Size(sizeof(Book_Record)), &plays))
        return false;
    for (Handle play : plays) {
        const auto *p = reinterpret_cast<const Book_Record *>(*play);
        if (p->owner != Handle(book) || (p->prefs && !record_of(p->prefs, Size(sizeof(Play_Prefs)))))
            return false;
        // Checked apart from the list below, since the act field need not name an Act that is in
        // it.
        if (!act_sound(p->act, play, false) || !manuscript_sound(p->manuscript))
            return false;
        std::vector<Handle> acts;
        if (!list_records(p->list, Size(sizeof(Act_Record)), &acts))
            return false;
        for (Handle act : acts)
            if (!act_sound(act, play, false))
                return false;
    }
    return true;
}

// Finishes what needs the whole document in memory: print records, font maps, the Models' indexes,
// and which Play is current. It relies on a tree that document_tree_sound has accepted.
void finish_document_read(Book_Handle book)
{
    if (!book)
        return;
    std::vector<Handle> records{Handle(book)};
    std::vector<Handle> plays;
    list_records((*book)->list, Size(sizeof(Book_Record)), &plays);
    records.insert(records.end(), plays.begin(), plays.end());
    Current_Parts &parts = current_parts();
    // The loop below points the current Model at each Play's Model in turn, so the one left by the
    // reading is kept and put back afterwards.
    Model_Handle current_model = parts.model;
    for (Handle r : records) {
        auto b = reinterpret_cast<Book_Handle>(r);
        auto setup = reinterpret_cast<Print_Setup_Handle>((*b)->print_setup);
        if (setup && (*setup)->valid != 1)
            new_print_record(setup);
        // The Book just needs its print record; font maps and Models are dealt with Play by Play.
        if (r == Handle(book))
            continue;
        if (!(*b)->font_map)
            (*b)->font_map = Handle(new_font_map());
        auto map = reinterpret_cast<Font_Map_Handle>((*b)->font_map);
        // The order matters: the map is matched first, then this Play's Model is made current, and
        // only then is the map applied.
        match_font_map(map);
        Handle manuscript = (*b)->manuscript;
        parts.model = manuscript ? (*reinterpret_cast<Manuscript_Handle>(manuscript))->model : nullptr;
        // A file that stored no list of sets: the Model still owns one, empty, for its arrays.
        if (parts.model && !(*parts.model)->subscript_sets)
            (*parts.model)->subscript_sets = Handle(new_sset_list());
        apply_font_map(map);
        // The Model is whole now: its entity index files every variable.
        if (parts.model)
            svc_rebuild_entity_index(Handle(parts.model));
    }
    parts.model = current_model;
    // Each Play read made itself current; the document opens on the Play its list stands at.
    auto chosen = static_cast<Book_Handle>(list_cursor_current((*book)->list));
    // With three Plays and the list standing at the first, reading leaves the third current, and
    // this moves every current part back to the first. When the chosen Play is already current or
    // has no Manuscript, the parts stay as they are.
    if (chosen && *chosen && Handle(chosen) != parts.play && (*chosen)->manuscript) {
        auto act = static_cast<Act_Handle>(list_cursor_nth((*chosen)->list, 0));
        parts.play = Handle(chosen);
        parts.act = Handle(act);
        // An Act without a Script leaves the current Script unchanged.
        if (act && *act && (*act)->script)
            parts.script = (*act)->script;
        parts.manuscript = (*chosen)->manuscript;
        current_model = (*reinterpret_cast<Manuscript_Handle>(parts.manuscript))->model;
        parts.model = current_model;
        if (current_model) {
            // Set without a test, since the current ones may belong to the Play that was read
            // last. The block below fills them in only where none is set.
            set_simulation_model((*current_model)->simulation);
            set_drawing_model(model_current_drawing(current_model));
        }
    }
    if (current_model) {
        if (!current_simulation_model())
            set_simulation_model((*current_model)->simulation);
        if (!current_drawing_model())
            set_drawing_model(model_current_drawing(current_model));
    }
}

// To be called once the last pass of a save is over, as the passes share these blocks. Clearing
// the vector makes the next save start with new ones.
void release_window_records()
{
    for (Ptr p : g_window_blocks)
        DisposePtr(p);
    g_window_blocks.clear();
}

void install_document_tree_hooks()
{
    // The writer and the reader are installed together so that a Manuscript reached through the
    // hooks uses the same format in both directions.
    record_stream_hooks().write_manuscript = write_manuscript;
    record_stream_hooks().read_manuscript = read_manuscript;
}
