// Sections: the Restore menu; buttons of a deleted sector; dependents; backgrounds; media frames;
// scrolling to an object; devices of a redefined variable; the return to the model layer; the
// menus of a closed document.
#include "interface/buttons/interface_support.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/presentation_seams.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/handler_chain.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/editing/object_moves.h"
#include "diagram/editing/selection.h"
#include "diagram/drawing/value_display.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_hooks.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/list_inputs.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/presentation/button_support.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "store/containers/list_cursor.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/menus/menus.h"
#include "toolbox/time.h"

#include <algorithm>

namespace {

constexpr SInt16 kEquationView = 2, kViewFour = 4;
constexpr SInt16 kModelLayerView = 3; // the view type of the model layer
constexpr SInt16 kScrollMargin = 25; // a drawing scrolls no nearer its far edges than this
constexpr SInt16 kFrameBorder = 8;   // the band inside a frame's handles that selects it
// The bit of a button's value_10 that is cleared together with its reference to a sector.
constexpr SInt16 kSectorRunOption = 0x4000;
constexpr Pattern kWhitePattern = {{0, 0, 0, 0, 0, 0, 0, 0}};

} // namespace

// --- The Restore menu ---

void adjust_restore_menu()
{
    const SInt16 state = run_state().state;
    // While a model runs the items keep the state they last had.
    if (state == kRunRunning)
        return;
    for (SInt16 item : {kRestoreSliders, kRestoreSwitches, kRestoreFlashes, kRestoreKnobs, kRestoreListInputs})
        enable_menu_item(kRestoreMenu, item, hook_can_restore(item));
    const SInt16 mode = svc_view_mode();
    // A paused run still offers the five items set above, but these three are withheld whatever
    // could be restored.
    if (state == kRunPaused) {
        for (SInt16 item : {kRestoreGraphicalInputs, kRestoreValueDisplays, kRestoreGraphsAndTables})
            enable_menu_item(kRestoreMenu, item, false);
    } else {
        enable_menu_item(kRestoreMenu, kRestoreGraphicalInputs, hook_can_restore(kRestoreGraphicalInputs));
        enable_menu_item(kRestoreMenu, kRestoreValueDisplays, mode != kEquationView && has_linked_value_displays());
        const Pad_Services &pads = pad_services();
        // Either pad entry may be null; a null entry counts as having no page, so the item is
        // disabled unless the other entry finds one.
        const bool pages = (pads.document_has_table_pad && pads.document_has_table_pad()) ||
                           (pads.any_graph_page && pads.any_graph_page());
        enable_menu_item(kRestoreMenu, kRestoreGraphsAndTables, mode != kEquationView && mode != kViewFour && pages);
    }
    enable_menu_item(kRestoreMenu, kRestoreAllItem, true);
}

// --- Buttons of a deleted sector ---

void unlink_sector_buttons(Drawing_Handle drawing, SInt16 sector)
{
    // Works on the current document's model, whichever drawing is passed; that drawing only
    // identifies the sector.
    Model_Handle model = current_parts().model;
    if (!model || !*model)
        return;
    for (Drawing_Handle layer : {(*model)->model_layer, (*model)->process_layer}) {
        if (!layer || !*layer)
            continue;
        const SInt16 end = object_index_end(layer);
        // Each index below the end is tried, and button_record answering null skips the ones that
        // hold no button. Both container and index must match, because another drawing can have an
        // object with the same index.
        for (SInt16 i = 0; i < end; ++i)
            if (Button_Type *b = button_record(layer, i);
                b && b->place.container == drawing && b->place.index == sector) {
                b->place = ref_none();
                // Only this bit goes and the others stay: 0x4003 becomes 0x0003.
                b->value_10 = SInt16(b->value_10 & ~kSectorRunOption);
            }
    }
}

// --- Dependents ---

Dependents_Handle object_dependents(Object_Handle object)
{
    if (!object || !*object)
        return nullptr;
    // The record is created once and stored in the object, so later calls return the same handle.
    // If creation gives null, null is stored and returned, and the next call tries again.
    if (!(*object)->dependents) {
        Dependents_Handle made = dependents_create("dmst");
        (*object)->dependents = reinterpret_cast<Handle>(made);
    }
    return reinterpret_cast<Dependents_Handle>((*object)->dependents);
}

// --- Backgrounds ---

