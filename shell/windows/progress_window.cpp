/*
 * Shows a nested progress bar with a message and an optional Cancel button. begin_progress opens a
 * level, update_progress reports its amount and end_progress closes it, so begins and ends must
 * pair up. The outermost level makes one hidden window, which an update shows when the work has
 * run long enough and is not too far along. A nested level fills the slice of the outer bar that
 * belongs to the outer level's current step. The state sits in one shared record, and a cancel
 * holds for every open level until the outermost one ends.
 */
#include "shell/windows/progress_window.h"

#include "shell/program/shell_utilities.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kWindowWidth = 290, kWindowHeight = 43;
constexpr Rect kCancelRect{20, 222, 40, 280};
constexpr Rect kOuterBar{23, 11, 37, 215};
constexpr SInt16 kMessageLeft = 11, kMessageBaseline = 15, kMessageWidth = 268, kMessageRight = 280;
constexpr UInt32 kEndWaitTicks = 8;
constexpr UInt8 kCommandPeriod = '.';

struct Level {
    Rect bar{0, 0, 0, 0};
    // Pixels already painted from the bar's left edge; draw_bar lets this grow but not shrink.
    SInt16 filled = 0;
    SInt32 total = 0;
    SInt32 amount = 0;
};

struct Progress {
    // -1 while no progress is open.
    SInt16 level = -1;     // deeper levels than kProgressLevels count here too
    Level levels[kProgressLevels];
    WindowPtr window = nullptr;
    ControlHandle cancel = nullptr;
    bool shown = false;
    std::string message;   // of the outermost level, until it is drawn
    std::string previous;  // the message of the previous progress
    // Where the changing message starts, right of the fixed one. It is measured when the window is
    // shown.
    SInt16 after_message = 0;
    UInt32 start = 0;
    bool cancelled = false;
};
Progress g;

SInt16 width(const Rect &r) { return SInt16(r.right - r.left); }

// The text cut from its end until it is no wider than `room` pixels, as a counted string.
void fitted(const std::string &text, SInt16 room, Str255 out)
{
    // A counted string holds at most 255 characters, as its length is one byte. The loop ends at
    // the latest with an empty string.
    size_t n = std::min<size_t>(text.size(), 255);
    for (;;) {
        out[0] = UInt8(n);
        std::memcpy(out + 1, text.data(), n);
        if (n == 0 || StringWidth(out) <= room)
            return;
        --n;
    }
}

// Paints just the strip between the filled part and the new end. The width is rounded to the
// nearest pixel in 64 bits: amount 3 of 8 in a bar of 202 gives (606 + 4) / 8 = 76. An amount that
// adds no pixel draws nothing.
void draw_bar(SInt16 index, SInt32 amount)
{
    Level &l = g.levels[index];
    if (l.total <= 0)
        return;
    const UInt32 w = UInt32(std::max<SInt16>(width(l.bar), 0));
    UInt32 d = UInt32((std::uint64_t(w) * UInt32(amount) + UInt32(l.total) / 2) / UInt32(l.total));
    d = std::min(d, w);
    if (SInt16(d) <= l.filled)
        return;
    Rect part{l.bar.top, SInt16(l.bar.left + l.filled), l.bar.bottom, SInt16(l.bar.left + d)};
    const RGBColor grey{0x6000, 0x6000, 0x6000}, black{0, 0, 0};
    RGBForeColor(&grey);
    PaintRect(&part);
    RGBForeColor(&black);
    l.filled = SInt16(d);
}

void draw_level_message(const std::string &message)
{
    Rect area{SInt16(kMessageBaseline - 11), g.after_message, SInt16(kMessageBaseline + 4), kMessageRight};
    EraseRect(&area);
    Str255 text;
    fitted(message, SInt16(kMessageRight - g.after_message), text);
    MoveTo(g.after_message, kMessageBaseline);
    DrawString(text);
}

