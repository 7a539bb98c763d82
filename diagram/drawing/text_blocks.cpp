// Text block margins, layout, borders and text.
#include "diagram/drawing/text_blocks.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/text_block_editing.h"
#include "shell/windows/drawing_window.h"
#include "shell/palettes/colour.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

SInt32 s(SInt32 n) { return scale_length(n); }
// The slack is stored in an unsigned byte but read as signed, so a stored 252 means -4.
// relayout_tblock writes it the same way.
SInt8 slack_of(const diagram_struct *o) { return static_cast<SInt8>(o->inner_frame); }

// In options 3 and 4 this is where the innermost border line begins: 3 + 2 and 1 + 1. The single
// thin line of option 1 adds nothing.
SInt16 border_extra(const diagram_struct *o)
{
    switch (o->text_option) {
    case 2:
    case 3: return SInt16(s(5));
    case 4: return SInt16(s(2));
    default: return 0;
    }
}

// May come out as 0 when zoomed far out; callers test for that and treat the text as too small to
// lay out.
SInt16 scaled_size(const diagram_struct *o) { return SInt16(std::min<SInt32>(s(o->size), 127)); }

} // namespace

// --- Margins ---

SInt16 tblock_margin_base(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return 5;
    // The wide layout is tested first and wins over the label look, which narrows the margin only
    // when there is no border.
    if (o->spare_text_word == kWideMarginLayout)
        return 15;
    if (o->text_option == 0 && (o->flag_word & kLabelLookBit))
        return 1;
    return 5;
}

SInt16 tblock_text_margin(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return 0;
    // The slack is split between top and bottom, so half of it goes into the margin, rounded
    // toward zero: slack 7 with a border extra of 5 gives 8.5, kept as 8. Negative slack narrows
    // the margin, and the lower limit stops it at 2 less the base.
    const SInt16 m = SInt16(std::trunc(slack_of(o) * 0.5 + border_extra(o)));
    return std::max<SInt16>(m, SInt16(2 - tblock_margin_base(index)));
}

SInt16 tblock_inset(SInt16 index)
{
    // relayout_tblock computes the same sum for itself; the two must stay alike, or the slack it
    // stores will not fit the rectangle tblock_rects lays out.
    return std::max<SInt16>(SInt16(s(tblock_margin_base(index)) + tblock_text_margin(index)), 1);
}

SInt16 line_fit_remainder(SInt16 inner_height, SInt16 line_height)
{
    if (line_height <= 0)
        return 0;
    return inner_height >= line_height ? SInt16(inner_height % line_height) : SInt16(inner_height - line_height);
}

// --- The text ---

std::string tblock_text(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !o->text || !*o->text || o->text_length <= 0)
        return {};
    const Size held = GetHandleSize(o->text);
    // The stored length counts the ending zero byte, so strnlen finds the real end, and the
    // handle's size limits the read if the length is larger.
    const Size wanted = std::min<Size>(held, o->text_length);
    const char *bytes = *o->text;
    const size_t n = strnlen(bytes, size_t(wanted));
    // The editor and the layout see each held CR LF as the one CR that was typed.
    std::string text;
    text.reserve(n);
    // Only a LF directly after a CR is dropped; a LF on its own stays. The held bytes "a CR LF b"
    // come back as "a CR b".
    for (size_t i = 0; i < n; ++i)
        if (!(bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r'))
            text += bytes[i];
    return text;
}

std::string text_with_held_line_ends(const std::string &text)
{
    std::string held;
    for (size_t i = 0; i < text.size(); ++i) {
        held += text[i];
        // A CR already followed by LF is left alone, so running held text through again changes
        // nothing.
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            held += '\n';
    }
    return held;
}

void set_tblock_text(SInt16 index, const std::string &text)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    if (text.empty()) {
        if (o->text)
            DisposeHandle(o->text);
        o->text = nullptr;
        o->text_length = 0;
        return;
    }
    const std::string held = text_with_held_line_ends(text);
    // The new handle is made before the old one is released, so a failed allocation leaves the
    // object's old text in place.
    Handle h = NewHandle(Size(held.size() + 1));
    if (!h)
        return;
    std::memcpy(*h, held.c_str(), held.size() + 1);
    o = object_record(index);
    if (o->text)
        DisposeHandle(o->text);
    o->text = h;
    // The count includes the ending zero byte and is capped to fit 16 bits. "ab" with a final CR
    // is held as 4 bytes and stored as length 5.
    o->text_length = SInt16(std::min<size_t>(held.size() + 1, 32767));
}

