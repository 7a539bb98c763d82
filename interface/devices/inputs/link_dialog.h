// The link dialog: the variable list on the left, the chosen variable on the right, "Show" and
// "Clear" between them. Mode 0 links a graphical input device to a variable with a graphical
// function; mode 1 chooses the constant converter that a button controls.
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

#include <vector>

enum : SInt16 { kLinkDeviceMode = 0, kLinkButtonMode = 1 };

// Runs the dialog on a 'G' device (mode 0) or a button 'N' (mode 1) of the current drawing and
// applies the choice to the object and the current Act's links; true when OK was clicked.
bool gf_link_dialog(SInt16 object, SInt16 mode);

// Runs the dialog in its converter mode: the user picks a non-arrayed converter with a constant
// equation of the current model. `current` is the converter chosen now (or ref_none()). OK: the
// chosen converter's reference (ref_none() when the user cleared the choice); Cancel: ref_none().
// Nothing is changed: the caller stores the choice and links it in the Act.
Model_Index choose_controlled_converter(Model_Index current);

// The variables the dialog offers, in entity-table order.
std::vector<SInt16> gf_link_eligible(SInt16 mode);
// Whether an offered variable is shown gray and cannot be chosen, the dialog's initial and
// chosen variables given.
bool gf_link_entry_disabled(SInt16 mode, SInt16 entity, SInt16 initial, SInt16 chosen);
