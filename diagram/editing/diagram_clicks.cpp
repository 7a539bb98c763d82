/*
 * Turns mouse presses and keys in the diagram into selections, drags, edits and tool actions. A
 * press enters at diagram_content_click, which offers it to the special handlers in a fixed order
 * and then acts by tool; with the pointer it goes on to diagram_mouse_down, which sorts out double
 * clicks, names, object kinds, drags and the marquee. The shared click state carries the last
 * object, time, place and container level from one press to the next. Holds and the marquee poll
 * the mouse button, so these calls return only when the gesture is over or handed on.
 */
#include "diagram/editing/diagram_clicks.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/drawing/value_display.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/drawing_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/neighbour_hooks.h"
#include "store/containers/list.h"
#include "store/model/prefs.h"
#include "diagram/drawing/presentation_seams.h"
#include "store/model/services.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {


// One state for the whole program, also open to other code through click_state. Its last point is
// kept in model coordinates.
Click_State g_click;

// Waits until the button comes up (false) or the time has run (true). The time counts from the
// press itself, so whatever was done since then is part of the hold.
bool held_since(const EventRecord *event, UInt32 ticks)
{
    while (StillDown()) {
        if (TickCount() - event->when >= ticks)
            return true;
        wait_next_tick();
    }
    return false;
}

// The record the tool colours are read and stored through: the play, whose preferences the
// accessors find themselves.
Handle tool_colour_record() { return current_parts().play; }

// An index without an object counts as not excluded, so callers still have to check for a miss
// themselves.
bool excluded(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && (o->flag_word & kClickExcluded) != 0;
}

// Compares in model coordinates, so the zoom does not matter. The limit itself is outside: with a
// limit of 1000, 999 is accepted and 1000 is not.
bool beyond_limit(Point where)
{
    const Point lim = drawing_limit();
    const Point m = window_to_model_point(where);
    return m.v >= lim.v || m.h >= lim.h;
}

// An index without an object, such as -1, gives depth 0, which diagram_mouse_down relies on for
// empty space.
SInt16 container_depth_of(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o ? SInt16(o->in_container) : SInt16(0);
}

bool takes_name_press(UInt8 kind) { return kind_in(kind, kEntityKinds) || kind == 'D' || kind == 'J' || kind == '@'; }

// The object whose name label lies under a window point, -1 none (names are not hit otherwise).
SInt16 name_under(Point where)
{
    // A rectangle of one pixel, because the object search takes an area and an empty one would
    // contain no point.
    const Rect probe{where.v, where.h, SInt16(where.v + 1), SInt16(where.h + 1)};
    LIST *list = objects_in_rect(probe);
    if (!list)
        return -1;
    SInt16 found = -1;
    SInt32 position = -1;
    for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position)) {
        // The first match is kept while the rest of the list is walked through.
        if (found >= 0 || !takes_name_press(object_kind(i)) || excluded(i))
            continue;
        const Rect name = object_name_rect(i);
        if (PtInRect(where, &name))
            found = i;
    }
    // The list belongs to this function, so it has to be disposed of on the way out.
    list_dispose(list);
    return found;
}

// A press on the name of an unselected variable, pad, slider or knob: a variable's or pad's name
// opens for editing; a press that lasts, or one with Command alone, drags the label.
bool name_press(SInt16 hit, Point where, const EventRecord *event)
{
    // True means the press has been dealt with, even if nothing was dragged; false leaves it to
    // the caller. Names drawn at a size below 3 do not take presses.
    const Draw_Specs *s = current_draw_specs();
    const UInt8 kind = object_kind(hit);
    const bool named = kind_in(kind, kEntityKinds) || kind == 'D';
    if (!s || s->name_size < 3 || !takes_name_press(kind))
        return false;
    const Rect name = object_name_rect(hit);
    if (!PtInRect(where, &name))
        return false;
    if (named)
        select_object(hit);
    else if (object_record(hit)->face != 0)
        return true;
    // Command with no other modifier starts the drag at once. Any other press has to last
    // kDragHoldTicks first, and one released earlier has done its work by selecting.
    const bool command_alone = (event->modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == cmdKey;
    if (!command_alone && !held_since(event, kDragHoldTicks))
        return true;
    if (editing_seams().drag_label)
        editing_seams().drag_label(hit, name, command_alone, where);
    return true;
}

} // namespace