// --- Style and layout ---

SInt16 set_object_font(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return 0;
    Measuring_Port measuring;
    TextFont(o->font);
    TextFace(Style(o->face));
    const SInt16 size = scaled_size(o);
    TextSize(std::max<SInt16>(size, 1));
    // Fonts cannot be set below size 1, so the size is raised for the port, but 0 is still
    // returned to tell callers there is no usable line height.
    if (size <= 0)
        return 0;
    FontInfo info{};
    GetFontInfo(&info);
    // draw_fitted_text uses the same sum for its line height, so measured and drawn lines agree.
    // Ascent 9, descent 2 and leading 1 give 13. The callers here put the diagram's font back
    // afterwards.
    return SInt16(info.ascent + info.descent + info.leading + 1);
}

Rect tblock_frame_window_rect(SInt16 index)
{
    // An unset rectangle is returned unconverted, so callers can still recognise it.
    Rect r = object_frame_rect(index);
    if (rect_is_set(r))
        model_to_window_rect(&r);
    return r;
}

Rect tblock_rects(SInt16 index, SInt16 *line_height, SInt16 *line_count)
{
    Rect inset = tblock_frame_window_rect(index);
    const SInt16 i = tblock_inset(index);
    InsetRect(&inset, i, i);
    const diagram_struct *o = object_record(index);
    *line_height = set_object_font(index);
    *line_count = 1;
    const std::string text = tblock_text(index);
    Rect r = inset;
    // The scroll bar's strip is taken off before measuring, because the narrower width changes
    // where lines break.
    if (o && o->has_scroll_bar && !text.empty() && *line_height > 0)
        r.right = SInt16(r.right - s(16));
    // A throwaway edit record counts the wrapped lines. When it cannot be made, or there is
    // nothing to measure, the count stays 1.
    if (!text.empty() && *line_height > 0 && !EmptyRect(&r)) {
        Measuring_Port measuring;
        if (TEHandle te = TENew(&r, &r)) {
            (*te)->lineHeight = *line_height;
            TESetText(text.data(), long(text.size()), te);
            TECalText(te);
            *line_count = std::max<SInt16>((*te)->nLines, 1);
            TEDispose(te);
        }
    }
    // The rectangle ends after its last line but never below the inset frame: from top 10, three
    // lines of 13 reach 49, cut to 40 if the frame ends there. The product is formed in 32 bits
    // because long text can exceed 16.
    r.bottom = SInt16(std::min<SInt32>(r.top + SInt32(*line_count) * std::max<SInt16>(*line_height, 1), inset.bottom));
    set_diagram_font();
    return r;
}

void relayout_tblock(SInt16 index, bool grow)
{
    diagram_struct *o = object_record(index);
    if (!o || o->kind != 't')
        return;
    // Old slack is part of the text margin, so it is cleared before measuring.
    // relayout_all_tblocks does the same before its calls with grow false.
    if (grow)
        o->inner_frame = 0;
    const SInt16 line = set_object_font(index);
    set_diagram_font();
    if (line <= 0)
        return;
    Rect r = tblock_frame_window_rect(index);
    if (!rect_is_set(object_frame_rect(index)))
        return;
    const SInt16 in = std::max<SInt16>(SInt16(tblock_text_margin(index) + s(tblock_margin_base(index))), 1);
    const SInt16 inner = SInt16((r.bottom - in) - (r.top + in));
    const SInt16 rest = line_fit_remainder(inner, line);
    o = object_record(index);
    if (rest == 0)
        return;
    if (rest > 0 || !grow) {
        o->inner_frame = UInt8(static_cast<SInt8>(std::clamp<SInt16>(rest, -128, 127)));
        return;
    }
    const SInt16 more = SInt16(-rest);
    // The missing height is shared between the two edges, the odd pixel going to the top: 5
    // missing moves the top up 3 and the bottom down 2.
    r.top = SInt16(r.top - (more + 1) / 2);
    r.bottom = SInt16(r.bottom + more / 2);
    if (o->has_scroll_bar)
        while (r.bottom - r.top < 48)
            r.bottom = SInt16(r.bottom + line);
    window_to_model_rect(&r);
    set_object_frame_rect(index, r);
}

