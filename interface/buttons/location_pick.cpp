// Location picking for the definition dialogs.
#include "interface/buttons/location_pick.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_hits.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/interface_support.h"
#include "diagram/objects/object_table.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "interface/posters/poster_editor.h"
#include "shell/presentation/button_support.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

constexpr SInt16 kPickMenus[] = {402, 403, 404, 406};

struct Pick_State {
    bool active = false;
    CursHandle cursor = nullptr;
    Handle start_place = nullptr; // not registered: the pick alone holds it
    Model_Index defined = {nullptr, kNoIndex};
};
Pick_State g_pick;

void enable_pick_menus(bool enabled)
{
    for (SInt16 menu : kPickMenus)
        svc_enable_menu_item(menu, 0, enabled);
}

void replace_place(Handle *slot, Handle place)
{
    if (*slot)
        svc_play_where_dispose(*slot);
    *slot = place;
}

// The place of the window as if it were scrolled to the object's top left; the window's own
// scroll origin comes back afterwards.
Handle place_scrolled_to(Drawing_Handle drawing, SInt16 object)
{
    Draw_Specs_Handle specs = drawing ? (*drawing)->specs : nullptr;
    if (!drawing_object_handle(drawing, object) || !specs)
        return svc_play_where_capture(true);
    const Point saved = (*specs)->scroll_origin;
    WindowPtr window = front_document_window();
    (*specs)->scroll_origin = object_scroll_origin(drawing, object);
    if (window)
        update_scroll_bars(window);
    inval_diagram_window();
    Handle place = svc_play_where_capture(true);
    (*specs)->scroll_origin = saved;
    if (window)
        update_scroll_bars(window);
    return place;
}

// The place the click picks: a Command-click on a movie or picture frame stands for that frame.
Handle picked_place(Drawing_Handle drawing, Point where, const EventRecord *event, bool *on_frame)
{
    if (event && (event->modifiers & cmdKey)) {
        const SInt16 hit = hit_test_objects(where, false, false);
        Object_Handle o = drawing_object_handle(drawing, hit);
        if (o && ((*o)->kind == 'H' || (*o)->kind == 'M')) {
            *on_frame = true;
            return place_scrolled_to(drawing, hit);
        }
    }
    return svc_play_where_capture(true);
}

// The definition dialog of the object's variable, by the kind letter.
void reopen_definition(UInt8 kind, SInt16 object)
{
    const SInt16 entity = object_entity_index(current_drawing_model(), object);
    if (entity < 0)
        return;
    if (std::strchr("Ech", kind))
        edit_converter_definition(entity, 0);
    else if (std::strchr("Alqsz", kind) && dialog_entries().stock_definition_dialog)
        dialog_entries().stock_definition_dialog(entity);
    else if (std::strchr("bfkmoruxy", kind) && dialog_entries().flow_definition_dialog)
        dialog_entries().flow_definition_dialog(entity);
}

} // namespace

void begin_location_pick()
{
    g_pick.active = true;
    if (g_pick.cursor)
        DisposeHandle(reinterpret_cast<Handle>(g_pick.cursor));
    g_pick.cursor = GetCursor(kPickCursor); // a copy of the resource, loaded for each pick
    replace_place(&g_pick.start_place, svc_play_where_capture(false));
    enable_pick_menus(false);
}

void end_location_pick()
{
    if (!g_pick.active)
        return;
    g_pick.active = false;
    enable_pick_menus(true);
}

bool location_pick_active() { return g_pick.active; }

const Cursor *location_pick_cursor()
{
    if (g_pick.cursor && *g_pick.cursor)
        return *g_pick.cursor;
    end_location_pick();
    return nullptr;
}

Model_Index set_defined_object(SInt16 object)
{
    g_pick.defined = make_ref(current_drawing_model(), object);
    return g_pick.defined;
}

Model_Index defined_object() { return g_pick.defined; }
Handle pick_start_place() { return g_pick.start_place; }
void dispose_pick_start_place() { replace_place(&g_pick.start_place, nullptr); }

bool complete_location_pick(Point where, const EventRecord *event)
{
    const Model_Index d = g_pick.defined;
    auto drawing = static_cast<Drawing_Handle>(d.container);
    Object_Handle o = drawing_object_handle(drawing, d.index);
    if (!o) {
        // The object asking is gone: the pick ends rather than leave the user stuck in it.
        end_location_pick();
        dispose_pick_start_place();
        InitCursor();
        return true;
    }
    const UInt8 kind = (*o)->kind;
    Drawing_Handle here = current_drawing_model();
    bool on_frame = false;
    if (kind == 'N') {
        Handle place = picked_place(here, where, event, &on_frame);
        Button_Type *b = button_record(drawing, d.index);
        if (!on_frame && poster_edit_requested()) {
            set_requested_location(place); // the poster tab being edited asked for it
        } else if (b) {
            replace_place(&b->play_where, place);
        } else if (place) {
            svc_play_where_dispose(place);
        }
        if (b)
            b->bytes_34[0] = 1; // picked
    } else if (kind == 'J') {
        Handle place = svc_play_where_capture(true);
        Handle record = interface_object_record(drawing, d.index);
        if (record && GetHandleSize(record) >= Size(sizeof(Slider_Type)))
            replace_place(&reinterpret_cast<Slider_Type *>(*record)->play_where, place);
        else if (place)
            svc_play_where_dispose(place);
    } else if (poster_edit_requested()) {
        // The place a poster tab asked for; the definition dialog opens again on the tab.
        set_requested_location(picked_place(here, where, event, &on_frame));
    }
    end_location_pick();
    svc_play_where_goto(g_pick.start_place);
    dispose_pick_start_place();
    InitCursor();
    if (push_drawing_model(drawing)) {
        if (!std::strchr("NJ", kind) && entry_poster_edit_requested()) {
            reopen_definition(kind, d.index);
            svc_inval_object(d.index);
        }
        if (kind == 'N') {
            button_action_dialog(d.index); // opens again, its place now picked
            inval_window_rect(object_bounds(d.index));
            svc_inval_object(d.index);
            hook_story_reselect_page(); // a story being composed shows its page's objects again
        }
        if (kind == 'J') {
            // The slider's definition opens again on the place just stored.
            const Rect bounds = object_bounds(d.index);
            zoom_rect_animation(bounds, false);
            slider_dialog(d.index);
            zoom_close_animation(bounds, false);
            if (diagram_struct *o = object_record(d.index))
                o->selection_state = 0;
            inval_window_rect(object_bounds(d.index));
            svc_inval_object(d.index);
        }
        pop_drawing_model();
    }
    return true;
}

void enable_menus_after_story()
{
    if (editing_seams().story_active && editing_seams().story_active())
        enable_pick_menus(true);
}