Click_State &click_state() { return g_click; }

Point last_click_point() { return g_click.last_point; }
// A negative coordinate stands for no last point, which is what forget_last_click_outside tests
// first.
void clear_last_click_point() { g_click.last_point = Point{-1, -1}; }

void forget_last_click_outside(const Rect &content)
{
    if (g_click.last_point.h < 0 || g_click.last_point.v < 0)
        return;
    // The stored model point is converted to the window again, so a point that no longer falls
    // inside the content is forgotten.
    if (!PtInRect(model_to_window_point(g_click.last_point), &content))
        clear_last_click_point();
}

// Gives up one tick, a sixtieth of a second, so that the loops that poll the button do not spin at
// full speed.
void wait_next_tick()
{
    UInt32 final_ticks = 0;
    Delay(1, &final_ticks);
}

bool kind_change_refused() { return false; }

void drawing_content_click(WindowPtr window, const EventRecord *event)
{
    if (!window || !event)
        return;
    Point where = event->where;
    // Converts by the current port, so the diagram's port must be the current one when this is
    // called.
    GlobalToLocal(&where);
    diagram_content_click(where, event);
}

// True means something took the press. The order of the tests is the order of priority, so moving
// one changes who gets a press that several could take.
bool diagram_content_click(Point where, const EventRecord *event)
{
    Editing_Seams &seams = editing_seams();
    // A location pick comes before the limit test, so it is offered presses beyond the drawing's
    // limit too.
    if (hook_location_pick_active() && seams.location_pick_click && seams.location_pick_click(where, event))
        return true;
    if (beyond_limit(where))
        return false;
    if (seams.movie_click && seams.movie_click(where, event))
        return true;
    const SInt16 hit = hit_test_objects(where, true, true);
    if (object_kind(hit) != 'N' && seams.pad_click && seams.pad_click(where, event)) {
        // The flag is raised just around deselect_all and must be lowered again straight after it.
        selection_state().bulk_deselect = true;
        deselect_all();
        selection_state().bulk_deselect = false;
        return true;
    }
    // Recorded only here, so presses taken above by a pick, a movie or a pad leave the last point
    // as it was.
    g_click.last_point = window_to_model_point(where);
    Cursor cursor{};
    // cursor_for_point may replace this with another tool, or with a negative number where no tool
    // acts.
    SInt16 tool = kToolPointer;
    cursor_for_point(where, event->modifiers, &cursor, &tool);
    // An open container's arrow takes the pointer wherever the tools are refused.
    const SInt16 arrow_of = tool == kToolPointer || (tool < 0 && svc_current_tool() == kToolPointer)
                                ? container_arrow_at(where)
                                : kNoIndex;
    if (arrow_of >= 0) {
        compress_by_arrow(arrow_of);
        return true;
    }
    if (tool < 0)
        return false; // no tool acts here while containers are expanded
    // An open editor gets the press before any tool, but after the container arrows and the
    // refusal above.
    const SInt16 active = active_object();
    if (active >= 0 && seams.active_editor_click && seams.active_editor_click(active, where, event))
        return true;
    const bool command = (event->modifiers & cmdKey) != 0;
    switch (tool) {
    case kToolPointer:
        diagram_mouse_down(where, event);
        return true;
    case kToolColour:
        colour_tool_click(where, event);
        return true;
    case kToolEyedropper:
        eyedropper_click(where);
        return true;
    case 4: case 8: case 10: case 27:
        SysBeep(1);
        return false;
    default:
        break;
    }
    // The table is indexed only within its size, so a tool number beyond it beeps just like a tool
    // without a handler.
    Tool_Click_Handler handler = tool >= 0 && tool < SInt16(std::size(seams.tool_handler)) ? seams.tool_handler[tool] : nullptr;
    if (!handler) {
        SysBeep(1);
        return false;
    }
    // The last argument is true only in view mode 0 with Command up.
    return handler(tool, where, event, svc_view_mode() == 0 && !command);
}

