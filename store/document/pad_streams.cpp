// Stream forms of pads and their pages, sensitivity set-ups and picture arrays.
//
// Sections: helpers; pad lists and pads; graphs and curves; tables; loops; sensitivity set-ups;
// picture arrays.
#include "store/document/pad_streams.h"

#include "store/containers/container_streams.h"
#include "store/document/model_streams.h"
#include "store/document/record_bytes.h"
#include "store/document/record_hooks.h"
#include "store/interface/interface_services.h"
#include "store/interface/pad_records.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <cmath>
#include <cstring>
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
using record_bytes::get32_le;
using record_bytes::get_bytes;
using record_bytes::objects_fit;
using record_bytes::refuse;
using record_bytes::write_int16_array;
using record_bytes::read_int16_array;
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

// Raised only when the stream holds no earlier error, so the first failure is the one reported.
constexpr SInt32 kPadKindError = 1001; // writing a pad whose kind has no page type

// The owning pad of a page: a back-link, none under the caller flag.
void write_owner_pad(Stream stream, Handle pad)
{
    // Under the caller flag a null pad is written in the owner's place, so the page goes out
    // without its back-link. The field itself is still written, which keeps the order that
    // read_owner_pad and the page readers expect.
    write_sized(stream, write_pad, "Pad", stream_caller_flag(stream) ? nullptr : pad, kPadImageSize, kPadVersion,
                true);
}

void read_owner_pad(Stream stream, Handle *pad)
{
    // A pad not read yet fills the field when it arrives.
    *pad = static_cast<Handle>(stream_read_object(stream, read_pad, "Pad", pad, kStoreHandle, true));
}

// A LIST through "LIST" with an element type whose handle records have a stored size.
Type_Descriptor *list_of(const char *name, Stream_Write_Proc write, Stream_Read_Proc read, SInt32 version,
                         Size stored)
{
    // Two descriptors are nested: the outer one drives the LIST itself, the inner one each
    // element. Both the write and the read procedure are given, so one call serves writers and
    // readers and the two cannot drift apart.
    Type_Descriptor *d = make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
                                              make_type_descriptor(name, write, read, version, nullptr));
    // The stored size belongs to the element, not to the LIST. Either descriptor may be null, so
    // both are checked before the size is set, and a null outer one is handed back to the caller.
    if (d && d->element)
        d->element->stored_size = stored;
    return d;
}

// LIST objects are held by plain pointer, hence kStorePointer. The blocks read through read_handle
// are another kind of storage, and the two must not be exchanged.
LIST *read_list(Stream stream, Type_Descriptor *descriptor)
{
    return static_cast<LIST *>(stream_read_with(stream, descriptor, kStorePointer));
}

// Writes a block of T as a 32-bit count followed by that many inline records. The count is not in
// the block: the caller leaves it in the stream's user value just before writing the array, and it
// is limited here by the block's size in elements of sizeof(T).
template <class T>
void write_inline_array(Stream stream, void *body, Stream_Write_Proc write, const char *name, SInt32 version,
                        Size stored)
{
    SInt32 count = clamp_user_count(stream, Size(sizeof(T)));
    stream_write_u32(stream, UInt32(count));
    auto *records = static_cast<T *>(body);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        // The recorded size applies to the object written next, so it is set again for every
        // element. It is the size of the stored image, which need not equal sizeof(T) in memory.
        stream_set_stored_size(stream, stored);
        stream_write_object(stream, write, name, &records[i], kStoreInline, false, version);
    }
}

// A window slot as stored: its low 32 bits.
std::intptr_t window_of(SInt32 stored) { return std::intptr_t(stored); }

// A range counts as unset only when both ends are zero or NaN. So (0, 0) and (NaN, 0) are unset,
// while (0, 100) is a real range that happens to start at zero.
bool unset_range(double start, double end)
{
    return (start == 0 || std::isnan(start)) && (end == 0 || std::isnan(end));
}

} // namespace

// --- Pad lists and pads ---

void write_pad_list(Stream stream, void *body)
{
    auto *l = static_cast<Pad_List *>(body);
    // The record has no image of its own: the LIST of pads is all that is stored. The descriptor
    // must match the one in read_pad_list, down to the stored size.
    stream_write_with(stream, list_of("Pad", write_pad, read_pad, kPadVersion, kPadImageSize), l->pads,
                      kStorePointer);
}

void read_pad_list(Stream stream, void *body, SInt32)
{
    auto *l = record_body<Pad_List>(stream, body);
    if (!l)
        return;
    // Each element goes through read_pad, which itself reads a further Pad_List, so pads and pad
    // lists nest to the depth the document holds.
    l->pads = read_list(stream, list_of("Pad", write_pad, read_pad, kPadVersion, kPadImageSize));
}

namespace {

// The kind of a pad decides the element type of its page list. Any other kind gives null, which
// write_pad reports as kPadKindError and read_pad refuses. A new kind of pad needs a case here
// before it can be written or read.
Type_Descriptor *pages_descriptor(SInt16 kind)
{
    switch (kind) {
    case kGraphPad:
        return list_of("graph_type", write_graph_type, read_graph_type, kGraphTypeVersion, kGraphTypeImageSize);
    case kTablePad:
        return list_of("table_type", write_table_type, read_table_type, kTableTypeVersion, kTableTypeImageSize);
    case kLoopPad:
        return list_of("Loop", write_loop, read_loop, kLoopVersion, kLoopImageSize);
    default:
        return nullptr;
    }
}

} // namespace

