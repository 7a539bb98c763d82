// The layer switch and the view mode changes.

#include "diagram/tools/layer_switch.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/tools/diagram_menus.h"
#include "diagram/tools/hover.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/page_grid.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/release_variants.h"
#include "engine/kernel/step.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

namespace {

Rect g_switch{};
Rect g_parts[2]{};

constexpr SInt16 kPadsItem = 4;        // of the Show pop-ups
constexpr SInt16 kRestorePadsItem = 4; // graphs and tables
constexpr SInt16 kPadsHidden = 0x4;    // of the drawing's hide flags

bool page_view(SInt16 mode) { return mode >= 3 && mode <= 6; }

bool drawing_holds_pad_icon()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'D')
            return true;
    return false;
}

SInt16 mode_now() { return svc_view_mode(); }

// The part that acts in the view: the upper part goes up to the process layer from the model
// layer and back to the model layer from the equation layer; the lower one comes down from the
// process layer (the equation layer is reached through its menu item, not from below); the page
// views' parts go back and forward.
SInt16 part_direction(SInt16 part, SInt16 mode)
{
    if (page_view(mode))
        return part == 0 ? kSwitchPrevious : kSwitchNext;
    if (part == 0 && (mode == 0 || mode == 2))
        return kSwitchUp;
    if (part == 1 && mode == 1)
        return kSwitchDown;
    return -1;
}

bool switch_enabled();

// The switch's picture: 1503 the layer views (the upper half acts), 1506 the process layer (the
// lower half acts), 1510 the page views (1513 and 1516 are their last and first pages); a
// pressed half shows as the next picture (1512 for the forward half between pages), and a
// switch that does not act as 1505, 1508 or 1509.
SInt16 switch_icon(SInt16 mode, SInt16 pressed_direction)
{
    if (page_view(mode)) {
        if (!switch_enabled())
            return 1509;
        if (pressed_direction == kSwitchPrevious)
            return 1511;
        return pressed_direction == kSwitchNext ? SInt16(1512) : SInt16(1510);
    }
    const SInt16 base = mode == 1 ? SInt16(1506) : SInt16(1503);
    if (!switch_enabled())
        return SInt16(base + 2);
    if ((pressed_direction == kSwitchUp && base == 1503) || (pressed_direction == kSwitchDown && base == 1506))
        return SInt16(base + 1);
    return base;
}

bool switch_enabled()
{
    Drawing_Handle d = model_current_drawing(current_parts().model);
    return !(d && !drawing_flag_9_clear(d));
}

// Puts the Model's shown layer into the window that shows the Model, so that the window's
// drawing, hit tests, tools, selection and scroll area all work on that layer; the window is
// redrawn whole. A window showing another drawing (a page view) is left alone.
void show_layer_drawing(Model_Handle model)
{
    WindowPtr w = current_drawing_window();
    Drawing_Handle shown = w ? drawing_window_model(w) : nullptr;
    if (!model || !shown || (shown != model_layer_drawing(model) && shown != process_layer_drawing(model)))
        return;
    Drawing_Handle layer = model_current_drawing(model);
    if (!layer || layer == shown)
        return;
    set_drawing_window_model(w, layer);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(w));
    InvalRect(&w->portRect);
    SetPort(saved);
}

void invalidate_whole(WindowPtr w)
{
    if (!w)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(w));
    InvalRect(&w->portRect);
    SetPort(saved);
}

} // namespace

// --- Geometry and drawing ---

void layout_layer_switch()
{
    const SInt16 top = SInt16(drawing_top_margin() - 4);
    g_switch = Rect{top, -4, SInt16(top + 32), 28};
    const SInt16 middle = SInt16(top + 16);
    if (page_view(mode_now())) {
        const SInt16 centre = SInt16((g_switch.left + g_switch.right) / 2);
        g_parts[0] = Rect{SInt16(top + 9), SInt16(g_switch.left + 7), SInt16(g_switch.bottom - 8), centre};
        g_parts[1] = Rect{SInt16(top + 9), centre, SInt16(g_switch.bottom - 8), SInt16(g_switch.right - 5)};
    } else {
        g_parts[0] = Rect{SInt16(top + 6), SInt16(g_switch.left + 5), middle, SInt16(g_switch.right - 6)};
        g_parts[1] = Rect{middle, SInt16(g_switch.left + 5), SInt16(g_switch.bottom - 5), SInt16(g_switch.right - 6)};
    }
}

Rect layer_switch_rect() { return g_switch; }
Rect layer_switch_part_rect(SInt16 part) { return g_parts[part == 1 ? 1 : 0]; }