void fill_object_background(SInt16 object, const Rect &r)
{
    if (!object_exists(object))
        return;
    if (colour_drawing_on()) {
        // The object's colour is set before either fill below, since both EraseRect and FillRect
        // work with the colours of the port.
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
    // The port's two colours are saved here and put back at the end, because the fill and the
    // borders change them.
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    GrafPtr port;
    GetPort(&port);
    Rect frame = object_frame_rect(object);
    model_to_window_rect(&frame);
    Rect inner = frame;
    // One pixel is left free on each side for the border drawn after the fill.
    InsetRect(&inner, 1, 1);
    fill_object_background(object, inner);
    // The pointer is looked up again after the fill instead of being kept across it; the same is
    // done further down after the drawing calls.
    o = object_record(object);
    if (o->kind == 'H') {
        draw_double_bevel_box(port, frame, UInt32(o->colour_index));
        if (o->inner_frame) {
            Rect screen = frame;
            // The black screen lies 8 pixels inside the frame on each side: a frame 100 wide gets
            // a screen 84 wide.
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
    // A movie goes before a picture: a frame that has both shows only the movie.
    if (o && o->movies)
        sync_movie_to_value(object);
    else if (o && picture_tab_has_content(o->picture))
        draw_frame_picture(object, false);
    // The handles come last, over the movie or picture, which would otherwise cover them. They are
    // erased first and then drawn afresh.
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
    // The hold is timed from the press itself when the event is known, so time spent before and
    // during the creation of the frame counts towards it.
    const UInt32 since = event ? UInt32(event->when) : TickCount();
    set_working_tool(kMovieFrameTool);
    Point model = window_to_model_point(where);
    // Model units, not pixels: a click at 4 gives a frame at 15, and one at 40 stays at 40.
    model.h = std::max(model.h, kLeftMargin);
    const SInt16 frame = create_diagram_entity('M', model, kNoIndex, false);
    // A negative index means no frame was made. The selection is still untouched then, but the
    // working tool has already changed.
    if (frame < 0)
        return false;
    deselect_all();
    select_object(frame);
    inval_object(frame);
    note_diagram_edit();
    // Waits until the button is released or the hold time is over, whichever comes first. A quick
    // click therefore leaves the frame where it was put.
    while (StillDown() && TickCount() - since < kPlacementHoldTicks)
        wait_next_tick();
    if (StillDown() && object_selected(frame)) {
        // The new frame is drawn before the drag starts, since inval_object only marked its area
        // for a later update. The click then goes to the diagram at the original point, as a press
        // on the selected frame.
        update_diagram_window();
        diagram_click_object(where);
    }
    return true;
}

// --- Clicks on frames ---

bool media_frame_fixed_size(const diagram_struct *o) { return o && o->text_mode != 0; }

bool media_frame_click(SInt16 object, Point where)
{
    const diagram_struct *o = object_record(object);
    if (!o || (o->kind != 'H' && o->kind != 'M'))
        return false;
    const Object_Nubs nubs = compute_object_nubs(object);
    // The union starts from the first handle rather than from an empty rectangle, so the span is
    // exactly the box around the handles.
    Rect span = nubs.nub[0];
    for (const Rect &nub : nubs.nub)
        UnionRect(&span, &nub, &span);
    Rect inner = span;
    // The border is what lies in the span but outside this inner box. With a span from 0 to 100
    // across, the inner box runs from 8 to 92, so a press at 5 is on the border and one at 50 is
    // not.
    InsetRect(&inner, kFrameBorder, kFrameBorder);
    if (o->selection_state & kSelected) {
        for (const Rect &nub : nubs.nub) {
            if (!PtInRect(where, &nub))
                continue;
            if (media_frame_fixed_size(o))
                return true; // the press is used, the size stays
            resize_frame_by_nub(where, object);
            // The record is looked up again after the resize. Its location must follow the frame's
            // new top left corner, because a resize by some handles moves that corner.
            if (diagram_struct *live = object_record(object))
                live->location = Point{live->frame.top, live->frame.left};
            inval_object(object);
            return true;
        }
        // A press on a selected frame away from its handles is left to the caller, which can drag
        // the frame.
        return false;
    }
    if (PtInRect(where, &span) && !PtInRect(where, &inner))
        select_object(object);
    return false;
}

// --- Scrolling to an object ---

Point object_scroll_origin(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = drawing_object_handle(drawing, object);
    Draw_Specs_Handle specs = drawing ? (*drawing)->specs : nullptr;
    if (!o || !specs)
        return Point{0, 0};
    const Rect frame = (*o)->frame;
    auto clamp = [](SInt16 v, SInt16 extent) {
        const SInt16 limit = SInt16(extent - kScrollMargin);
        // The lower bound is applied last, so the result is never negative, even for a small
        // drawing. With an extent of 600 the limit is 575: a frame at 590 gives 575 and one at -10
        // gives 0. With an extent of 20 the limit is -5 and the result is 0.
        return std::max<SInt16>(0, std::min(v, limit));
    };
    const SInt16 v = clamp(frame.top, (*specs)->content_height);
    const SInt16 h = svc_view_mode() == kViewFour ? SInt16(0) : clamp(frame.left, (*specs)->content_width);
    return Point{v, h};
}

void scroll_to_object(SInt16 object)
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing || !(*drawing)->specs || !drawing_object_handle(drawing, object))
        return;
    (*(*drawing)->specs)->scroll_origin = object_scroll_origin(drawing, object);
    // The bars are updated after the new origin is stored, so that they can show it.
    if (WindowPtr window = front_document_window())
        update_scroll_bars(window);
    inval_diagram_window();
}

// --- Devices of a variable whose definition changed ---

namespace {

// A slider or knob of the drawing (pushed) bound to the entity of the current model, whose
// variable is constant.
Slider_Type *constant_device_of(Drawing_Handle drawing, SInt16 object, SInt16 entity)
{
    Slider_Type *r = device_record_in(drawing, object);
    // The container is compared as well as the index, since entities of different models can share
    // an index.
    if (!r || r->variable.index != entity || r->variable.container != current_simulation_model())
        return nullptr;
    return device_variable_constant(*r) ? r : nullptr;
}

void restore_in(Drawing_Handle drawing, SInt16 object)
{
    // The restore takes only an object index, so the object's drawing has to be current while it
    // runs. A failed push has nothing to undo, hence the return without a pop.
    if (!push_drawing_model(drawing))
        return;
    restore_device_value(object);
    pop_drawing_model();
}

// Each page of a list input device (pushed) gives its row of the entity back its value, while the
// variable is constant.
void restore_lid_rows_of(Drawing_Handle drawing, SInt16 object, SInt16 entity)
{
    if (!push_drawing_model(drawing))
        return;
    const Model_Index variable = make_ref(current_simulation_model(), entity);
    // The page count is read once, but the page records are fetched anew for each page, so no
    // pointer into them is used after restore_lid_row has run.
    const SInt32 pages = lid_page_count_of(lid_object_in(drawing, object));
    for (SInt32 p = 0; p < pages; ++p) {
        Lid_Info *info = lid_pages_of(lid_object_in(drawing, object));
        const Slider_Type *rows = info ? lid_rows_of(info + p) : nullptr;
        for (SInt16 i = 0; rows && i < info[p].row_count; ++i)
            if (ref_equal(rows[i].variable, variable) && device_variable_constant(rows[i])) {
                restore_lid_row(drawing, object, variable, p);
                // Leaving the row loop here also means that the rows pointer is not read again
                // after the restore.
                break; // the page's row of the variable
            }
    }
    pop_drawing_model();
}

Act_Handle first_act_of_play()
{
    auto play = reinterpret_cast<Book_Handle>(current_parts().play);
    // Null comes back for a missing play, a play without a list and an empty list alike, so the
    // caller needs a single test.
    if (!play || !*play || !(*play)->list || list_cursor_count((*play)->list) == 0)
        return nullptr;
    return static_cast<Act_Handle>(list_cursor_nth((*play)->list, 0));
}

} // namespace

void restore_devices_of_entity(SInt16 entity)
{
    Act_Handle act = first_act_of_play();
    if (!act || !*act || entity < 0)
        return;
    // A group master on a Panel speaks for its group.
    const SInt32 panels = (*act)->panels ? list_cursor_count((*act)->panels) : 0;
    for (SInt32 p = 0; p < panels; ++p) {
        auto panel = static_cast<Scene_Handle>(list_cursor_nth((*act)->panels, p));
        Drawing_Handle drawing = panel && *panel ? (*panel)->drawing : nullptr;
        if (!drawing)
            continue;
        // The walk stops on a negative index as well as at the end of the table.
        for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
             i = next_object_index(drawing, i)) {
            Slider_Type *r = constant_device_of(drawing, i, entity);
            Object_Handle o = drawing_object_handle(drawing, i);
            if (r && o && (*o)->kind == 'J' && lists_links(*r)) {
                restore_in(drawing, i);
                // The first master found ends the search, so the device linked by the Act is not
                // restored as well.
                return;
            }
        }
    }
    // Else the device the Act links to the variable.
    const auto linked = story_services().linked_object_ref;
    // The lookup entry may be null; the empty reference then stands for no linked device.
    const Model_Index ref = linked ? linked(Handle(act), entity) : ref_none();
    auto drawing = static_cast<Drawing_Handle>(ref.container);
    Object_Handle o = drawing ? drawing_object_handle(drawing, ref.index) : nullptr;
    // A slider or knob is tested here for the right variable and for being constant. A list input
    // is not, because restore_lid_rows_of makes the same tests row by row.
    if (o && ((*o)->kind == 'J' || (*o)->kind == '@') && constant_device_of(drawing, ref.index, entity))
        restore_in(drawing, ref.index);
    else if (o && (*o)->kind == 'L')
        restore_lid_rows_of(drawing, ref.index, entity);
}

