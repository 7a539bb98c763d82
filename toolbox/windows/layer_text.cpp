// The swappable text procedures of the layer's own drawing.
#include "toolbox/windows/layer_text.h"

namespace {

SInt16 estimated_width(ConstStringPtr s) { return s ? SInt16(s[0] * 7) : 0; }
void draw_nothing(ConstStringPtr) {}

Layer_Text_Width_Proc width_proc = estimated_width;
Layer_Text_Draw_Proc draw_proc = draw_nothing;

} // namespace

void set_layer_text_procs(Layer_Text_Width_Proc width, Layer_Text_Draw_Proc draw)
{
    width_proc = width ? width : estimated_width;
    draw_proc = draw ? draw : draw_nothing;
}

SInt16 layer_text_width(ConstStringPtr s) { return width_proc(s); }
void layer_draw_text(ConstStringPtr s) { draw_proc(s); }
