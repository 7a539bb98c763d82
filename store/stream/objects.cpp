// Typed objects on the object stream: declarations, tags, ids, references, skipping and the
// measured headers that a file pass takes over from its counting pass.
#include "store/stream/objects.h"

#include "store/stream/stream_internal.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// --- Tag layouts ---

// What each tag byte carries: widths in bytes of the type id, the reference id or address, the
// size, the leading bytes and the nested count (0 when absent). Absent values of a new object are
// the type's usual ones, unless the tag says "leading bytes = size" or "nested count 0".
struct Tag_Layout {
    SInt8 what;      // kTag..., -1 for a byte that is no known tag
    UInt8 type_width, id_width, size_width, lead_width, nest_width;
    bool lead_is_size, nest_zero;
};

constexpr Tag_Layout kNoTag{-1, 0, 0, 0, 0, 0, false, false};

struct Tag_Table {
    Tag_Layout layout[256];
    constexpr Tag_Table() : layout{}
    {
        // Each byte first becomes kNoTag, whose kind is -1, so a byte not set below counts as an
        // unknown tag and read_header passes over it.
        for (auto &l : layout)
            l = kNoTag;
        // emit_tag and read_header walk these widths in one fixed order: type, id, size, lead,
        // nest. In 0xD9 type, size, lead and nest take one byte each, five bytes with the tag
        // itself.
        layout[0xC0] = {kTagNull, 1, 0, 0, 0, 0, false, false};
        layout[0xC8] = {kTagNull, 2, 0, 0, 0, 0, false, false};
        layout[0xC9] = {kTagEmpty, 2, 0, 0, 0, 0, false, false};
        layout[0xCA] = {kTagReference, 1, 1, 0, 0, 0, false, false};
        layout[0xD0] = {kTagReference, 1, 2, 0, 0, 0, false, false};
        layout[0xD8] = {kTagReference, 1, 3, 0, 0, 0, false, false};
        layout[0xE3] = {kTagReference, 2, 4, 0, 0, 0, false, false};
        layout[0xE6] = {kTagAddress, 2, 4, 0, 0, 0, false, false};
        layout[0xC1] = {kTagNew, 1, 0, 0, 0, 0, false, false};
        layout[0xC2] = {kTagNew, 1, 0, 0, 0, 0, false, true};
        layout[0xCB] = {kTagNew, 1, 0, 0, 0, 1, false, false};
        layout[0xD1] = {kTagNew, 1, 0, 0, 0, 2, false, false};
        layout[0xE4] = {kTagNew, 2, 0, 0, 0, 4, false, false};
        layout[0xD2] = {kTagNew, 1, 0, 1, 0, 1, false, false};
        layout[0xCC] = {kTagNew, 1, 0, 1, 0, 0, true, true};
        layout[0xD3] = {kTagNew, 1, 0, 1, 1, 0, false, true};
        layout[0xD9] = {kTagNew, 1, 0, 1, 1, 1, false, false};
        layout[0xD4] = {kTagNew, 1, 0, 2, 0, 0, true, true};
        layout[0xDE] = {kTagNew, 1, 0, 2, 2, 0, false, true};
        layout[0xE5] = {kTagNew, 1, 0, 2, 2, 1, false, false};
        layout[0xE8] = {kTagNew, 1, 0, 2, 2, 2, false, false};
        layout[0xF4] = {kTagNew, 2, 0, 3, 3, 4, false, false};
    }
};

constexpr Tag_Table kTags;

// Total length of any tag byte of 0xC0 or more, so that unknown tags can be passed over.
int tag_length(UInt8 tag)
{
    // Lengths include the tag byte. For a tag with a layout the length must be one more than the
    // sum of its widths, as with 0xF4: 1 + 2 + 3 + 3 + 4 = 13. stream_counted_headers measures
    // with this list what emit_tag writes by the other table.
    if (tag == 0xFF) return 1;
    if (tag <= 0xC7) return 2;
    if (tag <= 0xCF) return 3;
    if (tag <= 0xD7) return 4;
    if (tag <= 0xDD) return 5;
    if (tag <= 0xE2) return 6;
    if (tag <= 0xE7) return 7;
    if (tag <= 0xEB) return 8;
    if (tag <= 0xEF) return 9;
    if (tag <= 0xF3) return 11;
    if (tag <= 0xF7) return 13;
    if (tag <= 0xFA) return 15;
    if (tag <= 0xFC) return 17;
    if (tag == 0xFD) return 19;
    return 21;
}

// The widest size and lead fields of a header have three bytes, which makes 16,777,215 the largest
// value.
constexpr long kMax24 = 0xFFFFFF;
constexpr long kMaxNest = 0xFFFFFFFFL;
// Type ids are 16 bits wide and start at 1, as 0 stands for no type.
constexpr size_t kMaxTypes = 65535;
// Objects nest no deeper than this on reading, so that a damaged stream cannot exhaust the stack.
constexpr int kMaxReadDepth = 1000;

bool blocked(Stream s) { return !s || s->error != 0; }

void put_be(UInt8 *out, UInt64 value, int width)
{
    // Filling from the last byte backwards puts the most significant byte first: 0x1234 in width 3
    // gives 00 12 34. Bits above the width are lost, so the tag must be chosen wide enough
    // beforehand. Width 0 writes nothing.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = UInt8(value & 0xFF);
        value >>= 8;
    }
}

// --- Header forms (writer) ---

UInt8 general_tag(long size, long lead, long nest, bool measured, bool prototype, UInt16 type)
{
    // An object not measured yet needs 0xF4, because its last seven bytes are the lead and the
    // nested count, which write_new patches once the body is written.
    if (!measured || nest > 65535 || size > 65535 || lead > 65535 || type > 255)
        return 0xF4;
    if (nest > 255)
        return 0xE8;
    // Size 40 with lead 40 and no nested tags gives 0xCC; lead 30 gives 0xD3; three nested tags
    // give 0xD9. A prototype needs the forms that spell out all three values, since the reader
    // learns the type's usual values from a full header.
    if (size <= 255 && lead <= 255) {
        if (nest != 0 || prototype)
            return 0xD9;
        return size == lead ? 0xCC : 0xD3;
    }
    if (nest != 0 || prototype)
        return 0xE5;
    return size == lead ? 0xD4 : 0xDE;
}

// The header form of a new object. Both the file pass (to write it) and the counting pass (to
// measure what the file pass will write) call this with the same values.
UInt8 choose_new_tag(const Write_Type &t, UInt16 type, long id, long size, long lead, long nest, bool measured)
{
    bool prototype = t.prototype == id;
    // The shorter forms leave the lead out and the reader puts in the type's usual one, so they
    // fit only when the lead is the usual one and the prototype is already behind.
    if (!measured || t.usual_lead < 0 || lead != t.usual_lead || prototype)
        return general_tag(size, lead, nest, measured, prototype, type);
    // With usual size 20 and nested count 0, an object just like the prototype takes 0xC1, two
    // bytes. The same size with 3 nested tags takes 0xCB, and with 300 it takes 0xD1.
    if (size == t.usual_size) {
        if (nest == t.usual_nest)
            return type > 255 ? 0xE4 : 0xC1;
        if (type > 255 || nest > 65535)
            return 0xE4;
        if (nest == 0)
            return 0xC2;
        return nest < 256 ? 0xCB : 0xD1;
    }
    // 0xD2 carries size and nested count in one byte each and leaves out only the lead.
    if (type <= 255 && size <= 255 && nest <= 255)
        return 0xD2;
    return general_tag(size, lead, nest, measured, false, type);
}

