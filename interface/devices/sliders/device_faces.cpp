// Slider and knob faces: geometry and drawing.
#include "interface/devices/sliders/device_faces.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/hover.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SInt16 kUnboundText = 34; // of list 1002
constexpr SInt16 kInactiveText = 36;
// Taken off the frame width before scaling.
constexpr SInt16 kCompactNarrowing = 42;

// Lengths are scaled one at a time to whole pixels, so s(5) + s(10) may differ from s(15). Edges
// that must meet should be built from the same pieces.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// Takes its edges in the order of Rect's fields: top, left, bottom, right. The sums arrive as
// 32-bit numbers and go through clamp_coordinate before they are stored in 16 bits.
Rect box(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{clamp_coordinate(top), clamp_coordinate(left), clamp_coordinate(bottom), clamp_coordinate(right)};
}

bool is_knob(SInt16 object) { return object_kind(object) == '@'; }

constexpr SInt16 kSmallestLabelSize = 7;

std::string list_text(SInt16 item)
{
    Str255 text;
    store_string(text, 1002, item);
    // A Str255 holds its length in byte 0 and its characters from byte 1.
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

void centred_text(const std::string &text, const Rect &field, SInt16 baseline)
{
    if (text.empty())
        return;
    const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
    // In a field from 10 to 54, a text 20 wide starts at (10 + 54 - 20) / 2 = 22. The width is
    // measured in the port's current font, which must be set beforehand.
    MoveTo(SInt16((field.left + field.right - width) / 2), baseline);
    DrawText(text.data(), 0, SInt16(text.size()));
}

void text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

SInt16 text_width(const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())); }

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

bool selected(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && (o->selection_state & kSelected);
}

// Under the delete tool's hover highlight (and not selected): the face is shaded light grey.
void shade_if_hovered(SInt16 object, const Rect &face)
{
    const diagram_struct *o = object_record(object);
    if (!o || (o->selection_state & kSelected) || !(o->selection_state & kHoverHighlight))
        return;
    set_fore_colour_index(1);
    FillRect(&face, &kPatLtGray);
}

// Draws the small button with its one-character label, raised or pressed.
void draw_small_button(const Rect &r, const char *label, bool pressed, UInt32 colour)
{
    draw_bevel_rect(current_port(), r, pressed, colour);
    set_fore_colour_index(1);
    // A pressed button's label moves one pixel right and one down, along with the bevel.
    text_at(label, SInt16(r.left + (pressed ? 5 : 4)), SInt16(r.bottom - (pressed ? 3 : 4)));
}

// The small controls a device face shows for its variable.
struct Shown_Buttons {
    // Restore and activate share one rectangle, so shown_buttons sets at most one of them.
    bool go_to = false, info = false, restore = false, activate = false;
};

Shown_Buttons shown_buttons(SInt16 object, Slider_Type r)
{
    Shown_Buttons b;
    const entity_struct *e = device_entity(r);
    if (!e)
        return b;
    b.go_to = !object_is_locked(object);
    // A document of one byte or less counts as empty and gets no info button.
    b.info = e->document && GetHandleSize(e->document) > 1;
    // An undefined variable or a group member can still have the first two buttons, but neither
    // restore nor activate.
    if (!e->defined || object_ref_valid(master(r)))
        return b;
    // A constant can be put back once the user has changed it. A variable that is not constant
    // gets the button that switches the device on or off instead, on a slider but not on a knob.
    if (device_variable_constant(r))
        b.restore = user_changed(r) != 0;
    else
        b.activate = !is_knob(object);
    return b;
}

void draw_buttons(SInt16 object, Slider_Type r)
{
    const Shown_Buttons b = shown_buttons(object, r);
    const UInt32 colour = colour_of(object);
    if (b.go_to)
        draw_goto_button_face(value_box_rect(object), false, colour);
    if (b.info)
        draw_info_button_face(info_button_rect(object), false, colour);
    if (b.restore)
        draw_small_button(restore_button_rect(object), "U", false, colour);
    else if (b.activate)
        draw_small_button(restore_button_rect(object), "~", active(r) != 0, colour);
}

