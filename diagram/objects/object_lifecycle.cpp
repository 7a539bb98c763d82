// Sections: defaults by kind; creating; frames and the extent; attachments; kind changes;
// disposing.
#include "diagram/objects/object_lifecycle.h"

#include "diagram/containers/container_access.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/diagram_window.h"
#include "shell/printing/page_grid.h"
#include "store/containers/list.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/interface/record_disposal.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr SInt16 kNewObjectBit = 0x4000;   // of flag_word: set when preference flag 11 is clear
constexpr SInt16 kLateContainerBit = 0x80; // of flag_word
constexpr SInt16 kSectorOpen = 0x1, kSectorTitleShown = 0x4;
constexpr SInt16 kRunControlNewButton = 6;

// True only while apply_object_kind_change redraws and reroutes pipes around a change to or from
// 'A'. It is a plain flag, not a counter, so a nested change would clear it early for the outer
// one.
bool g_kind_changing = false;

// The test for 0 comes first because strchr finds the terminating null of its string and would
// report kind 0 as framed. 'J' is left out although it is in kFrameKinds, so creation gives a
// slider no frame here.
bool is_framed(UInt8 kind) { return kind && std::strchr("tgPLNMHW", kind); }

// --- Defaults by kind ---

// The tool whose remembered colour a kind takes.
SInt16 tool_of_kind(UInt8 kind)
{
    if (kind_in(kind, kFlowKinds) || kind == 'd')
        return 3;
    if (kind_in(kind, kConverterKinds))
        return 5;
    switch (kind) {
    case 'a': return 7;
    case 'i': return 6;
    case 'g': return 13;
    case 't': return 15;
    case 'P': return 25;
    case 'J': return 29;
    case '@': return 12;
    case 'R': return 24;
    case 'F': return 0;
    case 'C': return 2;
    case 'G': return 20;
    case 'S': return 14;
    case 'L': return 26;
    case 'N': return 18;
    case 'W': return 22;
    case 'H': case 'M': return 28;
    case 'Z': return 16;
    // Stocks, aggregate containers, port circles, pad pages and the process pipe 'B' end up here.
    default: return 1;
    }
}

struct Text_Style {
    SInt16 font, size, justification, frame_style;
};

Text_Style text_style_of(UInt8 kind)
{
    switch (kind) {
    case 'g': case 'P': return {1, 18, 1, 1};
    case 'L': case 'M': case 'H': case 'W': return {1, 12, 0, 1};
    case 'N': return {1, 12, 1, 1};
    default: return {0, 0, 0, 0};
    }
}

// The record a kind hangs at +112, and its size; 0 for kinds without one made here.
Size kind_record_size(UInt8 kind)
{
    switch (kind) {
    case '@': case 'J': return Size(sizeof(Slider_Type));
    case 'G': return Size(sizeof(Gf_Type));
    case 'L': return Size(sizeof(Lid_Info));
    case 'N': return Size(sizeof(Button_Type));
    default: return 0;
    }
}

// The drawing's text defaults; -1 without a drawing.
SInt16 spec_or_none(SInt16 (*read)(Drawing_Handle)) { return read(current_drawing_model()); }

Handle current_book() { return current_parts().book; }
Handle current_play() { return current_parts().play; }

bool option_key_down() { return (current_modifiers() & optionKey) != 0; }

// An expanded container outside every sector has members.
bool expanded_container_has_members()
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        const diagram_struct *o = object_record(i);
        // The container test has to precede the cast: name_or_members is a LIST for a container,
        // but a text block keeps its scroll bar control in the same field.
        if (!o || o->alias_flag || !is_expanded_container(i) || !o->name_or_members ||
            list_is_empty(static_cast<LIST *>(o->name_or_members)))
            continue;
        Entity_Handle e = entity_at(o->entity_index);
        if (!e || (*e)->sector < 0)
            return true;
    }
    return false;
}

