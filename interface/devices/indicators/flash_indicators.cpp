// Flash indicators: record, zones, geometry, drawing, the run-time refresh with its blink and alarm
// sound, Restore, unbinding and the tool.
#include "interface/devices/indicators/flash_indicators.h"

#include "diagram/drawing/animation.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/hover.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "interface/buttons/interface_support.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/switches/switches.h"
#include "interface/posters/poster_media.h"
#include "shell/palettes/colour.h"
#include "store/interface/media_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Draws flash indicators as a lamp, a meter or a digital strip, and keeps them current during a
// run. A value is sorted into zone 2, 3 or 4, the record gives that zone a code, and the code
// picks the colour; code 3 also blinks and plays the sound. Full drawing paints everything, while
// the run-time update repaints just what changed, relying on the last code, blink phase and needle
// end stored in the record and the object. Most functions work on the current drawing, so code
// that walks another layer must push that drawing first and pop it afterwards.
constexpr SInt16 kUnboundLabel = 29; // of list 1002
constexpr SInt16 kLabelHeight = 16;
constexpr UInt32 kPlaceWaitTicks = 10;

SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

bool run_stopped() { return run_state().state == kRunStopped; }
bool run_paused() { return run_state().state == kRunPaused; }

bool at_start_time()
{
    const Run_Specs *specs = current_run_specs();
    // The comparison is exact, so the start state ends with the first step that moves the clock.
    // Until then the update redraws the whole indicator.
    return specs && g_run_clock.sim_time == specs->start_time;
}

// The Restore mark: set by the flash-indicator Restore, cleared when a run starts.
bool restored_mark()
{
    const Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunFlag1);
}

SInt16 flags_of(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    // An object without a flash record reads as having no flags, so the flag tests below answer
    // false for it instead of dereferencing null.
    return r ? flash_flags(*r) : 0;
}

bool is_lamp(SInt16 object) { return (flags_of(object) & kFlashLamp) != 0; }
bool has_label(SInt16 object) { return (flags_of(object) & kFlashLabel) != 0; }

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

// The pen colour: the object's colour kept off the drawing's background.
UInt32 pen_of(SInt16 object) { return UInt32(object_pen_colour(object)); }

bool selected(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && (o->selection_state & kSelected);
}

// A rectangle of model units about the object's location, in window pixels.
Rect model_box(SInt16 object, SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    const Point c = object_location(object);
    // The sums are made in int and pass through clamp_coordinate before they are stored in the
    // 16-bit fields of the rectangle.
    Rect r{clamp_coordinate(c.v + top), clamp_coordinate(c.h + left), clamp_coordinate(c.v + bottom),
           clamp_coordinate(c.h + right)};
    model_to_window_rect(&r);
    return r;
}

// The body in model units: the meter's square, or the digital strip.
Rect body_model_rect(SInt16 object)
{
    const Point c = object_location(object);
    if (flags_of(object) & kFlashMeter)
        return Rect{SInt16(c.v - 38), SInt16(c.h - 38), SInt16(c.v + 38), SInt16(c.h + 38)};
    // The strip lies 20 to 33 units below the location, inside the lower part of the meter's
    // square, which reaches 38. An indicator with both therefore keeps one location and one width.
    return Rect{SInt16(c.v + 20), SInt16(c.h - 38), SInt16(c.v + 33), SInt16(c.h + 38)};
}

// The name label in model units.
Rect label_model_rect(SInt16 object)
{
    const Rect body = body_model_rect(object);
    // The gaps match flash_bounds. For a meter at v = 0 the label runs from -58 to -42, and for a
    // strip alone from -1 to 15; both tops equal the top that flash_bounds computes before it
    // converts to window pixels.
    const SInt16 gap = (flags_of(object) & kFlashMeter) ? 4 : 5;
    const SInt16 bottom = SInt16(body.top - gap);
    return Rect{SInt16(bottom - kLabelHeight), SInt16(body.left - 7), bottom, SInt16(body.right + 7)};
}

struct Shown {
    double value, previous;
};

// The values the indicator compares: the previous value while stopped, else the current one.
Shown shown_values(const entity_struct &e)
{
    // While stopped both fields hold the previous value, so comparing them shows no change. During
    // a run or a pause they can differ, and update_flash_indicator uses the pair to decide whether
    // the digital text needs redrawing.
    return Shown{run_stopped() ? e.previous_value : e.value, e.previous_value};
}

// The value a stopped indicator paints: the restore value once Restore ran.
double stopped_value(const entity_struct &e)
{
    // The mark belongs to the run specs, not to one indicator, so after a Restore each stopped
    // indicator painted through here reads its variable's restore slot.
    return restored_mark() ? e.value_slots[kSlotCurrent] : shown_values(e).value;
}

// Paints the rectangle (an oval for a lamp) with the colour of the value's zone.
void paint_flash_colour(SInt16 object, const Rect &r, double value, bool oval)
{
    Slider_Type *rec = flash_info(object);
    if (!rec)
        return;
    // Switched off wins over the zone: the code becomes 0 and the colour index 8, whatever the
    // value is.
    const bool off = flash_switched_off(current_drawing_model(), object);
    const SInt16 code = off ? 0 : flash_zone_code(value, *rec);
    const SInt16 index = flash_code_colour(code, off);
    // A negative index means that the code has no colour. The area then keeps what was painted
    // there before.
    if (index < 0)
        return;
    // With two colours the zones can't be told apart by hue, so they become grey patterns: light
    // for code 1 or switched off, middle for code 2 and dark for the rest.
    if (colour_count() == 2) {
        const Pattern &pattern = (off || code == 1) ? qd.ltGray : code == 2 ? qd.gray : qd.dkGray;
        FillRect(&r, &pattern);
        return;
    }
    set_fore_colour_index(UInt32(index));
    if (oval)
        PaintOval(&r);
    else
        PaintRect(&r);
}

