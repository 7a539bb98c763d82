/*
 * Turns a click with a pad tool into a 'D' icon on the current drawing and a pad that belongs to
 * it. install_pad_objects places the entry points in the editing seams; from there pad_tool_click
 * turns the tool into a pad kind and create_pad_object does the work. The order there matters: the
 * icon comes first, because the pad is created with the icon's slot number, and the icon gets its
 * pad handle last. The number in a new name comes from scanning the icons of the current drawing.
 */
#include "output/pads/pad_objects.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_tree.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr SInt16 kPadStrings = 1006;
constexpr SInt16 kDiagramItems = 1500, kShowDiagramItem = 2;
constexpr SInt16 kSequenceView = 6;
constexpr SInt32 kLargestNumber = 30000; // numbers in names are read up to here

// A kind that is neither graph nor table falls through to the loop tool, so create_pad_object
// checks the range before it asks.
SInt16 pad_tool(SInt16 kind)
{
    return kind == kGraphPad ? SInt16(kToolGraphPad) : kind == kTablePad ? SInt16(kToolTablePad) : kLoopPadTool;
}

// Gives the icon its name text, where the diagram draws and edits it.
void set_object_name(SInt16 object, const std::string &name)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    // The new block is made before the old one is released, so an icon keeps its former name when
    // the allocation fails.
    Handle text = new_text_block(name);
    if (!text)
        return;
    // The record is looked up again after the allocation, since making a block may move others in
    // handle-based memory.
    o = object_record(object);
    if (o->text)
        DisposeHandle(o->text);
    o->text = text;
    o->text_length = SInt16(name.size());
}

// A pad made on a sequence Scene lies on the drawing at once, its top-left just above and left
// of the click.
void embed_at_click(Handle pad, WindowPtr window, Point local)
{
    const Rect b = pad_bounds(pad);
    // A click at v 100, h 200 gives the corner v 89, h 184, still in window coordinates.
    Point top_left{SInt16(local.v - 11), SInt16(local.h - 16)};
    {
        Port_Keeper keep(window);
        LocalToGlobal(&top_left);
    }
    // Only the place changes here; height and width come from the bounds the pad was created with.
    resize_pad(pad, Rect{top_left.v, top_left.h, SInt16(top_left.v + (b.bottom - b.top)),
                         SInt16(top_left.h + (b.right - b.left))});
    // Handles waiting update events until none is left, before embed_pad changes where the pad is
    // shown.
    while (pump_event(updateMask)) {
    }
    embed_pad(pad, window);
}

bool pad_tool_click(SInt16 tool, Point where, const EventRecord *event, bool join)
{
    EventRecord e = *event;
    e.where = where;
    const SInt16 kind = tool == kToolGraphPad ? kGraphPad : tool == kToolTablePad ? kTablePad : kLoopPad;
    create_pad_object(e, kind, join);
    // The click counts as taken even when create_pad_object made nothing.
    return true;
}

// A click on the diagram that an embedded pad takes (window point of the current drawing).
bool embedded_pad_click(Point where, const EventRecord *event)
{
    Handle pad = pad_at_point(current_drawing_window(), where);
    if (!pad)
        return false;
    click_pad(pad, event, inContent);
    return true;
}

void open_icon_pad(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (o && o->kind == 'D' && o->pad)
        show_pad(o->pad, false);
}

} // namespace

std::string pad_icon_name(const diagram_struct *o)
{
    if (!o || o->kind != 'D')
        return std::string();
    // The stored length is capped by the block's real size: a length of 12 on a block of 10 bytes
    // yields 10 characters.
    if (o->text && o->text_length > 0)
        return std::string(*o->text, size_t(std::min<Size>(o->text_length, GetHandleSize(o->text))));
    // Documents of earlier builds kept the name in the members field.
    return block_text(static_cast<Handle>(o->name_or_members));
}

std::string pad_default_name(SInt16 kind)
{
    return list_text(kPadStrings, kind == kGraphPad ? 15 : kind == kTablePad ? 30 : 39);
}

SInt16 next_pad_object_number(SInt16 kind)
{
    const std::string base = pad_default_name(kind);
    SInt32 highest = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'D' || !o->pad || pad_kind(o->pad) != kind)
            continue;
        const std::string name = pad_icon_name(o);
        // The name must be the base, one space and a digit. If the base were "Pad", "Pad 7" would
        // count, while "Pad", "Pads 7" and "Pad x" would not.
        if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != ' ' ||
            !std::isdigit(UInt8(name[base.size() + 1])))
            continue;
        SInt32 n = 0;
        // Reading stops at the first non-digit, so "12b" gives 12, and as soon as n passes the
        // limit. n can thus reach 300009 at most, and the cap below keeps the result plus one
        // within SInt16.
        for (size_t k = base.size() + 1; k < name.size() && std::isdigit(UInt8(name[k])) && n <= kLargestNumber; ++k)
            n = n * 10 + (name[k] - '0');
        highest = std::max(highest, std::min(n, kLargestNumber));
    }
    return SInt16(highest);
}

bool create_pad_object(const EventRecord &event, SInt16 kind, bool join)
{
    // Nothing is made while a run goes on: the icon would be left without the pad it stands for.
    if (kind < kGraphPad || kind > kLoopPad || run_state().state != kRunStopped)
        return false;
    WindowPtr window = current_drawing_window();
    Drawing_Handle drawing = current_drawing_model();
    if (!window || !drawing)
        return false;
    const SInt16 tool = pad_tool(kind);
    set_working_tool(tool);
    const Point local = event.where;
    const SInt16 object = create_diagram_entity('D', window_to_model_point(local), -1, join);
    if (object < 0) {
        svc_mark_changed();
        return false;
    }
    // One past the highest number, so gaps stay open: with 1 and 3 on the drawing the new icon
    // gets 4.
    set_object_name(object, pad_default_name(kind) + " " + std::to_string(next_pad_object_number(kind) + 1));
    if (diagram_struct *o = object_record(object))
        o->colour_index = tool_color_index(current_parts().play, tool);
    deselect_all();
    select_object(object);
    drag_new_object_if_held(object, local, event.when);
    deselect_object(object);
    // Read before create_pad and show_pad run, so the choice at the end rests on the state before
    // them.
    const bool multi_run = pending_multi_run();
    Handle pad = create_pad(made_pad_list_of_view(window), kind, drawing, object);
    // Without a pad the icon would stand for nothing, so it is taken off the drawing again.
    if (!pad) {
        dispose_diagram_object(object);
        return false;
    }
    if (view_kind_of_window(window) == kSequenceView)
        embed_at_click(pad, window, local);
    show_pad(pad, false);
    if (diagram_struct *o = object_record(object)) {
        // From here on open_icon_pad and the number scan recognise the icon, as both skip icons
        // without a pad.
        o->pad = pad;
        inval_object(object);
        set_menu_item_title(kDiagramMenu, kShowPadsItem, kDiagramItems, kShowDiagramItem);
        assign_object_to_sector(object);
    }
    svc_mark_changed();
    if (multi_run) {
        if (kind == kGraphPad && page_seams().edit_graph_page)
            page_seams().edit_graph_page(pad);
        else if (kind == kTablePad && page_seams().edit_table_page)
            page_seams().edit_table_page(pad);
    }
    return true;
}

void install_pad_objects()
{
    Editing_Seams &seams = editing_seams();
    for (SInt16 tool : {SInt16(kToolGraphPad), SInt16(kToolTablePad), kLoopPadTool})
        seams.tool_handler[tool] = pad_tool_click;
    seams.pad_click = embedded_pad_click;
    seams.open_pad = open_icon_pad;
}