UInt8 reference_tag(long id, UInt16 type)
{
    // Id 255 fits 0xCA, 256 needs 0xD0 and 65536 needs 0xD8. A type id above 255 takes 0xE3
    // whatever the object id, as it is the only reference form with two type bytes.
    if (type > 255 || id >= 16777216)
        return 0xE3;
    if (id < 256)
        return 0xCA;
    return id < 65536 ? 0xD0 : 0xD8;
}

UInt8 null_tag(UInt16 type) { return type > 255 ? 0xC8 : 0xC0; }

void emit_tag(Stream s, UInt8 tag, UInt16 type, long id, long size, long lead, long nest)
{
    const Tag_Layout &l = kTags.layout[tag];
    // The longest layout, 0xF4, fills 13 bytes. A field of width 0 adds nothing, so callers may
    // pass values that the tag does not carry.
    UInt8 bytes[16];
    int n = 0;
    bytes[n++] = tag;
    put_be(bytes + n, type, l.type_width);
    n += l.type_width;
    put_be(bytes + n, UInt64(id), l.id_width);
    n += l.id_width;
    put_be(bytes + n, UInt64(size), l.size_width);
    n += l.size_width;
    put_be(bytes + n, UInt64(lead), l.lead_width);
    n += l.lead_width;
    put_be(bytes + n, UInt64(nest), l.nest_width);
    n += l.nest_width;
    stream_write_bytes(s, bytes, n);
}

// --- Write-side tables ---

UInt16 type_for_write(Stream s, const char *name, SInt32 version)
{
    // The first letter is what tells a declaration from a tag on reading: a zero byte repeats a
    // known type, bytes from 0xC0 on are tags, and what remains must be a letter.
    if (!name || !std::isalpha(UInt8(name[0]))) {
        s->error = kStreamParamError;
        return 0;
    }
    // Records write the same type many times in a row: the last one is remembered by its text.
    if (s->last_type && s->last_type <= s->types.size() && s->last_name == name)
        return s->last_type;
    // Looking one character past the limit is enough to see that a name is too long, without
    // running on through text that has no end.
    size_t len = strnlen(name, kTypeNameMax + 1);
    if (len > size_t(kTypeNameMax)) {
        s->error = kStreamParamError;
        return 0;
    }
    UInt16 id = 0;
    try {
        std::string key(name, len);
        auto it = s->type_ids.find(key);
        if (it != s->type_ids.end()) {
            id = it->second;
        } else {
            if (s->types.size() >= kMaxTypes) {
                s->error = kStreamNoMapMemory;
                return 0;
            }
            // The version given at a type's first use is the one declared; a later call with the
            // same name finds the type and its version is not looked at.
            Write_Type t;
            t.name = key;
            t.version = version;
            s->types.push_back(std::move(t));
            // The id is the index plus one, which is why the table is indexed with type - 1
            // elsewhere.
            id = UInt16(s->types.size());
            s->type_ids.emplace(std::move(key), id);
        }
    } catch (const std::bad_alloc &) {
        s->error = kStreamNoMapMemory;
        return 0;
    }
    s->last_name.assign(name, len);
    s->last_type = id;
    return id;
}

void declare(Stream s, UInt16 type)
{
    // A type is declared once, just before the first tag that needs it. Type "Abc" takes 4 bytes
    // of name with its zero byte, 2 of id and 2 of version.
    Write_Type &t = s->types[type - 1];
    if (t.declared)
        return;
    stream_write_bytes(s, t.name.c_str(), Size(t.name.size() + 1));
    stream_write_u16(s, type);
    stream_write_u16(s, UInt32(t.version));
    t.declared = true;
}

long find_object(Stream s, const void *address, UInt16 type)
{
    long id = s->object_ids.find(address);
    // The address alone is not enough: an entry of another type gives -1, and the object counts as
    // not yet known.
    if (id < 0 || size_t(id) >= s->objects.size() || s->objects[size_t(id)].type != type)
        return -1;
    return id;
}

// Process-wide tokens for objects written by address: a stream read back by this same program
// turns a token into the address again, and no address is ever taken from the data itself.
std::vector<const void *> g_address_tokens;
std::unordered_map<const void *, UInt32> g_token_of;

UInt32 address_token(const void *address)
{
    // The same address gets the same token each time. Tokens are the index plus one, so 0 names
    // nothing.
    auto it = g_token_of.find(address);
    if (it != g_token_of.end())
        return it->second;
    g_address_tokens.push_back(address);
    UInt32 token = UInt32(g_address_tokens.size());
    g_token_of.emplace(address, token);
    return token;
}

void write_simple_tag(Stream s, UInt8 tag, UInt16 type, long value)
{
    // Null and reference tags count as well, because an object's nested count covers each tag in
    // its body and skip_tags counts in the same way.
    s->tag_count++;
    declare(s, type);
    emit_tag(s, tag, type, value, 0, 0, 0);
}

void settle_lead(Stream s)
{
    // The first nested object ends the leading bytes: 12 plain bytes, a nested object and 5 more
    // bytes give a lead of 12. This must happen before the nested declaration or tag is written,
    // or their bytes would be counted in.
    Write_Frame *f = s->writing;
    if (f && !f->lead_settled) {
        f->lead = s->position - f->body_start;
        f->lead_settled = true;
    }
}

// size is what the header records; block is what the procedure sees as the body's size.
Written_Object_Watch g_written_object_watch = nullptr;

// Writes one new object in either pass. If the counting pass measured it, the header is final at
// once and the body is checked against it afterwards. If not, the figures are found while the body
// is written, then kept in the table and, outside a counting pass, patched into the header.
void write_new(Stream s, Stream_Write_Proc write, UInt16 type, void *object, SInt32 storage, long id,
               Size size, Size block)
{
    Write_Object &entry = s->objects[size_t(id)];
    Write_Type &t = s->types[type - 1];
    // The first object of a type to begin becomes the prototype, even when an inner object of the
    // same type ends before it.
    if (t.prototype < 0)
        t.prototype = id;
    bool measured = entry.measured;
    if (measured && long(entry.size) != size) {
        dump_stream_state(s, kStreamMismatch, 7, type, object, entry.size, size);
        return;
    }
    if (size > kMax24) {
        s->error = kStreamParamError;
        return;
    }
    declare(s, type);
    long header_end = -1;
    // A counting pass writes no header for a new object, since its length depends on lead and
    // nested count, known only after the body. stream_counted_headers adds the lengths up later.
    if (s->kind != kCountingStream) {
        UInt8 tag = choose_new_tag(t, type, id, size, entry.lead, long(entry.nest), measured);
        emit_tag(s, tag, type, 0, size, measured ? entry.lead : 0, measured ? long(entry.nest) : 0);
        if (!measured)
            header_end = s->position;
    }
    // A new object changes the sum of the headers, so the cached total is dropped.
    s->headers_measured = -1;
    // The frame lives on the stack and points to the outer one, so that settle_lead and
    // stream_body_size see the innermost object being written.
    Write_Frame frame{id, s->position, header_end, s->tag_count, false, 0, block, s->writing};
    s->tag_count++;
    // Set before the procedure runs: a link back to this object from within its own body then
    // becomes a reference instead of an endless recursion.
    entry.written = true;
    entry.size = SInt32(size);
    void *body = storage == kStoreHandle ? static_cast<void *>(*static_cast<Handle>(object)) : object;
    s->writing = &frame;
    if (write && !s->error)
        write(s, body);
    s->writing = frame.outer;
    if (g_written_object_watch && s->kind != kCountingStream)
        g_written_object_watch(t.name.c_str(), frame.body_start, s->position);
    if (!frame.lead_settled) {
        frame.lead = s->position - frame.body_start;
        frame.lead_settled = true;
    }
    // The count includes the object's own tag, hence the - 1: a count of 10 before the object and
    // 14 after its body means 3 nested tags.
    long nest = s->tag_count - frame.tag_index - 1;
    if (s->error)
        return;
    Write_Object &done = s->objects[size_t(id)]; // the vector may have grown meanwhile
    // The header already holds the measured figures, so a body that differs from them cannot be
    // put right any more and is reported as a mismatch.
    if (measured) {
        if (done.lead != frame.lead)
            dump_stream_state(s, kStreamMismatch, 1, type, object, done.lead, frame.lead);
        else if (long(done.nest) != nest)
            dump_stream_state(s, kStreamMismatch, 2, type, object, done.nest, nest);
        return;
    }
    if (frame.lead > kMax24 || nest > kMaxNest) {
        s->error = kStreamWriteFailed;
        return;
    }
    done.lead = SInt32(frame.lead);
    done.nest = UInt32(nest);
    done.measured = true;
    Write_Type &tt = s->types[type - 1];
    // Only the prototype sets the usual values: an inner object of the same type settles first,
    // and a reader that skips the outer object must count the outer object's tags.
    if (tt.prototype == id && tt.usual_lead < 0) {
        tt.usual_size = size;
        tt.usual_lead = frame.lead;
        tt.usual_nest = nest;
    }
    // Only 0xF4 is written for an unmeasured object, so the seven bytes before header_end are
    // three of lead and four of nested count. Lead 12 and 3 nested tags give 00 00 0C 00 00 00 03.
    if (header_end >= 0) {
        UInt8 patch[7];
        put_be(patch, UInt64(frame.lead), 3);
        put_be(patch + 3, UInt64(nest), 4);
        stream_patch_bytes(s, header_end - 7, patch, 7);
    }
}

} // namespace