// Draws everything gathered while the window was hidden: the message, the Cancel button and the
// bar of each open level that has a record. The caller's port is put back at the end.
void show_window()
{
    GrafPtr saved;
    GetPort(&saved);
    ShowWindow(g.window);
    SelectWindow(g.window);
    SetPort(g.window);
    TextFont(0);
    TextSize(12);
    Str255 text;
    fitted(g.message, kMessageWidth, text);
    MoveTo(kMessageLeft, kMessageBaseline);
    DrawString(text);
    Str255 space;
    string_to_pstring(" ", space);
    g.after_message = SInt16(kMessageLeft + StringWidth(text) + StringWidth(space) + 11);
    Rect frame = kOuterBar;
    InsetRect(&frame, 1, 1);
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    if (g.cancel)
        ShowControl(g.cancel);
    const SInt16 open = std::min<SInt16>(g.level, kProgressLevels - 1);
    for (SInt16 i = 0; i <= open; ++i) {
        // Nothing has been painted in the window yet, so each bar starts from its left edge again.
        g.levels[i].filled = 0;
        draw_bar(i, g.levels[i].amount);
    }
    // Updates made before the window was shown have stored their latest message here, so it is not
    // lost.
    if (!g.previous.empty())
        draw_level_message(g.previous);
    g.message.clear();
    g.shown = true;
    SetPort(saved);
}

// Takes the next mouse or key event; true while not cancelled.
bool check_cancel()
{
    if (g.cancelled)
        return false;
    EventRecord event;
    // The event is taken off the queue, so a click or key that does not cancel is used up.
    if (!GetNextEvent(mDownMask | mUpMask | keyDownMask | keyUpMask, &event))
        return true;
    if (event.what == mouseDown && g.window && g.shown) {
        WindowPtr which = nullptr;
        if (FindWindow(event.where, &which) == inContent && which == g.window && g.cancel) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(g.window);
            Point local = event.where;
            GlobalToLocal(&local);
            ControlHandle hit = nullptr;
            // The button counts only if the mouse is also released inside it, which TrackControl
            // reports.
            if (FindControl(local, g.window, &hit) && hit == g.cancel && TrackControl(hit, local, nullptr))
                g.cancelled = true;
            SetPort(saved);
            return !g.cancelled;
        }
    }
    if (event.what == keyDown) {
        const UInt8 code = UInt8((event.message & keyCodeMask) >> 8);
        const UInt8 ch = UInt8(event.message & charCodeMask);
        if (code == kEscapeKeyCode || ((event.modifiers & cmdKey) && ch == kCommandPeriod)) {
            if (g.cancel) {
                // On and off again, so that the key flashes the button as a click would.
                HiliteControl(g.cancel, 1);
                HiliteControl(g.cancel, 0);
            }
            g.cancelled = true;
            return false;
        }
    }
    SysBeep(1);
    return true;
}

} // namespace

void begin_progress(const char *message, SInt32 total, bool cancel)
{
    g.level = SInt16(g.level + 1);
    if (g.level == 0) {
        Rect bounds = alert_position_rect(kWindowWidth, kWindowHeight);
        Str255 title, cancel_title;
        string_to_pstring("", title);
        string_to_pstring("Cancel", cancel_title);
        g.window = reinterpret_cast<WindowPtr>(NewCWindow(nullptr, &bounds, title, false, dBoxProc,
                                                          in_front_of_all(), false, 0));
        if (g.window && cancel)
            g.cancel = NewControl(g.window, &kCancelRect, cancel_title, false, 0, 0, 1, pushButProc, 0);
        // Without a window the level is taken back, and updates then answer false.
        if (!g.window) {
            g.level = -1;
            return;
        }
        g.message = message ? std::string(message) : g.previous;
        g.start = TickCount();
        g.cancelled = false;
        g.shown = false;
    }
    // Deeper levels are counted but have no record; update_progress just looks for a cancel there.
    if (g.level >= kProgressLevels)
        return;
    Level &l = g.levels[g.level];
    if (g.level == 0) {
        l.bar = kOuterBar;
        InsetRect(&l.bar, 1, 1);
    } else {
        const Level &outer = g.levels[g.level - 1];
        const UInt32 w = UInt32(std::max<SInt16>(width(outer.bar), 0));
        l.bar = outer.bar;
        if (outer.total > 0) {
            const UInt32 t = UInt32(outer.total), a = UInt32(std::max<SInt32>(outer.amount, 0));
            // The slice runs from the outer level's amount to the amount plus one. With an outer
            // bar 202 wide, a total of 4 and an amount of 1 it covers pixels 51 to 101, and the
            // next step starts at 101, so neighbours meet without a gap.
            const UInt32 from = std::min<UInt32>(UInt32((std::uint64_t(a) * w + t / 2) / t), w);
            const UInt32 to = std::min<UInt32>(UInt32((std::uint64_t(a + 1) * w + t / 2) / t), w);
            l.bar.left = SInt16(outer.bar.left + from);
            l.bar.right = SInt16(outer.bar.left + to);
        }
    }
    l.filled = 0;
    l.amount = 0;
    l.total = total;
}

