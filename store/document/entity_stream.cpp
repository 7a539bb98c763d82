// Stream form of the entity table and of each entity ("entity_struct_array", "entity_struct",
// "run_handle_array", "run_handle").
#include "store/document/entity_stream.h"

#include "store/document/diagram_streams.h"
#include "store/document/entity_image.h"
#include "store/document/model_streams.h"
#include "store/document/record_arrays.h"
#include "store/document/record_hooks.h"
#include "store/document/subscript_streams.h"
#include "store/document/token_validation.h"
#include "store/model/numbers.h"
#include "store/model/run_history_hooks.h"
#include "store/model/simulation_model.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The run number takes the first two of the ten bytes; read_run_handle depends on this for
// versions below 512.
constexpr Size kRunHandleStoredSize = 10;
constexpr Size kSmallRecordStoredSize = 8; // Array_Info, Subscript_Tuple: two 4-byte slots

// --- Big-endian fields of a byte image ---

SInt16 get16(const UInt8 *b, int at) { return SInt16(UInt16(b[at] << 8 | b[at + 1])); }
// The mask keeps the low 16 bits of a sign-extended value: -1 is written as 0xFFFF, and r16 turns
// it back into -1 through its cast to SInt16.
void w16(Stream s, SInt32 v) { stream_write_u16(s, UInt32(v) & 0xFFFF); }
void w32(Stream s, SInt32 v) { stream_write_u32(s, UInt32(v)); }
void wd(Stream s, double v) { stream_write_big_endian(s, &v, 8); }
SInt16 r16(Stream s) { return SInt16(stream_read_u16(s)); }
SInt32 r32(Stream s) { return SInt32(stream_read_u32(s)); }
// The value starts at 0 so that it is defined even if a failed read stores nothing.
double rd(Stream s)
{
    double v = 0;
    stream_read_big_endian(s, &v, 8);
    return v;
}

// --- Texts ---

size_t text_length(Handle h)
{
    if (!h || !*h)
        return 0;
    // The search stops at the block's end, so a text without a terminator counts as the whole
    // block. A 5-byte block holding "ab", a zero and two more bytes gives 2.
    return strnlen(*h, size_t(GetHandleSize(h)));
}

// Whether the length field describes the text (its length or one more).
bool length_matches(Handle h, SInt16 length)
{
    // A negative length becomes a huge size_t and matches nothing. Both n and n + 1 are accepted
    // because a length field may count the terminator.
    size_t n = text_length(h);
    return h && *h && (size_t(length) == n || size_t(length) == n + 1);
}

// Makes the text's length field equal to its length, cut to `limit` characters.
void settle_text(Handle h, SInt16 *length, size_t limit)
{
    // With no text the length is forced to 0, whatever was read.
    if (!h || !*h) {
        *length = 0;
        return;
    }
    size_t n = text_length(h);
    if (n > limit) {
        // The cut writes a terminator at the limit, which lies inside the block because the text
        // was longer than that. The block keeps its size.
        n = limit;
        (*h)[n] = 0;
    } else if (n == size_t(GetHandleSize(h))) {
        // No terminator inside the block: make room for one.
        SetHandleSize(h, Size(n + 1));
        // If the block cannot grow, its last character gives way to the terminator: 5 characters
        // in a 5-byte block become 4. An empty block is left without a write and the length is 0.
        if (MemError() != noErr || GetHandleSize(h) < Size(n + 1)) {
            n = n > 0 ? n - 1 : 0;
            if (GetHandleSize(h) > 0)
                (*h)[n] = 0;
        } else {
            (*h)[n] = 0;
        }
    }
    *length = SInt16(n);
}

void write_text(Stream s, Handle h)
{
    stream_write_object(s, c_string_write_proc, "C_String", h, kStoreHandle, false, kCStringVersion);
}