// True means the press is used up; false means the object has just been selected and the caller
// may go on to drag it. Containers return whatever container_click answers, without reaching the
// selection at the end.
bool click_object_by_kind(SInt16 hit, Point where, const EventRecord *event, bool double_click)
{
    const UInt8 kind = object_kind(hit);
    if (kind_in(kind, kContainerKinds))
        return container_click(event->modifiers, hit, where, false, double_click);
    if (kind == 't' && tblock_click(hit, where, *event))
        return true;
    if (kind == 'R' && value_display_click(hit, where))
        return true;
    if (kind_in(kind, kFlowKinds) && flow_arrow_end_click(hit, where, event))
        return true;
    Editing_Seams &seams = editing_seams();
    if (seams.kind_click && seams.kind_click(hit, where, event))
        return true;
    select_object(hit);
    return false;
}

namespace {

// A double click on a switch's control flips the switch as a click does, elsewhere on the switch
// it opens its settings.
bool on_switch_control(SInt16 hit, Point where)
{
    const Rect r = switch_control_rect(hit);
    return PtInRect(where, &r);
}

} // namespace

void diagram_mouse_down(Point where, const EventRecord *event)
{
    Editing_Seams &seams = editing_seams();
    const bool shift = (event->modifiers & shiftKey) != 0;
    const bool command = (event->modifiers & cmdKey) != 0;
    const bool story = seams.story_active && seams.story_active();
    // Done before any of the early returns, so every press that arrives here moves the paste
    // point.
    note_paste_point(window_to_model_point(where));
    // The corners are tried before the hit test, so a corner of the selected block wins over any
    // object lying under it.
    if (const SInt16 t = single_selection(); !shift && !story && tblock_nub_at(t, where) >= 0) {
        resize_tblock(t, tblock_nub_at(t, where)); // the corners of a selected block resize it
        return;
    }
    SInt16 hit = hit_test_objects(where, true, true);
    if (hit >= 0 && excluded(hit) && object_kind(hit) != 'N')
        return;
    if (hit >= 0) {
        // The time between the two presses decides. With a double-click time of 30 ticks, presses
        // on one object at 100 and 125 make a double click, while presses at 100 and 131 make two
        // single ones.
        const bool double_click = !shift && hit == g_click.last_object && event->when - g_click.last_when <= GetDblTime();
        // A shift-click never begins a double-click.
        g_click.last_object = shift ? SInt16(-1) : hit;
        g_click.last_when = event->when;
        g_click.container_level = container_depth_of(hit);
        // Forgets the object so that a third quick press starts afresh and does not count as
        // another double click.
        if (double_click)
            g_click.last_object = -1;
        // With a story active, a click reports the object with its selection reversed, and no
        // drag, opening or kind click follows.
        if (story) {
            if (seams.story_click_object)
                seams.story_click_object(hit, !object_selected(hit));
            return;
        }
        if (!shift && object_kind(hit) == 'N' && presentation_seams().button_click &&
            presentation_seams().button_click(hit, event))
            return;
        // Shift toggles the object and ends there, so a shift press does not drag. A container may
        // take the press first.
        if (shift) {
            if (kind_in(object_kind(hit), kContainerKinds) &&
                container_click(event->modifiers, hit, where, object_selected(hit), false))
                return;
            toggle_object_selection(hit);
            return;
        }
        // A selected object stays selected together with the others, so that a hold can drag the
        // whole selection. A double click on a switch's control falls through to the ordinary
        // click below.
        if (object_selected(hit)) {
            if (double_click && !on_switch_control(hit, where)) {
                if (kind_in(object_kind(hit), kContainerKinds))
                    container_click(event->modifiers, hit, where, false, true);
                else
                    open_selected_objects();
                return;
            }
            if (click_object_by_kind(hit, where, event, false))
                return;
        } else {
            // The others are deselected first, then the name is tried before the object's kind, so
            // a press on the label is not taken as one on the body.
            deselect_all();
            if (name_press(hit, where, event))
                return;
            if (click_object_by_kind(hit, where, event, double_click))
                return;
        }
        // Hold: only a press that lasts drags the selection.
        if (held_since(event, kDragHoldTicks) && object_selected(hit) && !seam_document_locked() && seams.drag_objects)
            seams.drag_objects(hit, where, event);
        return;
    }
    // Labels that lie outside their object are looked for only after the hit test has missed, and
    // not with Shift or in a story.
    const SInt16 named = story || shift ? SInt16(-1) : name_under(where);
    if (named >= 0) {
        g_click.last_object = -1;
        deselect_all();
        name_press(named, where, event);
        return;
    }
    g_click.last_object = -1;
    if (story) {
        if (!shift && seams.story_empty_click)
            seams.story_empty_click();
        return;
    }
    const SInt16 here = open_container_at(where);
    // Shift keeps the selection only when the press is at the level of the last one. Inside an
    // open container of depth 0 the level here is 0 + 1, so it matches if the last object clicked
    // had depth 1; on the bare drawing the level is 0.
    if (!shift || container_depth_of(here) + (here >= 0 ? 1 : 0) != g_click.container_level)
        deselect_all();
    // While containers are expanded, a marquee outside all of them needs Command.
    if (held_since(event, kMarqueeHoldTicks) && (!containers_expanded() || command || here >= 0))
        g_click.container_level = marquee_select(where, command, g_click.container_level);
}

