// The colour swatch in the colour tool's button of the tool strip: where it lies, and what the
// shell's colour popup asks of it (its place, its pressed look), installed with the seam through
// which a click on the strip reaches that popup.
#pragma once

#include "toolbox/types.h"

// The swatch inside a colour tool button's rectangle: 14 x 6 pixels in its bottom-right corner.
Rect tool_colour_swatch(const Rect &button);
// Fills the tables: the strip's click in the swatch goes to colour_popup_click (shell).
void install_colour_swatch();
