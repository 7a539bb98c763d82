/*
 * Shows a listing as rows of text, icons and graph thumbnails in a window or on a print page, and
 * handles its scrolling, clicks and Edit commands. Drawing and hit testing share one mapping:
 * window y is the listing y plus the top margin, less twice the vertical scroll value. Selection
 * is held in three places that must be changed together: the flag in each line, the count in the
 * view's header, and the selected diagram objects. Code that touches those objects first makes the
 * right models current through Listing_Models. After a rebuild, line pointers must be fetched
 * again and the window invalidated.
 */
#include "dialogs/equation_view/equation_view.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/line_texts.h"
#include "engine/kernel/step.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_states.h"
#include "shell/printing/diagram_pages.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/scrap/scrap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr SInt16 kListingTextSize = 12;
constexpr SInt16 kFileMenuItemPrint = 13, kFileMenuItemPicture = 9;
constexpr SInt16 kPrintTitles = 600, kPictureTitles = 500, kDiagramItem5Titles = 800;
constexpr SInt16 kEquationsTitle = 3;
// The order is top, left, bottom, right, so this page is 552 wide and 730 high. It serves only
// when there is neither a valid print record with a page nor a view header.
constexpr Rect kDefaultPage{0, 0, 730, 552};

UInt32 g_previous_click = 0; // shared by every drawing window

bool printing() { return printing_mode() != kNotPrinting; }

Point scroll_values()
{
    // Without draw specs the listing counts as unscrolled.
    const Draw_Specs *s = current_draw_specs();
    return s ? s->scroll_origin : Point{0, 0};
}

SInt32 top_offset() { return printing() ? 0 : drawing_top_margin(); }

// The page the listing is laid out on: the print page when the record is valid, else the view's.
Rect listing_page()
{
    Print_Setup_Handle setup = current_print_setup();
    if (setup && print_record_valid(setup))
        if (const Rect *page = print_page_rect(setup))
            return *page;
    if (const Equation_View *h = equation_view_header())
        return h->page_rect;
    return kDefaultPage;
}

// Used for horizontal edges only. A far left or right edge can be cut to the limit without harm,
// while a vertical edge out of range makes the conversion fail.
SInt16 clamp16(SInt32 n) { return SInt16(std::clamp<SInt32>(n, -32768, 32767)); }

// The scroll value counts two pixels vertically and one horizontally. With a top margin of 40 and
// a scroll of 100, dy is 40 - 200 = -160, so a line from 300 to 316 lands at 140 to 156. With
// shift_x and a horizontal scroll of 10, x = 30 becomes 30 + 25 - 10 = 45.
bool rows_to_window(Rect *out, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom, bool shift_x)
{
    const Point scroll = scroll_values();
    const SInt32 dy = top_offset() - 2 * SInt32(scroll.v);
    const SInt32 dx = shift_x ? (printing() ? 0 : kEquationPaletteStrip) - SInt32(scroll.h) : 0;
    const SInt32 t = top + dy, b = bottom + dy;
    // A plain cast would wrap, 40000 becoming -25536, and a line far below could turn up at a
    // false place. Callers have to test the result before they draw.
    if (t < -32768 || t > 32767 || b < -32768 || b > 32767) {
        *out = Rect{-32767, -32767, -32767, -32767};
        return false;
    }
    *out = Rect{SInt16(t), clamp16(left + dx), SInt16(b), clamp16(right + dx)};
    return true;
}

// The content rectangle of the window in front of the drawing (window pixels).
Rect content_rect()
{
    // Falls back to the current port's rectangle and then to an empty one, so callers need no
    // window.
    if (WindowPtr w = current_drawing_window())
        return drawing_content_rect(w);
    GrafPtr port = current_port();
    return port ? port->portRect : Rect{0, 0, 0, 0};
}

// The full-width rectangle of a line, false when it lies outside the 16-bit range.
bool line_rect(const Equation_Line &line, Rect *r)
{
    const Rect content = content_rect();
    return listing_rows_to_window(r, content.left, line.top, content.right, line.top + line.height);
}

// Inverting twice restores the pixels, so this has to run exactly once for each change of a
// visible line's selected flag. A second call would make the line look unselected again.
void invert_line(const Equation_Line &line)
{
    Rect r{};
    if (!printing() && line_rect(line, &r))
        InvertRect(&r);
}

void inval_line(const Equation_Line &line)
{
    // InvalRect works on the current port, so without one there is nothing to add the rectangle
    // to.
    Rect r{};
    if (!printing() && line_rect(line, &r) && current_port())
        InvalRect(&r);
}