// The small buttons a face carries: the go-to triangle on an unlocked indicator with a variable,
// the '?' button when the variable has attached text. A lamp has neither.
bool shows_goto_button(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    // Drawing, clipping and click handling share this test. If one of them used another condition,
    // the triangle could be visible but dead, or the face colour could be painted over it.
    return r && !is_lamp(object) && device_variable_valid(*r) && !object_is_locked(object);
}

bool shows_info_button(SInt16 object) { return !is_lamp(object) && device_has_info_text(object); }

// The clip of the face: the current clip less the small buttons, the label, the digital strip and
// the dial. The caller restores the returned region and disposes of it.
RgnHandle clip_flash_face(SInt16 object)
{
    RgnHandle saved = NewRgn();
    RgnHandle clip = NewRgn();
    RgnHandle part = NewRgn();
    // If a region can't be allocated, those that were made are released and the clip stays as it
    // was. The caller gets null, which restore_clip ignores, so the face is then painted without
    // the cut-outs.
    if (!saved || !clip || !part) {
        for (RgnHandle h : {saved, clip, part})
            if (h)
                DisposeRgn(h);
        return nullptr;
    }
    // Two copies are needed: the saved one goes back to the caller untouched, while the other has
    // each part subtracted from it.
    GetClip(saved);
    CopyRgn(saved, clip);
    const SInt16 flags = flags_of(object);
    if (shows_goto_button(object)) {
        if (RgnHandle triangle = device_goto_button_region(object)) {
            DiffRgn(clip, triangle, clip);
            DisposeRgn(triangle);
        }
    }
    if (shows_info_button(object)) {
        const Rect info = flash_info_button_rect(object);
        round_rect_region(part, &info, 5, 5);
        DiffRgn(clip, part, clip);
    }
    if (flags & kFlashLabel) {
        const Rect label = flash_value_rect(object);
        RectRgn(part, &label);
        DiffRgn(clip, part, clip);
    }
    if (flags & kFlashDigital) {
        Rect strip = flash_digital_rect(object);
        // The negative inset widens the strip by 5 pixels on the left and right, which keeps the
        // face colour off its ends as well.
        InsetRect(&strip, -5, 0);
        RectRgn(part, &strip);
        DiffRgn(clip, part, clip);
    }
    if (flags & kFlashMeter) {
        const Rect body = flash_meter_rect(object);
        oval_region(part, &body);
        RgnHandle upper = NewRgn();
        if (upper) {
            Rect above = body;
            // Only the part of the circle above the dial's base line is cut out. Below that line
            // the face colour may be painted, since the lower part of the circle is never drawn. A
            // selected indicator gets one more pixel row.
            above.bottom = SInt16(body.bottom - s(20) + 1 + (selected(object) ? 1 : 0));
            RectRgn(upper, &above);
            SectRgn(part, upper, part);
            DisposeRgn(upper);
        }
        DiffRgn(clip, part, clip);
    }
    SetClip(clip);
    DisposeRgn(clip);
    DisposeRgn(part);
    return saved;
}

void restore_clip(RgnHandle saved)
{
    if (!saved)
        return;
    SetClip(saved);
    DisposeRgn(saved);
}

void paint_face(SInt16 object, double value)
{
    // Clip, paint and restore belong together. The buttons, label, strip and dial are not redrawn
    // here, so painting without the clip would wipe them until the next full drawing.
    RgnHandle saved = clip_flash_face(object);
    paint_flash_colour(object, flash_face_rect(object), value, false);
    restore_clip(saved);
}

Rect lamp_area(SInt16 object)
{
    Rect r = flash_lamp_rect(object);
    // A labelled lamp moves down by the label's scaled height less one pixel. The inset of 2 then
    // leaves room for the ring that draw_flash_indicator frames around the area.
    if (has_label(object))
        OffsetRect(&r, 0, SInt16(s(kLabelHeight) - 1));
    InsetRect(&r, 2, 2);
    return r;
}

// The phase comes from the system tick count and not from a counter per indicator, so indicators
// that blink do so in step. Even multiples of kFlashBlinkTicks are dark and odd ones are lit.
bool blink_dark_half() { return ((TickCount() / kFlashBlinkTicks) & 1u) == 0; }

void blink_flash_lamp(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return;
    const Rect area = lamp_area(object);
    // The stored phase is 1.0 for lit and 2.0 for dark. In a running lit half the lamp is
    // repainted at each call, while the dark half erases it once, on the change from 1.0 to 2.0.
    if (!blink_dark_half() || run_paused()) {
        // A paused lamp must not stay dark. If the pause caught it in phase 2.0 it is painted once
        // and set to 1.0; after that each call returns here.
        if (run_paused() && blink_phase(*r) != 2.0)
            return;
        EraseOval(&area);
        set_fore_colour_index(UInt32(flash_code_colour(3)));
        PaintOval(&area);
        blink_phase(*r) = 1.0;
    } else if (blink_phase(*r) == 1.0) {
        EraseOval(&area);
        blink_phase(*r) = 2.0;
    }
}

void blink_flash_meter(SInt16 object, double value)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return;
    const bool dark = blink_dark_half();
    if (dark && !run_paused()) {
        // Erasing only on the change from lit to dark saves repeated work and avoids flicker. The
        // clip matters here too, because EraseRect would otherwise remove the dial and the label.
        if (blink_phase(*r) == 1.0) {
            RgnHandle saved = clip_flash_face(object);
            const Rect face = flash_face_rect(object);
            EraseRect(&face);
            restore_clip(saved);
            blink_phase(*r) = 2.0;
        }
    } else if (blink_phase(*r) == 2.0 || !run_paused()) {
        if (device_variable_valid(*r))
            paint_face(object, value);
        blink_phase(*r) = 1.0;
    }
}

