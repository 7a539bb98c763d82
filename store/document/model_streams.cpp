// Stream forms of the Model, its Simulation_Model with the Run_Specs, the document units, the
// Drawing_Model with its Draw_Specs and object table, and the reference records (Draw_Index,
// Model_Index, Play_Where). Entities, compiled equations and queues live in entity_stream.cpp,
// token_stream.cpp and queue_stream.cpp.
#include "store/document/model_streams.h"

#include "store/containers/container_streams.h"
#include "store/document/diagram_streams.h"
#include "store/document/entity_stream.h"
#include "store/document/pad_streams.h"
#include "store/document/record_hooks.h"
#include "store/document/subscript_streams.h"
#include "store/interface/pad_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/stream/dependents.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Drawings read while the opener logs them (log_read_drawings).
Read_Log<Drawing_Handle> g_read_drawings;
// Units the library took over while the opener logs them (log_read_units).
Read_Log<Adopted_Units> g_read_units;
// Equation views and name indexes made for models read while the opener logs them.
Read_Log<Handle> g_read_views;
// Kept apart from the views because drop_read_model_parts frees the two kinds with different
// procedures.
Read_Log<Handle> g_read_indexes;

// Notes a part just made for a record being read; when memory fails the part is freed at once
// and the read fails.
Handle noted_part(Stream s, Read_Log<Handle> &log, Handle part, void (*dispose)(Handle))
{
    // A null part passes through without an error, so a view or index that could not be made does
    // not by itself fail the read.
    if (!part || log.note(part))
        return part;
    dispose(part);
    // The first error stays the one reported.
    if (!stream_error(s))
        stream_set_error(s, kStreamNoObjectMemory);
    return nullptr;
}

// Number of valid background colours: read_draw_specs accepts 0 to 255.
constexpr int kScreenColours = 256;
constexpr Size kSmallRecordStoredSize = 8; // Subscript_Set_List: two 4-byte slots


// --- Byte images ---

