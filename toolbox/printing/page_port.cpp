// The printing port's bottleneck procedures over a Cairo context.
#include "toolbox/printing/page_port.h"

#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Masks off the alpha byte of a 0xAARRGGBB pixel, so that two colours compare equal whatever their
// alpha.
constexpr UInt32 kRGB = 0x00FFFFFFu;

// The canvas travels in the port's refCon from open_page_port to close_page_port. Anything else
// stored there in between would be cast to a Page_Canvas and used as one.
Page_Canvas *canvas_of(GrafPtr port) { return port ? static_cast<Page_Canvas *>(port->refCon) : nullptr; }

// Shared by the drawing calls. page_rgn builds its frame in scratch_shape before begin_drawing
// writes scratch_clip, so the two must stay separate regions.
RgnHandle scratch_clip = nullptr, scratch_shape = nullptr;

// Makes the regions at first use and keeps them. One that could not be made is tried again at the
// next call.
bool scratch_regions()
{
    if (!scratch_clip)
        scratch_clip = NewRgn();
    if (!scratch_shape)
        scratch_shape = NewRgn();
    return scratch_clip && scratch_shape;
}

// --- Paths ---

void region_path(cairo_t *cr, RgnHandle rgn)
{
    // Each band lists its edges in pairs, left then right. Edges 10, 20, 30, 50 with top 5 and
    // bottom 8 give two rectangles 3 high, at 10 to 20 and at 30 to 50.
    Rgn_Walk walk = rgn_walk(rgn);
    Region_Band band;
    while (walk.next(&band))
        for (int k = 0; k + 1 < band.n; k += 2)
            cairo_rectangle(cr, band.xs[k], band.top, band.xs[k + 1] - band.xs[k], band.bottom - band.top);
}

void rect_path(cairo_t *cr, const Rect &r)
{
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// An arc of the ellipse centred on (cx, cy) with radii rx, ry, from angle a0 to a1 (radians,
// 0 along +x, growing clockwise on the page).
void ellipse_arc(cairo_t *cr, double cx, double cy, double rx, double ry, double a0, double a1, bool negative)
{
    // Scaling by zero would put the Cairo context into an error state that lasts, and later
    // drawing would be lost with it.
    if (rx <= 0 || ry <= 0)
        return;
    // Points are transformed as they are added and the path is not part of the saved state, so the
    // arc survives the restore while the scaling does not.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (negative)
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    else
        cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
}

// A rounded rectangle whose corners are quarters of an ow x oh oval (an oval when they are the
// whole box), as QuickDraw clamps them.
void round_rect_path(cairo_t *cr, const Rect &r, int ow, int oh)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // A 30 x 30 oval on a box 100 wide and 20 high becomes 30 x 20, so the corners have radii 15
    // and 10 and meet halfway down the sides.
    ow = std::min(ow, w);
    oh = std::min(oh, h);
    // No oval left means square corners. Frames reach this too: an oval 16 wide less a pen of 10
    // on each side gives -4 for the inner shape.
    if (ow <= 0 || oh <= 0) {
        rect_path(cr, r);
        return;
    }
    double rx = ow / 2.0, ry = oh / 2.0;
    double l = r.left, t = r.top, rt = r.right, b = r.bottom;
    // Without a new subpath, Cairo would draw a line from the last point of an earlier shape to
    // the first arc. The straight sides rely on that same joining: each arc is linked to the end
    // of the one before, clockwise from the top right.
    cairo_new_sub_path(cr);
    ellipse_arc(cr, rt - rx, t + ry, rx, ry, -M_PI / 2, 0, false);
    ellipse_arc(cr, rt - rx, b - ry, rx, ry, 0, M_PI / 2, false);
    ellipse_arc(cr, l + rx, b - ry, rx, ry, M_PI / 2, M_PI, false);
    ellipse_arc(cr, l + rx, t + ry, rx, ry, M_PI, 3 * M_PI / 2, false);
    cairo_close_path(cr);
}

// The frame of a rounded rectangle with a pen of pw x ph: the shape and the shape inset, filled
// even-odd.
void round_rect_frame_path(cairo_t *cr, const Rect &r, int ow, int oh, int pw, int ph)
{
    // Both outlines run the same way round, so the hole appears only with the even-odd rule;
    // callers must fill with it. When the inset leaves nothing, the shape is filled solid.
    round_rect_path(cr, r, ow, oh);
    Rect inner = r;
    InsetRect(&inner, SInt16(pw), SInt16(ph));
    if (!EmptyRect(&inner))
        round_rect_path(cr, inner, ow - 2 * pw, oh - 2 * ph);
}