// The order is the fixed image, the page list, the inline Draw_Index, then the nested pad list,
// and read_pad takes them in the same order. The image mixes two byte orders: fields put with the
// _le helpers must be read back in that order, the others with the plain ones.
void write_pad(Stream stream, void *body)
{
    auto *p = static_cast<Pad *>(body);
    UInt8 image[kPadImageSize] = {};
    put16_le(image, 0, p->kind);
    // Only 32 bits of the window value are stored. That is enough for the reader, which uses it
    // just to compare with the showing window and then drops it.
    put32_le(image, 6, SInt32(p->own_window));
    put_rect(image, 10, p->rect);
    put16(image, 18, p->page_number);
    // The stored position is not read back: read_pad finds it again from the page number once the
    // page list exists.
    put32_le(image, 20, p->page_position);
    put_bytes(image, 24, p->bytes_24, 2);
    put32_le(image, 26, p->field_26);
    put32_le(image, 30, p->field_30);
    put32_le(image, 34, SInt32(p->showing_window));
    stream_write_bytes(stream, image, kPadImageSize);
    // The image is already in the stream when an unknown kind is found, so the error is what tells
    // the caller that the output is incomplete. Nothing more is written for that pad.
    Type_Descriptor *pages = pages_descriptor(p->kind);
    if (!pages) {
        if (!stream_error(stream))
            stream_set_error(stream, kPadKindError);
        return;
    }
    stream_write_with(stream, pages, p->pages, kStorePointer);
    stream_write_object(stream, write_draw_index, "Draw_Index", &p->object, kStoreInline, false, kDrawIndexVersion);
    write_sized(stream, write_pad_list, "Pad_List", p->pad_list, kPadListImageSize, kPadListVersion);
}

namespace {

// Regions made for pads read while the opener logs them (log_read_pad_regions).
Read_Log<Handle> g_read_regions;

} // namespace

// Call this before reading a document. The regions of pads come from NewRgn and are not records of
// the stream, so this log is how the caller learns which ones were made for the pads it read.
void log_read_pad_regions() { g_read_regions.start(); }

std::vector<Handle> take_read_pad_regions() { return g_read_regions.take(); }

// Reads the image first because the kind in it selects the type of the page list. After the nested
// records are in, the fields that only have meaning within a session (windows, region, page
// position) are made anew instead of being taken from the document.
void read_pad(Stream stream, void *body, SInt32)
{
    auto *p = record_body<Pad>(stream, body);
    if (!p)
        return;
    UInt8 image[kPadImageSize] = {};
    stream_read_bytes(stream, image, kPadImageSize);
    // The kind was put low byte first, so its first byte is enough: a kind of 1 is stored as 01 00
    // and reads as 1.
    p->kind = image[0];
    p->own_window = window_of(get32_le(image, 6));
    p->rect = get_rect(image, 10);
    p->page_number = get16(image, 18);
    get_bytes(image, 24, p->bytes_24, 2);
    p->showing_window = window_of(get32_le(image, 34));
    // After a failed read the kind cannot be relied on, so the pad stops here instead of choosing
    // a page type from it.
    if (stream_error(stream))
        return;
    Type_Descriptor *pages = pages_descriptor(p->kind);
    if (!pages) {
        refuse(stream);
        return;
    }
    p->pages = read_list(stream, pages);
    // When no Draw_Index object comes back, the pad gets an explicit empty reference, so later
    // code does not take leftover field contents for a drawing object.
    if (!stream_read_object(stream, read_draw_index, "Draw_Index", &p->object, kStoreInline, false,
                            Size(sizeof p->object)))
        p->object = ref_none();
    p->pad_list = read_handle(stream, read_pad_list, "Pad_List");
    // The saved windows are gone: a pad shown in its own window reads with none, and one that
    // lay on a drawing is marked so (the stored slot is no window of this session).
    const std::intptr_t showing = p->showing_window;
    // Both values compared here are the stored ones, so this must run before own_window is reset
    // below. With own window 5, a showing window of 5 or 0 reads as kNoPadWindow, while a showing
    // window of 9 reads as kPadOnDrawing.
    p->showing_window = showing == p->own_window || showing == kNoPadWindow || showing == 0 ? kNoPadWindow
                                                                                           : kPadOnDrawing;
    p->own_window = kNoPadWindow;
    // These two fields are written by write_pad but start from zero in every pad read.
    p->field_26 = 0;
    p->field_30 = 0;
    // Each pad read gets a fresh empty region. Failing to make it, or to note it in the log,
    // becomes a memory error of the stream, unless an earlier error is already set, which is kept.
    p->region = reinterpret_cast<Handle>(NewRgn());
    if (!p->region && !stream_error(stream))
        stream_set_error(stream, kStreamNoObjectMemory);
    if (p->region && !g_read_regions.note(p->region) && !stream_error(stream))
        stream_set_error(stream, kStreamNoObjectMemory);
    // This has to come after the page list is read, since the position is looked up in that list
    // by page number.
    p->page_position = list_nth(p->page_number, p->pages);
}

// --- Graphs and curves ---

