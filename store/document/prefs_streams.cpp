// Stream forms of Play_Prefs, Book_Prefs and Sector_Specs.
#include "store/document/prefs_streams.h"

#include "store/containers/bitset.h"
#include "store/containers/container_streams.h"
#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "store/stream/objects.h"

#include <cstring>

namespace {

// Stores the low 16 bits of v, high byte first. The casts drop everything above bit 15, and put32
// relies on that: for 0x12345678 it passes 0x1234 and then the whole value, of which the second
// call keeps only 56 78.
void put16(UInt8 *at, UInt32 v) { at[0] = UInt8(v >> 8); at[1] = UInt8(v); }
void put32(UInt8 *at, UInt32 v) { put16(at, v >> 16); put16(at + 2, v); }
UInt16 get16(const UInt8 *at) { return UInt16((at[0] << 8) | at[1]); }
// The high half is widened to UInt32 before the shift, so a value of 0x8000 or more moves into the
// top bits without overflowing a signed int.
UInt32 get32(const UInt8 *at) { return (UInt32(get16(at)) << 16) | get16(at + 2); }

// Works on the 64-bit pattern of the double, high word first, so the stored bytes do not depend on
// host order and get_double restores exactly the same bits. memcpy takes the pattern without
// breaking the aliasing rules.
void put_double(UInt8 *at, double d)
{
    UInt64 bits;
    std::memcpy(&bits, &d, 8);
    put32(at, UInt32(bits >> 32));
    put32(at + 4, UInt32(bits));
}

double get_double(const UInt8 *at)
{
    UInt64 bits = (UInt64(get32(at)) << 32) | get32(at + 4);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Reads up to `size` bytes of the object's own data into a zeroed buffer; a record stored
// shorter leaves the rest zero.
void read_at_most(Stream stream, UInt8 *buffer, Size size)
{
    std::memset(buffer, 0, size_t(size));
    // The request is cut to what this object still holds, so a short record does not read into the
    // data that follows it.
    Size available = stream_object_remaining(stream);
    stream_read_bytes(stream, buffer, available < size ? available : size);
}

} // namespace

// Assembles the record in a local image and writes it in one call. The offsets are the file format
// and are repeated in read_play_prefs, so the two must change together.
void write_play_prefs(Stream stream, void *body)
{
    const auto *p = static_cast<const Play_Prefs *>(body);
    // Zeroed first, so a byte that no field covers is stored as zero and not as stack contents.
    UInt8 b[kPlayPrefsStoredSize] = {};
    put_double(b + 0, p->report_interval);
    put_double(b + 8, p->movie_seconds_per_time);
    put_double(b + 16, p->seconds_per_time);
    put32(b + 24, p->word_24);
    put32(b + 28, p->flag_word);
    put16(b + 32, p->option_word);
    put16(b + 34, p->word_34);
    put16(b + 36, p->word_36);
    // The colours start at byte 38 and graph_options sits at 69, which leaves room for at most 31
    // slots.
    std::memcpy(b + 38, p->tool_colours, kToolColourSlots);
    b[69] = p->graph_options;
    b[70] = p->high_tool_colour;
    b[71] = p->byte_71;
    put16(b + 72, UInt16(p->table_default));
    put16(b + 74, UInt16(p->word_74));
    put16(b + 76, UInt16(p->word_76));
    put16(b + 78, UInt16(p->short_78));
    stream_write_bytes(stream, b, kPlayPrefsStoredSize);
}

void read_play_prefs(Stream stream, void *body, SInt32)
{
    // The pointer that grow_record returns is used from here on in place of body. Null ends the
    // read with no field set.
    auto *p = static_cast<Play_Prefs *>(grow_record(stream, body, Size(sizeof(Play_Prefs))));
    if (!p)
        return;
    UInt8 b[kPlayPrefsStoredSize];
    // A stored record of 72 bytes, for example, fills everything up to byte_71, and the four
    // values from table_default on come out as 0.
    read_at_most(stream, b, kPlayPrefsStoredSize);
    p->report_interval = get_double(b + 0);
    p->movie_seconds_per_time = get_double(b + 8);
    p->seconds_per_time = get_double(b + 16);
    p->word_24 = get32(b + 24);
    p->flag_word = get32(b + 28);
    p->option_word = get16(b + 32);
    p->word_34 = get16(b + 34);
    p->word_36 = get16(b + 36);
    std::memcpy(p->tool_colours, b + 38, kToolColourSlots);
    p->graph_options = b[69];
    p->high_tool_colour = b[70];
    p->byte_71 = b[71];
    // The cast back to SInt16 restores the sign: -1 is stored as FF FF, read as 65535 and becomes
    // -1 again.
    p->table_default = SInt16(get16(b + 72));
    p->word_74 = SInt16(get16(b + 74));
    p->word_76 = SInt16(get16(b + 76));
    p->short_78 = SInt16(get16(b + 78));
}

// Writes field after field with no offsets, so the order of the calls is the layout and must match
// read_book_prefs. The first four fields take 4 + 4 + 4 + 2 bytes, which puts bytes_14 at offset
// 14.
void write_book_prefs(Stream stream, void *body)
{
    const auto *p = static_cast<const Book_Prefs *>(body);
    stream_write_u32(stream, p->word_0);
    stream_write_u32(stream, p->permission_mask);
    stream_write_u32(stream, p->flag_word);
    stream_write_u16(stream, UInt16(p->window_size_code));
    stream_write_bytes(stream, p->bytes_14, 16);
    stream_write_bytes(stream, p->bytes_30, 32);
    stream_write_u16(stream, UInt16(p->word_62));
    stream_write_u32(stream, p->word_64);
    stream_write_bytes(stream, p->bytes_68, 16);
    stream_write_bytes(stream, p->bytes_84, 16);
    stream_write_u8(stream, p->byte_100);
    stream_write_bytes(stream, p->bytes_101, 33);
    stream_write_bytes(stream, p->bytes_134, 33);
    stream_write_bytes(stream, p->bytes_262, 33);
}

void read_book_prefs(Stream stream, void *body, SInt32 version)
{
    auto *p = static_cast<Book_Prefs *>(grow_record(stream, body, Size(sizeof(Book_Prefs))));
    if (!p)
        return;
    p->word_0 = stream_read_u32(stream);
    p->permission_mask = stream_read_u32(stream);
    p->flag_word = stream_read_u32(stream);
    p->window_size_code = SInt16(stream_read_u16(stream));
    stream_read_bytes(stream, p->bytes_14, 16);
    stream_read_bytes(stream, p->bytes_30, 32);
    // A version 256 record ends after bytes_30, at 4 + 4 + 4 + 2 + 16 + 32 = 62 bytes. Reading on
    // would take bytes that do not belong to it.
    if (version >= 512) {
        p->word_62 = SInt16(stream_read_u16(stream));
        p->word_64 = stream_read_u32(stream);
        stream_read_bytes(stream, p->bytes_68, 16);
        stream_read_bytes(stream, p->bytes_84, 16);
        p->byte_100 = UInt8(stream_read_u8(stream));
        stream_read_bytes(stream, p->bytes_101, 33);
        stream_read_bytes(stream, p->bytes_134, 33);
        stream_read_bytes(stream, p->bytes_262, 33);
    }
    // Files before format 0x0700 numbered the window sizes from five older presets.
    if (document_file_words().format < 0x0700) {
        // Codes 2, 3 and 5 become 7, 8 and 9, and other codes keep their number. The test uses the
        // format of the document and not the version of this record, so the document's file words
        // must be known before this runs.
        switch (p->window_size_code) {
        case 2: p->window_size_code = 7; break;
        case 3: p->window_size_code = 8; break;
        case 5: p->window_size_code = 9; break;
        default: break;
        }
    }
}

void write_sector_specs(Stream stream, void *body)
{
    const auto *s = static_cast<const Sector_Specs *>(body);
    // The first four bytes hold the place of the set pointer. An address means nothing in a file,
    // so they are zero and the set follows as an object of its own.
    UInt8 b[6] = {0, 0, 0, 0, s->sector_run_on, s->byte_5};
    stream_write_bytes(stream, b, 6);
    stream_write_object(stream, set_write_proc, "SET", s->sector_set, kStorePointer, false, kSetStreamVersion);
}

void read_sector_specs(Stream stream, void *body, SInt32)
{
    auto *s = static_cast<Sector_Specs *>(grow_record(stream, body, Size(sizeof(Sector_Specs))));
    if (!s)
        return;
    UInt8 b[6] = {};
    stream_read_bytes(stream, b, 6);
    // Cleared before the nested read, so the record does not carry an undefined pointer while the
    // set is being read. The four placeholder bytes in b are ignored.
    s->sector_set = nullptr;
    s->sector_run_on = b[4];
    s->byte_5 = b[5];
    s->sector_set = static_cast<Ptr>(stream_read_object(stream, set_read_proc, "SET", nullptr, kStorePointer, false));
}
