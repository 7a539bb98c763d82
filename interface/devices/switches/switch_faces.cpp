// Switch faces: frames, box and lamp, group title, lever, label and invalidation.
#include "interface/devices/switches/switch_faces.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/hover.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_links.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>

namespace {

constexpr SInt16 kUnboundLabel = 28, kGroupTitle = 39; // of list 1002
constexpr SInt16 kSensitivityLabel = 90;               // of list 2010
constexpr SInt16 kLampColour = 12;

// Turns a model length into window pixels, for offsets added to rectangles that are already in
// window coordinates.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

std::string list_text(SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

bool run_under_way() { return run_state().state != kRunStopped; }

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

bool member_of_group(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    return r && group_flag(*r) == 0 && object_ref_valid(master(*r));
}

// GetFontInfo measures the font of the current port, so callers set the diagram font first;
// otherwise the height belongs to whatever font was used last.
SInt16 line_height()
{
    FontInfo info{};
    GetFontInfo(&info);
    return SInt16(info.ascent + info.descent + info.leading);
}

// Highlighted while a run goes on: a bound switch that is on (or a member), unless disabled.
bool run_highlight(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    if (!r || !run_under_way() || !device_variable_valid(*r) || disabled(*r))
        return false;
    // An off member also counts as highlighted during a run, while an off switch outside a group
    // does not. The highlight reaches the label and the lever's handle; whether the switch shows
    // as on is decided in switch_appearance.
    return off_flag(*r) == 0 || member_of_group(object);
}

void gray_frame(Rect r)
{
    PenState pen;
    GetPenState(&pen);
    PenPat(&kPatGray);
    FrameRect(&r);
    SetPenState(&pen);
}

// The dimming of a switch: a disabled variable switch, a sector switch while sector runs are
// off, or a disabled sector switch whose sector does not run.
void dim_switch(SInt16 object, const Rect &frame)
{
    Slider_Type *r = switch_fields(object);
    if (r)
        dim_device_rect(frame, object, *r);
}

void draw_switch_label(SInt16 object, bool highlight)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->face != 0 || diagram_text_size() < 3)
        return;
    const std::string text = switch_label_text(object);
    Rect r = switch_label_rect(object);
    // A lit label is inverted: the rectangle is filled in colour 1 and the text drawn in colour 0.
    // Group members get here with the selection bits of their master, lent by draw_switch, so
    // their labels invert together with it.
    const bool lit = highlight || (o->selection_state & kSelected);
    if (lit) {
        set_fore_colour_index(1);
        PaintRect(&r);
        set_fore_colour_index(0);
    } else {
        set_fore_colour_index(1);
    }
    const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
    // Centres the text: with r from 100 to 150 and a width of 46 the pen starts at 102, which
    // leaves the 2 pixels a side that switch_label_rect added.
    MoveTo(SInt16((r.left + r.right - width) / 2), SInt16(r.bottom - 3));
    DrawText(text.data(), 0, SInt16(text.size()));
    set_fore_colour_index(1);
}

void draw_lever_switch(SInt16 object, bool highlight)
{
    const UInt32 colour = colour_of(object);
    GrafPtr port = current_port();
    const Rect housing = lever_housing_rect(object);
    draw_double_bevel_box(port, housing, colour);
    // The gray frame marks a sensitivity switch that cannot be used now, since toggle_switch
    // refuses one until the run has stopped.
    if (Slider_Type *r = switch_fields(object); r && switch_kind(*r) == kSensitivitySwitch && run_under_way())
        gray_frame(housing);
    // The slot the handle runs in, with a line along each inner edge.
    const SInt16 mid = SInt16((housing.left + housing.right) / 2);
    Rect slot{SInt16(housing.top + s(8)), SInt16(mid - s(3)), SInt16(housing.bottom - s(8)), SInt16(mid + s(3))};
    set_fore_colour_index(1);
    PaintRect(&slot);
    const Rect handle = switch_lever_rect(object);
    // switch_appearance gives separate codes for lit and plain faces; this test takes the odd ones
    // as on, whichever of the two it is.
    const bool on = switch_appearance(object, highlight) % 2 == 1;
    // The bar from the slot's centre to the handle follows the state.
    const SInt16 centre = SInt16((slot.top + slot.bottom) / 2);
    // At a scale of one, a window frame from 100 to 160 gives a slot centre of 129. The handle's
    // centre is at 106 when on and 154 when off, so the bar runs from 106 to 129 or from 129 to
    // 154; min and max keep its top above its bottom in both cases.
    Rect bar{std::min(centre, SInt16((handle.top + handle.bottom) / 2)), SInt16(mid - s(2)),
             std::max(centre, SInt16((handle.top + handle.bottom) / 2)), SInt16(mid + s(2))};
    set_fore_colour_index(on ? 0 : 1);
    PaintRect(&bar);
    set_fore_colour_index(1);
    draw_bevel_rect(port, handle, highlight, colour);
    // Dimming is laid over the finished face, so it has to follow the painting.
    dim_switch(object, switch_window_frame(object));
    draw_switch_label(object, highlight);
}

} // namespace