void write_graph_type(Stream stream, void *body)
{
    auto *g = static_cast<Graph_Type *>(body);
    UInt8 image[kGraphTypeImageSize] = {};
    put16(image, 8, g->value_8);
    put16(image, 10, g->value_10);
    put16(image, 12, g->value_12);
    put16(image, 14, g->value_14);
    put16(image, 16, g->value_16);
    put_bytes(image, 18, g->bytes_18, 2);
    put16(image, 20, g->value_20);
    put16(image, 22, g->value_22);
    put_bytes(image, 24, g->bytes_24, 2);
    put16(image, 26, g->value_26);
    put16(image, 28, g->value_28);
    put16(image, 30, g->value_30);
    // The count is limited to what the curve block really holds, and this one number is used for
    // the image, the user value and the stored size. If they differed, the header of the array and
    // its contents would disagree.
    SInt16 curves = backed_count(g->curves, g->curve_count, Size(sizeof(Curve_Type)));
    put16(image, 32, curves);
    put16(image, 38, g->list_count);
    put_double(image, 44, g->time_start);
    put_double(image, 52, g->time_end);
    put32(image, 60, g->value_60);
    put16(image, 64, g->value_64);
    put16(image, 66, g->value_66);
    put16(image, 68, g->value_68);
    put_double(image, 70, g->shown_start);
    put_double(image, 78, g->shown_end);
    put_bytes(image, 86, g->bytes_86, 4);
    // The length stored is that of the collapsed text, not of the note in memory. The reader does
    // not keep it: read_text reports the length of the text it made.
    put16(image, 90, collapsed_length(g->note));
    image[96] = g->byte_96;
    image[97] = g->byte_97;
    stream_write_bytes(stream, image, kGraphTypeImageSize);
    write_owner_pad(stream, g->pad);
    write_string(stream, g->title);
    // write_curve_type_array takes its count from the user value, so it must be set directly
    // before the array is written. Other records use the same slot for their own counts.
    stream_set_user_value(stream, curves);
    // The size recorded for the block is counted in stored images: 3 curves give 3 times
    // kCurveTypeImageSize, whatever sizeof(Curve_Type) is in memory.
    write_sized(stream, write_curve_type_array, "curve_type_array", g->curves, Size(curves) * kCurveTypeImageSize,
                kCurveTypeArrayVersion);
    write_int16_array(stream, g->list);
    write_text(stream, g->note);
}

// Loads the image, then the owner, title, curves, list and note in the order they were written.
// Where the document or the record is older, defaults replace what the image held, and counts are
// corrected after their blocks are known.
void read_graph_type(Stream stream, void *body, SInt32 version)
{
    auto *g = record_body<Graph_Type>(stream, body);
    if (!g)
        return;
    UInt8 image[kGraphTypeImageSize] = {};
    stream_read_bytes(stream, image, kGraphTypeImageSize);
    g->value_8 = get16(image, 8);
    g->value_10 = get16(image, 10);
    g->value_12 = get16(image, 12);
    g->value_14 = get16(image, 14);
    g->value_16 = get16(image, 16);
    get_bytes(image, 18, g->bytes_18, 2);
    g->value_20 = get16(image, 20);
    g->value_22 = get16(image, 22);
    get_bytes(image, 24, g->bytes_24, 2);
    g->value_26 = get16(image, 26);
    g->value_28 = get16(image, 28);
    g->value_30 = get16(image, 30);
    g->curve_count = get16(image, 32);
    g->list_count = get16(image, 38);
    g->time_start = get_double(image, 44);
    g->time_end = get_double(image, 52);
    g->value_60 = get32(image, 60);
    g->value_64 = get16(image, 64);
    g->value_66 = get16(image, 66);
    g->value_68 = get16(image, 68);
    g->shown_start = get_double(image, 70);
    g->shown_end = get_double(image, 78);
    get_bytes(image, 86, g->bytes_86, 4);
    g->note_length = get16(image, 90);
    g->byte_96 = image[96];
    g->byte_97 = image[97];
    // The test is on the format of the whole document, not on this record's version: in documents
    // before format 0x0700 the stored value is dropped and 0 is used.
    if (document_versions().format < 0x0700)
        g->value_22 = 0;
    read_owner_pad(stream, &g->pad);
    g->title = read_string(stream);
    stream_set_user_value(stream, g->curve_count);
    g->curves = read_handle(stream, read_curve_type_array, "curve_type_array");
    // The count from the image is only a claim. It is lowered to what the block holds, so a graph
    // that states 4 curves with a block of 3 ends with 3, and loops over the curves stay inside
    // the block.
    g->curve_count = backed_count(g->curves, g->curve_count, Size(sizeof(Curve_Type)));
    g->list = read_int16_array(stream);
    g->list_count = backed_count(g->list, g->list_count, 2);
    // A graph without a shown range shows its whole time range: shown 0 to 0 with time 0 to 100
    // becomes shown 0 to 100. Both time fields must have been read before this.
    if (unset_range(g->shown_start, g->shown_end)) {
        g->shown_start = g->time_start;
        g->shown_end = g->time_end;
    }
    // The length loaded from the image is cleared along with the pointer, so a record before
    // version 512, which has no note in the stream, ends with a null note and length 0. Reading a
    // note there would consume the next record's bytes.
    g->note = nullptr;
    g->note_length = 0;
    if (version >= 512)
        g->note = read_text(stream, &g->note_length);
    // Version 512 is included here, unlike the note test above: such a graph has a note but takes
    // these defaults for the two bytes. Only records above 512 keep the bytes from the image.
    if (version <= 512) {
        g->byte_96 = 2;
        g->byte_97 = 0;
    }
}

void write_curve_type_array(Stream stream, void *body)
{
    write_inline_array<Curve_Type>(stream, body, write_curve_type, "curve_type", kCurveTypeVersion,
                                   kCurveTypeImageSize);
}

