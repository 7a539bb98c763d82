// Sections: faces; drawing; clicks; the cursor; the button tool.
#include "interface/buttons/button_faces.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/object_clicks.h"
#include "diagram/editing/object_moves.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "interface/buttons/button_actions.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/presentation/button_support.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kBevelCorner = 16;
// Both face bits are read from the drawing object's `flag_word`, while the arrow and shape choices
// come from the button record, so a face depends on two records together.
constexpr SInt16 kTitleFaceBit = kFrameShowsText;   // the face shows the title
constexpr SInt16 kFitFaceBit = kFramePictureScaled; // the picture is fitted to the frame
constexpr SInt16 kPrintingDrawing = 1;

// Needs both the option bit and the navigation action. The kind of navigation is not tested here:
// `draw_arrow_icon` looks it up later.
bool arrow_face(const Button_Type *b)
{
    return (UInt16(b->value_10) & kOptionArrowFace) && (b->value_0 & kActNavigate);
}

// The region of the face (picture or icon) that the bevel leaves alone; null when the whole
// button takes the bevel.
RgnHandle face_region(const diagram_struct *o, const Button_Type *b, const Rect &button, bool rounded)
{
    const bool picture = picture_tab_has_content(o->picture);
    // A fitted face returns null as well, so the bevel is painted over the whole button and the
    // scaled picture then goes on top of it.
    if ((!picture && !arrow_face(b)) || (o->flag_word & kFitFaceBit))
        return nullptr;
    Rect inner = button;
    InsetRect(&inner, 2, 2);
    Rect face = picture ? picture_tab_bounds(o->picture) : Rect{0, 0, kArrowIconSize, kArrowIconSize};
    // Moves the face's top left corner to the inner corner, plus the picture's own offset; an
    // arrow has none. With button.left 100, picture bounds starting at 10 and `face` 5, the shift
    // is 102 - 10 + 5 = 97 and the picture starts at 107.
    OffsetRect(&face, SInt16(inner.left - face.left + (picture ? o->face : 0)),
               SInt16(inner.top - face.top + (picture ? o->spare_text_word : 0)));
    Rect cut;
    // A face pushed wholly outside the inner rectangle leaves nothing to spare, so the bevel takes
    // the whole button.
    if (!SectRect(&face, &inner, &cut))
        return nullptr;
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    if (rounded) {
        // The face is inset by 2 on each side, so the corner oval shrinks by 4 to follow the
        // bevel's curve: a scaled corner of 16 gives 12.
        const SInt16 corner = SInt16(scale_length(kBevelCorner) - 4);
        // While a region is open, QuickDraw collects the framed outline into it instead of drawing
        // it, so nothing appears on screen here.
        OpenRgn();
        FrameRoundRect(&cut, corner, corner);
        CloseRgn(rgn);
    } else {
        RectRgn(rgn, &cut);
    }
    // The caller owns the region and must dispose of it, as `draw_button` does.
    return rgn;
}

void draw_arrow_icon(GrafPtr port, const diagram_struct *o, const Button_Type *b, const Rect &button, bool pressed)
{
    const SInt16 id = arrow_icon_of(b->value_16);
    if (!id)
        return;
    CIconHandle icon = GetCIcon(id);
    if (!icon)
        return;
    if (colour_drawing_on()) {
        // The colours set here are left in the port; `draw_button` puts the earlier ones back at
        // its end.
        PmForeColor(o->colour_index);
        const UInt32 back = pressed ? bevel_shade_light(port, UInt32(o->colour_index))
                                    : bevel_shade_deep(port, UInt32(o->colour_index));
        PmBackColor(SInt16(back));
    }
    Rect r = button;
    InsetRect(&r, 1, 1);
    // The icon's box is capped at its own size less the 1 pixel inset on each side. On a smaller
    // button the box ends at the button's inset edge, and the icon is scaled down into it.
    r.right = SInt16(std::min<SInt32>(r.right, r.left + kArrowIconSize - 2));
    r.bottom = SInt16(std::min<SInt32>(r.bottom, r.top + kArrowIconSize - 2));
    // A pressed face moves right and down by one scaled unit, as in `draw_fitted_face`.
    if (pressed) {
        const SInt16 d = SInt16(scale_length(1));
        OffsetRect(&r, d, d);
    }
    PlotCIcon(&r, icon);
    // `GetCIcon` makes a new icon on each call, so every draw has to dispose of its own.
    DisposeCIcon(icon);
}

// The button's own title, as its record keeps it.
std::string button_title(const Button_Type *b)
{
    if (!b->text_44 || !*b->text_44 || b->value_48 <= 0)
        return std::string();
    const Size held = GetHandleSize(b->text_44);
    // The title ends at the first NUL, the recorded length or the end of the handle, whichever
    // comes first. With a recorded length of 20, a 12-byte handle and no NUL, 12 characters are
    // taken.
    return std::string(*b->text_44, strnlen(*b->text_44, size_t(std::min<Size>(b->value_48, held))));
}

