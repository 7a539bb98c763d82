/*
 * Converts an entity record between its layout in memory and a packed byte image, in either byte
 * order. One constant table pairs each image offset with a record member, and encoding and
 * decoding both walk it, so the two directions agree by construction. Handle and reference fields
 * are numbered by a counter as the walk meets them, which makes table order the order of the
 * caller's handle words. The two public decoders share one walk and differ in whether it takes
 * every field or those marked for files. Nothing is allocated and no state is kept between calls.
 */
#include "store/document/entity_image.h"

#include "store/document/record_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

using namespace record_bytes;

// A field of the image: its offset, width, the unit the width is made of, where it lies in the
// record in memory, and whether older files' images are read for it.
enum class Unit : UInt8 { byte, word, long_word, real, handle, reference };
// The member is held as a byte offset, so the walks reach it through a byte pointer and copy with
// memcpy, which needs neither the member's type nor its alignment.
struct Entity_Field {
    UInt16 offset;
    UInt8 width;
    Unit unit;
    UInt16 member;
    bool from_files;
};
#define QUOREL_ENTITY_FIELD(offset, width, unit, member, files) \
    Entity_Field { offset, width, Unit::unit, UInt16(offsetof(entity_struct, member)), files }
// Rows must stay in offset order, because a handle row's rank among the handle and reference rows
// is its index in handle_words. Image offsets are packed without padding: the word at 8 is
// followed directly by the handle at 10. Only real rows use the width while walking, to step
// through arrays; value_slots runs from 292 to 332, which is five doubles. The last row ends at
// 390 + 4 = 394, so an image buffer needs at least that many bytes.
constexpr Entity_Field kEntityFields[] = {
    QUOREL_ENTITY_FIELD(0, 1, byte, kind, true),
    QUOREL_ENTITY_FIELD(1, 1, byte, array_kind, true),
    QUOREL_ENTITY_FIELD(2, 2, word, name_length, true),
    QUOREL_ENTITY_FIELD(4, 4, handle, name, false),
    QUOREL_ENTITY_FIELD(8, 2, word, equation_length, true),
    QUOREL_ENTITY_FIELD(10, 4, handle, equation, false),
    QUOREL_ENTITY_FIELD(14, 2, word, input_count, true),
    QUOREL_ENTITY_FIELD(16, 4, handle, inputs, false),
    QUOREL_ENTITY_FIELD(20, 2, word, dependent_count, true),
    QUOREL_ENTITY_FIELD(22, 4, handle, dependents, false),
    QUOREL_ENTITY_FIELD(26, 2, word, in_link_count, true),
    QUOREL_ENTITY_FIELD(28, 4, handle, in_links, false),
    QUOREL_ENTITY_FIELD(32, 2, word, out_link_count, true),
    QUOREL_ENTITY_FIELD(34, 4, handle, out_links, false),
    QUOREL_ENTITY_FIELD(38, 2, word, gf_point_count, true),
    QUOREL_ENTITY_FIELD(40, 4, handle, gf_x, false),
    QUOREL_ENTITY_FIELD(44, 4, handle, gf_y, false),
    QUOREL_ENTITY_FIELD(48, 8, real, gf_y_min, true),
    QUOREL_ENTITY_FIELD(56, 8, real, gf_y_max, true),
    QUOREL_ENTITY_FIELD(64, 2, word, object_index, true),
    QUOREL_ENTITY_FIELD(66, 4, handle, run_work, false),
    QUOREL_ENTITY_FIELD(70, 2, word, token_count, true),
    QUOREL_ENTITY_FIELD(72, 4, handle, tokens, false),
    QUOREL_ENTITY_FIELD(76, 2, word, range_work, true),
    QUOREL_ENTITY_FIELD(78, 2, word, history_index, true),
    QUOREL_ENTITY_FIELD(80, 8 * kStatValueCount, real, stat_values, true),
    QUOREL_ENTITY_FIELD(160, 2, word, range_mode, true),
    QUOREL_ENTITY_FIELD(162, 2, word, history_capacity, true),
    QUOREL_ENTITY_FIELD(164, 2, word, history_count, true),
    QUOREL_ENTITY_FIELD(166, 4, handle, run_histories, false),
    QUOREL_ENTITY_FIELD(170, 8, real, previous_value, true),
    QUOREL_ENTITY_FIELD(178, 8, real, value, true),
    QUOREL_ENTITY_FIELD(186, 2, word, defined, true),
    QUOREL_ENTITY_FIELD(188, 2, word, gf_mode, true),
    QUOREL_ENTITY_FIELD(190, 2, word, document_length, true),
    QUOREL_ENTITY_FIELD(192, 4, handle, document, false),
    QUOREL_ENTITY_FIELD(196, 2, word, document_option, true),
    QUOREL_ENTITY_FIELD(198, 2, word, status_bits, true),
    QUOREL_ENTITY_FIELD(200, 4, handle, queue, false),
    QUOREL_ENTITY_FIELD(204, 4, handle, queue_slot_a, false),
    QUOREL_ENTITY_FIELD(208, 8 * kStockParamCount, real, stock_params, true),
    QUOREL_ENTITY_FIELD(264, 4, long_word, discrete_long, true),
    QUOREL_ENTITY_FIELD(268, 2, word, stored_point_count, true),
    QUOREL_ENTITY_FIELD(270, 2, word, option_entity_a, true),
    QUOREL_ENTITY_FIELD(272, 4, long_word, poster_state, false),
    QUOREL_ENTITY_FIELD(276, 2, word, poster_step, true),
    QUOREL_ENTITY_FIELD(278, 2, word, eval_state, true),
    QUOREL_ENTITY_FIELD(280, 8, reference, device_ref, false),
    QUOREL_ENTITY_FIELD(288, 4, long_word, device_value, true),
    QUOREL_ENTITY_FIELD(292, 8 * kValueSlotCount, real, value_slots, true),
    QUOREL_ENTITY_FIELD(332, 2, word, queue_position, true),
    QUOREL_ENTITY_FIELD(334, 2, word, walk_mark, true),
    QUOREL_ENTITY_FIELD(336, 2, word, option_entity_b, true),
    QUOREL_ENTITY_FIELD(338, 2, word, entity_options, true),
    QUOREL_ENTITY_FIELD(340, 2, word, conversion_mode, true),
    QUOREL_ENTITY_FIELD(342, 8, real, conversion_value, true),
    QUOREL_ENTITY_FIELD(350, 2, word, flags, true),
    QUOREL_ENTITY_FIELD(352, 4, long_word, sector, true),
    QUOREL_ENTITY_FIELD(356, 4, handle, queue_slot_b, false),
    QUOREL_ENTITY_FIELD(360, 4, handle, poster, false),
    QUOREL_ENTITY_FIELD(364, 4, handle, model, false),
    QUOREL_ENTITY_FIELD(368, 2, word, index, true),
    QUOREL_ENTITY_FIELD(370, 8, real, display_value, true),
    QUOREL_ENTITY_FIELD(378, 4, handle, array_info, false),
    QUOREL_ENTITY_FIELD(382, 8, real, end_value, true),
    QUOREL_ENTITY_FIELD(390, 4, handle, units, false),
};
#undef QUOREL_ENTITY_FIELD