std::string label_text(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    const entity_struct *e = r ? device_entity(*r) : nullptr;
    std::string name;
    if (e && e->name && *e->name) {
        // The name's length is bounded by the size of its handle, so a name without a terminating
        // zero is not read past its end. A size below zero counts as empty.
        name.assign(*e->name, strnlen(*e->name, size_t(std::max<Size>(GetHandleSize(e->name), 0))));
    } else {
        Str255 text;
        store_string(text, 1002, kUnboundLabel);
        name.assign(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    // Line breaks and underscores become spaces, since the label is a single line: "birth_rate"
    // shows as "birth rate".
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n' || c == '_'; }, ' ');
    return name;
}

void draw_label(SInt16 object)
{
    const Rect label = flash_value_rect(object);
    std::string text = label_text(object);
    // Fitting may change the text, so it comes before the width is measured. Centring with the old
    // width would put a shortened name off centre.
    fit_string_to_width(&text, SInt16(label.right - label.left));
    set_fore_colour_index(selected(object) ? 0 : pen_of(object));
    if (!text.empty()) {
        const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
        MoveTo(SInt16((label.left + label.right - width) / 2 + s(1)), SInt16(label.bottom - s(5)));
        DrawText(text.data(), 0, SInt16(text.size()));
    }
    // The rule under the name is drawn even when the text is empty. It takes the last pixel row of
    // the label rectangle, which excludes its bottom edge.
    MoveTo(label.left, SInt16(label.bottom - 1));
    LineTo(SInt16(label.right - 1), SInt16(label.bottom - 1));
}

void text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

SInt16 text_width(const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())); }

// Draws the scale text of the dial. With all set it writes both ends, the middle value and the
// power of ten; without it, just the two ends, which is what the needle asks for after erasing its
// old line. The decimals and exponent are left in the record, because round_device_value works
// from the record.
void draw_flash_meter_labels(SInt16 object, bool all)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return;
    const Rect body = flash_meter_rect(object);
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    ClipRect(&body);
    // At a small scale the computed size could reach 0, which QuickDraw takes as a request for the
    // default size, so it is held at 1 or more.
    TextSize(SInt16(std::clamp<SInt32>(s(9), 1, 127)));
    set_fore_colour_index(pen_of(object));
    display_decimals(*r) = 0;
    const bool wide = std::fabs(max_value(*r)) >= 1;
    const SInt16 e = compute_display_exponent(min_value(*r), max_value(*r), wide ? 3 : 2);
    display_exponent(*r) = SInt8(e);
    // A maximum below 1 in size with no power of ten would lose its fraction at zero decimals, so
    // one decimal is used: 0.5 must not be shown as a whole number.
    if (!wide && e == 0)
        display_decimals(*r) = 1;
    const SInt8 decimals = display_decimals(*r);
    const SInt16 centre = SInt16((body.left + body.right) / 2);
    if (all && e != 0) {
        TextSize(SInt16(std::clamp<SInt32>(s(7), 1, 127)));
        const std::string power = std::to_string(e);
        text_at(power, SInt16(centre + s(13) - text_width(power) / 2), SInt16(body.bottom - s(26)));
        TextSize(SInt16(std::clamp<SInt32>(s(9), 1, 127)));
    }
    std::string low, middle, high;
    round_device_value(*r, min_value(*r), &low, -1);
    text_at(low, SInt16(body.left + s(9)), SInt16(body.bottom - s(34)));
    if (all) {
        // When the scaled range is 1 or less, the middle needs a decimal that the ends don't. For
        // 0 to 1 with exponent 0 the ends have none, while the middle is 0.5. The former count is
        // put back before the upper end is written.
        if ((max_value(*r) - min_value(*r)) * std::pow(10.0, -e) <= 1)
            display_decimals(*r) = 1;
        round_device_value(*r, (min_value(*r) + max_value(*r)) / 2, &middle, 0);
        display_decimals(*r) = decimals;
        text_at(middle, SInt16(centre - text_width(middle) / 2), SInt16(body.top + s(15)));
    }
    round_device_value(*r, max_value(*r), &high, 1);
    text_at(high, SInt16(body.right - s(8) - text_width(high)), SInt16(body.bottom - s(34)));
    if (all && e != 0) {
        const std::string times = "x 10";
        text_at(times, SInt16(centre - text_width(times) / 2), SInt16(body.bottom - s(23)));
    }
    // The text size was changed above, and callers go on to draw in the diagram's font, so it is
    // set again before returning.
    set_diagram_font();
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
}

void draw_flash_meter_marks(SInt16 object)
{
    const Rect body = flash_meter_rect(object);
    Bevel_Colours b{};
    bevel_colours(&b, current_port(), colour_of(object));
    const Point pivot = model_to_window_point(object_location(object));
    set_fore_colour_index(b.dark);
    // Five spokes run from the pivot to the rim for the positions 0 to 4 on a scale of 0 to 4,
    // which puts a mark at each quarter of the range.
    for (int i = 0; i <= 4; ++i) {
        const Point end = dial_needle_point(s(38), double(i), 0.0, 4.0);
        MoveTo(pivot.h, pivot.v);
        LineTo(SInt16(pivot.h + end.h), SInt16(pivot.v + end.v));
    }
    Rect disc = body;
    // The disc covers the inner part of the spokes and leaves short marks at the rim. With a body
    // 76 pixels wide the inset is 76 * 0.08 = 6.08, rounded to 6, so about 6 pixels of each spoke
    // remain. The spokes must be drawn first.
    InsetRect(&disc, SInt16(std::lround((body.right - body.left) * 0.08)),
              SInt16(std::lround((body.bottom - body.top) * 0.08)));
    set_fore_colour_index(0);
    PaintOval(&disc);
}

// The needle's value: the current value, or the restore value once Restore left it undefined.
double needle_value(const entity_struct &e)
{
    // Restore writes a NaN into display_value, and that is what is tested here. Both conditions
    // must hold, so a value that is undefined for another reason doesn't bring in the restore
    // slot.
    if (!std::isfinite(e.display_value) && restored_mark())
        return e.value_slots[kSlotCurrent];
    return e.value;
}

