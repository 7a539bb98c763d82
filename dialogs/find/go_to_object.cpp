/*
 * Scrolls the current drawing to an object, opens what hides it and selects it. go_to records the
 * present place in the navigation history, switches the view if the front window shows another
 * kind, and hands over to show_object_in_view. That picks a scroll origin, which set_origin clamps
 * and stores in the drawing's specs before it updates the scroll bars. Object numbers are looked
 * up in the current drawing, so the caller must have the right one current. Two statics outlive
 * the call: the anchor point and the flag that asks for a new equation listing.
 */
#include "dialogs/find/go_to_object.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "shell/printing/page_grid.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

#include <algorithm>

namespace {

constexpr SInt16 kProcessView = 2, kModelView = 3, kEquationView = 4;
constexpr SInt16 kExtentMargin = 25;

// Both coordinates are -1 until an object has been shown.
Point g_anchor{-1, -1};
bool g_refresh = false;

// Without a front document window the answer is -1, which equals none of the view types, so go_to
// then opens the wanted view.
SInt16 front_view_type()
{
    WindowPtr front = front_document_window();
    return front ? hook_view_kind_of_window(front) : SInt16(-1);
}

// An installed content_rect hook is asked first. Otherwise the window's port is used less its
// margins: a port 400 high and 600 wide ends at 385 and 585. False means there is no drawing
// window to measure.
bool content_of_drawing(Rect *content)
{
    if (diagram_window().content_rect && diagram_window().content_rect(content))
        return true;
    if (WindowPtr w = current_drawing_window()) {
        *content = w->portRect;
        content->left = SInt16(content->left + kLeftStrip);
        content->top = SInt16(content->top + drawing_top_margin());
        content->right = SInt16(content->right - 15);
        content->bottom = SInt16(content->bottom - 15);
        return true;
    }
    return false;
}

// A scroll origin kept within 0 .. extent - 25, cut toward zero to a multiple of 8.
SInt16 clamp_origin(SInt32 value, SInt32 extent)
{
    // The upper limit is applied before the lower one, so an extent under 25 ends at 0: extent 20
    // gives -5, then 0. With extent 600, a value of 503 passes both limits and is cut to 496.
    value = std::min<SInt32>(value, extent - kExtentMargin);
    value = std::max<SInt32>(value, 0);
    return SInt16(value / 8 * 8);
}

// The extent of the drawing's pages (model units at 100 %), as its window scrolls over them.
Point drawing_extent()
{
    if (diagram_window().page_extent)
        return diagram_window().page_extent();
    const Draw_Specs *specs = current_draw_specs();
    const Page_Grid &grid = page_grid();
    // Missing specs or a page count below 1 count as one page. The products are formed in 32 bits
    // and limited before they are narrowed to SInt16.
    const SInt32 down = specs ? std::max<SInt16>(specs->pages_down, 1) : 1;
    const SInt32 across = specs ? std::max<SInt16>(specs->pages_across, 1) : 1;
    return Point{SInt16(std::min<SInt32>(down * grid.page_height, grid.limit_height)),
                 SInt16(std::min<SInt32>(across * grid.page_width, grid.limit_width))};
}

void set_origin(SInt32 v, SInt32 h)
{
    Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return;
    const Point extent = drawing_extent();
    specs->scroll_origin.v = clamp_origin(v, extent.v);
    specs->scroll_origin.h = front_view_type() == kEquationView ? SInt16(0) : clamp_origin(h, extent.h);
    if (WindowPtr w = current_drawing_window())
        update_scroll_bars(w);
    svc_inval_diagram_window();
}

// The expanded container whose frame wholly holds the object's place, -1 none.
SInt16 open_container_around(SInt16 object)
{
    const Point p = object_location(object);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        // The object itself is skipped, since an open container may well hold its own location.
        // Where frames overlap, the lowest slot wins.
        if (i == object || !is_expanded_container(i))
            continue;
        const Rect frame = object_frame_rect(i);
        if (rect_is_set(frame) && PtInRect(p, &frame))
            return i;
    }
    return -1;
}

