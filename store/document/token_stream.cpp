// Stream form of compiled equations: the token words and the saved states of their stateful
// calls ("token_type_array", "token_type", "token_data", "delay_rec").
#include "store/document/model_streams.h"
#include "store/document/record_arrays.h"
#include "store/document/record_hooks.h"
#include "store/document/token_validation.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr Size kDelayRecStoredSize = 12; // count, position, values handle
// The cap on one state, 1048576 doubles or 8 MiB. Writing and reading share it, so a state that
// state_writable lets through is not refused for its size by read_token_data.
constexpr long kMaxStateDoubles = 1L << 20;

// A delay_rec as read: count and position, then the ring values.
struct Delay_Rec {
    SInt32 count;
    SInt32 position;
    Handle values;
};

// Whether the call's saved state has the shape its stored form needs.
bool state_writable(SInt16 builtin, const double *values, long count)
{
    if (!values || count <= 0 || count > kMaxStateDoubles)
        return false;
    // Only the delay state is taken apart into fields when it is stored; the others go out as
    // plain doubles, so for them a count in range is enough.
    if (builtin != kStoredDelayBuiltin)
        return true;
    // Written as !(x >= 1) so that a NaN length is refused too. The length must also be a whole
    // number, as write_delay_rec stores it as an integer.
    if (count < 2 || !(values[0] >= 1) || values[0] != double(long(values[0])))
        return false;
    long n = long(values[0]);
    // The state is ring length, position, then the ring: with 6 doubles, values[0] must be 4 and
    // the position from 0 up to but not including 4.
    return n + 2 == count && values[1] >= 0 && values[1] < values[0];
}

// Works on the bits by shifting, lowest byte last, so the result does not depend on the machine's
// byte order: 1.0 gives 3F F0 and six zero bytes.
void put_be_double(UInt8 *out, double value)
{
    UInt64 bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 7; i >= 0; --i) {
        out[i] = UInt8(bits & 0xFF);
        bits >>= 8;
    }
}