namespace {

// Objects caught by the current band, so that a linked device is counted once.
std::vector<SInt16> g_caught;

// The object must exist, since the record is not tested here; band_select has done that.
// Containers count by their icon, pipes by their segments and other kinds by the object with its
// label.
bool catches(SInt16 index, const Rect &band)
{
    const diagram_struct *o = object_record(index);
    Rect r, meet;
    if (kind_in(o->kind, kContainerKinds))
        r = container_icon_rect(index);
    else if (kind_in(o->kind, kProcessPipeKinds)) {
        // A pipe is caught by a segment's tolerance box; a segment without a direction is passed by.
        SInt16 count = 0;
        Handle points = nullptr;
        flow_pipe_points(index, &count, &points);
        if (!points || count < 2)
            return false;
        const Point *pts = reinterpret_cast<const Point *>(*points);
        // Segment k joins points k - 1 and k, so counting starts at 1.
        for (SInt16 k = 1; k < count; ++k) {
            if (object_segment_direction(index, k) > 3)
                continue;
            Point a = model_to_window_point(pts[k - 1]), b = model_to_window_point(pts[k]);
            Pt2Rect(a, b, &r);
            // A straight segment gives a rectangle without height or width, which could not meet
            // the band. Three pixels on each side fix that: from 10 to 50 at height 20 it becomes
            // 7 to 53 by 17 to 23.
            InsetRect(&r, -3, -3);
            if (SectRect(&r, &band, &meet))
                return true;
        }
        return false;
    } else
        r = object_rect_with_label(index);
    return SectRect(&r, &band, &meet);
}

} // namespace

// Calls act once for each object caught and answers the container depth of the last one, or the
// level passed in when nothing is caught.
SInt16 band_select(const Rect &band, SInt16 start_container, void (*act)(SInt16 object), SInt16 level)
{
    LIST *list = objects_in_rect(band);
    if (!list)
        return level;
    g_caught.clear();
    const bool expanded = containers_expanded() != 0;
    SInt32 position = -1;
    for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position)) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || (o->flag_word & kClickExcluded))
            continue;
        // With containers expanded, only objects in the container where the band began are caught,
        // so one band does not mix levels.
        if (expanded && container_of(i) != start_container)
            continue;
        if (!catches(i, band))
            continue;
        SInt16 target = i;
        if (o->kind == 'J' || o->kind == 'W') {
            const SInt16 partner = linked_partner(i);
            if (partner >= 0)
                target = partner;
        }
        // Both halves of a linked pair may lead to the same target. Acting twice would undo a
        // toggle and leave the pair unselected.
        if (std::find(g_caught.begin(), g_caught.end(), target) != g_caught.end())
            continue;
        g_caught.push_back(target);
        act(target);
        ++g_click.marquee_callbacks;
        level = container_depth_of(target);
    }
    list_dispose(list);
    g_caught.clear();
    return level;
}