// A range label says no more with the zeros that end its fraction.
std::string trimmed_range_text(std::string text)
{
    // "12.500" becomes "12.5" and "3.000" becomes "3". "100" has no fraction and keeps its zeros,
    // and so does "1.5e10", where the last zero belongs to the exponent.
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

// The "x10" label of values shown scaled by a power of ten, beside the value field; a group member
// shows its share without it.
void draw_exponent_label(SInt16 object, Slider_Type r)
{
    if (display_exponent(r) == 0 || object_ref_valid(master(r)))
        return;
    const Rect v = value_text_rect(object);
    // An exponent of 1 gives plain "x10"; another one is written behind it, so 3 gives "x103".
    std::string label = "x10";
    if (display_exponent(r) != 1)
        label += std::to_string(int(display_exponent(r)));
    // A knob's buttons lie right of its field: its label goes under the field.
    if (object_kind(object) == '@')
        text_at(label, v.left, SInt16(v.bottom + scale_length(10)));
    else
        text_at(label, SInt16(v.right + 3), SInt16(v.bottom - 3));
}
} // namespace

// --- Geometry ---

Rect device_face_rect(SInt16 object, SInt16 width, SInt16 height)
{
    if (!object_exists(object))
        return Rect{0, 0, 0, 0};
    const Point c = model_to_window_point(object_location(object));
    // The halves are taken after scaling, and the extra 1 puts the centre pixel inside. A scaled
    // width of 100 around 200 gives 150 to 251, and the inset of -2 widens that to 148 to 253.
    const SInt32 hw = scale_length(width) / 2, hh = scale_length(height) / 2;
    Rect r = box(c.v - hh, c.h - hw, c.v + hh + 1, c.h + hw + 1);
    InsetRect(&r, -2, -2);
    return r;
}

bool device_is_compact(SInt16 object)
{
    Slider_Type *r = device_record(object);
    // A slider is compact when it shows no range, belongs to no group and lists no links. It then
    // has no range labels beside its track and needs less width.
    return r && show_range(*r) == 0 && !object_ref_valid(master(*r)) && lists_links(*r) == 0;
}

Rect device_frame(SInt16 object)
{
    if (is_knob(object))
        return device_face_rect(object, kKnobFrameWidth, kKnobFrameHeight);
    const SInt16 width = device_is_compact(object) ? SInt16(kSliderFrameWidth - kCompactNarrowing) : kSliderFrameWidth;
    return device_face_rect(object, width, kSliderFrameHeight);
}

Rect track_rect(SInt16 object)
{
    const Rect f = device_frame(object);
    // The track is centred in the frame by its own width, so it stays in the middle when the
    // compact frame is narrower.
    const SInt16 left = SInt16((f.left + f.right - s(108)) / 2);
    return box(f.top + s(11), left, f.top + s(11) + s(4), left + s(108));
}

Rect thumb_rect(SInt16 object)
{
    // A knob answers with its whole dial, so callers such as inval_device_moving_parts can treat
    // both devices alike.
    if (is_knob(object))
        return knob_dial_rect(object);
    const Rect t = track_rect(object);
    Slider_Type *r = device_record(object);
    const SInt16 at = r ? position(*r) : 0;
    // The position is added without scaling, so for a slider it must already be in window pixels
    // from the track's left end. For a knob the same field holds an angle, as draw_knob_dot uses
    // it.
    return box(t.top - s(4), t.left + at, t.bottom + s(4), t.left + at + s(8));
}

