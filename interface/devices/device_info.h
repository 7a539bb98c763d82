// The two small controls on a device face that concern its variable: the '?' button, shown when
// the variable has attached text, which opens a dialog with that text, and the triangle in the
// value box, which goes to the variable's own object on the model layer.
#pragma once

#include "toolbox/types.h"

struct entity_struct;

bool device_has_info_text(SInt16 object);
void track_device_info_button(SInt16 object);
// The modal dialog with the entity's name and its whole attached text; answers 1.
SInt16 device_info_dialog(SInt16 entity);
void track_device_goto_button(SInt16 object);
