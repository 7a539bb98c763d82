// Freeing the records that interface objects, posters and pads hang from a document.
#include "store/interface/record_disposal.h"

#include "store/containers/bitset.h"
#include "store/containers/blocks.h"
#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "store/interface/interface_services.h"
#include "store/interface/media_records.h"
#include "store/interface/pad_records.h"
#include "store/model/batch.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <cstring>
#include <vector>

namespace {

// Views a handle's block as a T. The handle must not be null, and the pointer holds only while the
// block stays put, which is why callers fetch it again after calls that may move memory.
template <class T> T *rec(Handle h) { return reinterpret_cast<T *>(*h); }

void dispose_if_set(Handle h)
{
    if (h)
        DisposeHandle(h);
}

// The handle elements of a LIST, copied out so that freeing them cannot disturb the walk.
template <class Visit> void each_handle(LIST *list, Visit visit)
{
    // A LIST of plain values has no handles in it, so its bytes must not be taken for one. The
    // LIST itself is never freed here; that is left to the caller.
    if (!list || list->element_kind == kElementValue)
        return;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        Handle h;
        std::memcpy(&h, list_item(p, list), sizeof h);
        if (h)
            visit(h);
    }
}

// The record's change log and its jump place; a registered place leaves the drawing's
// dependents first, so that closing the drawing later writes into no freed place.
void free_slider_parts(Slider_Type *r)
{
    dispose_if_set(r->log_condn);
    dispose_if_set(r->log_page);
    Handle place = r->play_where;
    // The field is cleared before the service runs, so the record no longer names the place while
    // it is being disposed of.
    r->play_where = nullptr;
    svc_play_where_dispose(place);
}

void free_annotation(Handle note)
{
    if (!note)
        return;
    auto *n = rec<Annotation_Info>(note);
    dispose_if_set(n->text);
    // A kind that is neither sound nor picture counts as a movie. The choice matters because
    // dispose_media_tab frees the data of pictures only.
    SInt32 kind = n->kind == kAnnotationSound ? kMediaSound : n->kind == kAnnotationPicture ? kMediaPicture : kMediaMovie;
    dispose_media_tab(rec<Annotation_Info>(note)->media, kind);
    DisposeHandle(note);
}

// A story: a List of Story_List handles, each with its steps and their annotations.
void free_story(Handle story)
{
    auto cursor = reinterpret_cast<List_Handle>(story);
    if (!cursor)
        return;
    for (SInt32 i = 0; i < list_cursor_count(cursor); ++i) {
        auto list = static_cast<Handle>(list_cursor_nth(cursor, i));
        // Null or short elements have no steps that could be read, so the walk passes over them;
        // their blocks are left to the cursor disposal at the end.
        if (!list || GetHandleSize(list) < Size(sizeof(Story_List)))
            continue;
        if (Handle steps = rec<Story_List>(list)->steps) {
            // The number of steps comes from the block size; the division rounds down, so trailing
            // bytes that do not fill a whole Story_Entity are ignored.
            SInt32 count = SInt32(GetHandleSize(steps) / Size(sizeof(Story_Entity)));
            for (SInt32 k = 0; k < count; ++k)
                free_annotation(rec<Story_Entity>(steps)[k].annotation);
            DisposeHandle(steps);
        }
    }
    list_cursor_dispose(cursor, dispose_handle_proc);
}

void free_button(Handle h)
{
    auto *b = rec<Button_Type>(h);
    // Decided while the record is still whole, because the answer is needed only after several of
    // its parts have been freed.
    const bool picture = button_media_is_picture(b);
    dispose_if_set(b->condition);
    // A registered place leaves the dependents it was registered with.
    Handle place = b->play_where;
    b->play_where = nullptr;
    svc_play_where_dispose(place);
    // The record pointer is fetched again because the service call may have moved the block.
    b = rec<Button_Type>(h);
    dispose_if_set(b->references);
    dispose_media_tab(b->media, picture ? kMediaPicture : kMediaMovie);
    dispose_media_tab(rec<Button_Type>(h)->sound, kMediaSound);
    b = rec<Button_Type>(h);
    dispose_if_set(b->text_44);
    dispose_if_set(b->text_56);
    dispose_if_set(b->text_70);
    free_story(b->story);
    DisposeHandle(h);
}

