// Stream forms of the diagram objects and of the interface and media records they carry.
//
// Sections: helpers; media attachments; input devices, graphical and list inputs; buttons and
// conditions; posters; stories and annotations; start-up show; the diagram object.
#include "store/document/diagram_streams.h"

#include "store/containers/container_streams.h"
#include "store/document/document_tree.h"
#include "store/document/model_streams.h"
#include "store/document/pad_streams.h"
#include "store/document/record_bytes.h"
#include "store/document/record_hooks.h"
#include "store/interface/button_password.h"
#include "store/interface/interface_records.h"
#include "store/interface/interface_services.h"
#include "store/interface/media_records.h"
#include "store/interface/pad_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/stream/dependents.h"
#include "toolbox/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

using record_bytes::put16;
using record_bytes::put32;
using record_bytes::put_double;
using record_bytes::put_point;
using record_bytes::put_rect;
using record_bytes::put16_le;
using record_bytes::put32_le;
using record_bytes::put_bytes;
using record_bytes::get16;
using record_bytes::get32;
using record_bytes::get_double;
using record_bytes::get_point;
using record_bytes::get_rect;
using record_bytes::get16_le;
using record_bytes::get32_le;
using record_bytes::get_bytes;
using record_bytes::objects_fit;
using record_bytes::refuse;
using record_bytes::write_int16_array;
using record_bytes::read_int16_array;
using record_bytes::write_point_array;
using record_bytes::read_point_array;
using record_bytes::write_double_array;
using record_bytes::read_double_array;
using record_bytes::backed_count;
using record_bytes::write_string;
using record_bytes::read_string;
using record_bytes::collapsed_length;
using record_bytes::write_text;
using record_bytes::read_text;
using record_bytes::write_picture;
using record_bytes::read_picture;
using record_bytes::record_body;
using record_bytes::read_inline_array;
using record_bytes::clamp_user_count;
using record_bytes::swap_list_shorts;
using record_bytes::write_model_ref;
using record_bytes::read_model_ref;
using record_bytes::write_sized;
using record_bytes::read_handle;

// --- Helpers ---

namespace {

// A null handle and a handle whose block is gone both come out as nullptr, so callers need only
// one test. The result points into the block itself and must be taken again after anything that
// may resize or free the block.
template <class T> T *record_of(Handle h) { return h && *h ? reinterpret_cast<T *>(*h) : nullptr; }

// The reference is stored inline, as a typed object of its own and not as bare bytes. The
// const_cast is there only because the stream takes a body it may also write to.
void write_draw_ref(Stream stream, const Model_Index *ref)
{
    stream_write_object(stream, write_draw_index, "Draw_Index", const_cast<Model_Index *>(ref), kStoreInline,
                        false, kDrawIndexVersion);
}

void read_draw_ref(Stream stream, Model_Index *ref)
{
    // Reads straight into the caller's field. When the stream gives no object back, the field is
    // set to the "none" reference, so it does not keep an old or half-read index.
    if (!stream_read_object(stream, read_draw_index, "Draw_Index", ref, kStoreInline, false, Size(sizeof *ref)))
        *ref = ref_none();
}

void write_play_where_object(Stream stream, Handle place)
{
    write_sized(stream, write_play_where, "Play_Where", place, 18, kPlayWhereVersion);
}

Handle read_play_where_object(Stream stream) { return read_handle(stream, read_play_where, "Play_Where"); }

void write_model_index_array_object(Stream stream, Handle refs, SInt32 count)
{
    // The count travels beside the handle as the stream's user value, so it has to be set just
    // before the write. A negative count gives a stored size of 0; a count of 3 gives 24 bytes.
    stream_set_user_value(stream, count);
    write_sized(stream, write_model_index_array, "Model_Index_array", refs, Size(count > 0 ? count : 0) * 8,
                kModelIndexArrayVersion);
}

Handle read_model_index_array_object(Stream stream)
{
    return read_handle(stream, read_model_index_array, "Model_Index_array");
}

void write_alias(Stream stream, Handle alias)
{
    stream_write_object(stream, raw_write_proc, "AliasRecord", alias, kStoreHandle, false, kAliasRecordVersion);
}

Handle read_alias(Stream stream) { return read_handle(stream, raw_read_proc, "AliasRecord"); }

// Frees a handle that the stream read, so that the stream no longer lists it.
void free_read_handle(Stream stream, Handle h)
{
    if (!h)
        return;
    // Forgetting comes first. The blocks the stream lists are freed with a refused document, so
    // one that was still listed after DisposeHandle would be freed a second time.
    stream_forget_object(stream, h);
    DisposeHandle(h);
}

// Frees a LIST that the stream read.
void free_read_list(Stream stream, LIST *list)
{
    if (!list)
        return;
    stream_forget_object(stream, list);
    list_dispose(list);
}

// The size of an attachment in the stream. It is kept apart from sizeof(Media_Tab), the size in
// memory, which is the one to use when working out how many entries a block holds.
constexpr Size kMediaTabStored = kMediaTabImageSize;

// A kind that is neither sound nor movie falls through to the picture name, so callers must pass
// one of the three media kinds.
const char *media_type_name(SInt32 kind)
{
    return kind == kMediaSound ? "Sound_Tab" : kind == kMediaMovie ? "Movie_Tab" : "Picture_Tab";
}

// Sounds and movies share one stored layout and so one writer; only the type name and version tell
// them apart. Pictures have their own writer because they also carry embedded picture data.
Stream_Write_Proc media_writer(SInt32 kind) { return kind == kMediaPicture ? write_picture_tab : write_media_tab; }

// Reading needs three procs where writing needs two: the kind decides whether ".wav" may be added,
// whether picture data follows, and which lookup is made for the file.
Stream_Read_Proc media_reader(SInt32 kind)
{
    return kind == kMediaSound ? read_sound_tab : kind == kMediaMovie ? read_movie_tab : read_picture_tab;
}

// The attachment holds what it should: a sound or movie names a file, a picture holds a picture.
bool media_present(Handle tab, SInt32 kind)
{
    const Media_Tab *m = record_of<Media_Tab>(tab);
    return kind == kMediaPicture ? picture_holds_picture(m) : media_names_file(m);
}

// Frees the embedded picture data of an attachment that the stream read.
void free_read_picture_data(Stream stream, Handle data)
{
    if (!data)
        return;
    // The inner picture goes first, since its handle can be reached only through the record that
    // is freed next.
    if (auto *p = record_of<Picture_Data>(data))
        free_read_handle(stream, p->picture);
    free_read_handle(stream, data);
}

// Which media the per-kind slot at +36 of a button holds.
bool g_poster_skipped = false;

// Callbacks that supply the step count and the steps of a button in the older form. That form is
// chosen only when step_count and write_steps are both set; write_ended is optional and is called
// as the outermost scope ends.
Flat_Story_Hooks g_flat_story_hooks;
bool g_document_writing = false; // a Flat_Buttons_Scope lives
bool g_flat_buttons = false;     // the button being written takes the older release's form

} // namespace

// Hands out the global itself, so a member set through the reference stays in force for later
// button writes until reset_flat_story_hooks clears it.
Flat_Story_Hooks &flat_story_hooks() { return g_flat_story_hooks; }
void reset_flat_story_hooks() { g_flat_story_hooks = Flat_Story_Hooks{}; }

// Scopes may nest: each one remembers the flag it found, so an inner scope that ends leaves the
// flag on for the outer one.
Flat_Buttons_Scope::Flat_Buttons_Scope() : saved_(g_document_writing) { g_document_writing = true; }
Flat_Buttons_Scope::~Flat_Buttons_Scope()
{
    g_document_writing = saved_;
    // Only the outermost scope found the flag off, so write_ended runs once for a nest of scopes.
    // With two nested scopes the inner one saved true and calls nothing; the outer one saved
    // false, turns the flag off and then calls the hook.
    if (!saved_ && g_flat_story_hooks.write_ended)
        g_flat_story_hooks.write_ended();
}

// --- Media attachments ---

void write_media_object(Stream stream, Handle tab, SInt32 kind)
{
    // The kind picks the writer, the type name and the version together. read_media_object picks
    // its reader and name from the kind in the same way, so both sides must be given the same kind
    // for a field.
    write_sized(stream, media_writer(kind), media_type_name(kind), tab, kMediaTabStored,
                kind == kMediaSound ? kSoundTabVersion : kind == kMediaMovie ? kMovieTabVersion : kPictureTabVersion);
}

void drop_media(Stream stream, Handle tab, SInt32 kind)
{
    if (!tab)
        return;
    // Closing comes before the frees, while the record still has its alias and data. After the
    // lines below, those handles are gone.
    svc_close_media(kind, tab);
    if (auto *m = record_of<Media_Tab>(tab)) {
        free_read_handle(stream, m->alias);
        if (kind == kMediaPicture)
            free_read_picture_data(stream, m->data);
    }
    free_read_handle(stream, tab);
    // The document in memory now lacks an attachment that was in the stream, so it counts as
    // changed.
    svc_mark_document_changed();
}

Handle read_media_object(Stream stream, SInt32 kind)
{
    Handle tab = read_handle(stream, media_reader(kind), media_type_name(kind));
    // read_media_body blanks the file name when the path does not fit or the file is not found.
    // Such an attachment fails this test and is freed whole, so the caller gets either a usable
    // attachment or null.
    if (tab && !media_present(tab, kind)) {
        drop_media(stream, tab, kind);
        return nullptr;
    }
    return tab;
}