void put16(UInt8 *b, int at, SInt32 v)
{
    // High byte first, whatever the processor's own order. Only the low 16 bits are kept: 0x1234
    // gives 12 34, and -2 gives FF FE.
    b[at] = UInt8(UInt32(v) >> 8);
    b[at + 1] = UInt8(UInt32(v));
}
void put32(UInt8 *b, int at, SInt32 v)
{
    // The shifts run 24, 16, 8, 0, so the highest byte comes first.
    for (int i = 0; i < 4; ++i)
        b[at + i] = UInt8(UInt32(v) >> (24 - 8 * i));
}
void putd(UInt8 *b, int at, double v)
{
    // The bits are copied out as an integer, then laid down from the last byte backwards so that
    // the sign and exponent lead: 1.0 is stored as 3F F0 and six zero bytes.
    UInt64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 7; i >= 0; --i) {
        b[at + i] = UInt8(bits);
        bits >>= 8;
    }
}
// The outer cast restores the sign: FF FE reads as -2.
SInt16 get16(const UInt8 *b, int at) { return SInt16(UInt16(b[at] << 8 | b[at + 1])); }
SInt32 get32(const UInt8 *b, int at)
{
    // Each byte is widened to unsigned before its shift; otherwise a top byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return SInt32(UInt32(b[at]) << 24 | UInt32(b[at + 1]) << 16 | UInt32(b[at + 2]) << 8 | UInt32(b[at + 3]));
}
double getd(const UInt8 *b, int at)
{
    // The mirror of putd: eight bytes gathered high first, then copied into the double as bits.
    UInt64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | b[at + i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reads the stored image of a record into `image` (size bytes, the rest zero when it was
// stored shorter).
void read_image(Stream s, UInt8 *image, Size size)
{
    std::memset(image, 0, size_t(size));
    // For an image of 20 bytes, a stored size of 12 reads 12 and leaves 8 zero. A stored size of
    // 30, or one of 0 or less, reads 20.
    Size stored = stream_object_size(s);
    if (stored <= 0 || stored > size)
        stored = size;
    stream_read_bytes(s, image, stored);
}

void forget_handle(Stream s, Handle h)
{
    // The stream must forget the handle before it is freed, or it would still hold a dead block
    // under that object.
    if (h) {
        stream_forget_object(s, h);
        DisposeHandle(h);
    }
}

// Reads nothing: the procedure for owner records of other modules when none is installed.
void read_nothing(Stream, void *, SInt32) {}

// Reads the link from a part back to its owner. The final true sets it apart from the owned parts,
// which are read with false, and it must agree with the flag used in writing.
void *read_backlink(Stream s, Stream_Read_Proc read, const char *type, void *field)
{
    return stream_read_object(s, read, type, field, kStoreHandle, true);
}

} // namespace

// --- Model ---

void write_model(Stream stream, void *body)
{
    // Writes the fixed block, then the parts in an order that read_model repeats step by step:
    // manuscript, subscript sets, simulation, process layer, model layer, pads. Changing the order
    // here needs a new version there.
    auto *m = static_cast<Model *>(body);
    UInt8 block[kModelStoredSize] = {}; // the pointer and handle slots stay zero
    // Offsets 24 and 26 are places in the stored layout, not in the Model struct of this program.
    put16(block, 24, m->current_layer);
    put16(block, 26, m->user_count);
    stream_write_bytes(stream, block, sizeof block);
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    // The manuscript is left out when the user value is 1, under the caller flag, or when no
    // module has installed a writer. A null object still goes out in its place, so the reader
    // finds the same sequence.
    bool no_manuscript = stream_user_value(stream) == 1 || stream_caller_flag(stream) || !hooks.write_manuscript;
    if (no_manuscript)
        stream_write_object(stream, nullptr, "Manuscript", nullptr, kStoreHandle, false, 257);
    else
        stream_write_object(stream, hooks.write_manuscript, "Manuscript", m->manuscript, kStoreHandle, true, 257);
    // The stored size describes the file's layout with its 4-byte slots, not the size in memory,
    // and is set ahead of the object it belongs to.
    stream_set_stored_size(stream, kSmallRecordStoredSize);
    stream_write_object(stream, write_sset_list, "Subscript_Set_List", m->subscript_sets, kStoreHandle, false,
                        kSubscriptSetListVersion);
    stream_set_stored_size(stream, kSimulationModelStoredSize);
    stream_write_object(stream, write_simulation_model, "Simulation_Model", m->simulation, kStoreHandle, false,
                        kSimulationModelVersion);
    stream_set_stored_size(stream, kDrawingModelStoredSize);
    stream_write_object(stream, write_drawing_model, "Drawing_Model", m->process_layer, kStoreHandle, false,
                        kDrawingModelVersion);
    stream_set_stored_size(stream, kDrawingModelStoredSize);
    stream_write_object(stream, write_drawing_model, "Drawing_Model", m->model_layer, kStoreHandle, false,
                        kDrawingModelVersion);
    stream_set_stored_size(stream, kPadListImageSize);
    stream_write_object(stream, write_pad_list, "Pad_List", m->pads, kStoreHandle, false, kPadListVersion);
}

namespace {

// Answers a list that holds the default set, or null. A list whose default set could not be added
// is freed, not handed out empty.
Sset_List_Handle default_sset_list()
{
    Sset_List_Handle list = new_sset_list();
    if (list && !add_default_sset(list)) {
        dispose_sset_list(list);
        list = nullptr;
    }
    return list;
}

// Reads the sets and makes the first one current. Without a list, or with an empty one, the
// current set stays as it was.
void read_sets_into(Stream s, Model *m)
{
    m->subscript_sets = static_cast<Handle>(
        stream_read_object(s, read_sset_list, "Subscript_Set_List", nullptr, kStoreHandle, false));
    auto list = reinterpret_cast<Sset_List_Handle>(m->subscript_sets);
    if (list && sset_list_count(list) > 0)
        set_current_sset_at(list, sset_list_first(list));
}

} // namespace

// Rebuilds a Model from its stored block and parts. The sets come early from version 512 on and
// after the pads in older streams. Equation view and user count do not come from the file. Parts
// already read stay in the record when a later one fails.
void read_model(Stream stream, void *body, SInt32 version)
{
    Stream s = stream;
    // Saved now because the user value is cleared further down. On entry it may carry the
    // Manuscript handle that this Model belongs to.
    std::intptr_t entry_user = stream_user_value(s);
    body = stream_grow_object(s, body, Size(sizeof(Model)));
    // Growing can fail, and then the block is still too small for the fields below.
    if (stream_body_size(s) < Size(sizeof(Model)))
        return;
    auto *m = static_cast<Model *>(body);
    // The parts must be null before the first nested read, so that a read broken off halfway
    // leaves no stray handles.
    std::memset(static_cast<void *>(m), 0, sizeof *m);
    UInt8 block[kModelStoredSize];
    read_image(s, block, sizeof block);
    m->current_layer = get16(block, 24);
    // The record read has one holder, the record that read it: a count taken from the file
    // would decide when the Model is freed (never, or at once).
    m->user_count = 1;
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    m->manuscript = static_cast<Handle>(
        read_backlink(s, hooks.read_manuscript ? hooks.read_manuscript : read_nothing, "Manuscript", &m->manuscript));
    if (m->manuscript && !hooks.read_manuscript) {
        forget_handle(s, m->manuscript); // nobody to read it: the block holds nothing sound
        m->manuscript = nullptr;
    }
    // A stream without a manuscript leaves the link to the caller, who passed the handle as the
    // user value.
    if (!m->manuscript)
        m->manuscript = reinterpret_cast<Handle>(entry_user);
    if (version >= 512)
        read_sets_into(s, m);
    // The manuscript handle must not travel on as the user value of the parts, where it would be
    // taken for something else.
    stream_set_user_value(s, 0);
    m->simulation = static_cast<Simulation_Handle>(
        stream_read_object(s, read_simulation_model, "Simulation_Model", nullptr, kStoreHandle, false));
    // The first simulation read becomes the current one; one that is already current is not
    // replaced.
    if (m->simulation && !current_simulation_model())
        set_simulation_model(m->simulation);
    m->process_layer = static_cast<Drawing_Handle>(
        stream_read_object(s, read_drawing_model, "Drawing_Model", nullptr, kStoreHandle, false));
    m->model_layer = static_cast<Drawing_Handle>(
        stream_read_object(s, read_drawing_model, "Drawing_Model", nullptr, kStoreHandle, false));
    m->pads = static_cast<Handle>(stream_read_object(s, read_pad_list, "Pad_List", nullptr, kStoreHandle, false));
    // Older streams have the sets behind the pads, except those of the late development builds.
    // These are given a list with the default set and nothing is read for it.
    if (version < 512) {
        if (read_from_late_dev_build())
            m->subscript_sets = reinterpret_cast<Handle>(default_sset_list());
        else
            read_sets_into(s, m);
    }
    // The view is not part of the stream. It is made new and logged, so that drop_read_model_parts
    // can free it when the document is refused.
    m->equation_view = noted_part(s, g_read_views, svc_new_equation_view(), svc_dispose_equation_view);
    if (stream_error(s))
        return;
    purge_sset_list_users(reinterpret_cast<Sset_List_Handle>(m->subscript_sets));
}

// --- Simulation_Model ---

void write_simulation_model(Stream stream, void *body)
{
    // Writes the link to the Model, the Run_Specs and the entity table. The table is written only
    // behind a Run_Specs, which is also the condition under which read_simulation_model looks for
    // one.
    auto *sm = static_cast<Simulation_Model *>(body);
    // write_model takes a user value of 1 as the order to leave out the manuscript, so a value
    // left by the caller must not reach it.
    stream_set_user_value(stream, 0);
    stream_set_stored_size(stream, kModelStoredSize);
    stream_write_object(stream, write_model, "Model", stream_caller_flag(stream) ? nullptr : sm->model, kStoreHandle,
                        true, kModelVersion);
    stream_set_stored_size(stream, kRunSpecsStoredSize);
    stream_write_object(stream, write_run_specs, "Run_Specs", sm->run_specs, kStoreHandle, false, kRunSpecsVersion);
    if (!sm->run_specs || !*sm->run_specs)
        return;
    // The slot count is limited to the handles the block holds: a count of 12 over 10 handles
    // writes 10, with a stored size of 40 bytes. The result reaches the table's writer as the user
    // value.
    long count = (*sm->run_specs)->entity_slot_count;
    long held = sm->entities ? long(GetHandleSize(sm->entities) / Size(sizeof(Entity_Handle))) : 0;
    count = std::clamp<long>(count, 0, held);
    stream_set_user_value(stream, count);
    if (sm->entities && count > 0)
        stream_set_stored_size(stream, Size(count) * 4);
    stream_write_object(stream, write_entity_struct_array, "entity_struct_array", sm->entities, kStoreHandle, false,
                        kEntityStructArrayVersion);
}

// Reads the parts, then brings the counts and the all_defined byte of the Run_Specs into line with
// the table that was really read. After an error this second stage is skipped.
void read_simulation_model(Stream stream, void *body, SInt32)
{
    Stream s = stream;
    body = stream_grow_object(s, body, Size(sizeof(Simulation_Model)));
    if (stream_body_size(s) < Size(sizeof(Simulation_Model)))
        return;
    auto *sm = static_cast<Simulation_Model *>(body);
    std::memset(static_cast<void *>(sm), 0, sizeof *sm);
    // read_model falls back on the user value as its Manuscript handle, so it must be 0 when the
    // Model is reached through this link.
    stream_set_user_value(s, 0);
    sm->model = static_cast<Model **>(read_backlink(s, read_model, "Model", &sm->model));
    sm->run_specs = static_cast<Run_Specs_Handle>(
        stream_read_object(s, read_run_specs, "Run_Specs", nullptr, kStoreHandle, false));
    if (sm->run_specs) {
        sm->entities = static_cast<Handle>(
            stream_read_object(s, read_entity_struct_array, "entity_struct_array", nullptr, kStoreHandle, false));
        note_entity_names_replaced(); // a table of names read
    }
    // The name index is made even when no Run_Specs was read. Like the equation view it is logged,
    // not stored.
    sm->name_index = noted_part(s, g_read_indexes, svc_new_entity_index(), svc_dispose_entity_index);
    if (stream_error(s) || !sm->run_specs)
        return;
    // The slot counts follow the table read; every compiled equation is checked against it.
    Run_Specs *specs = *sm->run_specs;
    // Empty slots count as slots but not as entities: a table of 5 with 2 null handles gives
    // entity_slot_count 5 and entity_count 3.
    long slots = sm->entities ? long(GetHandleSize(sm->entities) / Size(sizeof(Entity_Handle))) : 0;
    long live = 0;
    for (long i = 0; i < slots; ++i)
        if (reinterpret_cast<Entity_Handle *>(*sm->entities)[i])
            ++live;
    specs->entity_slot_count = SInt32(slots);
    specs->entity_count = SInt32(live);
    // Indices that name no entity are dropped quietly; their number is not used and the read goes
    // on.
    check_entity_table_links(sm->entities);
    // The stored byte may be stale; the table read decides it.
    const bool tokens_sound = check_entity_table_tokens(s, sm->entities) == 0;
    // A single refused token array is enough for 0, and the table is then not asked. Otherwise
    // entity_table_all_defined decides.
    specs->all_defined = tokens_sound && entity_table_all_defined(sm->entities) ? 1 : 0;
}

// --- Run_Specs ---

void write_run_specs(Stream stream, void *body)
{
    auto *r = static_cast<Run_Specs *>(body);
    // The record is laid out by hand at fixed offsets. read_run_specs uses the same ones, so a
    // field must be moved in both places.
    UInt8 b[kRunSpecsImageSize] = {};
    putd(b, 0, r->start_time);
    putd(b, 8, r->stop_time);
    putd(b, 16, r->dt);
    putd(b, 24, r->pause_interval);
    put32(b, 32, r->steps_per_unit);
    put32(b, 36, r->run_flags);
    put32(b, 40, r->entity_slot_count);
    put32(b, 44, r->entity_count);
    put32(b, 48, r->default_name_counter);
    put32(b, 52, r->flagged_entity_count);
    put32(b, 56, r->expanded_container_count);
    put16(b, 60, r->expanded_flag);
    put16(b, 62, r->time_base);
    // The label fills bytes 64 to 95, and the single bytes follow at 96.
    std::memcpy(b + 64, r->time_label, kTimeLabelSize);
    b[96] = r->integration_method;
    b[97] = r->all_defined;
    // Offset 98 is no multiple of 4, so a struct copied whole could not be relied on to match this
    // layout.
    put32(b, 98, r->completed_runs);
    put16(b, 102, r->cant_go_neg_default);
    put16(b, 104, r->biflow_default);
    stream_write_bytes(stream, b, sizeof b);
}

void read_run_specs(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Run_Specs)));
    if (stream_body_size(stream) < Size(sizeof(Run_Specs)))
        return;
    auto *r = static_cast<Run_Specs *>(body);
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    UInt8 b[kRunSpecsImageSize];
    // A record stored shorter than the image leaves the missing fields zero.
    read_image(stream, b, sizeof b);
    r->start_time = getd(b, 0);
    r->stop_time = getd(b, 8);
    r->dt = getd(b, 16);
    r->pause_interval = getd(b, 24);
    r->steps_per_unit = get32(b, 32);
    r->run_flags = get32(b, 36);
    // These two counts are provisional: read_simulation_model replaces them with what the entity
    // table holds.
    r->entity_slot_count = get32(b, 40);
    r->entity_count = get32(b, 44);
    r->default_name_counter = get32(b, 48);
    r->flagged_entity_count = get32(b, 52);
    r->expanded_container_count = get32(b, 56);
    r->expanded_flag = get16(b, 60);
    r->time_base = get16(b, 62);
    std::memcpy(r->time_label, b + 64, kTimeLabelSize);
    r->time_label[kTimeLabelSize - 1] = 0; // a label filling its field is cut to 31 characters
    r->integration_method = b[96];
    r->all_defined = b[97];
    r->completed_runs = get32(b, 98);
    r->cant_go_neg_default = get16(b, 102);
    r->biflow_default = get16(b, 104);
    // The stored number of completed runs counts only when the document is read with run_state 2;
    // in other reads it becomes 1.
    if (document_read_context().run_state != 2)
        r->completed_runs = 1;
}

