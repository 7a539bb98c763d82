// Colour indexes, bevel shades and bevelled shapes.
//
// Sections: state; counting and resolving; shades; bevelled shapes.
#include "shell/palettes/colour.h"

#include "shell/program/app_main.h"
#include "shell/palettes/colour_tables.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstdlib>

namespace {

// --- State ---

UInt32 g_count = 256;
UInt32 g_background = 0;
UInt32 g_foreground = 1;
bool g_printing = false;
// The program's colour tables, each loaded once for the program's life (ports keep pointers to
// them): [0] table 500, [1] table 510; and whether one came from the built-in copies.
PaletteHandle g_tables[2] = {};
// Stays set until forget_colour_tables clears it; the early built-in copies do not set it.
bool g_table_missing = false;
// Same slots as g_tables. forget_colour_tables does not dispose of these.
PaletteHandle g_early_tables[2] = {}; // the built-in copies that serve before the file is open

// Saturation from which the shades treat a colour as strong: 32767, about half of the 16-bit
// range.
constexpr UInt16 kSaturated = 0x7FFF;
// Below this saturation a colour counts as grey and gets fixed grey levels instead of scaled ones.
constexpr UInt16 kGreySaturation = 1000;

UInt32 usable_count() { return std::max<UInt32>(g_count, 2); }

void load_program_palette() { SetDefaultPalette(program_colour_table()); }

// Takes new defaults while keeping background and foreground apart. A background that meets colour
// 1, as resolved under the old defaults, gives way to the old foreground, or to the old background
// if that meets it too. Starting from 0 and 1, a request for background 1 and foreground 0
// therefore ends at 0 and 1 again.
void clamp_defaults(UInt32 background, UInt32 foreground)
{
    const UInt32 n = usable_count();
    const UInt32 c = resolve_colour_index(1, g_background, kNoColour);
    UInt32 b = background;
    if (b >= n)
        b = 0;
    if (b == c) {
        const UInt32 old = g_background;
        b = g_foreground;
        if (b == c)
            b = old;
    }
    g_background = b;
    const UInt32 r = b == kNoColour ? b : resolve_colour_index(b, b, kNoColour);
    UInt32 f = foreground;
    if (f >= n)
        f = 1;
    // A foreground equal to the new background is refused and the earlier one stays.
    if (f == r) {
        if (g_foreground == r)
            g_foreground = g_background;
    } else {
        g_foreground = f;
    }
}

// Pen colour of the drawing routines: the palette entry from 16 colours on, both entry and
// pattern from 3 to 15, the pattern alone below.
void pen_colour(UInt32 index)
{
    if (g_count >= 3 && g_count < 16)
        PmForeColor(SInt16(index));
    set_fore_colour_index(index);
}

// Makes the window's port current for one drawing routine and restores the caller's port on each
// way out. Only the choice of port is restored: pen and colours set meanwhile stay in the port
// drawn on. Copying is barred because a second destructor would set the port again.
struct Port_Scope {
    GrafPtr saved;
    explicit Port_Scope(GrafPtr window)
    {
        GetPort(&saved);
        // A null window means drawing in the port that is already current.
        if (window)
            SetPort(window);
        // From 16 colours on pen_colour sets no pattern, so a pattern or pen size left by earlier
        // drawing would show in the bevel without this.
        PenNormal();
    }
    ~Port_Scope() { SetPort(saved); }
    Port_Scope(const Port_Scope &) = delete;
    Port_Scope &operator=(const Port_Scope &) = delete;
};

// Fills a bevel face: the light pattern on a black-and-white printer, else painted.
void fill_face_rect(const Rect &r)
{
    if (g_printing && g_count <= 2) {
        // The pattern comes from a resource and is released after use; when it cannot be had, the
        // built-in light grey stands in.
        if (PatHandle p = GetPattern(kLightFillPattern)) {
            FillRect(&r, *p);
            ReleaseResource(reinterpret_cast<Handle>(p));
            return;
        }
        FillRect(&r, &kPatLtGray);
        return;
    }
    PaintRect(&r);
}

// The rounded twin of fill_face_rect, with corners d wide and d high; the two choose pattern or
// paint by the same test and should change together.
void fill_face_round_rect(const Rect &r, SInt16 d)
{
    if (g_printing && g_count <= 2) {
        if (PatHandle p = GetPattern(kLightFillPattern)) {
            FillRoundRect(&r, d, d, *p);
            ReleaseResource(reinterpret_cast<Handle>(p));
            return;
        }
        FillRoundRect(&r, d, d, &kPatLtGray);
        return;
    }
    PaintRoundRect(&r, d, d);
}

// Leaves the face colour as the port's back colour, which later erasing there uses. At 16 colours
// or fewer the back colour is left alone.
void face_background(UInt32 fill)
{
    if (g_count > 16)
        PmBackColor(SInt16(fill));
}

} // namespace

