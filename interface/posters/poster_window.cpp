// Sections: state and geometry; the queue's posters; drawing; media and stopping; opening and
// stepping; closing and idle time; clicks.
#include "interface/posters/poster_window.h"

#include "diagram/drawing/number_text.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/posters/poster_firing.h"
#include "interface/posters/poster_media.h"
#include "interface/posters/poster_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/palettes/run_palette.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// --- State and geometry ---

constexpr Rect kDefaultBounds{55, 35, 230, 385}; // 350 x 175
// Each opening starts from 350 x 175 and is then fitted to its posters, so the size of an earlier
// poster does not carry over; the two minimums are the floor of that fitting.
constexpr SInt16 kWidth = 350, kHeight = 175, kMinWidth = 175, kMinHeight = 140;
constexpr SInt16 kNextItem = 1;

// Closing at most hides the window, so create_poster_window can find it again. The pointer may
// outlive the window, which is why it is tested with is_window before use.
WindowPtr g_window = nullptr;
SInt32 g_current = -1;          // queue index of the poster on show
SInt32 g_location_from = -1;    // queue index of the first tab with a place; -1 none pending
// Set when this window's own sound was accepted for playing, and cleared by stop_poster_media. It
// stays set after the sound has ended, which poster_window_idle relies on to move past a tab that
// has only a sound.
bool g_sound_started = false;
// A stop that has to wait, because media is still playing or the window is closing. Either
// poster_window_idle or close_window takes it up and clears it.
bool g_stop_requested = false;
// While this is above zero, show_next_poster records a stop instead of carrying it out, and
// poster_window_idle leaves the request alone.
int g_closing = 0;              // inside close_window
std::string g_title;            // the current variable's name

bool compact() { return pref_flag_6(current_parts().play); }
// The compact band holds only the button and the counter. The 22-pixel title box starts 9 below
// the top and would not fit in 21.
SInt16 band_height() { return compact() ? 21 : 38; }

Rect inset(Rect r, SInt16 by)
{
    InsetRect(&r, by, by);
    return r;
}

Rect title_box(const Rect &port)
{
    return Rect{SInt16(port.top + 9), SInt16(port.left + 45), SInt16(port.top + 9 + 2 * 11), SInt16(port.right - 40)};
}

bool visible() { return g_window && is_window(g_window) && reinterpret_cast<WindowPeek>(g_window)->visible; }

// --- The queue's posters ---

SInt32 last_index() { return poster_queue_count() - 1; }
// Without a queue this is true, so callers neither draw the next button nor accept a click on it.
bool on_last() { return !poster_queue() || g_current >= last_index(); }
Handle current_tab() { return g_current >= 0 ? queued_poster_tab(g_current) : nullptr; }

// The current poster's variable name, read in the queue's model.
void prepare_poster_title()
{
    g_title.clear();
    const SInt16 e = queued_poster_entity(g_current);
    if (e < 0)
        return;
    Simulation_Handle model = poster_queue_model();
    // The push is skipped when the queue's model is already current, and pushed remembers the
    // outcome so that the pop below stays balanced.
    const bool pushed = model && model != current_simulation_model() && push_simulation_model(model);
    char name[256] = {};
    svc_entity_display_name(e, name, Size(sizeof name));
    if (pushed)
        pop_simulation_model();
    g_title = name;
}

void enable_run(bool on)
{
    enable_menu_item(kRunMenu, 1, on);
    set_palette_button(1, on ? 0 : 1);
}

// --- Drawing ---

UInt32 light() { return bevel_shade_light(g_window, 1); }

// Leaves the foreground at colour index 1, so a caller can frame or write text straight
// afterwards.
void paint(const Rect &r, UInt32 index)
{
    PmForeColor(SInt16(index));
    PaintRect(&r);
    PmForeColor(1);
}

StringPtr counted(const std::string &text, Str255 out)
{
    // A Str255 holds its length in the first byte, so at most 255 characters fit; a text of 300 is
    // cut to 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text.data(), n);
    return out;
}