// The area a pen of pw x ph covers moving from a to b, both ends included: the convex hull of
// the pen's rectangle at the two ends, always wound the same way so that lines unite.
void line_path(cairo_t *cr, Point a, Point b, int pw, int ph)
{
    struct P {
        double x, y;
    };
    P pts[8];
    int n = 0;
    for (Point p : {a, b}) {
        pts[n++] = {double(p.h), double(p.v)};
        pts[n++] = {double(p.h + pw), double(p.v)};
        pts[n++] = {double(p.h + pw), double(p.v + ph)};
        pts[n++] = {double(p.h), double(p.v + ph)};
    }
    // The hull is built in two passes over the corners in order of x, then y: the first makes one
    // chain from the leftmost corner to the rightmost, the second the chain back.
    std::sort(pts, pts + n, [](const P &p, const P &q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    auto cross = [](const P &o, const P &p, const P &q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    P hull[16];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // A point that makes no strict turn is dropped, which removes duplicates and corners lying
        // along an edge, and gives the same winding whichever end comes first. From (0, 0) to (10,
        // 0) with a 1 x 1 pen, the hull is (0, 0), (11, 0), (11, 1), (0, 1).
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // The value of lower keeps the second pass from popping anything off the first chain.
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // The last hull point repeats the first, so fewer than four entries enclose no area, as with a
    // pen of no width or height. The repeat is also why the loop below stops at k - 1.
    if (k < 4)
        return;
    cairo_move_to(cr, hull[0].x, hull[0].y);
    for (int i = 1; i < k - 1; ++i)
        cairo_line_to(cr, hull[i].x, hull[i].y);
    cairo_close_path(cr);
}

// --- Drawing calls ---

// Starts a drawing call into the port's page: the context set to the port's local coordinates
// and clipped to its clip and visible regions. Null when nothing is to be drawn.
cairo_t *begin_drawing(GrafPtr port)
{
    Page_Canvas *canvas = canvas_of(port);
    // Every null return leaves the context as it was found; after any other return the caller must
    // call end_drawing.
    if (!canvas || !canvas->cr || !port->clipRgn || !port->visRgn || !scratch_regions())
        return nullptr;
    cairo_t *cr = canvas->cr;
    cairo_save(cr);
    // The matrix is built afresh so that the corner of portBits.bounds lands on sheet_origin. With
    // sheet_origin.h 18 and bounds.left -10, the shift is 28 and local x -10 falls at 18.
    cairo_identity_matrix(cr);
    cairo_translate(cr, canvas->sheet_origin.h - port->portBits.bounds.left,
                    canvas->sheet_origin.v - port->portBits.bounds.top);
    // cairo_save does not cover the path, so one left over from earlier would be added to the
    // clip.
    cairo_new_path(cr);
    // Two plain rectangles are intersected directly, which spares the region arithmetic and the
    // walk over bands.
    if (rgn_is_rect(port->clipRgn) && rgn_is_rect(port->visRgn)) {
        Rect r;
        if (!SectRect(&(**port->clipRgn).rgnBBox, &(**port->visRgn).rgnBBox, &r)) {
            cairo_restore(cr);
            return nullptr;
        }
        rect_path(cr, r);
    } else {
        SectRgn(port->clipRgn, port->visRgn, scratch_clip);
        if (EmptyRgn(scratch_clip)) {
            cairo_restore(cr);
            return nullptr;
        }
        region_path(cr, scratch_clip);
    }
    // The fill rule governs clipping as well. cairo_clip then consumes the path, so the caller
    // starts with an empty one.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    return cr;
}

// Restoring is what widens the clip again, as cairo_clip can only narrow it. It also drops the
// matrix, source and font that the call set.
void end_drawing(cairo_t *cr) { cairo_restore(cr); }

UInt32 page_colour(const Page_Canvas &canvas, UInt32 pixel)
{
    if (!canvas.grey)
        return pixel;
    unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The weights add up to 100 and the 50 rounds to nearest, so white stays 255. Pure red gives
    // (255 * 30 + 50) / 100 = 77, the pixel 0xFF4D4D4D.
    unsigned l = (r * 30 + g * 59 + b * 11 + 50) / 100;
    return 0xFF000000u | (l << 16) | (l << 8) | l;
}

void set_source_pixel(cairo_t *cr, const Page_Canvas &canvas, UInt32 pixel)
{
    pixel = page_colour(canvas, pixel);
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
}

// The repeating 8x8 sources of the patterns drawn lately, kept so that a page (and a PDF) holds
// one image for each pattern and colour pair rather than one for each shape.
struct Pattern_Source {
    UInt8 bits[8];
    // The colours as painted, after any change to grey; an off of 0 leaves the clear bits
    // transparent.
    UInt32 on, off;
    cairo_pattern_t *pattern;
};
constexpr int kPatternSources = 16;
Pattern_Source pattern_sources[kPatternSources]; // plain data: never destroyed, so always reachable
int pattern_source_count = 0;

// The table owns the pattern returned, so callers must not destroy it. Null means that the tile
// could not be made.
cairo_pattern_t *pattern_source(const UInt8 bits[8], UInt32 on, UInt32 off)
{
    for (int i = 0; i < pattern_source_count; ++i) {
        const Pattern_Source &p = pattern_sources[i];
        if (p.on == on && p.off == off && std::memcmp(p.bits, bits, 8) == 0)
            return p.pattern;
    }
    cairo_surface_t *tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return nullptr;
    }
    cairo_surface_flush(tile);
    unsigned char *data = cairo_image_surface_get_data(tile);
    int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < 8; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + y * stride);
        // The high bit is the leftmost pixel: 0x80 sets just x = 0. Cairo expects premultiplied
        // colours here, which holds without any arithmetic because set_ink passes either full
        // alpha or 0.
        for (int x = 0; x < 8; ++x)
            row[x] = ((bits[y] >> (7 - x)) & 1) ? on : off;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the tile.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // When the table is full, the entry added first makes way, however lately it was used, since a
    // match does not reorder the table. A context still using that pattern has its own reference.
    if (pattern_source_count == kPatternSources) {
        cairo_pattern_destroy(pattern_sources[0].pattern);
        std::memmove(pattern_sources, pattern_sources + 1, sizeof pattern_sources[0] * (kPatternSources - 1));
        pattern_source_count--;
    }
    Pattern_Source &source = pattern_sources[pattern_source_count++];
    std::memcpy(source.bits, bits, 8);
    source.on = on;
    source.off = off;
    source.pattern = pattern;
    return pattern;
}

// Sets the source that the ink paints: its pattern in the fore colour for set bits and, in copy
// modes, the back colour for clear ones; or only the set bits in the fore colour (or), or in the
// back colour (bic). Xor, hilite and the like draw as copy. False when the ink paints nothing.
bool set_ink(cairo_t *cr, const Page_Canvas &canvas, const Raster_Ink &ink)
{
    int op;
    bool inverse;
    // These two modes are set apart because their values are not made up of the operation and
    // inversion bits decoded below.
    if (ink.mode == transparent) {
        op = 1;
        inverse = false;
    } else if (ink.mode == hilite) {
        op = 0;
        inverse = false;
    } else {
        // The low two bits choose copy, or, xor or bic, and the next bit inverts the pattern. A
        // mode ending in binary 111 is therefore bic with the pattern inverted.
        op = ink.mode & 3;
        inverse = (ink.mode & 4) != 0;
    }
    if (op == 2)
        op = 0;
    UInt8 bits[8];
    // Solid and empty patterns are found after inversion, so that plain colours need no tile and
    // take no place in the table.
    bool all_set = true, all_clear = true;
    for (int i = 0; i < 8; ++i) {
        bits[i] = inverse ? UInt8(~ink.pat.pat[i]) : ink.pat.pat[i];
        all_set = all_set && bits[i] == 0xFF;
        all_clear = all_clear && bits[i] == 0;
    }
    UInt32 set_colour = op == 3 ? ink.back : ink.fore;
    bool clear_shows = op == 0;
    if (all_set) {
        set_source_pixel(cr, canvas, set_colour);
        return true;
    }
    if (all_clear) {
        if (!clear_shows)
            return false;
        set_source_pixel(cr, canvas, ink.back);
        return true;
    }
    // The tile stores these pixels as they are, so the alpha must be full for the colour to show
    // at all.
    UInt32 on = page_colour(canvas, set_colour) | 0xFF000000u;
    UInt32 off = clear_shows ? page_colour(canvas, ink.back) | 0xFF000000u : 0; // 0: transparent
    cairo_pattern_t *pattern = pattern_source(bits, on, off);
    if (!pattern)
        return false;
    cairo_set_source(cr, pattern); // patterns line up with the port's local (0, 0)
    return true;
}

// pnVis is a level rather than a flag: it may sit several steps below zero, and the pen shows
// again only once it is back at 0.
bool pen_visible(GrafPtr port) { return port->pnVis >= 0; }
bool pen_drawn(GrafPtr port) { return pen_visible(port) && port->pnSize.h > 0 && port->pnSize.v > 0; }

// Fills the current path with the verb's ink.
void fill_path(GrafPtr port, cairo_t *cr, GrafVerb verb, cairo_fill_rule_t rule)
{
    // The path outlives end_drawing's restore, so when nothing is painted it has to be dropped by
    // hand; cairo_fill would have consumed it.
    if (!set_ink(cr, *canvas_of(port), ink_for_verb(port, verb))) {
        cairo_new_path(cr);
        return;
    }
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
}

// Whether a shape call draws at all: framing and painting need a visible pen (framing one of
// some size too).
bool verb_draws(GrafPtr port, GrafVerb verb)
{
    if (verb == kQDGrafVerbFrame)
        return pen_drawn(port);
    if (verb == kQDGrafVerbPaint)
        return pen_visible(port);
    return true;
}

// --- Shapes ---

void page_line(Point newPt)
{
    GrafPtr port = current_port();
    if (!port || !pen_drawn(port))
        return;
    if (cairo_t *cr = begin_drawing(port)) {
        // The line starts at pnLoc, which is read but not moved here.
        line_path(cr, port->pnLoc, newPt, port->pnSize.h, port->pnSize.v);
        fill_path(port, cr, kQDGrafVerbFrame, CAIRO_FILL_RULE_WINDING);
        end_drawing(cr);
    }
}

void page_rect(GrafVerb verb, const Rect *r)
{
    GrafPtr port = current_port();
    if (!port || !r || EmptyRect(r) || !verb_draws(port, verb))
        return;
    cairo_t *cr = begin_drawing(port);
    if (!cr)
        return;
    rect_path(cr, *r);
    int pw = port->pnSize.h, ph = port->pnSize.v;
    // The inner rectangle makes a hole under the even-odd rule, and is added only when some inside
    // remains. A rectangle 10 wide with a pen 5 wide is filled solid.
    if (verb == kQDGrafVerbFrame && r->right - r->left > 2 * pw && r->bottom - r->top > 2 * ph) {
        Rect inner = *r;
        InsetRect(&inner, SInt16(pw), SInt16(ph));
        rect_path(cr, inner);
    }
    fill_path(port, cr, verb, CAIRO_FILL_RULE_EVEN_ODD);
    end_drawing(cr);
}

void page_rrect(GrafVerb verb, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    GrafPtr port = current_port();
    if (!port || !r || EmptyRect(r) || !verb_draws(port, verb))
        return;
    cairo_t *cr = begin_drawing(port);
    if (!cr)
        return;
    if (verb == kQDGrafVerbFrame)
        round_rect_frame_path(cr, *r, ovalWidth, ovalHeight, port->pnSize.h, port->pnSize.v);
    else
        round_rect_path(cr, *r, ovalWidth, ovalHeight);
    fill_path(port, cr, verb, CAIRO_FILL_RULE_EVEN_ODD);
    end_drawing(cr);
}

void page_oval(GrafVerb verb, const Rect *r)
{
    // A corner oval as large as the box turns the four corners into the whole ellipse. The tests
    // for an empty rectangle and a hidden pen are left to page_rrect.
    if (r)
        page_rrect(verb, r, SInt16(r->right - r->left), SInt16(r->bottom - r->top));
}

// A wedge of the oval: angles in degrees from 0 up, clockwise, measured against the rectangle
// (so that 45 is its top-right corner).
void wedge_path(cairo_t *cr, const Rect &r, int start, int arc, double reach)
{
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    double rx = (r.right - r.left) / 2.0 * reach, ry = (r.bottom - r.top) / 2.0 * reach;
    // QuickDraw counts from the top and Cairo from +x, hence the 90 taken off. Start 0 with arc 90
    // runs from -90 to 0 degrees, the top right quarter. A negative arc puts a1 before a0, so it
    // is drawn the other way round.
    double a0 = (start - 90) * M_PI / 180.0, a1 = (start + arc - 90) * M_PI / 180.0;
    cairo_move_to(cr, cx, cy);
    ellipse_arc(cr, cx, cy, rx, ry, a0, a1, arc < 0);
    cairo_close_path(cr);
}

void page_arc(GrafVerb verb, const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    GrafPtr port = current_port();
    if (!port || !r || EmptyRect(r) || !verb_draws(port, verb) || arcAngle == 0)
        return;
    // A full turn or more is the whole oval. This comes before begin_drawing because page_oval
    // starts and ends a drawing call of its own.
    if (arcAngle >= 360 || arcAngle <= -360) {
        page_oval(verb, r);
        return;
    }
    cairo_t *cr = begin_drawing(port);
    if (!cr)
        return;
    int w = r->right - r->left, h = r->bottom - r->top;
    if (verb == kQDGrafVerbFrame) {
        // The oval's frame, within the wedge.
        wedge_path(cr, *r, startAngle, arcAngle, 2.0);
        // The wedge reaches out to twice the oval's radii, so that its curved edge stays clear of
        // the frame and just its straight sides cut it. This clip narrows the one from
        // begin_drawing and goes with end_drawing.
        cairo_clip(cr);
        round_rect_frame_path(cr, *r, w, h, port->pnSize.h, port->pnSize.v);
    } else {
        wedge_path(cr, *r, startAngle, arcAngle, 1.0);
    }
    fill_path(port, cr, verb, CAIRO_FILL_RULE_EVEN_ODD);
    end_drawing(cr);
}

// Sets pts to point into the handle's block, so it is good only until that block moves. Without a
// polygon the result is 0 and pts is left alone.
int poly_points(PolyHandle poly, const Point **pts)
{
    if (!poly || !*poly)
        return 0;
    // The count comes from the size of the record: with 10 bytes before the points and 4 bytes a
    // point, a polySize of 22 means 3 points.
    int n = ((**poly).polySize - int(offsetof(Polygon, polyPoints))) / int(sizeof(Point));
    *pts = (**poly).polyPoints + 0;
    return std::max(0, n);
}

void page_poly(GrafVerb verb, PolyHandle poly)
{
    GrafPtr port = current_port();
    const Point *pts = nullptr;
    int n = poly_points(poly, &pts);
    if (!port || n == 0 || !verb_draws(port, verb))
        return;
    std::vector<Point> copy(pts, pts + n); // the handle may move while the page is drawn
    cairo_t *cr = begin_drawing(port);
    if (!cr)
        return;
    if (verb == kQDGrafVerbFrame) {
        // Each side is a separate line_path hull. All are wound alike, so the winding rule merges
        // them where they overlap, while even-odd would leave holes at the joints. No side is
        // added from the last point back to the first.
        for (int i = 0; i + 1 < n; ++i)
            line_path(cr, copy[size_t(i)], copy[size_t(i + 1)], port->pnSize.h, port->pnSize.v);
        fill_path(port, cr, verb, CAIRO_FILL_RULE_WINDING);
    } else {
        cairo_move_to(cr, copy[0].h, copy[0].v);
        for (int i = 1; i < n; ++i)
            cairo_line_to(cr, copy[size_t(i)].h, copy[size_t(i)].v);
        // Filling closes the polygon whether or not its last point repeats the first, and the
        // even-odd rule leaves doubly covered parts empty.
        cairo_close_path(cr);
        fill_path(port, cr, verb, CAIRO_FILL_RULE_EVEN_ODD);
    }
    end_drawing(cr);
}

void page_rgn(GrafVerb verb, RgnHandle rgn)
{
    GrafPtr port = current_port();
    if (!port || !rgn || EmptyRgn(rgn) || !verb_draws(port, verb) || !scratch_regions())
        return;
    RgnHandle shape = rgn;
    if (verb == kQDGrafVerbFrame) {
        // The region less the region inset by the pen.
        CopyRgn(rgn, scratch_shape);
        // The inset is done on a copy, so the caller's region stays unchanged. A pen without size
        // has already been turned away by verb_draws.
        InsetRgn(scratch_shape, port->pnSize.h, port->pnSize.v);
        DiffRgn(rgn, scratch_shape, scratch_shape);
        shape = scratch_shape;
    }
    cairo_t *cr = begin_drawing(port);
    if (!cr)
        return;
    region_path(cr, shape);
    fill_path(port, cr, verb, CAIRO_FILL_RULE_WINDING);
    end_drawing(cr);
}

// --- Text ---

struct Page_Font {
    // The path is the key: styles and sizes that share a font file share one entry.
    std::string path;
    FT_Face ft_face;
    cairo_font_face_t *face;
};

FT_Library page_ft = nullptr;
std::vector<Page_Font> &page_fonts = *new std::vector<Page_Font>; // kept past the program's end

// Returns a face owned by the table, or null. Failures are not remembered, so a file that would
// not open is tried again at the next call.
cairo_font_face_t *page_font_face(const std::string &path)
{
    for (const Page_Font &f : page_fonts)
        if (f.path == path)
            return f.face;
    if (!page_ft && FT_Init_FreeType(&page_ft) != 0) {
        // Set back to null so that a later call tries to start FreeType again.
        page_ft = nullptr;
        return nullptr;
    }
    FT_Face ft_face = nullptr;
    if (FT_New_Face(page_ft, path.c_str(), 0, &ft_face) != 0)
        return nullptr;
    // The faces stay for the program's life: Cairo may keep using them from its caches.
    cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft_face);
        return nullptr;
    }
    page_fonts.push_back(Page_Font{path, ft_face, face});
    return face;
}