Rect value_text_rect(SInt16 object)
{
    const Rect f = device_frame(object);
    FontInfo info{};
    // The height follows the font set in the current port. Call this with the diagram font set, or
    // the field comes out at another height than the one drawn.
    GetFontInfo(&info);
    const SInt16 height = SInt16(info.ascent + info.descent + info.leading + 2);
    if (is_knob(object))
        return box(f.top + s(6), f.left + s(6), f.top + s(6) + height, f.left + s(34));
    const SInt16 mid = SInt16((f.left + f.right) / 2);
    // The right edge is counted from the left one, which keeps the width at exactly s(44) even
    // when halving it loses a pixel.
    return box(f.bottom - s(7) - height, mid - s(44) / 2, f.bottom - s(7), mid - s(44) / 2 + s(44));
}

Rect restore_button_rect(SInt16 object)
{
    const Rect f = device_frame(object);
    // Leaves room on the right for the info button: one gap of s(1), a button of s(15) and the
    // margin of s(6). The info button's right edge then falls at f.right - s(6).
    if (is_knob(object))
        return box(f.top + s(6), f.right - s(6) - 2 * s(15) - s(1), f.top + s(6) + s(15), f.right - s(6) - s(15) - s(1));
    return box(f.bottom - s(21), f.left + s(7), f.bottom - s(21) + s(15), f.left + s(7) + s(15));
}

Rect info_button_rect(SInt16 object)
{
    const Rect b = restore_button_rect(object);
    return box(b.top, b.right + s(1), b.bottom, b.right + s(1) + s(15));
}

Rect value_box_rect(SInt16 object)
{
    // This is the rectangle of the go-to button. On a knob it covers the top left corner of the
    // value field, so the button has to be drawn after the field; on a slider it sits in the
    // frame's bottom right corner.
    if (is_knob(object)) {
        const Rect v = value_text_rect(object);
        return box(v.top, v.left, v.top + s(10), v.left + s(20));
    }
    const Rect f = device_frame(object);
    return box(f.bottom - s(5) - s(10), f.right - s(5) - s(20), f.bottom - s(5), f.right - s(5));
}

Rect knob_dial_rect(SInt16 object)
{
    const Rect f = device_frame(object);
    const SInt16 left = SInt16((f.left + f.right) / 2 - s(14));
    // The dial is a square of s(28), centred across the frame, with s(20) left below it for the
    // lower labels and the name.
    return box(f.bottom - s(20) - s(28), left, f.bottom - s(20), left + s(28));
}