// The current Model's model-layer drawing and Simulation_Model made current for a scope: the
// listing names objects of that drawing.
class Listing_Models {
public:
    Listing_Models()
    {
        Model_Handle model = current_parts().model;
        drawing_ = push_drawing_model(model_layer_drawing(model));
        simulation_ = push_simulation_model(model_simulation(model));
    }
    // Pops only what was really pushed, in the reverse order of the pushes, so that the models
    // current before the scope come back.
    ~Listing_Models()
    {
        if (simulation_)
            pop_simulation_model();
        if (drawing_)
            pop_drawing_model();
    }
    Listing_Models(const Listing_Models &) = delete;
    Listing_Models &operator=(const Listing_Models &) = delete;

private:
    bool drawing_ = false, simulation_ = false;
};

// Headings carry negative entity values and have no object. An entity whose object no longer
// exists also gives kNoIndex, so callers need only test for a negative result.
SInt16 line_object(const Equation_Line &line)
{
    if (line.entity < 0 || !entity_index_valid(line.entity))
        return kNoIndex;
    const SInt16 object = entity_diagram_object(line.entity);
    return object_exists(object) ? object : SInt16(kNoIndex);
}

void select_line_object(const Equation_Line &line)
{
    const SInt16 object = line_object(line);
    if (object < 0)
        return;
    // Objects of kinds 'A' and 'S' have their own selection routine; the other kinds go through
    // select_object.
    const UInt8 kind = object_kind(object);
    if (kind == 'A' || kind == 'S')
        select_container(object);
    else
        select_object(object);
}

void deselect_line_object(const Equation_Line &line)
{
    const SInt16 object = line_object(line);
    if (object >= 0)
        deselect_object(object);
}

void draw_one_line(SInt32 index)
{
    Equation_Line line{};
    // The line is copied, so the calls below cannot leave this function with a pointer into a
    // moved listing.
    if (!equation_view_line(index, &line))
        return;
    const std::string text = equation_line_text(index, kTextDraw, 0, 0);
    const bool bold = line.entity == kHeadingSector || line.entity == kHeadingNoSector || last_line_bold();
    draw_line_text(text, line, bold);
    if (line.entity >= 0)
        draw_line_icon(line);
}

// Edit items 4 (Copy) and 6 (Clear), Diagram item 5, and Cut off: as the selection stands.
void selection_menus(bool any)
{
    enable_menu_item(kEditMenu, 6, any);
    enable_menu_item(kEditMenu, 4, any);
    enable_menu_item(kDiagramMenu, 5, any);
    enable_menu_item(kEditMenu, 3, false);
}

SInt32 selected_lines()
{
    const Equation_View *h = equation_view_header();
    return h ? h->selected_count : 0;
}

void set_selected_lines(SInt32 n)
{
    // The count is held at 0 or above, so one decrement too many cannot make it negative.
    if (Equation_View *h = equation_view_header())
        h->selected_count = std::max<SInt32>(0, n);
}