// Appends the UTF-8 form of one Unicode character.
void append_utf8(std::string *out, UInt32 c)
{
    // Writes at most three bytes, so c must not exceed 0xFFFF. The bullet, 0x2022, becomes E2 80
    // A2.
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// These buffers are kept between calls to save allocations. page_text refills them each time, so
// it must not be entered again while it runs.
Text_Run_Layout text_layout;
std::vector<cairo_glyph_t> text_glyphs;
std::vector<cairo_text_cluster_t> text_clusters;
std::string text_utf8;

void page_text(SInt16 byteCount, const void *textBuf, Point numer, Point denom)
{
    GrafPtr port = current_port();
    if (!port || !textBuf || byteCount <= 0)
        return;
    const UInt8 *text = static_cast<const UInt8 *>(textBuf);
    layout_text_run(text, byteCount, numer, denom, &text_layout);
    const bool upward = text_is_upward();
    const int advance = text_layout.offsets.back();
    const Point pen = port->pnLoc;
    // Every way out after the layout calls this, so that text which is hidden or clipped away
    // still advances the pen. The result is held to 16 bits: 32760 plus an advance of 20 stops at
    // 32767.
    auto move_pen = [&] {
        if (upward)
            port->pnLoc.v = SInt16(std::clamp(pen.v - advance, -32768, 32767));
        else
            port->pnLoc.h = SInt16(std::clamp(pen.h + advance, -32768, 32767));
    };
    if (!pen_visible(port)) {
        move_pen();
        return;
    }
    bool slanted = false;
    // A null face does not end the call: the background of copy mode is still painted and the pen
    // still moves.
    cairo_font_face_t *face = page_font_face(font_file_path(port->txFont, port->txFace, &slanted));
    cairo_t *cr = begin_drawing(port);
    if (!cr) {
        move_pen();
        return;
    }
    const Page_Canvas &canvas = *canvas_of(port);
    // The run is laid out along +x from the pen; upward text turns that a quarter anticlockwise.
    cairo_translate(cr, pen.h, pen.v);
    if (upward)
        cairo_rotate(cr, -M_PI / 2);
    const FontInfo &info = text_layout.info;
    const SInt16 mode = port->txMode;
    // The transparent mode paints like or, with no background.
    const int op = mode == transparent ? 1 : (mode & 3);
    const UInt32 fore = rgb_to_pixel(port->rgbFgColor), back = rgb_to_pixel(port->rgbBkColor);
    if (op == 0 && advance > 0) {
        // srcCopy: the text's cell in the back colour first.
        set_source_pixel(cr, canvas, back);
        cairo_rectangle(cr, 0, -info.ascent, advance, info.ascent + info.descent);
        cairo_fill(cr);
    }
    set_source_pixel(cr, canvas, op == 3 ? back : fore);
    if (face) {
        cairo_set_font_face(cr, face);
        double size = text_layout.size;
        cairo_matrix_t m;
        // y grows downwards, so points above the baseline have negative y, and the negative shear
        // term moves them right, into an italic slant.
        cairo_matrix_init(&m, size, 0, slanted ? -kItalicShear * size : 0, size, 0, 0);
        cairo_set_font_matrix(cr, &m);
        cairo_font_options_t *options = cairo_font_options_create();
        // Glyph positions come from text_layout, so hinting is turned off to keep the font from
        // adjusting shapes and metrics to a pixel grid.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        // The lock lends out the FreeType face for the character lookups below, and is given back
        // before any glyph is drawn. If it yields null, every character gets glyph 0.
        FT_Face ft_face = cairo_ft_scaled_font_lock_face(cairo_get_scaled_font(cr));
        text_glyphs.clear();
        text_clusters.clear();
        text_utf8.clear();
        for (int i = 0; i < byteCount; ++i) {
            UInt8 c = text[i];
            // Control characters draw nothing. Offsets are indexed by the byte's place in the
            // text, so the characters after a skipped one keep their positions.
            if (c < 0x20 || c == 0x7F)
                continue;
            UInt32 code = mac_roman_to_unicode(c);
            size_t before = text_utf8.size();
            append_utf8(&text_utf8, code);
            unsigned long index = ft_face ? FT_Get_Char_Index(ft_face, code) : 0;
            text_glyphs.push_back(cairo_glyph_t{index, double(text_layout.offsets[size_t(i)]), 0});
            // One cluster ties each character's UTF-8 bytes to its one glyph, which lets a PDF
            // carry the real text. Cairo requires the byte counts to add up to the whole of
            // text_utf8.
            text_clusters.push_back(cairo_text_cluster_t{int(text_utf8.size() - before), 1});
        }
        if (ft_face)
            cairo_ft_scaled_font_unlock_face(cairo_get_scaled_font(cr));
        Style style = port->txFace;
        if (!text_glyphs.empty()) {
            auto show = [&](double dx, double dy) {
                cairo_save(cr);
                cairo_translate(cr, dx, dy);
                cairo_glyph_path(cr, text_glyphs.data(), int(text_glyphs.size()));
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                cairo_restore(cr);
            };
            // A shadow is the outline drawn one unit right and down, then again in place. Both
            // styles stroke the glyph paths, and only plain text goes out as glyphs with their
            // characters.
            if (style & shadow)
                show(1, 1);
            if (style & (outline | shadow))
                show(0, 0);
            else
                cairo_show_text_glyphs(cr, text_utf8.data(), int(text_utf8.size()), text_glyphs.data(),
                                       int(text_glyphs.size()), text_clusters.data(), int(text_clusters.size()),
                                       cairo_text_cluster_flags_t(0));
        }
        if ((style & underline) && advance > 0) {
            // The underline starts one unit below the baseline. In upward text it turns with the
            // glyphs, since the rotation is still in force.
            cairo_rectangle(cr, 0, 1, advance, text_layout.underline_rows);
            cairo_fill(cr);
        }
    }
    end_drawing(cr);
    move_pen();
}

// --- Bit images ---

std::vector<UInt32> bits_row;

void page_bits(const BitMap *srcBits, const Rect *srcRect, const Rect *dstRect, SInt16 mode, RgnHandle maskRgn)
{
    GrafPtr port = current_port();
    if (!port || !srcBits || !srcBits->baseAddr || !srcRect || !dstRect || EmptyRect(srcRect) || EmptyRect(dstRect))
        return;
    const int w = srcRect->right - srcRect->left, h = srcRect->bottom - srcRect->top;
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    const Page_Canvas &canvas = *canvas_of(port);
    const bool one_bit = !bitmap_is_pixmap(srcBits);
    const UInt32 fore = rgb_to_pixel(port->rgbFgColor), back = rgb_to_pixel(port->rgbBkColor);
    const bool invert = mode != transparent && (mode & 4);
    // 4 marks the transparent mode, a value that the low two bits cannot produce.
    const int op = mode == transparent ? 4 : (mode & 3);
    // Black on white leaves the image as it is, so the blending below is skipped for that pair.
    const bool coloured = (fore & kRGB) != 0 || (back & kRGB) != kRGB;
    cairo_surface_flush(image);
    unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            UInt32 p;
            if (!raster_get_pixel(srcBits, srcRect->left + x, srcRect->top + y, &p)) {
                row[x] = 0; // outside the source: nothing
                continue;
            }
            if (invert)
                p = (~p & kRGB) | 0xFF000000u;
            UInt32 out;
            if (one_bit) {
                // In a one-bit image, black pixels are the set bits. Copy and xor paint both
                // colours; the other modes leave clear bits transparent.
                bool set = (p & kRGB) == 0;
                if (op == 0 || op == 2)
                    out = set ? fore : back;
                else if (op == 3)
                    out = set ? back : 0;
                else
                    out = set ? fore : 0;
            } else if (op == 4 && (p & kRGB) == (back & kRGB)) {
                // The transparent mode leaves out pixels that match the back colour, whatever
                // their alpha.
                out = 0;
            } else {
                // Deeper images draw the same for copy, or, xor and bic: each pixel replaces what
                // lies under it.
                out = p;
                if (coloured) {
                    // Black takes the fore colour, white the back colour, as on the screen.
                    out = 0xFF000000u;
                    for (int shift = 0; shift < 24; shift += 8) {
                        unsigned v = (p >> shift) & 0xFF, f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
                        // Blends each channel between fore at 0 and back at 255, rounding to
                        // nearest. With v 128, fore 255 and back 0, the result is (127 * 255 +
                        // 127) / 255 = 127.
                        out |= UInt32((v * b + (255 - v) * f + 127) / 255) << shift;
                    }
                }
            }
            // 0 stands for transparent here, so a black pixel that is to show must arrive with its
            // alpha byte set.
            row[x] = out ? page_colour(canvas, out) | 0xFF000000u : 0;
        }
    }
    cairo_surface_mark_dirty(image);
    if (cairo_t *cr = begin_drawing(port)) {
        // The mask is in the port's local coordinates, so it has to be applied before the context
        // is moved and scaled to the image.
        if (maskRgn) {
            region_path(cr, maskRgn);
            cairo_clip(cr);
        }
        cairo_translate(cr, dstRect->left, dstRect->top);
        // From here one unit is one source pixel: an image 72 wide going into a rectangle 36 wide
        // is scaled by 0.5.
        cairo_scale(cr, double(dstRect->right - dstRect->left) / w, double(dstRect->bottom - dstRect->top) / h);
        cairo_set_source_surface(cr, image, 0, 0);
        // Setting the source makes a new pattern, so the filter has to be chosen after it. Nearest
        // keeps enlarged pixels as sharp squares.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        end_drawing(cr);
    }
    cairo_surface_destroy(image);
}

} // namespace