Knob_Labels knob_range_labels(SInt16 object)
{
    Knob_Labels out;
    // Without a record or a valid variable the labels come back as they were constructed.
    Slider_Type *rp = device_record(object);
    if (!rp || !device_variable_valid(*rp))
        return out;
    Slider_Type r = *rp;
    const Rect dial = knob_dial_rect(object);
    const SInt16 centre = SInt16((dial.left + dial.right) / 2);
    std::string low, middle, high;
    round_device_value(r, min_value(r), &low, -1);
    round_device_value(r, (min_value(r) + max_value(r)) / 2, &middle, 0);
    round_device_value(r, max_value(r), &high, 1);
    // The middle label sits between the value field and the buttons at the top right.
    const Shown_Buttons b = shown_buttons(object, r);
    SInt16 half = SInt16(s(33) / 2);
    // With the centre at 100 and the field ending at 90, half drops from 16 to 9 at full scale, so
    // the label keeps to 91 to 109 and clear of the field.
    half = std::min<SInt16>(half, SInt16(centre - value_text_rect(object).right - 1));
    if (b.info || b.restore || b.activate)
        half = std::min<SInt16>(half, SInt16(restore_button_rect(object).left - centre - 1));
    // A label too wide for its room is drawn smaller, down to 7 points, before it is cut short.
    auto place = [&](Knob_Label *label, const std::string &text, SInt16 left, SInt16 right, SInt16 baseline) {
        // Starts again from the normal size, since the label placed before may have been shrunk.
        set_diagram_font();
        label->text = trimmed_range_text(text);
        label->size = current_port()->txSize;
        // Stops as soon as the text fits or the size is 7. The size is kept in the label because
        // draw_knob has to draw with the same one.
        while (text_width(label->text) > right - left && label->size > kSmallestLabelSize)
            TextSize(--label->size);
        // The room can be negative when the field and the buttons leave no space; it is then taken
        // as 0.
        fit_string_to_width(&label->text, std::max<SInt16>(SInt16(right - left), 0));
        FontInfo info{};
        GetFontInfo(&info);
        // Measured after the shrinking and cutting, so the text that is really drawn is the one
        // centred.
        const SInt16 width = text_width(label->text);
        const SInt16 at = SInt16((left + right - width) / 2);
        label->baseline = baseline;
        label->bounds = box(baseline - info.ascent, at, baseline + info.descent, at + width);
        // Gives the port its normal font back for whatever is measured or drawn next.
        set_diagram_font();
    };
    // The lower two share the width under the dial, each on its side of the centre.
    place(&out.low, low, SInt16(dial.left - s(20)), std::min<SInt16>(SInt16(centre - 1), SInt16(dial.left - s(20) + s(33))),
          SInt16(dial.bottom + s(13)));
    // At full scale the dial is 28 wide, so this label runs from dial.right - 11 to dial.right +
    // 22. The low one runs from dial.left - 20 to dial.left + 13, and both get a room of 33. The
    // limits beside the centre keep them apart at other scales.
    place(&out.high, high, std::max<SInt16>(SInt16(centre + 1), SInt16(dial.right + s(22) - s(33))),
          SInt16(dial.right + s(22)), SInt16(dial.bottom + s(13)));
    place(&out.middle, middle, SInt16(centre - half), SInt16(centre + half), SInt16(dial.top - s(11)));
    return out;
}

Point point_on_dial(const Rect &dial, SInt16 angle, SInt16 radius)
{
    const double c_h = (dial.left + dial.right) / 2.0, c_v = (dial.top + dial.bottom) / 2.0;
    // Angle 0 points straight up and grows clockwise. Around a centre of 50, 50 with radius 10,
    // angle 0 gives v 40 and h 50, while angle 90 gives v 50 and h 60. The vertical part is
    // subtracted because v grows downwards.
    const double a = (90.0 - angle) * M_PI / 180.0;
    // Adding 0.5 before cutting off the fraction rounds positive coordinates to the nearest pixel.
    // Point takes v first.
    return Point{SInt16(std::trunc(c_v - radius * std::sin(a) + 0.5)), SInt16(std::trunc(c_h + radius * std::cos(a) + 0.5))};
}

Rect knob_dot_rect(SInt16 object, SInt16 angle)
{
    // The dot's centre moves on a circle of radius s(8), inside the dial's edge at s(14).
    const Point p = point_on_dial(knob_dial_rect(object), angle, s(8));
    return box(p.v - s(3), p.h - s(3), p.v + s(3), p.h + s(3));
}

// --- Texts ---

std::string device_value_text(SInt16 object)
{
    Slider_Type *r = device_record(object);
    if (!r)
        return {};
    // A group member without a valid variable of its own passes this test and still shows a
    // number.
    if (!device_variable_valid(*r) && !object_ref_valid(master(*r)))
        return list_text(kUnboundText);
    if (!active(*r))
        return list_text(kInactiveText);
    std::string text;
    round_device_value(*r, device_value(*r), &text, 0);
    return text;
}