// Frees the parts that the object's kind letter implies, then the block. Each case checks the size
// first, so a block shorter than its struct is freed without its fields being read.
void free_kind_record(Handle r, UInt8 kind)
{
    switch (kind) {
    case '@': case 'J': case 'R': case 'W': case 'Z':
        if (GetHandleSize(r) >= Size(sizeof(Slider_Type)))
            free_slider_parts(rec<Slider_Type>(r));
        break;
    case 'G':
        if (GetHandleSize(r) >= Size(sizeof(Gf_Type))) {
            dispose_if_set(rec<Gf_Type>(r)->x_points);
            dispose_if_set(rec<Gf_Type>(r)->y_points);
        }
        break;
    case 'L':
        // The handle holds an array of Lid_Info, its length taken from the block size. Each entry
        // may own a second array of Slider_Type in ranges, whose parts go before the array does.
        for (Size i = 0; i < GetHandleSize(r) / Size(sizeof(Lid_Info)); ++i) {
            Lid_Info *l = rec<Lid_Info>(r) + i;
            dispose_if_set(l->title);
            dispose_if_set(l->values);
            if (Handle ranges = rec<Lid_Info>(r)[i].ranges) {
                for (Size k = 0; k < GetHandleSize(ranges) / Size(sizeof(Slider_Type)); ++k)
                    free_slider_parts(rec<Slider_Type>(ranges) + k);
                DisposeHandle(ranges);
            }
        }
        break;
    case 'N':
        if (GetHandleSize(r) >= Size(sizeof(Button_Type))) {
            free_button(r);
            // free_button has already disposed of r, so leaving the switch normally would free the
            // block twice.
            return;
        }
        break;
    default: break;
    }
    DisposeHandle(r);
}

// Frees a page's parts as the pad's kind dictates. A kind other than graph or table is treated as
// a Loop. The page's pad field points back to its owner and is not freed.
void free_pad_page(SInt16 kind, Handle page)
{
    if (kind == kGraphPad && GetHandleSize(page) >= Size(sizeof(Graph_Type))) {
        auto *g = rec<Graph_Type>(page);
        dispose_if_set(g->title);
        dispose_if_set(g->list);
        dispose_if_set(g->note);
        if (Handle curves = rec<Graph_Type>(page)->curves) {
            // The loop bound is what the block can hold, not the record's curve_count, so a wrong
            // count cannot lead outside the block.
            for (Size i = 0; i < GetHandleSize(curves) / Size(sizeof(Curve_Type)); ++i) {
                Curve_Type *c = rec<Curve_Type>(curves) + i;
                dispose_if_set(c->list);
                dispose_if_set(rec<Curve_Type>(curves)[i].values);
                // The annotations go in two steps: each_handle frees the records with their label
                // and text, then list_dispose frees the LIST that held them.
                LIST *notes = rec<Curve_Type>(curves)[i].annotations;
                each_handle(notes, [](Handle n) {
                    if (GetHandleSize(n) >= Size(sizeof(Curve_Annotation))) {
                        dispose_if_set(rec<Curve_Annotation>(n)->label);
                        dispose_if_set(rec<Curve_Annotation>(n)->text);
                    }
                    DisposeHandle(n);
                });
                if (notes)
                    list_dispose(notes);
            }
            DisposeHandle(curves);
        }
    } else if (kind == kTablePad && GetHandleSize(page) >= Size(sizeof(Table_Type))) {
        auto *t = rec<Table_Type>(page);
        dispose_if_set(t->title);
        dispose_if_set(rec<Table_Type>(page)->footer);
        if (rec<Table_Type>(page)->marks)
            bitset_dispose(rec<Table_Type>(page)->marks);
        if (Handle columns = rec<Table_Type>(page)->columns) {
            for (Size i = 0; i < GetHandleSize(columns) / Size(sizeof(Table_Var_Type)); ++i) {
                if (Handle histories = rec<Table_Var_Type>(columns)[i].histories) {
                    // Three levels are undone from the inside out: the data and extra handles of
                    // each run_handle, then the histories block, then the columns block.
                    for (Size k = 0; k < GetHandleSize(histories) / Size(sizeof(run_handle)); ++k) {
                        dispose_if_set(reinterpret_cast<run_handle *>(*histories)[k].data);
                        dispose_if_set(reinterpret_cast<run_handle *>(*histories)[k].extra);
                    }
                    DisposeHandle(histories);
                }
            }
            DisposeHandle(columns);
        }
    } else if (kind != kGraphPad && kind != kTablePad && GetHandleSize(page) >= Size(sizeof(Loop))) {
        dispose_if_set(rec<Loop>(page)->title);
        if (rec<Loop>(page)->path)
            list_dispose(rec<Loop>(page)->path);
        if (rec<Loop>(page)->members)
            list_dispose(rec<Loop>(page)->members);
    }
    // Reached for every page, so one too short for its struct still has its block freed.
    DisposeHandle(page);
}