long stream_counted_headers(Stream s)
{
    if (!s)
        return 0;
    // The total is kept until a new object or a forward mark sets it back to -1.
    if (s->headers_measured >= 0)
        return s->headers_measured;
    long total = 0;
    for (size_t i = 0; i < s->objects.size(); ++i) {
        const Write_Object &o = s->objects[i];
        if (!o.written || o.type == 0 || o.type > s->types.size())
            continue;
        const Write_Type &t = s->types[o.type - 1];
        // The tag must come from the same function and values as in the file pass, or the measured
        // length and the written one would part.
        UInt8 tag = choose_new_tag(t, o.type, long(i), o.size, o.lead, long(o.nest), o.measured);
        total += tag_length(tag);
    }
    // Forward back-links counted as null tags become references in the file pass.
    for (const Forward_Mark &m : s->forwards) {
        // For a type id up to 255 the null tag was counted with 2 bytes. If the object later got
        // id 300, its reference takes 4, so 2 are added. An object that never came adds nothing.
        long id = find_object(s, m.address, m.type);
        if (id >= 0)
            total += tag_length(reference_tag(id, m.type)) - tag_length(null_tag(m.type));
    }
    s->headers_measured = total;
    return total;
}

// --- Descriptors ---

Type_Descriptor *make_type_descriptor(const char *name, Stream_Write_Proc write, Stream_Read_Proc read,
                                      SInt32 version, Type_Descriptor *element)
{
    auto *d = new (std::nothrow) Type_Descriptor{};
    // The element belongs to this function from the call on and is freed on failure too, so calls
    // can be nested without cleaning up between them.
    if (!d || !name) {
        delete d;
        free_type_descriptor(element);
        return nullptr;
    }
    std::snprintf(d->name, sizeof d->name, "%s", name);
    d->write = write;
    d->read = read;
    d->version = version;
    d->element = element;
    return d;
}

void free_type_descriptor(Type_Descriptor *descriptor)
{
    // The whole element chain is freed, so an element may belong to one descriptor only. Null is
    // accepted and does nothing.
    while (descriptor) {
        Type_Descriptor *next = descriptor->element;
        delete descriptor;
        descriptor = next;
    }
}

// --- Writing ---

void stream_write_object(Stream stream, Stream_Write_Proc write, const char *type_name, void *object,
                         SInt32 storage, bool forward, SInt32 version)
{
    Stream s = stream;
    if (blocked(s))
        return;
    // Taken and cleared at once: the stored size is meant for this object alone, and neither a
    // nested object nor the next call may inherit it.
    Size inline_size = s->inline_size;
    s->inline_size = 0;
    if (storage < kStoreHandle || storage > kStoreInline) {
        s->error = kStreamParamError;
        return;
    }
    settle_lead(s);
    UInt16 type = type_for_write(s, type_name, version);
    if (!type)
        return;
    if (!object) {
        write_simple_tag(s, null_tag(type), type, 0);
        return;
    }
    // A handle without a block has a tag of its own, 0xC9. It takes no object id, and the reader
    // makes an empty handle from it rather than null.
    if (storage == kStoreHandle && !*static_cast<Handle>(object)) {
        write_simple_tag(s, 0xC9, type, 0);
        return;
    }
    try {
        if (storage == kStoreInline) {
            if (find_object(s, object, type) >= 0) {
                s->error = kStreamParamError; // an inline object cannot be referenced
                return;
            }
            // Inline objects are listed without an address, so in the file pass they are matched
            // by order: the next entry of the counted table must be an unwritten one of this type
            // without an address. In the counting pass the entry is added here.
            long id = s->next_id;
            if (size_t(id) < s->objects.size()) {
                const Write_Object &o = s->objects[size_t(id)];
                if (!s->measured_tables || o.address || o.type != type || o.written) {
                    dump_stream_state(s, kStreamMismatch, 3, type, object, o.type, type);
                    return;
                }
            } else {
                if (s->measured_tables) {
                    dump_stream_state(s, kStreamMismatch, 4, type, object, long(s->objects.size()), id);
                    return;
                }
                Write_Object o;
                o.type = type;
                s->objects.push_back(o);
            }
            s->next_id++;
            write_new(s, write, type, object, storage, id, inline_size, inline_size);
            return;
        }
        long id = find_object(s, object, type);
        if (id >= 0) {
            Write_Object &o = s->objects[size_t(id)];
            if (o.written) {
                // A backward reference must name an object that has already had its turn in id
                // order.
                if (id >= s->next_id) {
                    dump_stream_state(s, kStreamBadForward, 1, type, object, id, s->next_id);
                    return;
                }
                write_simple_tag(s, reference_tag(id, type), type, id);
                return;
            }
            // Counted but not yet written: the link goes out as a reference to an id still to
            // come, and the reader notes the field and fills it in when the object arrives.
            if (forward && s->writing) {
                write_simple_tag(s, reference_tag(id, type), type, id);
                return;
            }
            // A new object's header carries no id, and the reader numbers objects as they arrive,
            // so writing out of the counted order would shift the references.
            if (id != s->next_id) {
                dump_stream_state(s, kStreamMismatch, 5, type, object, id, s->next_id);
                return;
            }
        } else {
            // A counting pass cannot know the id of an object it has not met. It writes a null tag
            // and notes the link, and stream_counted_headers corrects the length once the object
            // has its id.
            if (forward && s->kind == kCountingStream && s->writing) {
                s->forwards.push_back({object, type});
                s->headers_measured = -1;
                write_simple_tag(s, null_tag(type), type, 0);
                return;
            }
            if (forward && stream_forward_by_address(s)) {
                write_simple_tag(s, 0xE6, type, address_token(object));
                return;
            }
            if (s->measured_tables) {
                dump_stream_state(s, kStreamMismatch, 6, type, object, -1, s->next_id);
                return;
            }
            id = s->next_id;
            Write_Object o;
            o.address = object;
            o.type = type;
            s->objects.push_back(o);
            s->object_ids.insert(object, id);
        }
        // The header records the stored size when one is given; the procedure sees the block.
        Size block = storage == kStoreHandle ? GetHandleSize(static_cast<Handle>(object))
                                             : GetPtrSize(static_cast<Ptr>(object));
        Size size = inline_size > 0 ? inline_size : block;
        // The id is taken before the body is written, so nested objects get the ids after it.
        // read_new enters an object before reading its body for the same reason.
        s->next_id++;
        write_new(s, write, type, object, storage, id, size, block);
    } catch (const std::bad_alloc &) {
        s->error = kStreamNoMapMemory;
    }
}