// The size of a new picture or movie frame: the window size of the document's level less 39 by
// 14; 80 x 80 when that window is as wide as the screen's work area.
Point media_frame_size()
{
    SInt16 width = 0, height = 0;
    window_size_for_code(book_window_size_code(current_book()), &width, &height);
    Rect work = work_area_rect();
    // A window 640 wide and 480 high on a wider work area gives a frame 601 wide and 466 high.
    // Point takes the vertical value first, so the height is the first member.
    if (width >= work.right - work.left)
        return Point{80, 80};
    return Point{SInt16(height - 14), SInt16(width - 39)};
}

Point creation_frame_size(UInt8 kind)
{
    if (kind == 'H' || kind == 'M')
        return media_frame_size();
    if (kind == 'g')
        return Point{58, 260};
    return default_frame_size(kind);
}

// The expanded area of a container below its box, model units.
Rect container_area_below(const Rect &box)
{
    // The area is 150 high and 240 wider than the box. A box with top 100, left 200, bottom 130,
    // right 240 gives top 170, left 80, bottom 320, right 360.
    return Rect{SInt16(box.bottom + 40), SInt16(box.left - 120), SInt16(box.bottom + 190), SInt16(box.right + 120)};
}

// The first expanded container outside every sector, in entity order, whose area wholly holds the
// object's rectangle with its label; the object becomes its member.
void join_enclosing_container(SInt16 index)
{
    Rect r = object_rect_with_label(index);
    if (EmptyRect(&r))
        return;
    // The label rectangle is in window units while container frames are in model units, so it is
    // converted before the comparison below.
    window_to_model_rect(&r);
    const Run_Specs *specs = current_run_specs();
    SInt32 entities = specs ? specs->entity_slot_count : 0;
    for (SInt32 e = 0; e < entities; ++e) {
        Entity_Handle entity = entity_at(SInt16(e));
        if (!entity || !kind_in((*entity)->kind, kContainerKinds) || (*entity)->sector >= 0)
            continue;
        SInt16 c = entity_diagram_object(SInt16(e));
        const diagram_struct *o = object_record(c);
        if (!o || c == index || !is_expanded_container(c))
            continue;
        Rect area = o->frame, both{};
        // The intersection equals the object's rectangle only when nothing of it sticks out. With
        // an area spanning 0 to 100 and an object spanning 80 to 120, the overlap is 80 to 100, so
        // the object does not join.
        if (SectRect(&area, &r, &both) && EqualRect(&both, &r)) {
            container_add_member(index, c);
            return;
        }
    }
}

// The kind record of a new object, with the defaults the store knows; false when it could not be
// allocated.
bool make_kind_record(SInt16 index, UInt8 kind)
{
    // Size 0 means the kind has no record made here, which counts as success; false is left for a
    // failed allocation alone, and new_diagram_object then gives the object up.
    Size size = kind_record_size(kind);
    if (size == 0)
        return true;
    Handle record = NewHandleClear(size);
    if (!record)
        return false;
    if (kind == 'L') {
        auto *page = reinterpret_cast<Lid_Info *>(*record);
        page->value_8 = 100;
        page->value_16 = -1;
    }
    object_record(index)->kind_record = record;
    return true;
}

void set_palette_button(SInt16 button, SInt16 state)
{
    if (shell_services().set_palette_button)
        shell_services().set_palette_button(button, state != 0);
}

void new_object_menus(UInt8 kind)
{
    // Without the Option key the item is enabled at once. With it held, containers must be in
    // expanded mode and one outside every sector must have members.
    if (!option_key_down() || (containers_expanded() && expanded_container_has_members()))
        svc_enable_menu_item(403, 7, true);
    if (!pref_flag_11(current_play())) {
        svc_enable_menu_item(404, 1, true);
        if (selection_involves_alias())
            svc_enable_menu_item(404, 2, true);
    }
    if (kind == 'D')
        svc_enable_menu_item(201, 4, true);
    svc_enable_menu_item(406, 6, true);
    set_palette_button(kRunControlNewButton, 0);
}

