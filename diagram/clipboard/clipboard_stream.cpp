/*
 * Copies a drawing's selected objects into a scrap handle and pastes such a stream into a drawing.
 * A copy passes over its records twice: copy_selection_stream first counts them, which gives the
 * size, bounds and view flags for the header, and then returns a stream into which the caller
 * writes the same records before close_scrap_stream trims the handle. A paste opens the scrap with
 * open_scrap_stream, which checks the header and loads its figures into the shared state g, then
 * paste_stream or paste_stream_at unbinds and places the objects, and end_paste_stream finishes.
 */
#include "diagram/clipboard/clipboard_stream.h"

#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/editing/selection.h"
#include "shell/program/app_main.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "store/document/diagram_streams.h"
#include "store/document/subscript_streams.h"
#include "store/interface/interface_records.h"
#include "store/interface/record_disposal.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr OSType kScrapSignature = FOUR_CC('V', 'K', 'Q', '2');
constexpr OSType kScrapFileType = FOUR_CC('V', 'K', 'M', '2');
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kDiagramMessages = 1002;
constexpr SInt16 kModelMessages = 1000;
constexpr SInt16 kModelLayerView = 3;          // the view kind of the model layer
constexpr SInt16 kShowInformationAction = 0x8; // a button's actions: show information
constexpr SInt16 kDamagedItem = 9;      // list 2500: the copied data are damaged
constexpr SInt16 kNewerItem = 10;       // list 2500: from a newer version (%d.%d)
constexpr SInt16 kOlderItem = 12;       // list 1002: copied by an older version
constexpr SInt16 kNoSlotItem = 9;       // list 1002: the drawing cannot hold another object
constexpr SInt16 kNoMemoryItem = 30;    // list 1000

// The kind letters each view kind takes, view kinds 0 to 6 (4, the equation view, takes none).
constexpr const char *kPasteKinds[7] = {
    "NtMH",
    "NtJL@WMHGZR",
    "NtPFBCJGRL@WMHZ",
    "NtR?slqzfbmkoxyucaidngEMHSrA",
    "",
    "NtMH",
    "",
};
// These are the ends of the range the kind sets cover. A letter's bit is its code less 0x20, so
// 'N' (0x4E) is bit 46 and 'z' is the last, bit 90. A letter added to kPasteKinds must lie within
// the range.
constexpr UInt8 kFirstKindLetter = 0x20, kLastKindLetter = 0x7A;
using Paste_Kind_Set = std::bitset<kLastKindLetter - kFirstKindLetter + 1>;

// Describes the stream in scrap, filled either by the counting pass of a copy or from the header
// of a stream that was accepted. The flags and counts are reset together whenever the scrap is
// replaced.
struct Clipboard_State {
    Handle scrap = nullptr;     // the last copied stream
    UInt32 view_flags = 0;
    Rect bounds{0, 0, 0, 0};   // model units
    // After a header has been read this equals object_count, because the header carries no
    // separate count of posters.
    SInt16 record_count = 0;   // every record noted by the last copy
    SInt16 object_count = 0;   // its "diagram_struct" records
    // True until a record with bounds has been noted; a zeroed rectangle alone could not tell
    // that.
    bool first_bounds = true;
    Stream write_stream = nullptr; // a copy's stream over the scrap handle, until closed
    Paste_Kind_Set *sets[7] = {};
    SInt16 copy_view = 0;      // the view kind of the drawing being copied
};
Clipboard_State g;
Clipboard_Seams g_seams;

// --- Small helpers ---

