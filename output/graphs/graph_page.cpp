/*
 * Draws a graph page, as a time graph, bar graph or scatter plot, and measures the labels and
 * icons around the plot. The frame goes first (axes, footer icons, captions, legend), then the
 * curves; a time or bar graph's curves are clipped to the plot. Text is measured with the current
 * port's size and face, so the label style has to be set before any width is taken. The rectangles
 * that place legend items and the time label also serve their highlights. Printing and clipboard
 * copies share one test that leaves out highlights and most icons. Invalidation marks a whole page
 * or just its label strips for redrawing.
 */
#include "output/graphs/graph_page.h"

#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/tools/tools.h"
#include "output/graphs/curve_annotations.h"
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/text/value_text.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Resource list ids, each followed by item numbers in that list; GetIndString counts items from 1.
constexpr SInt16 kPageStrings = 1006, kPageWord = 31, kScatterLegend = 45;
constexpr SInt16 kModelStrings = 1000, kUserCurveLegend = 61;

// The label size last set by legend_item_rect or time_label_rect; 9 until one of them has run.
SInt32 g_legend_text_size = 9;

// The width depends on the current port's font, size and face, so call set_label_text or its
// equivalent first.
SInt16 width_of(const std::string &s) { return TextWidth(s.data(), 0, SInt16(s.size())); }

// v is the text's baseline, not its top.
void draw_at(const std::string &s, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(s.data(), 0, SInt16(s.size()));
}

// Takes the string by value, so the caller's text stays whole while the copy is shortened to the
// width in the current text style.
std::string fitted(std::string s, SInt16 width)
{
    fit_string_to_width(&s, width);
    return s;
}

// A Str255 keeps its length in byte 0 and has no closing zero, so the length is passed on. A
// missing list or item gives an empty string.
std::string list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// Gives "?" when the curve index is past the end or its variable reference is invalid, so scatter
// captions still have something to show. Only the upper bound is checked; i must not be negative.
std::string name_or_mark(Graph_Type &g, SInt16 i)
{
    std::string name;
    if (i >= graph_curve_count(g) || !shown_variable_name(curve_variable(graph_curve(g, i)), &name))
        return "?";
    return name;
}

// The format comes from a string resource and must hold a single %s. Results over 511 characters
// are cut.
std::string format_one(const std::string &format, const std::string &a)
{
    char out[512];
    std::snprintf(out, sizeof out, format.c_str(), a.c_str());
    return out;
}

// The one-bit images are copied with their white (copy mode) on a black page, else in OR mode.
SInt16 icon_mode(SInt16 background_colour) { return background_colour == 1 ? srcCopy : srcOr; }

// The image of a footer icon: the diagram tools' copy when they keep one, else read once from
// the cursor resource (the clear icon is a tool cursor).
const Bits16 *footer_icon_bits(SInt16 id)
{
    if (const Bits16 *bits = extra_icon(id))
        return bits;
    static Bits16 clear_bits{};
    static bool clear_loaded = false;
    if (id != kClearIcon)
        return nullptr;
    // Only a successful read sets the flag, so a failed one is tried again at the next draw. The
    // size check keeps memcpy inside the resource; a cursor resource starts with its image, so
    // copying from its first byte is enough.
    if (!clear_loaded) {
        Handle h = GetResource(FOUR_CC('C', 'U', 'R', 'S'), kClearIcon);
        if (!h || !*h || GetHandleSize(h) < Size(sizeof clear_bits.data))
            return nullptr;
        std::memcpy(clear_bits.data, *h, sizeof clear_bits.data);
        clear_loaded = true;
    }
    return &clear_bits;
}

// Does nothing without an image or a port. CopyBits scales the 16 by 16 source to r, so r should
// be 16 by 16 as well to keep the pixels exact.
void copy_icon(GrafPtr port, SInt16 id, const Rect &r, SInt16 mode)
{
    const Bits16 *bits = footer_icon_bits(id);
    if (!bits || !port)
        return;
    BitMap bm;
    bits16_to_bitmap(bits, &bm);
    const Rect source{0, 0, 16, 16};
    Port_Keeper keeper(port);
    CopyBits(&bm, &port->portBits, &source, &r, mode, nullptr);
}