void empty_drawing_menus()
{
    // Pairs of menu and item. The palette button set afterwards takes the opposite state from the
    // one new_object_menus gives it, so the first object created reverses it.
    static constexpr SInt16 kDisabled[][2] = {
        {403, 7}, {404, 1}, {404, 2}, {404, 3}, {404, 5}, {201, 1}, {201, 2}, {201, 3},
        {202, 1}, {202, 2}, {202, 3}, {203, 7}, {203, 9}, {203, 10}, {203, 3}, {203, 6},
        {203, 4}, {203, 5}, {203, 1}, {406, 6},
    };
    for (const auto &item : kDisabled)
        svc_enable_menu_item(item[0], item[1], false);
    set_palette_button(kRunControlNewButton, 1);
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(false);
}

void retitle_run_item()
{
    bool sensitivity = svc_sensitivity_run_on(), sectors = sector_run_on(current_sector_specs());
    // The title number runs from 1 to 4: 1 for neither kind of run, 2 for sensitivity, 3 for
    // sectors, 4 for both.
    svc_retitle_run_menu(SInt16(1 + (sensitivity ? 1 : 0) + (sectors ? 2 : 0)));
}

// Frees an object that creation could not finish, leaving the table as it was.
SInt16 abandon_new_object(SInt16 index, SInt16 alert_item)
{
    // Freeing comes before trimming, because trim_object_slots drops only slots that are already
    // empty at the end of the table.
    free_diagram_object(index);
    trim_object_slots();
    diagram_alert(alert_item);
    return kNoIndex;
}

// Service hooks may be null; this calls one only when it is set.
template <class F> void call_if(F *f) { if (f) f(); }

} // namespace

// The single selected object, or one attached to it, is an alias.
bool selection_involves_alias()
{
    const Draw_Specs *specs = current_draw_specs();
    // With several objects selected last_selected alone would not describe the selection, so
    // anything but a count of one answers false.
    if (!specs || specs->selection_count != 1)
        return false;
    const diagram_struct *o = object_record(specs->last_selected);
    if (!o)
        return false;
    if (o->alias_flag)
        return true;
    for (SInt16 i = 0; o->attachments && i < o->attach_count; ++i) {
        const diagram_struct *a = object_record(reinterpret_cast<const SInt16 *>(*o->attachments)[i]);
        if (a && a->alias_flag)
            return true;
        o = object_record(specs->last_selected); // the record may have moved
    }
    return false;
}

void diagram_alert(SInt16 item)
{
    Str255 text;
    store_string(text, 1002, item);
    show_message_alert(kNoteAlert, text);
}

// --- Frames and the extent ---

Point default_frame_size(UInt8 kind)
{
    // Each Point is height, then width: a process frame is 75 high and 155 wide.
    switch (kind) {
    case 't': return Point{58, 260};
    case 'P': return Point{75, 155};
    case 'L': return Point{97, 230};
    case 'N': return Point{34, 34};
    case 'W': return Point{64, 60};
    default: return Point{150, 300};
    }
}

Rect default_object_rect(Rect r, UInt8 kind)
{
    Point size = default_frame_size(kind), limit = drawing_limit();
    // Each axis is corrected on its own, and only at the far edge. A text block with right 1100
    // under a limit of 1000 gets right 990 and left 730, its default width of 260 being laid out
    // back from the new edge.
    if (r.right > limit.h - 10) {
        r.right = SInt16(limit.h - 10);
        r.left = SInt16(r.right - size.h);
    }
    if (r.bottom > limit.v - 10) {
        r.bottom = SInt16(limit.v - 10);
        r.top = SInt16(r.bottom - size.v);
    }
    return r;
}