void draw_poster_title(const Rect &port)
{
    Rect box = title_box(port);
    // Painted at the full width the title can take, before the box is narrowed to the text.
    paint(Rect{SInt16(box.top - 1), SInt16(box.left - 6), SInt16(box.bottom + 1), SInt16(box.right + 6)},
          bevel_shade_dark(g_window, 1));
    TextSize(9);
    std::string lines[2] = {string_list_text(kPosterStrings, 27), g_title};
    SInt16 widest = 0;
    Str255 text;
    for (std::string &line : lines) {
        fit_string_to_width(&line, SInt16(box.right - box.left - 8));
        widest = std::max(widest, StringWidth(counted(line, text)));
    }
    const SInt16 middle = SInt16((box.left + box.right) / 2), half = SInt16(widest / 2 + 6);
    box.left = std::max<SInt16>(box.left, SInt16(middle - half));
    box.right = std::min<SInt16>(box.right, SInt16(middle + half));
    draw_bevel_ring(box, light(), bevel_shade_dark(g_window, 1), true);
    Rect inner = inset(box, 1);
    paint(inner, light());
    FrameRect(&inner);
    for (int i = 0; i < 2; ++i) {
        counted(lines[i], text);
        MoveTo(SInt16(middle - StringWidth(text) / 2), SInt16(box.top + 10 + i * 10));
        DrawString(text);
    }
    TextSize(0);
}

void draw_poster_counter(const Rect &port)
{
    const SInt32 count = poster_queue_count();
    // A single poster needs no count. The index starts at 0, so it is shown plus one.
    if (count <= 1 || g_current < 0)
        return;
    TextSize(9);
    const std::string line = fill_placeholders(string_list_text(kPosterStrings, 52),
                                               {std::to_string(g_current + 1), std::to_string(count)});
    Str255 text;
    counted(line, text);
    const SInt16 base = SInt16(port.top + (compact() ? 15 : 22));
    const Rect under{SInt16(base - 9), SInt16(port.left + 24), SInt16(base + 3), SInt16(title_box(port).left - 7)};
    paint(under, bevel_shade_dark(g_window, 1));
    // The counter is left out rather than run into the title box. With the port's left at 0 the
    // text starts at 26 and the box at 45, so it is drawn only up to 18 pixels wide.
    if (port.left + 26 + StringWidth(text) < title_box(port).left) {
        MoveTo(SInt16(port.left + 26), base);
        DrawString(text);
    }
    TextSize(0);
}

void draw_poster_text(const Rect &port, Handle tab)
{
    if (tab_kind(tab) != kTabText)
        return;
    std::string text = tab_text(tab);
    if (text.empty())
        text = "  ";
    const Rect content = poster_content_rect(port);
    draw_double_bevel_box(g_window, inset(content, 2), 1);
    const Rect box = inset(content, 12);
    PmForeColor(1);
    // EraseRect fills with the background colour, so index 0 is set just for the text box and the
    // light shade is put back after the text.
    PmBackColor(0);
    EraseRect(&box);
    TextFace(bold);
    TETextBox(text.data(), long(text.size()), &box, teJustLeft);
    PmBackColor(SInt16(light()));
}

void draw_picture_tab_centred(Handle tab, const Rect &r)
{
    paint(r, bevel_shade_deep(g_window, 1));
    // Only the size of these bounds is used. In an area from 15 to 335 a picture 100 wide is moved
    // to 125 to 225.
    Rect frame = media_picture_bounds(tab);
    const SInt16 w = SInt16(frame.right - frame.left), h = SInt16(frame.bottom - frame.top);
    frame.left = SInt16((r.left + r.right - w) / 2);
    frame.top = SInt16((r.top + r.bottom - h) / 2);
    frame.right = SInt16(frame.left + w);
    frame.bottom = SInt16(frame.top + h);
    RgnHandle clip = NewRgn();
    if (clip)
        GetClip(clip);
    // A picture can be larger than the area, as the window is limited to the work area. The clip
    // then keeps it from covering the bevel around it.
    ClipRect(&r);
    media_draw_picture(tab, g_window, &frame);
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    PmBackColor(SInt16(light()));
}