// Erases the rectangle (clipped to the pad under it) and copies the image there.
void erase_and_copy_icon(Handle page, SInt16 id, const Rect &r, SInt16 mode)
{
    RgnHandle saved = NewRgn();
    GetClip(saved);
    Rect clip;
    const Rect pad = graph_pad_rect(page);
    // The erase is limited to the part of r inside the pad, so it can't wipe what lies beyond the
    // pad's edge. The caller's clip is back before the image is copied, so the copy obeys that
    // clip only.
    if (SectRect(&r, &pad, &clip)) {
        ClipRect(&clip);
        EraseRect(&r);
    }
    SetClip(saved);
    DisposeRgn(saved);
    copy_icon(current_port(), id, r, mode);
}

// Set through set_graph_drawn_for_copy and read by printing(); it holds until it is set back.
bool g_drawn_for_copy = false;

// A page drawn for the clipboard is drawn as for paper: without the screen's icons.
bool printing() { return printing_mode() != 0 || g_drawn_for_copy; }

// Tests printing_mode() and not printing(), because a clipboard copy is still drawn in the
// window's port and only real printing has a print port.
GrafPtr icon_port(GrafPtr window) { return printing_mode() != 0 ? reinterpret_cast<GrafPtr>(print_port()) : window; }

SInt16 bottom_text_line(Handle page) { return SInt16(graph_pad_rect(page).bottom - page_v_units(23, page)); }

// Clears the axis line and tick marks, then goes down one label height, so the labels' tops start
// about where the ticks end.
SInt16 label_baseline(Handle page)
{
    return SInt16(plot_rect(page).bottom + graph_axis_pen(page) + graph_tick_length(page) + graph_label_size(page));
}

void set_label_text(Handle page)
{
    TextSize(graph_label_size(page));
    TextFace(bold);
}


// Without a colour screen the foreground colour is left as it was. The index is clamped from 1,
// with the page's background colour passed along.
void set_colour(Handle page, SInt16 colour)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, graph_background_colour(graph_of(page)))));
}

// On a multi-run page any selected curve counts as item 0, since the legend has one item for all
// runs. Gives -1 when nothing is selected.
SInt16 selected_curve(Graph_Type &g)
{
    for (SInt16 i = 0; i < graph_curve_count(g); ++i)
        if (curve_selected(graph_curve(g, i)))
            return graph_multi_run(g) ? 0 : i;
    return -1;
}

// The curve icon of a plain time graph with a selected curve.
void draw_curve_icon(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_bar_graph(g) || graph_scatter(g) || graph_multi_run(g) || (graph_page_flags(g) & kGraphHideControls))
        return;
    const SInt16 i = selected_curve(g);
    if (i < 0 || !entity_ref_valid(curve_variable(graph_curve(g, i))))
        return;
    set_graph_axis_colour(page);
    const SInt16 mode = graph_background_colour(g) == 1 ? srcOr : srcCopy;
    copy_icon(icon_port(current_port()), kCurveIcon, footer_icon_rect(page, 9), mode);
    // Sets the page's background and the axis colour again after the copy, so the drawing that
    // follows starts from the page's own colours.
    if (colour_screen()) {
        PmBackColor(clamp_colour_index(graph_background_colour(g), 0, -1));
        set_graph_axis_colour(page);
    }
}

// Print, clear and sensitivity icons; the clear icon of a time graph also needs an unlocked page.
void draw_footer_icons(Handle page, bool clear_needs_unlocked)
{
    Graph_Type &g = graph_of(page);
    const SInt16 mode = icon_mode(graph_background_colour(g));
    // One test decides for all the icons: if the sensitivity icon would reach the pad's right
    // edge, none is drawn.
    if (!sense_icon_fits(page))
        return;
    if (!(graph_page_flags(g) & kGraphHideControls)) {
        if (!printing())
            erase_and_copy_icon(page, kPrintIcon, footer_icon_rect(page, 6), mode);
        // The clear icon needs everything at once: an unlocked page where the caller asks for it,
        // a screen drawing, no per-page setting against it and no document lock.
        if ((!clear_needs_unlocked || !graph_locked(g)) && !printing() && graph_no_clear_icon(g) == 0 &&
            !document_lock_forbids(current_parts().book, kAllLockBits))
            erase_and_copy_icon(page, kClearIcon, footer_icon_rect(page, 7), mode);
    }
    // Outside the test for hidden controls, so this icon shows on the screen even when the print
    // and clear icons are hidden.
    if (!printing())
        copy_icon(current_port(), kSenseIcon, footer_icon_rect(page, 2), mode);
}