// --- Geometry ---

SInt16 switch_style(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    return r ? switch_style_code(*r) : SInt16(1);
}

// The location is the top left corner. With v 50 and h 100 a box gets {50, 100, 70, 138}, a group
// master {49, 99, 71, 138} and any other style {50, 100, 110, 132}, in the order top, left,
// bottom, right. For a group that has been laid out, this would replace the frame that
// layout_switch_group fitted round its members.
void set_switch_frame(SInt16 object)
{
    diagram_struct *o = object_record(object);
    Slider_Type *r = switch_fields(object);
    if (!o || !r)
        return;
    const SInt16 h = o->location.h, v = o->location.v;
    if (switch_style_code(*r) == kBoxSwitch) {
        if (group_flag(*r) == 0)
            o->frame = Rect{v, h, SInt16(v + 20), SInt16(h + 38)};
        else
            o->frame = Rect{SInt16(v - 1), SInt16(h - 1), SInt16(v + 21), SInt16(h + 38)};
    } else {
        o->frame = Rect{v, h, SInt16(v + 60), SInt16(h + 32)};
    }
}

Rect switch_window_frame(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect r = o->frame;
    model_to_window_rect(&r);
    return r;
}

// A sensitivity switch gets a fixed text and an unbound or nameless one a placeholder. Otherwise
// the variable's name is used with underscores and line breaks turned to spaces, so birth_rate
// reads as birth rate.
std::string switch_label_text(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    if (!r)
        return {};
    if (switch_kind(*r) == kSensitivitySwitch)
        return list_text(2010, kSensitivityLabel);
    const entity_struct *e = device_entity(*r);
    if (!e || !e->name || !*e->name)
        return list_text(1002, kUnboundLabel);
    // The stored length is held between 0 and the real size of the name's block, so a wrong length
    // cannot read beyond it; the next line also cuts the text at the first zero byte.
    std::string name(*e->name, size_t(std::clamp<Size>(e->name_length, 0, GetHandleSize(e->name))));
    name = name.substr(0, name.find('\0'));
    for (char &c : name)
        if (c == '_' || c == '\r' || c == '\n')
            c = ' ';
    return name;
}

Rect switch_label_rect(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    if (!r)
        return Rect{0, 0, 0, 0};
    set_diagram_font();
    const std::string text = switch_label_text(object);
    const SInt16 width = SInt16(TextWidth(text.data(), 0, SInt16(text.size())) + 4);
    const SInt16 height = SInt16(line_height() + 1);
    const Rect f = switch_window_frame(object);
    // Members and group masters have the label to the right of the frame, centred on its height,
    // as the rows of a group leave no room above a member; other switches carry it above.
    if (member_of_group(object) || (switch_style_code(*r) == kBoxSwitch && group_flag(*r))) {
        const SInt16 left = SInt16(f.right + s(8)), top = SInt16((f.top + f.bottom - height) / 2);
        return Rect{top, left, SInt16(top + height), SInt16(left + width)};
    }
    // A lever's housing begins one pixel above its frame, so its label ends one pixel higher too.
    const SInt16 bottom = SInt16(switch_style_code(*r) == kLeverSwitch ? f.top - 1 : f.top);
    const SInt16 left = SInt16((f.left + f.right - width) / 2);
    return Rect{SInt16(bottom - height), left, bottom, SInt16(left + width)};
}