namespace {

// Layout: 4 zero bytes, the file spec, an 8-byte value, 4 zero bytes, then for pictures a
// Picture_Data object, then the alias and the path. The two zero runs stand where the record has
// handles, which mean nothing in a stream. read_media_body takes the parts in this same order.
void write_media_body(Stream stream, void *body, bool picture)
{
    auto *m = static_cast<Media_Tab *>(body);
    UInt8 head[4] = {};
    stream_write_bytes(stream, head, 4); // the kind-specific handle's slot
    write_file_spec(stream, &m->location);
    stream_write_big_endian(stream, &m->value, 8);
    stream_write_bytes(stream, head, 4); // the alias slot
    if (picture) {
        // A picture that names a file is stored by its name alone, and null is written in place of
        // the data. read_media_body keeps the same rule when it meets both.
        Handle data = media_names_file(m) ? nullptr : m->data;
        write_sized(stream, write_picture_data, "Picture_Data", data, kPictureDataImageSize, kPictureDataVersion);
    }
    write_alias(stream, m->alias);
    char path[256];
    int length = m->location.name[0];
    // The name is a counted string: its first byte is the length, at most 255. The longest name
    // and the closing zero therefore just fill the 256 bytes of path.
    std::memcpy(path, m->location.name + 1, size_t(length));
    path[length] = 0;
    stream_write_object(stream, c_string_write_proc, "Pathname", path, kStoreInline, false, kPathnameVersion);
}

// A path read from a document, as this platform names files: ':' and '\' become '/'. False when
// it does not fit a counted string (the attachment then names no file).
bool set_document_path(Str255 name, const char *path)
{
    // The search stops at 256 bytes, so a path that is too long shows up as 256 without being
    // walked to its end. On failure the name is left as it was and the caller has to blank it.
    size_t length = strnlen(path, 256);
    if (length > 255)
        return false;
    name[0] = UInt8(length);
    // The count goes in byte 0 and the characters follow from byte 1. "Disk:Art:a.wav" becomes 14
    // followed by "Disk/Art/a.wav".
    for (size_t i = 0; i < length; ++i)
        name[1 + i] = UInt8(path[i] == ':' || path[i] == '\\' ? '/' : path[i]);
    return true;
}

// A sound named without an extension gets ".wav"; false when that does not fit.
bool give_sound_extension(Str255 name)
{
    int length = name[0];
    // An empty name means that no file is named. It must stay empty: adding the extension would
    // turn it into a file called ".wav".
    if (length == 0)
        return true;
    // The scan runs backwards and stops at the last '/', so a dot in a folder name does not count
    // as an extension: "a.b/beep" still becomes "a.b/beep.wav".
    for (int i = length; i >= 1 && name[i] != '/'; --i)
        if (name[i] == '.')
            return true;
    // Four more characters must fit the count byte. A name of 251 grows to 255 and is accepted;
    // one of 252 is refused, and the caller then blanks it.
    if (length + 4 > 255)
        return false;
    std::memcpy(name + 1 + length, ".wav", 4);
    name[0] = UInt8(length + 4);
    return true;
}

void read_media_body(Stream stream, void *body, SInt32 version, SInt32 kind)
{
    // The former state of the flag is kept and put back on both ways out, so a read that runs
    // inside another media read does not switch the flag off for the outer one.
    bool was_reading = reading_media();
    set_reading_media(true);
    auto *m = record_body<Media_Tab>(stream, body);
    if (!m) {
        set_reading_media(was_reading);
        return;
    }
    UInt8 slot[4];
    stream_read_bytes(stream, slot, 4);
    read_file_spec(stream, &m->location);
    stream_read_big_endian(stream, &m->value, 8);
    stream_read_bytes(stream, slot, 4);
    // The slots just read are thrown away. Both handles start as null and are set only from the
    // objects that follow, so sounds and movies end with no data.
    m->data = nullptr;
    m->alias = nullptr;
    if (kind == kMediaPicture)
        m->data = read_handle(stream, read_picture_data, "Picture_Data");
    m->alias = read_alias(stream);
    char path[258] = {};
    // Streams before version 257 have no path object, so the name in the file spec serves as the
    // path. The buffer starts zeroed and is longer than the longest name, which leaves the copied
    // name terminated.
    if (version >= 257) {
        stream_read_object(stream, c_string_read_proc, "Pathname", path, kStoreInline, false, Size(sizeof path));
    } else {
        std::memcpy(path, m->location.name + 1, m->location.name[0]);
    }
    // Both sources of the path go through the same conversion, so from here on the name uses '/'
    // only. A blank name is this reader's sign that the attachment has no file.
    if (!set_document_path(m->location.name, path))
        m->location.name[0] = 0;
    if (kind == kMediaSound && !give_sound_extension(m->location.name))
        m->location.name[0] = 0;
    // The file wins over embedded data when a stream holds both, as in write_media_body. The data
    // is freed through the stream so that it does not stay listed there.
    if (kind == kMediaPicture && media_names_file(m) && m->data) {
        free_read_picture_data(stream, m->data);
        m->data = nullptr;
    }
    // The lookup needs a complete record, so it is left out after a stream error. For movies it
    // also depends on the lookup switch, which read_movie_attach turns off while it reads its
    // entries.
    if (!stream_error(stream) && media_names_file(m) && (kind != kMediaMovie || movie_lookup_on())) {
        if (!svc_lookup_media(kind, m))
            m->location.name[0] = 0; // a missing file: the attachment names none
    }
    set_reading_media(was_reading);
}

} // namespace

void write_media_tab(Stream stream, void *body) { write_media_body(stream, body, false); }
void write_picture_tab(Stream stream, void *body) { write_media_body(stream, body, true); }
void read_sound_tab(Stream stream, void *body, SInt32 version) { read_media_body(stream, body, version, kMediaSound); }
void read_movie_tab(Stream stream, void *body, SInt32 version) { read_media_body(stream, body, version, kMediaMovie); }
void read_picture_tab(Stream stream, void *body, SInt32 version)
{
    read_media_body(stream, body, version, kMediaPicture);
}

void write_picture_data(Stream stream, void *body)
{
    auto *p = static_cast<Picture_Data *>(body);
    // Fields go at fixed offsets in a zeroed image, so gaps such as bytes 14 to 17 are written as
    // zeros and not as leftover memory. The picture follows the image as an item of its own.
    UInt8 image[kPictureDataImageSize] = {};
    put_rect(image, 0, p->frame);
    put32(image, 8, p->value_8);
    put16(image, 12, p->value_12);
    put32(image, 18, p->value_18);
    stream_write_bytes(stream, image, kPictureDataImageSize);
    write_picture(stream, p->picture, true);
}

void read_picture_data(Stream stream, void *body, SInt32)
{
    auto *p = record_body<Picture_Data>(stream, body);
    if (!p)
        return;
    UInt8 image[kPictureDataImageSize] = {};
    stream_read_bytes(stream, image, kPictureDataImageSize);
    p->frame = get_rect(image, 0);
    p->value_8 = get32(image, 8);
    p->value_12 = get16(image, 12);
    p->value_18 = get32(image, 18);
    p->picture = read_picture(stream, true);
}

void write_movie_rate(Stream stream, void *body)
{
    // The numbers lie at 0, 8 and 16 and the 20 plain bytes at 18, so the used part of the image
    // ends at byte 38. read_movie_rate must take the same offsets.
    auto *r = static_cast<Movie_Rate *>(body);
    UInt8 image[kMovieRateImageSize] = {};
    put_double(image, 0, r->value_0);
    put_double(image, 8, r->value_8);
    put16(image, 16, r->value_16);
    put_bytes(image, 18, r->bytes_18, 20);
    stream_write_bytes(stream, image, kMovieRateImageSize);
}

void read_movie_rate(Stream stream, void *body, SInt32)
{
    auto *r = record_body<Movie_Rate>(stream, body);
    if (!r)
        return;
    UInt8 image[kMovieRateImageSize] = {};
    stream_read_bytes(stream, image, kMovieRateImageSize);
    r->value_0 = get_double(image, 0);
    r->value_8 = get_double(image, 8);
    r->value_16 = get16(image, 16);
    get_bytes(image, 18, r->bytes_18, 20);
}

namespace {

// Entries that a movie_attach block of `size` bytes holds, at most its count.
SInt32 movie_entries_held(const Movie_Attach *a, Size size)
{
    // Guards against a count that the block cannot back: a count of 5 in a block with room for 3
    // entries gives 3. A count of zero or less, or a block shorter than the fixed head, gives 0,
    // and the division drops a partial last entry.
    if (a->count <= 0 || size < Size(sizeof(Movie_Attach)))
        return 0;
    Size held = (size - Size(sizeof(Movie_Attach))) / Size(sizeof(Media_Tab));
    return a->count < held ? a->count : SInt32(held);
}

} // namespace

void write_movie_attach(Stream stream, void *body)
{
    auto *a = static_cast<Movie_Attach *>(body);
    // The count is measured against the body being written. The same clamped number goes into the
    // head at offset 30 and drives the loop, so a reader finds as many entries as the head
    // promises.
    SInt32 count = movie_entries_held(a, stream_body_size(stream));
    UInt8 image[kMovieAttachHeadImageSize] = {};
    put16(image, 0, a->value_0);
    put16(image, 2, a->value_2);
    put_double(image, 12, a->value_12);
    put_double(image, 20, a->value_20);
    put16(image, 28, a->value_28);
    put16(image, 30, count);
    put16(image, 32, a->value_32);
    put_bytes(image, 34, a->bytes_34, 22);
    stream_write_bytes(stream, image, kMovieAttachHeadImageSize);
    write_sized(stream, write_movie_rate, "Movie_Rate", a->rate, kMovieRateImageSize, kMovieRateVersion);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        stream_set_stored_size(stream, kMediaTabStored);
        stream_write_object(stream, write_media_tab, "Movie_Tab", movie_attach_entry(a, i), kStoreInline, false,
                            kMovieTabVersion);
    }
}

void read_movie_attach(Stream stream, void *body, SInt32)
{
    auto *a = record_body<Movie_Attach>(stream, body);
    if (!a)
        return;
    UInt8 image[kMovieAttachHeadImageSize] = {};
    stream_read_bytes(stream, image, kMovieAttachHeadImageSize);
    SInt32 count = get16(image, 30);
    // The error test comes before the count is used, because after a failed read the image does
    // not hold a count from the stream.
    if (stream_error(stream))
        return;
    // The count comes from the stream and sets the size of the block. It is tested before the
    // block grows, so a negative count or one that the rest of the stream cannot back is refused
    // without allocating for it.
    if (count < 0 || !objects_fit(stream, count)) {
        refuse(stream);
        return;
    }
    // Growing may move the block, so the pointer is taken anew and the old one must not be used
    // again.
    a = static_cast<Movie_Attach *>(stream_grow_object(stream, a, movie_attach_size(count)));
    // A grow that failed shows as a body that is still too small. The record is not touched until
    // this test has passed.
    if (stream_body_size(stream) < movie_attach_size(count)) {
        refuse(stream);
        return;
    }
    a->value_0 = get16(image, 0);
    a->value_2 = get16(image, 2);
    a->value_12 = get_double(image, 12);
    a->value_20 = get_double(image, 20);
    a->value_28 = get16(image, 28);
    // The count starts at 0 and rises with each entry that is copied in. If the stream fails
    // part-way, it covers only the entries reached and not the full number that the head promised.
    a->count = 0;
    a->value_32 = get16(image, 32);
    get_bytes(image, 34, a->bytes_34, 22);
    a->rate = read_handle(stream, read_movie_rate, "Movie_Rate");
    a->slot_8 = nullptr;
    bool lookup = movie_lookup_on();
    // With the lookup off, an entry whose file is missing keeps its name, because read_media_body
    // then skips the test that would blank it. The former setting is put back after the loop.
    set_movie_lookup_on(false);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        // The entry starts zeroed, so the parts that a failed read did not reach are copied into
        // the block as null handles and zeros.
        Media_Tab entry{};
        stream_read_object(stream, read_movie_tab, "Movie_Tab", &entry, kStoreInline, false, Size(sizeof entry));
        *movie_attach_entry(a, i) = entry;
        a->count = SInt16(i + 1);
    }
    set_movie_lookup_on(lookup);
}