// --- Counting and resolving ---

void update_colour_count(UInt32 background, UInt32 foreground)
{
    const SInt16 screen = screen_colour_count();
    // An answer below 2 counts as black and white. The defaults are settled before the palette is
    // loaded.
    set_colour_count(screen >= 2 ? UInt32(screen) : 2, false, background, foreground);
    load_program_palette();
}

void set_port_colour_count(TPPrPort port, bool colour, UInt32 background, UInt32 foreground)
{
    UInt32 count = 2;
    // The maximum is taken while the count is still signed, so a negative answer becomes 2 and not
    // a huge unsigned number. Without colour or a port the count is 2 as well.
    if (colour && port)
        count = UInt32(std::max<SInt16>(print_port_colour_count(port), 2));
    set_colour_count(count, true, background, foreground);
}

void set_colour_count(UInt32 count, bool printing, UInt32 background, UInt32 foreground)
{
    g_count = std::max<UInt32>(count, 2);
    g_printing = printing;
    // Must follow the new count, since clamping judges the indexes against g_count.
    clamp_defaults(background, foreground);
}

// Chooses by the screen's present colour count, not by g_count, so printing does not switch
// tables. Each table is made on first need and kept; when the screen changes to or from 16 colours
// the other slot is used and the first stays loaded.
PaletteHandle program_colour_table()
{
    const bool sixteen = screen_colour_count() == 16;
    const SInt16 id = sixteen ? kSixteenPalette : kProgramPalette;
    if (CurResFile() < 0) {
        // Before the resource file is open the built-in colours stand in, until it is.
        PaletteHandle &early = g_early_tables[sixteen ? 1 : 0];
        if (!early)
            early = new_builtin_palette(id);
        return early;
    }
    PaletteHandle &table = g_tables[sixteen ? 1 : 0];
    if (!table) {
        table = GetNewPalette(id);
        if (!table) {
            // The built-in copy fills the same slot, so the resource is not looked for again until
            // forget_colour_tables empties it.
            table = new_builtin_palette(id);
            g_table_missing = true;
        }
    }
    return table;
}

bool colour_table_was_missing() { return g_table_missing; }

void forget_colour_tables()
{
    // The default palette is let go first, so it does not point at a table disposed of below. The
    // next program_colour_table call loads afresh.
    SetDefaultPalette(nullptr);
    for (PaletteHandle &table : g_tables) {
        if (table)
            DisposePalette(table);
        table = nullptr;
    }
    g_table_missing = false;
}

UInt32 colour_count() { return g_count; }
UInt32 background_index() { return g_background; }
UInt32 foreground_index() { return g_foreground; }
bool printing_colours() { return g_printing; }