// --- Posters ---

// The parts of one poster tab (its media, sound and place); the tab's own block stays.
void free_poster_tab_parts(Handle tab)
{
    if (!tab || GetHandleSize(tab) < Size(sizeof(Poster_Tab)))
        return;
    // The closer gets the whole tab while its alias and data are still in place, which works
    // because a Media_Tab is the head of a Poster_Tab. The record is fetched again afterwards, as
    // the closer may have changed it.
    if (rec<Poster_Tab>(tab)->tab_kind == 1)
        svc_close_media(kMediaMovie, tab); // the movie is closed, not only its handle freed
    Poster_Tab *t = rec<Poster_Tab>(tab);
    dispose_if_set(t->media.alias);
    // For tab_kind 3 the data is a Picture_Data with a picture handle of its own, so a plain
    // DisposeHandle would leak that picture.
    if (t->tab_kind == 3)
        dispose_picture_data(t->media.data);
    else
        dispose_if_set(t->media.data);
    dispose_media_tab(rec<Poster_Tab>(tab)->sound, kMediaSound);
    Handle place = rec<Poster_Tab>(tab)->play_where;
    rec<Poster_Tab>(tab)->play_where = nullptr;
    svc_play_where_dispose(place); // a registered place leaves its dependents first
}

// One page of a poster's collection: a List of tabs.
void free_poster_page(Handle h)
{
    auto page = reinterpret_cast<List_Handle>(h);
    // The parts must go first: list_cursor_dispose is given dispose_handle_proc, which deals only
    // with the tab blocks themselves.
    for (SInt32 i = 0; i < list_cursor_count(page); ++i)
        free_poster_tab_parts(static_cast<Handle>(list_cursor_nth(page, i)));
    list_cursor_dispose(page, dispose_handle_proc);
}

// A byte copy of a handle; a null handle copies as null. False when memory fails.
bool copy_bytes(Handle from, Handle *to)
{
    *to = from;
    return !from || HandToHand(to) == noErr;
}

// A picture's embedded data with its picture.
bool copy_picture_data(Handle from, Handle *to)
{
    if (!copy_bytes(from, to))
        return false;
    if (!*to || GetHandleSize(*to) < Size(sizeof(Picture_Data)))
        return true;
    // The byte copy still names the source's picture. Clearing it means that the failure path
    // below frees only the new block and not the source's picture.
    rec<Picture_Data>(*to)->picture = nullptr;
    Handle picture;
    if (!copy_bytes(rec<Picture_Data>(from)->picture, &picture)) {
        dispose_picture_data(*to);
        *to = nullptr;
        return false;
    }
    rec<Picture_Data>(*to)->picture = picture;
    return true;
}