// An object that is gone leaves everything as it was, the history included.
void go_to(SInt16 view_type, SInt16 object)
{
    if (!object_exists(object))
        return;
    // Captured before any view changes, so that going back returns to the place the user left.
    if (Handle place = svc_play_where_capture(false))
        svc_push_nav_history(place);
    Book_Handle book = reinterpret_cast<Book_Handle>(current_parts().book);
    WindowPtr front = front_document_window();
    if (front_view_type() != view_type) {
        if (front)
            show_scroll_bars(front, view_type == kModelView);
        // View types and view modes are numbered differently: type 2 sets mode 1, type 4 sets mode
        // 2 and other types set mode 0.
        set_view_mode(view_type == kProcessView ? 1 : view_type == kEquationView ? 2 : 0);
        show_view_window(book, view_type);
    }
    show_object_in_view(object);
}

} // namespace

Point selection_anchor() { return g_anchor; }
bool equation_view_refresh_flag() { return g_refresh; }
void set_equation_view_refresh_flag(bool on) { g_refresh = on; }

void goto_object_in_model_view(SInt16 object)
{
    go_to(svc_view_mode() == 2 ? kEquationView : kModelView, object);
}

void goto_object_in_view(SInt16 view_type, SInt16 object) { go_to(view_type, object); }

void show_object_in_view(SInt16 object)
{
    if (!object_exists(object))
        return;
    const SInt16 view = front_view_type();
    const UInt8 kind = object_kind(object);
    if (view == kEquationView && kind == 'g')
        return;
    if (view == kModelView) {
        bool redraw = false;
        SInt16 sector = -1;
        const SInt16 container = container_of(object);
        // For an object inside a closed container, the sector around the container is opened
        // first, then the container itself.
        if (container >= 0 && !is_expanded_container(container)) {
            if (find_sector_within(container, &sector))
                object_record(sector)->flag_word |= kFrameOpen; // its contents shown
            expand_container(container);
            grid_move_object(container);
            redraw = true;
        }
        // The object may also lie in a sector of its own, whose contents must show as well.
        if (find_sector_within(object, &sector)) {
            object_record(sector)->flag_word |= kFrameOpen; // its contents shown
            redraw = true;
        }
        if (open_container_around(object) >= 0) {
            if (Draw_Specs *specs = current_draw_specs())
                specs->draw_flags &= ~SInt32(kDrawNew);
            redraw = true;
        }
        if (redraw)
            svc_inval_diagram_window();
    }
    Rect content{};
    const bool have_content = content_of_drawing(&content);
    const SInt32 height = have_content ? content.bottom - content.top : 0;
    const SInt32 width = have_content ? content.right - content.left : 0;
    if (kind == 'g' || kind == 'P') {
        const Rect title = frame_title_rect(object);
        // A frame is placed by its title: centred across, with the title's top 10 pixels below the
        // top of the content, or a tenth of the height when the content is 10 or less. A title
        // from 100 to 300 with a half-width of 80 model units asks for origin 200 - 80 = 120,
        // before clamping.
        const SInt32 h = (SInt32(title.left) + title.right) / 2, v = title.top;
        const SInt32 above = height > 10 ? unscale_length(10) : unscale_length(height / 10);
        set_origin(v - above, h - unscale_length(width / 2));
    } else {
        const Point at = object_location(object);
        // A hidden object is centred without a test. A shown one is centred only when it falls
        // outside the content, so going to something already in sight does not scroll.
        bool centre = object_record(object)->story_shown == 0;
        if (!centre) {
            SInt16 x = 0, y = 0;
            model_to_window_hv(at.h, at.v, &x, &y);
            // Point holds the vertical coordinate first, hence y before x.
            centre = !have_content || !PtInRect(Point{y, x}, &content);
        }
        if (centre)
            center_diagram_on_point(at);
    }
    // These two kinds are selected through the container call.
    if (kind == 'A' || kind == 'S')
        select_container(object);
    else
        select_object(object);
    g_anchor = object_location(object);
    if (view == kEquationView && object_record(object)->story_shown) {
        object_record(object)->selection_state |= kSelectBit;
        g_refresh = true;
    }
}

void center_diagram_on_point(Point model_point)
{
    Rect content{};
    const bool have_content = content_of_drawing(&content);
    const SInt32 height = have_content ? content.bottom - content.top : 0;
    const SInt32 width = have_content ? content.right - content.left : 0;
    // Half the visible size, in model units, is taken off the point: v = 500 with 300 units
    // visible asks for 350, which clamping cuts to 344 when the extent allows it.
    set_origin(model_point.v - unscale_length(height) / 2, model_point.h - unscale_length(width) / 2);
}