// Answers a if it is usable, else b, and avoids c. With 256 colours, background 0 and foreground
// 1, a of 300 and b of 5 with nothing to avoid give 5, while a of 1 with c of 1 gives 0.
UInt32 resolve_colour_index(UInt32 a, UInt32 b, UInt32 c)
{
    const UInt32 n = usable_count();
    // The colour to avoid is made a usable index first, or the comparisons below could miss it.
    // The inner call avoids nothing, so the recursion ends after one step.
    if (c != kNoColour)
        c = resolve_colour_index(c, g_background, kNoColour);
    // An unusable fallback becomes the background, or the foreground when the background is the
    // one to avoid.
    if (b >= n)
        b = c == g_background ? g_foreground : g_background;
    if (a >= n)
        a = b;
    if (a == c)
        return c == g_foreground ? g_background : g_foreground;
    return a;
}

UInt32 base_colour_index(UInt32 index)
{
    // The no-colour mark is tested ahead of the range, so it gives the foreground whatever the
    // count; other indexes out of range give the background.
    if (index == kNoColour)
        return g_foreground != kNoColour ? g_foreground : g_background;
    if (index >= usable_count())
        return g_background != kNoColour ? g_background : g_foreground;
    return index;
}

void set_fore_colour_index(UInt32 index)
{
    // From 16 colours on only the colour is set and the pen pattern stays. Below that only the
    // pattern is set, so apart from the background and no colour all indexes look alike: black.
    if (g_count >= 16) {
        PmForeColor(SInt16(index));
        return;
    }
    if (index == g_background)
        PenPat(&kPatWhite);
    else if (index == kNoColour)
        PenPat(&kPatGray);
    else
        PenPat(&kPatBlack);
}

// Distance is the largest difference in a single channel, not a sum: an entry off by 200 in all
// three channels beats one off by 300 in red alone. Ties go to the lower index, and a palette
// without entries gives -1.
SInt16 nearest_palette_index(PaletteHandle palette, const RGBColor &rgb)
{
    const SInt16 entries = palette_entries(palette);
    if (entries <= 0)
        return -1;
    // The comparison is strict, so an entry at the full distance of 65535 does not replace this
    // start; if no entry is nearer, the answer stays 0.
    SInt32 best = 65535;
    SInt16 answer = 0;
    for (SInt16 i = 0; i < entries; ++i) {
        RGBColor c;
        GetEntryColor(palette, i, &c);
        const SInt32 d = std::max({std::abs(SInt32(c.red) - rgb.red), std::abs(SInt32(c.green) - rgb.green),
                                   std::abs(SInt32(c.blue) - rgb.blue)});
        if (d < best) {
            best = d;
            answer = i;
        }
    }
    return answer;
}

// A null window gives null, not the default palette. Above 16 colours the shade functions then
// fall back to background, foreground or no colour, so bevels drawn with a null window lose their
// graded shades.
PaletteHandle window_palette(GrafPtr window)
{
    if (!window)
        return nullptr;
    if (PaletteHandle own = GetPalette(window))
        return own;
    return GetDefaultPalette();
}

// --- Shades ---

namespace {

HSVColor entry_hsv(PaletteHandle palette, UInt32 index)
{
    RGBColor rgb;
    GetEntryColor(palette, SInt16(index), &rgb);
    HSVColor hsv;
    RGB2HSV(&rgb, &hsv);
    return hsv;
}

// Goes back to RGB because nearest_palette_index compares channels. Its -1 for an empty palette
// passes through the casts as 0xFFFFFFFF.
UInt32 nearest_hsv(PaletteHandle palette, const HSVColor &hsv)
{
    RGBColor rgb;
    HSV2RGB(&hsv, &rgb);
    return UInt32(SInt32(nearest_palette_index(palette, rgb)));
}

UInt32 nearest_grey(PaletteHandle palette, UInt16 level)
{
    return UInt32(SInt32(nearest_palette_index(palette, RGBColor{level, level, level})));
}

// Light, pale and highlight at 16 colours or fewer.
UInt32 few_colours_light(UInt32 index)
{
    if (g_count <= 2 || index == g_background)
        return g_background;
    // The background itself has left above, so only an index out of range can resolve to it here.
    // At 16 colours with background 0, index 20 gives the foreground and index 5 the background.
    if (resolve_colour_index(index, g_background, kNoColour) == g_background)
        return g_foreground != g_background ? g_foreground : g_background;
    return g_background;
}

// Multiplies before dividing, so small values keep their precision. The largest product here,
// 65535 times 100, fits in 32 bits. The result rounds down.
UInt32 scale(UInt32 v, UInt32 by, UInt32 of) { return v * by / of; }

} // namespace