void draw_run_stamp(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_page_flags(g) & kGraphHideControls)
        return;
    const std::string stamp = run_stamp_text(UInt32(graph_run_stamp(g)));
    draw_at(stamp, SInt16(graph_pad_rect(page).right - width_of(stamp)), bottom_text_line(page));
}

void draw_title(Handle page)
{
    Graph_Type &g = graph_of(page);
    // The title is read as a zero-terminated string from its handle. It is copied and fitted
    // before TETextBox runs, so the drawing doesn't depend on the handle's block staying in place.
    if (graph_title_length(g) == 0 || !graph_title(g))
        return;
    const Rect box = graph_title_rect(page);
    const std::string title = fitted(reinterpret_cast<const char *>(*graph_title(g)), SInt16(box.right - box.left));
    TETextBox(title.data(), long(title.size()), &box, teJustCenter);
}

void draw_page_label(Handle page)
{
    char text[300];
    // Page numbers are stored from 0 and shown from 1.
    std::snprintf(text, sizeof text, "%s %d", list_string(kPageStrings, kPageWord).c_str(),
                  pad_page_number(page_owner(page)) + 1);
    draw_at(text, graph_pad_rect(page).left, bottom_text_line(page));
}

void draw_time_labels(Handle page)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const SInt16 d = graph_divisions(page);
    const SInt16 h85 = page_h_units(85, page);
    // Needs at least two divisions, as d - 1 is the divisor. With a pad from 0 to 500, one pixel
    // per unit and d = 5, the step is (500 - 85 - 11) / 4 = 101 and the marks fall at 85, 186,
    // 287, 388 and 489; an axis from 0 to 12 labels them 0, 3, 6, 9 and 12.
    const double step = double(pad.right - pad.left - h85 - page_h_units(11, page)) / (d - 1);
    const double time_step = (graph_axis_to(g) - graph_axis_from(g)) / (d - 1);
    const SInt16 baseline = label_baseline(page);
    for (SInt16 i = 0; i < d; ++i) {
        const SInt16 x = SInt16(std::trunc(pad.left + h85 + i * step + 0.5));
        char text[kValueTextSize];
        graph_scale_text(text, graph_axis_from(g) + i * time_step, graph_time_precision(g));
        const SInt16 w = TextWidth(text, 0, SInt16(std::strlen(text)));
        // The first label starts 2 pixels left of its mark and the last ends 5 pixels right of its
        // own, which keeps both near the plot; the others are centred on their marks.
        const SInt16 h = i == 0 ? SInt16(x - 2) : i == d - 1 ? SInt16(x - w + 5) : SInt16(x - (w / 2 - 1));
        draw_at(text, h, baseline);
    }
    char unit[kValueTextSize] = "";
    time_units_text(unit, graph_time_base(g));
    draw_at(unit, time_label_x(page), bottom_text_line(page));
    if (graph_time_selected(g) == 1) {
        const Rect r = time_label_rect(page);
        highlight_graph_rect(page, r);
    }
}

void draw_time_legend(Handle page)
{
    Graph_Type &g = graph_of(page);
    const bool multi = graph_multi_run(g) != 0;
    // All runs of a multi-run page share one legend item; their numbers follow it in the loop
    // below. No curves means no items.
    const SInt16 items = multi ? std::min<SInt16>(graph_curve_count(g), 1) : graph_curve_count(g);
    for (SInt16 i = 0; i < items; ++i) {
        Curve_Type &c = graph_curve(g, i);
        set_colour(page, multi ? 1 : curve_colour(c));
        const Rect r = legend_item_rect(page, i);
        // An empty rectangle is how legend_item_rect reports a curve without a usable name.
        if (EmptyRect(&r))
            continue;
        std::string text;
        legend_text(page, i, &text);
        draw_at(fitted(text, SInt16(r.right - r.left)), SInt16(r.left + 1), SInt16(r.bottom - 2));
        if (curve_selected(c))
            highlight_graph_rect(page, r);
    }
    if (!multi || graph_curve_count(g) == 0)
        return;
    const Rect first = legend_item_rect(page, 0);
    const SInt16 right = graph_pad_rect(page).right;
    SInt16 h = first.right, last_width = 0;
    for (SInt16 i = 0; i < graph_curve_count(g); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%d - ", i + 1);
        // The last number's width stands for the next one's: with the right edge at 300 and a last
        // width of 18, a number is drawn only if it starts left of 282. The first is checked
        // against the edge itself.
        if (h >= right - last_width)
            break;
        set_colour(page, curve_colour(graph_curve(g, i)));
        draw_at(number, h, SInt16(first.bottom - 2));
        last_width = TextWidth(number, 0, SInt16(std::strlen(number)));
        h = SInt16(h + last_width);
    }
}