void update_drawing_extent()
{
    auto book = reinterpret_cast<Book_Handle>(current_book());
    Draw_Specs *specs = current_draw_specs();
    // Without a print setup the extent is left as it was, since it serves the page grid set up at
    // the end.
    if (!book || !(*book)->print_setup || !specs)
        return;
    bool any = false;
    SInt16 bottom = 0, right = 0;
    bool expanded_mode = containers_expanded() != 0;
    Handle table = current_object_table();
    // The walk reads the slots directly: it runs after every creation and deletion.
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        Object_Handle h = reinterpret_cast<Object_Handle *>(*table)[i];
        const diagram_struct *o = h ? *h : nullptr;
        // Empty slots and connectors do not count towards the extent, which is why creating or
        // disposing of a connector skips this function.
        if (!o || kind_in(o->kind, kConnectorKinds))
            continue;
        UInt8 kind = o->kind;
        Point corner{};
        if (!kind_in(kind, kFrameKinds | kContainerKinds) && kind != 'R') {
            corner = o->location;
        } else if (kind == 't' || kind == 'g' || kind == 'P') {
            Rect f = object_frame_rect(i);
            corner = Point{f.bottom, f.right};
        } else if (kind_in(kind, kContainerKinds) || std::strchr("NLMHW", kind)) {
            Rect r = object_rect_with_label(i);
            window_to_model_rect(&r);
            o = object_record(i);
            // A compressed container also reserves the room of its expanded frame. The exception
            // is a container with an alternate location while containers are not in expanded mode:
            // then the box and label alone count.
            if (kind_in(kind, kContainerKinds) && !is_expanded_container(i) && (expanded_mode || !has_alt_location(i)))
                unite_rect(&r, o->frame);
            corner = Point{r.bottom, r.right};
        } else if (kind == 'R') {
            Rect r = object_bounds(i);
            window_to_model_rect(&r);
            corner = Point{r.bottom, r.right};
        } else {
            corner = object_location(i); // 'J'
        }
        // The first object sets both values outright, so a drawing whose only object lies at -20
        // gets -20, not the initial 0.
        if (!any || corner.v > bottom)
            bottom = corner.v;
        if (!any || corner.h > right)
            right = corner.h;
        any = true;
    }
    Rect pads{};
    if (pad_services().window_pads_bounds && pad_services().window_pads_bounds(&pads)) {
        bottom = std::max(bottom, pads.bottom);
        right = std::max(right, pads.right);
    }
    // The specs are fetched again because the calls made during the walk may have moved them.
    specs = current_draw_specs();
    specs->content_height = bottom;
    specs->content_width = right;
    setup_page_grid(0);
}

// --- Creating ---