void read_curve_type_array(Stream stream, void *body, SInt32)
{
    // Each element is read in place by read_curve_type, so the elements of the block are whole
    // Curve_Type records and not handles.
    read_inline_array<Curve_Type>(stream, body, read_curve_type, "curve_type");
}

void write_curve_type(Stream stream, void *body)
{
    auto *c = static_cast<Curve_Type *>(body);
    UInt8 image[kCurveTypeImageSize] = {};
    put16(image, 8, c->value_8);
    put16(image, 10, c->value_10);
    put16(image, 12, c->value_12);
    put16(image, 14, c->list_count);
    put_double(image, 20, c->value_20);
    put_double(image, 28, c->value_28);
    put16(image, 36, c->value_36);
    put16(image, 38, c->value_38);
    put_double(image, 40, c->value_40);
    put_double(image, 48, c->value_48);
    put16(image, 60, c->value_count);
    put32(image, 62, c->value_62);
    put16(image, 66, c->state);
    put16(image, 68, c->annotation_count);
    stream_write_bytes(stream, image, kCurveTypeImageSize);
    write_model_ref(stream, &c->variable);
    write_int16_array(stream, c->list);
    write_double_array(stream, c->values);
    // The annotations are the last part of a curve. The reader expects them only in records above
    // version 512, so the written version and this list belong together.
    stream_write_with(stream,
                      list_of("curve_annotation_type", write_curve_annotation, read_curve_annotation,
                              kCurveAnnotationTypeVersion, kCurveAnnotationImageSize),
                      c->annotations, kStorePointer);
}

void read_curve_type(Stream stream, void *body, SInt32 version)
{
    auto *c = record_body<Curve_Type>(stream, body);
    if (!c)
        return;
    UInt8 image[kCurveTypeImageSize] = {};
    stream_read_bytes(stream, image, kCurveTypeImageSize);
    c->value_8 = get16(image, 8);
    c->value_10 = get16(image, 10);
    c->value_12 = get16(image, 12);
    c->list_count = get16(image, 14);
    c->value_20 = get_double(image, 20);
    c->value_28 = get_double(image, 28);
    c->value_36 = get16(image, 36);
    c->value_38 = get16(image, 38);
    c->value_40 = get_double(image, 40);
    c->value_48 = get_double(image, 48);
    c->value_count = get16(image, 60);
    c->value_62 = get32(image, 62);
    SInt16 state = get16(image, 66);
    c->annotation_count = get16(image, 68);
    // Brings the state into the range 0 to kCurveStateMax. Records before 512 take 2. The values
    // 256 and 768 are 1 and 3 with their two bytes exchanged (0x0100 and 0x0300), so they map back
    // to 1 and 3. Anything else out of range, such as -1, becomes 2.
    if (version < 512)
        state = 2;
    else if (state == 256)
        state = 1;
    else if (state == 768)
        state = 3;
    else if (state < 0 || state > kCurveStateMax)
        state = 2;
    c->state = state;
    read_model_ref(stream, &c->variable);
    c->list = read_int16_array(stream);
    // The list holds 2-byte numbers and the values below 8-byte ones, so each count is checked
    // with its own element size. A wrong size here would let a count run past its block.
    c->list_count = backed_count(c->list, c->list_count, 2);
    c->values = read_double_array(stream);
    c->value_count = backed_count(c->values, c->value_count, 8);
    c->annotations = nullptr;
    // Older curves have no annotation list in the stream. Their count is set to 0, so that it
    // agrees with the null list whatever the image said.
    if (version > 512)
        c->annotations = read_list(stream, list_of("curve_annotation_type", write_curve_annotation,
                                                   read_curve_annotation, kCurveAnnotationTypeVersion,
                                                   kCurveAnnotationImageSize));
    else
        c->annotation_count = 0;
}

void write_curve_annotation(Stream stream, void *body)
{
    auto *a = static_cast<Curve_Annotation *>(body);
    UInt8 image[kCurveAnnotationImageSize] = {};
    put16(image, 0, a->value_0);
    put16(image, 2, a->value_2);
    put16(image, 4, a->value_4);
    put16(image, 6, a->value_6);
    put16(image, 8, a->value_8);
    put16(image, 10, collapsed_length(a->text));
    stream_write_bytes(stream, image, kCurveAnnotationImageSize);
    write_string(stream, a->label);
    write_text(stream, a->text);
}

void read_curve_annotation(Stream stream, void *body, SInt32)
{
    auto *a = record_body<Curve_Annotation>(stream, body);
    if (!a)
        return;
    UInt8 image[kCurveAnnotationImageSize] = {};
    stream_read_bytes(stream, image, kCurveAnnotationImageSize);
    a->value_0 = get16(image, 0);
    a->value_2 = get16(image, 2);
    a->value_4 = get16(image, 4);
    a->value_6 = get16(image, 6);
    a->value_8 = get16(image, 8);
    a->label = read_string(stream);
    // The stored length at offset 10 is not used: read_text sets text_length from the text it
    // delivers, so the length and the text agree.
    a->text = read_text(stream, &a->text_length);
}

// --- Tables ---