std::string device_value_text_within(SInt16 object, SInt16 width)
{
    std::string text = device_value_text(object);
    Slider_Type *rp = device_record(object);
    if (!rp || text_width(text) <= width)
        return text;
    Slider_Type r = *rp;
    // The texts for an unbound or inactive device have no decimals to drop. They are returned too
    // wide, and the caller cuts them.
    if ((!device_variable_valid(r) && !object_ref_valid(master(r))) || !active(r))
        return text;
    // Rounds to the device's own precision first, then divides by the power of ten, so the
    // shortened number stands for the same value as the full one.
    const double rounded = round_device_value(r, device_value(r), nullptr, 0);
    const double shown = rounded == 0 ? rounded : rounded / std::pow(10.0, display_exponent(r));
    // Starts one decimal below the usual number, which was already too wide: with 3 decimals it
    // tries 2, then 1, then 0. If even the whole number is too wide it is returned as it is, for
    // the caller to cut.
    for (SInt16 d = SInt16(display_decimals(r) - 1); d >= 0 && text_width(text) > width; --d)
        text = format_value_plain(shown, d);
    return text;
}

// --- Drawing ---

void draw_track_and_thumb(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    // The same flag bit also makes draw_slider and draw_knob leave the object undrawn.
    if (!o || (o->flag_word & 0x1000) || is_knob(object))
        return;
    Rect track = track_rect(object);
    set_fore_colour_index(1);
    PaintRect(&track);
    draw_bevel_rect(current_port(), thumb_rect(object), false, colour_of(object));
}

void draw_device_value(SInt16 object)
{
    // A knob has its field drawn whatever value_field_shown says.
    if (!value_field_shown(object) && !is_knob(object))
        return;
    Rect field = value_text_rect(object);
    Rect inner = field;
    // The fill stays one pixel inside, leaving the outline to FrameRect below.
    InsetRect(&inner, 1, 1);
    set_fore_colour_index(0);
    PaintRect(&inner);
    set_fore_colour_index(1);
    FrameRect(&field);
    const SInt16 room = SInt16(field.right - field.left - 2);
    // The formatted value (also as editing shows it again after Return) loses decimals to fit;
    // a text being typed is shown as typed.
    const bool editing = device_value_editing(object);
    std::string text = device_value_text_within(object, room);
    // Compares with the full text, not the shortened one. An edit text equal to the full value is
    // therefore still shown with fewer decimals when it does not fit.
    if (editing && *device_edit_text() != device_value_text(object))
        text = *device_edit_text();
    fit_string_to_width(&text, room);
    centred_text(text, field, SInt16(field.bottom - 3));
    // The insertion point of a field being typed into.
    if (const SInt16 offset = editing ? value_field_caret_offset(*device_edit_field(), text) : SInt16(-1); offset >= 0) {
        const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
        // Repeats the centring of centred_text, so the caret stands between the right letters. A
        // change to one must be made in both.
        const SInt16 h = SInt16((field.left + field.right - width) / 2 + offset);
        MoveTo(h, SInt16(field.top + 2));
        LineTo(h, SInt16(field.bottom - 3));
    }
}