// Moves the needle by painting over its old line and drawing the new one. The old end is kept in
// arc3_location as an offset from the pivot, not as a window point. Forced drawing follows a
// freshly painted dial, so it skips both early returns and the erasing.
void draw_flash_needle(SInt16 object, bool forced)
{
    Slider_Type *r = flash_info(object);
    diagram_struct *o = object_record(object);
    const entity_struct *e = r ? device_entity(*r) : nullptr;
    if (!r || !o || !e)
        return;
    const double value = needle_value(*e);
    // A pause still goes on to the pixel test below, because the value equalling the previous one
    // doesn't prove that the needle was drawn there.
    if (!forced && !run_paused() && value == e->previous_value)
        return;
    const Point end = dial_needle_point(s(18), value, min_value(*r), max_value(*r));
    // Small changes of value often give the same end pixel. Returning here avoids flicker and
    // keeps the stored end valid.
    if (!forced && end.h == o->arc3_location.h && end.v == o->arc3_location.v)
        return;
    const Point pivot = model_to_window_point(object_location(object));
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    Rect dial = flash_meter_rect(object);
    // The lower 20 units of the circle lie under the base line, so clipping there keeps the needle
    // and the lower half of the hub out of the strip and the face.
    dial.bottom = SInt16(dial.bottom - s(20));
    RgnHandle clip = NewRgn();
    if (clip && saved) {
        RectRgn(clip, &dial);
        SectRgn(clip, saved, clip);
        SetClip(clip);
    }
    PenState pen;
    GetPenState(&pen);
    if (!forced) {
        // The old line is erased by drawing it again in the dial's background colour. That needs
        // the copy mode and the same two points as before, which is why the end is stored after
        // each drawing.
        PenMode(patCopy);
        set_fore_colour_index(0);
        MoveTo(pivot.h, pivot.v);
        LineTo(SInt16(pivot.h + o->arc3_location.h), SInt16(pivot.v + o->arc3_location.v));
    }
    // The erased line may have crossed the end labels, so they are written again before the hub
    // and the needle go on top.
    draw_flash_meter_labels(object, false);
    set_fore_colour_index(pen_of(object));
    const SInt16 radius = std::max<SInt16>(s(3), 1);
    Rect hub{SInt16(pivot.v - radius), SInt16(pivot.h - radius), SInt16(pivot.v + radius), SInt16(pivot.h + radius)};
    PaintOval(&hub);
    // A switched-off meter keeps its dial and hub but shows no needle. The end is still stored
    // below.
    if (!flash_switched_off(current_drawing_model(), object)) {
        MoveTo(pivot.h, pivot.v);
        LineTo(SInt16(pivot.h + end.h), SInt16(pivot.v + end.v));
    }
    // The record is looked up again because the drawing calls since the first lookup may have
    // moved the memory it lives in.
    o = object_record(object);
    if (o)
        o->arc3_location = end;
    SetPenState(&pen);
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
    if (clip)
        DisposeRgn(clip);
}

void draw_flash_digital(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return;
    Rect strip = flash_digital_rect(object);
    InsetRect(&strip, s(5), 0);
    set_fore_colour_index(0);
    Rect inner = strip;
    InsetRect(&inner, 1, 1);
    // The inside is painted before the frame and one pixel smaller, which also clears the previous
    // number. Without this, new digits would be drawn over the old ones.
    PaintRoundRect(&inner, s(8), s(8));
    set_fore_colour_index(pen_of(object));
    FrameRoundRect(&strip, s(8), s(8));
    const entity_struct *e = device_entity(*r);
    // The empty strip is left without a number when the text size is below 3, no variable is
    // bound, the switch is off, or the run has stopped and the indicator is not set to show its
    // value then.
    if (diagram_text_size() < 3 || !e || (run_stopped() && !(flash_flags(*r) & kFlashShowStopped)) ||
        flash_switched_off(current_drawing_model(), object))
        return;
    const double value = run_stopped() ? stopped_value(*e) : e->value;
    std::string text = std::isfinite(value) ? value_text(value, flash_precision(*r), flash_unit(*r)) : "?";
    // The text is fitted to 3 pixels less than the strip so that it stays clear of the frame, and
    // it is measured for centring only after that.
    fit_string_to_width(&text, SInt16(strip.right - strip.left - 3));
    InsetRect(&strip, 0, 1);
    text_at(text, SInt16((strip.left + strip.right - text_width(text)) / 2), SInt16(strip.bottom - 2));
}

// The port's colours as they were before an indicator drew.
struct Colour_Keeper {
    RGBColor fore{}, back{};
    Colour_Keeper()
    {
        GetForeColor(&fore);
        GetBackColor(&back);
    }
    // Restoring in the destructor covers early returns as well. Copying is disabled because a
    // second keeper would put the colours back a second time, at another moment.
    ~Colour_Keeper()
    {
        RGBForeColor(&fore);
        RGBBackColor(&back);
    }
    Colour_Keeper(const Colour_Keeper &) = delete;
    Colour_Keeper &operator=(const Colour_Keeper &) = delete;
};

std::string format_one(const char *f, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f, value);
    return buffer;
}

bool valid_object(Drawing_Handle drawing, Model_Index ref)
{
    return object_ref_valid(ref) && ref.container == drawing;
}

template <class Visit> void each_flash(Drawing_Handle drawing, Visit visit)
{
    if (!drawing)
        return;
    // The loop ends at a negative index or at the end index, which is read again at each step.
    // Objects that have no usable flash record are skipped, and a null drawing visits nothing.
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i))
        if (flash_info_in(drawing, i))
            visit(i);
}

bool g_probe_found = false;

} // namespace

// --- Zones and colours ---

SInt16 flash_zone(double value, const Slider_Type &r)
{
    // Both bounds belong to the middle zone. With value_24 at 0.33 and value_16 at 0.66, 0.32
    // gives 2, 0.33 and 0.66 give 3, and 0.67 gives 4. NaN would fail each comparison and end up
    // in zone 4, so it is sent to zone 2 first.
    if (std::isnan(value) || value < r.value_24)
        return 2;
    if (value <= r.value_16)
        return 3;
    return 4;
}