void put16le(char *p, UInt16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
// The bytes go through UInt8 because a plain char may be signed, and 0xFF would then spread ones
// over the upper byte.
UInt16 get16le(const char *p) { return UInt16(UInt8(p[0]) | (UInt8(p[1]) << 8)); }

void alert_item(SInt16 list, SInt16 item, short alert = kNoteAlert)
{
    show_message_alert(alert, string_list_text(list, item).c_str());
}

// strchr also finds the terminating zero, so kind 0 has to be ruled out first or it would belong
// to every list.
bool in_text(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

bool model_layer_object_kind(UInt8 kind) { return in_text("HMNRt", kind); }
bool pipe_or_frame_kind(UInt8 kind) { return in_text("BCFP", kind); }

void free_scrap()
{
    // Only the handle goes. The flags and counts in g stay as they are, and callers that need them
    // cleared do so themselves.
    if (g.scrap)
        DisposeHandle(g.scrap);
    g.scrap = nullptr;
}

// A damaged stream: closed, the scrap dropped, the user told.
void refuse_damaged_stream(Stream s)
{
    close_stream(s);
    free_scrap();
    alert_item(kFileMessages, kDamagedItem);
}

// --- Noting copied records ---

// Only the measuring pass notes: the records the caller then writes are the same ones.
void note_copied_record(Stream stream, UInt8 kind, const Rect *bounds, bool object)
{
    if (stream_kind(stream) != kCountingStream)
        return;
    // The counts stop at 32,767 instead of wrapping to a negative number.
    if (object)
        g.object_count = SInt16(std::min<SInt32>(g.object_count + 1, SHRT_MAX));
    // The flags gather over all noted records, so a set flag means that at least one record can go
    // into that view, not that each can. The paste therefore checks every object's kind again.
    for (SInt16 view = 0; view < 7; ++view)
        if (kind_pastable_in_view(view, kind))
            g.view_flags |= view_kind_flag(view);
    g.record_count = SInt16(std::min<SInt32>(g.record_count + 1, SHRT_MAX));
    if (!bounds)
        return;
    // The first rectangle is taken as it is and later ones widen it, so the zeroed start value
    // never enters the union.
    if (g.first_bounds)
        g.bounds = *bounds;
    else
        unite_rect(&g.bounds, *bounds);
    g.first_bounds = false;
}

bool object_copied(Drawing_Handle drawing, SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !(o->selection_state & (kSelectBit | kContainerChosen)) || !o->story_shown)
        return false;
    const UInt8 kind = o->kind;
    // A 'D' is held to the model layer's letters in whatever drawing it lies, and as it is not one
    // of them it is never copied.
    if ((drawing_kind(drawing) == kModelLayer || kind == 'D') && !model_layer_object_kind(kind))
        return false;
    if (pipe_or_frame_kind(kind))
        return false;
    // Without the device_has_link seam installed no link can be detected, and these two kinds are
    // copied like others.
    if ((kind == 'J' || kind == 'W') && g_seams.device_has_link && g_seams.device_has_link(index))
        return false;
    return true;
}

void write_object_record(Stream stream, Object_Handle object)
{
    // The stored size is a setting of the stream, and write_copy_records sets it to 8 for the set
    // list, so it is set again for the object records.
    stream_set_stored_size(stream, kDiagramImageSize);
    stream_write_object(stream, write_diagram_struct, "diagram_struct", object, kStoreHandle, false,
                        kDiagramStructVersion);
}

// In the model layer: the posters of the selected, shown stocks (an arrayed one's per element).
void write_stock_posters(Stream stream, Drawing_Handle drawing)
{
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        const diagram_struct *o = object_record(i);
        if (!o || !(o->selection_state & (kSelectBit | kContainerChosen)) || !o->story_shown ||
            !kind_in(o->kind, kStockLikeKinds))
            continue;
        // The kind comes from the object and the poster from its entity. It is copied out here
        // because the element walk below is handed entities, not objects.
        const UInt8 kind = o->kind;
        Entity_Handle e = entity_at(entity_index_of_object(i));
        if (!e)
            continue;
        if ((*e)->array_kind == kArrayedEntity) {
            // A lambda passed as a plain callback cannot capture, so the stream and kind travel
            // through the data pointer.
            struct Walk {
                Stream stream;
                UInt8 kind;
            } walk{stream, kind};
            for_each_array_element((*e)->index, [](SInt16 element, void *data) {
                auto *w = static_cast<Walk *>(data);
                Entity_Handle el = entity_at(element);
                if (el && (*el)->poster)
                    write_poster_record(w->stream, w->kind, (*el)->poster);
                return !stream_error(w->stream);
            }, &walk);
        } else if ((*e)->poster) {
            write_poster_record(stream, kind, (*e)->poster);
        }
    }
}

// --- Header ---

enum class Header_Check { accepted, newer, older, damaged };

Header_Check check_header(const Stream_Header &h)
{
    // The signature is tested first, since the version numbers mean nothing in a foreign stream.
    // Then a above this program's version is newer, and b >= a >= kClipboardStreamVersion is
    // accepted. Whatever is left counts as older, including a header whose b is below its a.
    if (h.signature != kScrapSignature || h.file_type != kScrapFileType)
        return Header_Check::damaged;
    const UInt16 own = program_version().version;
    if (h.a > own)
        return Header_Check::newer;
    if (h.b >= h.a && h.a >= kClipboardStreamVersion)
        return Header_Check::accepted;
    return Header_Check::older;
}