namespace {

// Image offsets of the 16-bit fields of a table. The writer and the reader both walk this list
// through table_short, so a field is stored and loaded by the same entry. An offset added here
// needs its own case there, or it would fall to the default.
constexpr int kTableShorts[] = {8, 10, 12, 14, 26, 32, 34, 36, 54, 56, 58, 62, 68, 70, 72, 78, 80, 82, 84, 86, 88, 90, 92};

// Gives the address of the field kept at an image offset, so one loop can store or load every
// 16-bit field. The default stands for offset 92, which means an offset without a case would
// silently share value_92.
SInt16 *table_short(Table_Type *t, int offset)
{
    switch (offset) {
    case 8: return &t->value_8;
    case 10: return &t->value_10;
    case 12: return &t->value_12;
    case 14: return &t->value_14;
    case 26: return &t->column_count;
    case 32: return &t->value_32;
    case 34: return &t->value_34;
    case 36: return &t->value_36;
    case 54: return &t->value_54;
    case 56: return &t->value_56;
    case 58: return &t->value_58;
    case 62: return &t->footer_length;
    case 68: return &t->value_68;
    case 70: return &t->value_70;
    case 72: return &t->value_72;
    case 78: return &t->value_78;
    case 80: return &t->value_80;
    case 82: return &t->value_82;
    case 84: return &t->value_84;
    case 86: return &t->value_86;
    case 88: return &t->value_88;
    case 90: return &t->value_90;
    default: return &t->value_92;
    }
}

} // namespace

void write_table_type(Stream stream, void *body)
{
    auto *t = static_cast<Table_Type *>(body);
    // The copy is shallow: it shares the table's blocks and only its two numbers are changed. The
    // table in memory is left as it was, and the pointers below are taken from it.
    Table_Type copy = *t; // the written numbers: counts as held, the footer's collapsed length
    copy.column_count = backed_count(t->columns, t->column_count, Size(sizeof(Table_Var_Type)));
    copy.footer_length = collapsed_length(t->footer);
    UInt8 image[kTableTypeImageSize] = {};
    for (int offset : kTableShorts)
        put16(image, offset, *table_short(&copy, offset));
    put_bytes(image, 24, t->bytes_24, 2);
    put_double(image, 38, t->value_38);
    put_double(image, 46, t->value_46);
    put_bytes(image, 60, t->bytes_60, 2);
    put32(image, 74, t->value_74);
    stream_write_bytes(stream, image, kTableTypeImageSize);
    write_owner_pad(stream, t->pad);
    write_string(stream, t->title);
    write_model_ref(stream, &t->variable);
    // The limited count from the copy is used here and for the stored size, so both match the
    // column count already written in the image.
    stream_set_user_value(stream, copy.column_count);
    write_sized(stream, write_table_var_type_array, "table_var_type_array", t->columns,
                Size(copy.column_count) * kTableVarTypeImageSize, kTableVarTypeArrayVersion);
    stream_write_object(stream, set_write_proc, "SET", t->marks, kStorePointer, false, kSetStreamVersion);
    write_text(stream, t->footer);
}

void read_table_type(Stream stream, void *body, SInt32 version)
{
    auto *t = record_body<Table_Type>(stream, body);
    if (!t)
        return;
    UInt8 image[kTableTypeImageSize] = {};
    stream_read_bytes(stream, image, kTableTypeImageSize);
    for (int offset : kTableShorts)
        *table_short(t, offset) = get16(image, offset);
    get_bytes(image, 24, t->bytes_24, 2);
    t->value_38 = get_double(image, 38);
    t->value_46 = get_double(image, 46);
    get_bytes(image, 60, t->bytes_60, 2);
    t->value_74 = get32(image, 74);
    // Must follow the loop above, which has just loaded whatever the image held at offset 86.
    // Tables before version 512 get -1 in its place.
    if (version < 512)
        t->value_86 = -1;
    read_owner_pad(stream, &t->pad);
    t->title = read_string(stream);
    read_model_ref(stream, &t->variable);
    stream_set_user_value(stream, t->column_count);
    t->columns = read_handle(stream, read_table_var_type_array, "table_var_type_array");
    // The column count is settled only once the block has been read, because the count in the
    // image may be larger than the block.
    t->column_count = backed_count(t->columns, t->column_count, Size(sizeof(Table_Var_Type)));
    t->marks = static_cast<SET *>(stream_read_object(stream, set_read_proc, "SET", nullptr, kStorePointer, false));
    // The loop over the shorts has loaded a footer length from the image. It is cleared with the
    // pointer, so a table of version 512 or below, which has no footer text, does not claim a
    // length.
    t->footer = nullptr;
    t->footer_length = 0;
    if (version > 512)
        t->footer = read_text(stream, &t->footer_length);
}

void write_table_var_type_array(Stream stream, void *body)
{
    write_inline_array<Table_Var_Type>(stream, body, write_table_var_type, "table_var_type",
                                       kTableVarTypeVersion, kTableVarTypeImageSize);
}

void read_table_var_type_array(Stream stream, void *body, SInt32)
{
    read_inline_array<Table_Var_Type>(stream, body, read_table_var_type, "table_var_type");
}

namespace {

// Size of one run handle as recorded in a document. It is used only to work out the stored size of
// a column's history block.
constexpr Size kRunHandleImageSize = 10;

// Takes a position in kColumnShortOffsets, not an offset. Positions 0 to 6 are the fields at
// offsets 0 to 12 and positions 7 to 10 those at 22 to 28: position 8 gives last[1], which is
// value_24, and the table of offsets has 24 there too.
SInt16 *column_short(Table_Var_Type *c, int i)
{
    static constexpr int kAfter = 7; // the values at 0 .. 12, then 22 .. 28
    if (i < kAfter) {
        SInt16 *first[] = {&c->value_0, &c->value_2, &c->value_4, &c->value_6, &c->value_8, &c->value_10, &c->value_12};
        return first[i];
    }
    SInt16 *last[] = {&c->value_22, &c->value_24, &c->value_26, &c->history_count};
    return last[i - kAfter];
}

// Runs in step with column_short, so an entry added to one must be added to the other and to the
// loops that count 11. The image bytes from 14 to 21 have no field here and are written as zeros.
constexpr int kColumnShortOffsets[] = {0, 2, 4, 6, 8, 10, 12, 22, 24, 26, 28};

} // namespace

