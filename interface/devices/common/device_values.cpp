// Device values: mappings, rounding, texts and the value a run takes.
#include "interface/devices/common/device_values.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "engine/kernel/run_clock.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switches.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A negative power is taken as the reciprocal of the positive one, so -2 gives 1.0 / 100.
double power_of_ten(SInt32 n) { return n >= 0 ? std::pow(10.0, n) : 1.0 / std::pow(10.0, -n); }

// Truncates toward zero, so 250 gives 2 and 0.05 (log10 about -1.3) gives -1. Zero is answered
// apart because its logarithm is infinite.
SInt16 decimal_exponent(double v) { return v == 0 ? 0 : SInt16(std::trunc(std::log10(std::fabs(v)))); }

std::string printed(const char *format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

double range_of(const Slider_Type &r) { return r.value_8 - r.value_0; }

double dt_now()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1.0;
}

} // namespace

// --- Thumb travel and knob angles ---

SInt32 thumb_travel() { return scale_length(108) - scale_length(8); }

// Maps the value linearly onto the travel. With range 0 to 50 and a travel of 100, 12.8 lands at
// 25.6, which is 26 when rounded and 25 otherwise. Values outside the range stop at the ends; an
// empty range or a non-finite value gives 0.
SInt16 thumb_position_for(const Slider_Type &r, double value, bool rounded)
{
    const double range = range_of(r);
    if (range == 0 || !std::isfinite(value))
        return 0;
    const double p = (value - r.value_0) * double(thumb_travel()) / range;
    const double at = rounded ? std::floor(p + 0.5) : std::trunc(p);
    return SInt16(std::clamp(at, 0.0, double(thumb_travel())));
}

// The knob sweeps 270 degrees, starting at 225 and passing through 0 to 135. For a range of 0 to
// 100, value 0 gives 225, 25 gives 293, 50 gives 0 and 100 gives 135.
SInt16 knob_angle_for(const Slider_Type &r, double value)
{
    const double range = range_of(r);
    if (range == 0 || !std::isfinite(value))
        return 225;
    // The ends are ordered first because a range may run downwards and std::clamp needs low before
    // high. This also keeps n within 0 to 270.
    const double v = std::clamp(value, std::min(r.value_0, r.value_8), std::max(r.value_0, r.value_8));
    const SInt32 n = SInt32(std::trunc((v - r.value_0) * 270 / range + 0.5));
    if (n >= 0 && n < 135)
        return SInt16(n + 225);
    if (n >= 135 && n <= 270)
        return SInt16(n - 135);
    return SInt16(n);
}

// Inverse of the angle mapping: 225 gives 0, 0 gives 135 and 135 gives 270. Angles in the gap
// between the two ends snap to an end, with 180 itself going to the maximum.
SInt16 knob_sweep_of_angle(SInt16 a)
{
    if (a >= 0 && a <= 135)
        return SInt16(a + 135);
    if (a > 135 && a <= 180)
        return 270;
    if (a > 180 && a < 225)
        return 0;
    return SInt16(a - 225);
}

// A member of a group gets no pulse of its own. Modes other than 1 and 2 store kNoPulse, which
// also cancels a pulse still pending.
void start_device_pulse(Slider_Type *r)
{
    if (!r || object_ref_valid(master(*r)))
        return;
    note_device_change();
    pulse_left(*r) = pulse_mode(*r) == 1 ? 1.0 : pulse_mode(*r) == 2 ? dt_now() : kNoPulse;
}

// Here `at` is an angle for a knob and a thumb offset for a slider. The stored position is left as
// it is; only the value, rounded to the device's step, and the pulse change.
void device_value_from_position(Slider_Type *r, bool knob, SInt16 at)
{
    if (!r)
        return;
    note_device_change();
    const double range = range_of(*r);
    double v;
    // The factor is 1/270, the full sweep: angle 0 is a sweep of 135, half of the range.
    if (knob)
        v = r->value_0 + range * knob_sweep_of_angle(at) * 0.003703703703703704;
    else
        v = thumb_travel() > 0 ? r->value_0 + range / double(thumb_travel()) * at : r->value_0;
    device_value(*r) = round_device_value(*r, v, nullptr, 0);
    start_device_pulse(r);
}

