// Drawing models, the object table, the drawing stack and the Draw_Specs accessors.
#include "store/model/drawing_model.h"

#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/model_stack.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/slot_table.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// The current drawing and cached copies of three of its fields. make_current sets all four
// together; code that replaces a field of the current drawing has to refresh the copy as well, as
// grow_table does for g_objects. g_specs can also point at the startup specs while g_drawing is
// null.
Drawing_Handle g_drawing = nullptr;
Draw_Specs *g_specs = nullptr;
Handle g_objects = nullptr;
Handle g_grid = nullptr;
Model_Stack g_stack;
Draw_Specs_Handle g_startup = nullptr;

// The last usable index is then 32766, so the slot count itself still fits the SInt16 that
// object_index_end and a failed add answer.
constexpr SInt32 kMaxObjectSlots = 32767; // object indices are 16-bit
constexpr SInt16 kProcessNameFont = 21;
constexpr SInt16 kProcessNameSize = 9;

// Null both for a null drawing and for one without specs, so accessors built on it need a single
// test.
Draw_Specs *specs_of(Drawing_Handle d) { return d && (*d)->specs ? *(*d)->specs : nullptr; }

// The result points into the table's block and goes stale when the table is resized or replaced,
// so callers index it at once and fetch it again on each pass. The table must not be null.
Object_Handle *slots(Handle table) { return reinterpret_cast<Object_Handle *>(*table); }


// Switches without saving the previous drawing; push_drawing_model is the way to get it back. Null
// clears the cached copies too, so none of them outlives its drawing.
void make_current(Drawing_Handle d)
{
    g_drawing = d;
    if (d) {
        g_specs = specs_of(d);
        g_objects = (*d)->objects;
        g_grid = (*d)->grid;
    } else {
        g_specs = nullptr;
        g_objects = nullptr;
        g_grid = nullptr;
    }
}

// Adds exactly one slot. The count goes up only after the new table is stored, so a failed growth
// leaves the drawing as it was. The drawing must have specs.
bool grow_table(Drawing_Handle d)
{
    Handle table = grow_slot_table((*d)->objects, specs_of(d)->object_slot_count, kMaxObjectSlots);
    if (!table)
        return false;
    (*d)->objects = table;
    // Growing may answer a different handle, and the cached copy would then still name the old
    // table.
    if (g_drawing == d)
        g_objects = table;
    ++specs_of(d)->object_slot_count;
    return true;
}

// The slot must exist and be free: the count of live objects goes up without looking at what the
// slot held. The back-link and slot_index let a record be traced to its place from its handle
// alone.
void store_object(Drawing_Handle d, Object_Handle object, SInt16 index)
{
    slots((*d)->objects)[index] = object;
    if (object) {
        (*object)->drawing = d;
        (*object)->slot_index = index;
        specs_of(d)->object_count += 1;
    }
}

// Pushes a drawing for the length of one operation; false (nothing to pop) when it cannot.
bool enter(Drawing_Handle d) { return push_drawing_model(d); }

} // namespace

Draw_Defaults &draw_defaults()
{
    // One instance for the whole program, handed out by reference so that it can be changed.
    // new_draw_specs copies from it, so a change reaches only specs made afterwards.
    static Draw_Defaults defaults;
    return defaults;
}

// Cleared memory would leave index 0, which is a real slot, so these links are set to kNoIndex
// explicitly. The record belongs to no drawing until store_object fills in its back-link and slot.
Object_Handle new_object_record(UInt8 kind)
{
    auto h = reinterpret_cast<Object_Handle>(NewHandleClear(sizeof(diagram_struct)));
    if (!h)
        return nullptr;
    (*h)->kind = kind;
    (*h)->entity_index = kNoIndex;
    (*h)->source_index = kNoIndex;
    (*h)->container_index = kNoIndex;
    (*h)->slot_index = kNoIndex;
    return h;
}

// --- Creating and freeing ---