// Takes the descriptor over and frees it after the write. A null one counts as a failed allocation
// and sets the error, so the result of a descriptor maker can be passed in unchecked.
void stream_write_with(Stream stream, Type_Descriptor *descriptor, void *object, SInt32 storage)
{
    if (!descriptor) {
        if (stream && !stream->error)
            stream->error = kStreamNoMapMemory;
        return;
    }
    stream_write_using(stream, descriptor, object, storage, false);
    free_type_descriptor(descriptor);
}

void stream_write_using(Stream stream, const Type_Descriptor *descriptor, void *object, SInt32 storage,
                        bool forward)
{
    if (blocked(stream) || !descriptor)
        return;
    // The procedure finds the type of its own elements through stream->element. The outer value is
    // put back afterwards, so the enclosing object can go on writing its elements.
    const Type_Descriptor *saved = stream->element;
    stream->element = descriptor->element;
    if (storage != kStoreInline && descriptor->stored_size > 0)
        stream->inline_size = descriptor->stored_size;
    stream_write_object(stream, descriptor->write, descriptor->name, object, storage, forward,
                        descriptor->version);
    stream->element = saved;
}

void stream_write_element(Stream stream, void *element, Size size, SInt32 storage)
{
    if (blocked(stream))
        return;
    const Type_Descriptor *d = stream->element;
    if (d) {
        // Stepping down one level while the element is written lets a list of lists describe each
        // level; d is put back for the next element.
        stream->element = d->element;
        stream->inline_size = d->stored_size > 0 ? d->stored_size : storage == kStoreInline ? size : 0;
        stream_write_object(stream, d->write, d->name, element, storage, false, d->version);
        stream->element = d;
        return;
    }
    // Without a descriptor there is no type to write a header with, so only inline bytes of a
    // known size can go out, without any tag.
    if (!element || size <= 0 || storage != kStoreInline) {
        stream->error = kStreamUnknownSize;
        return;
    }
    stream_write_bytes(stream, element, size);
}

void stream_set_stored_size(Stream stream, Size size)
{
    // Holds for the next object only, as stream_write_object clears it on taking it.
    if (stream)
        stream->inline_size = size > 0 ? size : 0;
}

const Type_Descriptor *stream_element_descriptor(Stream stream) { return stream ? stream->element : nullptr; }

// --- Reading ---