// References count as well as handles, since each takes one element of handle_words during the
// walks.
constexpr int handle_field_count()
{
    int n = 0;
    for (const Entity_Field &f : kEntityFields)
        n += f.unit == Unit::handle || f.unit == Unit::reference ? 1 : 0;
    return n;
}
// A handle row added or removed without changing the constant stops the build here, before an
// array sized by the constant could be overrun.
static_assert(handle_field_count() == kEntityHandleFields);

bool little(Image_Byte_Order order) { return order == Image_Byte_Order::little_endian; }

void put_word(UInt8 *image, int at, SInt32 v, Image_Byte_Order order)
{
    little(order) ? put16_le(image, at, v) : put16(image, at, v);
}
void put_long(UInt8 *image, int at, SInt32 v, Image_Byte_Order order)
{
    little(order) ? put32_le(image, at, v) : put32(image, at, v);
}
SInt16 get_word(const UInt8 *image, int at, Image_Byte_Order order)
{
    return little(order) ? get16_le(image, at) : get16(image, at);
}
SInt32 get_long(const UInt8 *image, int at, Image_Byte_Order order)
{
    return little(order) ? get32_le(image, at) : get32(image, at);
}
// Goes through the 64-bit pattern and shifts, so the host's own byte order does not matter. For
// 1.0 the pattern is 0x3FF0000000000000: big-endian puts 3F at the first byte, little-endian puts
// it at the last.
void put_real(UInt8 *image, int at, double v, Image_Byte_Order order)
{
    UInt64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        image[at + (little(order) ? i : 7 - i)] = UInt8(bits >> (8 * i));
}
// The inverse of put_real: byte i of the pattern comes from position i in little-endian and from 7
// - i in big-endian.
double get_real(const UInt8 *image, int at, Image_Byte_Order order)
{
    UInt64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= UInt64(image[at + (little(order) ? i : 7 - i)]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// A working handle as a 32-bit word: its low half, never 0 for a handle that is set.
UInt32 handle_word(const void *pointer)
{
    // On a 64-bit platform two pointers can share a low half, so the word tells set from null but
    // does not identify the handle. A pointer of 0x100000000 has a low half of 0 and becomes 1.
    UInt32 word = UInt32(reinterpret_cast<uintptr_t>(pointer));
    return pointer && word == 0 ? 1 : word;
}

// The walk behind both public decoders. With files_only, a field not marked for files keeps what
// the record already holds, so the caller must have initialised it.
void decode(const UInt8 *image, entity_struct *e, Image_Byte_Order order, UInt32 *handle_words, bool files_only)
{
    auto *base = reinterpret_cast<UInt8 *>(e);
    int handle = 0;
    for (const Entity_Field &f : kEntityFields) {
        UInt8 *to = base + f.member;
        const bool take = !files_only || f.from_files;
        switch (f.unit) {
        case Unit::byte:
            if (take)
                *to = image[f.offset];
            break;
        case Unit::word:
            if (take) {
                SInt16 v = get_word(image, f.offset, order);
                std::memcpy(to, &v, 2);
            }
            break;
        case Unit::long_word:
            if (take) {
                SInt32 v = get_long(image, f.offset, order);
                std::memcpy(to, &v, 4);
            }
            break;
        case Unit::real:
            if (take)
                for (int k = 0; k < f.width; k += 8) {
                    // An array member is filled one double at a time, image and record both
                    // advancing by 8 bytes.
                    double v = get_real(image, f.offset + k, order);
                    std::memcpy(to + k, &v, 8);
                }
            break;
        case Unit::handle:
            // The word is handed out apart from the record: even a files_only walk would report it
            // if the caller passed an array.
            if (handle_words)
                handle_words[handle] = UInt32(get_long(image, f.offset, order));
            if (!files_only) {
                void *none = nullptr; // never followed: the reader rebuilds what the entity owns
                std::memcpy(to, &none, sizeof none);
            }
            // Advances even when no words are asked for and the record is left alone, to keep the
            // index in step with the table.
            ++handle;
            break;
        case Unit::reference:
            if (handle_words)
                handle_words[handle] = UInt32(get_long(image, f.offset, order));
            if (!files_only) {
                // The reference takes 8 bytes: a container word at 280, the index at 284 and two
                // more bytes that are not read. The index survives while the container comes back
                // null.
                Model_Index ref{nullptr, get_word(image, f.offset + 4, order)};
                std::memcpy(to, &ref, sizeof ref);
            }
            ++handle;
            break;
        }
    }
}

} // namespace

// The record is only read. When handle_words is given it must hold kEntityHandleFields elements,
// since the walk indexes it without a check.
void encode_entity_image(const entity_struct *e, UInt8 *image, Image_Byte_Order order, const UInt32 *handle_words)
{
    const auto *base = reinterpret_cast<const UInt8 *>(e);
    int handle = 0;
    for (const Entity_Field &f : kEntityFields) {
        const UInt8 *from = base + f.member;
        switch (f.unit) {
        case Unit::byte:
            image[f.offset] = *from;
            break;
        case Unit::word: {
            SInt16 v;
            std::memcpy(&v, from, 2);
            put_word(image, f.offset, v, order);
            break;
        }
        case Unit::long_word: {
            SInt32 v;
            std::memcpy(&v, from, 4);
            put_long(image, f.offset, v, order);
            break;
        }
        case Unit::real:
            for (int k = 0; k < f.width; k += 8) {
                double v;
                std::memcpy(&v, from + k, 8);
                put_real(image, f.offset + k, v, order);
            }
            break;
        case Unit::handle: {
            void *pointer;
            std::memcpy(&pointer, from, sizeof pointer);
            // The cast to a signed type only suits put_long's parameter; the 32 bits are written
            // unchanged.
            put_long(image, f.offset, SInt32(handle_words ? handle_words[handle] : handle_word(pointer)), order);
            ++handle;
            break;
        }
        case Unit::reference: {
            Model_Index ref;
            std::memcpy(&ref, from, sizeof ref);
            put_long(image, f.offset, SInt32(handle_words ? handle_words[handle] : handle_word(ref.container)), order);
            put_word(image, f.offset + 4, ref.index, order);
            // Fills the last two bytes of the 8-byte reference, 286 and 287, so they do not keep
            // what the buffer held before.
            put_word(image, f.offset + 6, 0, order);
            ++handle;
            break;
        }
        }
    }
}

// Takes every field and sets the record's handles to null without freeing them, so the record must
// not own blocks when it is passed in.
void decode_entity_image(const UInt8 *image, entity_struct *e, Image_Byte_Order order, UInt32 *handle_words)
{
    decode(image, e, order, handle_words, false);
}

// File images are big-endian and their handle words are of no use to the store, so none are
// returned. read_entity_struct clears the record first, which leaves the skipped fields at zero.
void decode_file_entity_image(const UInt8 *image, entity_struct *e)
{
    decode(image, e, Image_Byte_Order::big_endian, nullptr, true);
}