UInt8 flash_zone_code(double value, const Slider_Type &r)
{
    // Zones run from 2 to 4, so the codes sit in bytes 1 to 3 of the array.
    return r.bytes_56[std::size_t(flash_zone(value, r) - 1)];
}

// Turns a code into a colour index. The switch state is tested first, so a switched-off indicator
// gets 8 for each code; a code outside 1 to 3 gives -1, which the painter takes as nothing to
// paint.
SInt16 flash_code_colour(SInt16 code, bool switched_off)
{
    if (switched_off)
        return 8;
    switch (code) {
    case 1: return 6;
    case 2: return 13;
    case 3: return 2;
    default: return -1;
    }
}

// Formats a value as coarsely as the strip's precision so that two values can be compared as text.
// At precision 2, 1.01 and 1.04 both become "1.0", and the strip is not redrawn. The other value
// affects only the choice of format: the caller swaps the pair, so both texts use the same one.
std::string flash_change_text(double value, double other, SInt16 precision, SInt16 unit)
{
    if (!std::isfinite(value))
        return "?";
    static const double kHuge = std::exp(179.0);
    const char *f = "%.2e";
    if (std::fabs(value) <= kHuge && std::fabs(other) <= kHuge) {
        if (precision == 1)
            f = "%.0f";
        else if (precision == 2)
            f = "%.1f";
        else if (precision == 3)
            f = "%.2f";
    }
    std::string text = format_one(f, value);
    if (unit == 2)
        group_thousands(&text);
    else if (unit == 3)
        format_currency(&text);
    else if (unit == 4)
        text += "%";
    return text;
}

// --- Records ---

Slider_Type *flash_info_in(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = drawing ? drawing_object_handle(drawing, object) : nullptr;
    // The kind and the size of the block are checked before the cast. The returned pointer leads
    // into a handle's block, so it should be fetched again after calls that may move memory.
    if (!o || (*o)->kind != 'Z' || !(*o)->kind_record || GetHandleSize((*o)->kind_record) < Size(sizeof(Slider_Type)))
        return nullptr;
    return reinterpret_cast<Slider_Type *>(*(*o)->kind_record);
}

Slider_Type *flash_info(SInt16 object) { return flash_info_in(current_drawing_model(), object); }

Handle flash_sound_tab(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    // The sound is kept in the object's references, apart from the flash record. Rewriting the
    // record therefore leaves it in place, and dispose_flash_sound has to be called separately.
    if (!o || o->kind != 'Z' || !o->references || GetHandleSize(o->references) < Size(sizeof(Media_Tab)))
        return nullptr;
    return o->references;
}

void new_flash_record(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'Z')
        return;
    Handle record = o->kind_record;
    if (record && GetHandleSize(record) >= Size(sizeof(Slider_Type))) {
        // The old record's own blocks go; the record itself is written anew.
        Slider_Type &old = *reinterpret_cast<Slider_Type *>(*record);
        // These blocks belong to the old record. The defaults overwrite the whole record, so after
        // that nothing would point to them and they would leak.
        for (Handle *h : {&old.log_condn, &old.log_page, &old.play_where}) {
            if (*h)
                DisposeHandle(*h);
            *h = nullptr;
        }
    } else {
        // A missing or undersized record is replaced. The new block is allocated before the old
        // one is released, so a failed allocation leaves the object as it was.
        Handle fresh = NewHandleClear(Size(sizeof(Slider_Type)));
        if (!fresh)
            return;
        // The allocation may have moved the object's memory, so the pointer from before it can't
        // be used any more.
        o = object_record(object);
        if (o->kind_record)
            DisposeHandle(o->kind_record);
        o->kind_record = record = fresh;
    }
    flash_record_defaults(reinterpret_cast<Slider_Type *>(*record), object);
    set_value_field_shown(object, true);
}

void flash_record_defaults(Slider_Type *record, SInt16 object)
{
    if (!record)
        return;
    Slider_Type &r = *record;
    r = Slider_Type{};
    // The slider defaults come first because the record type is shared; the lines after them
    // replace the values that a flash indicator needs otherwise.
    slider_defaults(&r);
    min_value(r) = 0.0;
    max_value(r) = 1.0;
    upper_threshold(r) = 0.66;
    lower_threshold(r) = 0.33;
    blink_phase(r) = 1.0;
    flash_precision(r) = 2;
    edited_zone(r) = 2;
    flash_unit(r) = 2;
    flash_flags(r) = SInt16(kFlashLamp | kFlashLargeLamp |
                            (drawing_flash_setting(current_drawing_model()) == 1 ? kFlashShowStopped : 0));
    holder(r) = ref_none();
    // A new indicator raises the alarm at the low end: a value of 0.2 is under the lower threshold
    // of 0.33, falls in zone 2 and gets code 3, while 0.9 falls in zone 4 and gets code 1.
    zone_code(r, 2) = 3;
    zone_code(r, 3) = 2;
    zone_code(r, 4) = 1;
    shown_code(r) = kNoCodeShown;
}

bool flash_switched_off(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = flash_info_in(drawing, object);
    if (!r || !(flash_flags(*r) & kFlashFollowsSwitch) || !object_ref_valid(holder(*r)))
        return false;
    auto d = static_cast<Drawing_Handle>(holder(*r).container);
    // The indicator is off only if the reference leads to a real switch that doesn't show on. If
    // it follows no switch, or the reference no longer leads to one, it works as if switched on.
    return switch_fields_in(d, holder(*r).index) && !switch_shows_on(d, holder(*r).index);
}

// --- Geometry ---

Rect flash_meter_rect(SInt16 object) { return model_box(object, -38, -38, 38, 38); }

Rect flash_digital_rect(SInt16 object) { return model_box(object, 20, -38, 33, 38); }