SInt16 new_diagram_object(UInt8 kind, Point where, SInt16 entity_or_end, bool join)
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing)
        return kNoIndex;
    Object_Handle h = new_object_record(kind);
    if (!h) {
        diagram_alert(10);
        return kNoIndex;
    }
    SInt16 index = add_drawing_object(drawing, h);
    // Until the table holds the handle, this function owns it and disposes of it directly. Once it
    // is in its slot, a later failure must go through abandon_new_object, which also empties the
    // slot.
    if (index < 0 || object_handle(drawing, index) != h) {
        DisposeHandle(Handle(h));
        diagram_alert(9);
        return kNoIndex;
    }

    Point limit = drawing_limit();
    diagram_struct *o = *h;
    // The location is held 25 units inside the far limits: with limit.v 1000, a request for 990
    // becomes 975. The near edges are not checked here.
    o->location = Point{std::min<SInt16>(where.v, SInt16(limit.v - 25)), std::min<SInt16>(where.h, SInt16(limit.h - 25))};
    o->colour_index = tool_color_index(current_play(), tool_of_kind(kind));
    o->label_place = std::strchr("@AJSlqsz", kind) ? 1 : 0;
    o->story_shown = 1;
    o->entity_index = entity_or_end;
    o->partner = kNoIndex;
    o->owner_sector = kind_in(kind, kFlowKinds) ? 0 : kNoIndex;
    o->source_index = kNoIndex;
    o->container_index = kNoIndex; // no container: the in-container byte stays 0
    o->twin = kNoIndex;
    o->link_field = kind == 'L' ? 1 : -1;
    o->alt_location = Point{-1, -1};
    o->flag_word = pref_flag_11(current_play()) ? 0 : kNewObjectBit;

    if (is_framed(kind)) {
        Point size = creation_frame_size(kind);
        Rect frame{o->location.v, o->location.h, SInt16(o->location.v + size.v), SInt16(o->location.h + size.h)};
        frame = default_object_rect(frame, kind);
        o = *h;
        o->frame = frame;
        // default_object_rect may have shifted the frame, so the location is taken from its corner
        // again; the two must agree for a framed kind.
        o->location = Point{frame.top, frame.left};
        store_alternate_frame(o, Rect{-1, -1, -1, -1});
        if (kind == 't') {
            o->face = spec_or_none(drawing_spec_72);
            o->font = spec_or_none(drawing_spec_66);
            o->size = spec_or_none(drawing_spec_68);
            o->justification = drawing_mode_3way(drawing);
            o->text_option = spec_or_none(drawing_spec_70);
        } else {
            Text_Style style = text_style_of(kind);
            o->font = style.font;
            o->size = style.size;
            o->justification = style.justification;
            o->text_option = style.frame_style;
        }
        if (kind == 'g')
            o->flag_word = SInt16(o->flag_word | kSectorOpen | kSectorTitleShown);
    }
    // Text blocks got their face from the drawing above. Connectors take -1, the kinds @, J, R and
    // W the drawing's default, and the rest 0.
    if (kind != 't')
        o->face = kind_in(kind, kConnectorKinds) ? SInt16(-1) : std::strchr("@JRW", kind) ? spec_or_none(drawing_spec_64) : SInt16(0);
    if (kind_in(kind, kContainerKinds)) {
        // The box is worked out from the object's location, so this has to follow the assignment
        // of the location above.
        Rect area = container_area_below(container_box_model_rect(index));
        (*h)->frame = area;
        if (kind == 'S')
            default_s_name(index);
    }

    // An object whose kind record could not be made is not kept (its kind's code reads the record
    // unchecked), with the memory alert.
    if (!make_kind_record(index, kind))
        return abandon_new_object(index, 10);
    if (kind == 'g' && editing_services().new_sector)
        editing_services().new_sector(index);
    if (std::strchr("PMHLNW", kind))
        set_object_frame_rect(index, (*h)->frame);
    // These hooks come after make_kind_record, so the record of a kind that has one is already
    // attached when they run.
    if (std::strchr("@JLRWZ", kind) && device_services().init_device_record)
        device_services().init_device_record(index);
    if (kind == 'N' && (*h)->kind_record && presentation_services().init_button_object)
        presentation_services().init_button_object(index);

    new_object_menus(kind);
    // A connector is finished here: it adds nothing to the extent, is not put in the grid and
    // joins no container.
    if (kind_in(kind, kConnectorKinds))
        return index;
    update_drawing_extent();
    // Flows are left out of the grid at this point; every other kind that gets this far is
    // inserted, and before it may become a container's member.
    if (!kind_in(kind, kFlowKinds))
        grid_insert_object(index);
    if (join && !std::strchr("ASgLMHW", kind))
        join_enclosing_container(index);
    return index;
}

// --- Attachments ---

bool attach_list_add(SInt16 index, SInt16 object)
{
    // `index` goes into the list kept by `object`, not the other way round. The list acts as a
    // set: an entry already present returns true and changes nothing.
    diagram_struct *o = object_record(object);
    if (!o)
        return false;
    Handle list = o->attachments;
    SInt16 count = list ? o->attach_count : 0;
    for (SInt16 i = 0; i < count; ++i)
        if (reinterpret_cast<const SInt16 *>(*list)[i] == index)
            return true;
    if (!list) {
        list = NewHandle(Size(sizeof(SInt16)));
    } else {
        SetHandleSize(list, Size(count + 1) * Size(sizeof(SInt16)));
        // When growing fails, only the local variable is cleared. The object keeps its old handle
        // and count, so its list stays usable after the alert.
        if (MemError() != noErr)
            list = nullptr;
    }
    if (!list) {
        diagram_alert(11);
        return false;
    }
    reinterpret_cast<SInt16 *>(*list)[count] = index;
    // The record is looked up again after the allocation, which may have moved it, and only now
    // are handle and count stored together.
    o = object_record(object);
    o->attachments = list;
    o->attach_count = SInt16(count + 1);
    return true;
}

