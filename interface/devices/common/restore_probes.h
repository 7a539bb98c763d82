// The Restore menu's probes and the document lock's answer for the preference commands. A probe
// walks what the Restore command walks (the current Act's Panels, then the current Model's
// process layer) with the restore step of one kind in probe mode, so an item is enabled exactly
// when choosing it would put some device back.
#pragma once

#include "toolbox/types.h"

// True when the Restore menu item (3 graphical inputs, 5 knobs, 6 value displays, 7 sliders,
// 8 list input devices, 9 switches, 10 flash indicators) finds something to restore.
bool restore_item_has_work(SInt16 item);
// True unless the document lock is in force and its permission mask lacks some operation.
bool lock_allows_preferences();
// Fills the two device hooks.
void install_restore_probes();