Handle read_text(Stream s)
{
    return static_cast<Handle>(stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
}

// A text as it stood before its line ends were collapsed for writing.
struct Saved_Text {
    // Holds the whole block, including any bytes past the terminator, so restoring brings back the
    // block's size as well as its text. The held flag separates an empty block from no block at
    // all.
    std::string bytes;
    SInt16 length = 0;
    bool held = false;
};

// The length is kept even when there is no block, so restore_text can put the field back in that
// case too.
Saved_Text save_text(Handle h, SInt16 length)
{
    Saved_Text t;
    t.length = length;
    if (h && *h) {
        t.bytes.assign(*h, size_t(GetHandleSize(h)));
        t.held = true;
    }
    return t;
}

void restore_text(Handle h, SInt16 *length, const Saved_Text &t)
{
    *length = t.length;
    // The length has already been put back by now; without a saved block there is nothing more to
    // do.
    if (!t.held || !h)
        return;
    SetHandleSize(h, Size(t.bytes.size()));
    // Collapsing may have shrunk the block, so it is grown back first, and the copy runs only once
    // the full size is there.
    if (MemError() == noErr && GetHandleSize(h) == Size(t.bytes.size()))
        std::memcpy(*h, t.bytes.data(), t.bytes.size());
}

// --- The numeric fields ---

void write_fields(Stream s, const entity_struct *e)
{
    // This sequence is the stream format from version 512 on: read_fields must take the same
    // fields in the same order and widths, because nothing in the stream marks where one ends. The
    // counts go before the arrays they describe, since the reader passes them on when it reads
    // those arrays. The poster state is not written, and the device reference follows as an object
    // of its own.
    stream_write_u8(s, e->kind);
    stream_write_u8(s, e->array_kind);
    w16(s, e->name_length);
    w16(s, e->equation_length);
    w16(s, e->input_count);
    w16(s, e->dependent_count);
    w16(s, e->in_link_count);
    w16(s, e->out_link_count);
    w16(s, e->gf_point_count);
    wd(s, e->gf_y_min);
    wd(s, e->gf_y_max);
    w16(s, e->object_index);
    w16(s, e->token_count);
    w16(s, e->range_work);
    w16(s, e->history_index);
    for (double v : e->stat_values)
        wd(s, v);
    w16(s, e->range_mode);
    w16(s, e->history_capacity);
    w16(s, e->history_count);
    wd(s, e->previous_value);
    wd(s, e->value);
    w16(s, e->defined);
    w16(s, e->gf_mode);
    w16(s, e->document_length);
    w16(s, e->document_option);
    w16(s, e->status_bits);
    for (double v : e->stock_params)
        wd(s, v);
    w32(s, e->discrete_long);
    w16(s, e->stored_point_count);
    w16(s, e->option_entity_a);
    w16(s, e->poster_step);
    w16(s, e->eval_state);
    w32(s, SInt32(e->device_value));
    for (double v : e->value_slots)
        wd(s, v);
    w16(s, e->queue_position);
    w16(s, e->walk_mark);
    w16(s, e->option_entity_b);
    w16(s, e->entity_options);
    w16(s, e->conversion_mode);
    wd(s, e->conversion_value);
    w16(s, e->flags);
    w32(s, e->sector);
    w16(s, e->index);
    wd(s, e->display_value);
    wd(s, e->end_value);
}

void read_fields(Stream s, entity_struct *e)
{
    // Values are taken as they stand, including counts that may not fit their arrays;
    // settle_entity corrects those once the arrays have been read.
    e->kind = UInt8(stream_read_u8(s));
    e->array_kind = UInt8(stream_read_u8(s));
    e->name_length = r16(s);
    e->equation_length = r16(s);
    e->input_count = r16(s);
    e->dependent_count = r16(s);
    e->in_link_count = r16(s);
    e->out_link_count = r16(s);
    e->gf_point_count = r16(s);
    e->gf_y_min = rd(s);
    e->gf_y_max = rd(s);
    e->object_index = r16(s);
    e->token_count = r16(s);
    e->range_work = r16(s);
    e->history_index = r16(s);
    for (double &v : e->stat_values)
        v = rd(s);
    e->range_mode = r16(s);
    e->history_capacity = r16(s);
    e->history_count = r16(s);
    e->previous_value = rd(s);
    e->value = rd(s);
    e->defined = r16(s);
    e->gf_mode = r16(s);
    e->document_length = r16(s);
    e->document_option = r16(s);
    e->status_bits = r16(s);
    for (double &v : e->stock_params)
        v = rd(s);
    e->discrete_long = r32(s);
    e->stored_point_count = r16(s);
    e->option_entity_a = r16(s);
    e->poster_step = r16(s);
    e->eval_state = r16(s);
    e->device_value = UInt32(r32(s));
    for (double &v : e->value_slots)
        v = rd(s);
    e->queue_position = r16(s);
    e->walk_mark = r16(s);
    e->option_entity_b = r16(s);
    e->entity_options = r16(s);
    e->conversion_mode = r16(s);
    e->conversion_value = rd(s);
    e->flags = r16(s);
    e->sector = r32(s);
    e->index = r16(s);
    e->display_value = rd(s);
    e->end_value = rd(s);
}

// A count field of the record kept within what its array holds.
SInt16 count_within(SInt16 count, Handle h, Size width)
{
    // Null, an empty handle and a negative count all give 0. Otherwise the smaller of the count
    // and the block's capacity wins: a count of 10 over a 12-byte block of 2-byte elements gives
    // 6. The result cannot exceed the count, so it fits 16 bits.
    if (!h || !*h || count < 0)
        return 0;
    return SInt16(std::min<long>(count, long(GetHandleSize(h) / width)));
}

// The stream is told about the handle before it is freed, so it does not go on holding a handle
// that is gone. The caller's slot ends up null, and a null slot is left alone.
void dispose_read(Stream s, Handle *h)
{
    if (*h) {
        stream_forget_object(s, *h);
        DisposeHandle(*h);
        *h = nullptr;
    }
}

// Keeps the run histories the count names, each with its values; the entries past the count, and
// every entry of an entity whose histories hold no point, go with theirs (freeing an entity frees
// the values of the counted entries only, and none when the capacity is 0).
void settle_histories(Stream s, entity_struct *e)
{
    // For example, a block of 5 entries with a count of 3 and a positive capacity keeps entries 0
    // to 2, frees the values of entries 3 and 4 and shrinks to 3 entries. With a capacity of 0 all
    // five go, and the array with them.
    const Size width = Size(sizeof(run_handle));
    // The largest 16-bit count is passed so that the result is what the block really holds, not
    // what the record claims.
    SInt16 entries = count_within(SInt16(0x7FFF), e->run_histories, width);
    SInt16 kept = e->history_capacity > 0 ? count_within(e->history_count, e->run_histories, width) : 0;
    for (SInt16 i = kept; i < entries; ++i) {
        // Both handles are copied out and their slots cleared before anything is freed, so the
        // array does not point at freed blocks while the loop runs.
        run_handle *entry = reinterpret_cast<run_handle *>(*e->run_histories) + i;
        Handle data = entry->data, extra = entry->extra;
        entry->data = entry->extra = nullptr;
        dispose_read(s, &data);
        dispose_read(s, &extra);
    }
    e->history_count = kept;
    if (kept == 0)
        dispose_read(s, &e->run_histories);
    else if (kept < entries)
        SetHandleSize(e->run_histories, Size(kept) * Size(sizeof(run_handle)));
}

// Makes the record's counts agree with what was read, so that no count ever reaches past its
// array, and cuts over-long names.
void settle_entity(Stream s, entity_struct *e)
{
    // 32767 is the largest value the 16-bit length fields can hold. The name has its own, separate
    // limit.
    settle_text(e->name, &e->name_length, size_t(kMaxStoredNameLength));
    settle_text(e->equation, &e->equation_length, 32767);
    settle_text(e->document, &e->document_length, 32767);
    // These lists hold 16-bit entity indexes, hence the width of 2. Only the count is lowered; the
    // blocks keep their size.
    e->input_count = count_within(e->input_count, e->inputs, 2);
    e->dependent_count = count_within(e->dependent_count, e->dependents, 2);
    e->in_link_count = count_within(e->in_link_count, e->in_links, 2);
    e->out_link_count = count_within(e->out_link_count, e->out_links, 2);
    SInt16 gf = e->gf_point_count;
    // The points are kept whole or not at all, because x and y are used in pairs. A count of 5
    // with five x values but four y values becomes 0, and both arrays are then freed below.
    if (gf < 0 || gf > kMaxGfPoints || count_within(gf, e->gf_x, 8) != gf || count_within(gf, e->gf_y, 8) != gf)
        gf = 0;
    e->gf_point_count = gf;
    if (gf == 0) {
        dispose_read(s, &e->gf_x);
        dispose_read(s, &e->gf_y);
    }
    settle_histories(s, e);
    // A kind above the last known one becomes plain. No array object was read for such a kind, so
    // array_info is null and agrees with that.
    if (e->array_kind > kArrayElement) {
        e->array_kind = kPlainEntity;
    }
}

// Drops the entity's compiled equation (its states freed): it must be compiled again.
void refuse_tokens(Stream s, entity_struct *e)
{
    // The states are reached through the token words, so they must be freed while the block still
    // exists. Each token takes 4 bytes, and the whole block is walked rather than token_count,
    // which may be wrong here.
    if (e->tokens && *e->tokens)
        discard_token_states(reinterpret_cast<Stored_Token *>(*e->tokens), long(GetHandleSize(e->tokens) / 4));
    // During a read the stream must forget the handle as well; a caller without a stream passes
    // null and the block is simply freed.
    if (s)
        dispose_read(s, &e->tokens);
    else if (e->tokens) {
        DisposeHandle(e->tokens);
        e->tokens = nullptr;
    }
    e->token_count = 0;
    e->defined = 0;
}

// The read tokens agree with token_count and pass the checks that need no entity table.
void check_tokens_alone(Stream s, entity_struct *e)
{
    // Runs while the entity itself is being read, when entities later in the table are not there
    // yet. For that reason no liveness test is passed, and references to other entities wait for
    // check_entity_table_tokens.
    if (!e->tokens)
        return;
    if (e->token_count <= 0) {
        refuse_tokens(s, e); // an array for an entity without tokens is dropped
        return;
    }
    long words = long(GetHandleSize(e->tokens) / 4);
    // The count is compared with the block first, so the validation does not look past the end of
    // the array.
    if (e->token_count > words ||
        !stored_tokens_valid(reinterpret_cast<Stored_Token *>(*e->tokens), e->token_count, nullptr, nullptr))
        refuse_tokens(s, e);
}

Stream_Write_Proc poster_writer()
{
    // An installed hook takes over the writing of posters; without one the store's own writer is
    // used.
    const Record_Stream_Hooks &h = record_stream_hooks();
    return h.write_poster ? h.write_poster : write_poster_info;
}

} // namespace

