// Font maps: collecting the fonts in use, their stream forms, matching and renumbering.
#include "store/document/font_map.h"

#include "store/document/document_tree.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/stream/objects.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// The size of an entry in memory, used for room and resizing here. It is not the stored size:
// write_font_map counts 8 bytes an entry.
constexpr Size kEntrySize = Size(sizeof(Font_Map_Entry));

// Kinds 'N' and 't' count in both layers. The third kind depends on the layer, so a 'g' object met
// in the process layer is passed over, as is a 'P' object in the model layer.
bool font_kind(UInt8 kind, bool process_layer)
{
    return kind == 'N' || kind == 't' || kind == (process_layer ? 'P' : 'g');
}

// Calls visit(font field) for every font-carrying object and the name font of the drawing.
template <typename Visit>
void each_font(Drawing_Handle drawing, bool process_layer, Visit visit)
{
    // Without a drawing nothing is visited, not even a name font.
    if (!drawing)
        return;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        // The visitor gets a pointer into the object's block, so it must be done with the pointer
        // before anything that may move memory.
        Object_Handle o = drawing_object_handle(drawing, i);
        if (o && font_kind((*o)->kind, process_layer))
            visit(&(*o)->font);
    }
    Draw_Specs_Handle specs = drawing_specs(drawing);
    if (specs)
        visit(&(*specs)->name_font);
}

// The entry count that the entry handle really holds.
SInt32 held_count(Font_Map_Handle map)
{
    if (!map || !(*map)->entries)
        return 0;
    // The count is held to the whole entries that fit in the block: a count of 5 over room for 3
    // gives 3, and a negative count gives 0.
    SInt32 room = SInt32(GetHandleSize((*map)->entries) / kEntrySize);
    SInt32 n = (*map)->count;
    return n < 0 ? 0 : (n > room ? room : n);
}

} // namespace

Font_Map_Handle new_font_map()
{
    // The cleared block is already a valid empty map, with count 0 and null entries.
    return reinterpret_cast<Font_Map_Handle>(NewHandleClear(sizeof(Font_Map)));
}

void dispose_font_map(Font_Map_Handle map)
{
    if (!map)
        return;
    SInt32 n = held_count(map);
    // The names go first, because they can be reached only through the entries block that is freed
    // after them.
    for (SInt32 i = 0; i < n; ++i) {
        Handle name = reinterpret_cast<Font_Map_Entry *>(*(*map)->entries)[i].name;
        if (name)
            DisposeHandle(name);
    }
    if ((*map)->entries)
        DisposeHandle((*map)->entries);
    DisposeHandle(Handle(map));
}

SInt32 font_map_count(Font_Map_Handle map) { return held_count(map); }

// The pointer leads into a relocatable block. Fetch it again after any call that may move memory
// or resize the entries.
Font_Map_Entry *font_map_entry(Font_Map_Handle map, SInt32 n)
{
    if (n < 0 || n >= held_count(map))
        return nullptr;
    return reinterpret_cast<Font_Map_Entry *>(*(*map)->entries) + n;
}

// Works in an order that leaves the map as it was on failure: the name is copied first, then room
// is made, and the count rises last. A failure is silent, and the font is simply missing from the
// map.
void add_font_to_map(Font_Map_Handle map, SInt16 font)
{
    if (!map)
        return;
    SInt32 n = held_count(map);
    for (SInt32 i = 0; i < n; ++i)
        if (font_map_entry(map, i)->saved_font == font)
            return;
    Str255 name = {};
    GetFontName(font, name);
    if (name[0] == 0)
        return;
    // The Pascal string becomes a C string. A name of 6 characters gets 7 bytes: six copied from
    // name + 1, and the last left zero by the cleared allocation.
    Handle text = NewHandleClear(name[0] + 1);
    if (!text)
        return;
    std::memcpy(*text, name + 1, name[0]);
    if (!(*map)->entries) {
        Handle entries = NewHandleClear(kEntrySize);
        if (!entries) {
            DisposeHandle(text);
            return;
        }
        (*map)->entries = entries;
    } else {
        // A failed resize leaves the old block and its entries valid, so only the new name has to
        // be freed.
        SetHandleSize((*map)->entries, (n + 1) * kEntrySize);
        if (MemError() != noErr) {
            DisposeHandle(text);
            return;
        }
    }
    // Taken after the resize, which may have moved the block.
    auto *e = reinterpret_cast<Font_Map_Entry *>(*(*map)->entries) + n;
    e->current_font = font;
    e->saved_font = font;
    e->name = text;
    (*map)->count = n + 1;
}

void collect_font_map(Font_Map_Handle map)
{
    Model_Handle model = current_manuscript_model();
    if (!map || !model)
        return;
    // The number is read out of the object before add_font_to_map allocates, so a moved block does
    // no harm. Fonts shared by both layers end up as one entry.
    auto add = [map](SInt16 *font) { add_font_to_map(map, *font); };
    each_font(model_layer_drawing(model), false, add);
    each_font(process_layer_drawing(model), true, add);
}

// Changes the map in place and answers the same handle.
Font_Map_Handle match_font_map(Font_Map_Handle map)
{
    if (!map)
        return new_font_map();
    SInt32 n = held_count(map);
    (*map)->count = n;
    for (SInt32 i = 0; i < n; ++i) {
        Font_Map_Entry *e = font_map_entry(map, i);
        // GetFNum answers 0 for a name it does not know, so 0 stands for not found and the saved
        // number is kept.
        SInt16 found = 0;
        if (e->name) {
            Str255 name = {};
            Size len = GetHandleSize(e->name);
            const char *text = *e->name;
            Size k = 0;
            // The copy stops at the zero, at the end of the block or at 255 characters, the most a
            // Pascal length byte can hold. A name without a terminator is therefore not overrun.
            while (k < len && k < 255 && text[k])
                ++k;
            name[0] = UInt8(k);
            std::memcpy(name + 1, text, size_t(k));
            GetFNum(name, &found);
        }
        // Fetched again because GetFNum may load resources and move the entries block.
        e = font_map_entry(map, i);
        e->current_font = found ? found : e->saved_font;
    }
    return map;
}

