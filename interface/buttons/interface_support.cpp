// Sections: the Restore menu; buttons of a deleted sector; backgrounds; media frames.
#include "interface/buttons/interface_support.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/presentation_seams.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/editing/object_moves.h"
#include "diagram/editing/selection.h"
#include "diagram/drawing/value_display.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/presentation/button_support.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/menus/menus.h"
#include "toolbox/time.h"

#include <algorithm>

namespace {

constexpr SInt16 kEquationView = 2, kViewFour = 4;
constexpr SInt16 kSectorRunOption = 0x4000;
constexpr Pattern kWhitePattern = {{0, 0, 0, 0, 0, 0, 0, 0}};

} // namespace

// --- The Restore menu ---

void adjust_restore_menu()
{
    const SInt16 state = run_state().state;
    if (state == kRunRunning)
        return;
    for (SInt16 item : {kRestoreSliders, kRestoreSwitches, kRestoreFlashes, kRestoreKnobs, kRestoreListInputs})
        enable_menu_item(kRestoreMenu, item, hook_can_restore(item));
    const SInt16 mode = svc_view_mode();
    if (state == kRunPaused) {
        for (SInt16 item : {kRestoreGraphicalInputs, kRestoreValueDisplays, kRestoreGraphsAndTables})
            enable_menu_item(kRestoreMenu, item, false);
    } else {
        enable_menu_item(kRestoreMenu, kRestoreGraphicalInputs, hook_can_restore(kRestoreGraphicalInputs));
        enable_menu_item(kRestoreMenu, kRestoreValueDisplays, mode != kEquationView && has_linked_value_displays());
        const Pad_Services &pads = pad_services();
        const bool pages = (pads.document_has_table_pad && pads.document_has_table_pad()) ||
                           (pads.any_graph_page && pads.any_graph_page());
        enable_menu_item(kRestoreMenu, kRestoreGraphsAndTables, mode != kEquationView && mode != kViewFour && pages);
    }
    enable_menu_item(kRestoreMenu, kRestoreAllItem, true);
}

// --- Buttons of a deleted sector ---

void unlink_sector_buttons(Drawing_Handle drawing, SInt16 sector)
{
    Model_Handle model = current_parts().model;
    if (!model || !*model)
        return;
    for (Drawing_Handle layer : {(*model)->model_layer, (*model)->process_layer}) {
        if (!layer || !*layer)
            continue;
        const SInt16 end = object_index_end(layer);
        for (SInt16 i = 0; i < end; ++i)
            if (Button_Type *b = button_record(layer, i);
                b && b->place.container == drawing && b->place.index == sector) {
                b->place = ref_none();
                b->value_10 = SInt16(b->value_10 & ~kSectorRunOption);
            }
    }
}

// --- Backgrounds ---

void fill_object_background(SInt16 object, const Rect &r)
{
    if (!object_exists(object))
        return;
    if (colour_drawing_on()) {
        set_object_color(object);
        if (diagram_draw_state().recording) {
            EraseRect(&r);
            return;
        }
    }
    FillRect(&r, &kWhitePattern);
}

// --- Media frames ---

void draw_media_frame(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || (o->kind != 'H' && o->kind != 'M'))
        return;
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    GrafPtr port;
    GetPort(&port);
    Rect frame = object_frame_rect(object);
    model_to_window_rect(&frame);
    Rect inner = frame;
    InsetRect(&inner, 1, 1);
    fill_object_background(object, inner);
    o = object_record(object);
    if (o->kind == 'H') {
        draw_double_bevel_box(port, frame, UInt32(o->colour_index));
        if (o->inner_frame) {
            Rect screen = frame;
            InsetRect(&screen, 8, 8);
            ForeColor(blackColor);
            PaintRect(&screen);
            FrameRect(&screen);
        }
    } else {
        ForeColor(blackColor);
        FrameRect(&frame);
    }
    o = object_record(object);
    if (o && o->movies)
        sync_movie_to_value(object);
    else if (o && picture_tab_has_content(o->picture))
        draw_frame_picture(object, false);
    if ((o = object_record(object)) != nullptr && (o->selection_state & kSelected)) {
        erase_object_nubs(object);
        draw_object_nubs(object);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

// --- The movie frame tool ---

bool create_movie_frame_at_click(SInt16, Point where, const EventRecord *event, bool)
{
    constexpr SInt16 kMovieFrameTool = 28, kLeftMargin = 15;
    const UInt32 since = event ? UInt32(event->when) : TickCount();
    set_working_tool(kMovieFrameTool);
    Point model = window_to_model_point(where);
    model.h = std::max(model.h, kLeftMargin);
    const SInt16 frame = create_diagram_entity('M', model, kNoIndex, false);
    if (frame < 0)
        return false;
    deselect_all();
    select_object(frame);
    inval_object(frame);
    note_diagram_edit();
    while (StillDown() && TickCount() - since < kPlacementHoldTicks)
        wait_next_tick();
    if (StillDown() && object_selected(frame)) {
        update_diagram_window();
        diagram_click_object(where);
    }
    return true;
}

void install_interface_support()
{
    Presentation_Services &p = presentation_services();
    p.adjust_restore_menu = adjust_restore_menu;
    p.unlink_sector_buttons = unlink_sector_buttons;
    p.relink_button_variable = relink_button_variable;
    presentation_seams().draw_media_frame = draw_media_frame;
    frame_seams().paint_object_background = fill_object_background;
    editing_seams().tool_handler[28] = create_movie_frame_at_click;
}