void attach_list_remove_all(SInt16 index, SInt16 object)
{
    // Ends because each successful removal shortens the list by one entry; it clears duplicates
    // that a single removal would leave.
    while (attach_list_remove(index, object) >= 0) {
    }
}

SInt16 attach_list_remove(SInt16 index, SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || o->attach_count <= 0 || !o->attachments)
        return kNoIndex;
    auto *entries = reinterpret_cast<SInt16 *>(*o->attachments);
    // A count beyond the handle (a damaged record) is read as what the handle holds.
    SInt16 count = SInt16(std::min<Size>(o->attach_count, GetHandleSize(o->attachments) / Size(sizeof(SInt16))));
    SInt16 at = kNoIndex;
    for (SInt16 i = 0; i < count && at < 0; ++i)
        if (entries[i] == index)
            at = i;
    if (at < 0)
        return kNoIndex;
    // Closes the gap and keeps the order. Removing 8 from {5, 8, 9} finds it at 1, moves one entry
    // down, leaves {5, 9} and returns 1, the position it had.
    std::memmove(entries + at, entries + at + 1, Size(count - at - 1) * Size(sizeof(SInt16)));
    o->attach_count = --count;
    if (count == 0) {
        // An empty list has no handle at all; attach_list_add takes the null as the sign to
        // allocate a new one.
        DisposeHandle(o->attachments);
        o->attachments = nullptr;
    } else {
        SetHandleSize(o->attachments, Size(count) * Size(sizeof(SInt16)));
    }
    return at;
}

// --- Kind changes ---

bool object_kind_changing() { return g_kind_changing; }