// Opens a read stream over the scrap handle and checks its header; on success the bounds, flags
// and count come from it. Null after an alert; a damaged stream drops the scrap.
Stream open_checked_scrap(short open_alert)
{
    // An empty scrap is no error: the caller gets null without an alert.
    if (!g.scrap)
        return nullptr;
    Stream_Header header{};
    Stream s = open_handle_stream(&g.scrap, &header, false, nullptr);
    if (!s) {
        alert_item(kModelMessages, kNoMemoryItem, open_alert);
        return nullptr;
    }
    if (stream_error(s)) {
        refuse_damaged_stream(s);
        return nullptr;
    }
    switch (check_header(header)) {
    case Header_Check::accepted: break;
    // Newer and older streams are refused but the scrap handle is kept; damaged ones lose it. In
    // the message a version of 0x0312 reads as 3.1, its lowest four bits being left out.
    case Header_Check::newer:
        close_stream(s);
        show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kFileMessages, kNewerItem),
                                                         {std::to_string(header.a >> 8),
                                                          std::to_string((header.a >> 4) & 0xF)})
                                           .c_str());
        return nullptr;
    case Header_Check::older:
        close_stream(s);
        alert_item(kDiagramMessages, kOlderItem);
        return nullptr;
    case Header_Check::damaged:
        refuse_damaged_stream(s);
        return nullptr;
    }
    Scrap_Caller_Text text = decode_scrap_caller_text(header.text);
    // The paste relies on the figures in the header rather than on those of an earlier copy, so a
    // scrap that came from outside this run works the same way.
    g.bounds = text.bounds;
    g.view_flags = text.view_flags;
    // The header's count is unsigned 16-bit, so anything above 32,767 is capped before it enters
    // the signed field.
    g.object_count = SInt16(std::min<UInt16>(text.object_count, SHRT_MAX));
    g.record_count = g.object_count;
    return s;
}

// --- Pasting ---