// --- The return to the model layer ---

void return_to_model_layer()
{
    const SInt16 mode = svc_view_mode();
    // In these two modes there is no view to leave, and the selection is not touched.
    if (mode == 0 || mode == 1)
        return;
    if (mode == kEquationView) {
        svc_set_view_mode(0); // the equation menus go back, the layer and the window follow
        return;
    }
    // A page view: the model layer is put into the window that shows the Model, which comes to
    // the front and is activated before anything works on the layer.
    Model_Handle model = current_parts().model;
    Handle play = current_parts().play;
    const Story_Services &story = story_services();
    // Checked before anything is changed, so a missing model, play or window service leaves the
    // page view as it was. The attach service is optional and tested on its own.
    if (!model || !play || !story.show_view_window)
        return;
    hook_sync_diagram_movies(false);
    hook_clear_undo_delete();
    // The layer is made current and attached before its window is shown, so the window comes up
    // with the model layer already in it.
    set_model_current_layer(model, kLayerModel);
    if (story.attach_view_drawing)
        story.attach_view_drawing(play, kModelLayerView);
    story.show_view_window(play, kModelLayerView);
    EventRecord pending;
    // Update and activate events are handled here at once, because the window only becomes the
    // current one by being activated. The limit of 256 passes keeps an event that stays pending
    // from holding the program here for ever.
    for (int guard = 0; guard < 256 && EventAvail(updateMask | activMask, &pending); ++guard)
        pump_event(updateMask | activMask);
    WindowPtr window = current_drawing_window();
    if (!window || svc_view_mode() != 0)
        return; // no window shows the Model
    GrafPtr saved;
    GetPort(&saved);
    // The refresh runs with the Model's window as the port, and the caller's port is put back
    // afterwards.
    SetPort(reinterpret_cast<GrafPtr>(window));
    refresh_after_view_switch();
    SetPort(saved);
    if (selected_count() > 1)
        reduce_selection_to_one_level();
    // Counted again rather than joined with an else, because the reduction above may have left
    // exactly one object selected.
    if (selected_count() == 1)
        choose_active_object();
}

