/*
 * Turns a copied diagram selection into one flat little-endian block and back. The block holds a
 * header, the fixed-size object and entity records, the variable-length data of the objects and
 * then of the entities, and an optional units block at the end. For writing, flatten_scrap first
 * brings indices and counts into line with the vectors, then sizes the block and fills it. Reading
 * checks lengths and record indices as it goes, widens the records of older versions, and then
 * settles hidden aliased objects against the current model. The writing and reading routines must
 * follow the same order and the same conditions field by field, because nothing in the block marks
 * where an item starts.
 */
#include "diagram/clipboard/scrap_record.h"

#include "engine/compiler/lexer.h"
#include "engine/compiler/string_lists.h"
#include "store/document/record_bytes.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>

namespace {

using record_bytes::get16_le;
using record_bytes::get32_le;
using record_bytes::put16_le;
using record_bytes::put32_le;

constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kDamagedItem = 9; // list 2500: the copied data are damaged
constexpr Size kOldObjectSize = 136;
// A units text is stored behind a single length byte, so 255 is the longest it can state.
constexpr Size kUnitsTextMost = 255;

// The zero test is needed because strchr also finds the terminator, which would make kind 0 belong
// to every set.
bool in_text(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

// --- Writing bytes ---

struct Writer {
    // Writes are not checked against the end of the buffer, so scrap_block_size must never come
    // out smaller than what flatten_scrap writes.
    UInt8 *out;
    Size at = 0;
    void bytes(const void *p, Size n)
    {
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (n > 0)
            std::memcpy(out + at, p, size_t(n));
        at += n;
    }
    void u8(UInt8 v) { out[at++] = v; }
    void i16(SInt32 v)
    {
        put16_le(out, int(at), v);
        at += 2;
    }
    void i32(SInt32 v)
    {
        put32_le(out, int(at), v);
        at += 4;
    }
    void real(double v)
    {
        UInt64 bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8(UInt8(bits >> (8 * i)));
    }
    void point(Point p)
    {
        i16(p.v);
        i16(p.h);
    }
    void text(const std::string &t) // the text and its terminator
    {
        bytes(t.data(), Size(t.size()));
        u8(0);
    }
};

// --- Reading bytes: every read checked against what is left ---

struct Reader {
    const UInt8 *block;
    Size length;
    Size at = 0;
    // Stays set once a read fails: later reads then return zero without moving, so a caller can do
    // several reads and test this once.
    bool failed = false;
    // Checks without moving the position. Comparing n with what is left, instead of adding it to
    // the position, keeps a huge n from overflowing the sum.
    bool take(Size n)
    {
        if (failed || n < 0 || n > length - at) {
            failed = true;
            return false;
        }
        return true;
    }
    SInt16 i16()
    {
        if (!take(2))
            return 0;
        SInt16 v = get16_le(block, int(at));
        at += 2;
        return v;
    }
    SInt32 i32()
    {
        if (!take(4))
            return 0;
        SInt32 v = get32_le(block, int(at));
        at += 4;
        return v;
    }
    double real()
    {
        if (!take(8))
            return 0;
        UInt64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= UInt64(block[at + i]) << (8 * i);
        at += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    Point point()
    {
        SInt16 v = i16();
        SInt16 h = i16();
        return Point{v, h};
    }
    bool skip(Size n)
    {
        if (!take(n))
            return false;
        at += n;
        return true;
    }
    // `count` bytes of text followed by its terminator, which is not kept.
    bool text(SInt32 count, std::string *t)
    {
        if (!take(Size(count) + 1))
            return false;
        const char *p = reinterpret_cast<const char *>(block + at);
        // The text ends at an early zero byte, but the position still moves past all counted
        // bytes. With count 5 and the bytes "ab", 0, "cd", 0 the result is "ab" and the position
        // advances by 6.
        t->assign(p, strnlen(p, size_t(count)));
        at += Size(count) + 1;
        return true;
    }
    // A list of `count` entries of `each` bytes, checked before anything is allocated.
    bool fits(SInt32 count, Size each) { return count >= 0 && take(Size(count) * each); }
};

// Unlike index_or_none this refuses -1, so members of an accepted list can be used as vector
// positions directly.
bool list_within(const std::vector<SInt16> &list, SInt32 bound)
{
    return std::all_of(list.begin(), list.end(), [bound](SInt16 i) { return i >= 0 && i < bound; });
}
bool index_or_none(SInt32 index, SInt32 bound) { return index == -1 || (index >= 0 && index < bound); }

// Sizes of the records in a block of the version.
Size object_size_of(UInt16 version) { return version <= 1024 ? kOldObjectSize : kScrapObjectSize; }
// Sizes do not grow steadily with the version: 513 and 768 have the longest records, 468 bytes,
// which is why the reading buffer for entities has that size.
Size entity_size_of(UInt16 version)
{
    switch (version) {
    case 513:
    case 768: return 468;
    case 1024: return 364;
    case 1025: return 378;
    case 1026: return 382;
    default: return kScrapEntitySize;
    }
}

// An older 136-byte object record widened to 146 bytes.
void widen_object(UInt8 *image, UInt16 version)
{
    std::memset(image + 136, 0, 10);
    if (version < 1024) {
        put32_le(image, 108, 0);
        std::memset(image + 129, 0, 146 - 129);
        // For versions before 1024, the value at +18 is kept only when the one at +16 is nonzero.
        if (get16_le(image, 16) == 0)
            put32_le(image, 18, 0);
    }
}

// Stores the double byte by byte from its bit pattern, so the result is little-endian whatever the
// byte order of the machine.
void put_real_le(UInt8 *image, int at, double v)
{
    UInt64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        image[at + i] = UInt8(bits >> (8 * i));
}

// The fields an older entity record lacks, given their values.
void complete_entity(UInt8 *image, UInt16 version)
{
    // The fields written from +364 to +393 leave no gap. A 1024 record ends at 364, so they fill
    // what it lacks; the longer 513 and 768 records have bytes of their own there, which are
    // replaced.
    if (version <= 1024) {
        put32_le(image, 364, 0);
        put16_le(image, 368, -1);
        put_real_le(image, 370, make_nan(kUndefinedNanCode));
        put32_le(image, 378, 0);
        put32_le(image, 382, 0);
        put32_le(image, 386, 0);
        put32_le(image, 390, 0);
        put16_le(image, 338, 0);
        image[1] = kPlainEntity;
    } else if (version == 1025) {
        // A 1025 record is 378 bytes long, so +360 and +338 lie inside what was copied and are
        // overwritten, while everything from +378 on is added.
        put32_le(image, 360, 0);
        put32_le(image, 378, 0);
        put16_le(image, 338, 0);
        image[1] = kPlainEntity;
        std::memset(image + 382, 0, 12);
    } else if (version == 1026) {
        std::memset(image + 382, 0, 12);
    } else {
        put32_le(image, 390, 0);
    }
}

void free_posters(Scrap_Record *record)
{
    for (Scrap_Entity &e : record->entities)
        if (e.poster) {
            svc_dispose_poster(e.poster);
            // Cleared so that a second call does not dispose of the same poster twice.
            e.poster = nullptr;
        }
}

// Object kinds whose +22 names an object record rather than an entity record.
bool refers_to_object(const diagram_struct &o)
{
    return o.alias_flag == 1 || o.kind == 'd' || scrap_connector_kind(o.kind);
}

// The record indices an object record may carry, checked against the record's counts.
bool object_indices_valid(const Scrap_Object &so, SInt32 n, SInt32 m)
{
    // The object's own lists must already be read, since the attachments are checked here too. The
    // bound for entity_index depends on the object: with 10 objects and 4 entities, index 7 is
    // accepted for an alias but refused for an ordinary object.
    const diagram_struct &o = so.record;
    if (!list_within(so.attachments, n))
        return false;
    if (!index_or_none(o.entity_index, refers_to_object(o) ? n : m))
        return false;
    if (scrap_connector_kind(o.kind) && !index_or_none(o.source_index, n))
        return false;
    // In a 'g' object this field holds the byte count of the title, as read_object_data uses it,
    // so it is not an index to be checked.
    if (o.kind != 'g' && !index_or_none(o.container_index, n))
        return false;
    return true;
}

bool entity_indices_valid(const Scrap_Entity &se, SInt32 n, SInt32 m)
{
    // The four lists name entity records, whereas object_index names an object record and is
    // checked against the other count.
    const entity_struct &e = se.record;
    return list_within(se.inputs, m) && list_within(se.dependents, m) && list_within(se.in_links, m) &&
           list_within(se.out_links, m) && index_or_none(e.object_index, n);
}

// Takes the variable data of one object in the order flatten_scrap writes it: attachments, pipe
// points, then alternate points or the data block, then the title. An old picture, if present,
// lies after the pipe points. Each count is checked against the remaining bytes before its vector
// is sized, so a false count cannot cause a large allocation.
bool read_object_data(Reader &r, Scrap_Object &so)
{
    diagram_struct &o = so.record;
    so.words.word[10] = 0; // +142
    const UInt8 kind = o.kind;
    if (o.attach_count < 0 || !r.fits(o.attach_count, 2))
        return false;
    so.attachments.resize(size_t(o.attach_count));
    for (SInt16 &a : so.attachments)
        a = r.i16();
    if (o.pipe_point_count < 0 || o.pipe_point_count > kScrapPointsMost || !r.fits(o.pipe_point_count, 4))
        return false;
    so.pipe_points.resize(size_t(o.pipe_point_count));
    for (Point &p : so.pipe_points)
        p = r.point();
    if (so.words.word[4] != 0) { // +68: an old picture attachment, skipped
        // For an object with such a picture, link_field gives the number of picture bytes to pass
        // over.
        const SInt32 bytes = o.link_field;
        if (bytes < 0 || !r.skip(bytes))
            return false;
        // The words are written out again by flatten_scrap, but no picture bytes are. Left
        // nonzero, this word would make a later read skip bytes belonging to the next item.
        so.words.word[4] = 0;
    }
    // For flow kinds, face is the number of alternate points. Connector kinds have neither these
    // points nor a data block, and the remaining kinds use text_length as the size of the block.
    if (scrap_flow_kind(kind)) {
        if (o.face < 0 || o.face > kScrapPointsMost || !r.fits(o.face, 4))
            return false;
        so.alt_points.resize(size_t(o.face));
        for (Point &p : so.alt_points)
            p = r.point();
    } else if (!scrap_connector_kind(kind) && o.text_length > 0) {
        if (!r.fits(o.text_length, 1))
            return false;
        so.block.assign(r.block + r.at, r.block + r.at + o.text_length);
        r.at += o.text_length;
    }
    // The title has no terminator in the block, unlike the entity texts, so the position moves by
    // exactly container_index bytes.
    if (kind == 'g' && o.container_index > 0) {
        if (o.container_index > kScrapNameMost || !r.fits(o.container_index, 1))
            return false;
        const char *p = reinterpret_cast<const char *>(r.block + r.at);
        so.title.assign(p, strnlen(p, size_t(o.container_index)));
        r.at += o.container_index;
    }
    return !r.failed;
}

bool read_list(Reader &r, SInt16 count, std::vector<SInt16> *list)
{
    if (count < 0 || !r.fits(count, 2))
        return false;
    list->resize(size_t(count));
    for (SInt16 &v : *list)
        v = r.i16();
    return true;
}

// Takes the variable data of one entity. Calls must follow the order of the records, because both
// the block and the stream of posters are consumed as they are read.
bool read_entity_data(Reader &r, Scrap_Entity &se, UInt16 version, Stream stream)
{
    entity_struct &e = se.record;
    if (e.name_length > kScrapNameMost || e.name_length < 0)
        return false;
    // A zero length means that not even a terminator is present, matching the writer, which leaves
    // out an empty name altogether.
    if (e.name_length > 0 && !r.text(e.name_length, &se.name))
        return false;
    // Presence is decided by the word and not by the length: an empty equation whose word is set
    // still takes one byte, its terminator.
    if (se.words[kEntityEquationWord] != 0) {
        if (e.equation_length < 0 || e.equation_length > kScrapEquationMost || !r.text(e.equation_length, &se.equation))
            return false;
    }
    if (!read_list(r, e.input_count, &se.inputs) || !read_list(r, e.dependent_count, &se.dependents) ||
        !read_list(r, e.in_link_count, &se.in_links) || !read_list(r, e.out_link_count, &se.out_links))
        return false;
    // Each point needs two 8-byte reals, so 5 points need 80 bytes. All x values come first and
    // then all y values, not pairs.
    if (e.gf_point_count < 0 || e.gf_point_count > kMaxGfPoints || !r.fits(SInt32(e.gf_point_count) * 2, 8))
        return false;
    se.gf_x.resize(size_t(e.gf_point_count));
    se.gf_y.resize(size_t(e.gf_point_count));
    for (double &x : se.gf_x)
        x = r.real();
    for (double &y : se.gf_y)
        y = r.real();
    if (e.document_length < 0 || e.document_length > kScrapDocumentMost)
        return false;
    if (e.document_length > 0 && !r.text(e.document_length, &se.document))
        return false;
    // Both the kind and the word must agree that set positions follow; the writer and
    // entity_data_size apply the same test. One or two dimensions are accepted, and -1 is the
    // lowest position.
    if (e.array_kind == kArrayedEntity && se.words[kEntityArrayWord] != 0) {
        const SInt16 dims = r.i16();
        if (r.failed || dims < 1 || dims > 2 || !r.fits(dims, 4))
            return false;
        se.set_positions.resize(size_t(dims));
        for (SInt32 &p : se.set_positions) {
            p = r.i32();
            if (p < -1)
                return false;
        }
    }
    // The lengths are taken again from the strings, which may be shorter than the counts read when
    // a text held an early zero byte. This has to come after the reads that use the old counts.
    se.record.name_length = SInt16(se.name.size());
    se.record.equation_length = SInt16(se.equation.size());
    se.record.document_length = SInt16(se.document.size());
    if (se.words[kEntityPosterWord] != 0) {
        if (version > 1025 && stream && !stream_error(stream))
            se.poster = read_poster_object(stream);
        // Without a poster object the word is cleared, so the record does not claim one it lacks.
        // A missing poster does not make the record damaged.
        if (!se.poster)
            se.words[kEntityPosterWord] = 0;
    }
    return !r.failed;
}

// The optional units block: taken only when it is whole and names every entity record.
void read_units_block(Reader &r, Scrap_Record *record)
{
    // Six bytes are the least the block can have: the 4-byte tag and the 2-byte count of entities.
    if (r.length - r.at < 6 || std::memcmp(r.block + r.at, kScrapUnitsTag, 4) != 0)
        return;
    // Works on a copy of the reader and collects the texts aside. If anything is wrong halfway,
    // the function returns with the position and all the entities' units unchanged; otherwise the
    // units are assigned together and the position is carried over at the end.
    Reader u = r;
    u.at += 4;
    if (u.i16() != SInt16(record->entities.size()))
        return;
    std::vector<std::string> texts(record->entities.size());
    for (std::string &t : texts) {
        if (!u.take(1))
            return;
        const Size n = u.block[u.at++];
        if (!u.take(n))
            return;
        t.assign(reinterpret_cast<const char *>(u.block + u.at), size_t(n));
        // Shortens the text at its first zero byte, if it holds one.
        t.resize(strnlen(t.c_str(), t.size()));
        u.at += n;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        record->entities[i].units = std::move(texts[i]);
    r.at = u.at;
}

} // namespace

Scrap_Record::~Scrap_Record() { free_posters(this); }

bool scrap_connector_kind(UInt8 kind) { return in_text("ai", kind); }
// No letter is shared with the connector kinds, so the branches that test both sets give an object
// one form of data.
bool scrap_flow_kind(UInt8 kind) { return in_text("bfkmoruxy", kind); }

// A version added here also needs its record sizes in object_size_of and entity_size_of and its
// absent fields in complete_entity; otherwise it is read with the default sizes.
bool scrap_version_accepted(UInt16 version)
{
    switch (version) {
    case 513:
    case 768:
    case 1024:
    case 1025:
    case 1026:
    case 1536:
    case 1792: return true;
    default: return false;
    }
}

namespace {

// Must count at least the bytes that flatten_scrap writes for the object, under the same tests on
// the kind.
Size object_data_size(const Scrap_Object &so)
{
    const UInt8 kind = so.record.kind;
    Size n = 2 * Size(so.attachments.size()) + 4 * Size(so.pipe_points.size());
    if (scrap_flow_kind(kind))
        n += 4 * Size(so.alt_points.size());
    else if (!scrap_connector_kind(kind))
        n += Size(so.block.size());
    if (kind == 'g' && !so.title.empty())
        n += Size(so.title.size());
    return n;
}

Size entity_data_size(const Scrap_Entity &se)
{
    // Three terminators are counted even when the texts are left out, so this is an upper limit.
    // An entity named "Births" with no document and its equation word zero counts 6 + 3 = 9 bytes
    // for its texts but writes 7.
    Size n = Size(se.name.size()) + Size(se.equation.size()) + Size(se.document.size()) + 3;
    n += 2 * Size(se.inputs.size() + se.dependents.size() + se.in_links.size() + se.out_links.size());
    n += 16 * Size(se.gf_x.size());
    if (se.record.array_kind == kArrayedEntity && se.words[kEntityArrayWord] != 0)
        n += 2 + 4 * Size(se.set_positions.size());
    return n;
}

Size units_block_size(const Scrap_Record &record)
{
    if (record.entities.empty())
        return 0;
    // Tag and count take 6 bytes, then each text takes its length byte and its characters. Two
    // entities with the units "people" and none give 6 + 7 + 1 = 14.
    Size n = 6;
    for (const Scrap_Entity &e : record.entities)
        n += 1 + Size(std::min(e.units.size(), size_t(kUnitsTextMost)));
    return n;
}

// The record indices as the reader takes them: an index its record's kind cannot name becomes
// none and a list keeps only the records it can name, so that what is written always reads back
// (a hidden object settled against the model may have given its kind to an alias).
void settle_indices(Scrap_Record &record)
{
    const SInt32 n = SInt32(record.objects.size()), m = SInt32(record.entities.size());
    // Drops the entries outside the bound and keeps the others in their order.
    auto keep_within = [](std::vector<SInt16> &list, SInt32 bound) {
        list.erase(std::remove_if(list.begin(), list.end(), [bound](SInt16 i) { return i < 0 || i >= bound; }),
                   list.end());
    };
    for (Scrap_Object &so : record.objects) {
        diagram_struct &o = so.record;
        keep_within(so.attachments, n);
        if (!index_or_none(o.entity_index, refers_to_object(o) ? n : m))
            o.entity_index = -1;
        if (scrap_connector_kind(o.kind) && !index_or_none(o.source_index, n))
            o.source_index = -1;
        if (o.kind != 'g' && !index_or_none(o.container_index, n))
            o.container_index = -1;
    }
    for (Scrap_Entity &se : record.entities) {
        for (std::vector<SInt16> *list : {&se.inputs, &se.dependents, &se.in_links, &se.out_links})
            keep_within(*list, m);
        if (!index_or_none(se.record.object_index, n))
            se.record.object_index = -1;
    }
}

// The counts of the records as their vectors hold them.
void settle_counts(Scrap_Record &record)
{
    // Some count fields have a different meaning by kind, so they are set only where the reader
    // uses them as counts: face for flow kinds, text_length for kinds that are neither flow nor
    // connector, container_index for 'g'.
    for (Scrap_Object &so : record.objects) {
        diagram_struct &o = so.record;
        o.attach_count = SInt16(so.attachments.size());
        o.pipe_point_count = SInt16(so.pipe_points.size());
        if (scrap_flow_kind(o.kind))
            o.face = SInt16(so.alt_points.size());
        else if (!scrap_connector_kind(o.kind))
            o.text_length = SInt16(so.block.size());
        if (o.kind == 'g') {
            // With an empty title a positive value would be read back as a title length and take
            // bytes of the next item, so it becomes zero; zero and negative values are left alone.
            if (!so.title.empty())
                o.container_index = SInt16(so.title.size());
            else if (o.container_index > 0)
                o.container_index = 0;
        }
    }
    for (Scrap_Entity &se : record.entities) {
        entity_struct &e = se.record;
        e.name_length = SInt16(se.name.size());
        e.equation_length = SInt16(se.equation.size());
        e.input_count = SInt16(se.inputs.size());
        e.dependent_count = SInt16(se.dependents.size());
        e.in_link_count = SInt16(se.in_links.size());
        e.out_link_count = SInt16(se.out_links.size());
        // The smaller of the two sizes keeps both writing loops within their vectors.
        e.gf_point_count = SInt16(std::min(se.gf_x.size(), se.gf_y.size()));
        e.document_length = SInt16(se.document.size());
    }
    record.header.object_count = SInt16(record.objects.size());
    record.header.entity_count = SInt16(record.entities.size());
}

} // namespace

// Gives a size that is large enough, not always exact, because entity_data_size may count
// terminators that are not written.
Size scrap_block_size(const Scrap_Record &record)
{
    Size n = kScrapHeaderSize + kScrapObjectSize * Size(record.objects.size()) +
             kScrapEntitySize * Size(record.entities.size());
    for (const Scrap_Object &so : record.objects)
        n += object_data_size(so);
    for (const Scrap_Entity &se : record.entities)
        n += entity_data_size(se);
    return n + units_block_size(record);
}

Handle flatten_scrap(Scrap_Record &record)
{
    // Indices go first because this step can shorten lists, whose sizes the next step stores as
    // counts. Both change the caller's record.
    settle_indices(record);
    settle_counts(record);
    const Size size = scrap_block_size(record);
    // Cleared memory makes the spare bytes left by the size estimate zero. They lie after the last
    // item written, so the reader does not meet them between items.
    Handle flat = NewHandleClear(size);
    if (!flat)
        return nullptr;
    // The writer keeps a plain pointer into the block, which would go stale if the handle moved
    // during the writing.
    HLock(flat);
    Writer w{reinterpret_cast<UInt8 *>(*flat)};
    Scrap_Header &h = record.header;
    h.version = kScrapRecordVersion; // the records are written in the current form
    w.i16(h.version);
    w.u8(h.sector_flag);
    w.u8(h.pad);
    w.i16(h.entity_count);
    w.i32(SInt32(h.entity_word));
    w.i16(h.object_count);
    w.i32(SInt32(h.object_word));
    w.i16(h.bounds.top);
    w.i16(h.bounds.left);
    w.i16(h.bounds.bottom);
    w.i16(h.bounds.right);
    w.i16(h.document_version);
    w.i16(h.display_bits);
    w.u8(h.tail[0]);
    w.u8(h.tail[1]);
    // The fixed records of both types come before any variable data, so the reader knows every
    // count and kind before it has to interpret the data that depend on them.
    for (const Scrap_Object &so : record.objects) {
        write_raw_object(so.record, w.out + w.at, &so.words);
        w.at += kScrapObjectSize;
    }
    for (const Scrap_Entity &se : record.entities) {
        encode_entity_image(&se.record, w.out + w.at, Image_Byte_Order::little_endian, se.words);
        w.at += kScrapEntitySize;
    }
    for (const Scrap_Object &so : record.objects) {
        for (SInt16 a : so.attachments)
            w.i16(a);
        for (Point p : so.pipe_points)
            w.point(p);
        if (scrap_flow_kind(so.record.kind))
            for (Point p : so.alt_points)
                w.point(p);
        else if (!scrap_connector_kind(so.record.kind))
            w.bytes(so.block.data(), Size(so.block.size()));
        if (so.record.kind == 'g' && !so.title.empty())
            w.bytes(so.title.data(), Size(so.title.size()));
    }
    for (const Scrap_Entity &se : record.entities) {
        if (!se.name.empty())
            w.text(se.name);
        if (se.words[kEntityEquationWord] != 0)
            w.text(se.equation);
        for (const std::vector<SInt16> *list : {&se.inputs, &se.dependents, &se.in_links, &se.out_links})
            for (SInt16 v : *list)
                w.i16(v);
        const size_t points = size_t(se.record.gf_point_count);
        for (size_t i = 0; i < points; ++i)
            w.real(se.gf_x[i]);
        for (size_t i = 0; i < points; ++i)
            w.real(se.gf_y[i]);
        if (!se.document.empty())
            w.text(se.document);
        if (se.record.array_kind == kArrayedEntity && se.words[kEntityArrayWord] != 0) {
            w.i16(SInt16(se.set_positions.size()));
            for (SInt32 p : se.set_positions)
                w.i32(p);
        }
    }
    if (!record.entities.empty()) {
        w.bytes(kScrapUnitsTag, 4);
        w.i16(SInt16(record.entities.size()));
        for (const Scrap_Entity &se : record.entities) {
            // Longer units are cut to 255 bytes here, by the same limit that units_block_size
            // applies.
            const size_t n = std::min(se.units.size(), size_t(kUnitsTextMost));
            w.u8(UInt8(n));
            w.bytes(se.units.data(), Size(n));
        }
    }
    HUnlock(flat);
    // The caller receives the unlocked handle and has to dispose of it.
    return flat;
}

// Starts from an empty record and leaves it empty again when data are damaged or memory runs out,
// so a caller does not see half a selection. Hidden objects are not settled here; read_scrap does
// that.
Scrap_Read read_scrap_block(const UInt8 *block, Size length, Stream stream, Scrap_Record *record)
{
    *record = Scrap_Record{};
    if (!block || length < kScrapHeaderSize)
        return Scrap_Read::too_short;
    Reader r{block, length};
    Scrap_Header &h = record->header;
    h.version = UInt16(r.i16());
    if (!scrap_version_accepted(h.version))
        return Scrap_Read::bad_version;
    h.sector_flag = block[2];
    h.pad = block[3];
    // The two bytes before this were taken directly from the block, so the position is moved past
    // them by hand.
    r.at = 4;
    h.entity_count = r.i16();
    h.entity_word = UInt32(r.i32());
    h.object_count = r.i16();
    h.object_word = UInt32(r.i32());
    h.bounds.top = r.i16();
    h.bounds.left = r.i16();
    h.bounds.bottom = r.i16();
    h.bounds.right = r.i16();
    h.document_version = r.i16();
    h.display_bits = UInt16(r.i16());
    h.tail[0] = block[28];
    h.tail[1] = block[29];
    r.at = kScrapHeaderSize;
    const SInt32 n = h.object_count, m = h.entity_count;
    const Size object_size = object_size_of(h.version), entity_size = entity_size_of(h.version);
    // One check covers the whole table of fixed records, which lets the two loops below copy
    // without checking. The counts are 16-bit, so the largest sum, 32767 * (146 + 468) = 20118938,
    // stays well within 32 bits.
    if (n < 0 || m < 0 || !r.take(Size(n) * object_size + Size(m) * entity_size))
        return Scrap_Read::damaged;
    try {
        record->objects.resize(size_t(n));
        record->entities.resize(size_t(m));
        for (Scrap_Object &so : record->objects) {
            // The buffer starts zeroed and has the current size, so an older, shorter record fills
            // its front before widen_object supplies the rest.
            UInt8 image[kScrapObjectSize] = {};
            std::memcpy(image, block + r.at, size_t(object_size));
            if (object_size < kScrapObjectSize)
                widen_object(image, h.version);
            read_raw_object(image, kScrapObjectSize, 0, &so.record, &so.words);
            r.at += object_size;
        }
        for (Scrap_Entity &se : record->entities) {
            UInt8 image[468] = {};
            std::memcpy(image, block + r.at, size_t(entity_size));
            complete_entity(image, h.version);
            decode_entity_image(image, &se.record, Image_Byte_Order::little_endian, se.words);
            r.at += entity_size;
        }
        // Runs after all fixed records are decoded, because the counts and kinds they hold decide
        // how many bytes each object takes here.
        for (Scrap_Object &so : record->objects)
            if (!read_object_data(r, so) || !object_indices_valid(so, n, m)) {
                *record = Scrap_Record{};
                return Scrap_Read::damaged;
            }
        for (Scrap_Entity &se : record->entities)
            if (!read_entity_data(r, se, h.version, stream) || !entity_indices_valid(se, n, m)) {
                *record = Scrap_Record{};
                return Scrap_Read::damaged;
            }
        // The result is not tested: a block without usable units still reads successfully, with
        // the units left empty.
        read_units_block(r, record);
    } catch (const std::bad_alloc &) {
        *record = Scrap_Record{};
        return Scrap_Read::no_memory;
    }
    return Scrap_Read::read;
}

void report_scrap_refusal(Scrap_Read result)
{
    // Other refusals, such as an unknown version or lack of memory, show no message here.
    if (result != Scrap_Read::damaged)
        return;
    char text[256] = {};
    get_string_list_text(kFileMessages, kDamagedItem, text, sizeof text);
    show_message_alert(kNoteAlert, text);
}

namespace {

// The aliases of the record that show hidden record `hidden`.
std::vector<SInt16> aliases_of(const Scrap_Record &record, SInt16 hidden)
{
    // The attachments can be used as positions without a check because reading has already refused
    // any outside the object records. Aliases that are themselves hidden are left out.
    std::vector<SInt16> aliases;
    for (SInt16 a : record.objects[size_t(hidden)].attachments) {
        const diagram_struct &o = record.objects[size_t(a)].record;
        if (o.alias_flag == 1 && o.entity_index == hidden && o.story_shown != 0)
            aliases.push_back(a);
    }
    return aliases;
}

// A hidden aliased object: its aliases show the model's variable of that name, or the first of
// them becomes the real object of the variable it carries.
void resolve_hidden_object(Scrap_Record &record, SInt16 hidden)
{
    Scrap_Object &h = record.objects[size_t(hidden)];
    const SInt16 er = h.record.entity_index;
    if (er < 0 || size_t(er) >= record.entities.size())
        return;
    Scrap_Entity &se = record.entities[size_t(er)];
    const std::vector<SInt16> aliases = aliases_of(record, hidden);
    if (aliases.empty())
        return;
    const short existing = se.name.empty() ? -1 : find_entity_by_name(se.name.c_str());
    // The model already has a variable of this name, so the aliases are pointed at it through
    // partner and nothing is promoted. An unnamed entity skips the search and goes on to the
    // promotion below.
    if (existing >= 0) {
        for (SInt16 a : aliases)
            record.objects[size_t(a)].record.partner = existing;
        return;
    }
    const SInt16 first = aliases.front();
    Scrap_Object &real = record.objects[size_t(first)];
    if (h.record.kind == 'h') {
        h.record.kind = 'c';
        se.record.kind = 'c';
        se.gf_x.clear();
        se.gf_y.clear();
        se.record.gf_point_count = 0;
        se.words[kEntityGfXWord] = se.words[kEntityGfYWord] = 0;
    }
    // A flow entity turns into kind 'c' when its alias takes over, and the alias loses its points
    // along with it. The entity's kind is tested, after the 'h' case above may already have
    // changed it.
    if (scrap_flow_kind(se.record.kind)) {
        se.record.kind = 'c';
        h.record.kind = 'c';
        real.pipe_points.clear();
        real.alt_points.clear();
        real.record.owner_sector = 0;
        real.words.word[1] = 0;
    }
    // Copied after both kind changes above, so a hidden 'h' or flow reaches the alias as 'c'.
    real.record.kind = h.record.kind;
    // The flag and the index change together: with the flag set, entity_index would be taken as an
    // object record and not as the entity record it now names.
    real.record.alias_flag = 0;
    real.record.entity_index = er;
    se.record.object_index = first;
    // With aliases 7, 9 and 12, object 7 becomes the real one; 9 and 12 then name 7 as their
    // object and are added to its attachments.
    for (SInt16 a : aliases)
        if (a != first) {
            record.objects[size_t(a)].record.entity_index = first;
            real.attachments.push_back(a);
        }
    se.in_links.clear();
    se.out_links.clear();
    se.words[kEntityInLinksWord] = se.words[kEntityOutLinksWord] = 0;
    // The hidden record is emptied but stays in its place, since removing it would shift the
    // indices held by all later records.
    h.attachments.clear();
    h.pipe_points.clear();
    h.alt_points.clear();
    h.block.clear();
    h.title.clear();
}

} // namespace

Scrap_Read read_scrap(const UInt8 *block, Size length, Stream stream, Scrap_Record *record)
{
    const Scrap_Read result = read_scrap_block(block, length, stream, record);
    if (result != Scrap_Read::read)
        return result;
    // Needs a fully read and checked record, since resolve_hidden_object follows indices between
    // records, and also the receiving model, whose variables are searched by name.
    for (size_t i = 0; i < record->objects.size(); ++i)
        if (record->objects[i].record.story_shown == 0)
            resolve_hidden_object(*record, SInt16(i));
    return result;
}

UInt16 scrap_display_bits()
{
    // Display modes other than 1 and 2 give no bits at all.
    switch (pref_display_mode(current_parts().play)) {
    case 1: return kScrapDisplayMode1;
    case 2: return kScrapDisplayMode2;
    default: return 0;
    }
}
