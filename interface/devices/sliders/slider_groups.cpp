// Slider groups: layout, shares, totals, clicks and rebalancing.
#include "interface/devices/sliders/slider_groups.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/hover.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "shell/palettes/colour.h"
#include "shell/presentation/presentation_hooks.h"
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
#include <cmath>
#include <vector>

namespace {

// The totals area has two rows: kUsedText or kSharesText heads the upper one, depending on the run
// state, and kLeftText labels the lower one.
constexpr SInt16 kUsedText = 45, kLeftText = 38, kSharesText = 37; // of list 1002

SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// The order of the tests matters: the null container and the negative index are ruled out before
// the model's table is asked about the slot.
bool valid_entity(Model_Index v)
{
    auto model = static_cast<Simulation_Handle>(v.container);
    return model && v.index >= 0 && entity_slot_used(model, v.index);
}

double own_value(Model_Index v)
{
    return valid_entity(v) ? entity_current_value(static_cast<Simulation_Handle>(v.container), v.index) : 0;
}

// The members of a master in list order: (drawing, object) of each valid listed variable's device.
std::vector<Model_Index> members_of(Drawing_Handle drawing, SInt16 master_index)
{
    // Links whose variable is no longer valid or whose device has no record are left out, so a
    // position in this list need not match the position in the master's link list. A member may
    // lie in another drawing. Callers rely on each entry having had a device record when the list
    // was built.
    std::vector<Model_Index> out;
    const SInt16 n = device_link_count_in(drawing, master_index);
    for (SInt16 i = 0; i < n; ++i) {
        const Model_Index v = device_link_at(drawing, master_index, i);
        if (!valid_entity(v))
            continue;
        const Model_Index member = device_of_variable(v.index);
        if (device_record_in(static_cast<Drawing_Handle>(member.container), member.index))
            out.push_back(member);
    }
    return out;
}

Slider_Type *record_of(Model_Index ref) { return device_record_in(static_cast<Drawing_Handle>(ref.container), ref.index); }

// Stores a share and keeps the thumb in step with it. The share is written first and stands even
// when the member's drawing cannot be pushed; in that case the thumb position stays as it was. The
// pop runs only after a successful push, so the two stay balanced.
void set_share(Drawing_Handle drawing, SInt16 member, double share)
{
    note_device_change();
    Slider_Type *r = device_record_in(drawing, member);
    if (!r)
        return;
    device_value(*r) = share;
    if (push_drawing_model(drawing)) {
        position(*r) = thumb_position_for(*r, share);
        pop_drawing_model();
    }
}

// Adds up the shares as stored, in percent points, so the sum includes any rounding already done
// by member_share.
double share_total(const std::vector<Model_Index> &members)
{
    double total = 0;
    for (const Model_Index &m : members)
        if (Slider_Type *r = record_of(m))
            total += device_value(*r);
    return total;
}

// The listed variables' shares from their own values; the last member takes the remainder when
// the values total 100 or more.
void derive_shares(Drawing_Handle drawing, SInt16 master_index)
{
    // Below a total of 100 the values themselves, rounded, become the shares: 20 and 30 give 20
    // and 30, with 50 left unassigned. From 100 up they are scaled to percent of the total.
    const Handle list = device_links_in(drawing, master_index);
    const double total = sum_linked_values(device_link_count_in(drawing, master_index), list);
    const std::vector<Model_Index> members = members_of(drawing, master_index);
    for (const Model_Index &m : members)
        if (Slider_Type *r = record_of(m))
            set_share(static_cast<Drawing_Handle>(m.container), m.index, member_share(own_value(bound_variable(*r)), total));
    // Rounding each share separately can miss 100. Values 50, 50 and 50 total 150 and give 33
    // each, 99 together, so the last member becomes 33 + 100 - 99 = 34. The sum has to be read
    // after the loop has stored the rounded shares.
    if (total >= 100 && !members.empty()) {
        const Model_Index last = members.back();
        const double shares = share_total(members);
        set_share(static_cast<Drawing_Handle>(last.container), last.index, device_value(*record_of(last)) + 100 - shares);
    }
}

std::string list_text(SInt16 item)
{
    // A Pascal string: byte 0 holds the length and the characters start at byte 1, so the length
    // is passed explicitly rather than found from a terminator.
    Str255 text;
    store_string(text, 1002, item);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

void inval_member(const Model_Index &m)
{
    inval_device_moving_parts(static_cast<Drawing_Handle>(m.container), m.index);
}

} // namespace

// --- Layout ---

double member_share(double value, double total)
{
    // The branch for totals of 100 or more is the only one that divides, so a zero total cannot
    // reach the division. Adding 0.5 before truncating rounds halves up for positive values: 30 of
    // 200 gives trunc(15.5) = 15, and 50 of 150 gives trunc(33.83) = 33.
    if (total >= 100)
        return value != 0 ? std::trunc(value / total * 100 + 0.5) : 0;
    return std::trunc(value + 0.5);
}

// Copies what the group has in common: range, precision, display format, pulse, flags, home and
// base. The member keeps its own share, thumb position, bound variable and master reference.
// Nothing is copied when either record is absent or both are the same record.
void copy_master_settings(Drawing_Handle member_drawing, SInt16 member, Drawing_Handle master_drawing, SInt16 master_index)
{
    Slider_Type *r = device_record_in(member_drawing, member);
    Slider_Type *m = device_record_in(master_drawing, master_index);
    if (!r || !m || r == m)
        return;
    min_value(*r) = min_value(*m);
    max_value(*r) = max_value(*m);
    step_digits(*r) = step_digits(*m);
    display_exponent(*r) = display_exponent(*m);
    display_decimals(*r) = display_decimals(*m);
    pulse_mode(*r) = pulse_mode(*m);
    pulse_left(*r) = pulse_left(*m);
    user_changed(*r) = user_changed(*m);
    show_range(*r) = show_range(*m);
    disabled(*r) = disabled(*m);
    home_value(*r) = home_value(*m);
    base_value(*r) = base_value(*m);
    Object_Handle mo = drawing_object_handle(master_drawing, master_index);
    Object_Handle ro = drawing_object_handle(member_drawing, member);
    if (mo && ro) {
        (*ro)->face = (*mo)->face; // the value field shown or hidden as on the master
    }
}

// Works on the current drawing and does nothing unless the master lists at least one variable. For
// each valid variable it reuses or creates a device, then sets the shares, and only then fits the
// master's frame, which is measured from the placed members.
void layout_group_members(SInt16 master_index)
{
    note_device_change();
    Drawing_Handle drawing = current_drawing_model();
    Slider_Type *m = device_record(master_index);
    if (!m || !lists_links(*m))
        return;
    const SInt16 n = device_link_count_in(drawing, master_index);
    if (n == 0)
        return;
    // The column starts one spacing below the master, unless the first valid variable already has
    // a device here; then that device stays put and the others line up below it. With the first at
    // v = 100 the next ones go to 100 plus one spacing, 100 plus two, and so on, even if they
    // stood elsewhere before.
    Point place = object_location(master_index);
    place.v = SInt16(place.v + kSliderMemberSpacing);
    bool first = true;
    std::vector<Model_Index> members;
    for (SInt16 i = 0; i < n; ++i) {
        const Model_Index v = device_link_at(drawing, master_index, i);
        if (!valid_entity(v))
            continue;
        const Model_Index existing = device_of_variable(v.index);
        // A device is reused only if it is a 'J' object with a record in this same drawing. In
        // other cases a new one is created for the variable.
        const bool has = existing.container == drawing && object_kind(existing.index) == 'J' &&
                         device_record(existing.index) != nullptr;
        if (first && has)
            place = object_location(existing.index);
        else if (!first)
            place.v = SInt16(place.v + kSliderMemberSpacing);
        first = false;
        SInt16 member;
        if (has) {
            member = existing.index;
            set_object_location(member, place);
        } else {
            member = create_diagram_entity('J', place, kNoIndex, false);
            Slider_Type *r = device_record(member);
            if (!r)
                continue;
            // The new device is tied in both directions: its record names the master and the
            // variable, and the variable is linked back to the device. The second link matters
            // here because derive_shares finds members by going from variable to device.
            master(*r) = make_ref(drawing, master_index);
            bound_variable(*r) = v;
            active(*r) = 1;
            // An installed presentation hook takes over making the link; the direct call is the
            // fallback when there is none.
            if (presentation_support_hooks().add_entity_object_link)
                presentation_support_hooks().add_entity_object_link(v.index, member);
            else
                set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index, drawing, member);
            diagram_struct *mo = object_record(master_index), *ro = object_record(member);
            if (mo && ro) {
                ro->colour_index = mo->colour_index;
                ro->label_place = -4;
                ro->label_dh = 102;
                FontInfo info{};
                GetFontInfo(&info);
                // Shifts the label up by half the text height: an ascent of 9 and a descent of 3
                // give -6.
                ro->label_dv = SInt16(-(info.ascent + info.descent) / 2);
            }
        }
        // Needed for reused devices, which may have had no master or a different one until now.
        if (Slider_Type *r = device_record(member))
            master(*r) = make_ref(drawing, master_index);
        copy_master_settings(drawing, member, drawing, master_index);
        members.push_back(make_ref(drawing, member));
    }
    // Runs after the loop because the scaling needs the total of the whole list, and because
    // set_share computes each thumb position from a record that must already carry the master's
    // settings.
    derive_shares(drawing, master_index);
    for (const Model_Index &mm : members)
        inval_object(mm.index);
    fit_master_frame(master_index);
    rebuild_run_plan_before_next_step();
}

