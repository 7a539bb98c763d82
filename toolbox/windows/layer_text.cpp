// The layer's text: the system font at 12 points in the current port, its settings restored.
#include "toolbox/windows/layer_text.h"

#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/port.h"

namespace {

// Reads the port's text settings when made and puts them back when it goes out of scope. The calls
// that restore them act on the current port, so the port must stay current for the object's whole
// life.
struct Saved_Text {
    GrafPtr port;
    SInt16 font, size, mode;
    Style face;
    Saved_Text()
    {
        port = current_port();
        if (!port)
            return;
        font = port->txFont;
        size = port->txSize;
        mode = port->txMode;
        face = port->txFace;
        TextFont(0);
        TextSize(12);
        TextFace(normal);
        TextMode(srcOr);
    }
    ~Saved_Text()
    {
        if (!port)
            return;
        TextFont(font);
        TextSize(size);
        TextFace(face);
        TextMode(mode);
    }
};

SInt16 system_width(ConstStringPtr s)
{
    // Without a port there is nothing to measure with, so the width is an estimate of 7 pixels a
    // character: a 5-character string gives 35, null gives 0.
    if (!s || !current_port())
        return s ? SInt16(s[0] * 7) : 0;
    Saved_Text saved;
    return StringWidth(s);
}

void system_draw(ConstStringPtr s)
{
    if (!s || !current_port())
        return;
    Saved_Text saved;
    DrawString(s);
}

Layer_Text_Width_Proc width_proc = system_width;
Layer_Text_Draw_Proc draw_proc = system_draw;

} // namespace

void set_layer_text_procs(Layer_Text_Width_Proc width, Layer_Text_Draw_Proc draw)
{
    width_proc = width ? width : system_width;
    draw_proc = draw ? draw : system_draw;
}

SInt16 layer_text_width(ConstStringPtr s) { return width_proc(s); }
void layer_draw_text(ConstStringPtr s) { draw_proc(s); }