// --- Input devices, graphical and list inputs ---

void write_slider_type(Stream stream, void *body)
{
    // The same record serves the slider kinds of the diagram object and the ranges of a Lid_Info.
    // Bytes 48 to 55 of the image stay zero; the objects the record owns follow the image in a
    // fixed order that read_slider_type repeats.
    auto *r = static_cast<Slider_Type *>(body);
    UInt8 image[kSliderTypeImageSize] = {};
    put_double(image, 0, r->value_0);
    put_double(image, 8, r->value_8);
    put_double(image, 16, r->value_16);
    put_double(image, 24, r->value_24);
    put_double(image, 32, r->value_32);
    put16(image, 40, r->value_40);
    put16(image, 42, r->value_42);
    put16(image, 44, r->value_44);
    put16(image, 46, r->value_46);
    put_bytes(image, 56, r->bytes_56, 4);
    put16(image, 60, r->value_60);
    put_bytes(image, 62, r->bytes_62, 6);
    put_double(image, 68, r->value_68);
    stream_write_bytes(stream, image, kSliderTypeImageSize);
    write_model_ref(stream, &r->variable);
    write_sized(stream, write_log_condn, "Log_Condn", r->log_condn, kLogCondnImageSize, kLogCondnVersion);
    // The page is stored under its own type name but with the layout of a scene, so a change to
    // write_scene or read_scene changes this record too.
    write_sized(stream, write_scene, "Log_Page", r->log_page, kSceneStoredSize, kLogPageVersion);
    write_play_where_object(stream, r->play_where);
    write_draw_ref(stream, &r->place_88);
    write_draw_ref(stream, &r->place_96);
}

void read_slider_type(Stream stream, void *body, SInt32)
{
    auto *r = record_body<Slider_Type>(stream, body);
    if (!r)
        return;
    UInt8 image[kSliderTypeImageSize] = {};
    stream_read_bytes(stream, image, kSliderTypeImageSize);
    r->value_0 = get_double(image, 0);
    r->value_8 = get_double(image, 8);
    r->value_16 = get_double(image, 16);
    r->value_24 = get_double(image, 24);
    r->value_32 = get_double(image, 32);
    r->value_40 = get16(image, 40);
    r->value_42 = get16(image, 42);
    r->value_44 = get16(image, 44);
    r->value_46 = get16(image, 46);
    get_bytes(image, 56, r->bytes_56, 4);
    r->value_60 = get16(image, 60);
    get_bytes(image, 62, r->bytes_62, 6);
    r->value_68 = get_double(image, 68);
    read_model_ref(stream, &r->variable);
    r->log_condn = read_handle(stream, read_log_condn, "Log_Condn");
    r->log_page = read_handle(stream, read_scene, "Log_Page");
    r->play_where = read_play_where_object(stream);
    read_draw_ref(stream, &r->place_88);
    read_draw_ref(stream, &r->place_96);
}

void write_slider_type_array(Stream stream, void *body)
{
    // The count arrives as the stream's user value, which write_lid_info sets just before. It is
    // limited to the records the body really holds, so a wrong value cannot make the loop run past
    // the block.
    SInt32 count = SInt32(stream_user_value(stream));
    Size held = stream_body_size(stream) / Size(sizeof(Slider_Type));
    if (count < 0)
        count = 0;
    if (count > held)
        count = SInt32(held);
    // The element count stands in front of the records and is the clamped one, so it agrees with
    // the number of objects the loop writes when the stream does not fail.
    stream_write_u32(stream, UInt32(count));
    auto *records = static_cast<Slider_Type *>(body);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        stream_set_stored_size(stream, kSliderTypeImageSize);
        stream_write_object(stream, write_slider_type, "slider_type", &records[i], kStoreInline, false,
                            kSliderTypeVersion);
    }
}

namespace {

} // namespace

void read_slider_type_array(Stream stream, void *body, SInt32)
{
    read_inline_array<Slider_Type>(stream, body, read_slider_type, "slider_type");
}

void write_gf_type(Stream stream, void *body)
{
    auto *g = static_cast<Gf_Type *>(body);
    UInt8 image[kGfTypeImageSize] = {};
    put_double(image, 0, g->value_0);
    put_double(image, 8, g->value_8);
    put16(image, 24, g->point_count);
    put16(image, 34, g->value_34);
    put16(image, 36, g->value_36);
    put_bytes(image, 38, g->bytes_38, 2);
    // The image carries the point count but not the points. The x and y arrays follow it as two
    // separate items, x first, and then the variable.
    stream_write_bytes(stream, image, kGfTypeImageSize);
    write_double_array(stream, g->x_points);
    write_double_array(stream, g->y_points);
    write_model_ref(stream, &g->variable);
}

void read_gf_type(Stream stream, void *body, SInt32)
{
    auto *g = record_body<Gf_Type>(stream, body);
    if (!g)
        return;
    UInt8 image[kGfTypeImageSize] = {};
    stream_read_bytes(stream, image, kGfTypeImageSize);
    g->value_0 = get_double(image, 0);
    g->value_8 = get_double(image, 8);
    g->point_count = get16(image, 24);
    g->value_34 = get16(image, 34);
    g->value_36 = get16(image, 36);
    get_bytes(image, 38, g->bytes_38, 2);
    g->x_points = read_double_array(stream);
    g->y_points = read_double_array(stream);
    // One count serves both arrays, so it is cut to what the shorter one backs. A stored count of
    // 11 with 11 x values and 9 y values becomes 9; anything that walks the points by this count
    // then stays inside both blocks.
    SInt16 held = backed_count(g->x_points, g->point_count, 8);
    SInt16 held_y = backed_count(g->y_points, g->point_count, 8);
    g->point_count = held < held_y ? held : held_y;
    read_model_ref(stream, &g->variable);
}

void write_lid_info_array(Stream stream, void *body)
{
    // The page count comes in as the user value set by write_diagram_struct and is limited here to
    // what the body holds.
    SInt32 count = clamp_user_count(stream, Size(sizeof(Lid_Info)));
    stream_write_u32(stream, UInt32(count));
    auto *records = static_cast<Lid_Info *>(body);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        stream_set_stored_size(stream, kLidInfoImageSize);
        stream_write_object(stream, write_lid_info, "lid_info", &records[i], kStoreInline, false, kLidInfoVersion);
    }
}

void read_lid_info_array(Stream stream, void *body, SInt32)
{
    read_inline_array<Lid_Info>(stream, body, read_lid_info, "lid_info");
}

void write_lid_info(Stream stream, void *body)
{
    auto *l = static_cast<Lid_Info *>(body);
    UInt8 image[kLidInfoImageSize] = {};
    put16(image, 4, l->row_count);
    put16(image, 6, l->value_6);
    put16(image, 8, l->value_8);
    // This count is little-endian while the other shorts of the image are big-endian, and
    // read_lid_info reads it the same way. Changing one side alone would turn a count of 3 into
    // 768.
    put16_le(image, 14, l->value_count);
    put16(image, 16, l->value_16);
    put16(image, 22, l->value_22);
    stream_write_bytes(stream, image, kLidInfoImageSize);
    write_string(stream, l->title);
    write_int16_array(stream, l->values);
    // The rows are limited to what the ranges block backs, and that number is used twice: as the
    // user value from which write_slider_type_array takes its count, and for the stored size.
    SInt32 rows = backed_count(l->ranges, l->row_count, Size(sizeof(Slider_Type)));
    stream_set_user_value(stream, rows);
    write_sized(stream, write_slider_type_array, "slider_type_array", l->ranges, Size(rows) * kSliderTypeImageSize,
                kSliderTypeArrayVersion);
}

void read_lid_info(Stream stream, void *body, SInt32)
{
    auto *l = record_body<Lid_Info>(stream, body);
    if (!l)
        return;
    UInt8 image[kLidInfoImageSize] = {};
    stream_read_bytes(stream, image, kLidInfoImageSize);
    l->row_count = get16(image, 4);
    l->value_6 = get16(image, 6);
    l->value_8 = get16(image, 8);
    l->value_count = get16_le(image, 14);
    l->value_16 = get16(image, 16);
    l->value_22 = get16(image, 22);
    l->title = read_string(stream);
    l->values = read_int16_array(stream);
    // The stored count is only a claim until the array has been read. It is then lowered to the
    // number of 2-byte values the handle backs.
    l->value_count = backed_count(l->values, l->value_count, 2);
    // The row count from the image is handed on as the user value before the ranges are read, and
    // is cut afterwards to the rows that really came in.
    stream_set_user_value(stream, l->row_count);
    l->ranges = read_handle(stream, read_slider_type_array, "slider_type_array");
    l->row_count = backed_count(l->ranges, l->row_count, Size(sizeof(Slider_Type)));
}

void write_log_condn(Stream stream, void *body)
{
    // The record is kept as plain bytes and goes both ways without any change of byte order.
    stream_write_bytes(stream, static_cast<Log_Condn *>(body)->bytes, kLogCondnImageSize);
}

void read_log_condn(Stream stream, void *body, SInt32)
{
    if (auto *c = record_body<Log_Condn>(stream, body))
        stream_read_bytes(stream, c->bytes, kLogCondnImageSize);
}

// "Scene", "Panel" and "Log_Page": the 16-byte block (four slots, meaningless in the stream), the
// owning Act, the title, the page's drawing and its sound.
void write_scene(Stream stream, void *body)
{
    auto *r = static_cast<Scene_Record *>(body);
    UInt8 image[kSceneStoredSize] = {};
    stream_write_bytes(stream, image, kSceneStoredSize);
    // A stream with the caller flag set belongs to a copy, which names no owners, so the Act is
    // written as null there.
    Handle owner = stream_caller_flag(stream) ? nullptr : r->owner;
    write_sized(stream, write_act, "Act", owner, kActStoredSize, kActVersion, true);
    write_string(stream, r->title);
    stream_write_object(stream, write_drawing_model, "Drawing_Model", r->drawing, kStoreHandle, false,
                        kDrawingModelVersion);
    write_media_object(stream, r->sound_tab, kMediaSound);
}