// The face shows the title: a title face over a picture, or a button without a picture or an
// arrow icon, which has nothing else to show.
bool shows_title(const diagram_struct *o, const Button_Type *b)
{
    return (o->flag_word & kTitleFaceBit) || (!picture_tab_has_content(o->picture) && !arrow_face(b));
}

// A face fitted to the frame: the picture scaled into the button inside its bevel's edge.
void draw_fitted_face(SInt16 object, const Rect &button, bool pressed)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->picture)
        return;
    Rect r = button;
    InsetRect(&r, 1, 1);
    if (pressed) {
        const SInt16 d = SInt16(scale_length(1));
        OffsetRect(&r, d, d);
    }
    const Rect bounds = picture_tab_bounds(o->picture);
    if (!draw_picture_tab_buffered(o->picture, bounds, r))
        draw_picture_tab(o->picture, r, r);
}

} // namespace

// The frame text drawn on the face is the button's title: it follows the record's, so that a
// title written in the dialog, a new button's and one read from a document all show.
void keep_frame_title(SInt16 object)
{
    const Button_Type *b = current_button(object);
    if (!b)
        return;
    const std::string title = button_title(b);
    // Comparing first means that a redraw stores the title only when it has changed. The stored
    // size counts the closing NUL, so a title of 4 characters passes 5.
    if (frame_title_text(object) != title)
        store_frame_title(object, title.c_str(), SInt16(title.size() + 1));
}

// --- Faces ---

SInt16 arrow_icon_of(SInt16 nav_kind)
{
    switch (nav_kind) {
    case kNavBack: return 803;
    case kNavNextPage: return 800;
    case kNavPreviousPage: return 801;
    case kNavFirstScene: return 802;
    // Zero stands for a kind without an arrow; `draw_arrow_icon` then draws nothing.
    default: return 0;
    }
}

// --- Drawing ---