// --- The menus of a closed document ---

void disable_document_menu_items()
{
    // Item 0 stands for the menu as a whole, so one call withholds the entire Edit menu.
    enable_menu_item(kEditMenu, 0, false);
    for (SInt16 item : {5, 11, 12, 19})
        enable_menu_item(kDiagramMenu, item, false);
    const SInt16 mode = svc_view_mode();
    // Item 17 is disabled only in modes 1 and 3 to 6; in the others it keeps its state.
    if (mode == 1 || (mode >= 3 && mode <= 6))
        enable_menu_item(kDiagramMenu, 17, false);
    enable_menu_item(kFileMenu, kPreferencesItem, false);
    // The Lock menu leaves the bar but stays loaded: it was read once at start-up and the next
    // locked document puts that same menu back.
    if (GetMenuHandle(kLockMenu))
        DeleteMenu(kLockMenu);
    // Changes to the menu list do not show in the bar until it is redrawn.
    DrawMenuBar();
}

namespace {

// The click handler that was in place before this one; it receives the clicks on other kinds of
// object.
bool (*g_previous_click)(SInt16, Point, const EventRecord *) = nullptr;

bool frame_kind_click(SInt16 object, Point where, const EventRecord *event)
{
    const UInt8 kind = object_kind(object);
    // A false answer for these two kinds is final: the earlier handler is not asked about them.
    if (kind == 'H' || kind == 'M')
        return media_frame_click(object, where);
    // With no earlier handler the click counts as not used.
    return g_previous_click && g_previous_click(object, where, event);
}

} // namespace

void install_interface_support()
{
    Presentation_Services &p = presentation_services();
    p.adjust_restore_menu = adjust_restore_menu;
    p.unlink_sector_buttons = unlink_sector_buttons;
    p.relink_button_variable = relink_button_variable;
    presentation_seams().draw_media_frame = draw_media_frame;
    frame_seams().paint_object_background = fill_object_background;
    editing_seams().tool_handler[28] = create_movie_frame_at_click;
    presentation_hooks().lock_document_menus = disable_document_menu_items;
    definition_hooks().sync_devices_to_constant = restore_devices_of_entity;
    presentation_hooks().return_to_model_layer = return_to_model_layer;
    Editing_Seams &seams = editing_seams();
    // The seam now leads to frame_kind_click, and the handler it held goes into g_previous_click.
    // A plain assignment would lose the click handling of the other kinds.
    chain_handler(seams.kind_click, frame_kind_click, g_previous_click);
}