Draw_Specs_Handle new_draw_specs(SInt16 kind)
{
    auto h = reinterpret_cast<Draw_Specs_Handle>(NewHandleClear(sizeof(Draw_Specs)));
    if (!h)
        return nullptr;
    const Draw_Defaults &p = draw_defaults();
    Draw_Specs *s = *h;
    s->pages_down = 1;
    s->pages_across = 1;
    s->draw_flags = kDrawNew;
    // The three modes exclude each other and the lowest bit wins: options of 0x60 give kDrawMode0
    // alone. With none of the three bits set, drawing_mode_3way answers -1, the same as for
    // kDrawModeMinus1.
    if (p.report_options & 0x20)
        s->draw_flags |= kDrawMode0;
    else if (p.report_options & 0x40)
        s->draw_flags |= kDrawMode1;
    else if (p.report_options & 0x80)
        s->draw_flags |= kDrawModeMinus1;
    if (p.report_options & 0x100)
        s->draw_flags |= kDrawKeepRunning;
    if (p.report_options & 0x200)
        s->draw_flags |= kDrawFlag9;
    s->active_object = kNoIndex;
    s->last_selected = kNoIndex;
    if (kind == kProcessLayer) {
        s->name_font = kProcessNameFont;
        // The zoom comes from the drawing that is current now, because the new specs still hold 0
        // here. At zoom 256 the size becomes 9 * 256 / 128 = 18; at 64 it is 4, the half being cut
        // off; with no current specs it stays 9.
        Draw_Specs *current = g_specs;
        SInt16 zoom = current ? current->zoom : 128;
        s->name_size = SInt16(kProcessNameSize * zoom / 128);
    } else {
        s->name_font = p.var_name_font;
        s->name_size = p.var_name_size;
    }
    s->zoom = 128;
    s->saved_zoom = 128;
    s->check_state = 1;
    s->anim_stock = p.anim_stock;
    s->anim_flow = p.anim_flow;
    s->anim_conv = p.anim_conv;
    s->value_display_defaults[0] = p.retain_end_value;
    s->value_display_defaults[1] = p.show_name;
    s->text_block_defaults[0] = p.tblock_font;
    s->text_block_defaults[1] = p.tblock_size;
    s->text_block_defaults[2] = p.border;
    s->text_block_defaults[3] = p.style;
    return h;
}

// Answers a complete drawing or null. The object table stays null with a slot count of 0 until the
// first object is added, and the new drawing does not become current.
Drawing_Handle new_drawing_model(SInt16 kind, void *owner)
{
    auto d = reinterpret_cast<Drawing_Handle>(NewHandleClear(sizeof(Drawing_Model)));
    if (!d)
        return nullptr;
    Draw_Specs_Handle specs = new_draw_specs(kind);
    // The grid is asked for only once the specs exist, so the failure path below has at most the
    // specs and the drawing itself to free.
    Handle grid = specs ? svc_new_object_grid() : nullptr;
    if (!specs || !grid) {
        dispose_handle_if(Handle(specs));
        DisposeHandle(Handle(d));
        return nullptr;
    }
    (*d)->owner = owner;
    (*d)->drawing_kind = kind;
    (*d)->specs = specs;
    (*d)->grid = grid;
    return d;
}