// Leaves the stored frame alone when there are no members or the first one lies outside the
// current drawing.
void fit_master_frame(SInt16 master_index)
{
    Drawing_Handle drawing = current_drawing_model();
    const std::vector<Model_Index> members = members_of(drawing, master_index);
    diagram_struct *o = object_record(master_index);
    if (!o || members.empty() || members.front().container != drawing)
        return;
    Rect first = object_rect_with_label(members.front().index);
    Rect last = object_rect_with_label(members.back().index);
    // The members form a column in list order, so the first supplies the top and left and the last
    // supplies the bottom. The rectangle is measured in window coordinates and stored in model
    // coordinates, which group_frame converts back.
    Rect frame{first.top, first.left, last.bottom, std::max(first.right, last.right)};
    window_to_model_rect(&frame);
    object_record(master_index)->frame = frame;
}

// The negative insets enlarge the frame by 7 at the sides and 4 above and below, and 30 more are
// added at the bottom for the totals and the restore button. With lengths unscaled, a frame from
// top 100 to bottom 200 and left 50 to right 150 becomes 96 to 234 and 43 to 157. Drawing and
// click testing both start from this rectangle.
Rect group_frame(SInt16 master_index)
{
    const diagram_struct *o = object_record(master_index);
    if (!o)
        return Rect{0, 0, 0, 0};
    Rect r = o->frame;
    model_to_window_rect(&r);
    InsetRect(&r, SInt16(-s(7)), SInt16(-s(4)));
    r.bottom = SInt16(r.bottom + s(30));
    return r;
}