// --- Units ---

namespace {

// The units record as the units library holds it.
struct Units_Image {
    Handle name;
    Handle alias;
    LIST *numerator;
    LIST *denominator;
    UInt16 unit_flags;
};

void *u_parts_name(Handle units) { return reinterpret_cast<Units_Image *>(*units)->name; }
// Set on units that come out of a stream. The flags themselves are not written by write_units, so
// the reader starts them from this value alone.
constexpr UInt16 kUnitsFromDocument = 0x1;

// Describes a LIST whose elements are C_String records; the inner descriptor tells the list
// procedures how to store an element.
Type_Descriptor *factor_list_descriptor()
{
    return make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
                                make_type_descriptor("C_String", c_string_write_proc, c_string_read_proc,
                                                     kCStringVersion, nullptr));
}

// Reads one side of a unit's factors. The answer is null when there is none or when its elements
// have the wrong form; the latter also fails the read.
LIST *read_factor_list(Stream s)
{
    Type_Descriptor *d = factor_list_descriptor();
    auto *l = static_cast<LIST *>(stream_read_using(s, d, nullptr, kStorePointer, false));
    free_type_descriptor(d);
    // Factors are 32-byte names held in the list itself.
    if (l && (l->element_kind != kElementValue || list_payload_size(l) != 32)) {
        // The stream must let go of the list before it is disposed, or it would keep a dead
        // pointer among its objects.
        stream_forget_object(s, l);
        list_dispose(l);
        l = nullptr;
        if (!stream_error(s))
            stream_set_error(s, kStreamUnknownObject);
    }
    // The last of the 32 bytes is forced to zero, so a name stored without a terminator ends after
    // 31 characters.
    if (l)
        for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l))
            static_cast<char *>(list_item(p, l))[31] = 0;
    return l;
}

} // namespace