namespace {

void move_to_limit(Stream s)
{
    if (s->limit < 0)
        return;
    // The limit is where the current object's leading bytes end. Moving there passes over bytes
    // its procedure did not read, so that the next header is looked for in the right place. It is
    // cleared first, so one limit is applied once.
    long target = s->limit;
    s->limit = -1;
    if (target > s->size) {
        if (!s->error)
            s->error = kStreamAtEnd;
        return;
    }
    if (target != s->position)
        stream_seek_to(s, target);
    s->status = kStatusRepositioned;
}

UInt64 read_be(Stream s, int width)
{
    // Width 0 gives 0, a value the tag does not carry; read_header then puts in the usual one. The
    // buffer allows a width of 8 at most.
    if (width == 0)
        return 0;
    UInt8 b[8] = {};
    stream_read_bytes(s, b, width);
    UInt64 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b[i];
    return v;
}

bool store_read_type(Stream s, UInt16 id, std::string name, SInt32 version)
{
    try {
        // The table is indexed by the id itself, so id 3 needs four slots and slot 0 stays without
        // a type.
        if (s->read_types.size() <= id)
            s->read_types.resize(size_t(id) + 1);
        Read_Type &t = s->read_types[id];
        // A fresh entry drops the usual size, lead and nested count that an earlier declaration of
        // the same id had gathered.
        t = Read_Type{};
        t.name = std::move(name);
        t.version = version;
        t.known = true;
        s->read_named++;
    } catch (const std::bad_alloc &) {
        s->error = kStreamNoMapMemory;
        return false;
    }
    return true;
}

long named_types(const Stream s) { return s->read_named; }

// Reads a type name (the first byte already read); false on a name that cannot be one.
bool read_type_name(Stream s, UInt8 first, std::string *name)
{
    name->assign(1, char(first));
    for (;;) {
        UInt8 c = UInt8(read_be(s, 1));
        if (s->error)
            return false;
        if (c == 0)
            return true;
        // The bound ends a name that has no zero byte instead of letting it run on through the
        // stream.
        if (name->size() >= size_t(kTypeNameMax)) {
            s->error = kStreamBadObjectHeader;
            return false;
        }
        name->push_back(char(c));
    }
}

bool declare_read_type(Stream s, std::string name, long id, SInt32 version)
{
    if (id <= 0 || id > long(kMaxTypes)) {
        s->error = kStreamBadObjectHeader;
        return false;
    }
    // Ids must follow the writer's numbering: after two named types the next must be 3. A lenient
    // stream may leave gaps or name an id again.
    if (id != named_types(s) + 1 && !stream_lenient(s)) {
        s->error = kStreamBadAddress;
        return false;
    }
    return store_read_type(s, UInt16(id), std::move(name), version);
}

bool known_type(Stream s, long id)
{
    // A slot within the table is not enough, as growing it can leave slots that no declaration has
    // filled.
    return id > 0 && size_t(id) < s->read_types.size() && s->read_types[size_t(id)].known;
}

// Older encoding: one declaration (a name, or a lone zero byte) and 20 bytes per object.
bool read_header_v0(Stream s, Object_Header *h)
{
    UInt8 first = UInt8(read_be(s, 1));
    if (s->error)
        return false;
    if (first != 0) {
        std::string name;
        if (!std::isalpha(first)) {
            s->error = kStreamBadObjectHeader;
            return false;
        }
        if (!read_type_name(s, first, &name))
            return false;
        // A declaration has no id here, so the type takes the next number. Its version comes with
        // each object instead.
        if (!store_read_type(s, UInt16(named_types(s) + 1), std::move(name), 0))
            return false;
    }
    *h = Object_Header{};
    h->tag_start = s->position;
    long type = long(read_be(s, 2));
    long version = long(read_be(s, 2));
    read_be(s, 4);
    long size = long(read_be(s, 4));
    long lead = long(read_be(s, 4));
    long body = long(read_be(s, 4));
    if (s->error)
        return false;
    if (!known_type(s, type)) {
        s->error = kStreamBadObjectHeader;
        return false;
    }
    h->type = UInt16(type);
    s->read_tags++;
    // Version 0xFFFF marks an entry without a body, whose four-byte value follows: -1 is null, -2
    // an empty handle, and 5 a reference to object 5.
    if (version == 0xFFFF) {
        long value = long(SInt32(read_be(s, 4)));
        if (s->error)
            return false;
        h->what = value == -1 ? kTagNull : value == -2 ? kTagEmpty : kTagReference;
        h->id = value;
        if (h->what == kTagReference && value < 0) {
            s->error = kStreamBadAddress;
            return false;
        }
        return true;
    }
    // The body length takes in the leading bytes, so a smaller one contradicts itself.
    if (size > kMax24 || lead > kMax24 || body < lead || body > s->size) {
        s->error = kStreamUnknownObject;
        return false;
    }
    h->what = kTagNew;
    h->version = SInt32(version);
    h->size = size;
    h->lead = lead;
    // A body length that is not negative tells read_new and pass_over_new to move by length; the
    // nested count stays 0 and is not used for this.
    h->body = body;
    h->nest = 0;
    return true;
}

// Reads declarations and one tag into h. Unknown tags come back as what = -1.
bool read_header(Stream s, Object_Header *h)
{
    if (s->format_version == 0)
        return read_header_v0(s, h);
    for (;;) {
        // Taken anew in each round, so tag_start names the tag itself and not a declaration before
        // it. Going back there reads the object again without declaring its type twice.
        long start = s->position;
        UInt8 b = UInt8(read_be(s, 1));
        if (s->error)
            return false;
        if (b == 0) {
            // An empty name: the type id and version of a type declared before.
            long id = long(read_be(s, 2));
            read_be(s, 2);
            if (s->error)
                return false;
            if (id == 0) {
                s->error = kStreamBadObjectHeader;
                return false;
            }
            continue;
        }
        if (b < 0xC0) {
            if (!std::isalpha(b)) {
                s->error = kStreamBadObjectHeader;
                return false;
            }
            std::string name;
            if (!read_type_name(s, b, &name))
                return false;
            long id = long(read_be(s, 2));
            long version = long(read_be(s, 2));
            if (s->error || !declare_read_type(s, std::move(name), id, SInt32(version)))
                return false;
            continue;
        }
        *h = Object_Header{};
        h->tag_start = start;
        const Tag_Layout &l = kTags.layout[b];
        // Counted before the tag is looked up, so an unknown tag still counts towards the nested
        // tags of the object around it.
        s->read_tags++;
        if (l.what < 0) {
            stream_seek_to(s, start + tag_length(b)); // a tag of a later writer: passed over
            if (start + tag_length(b) > s->size && !s->error)
                s->error = kStreamAtEnd;
            h->what = -1;
            return !s->error;
        }
        long type = long(read_be(s, l.type_width));
        long id = long(read_be(s, l.id_width));
        long size = long(read_be(s, l.size_width));
        long lead = long(read_be(s, l.lead_width));
        long nest = long(read_be(s, l.nest_width));
        if (s->error)
            return false;
        if (!known_type(s, type)) {
            s->error = kStreamBadObjectHeader;
            return false;
        }
        Read_Type &t = s->read_types[size_t(type)];
        h->what = l.what;
        h->type = UInt16(type);
        h->version = t.version;
        h->id = id;
        if (l.what != kTagNew)
            return true;
        bool full = l.size_width && l.lead_width && l.nest_width;
        // Values the tag leaves out are filled in from the type: 0xC1 takes all three, 0xD2 only
        // the lead, and 0xCC none, since its lead equals its size and its nested count is 0.
        if (!l.size_width)
            size = t.usual_size;
        if (l.lead_is_size)
            lead = size;
        else if (!l.lead_width)
            lead = t.usual_lead;
        if (l.nest_zero)
            nest = 0;
        else if (!l.nest_width)
            nest = t.usual_nest;
        // A usual lead is negative until a full header has been read, so a short form that comes
        // before its prototype is refused here.
        if (size < 0 || lead < 0 || nest < 0) {
            s->error = kStreamBadObjectHeader;
            return false;
        }
        // Mirrors the writer's prototype, which gets a full form. Once 0xD9 has given size 20,
        // lead 20 and 2 nested tags, a later 0xC1 of that type means the same three values.
        if (full && t.usual_lead < 0) {
            t.usual_size = size;
            t.usual_lead = lead;
            t.usual_nest = nest;
        }
        h->size = size;
        h->lead = lead;
        h->nest = nest;
        return true;
    }
}

// A digest of the names along an element descriptor chain: a reference read where the reader
// expects elements of some types must name an object that was read with the same types.
UInt64 shape_of(const Type_Descriptor *d)
{
    if (!d)
        return 0;
    UInt64 h = 1469598103934665603ULL;
    for (; d; d = d->element) {
        for (const char *c = d->name; *c; ++c)
            h = (h ^ UInt8(*c)) * 1099511628211ULL;
        // The byte after each name marks its end, so that the chain "ab", "c" is not fed in as the
        // same bytes as "a", "bc".
        h = (h ^ 0xFF) * 1099511628211ULL;
    }
    // The set low bit keeps the result from being 0, which means that no element types are
    // expected.
    return h | 1;
}

bool push_read_entry(Stream s, void *object, UInt16 type, SInt32 storage, long *id)
{
    try {
        // An object's id is its index in this map, so each new object must be entered in order of
        // arrival, a skipped one too, or later references would name the wrong object.
        s->read_map.push_back({object, type, SInt8(storage), shape_of(s->element), false});
    } catch (const std::bad_alloc &) {
        s->error = kStreamNoMapMemory;
        return false;
    }
    *id = long(s->read_map.size()) - 1;
    return true;
}

// Moves past one new object's own bytes: its leading bytes (or its whole body in the older
// encoding). It still takes its id, with no object, and fields waiting for it stay null.
void pass_over_new(Stream s, const Object_Header &h)
{
    long id;
    if (!push_read_entry(s, nullptr, h.type, kStoreInline, &id))
        return;
    s->fixups.erase(id);
    long length = h.body >= 0 ? h.body : h.lead;
    if (s->position + length > s->size) {
        s->error = kStreamAtEnd;
        return;
    }
    stream_seek_to(s, s->position + length);
}

void skip_tags(Stream s, long count)
{
    // The count is flat: an object's nested count already includes the tags of deeper levels, so 3
    // means three tags in all, and the nested count of a passed object is not added.
    long target = s->read_tags + count;
    while (s->read_tags < target && !s->error) {
        Object_Header h;
        if (!read_header(s, &h))
            return;
        if (h.what == kTagNew)
            pass_over_new(s, h);
    }
}

void skip_object(Stream s, const Object_Header &h)
{
    if (h.what == kTagNew) {
        pass_over_new(s, h);
        skip_tags(s, h.nest);
    }
    s->status = kStatusSkipped;
}

// Address of the body of a read-map entry, and its size.
char *entry_body(const Read_Entry &e, Size *size)
{
    if (!e.object) {
        *size = 0;
        return nullptr;
    }
    if (e.storage == kStoreHandle) {
        // The block may have moved since the field was noted, so its address is taken from the
        // handle each time.
        Handle h = static_cast<Handle>(e.object);
        *size = GetHandleSize(h);
        return *h;
    }
    if (e.storage == kStorePointer) {
        *size = GetPtrSize(static_cast<Ptr>(e.object));
        return static_cast<char *>(e.object);
    }
    *size = 0; // inline entries never hold fields that wait for later objects
    return nullptr;
}

void apply_fixups(Stream s, long id, void *object, UInt16 type, SInt32 storage)
{
    auto it = s->fixups.find(id);
    if (it == s->fixups.end())
        return;
    UInt64 shape = s->read_map[size_t(id)].shape;
    for (const Read_Fixup &f : it->second) {
        // A field is filled only if the object has the type and storage it waited for and, where
        // element types were expected, the same shape. Otherwise the field is left as it is.
        if (f.referrer < 0 || size_t(f.referrer) >= s->read_map.size() || f.type != type || f.storage != storage ||
            (f.shape && f.shape != shape))
            continue;
        Size size = 0;
        char *base = entry_body(s->read_map[size_t(f.referrer)], &size);
        // The bounds are checked again because the block that holds the field may have been
        // resized or replaced since the offset was noted.
        if (base && f.offset >= 0 && f.offset + Size(sizeof(void *)) <= size)
            std::memcpy(base + f.offset, &object, sizeof(void *));
    }
    s->fixups.erase(it);
}

void *resolve_reference(Stream s, const Object_Header &h, void *target, SInt32 storage, bool field)
{
    long id = h.id;
    if (storage == kStoreInline) {
        s->error = kStreamBadAddress; // an inline object is never referenced
        return nullptr;
    }
    if (id >= 0 && size_t(id) < s->read_map.size()) {
        const Read_Entry &e = s->read_map[size_t(id)];
        UInt64 shape = shape_of(s->element);
        // The reference must ask for the object as it was read, or the caller would use it as
        // something else. A skipped or forgotten object has a null entry and gives null without an
        // error; a closed one gives an error.
        if (e.closed || (e.object && (e.storage != storage || e.type != h.type || (shape && e.shape != shape)))) {
            s->error = kStreamBadAddress;
            return nullptr;
        }
        return e.object;
    }
    // A back-link to an object further on: remember the field and fill it in when it arrives.
    long remaining = s->size - s->position;
    // An object to come needs at least one byte, so with 10 objects read and 100 bytes left no id
    // above 110 can still arrive. This keeps wild ids out of the waiting table.
    if (!field || !target || s->current_entry < 0 || id < 0 || id > long(s->read_map.size()) + remaining) {
        s->error = kStreamBadAddress;
        return nullptr;
    }
    Size size = 0;
    char *base = entry_body(s->read_map[size_t(s->current_entry)], &size);
    char *at = static_cast<char *>(target);
    if (!base || at < base || at + sizeof(void *) > base + size) {
        s->error = kStreamBadAddress;
        return nullptr;
    }
    try {
        // The offset is kept instead of the address, as the body may move when it grows before the
        // object arrives.
        s->fixups[id].push_back({s->current_entry, long(at - base), h.type, SInt8(storage), shape_of(s->element)});
    } catch (const std::bad_alloc &) {
        s->error = kStreamNoMapMemory;
    }
    return nullptr;
}

void *read_new(Stream s, const Object_Header &h, Stream_Read_Proc read, void *target, SInt32 storage,
               Size capacity)
{
    // Without a recorded size the leading bytes give the size of the block: size 0 and lead 24
    // allocate 24 bytes.
    long alloc = h.size ? h.size : h.lead;
    if (alloc > kMax24 || s->read_depth >= kMaxReadDepth) {
        s->error = kStreamUnknownObject;
        return nullptr;
    }
    void *object = nullptr;
    Size body_size = alloc;
    if (storage == kStoreInline) {
        object = target;
        body_size = capacity;
        // Cleared like the allocated blocks, so fields the procedure does not reach are zero.
        std::memset(target, 0, size_t(capacity));
    } else {
        // The budget bounds the sum of what one stream can allocate, since a header of a few bytes
        // may ask for up to 16,777,215.
        if (alloc > s->read_budget) {
            s->error = kStreamUnknownObject;
            return nullptr;
        }
        s->read_budget -= alloc;
        object = storage == kStoreHandle ? static_cast<void *>(NewHandleClear(alloc))
                                         : static_cast<void *>(NewPtrClear(alloc));
        if (!object) {
            s->error = kStreamNoObjectMemory;
            return nullptr;
        }
    }
    long id;
    // Entered before the body is read, so that nested objects can refer to this one and ids follow
    // the writer's order.
    if (!push_read_entry(s, object, h.type, storage, &id)) {
        if (storage == kStoreHandle)
            DisposeHandle(static_cast<Handle>(object));
        else if (storage == kStorePointer)
            DisposePtr(static_cast<Ptr>(object));
        return nullptr;
    }
    long saved_entry = s->current_entry;
    // An inline object inside another leaves the enclosing entry current: waiting fields are kept
    // as offsets into a handle or pointer block, and entry_body gives no block for an inline
    // entry.
    if (!(storage == kStoreInline && s->current_entry >= 0))
        s->current_entry = id;
    long body_start = s->position;
    // Only the leading bytes belong to the procedure at first; the first nested read clears this
    // limit through move_to_limit.
    s->limit = body_start + h.lead;
    long tags_before = s->read_tags;
    Read_Frame frame{id, object, storage, body_size, h.size, nullptr, s->reading};
    s->reading = &frame;
    s->read_depth++;
    void *body = storage == kStoreHandle ? static_cast<void *>(*static_cast<Handle>(object)) : object;
    if (read)
        read(s, body, h.version);
    else
        s->error = kStreamParamError;
    s->read_depth--;
    s->reading = frame.outer;
    void *result = object;
    // The procedure may have put another block in place of the one made here, through
    // stream_register_object. The first block is freed only now, and the id goes on with the new
    // one.
    if (frame.registered && frame.registered != object) {
        if (storage == kStoreHandle)
            DisposeHandle(static_cast<Handle>(object));
        else if (storage == kStorePointer)
            DisposePtr(static_cast<Ptr>(object));
        result = frame.registered;
        s->read_map[size_t(id)].object = result;
    }
    s->current_entry = saved_entry;
    // Waiting fields are filled only here, once it is settled which block stands for the object.
    apply_fixups(s, id, result, h.type, storage);
    // The limit is still set when the procedure read no nested object; moving to it puts the
    // stream at the first tag left to pass over.
    if (s->limit >= 0)
        move_to_limit(s);
    if (h.body >= 0) {
        if (!s->error) {
            if (body_start + h.body > s->size)
                s->error = kStreamAtEnd;
            else
                stream_seek_to(s, body_start + h.body);
        }
    } else if (!s->error) {
        // A reader that knows fewer nested objects than the writer wrote passes over the rest.
        long consumed = s->read_tags - tags_before;
        // With a nested count of 5 and 3 tags consumed, the last two are skipped, so the next read
        // starts behind this object.
        if (consumed < h.nest)
            skip_tags(s, h.nest - consumed);
    }
    // After an error the object is not handed back: its procedure may have stopped before it
    // was whole. The stream still lists it (stream_for_each_read_object) for the caller to free.
    if (s->error)
        return nullptr;
    return storage == kStoreInline ? target : result;
}

} // namespace