void write_table_var_type(Stream stream, void *body)
{
    auto *c = static_cast<Table_Var_Type *>(body);
    UInt8 image[kTableVarTypeImageSize] = {};
    for (int i = 0; i < 11; ++i)
        put16(image, kColumnShortOffsets[i], *column_short(c, i));
    stream_write_bytes(stream, image, kTableVarTypeImageSize);
    write_model_ref(stream, &c->variable);
    // A negative count is written as no histories, since it would otherwise give a negative stored
    // size. The image above still carries the number as the column keeps it.
    SInt32 count = c->history_count > 0 ? c->history_count : 0;
    stream_set_user_value(stream, count);
    write_sized(stream, write_run_handle_array, "run_handle_array", c->histories, Size(count) * kRunHandleImageSize,
                kRunHandleArrayVersion);
}

void read_table_var_type(Stream stream, void *body, SInt32)
{
    auto *c = record_body<Table_Var_Type>(stream, body);
    if (!c)
        return;
    UInt8 image[kTableVarTypeImageSize] = {};
    stream_read_bytes(stream, image, kTableVarTypeImageSize);
    for (int i = 0; i < 11; ++i)
        *column_short(c, i) = get16(image, kColumnShortOffsets[i]);
    read_model_ref(stream, &c->variable);
    // The history count is the last of the shorts loaded above, so the loop must run before the
    // user value is set for the array.
    stream_set_user_value(stream, c->history_count);
    c->histories = read_handle(stream, read_run_handle_array, "run_handle_array");
}

// --- Loops ---

namespace {

// The loop's path: Model_Index values, 8 bytes each in the stream.
Type_Descriptor *loop_path_descriptor()
{
    return value_list_descriptor("Model_Index", write_model_index, read_model_index, kModelIndexVersion,
                                 kIndexStoredSize, sizeof(Model_Index));
}

} // namespace

void write_loop(Stream stream, void *body)
{
    auto *l = static_cast<Loop *>(body);
    UInt8 image[kLoopImageSize] = {};
    put16(image, 8, l->value_8);
    put16(image, 22, l->value_22);
    put_bytes(image, 24, l->bytes_24, 2);
    put16(image, 26, l->value_26);
    put16(image, 28, l->value_28);
    stream_write_bytes(stream, image, kLoopImageSize);
    write_owner_pad(stream, l->pad);
    write_model_ref(stream, &l->variable);
    write_string(stream, l->title);
    stream_write_with(stream, loop_path_descriptor(), l->path, kStorePointer);
    // The members are written as a LIST without an element type of its own, so their 16-bit
    // numbers are put in stored byte order in place first. The second swap restores them, and
    // nothing may return between the two, or the loop in memory would be left swapped.
    swap_list_shorts(l->members);
    stream_write_object(stream, list_write_proc, "LIST", l->members, kStorePointer, false, kLISTStreamVersion);
    swap_list_shorts(l->members);
}

void read_loop(Stream stream, void *body, SInt32)
{
    // The size recorded in the object header, not the version, tells the older, shorter loops from
    // the present ones. It sets how much of the image is read and whether a member LIST follows.
    Size stored = stream_object_size(stream);
    auto *l = record_body<Loop>(stream, body);
    if (!l)
        return;
    UInt8 image[kLoopImageSize] = {};
    // A shorter image fills only the front of the zeroed buffer, so the fields past its end read
    // as 0. A recorded size of 0 reads a full image.
    Size take = stored > 0 && stored < Size(kLoopImageSize) ? stored : Size(kLoopImageSize);
    stream_read_bytes(stream, image, take);
    l->value_8 = get16(image, 8);
    l->value_22 = get16(image, 22);
    get_bytes(image, 24, l->bytes_24, 2);
    l->value_26 = get16(image, 26);
    l->value_28 = get16(image, 28);
    read_owner_pad(stream, &l->pad);
    read_model_ref(stream, &l->variable);
    l->title = read_string(stream);
    l->path = read_list(stream, loop_path_descriptor());
    // The LIST in the stream states its own element kind and size. Code that walks the path takes
    // each element as a Model_Index, so any other shape is refused before it can be used.
    if (l->path && (l->path->element_kind != kElementValue || list_payload_size(l->path) != SInt32(sizeof(Model_Index)))) {
        // The stream must drop its record of the LIST before the LIST is freed. Otherwise it would
        // still refer to freed memory when it cleans up after the refusal.
        stream_forget_object(stream, l->path);
        list_dispose(l->path);
        l->path = nullptr;
        refuse(stream);
    }
    if (stored >= Size(kLoopImageSize)) {
        auto *members =
            static_cast<LIST *>(stream_read_object(stream, list_read_proc, "LIST", nullptr, kStorePointer, false));
        // Members must be plain 2-byte values. This is checked before the byte swap below, which
        // treats each element as a 16-bit number.
        if (members && (members->element_kind != kElementValue || list_payload_size(members) != 2)) {
            stream_forget_object(stream, members);
            list_dispose(members);
            members = nullptr;
            refuse(stream);
        }
        swap_list_shorts(members);
        l->members = members;
        return;
    }
    // An older loop has no member LIST: one is made, and freed with what was read if the read fails.
    l->members = list_create(nullptr, kLoopMemberCapacity, 2, kElementValue);
    // The stream is told of the new LIST so that it is freed with the other objects if the read
    // fails later. If it cannot be noted, it is freed at once, and the null pointer leads to the
    // same memory error as a failed list_create.
    if (l->members && !stream_note_made_object(stream, l->members, kStorePointer)) {
        list_dispose(l->members);
        l->members = nullptr;
    }
    if (!l->members) {
        stream_set_error(stream, kStreamNoObjectMemory);
        return;
    }
    // The loop's own variable becomes the first member, provided it refers to an entity. The
    // variable must therefore have been read already. Its index goes through an SInt16 because the
    // LIST copies 2 bytes for each element.
    if (entity_ref_valid(l->variable)) {
        SInt16 index = l->variable.index;
        list_insert(&index, list_end(l->members), l->members);
    }
}