// Order matters: dependents are told while the objects still exist, the records go while the table
// and specs can still be read, and the drawing's own handle is freed last.
void dispose_drawing_model(Drawing_Handle d)
{
    if (!d)
        return;
    if (Handle registry = (*d)->dependents_registry) {
        svc_notify_dependents_gone(registry);
        // The field is read again after the notification, so the registry disposed is the one the
        // drawing holds by then.
        svc_dispose_dependents((*d)->dependents_registry);
        (*d)->dependents_registry = nullptr;
    }
    if (specs_of(d) && (*d)->objects) {
        Drawing_Handle saved = g_drawing;
        make_current(d); // the record disposer works on the current drawing
        SInt32 count = specs_of(d)->object_slot_count;
        for (SInt32 i = 0; i < count; ++i)
            if (slots((*d)->objects)[i])
                svc_dispose_object_record(SInt16(i));
        // Puts back the caller's drawing, or none when the caller was working in the one being
        // disposed.
        make_current(saved == d ? nullptr : saved);
    }
    // Still needed when the block above was skipped, as for a drawing that never had an object
    // table.
    if (g_drawing == d)
        make_current(nullptr);
    // Done before the handle is freed, so that a later pop does not make a disposed drawing
    // current.
    model_stack_forget(g_stack, d);
    dispose_handle_if((*d)->objects);
    dispose_handle_if(Handle((*d)->specs));
    if ((*d)->grid)
        svc_dispose_object_grid((*d)->grid);
    DisposeHandle(Handle(d));
}

void dispose_handle_if(Handle h)
{
    if (h)
        DisposeHandle(h);
}

// --- The current drawing ---

Drawing_Handle current_drawing_model() { return g_drawing; }
Draw_Specs *current_draw_specs() { return g_specs; }
Handle current_object_table() { return g_objects; }
Handle current_object_grid() { return g_grid; }

void set_drawing_model(Drawing_Handle d) { make_current(d); }

// Saves the outgoing drawing, which may be null, and then switches. On false the current drawing
// is unchanged and there must be no matching pop_drawing_model; after true there must be exactly
// one.
bool push_drawing_model(Drawing_Handle d)
{
    if (!model_stack_push(g_stack, g_drawing))
        return false;
    make_current(d);
    return true;
}

void pop_drawing_model() { make_current(static_cast<Drawing_Handle>(model_stack_pop(g_stack))); }

void dispose_drawing_stack() { model_stack_dispose(g_stack); }

int drawing_stack_depth() { return model_stack_depth(g_stack); }

// Gives code that reads current_draw_specs something to work with before a drawing is current.
// Calling it again keeps the specs already made.
bool make_startup_draw_specs()
{
    if (!g_startup)
        g_startup = new_draw_specs(kScenePage);
    if (!g_startup)
        return false;
    (*g_startup)->option_byte = 1;
    // A drawing that is already current keeps its own specs; the first make_current replaces
    // these.
    if (!g_specs && !g_drawing)
        g_specs = *g_startup;
    return true;
}

void dispose_startup_draw_specs()
{
    if (!g_startup)
        return;
    // g_specs points into the block about to be freed, so it is cleared first, but only if it is
    // the startup one.
    if (g_specs == *g_startup)
        g_specs = nullptr;
    DisposeHandle(Handle(g_startup));
    g_startup = nullptr;
}

// --- The object table ---

SInt16 add_drawing_object(Drawing_Handle d, Object_Handle object)
{
    Draw_Specs *specs = specs_of(d);
    if (!specs)
        return kNoIndex;
    SInt32 count = specs->object_slot_count;
    SInt32 slot = first_free_slot((*d)->objects, count, specs->object_count);
    if (slot == count && !grow_table(d))
        return SInt16(count);
    store_object(d, object, SInt16(slot));
    return SInt16(slot);
}

// Places an object at a fixed index instead of the first free one. Any answer other than `index`
// means it was not stored, and the caller still holds the record.
SInt16 put_drawing_object_at(Drawing_Handle d, Object_Handle object, SInt16 index)
{
    Draw_Specs *specs = specs_of(d);
    if (!specs)
        return kNoIndex;
    if (index < 0)
        return SInt16(specs->object_slot_count);
    // Grows slot by slot until the index exists: index 5 in a table of 2 slots takes four rounds
    // and ends with 6. Slots gained before a failure stay in the table.
    while (specs_of(d)->object_slot_count <= index)
        if (!grow_table(d))
            return SInt16(specs_of(d)->object_slot_count);
    // An occupied slot is refused, since overwriting it would lose the record there and count it
    // twice.
    if (slots((*d)->objects)[index])
        return SInt16(specs_of(d)->object_slot_count);
    store_object(d, object, index);
    return index;
}