// Darkens by cutting the value to 54 percent, so a full 65535 becomes 35388, then takes the
// nearest entry. Strong colours are answered unchanged. With few colours the index serves as its
// own dark, except that the background needs the foreground to be seen.
UInt32 bevel_shade_dark(GrafPtr window, UInt32 index)
{
    if (g_count <= 16)
        return g_count <= 2 || index == g_background ? g_foreground : index;
    PaletteHandle palette = window_palette(window);
    if (!palette)
        return g_foreground;
    HSVColor hsv = entry_hsv(palette, index);
    if (hsv.saturation >= kSaturated)
        return index;
    hsv.value = UInt16(scale(hsv.value, 54, 100));
    return nearest_hsv(palette, hsv);
}

UInt32 bevel_shade_deep(GrafPtr window, UInt32 index)
{
    if (g_count <= 16) {
        if (g_count <= 2)
            return g_printing ? g_foreground : kNoColour;
        return index == g_background ? kNoColour : g_foreground;
    }
    PaletteHandle palette = window_palette(window);
    if (!palette)
        return kNoColour;
    // Starts from the dark shade, not from the index, so the two cuts add up: 40 percent of a
    // value already cut to 54 leaves about 22 percent. Changing bevel_shade_dark changes this
    // shade too.
    const UInt32 dark = bevel_shade_dark(window, index);
    HSVColor hsv = entry_hsv(palette, dark);
    if (hsv.saturation < kGreySaturation)
        return nearest_grey(palette, 0x3AAA);
    hsv.saturation = UInt16(scale(hsv.saturation, 4, 10));
    hsv.value = UInt16(scale(hsv.value, 4, 10));
    return nearest_hsv(palette, hsv);
}

// The face of a pressed button. Above 16 colours greys get one fixed level, strong colours lose
// saturation and the rest lose a tenth of their value.
UInt32 bevel_shade_light(GrafPtr window, UInt32 index)
{
    if (g_count <= 16)
        return few_colours_light(index);
    PaletteHandle palette = window_palette(window);
    if (!palette)
        return g_background;
    HSVColor hsv = entry_hsv(palette, index);
    if (hsv.saturation < kGreySaturation)
        return nearest_grey(palette, 0x9999);
    if (hsv.saturation >= kSaturated)
        hsv.saturation = UInt16(scale(hsv.saturation, 4, 10));
    else
        hsv.value = UInt16(scale(hsv.value, 9, 10));
    return nearest_hsv(palette, hsv);
}

// The face of a button at rest. Above 16 colours, saturations from 1000 to 32766 keep their own
// index; strong colours are washed out to 22 percent, 65535 becoming 14417. The grey level lies
// above the one in bevel_shade_light, so a grey button darkens when pressed.
UInt32 bevel_shade_pale(GrafPtr window, UInt32 index)
{
    if (g_count <= 16)
        return few_colours_light(index);
    PaletteHandle palette = window_palette(window);
    if (!palette)
        return g_background;
    HSVColor hsv = entry_hsv(palette, index);
    if (hsv.saturation < kGreySaturation)
        return nearest_grey(palette, 0xCCCC);
    if (hsv.saturation < kSaturated)
        return index;
    hsv.saturation = UInt16(scale(hsv.saturation, 22, 100));
    return nearest_hsv(palette, hsv);
}