// The paste offset for copied bounds R (steps 2 to 5 of a paste).
void place_paste(Drawing_Handle drawing, const Rect &r)
{
    Paste_Placement &p = paste_placement();
    const Point centre{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    const bool clicked = paste_point_set();
    // A click puts the centre of the copied bounds on the clicked point and restarts the cascade.
    // With bounds from 100 to 200 vertically and a click at 400, the offset is 400 - 150 = 250 and
    // the top lands at 350. Without a click the previous offset grows by one step.
    if (clicked) {
        p.paste_offset = Point{SInt16(p.paste_point.v - centre.v), SInt16(p.paste_point.h - centre.h)};
        p.paste_step = Point{0, 0};
    } else {
        p.paste_offset.v = SInt16(p.paste_offset.v + p.paste_step_size.v);
        p.paste_offset.h = SInt16(p.paste_offset.h + p.paste_step_size.h);
    }
    // Worked out in 32 bits, so that a far offset is compared with the view and the limits before
    // it can wrap.
    SInt32 top = r.top + p.paste_offset.v, left = r.left + p.paste_offset.h;
    const Rect view = paste_view_rect();
    const bool inside = top >= view.top && top < view.bottom && left >= view.left && left < view.right;
    // The cascade has left the view, so it starts again from the scroll origin, each axis by
    // itself. With origin 1000, top 100 and a step of 10, an axis out of view gets offset 910 and
    // lands at 1010. An axis still in view keeps its step count: at step 3 it gets 930 and lands
    // at 1030.
    if (!clicked && !inside) {
        const Point origin = (*drawing_specs(drawing))->scroll_origin;
        const bool rows = top >= view.top && top < view.bottom;
        const bool columns = left >= view.left && left < view.right;
        p.paste_offset.v = SInt16(origin.v - r.top + (rows ? p.paste_step_size.v * p.paste_step.v : p.paste_step_size.v));
        p.paste_offset.h =
            SInt16(origin.h - r.left + (columns ? p.paste_step_size.h * p.paste_step.h : p.paste_step_size.h));
        p.paste_step = Point{1, 1};
        top = r.top + p.paste_offset.v;
        left = r.left + p.paste_offset.h;
    }
    // Last, the bounds are pulled back to the drawing. A top of -30 adds 29 to the offset and
    // lands at -1. A top of 1950 with height 100 and limit 2000 takes 50 off, so the bottom meets
    // the limit. The near edge is tested first, and one correction is made per axis.
    const Point limit = drawing_limit();
    if (top < 0)
        p.paste_offset.v = SInt16(p.paste_offset.v + (-1 - top));
    else if (top + (r.bottom - r.top) > limit.v)
        p.paste_offset.v = SInt16(p.paste_offset.v - (top + (r.bottom - r.top) - limit.v));
    if (left < 0)
        p.paste_offset.h = SInt16(p.paste_offset.h + (-1 - left));
    else if (left + (r.right - r.left) > limit.h)
        p.paste_offset.h = SInt16(p.paste_offset.h - (left + (r.right - r.left) - limit.h));
    p.paste_point = Point{-1, -1}; // the click is used up; the next paste cascades from here
}

template <class T> T *kind_record_as(Object_Handle object)
{
    // Null when the record is absent, emptied or shorter than T, so callers must test the result.
    // It points into the handle's block and does not outlast a call that moves it, which is why
    // cut_bindings looks up the button again after the story seam.
    Handle record = (*object)->kind_record;
    return record && *record && GetHandleSize(record) >= Size(sizeof(T)) ? reinterpret_cast<T *>(*record) : nullptr;
}

void drop_references(Object_Handle object)
{
    if ((*object)->references)
        DisposeHandle((*object)->references);
    (*object)->references = nullptr;
    (*object)->reference_count = 0;
}

// A list input keeps one empty page, to be built again.
void cut_list_pages(Object_Handle object)
{
    Handle record = (*object)->kind_record;
    if (!record)
        return;
    // The record is an array of pages, so its size gives their number. A record shorter than one
    // page gives 0, and the resize below then enlarges it.
    const Size pages = GetHandleSize(record) / Size(sizeof(Lid_Info));
    for (Size i = 0; i < pages; ++i) {
        Lid_Info *page = reinterpret_cast<Lid_Info *>(*record) + i;
        for (Handle *h : {&page->title, &page->values, &page->ranges}) {
            if (*h)
                DisposeHandle(*h);
            *h = nullptr;
        }
        page->row_count = 0;
        page->value_count = 0;
    }
    // Shrinking comes after the loop, because the handles held by the later pages would be lost
    // with them. The size is read back since the resize can fail, and clearing a full page would
    // then write past the block.
    SetHandleSize(record, Size(sizeof(Lid_Info)));
    if (GetHandleSize(record) == Size(sizeof(Lid_Info)))
        std::memset(*record, 0, sizeof(Lid_Info));
    (*object)->link_field = 1;
}

// A pasted object is bound to nothing and refers to no other object of any drawing.
void cut_bindings(Object_Handle object, SInt16 view_kind)
{
    // The kind is copied out at once, and o is taken from the handle again further down, because
    // the disposals and seam calls between can move the object's block.
    diagram_struct *o = *object;
    const UInt8 kind = o->kind;
    if (in_text("@Jai", kind))
        o->font = kNoIndex;
    if (in_text("@JRWZ", kind))
        if (Slider_Type *device = kind_record_as<Slider_Type>(object))
            device->variable = ref_none();
    if (in_text("@J", kind) && g_seams.empty_device_links)
        g_seams.empty_device_links(object);
    if (kind == 'G')
        if (Gf_Type *gf = kind_record_as<Gf_Type>(object))
            gf->variable = ref_none();
    if (kind == 'L')
        cut_list_pages(object);
    if (kind == 'W' && g_seams.switch_leave_group)
        g_seams.switch_leave_group(object);
    if (kind == 'N') {
        if (Button_Type *button = kind_record_as<Button_Type>(object)) {
            button->variable = ref_none();
            button->place = ref_none();
        }
        (*object)->flag_word = SInt16((*object)->flag_word & ~0x4400);
        if (g_seams.rebase_pasted_story)
            g_seams.rebase_pasted_story(object);
        // In the model layer a pasted button only shows information.
        if (view_kind == kModelLayerView)
            if (Button_Type *button = kind_record_as<Button_Type>(object))
                button->value_0 = kShowInformationAction;
    }
    if (kind == 'R')
        drop_references(object);
    if (kind == 'Z')
        (*object)->flag_word = SInt16((*object)->flag_word & ~1);
    // References to other objects, which name slots of the copied drawing.
    o = *object;
    if (o->attachments)
        DisposeHandle(o->attachments);
    o->attachments = nullptr;
    o->attach_count = 0;
    // An index carried over would name a slot of the target drawing: a container index of 12 would
    // tie the object to whatever holds slot 12 there.
    o->container_index = kNoIndex;
    o->in_container = 0;
    o->twin = kNoIndex;
    o->partner = kNoIndex;
    o->owner_sector = kNoIndex;
    o->sector_id = 0;
    if (o->dependents) {
        svc_dispose_dependents(o->dependents);
        o->dependents = nullptr;
    }
}

void move_object_by(diagram_struct *o, Point offset)
{
    auto move_rect = [&](Rect &r) {
        // An unset rectangle is left alone, since adding an offset would make it look like a real
        // one.
        if (!rect_is_set(r))
            return;
        r.top = SInt16(r.top + offset.v);
        r.bottom = SInt16(r.bottom + offset.v);
        r.left = SInt16(r.left + offset.h);
        r.right = SInt16(r.right + offset.h);
    };
    o->location.v = SInt16(o->location.v + offset.v);
    o->location.h = SInt16(o->location.h + offset.h);
    move_rect(o->frame);
    move_rect(o->bounds);
}

} // namespace