Rect lever_housing_rect(SInt16 object)
{
    const Rect f = switch_window_frame(object);
    const SInt16 left = SInt16((f.left + f.right - s(30)) / 2);
    return Rect{SInt16(f.top - 1), left, SInt16(f.bottom - 1), SInt16(left + s(30))};
}

Rect switch_lever_rect(SInt16 object)
{
    if (switch_style(object) != kLeverSwitch)
        return Rect{0, 0, 0, 0};
    const Rect f = switch_window_frame(object);
    const SInt16 left = SInt16((f.left + f.right - s(30)) / 2), top = SInt16((f.top + f.bottom - s(30)) / 2);
    Rect r{top, left, SInt16(top + s(30)), SInt16(left + s(30))};
    InsetRect(&r, s(10), s(10));
    const bool on = switch_appearance(object, false) % 2 == 1;
    OffsetRect(&r, 0, on ? SInt16(-s(24)) : s(24));
    return r;
}

// A frame 36 wide and 18 high, the box after its inset of 1, leaves a lamp 10 wide and 8 high at a
// scale of one: 13 off the left and right, 5 off top and bottom.
Rect lamp_rect(const Rect &frame)
{
    Rect r{frame.top, SInt16(frame.left + s(8)), frame.bottom, SInt16(frame.right - s(8))};
    InsetRect(&r, s(5), s(5));
    return r;
}

Rect group_title_rect(SInt16 master_index)
{
    const diagram_struct *o = object_record(master_index);
    if (!o)
        return Rect{0, 0, 0, 0};
    set_diagram_font();
    const std::string text = list_text(1002, kGroupTitle);
    // Text is measured in window pixels while the object's frame is in model units, so the sizes
    // are converted back first and the finished rectangle is turned into window pixels at the end.
    const SInt16 width = SInt16(unscale_length(TextWidth(text.data(), 0, SInt16(text.size()))));
    const SInt16 height = SInt16(unscale_length(line_height()));
    Rect r;
    r.bottom = SInt16(o->frame.bottom - 4);
    r.top = SInt16(r.bottom - height - 4);
    r.left = SInt16((o->frame.left + o->frame.right) / 2 - width / 2 - 4);
    r.right = SInt16(r.left + width + 7);
    model_to_window_rect(&r);
    return r;
}

// --- Drawing ---

void draw_group_title(SInt16 master_index, bool pressed)
{
    const Rect r = group_title_rect(master_index);
    draw_bevel_rect(current_port(), r, pressed, colour_of(master_index));
    const std::string text = list_text(1002, kGroupTitle);
    set_fore_colour_index(1);
    const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
    MoveTo(SInt16((r.left + r.right - width) / 2), SInt16(r.bottom - 3));
    DrawText(text.data(), 0, SInt16(text.size()));
}

// Takes the state from the record and the press from its argument, so toggle_switch can show a
// press without changing the switch.
void draw_box_switch_body(SInt16 object, bool highlight, bool pressed)
{
    Slider_Type *r = switch_fields(object);
    if (!r)
        return;
    GrafPtr port = current_port();
    const UInt32 colour = colour_of(object);
    Rect frame = switch_window_frame(object);
    InsetRect(&frame, 1, 1);
    draw_bevel_rect(port, frame, pressed, colour);
    if (switch_kind(*r) == kSensitivitySwitch && run_under_way())
        gray_frame(frame);
    Rect lamp = lamp_rect(frame);
    if (pressed)
        OffsetRect(&lamp, 1, 1);
    draw_bevel_rect(port, lamp, true, colour);
    if (switch_appearance(object, highlight) % 2 == 1) {
        Rect lit = lamp;
        InsetRect(&lit, 2, 2);
        set_fore_colour_index(kLampColour);
        PaintRect(&lit);
        set_fore_colour_index(1);
    }
    dim_switch(object, frame);
    draw_switch_label(object, highlight);
}