// --- Values ---

double group_member_value(Drawing_Handle drawing, SInt16 member)
{
    // Turns a member's share into an amount: a share of 25 on a base of 400 gives 100. A device
    // whose master has no record is treated as standalone, and its value is returned as it is.
    Slider_Type *r = device_record_in(drawing, member);
    if (!r)
        return 0;
    const Model_Index mref = master(*r);
    Slider_Type *m = record_of(mref);
    if (!m)
        return device_value(*r);
    const Model_Index stock = bound_variable(*m);
    if (valid_entity(stock) && device_variable_is_stock(*m)) {
        auto model = static_cast<Simulation_Handle>(stock.container);
        const Entity_Handle e = model_entity_handle(model, stock.index);
        // Reading the value also refreshes the base stored in the member's record. While the run
        // is initialising the value comes from entity_current_value; otherwise it is read straight
        // from the entity.
        base_value(*r) = g_run_clock.run_phase == kPhaseInitialising ? entity_current_value(model, stock.index) : (*e)->value;
    }
    // A master bound to a variable that is not a stock keeps its variable: the stored base holds.
    return device_value(*r) * 0.01 * base_value(*r);
}

// Tells whether a member's value can be taken as constant, and on what condition. True with watch
// at -1 means it depends on no stock; true with an index means it holds as long as that stock does
// not change; false means no such promise can be given.
bool group_member_steady(Drawing_Handle drawing, SInt16 member, SInt16 *watch)
{
    *watch = -1;
    Slider_Type *r = device_record_in(drawing, member);
    Slider_Type *m = r ? record_of(master(*r)) : nullptr;
    if (!m)
        return true;
    const Model_Index stock = bound_variable(*m);
    if (!valid_entity(stock) || !device_variable_is_stock(*m))
        return true;
    // The caller receives only an index without a model, so a stock outside the current model
    // cannot be reported through watch.
    if (stock.container != current_simulation_model())
        return false;
    *watch = stock.index;
    return true;
}

