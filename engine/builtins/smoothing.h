// The first-order smoothing stage that SMOOTH, SMOOTH3, SMOOTHN, TREND and their kin keep in their
// call state: its layout, and how it advances in each substep. Shared by the built-in routines
// and the run plan's column form, which reads the run clock once for many stages.
#pragma once

enum : int { kStageMade = 0, kStageRate, kStageStart, kStageValue, kStageK1, kStageK2, kStageK3, kStageK4 };
constexpr long kStageSize = 8;

// What a stage reads of the run: whether this evaluation integrates (the stepping phase), the
// substep and DT.
struct Stage_Clock {
    bool integrating = false;
    int substep = 0;
    double dt = 1;
};

// Advances the stage's value by the rate of the previous evaluation, as a stock would be in this
// substep.
inline void integrate_stage(double *st, const Stage_Clock &clock)
{
    const double dt = clock.dt;
    double &s = st[kStageValue];
    double &s0 = st[kStageStart];
    double r = st[kStageRate];
    switch (clock.substep) {
    case 0: s0 = s; s = s0 + dt * r; break;
    case 1: s0 = s; st[kStageK1] = dt * r; s = s0 + st[kStageK1]; break;
    case 2: st[kStageK2] = dt * r; s = s0 + (st[kStageK1] + st[kStageK2]) * 0.5; break;
    case 3: s0 = s; st[kStageK1] = dt * r; s = s0 + 0.5 * st[kStageK1]; break;
    case 4: st[kStageK2] = dt * r; s = s0 + 0.5 * st[kStageK2]; break;
    case 5: st[kStageK3] = dt * r; s = s0 + st[kStageK3]; break;
    case 6:
        st[kStageK4] = dt * r;
        s = s0 + (st[kStageK1] + 2 * (st[kStageK2] + st[kStageK3]) + st[kStageK4]) / 6;
        break;
    default: break;
    }
}

// One first-order smoothing stage over `st`: starts at the initial value (or the input), then
// integrates towards the input with the given averaging time. Answers the smoothed value.
inline double smooth_stage(double *st, double input, double averaging, bool has_initial, double initial,
                           const Stage_Clock &clock)
{
    if (st[kStageMade] == 0) {
        st[kStageMade] = 1;
        st[kStageValue] = has_initial ? initial : input;
    } else if (clock.integrating) {
        integrate_stage(st, clock);
    }
    st[kStageRate] = (input - st[kStageValue]) / averaging;
    return st[kStageValue];
}