void *stream_read_object(Stream stream, Stream_Read_Proc read, const char *type_name, void *target,
                         SInt32 storage, bool field, Size capacity)
{
    Stream s = stream;
    if (blocked(s))
        return nullptr;
    // An inline object needs a buffer and its size. For handles and pointers target is the field
    // that may be filled in later, so it must be given exactly when field is true.
    bool ok = storage == kStoreInline ? (target && capacity > 0)
                                      : (storage == kStoreHandle || storage == kStorePointer) &&
                                            field == (target != nullptr);
    if (!ok || !type_name) {
        s->error = kStreamParamError;
        return nullptr;
    }
    // The enclosing object's leading bytes end here, whether or not its procedure has read them
    // all.
    move_to_limit(s);
    Object_Header h;
    for (;;) {
        if (s->error)
            return nullptr;
        Object_Header next;
        if (!read_header(s, &next))
            return nullptr;
        if (next.what < 0)
            continue;
        if (s->read_types[next.type].name == type_name) {
            h = next;
            s->header = next;
            break;
        }
        if (!stream_skips_other_types(s)) {
            // The stream goes back to the tag and its count is taken back, so the object stays
            // unread and the tag will not be counted twice.
            stream_seek_to(s, next.tag_start);
            s->read_tags--;
            if (!s->error)
                s->error = kStreamTypeNotFound;
            return nullptr;
        }
        skip_object(s, next);
    }
    switch (h.what) {
    case kTagNull:
        return nullptr;
    case kTagEmpty: {
        if (storage != kStoreHandle)
            return nullptr;
        Handle e = NewEmptyHandle();
        if (!e) {
            s->error = kStreamNoObjectMemory;
            return nullptr;
        }
        // The empty handle takes no object id on the writing side.
        try {
            // Having no id, the handle cannot stand in read_map. It is listed here so that the
            // visiting functions still find it.
            s->extra_objects.push_back({e, kStoreHandle, long(s->read_map.size())});
        } catch (const std::bad_alloc &) {
            DisposeHandle(e);
            s->error = kStreamNoMapMemory;
            return nullptr;
        }
        return e;
    }
    case kTagAddress: {
        long token = h.id;
        // Token 1 is the first address in the table; 0 or a number past its end names nothing.
        if (token <= 0 || size_t(token) > g_address_tokens.size()) {
            s->error = kStreamBadAddress;
            return nullptr;
        }
        return const_cast<void *>(g_address_tokens[size_t(token) - 1]);
    }
    case kTagReference:
        return resolve_reference(s, h, target, storage, field);
    default:
        return read_new(s, h, read, target, storage, capacity);
    }
}