void draw_next_poster_button(const Rect &port, bool pressed)
{
    Rect r = poster_next_button_rect(port);
    draw_bevel_rect(g_window, r, pressed, 1);
    Rect icon = inset(r, 2);
    if (pressed)
        OffsetRect(&icon, 1, 1);
    if (CIconHandle h = GetCIcon(kPosterNextIcon)) {
        PlotCIcon(&icon, h);
        DisposeCIcon(h);
    }
}

void paint_over_next_button()
{
    if (!visible())
        return;
    Port_Keeper keep;
    SetPort(g_window);
    paint(poster_next_button_rect(g_window->portRect), light());
}

// The content and the title of the current poster (the frame stays).
void draw_current_poster(const Rect &port)
{
    Handle tab = current_tab();
    if (!tab)
        return;
    // Compact mode has no band high enough for the title.
    if (!compact())
        draw_poster_title(port);
    draw_poster_counter(port);
    draw_poster_text(port, tab);
    if (tab_kind(tab) == kTabPicture)
        draw_picture_tab_centred(tab, inset(poster_content_rect(port), 10));
}

// The palette's draw procedure: the whole window into the current port.
void draw_poster_window(Rect *area)
{
    if (!g_window || !area)
        return;
    const Rect port = *area;
    RgnHandle clip = NewRgn();
    if (clip)
        GetClip(clip);
    PenNormal();
    update_colour_count(0, 1);
    const UInt32 dark = bevel_shade_dark(g_window, 1);
    paint(port, dark);
    PmBackColor(SInt16(dark));
    const Rect content = poster_content_rect(port);
    draw_bevel_ring(inset(content, -1), light(), dark, true);
    FrameRect(&content);
    draw_double_bevel_box(g_window, inset(content, 1), 1);
    draw_current_poster(port);
    // The button's place is always filled first, so that on the last poster nothing of the button
    // remains.
    paint(poster_next_button_rect(port), light());
    if (current_tab() && !on_last()) {
        draw_next_poster_button(port, false);
        // Run stays off while there are posters left to step to. It comes back on when the last
        // one is reached, when the run is stopped or when the window closes.
        enable_run(false);
    }
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    // Comes last, because the fill of the whole port above would paint over the controllers.
    hook_draw_movie_controllers(g_window);
}

SInt16 find_poster_item(Point local)
{
    // On the last poster the button is not drawn, so a click on its place must not count as one.
    if (!g_window || on_last())
        return -1;
    const Rect r = poster_next_button_rect(g_window->portRect);
    return PtInRect(local, &r) ? kNextItem : SInt16(-1);
}

void redraw_window()
{
    if (!visible())
        return;
    Port_Keeper keep;
    SetPort(g_window);
    Rect area = g_window->portRect;
    draw_poster_window(&area);
    // The window has just been drawn in full; marking it valid keeps the next update event from
    // drawing it again.
    ValidRect(&area);
}

void show_poster_window()
{
    if (!g_window)
        return;
    if (!visible()) {
        Port_Keeper keep;
        SetPort(g_window);
        // The corner is converted to global coordinates so that the palette is shown where it
        // already stands. LocalToGlobal works in the current port, hence SetPort first.
        Point at{g_window->portRect.top, g_window->portRect.left};
        LocalToGlobal(&at);
        move_and_show_palette(g_window, at);
    }
    redraw_window();
}

// --- Media and stopping ---