void read_scene(Stream stream, void *body, SInt32)
{
    auto *r = record_body<Scene_Record>(stream, body);
    if (!r)
        return;
    UInt8 image[kSceneStoredSize];
    stream_read_bytes(stream, image, kSceneStoredSize);
    // The address of the field goes along with the call, so that an Act read later than this page
    // can still be filled in. The result of the call covers an Act that is there already.
    r->owner = static_cast<Handle>(stream_read_object(stream, read_act, "Act", &r->owner, kStoreHandle, true));
    r->title = read_string(stream);
    r->drawing = static_cast<Drawing_Handle>(
        stream_read_object(stream, read_drawing_model, "Drawing_Model", nullptr, kStoreHandle, false));
    r->sound_tab = read_media_object(stream, kMediaSound);
}

// --- Buttons and conditions ---

namespace {

// Offsets of the 16-bit fields in the stored button. The writer and the reader both walk this one
// table, so they cannot disagree about the layout. An offset added here needs its own case in
// button_short.
constexpr int kButtonShorts[] = {0, 10, 12, 14, 16, 18, 32, 48, 50, 52, 54, 60, 62, 64, 66, 68, 74, 76, 78, 80, 82, 84};

// Maps a stored offset to its field in memory. Offset 84 has no case of its own and is served by
// the default, so an offset missing from the switch would silently read and write value_84.
SInt16 *button_short(Button_Type *b, int offset)
{
    switch (offset) {
    case 0: return &b->value_0;
    case 10: return &b->value_10;
    case 12: return &b->value_12;
    case 14: return &b->command_14;
    case 16: return &b->value_16;
    case 18: return &b->value_18;
    case 32: return &b->reference_count;
    case 48: return &b->value_48;
    case 50: return &b->value_50;
    case 52: return &b->value_52;
    case 54: return &b->value_54;
    case 60: return &b->text_56_length;
    case 62: return &b->value_62;
    case 64: return &b->value_64;
    case 66: return &b->position_66;
    case 68: return &b->value_68;
    case 74: return &b->text_70_length;
    case 76: return &b->value_76;
    case 78: return &b->value_78;
    case 80: return &b->value_80;
    case 82: return &b->value_82;
    default: return &b->value_84;
    }
}

Type_Descriptor *story_list_descriptor()
{
    // Describes a List whose elements are Story_List records. The stored size belongs to the inner
    // descriptor and is set afterwards, and only when both levels were made.
    Type_Descriptor *d =
        make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc, kListCursorStreamVersion,
                             make_type_descriptor("Story_List", write_story_list, read_story_list,
                                                  kStoryListVersion, nullptr));
    if (d && d->element)
        d->element->stored_size = kStoryListImageSize;
    return d;
}

// A new story List holding one Story_List with the given steps, its blocks noted as made while
// reading; null when memory fails.
Handle new_story_with(Handle steps, SInt16 count, Stream stream)
{
    Handle story_list = NewHandleClear(Size(sizeof(Story_List)));
    LIST *list = list_create(nullptr, 4, kElementAddressSize, kElementHandle);
    if (!story_list || !list) {
        if (story_list)
            DisposeHandle(story_list);
        list_dispose(list);
        return nullptr;
    }
    // The steps handle is passed in ready-made and belongs to the new record from here on; the
    // steps are not copied.
    record_of<Story_List>(story_list)->steps = steps;
    record_of<Story_List>(story_list)->step_count = count;
    list_insert(&story_list, list_end(list), list);
    List_Handle cursor = list_cursor_create(list, nullptr);
    if (!cursor) {
        DisposeHandle(story_list);
        return nullptr;
    }
    // Noted one by one: from the first that cannot be, the blocks are freed here, and the noted
    // ones go with what the stream read when the error refuses the document.
    const std::pair<void *, SInt32> made[] = {
        {story_list, kStoreHandle}, {list, kStorePointer}, {cursor, kStoreHandle}};
    for (size_t i = 0; i < std::size(made); ++i) {
        if (stream_note_made_object(stream, made[i].first, made[i].second))
            continue;
        // If noting fails for the LIST, i is 1: the Story_List was noted already and is left to
        // the stream, while the LIST and the cursor are freed here. Starting again from 0 would
        // free a block that the stream still lists.
        for (size_t k = i; k < std::size(made); ++k) {
            if (made[k].second == kStoreHandle)
                DisposeHandle(static_cast<Handle>(made[k].first));
            else
                DisposePtr(static_cast<Ptr>(made[k].first));
        }
        stream_set_error(stream, kStreamNoObjectMemory);
        return nullptr;
    }
    return reinterpret_cast<Handle>(cursor);
}

} // namespace

void write_button_type(Stream stream, void *body)
{
    auto *b = static_cast<Button_Type *>(body);
    UInt8 image[kButtonTypeImageSize] = {};
    SInt16 length_56 = collapsed_length(b->text_56);
    SInt16 length_70 = collapsed_length(b->text_70);
    for (int offset : kButtonShorts)
        put16(image, offset, *button_short(b, offset));
    // This has to follow the loop, which has just put the lengths held in memory at 60 and 74. The
    // lengths computed from the two texts replace them in the image; the record itself is not
    // changed.
    put16(image, 60, length_56);
    put16(image, 74, length_70);
    put_bytes(image, 34, b->bytes_34, 2);
    const bool flat = g_flat_buttons;
    const bool picture = button_media_is_picture(b);
    if (flat)
        put16(image, 84, g_flat_story_hooks.step_count(b)); // the older form keeps the step count there
    stream_write_bytes(stream, image, kButtonTypeImageSize);
    write_sized(stream, write_condition, "Condition", b->condition, kConditionImageSize, kConditionVersion);
    write_play_where_object(stream, b->play_where);
    if (flat) // the older form reads a movie there: a picture face has no place in it
        write_media_object(stream, picture ? nullptr : b->media, kMediaMovie);
    else
        write_media_object(stream, b->media, picture ? kMediaPicture : kMediaMovie);
    write_media_object(stream, b->sound, kMediaSound);
    write_string(stream, b->text_44);
    write_text(stream, b->text_56);
    write_text(stream, b->text_70);
    write_model_ref(stream, &b->variable);
    write_model_index_array_object(stream, b->references,
                                   backed_count(b->references, b->reference_count, Size(sizeof(Model_Index))));
    // The older form ends with its steps. Neither the story List nor the place is written after
    // them, so the hook has to write whatever a reader of that form expects next.
    if (flat) {
        g_flat_story_hooks.write_steps(stream, b);
        return;
    }
    stream_write_with(stream, story_list_descriptor(), b->story, kStoreHandle);
    write_draw_ref(stream, &b->place);
}

void read_button_type(Stream stream, void *body, SInt32 version)
{
    auto *b = record_body<Button_Type>(stream, body);
    if (!b)
        return;
    UInt8 image[kButtonTypeImageSize] = {};
    stream_read_bytes(stream, image, kButtonTypeImageSize);
    for (int offset : kButtonShorts)
        *button_short(b, offset) = get16(image, offset);
    get_bytes(image, 34, b->bytes_34, 2);
    // Early development builds stored the same record under another type name. Only the name
    // differs; the reader proc is the same.
    const char *condition_name = document_is_dev_build_up_to(11) ? "Condition_Type" : "Condition";
    b->condition = read_handle(stream, read_condition, condition_name);
    b->play_where = read_play_where_object(stream);
    // Before version 514 the slot holds a movie whatever the button's fields say, so the picture
    // test counts only from 514 on. It looks at the button, whose shorts must therefore be loaded
    // by now.
    SInt32 media_kind = version >= 514 && button_media_is_picture(b) ? kMediaPicture : kMediaMovie;
    b->media = read_media_object(stream, media_kind);
    b->sound = read_media_object(stream, kMediaSound);
    b->text_44 = read_string(stream);
    b->text_56 = read_text(stream, &b->text_56_length);
    b->text_70 = read_text(stream, &b->text_70_length);
    hash_clear_button_password(b); // an older document's clear password is kept no longer
    read_model_ref(stream, &b->variable);
    b->references = read_model_index_array_object(stream);
    b->reference_count = backed_count(b->references, b->reference_count, Size(sizeof(Model_Index)));
    b->story = nullptr;
    // There are three stored forms. From 514 on the story is a List; version 513 has a bare array
    // of steps, with its count in the short at 84; anything older has no story and leaves the
    // field null.
    if (version >= 514) {
        stream_set_user_value(stream, 0);
        b->story = static_cast<Handle>(stream_read_with(stream, story_list_descriptor(), kStoreHandle));
    } else if (version == 513) {
        Handle steps = read_handle(stream, read_story_entity_handle, "Story_Entity_Handle");
        if (steps) {
            // In version 513 the short at 84 is the step count, limited here to the steps that
            // were read. The array is then wrapped in a new List, so the rest of the program meets
            // only one form of story.
            SInt16 count = backed_count(steps, b->value_84, Size(sizeof(Story_Entity)));
            b->story = new_story_with(steps, count, stream);
            // The helper can return null without setting an error when memory runs out. The error
            // is set here so that the read does not go on as if the button had no story.
            if (!b->story && !stream_error(stream))
                stream_set_error(stream, kStreamNoObjectMemory);
        }
        // The short held a step count and not this field's own value, so it is cleared once the
        // count has been used.
        b->value_84 = 0;
    } else {
        b->value_84 = 0;
    }
    if (version >= 515)
        read_draw_ref(stream, &b->place);
    else
        b->place = ref_none();
    if (b->value_0 != 0) {
        Document_Versions v = document_versions();
        // Two renumberings apply in turn, and the second sees the result of the first. In a build
        // that meets both tests, a stored 19 first becomes 20 and then 23, while a stored 12
        // passes both unchanged. Swapping the two would leave that 19 at 20.
        if (b->command_14 > 12 && v.release == 0x0400 && (v.stage_build >> 8) == 0x20 && (v.stage_build & 0xFF) < 14)
            b->command_14 = SInt16(b->command_14 + 1);
        if (b->command_14 >= 20 && v.format < 0x0500)
            b->command_14 = SInt16(b->command_14 + 3);
    }
    // Tells read_diagram_struct whether the placement is still a position code, since only that
    // caller has the object's frame. It has to be the last step, because the reads above use the
    // same user value for their own ends.
    stream_set_user_value(stream, version < 512 && b->value_0 != 0 ? 1 : 0);
}

void write_condition(Stream stream, void *body)
{
    auto *c = static_cast<Condition *>(body);
    UInt8 image[kConditionImageSize] = {};
    // Only bytes 16 to 19 of the image carry data; the first 16 stay zero. The two model
    // references follow the image as items of their own, left before right.
    put_bytes(image, 16, c->bytes_16, 4);
    stream_write_bytes(stream, image, kConditionImageSize);
    write_model_ref(stream, &c->left);
    write_model_ref(stream, &c->right);
}