double get_be_double(const UInt8 *in)
{
    UInt64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | in[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The stored halves of a word that carries four bytes of a big-endian double.
Stored_Token be_word(const UInt8 *bytes)
{
    // For the first four bytes of 1.0 (3F F0 00 00) the kind becomes 0x3FF0 and the operand 0;
    // word_bytes undoes exactly this.
    return Stored_Token{SInt16(UInt16(bytes[0] << 8 | bytes[1])), SInt16(UInt16(bytes[2] << 8 | bytes[3]))};
}

void word_bytes(const Stored_Token &w, UInt8 *out)
{
    out[0] = UInt8(UInt16(w.kind) >> 8);
    out[1] = UInt8(UInt16(w.kind) & 0xFF);
    out[2] = UInt8(UInt16(w.operand) >> 8);
    out[3] = UInt8(UInt16(w.operand) & 0xFF);
}

// A call state read from the stream, handed to the engine; its slot number (0 for none).
UInt32 restore_state(const double *values, long count)
{
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    // Slot 0 means the call has no saved state, so without a hook the document still loads and
    // only the states are lost.
    if (!hooks.restore_call_state || !values || count <= 0)
        return 0;
    return hooks.restore_call_state(values, count);
}

// Takes over the handle and frees it on every path, whether or not a state came out of it.
UInt32 restore_token_data(Stream stream, Handle h)
{
    UInt32 slot = 0;
    if (h && *h) {
        Size size = GetHandleSize(h);
        // An empty block, or one that is not whole doubles, restores nothing and leaves the slot
        // 0.
        if (size >= 8 && size % 8 == 0) {
            long count = long(size / 8);
            // The hook gets a pointer into this local copy, which is gone on return, so it must
            // not keep the pointer.
            std::vector<double> values(static_cast<size_t>(count));
            std::memcpy(values.data(), *h, size_t(size));
            slot = restore_state(values.data(), count);
        }
    }
    if (h) {
        stream_forget_object(stream, h);
        DisposeHandle(h);
    }
    return slot;
}

// Rebuilds the engine's flat form from the record and its ring: count 4 and position 1 become six
// doubles, 4, 1 and the four ring values, the shape state_writable asks for. Both handles are
// freed whatever the outcome.
UInt32 restore_delay_rec(Stream stream, Handle h)
{
    UInt32 slot = 0;
    Handle ring = nullptr;
    if (h && *h && GetHandleSize(h) >= Size(sizeof(Delay_Rec))) {
        Delay_Rec rec;
        std::memcpy(&rec, *h, sizeof rec);
        ring = rec.values;
        // Count and position come from the file, so they are checked against each other and
        // against the ring's real size; otherwise the copy below could read past the ring's end.
        if (ring && *ring && rec.count >= 1 && rec.position >= 0 && rec.position < rec.count &&
            GetHandleSize(ring) >= Size(rec.count) * 8) {
            std::vector<double> values(size_t(rec.count) + 2);
            values[0] = rec.count;
            values[1] = rec.position;
            std::memcpy(values.data() + 2, *ring, size_t(rec.count) * 8);
            slot = restore_state(values.data(), long(values.size()));
        }
    }
    // The ring's handle was copied out of the record, so it is freed here even when the record's
    // numbers were refused.
    if (ring) {
        stream_forget_object(stream, ring);
        DisposeHandle(ring);
    }
    if (h) {
        stream_forget_object(stream, h);
        DisposeHandle(h);
    }
    return slot;
}

} // namespace

// --- token_type ---

void write_token_type(Stream stream, void *body)
{
    auto *w = static_cast<Stored_Token *>(body);
    stream_write_u16(stream, UInt16(w->kind));
    stream_write_u16(stream, UInt16(w->operand));
}

void read_token_type(Stream stream, void *body, SInt32)
{
    if (stream_body_size(stream) < Size(sizeof(Stored_Token)))
        return;
    auto *w = static_cast<Stored_Token *>(body);
    w->kind = SInt16(stream_read_u16(stream));
    w->operand = SInt16(stream_read_u16(stream));
}

// --- token_type_array ---

void write_token_type_array(Stream stream, void *body)
{
    // The caller passes the word count as the stream's user value; it is held to the whole words
    // the body has room for, so the copy below stays inside it.
    long n = std::clamp<long>(long(stream_user_value(stream)), 0, long(stream_body_size(stream) / 4));
    std::vector<Stored_Token> words;
    try {
        // The work is done on a copy, because constants and slots are rewritten for storage while
        // the engine may go on using the live array.
        words.resize(size_t(n));
    } catch (const std::bad_alloc &) {
        stream_set_error(stream, kStreamNoMapMemory);
        return;
    }
    if (n > 0)
        std::memcpy(words.data(), body, size_t(n) * 4);
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    // Constants go big-endian across their two words. A slot that holds a live state that can be
    // saved is stored as the state's place among the array's saved states (1, 2, ...), else as 0
    // (no state object follows for it): the engine's slot numbers last only while the program
    // runs, and a document saved again must write the same bytes. The states are found again
    // below through the live numbers, kept aside.
    std::vector<UInt32> live;
    // Steps from token to token, not word to word, so the halves of a constant are never taken for
    // a kind. The rewriting below leaves alone the fields that the step rule looks at.
    for (long at = 0; at < n; at += stored_token_length(words.data(), n, at)) {
        if (words[at].kind == kStoredRealConstant && at + 2 < n) {
            double value;
            std::memcpy(&value, &words[size_t(at) + 1], 8);
            UInt8 bytes[8];
            put_be_double(bytes, value);
            words[size_t(at) + 1] = be_word(bytes);
            words[size_t(at) + 2] = be_word(bytes + 4);
        } else if (words[at].kind == kStoredBuiltin && at + 2 < n && words[size_t(at) + 1].operand != 0) {
            UInt32 slot = stored_token_slot(words[size_t(at) + 2]);
            long count = 0;
            const double *values = slot && hooks.call_state_values ? hooks.call_state_values(slot, &count) : nullptr;
            if (state_writable(words[at].operand, values, count)) {
                live.push_back(slot);
                // With live slots 17, 8 and 5, where 8 cannot be saved, the words get 1, 0 and 2
                // and `live` holds 17 and 5.
                set_stored_token_slot(words[size_t(at) + 2], UInt32(live.size()));
            } else {
                set_stored_token_slot(words[size_t(at) + 2], 0);
            }
        }
    }
    stream_write_u32(stream, UInt32(n));
    for (long i = 0; i < n && !stream_error(stream); ++i) {
        stream_set_stored_size(stream, 4);
        stream_write_object(stream, write_token_type, "token_type", &words[size_t(i)], kStoreInline, false,
                            kTokenTypeVersion);
    }
    // The states follow after all the words, in token order. The reader walks the same way and
    // takes one state object for each nonzero place, so both loops must pick the same calls.
    for (long at = 0; at < n && !stream_error(stream); at += stored_token_length(words.data(), n, at)) {
        if (words[at].kind != kStoredBuiltin || at + 2 >= n || words[size_t(at) + 1].operand == 0)
            continue;
        UInt32 place = stored_token_slot(words[size_t(at) + 2]);
        if (!place)
            continue;
        long count = 0;
        // A nonzero place was given only after this hook had answered with a writable state, so
        // neither the hook nor the values are tested again. Places start at 1, hence the minus
        // one.
        const double *values = hooks.call_state_values(live[place - 1], &count);
        auto *state = const_cast<double *>(values); // written, never changed
        if (words[at].operand == kStoredDelayBuiltin) {
            stream_set_stored_size(stream, kDelayRecStoredSize);
            stream_write_object(stream, write_delay_rec, "delay_rec", state, kStoreInline, false, kDelayRecVersion);
        } else {
            stream_set_stored_size(stream, Size(count) * 8);
            stream_write_object(stream, write_token_data, "token_data", state, kStoreInline, false,
                                kTokenDataVersion);
        }
    }
}

void read_token_type_array(Stream stream, void *body, SInt32)
{
    long n = long(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    // Each word is an object of at least a tag and four bytes.
    if (n < 0 || Size(n) * 4 > stream_body_size(stream) || n > (stream_size(stream) - stream_position(stream)) / 5) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    auto *words = static_cast<Stored_Token *>(body);
    for (long i = 0; i < n && !stream_error(stream); ++i)
        stream_read_object(stream, read_token_type, "token_type", &words[i], kStoreInline, false, 4);
    // A second pass, since the state objects lie behind the last word. It turns constants back to
    // the machine's byte order and replaces stored places by new slots.
    for (long at = 0; at < n && !stream_error(stream); at += stored_token_length(words, n, at)) {
        if (words[at].kind == kStoredRealConstant && at + 2 < n) {
            UInt8 bytes[8];
            word_bytes(words[at + 1], bytes);
            word_bytes(words[at + 2], bytes + 4);
            double value = get_be_double(bytes);
            std::memcpy(&words[at + 1], &value, 8);
        } else if (words[at].kind == kStoredBuiltin && at + 2 < n && words[at + 1].operand != 0) {
            UInt32 stored = stored_token_slot(words[at + 2]);
            // The stored number only tells that a state follows; it is no slot of the running
            // engine. It is cleared first, so the word holds no false slot if reading the state
            // fails.
            set_stored_token_slot(words[at + 2], 0);
            // No object was written for place 0; reading one here would take the state of a later
            // call.
            if (!stored)
                continue;
            UInt32 slot;
            if (words[at].operand == kStoredDelayBuiltin)
                slot = restore_delay_rec(stream, static_cast<Handle>(stream_read_object(
                                                     stream, read_delay_rec, "delay_rec", nullptr, kStoreHandle, false)));
            else
                slot = restore_token_data(stream, static_cast<Handle>(stream_read_object(
                                                      stream, read_token_data, "token_data", nullptr, kStoreHandle, false)));
            set_stored_token_slot(words[at + 2], slot);
        }
    }
}

// --- token_data ---

void write_token_data(Stream stream, void *body)
{
    // The body size is the only measure of the state here: size / 8 doubles follow the size word.
    Size size = stream_body_size(stream);
    const auto *values = static_cast<const double *>(body);
    stream_write_u32(stream, UInt32(size));
    // The byte order hangs on the size alone: one or two doubles go big-endian, three or more
    // little-endian. read_token_data makes the same test, so the two must change together.
    if (size == 8 || size == 16) {
        for (Size i = 0; i < size / 8; ++i)
            stream_write_big_endian(stream, &values[i], 8);
        return;
    }
    // Other sizes are stored raw: the doubles little-endian, as the record form has them.
    for (Size i = 0; i < size / 8 && !stream_error(stream); ++i) {
        UInt64 bits;
        std::memcpy(&bits, &values[i], 8);
        UInt8 bytes[8];
        for (int b = 0; b < 8; ++b)
            bytes[b] = UInt8(bits >> (8 * b));
        stream_write_bytes(stream, bytes, 8);
    }
}

void read_token_data(Stream stream, void *body, SInt32)
{
    long size = long(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    // The size is held against the cap and the bytes left in the object before memory is asked
    // for, so a damaged size cannot cause a huge allocation.
    if (size < 0 || size > kMaxStateDoubles * 8 || size > long(stream_object_remaining(stream))) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    // Growing may move the body, so the returned pointer replaces the old one; a body still too
    // small afterwards is left unread.
    body = stream_grow_object(stream, body, Size(size));
    if (stream_body_size(stream) < Size(size))
        return;
    auto *bytes = static_cast<UInt8 *>(body);
    stream_read_bytes(stream, bytes, Size(size));
    if (size == 8 || size == 16) {
        big_endian_doubles(bytes, size / 8);
        return;
    }
    // Converts in place. A tail shorter than 8 bytes stays as read, and restore_token_data later
    // refuses such a size.
    for (long i = 0; i + 8 <= size; i += 8) {
        UInt64 bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | bytes[i + b];
        std::memcpy(bytes + i, &bits, 8);
    }
}

// --- delay_rec ---

void write_delay_rec(Stream stream, void *body)
{
    const auto *values = static_cast<const double *>(body);
    // Relies on state_writable having passed this state: the length is whole and matches the
    // doubles that follow.
    long n = long(values[0]);
    stream_write_u32(stream, UInt32(n));
    stream_write_u32(stream, UInt32(long(values[1])));
    stream_set_user_value(stream, n);
    // The ring is stored without the two leading doubles: a ring of 4 takes 32 bytes and starts at
    // values + 2.
    stream_set_stored_size(stream, Size(n) * 8);
    stream_write_object(stream, write_double_array, "double_array", const_cast<double *>(values + 2), kStoreInline,
                        false, kDoubleArrayVersion);
}

void read_delay_rec(Stream stream, void *body, SInt32)
{
    // The record in memory holds a native handle, which can be wider than the stored one, so the
    // body is grown to the full struct first.
    body = stream_grow_object(stream, body, Size(sizeof(Delay_Rec)));
    if (stream_body_size(stream) < Size(sizeof(Delay_Rec)))
        return;
    auto *rec = static_cast<Delay_Rec *>(body);
    rec->count = SInt32(stream_read_u32(stream));
    rec->position = SInt32(stream_read_u32(stream));
    rec->values = nullptr;
    long count = rec->count;
    // A negative count is read as an empty ring; rec->count keeps the negative value, and
    // restore_delay_rec then refuses the record.
    rec->values = read_double_handle(stream, count < 0 ? 0 : count);
}