void start_poster_media(Handle tab)
{
    if (!tab)
        return;
    if (tab_beeps(tab))
        for (int i = 0; i < 3; ++i)
            SysBeep(1);
    if (tab_kind(tab) == kTabMovie && media_movie_loaded(tab) && g_window) {
        Port_Keeper keep;
        SetPort(g_window);
        const Rect r = inset(poster_content_rect(g_window->portRect), 10);
        paint(r, bevel_shade_deep(g_window, 1));
        media_show_movie(tab, g_window, &r);
    }
    // The sound does not depend on the tab's kind, so a text, a picture or a movie can have one as
    // well.
    Handle sound = tab_sound(tab);
    if (sound && !tab_sound_name(tab).empty() && media_play_sound_tab(sound))
        g_sound_started = true;
}

void stop_poster_media()
{
    // Works on the tab at g_current, so it must run before g_current moves on and before the queue
    // is cleared; otherwise the wrong movie, or none, would be released.
    Handle tab = current_tab();
    if (tab_kind(tab) == kTabMovie)
        media_release_movie(tab);
    if (g_sound_started)
        media_stop_sound();
    g_sound_started = false;
}

bool poster_media_playing(Handle tab)
{
    // The sound counts only if this window started it, so another sound in the program does not
    // hold up the posters.
    return (tab_kind(tab) == kTabMovie && media_movie_playing(tab)) || (g_sound_started && media_sound_playing());
}

// Clicks made while a poster held the screen are dropped; typed keys stay for their window.
void drop_waiting_clicks() { FlushEvents(mDownMask | mUpMask, 0); }

void stop_the_run()
{
    stop_run();
    set_run_flag_0(current_run_specs(), true);
    // Callers that pause to let the poster be seen do so before this call, so clicks made during
    // the pause are dropped as well.
    drop_waiting_clicks();
    enable_run(true);
}

// A tab that stops the run: at once when its media has ended, else when the window closes.
void apply_poster_stop(Handle tab)
{
    if (!tab_stops_run(tab))
        return;
    // With media still playing the stop is only noted; poster_window_idle carries it out once the
    // media has ended.
    if (poster_media_playing(tab)) {
        g_stop_requested = true;
        return;
    }
    paint_over_next_button();
    wait_milliseconds(kPosterWaitMs);
    stop_the_run();
}

// Closes the queue: the posters not yet seen show 2.5 s each. A tab's request to stop the run
// is carried out at the end when may_stop is set; a run that is stopping or starting anew (the
// run control's own call) stops nothing here.
void close_window(bool hide, bool may_stop)
{
    if (!poster_window())
        return;
    ++g_closing;
    stop_poster_media();
    if (poster_queue()) {
        paint_over_next_button();
        // Each round moves g_current up by one, so the loop ends at the last poster. Closed on the
        // first of three, the window shows the second and the third, each with its own pause.
        while (poster_queue() && !on_last()) {
            show_next_poster(true);
            wait_milliseconds(kPosterWaitMs);
        }
        // The last poster's media is still running here, and its tab can be reached only until the
        // queue is cleared.
        stop_poster_media();
        clear_poster_queue();
        g_current = -1;
        g_location_from = -1;
    }
    --g_closing;
    // Decided before the request is cleared, but carried out at the very end, when the queue is
    // gone and the window is hidden if asked.
    const bool stop = g_stop_requested && may_stop && run_state().state != kRunStopped;
    g_stop_requested = false;
    enable_run(true);
    if (hide && visible())
        HideWindow(g_window);
    if (stop)
        stop_the_run();
}

} // namespace

// --- Geometry ---

Rect poster_content_rect(const Rect &port)
{
    // For a port of 350 x 175 at 0, 0 this is 5 to 345 across and 38 to 170 down, or 21 to 170
    // down in compact mode.
    return Rect{SInt16(port.top + band_height()), SInt16(port.left + 5), SInt16(port.bottom - 5), SInt16(port.right - 5)};
}

