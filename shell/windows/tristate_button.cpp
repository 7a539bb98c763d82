// The three-state button's drawing, hit test and regions.
#include "shell/windows/tristate_button.h"

#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"

#include <climits>

namespace {

// A contrlHilite of 255 marks the control inactive; both the drawing and the hit test look for it.
constexpr SInt16 kInactive = 255;
constexpr SInt16 kBoxPart = inCheckBox; // 11: the box, pressed or hit
constexpr long kBoxOnly = 129;          // draw the box without the title
constexpr SInt16 kRegionWhole = 10;     // set the given region to the control's rectangle
constexpr SInt16 kRegionBox = 11;       // and to the box

void draw_box(const ControlRecord &c, SInt16 variant, bool whole)
{
    const Rect box = tristate_box(c.contrlRect);
    const bool round = variant == kTristateRound;
    const bool inactive = c.contrlHilite == kInactive;
    // An inactive control is drawn as if its value were 0, so neither mark appears; contrlValue
    // itself stays as it was.
    const SInt16 value = inactive ? 0 : c.contrlValue;
    PenNormal();
    if (round) {
        EraseOval(&box);
        FrameOval(&box);
    } else {
        EraseRect(&box);
        FrameRect(&box);
    }
    // The pressed frame belongs to the box-only redraw. A whole draw leaves it out even while
    // contrlHilite is 11.
    if (!whole && c.contrlHilite == kBoxPart) {
        // Pressed: a frame just inside the box.
        Rect inner = box;
        InsetRect(&inner, 1, 1);
        if (round)
            FrameOval(&inner);
        else
            FrameRect(&inner);
    }
    if (value == 1) {
        if (round) {
            Rect dot = box;
            InsetRect(&dot, 2, 2);
            PaintOval(&dot);
        } else {
            // The pen hangs below and to the right of its position, so the strokes end at right -
            // 1 and bottom - 1 to stay within the box.
            MoveTo(box.left, box.top);
            LineTo(SInt16(box.right - 1), SInt16(box.bottom - 1));
            MoveTo(SInt16(box.right - 1), box.top);
            LineTo(box.left, SInt16(box.bottom - 1));
        }
    } else if (value == 2) {
        Rect fill = box;
        if (round) {
            InsetRect(&fill, 2, 2);
            FillOval(&fill, &kPatGray);
        } else {
            InsetRect(&fill, 1, 1);
            FillRect(&fill, &kPatGray);
        }
    }
    if (inactive) {
        // Clearing bits through the gray pattern thins the frame already drawn, so this has to
        // come last.
        PenPat(&kPatGray);
        PenMode(patBic);
        PaintRect(&box);
        PenNormal();
    }
}

void draw(ControlHandle control, SInt16 variant, long parameter)
{
    const ControlRecord &c = **control;
    if (!c.contrlVis)
        return;
    if (parameter == kBoxPart) {
        draw_box(c, variant, false);
        return;
    }
    draw_box(**control, variant, true);
    if (parameter == kBoxOnly)
        return;
    // The record is reached through the handle again, because the block may have moved while the
    // box was drawn. The title is then copied, length byte included, so that DrawString reads from
    // the stack.
    const ControlRecord &now = **control;
    const Rect box = tristate_box(now.contrlRect);
    Str255 title;
    for (int i = 0; i <= now.contrlTitle[0]; ++i)
        title[i] = now.contrlTitle[i];
    MoveTo(SInt16(box.left + 17), SInt16(now.contrlRect.bottom - 5));
    DrawString(title);
}

} // namespace

Rect tristate_box(const Rect &r)
{
    // The order is top, left, bottom, right: a control at top 10, left 20 has the box 13, 22, 27,
    // 36.
    return Rect{SInt16(r.top + 3), SInt16(r.left + 2), SInt16(r.top + 17), SInt16(r.left + 16)};
}

long tristate_button(SInt16 variant, ControlHandle control, SInt16 message, long parameter)
{
    if (!control || !*control)
        return 0;
    switch (message) {
    case drawCntl:
        draw(control, variant, parameter);
        return 0;
    case testCntl: {
        if ((*control)->contrlHilite == kInactive)
            return 0;
        // The point is packed with v in the high word and h in the low: 0x00140030 is v 20, h 48.
        const Point p{SInt16(parameter >> 16), SInt16(parameter & 0xFFFF)};
        // A hit anywhere in the control, title included, counts as a hit on the box.
        return PtInRect(p, &(*control)->contrlRect) ? kBoxPart : 0;
    }
    case calcCRgns: {
        // With the high bit set the region is the box, else the whole control.
        const bool box_only = parameter < 0;
        // The mask takes the flag bit off again, leaving the region handle that shared the long
        // with it.
        auto rgn = reinterpret_cast<RgnHandle>(parameter & LONG_MAX);
        const Rect r = box_only ? tristate_box((*control)->contrlRect) : (*control)->contrlRect;
        if (rgn)
            RectRgn(rgn, &r);
        return 0;
    }
    case kRegionWhole:
    case kRegionBox: {
        auto rgn = reinterpret_cast<RgnHandle>(parameter);
        const Rect r = message == kRegionBox ? tristate_box((*control)->contrlRect) : (*control)->contrlRect;
        if (rgn)
            RectRgn(rgn, &r);
        // These two messages answer 1, unlike calcCRgns, which answers 0 for the same work.
        return 1;
    }
    default:
        return 0;
    }
}