// A shift-click toggles the line and leaves the others alone. A plain click on a selected line
// does something only as the second of a double click, when it opens the selection. A plain click
// on an unselected line makes it the only one selected, and a click beside the lines clears the
// selection.
void pointer_click(const EventRecord *event, Point where)
{
    // Only the times are compared, not the positions. With a limit of 30 ticks, clicks at 980 and
    // 1000 are 20 apart and count as a double click. A second click on a different, unselected
    // line still just selects that line.
    const bool double_click = event->when - g_previous_click <= GetDblTime();
    g_previous_click = event->when;
    const SInt32 index = equation_line_at_point(where);
    const SInt32 count = equation_view_line_count();
    bool became_selected = false;
    Listing_Models models;
    if (index >= 0) {
        Equation_Line *lines = equation_view_lines();
        Equation_Line &line = lines[index];
        const SInt16 entity = line.entity;
        // An element shows its own values in its array's dialogs.
        if (entity >= 0 && entity_index_valid(entity) && (*entity_at(entity))->array_kind == kArrayElement) {
            // The element's subscripts are given to the array that owns it, before the dialogs can
            // be opened below. A clone is handed over so that element and owner do not share one
            // list. This happens at any click on the element's line, shifted or not.
            const SInt16 owner = array_owner_of_member(entity);
            Subscript_List own = array_info_subscripts((*entity_at(entity))->array_info);
            if (owner >= 0 && own)
                if (Subscript_List copy = clone_subscript_list(own))
                    replace_entity_subscript_list(owner, copy);
        }
        if (event->modifiers & shiftKey) {
            if (line.selected) {
                line.selected = 0;
                set_selected_lines(selected_lines() - 1);
                invert_line(line);
                deselect_line_object(line);
            } else {
                line.selected = 1;
                set_selected_lines(selected_lines() + 1);
                invert_line(line);
                select_line_object(line);
                became_selected = true;
            }
        } else if (line.selected) {
            // Of the headings only a sector heading can be opened.
            if (double_click && (entity >= 0 || entity == kHeadingSector)) {
                open_selected_objects();
                rebuild_equation_view();
                inval_equation_view();
                // The rebuild may have replaced the lines, so line and lines must not be used
                // after it.
                return;
            }
        } else {
            line.selected = 1;
            invert_line(line);
            // This clears the diagram's selection and has to come before the clicked line's object
            // is selected, or it would drop that object too.
            if (selected_count() > 0)
                deselect_all();
            lines = equation_view_lines(); // deselecting may not move the view, but read it again
            if (entity >= 0) {
                select_line_object(lines[index]);
                set_selected_lines(1);
            }
            // The other lines need only their flag and their inversion undone: their objects were
            // deselected by deselect_all above, so neither the objects nor the count are touched
            // here.
            for (SInt32 i = 0; i < count; ++i)
                if (i != index && lines[i].selected) {
                    lines[i].selected = 0;
                    invert_line(lines[i]);
                }
            became_selected = true;
        }
    } else if (count > 0) {
        clear_equation_view_selection(true, nullptr);
        set_selected_lines(0);
    }
    adjust_edit_menus(became_selected);
    // Comes after adjust_edit_menus so that the listing's own selection has the last word on the
    // items it sets.
    selection_menus(selected_lines() > 0);
}

void mark_delete_line(const Equation_Line &line)
{
    Rect r{};
    if (!line_rect(line, &r))
        return;
    PenState pen;
    GetPenState(&pen);
    // patOr adds gray dots over the line and leaves its text readable. The pen is shared by the
    // whole port, so its state is put back afterwards.
    PenMode(patOr);
    PenPat(&qd.ltGray);
    PaintRect(&r);
    SetPenState(&pen);
}

void unmark_delete_line(SInt32 index)
{
    Equation_Line line{};
    Rect r{};
    if (!equation_view_line(index, &line) || !line_rect(line, &r))
        return;
    // Unlike an inversion, the ORed pattern cannot be taken off by painting it again, so the line
    // is erased and drawn anew.
    EraseRect(&r);
    draw_one_line(index);
}

bool shows_existing_variable(SInt32 index)
{
    Equation_Line line{};
    return equation_view_line(index, &line) && line_object(line) >= 0;
}

// The tool colours are kept through the play, whose preferences the accessors find themselves.
Handle tool_prefs() { return current_parts().play; }

// Clipped to the diagram content for the length of a click or a drawing, unless already clipped.
class Content_Clip {
public:
    // The new clip is the intersection with the old one, so a narrower clip already set is kept.
    // SetClip copies the region, which is why limit can be disposed at once. The port that is
    // current here must be current again when the object is destroyed, since the old clip is put
    // back into the current port.
    explicit Content_Clip(const Rect &r) : saved_(NewRgn())
    {
        if (!saved_ || !current_port())
            return;
        GetClip(saved_);
        RgnHandle limit = NewRgn();
        if (!limit)
            return;
        RectRgn(limit, &r);
        SectRgn(saved_, limit, limit);
        SetClip(limit);
        DisposeRgn(limit);
        set_ = true;
    }
    ~Content_Clip()
    {
        // When the constructor gave up early the clip was not changed, so there is nothing to
        // restore, only the saved region to free.
        if (set_)
            SetClip(saved_);
        if (saved_)
            DisposeRgn(saved_);
    }
    Content_Clip(const Content_Clip &) = delete;
    Content_Clip &operator=(const Content_Clip &) = delete;

private:
    RgnHandle saved_;
    bool set_ = false;
};

} // namespace

// --- Listing coordinates ---

