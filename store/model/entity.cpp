// Entity records: kinds, creation with defaults and default names, freeing.
#include "store/model/entity.h"

#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

// String list 1000: model texts.
constexpr SInt16 kModelTexts = 1000;
constexpr SInt16 kTableFullText = 20;
constexpr SInt16 kNoMemoryText = 21;
constexpr SInt16 kDefaultNameText = 22; // ends with a two-character integer placeholder
constexpr SInt16 kStockEquationText = 23;
constexpr SInt16 kEquationText = 24;
constexpr SInt16 kGraphHelperName = 61;

void alert_model_text(SInt16 item)
{
    Str255 text;
    store_string(text, kModelTexts, item);
    show_message_alert(kNoteAlert, text);
}

// Replaces a text handle by a copy of `length` bytes with a terminating zero; length 0 leaves
// no handle. False when memory fails (the old text stays).
bool replace_text(Handle &text, SInt16 &text_length, const char *bytes, SInt16 length)
{
    if (length < 0)
        return false;
    // The new block is filled before the old one is freed, so a failed NewHandle leaves both the
    // old text and its length as they were.
    Handle fresh = nullptr;
    if (length > 0) {
        fresh = NewHandle(Size(length) + 1);
        if (!fresh)
            return false;
        std::memcpy(*fresh, bytes, size_t(length));
        (*fresh)[length] = 0;
    }
    if (text)
        DisposeHandle(text);
    text = fresh;
    text_length = length;
    return true;
}

void dispose_if(Handle h)
{
    if (h)
        DisposeHandle(h);
}

// The default name "<prefix><n>": the prefix is string 22 without its placeholder.
bool give_default_name(Entity_Handle entity, SInt32 number)
{
    Str255 format;
    store_string(format, kModelTexts, kDefaultNameText);
    // format[0] is the length byte of the Pascal string. A 9-character text gives a 7-character
    // prefix; a text too short to hold the placeholder is used whole.
    int prefix = format[0] >= 2 ? format[0] - 2 : format[0];
    char name[300];
    std::memcpy(name, format + 1, size_t(prefix));
    // The prefix has at most 253 bytes, so at least 47 remain in the buffer for the number and its
    // zero, and snprintf never cuts it short.
    int n = std::snprintf(name + prefix, sizeof name - size_t(prefix), "%d", int(number));
    int length = prefix + n;
    // Names are held to 255 characters, and the cut falls on the digits: a 253-character prefix
    // with number 1234 makes 257 and keeps only "12".
    if (length > 255)
        length = 255;
    entity_struct *e = *entity;
    return replace_text(e->name, e->name_length, name, SInt16(length));
}

// An empty list string succeeds but leaves a null handle, which create_entity then takes as a
// missing equation.
bool give_list_text(Entity_Handle entity, SInt16 item, bool as_equation)
{
    Str255 text;
    store_string(text, kModelTexts, item);
    entity_struct *e = *entity;
    if (as_equation)
        return replace_text(e->equation, e->equation_length, reinterpret_cast<const char *>(text + 1), text[0]);
    return replace_text(e->name, e->name_length, reinterpret_cast<const char *>(text + 1), text[0]);
}

// Expects a record cleared to zero and sets only the fields whose start value is something else.
// The index fields need kNoIndex because 0 is a valid slot.
void apply_defaults(entity_struct *e)
{
    // Four of the high/low pairs start as 1 and 0; the animation pair starts as 0 and 0.
    static const double kStats[kStatValueCount] = {1, 0, 1, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(e->stat_values, kStats, sizeof kStats);
    e->stock_params[kParamTransitTime] = 1;
    e->stock_params[kParamCapacity] = 1;
    e->stock_params[kParamInflowLimit] = 1;
    e->stock_params[kParamRoom] = plus_infinity();
    e->end_value = undefined_value();
    e->display_value = undefined_value();
    e->conversion_value = 1;
    e->object_index = kNoIndex;
    e->option_entity_a = kNoIndex;
    e->option_entity_b = kNoIndex;
    e->sector = -1;
    e->device_ref = ref_none();
}

} // namespace

// --- Kinds ---

