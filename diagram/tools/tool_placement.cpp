/*
 * Turns clicks of the placement tools, the alias tool and the eraser into changes of the diagram.
 * install_tool_placement puts a handler for each tool into the editing seams, and each handler
 * passes on a copy of the event with the point it was given. A placement converts that point to
 * model units, makes the object, selects it alone and starts a drag if the button is still down.
 * The alias tool leaves an entity index in g_alias_source, which decides the kind of the next
 * object and is cleared as that object is made. The eraser tracks the pointer until release and
 * deletes what lies there.
 */
#include "diagram/tools/tool_placement.h"

#include "diagram/containers/container_rules.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/hover.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tools.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/time.h"

#include <limits>

namespace {

constexpr SInt16 kStockLeftMargin = 15; // model units a new stock keeps from the left edge
// The eraser looks through objects that carry this bit in their flag word.
constexpr SInt16 kClickExcludedFlag = 0x1000;

// An entity index, not an object index. pick_alias_source sets it and make_object uses it up.
SInt16 g_alias_source = -1;

// The eraser's mark on the object under the pointer: sectors and text blocks show their corner
// handles, clouds nothing, every other kind its hover highlight.
void erase_highlight(SInt16 object, bool on)
{
    const UInt8 kind = object_kind(object);
    // The eraser passes -1 when the pointer is over nothing, and that ends here too.
    if (!object_exists(object) || kind == 'd')
        return;
    if (kind != 'g' && kind != 't') {
        hover_highlight_object(object, on);
        return;
    }
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    if (on) {
        draw_object_nubs(object);
    } else {
        erase_object_nubs(object);
        inval_object_nubs(object); // a selected one draws its handles again
        update_diagram_window();
    }
    SetPort(saved);
}

// Zero without a pick, so callers can use the result as a condition.
UInt8 picked_kind()
{
    return g_alias_source >= 0 ? entity_kind(g_alias_source) : UInt8(0);
}

// Makes the object; the pick of the alias tool serves this one placement.
SInt16 make_object(UInt8 kind, Point model, bool join)
{
    const SInt16 source = g_alias_source;
    // Cleared before the object is made, so the pick is spent even when the making fails.
    g_alias_source = -1;
    const SInt16 object = create_diagram_entity(kind, model, source, join);
    if (object >= 0)
        note_diagram_edit();
    return object;
}

} // namespace

// Two conditions lead to a drag: the button is still down after the wait, and the object is still
// selected. The window is updated first so that the new object is on screen before the drag
// begins.
void drag_new_object_if_held(SInt16 object, Point where, UInt32 since)
{
    while (StillDown() && TickCount() - since < kPlacementHoldTicks)
        wait_next_tick();
    if (StillDown() && object_selected(object)) {
        update_diagram_window();
        diagram_click_object(where);
    }
}

SInt16 alias_source() { return g_alias_source; }
void clear_alias_source() { g_alias_source = -1; }

SInt16 place_converter(const EventRecord &event, SInt16 tool, bool join)
{
    const Point local = event.where;
    const Point model = window_to_model_point(local);
    // The summing variant also leaves kToolConverter as the working tool.
    set_working_tool(kToolConverter);
    // A pick outranks the tool: after picking a variable of kind 's' the new object is an 's',
    // whichever converter tool was used.
    const UInt8 kind = picked_kind() ? picked_kind() : tool == kToolConverterE ? UInt8('E') : UInt8('c');
    const SInt16 object = make_object(kind, model, join);
    if (object < 0)
        return -1;
    deselect_all();
    select_object(object);
    // The hold is timed from now, after the object was made; place_stock times it from the press
    // itself, so a slow creation there uses up part of the wait.
    drag_new_object_if_held(object, local, TickCount());
    return object;
}

SInt16 place_stock(const EventRecord &event, SInt16 tool, bool join)
{
    set_working_tool(tool);
    Point model = window_to_model_point(event.where);
    // Measured in model units: a click at 3 places the stock at 15.
    if (model.h < kStockLeftMargin)
        model.h = kStockLeftMargin;
    UInt8 kind = tool == kToolStockL ? 'l' : tool == 33 ? 'q' : tool == 34 ? 'z' : tool == kToolContainerStock ? 'A' : 's';
    if (picked_kind())
        kind = picked_kind();
    // Has to be read before make_object, which clears the pick.
    const bool aliased = g_alias_source >= 0;
    const SInt16 object = make_object(kind, model, join);
    if (object < 0)
        return -1;
    // An alias is left out because it shows a variable that already has its limits.
    if (kind == 'l' && !aliased)
        if (Entity_Handle e = entity_at(entity_index_of_object(object))) {
            // Both limits of a new conveyor are open.
            (**e).stock_params[kParamCapacity] = std::numeric_limits<double>::infinity();
            (**e).stock_params[kParamInflowLimit] = std::numeric_limits<double>::infinity();
        }
    deselect_all();
    // Containers are selected by a routine of their own, after the flag is set.
    if (kind == 'A' || kind == 'S') {
        if (diagram_struct *o = object_record(object))
            o->flag_word = SInt16(o->flag_word | 0x1); // compressed
        select_container(object);
    } else {
        select_object(object);
    }
    drag_new_object_if_held(object, event.where, event.when);
    return object;
}