// Prefers the live value of the master's variable while a run is going or paused, and the stored
// base when stopped or when the entity is undefined. The result is at least 0.0001, so a zero or
// negative stock still yields a positive base.
double group_base(Drawing_Handle drawing, SInt16 master_index)
{
    Slider_Type *m = device_record_in(drawing, master_index);
    if (!m)
        return 0.0001;
    double base = base_value(*m);
    const entity_struct *e = device_entity(*m);
    if (run_state().state != kRunStopped && e && e->defined)
        base = e->value;
    return std::max(base, 0.0001);
}

// Applies one base, the master's, to every share: shares of 30 and 45 on a base of 200 give 60 +
// 90 = 150.
double group_used_total(Drawing_Handle drawing, SInt16 master_index)
{
    const double base = group_base(drawing, master_index);
    double used = 0;
    for (const Model_Index &m : members_of(drawing, master_index))
        if (Slider_Type *r = record_of(m))
            used += device_value(*r) * 0.01 * base;
    return used;
}

// Keeps the share of the member just moved and lowers the others until the group is back to 100 or
// nothing more can be taken. It must run after the new share has been stored, since it works from
// the stored values.
void rebalance_group(Drawing_Handle drawing, SInt16 member)
{
    Slider_Type *moved = device_record_in(drawing, member);
    if (!moved || !object_ref_valid(master(*moved)))
        return;
    const Model_Index mref = master(*moved);
    const std::vector<Model_Index> members = members_of(static_cast<Drawing_Handle>(mref.container), mref.index);
    // The list size stands for "not found". With fewer than two members there is nobody to take
    // points from, and the check also keeps the divisor below from being zero.
    size_t at = members.size();
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].container == drawing && members[i].index == member)
            at = i;
    if (at == members.size() || members.size() < 2)
        return;
    const SInt32 others = SInt32(members.size()) - 1;
    auto lower = [&](size_t i, double by) {
        // A share stops at 0, so a call may remove less than asked. That is why the total is
        // measured again on each pass.
        Slider_Type *r = record_of(members[i]);
        const double to = std::max(0.0, device_value(*r) - by);
        set_share(static_cast<Drawing_Handle>(members[i].container), members[i].index, to);
        inval_member(members[i]);
        // The change is recorded on the master, not on the member, because the restore button
        // belongs to the group.
        if (device_variable_constant(*r))
            if (Slider_Type *m = record_of(mref))
                user_changed(*m) = 1;
    };
    for (int guard = 0; guard < 10000; ++guard) {
        const double total = share_total(members);
        if (total <= 100)
            break;
        bool any_above = false;
        // Stops the loop once the other members are down to 0, even if the moved one alone exceeds
        // 100.
        for (size_t i = 0; i < members.size(); ++i)
            if (i != at && device_value(*record_of(members[i])) > 0)
                any_above = true;
        if (!any_above)
            break;
        // Only whole points are taken back: a total of 100.6 gives an excess of 0 and is left as
        // it is.
        SInt32 excess = SInt32(std::trunc(total)) - 100;
        if (excess <= 0)
            break;
        // Fewer points than other members: take one each, starting with the member after the moved
        // one and wrapping round, and skip those already at 0.
        if (excess < others) {
            for (size_t k = 1; k < members.size() && excess > 0; ++k) {
                const size_t i = (at + k) % members.size();
                if (device_value(*record_of(members[i])) > 0) {
                    lower(i, 1);
                    --excess;
                }
            }
        } else {
            // Integer division gives the equal part, and the remainder is left to the next pass.
            // With shares 70 (moved), 20, 10 and 7 the excess is 7 and each of the three loses 2,
            // leaving 18, 8 and 5 and a total of 101. The next pass takes the last point from the
            // 18.
            const SInt32 each = (excess / others * others) / others;
            for (size_t k = 1; k < members.size(); ++k)
                lower((at + k) % members.size(), each);
        }
    }
    if (Slider_Type *m = record_of(mref); m && user_changed(*m))
        inval_device_restore_button(static_cast<Drawing_Handle>(mref.container), mref.index);
}

// Discards the shares set by hand and derives them again from the variables' own values. The base
// must be brought up to date and handed to the members as well, since group_member_value
// multiplies by the member's copy.
void restore_slider_group(SInt16 master_index)
{
    note_device_change();
    Drawing_Handle drawing = current_drawing_model();
    Slider_Type *m = device_record(master_index);
    if (!m)
        return;
    const entity_struct *e = device_entity(*m);
    // An invalid stock keeps the stored base.
    if (e && run_state().state != kRunPaused)
        base_value(*m) = entity_current_value(static_cast<Simulation_Handle>(bound_variable(*m).container), bound_variable(*m).index);
    home_value(*m) = base_value(*m);
    for (const Model_Index &mm : members_of(drawing, master_index))
        if (Slider_Type *r = record_of(mm)) {
            base_value(*r) = base_value(*m);
            user_changed(*r) = 0;
        }
    derive_shares(drawing, master_index);
    user_changed(*m) = 0;
    inval_object(master_index);
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
}