bool kind_has_entity(UInt8 kind) { return kind && std::strchr("slqzASbfkmoruxycEhg", kind) != nullptr; }
// strchr also finds the terminating zero of the letter list, so kind 0 has to be ruled out first
// or it would count as a match. The other kind tests do the same.
bool is_stock_kind(UInt8 kind) { return kind && std::strchr("Alqsz", kind) != nullptr; }
bool is_flow_kind(UInt8 kind) { return kind && std::strchr("bfkmoruxy", kind) != nullptr; }
bool is_converter_kind(UInt8 kind) { return kind && std::strchr("cEh", kind) != nullptr; }

// An A entity starts with 0 here although is_stock_kind counts it as a stock. Only an s stock
// reads the Run_Specs; without them it gets just the stock bit.
SInt16 default_entity_flags(UInt8 kind)
{
    if (kind == 'l' || kind == 'q' || kind == 'z')
        return kFlagStockKind;
    if (kind == 's') {
        Run_Specs *specs = current_run_specs();
        return SInt16(kFlagStockKind | (specs && specs->cant_go_neg_default ? kFlagNonNegative : 0));
    }
    return 0;
}

// --- Queries ---

bool entity_index_valid(SInt16 index) { return entity_at(index) != nullptr; }

Entity_Handle entity_at(SInt16 index)
{
    Simulation_Handle model = current_simulation_model();
    if (!model || !current_run_specs() || !current_entity_table())
        return nullptr;
    return model_entity_handle(model, index);
}

// The answer is a bare slot number that has meaning only in its own object table, so an object in
// a drawing that is not current is reported as none.
SInt16 entity_diagram_object(SInt16 index)
{
    if (!entity_index_valid(index))
        return kNoIndex;
    Model_Index ref = entity_to_object_ref(make_ref(current_simulation_model(), index));
    auto drawing = static_cast<Drawing_Handle>(ref.container);
    if (!drawing || drawing != current_drawing_model() || !object_slot_used(drawing, ref.index))
        return kNoIndex;
    return ref.index;
}

// --- Creating and freeing ---

SInt16 create_entity(UInt8 kind, bool no_default_name)
{
    // The cleared block matters for the failure path below: delete_model_entity may run on this
    // half-built record and frees every handle that is not null.
    auto entity = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
    if (!entity) {
        alert_model_text(kNoMemoryText);
        return kNoIndex;
    }
    Simulation_Handle model = current_simulation_model();
    SInt16 index = add_entity(model, entity);
    // Until the slot is seen to hold this very handle, the record belongs to this function and is
    // freed directly; delete_model_entity works only through the slot.
    if (index < 0 || model_entity_handle(model, index) != entity) {
        DisposeHandle(Handle(entity));
        alert_model_text(kTableFullText);
        return kNoIndex;
    }
    (*entity)->kind = kind;

    bool named = true;
    // An h converter gets its fixed name even under no_default_name. S and g entities start
    // nameless; create_diagram_entity may later name a g after its title.
    if (kind == 'h') {
        named = give_list_text(entity, kGraphHelperName, false);
    } else if (!no_default_name && kind != 'S' && kind != 'g') {
        Run_Specs *specs = current_run_specs();
        // The counter is raised before use, so a counter of 4 gives a name ending in 5. A creation
        // that fails afterwards does not give its number back.
        specs->default_name_counter += 1;
        named = give_default_name(entity, specs->default_name_counter);
    }
    if (named)
        set_default_equation(entity);
    // set_default_equation reports nothing, so a null equation handle is the sign that it failed.
    // Kind g has no equation by design and is exempt.
    bool has_equation = kind == 'g' || (*entity)->equation;
    if (!named || !has_equation) {
        // The table now holds the record, so it must go through its slot; a plain DisposeHandle
        // would leave a dangling entry there.
        delete_model_entity(model, index);
        alert_model_text(kNoMemoryText);
        return kNoIndex;
    }

    apply_defaults(*entity);
    (*entity)->flags = default_entity_flags(kind);
    // The new entity has not been compiled, so the model can no longer count as fully defined.
    current_run_specs()->all_defined = 0;
    update_entity_menu_items();
    svc_mark_entity_names_stale(index);
    return index;
}