// Usually the background. On a face that is itself the background that would not show, so with
// more than two colours the foreground is taken.
UInt32 bevel_highlight_colour(GrafPtr window, UInt32 index)
{
    if (index != g_background && resolve_colour_index(index, g_background, kNoColour) == g_background)
        return g_foreground != g_background ? g_foreground : g_background;
    return index == g_background && g_count > 2 ? (g_foreground != g_background ? g_foreground : g_background)
                                                 : g_background;
}

void bevel_colours(Bevel_Colours *out, GrafPtr window, UInt32 index)
{
    // Resolved once, so the five shades share one usable index and the mark for no colour does not
    // reach the palette lookups.
    const UInt32 base = base_colour_index(index);
    out->dark = bevel_shade_dark(window, base);
    out->pale = bevel_shade_pale(window, base);
    out->light = bevel_shade_light(window, base);
    out->highlight = bevel_highlight_colour(window, base);
    out->deep = bevel_shade_deep(window, base);
}

// --- Bevelled shapes ---

void draw_bevel_ring(const Rect &r, UInt32 light, UInt32 dark, bool sunken)
{
    // A ring needs two pixels each way for its opposite edges to stay apart.
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    pen_colour(sunken ? dark : light);
    // The pen hangs below and to the right of its point, hence the 1 taken from right and bottom.
    // The first stroke owns the top right and bottom left corner pixels; the second starts one
    // pixel in so as not to paint over them.
    MoveTo(SInt16(r.right - 1), r.top);
    LineTo(r.left, r.top);
    LineTo(r.left, SInt16(r.bottom - 1));
    pen_colour(sunken ? light : dark);
    MoveTo(SInt16(r.left + 1), SInt16(r.bottom - 1));
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
    LineTo(SInt16(r.right - 1), SInt16(r.top + 1));
}

void draw_bevel_rect(GrafPtr window, Rect r, bool pressed, UInt32 index)
{
    Port_Scope scope(window);
    Bevel_Colours c;
    bevel_colours(&c, window, index);
    pen_colour(c.dark);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    draw_bevel_ring(r, c.highlight, c.deep, pressed);
    // Pressing changes two things: the ring above swaps its colours and the face turns from pale
    // to light.
    const UInt32 fill = pressed ? c.light : c.pale;
    pen_colour(fill);
    InsetRect(&r, 1, 1);
    fill_face_rect(r);
    // The port keeps the dark pen and the face as back colour after return, ready for what is
    // drawn on the button next.
    pen_colour(c.dark);
    face_background(fill);
}

// Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right. Arc angles start at the
// top and run clockwise, so the top left quarter starts at 270. Part 0 is the whole quarter, 1 its
// first 45 degrees and 2 the rest. Nothing is drawn when r is smaller than the w by h oval.
void frame_corner_arc(const Rect &r, SInt16 corner, SInt16 part, SInt16 w, SInt16 h)
{
    if (r.right - r.left < w || r.bottom - r.top < h)
        return;
    Rect box{r.top, r.left, SInt16(r.top + h), SInt16(r.left + w)};
    SInt16 start = 270;
    switch (corner) {
    case 1:
        box = Rect{r.top, SInt16(r.right - w - 1), SInt16(r.top + h), SInt16(r.right - 1)};
        start = 0;
        break;
    case 2:
        box = Rect{SInt16(r.bottom - h - 1), r.left, SInt16(r.bottom - 1), SInt16(r.left + w)};
        start = 180;
        break;
    case 3:
        box = Rect{SInt16(r.bottom - h - 1), SInt16(r.right - w - 1), SInt16(r.bottom - 1), SInt16(r.right - 1)};
        start = 90;
        break;
    default:
        break;
    }
    if (part == 0)
        FrameArc(&box, start, 90);
    else if (part == 1)
        FrameArc(&box, start, 45);
    else
        FrameArc(&box, SInt16(start + 45), 45);
}