Rect poster_next_button_rect(const Rect &port)
{
    // The button is 16 pixels square and normally ends at 24, below the compact band of 21; moved
    // up by 7 it ends at 17.
    const SInt16 up = compact() ? 7 : 0;
    return Rect{SInt16(port.top + 8 - up), SInt16(port.left + 4), SInt16(port.top + 24 - up), SInt16(port.left + 20)};
}

// --- The window ---

bool create_poster_window()
{
    if (g_window && is_window(g_window))
        return true;
    Rect bounds = kDefaultBounds;
    if (Handle wind = GetResource(FOUR_CC('W', 'I', 'N', 'D'), kPosterWindowId); wind && *wind && GetHandleSize(wind) >= 8) {
        const auto *b = reinterpret_cast<const UInt8 *>(*wind);
        // A WIND resource begins with its bounds as four big-endian words: top, left, bottom,
        // right. Putting them together byte by byte works on any processor: the bytes 0 and 55
        // give 55.
        auto word = [b](int at) { return SInt16(b[at] << 8 | b[at + 1]); };
        bounds = Rect{word(0), word(2), word(4), word(6)};
    }
    g_window = new_palette_window(kPosterWindowId, &bounds, 0, draw_poster_window, find_poster_item, nullptr, 0);
    return g_window != nullptr;
}

WindowPtr poster_window() { return g_window && is_window(g_window) ? g_window : nullptr; }
bool is_poster_window(WindowPtr window) { return window && window == poster_window(); }
SInt32 current_poster_index() { return poster_queue() ? g_current : -1; }
bool posters_left_to_see() { return poster_queue() && g_current >= 0 && !on_last(); }

// --- Opening and stepping ---

void pause_poster_window()
{
    // With nothing new to show, a window still up from before is blanked rather than closed.
    if (posters_pending())
        open_poster_window();
    else if (poster_window())
        clear_poster_window();
}

void open_poster_window()
{
    if (poster_queue_count() == 0)
        return;
    g_stop_requested = false;
    g_location_from = -1;
    // Only the first tab with a place counts. The jump waits in poster_window_idle until the last
    // poster is on show.
    for (SInt32 i = 0; i <= last_index() && g_location_from < 0; ++i)
        if (tab_location(queued_poster_tab(i)))
            g_location_from = i;
    g_current = 0;
    if (!create_poster_window())
        return;
    Port_Keeper keep;
    SetPort(g_window);
    TextFace(bold);
    TextSize(0);
    if (colour_count() > 2)
        SetPalette(g_window, GetDefaultPalette(), true);
    update_colour_count(0, 1);

    // The size: 350 x 175 grown or shrunk to the first picture or movie, never smaller than a
    // text needs, within the work area.
    const Rect &port = g_window->portRect;
    if (port.right - port.left != kWidth || port.bottom - port.top != kHeight)
        SizeWindow(g_window, kWidth, kHeight, false);
    SInt32 width = kWidth, height = kHeight;
    // The room for a picture or movie within the base size: 320 x 112 with the title band. It is
    // changed in step with width and height, so each later tab is compared with the size reached
    // so far.
    Rect free_area = inset(poster_content_rect(g_window->portRect), 10);
    bool first = true;
    for (SInt32 i = 0; i <= last_index(); ++i) {
        Handle tab = queued_poster_tab(i);
        const SInt16 kind = tab_kind(tab);
        if (!tab || kind == kTabSound)
            continue;
        if (kind == kTabText) {
            // A text needs at least the base size. After a first picture had shrunk the window to
            // 230 x 213, a text brings it back to 350 x 213.
            const SInt32 grow_w = std::max<SInt32>(0, kWidth - width), grow_h = std::max<SInt32>(0, kHeight - height);
            width += grow_w;
            height += grow_h;
            free_area.right = SInt16(free_area.right + grow_w);
            free_area.bottom = SInt16(free_area.bottom + grow_h);
            first = false;
            continue;
        }
        Rect frame;
        if (kind == kTabMovie && media_movie_loaded(tab))
            frame = media_movie_box(tab);
        else if (kind == kTabPicture && tab_picture_media(tab))
            frame = media_picture_bounds(tab);
        else
            continue;
        SInt32 dw = (frame.right - frame.left) - (free_area.right - free_area.left);
        SInt32 dh = (frame.bottom - frame.top) - (free_area.bottom - free_area.top);
        // Only the first tab that sets the size may shrink the window; later ones can only enlarge
        // it, so the earlier ones still fit. A first picture of 200 x 150 gives dw = -120 and dh =
        // 38, hence 230 x 213.
        if (!first) {
            dw = std::max<SInt32>(dw, 0);
            dh = std::max<SInt32>(dh, 0);
        }
        width += dw;
        height += dh;
        free_area.right = SInt16(free_area.right + dw);
        free_area.bottom = SInt16(free_area.bottom + dh);
        first = false;
    }
    const Rect work = work_area_rect();
    // The upper limit is never taken below the minimum, since std::clamp requires its bounds in
    // order; on a tiny work area the minimum wins.
    width = std::clamp<SInt32>(width, kMinWidth, std::max<SInt32>(kMinWidth, work.right - work.left));
    height = std::clamp<SInt32>(height, kMinHeight, std::max<SInt32>(kMinHeight, work.bottom - work.top - 20));
    if (width != kWidth || height != kHeight)
        SizeWindow(g_window, SInt16(width), SInt16(height), true);

    Handle tab = current_tab();
    prepare_poster_title();
    // A tab with nothing to display, such as a lone sound, leaves a hidden window hidden.
    if (tab_has_display_content(tab))
        show_poster_window();
    // Media starts after the window is drawn, as drawing fills the whole port and would cover the
    // movie. The stop follows, because it depends on whether media is now playing.
    start_poster_media(tab);
    apply_poster_stop(tab);
}