// --- Line ends ---

void collapse_line_ends(Handle *text, SInt16 *length)
{
    // A length that does not describe the text means the two cannot be adjusted together, so the
    // text is left as it is.
    if (!text || !length || !length_matches(*text, *length))
        return;
    Handle h = *text;
    size_t n = text_length(h);
    char *p = *h;
    // The text is compacted in place: the write position never passes the read position. A CR
    // swallows every LF directly after it, while an LF with no CR before it stays. "a", CR, LF,
    // LF, "b" becomes "a", CR, "b", with 2 characters removed.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        p[out++] = p[i];
        if (p[i] == '\r')
            while (i + 1 < n && p[i + 1] == '\n')
                ++i;
    }
    // The length drops by the number removed instead of being set to the new length, so a field
    // that counted the terminator still does: 6 becomes 4 in the same example.
    size_t removed = n - out;
    if (removed == 0)
        return;
    p[out] = 0;
    SetHandleSize(h, Size(out + 1));
    *length = SInt16(*length - SInt16(removed));
}

// Gives each CR without a following LF an LF of its own. It does nothing when the text and its
// length disagree, when the result would not fit a 16-bit length, or when the block cannot grow.
void expand_line_ends(Handle *text, SInt16 *length)
{
    if (!text || !length || !length_matches(*text, *length))
        return;
    Handle h = *text;
    size_t n = text_length(h);
    // Counted in a first pass so that the block is resized once, before any character moves.
    size_t lone = 0;
    for (size_t i = 0; i < n; ++i)
        if ((*h)[i] == '\r' && (i + 1 >= n || (*h)[i + 1] != '\n'))
            ++lone;
    if (lone == 0 || long(*length) + long(lone) > 32767)
        return;
    SetHandleSize(h, Size(n + lone + 1));
    if (MemError() != noErr || GetHandleSize(h) < Size(n + lone + 1))
        return;
    char *p = *h;
    p[n + lone] = 0;
    size_t out = n + lone;
    // Works from the end backwards so that no character is overwritten before it has been moved.
    // For "a", CR, "b" the block becomes 5 bytes: the terminator goes to 4, "b" to 3, LF to 2, CR
    // to 1 and "a" stays at 0.
    for (size_t i = n; i-- > 0;) {
        // Looking at p[i + 1] is still valid after the moves so far: a character shifts right by
        // the number of lone CRs before it, so that position is either untouched or holds its own
        // character.
        bool lone_cr = p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n');
        if (lone_cr)
            p[--out] = '\n';
        p[--out] = p[i];
    }
    *length = SInt16(*length + SInt16(lone));
}