// --- Sensitivity set-ups ---

namespace {

// Image offsets of the 16-bit fields of a set-up, shared by the writer and the reader as with the
// tables. The row and column of the current cell, at 14 and 16, are handled apart.
constexpr int kSenseShorts[] = {0, 2, 4, 6, 8, 10, 12, 34, 36, 78, 80, 82, 92, 94, 96};

// The default stands for offset 96, so every other offset in kSenseShorts needs a case of its own.
SInt16 *sense_short(Sense_Setup *s, int offset)
{
    switch (offset) {
    case 0: return &s->current_page;
    case 2: return &s->mode_word;
    case 4: return &s->is_reset;
    case 6: return &s->allow_count;
    case 8: return &s->select_count;
    case 10: return &s->run_count;
    case 12: return &s->short_12;
    case 34: return &s->page_layout_34;
    case 36: return &s->page_line_unit;
    case 78: return &s->page_layout_78;
    case 80: return &s->page_layout_80;
    case 82: return &s->page_per_line;
    case 92: return &s->next_run;
    case 94: return &s->page_due;
    default: return &s->sense_on;
    }
}

} // namespace

void write_sense_setup(Stream stream, void *body)
{
    auto *s = static_cast<Sense_Setup *>(body);
    Sense_Setup counts = *s; // the counts as the arrays hold them
    counts.select_count = backed_count(s->selections, s->select_count, Size(sizeof(select_struct)));
    counts.allow_count = backed_count(s->allow_rows, s->allow_count, Size(sizeof(allow_struct)));
    UInt8 image[kSenseSetupImageSize] = {};
    for (int offset : kSenseShorts)
        put16(image, offset, *sense_short(&counts, offset));
    put16(image, 14, s->current_cell.row);
    put16(image, 16, s->current_cell.column);
    put_point(image, 50, s->page_origin);
    put_rect(image, 54, s->page_rect_54);
    put_rect(image, 62, s->page_view_rect);
    put_rect(image, 70, s->page_rect_70);
    put_rect(image, 84, s->page_rect_84);
    stream_write_bytes(stream, image, kSenseSetupImageSize);
    // The user value is set anew before each of the three arrays below, because each array
    // procedure takes its own count from it.
    stream_set_user_value(stream, counts.select_count);
    write_sized(stream, write_select_struct_array, "select_struct_array", s->selections,
                Size(counts.select_count) * kSelectStructImageSize, kSelectStructArrayVersion);
    stream_set_user_value(stream, counts.allow_count);
    write_sized(stream, write_allow_struct_array, "allow_struct_array", s->allow_rows,
                Size(counts.allow_count) * kAllowStructImageSize, kAllowStructArrayVersion);
    // Every page picture, the last one included (the array never gives more than its slots).
    stream_set_user_value(stream, s->current_page + 1);
    // In memory a slot takes sizeof(Handle), but the stored size counts 4 bytes for each. With
    // 8-byte handles, a block of 24 bytes has 3 slots and is recorded as 12.
    Size slots = s->page_pictures ? GetHandleSize(s->page_pictures) / Size(sizeof(Handle)) : 0;
    write_sized(stream, write_picture_array, "Picture_array", s->page_pictures, slots * 4, kPictureArrayVersion);
}

void read_sense_setup(Stream stream, void *body, SInt32)
{
    auto *s = record_body<Sense_Setup>(stream, body);
    if (!s)
        return;
    UInt8 image[kSenseSetupImageSize] = {};
    stream_read_bytes(stream, image, kSenseSetupImageSize);
    for (int offset : kSenseShorts)
        *sense_short(s, offset) = get16(image, offset);
    s->current_cell.row = get16(image, 14);
    s->current_cell.column = get16(image, 16);
    s->page_origin = get_point(image, 50);
    s->page_rect_54 = get_rect(image, 54);
    s->page_view_rect = get_rect(image, 62);
    s->page_rect_70 = get_rect(image, 70);
    s->page_rect_84 = get_rect(image, 84);
    s->selections = read_handle(stream, read_select_struct_array, "select_struct_array");
    // As with the curves, the two counts from the image are lowered to what their blocks hold once
    // those are read.
    s->select_count = backed_count(s->selections, s->select_count, Size(sizeof(select_struct)));
    s->allow_rows = read_handle(stream, read_allow_struct_array, "allow_struct_array");
    s->allow_count = backed_count(s->allow_rows, s->allow_count, Size(sizeof(allow_struct)));
    // Development builds up to 11 stored this array under another type name. The name asked for
    // has to be the one in the document for the object to be recognised.
    const char *pictures = document_is_dev_build_up_to(11) ? "pict_array" : "Picture_array";
    // Without pictures the block stays null here: a block made outside the stream's record would
    // be lost when the document is refused later. The opener gives an accepted document's
    // set-ups their one empty slot.
    s->page_pictures = read_handle(stream, read_picture_array, pictures);
    // The summary-page window is made afresh when the set-up's pages are shown.
    s->page_window = nullptr;
    s->page_update_region = nullptr;
    s->page_hbar = nullptr;
    s->page_vbar = nullptr;
}