SInt16 marquee_select(Point start, bool command, SInt16 level)
{
    (void)command;
    Rect content{};
    // A press outside the window's content starts no band and leaves the level alone.
    if (diagram_window().content_rect && diagram_window().content_rect(&content) && !PtInRect(start, &content))
        return level;
    const SInt16 start_container = containers_expanded() ? open_container_at(start) : kNoIndex;
    Rect holder{0, 0, 0, 0};
    if (start_container >= 0) {
        holder = object_record(start_container)->frame;
        model_to_window_rect(&holder);
    }
    PenState pen;
    GetPenState(&pen);
    PenPat(&qd.gray);
    // In this mode, drawing the same frame a second time removes it, so each FrameRect that shows
    // the band needs a second one with an unchanged rectangle before the band moves or the loop
    // ends.
    PenMode(patXor);
    Point now = start;
    Rect band;
    Pt2Rect(start, now, &band);
    FrameRect(&band);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        if (p.h == now.h && p.v == now.v)
            continue;
        if (start_container >= 0) { // the band stays inside the frame it began in
            p.h = std::clamp(p.h, holder.left, holder.right);
            p.v = std::clamp(p.v, holder.top, holder.bottom);
        }
        // Takes off the old frame while the band still holds its old value; updating the band
        // first would leave a trail.
        FrameRect(&band);
        now = p;
        Pt2Rect(start, now, &band);
        FrameRect(&band);
    }
    FrameRect(&band);
    SetPenState(&pen);
    // A band without width or height, as from a hold without movement, selects nothing and keeps
    // the last point.
    if (EmptyRect(&band))
        return level;
    {
        Rect model = band;
        window_to_model_rect(&model);
        // The middle of the band becomes the last clicked point: a model band from 20 to 60 down
        // gives 40.
        g_click.last_point = Point{SInt16((model.top + model.bottom) / 2), SInt16((model.left + model.right) / 2)};
    }
    // The band toggles, so objects that were already selected and are caught by it become
    // unselected.
    level = band_select(band, start_container, toggle_object_selection, level);
    const SInt16 single = single_selection();
    // A single selected object of kind 'h' is the one case in which the active object is not
    // chosen again.
    if (!(selected_count() == 1 && object_kind(single) == 'h'))
        choose_active_object();
    inval_window_rect(band);
    return level;
}

void colour_tool_click(Point where, const EventRecord *event)
{
    Handle prefs = tool_colour_record();
    const SInt16 colour = tool_color_index(prefs, kToolColour);
    selection_state().bulk_deselect = true;
    deselect_all();
    selection_state().bulk_deselect = false;
    SInt16 hit = hit_test_objects(where, true, false);
    // An excluded object is treated as empty space, so the press colours what lies behind it.
    if (excluded(hit))
        hit = kNoIndex;
    if (hit < 0) {
        const bool command = (event->modifiers & cmdKey) != 0;
        const SInt16 holder = open_container_at(where);
        // Empty space inside an open container colours that container; Command, or a press outside
        // all of them, colours the background. The background counts as a change only when its
        // colour differs.
        if (holder < 0 || command) {
            Draw_Specs *s = current_draw_specs();
            if (s && s->background_colour != colour) {
                s->background_colour = colour;
                inval_diagram_window();
                svc_mark_changed();
            }
        } else {
            apply_color_to_object(holder, colour);
            svc_mark_changed();
        }
        return;
    }
    auto paint = [colour](SInt16 index) {
        if (object_exists(index))
            apply_color_to_object(index, colour);
    };
    // The linked partner is coloured too. An object without one is harmless here, as paint passes
    // over an index that does not exist.
    paint(linked_partner(hit));
    paint(hit);
    if (object_kind_in(hit, kFlowKinds)) { // its clouds take the colour too
        const SInt16 end = object_slot_end();
        for (SInt16 i = 0; i < end; ++i)
            if (object_kind(i) == 'd' && object_record(i)->entity_index == hit)
                paint(i);
    }
    svc_mark_changed();
}