void apply_font_map(Font_Map_Handle map)
{
    Model_Handle model = current_manuscript_model();
    SInt32 n = held_count(map);
    if (!model || n == 0)
        return;
    // The first matching entry decides and the search ends there. With entries 20 to 21 and 21 to
    // 20, an object with font 20 gets 21 and is not turned back. A second apply_font_map would
    // renumber again, so run it once per document.
    auto renumber = [map, n](SInt16 *font) {
        for (SInt32 i = 0; i < n; ++i) {
            const Font_Map_Entry *e = font_map_entry(map, i);
            if (e->saved_font == *font) {
                *font = e->current_font;
                return;
            }
        }
    };
    each_font(model_layer_drawing(model), false, renumber);
    each_font(process_layer_drawing(model), true, renumber);
}

// --- Stream forms ---

void write_font_map(Stream stream, void *body)
{
    const auto *m = static_cast<const Font_Map *>(body);
    // The same limits as in held_count, applied to the bare record that the stream hands over.
    SInt32 n = m->count < 0 ? 0 : m->count;
    if (m->entries) {
        SInt32 room = SInt32(GetHandleSize(m->entries) / kEntrySize);
        if (n > room)
            n = room;
    } else {
        n = 0;
    }
    stream_write_u32(stream, UInt32(n));
    // The array procedure learns the count through the user value, and the caller's value is put
    // back afterwards.
    std::intptr_t saved = stream_user_value(stream);
    stream_set_user_value(stream, n);
    stream_set_stored_size(stream, Size(n) * 8); // 8-byte entries with 4-byte name handles
    stream_write_object(stream, write_font_map_record_array, "Font_Map_Record_Array", m->entries, kStoreHandle,
                        false, kFontMapRecordArrayVersion);
    stream_set_user_value(stream, saved);
}

void read_font_map(Stream stream, void *body, SInt32)
{
    auto *m = static_cast<Font_Map *>(grow_record(stream, body, Size(sizeof(Font_Map))));
    if (!m)
        return;
    SInt32 n = SInt32(stream_read_u32(stream));
    // The map is made empty before the count is judged, so a refused read leaves a valid map.
    m->count = 0;
    m->entries = nullptr;
    // A stored count above 2147483647 turns negative in the cast and is refused too. An error set
    // earlier is kept.
    if (n < 0 || n > kFontMapMaxEntries) {
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    std::intptr_t saved = stream_user_value(stream);
    stream_set_user_value(stream, n);
    auto entries = static_cast<Handle>(stream_read_object(stream, read_font_map_record_array, "Font_Map_Record_Array",
                                                          nullptr, kStoreHandle, false));
    stream_set_user_value(stream, saved);
    m->entries = entries;
    // The count follows the block that was really read: 10 announced with room for 4 gives 4.
    if (entries)
        m->count = SInt32(GetHandleSize(entries) / kEntrySize) < n ? SInt32(GetHandleSize(entries) / kEntrySize) : n;
}

void write_font_map_record_array(Stream stream, void *body)
{
    auto *e = static_cast<Font_Map_Entry *>(body);
    SInt32 n = SInt32(stream_user_value(stream));
    SInt32 room = SInt32(stream_body_size(stream) / kEntrySize);
    for (SInt32 i = 0; i < n && i < room; ++i)
        stream_write_object(stream, write_font_map_record, "Font_Map_Record", e + i, kStoreInline, false,
                            kFontMapRecordVersion);
}

void read_font_map_record_array(Stream stream, void *body, SInt32)
{
    // The count that read_font_map left in the user value.
    SInt32 n = SInt32(stream_user_value(stream));
    if (n <= 0 || n > kFontMapMaxEntries)
        return;
    // Each record takes at least a few bytes of the stream: a count beyond them is damage.
    if (Size(n) > stream_size(stream) - stream_position(stream)) {
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    auto *e = static_cast<Font_Map_Entry *>(grow_record(stream, body, n * kEntrySize));
    if (!e)
        return;
    for (SInt32 i = 0; i < n && !stream_error(stream); ++i)
        stream_read_object(stream, read_font_map_record, "Font_Map_Record", e + i, kStoreInline, false, kEntrySize);
}

void write_font_map_record(Stream stream, void *body)
{
    const auto *e = static_cast<const Font_Map_Entry *>(body);
    stream_write_u16(stream, UInt16(e->current_font));
    stream_write_u16(stream, UInt16(e->saved_font));
    stream_write_object(stream, c_string_write_proc, "C_String", e->name, kStoreHandle, false, kCStringVersion);
}

void read_font_map_record(Stream stream, void *body, SInt32)
{
    // The record lies inside the array and cannot grow, so a slot that is too small is left
    // unread.
    if (stream_body_size(stream) < kEntrySize)
        return;
    auto *e = static_cast<Font_Map_Entry *>(body);
    // This number belongs to the machine that saved the file. It means nothing here until
    // match_font_map replaces it.
    e->current_font = SInt16(stream_read_u16(stream));
    e->saved_font = SInt16(stream_read_u16(stream));
    e->name = static_cast<Handle>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
}