// The scatter legend's text from the two names fitted to `width` each.
std::string scatter_legend(Graph_Type &g, SInt16 width)
{
    // Curve 1 of a pair is the vertical variable and curve 0 the horizontal one, so the vertical
    // name comes first in the format.
    const std::string up = fitted(name_or_mark(g, 1), width), across = fitted(name_or_mark(g, 0), width);
    char out[600];
    std::snprintf(out, sizeof out, list_string(kPageStrings, kScatterLegend).c_str(), up.c_str(), across.c_str());
    return out;
}

// Where the scatter legend starts so that it and the run numbers are centred, at most back to
// L + 28: the text's width grows by each pair's run number while it still starts right of that.
SInt16 scatter_legend_left(Handle page, SInt16 centre_left, SInt16 centre_width, const std::string &text)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    SInt16 w = width_of(text);
    // For a width of 400 from 0 and text 100 wide, x starts at 200 - 50 = 150; a run number 18
    // wide makes the text 118 and moves x to 200 - 59 = 141. A step that would reach L + 28 or
    // less is dropped and the earlier x kept.
    SInt16 x = SInt16(std::trunc(centre_left + centre_width * 0.5 - w / 2));
    for (SInt16 j = 0; 2 * j + 1 < std::max<SInt16>(graph_curve_count(g), 2) && x > pad.left + 28; ++j) {
        char number[16];
        std::snprintf(number, sizeof number, "%d - ", j + 1);
        const SInt16 grown = SInt16(w + TextWidth(number, 0, SInt16(std::strlen(number))));
        const SInt16 next = SInt16(std::trunc(centre_left + centre_width * 0.5 - grown / 2));
        if (next <= pad.left + 28)
            break;
        w = grown;
        x = next;
    }
    return x;
}

} // namespace

// --- Names ---

bool shown_variable_name(const Model_Index &var, std::string *name)
{
    // An invalid reference gives false and leaves *name untouched. True can still come with an
    // empty name, when the entity has none.
    if (!entity_ref_valid(var))
        return false;
    // A reference without a container belongs to the current model.
    Entity_Handle h = model_entity_handle(var.container ? reinterpret_cast<Simulation_Handle>(var.container)
                                                    : current_simulation_model(),
                                          var.index);
    char text[256] = "";
    if (h && (*h)->name)
        std::snprintf(text, sizeof text, "%s", reinterpret_cast<const char *>(*(*h)->name));
    // Works on the local copy, so the entity's own name keeps its breaks and underscores. Names
    // over 255 characters are cut.
    breaks_and_underscores_to_spaces(text);
    *name = text;
    return true;
}

// --- Footer icons ---

Rect graph_title_rect(Handle page)
{
    const Rect pad = graph_pad_rect(page);
    const Rect plot = plot_rect(page);
    const SInt16 c = SInt16((plot.left + plot.right) / 2);
    const SInt16 left = SInt16(pad.left + 127);
    // The right edge mirrors the left about the plot's centre, plus 8 units, but stays 18 pixels
    // inside the pad. With a pad from 0 to 500, a plot from 85 to 489 and one pixel per unit, the
    // centre is 287 and the box runs from 127 to 2 * 287 - 127 + 8 = 455.
    return Rect{SInt16(pad.bottom - page_v_units(16, page)), left, pad.bottom,
                SInt16(std::min<SInt32>(pad.right - 18, 2 * c - left + page_v_units(8, page)))};
}