void draw_bevel_round_rect(GrafPtr window, Rect r, bool pressed, UInt32 index, SInt16 d)
{
    Port_Scope scope(window);
    Bevel_Colours c;
    bevel_colours(&c, window, index);
    pen_colour(c.dark);
    FrameRoundRect(&r, d, d);
    InsetRect(&r, 1, 1);
    // The ring lies one pixel inside the frame, so its corner diameter is 2 less; v is where the
    // straight edges begin. A d of 16 gives u 14 and v 7.
    const SInt16 u = SInt16(d - 2), v = SInt16(u / 2);
    const SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
    pen_colour(pressed ? c.deep : c.highlight);
    // No straight piece is left when the corners take up the whole width; the same holds for the
    // height.
    if (u < width) {
        MoveTo(SInt16(r.left + v), r.top);
        LineTo(SInt16(r.right - v - 1), r.top);
    }
    if (u < height) {
        MoveTo(r.left, SInt16(r.top + v));
        LineTo(r.left, SInt16(r.bottom - v - 1));
    }
    // The lit side covers the top left corner and half of each neighbour: the half of the top
    // right next to the top edge and the half of the bottom left next to the left edge. The arcs
    // after the second colour fill in the other halves, so light and shade meet at 45 degrees.
    frame_corner_arc(r, 0, 0, u, u);
    frame_corner_arc(r, 1, 1, u, u);
    frame_corner_arc(r, 2, 2, u, u);
    pen_colour(pressed ? c.highlight : c.deep);
    if (u < width) {
        MoveTo(SInt16(r.left + v), SInt16(r.bottom - 1));
        LineTo(SInt16(r.right - v - 1), SInt16(r.bottom - 1));
    }
    if (u < height) {
        MoveTo(SInt16(r.right - 1), SInt16(r.top + v));
        LineTo(SInt16(r.right - 1), SInt16(r.bottom - v - 1));
    }
    frame_corner_arc(r, 1, 2, u, u);
    frame_corner_arc(r, 2, 1, u, u);
    frame_corner_arc(r, 3, 0, u, u);
    const UInt32 fill = pressed ? c.light : c.pale;
    pen_colour(fill);
    InsetRect(&r, 1, 1);
    // Two insets have taken 4 from the size, so the corner diameter shrinks by 4 to stay parallel
    // to the frame.
    fill_face_round_rect(r, SInt16(d - 4));
    pen_colour(c.dark);
    face_background(fill);
}

// Works inwards by insetting r: a frame, two raised rings, two sunken ones, a band two pixels
// wide, one more raised ring and the face. The face starts 8 pixels inside the frame's outer edge,
// so changing a step moves all that follows.
void draw_double_bevel_box(GrafPtr window, Rect r, UInt32 index)
{
    Port_Scope scope(window);
    Bevel_Colours c;
    bevel_colours(&c, window, index);
    pen_colour(c.dark);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    draw_bevel_ring(r, c.highlight, c.deep, false);
    InsetRect(&r, 1, 1);
    draw_bevel_ring(r, c.pale, c.light, false);
    InsetRect(&r, 1, 1);
    draw_bevel_ring(r, c.pale, c.light, true);
    InsetRect(&r, 1, 1);
    draw_bevel_ring(r, c.highlight, c.deep, true);
    pen_colour(c.light);
    InsetRect(&r, 1, 1);
    PenSize(2, 2);
    FrameRect(&r);
    // The ring below counts on a pen of one pixel, so the size goes back before it is drawn.
    PenSize(1, 1);
    InsetRect(&r, 2, 2);
    draw_bevel_ring(r, c.highlight, c.deep, false);
    pen_colour(c.pale);
    InsetRect(&r, 1, 1);
    fill_face_rect(r);
    pen_colour(c.dark);
    face_background(c.pale);
}

