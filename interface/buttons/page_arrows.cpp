// Sections: images and layout; drawing; pressing.
#include "interface/buttons/page_arrows.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/windows/drawing_window.h"
#include "store/model/services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

namespace {

// --- Images and layout ---

enum : int { kPrevious = 0, kNext = 1 };
// These values are the second index into kImageIds and g_images, so their order must match the
// columns of the id table.
enum : int { kReleased = 0, kPressed = 1, kInactive = 2 };

// One arrow image: the cursor data as read, a one-bit image header over its first 32 bytes laid
// on the arrow's box, and the band the arrow belongs to.
struct Arrow_Image {
    // A copy held here, because the bit map's base address points into it after the resource has
    // been released.
    Cursor cursor{};
    BitMap bits{};
    Rect band{};
    bool loaded = false;
};

// By arrow and form: released, pressed, inactive.
constexpr SInt16 kImageIds[2][3] = {{146, 147, 152}, {148, 149, 153}};
Arrow_Image g_images[2][3];
Rect g_band{}, g_box[2]{}, g_hit[2]{};

bool page_mode(SInt16 mode) { return mode >= 3 && mode <= 6; }

// Whether the view of the mode has a page before (previous) or after (next) the current one.
bool arrow_active(int arrow, SInt16 mode)
{
    SInt32 index = 0, count = 0;
    const auto position = presentation_support_hooks().act_page_position;
    if (!page_mode(mode) || !position || !position(mode, &index, &count))
        return false;
    // The index counts from 0: at index 2 of 3 pages, previous is active and next is not, since 2
    // + 1 is not below 3. With a single page both are inactive.
    return arrow == kPrevious ? index > 0 : index + 1 < count;
}

// Draws an arrow's image in "or" mode into its box in the current port.
void plot(int arrow, int form)
{
    const Arrow_Image &image = g_images[arrow][form];
    GrafPtr port = qd.thePort;
    if (!image.loaded || !port)
        return;
    // "Or" mode only adds the image's black bits and never clears old ones, so callers that change
    // an arrow's form must erase first.
    CopyBits(&image.bits, &port->portBits, &image.bits.bounds, &g_box[arrow], srcOr, nullptr);
}

} // namespace

void load_page_arrow_images()
{
    for (int arrow : {kPrevious, kNext})
        for (int form : {kReleased, kPressed, kInactive}) {
            Arrow_Image &image = g_images[arrow][form];
            if (image.loaded)
                continue;
            Handle h = GetResource(FOUR_CC('C', 'U', 'R', 'S'), kImageIds[arrow][form]);
            // A missing or short resource leaves the image unloaded: plot then draws nothing for
            // it, and a later call tries again.
            if (!h || !*h || GetHandleSize(h) < Size(sizeof(Cursor)))
                continue;
            image.cursor = *reinterpret_cast<const Cursor *>(*h);
            ReleaseResource(h);
            image.loaded = true;
        }
    layout_page_arrows();
}

void layout_page_arrows()
{
    g_band = Rect{-1, 0, drawing_top_margin(), 24};
    g_box[kPrevious] = Rect{2, 1, 18, 17};
    g_box[kNext] = g_box[kPrevious];
    // The next box spans 12 to 28 across and the previous one 1 to 17. After the trims below, the
    // hit areas run from 1 to 11 and from 12 to 23, so no point belongs to both.
    OffsetRect(&g_box[kNext], 11, 0);
    // The boxes overlap; each arrow answers only on the part of its box that shows it.
    g_hit[kPrevious] = g_box[kPrevious];
    g_hit[kPrevious].right = SInt16(g_hit[kPrevious].right - 6);
    g_hit[kNext] = g_box[kNext];
    g_hit[kNext].right = SInt16(g_hit[kNext].right - 5);
    for (int arrow : {kPrevious, kNext})
        for (Arrow_Image &image : g_images[arrow]) {
            // The cursor's first 32 bytes are 16 rows of 2 bytes. The bounds equal the arrow's
            // box, so CopyBits copies without scaling.
            image.bits.baseAddr = reinterpret_cast<Ptr>(image.cursor.data.data);
            image.bits.rowBytes = 2;
            image.bits.bounds = g_box[arrow];
            image.band = g_band;
        }
}

// --- Drawing ---

void draw_page_arrows(WindowPtr window)
{
    const SInt16 mode = window ? view_mode_of_window(window) : SInt16(-1);
    if (!page_mode(mode) || drawing_top_margin() == 0)
        return;
    layout_page_arrows();
    Port_Keeper keep(window);
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    // CopyBits tints a one-bit image with the port's colours, so black on white is set for the
    // drawing and the former colours are put back afterwards.
    ForeColor(blackColor);
    BackColor(whiteColor);
    for (int arrow : {kPrevious, kNext}) {
        // Only the hit area is erased. The previous arrow's box reaches into the next arrow's
        // area, and that overlap is cleared before the next arrow is plotted.
        Rect area = g_hit[arrow];
        EraseRect(&area);
        plot(arrow, arrow_active(arrow, mode) ? kReleased : kInactive);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

// --- Pressing ---

namespace {

bool track_arrow(int arrow, Point where)
{
    layout_page_arrows();
    const SInt16 mode = svc_view_mode();
    const Rect hit = g_hit[arrow];
    if (!PtInRect(where, &g_band) || !PtInRect(where, &hit) || !arrow_active(arrow, mode))
        return false;
    RgnHandle kept_clip = NewRgn();
    if (kept_clip)
        GetClip(kept_clip);
    // The show step below erases the whole box, which overlaps the other arrow, so the clip
    // confines it to this arrow's own part.
    ClipRect(&hit);
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    ForeColor(blackColor);
    BackColor(whiteColor);
    plot(arrow, kPressed);
    bool inside = true;
    auto show = [&](bool pressed) {
        Rect box = g_box[arrow];
        EraseRect(&box);
        plot(arrow, pressed ? kPressed : kReleased);
    };
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        const bool now = PtInRect(mouse, &hit);
        // Redraws only when the mouse crosses the edge, not on each turn of the loop.
        if (now != inside)
            show(now);
        inside = now;
    }
    // The mouse may have moved since the loop's last reading, so the place is read once more to
    // decide the step.
    Point mouse;
    GetMouse(&mouse);
    inside = PtInRect(mouse, &hit);
    show(false);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    if (kept_clip) {
        SetClip(kept_clip);
        DisposeRgn(kept_clip);
    }
    // Runs last, once the clip and colours are restored, so the page switch does not work under
    // this arrow's settings.
    if (inside)
        layer_switch_action(arrow == kPrevious ? kSwitchPrevious : kSwitchNext);
    return true;
}

} // namespace

bool track_previous_page_arrow(Point where) { return track_arrow(kPrevious, where); }
bool track_next_page_arrow(Point where) { return track_arrow(kNext, where); }

void install_page_arrows()
{
    Tool_Seams &seams = tool_seams();
    seams.load_page_arrow_images = load_page_arrow_images;
    seams.draw_page_arrows = draw_page_arrows;
    seams.page_arrow_click = [](Point where) { return track_previous_page_arrow(where) || track_next_page_arrow(where); };
}