// --- Rounding and texts ---

double round_device_value(const Slider_Type &r, double v, std::string *text, SInt16 mode)
{
    double rounded = v;
    // Rounds the magnitude and puts the sign back, so mode 1 moves away from zero and mode -1
    // towards it. With step digits 4 the step is 0.01: 3.14159 becomes 3.14 by default and 3.15 in
    // mode 1, and -3.14159 becomes -3.15 in mode 1.
    if (r.value_60 != 1) {
        // The upward bias stays just below 1 so that a value already on a step is not pushed to
        // the next one. The small downward bias keeps a product such as 313.99999999 from losing a
        // whole step.
        const double bias = mode == 1 ? 0.9999999 : mode == -1 ? 0.0000001 : 0.5;
        rounded = std::floor(std::fabs(v) * power_of_ten(6 - r.value_60) + bias) * power_of_ten(r.value_60 - 6);
        if (v < 0)
            rounded = -rounded;
    }
    if (text) {
        // The named accessors take a non-const record, so the two signed bytes are read directly
        // here. The text shows the value divided by the power of ten: 12500 with exponent 3 and
        // one decimal reads "12.5".
        const SInt16 decimals = SInt16(reinterpret_cast<const SInt8 &>(r.bytes_62[1]));
        const SInt16 exponent = SInt16(reinterpret_cast<const SInt8 &>(r.bytes_62[0]));
        *text = format_value_plain(rounded == 0 ? rounded : rounded / power_of_ten(exponent), decimals);
    }
    return rounded;
}

std::string format_value_plain(double value, SInt16 decimals)
{
    if (!std::isfinite(value))
        return "?";
    if (value == 0)
        value = 0; // never "-0"
    // The largest double has 309 digits before the point; with a sign, the point and at most 20
    // decimals it still fits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", int(std::clamp<SInt16>(decimals, 0, 20)), value);
    return buffer;
}

// Precision follows the width of the range, not the value: over a span of 50, 12.6 reads "13", and
// over a span of 5, 3.14159 reads "3.1".
std::string format_device_value(const Slider_Type &r, double v)
{
    if (!std::isfinite(v))
        return "?";
    const double span = std::fabs(range_of(r));
    if (span >= 10)
        v = std::floor(v + 0.5);
    else if (span >= 1)
        v = std::floor(10 * v + 0.5) * 0.1;
    if (span > 1000000)
        return printed("%.3g", v);
    if (span >= 10) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%ld", long(v));
        return buffer;
    }
    if (span >= 1)
        return printed("%.1f", v);
    // The limits from here down sit a little under the powers of ten, so a span such as 0.3 - 0.2,
    // which comes out just below 0.1, still gets two decimals.
    if (span >= 0.095)
        return printed("%.2f", v);
    if (span >= 0.0095)
        return printed("%.3f", v);
    if (span >= 0.00095)
        return printed("%.4f", v);
    if (span >= 0.000095)
        return printed("%.5f", v);
    return printed("%.3g", v);
}

double scale_by_exponent(double value, SInt16 exponent) { return value * power_of_ten(exponent); }

// Gives 0 while both ends have exponents strictly within w, except that for w 6 a range narrower
// than 0.000002 is scaled anyway. Otherwise ends of similar size share the lower exponent: 1000000
// to 50000000 gives 6.
SInt16 compute_display_exponent(double min, double max, SInt16 w)
{
    const SInt16 a = decimal_exponent(min), b = decimal_exponent(max);
    const bool inside = a > -w && a < w && b > -w && b < w;
    if (inside && !(w == 6 && std::fabs(max - min) < 2 / std::pow(10.0, 6)))
        return 0;
    if (std::abs(a - b) <= w - 1)
        return std::min(a, b);
    // A zero end has exponent 0 only by convention, so the other end decides: 0 to 50000000 gives
    // 7.
    if (min == 0)
        return b;
    if (max == 0)
        return a;
    return std::max(a, b);
}