// Disposes of one object through the disposal service, without the model push that
// delete_drawing_objects makes. A free or out-of-range index is ignored.
void delete_drawing_object(Drawing_Handle d, SInt16 index)
{
    Object_Handle object = object_handle(d, index);
    if (!object || !enter(d))
        return;
    UInt8 kind = (*object)->kind;
    // The device is unlinked while its record can still be read.
    if (kind == 'J' || kind == 'W')
        svc_unlink_device(d, index);
    svc_dispose_diagram_object(index);
    pop_drawing_model();
}

void delete_drawing_objects(Drawing_Handle d)
{
    if (!specs_of(d) || !enter(d))
        return;
    // Deleting an object also acts on the current Simulation_Model, so that is pushed along with
    // the drawing. If this push fails, the drawing already pushed has to be popped before leaving.
    Simulation_Handle model = model_simulation(current_manuscript_model());
    if (!push_simulation_model(model)) {
        pop_drawing_model();
        return;
    }
    SInt32 count = specs_of(d)->object_slot_count;
    // Deleting one object can take others with it and shrink the table, so the live slot count and
    // the slot itself are checked on every pass. The starting count keeps the walk from following
    // slots appended meanwhile.
    for (SInt32 i = 0; i < count && i < specs_of(d)->object_slot_count; ++i)
        if (object_slot_used(d, SInt16(i)))
            svc_delete_diagram_object(SInt16(i));
    // Popped in the reverse order of the pushes.
    pop_simulation_model();
    pop_drawing_model();
}

Draw_Specs_Handle drawing_specs(Drawing_Handle d) { return d ? (*d)->specs : nullptr; }
Handle drawing_object_array(Drawing_Handle d) { return d ? (*d)->objects : nullptr; }
SInt16 drawing_kind(Drawing_Handle d) { return d ? (*d)->drawing_kind : SInt16(kNoDrawing); }

// The checked way into the table: null for no drawing, no specs, no table, an index out of range
// or a free slot. The lookups and walks below rely on it instead of testing these cases
// themselves.
Object_Handle drawing_object_handle(Drawing_Handle d, SInt16 index)
{
    Draw_Specs *specs = specs_of(d);
    if (!specs || !(*d)->objects || index < 0 || index >= specs->object_slot_count)
        return nullptr;
    return slots((*d)->objects)[index];
}

Object_Handle object_handle(Drawing_Handle d, SInt16 index) { return drawing_object_handle(d, index); }

SInt32 object_slot_count(Drawing_Handle d)
{
    Draw_Specs *specs = specs_of(d);
    return specs ? specs->object_slot_count : 0;
}

// The end mark for walks over the objects. An empty drawing gives 0, one without specs kNoIndex,
// and first_object_index then gives the same value, so a walk ends before its first step.
SInt16 object_index_end(Drawing_Handle d)
{
    Draw_Specs *specs = specs_of(d);
    return specs ? SInt16(specs->object_slot_count) : kNoIndex;
}

SInt16 next_object_index(Drawing_Handle d, SInt16 index)
{
    SInt16 end = object_index_end(d);
    if (end < 0)
        return kNoIndex;
    // An index outside the table ends the walk. Passing -1 therefore does not start one, which is
    // why first_object_index tests slot 0 itself.
    if (index < 0 || index >= end)
        return end;
    for (SInt32 i = index + 1; i < end; ++i)
        if (drawing_object_handle(d, SInt16(i)))
            return SInt16(i);
    return end;
}

SInt16 first_object_index(Drawing_Handle d)
{
    if (object_index_end(d) < 0)
        return kNoIndex;
    if (drawing_object_handle(d, 0))
        return 0;
    return next_object_index(d, 0);
}

bool object_slot_used(Drawing_Handle d, SInt16 index) { return drawing_object_handle(d, index) != nullptr; }