void draw_switch(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    Slider_Type *r = switch_fields(object);
    if (!o || !r || (o->flag_word & 0x1000))
        return;
    if (device_variable_valid(*r))
        recompute_entity_device_state(bound_variable(*r).index, false, false);
    // The record is looked up again after the recompute, because a pointer into a handle's block
    // can go stale when other code runs.
    if ((r = switch_fields(object)) == nullptr)
        return;
    PenState pen;
    GetPenState(&pen);
    set_diagram_font();
    const bool highlight = run_highlight(object);
    if (switch_style_code(*r) == kBoxSwitch) {
        Drawing_Handle drawing = current_drawing_model();
        const SInt16 n = device_link_count_in(drawing, object);
        // A group master without linked variables falls through to the branch below and is drawn
        // as a plain box.
        if (group_flag(*r) && n > 0) {
            Rect frame = switch_window_frame(object);
            draw_double_bevel_box(current_port(), frame, colour_of(object));
            if (title_flag(*r) == 1)
                draw_group_title(object, false);
            const SInt16 selection = o->selection_state;
            for (SInt16 i = 0; i < n; ++i) {
                const Model_Index v = device_link_at(drawing, object, i);
                const Model_Index member = device_of_variable(v.index);
                if (member.container != drawing || !switch_fields(member.index))
                    continue;
                diagram_struct *mo = object_record(member.index);
                const SInt16 own = mo->selection_state;
                // The member borrows the master's selection for this one drawing and keeps its own
                // hover bit. Its own state goes back straight after, through a fresh lookup of the
                // record.
                mo->selection_state = SInt16(selection | (own & kHoverHighlight)); // a hovered member shows it
                draw_box_switch_body(member.index, run_highlight(member.index), false);
                if ((mo = object_record(member.index)) != nullptr)
                    mo->selection_state = own;
            }
        } else if (!member_of_group(object)) {
            // A member draws nothing when asked directly: its master paints it, after the group's
            // background that would otherwise cover it.
            draw_box_switch_body(object, highlight, false);
        }
    } else if (switch_style_code(*r) == kLeverSwitch) {
        draw_lever_switch(object, highlight);
    }
    SetPenState(&pen);
    set_fore_colour_index(1);
}

// --- Invalidation ---

void inval_switch(SInt16 object)
{
    // Members are left to their master, whose branch below walks their labels and whose frame is
    // laid out to enclose theirs.
    if (member_of_group(object))
        return;
    Slider_Type *r = switch_fields(object);
    if (!r)
        return;
    Drawing_Handle drawing = current_drawing_model();
    if (!run_under_way()) {
        if (group_flag(*r)) {
            for (SInt16 i = 0; i < device_link_count_in(drawing, object); ++i) {
                const Model_Index member = device_of_variable(device_link_at(drawing, object, i).index);
                if (member.container == drawing && switch_fields(member.index))
                    inval_window_rect(switch_label_rect(member.index));
            }
        } else {
            inval_window_rect(switch_label_rect(object));
        }
    }
    const Run_Specs *specs = current_run_specs();
    // Once a run has left its start time the frame is no longer invalidated here: with a start of
    // 0 and a dt of 0.25, calls from 0.25 on return at this point. redraw_switch has no such
    // limit.
    if (run_under_way() && specs && g_run_clock.sim_time != specs->start_time)
        return;
    Rect f = switch_window_frame(object);
    inval_window_rect(f);
}

void redraw_switch(Drawing_Handle drawing, SInt16 object)
{
    WindowPtr window = current_drawing_window();
    // push_drawing_model stands last in the test, so an early return leaves nothing pushed and the
    // single pop at the end matches.
    if (!window || drawing_window_model(window) != drawing || !push_drawing_model(drawing))
        return;
    {
        Port_Keeper keep;
        SetPort(reinterpret_cast<GrafPtr>(window));
        Rect f = switch_window_frame(object);
        InsetRect(&f, -2, -2);
        inval_window_rect(f);
        inval_window_rect(switch_label_rect(object));
        Slider_Type *r = switch_fields(object);
        // Member labels stand to the right of the master's frame, so invalidating the frame alone
        // would leave old ones on screen.
        for (SInt16 i = 0; r && group_flag(*r) && i < device_link_count_in(drawing, object); ++i) {
            const Model_Index member = device_of_variable(device_link_at(drawing, object, i).index);
            if (member.container == drawing && switch_fields(member.index)) {
                Rect m = switch_window_frame(member.index);
                inval_window_rect(m);
                inval_window_rect(switch_label_rect(member.index));
            }
        }
    }
    pop_drawing_model();
}