// Takes the descriptor over like stream_write_with: it is freed whether the read works or not, and
// a null one sets the error.
void *stream_read_with(Stream stream, Type_Descriptor *descriptor, SInt32 storage)
{
    if (!descriptor) {
        if (stream && !stream->error)
            stream->error = kStreamNoMapMemory;
        return nullptr;
    }
    void *object = stream_read_using(stream, descriptor, nullptr, storage, false);
    free_type_descriptor(descriptor);
    return object;
}

void *stream_read_using(Stream stream, const Type_Descriptor *descriptor, void *target, SInt32 storage,
                        bool field, Size capacity)
{
    if (blocked(stream) || !descriptor)
        return nullptr;
    const Type_Descriptor *saved = stream->element;
    stream->element = descriptor->element;
    void *object = stream_read_object(stream, descriptor->read, descriptor->name, target, storage, field, capacity);
    stream->element = saved;
    return object;
}

void *stream_read_element(Stream stream, void *target, Size size, SInt32 storage)
{
    if (blocked(stream))
        return nullptr;
    const Type_Descriptor *d = stream->element;
    if (d) {
        stream->element = d->element;
        // For an inline element the size is the buffer's capacity. For the other storages a target
        // is a field that may wait for an object further on.
        void *object = storage == kStoreInline
                           ? stream_read_object(stream, d->read, d->name, target, storage, false, size)
                           : stream_read_object(stream, d->read, d->name, target, storage, target != nullptr);
        stream->element = d;
        return object;
    }
    if (!target || size <= 0 || storage != kStoreInline) {
        stream->error = kStreamUnknownSize;
        return nullptr;
    }
    stream_read_bytes(stream, target, size);
    return target;
}

// The count also serves as a mark for the functions below: entries from that index on are those
// read after it was taken.
long stream_objects_read(Stream stream) { return stream ? long(stream->read_map.size()) : 0; }

bool stream_object_read_since(Stream stream, const void *object, long mark)
{
    if (!stream || !object || mark < 0)
        return false;
    for (size_t i = size_t(mark); i < stream->read_map.size(); ++i)
        if (stream->read_map[i].object == object)
            return true;
    return false;
}

bool stream_note_made_object(Stream stream, void *object, SInt32 storage)
{
    if (!stream || !stream->reading || !object || (storage != kStoreHandle && storage != kStorePointer))
        return false;
    try {
        // The size of the map at this moment is kept with the object, so that it is compared with
        // a mark just as a map entry's index is. When false is returned, nothing was noted.
        stream->extra_objects.push_back({object, storage, long(stream->read_map.size())});
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool stream_register_object(Stream stream, void *object)
{
    if (!stream || !stream->reading || !object)
        return false;
    Read_Frame *f = stream->reading;
    // An inline object lies in its owner's memory, so no other block can take its place.
    if (f->storage == kStoreInline)
        return false;
    // The first block is not freed here but in read_new after the procedure returns, so its body
    // stays readable until then. The map changes at once, so that nested references find the new
    // block.
    f->registered = object;
    stream->read_map[size_t(f->id)].object = object;
    return true;
}

void *stream_grow_object(Stream stream, void *body, Size size)
{
    if (!stream || !stream->reading)
        return body;
    Read_Frame *f = stream->reading;
    // Only a handle can change its block and keep its identity. The block may move, so the caller
    // must go on with the address returned and check stream_body_size, since a failed growth gives
    // back the body at its old size.
    if (f->storage != kStoreHandle || size <= f->capacity)
        return body;
    Handle h = static_cast<Handle>(f->object);
    if (size > kMax24 || size - f->capacity > stream->read_budget) {
        if (!stream->error)
            stream->error = kStreamNoObjectMemory;
        return body;
    }
    SetHandleSize(h, size);
    if (MemError() != noErr || GetHandleSize(h) < size) {
        if (!stream->error)
            stream->error = kStreamNoObjectMemory;
        return *h;
    }
    // Only the growth is charged: from 100 to 160 bytes takes 60 from the budget.
    stream->read_budget -= size - f->capacity;
    f->capacity = size;
    return *h;
}

Size stream_body_size(Stream stream)
{
    if (!stream)
        return 0;
    // While reading, the size includes any growth by stream_grow_object; while writing, it is that
    // of the block and not the stored size in the header.
    if (stream->reading)
        return stream->reading->capacity;
    if (stream->writing)
        return stream->writing->size;
    return 0;
}

Size stream_object_size(Stream stream)
{
    // The size as the header gave it, which growing the block does not change.
    return stream && stream->reading ? stream->reading->recorded_size : 0;
}

SInt32 stream_object_storage(Stream stream)
{
    return stream && stream->reading ? stream->reading->storage : -1;
}

Size stream_object_remaining(Stream stream)
{
    if (!stream)
        return 0;
    // Until the first nested object is read, the end is that of the leading bytes; after that the
    // limit is cleared and the end of the stream counts.
    long end = stream->limit >= 0 ? stream->limit : stream->size;
    return end > stream->position ? end - stream->position : 0;
}

void stream_forget_object(Stream stream, void *object)
{
    if (!stream || !object)
        return;
    // The entry itself stays, so ids do not shift; a later reference to it gives null.
    for (Read_Entry &e : stream->read_map)
        if (e.object == object)
            e.object = nullptr;
}

void stream_for_each_read_object(Stream stream, void (*visit)(void *object, SInt32 storage, void *data), void *data)
{
    if (!stream || !visit)
        return;
    // Inline entries are left out because they are not blocks of their own and a visitor must not
    // free them.
    for (const Read_Entry &e : stream->read_map)
        if (e.object && e.storage != kStoreInline)
            visit(e.object, e.storage, data);
    for (const Made_Object &m : stream->extra_objects)
        visit(m.object, m.storage, data);
}

void stream_for_each_object_since(Stream stream, long mark, void (*visit)(void *object, SInt32 storage, void *data),
                                  void *data)
{
    if (!stream || !visit || mark < 0)
        return;
    for (size_t i = size_t(mark); i < stream->read_map.size(); ++i) {
        const Read_Entry &e = stream->read_map[i];
        if (e.object && e.storage != kStoreInline)
            visit(e.object, e.storage, data);
    }
    for (const Made_Object &m : stream->extra_objects)
        if (m.made_at >= mark)
            visit(m.object, m.storage, data);
}

void stream_close_objects_since(Stream stream, long mark)
{
    if (!stream || mark < 0)
        return;
    // Entries are marked and not erased, which keeps the ids of later objects right. Unlike a
    // forgotten object, a closed one makes a later reference an error.
    for (size_t i = size_t(mark); i < stream->read_map.size(); ++i) {
        stream->read_map[i].object = nullptr;
        stream->read_map[i].closed = true;
    }
    // Their fields wait for nothing more: a later object must not be written into them.
    for (auto it = stream->fixups.begin(); it != stream->fixups.end();) {
        std::vector<Read_Fixup> &waiting = it->second;
        // With mark 40, a field waiting in object 45 is dropped while one in object 12 goes on
        // waiting for the same id.
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [mark](const Read_Fixup &f) { return f.referrer >= mark; }),
                      waiting.end());
        // erase returns the next position; stepping on from an erased one would be invalid.
        it = waiting.empty() ? stream->fixups.erase(it) : std::next(it);
    }
    auto &made = stream->extra_objects;
    made.erase(std::remove_if(made.begin(), made.end(), [mark](const Made_Object &m) { return m.made_at >= mark; }),
               made.end());
}

