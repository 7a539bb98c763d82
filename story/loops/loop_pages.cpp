/*
 * Makes, titles, draws and frees the page records that show a loop of model variables as a ring on
 * a pad. A page is a handle holding a Loop, which owns its title handle and two lists, so disposal
 * releases all of them. Drawing runs from draw_loop_pad_page, which sets colours and keeps the pen
 * state, to draw_loop_diagram, which filters the path with loop_ring_variables, places the nodes
 * with loop_ring_nodes and paints an arrowhead and a name for each. It also records the square at
 * the ring's centre in a map keyed by page handle, which loop_centre_area reads and
 * dispose_loop_page erases.
 */
#include "story/loops/loop_pages.h"

#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/shell_utilities.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/loops/loop_search.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

namespace {

constexpr SInt16 kPageStrings = 1006, kUntitledPage = 40;
// Side of the recorded centre square before scaling: it reaches 20 each way from the ring's
// centre.
constexpr SInt16 kCentreArea = 40;

// Where each page's centre area was last drawn.
std::map<Handle, Rect> g_centre_areas;

// Tests only that the block exists and is large enough for a Loop; the kind of record is not
// checked.
bool live_loop_page(Handle page)
{
    return page && *page && GetHandleSize(page) >= Size(sizeof(Loop));
}

// Sizes of a page are scaled by the zoom of the drawing an embedded pad sits in.
SInt16 scaled(Handle pad, SInt32 n) { return SInt16(pad && pad_is_embedded(pad) ? scale_length(n) : n); }

// The block includes the terminating zero, so its size is one more than the text length, and an
// empty text still gets one byte. Null when memory runs out.
Handle text_handle(const std::string &text)
{
    Handle h = NewHandle(Size(text.size() + 1));
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

// Stops at the first of three limits: the block's end, a zero byte, or length when it is not
// negative. For a block holding "Loop" and its zero, length 2 gives "Lo" and length -1 gives
// "Loop".
std::string text_of(Handle h, SInt32 length)
{
    if (!h || !*h)
        return {};
    const Size size = GetHandleSize(h);
    Size n = 0;
    while (n < size && (*h)[n] != 0 && (length < 0 || n < Size(length)))
        ++n;
    return std::string(*h, size_t(n));
}

void draw_text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

SInt16 text_width(const std::string &text) { return TextWidth(text.data(), 0, SInt16(text.size())); }

// A filled arrowhead with its tip at the point, pointing along the angle (degrees, 0 pointing
// right, growing clockwise on the screen), `size` long with sides at `half_angle` to the axis.
void draw_arrowhead(Point tip, double angle, SInt16 size, double half_angle)
{
    const double rad = angle * std::numbers::pi / 180.0, spread = half_angle * std::numbers::pi / 180.0;
    auto corner = [&](double side) {
        // Point takes v before h. With the tip at h 100, v 100, angle 0, size 10 and half angle
        // 25, the corners fall at h 91 and v 96 and 104, behind a tip that points right.
        return Point{SInt16(std::lround(tip.v - size * std::sin(rad + side))),
                     SInt16(std::lround(tip.h - size * std::cos(rad + side)))};
    };
    const Point a = corner(spread), b = corner(-spread);
    PolyHandle poly = OpenPoly();
    if (!poly)
        return;
    MoveTo(tip.h, tip.v);
    LineTo(a.h, a.v);
    LineTo(b.h, b.v);
    LineTo(tip.h, tip.v);
    ClosePoly();
    PaintPoly(poly);
    FramePoly(poly);
    KillPoly(poly);
}

std::string display_name(Model_Index ref)
{
    auto model = static_cast<Simulation_Handle>(ref.container);
    char name[256] = {};
    // The name is looked up with the entity's own model pushed, and popped only if the push
    // succeeded; otherwise the name stays empty.
    if (push_simulation_model(model)) {
        svc_entity_display_name(ref.index, name, Size(sizeof name));
        pop_simulation_model();
    }
    return name;
}

} // namespace

Handle new_loop_page(Handle pad)
{
    Handle page = new_pad_record(Size(sizeof(Loop)));
    if (!page)
        return nullptr;
    Handle title = text_handle(string_list_text(kPageStrings, kUntitledPage));
    LIST *chosen = list_create(nullptr, kLoopMemberCapacity, 2, kElementValue);
    // Both allocations are settled before the record is filled in, so a failure only has to free
    // whichever of them succeeded and the page block itself.
    if (!title || !chosen) {
        if (title)
            DisposeHandle(title);
        if (chosen)
            list_dispose(chosen);
        DisposeHandle(page);
        return nullptr;
    }
    Loop &l = loop_of(page);
    l.pad = pad;
    l.title = title;
    loop_title_length(l) = SInt16(GetHandleSize(title) - 1);
    loop_start(l) = make_ref(nullptr, kNoIndex);
    loop_path(l) = nullptr;
    loop_options(l) = kLoopDefaultOptions;
    loop_back_colour(l) = kLoopDefaultBack;
    loop_fore_colour(l) = kLoopDefaultFore;
    loop_chosen(l) = chosen;
    if (colour_screen() && pad_showing_page(page))
        inval_pad(pad, false);
    return page;
}

void dispose_loop_page(Handle page)
{
    if (!live_loop_page(page))
        return;
    // The map is keyed by the handle's value, so an entry left behind could answer for a later
    // page that gets the same handle.
    g_centre_areas.erase(page);
    Loop &l = loop_of(page);
    // Worked out before anything is freed, because the pad is read from the page's own block.
    const bool shown = l.pad && pad_is_valid(l.pad) && pad_window(l.pad) != nullptr;
    if (l.title)
        DisposeHandle(l.title);
    l.title = nullptr;
    loop_title_length(l) = 0;
    if (loop_path(l))
        list_dispose(loop_path(l));
    if (loop_chosen(l))
        list_dispose(loop_chosen(l));
    DisposeHandle(page);
    if (shown)
        svc_mark_changed();
}

std::string loop_page_title(Handle page)
{
    if (!live_loop_page(page))
        return {};
    Loop &l = loop_of(page);
    std::string title = text_of(l.title, loop_title_length(l));
    // Line breaks are flattened in the returned copy only; the stored title keeps them.
    for (char &c : title)
        if (c == '\r' || c == '\n')
            c = ' ';
    return title;
}

bool set_loop_page_title(Handle page, const std::string &title)
{
    if (!live_loop_page(page))
        return false;
    // The new block is made before the old one is released, so a failed allocation leaves the page
    // with its present title.
    Handle h = text_handle(title);
    if (!h)
        return false;
    Loop &l = loop_of(page);
    if (l.title)
        DisposeHandle(l.title);
    l.title = h;
    loop_title_length(l) = SInt16(title.size());
    return true;
}

Rect loop_page_title_rect(Handle page)
{
    if (!live_loop_page(page))
        return Rect{};
    Handle pad = page_owner(page);
    std::string title = pad_name_text(pad);
    for (char &c : title)
        if (c == '\r' || c == '\n')
            c = ' ';
    title += " (" + loop_page_title(page) + ")";
    const Rect b = pad_window_rect(pad);
    // Measuring uses the port's current font, size and face, so these must be set before
    // text_width is called.
    TextFont(0);
    TextSize(scaled(pad, 9));
    TextFace(bold);
    // The width leaves a margin of 50 in all and never goes below 0. Unscaled, in a window 400
    // wide, a title of 500 is cut to 350 and starts 25 from the left edge.
    const SInt16 width = SInt16(std::max(0, std::min<int>(text_width(title), (b.right - b.left) - scaled(pad, 50))));
    const SInt16 left = SInt16(b.left + ((b.right - b.left) - width) / 2);
    const SInt16 baseline = SInt16(b.top + scaled(pad, 17));
    return Rect{SInt16(baseline - 10), left, baseline, SInt16(left + width)};
}

void draw_loop_pad_page(Handle page)
{
    if (!live_loop_page(page))
        return;
    Handle pad = page_owner(page);
    PenState pen;
    GetPenState(&pen);
    if (colour_screen()) {
        Loop &l = loop_of(page);
        PmForeColor(clamp_colour_index(loop_fore_colour(l), kLoopDefaultFore, loop_back_colour(l)));
        PmBackColor(loop_back_colour(l));
    }
    draw_loop_diagram(page, pad_window_rect(pad));
    SetPenState(&pen);
    // The diagram leaves a scaled bold text setting in the port, which the saved pen state does
    // not cover.
    TextSize(0);
    TextFace(normal);
}

// Nodes come in clockwise order from the top, exactly n of them; half is 0 for the top and right
// side, 1 for the bottom, 2 for the left side.
std::vector<Loop_Ring_Node> loop_ring_nodes(const Rect &ring, SInt32 n)
{
    std::vector<Loop_Ring_Node> nodes;
    if (n < 1)
        return nodes;
    const SInt32 height = ring.bottom - ring.top;
    // Nodes are spaced evenly by height, not by angle. For n 4 and height 100 the step is 50: top,
    // right at 50, bottom, left at 50. For n 3 it is 66: top, then right and left at 66.
    const SInt32 step = 2 * height / n;
    const double cx = (ring.left + ring.right) / 2.0, cy = (ring.top + ring.bottom) / 2.0;
    const double r = (ring.right - ring.left) / 2.0;
    auto on_circle = [&](SInt32 y, SInt16 half) {
        const double d = r * r - (y - cy) * (y - cy);
        // In a ring taller than it is wide, y can lie beyond the radius; the floor of 0 then puts
        // the node on the vertical axis instead of taking the root of a negative number.
        const double dx = std::sqrt(std::max(0.0, d));
        const double x = half == 2 ? cx - dx : cx + dx;
        nodes.push_back(Loop_Ring_Node{Point{SInt16(y), SInt16(std::lround(x))}, half});
    };
    const SInt32 right = n % 2 == 0 ? n / 2 : (n + 1) / 2;
    for (SInt32 k = 0; k < right; ++k)
        on_circle(ring.top + k * step, 0);
    SInt32 from = n % 2 == 0 ? n / 2 - 1 : (n - 1) / 2;
    if (n % 2 == 0)
        nodes.push_back(Loop_Ring_Node{Point{SInt16(ring.bottom - 2), SInt16(std::lround(cx))}, 1});
    // Counts down so that the left side is walked upwards, and stops at 1 because the top node was
    // already placed.
    for (SInt32 k = from; k >= 1; --k)
        on_circle(ring.top + k * step, 2);
    return nodes;
}

std::vector<Model_Index> loop_ring_variables(const LIST *loop, bool every_variable)
{
    std::vector<Model_Index> shown;
    for (SInt32 i = 0; i < loop_length(loop); ++i) {
        const Model_Index ref = loop_element(loop, i);
        Entity_Handle e = model_entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
        // Without every_variable an element whose entity cannot be found is left out; with it,
        // elements go in without that check. Path order is kept.
        if (every_variable || (e && is_stock_kind((*e)->kind)))
            shown.push_back(ref);
    }
    return shown;
}

Rect loop_centre_area(Handle page)
{
    const auto it = g_centre_areas.find(page);
    return it == g_centre_areas.end() ? Rect{} : it->second;
}

// Answers the number of nodes drawn. A 0 does not mean an untouched port: the circle is drawn
// before the start is checked, and the letter before the path is.
SInt32 draw_loop_diagram(Handle page, Rect rect)
{
    if (!live_loop_page(page))
        return 0;
    Handle pad = page_owner(page);
    // The square ring inside the rectangle.
    const SInt16 width = SInt16(rect.right - rect.left);
    // The height passed in is ignored. A rectangle 300 wide becomes 300 square and is then inset
    // by 50 a side, giving a ring 200 across.
    rect.bottom = SInt16(rect.top + width);
    InsetRect(&rect, SInt16(width / 6), SInt16(width / 6));
    OffsetRect(&rect, 0, scaled(pad, 3));
    PenSize(1, 1);
    FrameOval(&rect);
    TextFont(0);
    TextFace(bold);
    TextSize(scaled(pad, 12));
    Loop &l = loop_of(page);
    const Model_Index start = loop_start(l);
    if (!entity_ref_valid(start))
        return 0;
    const SInt16 cx = SInt16((rect.left + rect.right) / 2), cy = SInt16((rect.top + rect.bottom) / 2);
    const SInt16 options = loop_options(l);
    TextSize(scaled(pad, 30));
    if (!(options & kLoopNoLetter) && (options & (kLoopLetterR | kLoopLetterC))) {
        // R wins when both letter options are set.
        const std::string letter = options & kLoopLetterR ? "R" : "C";
        FontInfo info{};
        GetFontInfo(&info);
        // With ascent 24 and descent 6 the baseline goes 9 below the centre, leaving 15 above and
        // 15 below it.
        draw_text_at(letter, SInt16(cx - text_width(letter) / 2), SInt16(cy + (info.ascent - info.descent) / 2));
    }
    const SInt16 half_area = scaled(pad, kCentreArea / 2);
    // Recorded before the path is checked, so a page with a valid start but no valid path still
    // has a centre area.
    g_centre_areas[page] = Rect{SInt16(cy - half_area), SInt16(cx - half_area), SInt16(cy + half_area), SInt16(cx + half_area)};
    TextSize(scaled(pad, 12));
    LIST *loop = loop_path(loop_of(page));
    if (!loop || !loop_still_valid(loop))
        return 0;
    const std::vector<Model_Index> shown = loop_ring_variables(loop, options & kLoopEveryVariable);
    const std::vector<Loop_Ring_Node> nodes = loop_ring_nodes(rect, SInt32(shown.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Point at = nodes[i].at;
        // The arrowhead on the circle beside the node, pointing clockwise along it: above a node
        // of the right half, below one of the left half, above and right of the bottom one, and
        // for the first node just left of the top, coming into it.
        const SInt16 seven = scaled(pad, 7);
        SInt16 ay = SInt16(at.v - seven);
        bool left_side = false;
        // Tested by index first, since the first node also carries half 0 and would otherwise be
        // treated as one of the right side.
        if (i == 0) {
            ay = SInt16(at.v + seven);
            left_side = true;
        } else if (nodes[i].half == 2) {
            ay = SInt16(at.v + seven);
            left_side = true;
        } else if (nodes[i].half == 1) {
            ay = SInt16(at.v - scaled(pad, 8));
        }
        // The height is chosen first and the circle equation gives the matching h. With radius 100
        // and a tip 93 above the centre, dx is about 37.
        const double r = (rect.right - rect.left) / 2.0, dy = ay - cy;
        const double dx = std::sqrt(std::max(0.0, r * r - dy * dy));
        const Point tip{ay, SInt16(std::lround(left_side ? cx - dx : cx + dx))};
        const double radius_angle = std::atan2(double(tip.v - cy), double(tip.h - cx)) * 180.0 / std::numbers::pi;
        // Adding 90 turns the radius into the clockwise tangent: at the rightmost point the radius
        // angle is 0 and the arrow points down.
        draw_arrowhead(tip, std::round(radius_angle) + 90.0, scaled(pad, 10), 25.0);
        // The name in an erased box kept inside the ring's rectangle.
        std::string name = display_name(shown[i]);
        // Here width is still that of the whole rectangle, not the ring: 300 allows a name 144
        // wide.
        fit_string_to_width(&name, SInt16((width - 12) / 2));
        const SInt16 w = text_width(name);
        Rect box{SInt16(at.v - scaled(pad, 8)), SInt16(at.h - w / 2 - scaled(pad, 7)), SInt16(at.v + scaled(pad, 9)),
                 SInt16(at.h + w / 2 + scaled(pad, 8))};
        // The box is moved whole rather than clipped, and the text is placed from the moved box,
        // so the two stay together.
        if (box.left < rect.left)
            OffsetRect(&box, SInt16(rect.left - box.left), 0);
        else if (box.right > rect.right)
            OffsetRect(&box, SInt16(rect.right - box.right), 0);
        if (box.top < rect.top)
            OffsetRect(&box, 0, SInt16(rect.top - box.top));
        else if (box.bottom > rect.bottom)
            OffsetRect(&box, 0, SInt16(rect.bottom - box.bottom));
        // Clears the circle's line behind the name, so it has to come before the text.
        EraseRect(&box);
        draw_text_at(name, SInt16(box.left + scaled(pad, 5)), SInt16(box.bottom - scaled(pad, 5)));
    }
    return SInt32(nodes.size());
}