// The container is untyped, so the reference must be one to a drawing's object.
bool object_ref_valid(Model_Index ref) { return object_slot_used(static_cast<Drawing_Handle>(ref.container), ref.index); }

SInt16 object_entity_index(Drawing_Handle d, SInt16 index)
{
    Object_Handle o = drawing_object_handle(d, index);
    if (!o || !kind_has_entity((*o)->kind))
        return kNoIndex;
    if (!(*o)->alias_flag)
        return (*o)->entity_index;
    // A ghost's entity_index names an object in the same drawing, not an entity. If ghost 7 holds
    // 2 and object 2 holds entity 14, the answer is 14. Just one step is followed: a ghost of a
    // ghost, or of a kind without entity, gives kNoIndex.
    Object_Handle original = drawing_object_handle(d, (*o)->entity_index);
    if (!original || (*original)->alias_flag || !kind_has_entity((*original)->kind))
        return kNoIndex;
    return (*original)->entity_index;
}

// --- Windows, Acts and interface objects ---

void *drawing_window(Drawing_Handle d)
{
    SInt16 kind = drawing_kind(d);
    // The model layer has a window only while its model shows that layer. The owner is an untyped
    // pointer and is read as a Model_Handle for this kind alone.
    if (kind == kModelLayer) {
        auto owner = static_cast<Model_Handle>((*d)->owner);
        if (model_current_layer(owner) != kLayerModel)
            return nullptr;
    }
    void *window = svc_document_window(current_parts().book, kind);
    if (!window)
        return nullptr;
    void *shown = shell_services().drawing_window_model(window);
    // A window of the right kind may be showing another drawing, so it counts only when it shows
    // this one.
    return shown == static_cast<void *>(d) ? window : nullptr;
}

// The two layers share the current script's act, while pages and the two numbered kinds find
// theirs through their owner.
Handle drawing_act(Drawing_Handle d)
{
    switch (drawing_kind(d)) {
    case kProcessLayer:
    case kModelLayer:
        return script_act(current_script());
    case kScenePage:
    case kPanelPage:
    case kDrawingKind5:
    case kDrawingKind6:
        return svc_play_record_owner((*d)->owner);
    default:
        return nullptr;
    }
}

void redraw_drawing_object(Drawing_Handle d, SInt16 index)
{
    // The window is tested first, so a drawing that is not on show costs no push. The push makes
    // the bare index refer to this drawing.
    if (!drawing_window(d) || !enter(d))
        return;
    svc_inval_object(index);
    pop_drawing_model();
}

Model_Index object_linked_entity_ref(Drawing_Handle d, SInt16 index)
{
    Object_Handle o = drawing_object_handle(d, index);
    if (!o)
        return ref_none();
    // Where the link is kept depends on the kind: most read kind_record, a 'D' reads its pad, and
    // an 'L' is looked up by drawing and index.
    switch ((*o)->kind) {
    case '@':
    case 'J':
    case 'R':
    case 'W':
    case 'Z':
        return svc_slider_entity_ref((*o)->kind_record);
    case 'D':
        return svc_pad_linked_entity_ref((*o)->pad);
    case 'G':
        return svc_gf_input_entity_ref((*o)->kind_record);
    case 'L':
        return svc_lid_linked_entity_ref(d, index);
    default:
        return ref_none();
    }
}

void goto_object_location(Drawing_Handle d, SInt16 index)
{
    Handle place = svc_play_where_of_object(d, index, false);
    if (!place)
        return;
    // The present place is captured before the jump, since afterwards it would be the destination.
    // It is handed to the history and not disposed here, unlike `place`.
    if (Handle here = svc_play_where_capture(false))
        svc_push_nav_history(here);
    svc_play_where_goto(place);
    svc_play_where_dispose(place);
}

bool drawing_has_pad_icon(Drawing_Handle d)
{
    for (SInt16 i = first_object_index(d); i != object_index_end(d); i = next_object_index(d, i))
        if ((*drawing_object_handle(d, i))->kind == 'D')
            return true;
    return false;
}