// Answers whether the work may go on: false after a cancel, without an open progress or for an
// amount outside 0 to the total. A level with a total reads events only once the window is shown.
bool update_progress(const char *message, SInt32 amount)
{
    if (g.level < 0)
        return false;
    if (g.level >= kProgressLevels)
        return check_cancel();
    Level &l = g.levels[g.level];
    if (g.cancelled)
        return false;
    if (l.total <= 0)
        return check_cancel(); // no bar: the level only listens for a cancel
    if (amount < 0 || amount > l.total)
        return false;
    if (!g.shown) {
        const Level &outer = g.levels[0];
        // A nested level is judged by the outermost amount last recorded, since its own says
        // nothing about the whole.
        const SInt32 outer_amount = g.level == 0 ? amount : outer.amount;
        const bool long_enough = TickCount() - g.start > kProgressShowTicks;
        // An outer amount of 10 out of 50 counts as 20 percent. Work that is nearly done does not
        // bring the window up.
        const bool far_from_done =
            outer.total > 0 && std::int64_t(outer_amount) * 100 / outer.total <= std::int64_t(kProgressShowLimit);
        if (long_enough && far_from_done)
            show_window();
    }
    if (g.shown) {
        if (!check_cancel())
            return false;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(g.window);
        if (g.level == 0 && message)
            draw_level_message(message);
        draw_bar(g.level, amount);
        SetPort(saved);
    }
    if (g.level == 0 && message)
        g.previous = message;
    // A level begun inside this one takes its slice from this amount.
    l.amount = amount;
    return !g.cancelled;
}

void end_progress()
{
    if (g.level < 0)
        return;
    // An inner level just gives up its number, because begin_progress resets the record on the
    // next use. The outermost one disposes the button, then the window, and clears the state.
    // g.previous is kept for a later progress that begins without a message.
    if (g.level == 0) {
        if (g.shown) {
            UInt32 final_ticks = 0;
            Delay(kEndWaitTicks, &final_ticks);
        }
        if (g.cancel)
            DisposeControl(g.cancel);
        if (g.window)
            DisposeWindow(g.window);
        g.cancel = nullptr;
        g.window = nullptr;
        g.message.clear();
        g.shown = false;
        g.start = 0;
        g.after_message = 0;
        g.cancelled = false;
        for (Level &l : g.levels)
            l = Level{};
    }
    g.level = SInt16(g.level - 1);
}

SInt16 progress_level() { return g.level; }
// Null while the window exists but has not been shown.
WindowPtr progress_window() { return g.shown ? g.window : nullptr; }
bool progress_cancelled() { return g.cancelled; }

Rect progress_bar_rect(SInt16 level)
{
    // Levels that are not open, or too deep to have a record, give an empty rectangle.
    if (level < 0 || level > g.level || level >= kProgressLevels)
        return Rect{0, 0, 0, 0};
    return g.levels[level].bar;
}

SInt16 progress_filled_width(SInt16 level)
{
    if (level < 0 || level > g.level || level >= kProgressLevels)
        return 0;
    return g.levels[level].filled;
}
