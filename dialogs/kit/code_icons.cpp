// The arrow buttons drawn by code.
#include "dialogs/kit/code_icons.h"

#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"

#include <initializer_list>

namespace {

enum Ink { kBlackInk, kWhiteInk, kGrayInk };

struct Segment {
    Ink ink;
    SInt16 h1, v1, h2, v2; // offsets from (L, T) or, with from_bottom, (L, B)
};

void draw_segments(const Rect &r, bool from_bottom, std::initializer_list<Segment> segments)
{
    static const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kGray{40000, 40000, 40000};
    const SInt16 base = from_bottom ? r.bottom : r.top;
    for (const Segment &s : segments) {
        RGBForeColor(s.ink == kBlackInk ? &kBlack : s.ink == kWhiteInk ? &kWhite : &kGray);
        MoveTo(SInt16(r.left + s.h1), SInt16(base + s.v1));
        LineTo(SInt16(r.left + s.h2), SInt16(base + s.v2));
    }
}

struct Arrow_Looks {
    SInt16 pressed, released;
};

// Adapts draw_icon_by_code to the Press_Look signature; data must point to an Arrow_Looks. State 1
// is passed throughout, so a tracked button comes up in its live look, not the dimmed one.
void arrow_look(const Rect &r, bool pressed, const void *data)
{
    const auto *looks = static_cast<const Arrow_Looks *>(data);
    draw_icon_by_code(r, pressed ? looks->pressed : looks->released, 1);
}

bool track(DialogPtr dialog, const Rect &r, SInt16 pressed, SInt16 released)
{
    // May live on the stack, since track_press makes all its calls to arrow_look before it
    // returns.
    const Arrow_Looks looks{pressed, released};
    return track_press(dialog, r, arrow_look, &looks);
}

} // namespace