void read_condition(Stream stream, void *body, SInt32)
{
    auto *c = record_body<Condition>(stream, body);
    if (!c)
        return;
    UInt8 image[kConditionImageSize] = {};
    stream_read_bytes(stream, image, kConditionImageSize);
    get_bytes(image, 16, c->bytes_16, 4);
    // A condition is met only once a run ended with its comparison true: the read one is not.
    // The comparison is 1 (above) or 2 (below); any other stored value is taken as 1.
    if (c->bytes_16[1] != 1 && c->bytes_16[1] != 2)
        c->bytes_16[1] = 1;
    c->bytes_16[2] = 0;
    c->bytes_16[3] = 0;
    read_model_ref(stream, &c->left);
    read_model_ref(stream, &c->right);
}

// --- Posters ---

namespace {

// Describes three levels: a LIST of Lists of Poster_Tab records. Only the innermost level gets a
// stored size, and each level is tested because making any of them may fail.
Type_Descriptor *poster_tabs_descriptor()
{
    Type_Descriptor *d = make_type_descriptor(
        "LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
        make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc, kListCursorStreamVersion,
                             make_type_descriptor("Poster_Tab", write_poster_tab, read_poster_tab,
                                                  kPosterTabVersion, nullptr)));
    if (d && d->element && d->element->element)
        d->element->element->stored_size = kPosterTabImageSize;
    return d;
}

void rewind_lists(LIST *lists)
{
    // The loop reads each item as a List handle. A LIST of another element kind would have its
    // bytes taken for an address, so it is left alone.
    if (!lists || lists->element_kind != kElementHandle)
        return;
    for (SInt32 p = list_first(lists); p != list_end(lists); p = list_next(p, lists)) {
        List_Handle list;
        std::memcpy(&list, list_item(p, lists), sizeof list);
        // Puts the cursor of each inner List back at position 0 after reading, so that where a
        // List stood when it was stored has no effect.
        if (list)
            list_cursor_go_to(list, 0);
    }
}

} // namespace

void write_poster_info(Stream stream, void *body)
{
    auto *p = static_cast<Poster_Info *>(body);
    UInt8 image[kPosterInfoImageSize] = {};
    put_double(image, 8, p->value_8);
    put_double(image, 16, p->value_16);
    stream_write_bytes(stream, image, kPosterInfoImageSize);
    stream_write_with(stream, poster_tabs_descriptor(), p->tabs_0, kStorePointer);
    stream_write_with(stream, poster_tabs_descriptor(), p->tabs_4, kStorePointer);
}

void read_poster_info(Stream stream, void *body, SInt32 version)
{
    // The older poster form is not converted. Nothing of the body is read; the flag tells
    // read_poster_object to discard the record, and the status tells the stream that the object
    // was passed over.
    if (version < 512) {
        g_poster_skipped = true;
        stream_set_status(stream, kStatusSkipped);
        return;
    }
    auto *p = record_body<Poster_Info>(stream, body);
    if (!p)
        return;
    UInt8 image[kPosterInfoImageSize] = {};
    stream_read_bytes(stream, image, kPosterInfoImageSize);
    p->value_8 = get_double(image, 8);
    p->value_16 = get_double(image, 16);
    // These four fields are not part of the image and are set to zero explicitly, since they hold
    // results worked out from the poster and not stored data.
    p->bracket_low = p->bracket_high = 0;
    p->bracket_edits = p->table_edits = 0; // worked out again at its first check
    stream_set_user_value(stream, 0);
    p->tabs_0 = static_cast<LIST *>(stream_read_with(stream, poster_tabs_descriptor(), kStorePointer));
    p->tabs_4 = static_cast<LIST *>(stream_read_with(stream, poster_tabs_descriptor(), kStorePointer));
    rewind_lists(p->tabs_0);
    rewind_lists(p->tabs_4);
}

void write_poster_object(Stream stream, Handle poster)
{
    write_sized(stream, write_poster_info, "Poster_Info", poster, kPosterInfoImageSize, kPosterInfoVersion);
}

Handle read_poster_object(Stream stream)
{
    // The flag is global and must be cleared before the read, or a poster skipped earlier would
    // make this one look skipped too.
    g_poster_skipped = false;
    // A hook may take the place of the usual reader. The type name stays the same, so the same
    // stored object is matched either way.
    const Stream_Read_Proc read = record_stream_hooks().read_poster ? record_stream_hooks().read_poster : read_poster_info;
    Handle poster = read_handle(stream, read, "Poster_Info");
    if (g_poster_skipped) {
        // The record may have been made before its reader chose to skip it, so it is freed here
        // and the caller gets null. The skipped status is then set again, after the clean-up.
        free_read_handle(stream, poster);
        poster = nullptr;
        stream_set_status(stream, kStatusSkipped);
    }
    g_poster_skipped = false;
    return poster;
}

void write_poster_tab(Stream stream, void *body)
{
    // The head repeats the start of a media attachment, followed by the tab's own shorts. What
    // comes after depends on tab_kind: 1 is a movie, 3 a picture, 0 and 2 a string; any other
    // value adds nothing before the alias.
    auto *t = static_cast<Poster_Tab *>(body);
    Media_Tab *m = &t->media;
    UInt8 slot[4] = {};
    stream_write_bytes(stream, slot, 4);
    write_file_spec(stream, &m->location);
    stream_write_big_endian(stream, &m->value, 8);
    stream_write_bytes(stream, slot, 4);
    stream_write_u16(stream, UInt16(t->tab_kind));
    stream_write_u16(stream, UInt16(t->value_280));
    stream_write_bytes(stream, slot, 4);
    stream_write_bytes(stream, slot, 4);
    stream_write_u16(stream, UInt16(t->value_290));
    stream_write_u16(stream, UInt16(t->value_292));
    if (t->tab_kind == 1 || t->tab_kind == 3) {
        stream_set_stored_size(stream, kMediaTabStored);
        stream_write_object(stream, t->tab_kind == 1 ? write_media_tab : write_picture_tab,
                            t->tab_kind == 1 ? "Movie_Tab" : "Picture_Tab", m, kStoreInline, false, kMovieTabVersion);
    } else if (t->tab_kind == 0 || t->tab_kind == 2) {
        write_string(stream, m->data);
    }
    write_alias(stream, m->alias);
    write_media_object(stream, t->sound, kMediaSound);
    write_play_where_object(stream, t->play_where);
}

void read_poster_tab(Stream stream, void *body, SInt32 version)
{
    // Old tabs are passed over in the same way as old posters: the status is set before anything
    // is read or a record is asked for.
    if (version < 512) {
        stream_set_status(stream, kStatusSkipped);
        return;
    }
    auto *t = record_body<Poster_Tab>(stream, body);
    if (!t)
        return;
    Media_Tab *m = &t->media;
    UInt8 slot[4];
    stream_read_bytes(stream, slot, 4);
    read_file_spec(stream, &m->location);
    stream_read_big_endian(stream, &m->value, 8);
    stream_read_bytes(stream, slot, 4);
    t->tab_kind = SInt16(stream_read_u16(stream));
    t->value_280 = SInt16(stream_read_u16(stream));
    stream_read_bytes(stream, slot, 4);
    stream_read_bytes(stream, slot, 4);
    t->value_290 = SInt16(stream_read_u16(stream));
    t->value_292 = SInt16(stream_read_u16(stream));
    m->data = nullptr;
    m->alias = nullptr;
    m->location.name[0] = 0; // the path comes with the attachment, or there is none
    if (t->tab_kind == 1 || t->tab_kind == 3) {
        bool movie = t->tab_kind == 1;
        stream_read_object(stream, movie ? read_movie_tab : read_picture_tab, movie ? "Movie_Tab" : "Picture_Tab", m,
                           kStoreInline, false, Size(sizeof *m));
        free_read_handle(stream, read_alias(stream));
    } else {
        if (t->tab_kind == 0 || t->tab_kind == 2)
            m->data = read_string(stream);
        m->alias = read_alias(stream);
    }
    t->sound = read_media_object(stream, kMediaSound);
    t->play_where = read_play_where_object(stream);
    // The media service is given a handle, while the reader has only the body's address, so the
    // handle is found from that. A tab whose movie or picture is missing has its media closed, but
    // the tab itself stays in the list.
    Handle self = RecoverHandle(reinterpret_cast<Ptr>(t));
    if (t->tab_kind == 1 && !media_names_file(m))
        svc_close_media(kMediaMovie, self);
    if (t->tab_kind == 3 && !picture_holds_picture(m))
        svc_close_media(kMediaPicture, self);
}

// --- Stories and annotations ---

void write_story_list(Stream stream, void *body)
{
    auto *s = static_cast<Story_List *>(body);
    // The clamped count is stored first and is then also the user value from which
    // write_story_entity_handle takes its number of steps. The count in front and the array
    // therefore agree.
    SInt16 count = backed_count(s->steps, s->step_count, Size(sizeof(Story_Entity)));
    stream_write_u16(stream, UInt16(count));
    stream_set_user_value(stream, count);
    write_sized(stream, write_story_entity_handle, "Story_Entity_Handle", s->steps,
                Size(count) * kStoryEntityImageSize, kStoryEntityHandleVersion);
}

void read_story_list(Stream stream, void *body, SInt32)
{
    auto *s = record_body<Story_List>(stream, body);
    if (!s)
        return;
    s->step_count = SInt16(stream_read_u16(stream));
    // The stored count goes to the array reader as the user value. It is cut afterwards, because
    // the array may have brought fewer steps than the record claims.
    stream_set_user_value(stream, s->step_count);
    s->steps = read_handle(stream, read_story_entity_handle, "Story_Entity_Handle");
    s->step_count = backed_count(s->steps, s->step_count, Size(sizeof(Story_Entity)));
}

void write_story_entity_handle(Stream stream, void *body)
{
    SInt32 count = clamp_user_count(stream, Size(sizeof(Story_Entity)));
    stream_write_u32(stream, UInt32(count));
    auto *steps = static_cast<Story_Entity *>(body);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        stream_set_stored_size(stream, kStoryEntityImageSize);
        stream_write_object(stream, write_story_entity, "Story_Entity", &steps[i], kStoreInline, false,
                            kStoryEntityVersion);
    }
}

void read_story_entity_handle(Stream stream, void *body, SInt32)
{
    read_inline_array<Story_Entity>(stream, body, read_story_entity, "Story_Entity");
}