void write_units(Stream stream, void *body)
{
    // Name, alias, numerator, denominator: read_units depends on this order, as two parts of the
    // same type follow each other twice.
    auto *u = static_cast<Units_Image *>(body);
    stream_write_object(stream, c_string_write_proc, "C_String", u->name, kStoreHandle, false, kCStringVersion);
    stream_write_object(stream, c_string_write_proc, "C_String", u->alias, kStoreHandle, false, kCStringVersion);
    stream_write_with(stream, factor_list_descriptor(), u->numerator, kStorePointer);
    stream_write_with(stream, factor_list_descriptor(), u->denominator, kStorePointer);
}

// Reads a unit into the stream's own block, then offers it to the units library, which may keep it
// or answer an identical unit it already has. The parts change owner on the way, so each step
// below leaves them with one holder.
void read_units(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Units_Image)));
    if (stream_body_size(stream) < Size(sizeof(Units_Image)))
        return;
    auto *u = static_cast<Units_Image *>(body);
    std::memset(static_cast<void *>(u), 0, sizeof *u);
    u->name = static_cast<Handle>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
    u->alias = static_cast<Handle>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
    u->numerator = read_factor_list(stream);
    u->denominator = read_factor_list(stream);
    u->unit_flags = kUnitsFromDocument;
    // Without a library, or after an error, the unit stays in the stream's block and nothing is
    // handed over.
    const Record_Stream_Hooks &hooks = record_stream_hooks();
    if (stream_error(stream) || !hooks.adopt_document_units)
        return;
    // The library gets a handle of its own; the one it keeps becomes the object read, and the
    // stream frees the block it allocated.
    Handle mine = NewHandle(Size(sizeof(Units_Image)));
    // On failure the body still holds the parts, since they have not been moved yet.
    if (!mine) {
        stream_set_error(stream, kStreamNoObjectMemory);
        return;
    }
    // The parts move to the new handle. Clearing the old record at once keeps the same handles
    // from being reachable, and freed, from two places.
    std::memcpy(*mine, u, sizeof *u);
    std::memset(static_cast<void *>(u), 0, sizeof *u);
    // The parts are noted before the library is called, because it may free the handle and its
    // contents, and they could not be looked up any more.
    void *parts[4] = {u_parts_name(mine), nullptr, nullptr, nullptr};
    {
        auto *copy = reinterpret_cast<Units_Image *>(*mine);
        parts[1] = copy->alias;
        parts[2] = copy->numerator;
        parts[3] = copy->denominator;
    }
    // Three results are possible: null, treated as if the library kept this copy; the same handle;
    // or the handle of a unit it knew before.
    Handle kept = hooks.adopt_document_units(mine);
    if (!kept)
        kept = mine;
    if (kept != mine) {
        // An identical unit was known already and the library freed this copy: the stream
        // must not hand out its parts any more.
        for (void *part : parts)
            if (part)
                stream_forget_object(stream, part);
        mine = nullptr;
    }
    // From here on the object read is the kept handle, not the block that the stream allocated.
    if (!stream_register_object(stream, kept) && kept == mine) {
        std::memcpy(u, *mine, sizeof *u); // not read as a handle: the body keeps the record
        DisposeHandle(mine);
        return;
    }
    // The log notes whether the kept unit is the copy read here or one the library already had,
    // since the second kind did not come from this document. A unit that cannot be logged fails
    // the read.
    if (!g_read_units.note(Adopted_Units{kept, kept == mine}) && !stream_error(stream))
        stream_set_error(stream, kStreamNoObjectMemory);
}