// Kinds without a rule of their own count as active; a missing object does not. `model` and
// `entity` matter only for an 'L'.
bool interface_object_active(Drawing_Handle d, SInt16 index, Simulation_Model **model, SInt16 entity)
{
    Object_Handle o = drawing_object_handle(d, index);
    if (!o)
        return false;
    switch ((*o)->kind) {
    case '@':
    case 'J':
        return svc_slider_active_in(d, index);
    case 'L':
        return svc_lid_drives_entity(d, index, model, entity);
    case 'W':
        return svc_switch_active_in(d, index);
    default:
        return true;
    }
}

// `row` is used only for an 'L'. A missing object or another kind gives 0, which cannot be told
// from a real value of 0.
double interface_object_value(Model_Index ref, SInt32 row)
{
    auto d = static_cast<Drawing_Handle>(ref.container);
    Object_Handle o = drawing_object_handle(d, ref.index);
    if (!o)
        return 0;
    switch ((*o)->kind) {
    case '@':
    case 'J':
        return svc_slider_value_in(d, ref.index);
    case 'L':
        return svc_lid_value_at(d, ref.index, row);
    case 'W':
        return svc_switch_value_in(d, ref.index);
    default:
        return 0;
    }
}

Handle interface_object_record(Drawing_Handle d, SInt16 index)
{
    Object_Handle o = drawing_object_handle(d, index);
    if (!o)
        return nullptr;
    // Narrower than the set of kinds that use kind_record: a 'G' or an 'L' gets null here.
    switch ((*o)->kind) {
    case '@':
    case 'J':
    case 'R':
    case 'Z':
    case 'W':
        return (*o)->kind_record;
    default:
        return nullptr;
    }
}

// --- Draw_Specs accessors ---

namespace {
// False also when there are no specs, so a caller that negates it must test for specs separately.
bool flag(Drawing_Handle d, SInt32 bit)
{
    Draw_Specs *s = specs_of(d);
    return s && (s->draw_flags & bit) != 0;
}
void set_flag(Drawing_Handle d, SInt32 bit, bool on)
{
    if (Draw_Specs *s = specs_of(d))
        s->draw_flags = on ? (s->draw_flags | bit) : (s->draw_flags & ~bit);
}
} // namespace

bool drawing_flag_1(Drawing_Handle d) { return flag(d, kDrawFlag1); }
bool drawing_flag_2(Drawing_Handle d) { return flag(d, kDrawFlag2); }
bool drawing_flag_10(Drawing_Handle d) { return flag(d, kDrawStoryOn); }
void set_drawing_flag_1(Drawing_Handle d, bool on) { set_flag(d, kDrawFlag1, on); }
void set_drawing_flag_2(Drawing_Handle d, bool on) { set_flag(d, kDrawFlag2, on); }
void set_drawing_flag_10(Drawing_Handle d, bool on) { set_flag(d, kDrawStoryOn, on); }
bool drawing_flag_4(Drawing_Handle d) { return flag(d, kDrawStory); }

// -1 means no specs and 0 that the flag is off; otherwise the value stored by set_drawing_flag_4.
SInt16 drawing_spec_60(Drawing_Handle d)
{
    Draw_Specs *s = specs_of(d);
    if (!s)
        return -1;
    return (s->draw_flags & kDrawStory) ? s->story_value : 0;
}

void set_drawing_flag_4(Drawing_Handle d, bool on, SInt8 value)
{
    Draw_Specs *s = specs_of(d);
    if (!s)
        return;
    set_flag(d, kDrawStory, on);
    // Switching off also drops the value, so a later reading cannot pick up an old one.
    s->story_value = on ? value : 0;
}