SInt16 choose_display_decimals(double min, double max, SInt16 step, SInt16 exponent, bool grouped)
{
    if (grouped) {
        if (max > 99) return 0;
        if (max > 9) return 1;
        if (max >= 1) return 2;
        if (max >= 0.1) return 3;
        return 4;
    }
    // The larger magnitude of the two ends, as it reads after scaling; -200 to 50 with exponent 0
    // gives 200.
    const double m = std::fabs(-min > max ? -min : -max) / power_of_ten(exponent);
    if (step == 1 || exponent > 8 || exponent < -7) {
        if (m > 99999) return 0;
        if (m > 9999) return 1;
        if (m > 999) return 2;
        if (m > 99) return 3;
        if (m > 0.9) return 4;
        return 5;
    }
    // k is the power of ten of the rounding step, and decimals finer than that step are not shown.
    // Step digits 4 give k = -2, so with exponent 0 and a maximum of 5 there are two decimals,
    // where an unrounded device would show four.
    const SInt16 k = SInt16(step - 6);
    if (exponent <= k) return 0;
    if (m > 99999) return 0;
    if (exponent == k + 1 || m > 9999) return 1;
    if (exponent == k + 2 || m > 999) return 2;
    if (exponent == k + 3 || m > 99) return 3;
    if (exponent == k + 4 || m > 9) return 4;
    return 5;
}

void update_display_scale(Slider_Type *r)
{
    if (!r)
        return;
    // The exponent comes first because the choice of decimals depends on it. Both must be worked
    // out again when the range, the step or the group membership changes.
    const SInt16 e = compute_display_exponent(min_value(*r), max_value(*r), 6);
    display_exponent(*r) = SInt8(std::clamp<SInt16>(e, -128, 127));
    const bool grouped = lists_links(*r) != 0 || object_ref_valid(master(*r));
    display_decimals(*r) = SInt8(choose_display_decimals(min_value(*r), max_value(*r), step_digits(*r), e, grouped));
}

// --- The running model ---

double device_value_for_model(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = device_record_in(drawing, object);
    if (!r)
        return 0;
    // Read before any reset below, so the evaluation that ends a pulse still returns the pulsed
    // value and the home value is seen from the next one.
    const double value = device_value(*r);
    if (object_ref_valid(master(*r)))
        return group_member_value(drawing, object);
    const Run_Clock &clock = g_run_clock;
    double &left = pulse_left(*r);
    switch (clock.run_phase) {
    case kPhaseInitialising:
        // The initial evaluation already uses up one DT. In mode 1 with DT 0.25, left starts at
        // 0.75 and steps through 0.5 and 0.25 to 0, so four evaluations see the value. In mode 2
        // only this one does.
        left = pulse_mode(*r) == 1 ? 1.0 - dt_now() : pulse_mode(*r) == 2 ? 0.0 : kNoPulse;
        // A preliminary evaluation must not send the device home, or the real one would miss the
        // pulse.
        if (clock.preliminary_evaluation || left == kNoPulse)
            return value;
        break;
    case kPhaseStepping:
        if (left == kNoPulse)
            return value;
        // Each call in this phase takes one DT off, so asking more than once a step shortens the
        // pulse.
        left -= dt_now();
        break;
    default:
        left = kNoPulse;
        return value;
    }
    if (left <= 0) {
        set_slider_value(drawing, object, home_value(*r));
        if ((r = device_record_in(drawing, object)) == nullptr)
            return value;
        pulse_left(*r) = kNoPulse;
        // set_slider_value has just marked the device as changed; going home is not a user's
        // change, so the mark is cleared after it and the button is redrawn.
        user_changed(*r) = 0;
        inval_device_restore_button(drawing, object);
    }
    return value;
}