// --- Drawing_Model ---

namespace {

// The drawing kinds whose owner is stored as a Scene. kPanelPage is tested apart because its owner
// is stored as a Panel; the remaining kinds belong to a Model.
bool scene_kind(SInt16 kind) { return kind == kScenePage || kind == kDrawingKind5 || kind == kDrawingKind6; }

} // namespace

void write_drawing_model(Stream stream, void *body)
{
    // Writes the kind, the link to the owner, the Draw_Specs with the object table, and the
    // dependents.
    auto *d = static_cast<Drawing_Model *>(body);
    Stream s = stream;
    // The kind goes first, since the reader needs it to know which type of owner follows.
    stream_write_u16(s, UInt16(d->drawing_kind));
    // Under the caller flag the owner is written as a null object, but still under the type name
    // that the kind calls for.
    void *owner = stream_caller_flag(s) ? nullptr : d->owner;
    if (scene_kind(d->drawing_kind)) {
        stream_write_object(s, write_scene, "Scene", owner, kStoreHandle, true, 256);
    } else if (d->drawing_kind == kPanelPage) {
        // A panel is written by the same procedure as a scene, and only the type name tells them
        // apart.
        stream_write_object(s, write_scene, "Panel", owner, kStoreHandle, true, 256);
    } else {
        // Cleared so that write_model does not take a leftover 1 as the order to drop the
        // manuscript.
        stream_set_user_value(s, 0);
        stream_set_stored_size(s, kModelStoredSize);
        stream_write_object(s, write_model, "Model", owner, kStoreHandle, true, kModelVersion);
    }
    stream_set_stored_size(s, kDrawSpecsStoredSize);
    stream_write_object(s, write_draw_specs, "Draw_Specs", d->specs, kStoreHandle, false, kDrawSpecsVersion);
    if (d->specs && *d->specs) {
        // Limited as for the entity table: a count of 8 over 6 handles writes 6 slots, a stored
        // size of 24 bytes.
        long count = (*d->specs)->object_slot_count;
        long held = d->objects ? long(GetHandleSize(d->objects) / Size(sizeof(Object_Handle))) : 0;
        count = std::clamp<long>(count, 0, held);
        stream_set_user_value(s, count);
        if (d->objects && count > 0)
            stream_set_stored_size(s, Size(count) * 4);
        // A table without slots is none: the room a handle keeps for slots to come is no part of it.
        stream_write_object(s, write_diagram_struct_array, "diagram_struct_array", count > 0 ? d->objects : nullptr,
                            kStoreHandle, false, kDiagramStructArrayVersion);
    }
    // Written whether or not there are specs, as the reader expects it in either case.
    stream_write_object(s, dependents_write_proc, "Dependents", d->dependents_registry, kStoreHandle, false,
                        kDependentsVersion);
}