// These two answer the opposite of the stored bit. Without the specs test, a null drawing would
// answer true.
bool drawing_flag_8_clear(Drawing_Handle d) { return specs_of(d) && !flag(d, kDrawKeepRunning); }
bool drawing_flag_9_clear(Drawing_Handle d) { return specs_of(d) && !flag(d, kDrawFlag9); }
// The argument is inverted as well: true clears the bit.
void set_drawing_flag_8_clear(Drawing_Handle d, bool on) { set_flag(d, kDrawKeepRunning, !on); }
void set_drawing_flag_9_clear(Drawing_Handle d, bool on) { set_flag(d, kDrawFlag9, !on); }

// -1 stands for three cases: kDrawModeMinus1, no mode bit at all, and no specs.
SInt16 drawing_mode_3way(Drawing_Handle d)
{
    if (flag(d, kDrawMode0))
        return 0;
    if (flag(d, kDrawMode1))
        return 1;
    return -1;
}

void set_drawing_mode_3way(Drawing_Handle d, SInt16 value)
{
    // A value other than 0, 1 or -1 yields no bit and leaves the mode alone. Otherwise all three
    // bits are cleared before one is set, so going from 0 to 1 leaves kDrawMode1 only.
    SInt32 bit = value == 0 ? kDrawMode0 : value == 1 ? kDrawMode1 : value == -1 ? kDrawModeMinus1 : 0;
    Draw_Specs *s = specs_of(d);
    if (!s || !bit)
        return;
    s->draw_flags = (s->draw_flags & ~(kDrawMode0 | kDrawMode1 | kDrawModeMinus1)) | bit;
}

// These six read the defaults new_draw_specs filled in: two for value displays, then font, size,
// border and style for text blocks. -1 means no specs.
SInt16 drawing_spec_62(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->value_display_defaults[0] : SInt16(-1); }
SInt16 drawing_spec_64(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->value_display_defaults[1] : SInt16(-1); }
SInt16 drawing_spec_66(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->text_block_defaults[0] : SInt16(-1); }
SInt16 drawing_spec_68(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->text_block_defaults[1] : SInt16(-1); }
SInt16 drawing_spec_70(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->text_block_defaults[2] : SInt16(-1); }
SInt16 drawing_spec_72(Drawing_Handle d) { Draw_Specs *s = specs_of(d); return s ? s->text_block_defaults[3] : SInt16(-1); }
// The setters change this drawing's copy, not draw_defaults, and do nothing without specs.
void set_drawing_spec_62(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->value_display_defaults[0] = v; }
void set_drawing_spec_64(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->value_display_defaults[1] = v; }
void set_drawing_spec_66(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->text_block_defaults[0] = v; }
void set_drawing_spec_68(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->text_block_defaults[1] = v; }
void set_drawing_spec_70(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->text_block_defaults[2] = v; }
void set_drawing_spec_72(Drawing_Handle d, SInt16 v) { if (Draw_Specs *s = specs_of(d)) s->text_block_defaults[3] = v; }

void set_drawing_font_face(Drawing_Handle d, SInt16 font)
{
    if (Draw_Specs *s = specs_of(d))
        s->name_font = font;
}

void set_drawing_font_size(Drawing_Handle d, SInt16 size)
{
    Draw_Specs *s = specs_of(d);
    if (!s)
        return;
    s->name_size = size;
    // Only view mode 0 asks for a redraw of the diagram window, whichever drawing `d` is;
    // set_drawing_font_face asks for none.
    if (svc_view_mode() == 0)
        svc_inval_diagram_window();
}

// These three replace the animation settings copied from draw_defaults, for this drawing alone.
void set_drawing_spec_57(Drawing_Handle d, UInt8 v) { if (Draw_Specs *s = specs_of(d)) s->anim_stock = v; }
void set_drawing_spec_58(Drawing_Handle d, UInt8 v) { if (Draw_Specs *s = specs_of(d)) s->anim_flow = v; }
void set_drawing_spec_59(Drawing_Handle d, UInt8 v) { if (Draw_Specs *s = specs_of(d)) s->anim_conv = v; }