void draw_button(SInt16 object, bool pressed)
{
    const diagram_struct *o = object_record(object);
    const Button_Type *b = o ? current_button(object) : nullptr;
    // A button whose `value_50` is 0 is not drawn, and `button_cursor` passes over it too.
    if (!o || !b || b->value_50 == 0)
        return;
    GrafPtr port;
    GetPort(&port);
    RGBColor fore, back;
    // The bevel, face and arrow change the port's colours, so both are kept here for the end of
    // the drawing.
    GetForeColor(&fore);
    GetBackColor(&back);
    const SInt16 background = drawing_background_colour();
    const UInt32 colour = UInt32(clamp_colour_index(o->colour_index, 1, background));
    if (colour_drawing_on()) {
        PmForeColor(SInt16(colour));
        PmBackColor(clamp_colour_index(background, 0, -1));
    }
    const Rect button = object_rect_with_label(object);
    const bool rounded = b->value_18 == kShapeRounded;

    // The bevel, kept off the face.
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    RgnHandle clip = NewRgn();
    // The clip is narrowed only when both regions were allocated, since without `saved` it could
    // not be put back. Otherwise the bevel is drawn under the port's present clip.
    if (clip && saved) {
        RectRgn(clip, &button);
        if (RgnHandle face = face_region(o, b, button, rounded)) {
            // The face is cut out first, then the result is held within the earlier clip and,
            // where it applies, the diagram's content, so the bevel never paints outside what the
            // caller allowed.
            DiffRgn(clip, face, clip);
            DisposeRgn(face);
        }
        SectRgn(clip, saved, clip);
        if (diagram_draw_state().printing == 0 || diagram_draw_state().printing == kPrintingDrawing)
            if (GrafPtr p = diagram_port()) {
                const Rect content = diagram_content_rect(p);
                RgnHandle c = NewRgn();
                if (c) {
                    RectRgn(c, &content);
                    SectRgn(clip, c, clip);
                    DisposeRgn(c);
                }
            }
        SetClip(clip);
    }
    if (rounded)
        draw_bevel_round_rect(port, button, pressed, colour, SInt16(scale_length(kBevelCorner)));
    else
        draw_bevel_rect(port, button, pressed, colour);
    // The earlier clip must return before the face is drawn, because the bevel's clip excludes
    // exactly the area the face occupies.
    if (saved)
        SetClip(saved);
    if (clip)
        DisposeRgn(clip);

    // The face.
    o = object_record(object);
    b = current_button(object);
    // Both records are looked up afresh after the bevel calls, so the face does not rely on the
    // earlier pointers.
    if (o && b) {
        // The order sets the precedence: a title wins over a picture, and a picture over an arrow.
        if (shows_title(o, b)) {
            keep_frame_title(object);
            draw_frame_text(object, pressed);
        } else if (picture_tab_has_content(o->picture)) {
            RgnHandle area = movie_frame_region(object);
            if (area && saved) {
                // The picture is limited to the frame's region within the earlier clip; if no
                // region is had, it is drawn under the earlier clip alone.
                SectRgn(area, saved, area);
                SetClip(area);
            }
            if (o->flag_word & kFitFaceBit)
                draw_fitted_face(object, button, pressed);
            else
                draw_frame_picture(object, pressed);
            if (saved)
                SetClip(saved);
            if (area)
                DisposeRgn(area);
        } else if (arrow_face(b)) {
            draw_arrow_icon(port, o, b, button, pressed);
        }
    }
    if (saved)
        DisposeRgn(saved);
    // Handles come last, after the clip is restored, so the face neither covers them nor cuts them
    // off.
    if ((o = object_record(object)) != nullptr && (o->selection_state & kSelected)) {
        compute_object_nubs(object);
        draw_object_nubs(object);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void draw_button_released(SInt16 object) { draw_button(object, false); }

// --- Clicks ---

namespace {

// A press on one of the selected button's four corner handles resizes its frame; false elsewhere.
bool resize_by_nub_at(SInt16 object, Point where)
{
    // `where` must already be local to the diagram's port; `button_click` converts it. True means
    // that the press was used up by a resize.
    const Object_Nubs &nubs = compute_object_nubs(object);
    for (const Rect &nub : nubs.nub)
        if (PtInRect(where, &nub)) {
            resize_frame_by_nub(where, object);
            inval_object(object);
            return true;
        }
    return false;
}

} // namespace

bool button_click(SInt16 object, const EventRecord *event)
{
    const diagram_struct *o = object_record(object);
    if (!o || !event)
        return false;
    Point where = event->where;
    if (GrafPtr port = diagram_port()) {
        GrafPtr saved;
        GetPort(&saved);
        // `GlobalToLocal` works on the current port, so the diagram's port is made current for the
        // conversion and the caller's is put back at once.
        SetPort(port);
        GlobalToLocal(&where);
        SetPort(saved);
    }
    const Rect r = object_rect_with_label(object);
    // An unselected button acts on a press inside its rectangle before the lock or run state is
    // looked at. A selected one goes on to the handle tests.
    if (PtInRect(where, &r) && !(o->selection_state & kSelected)) {
        do_button_action(object);
        return true;
    }
    if (!seam_document_locked()) {
        // Its author resizes a selected button by a corner handle; any other click selects or
        // drags it as any object.
        if ((o->selection_state & kSelected) && run_state().state == kRunStopped)
            return resize_by_nub_at(object, where);
        return false;
    }
    const Button_Type *b = current_button(object);
    const Draw_Specs *specs = current_draw_specs();
    // Reached only in a locked document. Selecting or resizing there needs draw flag bit 10 clear,
    // `value_50` exactly 1 and a model that is not running.
    if ((specs && (specs->draw_flags & (1 << 10))) || !b || b->value_50 != 1 || run_state().state == kRunRunning)
        return false;
    // Presses inside an unselected button have already returned, so this one fell outside its
    // rectangle. It selects the button, yet still reports false.
    if (!(o->selection_state & kSelected)) {
        select_object(object);
        return false;
    }
    return (o->selection_state & kSelected) && resize_by_nub_at(object, where);
}

bool run_control_button_click(SInt16 object, const EventRecord *event)
{
    const Button_Type *b = current_button(object);
    if (!b || !(b->value_0 & kActMenuCommand))
        return false;
    switch (b->command_14) {
    case 23: return true; // Run while running: nothing happens
    case 24:
    case 25:
        // The result of `button_click` is dropped: for these commands the click counts as handled
        // either way.
        button_click(object, event);
        return true;
    default: return false;
    }
}

// --- The cursor ---

bool button_cursor(SInt16 object, Point where, Cursor *cursor)
{
    if (svc_current_tool() != kToolPointer || !cursor)
        return false;
    const Button_Type *b = current_button(object);
    const Rect bounds = object_bounds(object);
    // Two areas are tested: outside the object's bounds the cursor is left to others, while inside
    // them but off the button's rectangle it becomes the arrow.
    if (!b || b->value_50 == 0 || !PtInRect(where, &bounds))
        return false;
    const Rect r = object_rect_with_label(object);
    *cursor = PtInRect(where, &r) ? current_tool_cursor() : arrow_cursor();
    return true;
}

// --- The button tool ---

bool create_button_at_click(SInt16, Point where, const EventRecord *event, bool)
{
    // Time counts from the press itself, so the time spent creating the button is part of the
    // hold.
    const UInt32 since = event ? UInt32(event->when) : TickCount();
    SInt16 h = 0, v = 0;
    window_to_model_hv(where.h, where.v, &h, &v);
    set_working_tool(kButtonTool);
    // A Toolbox `Point` holds its vertical coordinate first, hence `v` before `h`.
    const SInt16 object = create_diagram_entity('N', Point{v, h}, -1, false);
    if (object < 0)
        return false;
    deselect_all();
    select_object(object);
    inval_object(object);
    note_diagram_edit();
    // Waits for release or the hold limit. Unsigned subtraction stays right when the tick count
    // wraps: from 0xFFFFFFF0 to 5 is 21 ticks.
    while (StillDown() && TickCount() - since < kPlacementHoldTicks)
        wait_next_tick();
    // A button still held becomes a drag of the new object; a quick click leaves it where it was
    // placed. The window is updated first so that the button is visible before it moves.
    if (StillDown() && object_selected(object)) {
        update_diagram_window();
        diagram_click_object(where);
    }
    return true;
}