namespace {

// The three corners of a bevel triangle (Points are v, h). The edge from corner 0 to 1 faces up
// or left; the edge that faces down or right runs from corner 1 to 2, or for a triangle pointing
// up (its base) from corner 2 to 0.
void triangle_corners(Point p, SInt16 s, SInt16 direction, Point out[3])
{
    // p is the top left of the triangle's bounding box, and s is its height from the base, which
    // is 2s long. Pointing up from v 10, h 20 with s 5, the corners are (15, 20), (10, 25) and
    // (15, 30).
    const SInt16 h = p.h, v = p.v, s2 = SInt16(2 * s);
    switch (direction) {
    case 1: // right: the left side, then the lower slanted edge
        out[0] = Point{v, h};
        out[1] = Point{SInt16(v + s2), h};
        out[2] = Point{SInt16(v + s), SInt16(h + s)};
        return;
    case 2: // down: the top side, then the right slanted edge
        out[0] = Point{v, h};
        out[1] = Point{v, SInt16(h + s2)};
        out[2] = Point{SInt16(v + s), SInt16(h + s)};
        return;
    case 3: // left: the upper slanted edge, then the right side
        out[0] = Point{SInt16(v + s), h};
        out[1] = Point{v, SInt16(h + s)};
        out[2] = Point{SInt16(v + s2), SInt16(h + s)};
        return;
    default: // up: the left slanted edge, then the base
        out[0] = Point{SInt16(v + s), h};
        out[1] = Point{v, SInt16(h + s)};
        out[2] = Point{SInt16(v + s), SInt16(h + s2)};
        return;
    }
}

void outline_triangle(const Point c[3])
{
    MoveTo(c[0].h, c[0].v);
    LineTo(c[1].h, c[1].v);
    LineTo(c[2].h, c[2].v);
    // Returns to the first corner, since the region recording needs a closed outline.
    LineTo(c[0].h, c[0].v);
}

} // namespace

// The caller owns the region and must dispose of it; null means none could be made. While the
// region is open the lines are recorded and not drawn, but a current port is needed.
RgnHandle bevel_triangle_region(Point p, SInt16 s, SInt16 direction)
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    Point c[3];
    triangle_corners(p, s, direction, c);
    OpenRgn();
    outline_triangle(c);
    CloseRgn(rgn);
    return rgn;
}

void draw_bevel_shape(GrafPtr window, Point p, SInt16 s, bool pressed, UInt32 index, SInt16 direction)
{
    Port_Scope scope(window);
    Bevel_Colours c;
    bevel_colours(&c, window, index);
    pen_colour(c.dark);
    Point outer[3];
    triangle_corners(p, s, direction, outer);
    outline_triangle(outer);
    // Moving 1 down and 2 across with a size smaller by 2 keeps the inner triangle inside the
    // outline. Pointing up with s 10, the base shrinks from 20 to 16, leaving 2 on each side, and
    // lies 1 above the outer base. A size of 2 or less draws the outline alone.
    const Point inner_at{SInt16(p.v + 1), SInt16(p.h + 2)};
    const SInt16 inner_size = SInt16(s - 2);
    const UInt32 fill = pressed ? c.light : c.pale;
    if (inner_size > 0) {
        RgnHandle inner = bevel_triangle_region(inner_at, inner_size, direction);
        // In print the face is left unpainted and only the edges are drawn. The region is disposed
        // of either way.
        if (inner && !g_printing) {
            pen_colour(fill);
            PaintRgn(inner);
        }
        if (inner)
            DisposeRgn(inner);
        Point ic[3];
        triangle_corners(inner_at, inner_size, direction, ic);
        pen_colour(pressed ? c.deep : c.highlight);
        MoveTo(ic[0].h, ic[0].v);
        LineTo(ic[1].h, ic[1].v);
        pen_colour(pressed ? c.highlight : c.deep);
        // Matches the upward case of triangle_corners, whose base runs from corner 2 to 0; in the
        // other directions the shaded edge runs from corner 1 to 2.
        if (direction == 0 || direction > 3) {
            MoveTo(ic[2].h, ic[2].v);
            LineTo(ic[0].h, ic[0].v);
        } else {
            MoveTo(ic[1].h, ic[1].v);
            LineTo(ic[2].h, ic[2].v);
        }
    }
    pen_colour(c.dark);
    face_background(fill);
}