SInt16 pick_alias_source(const EventRecord &event)
{
    const SInt16 hit = hit_test_objects(event.where, false, false);
    const diagram_struct *o = object_record(hit);
    // Over empty space an earlier pick stays in force.
    if (!o)
        return -1;
    // A container of this kind cannot be picked; clicking one also drops the earlier pick.
    if (o->kind == 'S') {
        g_alias_source = -1;
        return hit;
    }
    const SInt16 entity = entity_index_of_object(hit);
    if (!entity_at(entity))
        return hit;
    g_alias_source = entity;
    SInt16 tool = -1;
    switch (entity_kind(entity)) {
    case 's': tool = kToolStock; break;
    case 'A': tool = kToolContainerStock; break;
    case 'l': tool = kToolStockL; break;
    case 'q': tool = 33; break;
    case 'z': tool = 34; break;
    default:
        // Converters and flows are both placed again with the converter tool; picked_kind still
        // hands on their own kind.
        if (kind_in(entity_kind(entity), kConverterKinds | kFlowKinds))
            tool = kToolConverter;
        break;
    }
    // Kinds without a tool here leave the current tool alone, though the pick is kept.
    if (tool >= 0 && current_tool() != tool)
        select_tool(tool);
    return hit;
}

bool erase_tool_click(const EventRecord &event)
{
    auto target_at = [](Point p) {
        const SInt16 hit = hit_test_objects(p, false, false);
        const diagram_struct *o = object_record(hit);
        return o && !(o->flag_word & kClickExcludedFlag) ? hit : SInt16(-1);
    };
    // While the button is down the object under the pointer is highlighted (clouds never are).
    if (diagram_window().clip_to_content)
        diagram_window().clip_to_content();
    // Clipping stays on from here, so each return below calls this first.
    auto unclip = [] {
        if (diagram_window().unclip)
            diagram_window().unclip();
    };
    // The object highlighted now, -1 none. The highlight changes only when the target does, which
    // keeps it from flickering.
    SInt16 shown = -1;
    Point where = event.where;
    while (StillDown()) {
        GetMouse(&where);
        const SInt16 now = target_at(where);
        if (now != shown) {
            erase_highlight(shown, false);
            erase_highlight(now, true);
            shown = now;
        }
        wait_next_tick();
    }
    erase_highlight(shown, false);
    // Uses the last point polled in the loop, or the click's own point if the button was already
    // up.
    const SInt16 object = target_at(where);
    const diagram_struct *o = object_record(object);
    if (!o) {
        unclip();
        return false;
    }
    // A locked presentation keeps what is not part of the stock-and-flow picture.
    if (pref_flag_12(document_prefs(current_parts().play)) &&
        (!is_model_diagram_kind(object) || (o->kind == 't' && o->text_mode == 1))) {
        unclip();
        return false;
    }
    // Neither kind can be deleted directly, so undo and the working tool stay as they were.
    if (o->kind == 'd' || o->kind == 'h') {
        unclip();
        return false;
    }
    hook_clear_undo_delete();
    const bool deleted = delete_diagram_object(object);
    unclip();
    if (!deleted)
        return false;
    set_working_tool(kToolDelete);
    note_diagram_edit();
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(false);
    return true;
}

void install_tool_placement()
{
    Editing_Seams &seams = editing_seams();
    // The event is copied because the caller's is const; it must not be null.
    auto stock = [](SInt16 tool, Point where, const EventRecord *event, bool placement) {
        EventRecord e = *event;
        e.where = where;
        return place_stock(e, tool, placement) >= 0;
    };
    auto converter = [](SInt16 tool, Point where, const EventRecord *event, bool placement) {
        EventRecord e = *event;
        e.where = where;
        return place_converter(e, tool, placement) >= 0;
    };
    for (SInt16 tool : {SInt16(kToolStock), SInt16(kToolStockL), SInt16(33), SInt16(34), SInt16(kToolContainerStock)})
        seams.tool_handler[tool] = stock;
    seams.tool_handler[kToolConverter] = converter;
    seams.tool_handler[kToolConverterE] = converter;
    // The press counts as handled even when nothing was under the pointer, and the same holds for
    // the eraser below.
    seams.tool_handler[kToolGhost] = [](SInt16, Point where, const EventRecord *event, bool) {
        EventRecord e = *event;
        e.where = where;
        pick_alias_source(e);
        return true;
    };
    seams.tool_handler[kToolDelete] = [](SInt16, Point where, const EventRecord *event, bool) {
        EventRecord e = *event;
        e.where = where;
        erase_tool_click(e);
        return true;
    };
    // diagram_chrome_click calls this on a click in the tool strip, so going to the strip drops a
    // pick.
    tool_seams().forget_ghost_entity = clear_alias_source;
}