void free_objects_read_since(Stream stream, long mark)
{
    stream_for_each_object_since(stream, mark, [](void *object, SInt32 storage, void *) {
        // The pending note of the object is dropped while its memory still exists, so nothing is
        // resolved later through a freed address.
        dependents_forget_pending(object);
        if (storage == kStoreHandle)
            DisposeHandle(static_cast<Handle>(object));
        else if (storage == kStorePointer)
            DisposePtr(static_cast<Ptr>(object));
    }, nullptr);
    // The walk above needs the stream's list of objects, so the entries are closed after it.
    // Callers take the mark from stream_objects_read just before they read.
    stream_close_objects_since(stream, mark);
}

// --- Caller text ---

void encode_scrap_caller_text(const Scrap_Caller_Text &text, char out[64])
{
    // The text uses 14 of its 64 bytes: the four edges, the flags as two halves with the low one
    // first, and the object count, each 16 bits with the low byte first. The rest is zero. Flags
    // of 0x00030001 give 01 00 at offset 8 and 03 00 at offset 10. decode_scrap_caller_text reads
    // the same offsets and must change with this.
    std::memset(out, 0, 64);
    put16le(out + 0, UInt16(text.bounds.top));
    put16le(out + 2, UInt16(text.bounds.left));
    put16le(out + 4, UInt16(text.bounds.bottom));
    put16le(out + 6, UInt16(text.bounds.right));
    put16le(out + 8, UInt16(text.view_flags & 0xFFFF));
    put16le(out + 10, UInt16(text.view_flags >> 16));
    put16le(out + 12, text.object_count);
}

Scrap_Caller_Text decode_scrap_caller_text(const char text[64])
{
    Scrap_Caller_Text t{};
    // The cast to SInt16 brings negative edges back: -5 is stored as 0xFFFB.
    t.bounds = Rect{SInt16(get16le(text)), SInt16(get16le(text + 2)), SInt16(get16le(text + 4)),
                    SInt16(get16le(text + 6))};
    t.view_flags = UInt32(get16le(text + 8)) | (UInt32(get16le(text + 10)) << 16);
    t.object_count = get16le(text + 12);
    return t;
}

// --- Kind sets ---

void init_paste_kind_sets()
{
    for (SInt16 view = 0; view < 7; ++view) {
        // Sets already built are kept, so calling this again is harmless and leaks nothing.
        if (g.sets[view])
            continue;
        g.sets[view] = new Paste_Kind_Set;
        for (const char *k = kPasteKinds[view]; *k; ++k)
            g.sets[view]->set(size_t(UInt8(*k) - kFirstKindLetter));
    }
}

void dispose_paste_kind_sets()
{
    // The loop takes the pointers by reference so that they really become null; a later query then
    // builds the sets again.
    for (Paste_Kind_Set *&set : g.sets) {
        delete set;
        set = nullptr;
    }
}

bool kind_pastable_in_view(SInt16 view_kind, UInt8 kind)
{
    // These tests come before the lookup because both the view and the letter are used as indexes.
    if (view_kind < 0 || view_kind > 6 || view_kind == kNoDrawing || kind < kFirstKindLetter || kind > kLastKindLetter)
        return false;
    if (!g.sets[view_kind])
        init_paste_kind_sets();
    return g.sets[view_kind]->test(size_t(kind - kFirstKindLetter));
}

UInt32 view_kind_flag(SInt16 view_kind)
{
    // A view kind without a case, such as 4, gives 0, and a test of view_flags against 0 fails, so
    // nothing can be pasted there.
    switch (view_kind) {
    case 0: return kPasteIntoScene;
    case 1: return kPasteIntoPanel;
    case 2: return kPasteIntoProcess;
    case 3: return kPasteIntoModel;
    case 5: return kPasteIntoKind5;
    case 6: return kPasteIntoKind6;
    default: return 0;
    }
}

// --- Copying ---

void write_selected_objects(Stream stream, Drawing_Handle drawing)
{
    // The pushed model must be popped again, so the loop below ends on a stream error instead of
    // returning from within.
    if (!drawing || !push_drawing_model(drawing))
        return;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing) && !stream_error(stream);
         i = next_object_index(drawing, i)) {
        if (!object_copied(drawing, i))
            continue;
        write_object_record(stream, object_handle(drawing, i));
        // The united bounds are turned from window into model units before they are noted, as
        // g.bounds is kept in model units and placed by them.
        Rect r{0, 0, 0, 0};
        bool first = true;
        unite_object_bounds(i, &r, &first);
        window_to_model_rect(&r);
        note_copied_record(stream, object_kind(i), &r, true);
    }
    pop_drawing_model();
}