void show_next_poster(bool from_close)
{
    stop_poster_media();
    if (!poster_queue())
        return;
    // On the last poster the index stays, so a further call shows that poster again and restarts
    // its media.
    if (g_current < last_index())
        ++g_current;
    Handle tab = current_tab();
    if (!tab)
        return;
    prepare_poster_title();
    if (tab_has_display_content(tab)) {
        if (!visible()) {
            show_poster_window();
            // The window has just been drawn in full, so the step below that removes the button
            // and turns Run on is skipped.
            from_close = true;
        } else {
            redraw_window();
        }
    } else if (visible()) {
        redraw_window();
    }
    if (!from_close && on_last()) {
        paint_over_next_button();
        // For a tab that stops the run, Run stays off until stop_the_run turns it on.
        if (!tab_stops_run(tab))
            enable_run(true);
    }
    start_poster_media(tab);
    if (poster_media_playing(tab)) {
        if (tab_stops_run(tab))
            g_stop_requested = true;
        return;
    }
    if (tab_stops_run(tab)) {
        if (g_closing > 0) {
            g_stop_requested = true; // carried out when the window has closed
            return;
        }
        paint_over_next_button();
        wait_milliseconds(kPosterWaitMs);
        stop_the_run();
    }
}

void clear_poster_window()
{
    // Blanks only what is on screen: the queue, the current index and any media are left as they
    // are.
    if (!visible())
        return;
    Port_Keeper keep;
    SetPort(g_window);
    const Rect &port = g_window->portRect;
    paint(inset(poster_content_rect(port), 10), light());
    paint(Rect{port.top, port.left, SInt16(port.top + (compact() ? 16 : 33)), port.right}, light());
    paint(poster_next_button_rect(port), light());
    hook_draw_movie_controllers(g_window);
    ValidRect(&port);
}

void skip_to_last_poster()
{
    // Moves the index alone, without drawing or touching media. A close after this has no unseen
    // posters left to step through.
    if (poster_queue())
        g_current = std::max<SInt32>(0, last_index());
}

// --- Closing and idle time ---