void write_story_entity(Stream stream, void *body)
{
    auto *e = static_cast<Story_Entity *>(body);
    // value_14 is written before value_12, the order in which read_story_entity takes them for
    // versions above 512.
    stream_write_u16(stream, UInt16(e->value_14));
    stream_write_u16(stream, UInt16(e->value_12));
    write_draw_ref(stream, &e->place);
    write_sized(stream, write_annotation_info, "Annotation_Info_Handle", e->annotation, kAnnotationInfoImageSize,
                kAnnotationInfoHandleVersion);
}

namespace {

// Any kind other than sound or picture comes out as a movie, so callers first check that the
// annotation is one that carries media.
SInt32 annotation_media_kind(SInt16 kind)
{
    return kind == kAnnotationSound ? kMediaSound : kind == kAnnotationPicture ? kMediaPicture : kMediaMovie;
}

// Frees an annotation that the stream read, with its text and media.
void drop_annotation(Stream stream, Handle annotation)
{
    auto *a = record_of<Annotation_Info>(annotation);
    if (a) {
        free_read_handle(stream, a->text);
        Handle media = a->media;
        // The media handle is taken out of the record before it is freed, so the annotation does
        // not point at a freed attachment while it still exists itself.
        a->media = nullptr;
        if (media && a->kind >= kAnnotationSound && a->kind <= kAnnotationMovie) {
            drop_media(stream, media, annotation_media_kind(a->kind));
        }
    }
    free_read_handle(stream, annotation);
    svc_mark_document_changed();
}

} // namespace

void read_story_entity(Stream stream, void *body, SInt32 version)
{
    auto *e = record_body<Story_Entity>(stream, body);
    if (!e)
        return;
    // The form grew in two steps. Version 513 and later has value_14, value_12 and the place;
    // version 512 starts at value_12; anything older has only a model reference, and value_12
    // becomes -1. Fields that are not stored must not be read, or the rest of the stream would
    // shift.
    e->value_14 = version > 512 ? SInt16(stream_read_u16(stream)) : 0;
    if (version >= 512) {
        e->value_12 = SInt16(stream_read_u16(stream));
        read_draw_ref(stream, &e->place);
    } else {
        e->value_12 = -1;
        read_model_ref(stream, &e->place);
    }
    e->annotation = read_handle(stream, read_annotation_info, "Annotation_Info_Handle");
    if (auto *a = record_of<Annotation_Info>(e->annotation)) {
        // A sound or movie counts as missing when it names no file, a picture when it holds none.
        // Other kinds need no media and are kept. The annotation is dropped with its text, but the
        // story step stays, with a null annotation.
        bool missing = (a->kind == kAnnotationSound || a->kind == kAnnotationMovie)
                           ? !media_names_file(record_of<Media_Tab>(a->media))
                       : a->kind == kAnnotationPicture ? !picture_holds_picture(record_of<Media_Tab>(a->media))
                                                       : false;
        if (missing) {
            drop_annotation(stream, e->annotation);
            e->annotation = nullptr;
        }
    }
}

void write_annotation_info(Stream stream, void *body)
{
    auto *a = static_cast<Annotation_Info *>(body);
    UInt8 image[kAnnotationInfoImageSize] = {};
    put16(image, 0, a->kind);
    put_point(image, 2, a->where);
    put16(image, 6, a->value_6);
    put16(image, 8, a->value_8);
    // The stored length is worked out from the text and not taken from text_length. The reader
    // ignores this short and sets the length from the text it reads.
    put16(image, 10, collapsed_length(a->text));
    put16(image, 16, a->value_16);
    stream_write_bytes(stream, image, kAnnotationInfoImageSize);
    write_text(stream, a->text);
    if (a->kind >= kAnnotationSound && a->kind <= kAnnotationMovie)
        write_media_object(stream, a->media, annotation_media_kind(a->kind));
}

void read_annotation_info(Stream stream, void *body, SInt32)
{
    auto *a = record_body<Annotation_Info>(stream, body);
    if (!a)
        return;
    UInt8 image[kAnnotationInfoImageSize] = {};
    stream_read_bytes(stream, image, kAnnotationInfoImageSize);
    a->kind = get16(image, 0);
    a->where = get_point(image, 2);
    a->value_6 = get16(image, 6);
    a->value_8 = get16(image, 8);
    a->value_16 = get16(image, 16);
    a->text = read_text(stream, &a->text_length);
    a->media = nullptr;
    // Uses read_handle and not read_media_object, so an attachment without its file is not removed
    // here. read_story_entity has to see it in order to drop the whole annotation.
    if (a->kind >= kAnnotationSound && a->kind <= kAnnotationMovie)
        a->media = read_handle(stream, media_reader(annotation_media_kind(a->kind)),
                               media_type_name(annotation_media_kind(a->kind)));
}

// --- Start-up show ---

namespace {

Type_Descriptor *startup_pages_descriptor()
{
    Type_Descriptor *d = make_type_descriptor(
        "LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
        make_type_descriptor("startup_page", write_startup_page, read_startup_page, kStartupPageVersion, nullptr));
    if (d && d->element)
        d->element->stored_size = kStartupPageImageSize;
    return d;
}

// A 32-bit value of which only the first two stored bytes (the low half, little-endian in
// memory) are byte-swapped: low half big-endian, then the high half as stored.
void put_half_swapped(UInt8 *image, int offset, SInt32 value)
{
    // The value 0x00010002 is stored as the bytes 00 02 01 00: the low half big-endian, the high
    // half little-endian. A small count such as 5 gives 00 05 00 00.
    put16(image, offset, SInt16(value & 0xFFFF));
    put16_le(image, offset + 2, SInt16(UInt32(value) >> 16));
}

} // namespace

void write_startup(Stream stream, void *body)
{
    auto *s = static_cast<Startup *>(body);
    UInt8 image[kStartupImageSize] = {};
    put16(image, 0, s->state);
    put32(image, 2, s->position);
    put_half_swapped(image, 10, s->page_count);
    put_half_swapped(image, 14, s->page_number);
    put16(image, 22, s->value_22);
    stream_write_bytes(stream, image, kStartupImageSize);
    write_media_object(stream, s->sound, kMediaSound);
    stream_write_with(stream, startup_pages_descriptor(), s->pages, kStorePointer);
}

void read_startup(Stream stream, void *body, SInt32)
{
    auto *s = record_body<Startup>(stream, body);
    if (!s)
        return;
    UInt8 image[kStartupImageSize] = {};
    stream_read_bytes(stream, image, kStartupImageSize);
    s->value_22 = get16(image, 22); // the state, position, count and number are reset below
    s->sound = read_media_object(stream, kMediaSound);
    s->pages = static_cast<LIST *>(stream_read_with(stream, startup_pages_descriptor(), kStorePointer));
    // The count is taken from the list that was read, so it cannot disagree with it. The position
    // is a place in this same list and is found anew, which is why the pages have to be read
    // first.
    s->page_count = list_count(s->pages);
    s->page_number = 1;
    s->state = 0;
    s->position = list_first(s->pages);
}

void write_startup_page(Stream stream, void *body)
{
    auto *p = static_cast<Startup_Page *>(body);
    UInt8 image[kStartupPageImageSize] = {};
    put16(image, 0, p->kind);
    put16(image, 2, p->value_2);
    put16(image, 8, p->value_8);
    stream_write_bytes(stream, image, kStartupPageImageSize);
    // Pages of any other kind write no media object at all, not even an empty one.
    // read_startup_page branches on the same kinds, and the two must change together or the reader
    // would take the next object for this page's media.
    if (p->kind == kStartupPageMovie)
        write_media_object(stream, p->media, kMediaMovie);
    else if (p->kind == kStartupPagePicture)
        write_media_object(stream, p->media, kMediaPicture);
}

void read_startup_page(Stream stream, void *body, SInt32)
{
    auto *p = record_body<Startup_Page>(stream, body);
    if (!p)
        return;
    UInt8 image[kStartupPageImageSize] = {};
    stream_read_bytes(stream, image, kStartupPageImageSize);
    p->kind = get16(image, 0);
    p->value_2 = get16(image, 2);
    p->value_8 = get16(image, 8);
    p->media = nullptr;
    if (p->kind == kStartupPageMovie)
        p->media = read_media_object(stream, kMediaMovie);
    else if (p->kind == kStartupPagePicture)
        p->media = read_media_object(stream, kMediaPicture);
}

// --- The diagram object ---