void write_copy_records(Stream stream, Drawing_Handle drawing, Sset_List_Handle sets)
{
    // The set list goes first, even ahead of an empty selection. A paste steps over it by skipping
    // other record types.
    stream_set_stored_size(stream, 8); // two 4-byte slots
    stream_write_object(stream, write_sset_list, "Subscript_Set_List", sets, kStoreHandle, false,
                        kSubscriptSetListVersion);
    write_selected_objects(stream, drawing);
}

void write_poster_record(Stream stream, UInt8 kind, Handle poster)
{
    write_poster_object(stream, poster);
    // A poster has no bounds and is not an object, so it adds to the record count and view flags
    // but not to the count that ends a paste.
    note_copied_record(stream, kind, nullptr, false);
}

Stream copy_selection_stream(Drawing_Handle drawing, Simulation_Handle model, Sset_List_Handle sets,
                             Copy_Poster_Pass posters, void *data)
{
    // A write stream left open from an earlier copy works on the scrap handle, so it is closed
    // before that handle is freed. The fields are then cleared because the counting pass adds to
    // them.
    close_scrap_stream(g.write_stream);
    free_scrap();
    g.view_flags = 0;
    g.record_count = 0;
    g.object_count = 0;
    g.first_bounds = true;
    g.bounds = Rect{0, 0, 0, 0};
    if (!drawing)
        return nullptr;
    // The result is kept so that the pop happens only if a model was given and its push succeeded.
    const bool pushed = model && push_simulation_model(model);

    Stream counting = open_counting_stream(nullptr);
    if (!counting) {
        if (pushed)
            pop_simulation_model();
        alert_item(kModelMessages, kNoMemoryItem);
        return nullptr;
    }
    stream_set_caller_flag(counting, true);
    write_copy_records(counting, drawing, sets);
    if (drawing_kind(drawing) == kModelLayer && push_drawing_model(drawing)) {
        if (posters)
            posters(counting, data);
        else
            write_stock_posters(counting, drawing);
        pop_drawing_model();
    }
    if (pushed)
        pop_simulation_model();
    // The counted size decides whether the copy can be held at all; it has to be below the free
    // memory before the handle is asked for.
    const Size size = stream_size(counting);
    if (stream_error(counting) || size >= Size(FreeMem())) {
        close_stream(counting);
        alert_item(kModelMessages, kNoMemoryItem);
        return nullptr;
    }
    g.scrap = NewHandle(size);
    if (!g.scrap) {
        close_stream(counting);
        alert_item(kModelMessages, kNoMemoryItem);
        return nullptr;
    }
    Stream_Header header{};
    init_stream_header(&header, kScrapSignature, kScrapFileType, kClipboardStreamVersion, program_version().version,
                       program_version().stage);
    // This has to follow the counting pass, which has just filled the bounds, flags and object
    // count.
    encode_scrap_caller_text(Scrap_Caller_Text{g.bounds, g.view_flags, UInt16(g.object_count)}, header.text);
    // The counting stream is handed to the new one, so it is closed only after this call.
    Stream s = open_handle_stream(&g.scrap, &header, true, counting);
    close_stream(counting);
    if (!s) {
        free_scrap();
        alert_item(kModelMessages, kNoMemoryItem);
        return nullptr;
    }
    if (stream_error(s)) {
        refuse_damaged_stream(s);
        return nullptr;
    }
    // Set as it was for the counting pass, so that both passes write the records alike and the
    // measured size holds.
    stream_set_caller_flag(s, true);
    g.write_stream = s;
    reset_paste_placement();
    return s;
}

// --- The scrap ---

void put_private_scrap()
{
    if (!g.scrap || GetHandleSize(g.scrap) == 0)
        return;
    PutScrap(SInt32(GetHandleSize(g.scrap)), kScrapStream, *g.scrap);
}

void read_private_scrap()
{
    close_scrap_stream(g.write_stream);
    free_scrap();
    g.view_flags = 0;
    g.record_count = 0;
    g.object_count = 0;
    // GetScrap enlarges the handle to the data's size, so it can start empty.
    Handle h = NewHandle(0);
    if (!h)
        return;
    SInt32 offset = 0;
    if (GetScrap(h, kScrapStream, &offset) < 0 || GetHandleSize(h) == 0) {
        DisposeHandle(h);
        return;
    }
    // From here the handle belongs to g, and free_scrap disposes of it.
    g.scrap = h;
    // The stream is opened just to check the header and load its figures, then closed. When a
    // newer or older stream is refused the handle remains, so the flags are cleared to keep it
    // from being offered; a damaged one is already freed.
    Stream s = open_checked_scrap(kStopAlert);
    if (s)
        close_stream(s);
    else if (g.scrap) {
        // Refused: nothing of it can be pasted.
        g.view_flags = 0;
        g.record_count = 0;
        g.object_count = 0;
    }
}