// Places are fixed pixels from the pad's bottom left corner and don't scale with the page. Here 6
// is the print icon, 7 clear, 2 sensitivity and 9 the curve icon; an unknown number gives an empty
// rectangle.
Rect footer_icon_rect(Handle page, SInt16 n)
{
    const Rect pad = graph_pad_rect(page);
    const SInt16 top = SInt16(pad.bottom - 18), bottom = SInt16(pad.bottom - 2), l = pad.left;
    switch (n) {
    case 1: return Rect{top, SInt16(l + 20), bottom, SInt16(l + 36)};
    case 2: return Rect{top, SInt16(l + 73), bottom, SInt16(l + 89)};
    case 5: return Rect{SInt16(pad.bottom - 12), SInt16(l + 55), bottom, SInt16(l + 72)};
    case 6: return Rect{top, SInt16(l + 19), bottom, SInt16(l + 35)};
    case 7: return Rect{top, SInt16(l + 37), bottom, SInt16(l + 53)};
    case 8: return Rect{top, SInt16(l + 109), bottom, SInt16(l + 125)};
    case 9: return Rect{top, SInt16(l + 91), bottom, SInt16(l + 107)};
    default: return Rect{};
    }
}

// The icon ends 89 pixels from the pad's left edge, so the pad must be at least 90 pixels wide.
bool sense_icon_fits(Handle page) { return footer_icon_rect(page, 2).right < graph_pad_rect(page).right; }

void draw_sense_icon(GrafPtr window, const Rect &r, SInt16 background_colour)
{
    copy_icon(icon_port(window), kSenseIcon, r, icon_mode(background_colour));
}

// Erases the old image first, which matters in OR mode, where the new one would be added to it.
// Nothing is erased on paper or in a clipboard picture.
static void draw_erased_icon(GrafPtr window, SInt16 id, const Rect &r, SInt16 background_colour)
{
    GrafPtr port = icon_port(window);
    if (!port)
        return;
    Port_Keeper keeper(port);
    if (!printing())
        EraseRect(&r);
    copy_icon(port, id, r, icon_mode(background_colour));
}

void draw_print_icon(GrafPtr window, const Rect &r, SInt16 background_colour)
{
    draw_erased_icon(window, kPrintIcon, r, background_colour);
}

void draw_clear_icon(GrafPtr window, const Rect &r, SInt16 background_colour)
{
    draw_erased_icon(window, kClearIcon, r, background_colour);
}

void draw_lock_icon(GrafPtr, const Rect &) {}

// --- Labels ---

SInt32 legend_text_size() { return g_legend_text_size; }

void legend_text(Handle page, SInt16 i, std::string *text)
{
    Graph_Type &g = graph_of(page);
    // On a bad index or a name that can't be found *text is left as it was, so callers pass in an
    // empty string.
    if (i < 0 || i >= graph_curve_count(g))
        return;
    std::string name;
    char out[600];
    // A user curve has no name of its own here: its text is built from curve 0's name and is
    // numbered 2 whatever i is.
    if (graph_is_user_curve(page, i)) {
        if (!shown_variable_name(curve_variable(graph_curve(g, 0)), &name))
            return;
        std::string user = format_one(list_string(kModelStrings, kUserCurveLegend), name);
        // The conversion works in place on a zero-terminated buffer, so the string is copied to
        // one with its closing zero added.
        std::vector<char> turned(user.begin(), user.end());
        turned.push_back(0);
        breaks_and_underscores_to_spaces(turned.data());
        std::snprintf(out, sizeof out, "%-d: %s", 2, turned.data());
        *text = out;
        return;
    }
    if (!shown_variable_name(curve_variable(graph_curve(g, i)), &name))
        return;
    // A multi-run item ends in ": " because the run numbers are drawn right after it. Otherwise
    // the item number counts from 1, so curve 0 reads "1: " and its name.
    if (graph_multi_run(g))
        std::snprintf(out, sizeof out, "%s: ", name.c_str());
    else
        std::snprintf(out, sizeof out, "%-d: %s", i + 1, name.c_str());
    *text = out;
}