// A sound attachment: the tab and its alias, the parts its disposal frees. Its data is not
// owned by the tab (the disposal leaves it), so the copy does not share it.
bool copy_sound_tab(Handle from, Handle *to)
{
    if (!copy_bytes(from, to))
        return false;
    if (!*to || GetHandleSize(*to) < Size(sizeof(Media_Tab)))
        return true;
    // Both fields still name the source's handles after the byte copy. The alias is then copied,
    // while data stays null in the new tab.
    rec<Media_Tab>(*to)->data = rec<Media_Tab>(*to)->alias = nullptr;
    Handle alias;
    if (!copy_bytes(rec<Media_Tab>(from)->alias, &alias)) {
        dispose_media_tab(*to, kMediaSound);
        *to = nullptr;
        return false;
    }
    rec<Media_Tab>(*to)->alias = alias;
    return true;
}

// One tab with the parts free_poster_tab_parts frees; a block too short for a tab is copied
// as bytes, as it is freed so.
Handle copy_poster_tab(Handle from)
{
    Handle to;
    if (!copy_bytes(from, &to))
        return nullptr;
    if (GetHandleSize(to) < Size(sizeof(Poster_Tab)))
        return to;
    Poster_Tab *t = rec<Poster_Tab>(to);
    // All owned fields are cleared before any copying, so free_poster_tab_parts on the failure
    // path meets only null or handles that belong to the copy.
    t->media.data = t->media.alias = t->sound = t->play_where = nullptr;
    Handle made = nullptr;
    const SInt16 kind = rec<Poster_Tab>(from)->tab_kind;
    // A movie tab's copy opens its own movie from the file when it is first shown.
    bool ok = kind == 1   ? true
              : kind == 3 ? copy_picture_data(rec<Poster_Tab>(from)->media.data, &made)
                          : copy_bytes(rec<Poster_Tab>(from)->media.data, &made);
    // Each part is stored as soon as it is made, which lets the failure path find it. Once ok is
    // false the later copies are skipped and made is not stored again.
    if (ok)
        rec<Poster_Tab>(to)->media.data = made;
    ok = ok && copy_bytes(rec<Poster_Tab>(from)->media.alias, &made);
    if (ok)
        rec<Poster_Tab>(to)->media.alias = made;
    ok = ok && copy_sound_tab(rec<Poster_Tab>(from)->sound, &made);
    if (ok)
        rec<Poster_Tab>(to)->sound = made;
    // Without this, a tab that has no place would store the leftover sound copy in play_where, and
    // that handle would later be freed twice.
    made = nullptr;
    if (ok && rec<Poster_Tab>(from)->play_where) {
        made = svc_play_where_copy(rec<Poster_Tab>(from)->play_where); // registered
        ok = made != nullptr;
    }
    if (ok) {
        rec<Poster_Tab>(to)->play_where = made;
        return to;
    }
    // For tab_kind 1 this also calls the close_media entry on a copy whose data is null, so a
    // closer has to accept such a tab.
    free_poster_tab_parts(to);
    DisposeHandle(to);
    return nullptr;
}

// Reads the handle at a LIST position, which must be that of an element and not list_end.
Handle handle_at(SInt32 position, LIST *list)
{
    Handle h;
    std::memcpy(&h, list_item(position, list), sizeof h);
    return h;
}