Rect flash_lamp_rect(SInt16 object)
{
    const SInt16 flags = flags_of(object);
    SInt16 side = 0;
    if (flags & kFlashSmallLamp)
        side = 8;
    if (flags & kFlashMediumLamp)
        side = 12;
    // The sizes are tested in rising order, so the largest one set wins. A large lamp is 22 units
    // high, starts at the object's location and reaches 11 units to either side.
    if (flags & kFlashLargeLamp)
        side = 22;
    // With no lamp size set, the rectangle is empty and lies just outside the origin.
    if (side == 0)
        return Rect{-1, -1, -1, -1};
    return model_box(object, 0, -side / 2, side, side / 2);
}

Rect flash_value_rect(SInt16 object)
{
    // Despite its name, the function gives the name label's rectangle in window pixels. The strip
    // with the number comes from flash_digital_rect.
    Rect r = label_model_rect(object);
    model_to_window_rect(&r);
    return r;
}

Rect flash_bounds(SInt16 object)
{
    if (!flash_info(object))
        return Rect{0, 0, 0, 0};
    const SInt16 flags = flags_of(object);
    if (flags & kFlashLamp)
        return flash_lamp_rect(object);
    Rect r = body_model_rect(object);
    if (flags & kFlashMeter) {
        // Without a strip the frame ends soon after the dial's base line: the body reaches 38
        // below the location and the frame 23. With a strip, which ends at 33, it reaches 34.
        r.bottom = SInt16(r.bottom - ((flags & kFlashDigital) ? 4 : 15));
    } else {
        r.top = SInt16(r.top - 1);
        r.bottom = SInt16(r.bottom + 2);
    }
    if (flags & kFlashLabel)
        r.top = SInt16(r.top - kLabelHeight);
    r.top = SInt16(r.top - 4);
    r.left = SInt16(r.left - 7);
    r.right = SInt16(r.right + 7);
    model_to_window_rect(&r);
    // The bevel has a fixed width in pixels, so the margin of 6 is added after the conversion and
    // doesn't grow with the scale.
    InsetRect(&r, -6, -6);
    return r;
}

Rect flash_face_rect(SInt16 object)
{
    Rect r = flash_bounds(object);
    const bool lamp = is_lamp(object);
    // The inset of 5 matches the face that draw_flash_indicator paints inside the bevel. One more
    // pixel comes off after the label is skipped, which spares the face's frame.
    if (!lamp)
        InsetRect(&r, 5, 5);
    if (has_label(object))
        r.top = SInt16(r.top + s(kLabelHeight) - 1);
    if (!lamp)
        InsetRect(&r, 1, 1);
    return r;
}

Point flash_info_button_point(SInt16 object)
{
    const Rect b = flash_bounds(object);
    // The 5 is the bevel in pixels and the rest is scaled. At scale 1 with the bounds' top at 100,
    // the button starts at 124 under a label and at 107 without one.
    return Point{SInt16(b.top + 5 + s(has_label(object) ? 19 : 2)), SInt16(b.left + 5 + s(2))};
}

Rect flash_info_button_rect(SInt16 object)
{
    const Point p = flash_info_button_point(object);
    return Rect{p.v, p.h, SInt16(p.v + s(15)), SInt16(p.h + s(15))};
}

Rect flash_value_box_rect(SInt16 object)
{
    const Rect b = flash_bounds(object);
    // The box hangs from the right edge: with the bounds' right side at 100 and scale 1 it covers
    // 74 to 90. The larger top offset moves it below the label.
    const SInt16 top = SInt16(b.top + 5 + s(has_label(object) ? 23 : 4)), right = SInt16(b.right - 5 - s(5));
    return Rect{top, SInt16(right - s(16)), SInt16(top + s(8)), right};
}

// --- Drawing ---

void draw_flash_indicator(SInt16 object)
{
    Slider_Type *rp = flash_info(object);
    const diagram_struct *o = object_record(object);
    if (!rp || !o)
        return;
    // The keeper is made after the early return and before the first colour change, so the port's
    // colours come back when the function ends.
    Colour_Keeper colours;
    GrafPtr port = current_port();
    PenState pen;
    GetPenState(&pen);
    const SInt16 flags = flash_flags(*rp);
    const UInt32 colour = colour_of(object);
    const bool lamp = (flags & kFlashLamp) != 0;
    const entity_struct *e = device_entity(*rp);
    set_diagram_font();
    if (!lamp) {
        const Rect bounds = flash_bounds(object);
        draw_double_bevel_box(port, bounds, colour);
        Rect face = bounds;
        InsetRect(&face, 5, 5);
        if (selected(object)) {
            set_fore_colour_index(1);
            PaintRect(&face);
            FrameRect(&face);
        } else {
            Bevel_Colours b{};
            bevel_colours(&b, port, colour);
            set_fore_colour_index(1);
            FrameRect(&bounds);
            set_fore_colour_index(b.light);
            PaintRect(&face);
            if (object_record(object)->selection_state & kHoverHighlight) {
                set_fore_colour_index(1); // the delete tool's hover highlight
                FillRect(&face, &kPatLtGray);
            }
            set_fore_colour_index(b.dark);
            FrameRect(&face);
        }
    }
    if ((flags & kFlashLabel) && diagram_text_size() >= 3)
        draw_label(object);
    if (lamp) {
        Rect ring = lamp_area(object);
        // The ring undoes the inset of 2 made in lamp_area, so it encloses the coloured oval and
        // later repaints of that oval leave it alone.
        InsetRect(&ring, -2, -2);
        set_fore_colour_index(1);
        FrameOval(&ring);
        const Rect area = lamp_area(object);
        if (!run_stopped()) {
            if (e)
                paint_flash_colour(object, area, shown_values(*e).value, true);
        } else if ((flags & kFlashShowStopped) && e) {
            paint_flash_colour(object, area, stopped_value(*e), true);
        } else {
            // A stopped lamp that is not set to show its value, or has no variable, is filled with
            // dark grey, so no zone colour is left from the run.
            FillOval(&area, &qd.dkGray);
        }
    } else if (e) {
        if (at_start_time() || !run_stopped()) {
            if (flags & kFlashMeter)
                paint_face(object, shown_values(*e).value);
        } else if (flags & kFlashLabel) {
            paint_face(object, stopped_value(*e));
        }
    }
    if (shows_info_button(object))
        draw_info_button_face(flash_info_button_rect(object), false, colour);
    if (shows_goto_button(object))
        draw_goto_button_face(flash_value_box_rect(object), false, colour);
    if (flags & kFlashMeter) {
        const Rect body = flash_meter_rect(object);
        RgnHandle saved = NewRgn();
        RgnHandle clip = NewRgn();
        if (saved && clip) {
            GetClip(saved);
            Rect dial = body;
            dial.bottom = SInt16(dial.bottom - s(20));
            RectRgn(clip, &dial);
            SectRgn(clip, saved, clip);
            SetClip(clip);
        }
        // The corner diameter equals the body's full width of 76 units, so the round rectangle is
        // a circle. The clip set above cuts it off at the base line.
        const SInt16 diameter = s(76);
        set_fore_colour_index(0);
        PaintRoundRect(&body, diameter, diameter);
        set_fore_colour_index(pen_of(object));
        FrameRoundRect(&body, diameter, diameter);
        if (diagram_text_size() >= 3)
            draw_flash_meter_marks(object);
        // The clip goes back before the labels and the base line are drawn. The upper base line
        // would fit inside the dial's clip, but the lower one lies just outside it.
        if (saved && clip)
            SetClip(saved);
        if (diagram_text_size() >= 3)
            draw_flash_meter_labels(object, true);
        Bevel_Colours b{};
        bevel_colours(&b, port, colour);
        const SInt16 base = SInt16(body.bottom - s(20));
        set_fore_colour_index(b.light);
        MoveTo(SInt16(body.left + s(6)), SInt16(base - 1));
        LineTo(SInt16(body.right - s(6) - 1), SInt16(base - 1));
        set_fore_colour_index(b.dark);
        MoveTo(SInt16(body.left + s(5)), base);
        LineTo(SInt16(body.right - s(5)), base);
        for (RgnHandle h : {saved, clip})
            if (h)
                DisposeRgn(h);
        // The needle comes last because the disc, the marks and the labels would cover it. It is
        // forced, since the old line has gone with the old dial.
        if (e && diagram_text_size() >= 3)
            draw_flash_needle(object, true);
    }
    if ((flags & kFlashDigital) && !lamp)
        draw_flash_digital(object);
    SetPenState(&pen);
    set_diagram_font();
}