Stream open_scrap_stream() { return open_checked_scrap(kNoteAlert); }

void close_scrap_stream(Stream stream)
{
    if (!stream)
        return;
    // Closing the copy's own stream cuts the handle to what was really written: 5,000 bytes
    // measured and 4,800 written leave 4,800. After a stream error the size stays. write_stream is
    // cleared so that a later copy does not close it twice.
    if (stream == g.write_stream) {
        g.write_stream = nullptr;
        if (g.scrap && !stream_error(stream))
            SetHandleSize(g.scrap, stream_position(stream));
    }
    close_stream(stream);
}

void end_paste_stream(Stream stream)
{
    close_scrap_stream(stream);
    reset_paste_placement();
}

namespace {

// Reads the stream's object records into the drawing, moved by `fixed` when given, else by the
// stream's own placement (which then steps on once something was placed).
void paste_stream_records(Drawing_Handle drawing, Stream stream, const Point *fixed)
{
    const SInt16 view = drawing_kind(drawing);
    if (!drawing || view < 0 || view > 6 || view == kNoDrawing || stream_error(stream))
        return;
    // Nothing in the stream suits this view, so it returns before any setting of the stream or the
    // placement changes.
    if (!(g.view_flags & view_kind_flag(view)))
        return;
    if (!push_drawing_model(drawing))
        return;
    Point offset{0, 0};
    if (fixed) {
        offset = *fixed;
    } else {
        // A pending target is united with the copied bounds, so placement and limits take account
        // of both.
        Rect copied = g.bounds;
        Rect target{};
        if (g_seams.pending_paste_target && g_seams.pending_paste_target(&target))
            UnionRect(&copied, &target, &copied);
        place_paste(drawing, copied);
        offset = paste_placement().paste_offset;
    }

    const bool skipping = stream_skips_other_types(stream);
    const bool copy_stream = stream_caller_flag(stream);
    stream_set_skip_other_types(stream, true); // past the subscript sets and any posters
    stream_set_caller_flag(stream, true);      // a copy's objects name no owners
    // A paste takes only what it keeps: each record is closed once it has been placed or freed,
    // so that a later record can name neither it nor what was read before (the copied sets).
    stream_close_objects_since(stream, 0);
    // A count of 0 means the number is unknown, and the loop reads until the stream ends. It
    // counts records read, not objects placed, so unsuitable ones use it up too.
    const SInt32 wanted = g.object_count;
    SInt32 read = 0, placed = 0;
    bool damaged = false;
    std::vector<SInt16> placed_slots; // taken back when a later record is damaged
    while (wanted == 0 || read < wanted) {
        const long mark = stream_objects_read(stream);
        auto object = static_cast<Object_Handle>(
            stream_read_object(stream, read_diagram_struct, "diagram_struct", nullptr, kStoreHandle, false));
        if (stream_error(stream)) {
            // What this record had already read is freed. With a count of 0 the end of the stream
            // is the normal finish; if 5 were promised and it ends after 3, the copy is damaged.
            free_objects_read_since(stream, mark);
            // The end of the stream ends a paste that reads to the end.
            damaged = !(wanted == 0 && stream_error(stream) == kStreamAtEnd);
            break;
        }
        ++read;
        if (!object) {
            stream_close_objects_since(stream, mark);
            continue;
        }
        // A record too short for the structure is refused before any field of it is read.
        if (GetHandleSize(Handle(object)) < Size(sizeof(diagram_struct))) {
            free_objects_read_since(stream, mark);
            damaged = true;
            break;
        }
        const UInt8 kind = (*object)->kind;
        // The model layer goes by its own short list, the other views by their kind sets. A 'D' is
        // turned away in both cases.
        const bool wanted_kind = view == kModelLayer ? model_layer_object_kind(kind)
                                                     : kind_pastable_in_view(view, kind) && kind != 'D';
        if (!wanted_kind || pipe_or_frame_kind(kind) || !is_object_kind(kind)) {
            free_loose_object(object);
            stream_close_objects_since(stream, mark);
            continue;
        }
        cut_bindings(object, view);
        (*object)->drawing = nullptr;
        (*object)->pad = nullptr;
        const SInt16 index = add_drawing_object(drawing, object);
        // Unless the slot really holds this object, it is still loose and must be freed here. A
        // full drawing is not damage: the loop stops, and the objects already placed stay.
        if (index < 0 || index >= object_slot_count(drawing) || object_handle(drawing, index) != object) {
            free_loose_object(object);
            stream_close_objects_since(stream, mark);
            alert_item(kDiagramMessages, kNoSlotItem);
            break;
        }
        stream_close_objects_since(stream, mark);
        move_object_by(*object, offset);
        if (kind == 't' && svc_containers_expanded() && g_seams.fit_text_to_container)
            g_seams.fit_text_to_container(index);
        (*object)->selection_state = 0;
        select_object(index);
        svc_inval_object(index);
        if (!kind_in(kind, kFlowKinds))
            grid_insert_object(index);
        placed_slots.push_back(index);
        ++placed;
    }
    if (damaged && placed > 0) {
        // A damaged copy pastes nothing: the document is left as it was.
        for (auto it = placed_slots.rbegin(); it != placed_slots.rend(); ++it) {
            deselect_object(*it);
            svc_inval_object(*it);
            grid_remove_object(*it);
            free_diagram_object(*it);
        }
        trim_object_slots();
        placed = 0;
    }
    // The caller's stream gets back the two settings it came with.
    stream_set_skip_other_types(stream, skipping);
    stream_set_caller_flag(stream, copy_stream);
    if (placed > 0) {
        update_drawing_extent();
        svc_mark_changed(); // the objects landed are the document's
    }
    // The cascade moves on only when something landed through it; a paste at a fixed offset leaves
    // it where it was.
    if (placed > 0 && !fixed) {
        Paste_Placement &p = paste_placement();
        p.paste_step = Point{SInt16(p.paste_step.v + 1), SInt16(p.paste_step.h + 1)};
    }
    pop_drawing_model();
    if (damaged) {
        // The error that stopped the reading is replaced by one code, so the caller sees the same
        // failure for a short record, which reports no stream error by itself.
        stream_take_error(stream);
        stream_set_error(stream, kStreamBadObjectHeader);
        free_scrap();
        g.view_flags = 0;
        g.record_count = 0;
        g.object_count = 0;
        alert_item(kFileMessages, kDamagedItem);
    }
}

} // namespace