// Frees the owned handles first, then the record, then clears the slot. Links that other entities
// or diagram objects hold to this index are not touched.
void delete_model_entity(Simulation_Handle model, SInt16 index)
{
    Entity_Handle entity = model_entity_handle(model, index);
    if (!entity)
        return;
    Run_Specs *specs = *(*model)->run_specs;
    specs->entity_count -= 1;
    entity_struct *e = *entity;
    if (e->name_length != 0 || e->name)
        dispose_if(e->name);
    dispose_if(e->equation);
    dispose_if(e->inputs);
    dispose_if(e->dependents);
    dispose_if(e->in_links);
    dispose_if(e->out_links);
    dispose_if(e->gf_x);
    dispose_if(e->gf_y);
    dispose_if(e->tokens);
    dispose_if(e->document);
    if (e->run_histories) {
        if (e->history_capacity > 0) {
            auto *entries = reinterpret_cast<run_handle *>(*e->run_histories);
            // The walk stops at the smaller of the recorded count and the entries the block can
            // hold: a count of 5 in a block with room for 3 frees 3.
            SInt32 room = SInt32(GetHandleSize(e->run_histories) / Size(sizeof(run_handle)));
            SInt32 count = e->history_count < room ? e->history_count : room;
            for (SInt32 i = 0; i < count; ++i) {
                dispose_if(entries[i].data);
                dispose_if(entries[i].extra);
            }
        }
        DisposeHandle(e->run_histories);
    }
    // flagged_entity_count counts the entities with this bit, so it has to fall with the record.
    if (e->flags & kFlagRestamp)
        specs->flagged_entity_count -= 1;
    // One field holds two record types, and array_kind tells which disposer fits. It must still be
    // correct when the entity is deleted.
    if (e->array_info) {
        if (e->array_kind == kArrayedEntity)
            svc_dispose_array_info(e->array_info);
        else
            svc_dispose_subscript_tuple(e->array_info);
    }
    // The dispose services may move memory, so the record pointer is fetched again from its handle
    // before each further field is read.
    e = *entity;
    if (e->units)
        svc_dispose_units(e->units);
    if ((e = *entity)->run_work)
        svc_dispose_run_work(e->run_work);
    if ((e = *entity)->queue)
        svc_dispose_queue(e->queue);
    if ((e = *entity)->poster)
        svc_dispose_poster(e->poster);
    DisposeHandle(Handle(entity));
    reinterpret_cast<Entity_Handle *>(*(*model)->entities)[index] = nullptr;
}

void delete_entity(SInt16 index)
{
    if (entity_index_valid(index))
        delete_model_entity(current_simulation_model(), index);
}

// The kind must be set before this call, since it chooses between the stock text and the general
// one.
void set_default_equation(Entity_Handle entity)
{
    if (!entity || (*entity)->kind == 'g')
        return;
    give_list_text(entity, is_stock_kind((*entity)->kind) ? kStockEquationText : kEquationText, true);
}

// Length 0 succeeds and leaves the entity nameless with a null handle; a negative length is
// refused. The names are marked stale only after a successful change.
bool set_entity_name(Entity_Handle entity, const char *text, SInt16 length)
{
    if (!entity || !replace_text((*entity)->name, (*entity)->name_length, text, length))
        return false;
    svc_mark_entity_names_stale((*entity)->index); // the sorted names follow every new name
    return true;
}

// Only the text changes: neither the entity's defined field nor the model's all_defined is reset
// here.
bool set_entity_equation(Entity_Handle entity, const char *text, SInt16 length)
{
    return entity && replace_text((*entity)->equation, (*entity)->equation_length, text, length);
}

namespace {

int g_menu_batch = 0;        // open Entity_Menu_Batch brackets
bool g_menu_pending = false; // an update was asked for inside them

} // namespace

Entity_Menu_Batch::Entity_Menu_Batch() { ++g_menu_batch; }

Entity_Menu_Batch::~Entity_Menu_Batch()
{
    // The depth is already 0 and the request cleared when the update runs, so it does its work
    // instead of being deferred again.
    if (--g_menu_batch == 0 && g_menu_pending) {
        g_menu_pending = false;
        update_entity_menu_items();
    }
}