Rect legend_item_rect(Handle page, SInt16 i)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const SInt16 size = graph_label_size(page);
    // Changes the current port's text size and face and leaves them so; callers that draw the item
    // next rely on it.
    TextSize(size);
    TextFace(bold);
    g_legend_text_size = size;
    const SInt16 w = SInt16(pad.right - pad.left);
    Rect r{};
    // A scatter page has one item for the whole page, so i is ignored.
    if (graph_scatter(g)) {
        const std::string text = scatter_legend(g, SInt16(w / 3));
        const SInt16 x = scatter_legend_left(page, pad.left, w, text);
        r.left = SInt16(x - 1);
        r.right = SInt16(r.left + width_of(text) + 1);
        r.bottom = SInt16(pad.top + size + 7);
        r.top = SInt16(r.bottom - size - 2);
        return r;
    }
    if (i < 0 || i >= graph_curve_count(g))
        return r;
    const SInt16 count = std::max<SInt16>(graph_curve_count(g), 1);
    // The width less 35 is shared evenly among the curves. A pad from 0 to 335 with 3 curves gives
    // slots of 100, so item 1 starts at 28 + 100 - 1 = 127 and its text is fitted to 96, leaving a
    // gap before the next.
    const SInt16 slot = graph_multi_run(g) ? SInt16(w - 35) : SInt16((w - 35) / count);
    if (!entity_ref_valid(curve_variable(graph_curve(g, i))) && !graph_is_user_curve_page(page))
        return r;
    std::string text;
    legend_text(page, i, &text);
    text = fitted(text, SInt16(slot - 4));
    r.left = SInt16(std::trunc(pad.left + 28 + i * slot + 0.5) - 1);
    r.bottom = SInt16(pad.top + size + 7);
    r.right = SInt16(r.left + width_of(text) + 1);
    r.top = SInt16(r.bottom - size - 2);
    return r;
}

// Measures with the current text style, so set the label style first. A scatter page centres the
// horizontal variable's name under the plot; a bar graph, which draws no time labels, gets the
// fixed value 999.
SInt16 time_label_x(Handle page)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    if (graph_scatter(g)) {
        const Rect plot = plot_rect(page);
        return SInt16(plot.left + (plot.right - plot.left) / 2 - width_of(name_or_mark(g, 0)) / 2 + 2);
    }
    if (graph_bar_graph(g))
        return 999;
    char unit[kValueTextSize] = "";
    time_units_text(unit, graph_time_base(g));
    const SInt16 w = TextWidth(unit, 0, SInt16(std::strlen(unit)));
    // Centres the unit between the plot's left margin and the pad's right edge, then moves it 2
    // pixels left. A pad from 0 to 500 with a margin of 85 and a unit 40 wide gives 545 / 2 - 2 =
    // 270.
    return SInt16((pad.right + page_h_units(85, page) - pad.left - w) / 2 + pad.left - 2);
}

Rect time_label_rect(Handle page)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const SInt16 size = graph_label_size(page);
    // The style must be set before time_label_x, which measures the same text.
    TextSize(size);
    TextFace(bold);
    g_legend_text_size = size;
    char unit[kValueTextSize] = "";
    time_units_text(unit, graph_time_base(g));
    const std::string text = fitted(unit, SInt16(pad.right - pad.left - 4));
    Rect r;
    r.bottom = SInt16(pad.bottom - page_v_units(23, page) + 2);
    r.top = SInt16(r.bottom - size - 2);
    r.left = SInt16(time_label_x(page) - 1);
    r.right = SInt16(r.left + width_of(text) + 1);
    return r;
}

Rect page_label_rect(Handle page, const char *text)
{
    set_label_text(page);
    const Rect pad = graph_pad_rect(page);
    // Capped at 127, where graph_title_rect starts the title, so the two don't overlap. The wider
    // 999 applies to bar graphs and to pages too small for labels.
    const SInt16 m = graph_labels_fit(page) && !graph_bar_graph(graph_of(page)) ? 127 : 999;
    const SInt16 line = bottom_text_line(page);
    const SInt16 w = TextWidth(text, 0, SInt16(std::strlen(text)));
    return Rect{SInt16(line - 10), pad.left, line, SInt16(pad.left + std::min(w, m))};
}

std::string run_stamp_text(UInt32 seconds)
{
    // The stamp counts seconds from the start of 1904, and the constant is the distance to 1970.
    // Widening first lets earlier stamps go negative instead of wrapping. gmtime_r applies no time
    // zone: 2082844800 reads "00:00   Thu, Jan 01, 1970".
    const std::time_t t = std::time_t(static_cast<long long>(seconds) - 2082844800LL);
    std::tm when{};
    gmtime_r(&t, &when);
    char time_text[32], date_text[64];
    std::strftime(time_text, sizeof time_text, "%H:%M", &when);
    std::strftime(date_text, sizeof date_text, "%a, %b %d, %Y", &when);
    return std::string(time_text) + "   " + date_text;
}

// --- Invalidation ---

void inval_graph_page(Handle page)
{
    // A page that its pad isn't showing needs no redraw.
    if (pad_showing_page(page))
        inval_pad(page_owner(page), false);
}