void relayout_all_tblocks()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        diagram_struct *o = object_record(i);
        if (!o || o->kind != 't')
            continue;
        // Clearing the slack makes the result depend on the frame and font alone, not on the
        // previous layout.
        o->inner_frame = 0;
        relayout_tblock(i, false);
    }
    set_diagram_font();
}

// --- Drawing ---

void frame_rect_scaled(const Rect &r, SInt16 width)
{
    // The pen never gets thinner than one pixel, so a border stays visible at small zooms.
    // Afterwards the size is set to 1, not to what it was before.
    const SInt16 pen = SInt16(std::clamp<SInt32>(s(width), 1, 32767));
    PenSize(pen, pen);
    FrameRect(&r);
    PenSize(1, 1);
}

void draw_fitted_text(const char *text, SInt32 length, Rect r, SInt16 justification, SInt16 font, Style face,
                      SInt16 size, SInt16 widen_limit, SInt16 mode)
{
    if (length < 1 || !text)
        return;
    GrafPtr port = current_port();
    if (!port)
        return;
    TEHandle te = TENew(&r, &r);
    if (!te)
        return;
    TESetText(text, length, te);
    // Modes 0 and 3 are treated as 2, which accepts the text at its given size even when it
    // overflows. Only other modes, such as 1, go through the fitting rounds.
    const SInt16 fit_mode = (mode == 0 || mode == 3) ? SInt16(2) : mode;
    int round = 0;
    // Each pass lays the text out and stops once it fits. Otherwise round 1 lowers the ascent by
    // one, then grows the box a pixel on each side while widen_limit is at least 3, round 2 takes
    // one off the size, and round 3 gives up. A limit of 5 allows three widenings, a limit of 1
    // none.
    for (int guard = 0; guard < 64; ++guard) {
        TextFont(font);
        TextFace(face);
        TextSize(std::max<SInt16>(size, 1));
        FontInfo info{};
        GetFontInfo(&info);
        (*te)->txFont = font;
        (*te)->txFace = face;
        (*te)->txSize = std::max<SInt16>(size, 1);
        (*te)->lineHeight = SInt16(info.ascent + info.descent + info.leading + 1);
        (*te)->fontAscent = SInt16(round > 0 ? info.ascent - 1 : info.ascent);
        (*te)->destRect = (*te)->viewRect = r;
        TECalText(te);
        SInt16 lines = (*te)->nLines;
        // Text in mode 1 is meant for one line, so wrapping must not count against the height.
        if (mode == 1)
            lines = 1;
        if (r.bottom - r.top >= SInt32(lines) * (*te)->lineHeight)
            break;
        if (round == 0) {
            if (fit_mode == 2)
                break;
            round = 1;
        } else if (round == 1) {
            if (widen_limit >= 3) {
                InsetRect(&r, -1, -1);
                --widen_limit;
            } else {
                round = 2;
            }
        } else if (round == 2) {
            --size;
            round = 3;
        } else {
            break;
        }
    }
    TESetJust(justification, te);
    if (mode == 1 || mode == 3) { // labels and button titles: lines break between words only
        (*te)->wholeWords = true;
        // The line breaks were computed under the old setting, so they have to be computed again.
        TECalText(te);
    }
    (*te)->autoView = false;
    // An empty selection keeps highlighting out of the drawn text, and srcOr leaves the background
    // between the letters untouched.
    TESetSelect(0, 0, te);
    TextMode(srcOr);
    TEUpdate(&r, te);
    TEDispose(te);
}