void apply_object_kind_change(SInt16 object, UInt8 new_kind, UInt8 old_kind)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    // The object is invalidated here under its old kind and again at the end under the new one, so
    // both appearances are redrawn.
    svc_inval_object(object);
    o = object_record(object);
    o->kind = new_kind;
    // An alias gets no entity, so the code below cannot write the kind or the defined state of the
    // entity through it.
    Entity_Handle entity = entity_at(o->alias_flag ? kNoIndex : o->entity_index);
    bool expanded = containers_expanded() != 0;

    if (new_kind == 'A') {
        Rect box = has_alt_location(object) && !expanded ? container_alt_box_rect(object) : container_box_model_rect(object);
        // A real container needs room for its expanded area. If there is none, the kind is put
        // back in both the object and its entity, and the attached aliases, which are handled
        // last, have not been touched. An alias goes ahead without the room.
        if (Rect area = container_area_below(box); !container_frame_fits(object, &area, Point{0, 0}) && !object_record(object)->alias_flag) {
            diagram_alert(7);
            if (entity)
                (*entity)->kind = old_kind;
            object_record(object)->kind = old_kind;
            svc_inval_object(object); // the name is laid out again where it was
            return;
        }
        // The name's place is worked out as the object is drawn: it needs no simulated drag.
        g_kind_changing = true;
        object_record(object)->flag_word |= kCompressedBit;
        if (!expanded)
            svc_reroute_attached_pipes(object, 0, 0);
        if (editing_services().select_object)
            editing_services().select_object(object);
        svc_inval_diagram_window();
        svc_reroute_attached_pipes(object, 13, 13);
        const Run_Specs *specs = current_run_specs();
        // With two or more expanded containers already counted, the new one is marked with
        // kLateContainerBit.
        if (specs && specs->expanded_container_count >= 2)
            object_record(object)->flag_word |= kLateContainerBit;
        g_kind_changing = false;
    } else if (old_kind == 'A') {
        SInt16 status = entity ? (*entity)->defined : SInt16(0);
        // The old kind is put back while the window is invalidated and the members are let go, so
        // that code called meanwhile still sees a container. The new kind is set once the list is
        // empty, and the saved defined state is restored after it.
        object_record(object)->kind = 'A';
        object_record(object)->flag_word |= kCompressedBit;
        svc_inval_diagram_window();
        if (!object_record(object)->alias_flag) {
            auto *members = static_cast<LIST *>(object_record(object)->name_or_members);
            while (!list_is_empty(members)) {
                // The index is copied before list_remove, since the pointer leads into the item
                // being removed. Each member must lose both container_index and in_container, or
                // it would still claim a container that no longer lists it.
                SInt16 member = *static_cast<const SInt16 *>(list_item(list_first(members), members));
                list_remove(list_first(members), members);
                if (diagram_struct *m = object_record(member)) {
                    m->container_index = kNoIndex;
                    m->in_container = 0;
                }
            }
        }
        object_record(object)->kind = new_kind;
        if (entity)
            (*entity)->defined = status;
        if (expanded)
            object_record(object)->flag_word |= kLateContainerBit;
        g_kind_changing = true;
        svc_reroute_attached_pipes(object, 13, 13);
        g_kind_changing = false;
    }

    svc_inval_object(object);
    if (kind_in(new_kind, kFlowKinds))
        return;
    // Aliases are found among the attachments and follow the object's new kind. The record and its
    // list are looked up on every pass because invalidating may move them; attachments that are
    // not aliases are passed over.
    for (SInt16 i = 0; i < object_record(object)->attach_count; ++i) {
        const diagram_struct *owner = object_record(object);
        if (!owner->attachments)
            break;
        SInt16 a = reinterpret_cast<const SInt16 *>(*owner->attachments)[i];
        diagram_struct *alias = object_record(a);
        if (!alias || !alias->alias_flag)
            continue;
        svc_inval_object(a);
        alias = object_record(a);
        alias->kind = new_kind;
        if (new_kind == 'A')
            alias->flag_word |= kCompressedBit;
        svc_inval_object(a);
    }
}

// --- Disposing ---

void trim_object_slots()
{
    Drawing_Handle drawing = current_drawing_model();
    Draw_Specs *specs = current_draw_specs();
    if (!drawing || !specs || !(*drawing)->objects)
        return;
    SInt32 count = specs->object_slot_count;
    // Only empty slots at the end go. With slots used, empty, used, empty, empty the count falls
    // from 5 to 3; the hole at 1 stays, because closing it would change the index of the object
    // behind it.
    while (count > 0 && !object_slot_used(drawing, SInt16(count - 1)))
        --count;
    if (count == specs->object_slot_count)
        return;
    specs->object_slot_count = count;
    // With no slots left, the count alone becomes 0 and the handle keeps its size.
    if (count > 0)
        SetHandleSize((*drawing)->objects, Size(count) * Size(sizeof(Object_Handle)));
}

void free_diagram_object(SInt16 object)
{
    Drawing_Handle drawing = current_drawing_model();
    Object_Handle h = object_handle(drawing, object);
    if (!h)
        return;
    if ((*h)->kind == 'g' && (*(*drawing)->specs)->sector_count > 0)
        (*(*drawing)->specs)->sector_count -= 1;
    // A text block's scroll bar lives in name_or_members and has to go as a control. The field is
    // cleared so that dispose_object_records does not find the dead control there.
    if ((*h)->kind == 't' && (*h)->has_scroll_bar && (*h)->name_or_members) {
        DisposeControl(static_cast<ControlHandle>((*h)->name_or_members));
        (*h)->name_or_members = nullptr;
    }
    dispose_object_records(h);
    store_dispose_object_record(object);
}