namespace {

// The fields of the object in their stored order: offset in the 146-byte record, width, the unit
// the width is made of, and where the field lies in the record in memory. The model file writes the
// numbers (every unit but handles) field by field in big-endian order; the raw image holds every
// field at its offset in either byte order, handles as the writer's working values.
enum class Field_Unit : UInt8 { byte, word, long_word, handle };
// The stored offset and the member's offset are kept apart because handles take 4 bytes in the
// record but a full pointer in memory. One byte is enough for the stored offset, as the record has
// only 146 bytes.
struct Field_Place {
    UInt8 offset;
    UInt8 width;
    // Byte order is changed unit by unit and not over the whole width: a frame is 8 bytes wide but
    // is handled as four 16-bit words.
    Field_Unit unit;
    UInt16 member; // offset in diagram_struct
};
#define QUOREL_FIELD(offset, width, unit, member) \
    Field_Place { offset, width, Field_Unit::unit, UInt16(offsetof(diagram_struct, member)) }
// The order of the rows is the order of the numbers in the stream, so moving or adding a row
// changes the file format. The order of the handle rows is also the index into handle_words. Bytes
// 1 and 104 to 107 belong to no row.
constexpr Field_Place kDiagramFields[] = {
    QUOREL_FIELD(0, 1, byte, kind),
    QUOREL_FIELD(2, 4, word, location),
    QUOREL_FIELD(6, 2, word, colour_index),
    QUOREL_FIELD(8, 2, word, label_place),
    QUOREL_FIELD(10, 1, byte, story_saved),
    QUOREL_FIELD(11, 1, byte, story_shown),
    QUOREL_FIELD(12, 2, word, selection_state),
    QUOREL_FIELD(14, 2, word, alias_flag),
    QUOREL_FIELD(16, 2, word, attach_count),
    QUOREL_FIELD(18, 4, handle, attachments),
    QUOREL_FIELD(22, 2, word, entity_index),
    QUOREL_FIELD(24, 2, word, partner),
    QUOREL_FIELD(26, 2, word, pipe_point_count),
    QUOREL_FIELD(28, 4, handle, pipe_points),
    QUOREL_FIELD(32, 2, word, owner_sector),
    QUOREL_FIELD(34, 2, word, source_index),
    QUOREL_FIELD(36, 2, word, label_dh),
    QUOREL_FIELD(38, 2, word, label_dv),
    QUOREL_FIELD(40, 2, word, end_word),
    QUOREL_FIELD(42, 2, word, has_scroll_bar),
    QUOREL_FIELD(44, 2, word, serial),
    QUOREL_FIELD(46, 2, word, flag_word),
    QUOREL_FIELD(48, 4, handle, movies),
    QUOREL_FIELD(52, 4, long_word, sector_id),
    QUOREL_FIELD(56, 2, word, container_index),
    QUOREL_FIELD(58, 2, word, twin),
    QUOREL_FIELD(60, 4, handle, name_or_members),
    QUOREL_FIELD(64, 4, long_word, link_field),
    QUOREL_FIELD(68, 4, handle, picture),
    QUOREL_FIELD(72, 8, word, frame),
    QUOREL_FIELD(80, 2, word, face),
    QUOREL_FIELD(82, 2, word, font),
    QUOREL_FIELD(84, 2, word, size),
    QUOREL_FIELD(86, 2, word, justification),
    QUOREL_FIELD(88, 2, word, spare_text_word),
    QUOREL_FIELD(90, 2, word, slot_index),
    QUOREL_FIELD(92, 2, word, text_option),
    QUOREL_FIELD(94, 4, handle, text),
    QUOREL_FIELD(98, 2, word, text_length),
    QUOREL_FIELD(100, 4, word, arc3_location),
    QUOREL_FIELD(108, 4, handle, pad),
    QUOREL_FIELD(112, 4, handle, kind_record),
    QUOREL_FIELD(116, 8, word, bounds),
    QUOREL_FIELD(124, 4, word, alt_location),
    QUOREL_FIELD(128, 1, byte, in_container),
    QUOREL_FIELD(129, 1, byte, inner_frame),
    QUOREL_FIELD(130, 4, handle, references),
    QUOREL_FIELD(134, 2, word, reference_count),
    QUOREL_FIELD(136, 2, word, text_mode),
    QUOREL_FIELD(138, 4, handle, drawing),
    QUOREL_FIELD(142, 4, handle, dependents),
};
#undef QUOREL_FIELD
// Stops the build when a row is added or lost. The functions below index handle_words by a running
// count of the handle rows, so a new handle row must raise kDiagramHandleFields as well.
static_assert(std::size(kDiagramFields) == 40 + kDiagramHandleFields);

// strchr also finds the closing zero of its string, so kind 0 would match without the second test.
// For these kinds the text field holds points and not characters, and face holds their count.
bool is_flow_kind(UInt8 kind) { return std::strchr("bfkmoruxy", kind) != nullptr && kind != 0; }

bool is_slider_kind(UInt8 kind) { return kind == '@' || kind == 'J' || kind == 'R' || kind == 'W' || kind == 'Z'; }

void put_word(UInt8 *image, int offset, SInt32 value, Image_Byte_Order order)
{
    order == Image_Byte_Order::big_endian ? put16(image, offset, value) : put16_le(image, offset, value);
}

void put_long(UInt8 *image, int offset, SInt32 value, Image_Byte_Order order)
{
    order == Image_Byte_Order::big_endian ? put32(image, offset, value) : put32_le(image, offset, value);
}

SInt32 get_long(const UInt8 *image, int offset, Image_Byte_Order order)
{
    return order == Image_Byte_Order::big_endian ? get32(image, offset) : get32_le(image, offset);
}

// A working handle as a 32-bit word: its low half, never 0 for a handle that is set.
UInt32 handle_word(const void *pointer)
{
    UInt32 word = UInt32(reinterpret_cast<uintptr_t>(pointer));
    // Keeps "set" apart from "not set" after the cut to 32 bits: a pointer of 0x100000000 has a
    // low half of 0 and is stored as 1.
    return pointer && word == 0 ? 1 : word;
}

// The object's numbers as the stored record holds them (big-endian at their offsets).
void encode_object(const diagram_struct *d, SInt16 text_length, SInt32 link_field, UInt8 *image)
{
    // The image is first filled from the object, and the two values that may differ in the stream
    // are then put over it, so the order matters. The handle words end up in the image too, but
    // write_diagram_struct does not write them.
    encode_diagram_image(d, image, Image_Byte_Order::big_endian, nullptr);
    put16(image, 98, text_length);
    put32(image, 64, link_field);
}

void decode_object(const UInt8 *image, diagram_struct *d)
{
    decode_diagram_image(image, d, Image_Byte_Order::big_endian, nullptr);
}

// A value display stored without its record: the defaults of a new device, then the display's.
Handle default_value_display()
{
    Handle h = NewHandleClear(Size(sizeof(Slider_Type)));
    if (!h)
        return nullptr;
    auto *r = record_of<Slider_Type>(h);
    // The service's defaults come first and the lines below replace some of them, so this call
    // must stay ahead of them. The new block is not yet known to the stream; the caller has to
    // note it or free it.
    svc_slider_defaults(r);
    r->value_0 = r->value_8 = r->value_16 = r->value_24 = r->value_32 = 0;
    r->value_40 = 2;
    r->value_42 = 1;
    r->value_44 = 2;
    r->value_46 = -1;
    r->variable = ref_none();
    std::memset(r->bytes_56, 0, 4);
    r->value_60 = -1;
    r->bytes_62[0] = 0;
    r->bytes_62[2] = 0;
    r->bytes_62[3] = 0;
    r->place_88 = ref_none();
    r->place_96 = ref_none();
    return h;
}

// Older buttons placed themselves by a position code.
void convert_button_placement(Button_Type *b, const Rect &frame)
{
    SInt16 width = SInt16(frame.right - frame.left);
    SInt16 height = SInt16(frame.bottom - frame.top);
    // Turns a code into an offset from the object, with position_66 across and value_80 down. For
    // a frame 40 wide and 20 high, code 2 gives 0 and 28, code 4 gives 48 and 0, and an unknown
    // code 55 and 0. Codes 1 and 3 use the button's own sizes: code 1 with a value_62 of 30 gives
    // 0 and -60.
    switch (b->position_66) {
    case 1:
        b->position_66 = 0;
        b->value_80 = SInt16(-b->value_62 - 30);
        break;
    case 2:
        b->position_66 = 0;
        b->value_80 = SInt16(height + 8);
        break;
    case 3:
        b->position_66 = SInt16(-b->value_64 - 15);
        b->value_80 = 0;
        break;
    case 4:
        b->position_66 = SInt16(width + 8);
        b->value_80 = 0;
        break;
    default:
        b->position_66 = SInt16(width + 15);
        b->value_80 = 0;
        break;
    }
}

} // namespace

// Bytes that no row covers are not touched, so the caller clears the image first. With
// handle_words given, the words stored for the handles are the caller's, in table order; without
// them they come from the pointers.
void encode_diagram_image(const diagram_struct *d, UInt8 *image, Image_Byte_Order order, const UInt32 *handle_words)
{
    const auto *base = reinterpret_cast<const UInt8 *>(d);
    int handle = 0;
    for (const Field_Place &f : kDiagramFields) {
        const UInt8 *from = base + f.member;
        switch (f.unit) {
        case Field_Unit::byte:
            image[f.offset] = *from;
            break;
        case Field_Unit::word:
            // A wide field is a run of shorts: a width of 8 takes k through 0, 2, 4 and 6. memcpy
            // is used because the table gives only a byte address and not a typed member.
            for (int k = 0; k < f.width; k += 2) {
                SInt16 value;
                std::memcpy(&value, from + k, 2);
                put_word(image, f.offset + k, value, order);
            }
            break;
        case Field_Unit::long_word: {
            SInt32 value;
            std::memcpy(&value, from, 4);
            put_long(image, f.offset, value, order);
            break;
        }
        case Field_Unit::handle: {
            void *pointer;
            // The whole pointer is read from memory, whatever its size there, and only a 32-bit
            // word goes into the image.
            std::memcpy(&pointer, from, sizeof pointer);
            put_long(image, f.offset, SInt32(handle_words ? handle_words[handle] : handle_word(pointer)), order);
            ++handle;
            break;
        }
        }
    }
}

// The reverse of encode_diagram_image, with one difference: handle members come out as null
// whatever was stored. A caller that needs the stored words passes handle_words and gets them in
// table order.
void decode_diagram_image(const UInt8 *image, diagram_struct *d, Image_Byte_Order order, UInt32 *handle_words)
{
    auto *base = reinterpret_cast<UInt8 *>(d);
    int handle = 0;
    for (const Field_Place &f : kDiagramFields) {
        UInt8 *to = base + f.member;
        switch (f.unit) {
        case Field_Unit::byte:
            *to = image[f.offset];
            break;
        case Field_Unit::word:
            for (int k = 0; k < f.width; k += 2) {
                SInt16 value = order == Image_Byte_Order::big_endian ? get16(image, f.offset + k)
                                                                     : get16_le(image, f.offset + k);
                std::memcpy(to + k, &value, 2);
            }
            break;
        case Field_Unit::long_word: {
            SInt32 value = get_long(image, f.offset, order);
            std::memcpy(to, &value, 4);
            break;
        }
        case Field_Unit::handle: {
            if (handle_words)
                handle_words[handle] = UInt32(get_long(image, f.offset, order));
            void *none = nullptr; // never followed: the reader rebuilds what the object owns
            std::memcpy(to, &none, sizeof none);
            ++handle;
            break;
        }
        }
    }
}