void draw_tblock_text(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    const std::string text = tblock_text(index);
    // Text scaled to nothing is skipped on screen, but printing goes on and draws it at size 1.
    if (text.empty() || (scaled_size(o) <= 0 && !diagram_draw_state().printing))
        return;
    SInt16 line = 0, lines = 0;
    Rect r = tblock_rects(index, &line, &lines);
    o = object_record(index);
    RgnHandle clip = NewRgn(), area = NewRgn();
    if (clip && area) {
        GetClip(clip);
        RectRgn(area, &r);
        // Intersecting with the current clip keeps the text inside both its own rectangle and the
        // area being updated. The old clip is put back below.
        SectRgn(area, clip, area);
        SetClip(area);
    }
    set_fore_colour_index(UInt32(object_pen_colour(index)));
    const SInt16 base = tblock_margin_base(index);
    const SInt16 size = scaled_size(o), font = o->font, just = o->justification;
    const Style face = Style(o->face);
    if (o->flag_word & kLabelLookBit) {
        set_object_font(index);
        const SInt16 n = SInt16(std::min<size_t>(text.size(), 255));
        const SInt16 width = TextWidth(text.data(), 0, n);
        Rect one = r;
        // The box itself is placed according to the justification, and the text is then drawn
        // left-justified in it. For r from 10 to 110 and width 40, the left edge is 11 for left,
        // 69 for right and 40 for centred.
        if (just == 0)
            one.left = SInt16(r.left + 1);
        else if (just == -1)
            one.left = SInt16(r.right - width - 1);
        else
            one.left = SInt16((r.left + r.right - width) / 2);
        // Two pixels beyond the measured width keep the line from wrapping, even where the box
        // then passes r's right edge.
        one.right = SInt16(std::max<SInt32>(one.left + width + 2, r.right));
        draw_fitted_text(text.data(), n, one, 0, font, face, size, base, 1);
    } else {
        if (o->has_scroll_bar && o->reference_count > 0) {
            // reference_count serves here as the number of lines scrolled off: 3 lines of 13 move
            // the top up 39 pixels, and the clip set earlier hides what lies above the block.
            const SInt16 up = SInt16(o->reference_count * line);
            r.top = SInt16(r.top - up);
        }
        draw_fitted_text(text.data(), SInt32(text.size()), r, just, font, face, size, base, o->has_scroll_bar ? 2 : 0);
    }
    if (clip && area)
        SetClip(clip);
    if (clip)
        DisposeRgn(clip);
    if (area)
        DisposeRgn(area);
    set_fore_colour_index(1);
    set_diagram_font();
}

void draw_tblock(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 't' || !rect_is_set(object_frame_rect(index)))
        return;
    PenState pen;
    GetPenState(&pen);
    // A selected block shows the handles its corners are dragged by.
    if ((o->selection_state & kSelected) && !diagram_draw_state().printing && !diagram_draw_state().recording) {
        erase_object_nubs(index);
        draw_object_nubs(index);
    }
    TEHandle te = shared_text_edit();
    if (tblock_editing(index) && te && !diagram_draw_state().printing && !diagram_draw_state().recording) {
        // The open editor shows the text as it is typed.
        set_fore_colour_index(UInt32(object_pen_colour(index)));
        // While the block is being edited, the shared editor's text is drawn in place of the
        // stored one, which may be behind.
        Rect view = (*te)->viewRect;
        TEUpdate(&view, te);
        set_fore_colour_index(1);
    } else {
        draw_tblock_text(index);
    }
    o = object_record(index);
    // The border follows the text and uses the full frame, not the inset rectangle.
    Rect r = tblock_frame_window_rect(index);
    set_fore_colour_index(UInt32(object_pen_colour(index)));
    switch (o->text_option) {
    case 1: frame_rect_scaled(r, 1); break;
    case 2: frame_rect_scaled(r, 5); break;
    case 3:
        frame_rect_scaled(r, 3);
        InsetRect(&r, SInt16(s(3)), SInt16(s(3)));
        // The middle ring is painted in colour 0 between the two lines; in print it is simply left
        // bare.
        if (!diagram_draw_state().printing) {
            set_fore_colour_index(0);
            frame_rect_scaled(r, 2);
            set_fore_colour_index(UInt32(object_pen_colour(index)));
        }
        InsetRect(&r, SInt16(s(2)), SInt16(s(2)));
        frame_rect_scaled(r, 1);
        break;
    case 4:
        frame_rect_scaled(r, 1);
        InsetRect(&r, SInt16(s(1)), SInt16(s(1)));
        set_fore_colour_index(0);
        frame_rect_scaled(r, 1);
        set_fore_colour_index(UInt32(object_pen_colour(index)));
        InsetRect(&r, SInt16(s(1)), SInt16(s(1)));
        frame_rect_scaled(r, 1);
        break;
    default: break;
    }
    if (o->has_scroll_bar && !diagram_draw_state().recording) {
        // The bar is brought up to date before its rectangle, maximum and thumb position are read.
        sync_tblock_scroll_bar(index, false);
        const Rect bar = tblock_scroll_bar_rect(index);
        if (diagram_draw_state().printing) {
            FrameRect(&bar);
        } else {
            // With nothing to scroll the bar is drawn as an empty strip, without arrows or thumb.
            const bool live = tblock_controls_live() && tblock_scroll_maximum(index) > 0;
            draw_object_scroll_bar(bar, live, tblock_thumb_top(index));
        }
    }
    set_fore_colour_index(1);
    SetPenState(&pen);
}