// Turns the port into a page. QuickDraw calls then reach the procedures above, which find the port
// through current_port, get the context from begin_drawing, paint, and restore it with
// end_drawing. The canvas is kept by pointer, so it must live until close_page_port.
void open_page_port(GrafPtr port, QDProcs *procs, Page_Canvas *canvas, const Rect &page)
{
    OpenCPort(port);
    port->portBits = BitMap{nullptr, 0, page}; // no pixels: the procedures below draw
    port->portRect = page;
    if (port->visRgn)
        RectRgn(port->visRgn, &page);
    // The standard procedures go in first; doing it later would overwrite the page's own. Those
    // not replaced below stay standard.
    SetStdCProcs(procs);
    procs->textProc = page_text;
    procs->lineProc = page_line;
    procs->rectProc = page_rect;
    procs->rRectProc = page_rrect;
    procs->ovalProc = page_oval;
    procs->arcProc = page_arc;
    procs->polyProc = page_poly;
    procs->rgnProc = page_rgn;
    procs->bitsProc = page_bits;
    SetPortProcs(port, procs);
    port->refCon = canvas;
    SetPort(port);
}

void close_page_port(GrafPtr port)
{
    if (!port)
        return;
    // Once the canvas is gone from refCon, begin_drawing returns null for this port. The canvas
    // itself is not freed here.
    port->refCon = nullptr;
    ClosePort(port);
}