void update_entity_menu_items()
{
    if (g_menu_batch > 0) {
        g_menu_pending = true;
        return;
    }
    Run_Specs *specs = current_run_specs();
    SInt32 count = specs ? specs->entity_count : 0;
    SInt32 s_count = 0, selected = 0;
    svc_selected_s_containers(&s_count, &selected);
    // With 3 entities the items stay on while selected is 2 and go off at 3. Without Run_Specs the
    // count is 0 and they are off.
    bool enabled = count > 0 && selected < count;
    svc_enable_menu_item(406, 1, enabled);
    svc_enable_menu_item(406, 11, enabled);
    shell_services().set_palette_button(1, count == 0);
}

SInt16 create_diagram_entity(UInt8 kind, Point where, SInt16 entity_index, bool in_container)
{
    // Kinds without an entity ignore entity_index, and a negative answer from the object service
    // is passed on unchanged.
    if (!kind_has_entity(kind)) {
        SInt16 object = svc_new_diagram_object(kind, where, kNoIndex, in_container);
        if (object < 0)
            return object;
        if (kind == 'C') {
            svc_enable_menu_item(201, 3, true);
        } else if (kind == 'D') {
            svc_enable_menu_item(201, 4, true);
            svc_enable_menu_item(203, 4, true);
            svc_enable_menu_item(203, 1, true);
        } else if (kind == 'R' && !pref_flag_7(current_parts().play)) {
            svc_enable_menu_item(203, 6, true);
            svc_enable_menu_item(203, 1, true);
        }
        return object;
    }

    Drawing_Handle drawing = current_drawing_model();
    if (entity_index < 0) {
        // The entity comes first because the object is made with its index. If the object then
        // fails, the entity is deleted again so that none is left without a diagram object.
        SInt16 entity = create_entity(kind, false);
        if (entity < 0)
            return kNoIndex;
        SInt16 object = svc_new_diagram_object(kind, where, entity, in_container);
        Object_Handle o = object_handle(current_drawing_model(), object);
        if (!o) {
            delete_entity(entity);
            return kNoIndex;
        }
        Entity_Handle e = entity_at(entity);
        (*e)->object_index = object;
        if (kind == 'g' && (*o)->text && (*o)->text_length > 0) {
            // The frame's title length counts its terminating zero; the name's does not.
            const Size room = std::min<Size>(GetHandleSize((*o)->text), (*o)->text_length);
            // A title "Sales" stored with length 6 gives a name length of 5. The search is bounded
            // by the block size too, so a missing zero cannot lead past its end.
            const SInt16 length = SInt16(strnlen(*(*o)->text, size_t(room)));
            // set_entity_name allocates before it copies, which could move the title block while a
            // plain pointer into it is in use; the lock holds it in place.
            HLock((*o)->text);
            set_entity_name(e, *(*o)->text, length);
            HUnlock((*o)->text);
        }
        if (kind != 'h')
            svc_entity_index_add(entity);
        if (kind == 'c' || kind == 'E' || kind == 'h')
            svc_enable_menu_item(201, 1, true);
        svc_assign_object_to_sector(object);
        return object;
    }

    // A ghost of an existing entity.
    SInt16 aliased = entity_diagram_object(entity_index);
    // A ghost gets no entity of its own. Its entity_index holds the object index of the original:
    // if entity 12 is drawn by object 40, the ghost stores 40, not 12.
    SInt16 object = svc_new_diagram_object(kind, where, kNoIndex, in_container);
    Object_Handle ghost = object_handle(drawing, object);
    if (!ghost)
        return kNoIndex;
    (*ghost)->alias_flag = 1;
    (*ghost)->entity_index = aliased;
    if (Object_Handle original = object_handle(drawing, aliased)) {
        (*ghost)->colour_index = (*original)->colour_index;
        svc_attach_list_add(object, aliased);
    }
    if (kind == 'A' || kind == 'S')
        (*object_handle(drawing, object))->flag_word |= kGhostContainer;
    svc_enable_menu_item(201, 1, true);
    svc_assign_object_to_sector(object);
    return object;
}