void draw_layer_switch(SInt16 direction, bool pressed)
{
    const SInt16 mode = mode_now();
    if (CIconHandle icon = GetCIcon(switch_icon(mode, pressed ? direction : SInt16(-1)))) {
        PlotCIcon(&g_switch, icon);
        DisposeCIcon(icon);
        // The model layer's picture has no pressed lower half of its own.
        if (pressed && mode == 0 && direction == kSwitchDown) {
            Rect r = g_parts[1];
            InvertRect(&r);
        }
    } else {
        // Without its picture the switch is drawn as two framed arrows.
        for (SInt16 part = 0; part < 2; ++part) {
            Rect r = g_parts[part];
            EraseRect(&r);
            FrameRect(&r);
            if (pressed && part_direction(part, mode) == direction)
                InvertRect(&r);
        }
    }
}

void draw_layer_switch_frame()
{
    layout_layer_switch();
    draw_layer_switch(-1, false);
}

// --- Clicks ---

SInt16 layer_switch_part_at(Point where, Rect *part_rect)
{
    if (!switch_enabled())
        return -1;
    layout_layer_switch();
    for (SInt16 part = 0; part < 2; ++part)
        if (PtInRect(where, &g_parts[part]) && part_direction(part, mode_now()) >= 0) {
            if (part_rect)
                *part_rect = g_parts[part];
            return part;
        }
    return -1;
}

bool layer_switch_click(Point where)
{
    Rect part_rect;
    const SInt16 part = layer_switch_part_at(where, &part_rect);
    if (part < 0)
        return false;
    const SInt16 direction = part_direction(part, mode_now());
    bool inside = true;
    draw_layer_switch(direction, true);
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        const bool now = PtInRect(mouse, &part_rect);
        if (now != inside)
            draw_layer_switch(direction, now);
        inside = now;
    }
    Point mouse;
    GetMouse(&mouse);
    inside = PtInRect(mouse, &part_rect);
    if (!inside)
        return true;
    if (mode_now() == 0 && hook_story_told_in_model_layer()) {
        call_tool_seam(tool_seams().story_restore_step_view);
        return true;
    }
    hook_hilite_lid_and_tblock_controls(255);
    layer_switch_action(direction);
    hook_hilite_lid_and_tblock_controls(0);
    draw_layer_switch(-1, false);
    return true;
}

bool layer_switch_action(SInt16 direction)
{
    end_hover_popup();
    call_tool_seam(tool_seams().end_object_info);
    if (hover_object() >= 0)
        hover_highlight_object(hover_object(), false);
    reset_hover_object();
    const SInt16 mode = mode_now();
    SInt16 next = mode;
    if (direction == kSwitchUp && mode == 0)
        next = 1;
    else if (direction == kSwitchUp && mode == 2)
        next = 0;
    else if (direction == kSwitchDown && mode == 1)
        next = 0;
    WindowPtr w = current_drawing_window();
    if (page_view(mode) && (direction == kSwitchNext || direction == kSwitchPrevious)) {
        // A page view steps through its pages, never beyond the first or the last.
        const auto move = presentation_support_hooks().adjacent_act_page;
        if (!move || !move(mode, direction == kSwitchNext))
            return false;
        enable_button_commands();
        invalidate_whole(w);
        return true;
    }
    if (next == mode)
        return false;
    if (w) // the equation listing scrolls as the model diagram does
        show_scroll_bars(w, next == 0 || next == 2);
    set_view_mode(next);
    Rect content = w ? diagram_content_rect(reinterpret_cast<GrafPtr>(w)) : Rect{};
    Rect small = content;
    const SInt16 qw = SInt16((content.right - content.left) / 4), qh = SInt16((content.bottom - content.top) / 4);
    small = Rect{SInt16(content.top + qh * 3 / 2), SInt16(content.left + qw * 3 / 2), SInt16(content.top + qh * 5 / 2),
                 SInt16(content.left + qw * 5 / 2)};
    if (direction == kSwitchUp)
        call_tool_seam(tool_seams().zoom_effect, content, small);
    else
        call_tool_seam(tool_seams().zoom_effect, small, content);
    if (next == 1)
        for (SInt16 menu : {kToolPopupMenu, kWindowPopupMenu})
            enable_menu_item(menu, 6, false);
    enable_menu_item(kRunMenu, 11, next == 0 || next == 2);
    if (next == 0 || next == 1)
        enable_menu_item(kDiagramMenu, 17, next == 0);
    invalidate_whole(w);
    return true;
}

// --- The view mode ---