void paste_stream(Drawing_Handle drawing, Stream stream) { paste_stream_records(drawing, stream, nullptr); }

void paste_stream_at(Drawing_Handle drawing, Stream stream, Point offset)
{
    // With an offset given, the click, the cascade and the drawing limits are all passed over, and
    // the objects move by exactly this amount.
    paste_stream_records(drawing, stream, &offset);
}

// --- Queries ---

bool scrap_has_view_kinds(SInt16 view_kind) { return g.scrap && (g.view_flags & view_kind_flag(view_kind)) != 0; }

bool scrap_bounds(Rect *out)
{
    // Bounds are given only for a scrap holding something the model view takes. Otherwise the
    // result is false and out is left untouched; out may also be null.
    if (!g.scrap || !(g.view_flags & kPasteIntoModel) || g.record_count <= 0)
        return false;
    if (out)
        *out = g.bounds;
    return true;
}

Size scrap_stream_size() { return g.scrap ? GetHandleSize(g.scrap) : 0; }

SInt16 scrap_record_count() { return g.record_count; }

void dispose_scrap()
{
    // An unfinished copy is closed first, since its stream still works on the handle freed next.
    close_scrap_stream(g.write_stream);
    free_scrap();
    g.view_flags = 0;
    g.record_count = 0;
    g.object_count = 0;
}

void free_loose_object(Object_Handle object)
{
    if (!object)
        return;
    // The records are reached through the object, so they go before it does.
    dispose_object_records(object);
    store_dispose_loose_object(object);
}

void drop_sset_user_list(Sset_Handle set)
{
    if (!set || !*set)
        return;
    if ((*set)->users)
        list_dispose((*set)->users);
    (*set)->users = nullptr;
}

// --- Seams and installation ---

Clipboard_Seams &clipboard_seams() { return g_seams; }
// Every seam becomes unset; the code here tests each one before calling it, so it then does
// without them.
void reset_clipboard_seams() { g_seams = Clipboard_Seams{}; }

void install_clipboard_stream()
{
    Diagram_Hooks &hooks = diagram_hooks();
    hooks.init_paste_kind_sets = init_paste_kind_sets;
    // The hook that drops the kind sets also discards the scrap, so one call releases what this
    // module holds.
    hooks.dispose_paste_kind_sets = [] {
        dispose_paste_kind_sets();
        dispose_scrap();
    };
    hooks.read_private_scrap = read_private_scrap;
    // A sector brought back by Undo takes the objects inside its frame again.
    clipboard_seams().assign_sector_contents = assign_sector_contents;
    init_paste_kind_sets();
}