// Reads a drawing in the order of write_drawing_model, then sets the counts from the table and
// logs the drawing for the opener. The grid is left null, so a drawing is not complete until
// build_drawing_grid has run on it.
void read_drawing_model(Stream stream, void *body, SInt32 version)
{
    Stream s = stream;
    // Decides two things below: whether the owner can be a Scene or Panel, and whether there is a
    // handle to log.
    bool in_handle = stream_object_storage(s) == kStoreHandle;
    body = stream_grow_object(s, body, Size(sizeof(Drawing_Model)));
    if (stream_body_size(s) < Size(sizeof(Drawing_Model)))
        return;
    auto *d = static_cast<Drawing_Model *>(body);
    std::memset(static_cast<void *>(d), 0, sizeof *d);
    // From version 512 the kind stands alone as two bytes. Older streams hold an image of the
    // whole record, with the kind at offset 4 behind a 4-byte slot.
    if (version >= 512) {
        d->drawing_kind = SInt16(stream_read_u16(s));
    } else {
        UInt8 old[kDrawingModelStoredSize];
        read_image(s, old, sizeof old);
        d->drawing_kind = get16(old, 4);
    }
    SInt16 kind = d->drawing_kind;
    // A kind above 6, one that is neither scene nor panel, or a drawing not held in a handle has a
    // Model as owner.
    if (kind > 6 || !in_handle || !(scene_kind(kind) || kind == kPanelPage)) {
        stream_set_user_value(s, 0);
        d->owner = read_backlink(s, read_model, "Model", &d->owner);
    } else {
        d->owner = read_backlink(s, read_scene, scene_kind(kind) ? "Scene" : "Panel", &d->owner);
    }
    d->specs = static_cast<Draw_Specs_Handle>(
        stream_read_object(s, read_draw_specs, "Draw_Specs", nullptr, kStoreHandle, false));
    if (d->specs)
        d->objects = static_cast<Handle>(
            stream_read_object(s, read_diagram_struct_array, "diagram_struct_array", nullptr, kStoreHandle, false));
    if (!stream_error(s) && d->specs && *d->specs) {
        // The stored counts give way to those of the table: 4 slots with one null handle give
        // object_slot_count 4 and object_count 3. After an error the counts stay as read.
        long slots = d->objects ? long(GetHandleSize(d->objects) / Size(sizeof(Object_Handle))) : 0;
        long live = 0;
        for (long i = 0; i < slots; ++i)
            if (reinterpret_cast<Object_Handle *>(*d->objects)[i])
                ++live;
        (*d->specs)->object_slot_count = SInt32(slots);
        (*d->specs)->object_count = SInt32(live);
    }
    // The spatial grid is derived: build_drawing_grid makes it once the whole document has been
    // read, so that a document refused later leaves nothing behind that the stream does not know.
    d->grid = nullptr;
    d->dependents_registry = static_cast<Handle>(
        stream_read_object(s, dependents_read_proc, "Dependents", nullptr, kStoreHandle, false));
    // The procedure is given only the address of the record, so the handle is recovered from it
    // for the log. A drawing that cannot be logged fails the read, because the opener would not
    // learn of it.
    if (in_handle)
        if (Handle h = RecoverHandle(Ptr(body)))
            if (!g_read_drawings.note(reinterpret_cast<Drawing_Handle>(h)) && !stream_error(s))
                stream_set_error(s, kStreamNoObjectMemory);
}

void log_read_drawings() { g_read_drawings.start(); }

void log_read_units() { g_read_units.start(); }

std::vector<Adopted_Units> take_read_units() { return g_read_units.take(); }

std::vector<Drawing_Handle> take_read_drawings() { return g_read_drawings.take(); }

// Call before a document is read. When the read is over, keep_read_model_parts or
// drop_read_model_parts settles what becomes of the logged parts.
void log_read_model_parts()
{
    g_read_views.start();
    g_read_indexes.start();
}

// For a document that is accepted: the lists are taken and thrown away, while the views and
// indexes live on in their models.
void keep_read_model_parts()
{
    g_read_views.take();
    g_read_indexes.take();
}

// For a document that is refused: frees the logged views and indexes. The fields of the models
// that point to them are not cleared here, so those models must not free them again.
void drop_read_model_parts()
{
    for (Handle view : g_read_views.take())
        svc_dispose_equation_view(view);
    for (Handle index : g_read_indexes.take())
        svc_dispose_entity_index(index);
}

// Gives a drawing its spatial grid once the document has been read. May be called repeatedly: a
// drawing that has a grid keeps it and answers true. False means no drawing or no memory.
bool build_drawing_grid(Drawing_Handle drawing)
{
    if (!drawing || !*drawing)
        return false;
    if ((*drawing)->grid)
        return true;
    // The grid is made before the drawing's record is touched, because the allocation may move
    // that record.
    Handle grid = svc_new_object_grid();
    if (!grid)
        return false;
    (*drawing)->grid = grid;
    return true;
}

// The registry still belongs to the drawing; the caller gets the handle itself, not a copy.
Handle drawing_dependents(Drawing_Handle drawing)
{
    return drawing && *drawing ? (*drawing)->dependents_registry : nullptr;
}

// --- Draw_Specs ---

void write_draw_specs(Stream stream, void *body)
{
    auto *d = static_cast<Draw_Specs *>(body);
    UInt8 b[kDrawSpecsImageSize] = {};
    // The image is laid out without gaps: eight 2-byte values at 0, four 4-byte values at 16,
    // eleven 2-byte values at 32, eight single bytes at 54, then 2-byte values at 62 and 66,
    // ending at byte 74.
    const SInt16 head[8] = {d->scroll_origin.v, d->scroll_origin.h, d->saved_scroll_origin.v, d->saved_scroll_origin.h,
                            d->content_height,  d->content_width,   d->pages_down,            d->pages_across};
    for (int i = 0; i < 8; ++i)
        put16(b, 2 * i, head[i]);
    put32(b, 16, d->object_slot_count);
    put32(b, 20, d->object_count);
    put32(b, 24, d->sector_number);
    put32(b, 28, d->draw_flags);
    // The order in this array is the stored order: the value at place i goes to 32 + 2 * i, so
    // zoom, at place 9, lies at 50. read_draw_specs has a matching array of addresses, and the two
    // must change together.
    const SInt16 mid[11] = {d->selection_count, d->active_object,     d->last_selected, d->sector_count,
                            d->name_font,       d->name_size,         d->equation_order, d->background_colour,
                            d->display_filter,  d->zoom,              d->saved_zoom};
    for (int i = 0; i < 11; ++i)
        put16(b, 32 + 2 * i, mid[i]);
    const UInt8 raw[8] = {d->check_state, d->saved_check_state, d->option_byte, d->anim_stock,
                          d->anim_flow,   d->anim_conv,         UInt8(d->story_value), d->spare};
    std::memcpy(b + 54, raw, 8);
    for (int i = 0; i < 2; ++i)
        put16(b, 62 + 2 * i, d->value_display_defaults[i]);
    for (int i = 0; i < 4; ++i)
        put16(b, 66 + 2 * i, d->text_block_defaults[i]);
    stream_write_bytes(stream, b, sizeof b);
}