// --- The run ---

void update_flash_indicator(SInt16 object)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return;
    Colour_Keeper colours;
    const SInt16 flags = flash_flags(*r);
    Drawing_Handle drawing = current_drawing_model();
    if (flash_switched_off(drawing, object)) {
        // A switched-off indicator has nothing to animate, so it is not redrawn while the run goes
        // on past the start time. At the start, in a pause or after a stop it is drawn in full.
        if (!(run_state().state == kRunRunning && !at_start_time()))
            draw_flash_indicator(object);
        return;
    }
    const entity_struct *e = device_entity(*r);
    if (!e)
        return;
    const Shown shown = shown_values(*e);
    const UInt8 code = flash_zone_code(shown.value, *r);
    // The old code is read before the new one is stored. Both are needed: the difference triggers
    // the repaint, and an old code of 3 tells that an alarm has just ended.
    const UInt8 old = shown_code(*r);
    shown_code(*r) = code;
    const bool changed = code != old;
    const bool meter = (flags & kFlashMeter) != 0, lamp = (flags & kFlashLamp) != 0;
    if (at_start_time()) {
        draw_flash_indicator(object);
        if (meter)
            draw_flash_needle(object, true);
    } else if (run_stopped()) {
        draw_flash_indicator(object);
    } else {
        if (changed || run_paused()) {
            if (meter)
                paint_face(object, shown.value);
            if (lamp) {
                if (code == 3)
                    blink_flash_lamp(object);
                else
                    paint_flash_colour(object, lamp_area(object), shown.value, true);
            } else if (flags & kFlashDigital) {
                draw_flash_digital(object);
            }
        } else if ((flags & kFlashDigital) && !lamp) {
            // The same pair is formatted in both orders, and the strip is redrawn only if the
            // texts differ. It is skipped here after a change of code, since the branch above has
            // handled the strip then.
            if (flash_change_text(shown.value, shown.previous, flash_precision(*r), flash_unit(*r)) !=
                flash_change_text(shown.previous, shown.value, flash_precision(*r), flash_unit(*r)))
                draw_flash_digital(object);
        }
        if (meter) {
            draw_flash_needle(object, false);
            // The blink runs at each update while the code stays 3, not just when it changes,
            // because the phase follows the clock and not the value.
            if (code == 3)
                blink_flash_meter(object, shown.value);
        }
        if (lamp && code == 3)
            blink_flash_lamp(object);
    }
    if (Handle tab = flash_sound_tab(object)) {
        if (run_stopped()) {
            if (media_sound_playing())
                media_stop_sound();
        } else if (code == 3) {
            // The sound is started only when none is playing. As long as the code stays 3, an
            // alarm sound that has ended is started again at the next update.
            if (!media_sound_playing())
                media_play_sound_tab(tab);
        } else if (old == 3 && changed && media_sound_playing()) {
            media_stop_sound();
        }
    }
    adjust_restore_menu();
}

void update_all_flash_indicators()
{
    Drawing_Handle drawing = current_drawing_model();
    each_flash(drawing, [](SInt16 i) { update_flash_indicator(i); });
}

// Returns true if one of the small buttons took the click and was tracked. Otherwise the object is
// selected, unless it already was, and false tells the caller that the click is still open.
bool flash_indicator_click(SInt16 object, Point where)
{
    Slider_Type *r = flash_info(object);
    if (!r)
        return false;
    if (device_variable_valid(*r)) {
        const Rect info = flash_info_button_rect(object);
        if (shows_info_button(object) && PtInRect(where, &info)) {
            track_device_info_button(object);
            return true;
        }
        // The triangle takes the click only where it is drawn: a lamp, or a locked indicator,
        // is selected wherever it is clicked.
        if (shows_goto_button(object)) {
            RgnHandle triangle = device_goto_button_region(object);
            const bool inside = triangle && PtInRgn(where, triangle);
            // The region is released before the button is tracked, so it is freed on both paths.
            if (triangle)
                DisposeRgn(triangle);
            if (inside) {
                track_device_goto_button(object);
                return true;
            }
        }
    }
    if (!object_selected(object))
        select_object(object);
    return false;
}