void draw_slider(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    Slider_Type *rp = device_record(object);
    if (!o || !rp || (o->flag_word & 0x1000))
        return;
    // From here on a copy is used, so the pointer from device_record is not needed across the
    // drawing calls.
    Slider_Type r = *rp;
    GrafPtr port = current_port();
    PenState pen;
    GetPenState(&pen);
    const UInt32 colour = colour_of(object);
    const Rect frame = device_frame(object);
    draw_double_bevel_box(port, frame, colour);
    Rect inner = frame;
    InsetRect(&inner, 5, 5);
    // A selected slider is filled with colour 1, which is why its range labels below switch to
    // colour 0.
    if (selected(object)) {
        set_fore_colour_index(1);
        PaintRect(&inner);
    } else {
        Bevel_Colours b{};
        bevel_colours(&b, port, colour);
        set_fore_colour_index(b.pale);
        PaintRect(&inner);
        shade_if_hovered(object, inner);
        set_fore_colour_index(1);
    }
    draw_track_and_thumb(object);
    // Must come before the value field is drawn, since value_text_rect takes its height from this
    // font.
    set_diagram_font();
    // Below this text size the value, labels, buttons and name are all left out; the frame, track
    // and thumb remain.
    if (diagram_text_size() >= 3) {
        if (value_field_shown(object))
            draw_device_value(object);
        if (device_variable_valid(r) && value_field_shown(object) &&
            (show_range(r) || object_ref_valid(master(r)) || lists_links(r))) {
            // A group member shows its share of the group's total.
            std::string low = "0", high = "100%";
            // Both labels of a group member keep the fixed texts, since the track then stands for
            // the whole total and not for the variable's range.
            if (!object_ref_valid(master(r))) {
                round_device_value(r, min_value(r), &low, -1);
                round_device_value(r, max_value(r), &high, 1);
            }
            const Rect t = track_rect(object);
            set_fore_colour_index(selected(object) ? 0 : 1);
            text_at(low, SInt16(t.left - 2 - text_width(low)), SInt16(t.bottom + 4 - 2));
            text_at(high, SInt16(t.right + 2 + 2), SInt16(t.bottom + 4 - 2));
            set_fore_colour_index(1);
            draw_exponent_label(object, r);
        }
        draw_buttons(object, r);
        draw_name_label(object);
    }
    // A group member lies inside its group's frame, which the group dims as a whole.
    if (value_field_shown(object) && !object_ref_valid(master(r)))
        dim_device_rect(frame, object, r);
    SetPenState(&pen);
    set_fore_colour_index(1);
}

void draw_knob_dial(SInt16 object, bool highlight)
{
    GrafPtr port = current_port();
    Rect dial = knob_dial_rect(object);
    // The highlight makes the dial look selected without changing the object's selection, and
    // draw_knob passes false.
    const bool lit = highlight || selected(object);
    if (lit) {
        Rect ring = dial;
        // The ring lies one pixel outside the dial and sets it off from the dark panel of a
        // selected knob.
        InsetRect(&ring, -1, -1);
        set_fore_colour_index(0);
        FrameOval(&ring);
    }
    Bevel_Colours b{};
    bevel_colours(&b, port, colour_of(object));
    set_fore_colour_index(b.light);
    PaintOval(&dial);
    set_fore_colour_index(b.dark);
    FrameOval(&dial);
    set_fore_colour_index(lit ? 0 : 1);
    // At small scales s(2) can be 0, and a pen of size 0 would draw nothing.
    PenSize(s(2) > 0 ? s(2) : 1, s(2) > 0 ? s(2) : 1);
    // The three thick marks stand at the lower left, at the lower right and above the top: both
    // ends of the travel and its middle.
    MoveTo(SInt16(dial.left + 1), SInt16(dial.bottom - 1));
    LineTo(SInt16(dial.left - 2), SInt16(dial.bottom + 2));
    MoveTo(SInt16(dial.right - 2), SInt16(dial.bottom - 2));
    LineTo(SInt16(dial.right + 1), SInt16(dial.bottom + 1));
    const SInt16 mid = SInt16((dial.left + dial.right) / 2);
    MoveTo(mid, SInt16(dial.top - 8));
    LineTo(mid, SInt16(dial.top - 4));
    // The ticks that follow are thin, so the pen must go back to one pixel first.
    PenSize(1, 1);
    const SInt16 radius = SInt16((dial.right - dial.left) / 2);
    for (int i = 1; i <= 9; ++i) {
        // The angles run from -108 for i = 1 through 0 for i = 5 to 108 for i = 9. Steps 0 and 10
        // would fall on -135 and 135, where the thick end marks already stand.
        const SInt16 angle = SInt16(27 * i - 135);
        const Point from = point_on_dial(dial, angle, SInt16(radius + 3));
        const Point to = point_on_dial(dial, angle, SInt16(radius + 6));
        MoveTo(from.h, from.v);
        LineTo(to.h, to.v);
    }
    set_fore_colour_index(1);
}

