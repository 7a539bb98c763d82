// The three-state button: a control definition for check boxes (variant 1) and round buttons
// (variant 2) whose value is 0 off, 1 on or 2 mixed, which the program's dialogs use where a
// choice covers several things that differ. Inactive, it shows its box empty and dimmed.
#pragma once

#include "toolbox/controls/controls.h"

constexpr SInt16 kTristateDefinition = 200; // procID = 200 * 16 + variant
enum : SInt16 { kTristateSquare = 1, kTristateRound = 2 };
constexpr SInt16 kTristateProcSquare = kTristateDefinition * 16 + kTristateSquare;
constexpr SInt16 kTristateProcRound = kTristateDefinition * 16 + kTristateRound;

// The control definition procedure.
long tristate_button(SInt16 variant, ControlHandle control, SInt16 message, long parameter);
// The box of a control: 14 x 14, 2 pixels right of and 3 below its top-left corner.
Rect tristate_box(const Rect &control_rect);