void eyedropper_click(Point where)
{
    selection_state().bulk_deselect = true;
    deselect_all();
    selection_state().bulk_deselect = false;
    const SInt16 hit = hit_test_objects(where, true, false);
    const Draw_Specs *s = current_draw_specs();
    // Empty space gives the background colour, or 0 when there are no drawing specs.
    const SInt16 colour = hit >= 0 ? object_record(hit)->colour_index : (s ? s->background_colour : SInt16(0));
    Handle prefs = tool_colour_record();
    // Picking the colour already in use ends here, without marking the document changed or
    // selecting the tool again.
    if (colour == tool_color_index(prefs, kToolColour))
        return;
    // Both tools hold the same colour, so each is set, and this happens before the tool is
    // selected and the listeners are told.
    set_tool_color_index(prefs, kToolColour, UInt8(colour));
    set_tool_color_index(prefs, kToolEyedropper, UInt8(colour));
    svc_mark_changed();
    Editing_Seams &seams = editing_seams();
    if (editing_services().select_tool)
        editing_services().select_tool(kToolEyedropper);
    if (seams.tool_colour_picked)
        seams.tool_colour_picked(colour);
}

bool diagram_key(const EventRecord *event, bool shift)
{
    Editing_Seams &seams = editing_seams();
    // A story sees the key first. While one is active, a key it does not take is refused here and
    // does not reach the editing below.
    if (seams.story_key && seams.story_key(event))
        return true;
    if (seams.story_active && seams.story_active())
        return false;
    // The low byte of the message is the character code; the codes 28 to 31 are the arrow keys.
    const UInt8 key = UInt8(event->message & 0xFF);
    const bool arrow = key >= 28 && key <= 31;
    const SInt16 active = active_object();
    if (active < 0) {
        if (arrow && selected_count() > 0 && seams.nudge_selection) {
            seams.nudge_selection(key, shift);
            return true;
        }
        // Backspace and Delete with no name or text open delete the selection, as Edit > Clear
        // does (and only while that item is enabled).
        if ((key == kBackspaceCharCode || key == kDeleteCharCode) && selected_count() > 0) {
            do_menu_item(kEditMenu, kClearItem);
            return true;
        }
        return false;
    }
    // An open text block gets every key, arrows included, so none of the nudging below applies to
    // it.
    if (object_kind(active) == 't')
        return tblock_key(active, *event);
    if (seams.type_into_active && seams.type_into_active(active, event))
        return true;
    // The active name's editor takes the key; arrows with the whole name selected nudge.
    TEHandle te = shared_text_edit();
    if (!te)
        return false;
    // The whole name counts as selected when the selection starts at 0 and reaches the end, which
    // also holds for an empty name. With any smaller selection the arrows go to the editor and
    // move within the text.
    if (arrow && (*te)->selStart == 0 && (*te)->selEnd >= (*te)->teLength && seams.nudge_selection) {
        seams.nudge_selection(key, shift);
        return true;
    }
    te_key(SInt16(key), event->modifiers, te);
    return true;
}

// Puts these functions into the hooks through which the window code passes clicks and keys and
// asks for the last clicked point.
void install_diagram_clicks()
{
    Diagram_Hooks &d = diagram_hooks();
    d.drawing_content_click = drawing_content_click;
    d.diagram_key = diagram_key;
    diagram_window().last_click_point = last_click_point;
}
