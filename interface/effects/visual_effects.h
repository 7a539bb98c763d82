// Visual effects: animated transitions that replace what the current port shows by the picture of
// an off-screen world, piece by piece (strips, slats, tiles, growing shapes, random cells), with a
// short wait between the pieces. Effect numbers 1 to 31 choose one of the drawer families with its
// direction; the engine validates the request and runs the family's drawer over CopyBits.
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"

constexpr SInt16 kFirstEffectNumber = 1, kLastEffectNumber = 31;

// One run of the engine. Source and destination rectangles are in the world's and the current
// port's coordinates; every entry point passes the same rectangle for both.
struct Effect_Request {
    SInt16 family = 0;          // 1 to 20
    GWorldPtr source = nullptr; // holds the new picture
    const Rect *source_rect = nullptr;
    const Rect *destination_rect = nullptr;
    SInt16 step = 0;            // per family: pixels a step, tile size or number of steps; < 1: a default
    SInt16 delay = 0;           // ticks waited after each step
    SInt16 option = 0;          // direction 1-4 (families 1, 2, 20), opening mode (13), rows a step (11)
    void (*step_callback)() = nullptr; // after each step's wait
};

// --- The engine ---
// 0 when it ran; -108 for family 0 or a region that cannot be had; -50 without a world, for an
// empty rectangle, or a dissolve whose cells need fewer than 2 or more than 32 register bits.
// Families above 20 draw nothing and answer 0.
SInt16 run_visual_effect(const Effect_Request &request);

// --- Entry points ---
// The family's entry with its own step and delay over rect (null: the world's port rectangle, or
// without a world the current port's). Without a world the effect reveals black. True when the
// engine ran to its end.
bool show_effect_family(SInt16 family, GWorldPtr world, const Rect *rect, SInt16 option);
// Effect number 1 to 31; other numbers draw nothing and answer true.
bool show_visual_effect(SInt16 effect, GWorldPtr world, const Rect *rect);

// --- The minimal-standard random generator (families 4, 10 and 17) ---
void effect_random_seed(SInt32 seed);
SInt32 effect_random_next(); // 1 .. 2^31 - 2
// The next draw scaled to 0 .. range - 1.
SInt32 effect_random_below(SInt32 range);

// Fills the presentation entry that runs transitions.
void install_visual_effects();