bool listing_rect_to_window(Rect *out, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
{
    return rows_to_window(out, left, top, right, bottom, true);
}

bool listing_rows_to_window(Rect *out, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
{
    return rows_to_window(out, left, top, right, bottom, false);
}

SInt32 equation_line_at_point(Point where)
{
    // An x of 24 misses and 25, the width of the strip, is the first that can hit.
    if (where.h <= 24)
        return -1;
    const SInt32 n = equation_view_line_count();
    const SInt32 offset = top_offset() - 2 * SInt32(scroll_values().v);
    Equation_Line line{};
    for (SInt32 i = 0; i < n && equation_view_line(i, &line); ++i) {
        const SInt32 top = line.top + offset;
        // Both edges are excluded: a line at 100 with a height of 16 is hit from 101 to 115, so a
        // point on the border of two lines belongs to neither.
        if (top < where.v && where.v < top + line.height)
            return i;
    }
    return -1;
}

// --- Drawing ---

void draw_equation_view()
{
    GrafPtr port = current_port();
    if (!port)
        return;
    PmForeColor(1);
    PmBackColor(0);
    Rect visible{};
    if (printing()) {
        // In print the page takes the place of the window's visible region; it becomes both the
        // port's visRgn and its clip, and also decides which lines are drawn.
        visible = listing_page();
        if (port->visRgn)
            RectRgn(port->visRgn, &visible);
        ClipRect(&visible);
    } else {
        visible = port->visRgn ? (*port->visRgn)->rgnBBox : port->portRect;
    }
    Content_Clip clip(printing() ? visible : content_rect());
    Listing_Models models;
    const bool pointer = svc_current_tool() == kToolPointer;
    const SInt32 n = equation_view_line_count();
    const SInt32 offset = top_offset() - 2 * SInt32(scroll_values().v);
    SInt32 selected = 0;
    for (SInt32 i = 0; i < n; ++i) {
        Equation_Line line{};
        if (!equation_view_line(i, &line))
            break;
        const SInt32 y = line.top + offset;
        // A line is drawn as soon as part of it shows. Lines outside are skipped but still counted
        // below if they are selected.
        if (y + line.height > visible.top && y < visible.bottom) {
            draw_one_line(i);
            if (line.selected && !printing()) {
                if (pointer) {
                    // The line has just been drawn plain, so one inversion gives it its selected
                    // look.
                    invert_line(line);
                } else if (Equation_Line *lines = equation_view_lines()) {
                    // line is only a copy, so the flag is cleared in the listing itself; clearing
                    // it in the copy as well keeps this line out of the count below.
                    lines[i].selected = 0;
                    deselect_line_object(line);
                    line.selected = 0;
                }
            }
        }
        if (line.selected)
            ++selected;
    }
    // The count is set to the lines selected rather than raised at every drawing, so that it
    // never grows past them; it is only ever asked whether it is above 0.
    set_selected_lines(selected);
    draw_equation_page_numbers();
    if (!printing())
        draw_equation_page_breaks();
}

void inval_equation_view()
{
    WindowPtr w = current_drawing_window();
    if (!w || svc_view_mode() != 2)
        return;
    // InvalRect acts on the current port, so the window is made current for the call and the
    // caller's port put back.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    const Rect r = drawing_content_rect(w);
    InvalRect(&r);
    SetPort(saved);
}

void draw_line_text(const std::string &text, const Equation_Line &line, bool bold)
{
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    if (shown.size() >= 2 && shown[shown.size() - 2] == '\r' && shown.back() == '\n')
        shown.resize(shown.size() - 2);
    // Level 0 starts at 7, level 1 at 30 and level 2 at 50. A heading of inflows or outflows at
    // level 1 goes 25 further, to 55. draw_line_icon uses the same formula without that addition,
    // and the two have to agree.
    SInt32 indent = line.level == 0 ? 7 : 20 * SInt32(line.level) + 10;
    if (line.entity == kHeadingInflows || line.entity == kHeadingOutflows)
        indent += 25;
    GrafPtr port = current_port();
    if (!port || shown.empty())
        return;
    const SInt16 size = compact_listing() ? compact_text_size() : kListingTextSize;
    Rect r{};
    if (!listing_rect_to_window(&r, port->portRect.left + indent, line.top, listing_page().right,
                                line.top + line.height))
        return;
    // Font, face and size belong to the port and outlive the call, so they are saved here and put
    // back after the text is drawn.
    const SInt16 font = port->txFont;
    const Style face = port->txFace;
    const SInt16 saved_size = port->txSize;
    const Draw_Specs *specs = current_draw_specs();
    draw_fitted_text(shown.data(), SInt32(shown.size()), r, 0, specs ? specs->name_font : SInt16(1),
                     bold ? Style(::bold) : Style(normal), size, 0, 2);
    TextFont(font);
    TextFace(face);
    TextSize(saved_size);
}

void draw_line_icon(const Equation_Line &line)
{
    if (line.entity < 0 || !entity_index_valid(line.entity))
        return;
    const SInt32 indent = line.level == 0 ? 7 : 20 * SInt32(line.level) + 10;
    Rect r{};
    // The icon is 16 pixels square and begins 25 to the left of the text. At level 1 that is x 5
    // to 21 in the listing, or 30 to 46 on an unscrolled screen, with the text from 55.
    if (!listing_rect_to_window(&r, indent - 25, line.top, indent - 25 + 16, line.top + 16))
        return;
    const Bits16 *icon = entity_small_icon(line.entity);
    const SInt16 object = line_object(line);
    if (object >= 0)
        PmForeColor(shell_services().clamp_colour_index(object_record(object)->colour_index, 1, 0));
    Entity_Handle e = entity_at(line.entity);
    if (compact_listing()) {
        // strchr also finds the closing zero of the string, so a kind of 0 would count as a match
        // without the second test. The icon shrinks to 13 or 12 pixels a side.
        const SInt16 by = std::strchr("fxbmkouyr", (*e)->kind) && (*e)->kind ? 3 : 4;
        r.bottom = SInt16(r.bottom - by);
        r.right = SInt16(r.right - by);
    }
    if (icon)
        PlotBits16(icon, &r, srcCopy);
    if ((*e)->gf_point_count > 0 && !compact_listing()) {
        // The thumbnail is 25 by 25 and starts 18 pixels below the icon's top, so it needs a line
        // taller than the icon. Compact listings leave it out.
        const Rect thumb{SInt16(r.top + 18), SInt16(r.left - 1), SInt16(r.top + 43), SInt16(r.left + 24)};
        draw_gf_thumbnail(line.entity, thumb);
    }
    PmForeColor(1);
    PmBackColor(0);
}

void draw_gf_thumbnail(SInt16 entity, const Rect &r)
{
    Entity_Handle e = entity_at(entity);
    if (!e || r.right <= r.left || r.bottom <= r.top)
        return;
    PmForeColor(1);
    PmBackColor(80);
    // Keeps the grid and curve inside r, even where a point's value lies outside the stored range.
    Content_Clip clip(r);
    EraseRect(&r);
    PmBackColor(0);
    FillRect(&r, &qd.white);
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    const SInt16 T = r.top, L = r.left, B = r.bottom, Rt = r.right;
    PmForeColor(8);
    PenPat(&qd.gray);
    // Five lines each way, spaced by whole quarters. In a 25-pixel square the step is 25 / 4 = 6,
    // giving offsets 0, 6, 12, 18 and 24, the last being the final pixel inside r.
    for (int k = 0; k < 5; ++k) {
        const SInt16 x = SInt16(L + k * ((Rt - L) / 4));
        MoveTo(x, T);
        LineTo(x, SInt16(B - 1));
        const SInt16 y = SInt16(T + k * ((B - T) / 4));
        MoveTo(L, y);
        LineTo(SInt16(Rt - 1), y);
    }
    PenNormal();
    PmForeColor(1);
    MoveTo(L, T);
    LineTo(L, SInt16(B - 1));
    LineTo(SInt16(Rt - 1), SInt16(B - 1));
    const SInt32 n = (*e)->gf_point_count;
    Handle ys = (*e)->gf_y;
    // The handle must really hold n doubles, 40 bytes for 5 points; otherwise only the empty grid
    // and its axes are drawn.
    if (n > 0 && ys && GetHandleSize(ys) >= Size(n) * Size(sizeof(double))) {
        PmForeColor(2);
        double ymin = (*e)->gf_y_min, ymax = (*e)->gf_y_max;
        // A flat function would lead to a division by zero below. A constant 3 gets the range 2 to
        // 4 and runs through the middle.
        if (ymin == ymax) {
            ymin -= 1;
            ymax += 1;
        }
        const double hscale = double(Rt - L) / double(n), vscale = double(B - T) / (ymax - ymin);
        const bool discrete = (*e)->gf_mode == 1;
        // The handle is dereferenced afresh for each point, because its block may move in memory
        // while drawing goes on. The maximum lands on r's top. The minimum would land on the
        // bottom edge, just outside r, so it is raised by one pixel.
        auto point_y = [&](SInt32 i) {
            const double value = reinterpret_cast<const double *>(*ys)[i];
            double y = std::trunc(B - std::ceil((value - ymin) * vscale));
            if (value == ymin)
                y -= 1;
            return SInt16(std::clamp(y, -32767.0, 32767.0));
        };
        // The width is divided by n, not n - 1, so the last point stops short of the right edge: 5
        // points in 25 pixels fall at 0, 5, 10, 15 and 20.
        auto point_x = [&](SInt32 i) { return SInt16(L + std::trunc(double(i) * hscale + 0.5)); };
        SInt16 prev_y = point_y(0);
        MoveTo(point_x(0), prev_y);
        for (SInt32 i = 1; i < n; ++i) {
            const SInt16 x = point_x(i), y = point_y(i);
            if (discrete) {
                // A step holds the previous value up to the new x, then the pen jumps without
                // drawing a vertical stroke.
                LineTo(x, prev_y);
                MoveTo(x, y);
            } else {
                LineTo(x, y);
            }
            prev_y = y;
        }
    }
    SetPenState(&pen);
    PmForeColor(1);
}

// --- The window's messages ---

void equation_view_scroll_steps(const Rect &port, Point position, Scroll_State *state)
{
    if (!state)
        return;
    // The maximum below depends on the listing's height, so a listing not yet built is built
    // first. One that was built and is empty is left as it is.
    if (equation_view_line_count() == 0 && !listing_built())
        rebuild_equation_view();
    const SInt16 margin = drawing_top_margin();
    state->content = port;
    state->content.left = SInt16(port.left + kEquationPaletteStrip);
    state->content.top = SInt16(port.top + margin + 1);
    state->content.right = SInt16(port.right - 15);
    state->content.bottom = SInt16(port.bottom - 15);
    // Stays zero without a port; the steps then come out as 16 vertically and 1 horizontally
    // instead of 0, which would break the divisions below.
    FontInfo info{};
    if (current_port()) {
        const SInt16 saved = current_port()->txSize;
        TextSize(compact_listing() ? compact_text_size() : kListingTextSize);
        GetFontInfo(&info);
        TextSize(saved);
    }
    const SInt32 line_height = info.ascent + info.descent + info.leading + 1;
    // At least 16, the height of an icon, unless the listing is compact.
    const SInt32 v_step = compact_listing() ? 12 : std::max<SInt32>(line_height, 16);
    const SInt32 h_step = std::max<SInt32>(1, info.widMax);
    const SInt32 height = std::max<SInt32>(0, state->content.bottom - state->content.top);
    const SInt32 width = std::max<SInt32>(0, state->content.right - state->content.left);
    // Pages are whole numbers of steps, so paging keeps the lines aligned. A content height of 500
    // with a step of 16 gives 496 pixels, stored below as 248 because vertical values count two
    // pixels each.
    const SInt32 v_page = height / v_step * v_step, h_page = width / 2 / h_step * h_step;
    state->v_value = std::max<SInt16>(0, position.v);
    state->h_value = position.h;
    // Rounded down to a multiple of 128 and halved: a height of 1000 gives 896, then 448. At that
    // maximum the listing has moved up 896 pixels and its last 104 are still below the top margin.
    SInt32 listing = equation_listing_height() / 128 * 128 / 2;
    // Reached from a height of 65536 pixels, whose half no longer fits a 16-bit scroll value. The
    // listing is then rebuilt in compact form, once, since a compact listing skips this step. The
    // maximum set in this pass remains 32767.
    if (listing > 32767) {
        listing = 32767;
        if (!compact_listing()) {
            request_compact_listing();
            rebuild_equation_view();
        }
    }
    state->v_line = SInt16(std::max<SInt32>(1, v_step / 2));
    state->v_page = SInt16(std::max<SInt32>(1, v_page / 2));
    state->h_line = SInt16(h_step);
    state->h_page = SInt16(std::clamp<SInt32>(h_page, 1, 32767));
    state->v_max = SInt16(listing);
    const Rect page = listing_page();
    // Stops 100 pixels before the page's right edge, so part of the page stays in view: a page 552
    // wide gives 452.
    state->h_max = SInt16(std::clamp<SInt32>(SInt32(page.right) - page.left - 100, 0, 32767));
    state->scale_num = state->scale_den = 1;
}

void equation_view_click(const EventRecord *event)
{
    if (!event || run_state().state != kRunStopped)
        return;
    Point where = event->where;
    GlobalToLocal(&where);
    // Held until the function returns, so whatever the tools draw during the click stays within
    // the content.
    Content_Clip clip(content_rect());
    const SInt16 tool = svc_current_tool();
    if (tool == kToolPointer)
        pointer_click(event, where);
    else if (tool == kToolColour)
        colour_line_entity(where);
    else if (tool == kToolDelete && !printing())
        delete_line_entity(where);
    // A tool other than the pointer is used for one click and then given up, unless Option alone
    // is held. Option together with Command, Shift or Control does not keep it.
    const bool option_only = (event->modifiers & (optionKey | cmdKey | shiftKey | controlKey)) == optionKey;
    if (tool != kToolPointer && run_state().state == kRunStopped && !option_only) {
        // If the selection of the pointer is refused, the tool is reset directly.
        if (select_tool(kToolPointer) != kToolPointer)
            reset_to_pointer_tool();
        SetCursor(&arrow_cursor());
    }
}

void equation_view_menus(bool entering)
{
    // Comes first because the menu items below depend on the number of selected lines.
    if (!listing_built())
        rebuild_equation_view();
    if (entering) {
        set_menu_item_title(kFileMenu, kFileMenuItemPrint, kPrintTitles, kEquationsTitle);
        set_menu_item_title(kFileMenu, kFileMenuItemPicture, kPictureTitles, kEquationsTitle);
        enable_menu_item(kFileMenu, kFileMenuItemPicture, true);
        set_menu_item_title(kDiagramMenu, 5, kDiagramItem5Titles, 1);
        enable_menu_item(kEditMenu, 5, false);
        enable_menu_item(kDiagramMenu, 8, false);
        enable_menu_item(kDiagramMenu, 9, false);
        const bool any = selected_lines() > 0;
        enable_menu_item(kEditMenu, 6, any);
        enable_menu_item(kEditMenu, 4, any);
        enable_menu_item(kDiagramMenu, 5, any);
        SetCursor(&arrow_cursor());
    } else {
        enable_menu_item(kFileMenu, kFileMenuItemPicture, false);
        enable_menu_item(kEditMenu, 7, false);
    }
}

// --- Selection and the Edit commands ---

void clear_equation_view_selection(bool deselect, SInt16 *flag)
{
    // With deselect false, or in another view, only flags and count change and nothing is redrawn;
    // a caller that shows the listing must then redraw it itself.
    Equation_Line *lines = equation_view_lines();
    const SInt32 n = equation_view_line_count();
    Listing_Models models;
    for (SInt32 i = 0; lines && i < n; ++i) {
        if (!lines[i].selected)
            continue;
        lines[i].selected = 0;
        if (flag)
            *flag = 0;
        if (deselect && svc_view_mode() == 2) {
            deselect_line_object(lines[i]);
            // Deselecting an object may move the lines, so the pointer is read again before it is
            // used.
            lines = equation_view_lines();
            invert_line(lines[i]);
        }
        set_selected_lines(selected_lines() - 1);
    }
}

void select_all_equation_lines(bool linked_only)
{
    Equation_Line *lines = equation_view_lines();
    const SInt32 n = equation_view_line_count();
    Listing_Models models;
    SInt32 selected = 0;
    for (SInt32 i = 0; lines && i < n; ++i) {
        const SInt16 entity = lines[i].entity;
        bool take = true;
        if (linked_only) {
            // The service may be absent; then no line is taken and linked_only ends with an empty
            // selection.
            auto has_link = shell_services().entity_has_dde_link;
            take = entity >= 0 && has_link && has_link(entity, -1);
        }
        lines[i].selected = take ? 1 : 0;
        if (!take)
            continue;
        ++selected;
        if (entity >= 0) {
            select_line_object(lines[i]);
            lines = equation_view_lines();
        }
    }
    // The count is set afresh, since the loop has overwritten the flag of each line. The lines are
    // not inverted one by one: the update that follows draws them all with their new state.
    set_selected_lines(selected);
    inval_equation_view();
    enable_menu_item(kDiagramMenu, 5, true);
    enable_menu_item(kEditMenu, 4, true);
    enable_menu_item(kEditMenu, 6, true);
}

std::string selected_equation_text()
{
    Listing_Models models;
    std::string text;
    const SInt32 n = equation_view_line_count();
    for (SInt32 i = 0; i < n; ++i) {
        Equation_Line line{};
        if (!equation_view_line(i, &line) || !line.selected)
            continue;
        text += equation_line_text(i, kTextCopy, 0, 0);
        append_newlines(text, 1);
    }
    return text;
}

void copy_equation_lines()
{
    const std::string text = selected_equation_text();
    // The old contents must go first, as PutScrap adds to what the scrap holds. With nothing
    // selected the scrap is therefore still emptied.
    ZeroScrap();
    PutScrap(SInt32(text.size()), FOUR_CC('T', 'E', 'X', 'T'), text.data()); // the text alone, without a closing zero
}

// --- The colour and delete tools ---

void colour_line_entity(Point where)
{
    const SInt32 index = equation_line_at_point(where);
    Equation_Line line{};
    if (!equation_view_line(index, &line))
        return;
    Listing_Models models;
    const SInt16 object = line_object(line);
    if (object < 0)
        return;
    apply_color_to_object(object, tool_color_index(tool_prefs(), kToolColour));
    const SInt32 n = equation_view_line_count();
    // One entity can stand on several lines, and the icon on each of them has to take the new
    // colour.
    for (SInt32 i = 0; i < n; ++i) {
        Equation_Line other{};
        if (!equation_view_line(i, &other) || other.entity != line.entity)
            continue;
        // Drawing the icon straight onto an inverted line would leave it uninverted there, so a
        // selected line is redrawn as a whole at the next update.
        if (other.selected)
            inval_line(other);
        else
            draw_line_icon(other);
    }
    set_document_change_state(2);
}

// Follows the mouse while the button is down and marks the line under it, if that line has an
// object. The line marked at release is deleted; letting go elsewhere cancels.
void delete_line_entity(Point where)
{
    Listing_Models models;
    SInt32 under = equation_line_at_point(where);
    SInt32 marked = -1;
    auto mark = [&](SInt32 index) {
        Equation_Line line{};
        if (shows_existing_variable(index) && equation_view_line(index, &line)) {
            mark_delete_line(line);
            marked = index;
        }
    };
    mark(under);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const SInt32 now = equation_line_at_point(p);
        // Redrawing only when the line changes avoids flicker while the mouse moves within one.
        if (now == under)
            continue;
        if (marked >= 0)
            unmark_delete_line(marked);
        marked = -1;
        under = now;
        mark(under);
    }
    if (marked < 0)
        return;
    Equation_Line line{};
    if (!equation_view_line(marked, &line))
        return;
    const SInt16 object = line_object(line);
    if (object < 0)
        return;
    // Asked before the deletion, because afterwards the object can no longer tell its container.
    // The container is then tested for existence before its flags are brought up to date.
    const SInt16 container = container_of(object);
    delete_diagram_object(object);
    if (container >= 0 && object_exists(container))
        container_status_flags(container);
    set_document_change_state(2);
    adjust_edit_menus(false);
    // The lines still name the deleted object's entity, so they are rebuilt before the window is
    // asked to redraw.
    rebuild_equation_view();
    inval_equation_view();
}

SInt32 equation_listing_height()
{
    const SInt32 n = equation_view_line_count();
    Equation_Line last{};
    if (n <= 0 || !equation_view_line(n - 1, &last))
        return 0;
    // Relies on the lines being stored from top to bottom: a last line at 984 with a height of 16
    // gives 1000.
    return last.top + last.height;
}

// --- Start-up ---

void install_equation_view()
{
    Settings_Dialog_Hooks &hooks = settings_dialog_hooks();
    hooks.equation_view_scroll_steps = [](Scroll_State *state) {
        GrafPtr port = current_port();
        if (!port)
            return;
        // A window's record begins with its port, so the current port can be taken as the window;
        // it must therefore be a drawing window's port when this hook is called.
        Drawing_Handle drawing = drawing_window_model(reinterpret_cast<WindowPtr>(port));
        Draw_Specs_Handle specs = drawing ? drawing_specs(drawing) : nullptr;
        equation_view_scroll_steps(port->portRect, specs ? (*specs)->scroll_origin : Point{0, 0}, state);
    };
    hooks.draw_equation_view = [](WindowPtr) { draw_equation_view(); };
    hooks.click_equation_view = equation_view_click;
    hooks.equation_view_menus = equation_view_menus;
    hooks.equation_view_copy = copy_equation_lines;
    hooks.equation_view_select_all = select_all_equation_lines;
    hooks.clear_equation_selection = [] { clear_equation_view_selection(true, nullptr); };
    tool_seams().clear_equation_selection = [] { clear_equation_view_selection(true, nullptr); };
    clipboard_seams().equation_view_showing = [] { return svc_view_mode() == 2; };
    print_view_hooks().equation_view_height = equation_listing_height;
}