// One page: its tabs copied in order, the copy at the same index, with the same callback.
Handle copy_poster_page(Handle from)
{
    auto page = reinterpret_cast<List_Handle>(from);
    // A block too short to be a List, or a List without a LIST, has no tabs to walk and is copied
    // as bytes.
    if (GetHandleSize(from) < Size(sizeof(List)) || !(*page)->list) {
        Handle to;
        return copy_bytes(from, &to) ? to : nullptr;
    }
    const SInt32 count = list_cursor_count(page);
    // An empty page still asks for a capacity of 1. The element kind is carried over so that later
    // walks treat the copy as they do the source.
    LIST *tabs = list_create(nullptr, count > 0 ? count : 1, kElementAddressSize, (*page)->list->element_kind);
    if (!tabs)
        return nullptr;
    std::vector<Handle> made;
    // Room is reserved up front, so push_back needs no allocation while a fresh tab copy is held
    // only by a local variable.
    made.reserve(size_t(count));
    // Frees the tab copies made so far and then the LIST, if one is passed. Inserting a tab does
    // not hand over its ownership, so both have to be released.
    auto fail = [&made](LIST *list) -> Handle {
        for (Handle tab : made) {
            free_poster_tab_parts(tab);
            dispose_if_set(tab);
        }
        if (list)
            list_dispose(list);
        return nullptr;
    };
    for (SInt32 i = 0; i < count; ++i) {
        auto tab = static_cast<Handle>(list_cursor_nth(page, i));
        // A null tab keeps its place: tabs A, null, C become A', null, C', so indexes match. Only
        // a null copy of a tab that is not null counts as failure.
        Handle copy = tab ? copy_poster_tab(tab) : nullptr;
        if (tab && !copy)
            return fail(tabs);
        made.push_back(copy);
        list_insert(&copy, list_end(tabs), tabs);
    }
    List_Handle to = list_cursor_create(tabs, nullptr);
    if (!to)
        return fail(nullptr); // the failed List freed its LIST
    // The index is set before the callback is put in, so this move cannot trigger the source
    // page's callback on the copy.
    list_cursor_go_to(to, list_cursor_index(page));
    (*to)->change_callback = (*page)->change_callback;
    return reinterpret_cast<Handle>(to);
}

// A collection, page by page, into *to. On failure *to holds the pages made so far (none of
// them partial) for dispose_poster_records to free.
bool copy_poster_collection(LIST *from, LIST **to)
{
    *to = nullptr;
    if (!from)
        return true;
    // Plain values own nothing further, so appending the source to a null LIST is enough to make
    // the copy.
    if (from->element_kind == kElementValue) {
        *to = list_append_all(nullptr, from);
        return *to != nullptr;
    }
    const SInt32 count = list_count(from);
    *to = list_create(nullptr, count > 0 ? count : 1, kElementAddressSize, from->element_kind);
    if (!*to)
        return false;
    for (SInt32 p = list_first(from); p != list_end(from); p = list_next(p, from)) {
        Handle page = handle_at(p, from);
        Handle copy = page ? copy_poster_page(page) : nullptr;
        // Returns with the LIST still in *to; the caller stores it in the poster copy, from which
        // the finished pages are freed.
        if (page && !copy)
            return false;
        list_insert(&copy, list_end(*to), *to);
    }
    return true;
}

} // namespace

// Frees what hangs from an object but not the object record itself. The fields end up null, so a
// second call finds nothing left to free.
void dispose_object_records(Object_Handle h)
{
    if (!h)
        return;
    dispose_movie_attach((*h)->movies);
    dispose_media_tab((*h)->picture, kMediaPicture);
    // For kind 'Z' the references field holds a sound attachment with its own alias, not a plain
    // block.
    if ((*h)->kind == 'Z')
        dispose_media_tab((*h)->references, kMediaSound);
    else
        dispose_if_set((*h)->references);
    if (Handle r = (*h)->kind_record)
        free_kind_record(r, (*h)->kind);
    (*h)->movies = (*h)->picture = (*h)->references = (*h)->kind_record = nullptr;
}

// The hanging records must go first, while the object's handle can still be looked up. The lookup
// uses the current drawing model, so that has to be the object's drawing.
void dispose_object_with_records(SInt16 object)
{
    dispose_object_records(object_handle(current_drawing_model(), object));
    store_dispose_object_record(object);
}

void dispose_poster_tab(Handle tab)
{
    if (!tab)
        return;
    free_poster_tab_parts(tab);
    DisposeHandle(tab);
}