void set_slider_value(Drawing_Handle drawing, SInt16 object, double v)
{
    Slider_Type *r = device_record_in(drawing, object);
    if (!r)
        return;
    note_device_change();
    Object_Handle o = drawing_object_handle(drawing, object);
    const bool knob = o && (*o)->kind == '@';
    // Invalidated both before and after the move, so that the old place and the new one are
    // redrawn.
    inval_device_moving_parts(drawing, object);
    device_value(*r) = v;
    // The value is stored as given, while the position is limited to the ends of the range. If the
    // drawing cannot be pushed, the value changes and the position stays.
    if (push_drawing_model(drawing)) {
        position(*r) = knob ? knob_angle_for(*r, v) : thumb_position_for(*r, v);
        pop_drawing_model();
    }
    inval_device_moving_parts(drawing, object);
    inval_device_restore_button(drawing, object);
    if ((r = device_record_in(drawing, object)) != nullptr)
        user_changed(*r) = 1;
}

// More than a plain read: during a run it also counts down a pending pulse and may send the device
// home.
double slider_value_in(Drawing_Handle drawing, SInt16 object)
{
    return device_value_for_model(drawing, object);
}

namespace {
// An "on" switch drives its variable through the current Act's map, not through the variable's
// driving link (which only an "off" one sets).
Model_Index switch_through_map(Entity_Handle e, SInt16 entity)
{
    if (!((*e)->flags & kFlagControllerLink))
        return ref_none();
    const Model_Index ref = device_of_variable(entity);
    return switch_fields_in(static_cast<Drawing_Handle>(ref.container), ref.index) ? ref : ref_none();
}
} // namespace

bool varied_by_sensitivity_runs(SInt16 entity)
{
    return sensitivity_on() && entity_in_sense_setup(entity);
}

bool device_drives_entity(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // An entity varied by sensitivity runs counts as undriven, whatever device is bound to it.
    if (!e || varied_by_sensitivity_runs(entity))
        return false;
    if (!(*e)->device_ref.container) // most variables have no device: the quick answer
        return switch_through_map(e, entity).container != nullptr;
    const Model_Index ref = (*e)->device_ref;
    auto d = static_cast<Drawing_Handle>(ref.container);
    Object_Handle o = drawing_object_handle(d, ref.index);
    if (!o)
        return false;
    switch ((*o)->kind) {
    case 'G':
    case 'N':
        return false;
    default:
        return interface_object_active(d, ref.index, current_simulation_model(), entity);
    }
}

bool device_answer_steady(SInt16 entity, SInt16 *watch)
{
    *watch = -1;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return true;
    Model_Index ref = (*e)->device_ref;
    // The map is consulted only when there is no driving link, and what it finds replaces ref for
    // the code below.
    if (!ref.container && !(ref = switch_through_map(e, entity)).container)
        return true; // nothing drives it
    auto d = static_cast<Drawing_Handle>(ref.container);
    Object_Handle o = drawing_object_handle(d, ref.index);
    if (!o)
        return true;
    switch ((*o)->kind) {
    case 'G':
    case 'N':
        return true;
    case '@':
    case 'J': {
        Slider_Type *r = device_record_in(d, ref.index);
        // A member's value depends on its group, so the group decides and may set *watch; on the
        // other paths it stays -1.
        if (r && object_ref_valid(master(*r)))
            return group_member_steady(d, ref.index, watch);
        // A pending pulse makes the answer unsteady, because the value will change by itself when
        // the pulse runs out.
        return !r || pulse_left(*r) == kNoPulse;
    }
    case 'W': {
        Slider_Type *r = switch_fields_in(d, ref.index);
        return !r || pulse_left(*r) == kNoPulse;
    }
    case 'L':
        return lid_row_steady(d, ref.index, SInt32((*e)->device_value));
    default:
        return false;
    }
}

double driving_device_value(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return 0;
    // Follows the same two routes as device_drives_entity: the driving link when there is one,
    // else the switch found through the map.
    if (!(*e)->device_ref.container) {
        const Model_Index ref = switch_through_map(e, entity);
        return svc_switch_value_in(static_cast<Drawing_Handle>(ref.container), ref.index);
    }
    return interface_object_value((*e)->device_ref, SInt32((*e)->device_value));
}