void draw_icon_by_code(const Rect &r, SInt16 code, SInt16 state)
{
    PenState pen;
    GetPenState(&pen);
    RGBColor fore;
    GetForeColor(&fore);
    // The segments need a pen one pixel wide in copy mode; the caller's pen may be anything, hence
    // the saving above and the restoring at the end.
    PenNormal();
    const bool live = state == 1;
    // The edge that is white in a released look is black in the pressed one, which makes the
    // button seem to sink. Only lines are drawn: the background shows through, and clearing it is
    // the caller's business.
    switch (code) {
    case kDownRowPressed:
        draw_segments(r, true, {{kBlackInk, 0, -2, 7, -9}, {kBlackInk, 0, -3, 7, -10}, {kBlackInk, 8, -9, 15, -2},
                                {kBlackInk, 8, -10, 15, -3}, {kWhiteInk, 15, -1, 0, -1}});
        break;
    case kUpRowPressed:
        draw_segments(r, false, {{kBlackInk, 0, 1, 15, 1}, {kWhiteInk, 15, 2, 8, 9}, {kWhiteInk, 15, 3, 8, 10},
                                 {kBlackInk, 7, 9, 0, 2}, {kBlackInk, 7, 10, 0, 3}});
        break;
    case kRightColumnPressed:
        draw_segments(r, false, {{kBlackInk, 1, 15, 1, 0}, {kBlackInk, 2, 0, 9, 7}, {kBlackInk, 3, 0, 10, 7},
                                 {kWhiteInk, 9, 8, 2, 15}, {kWhiteInk, 10, 8, 3, 15}});
        break;
    case kLeftColumnPressed:
        draw_segments(r, false, {{kBlackInk, 5, 7, 12, 0}, {kBlackInk, 6, 7, 13, 0}, {kWhiteInk, 14, 0, 14, 15},
                                 {kBlackInk, 13, 15, 6, 8}, {kBlackInk, 12, 15, 5, 8}});
        break;
    case kDownRowReleased:
        draw_segments(r, true, {{kWhiteInk, 0, -2, 7, -9}});
        // The dimmed look keeps the first white edge, leaves out the second one and draws the
        // remaining edges in gray.
        if (live)
            draw_segments(r, true, {{kWhiteInk, 0, -3, 7, -10}, {kBlackInk, 8, -9, 15, -2},
                                    {kBlackInk, 8, -10, 15, -3}, {kBlackInk, 15, -1, 0, -1}});
        else
            draw_segments(r, true, {{kGrayInk, 8, -9, 15, -2}, {kGrayInk, 8, -10, 15, -3}, {kGrayInk, 15, -1, 0, -1}});
        break;
    case kUpRowReleased:
        draw_segments(r, false, {{kWhiteInk, 0, 1, 15, 1}});
        if (live)
            draw_segments(r, false, {{kBlackInk, 15, 2, 8, 9}, {kBlackInk, 15, 3, 8, 10}, {kBlackInk, 7, 9, 0, 2}});
        else
            draw_segments(r, false, {{kGrayInk, 15, 3, 8, 10}, {kGrayInk, 7, 9, 0, 2}});
        break;
    case kRightColumnReleased: {
        draw_segments(r, false, {{kWhiteInk, 1, 15, 1, 0}});
        const Ink ink = live ? kBlackInk : kGrayInk;
        draw_segments(r, false, {{ink, 2, 0, 9, 7}, {ink, 3, 0, 10, 7}, {ink, 9, 8, 2, 15}, {ink, 10, 8, 3, 15}});
        break;
    }
    case kLeftColumnReleased:
        draw_segments(r, false, {{kWhiteInk, 5, 7, 12, 0}});
        if (live)
            draw_segments(r, false, {{kWhiteInk, 6, 7, 13, 0}, {kBlackInk, 14, 0, 14, 15}, {kBlackInk, 13, 15, 6, 8}});
        else
            draw_segments(r, false, {{kGrayInk, 14, 0, 14, 15}, {kGrayInk, 13, 15, 6, 8}});
        break;
    default:
        break;
    }
    // Also reached for an unknown code, so the port comes back as it was on every path.
    RGBForeColor(&fore);
    SetPenState(&pen);
}

// Works in the dialog's port, because GetMouse gives the point in the current port's coordinates
// and r is in the dialog's. The caller's port is put back on both ways out.
bool track_press(DialogPtr dialog, const Rect &r, Press_Look look, const void *data)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    if (!StillDown()) {
        // The button was already up: a key standing for the arrow (or a click already released)
        // presses it once, wherever the mouse is.
        look(r, true, data);
        look(r, false, data);
        SetPort(saved);
        return true;
    }
    look(r, true, data);
    // The press is taken to have begun inside; the start point is not tested here, so a caller
    // such as track_page_icon tests it first.
    bool inside = true;
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &r);
        // Redraws only when the mouse crosses the edge, so the button does not flicker while it is
        // held still.
        if (now != inside)
            look(r, now, data);
        inside = now;
    }
    Point p;
    GetMouse(&p);
    // The mouse is read once more because it can move between the last poll and the release. If it
    // leaves in that gap, inside is still true, so the released look is drawn, yet the answer is
    // false.
    const bool up_inside = PtInRect(p, &r);
    if (inside)
        look(r, false, data);
    SetPort(saved);
    return up_inside;
}

bool track_icon_button_a(DialogPtr dialog, const Rect &r) { return track(dialog, r, kUpRowPressed, kUpRowReleased); }
bool track_icon_button_b(DialogPtr dialog, const Rect &r) { return track(dialog, r, kDownRowPressed, kDownRowReleased); }
bool track_icon_button_c(DialogPtr dialog, const Rect &r)
{
    return track(dialog, r, kRightColumnPressed, kRightColumnReleased);
}
bool track_icon_button_d(DialogPtr dialog, const Rect &r)
{
    return track(dialog, r, kLeftColumnPressed, kLeftColumnReleased);
}