void dispose_diagram_object(SInt16 object)
{
    Drawing_Handle drawing = current_drawing_model();
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    // The kind is copied because it is still needed after free_diagram_object, when the record is
    // gone.
    const UInt8 kind = o->kind;
    Handle act = drawing_act(drawing);
    Device_Services &devices = device_services();
    Story_Services &story = story_services();

    // The grid and the container let go first, while the object still has its geometry and its
    // container index.
    grid_remove_object(object);
    SInt16 container = container_of(object);
    if (container >= 0)
        svc_container_remove_member(object, container);

    if (kind == 'g') {
        if (editing_services().release_sector_contents)
            editing_services().release_sector_contents(object);
        if (presentation_services().unlink_sector_buttons)
            presentation_services().unlink_sector_buttons(drawing, object);
    }
    if (std::strchr("gHMPW", kind) && object_record(object)->movies && editing_services().detach_frame_movie)
        editing_services().detach_frame_movie(object);
    if (kind == 'N' && story.remove_act_button)
        story.remove_act_button(act, drawing, object);
    if (kind == 'W' && devices.unlink_flash_from_switch)
        devices.unlink_flash_from_switch(drawing, object);

    // A device bound to a valid variable leaves the Act's controller map.
    if (Handle record = object_record(object)->kind_record) {
        Model_Index bound = ref_none();
        // The record is read as the type its kind implies, and only if the handle is large enough
        // for it. Otherwise `bound` stays ref_none and no link is removed.
        if (std::strchr("@JW", kind) && GetHandleSize(record) >= Size(sizeof(Slider_Type)))
            bound = reinterpret_cast<const Slider_Type *>(*record)->variable;
        else if (kind == 'G' && GetHandleSize(record) >= Size(sizeof(Gf_Type)))
            bound = reinterpret_cast<const Gf_Type *>(*record)->variable;
        if (bound.container && entity_ref_valid(bound) && story.remove_entity_object_link)
            story.remove_entity_object_link(act, bound.index);
    }
    if (kind == 'L' && devices.drop_lid_links)
        devices.drop_lid_links(object);
    if (kind == 'N' && presentation_services().relink_button_variable)
        presentation_services().relink_button_variable(object);

    if (auto dependents = reinterpret_cast<Dependents_Handle>(object_record(object)->dependents)) {
        // Dependents are told while the object is still in its slot, so the reference they receive
        // can still be looked up. The field is then read again, and cleared before the list is
        // disposed of, so that the record keeps no pointer to it.
        Model_Index ref = make_ref(drawing, object);
        notify_dependents(dependents, kDependentItemDeleted, &ref);
        if (diagram_struct *live = object_record(object)) {
            dependents = reinterpret_cast<Dependents_Handle>(live->dependents); // a dependent may have let go
            live->dependents = nullptr;
            if (dependents)
                dependents_dispose(dependents);
        }
    }
    if (story.remove_object_from_stories)
        story.remove_object_from_stories(drawing, object);

    // From here on the index names an empty slot. Trimming must wait for this call, or the
    // object's own slot would still count as used.
    free_diagram_object(object);
    if (kind_in(kind, kConnectorKinds))
        call_if(pad_services().purge_stale_loop_pages);
    trim_object_slots();
    call_if(presentation_services().adjust_restore_menu);

    // Disposing of a process frame in a view mode other than 1 leaves the extent and these menus
    // alone; the run item is retitled in either case.
    if (kind != 'P' || svc_view_mode() == 1) {
        if (!kind_in(kind, kConnectorKinds))
            update_drawing_extent();
        // The pad is already out of the table, so this asks whether another one remains; the two
        // items go off with the last.
        if (kind == 'D' && !drawing_has_pad_icon(drawing)) {
            svc_enable_menu_item(201, 4, false);
            svc_enable_menu_item(202, 4, false);
        }
        const Draw_Specs *specs = current_draw_specs();
        if (specs && specs->object_count == 0)
            empty_drawing_menus();
    }
    retitle_run_item();
}