void draw_knob_dot(SInt16 object)
{
    Slider_Type *r = device_record(object);
    if (!r)
        return;
    // The knob's position is its angle and is used as it is.
    Rect dot = knob_dot_rect(object, position(*r));
    Bevel_Colours b{};
    bevel_colours(&b, current_port(), colour_of(object));
    set_fore_colour_index(b.deep);
    // A filled dot shows an active device, an outlined one an inactive device.
    if (active(*r))
        PaintRect(&dot);
    else
        FrameOval(&dot);
    set_fore_colour_index(1);
}

void draw_knob(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    Slider_Type *rp = device_record(object);
    if (!o || !rp || (o->flag_word & 0x1000))
        return;
    Slider_Type r = *rp;
    GrafPtr port = current_port();
    PenState pen;
    GetPenState(&pen);
    const UInt32 colour = colour_of(object);
    const Rect frame = device_frame(object);
    draw_double_bevel_box(port, frame, colour);
    Rect panel = frame;
    InsetRect(&panel, 5, 5);
    Bevel_Colours b{};
    bevel_colours(&b, port, colour);
    set_fore_colour_index(selected(object) ? 1 : b.pale);
    PaintRect(&panel);
    // Does nothing for a selected knob, so the fill above stays.
    shade_if_hovered(object, panel);
    set_fore_colour_index(1);
    set_diagram_font();
    if (diagram_text_size() > 2) {
        if (device_variable_valid(r)) {
            const Knob_Labels labels = knob_range_labels(object);
            set_fore_colour_index(selected(object) ? 0 : 1);
            for (const Knob_Label *l : {&labels.low, &labels.middle, &labels.high}) {
                // Each label may have been shrunk by a different amount, and its bounds hold for
                // that size alone.
                TextSize(l->size);
                text_at(l->text, l->bounds.left, l->baseline);
            }
            // Without this the value field would be measured and drawn in the size of the last
            // label.
            set_diagram_font();
            set_fore_colour_index(1);
        }
        // The field goes before the buttons because the go-to button lies on top of its corner.
        draw_device_value(object);
        draw_buttons(object, r);
        draw_exponent_label(object, r);
    }
    // Draws over the panel at every text size, with the dot after it so that the dial's fill does
    // not hide the dot.
    draw_knob_dial(object, false);
    draw_knob_dot(object);
    if (diagram_text_size() > 2)
        draw_name_label(object);
    dim_device_rect(frame, object, r);
    SetPenState(&pen);
    set_fore_colour_index(1);
}

// --- Invalidation ---

namespace {
void inval_in(Drawing_Handle drawing, SInt16 object, Rect (*part)(SInt16), SInt16 grow)
{
    WindowPtr window = current_drawing_window();
    // The model is pushed last, after the window is known to show this drawing, so the early
    // return leaves nothing to pop. The push is needed because the rectangle functions work on the
    // current drawing.
    if (!window || drawing_window_model(window) != drawing || !push_drawing_model(drawing))
        return;
    Port_Keeper keep;
    SetPort(reinterpret_cast<GrafPtr>(window));
    // Asked for after SetPort, because value_text_rect reads the font of the current port.
    Rect r = part(object);
    // A negative inset enlarges the rectangle.
    InsetRect(&r, SInt16(-grow), SInt16(-grow));
    inval_window_rect(r);
    pop_drawing_model();
}
} // namespace

void inval_device_moving_parts(Drawing_Handle drawing, SInt16 object)
{
    // For a knob this is the dial, and the 8 pixels take in the marks around it: the ticks reach 6
    // pixels out and the top mark starts 8 above.
    inval_in(drawing, object, thumb_rect, 8);
    inval_in(drawing, object, value_text_rect, 0);
}

void inval_device_restore_button(Drawing_Handle drawing, SInt16 object)
{
    // The activate button shares this rectangle, so this call refreshes it too.
    inval_in(drawing, object, restore_button_rect, 0);
}