// --- Basic records ---

void raw_write_proc(Stream stream, void *body) { stream_write_bytes(stream, body, stream_body_size(stream)); }

void raw_read_proc(Stream stream, void *body, SInt32)
{
    stream_read_bytes(stream, body, stream_body_size(stream));
}

void c_string_write_proc(Stream stream, void *body)
{
    Size bound = stream_body_size(stream);
    if (bound <= 0)
        bound = 0x10000; // an inline buffer of its owner: the text ends at its zero byte
    const char *text = static_cast<const char *>(body);
    // The bound keeps text without a zero byte from being read past its block. "abc" in a block of
    // 80 bytes is written as 4 bytes.
    size_t length = strnlen(text, size_t(bound));
    stream_write_bytes(stream, text, Size(length));
    stream_write_u8(stream, 0);
}

void c_string_read_proc(Stream stream, void *body, SInt32)
{
    stream_read_c_string(stream, static_cast<char *>(body), stream_body_size(stream));
}

void section_record_write_proc(Stream stream, void *body)
{
    auto *r = static_cast<Section_Record *>(body);
    // The leading part is 36 bytes: 2 + 2, five slots of 4, and 12. The alias and the info follow
    // as nested objects, and the reader must take them in this order.
    stream_write_bytes(stream, r->head, 2);
    stream_write_u16(stream, UInt16(r->field2));
    stream_write_u32(stream, UInt32(r->field4));
    stream_write_u32(stream, UInt32(r->field8));
    stream_write_u32(stream, 0); // the info handle's slot: meaningless in a file
    stream_write_u32(stream, 0); // the alias handle's slot
    stream_write_u32(stream, UInt32(r->field20));
    stream_write_bytes(stream, r->tail, 12);
    Handle alias = r->alias;
    Handle info = r->info;
    stream_write_object(stream, raw_write_proc, "AliasRecord", alias, kStoreHandle, false, kAliasRecordVersion);
    stream_write_element(stream, info, info ? GetHandleSize(info) : 0, kStoreHandle);
}

void section_record_read_proc(Stream stream, void *body, SInt32)
{
    if (stream_object_storage(stream) != kStoreHandle) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    // The record in memory holds real handles where the stream has 4-byte slots, so the block may
    // have to grow; the address returned replaces the old one.
    body = stream_grow_object(stream, body, Size(sizeof(Section_Record)));
    if (stream_body_size(stream) < Size(sizeof(Section_Record)))
        return;
    auto *r = static_cast<Section_Record *>(body);
    stream_read_bytes(stream, r->head, 2);
    r->field2 = SInt16(stream_read_u16(stream));
    r->field4 = SInt32(stream_read_u32(stream));
    r->field8 = SInt32(stream_read_u32(stream));
    stream_read_u32(stream);
    stream_read_u32(stream);
    r->field20 = SInt32(stream_read_u32(stream));
    stream_read_bytes(stream, r->tail, 12);
    // Cleared before the nested reads, so the field is null while the alias is still being read.
    r->info = nullptr;
    r->alias = static_cast<Handle>(
        stream_read_object(stream, raw_read_proc, "AliasRecord", nullptr, kStoreHandle, false));
    r->info = static_cast<Handle>(stream_read_element(stream, nullptr, 0, kStoreHandle));
}

void write_file_spec(Stream stream, const File_Location *location)
{
    // Bytes 0 and 1 are the volume, 2 to 5 the directory, 6 the name's length, and the name starts
    // at 7. Zeroing first makes a null location a record of the same length and leaves no stray
    // bytes behind a short name.
    UInt8 bytes[kFileSpecBytes] = {};
    if (location) {
        // Volume and directory keep this machine's (little-endian) byte order.
        UInt16 volume = UInt16(location->volume);
        UInt32 directory = UInt32(location->directory);
        bytes[0] = UInt8(volume);
        bytes[1] = UInt8(volume >> 8);
        for (int i = 0; i < 4; ++i)
            bytes[2 + i] = UInt8(directory >> (8 * i));
        const UInt8 *name = location->name + 1;
        int length = location->name[0];
        if (length > 63) {
            // A full path: keep its last component.
            int start = 0;
            // A 70-character path ending in ":Report" starts over after the last separator and
            // keeps the 6 characters of "Report". Names of up to 63 characters are not searched
            // and keep any separator they contain.
            for (int i = 0; i < length; ++i)
                if (name[i] == ':' || name[i] == '\\' || name[i] == '/')
                    start = i + 1;
            name += start;
            length -= start;
            if (length > 63)
                length = 63;
        }
        bytes[6] = UInt8(length);
        std::memcpy(bytes + 7, name, size_t(length));
    }
    stream_write_bytes(stream, bytes, kFileSpecBytes);
}

void read_file_spec(Stream stream, File_Location *location)
{
    UInt8 bytes[kFileSpecBytes] = {};
    // Read even when there is no location to fill, so that the stream moves past the record either
    // way.
    stream_read_bytes(stream, bytes, kFileSpecBytes);
    if (!location)
        return;
    std::memset(location, 0, sizeof *location);
    location->volume = SInt16(UInt16(bytes[0] | (bytes[1] << 8)));
    location->directory = SInt32(UInt32(bytes[2]) | (UInt32(bytes[3]) << 8) | (UInt32(bytes[4]) << 16) |
                                 (UInt32(bytes[5]) << 24));
    // A stored length of 200 counts as 63, which keeps the copy within the room the format gives
    // the name.
    int length = bytes[6];
    if (length > 63)
        length = 63;
    location->name[0] = UInt8(length);
    std::memcpy(location->name + 1, bytes + 7, size_t(length));
}

// Returned by reference so that a caller can set or clear it; while it is set, write_new calls it
// after each new object's body, except in counting passes.
Written_Object_Watch &written_object_watch() { return g_written_object_watch; }