void write_diagram_struct(Stream stream, void *body)
{
    auto *d = static_cast<diagram_struct *>(body);
    UInt8 kind = d->kind;
    bool flow = is_flow_kind(kind);
    // For flow kinds the text field holds points, so measuring it as text would make no sense and
    // the length is stored as it stands.
    SInt16 text_length = flow ? d->text_length : collapsed_length(d->text);
    SInt32 link_field = d->link_field;
    // Here the low half of link_field carries the length of the second text, and the high half is
    // kept. A link_field of 0x00020000 with a text of 10 is stored as 0x0002000A. Only the local
    // copy changes, not the object.
    if (kind == 't' && d->text_mode == 1)
        link_field = SInt32((UInt32(link_field) & 0xFFFF0000u) | UInt16(collapsed_length(d->kind_record)));
    UInt8 image[kDiagramImageSize] = {};
    encode_object(d, text_length, link_field, image);
    // The numbers go out one after another without their gaps, and handles are left out.
    // read_diagram_struct walks the same table for version 512 and later.
    for (const Field_Place &f : kDiagramFields)
        if (f.unit != Field_Unit::handle)
            stream_write_bytes(stream, image + f.offset, f.width);

    write_int16_array(stream, d->attachments);
    write_point_array(stream, d->pipe_points);
    Handle movies = d->movies;
    SInt32 movie_count = movies && *movies ? movie_entries_held(record_of<Movie_Attach>(movies), GetHandleSize(movies)) : 0;
    write_sized(stream, write_movie_attach, "movie_attach", movies,
                kMovieAttachHeadImageSize + Size(movie_count) * kMediaTabStored, kMovieAttachVersion);
    if (kind == 'A' || kind == 'S') {
        auto *members = static_cast<LIST *>(d->name_or_members);
        // The members are swapped in place for the write and swapped back right after it. Nothing
        // may return between the two calls, or the live list would be left with its indexes in the
        // wrong byte order.
        swap_list_shorts(members);
        stream_write_object(stream, list_write_proc, "LIST", members, kStorePointer, false, kLISTStreamVersion);
        swap_list_shorts(members);
    } else if (kind != 'L' && kind != 't') {
        write_string(stream, static_cast<Handle>(d->name_or_members));
    }
    write_media_object(stream, d->picture, kMediaPicture);
    if (flow)
        write_point_array(stream, d->text);
    else
        write_text(stream, d->text);
    // A copy's stream leaves out the owners, so the pad and the drawing are written as null.
    // read_owner refuses such a stream if it names one after all.
    bool owners = !stream_caller_flag(stream);
    write_sized(stream, write_pad, "Pad", owners ? d->pad : nullptr, kPadImageSize, kPadVersion, true);

    Handle record = d->kind_record;
    if (is_slider_kind(kind)) {
        write_sized(stream, write_slider_type, "slider_type", record, kSliderTypeImageSize, kSliderTypeVersion);
    } else if (kind == 'G') {
        write_sized(stream, write_gf_type, "gf_type", record, kGfTypeImageSize, kGfTypeVersion);
    } else if (kind == 'L') {
        // For this kind link_field is the page count. It is limited to the pages the record backs,
        // and that number serves both as the user value for the array writer and for the stored
        // size.
        SInt32 pages = backed_count(record, d->link_field, Size(sizeof(Lid_Info)));
        stream_set_user_value(stream, pages);
        write_sized(stream, write_lid_info_array, "lid_info_array", record, Size(pages) * kLidInfoImageSize,
                    kLidInfoArrayVersion);
    } else if (kind == 'N') {
        const bool saved_flat = g_flat_buttons;
        // The older form is used only when a whole document is being written, the stream names
        // owners and both needed hooks are set; a copied button keeps the full form. The version
        // below must follow the same flag, as it tells the reader which form it gets.
        g_flat_buttons = g_document_writing && owners && g_flat_story_hooks.step_count && g_flat_story_hooks.write_steps;
        write_sized(stream, write_button_type, "Button_Type", record, kButtonTypeImageSize,
                    g_flat_buttons ? kFlatButtonTypeVersion : kButtonTypeVersion);
        // The former value goes back at once, so the choice made for this button does not reach
        // objects written after it.
        g_flat_buttons = saved_flat;
    } else if (kind == 't' && d->text_mode == 1) {
        write_text(stream, record);
    }

    // The references field depends on the kind: a sound attachment for 'Z', nothing stored for
    // 'N', and an index array otherwise. The reader uses the same three cases.
    if (kind == 'Z')
        write_media_object(stream, d->references, kMediaSound);
    else if (kind != 'N')
        write_model_index_array_object(stream, d->references,
                                       backed_count(d->references, d->reference_count, Size(sizeof(Model_Index))));
    stream_write_object(stream, write_drawing_model, "Drawing_Model", owners ? d->drawing : nullptr, kStoreHandle,
                        true, kDrawingModelVersion);
    auto registry = reinterpret_cast<Dependents_Handle>(d->dependents);
    // Writing can change the object here: a registry without entries is disposed of and the field
    // cleared, so that null is stored and not an empty registry.
    if (registry && !has_dependents(registry)) {
        dependents_dispose(registry);
        d->dependents = nullptr;
        registry = nullptr;
    }
    stream_write_object(stream, dependents_write_proc, "Dependents", registry, kStoreHandle, false, kDependentsVersion);
}

namespace {

void refuse_read(Stream stream, void *, SInt32) { refuse(stream); }

// An object's owner (its pad, its drawing), which fills the field in when it is read later. A
// copy's stream names no owners (its writer leaves them out): one that names one is refused
// before anything of it is read.
void *read_owner(Stream stream, Stream_Read_Proc read, const char *type, void *field)
{
    if (!stream_caller_flag(stream))
        return stream_read_object(stream, read, type, field, kStoreHandle, true);
    if (stream_read_object(stream, refuse_read, type, nullptr, kStoreHandle, false))
        refuse(stream);
    return nullptr;
}

} // namespace

void read_diagram_struct(Stream stream, void *body, SInt32 version)
{
    auto *d = record_body<diagram_struct>(stream, body);
    if (!d)
        return;
    UInt8 image[kDiagramImageSize] = {};
    // Older records are stored whole, gaps and handle words included. Later ones hold only the
    // numbers, which are put back at their offsets. Both paths fill the same image, so one decode
    // serves them.
    if (version < 512) {
        stream_read_bytes(stream, image, kDiagramImageSize);
    } else {
        for (const Field_Place &f : kDiagramFields)
            if (f.unit != Field_Unit::handle)
                stream_read_bytes(stream, image + f.offset, f.width);
    }
    // Decoding also sets the handle members to null. That has to happen before any of them is
    // read, so that an error further down leaves nulls and not stale values.
    decode_object(image, d);
    if (stream_error(stream))
        return;
    // Font numbers stay as stored: the document's font map renumbers them once it is read.
    UInt8 kind = d->kind;
    bool flow = is_flow_kind(kind);

    d->attachments = read_int16_array(stream);
    // Each stored count is lowered to what the array read beside it backs, so loops over the count
    // stay inside the block even when the two disagree in the stream.
    d->attach_count = backed_count(d->attachments, d->attach_count, 2);
    d->pipe_points = read_point_array(stream);
    d->pipe_point_count = backed_count(d->pipe_points, d->pipe_point_count, Size(sizeof(Point)));
    d->movies = read_handle(stream, read_movie_attach, "movie_attach");
    if (kind == 'A' || kind == 'S') {
        auto *members = static_cast<LIST *>(stream_read_object(stream, list_read_proc, "LIST", nullptr, kStorePointer, false));
        if (members && (members->element_kind != kElementValue || list_payload_size(members) != 2)) {
            free_read_list(stream, members); // a member LIST holds 16-bit object indexes only
            members = nullptr;
            refuse(stream);
        }
        swap_list_shorts(members);
        d->name_or_members = members;
    } else if (kind != 'L' && kind != 't') {
        d->name_or_members = read_string(stream);
    }
    d->picture = read_media_object(stream, kMediaPicture);
    if (flow) {
        d->text = read_point_array(stream);
        // For flow kinds face is the number of points in text, so it is checked against that array
        // like the other counts.
        d->face = backed_count(d->text, d->face, Size(sizeof(Point)));
    } else {
        d->text = read_text(stream, &d->text_length);
    }
    d->pad = static_cast<Handle>(read_owner(stream, read_pad, "Pad", &d->pad));

    if (kind == 'R') {
        bool skipping = stream_skips_other_types(stream);
        // With skipping off, an object of another type where the record should be is reported as
        // not found and is not passed over in the search. That answer is what selects the default
        // below. The former setting is put back after this branch.
        stream_set_skip_other_types(stream, false);
        const long read_before = stream_objects_read(stream);
        d->kind_record = read_handle(stream, read_slider_type, "slider_type");
        // Only a record that is not there at all gets the default; one that failed part-way keeps
        // its error, so that the parts it read are freed with the refused document.
        if (stream_error(stream) == kStreamTypeNotFound && stream_objects_read(stream) == read_before) {
            // Taking the error clears it, so the rest of the object can still be read with the
            // default record in place.
            stream_take_error(stream);
            d->kind_record = default_value_display();
            // The default was made here and not read, so the stream must be told of it to free it
            // with a refused document. If it cannot be noted, it is freed at once and the read
            // ends with a memory error.
            if (d->kind_record && !stream_note_made_object(stream, d->kind_record, kStoreHandle)) {
                DisposeHandle(d->kind_record);
                d->kind_record = nullptr;
            }
            if (!d->kind_record)
                stream_set_error(stream, kStreamNoObjectMemory);
        }
        stream_set_skip_other_types(stream, skipping);
    } else if (is_slider_kind(kind)) {
        d->kind_record = read_handle(stream, read_slider_type, "slider_type");
    } else if (kind == 'G') {
        d->kind_record = read_handle(stream, read_gf_type, "gf_type");
    } else if (kind == 'L') {
        stream_set_user_value(stream, d->link_field);
        d->kind_record = read_handle(stream, read_lid_info_array, "lid_info_array");
        SInt32 pages = backed_count(d->kind_record, d->link_field, Size(sizeof(Lid_Info)));
        // The page count is only ever lowered: fewer pages than claimed cut it down, and a count
        // that the record backs is left alone.
        if (pages < d->link_field)
            d->link_field = pages;
    } else if (kind == 'N') {
        // The user value is cleared first, so a number left by an earlier read is not taken for
        // the signal. read_button_type sets it to 1 only when the placement still needs this
        // object's frame; if no button is read, it does not ask for the conversion.
        stream_set_user_value(stream, 0);
        d->kind_record = read_handle(stream, read_button_type, "Button_Type");
        auto *button = record_of<Button_Type>(d->kind_record);
        if (button && stream_user_value(stream) == 1)
            convert_button_placement(button, d->frame);
    } else if (kind == 't') {
        // The second text is stored only in versions above 512. In the other cases text_mode goes
        // back to 0, so nothing later takes the null kind_record for a text. When the text is
        // read, its length goes into the low half of link_field, as in the writer.
        if (version > 512 && d->text_mode == 1) {
            SInt16 length = 0;
            d->kind_record = read_text(stream, &length);
            d->link_field = SInt32((UInt32(d->link_field) & 0xFFFF0000u) | UInt16(length));
        } else {
            d->text_mode = 0;
        }
    } else {
        d->has_scroll_bar = 0;
    }

    if (kind == 'Z') {
        d->references = read_media_object(stream, kMediaSound);
    } else if (kind != 'N') {
        d->references = read_model_index_array_object(stream);
        d->reference_count = backed_count(d->references, d->reference_count, Size(sizeof(Model_Index)));
    }
    d->drawing = static_cast<Drawing_Model **>(read_owner(stream, read_drawing_model, "Drawing_Model", &d->drawing));
    // The early builds did not store this object, so it is not looked for in their documents, and
    // the field keeps the null set by the decode.
    if (!document_is_dev_build_up_to(11))
        d->dependents = read_handle(stream, dependents_read_proc, "Dependents");
}