void read_draw_specs(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Draw_Specs)));
    if (stream_body_size(stream) < Size(sizeof(Draw_Specs)))
        return;
    auto *d = static_cast<Draw_Specs *>(body);
    std::memset(static_cast<void *>(d), 0, sizeof *d);
    UInt8 b[kDrawSpecsImageSize];
    read_image(stream, b, sizeof b);
    // A point is stored with its vertical part first, and its horizontal part two bytes on.
    d->scroll_origin = Point{get16(b, 0), get16(b, 2)};
    d->saved_scroll_origin = Point{get16(b, 4), get16(b, 6)};
    d->content_height = get16(b, 8);
    d->content_width = get16(b, 10);
    d->pages_down = get16(b, 12);
    d->pages_across = get16(b, 14);
    // Provisional values: read_drawing_model replaces both counts after an undamaged read.
    d->object_slot_count = get32(b, 16);
    d->object_count = get32(b, 20);
    d->sector_number = get32(b, 24);
    d->draw_flags = get32(b, 28);
    // Addresses in the order of the writer's array, so one loop fills the eleven fields.
    SInt16 *mid[11] = {&d->selection_count, &d->active_object, &d->last_selected, &d->sector_count,
                       &d->name_font,       &d->name_size,     &d->equation_order, &d->background_colour,
                       &d->display_filter,  &d->zoom,          &d->saved_zoom};
    for (int i = 0; i < 11; ++i)
        *mid[i] = get16(b, 32 + 2 * i);
    d->check_state = b[54];
    d->saved_check_state = b[55];
    d->option_byte = b[56];
    d->anim_stock = b[57];
    d->anim_flow = b[58];
    d->anim_conv = b[59];
    d->story_value = SInt8(b[60]);
    d->spare = b[61];
    for (int i = 0; i < 2; ++i)
        d->value_display_defaults[i] = get16(b, 62 + 2 * i);
    for (int i = 0; i < 4; ++i)
        d->text_block_defaults[i] = get16(b, 66 + 2 * i);
    // A colour outside 0 to 255 is replaced by 0 and does not fail the read.
    if (d->background_colour < 0 || d->background_colour >= kScreenColours)
        d->background_colour = 0;
}

// --- diagram_struct_array ---

void write_diagram_struct_array(Stream stream, void *body)
{
    long count = std::max<long>(long(stream_user_value(stream)), 0); // the owner kept it within the block
    auto *slots = static_cast<Object_Handle *>(body);
    // The count is stored with the table, so the reader does not depend on the user value or on
    // the Draw_Specs.
    stream_write_u32(stream, UInt32(count));
    // Empty slots are written as null objects. Leaving them out would shift the later objects and
    // change the indices by which they are known.
    for (long i = 0; i < count && !stream_error(stream); ++i)
        stream_write_object(stream, write_diagram_struct, "diagram_struct", slots[i], kStoreHandle, false,
                            kDiagramStructVersion);
}

void read_diagram_struct_array(Stream stream, void *body, SInt32)
{
    long count = long(SInt32(stream_read_u32(stream)));
    if (stream_error(stream))
        return;
    // A slot index is an SInt16, so 32768 slots, with 32767 as the last index, is the most a table
    // can have. A slot is also reckoned at two bytes or more of the stream: with 100 bytes left, a
    // count of 51 is refused before anything is allocated.
    if (count < 0 || count > 32768 || count > (stream_size(stream) - stream_position(stream)) / 2) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    Size size = Size(count) * Size(sizeof(Object_Handle));
    body = stream_grow_object(stream, body, size);
    // When growing failed, the block has no room for the slots and nothing more is read.
    if (stream_body_size(stream) < size)
        return;
    auto *slots = static_cast<Object_Handle *>(body);
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        slots[i] = static_cast<Object_Handle>(
            stream_read_object(stream, read_diagram_struct, "diagram_struct", nullptr, kStoreHandle, false));
        // The index is taken from the position in the table, whatever the object had stored. A
        // block shorter than a diagram_struct may not contain the field and is left alone.
        if (slots[i] && GetHandleSize(reinterpret_cast<Handle>(slots[i])) >= Size(sizeof(diagram_struct)))
            (*slots[i])->slot_index = SInt16(i);
    }
}

// --- Draw_Index, Model_Index ---

namespace {

// Shared by both reference records, which have the same layout and differ only in the type their
// container points to.
void write_index(Stream s, Model_Index *ref, bool drawing)
{
    stream_write_u16(s, UInt16(ref->index));
    stream_write_u16(s, 0); // the two bytes after the index
    // Under the caller flag the reference keeps its index but loses its container.
    void *part = stream_caller_flag(s) ? nullptr : ref->container;
    stream_set_stored_size(s, drawing ? kDrawingModelStoredSize : kSimulationModelStoredSize);
    if (drawing)
        stream_write_object(s, write_drawing_model, "Drawing_Model", part, kStoreHandle, true, kDrawingModelVersion);
    else
        stream_write_object(s, write_simulation_model, "Simulation_Model", part, kStoreHandle, true,
                            kSimulationModelVersion);
}

void read_index(Stream s, Model_Index *ref, bool drawing, SInt32 version)
{
    // Cleared first, so that a failing read does not leave an old address in the reference.
    ref->container = nullptr;
    // From version 512 the index comes first, followed by two bytes that are read and dropped. The
    // older image has a 4-byte slot ahead of it, so its index lies at offset 4.
    if (version >= 512) {
        ref->index = SInt16(stream_read_u16(s));
        stream_read_u16(s);
    } else {
        UInt8 old[kIndexStoredSize] = {};
        stream_read_bytes(s, old, sizeof old);
        ref->index = get16(old, 4);
    }
    ref->container = drawing ? read_backlink(s, read_drawing_model, "Drawing_Model", &ref->container)
                             : read_backlink(s, read_simulation_model, "Simulation_Model", &ref->container);
}

} // namespace