// Adopts the stock's present value as the base of the master and its members. Shares stay the
// same, so the amounts move with the base: at a share of 25, going from 200 to 300 turns 50 into
// 75. A master whose variable is not a stock is left unchanged.
void draw_group_member_totals(Drawing_Handle drawing, SInt16 master_index)
{
    Slider_Type *m = device_record_in(drawing, master_index);
    if (!m || !lists_links(*m) || !device_variable_is_stock(*m))
        return;
    const entity_struct *e = device_entity(*m);
    base_value(*m) = e->value;
    if (device_variable_constant(*m))
        home_value(*m) = base_value(*m);
    for (const Model_Index &mm : members_of(drawing, master_index))
        if (Slider_Type *r = record_of(mm)) {
            base_value(*r) = base_value(*m);
            inval_member(mm);
        }
    // Set before the redraw, because draw_slider_with_group shows the restore button only while
    // this flag is on.
    user_changed(*m) = 1;
    redraw_drawing_object(drawing, master_index);
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
}

// --- Drawing ---

void draw_group_totals(SInt16 master_index, SInt16 heading)
{
    Drawing_Handle drawing = current_drawing_model();
    Slider_Type *m = device_record(master_index);
    if (!m)
        return;
    const double base = group_base(drawing, master_index);
    // The exponent and decimals are worked out once from the stored base, so both rows show the
    // same number of decimals.
    const SInt16 exponent = compute_display_exponent(0, base_value(*m), 6);
    const SInt16 decimals = choose_display_decimals(0, base_value(*m), step_digits(*m), exponent, false);
    const double used = group_used_total(drawing, master_index);
    // Both amounts are held at 0 or above: a base of 200 with 150 used shows 150 and 50, and using
    // more than the base shows 0 left.
    const double values[2] = {std::max(used, 0.0), std::max(base - used, 0.0)};
    const SInt16 labels[2] = {heading, kLeftText};
    const Rect frame = group_frame(master_index);
    // The font has to be set before its metrics are read, as GetFontInfo reports on the port's
    // current font.
    set_diagram_font();
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 line = SInt16(info.ascent + info.descent + info.leading);
    const SInt16 left = SInt16(frame.left + s(10)), right = SInt16(frame.right - s(10));
    for (int k = 0; k < 2; ++k) {
        // Row 0 sits one line above row 1. With lengths unscaled, a frame bottom of 234 and a line
        // height of 12 put the baselines at 216 and 228.
        const SInt16 baseline = SInt16(frame.bottom - s(6) - (1 - k) * line);
        // The row is painted over first, so a shorter number leaves no digits of the previous one
        // behind when only the totals are redrawn.
        Rect clear{SInt16(baseline - info.ascent), left, SInt16(baseline + info.descent), right};
        set_fore_colour_index(0);
        PaintRect(&clear);
        set_fore_colour_index(1);
        const std::string label = list_text(labels[k]);
        MoveTo(left, baseline);
        DrawText(label.data(), 0, SInt16(label.size()));
        std::string number = format_value_plain(values[k], decimals);
        group_thousands(&number);
        // The number gets what the label leaves, less a small gap, and is fitted to that width
        // before its final width is used to align it right.
        const SInt16 room = SInt16(right - left - TextWidth(label.data(), 0, SInt16(label.size())) - s(4));
        fit_string_to_width(&number, room);
        MoveTo(SInt16(right - TextWidth(number.data(), 0, SInt16(number.size()))), baseline);
        DrawText(number.data(), 0, SInt16(number.size()));
    }
}

void draw_group_totals_of(SInt16 master_index)
{
    if (value_field_shown(master_index))
        draw_group_totals(master_index, run_state().state == kRunStopped ? kUsedText : kSharesText);
}