// --- entity_struct_array ---

void write_entity_struct_array(Stream stream, void *body)
{
    // The body does not carry its element count, so the caller must set it as the stream's user
    // value just before writing the array.
    long count = std::max<long>(long(stream_user_value(stream)), 0); // the owner kept it within the block
    auto *slots = static_cast<Entity_Handle *>(body);
    w32(stream, SInt32(count));
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        // Set again for each element, because writing an entity sets stored sizes for the objects
        // nested in it. A null slot is passed on too, which keeps later entities at their
        // positions.
        stream_set_stored_size(stream, kEntityStructStoredSize);
        stream_write_object(stream, write_entity_struct, "entity_struct", slots[i], kStoreHandle, false,
                            kEntityStructVersion);
    }
}

void read_entity_struct_array(Stream stream, void *body, SInt32)
{
    long count = r32(stream);
    if (stream_error(stream))
        return;
    // Each slot is at least a two-byte tag, and the index space is 16 bits.
    if (count < 0 || count > 32768 || count > (stream_size(stream) - stream_position(stream)) / 2) {
        // With 100 bytes left in the stream, for example, a count above 50 is refused before any
        // memory is asked for.
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    // Growing may move the body, so the returned pointer replaces the old one before any slot is
    // addressed.
    body = stream_grow_object(stream, body, Size(count) * Size(sizeof(Entity_Handle)));
    if (stream_body_size(stream) < Size(count) * Size(sizeof(Entity_Handle)))
        return;
    auto *slots = static_cast<Entity_Handle *>(body);
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        slots[i] = static_cast<Entity_Handle>(
            stream_read_object(stream, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
        // The position in the table overrides the index stored in the record, because the link
        // lists name entities by position.
        if (slots[i])
            (*slots[i])->index = SInt16(i);
    }
}

// --- entity_struct ---

void write_entity_struct(Stream stream, void *body)
{
    // Writes the numeric fields, then the owned objects in the order read_entity_struct takes
    // them. The record is changed on the way, its texts collapsed, and put back at the end, so
    // there must be no early return in between.
    auto *e = static_cast<entity_struct *>(body);
    Stream s = stream;
    // Texts go with CR line ends and their lengths follow; both come back exactly afterwards.
    const Saved_Text equation = save_text(e->equation, e->equation_length);
    const Saved_Text document = save_text(e->document, e->document_length);
    // This has to come before write_fields, so that the stored lengths are those of the collapsed
    // texts.
    collapse_line_ends(&e->equation, &e->equation_length);
    collapse_line_ends(&e->document, &e->document_length);
    write_fields(s, e);

    write_text(s, e->name);
    write_text(s, e->equation);
    write_int16_handle(s, e->inputs, e->input_count);
    write_int16_handle(s, e->dependents, e->dependent_count);
    write_int16_handle(s, e->in_links, e->in_link_count);
    write_int16_handle(s, e->out_links, e->out_link_count);
    // Without points both arrays go out as null, even if the record still has blocks for them.
    write_double_handle(s, e->gf_point_count > 0 ? e->gf_x : nullptr, e->gf_point_count);
    write_double_handle(s, e->gf_point_count > 0 ? e->gf_y : nullptr, e->gf_point_count);
    // The token writer gets its count through the user value, and 0 when there is no array
    // whatever token_count says.
    stream_set_user_value(s, e->tokens ? e->token_count : 0);
    stream_write_object(s, write_token_type_array, "token_type_array", e->tokens, kStoreHandle, false,
                        kTokenTypeArrayVersion);
    // The hook works on the entity's histories, so it runs before their number is taken and
    // limited to the block.
    if (run_history_hooks().fill_handles)
        run_history_hooks().fill_handles(e);
    long histories = count_within(e->history_count, e->run_histories, Size(sizeof(run_handle)));
    stream_set_user_value(s, histories);
    // Three histories give a stored size of 30. It is set only when there is an array to write.
    if (e->run_histories)
        stream_set_stored_size(s, Size(histories) * kRunHandleStoredSize);
    stream_write_object(s, write_run_handle_array, "run_handle_array", e->run_histories, kStoreHandle, false,
                        kRunHandleArrayVersion);
    write_text(s, e->document_length > 0 ? e->document : nullptr);
    // An inline object written directly records size 0 (files that recorded 8 still read).
    stream_write_object(s, write_draw_index, "Draw_Index", &e->device_ref, kStoreInline, false, kDrawIndexVersion);
    stream_write_object(s, poster_writer(), "Poster_Info", e->poster, kStoreHandle, false, kPosterInfoVersion);
    stream_set_stored_size(s, kSimulationModelStoredSize);
    // When the stream's caller flag is set, the entity is written without its model.
    stream_write_object(s, write_simulation_model, "Simulation_Model", stream_caller_flag(s) ? nullptr : e->model,
                        kStoreHandle, true, kSimulationModelVersion);
    // The array_info slot holds one of two record types, chosen by array_kind. A plain entity
    // writes nothing here, not even a null object, so the reader has to make the same choice from
    // the kind it has already read.
    if (e->array_kind == kArrayedEntity) {
        stream_set_stored_size(s, kSmallRecordStoredSize);
        stream_write_object(s, write_array_info, "Array_Info", e->array_info, kStoreHandle, false,
                            kArrayInfoVersion);
    } else if (e->array_kind == kArrayElement) {
        stream_set_stored_size(s, kSmallRecordStoredSize);
        stream_write_object(s, write_subscript_tuple, "Subscript_Tuple", e->array_info, kStoreHandle, false,
                            kSubscriptTupleVersion);
    }
    write_entity_queue(s, e);
    stream_set_stored_size(s, kUnitsStoredSize);
    stream_write_object(s, write_units, "Units", e->units, kStoreHandle, false, kUnitsVersion);

    // The record in memory goes on being used after a save, so its texts and lengths get their
    // former line ends back.
    restore_text(e->equation, &e->equation_length, equation);
    restore_text(e->document, &e->document_length, document);
}

void read_entity_struct(Stream stream, void *body, SInt32 version)
{
    Stream s = stream;
    body = stream_grow_object(s, body, Size(sizeof(entity_struct)));
    if (stream_body_size(s) < Size(sizeof(entity_struct)))
        return;
    auto *e = static_cast<entity_struct *>(body);
    // Everything the chosen version does not supply must end up zero or null: the poster state,
    // for example, or the units of an older file. The clean-up and the checks below rely on this.
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    // Below version 512 the numeric fields come as one raw image. A shorter stored image leaves
    // the rest of the buffer at zero, and a longer one is cut to the buffer's size.
    if (version < 512) {
        UInt8 image[kEntityImageSize] = {};
        Size stored = std::min<Size>(stream_object_size(s), kEntityImageSize);
        stream_read_bytes(s, image, stored);
        decode_file_entity_image(image, e);
    } else {
        read_fields(s, e);
    }
    e->name = read_text(s);
    e->equation = read_text(s);
    // The counts come from the numeric fields, which is why those have to be read before any of
    // the arrays.
    e->inputs = read_int16_handle(s, e->input_count);
    e->dependents = read_int16_handle(s, e->dependent_count);
    e->in_links = read_int16_handle(s, e->in_link_count);
    e->out_links = read_int16_handle(s, e->out_link_count);
    e->gf_x = read_double_handle(s, e->gf_point_count);
    e->gf_y = read_double_handle(s, e->gf_point_count);
    e->tokens = static_cast<Handle>(
        stream_read_object(s, read_token_type_array, "token_type_array", nullptr, kStoreHandle, false));
    stream_set_user_value(s, 0);
    e->run_histories = static_cast<Handle>(
        stream_read_object(s, read_run_handle_array, "run_handle_array", nullptr, kStoreHandle, false));
    e->document = read_text(s);
    stream_read_object(s, read_draw_index, "Draw_Index", &e->device_ref, kStoreInline, false, sizeof e->device_ref);
    e->poster = read_poster_object(s); // by the posters' own hook when set, a refused version as none
    e->model = static_cast<Simulation_Model **>(stream_read_object(s, read_simulation_model, "Simulation_Model",
                                                                   &e->model, kStoreHandle, true));
    // When this check holds, no array object is read, and array_info stays null whatever the kind.
    if (!read_from_late_dev_build()) {
        if (e->array_kind == kArrayedEntity)
            e->array_info = static_cast<Handle>(
                stream_read_object(s, read_array_info, "Array_Info", nullptr, kStoreHandle, false));
        else if (e->array_kind == kArrayElement)
            e->array_info = static_cast<Handle>(
                stream_read_object(s, read_subscript_tuple, "Subscript_Tuple", nullptr, kStoreHandle, false));
    }
    // The tail grew with the version: 512 ends before the queue, 513 has the queue but no units,
    // and later versions have both. Reading an object the version lacks would put the stream out
    // of step.
    if (version > 512)
        read_entity_queue(s, e);
    if (version > 513)
        e->units = static_cast<Handle>(stream_read_object(s, read_units, "Units", nullptr, kStoreHandle, false));

    expand_line_ends(&e->equation, &e->equation_length);
    expand_line_ends(&e->document, &e->document_length);
    // The stored display value is read only to keep the stream in step and is replaced here.
    e->display_value = undefined_value();
    // These files keep three options in the flags word. Bit 0x200 turns its option on, while 0x400
    // and 0x4000 work the other way round and give the option when they are clear. Flags of 0x0600
    // become 0, with options kOptionSubscriptMatch and kOptionOwnGf.
    if (read_from_early_dev_build()) {
        SInt16 options = 0;
        SInt16 flags = e->flags;
        if (flags & 0x200) {
            options = kOptionSubscriptMatch;
            flags = SInt16(flags & ~0x200);
        }
        if (flags & 0x400)
            flags = SInt16(flags & ~0x400);
        else
            options |= kOptionOwnEquations;
        if (flags & 0x4000)
            flags = SInt16(flags & ~0x4000);
        else
            options |= kOptionOwnGf;
        e->flags = flags;
        e->entity_options = options;
    }
    // Comes after all the arrays are in and the texts have been expanded, since it measures both
    // to correct the counts and lengths.
    settle_entity(s, e);
    check_tokens_alone(s, e);
}

long check_entity_table_tokens(Stream stream, Handle entities)
{
    if (!entities || !*entities)
        return 0;
    // The second token check, for when the whole table has been read: it repeats the count test
    // and adds the references between entities. It returns how many entities lost their tokens.
    long slots = long(GetHandleSize(entities) / Size(sizeof(Entity_Handle)));
    struct Table {
        Entity_Handle *slots;
        long count;
    } table{reinterpret_cast<Entity_Handle *>(*entities), slots};
    // Captures nothing, so it can be passed as a plain callback; the table reaches it through the
    // data pointer. An index is live when it lies inside the table and its slot is not null.
    auto live = [](SInt16 index, void *data) {
        auto *t = static_cast<Table *>(data);
        return index >= 0 && index < t->count && t->slots[index] != nullptr;
    };
    long refused = 0;
    for (long i = 0; i < slots; ++i) {
        Entity_Handle h = table.slots[i];
        if (!h || !(*h)->tokens)
            continue;
        entity_struct *e = *h;
        long words = long(GetHandleSize(e->tokens) / 4);
        // The order of the tests matters: the validation runs only once the count is known to be
        // positive and inside the block.
        if (e->token_count <= 0 || e->token_count > words ||
            !stored_tokens_valid(reinterpret_cast<Stored_Token *>(*e->tokens), e->token_count, live, &table)) {
            refuse_tokens(stream, e);
            ++refused;
        }
    }
    return refused;
}

long check_entity_table_links(Handle entities)
{
    if (!entities || !*entities)
        return 0;
    // Needs the list counts already limited to their blocks, as settle_entity leaves them, because
    // the filter reads as many elements as the count says.
    long slots = long(GetHandleSize(entities) / Size(sizeof(Entity_Handle)));
    auto *table = reinterpret_cast<Entity_Handle *>(*entities);
    long dropped = 0;
    // Compacts a list in place and keeps its order. In a table of 4 slots with slot 2 null, the
    // list 1, 2, 7, 3 becomes 1, 3: the count falls to 2 and dropped rises by 2. The block keeps
    // its size.
    auto filter = [&](Handle list, SInt16 *count) {
        if (!list || *count <= 0)
            return;
        auto *v = reinterpret_cast<SInt16 *>(*list);
        SInt16 kept = 0;
        for (SInt16 i = 0; i < *count; ++i) {
            if (v[i] >= 0 && v[i] < slots && table[v[i]])
                v[kept++] = v[i];
            else
                ++dropped;
        }
        *count = kept;
    };
    for (long i = 0; i < slots; ++i) {
        if (!table[i])
            continue;
        // Each of the four lists is filtered on its own; a link dropped from one entity is not
        // looked up in the entity at its other end.
        entity_struct *e = *table[i];
        filter(e->inputs, &e->input_count);
        filter(e->dependents, &e->dependent_count);
        filter(e->in_links, &e->in_link_count);
        filter(e->out_links, &e->out_link_count);
    }
    return dropped;
}

// --- run_handle_array ---

void write_run_handle_array(Stream stream, void *body)
{
    // As with the entity table, the count arrives through the stream's user value, which
    // write_entity_struct sets right before this object.
    long count = std::max<long>(long(stream_user_value(stream)), 0); // the owner kept it within the block
    auto *entries = static_cast<run_handle *>(body);
    w32(stream, SInt32(count));
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        // The entries lie inline in the array's body, so each is written from its own address and
        // not through a handle.
        stream_set_stored_size(stream, kRunHandleStoredSize);
        stream_write_object(stream, write_run_handle, "run_handle", &entries[i], kStoreInline, false,
                            kRunHandleVersion);
    }
}

void read_run_handle_array(Stream stream, void *body, SInt32)
{
    long count = r32(stream);
    if (stream_error(stream))
        return;
    // 32767 is as far as the 16-bit history_count of the owning entity can reach; the remaining
    // bytes limit the count further, as in the entity table.
    if (count < 0 || count > 32767 || count > (stream_size(stream) - stream_position(stream)) / 2) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    Size size = Size(count) * Size(sizeof(run_handle));
    body = stream_grow_object(stream, body, size);
    if (stream_body_size(stream) < size)
        return;
    auto *entries = static_cast<run_handle *>(body);
    for (long i = 0; i < count && !stream_error(stream); ++i)
        stream_read_object(stream, read_run_handle, "run_handle", &entries[i], kStoreInline, false, sizeof(run_handle));
}

void write_run_handle(Stream stream, void *body)
{
    auto *r = static_cast<run_handle *>(body);
    w16(stream, r->run);
    // The entry has no count field, so the number of values comes from the block's size: 80 bytes
    // give 10 doubles, and a null handle gives 0.
    write_double_handle(stream, r->data, r->data ? long(GetHandleSize(r->data) / 8) : 0);
    write_double_handle(stream, r->extra, r->extra ? long(GetHandleSize(r->extra) / 8) : 0);
}

void read_run_handle(Stream stream, void *body, SInt32 version)
{
    // An inline entry lives inside its array and is not grown here, so a body that is too small is
    // left untouched.
    if (stream_body_size(stream) < Size(sizeof(run_handle)))
        return;
    auto *r = static_cast<run_handle *>(body);
    if (version >= 512) {
        r->run = r16(stream);
    } else {
        // Below version 512 the entry starts with a ten-byte image, of which only the run number
        // is used. All ten bytes must still be consumed, because the two value arrays follow in
        // either version.
        UInt8 image[kRunHandleStoredSize] = {};
        stream_read_bytes(stream, image, sizeof image);
        r->run = get16(image, 0);
    }
    // There is no stored count to pass for these arrays, so a very large one is given instead.
    r->data = read_double_handle(stream, 1L << 30);
    r->extra = read_double_handle(stream, 1L << 30);
}