void write_draw_index(Stream stream, void *body) { write_index(stream, static_cast<Model_Index *>(body), true); }

void read_draw_index(Stream stream, void *body, SInt32 version)
{
    // A reference is part of a larger record and cannot be grown here, so a body that is too small
    // is left untouched.
    if (stream_body_size(stream) >= Size(sizeof(Model_Index)))
        read_index(stream, static_cast<Model_Index *>(body), true, version);
}

void write_model_index(Stream stream, void *body) { write_index(stream, static_cast<Model_Index *>(body), false); }

void read_model_index(Stream stream, void *body, SInt32 version)
{
    // The same size condition as for a Draw_Index.
    if (stream_body_size(stream) >= Size(sizeof(Model_Index)))
        read_index(stream, static_cast<Model_Index *>(body), false, version);
}

void write_model_index_array(Stream stream, void *body)
{
    long count = std::max<long>(long(stream_user_value(stream)), 0); // the owner kept it within the block
    auto *refs = static_cast<Model_Index *>(body);
    stream_write_u32(stream, UInt32(count));
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        // The stored size is given anew for each reference, because writing its container sets a
        // different one.
        stream_set_stored_size(stream, kIndexStoredSize);
        stream_write_object(stream, write_model_index, "Model_Index", &refs[i], kStoreInline, false, kModelIndexVersion);
    }
}

void read_model_index_array(Stream stream, void *body, SInt32)
{
    long count = long(SInt32(stream_read_u32(stream)));
    if (stream_error(stream))
        return;
    // There is no fixed limit as for diagram slots; only the rest of the stream bounds the count,
    // at two bytes a reference. A negative count is refused as well.
    if (count < 0 || count > (stream_size(stream) - stream_position(stream)) / 2) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    Size size = Size(count) * Size(sizeof(Model_Index));
    body = stream_grow_object(stream, body, size);
    if (stream_body_size(stream) < size)
        return;
    auto *refs = static_cast<Model_Index *>(body);
    // The references lie side by side in the grown block, and each is told its own size, which
    // read_model_index checks before filling it.
    for (long i = 0; i < count && !stream_error(stream); ++i)
        stream_read_object(stream, read_model_index, "Model_Index", &refs[i], kStoreInline, false, sizeof(Model_Index));
}

// --- Play_Where ---

void write_play_where(Stream stream, void *body)
{
    auto *p = static_cast<Play_Where *>(body);
    UInt8 b[kPlayWhereStoredSize] = {}; // the Draw_Index's address slot stays zero
    // The index goes out twice, here and in the Draw_Index that follows. read_play_where uses only
    // the second.
    put16(b, 4, p->where.index);
    put16(b, 8, p->view_type);
    put16(b, 10, p->scroll_origin.v);
    put16(b, 12, p->scroll_origin.h);
    put16(b, 14, p->zoom);
    b[16] = p->container_flag;
    b[17] = p->byte_17;
    stream_write_bytes(stream, b, sizeof b);
    stream_set_stored_size(stream, kIndexStoredSize);
    // The reference is written as an object of its own, since the fixed block cannot carry the
    // link to its drawing.
    stream_write_object(stream, write_draw_index, "Draw_Index", &p->where, kStoreInline, false, kDrawIndexVersion);
}

void read_play_where(Stream stream, void *body, SInt32)
{
    body = stream_grow_object(stream, body, Size(sizeof(Play_Where)));
    if (stream_body_size(stream) < Size(sizeof(Play_Where)))
        return;
    auto *p = static_cast<Play_Where *>(body);
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    UInt8 b[kPlayWhereStoredSize];
    read_image(stream, b, sizeof b);
    // The copy of the index in the block is passed over. The reference stays none until the
    // Draw_Index behind the block has been read.
    p->where = ref_none();
    p->view_type = get16(b, 8);
    p->scroll_origin = Point{get16(b, 10), get16(b, 12)};
    p->zoom = get16(b, 14);
    p->container_flag = b[16];
    p->byte_17 = b[17];
    // The size handed along is what read_draw_index compares with its record before it fills the
    // field.
    stream_read_object(stream, read_draw_index, "Draw_Index", &p->where, kStoreInline, false, sizeof p->where);
}

void play_where_dependent_handler(Handle dependent, SInt32 message, void *data)
{
    // Other messages are ignored, and a handle too small for a Play_Where is not touched.
    if (message != kDependentItemDeleted || !dependent || !*dependent ||
        GetHandleSize(dependent) < Size(sizeof(Play_Where)))
        return;
    auto *p = reinterpret_cast<Play_Where *>(*dependent);
    // Null data clears the reference whatever it points to. Otherwise it is cleared only if the
    // deleted item is its own container; a place in another drawing stays.
    if (!data || data == p->where.container)
        p->where = ref_none();
}

// Ties the key "plwh" to the handler and to the stream form of a Play_Where. Answers false when
// the descriptor cannot be made or the registration is refused.
bool register_play_where_handler()
{
    Type_Descriptor *d = make_type_descriptor("Play_Where", write_play_where, read_play_where, kPlayWhereVersion, nullptr);
    return d && register_dependent_handler("plwh", play_where_dependent_handler, d);
}