void draw_slider_with_group(SInt16 object)
{
    diagram_struct *o = object_record(object);
    Slider_Type *m = device_record(object);
    if (!o || !m)
        return;
    if (object_ref_valid(master(*m)))
        return; // its master draws it
    const std::vector<Model_Index> members = members_of(current_drawing_model(), object);
    // A device without a working list of variables is drawn as a plain slider, with no group frame
    // or totals.
    if (!lists_links(*m) || device_link_count_in(current_drawing_model(), object) == 0) {
        draw_slider(object);
        return;
    }
    if (o->flag_word & 0x1000)
        return;
    PenState pen;
    GetPenState(&pen);
    Rect frame = group_frame(object);
    set_fore_colour_index(UInt32(o->colour_index));
    FrameRect(&frame);
    set_fore_colour_index(1);
    if (value_field_shown(object)) {
        draw_group_totals_of(object);
        if (user_changed(*m)) {
            // The same rectangle is built in group_click; the two must stay equal, or the button
            // would react somewhere other than where it appears.
            const Rect b{SInt16(frame.bottom - s(18)), SInt16(frame.left + s(7)), SInt16(frame.bottom - s(18) + s(15)),
                         SInt16(frame.left + s(7) + s(15))};
            draw_bevel_rect(current_port(), b, false, UInt32(o->colour_index));
            MoveTo(SInt16(b.left + 4), SInt16(b.bottom - 4));
            DrawText("U", 0, 1);
        }
    }
    // Members are drawn with the master's selection state so the group looks selected as a whole.
    // Each member's own state is put back afterwards; the record is looked up again for that and
    // may be gone.
    const SInt16 selection = o->selection_state;
    for (const Model_Index &mm : members) {
        if (mm.container != current_drawing_model())
            continue;
        diagram_struct *r = object_record(mm.index);
        const SInt16 own = r->selection_state;
        r->selection_state = SInt16(selection | (own & kHoverHighlight)); // a hovered member shows it
        draw_slider(mm.index);
        if ((r = object_record(mm.index)) != nullptr)
            r->selection_state = own;
    }
    // Comes last so that the dimming lies over the members and totals already drawn.
    if (Slider_Type *again = device_record(object))
        dim_device_rect(frame, object, *again);
    SetPenState(&pen);
}

// --- Clicks ---

bool group_click(SInt16 master_index, Point where, const EventRecord *event)
{
    Slider_Type *m = device_record(master_index);
    if (!m)
        return false;
    if (!lists_links(*m))
        return device_click_one(master_index, where, event);
    // A disabled group reports the click as handled without acting on it, so neither the button
    // nor a member sees it.
    if (disabled(*m))
        return true;
    const Rect frame = group_frame(master_index);
    const Rect b{SInt16(frame.bottom - s(18)), SInt16(frame.left + s(7)), SInt16(frame.bottom - s(18) + s(15)),
                 SInt16(frame.left + s(7) + s(15))};
    // Tested before the members, and only while there is something to restore.
    if (user_changed(*m) == 1 && PtInRect(where, &b)) {
        restore_slider_group(master_index);
        return true;
    }
    for (const Model_Index &mm : members_of(current_drawing_model(), master_index)) {
        if (mm.container != current_drawing_model())
            continue;
        const Rect f = device_frame(mm.index);
        if (PtInRect(where, &f)) {
            const bool used = device_click_one(mm.index, where, event);
            // Runs after the click has been handled, when the member's new share is stored. If the
            // total is still 100 or less it changes no share.
            rebalance_group(current_drawing_model(), mm.index);
            return used;
        }
    }
    return false;
}

// Turns a master or a member back into a standalone device: without the list flag and the master
// reference, drawing and clicks treat it as a single one. A null or emptied handle is ignored.
void clear_device_links(Object_Handle object)
{
    if (!object || !*object)
        return;
    diagram_struct *o = *object;
    if (o->references)
        DisposeHandle(o->references);
    // Pointer and count are cleared together with the disposal, so nothing can follow the freed
    // list or count entries in it.
    o->references = nullptr;
    o->reference_count = 0;
    // The size check keeps a smaller record of another kind from being written to as a
    // Slider_Type.
    if (o->kind_record && GetHandleSize(o->kind_record) >= Size(sizeof(Slider_Type))) {
        Slider_Type &r = *reinterpret_cast<Slider_Type *>(*o->kind_record);
        lists_links(r) = 0;
        master(r) = ref_none();
    }
    // Only non-empty bounds move the location to their centre: top 100 and bottom 140 give v =
    // 120. With empty bounds the old location stays.
    if (o->bounds.bottom > o->bounds.top && o->bounds.right > o->bounds.left) // cached bounds are kept only by some paths
        o->location = Point{SInt16((o->bounds.top + o->bounds.bottom) / 2), SInt16((o->bounds.left + o->bounds.right) / 2)};
}
