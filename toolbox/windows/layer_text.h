// Text of the layer's own drawing (window titles, menus): measured and drawn in the current port
// with the system font at 12 points, through two procedures that tests or a later text engine may
// replace.
#pragma once

#include "toolbox/types.h"

using Layer_Text_Width_Proc = SInt16 (*)(ConstStringPtr s);
using Layer_Text_Draw_Proc = void (*)(ConstStringPtr s); // at the pen, baseline at the pen's v

void set_layer_text_procs(Layer_Text_Width_Proc width, Layer_Text_Draw_Proc draw); // null: the defaults
SInt16 layer_text_width(ConstStringPtr s);
void layer_draw_text(ConstStringPtr s);