// --- Restore ---

bool restore_flash_indicators(Drawing_Handle drawing, bool probe)
{
    if (!drawing || !run_stopped())
        return false;
    if (!probe)
        adjust_restore_menu();
    // The record lookup and the bounds work on the current drawing, so the given one is made
    // current for the walk. After a successful push the function must not return before the pop.
    if (!push_drawing_model(drawing))
        return false;
    bool found = false;
    each_flash(drawing, [&](SInt16 i) {
        Slider_Type *r = flash_info(i);
        entity_struct *e = r ? device_entity(*r) : nullptr;
        if (!e)
            return;
        found = true;
        // A probe stops here, having changed nothing: it reports that there is an indicator with a
        // variable, and leaves the values, the window and the mark alone.
        if (probe)
            return;
        // The undefined display value and the run flag work together. needle_value needs both
        // before it takes the restore slot, while stopped_value looks at the flag alone.
        e->display_value = make_nan(kUndefinedNanCode);
        inval_window_rect(flash_bounds(i));
        if (Run_Specs *specs = current_run_specs())
            specs->run_flags |= kRunFlag1;
    });
    pop_drawing_model();
    return found;
}

bool any_flash_to_restore()
{
    Model_Handle model = current_parts().model;
    if (!model)
        return false;
    g_probe_found = false;
    for (Drawing_Handle d : {model_layer_drawing(model), process_layer_drawing(model)})
        g_probe_found = restore_flash_indicators(d, true) || g_probe_found;
    const bool found = g_probe_found;
    g_probe_found = false;
    return found;
}

// --- Unbinding and disposal ---

void unbind_flash_indicators(SInt16 entity)
{
    Model_Handle model = current_parts().model;
    Simulation_Handle sim = current_simulation_model();
    if (!model || !sim || !entity_index_valid(entity))
        return;
    // A variable can be shown in both layers, so both are searched. A layer that can't be pushed
    // is skipped without a pop.
    for (Drawing_Handle d : {model_layer_drawing(model), process_layer_drawing(model)}) {
        if (!push_drawing_model(d))
            continue;
        each_flash(d, [&](SInt16 i) {
            Slider_Type *r = flash_info(i);
            // Container and index must both match, since the same index in another simulation
            // model is a different variable.
            if (!r || r->variable.container != sim || r->variable.index != entity)
                return;
            // The whole record returns to its defaults, so the range, thresholds, zone codes and
            // type of indicator go along with the variable. The sound lies outside the record and
            // is released by its own call.
            new_flash_record(i);
            dispose_flash_sound(i);
        });
        pop_drawing_model();
    }
}

void unbind_flash_switch(Drawing_Handle drawing, SInt16 object)
{
    Model_Handle model = current_parts().model;
    const Model_Index ref = make_ref(drawing, object);
    if (!object_ref_valid(ref))
        return;
    // Without a model only the given drawing is searched. The null in second place is harmless,
    // because each_flash ignores a null drawing.
    for (Drawing_Handle d : {model ? model_layer_drawing(model) : drawing, model ? process_layer_drawing(model) : nullptr}) {
        each_flash(d, [&](SInt16 i) {
            Slider_Type *r = flash_info_in(d, i);
            if (r && holder(*r).container == ref.container && holder(*r).index == ref.index)
                holder(*r) = ref_none();
        });
    }
}

void dispose_flash_sound(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'Z')
        return;
    if (o->references)
        dispose_media_tab(o->references, kMediaSound);
    // The object is looked up again after the disposal, which may have moved memory. Clearing the
    // handle and the count then keeps later calls from using or releasing the sound again.
    o = object_record(object);
    o->references = nullptr;
    o->reference_count = 0;
}

void inval_switched_flash_indicators(Drawing_Handle drawing)
{
    if (!push_drawing_model(drawing))
        return;
    each_flash(drawing, [&](SInt16 i) {
        Slider_Type *r = flash_info(i);
        if (r && (flash_flags(*r) & kFlashFollowsSwitch) && valid_object(static_cast<Drawing_Handle>(holder(*r).container), holder(*r)))
            inval_window_rect(flash_bounds(i));
    });
    pop_drawing_model();
}

// --- The tool ---

SInt16 place_flash_indicator(Point window_point)
{
    Point at = window_to_model_point(window_point);
    // The location is kept at least 15 units from the left, so an indicator placed at h = 3 lands
    // at 15.
    at.h = std::max<SInt16>(at.h, 15);
    const SInt16 object = create_diagram_entity('Z', at, kNoIndex, false);
    if (!object_record(object))
        return kNoIndex;
    // A record is made only if creating the object didn't already supply one, so existing settings
    // are not overwritten.
    if (!flash_info(object))
        new_flash_record(object);
    deselect_all();
    select_object(object);
    inval_object(object);
    svc_mark_changed();
    const UInt32 start = TickCount();
    // A short wait separates a click from a drag. If the button is released within 10 ticks, a
    // sixth of a second, the indicator stays where it was placed. The unsigned difference stays
    // right even if the tick count wraps.
    while (StillDown() && TickCount() - start < kPlaceWaitTicks)
        Delay(1, nullptr);
    if (StillDown() && object_selected(object) && editing_seams().drag_objects) {
        // The original mouse-down has been used up by the placing, so a new event is made up for
        // the drag code, starting at the point of the click. The new indicator can then be moved
        // without a second press.
        EventRecord event{};
        event.what = mouseDown;
        event.when = TickCount();
        editing_seams().drag_objects(object, window_point, &event);
    }
    return object;
}
