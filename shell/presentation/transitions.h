// Page changes of a presentation revealed by a visual transition: the front drawing window drawn
// whole into an off-screen world, which a transition routine of the buttons then shows over the
// window; the page steps of navigation buttons and their way home to the first Scene.
#pragma once

#include "toolbox/quickdraw/gworld.h"
#include "toolbox/types.h"

constexpr SInt16 kLastEffect = 31;
constexpr SInt16 kPreviousPage = 3; // the direction of a step back

// The effect that shows effect n reversed; n itself outside 0 to 31.
SInt16 reversed_effect(SInt16 effect);
// Runs transition routine 1 to 31 with the world over rect; any other number does nothing. Answers
// the routine's result (true when it ran, and for a number that does nothing).
bool run_transition(SInt16 effect, GWorldPtr world, const Rect *rect);
// Draws the front drawing window into a world and reveals it with the effect (reversed: the
// routine's preparation first, the paired effect 250 ms later). False when no world could be
// made or the routine failed.
bool redraw_window_with_effect(SInt16 effect, bool reverse);

// A navigation button's step to the page before (direction 3) or after, through the layer switch;
// with an effect the new page is revealed by it.
void button_step_page(SInt16 part, SInt16 button, SInt16 direction);
// The first Scene of the current Act, revealed with the button's effect; the back history emptied.
void button_go_home(SInt16 button);