void write_select_struct_array(Stream stream, void *body)
{
    write_inline_array<select_struct>(stream, body, write_select_struct, "select_struct", kSelectStructVersion,
                                      kSelectStructImageSize);
}

void read_select_struct_array(Stream stream, void *body, SInt32)
{
    read_inline_array<select_struct>(stream, body, read_select_struct, "select_struct");
}

void write_select_struct(Stream stream, void *body)
{
    auto *e = static_cast<select_struct *>(body);
    UInt8 image[kSelectStructImageSize] = {};
    put16(image, 0, e->entity);
    put16(image, 2, e->code);
    put16(image, 4, e->variation);
    put16(image, 6, e->seed);
    put_double(image, 8, e->first);
    put_double(image, 16, e->second);
    put16(image, 28, e->allow_row);
    stream_write_bytes(stream, image, kSelectStructImageSize);
    // The values are written as an array after the image, so the fixed part keeps the same size
    // for each selection however many values it has.
    write_double_array(stream, e->values);
}

void read_select_struct(Stream stream, void *body, SInt32)
{
    auto *e = record_body<select_struct>(stream, body);
    if (!e)
        return;
    UInt8 image[kSelectStructImageSize] = {};
    stream_read_bytes(stream, image, kSelectStructImageSize);
    e->entity = get16(image, 0);
    e->code = get16(image, 2);
    e->variation = get16(image, 4);
    e->seed = get16(image, 6);
    e->first = get_double(image, 8);
    e->second = get_double(image, 16);
    e->allow_row = get16(image, 28);
    e->values = read_double_array(stream);
}

void write_allow_struct_array(Stream stream, void *body)
{
    write_inline_array<allow_struct>(stream, body, write_allow_struct, "allow_struct", kAllowStructVersion,
                                     kAllowStructImageSize);
}

void read_allow_struct_array(Stream stream, void *body, SInt32)
{
    read_inline_array<allow_struct>(stream, body, read_allow_struct, "allow_struct");
}

void write_allow_struct(Stream stream, void *body)
{
    auto *r = static_cast<allow_struct *>(body);
    // An allow row has no image: its three 16-bit numbers are written one after another, 6 bytes
    // in all. Their order is the format, so read_allow_struct must follow it.
    stream_write_u16(stream, UInt16(r->entity));
    stream_write_u16(stream, UInt16(r->code));
    stream_write_u16(stream, UInt16(r->unavailable));
}

void read_allow_struct(Stream stream, void *body, SInt32)
{
    auto *r = record_body<allow_struct>(stream, body);
    if (!r)
        return;
    // The cast back to a signed number restores negative values: -1 is written as 65535 and reads
    // as -1 again.
    r->entity = SInt16(stream_read_u16(stream));
    r->code = SInt16(stream_read_u16(stream));
    r->unavailable = SInt16(stream_read_u16(stream));
}

// --- Picture arrays ---

void write_picture_array(Stream stream, void *body)
{
    auto *slots = static_cast<Handle *>(body);
    Size held = stream_body_size(stream) / Size(sizeof(Handle));
    // The block size is tested first, so slots[0] is looked at only when there is a slot. An empty
    // first slot means that no pictures are written, whatever count the caller set. For a block of
    // 4 slots, a user value of 3 writes 3 pictures and one of 6 writes 4.
    SInt32 count = held > 0 && slots[0] ? SInt32(stream_user_value(stream)) : 0;
    if (count < 0)
        count = 0;
    if (count > held) // never more pictures than the array has slots
        count = SInt32(held);
    stream_write_u32(stream, UInt32(count));
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i)
        write_picture(stream, slots[i], true);
}

void read_picture_array(Stream stream, void *body, SInt32 version)
{
    SInt32 count = SInt32(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    // A count above 2147483647 turns negative in the conversion and is refused here. A count
    // larger than the stream could hold is refused too, before any memory is asked for on its
    // account.
    if (count < 0 || !objects_fit(stream, count)) {
        refuse(stream);
        return;
    }
    if (count == 0)
        return;
    // The block has to grow to the count just read, which is possible only for an object stored by
    // handle.
    if (stream_object_storage(stream) != kStoreHandle) {
        refuse(stream);
        return;
    }
    // Growing may move the block, so body is replaced by the result and the slots are taken from
    // it only afterwards.
    body = stream_grow_object(stream, body, Size(count) * Size(sizeof(Handle)));
    // Checks that the growth took place before a slot is filled: 4 pictures need 32 bytes with
    // 8-byte handles, and a smaller block would be written past its end.
    if (stream_body_size(stream) < Size(count) * Size(sizeof(Handle))) {
        refuse(stream);
        return;
    }
    auto *slots = static_cast<Handle *>(body);
    // Arrays of version 512 and above are read with the flag set, which matches the true that
    // write_picture_array passes. The loop stops at the first stream error.
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i)
        slots[i] = read_picture(stream, version >= 512);
}