void set_view_mode(SInt16 mode)
{
    const SInt16 old = mode_now();
    if (mode == old)
        return;
    const bool locked_before = hook_lock_forbids_any();
    if (old == 0 || old == 1) {
        call_tool_seam(tool_seams().end_name_editing);
        call_tool_seam(tool_seams().deselect_all);
        call_tool_seam(tool_seams().redraw_window_pads);
        if (old == 0 && current_parts().play)
            set_pref_flag_12(current_parts().play, false);
    }
    if (old == 2)
        hook_equation_view_menus(false);
    call_tool_seam(tool_seams().hide_movies);
    call_tool_seam(tool_seams().clear_undo_delete);
    if (old == 0 && mode != 2) {
        if (containers_expanded() > 0)
            svc_toggle_all_containers();
        enable_menu_item(kDiagramMenu, 8, false);
        enable_menu_item(kDiagramMenu, 9, false);
    }
    set_view_mode_value(mode);
    Model_Handle model = current_parts().model;
    if (mode == 1) {
        if (model)
            set_model_current_layer(model, kLayerProcess);
    } else if (mode == 2) {
        if (model)
            set_model_current_layer(model, kLayerEquation);
        call_tool_seam(tool_seams().rebuild_equation_view);
        hook_equation_view_menus(true);
    } else {
        if (model)
            set_model_current_layer(model, kLayerModel);
        if (!release_variants().prune_selection_on_layer_switch) {
            if (tool_seams().selection_count && tool_seams().selection_count() > 1)
                call_tool_seam(tool_seams().reduce_selection_to_one_level);
            if (tool_seams().selection_count && tool_seams().selection_count() == 1)
                call_tool_seam(tool_seams().choose_active_object);
        }
    }
    if (!tool_allowed_in_mode(current_tool(), mode) || (mode == 2 && current_tool() != kToolPointer &&
                                                        current_tool() != kToolDelete && current_tool() != kToolColour &&
                                                        current_tool() != kToolEyedropper))
        reset_to_pointer_tool();
    show_layer_drawing(model);
    layout_palette_buttons();
    if (mode == 0 && release_variants().prune_selection_on_layer_switch)
        release_variants().prune_selection_on_layer_switch(); // the refresh comes first there
    else
        refresh_after_view_switch();
    if (mode == 2) // the equation view withholds these once the menus are set for it
        for (SInt16 menu : {kToolPopupMenu, kWindowPopupMenu})
            for (SInt16 item : {4, 2, 1})
                enable_menu_item(menu, item, false);
    if (hook_lock_forbids_any() != locked_before)
        menus_follow_lock();
}

void refresh_after_view_switch()
{
    WindowPtr w = current_drawing_window();
    if (!w)
        return;
    const SInt16 mode = mode_now();
    setup_page_grid(0);
    if (colour_drawing_on()) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(reinterpret_cast<GrafPtr>(w));
        PmBackColor(drawing_background_colour());
        SetPort(saved);
    }
    set_diagram_font();
    update_scroll_bars(w);
    layout_palette_buttons();
    if (current_tool() != kToolPointer)
        reset_to_pointer_tool();
    invalidate_whole(w);
    adjust_diagram_menus(true);
    const bool stopped = run_state().state == kRunStopped;
    enable_menu_item(kDiagramMenu, 13, stopped);
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    if (hook_lock_forbids_any()) {
        enable_menu_item(kDiagramMenu, 17, false);
        for (SInt16 menu : {kToolPopupMenu, kWindowPopupMenu})
            enable_menu_item(menu, 6, false);
    } else {
        enable_button_commands();
    }
    // A pad icon on the drawing, while stopped: the Pads items of the Show pop-ups (the interface
    // one while the pads are hidden) and Restore's graphs and tables.
    if (stopped && drawing_holds_pad_icon()) {
        enable_menu_item(kToolPopupMenu, kPadsItem, true);
        const Draw_Specs *specs = current_draw_specs();
        if (specs && (specs->display_filter & kPadsHidden))
            enable_menu_item(kWindowPopupMenu, kPadsItem, true);
        enable_menu_item(kRestoreMenu, kRestorePadsItem, true);
    }
    if (mode != 2)
        relayout_all_tblocks();
}

void reduce_selection_to_one_level()
{
    if (selected_count() <= 1)
        return;
    const SInt16 shown_levels = containers_expanded();
    SInt16 level = 0;
    bool other_level = false;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!object_selected(i))
            continue;
        const UInt8 kind = object_kind(i);
        const SInt16 holder = container_of(i);
        if (kind == 'A' || kind == 'S' || (holder >= 0 && !is_expanded_container(holder))) {
            deselect_object(i);
            continue;
        }
        const SInt16 depth = object_record(i)->in_container;
        if (depth != level && depth <= shown_levels) {
            other_level = true;
            if (depth > level)
                level = depth;
        }
    }
    if (!other_level)
        return;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_selected(i) && object_record(i)->in_container != level)
            deselect_object(i);
}