Handle duplicate_poster_tab(Handle tab)
{
    return tab ? copy_poster_tab(tab) : nullptr;
}

void dispose_poster_records(Handle poster)
{
    if (!poster)
        return;
    if (GetHandleSize(poster) >= Size(sizeof(Poster_Info))) {
        for (LIST *tabs : {rec<Poster_Info>(poster)->tabs_0, rec<Poster_Info>(poster)->tabs_4}) {
            if (!tabs)
                continue;
            // For a LIST of plain values this does nothing, and only the LIST is freed below.
            each_handle(tabs, free_poster_page);
            list_dispose(tabs);
        }
    }
    DisposeHandle(poster);
}

// Returns null both for a null poster and when memory fails. A block too short for Poster_Info
// comes back as a byte copy.
Handle copy_poster_records(Handle poster)
{
    Handle to;
    if (!poster || !copy_bytes(poster, &to))
        return nullptr;
    if (GetHandleSize(to) < Size(sizeof(Poster_Info)))
        return to;
    // The copied bytes still name the source's collections; left in place, a failure would make
    // dispose_poster_records free the original's pages.
    rec<Poster_Info>(to)->tabs_0 = rec<Poster_Info>(to)->tabs_4 = nullptr;
    LIST *made = nullptr;
    bool ok = copy_poster_collection(rec<Poster_Info>(poster)->tabs_0, &made);
    // Stored even when the copy failed, so that the pages already made are reachable for disposal.
    rec<Poster_Info>(to)->tabs_0 = made;
    // If the first collection failed, the second is not attempted and tabs_4 must receive null;
    // otherwise both fields would name the same LIST and it would be freed twice.
    made = nullptr;
    ok = ok && copy_poster_collection(rec<Poster_Info>(poster)->tabs_4, &made);
    rec<Poster_Info>(to)->tabs_4 = made;
    if (ok)
        return to;
    dispose_poster_records(to);
    return nullptr;
}

void dispose_pad_list_records(Handle pad_list)
{
    if (!pad_list)
        return;
    if (GetHandleSize(pad_list) >= Size(sizeof(Pad_List))) {
        if (LIST *pads = rec<Pad_List>(pad_list)->pads) {
            // Works from the inside out: region, pages, the pages LIST, then the pad block. A
            // block too short for a Pad is freed without looking inside.
            each_handle(pads, [](Handle pad) {
                if (GetHandleSize(pad) >= Size(sizeof(Pad))) {
                    if (Handle region = rec<Pad>(pad)->region)
                        DisposeRgn(reinterpret_cast<RgnHandle>(region));
                    if (LIST *pages = rec<Pad>(pad)->pages) {
                        // The kind is stored on the pad, not on its pages, so it is read here and
                        // handed to each page's disposal.
                        SInt16 kind = rec<Pad>(pad)->kind;
                        each_handle(pages, [kind](Handle page) { free_pad_page(kind, page); });
                        list_dispose(pages);
                    }
                }
                DisposeHandle(pad);
            });
            list_dispose(pads);
        }
    }
    DisposeHandle(pad_list);
}

void dispose_batch_chain(Handle batch)
{
    while (batch) {
        // The link is read before free_batch, since the record that holds it is gone afterwards.
        Handle next = batch_record(batch)->next;
        free_batch(batch);
        batch = next;
    }
}

// Fills only entries that are still null, so a disposal installed earlier by another owner stays
// in force and a repeated call changes nothing.
void install_record_disposals()
{
    if (!editing_services().dispose_object_record)
        editing_services().dispose_object_record = dispose_object_with_records;
    if (!store_services().dispose_poster)
        store_services().dispose_poster = dispose_poster_records;
    if (!store_services().dispose_queue)
        store_services().dispose_queue = dispose_batch_chain;
    if (!pad_services().dispose_pad_list)
        pad_services().dispose_pad_list = dispose_pad_list_records;
}