void inval_time_label(Handle page)
{
    if (!pad_showing_page(page))
        return;
    const Rect pad = graph_pad_rect(page);
    // The middle of the time axis, matching draw_time_labels: a pad from 0 to 500 gives (500 + 85
    // - 11) / 2 = 287, and the strip runs from 237 to 337.
    const SInt16 c = SInt16((pad.left + pad.right + page_h_units(85, page) - page_h_units(11, page)) / 2);
    const Rect r{SInt16(pad.bottom - 15), SInt16(c - 50), SInt16(pad.bottom - 3), SInt16(c + 50)};
    if (WindowPtr w = pad_window(page_owner(page))) {
        Port_Keeper keeper(reinterpret_cast<GrafPtr>(w));
        InvalRect(&r);
    }
}

void inval_graph_labels(Handle page)
{
    WindowPtr w = pad_window(page_owner(page));
    if (!w)
        return;
    Port_Keeper keeper(reinterpret_cast<GrafPtr>(w));
    const Rect pad = graph_pad_rect(page);
    const Rect legend{pad.top, pad.left, SInt16(pad.top + 16), SInt16(pad.right - 68)};
    InvalRect(&legend);
    // Scatter names also stand under and beside the plot, so those strips are marked besides the
    // legend's.
    if (graph_scatter(graph_of(page))) {
        const Rect square = plot_rect(page);
        const Rect under{SInt16(pad.bottom - 15), square.left, pad.bottom, square.right};
        const Rect beside{square.top, pad.left, square.bottom, SInt16(square.left - 70)};
        InvalRect(&under);
        InvalRect(&beside);
    }
}

// --- Drawing ---

void draw_time_graph_frame(Handle page)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const Rect plot = plot_rect(page);
    // Pen and clip are saved here and put back at the end; the text style and colour are not.
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved_clip = NewRgn();
    GetClip(saved_clip);
    PenPat(&qd.black);
    clip_graph_rect(page, pad);
    set_graph_axis_colour(page);
    set_label_text(page);
    draw_axes_and_grid(page, plot);
    draw_footer_icons(page, true);
    if (graph_labels_fit(page)) {
        // Sets the style again in case drawing the axes or icons changed it; every width below
        // depends on it.
        set_label_text(page);
        draw_curve_icon(page);
        set_graph_axis_colour(page);
        draw_run_stamp(page);
        draw_title(page);
        draw_page_label(page);
        if (!graph_bar_graph(g))
            draw_time_labels(page);
        PenSize(1, 1);
        draw_scale_labels(page, plot);
        set_label_text(page);
        draw_time_legend(page);
        draw_curve_icon(page);
    }
    SetPenState(&pen);
    SetClip(saved_clip);
    DisposeRgn(saved_clip);
}