void close_poster_window(bool hide) { close_window(hide, true); }
void close_poster_window_for_run() { close_window(false, false); }

void poster_window_idle()
{
    if (!poster_window())
        return;
    if (visible() && run_state().state == kRunRunning && !poster_queue()) {
        HideWindow(g_window); // a run that starts or resumes closes the window
        return;
    }
    Handle tab = current_tab();
    // Everything below waits until the current tab's movie and sound have ended.
    if (poster_queue() && poster_media_playing(tab))
        return;
    if (g_stop_requested && g_closing == 0) {
        // The media of a tab that stops the run has ended.
        g_stop_requested = false;
        if (run_state().state != kRunStopped)
            stop_the_run();
    }
    if (g_location_from >= 0 && on_last()) {
        Handle place = tab_location(queued_poster_tab(g_location_from));
        // Cleared before the jump, so the place is visited once and not again at the next idle
        // call.
        g_location_from = -1;
        if (place) {
            // The present place is taken before the jump and goes into the history after it, so
            // the user can go back.
            Handle back = svc_play_where_capture(false);
            const SInt16 kind = tab_kind(tab);
            // A still poster gets its pause before the view changes. A movie or a sound has
            // already taken its time.
            if (!tab_stops_run(tab) && kind != kTabMovie && kind != kTabSound)
                wait_milliseconds(kPosterWaitMs);
            svc_play_where_goto(place);
            if (back)
                svc_push_nav_history(back);
            if (run_state().state == kRunStopped) {
                drop_waiting_clicks();
                enable_run(true);
            }
        }
    }
    // A tab with a sound and nothing to see has no use for a button, so it moves on by itself.
    // Playing media returned earlier, so a flag still set here means that the sound has ended.
    if (g_sound_started && poster_queue() && !tab_has_display_content(current_tab())) {
        Port_Keeper keep;
        SetPort(g_window);
        if (!on_last())
            show_next_poster(false);
        else
            close_poster_window(false);
    }
}

// --- Clicks ---

void poster_window_click(const EventRecord *event)
{
    if (!event || !poster_window())
        return;
    WindowPtr hit = nullptr;
    const SInt16 part = FindWindow(event->where, &hit);
    if (part == inGoAway) {
        // The first click on an inactive window's close box only brings it forward; it takes
        // another to close it.
        if (!window_is_active_in_layer(g_window))
            select_window_in_layer(g_window);
        else if (TrackGoAway(g_window, event->where))
            close_poster_window(true);
        return;
    }
    const SInt16 item = click_palette_window(g_window, event->where, part);
    if (part != inContent)
        return;
    Port_Keeper keep;
    SetPort(g_window);
    if (item == kNextItem) {
        const Rect r = poster_next_button_rect(g_window->portRect);
        bool inside = true;
        draw_next_poster_button(g_window->portRect, true);
        Point mouse;
        while (StillDown()) {
            hook_idle_movie_controllers(); // a playing movie goes on while the button is held
            GetMouse(&mouse);
            // The button is redrawn only when the mouse crosses its edge, not at every turn of the
            // loop.
            if (PtInRect(mouse, &r) != inside) {
                inside = !inside;
                draw_next_poster_button(g_window->portRect, inside);
            }
        }
        // Read again after the release, so that the place where the button was let go decides.
        GetMouse(&mouse);
        inside = PtInRect(mouse, &r);
        EventRecord up;
        // Takes the release out of the event queue, so that it is not handled a second time as an
        // event of its own.
        GetNextEvent(mUpMask, &up);
        if (inside)
            show_next_poster(false);
        else
            draw_next_poster_button(g_window->portRect, false);
        return;
    }
    // Event positions are global, while the controllers are given window coordinates; the
    // conversion relies on the port set above.
    Point local = event->where;
    GlobalToLocal(&local);
    if (presentation_support_hooks().movie_controllers_event)
        presentation_support_hooks().movie_controllers_event(g_window, local);
}