void draw_scatter_frame(Handle page)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const Rect plot = plot_rect(page);
    PenState pen;
    GetPenState(&pen);
    PenPat(&qd.black);
    set_graph_axis_colour(page);
    set_label_text(page);
    draw_axes_and_grid(page, plot);
    draw_footer_icons(page, false);
    if (graph_labels_fit(page) && sense_icon_fits(page)) {
        set_label_text(page);
        set_graph_axis_colour(page);
        draw_run_stamp(page);
        draw_title(page);
        draw_page_label(page);
        const SInt16 plot_width = SInt16(plot.right - plot.left);
        const std::string across = fitted(name_or_mark(g, 0), plot_width);
        draw_at(across, SInt16(plot.left + (plot_width) / 2 - (width_of(across) / 2 - 2)), bottom_text_line(page));
        const SInt16 d = graph_divisions(page);
        if (d > 1 && graph_curve_count(g) > 0 && entity_ref_valid(curve_variable(graph_curve(g, 0)))) {
            double minimum = 0, range = 0;
            curve_scale_range(page, 0, &minimum, &range);
            double step = range / (d - 1);
            // A flat range would give every mark the same label, so it is widened by 1 each way. A
            // value of 5 with d = 5 gives a minimum of 4 and a step of 0.5, and the labels read 4,
            // 5 and 6.
            if (step == 0) {
                minimum -= 1;
                step = 2.0 / (d - 1);
            }
            // Labels every second mark only; the last mark gets one just when d is odd.
            for (SInt16 i = 0; i < d; i = SInt16(i + 2)) {
                const SInt16 x = SInt16(std::trunc(plot.left + i * (double(plot_width) / (d - 1)) + 0.5));
                char text[kValueTextSize];
                graph_scale_text(text, minimum + i * step, curve_precision(graph_curve(g, 0)));
                const SInt16 w = TextWidth(text, 0, SInt16(std::strlen(text)));
                const SInt16 h = i == 0 ? SInt16(x - 2) : i == d - 1 ? SInt16(x - w + 5) : SInt16(x - w / 2 + 2);
                draw_at(text, h, label_baseline(page));
            }
        }
        draw_scale_labels(page, plot);
        PenSize(1, 1);
        // Legend: the two names and the run number of each pair, centred over the plot.
        set_label_text(page);
        const std::string text = scatter_legend(g, SInt16(plot_width / 3));
        SInt16 x = scatter_legend_left(page, plot.left, plot_width, text);
        const SInt16 baseline = SInt16(pad.top + 14);
        set_colour(page, 1);
        draw_at(text, x, baseline);
        SInt16 last_width = width_of(text);
        x = SInt16(x + last_width);
        // Runs at least once, so "1 - " can show even without a full pair. That is why the index
        // is checked before a curve's colour is read.
        for (SInt16 j = 0; 2 * j + 1 < std::max<SInt16>(graph_curve_count(g), 2); ++j) {
            if (x >= pad.right - last_width)
                break;
            char number[16];
            std::snprintf(number, sizeof number, "%d - ", j + 1);
            if (2 * j < graph_curve_count(g))
                set_colour(page, curve_colour(graph_curve(g, SInt16(2 * j))));
            draw_at(number, x, baseline);
            last_width = TextWidth(number, 0, SInt16(std::strlen(number)));
            x = SInt16(x + last_width);
        }
        if (graph_curve_count(g) > 0 && curve_selected(graph_curve(g, 0)))
            highlight_graph_rect(page, legend_item_rect(page, 0));
    }
    SetPenState(&pen);
}

// Turn it on before drawing the picture and off afterwards, or screen drawing goes on without
// icons and highlights.
void set_graph_drawn_for_copy(bool on) { g_drawn_for_copy = on; }

// A selected label is highlighted on the screen; paper shows it unselected.
void highlight_graph_rect(Handle page, const Rect &r)
{
    if (printing())
        return;
    highlight_page_rect(r, graph_background_colour(graph_of(page)));
}

void draw_graph_page(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_scatter(g)) {
        draw_scatter_frame(page);
        draw_scatter_curves(page);
        return;
    }
    draw_time_graph_frame(page);
    const Rect plot = plot_rect(page);
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved_clip = NewRgn();
    GetClip(saved_clip);
    // Starts 2 pixels inside the left edge, so the curves don't paint over the vertical axis.
    clip_graph_rect(page, Rect{plot.top, SInt16(plot.left + 2), plot.bottom, SInt16(plot.right + 1)});
    PenSize(graph_thick_lines(g) ? 2 : 1, graph_thick_lines(g) ? 2 : 1);
    // A line needs two points, so nothing is drawn with fewer x values.
    if (graph_x_count(g) > 1) {
        const bool comments = recording_graph_picture();
        for (SInt16 n = 0; n < graph_curve_count(g); ++n) {
            // While a picture is recorded, these comments bracket each curve, so a program that
            // understands them can treat its segments as one polygon.
            if (comments)
                PicComment(kPolygonBeginComment, 0, nullptr);
            draw_curve(page, n);
            if (comments)
                PicComment(kPolygonEndComment, 0, nullptr);
        }
    }
    SetPenState(&pen);
    SetClip(saved_clip);
    DisposeRgn(saved_clip);
    if (graph_bar_graph(g) && graph_curve_count(g) > 0) {
        // With no points computed yet, the scale is worked out first, because the zero line below
        // is placed by it.
        if (curve_point_count(graph_curve(g, 0)) == 0)
            compute_curve_scale(page, 0);
        // The zero line is held at the plot's bottom when zero would fall below it.
        const SInt16 y = std::min<SInt16>(SInt16(graph_window_v(page, graph_value_to_pixel(page, 0, 0.0)) + 1), plot.bottom);
        if (colour_screen())
            set_fore_colour_index(1);
        PenSize(2, 2);
        MoveTo(plot.left, y);
        LineTo(plot.right, y);
    }
    // The saved pen is already restored, so this size is what the caller finds afterwards. The
    // numbers are drawn with the earlier clip back and are not cut at the plot's edge.
    PenSize(1, 1);
    draw_page_curve_numbers(page);
}
