/*
 * Keeps one cached set of text metrics and lends a port for measuring when none is current.
 * set_diagram_font styles the port in use at that moment and fills the cache, which the metric
 * getters return without touching a port. diagram_text_width measures with whatever style its port
 * carries, so the style must be set in that port first.
 */
#include "diagram/drawing/diagram_font.h"

#include "diagram/geometry/coordinates.h"
#include "store/model/drawing_model.h"
#include "toolbox/fonts/draw_text.h"

#include <algorithm>

namespace {

GrafPort g_measuring{};
bool g_measuring_open = false;

struct Diagram_Metrics {
    SInt16 size = 0;
    SInt16 line_height = 0;
    SInt16 ascent = 0;
    SInt16 descent = 0;
};
Diagram_Metrics g_metrics;

} // namespace

Measuring_Port::Measuring_Port() : made_current_(false)
{
    // A nested scope finds a port here and leaves `made_current_` false, so its end does not take
    // the port from the outer scope.
    if (current_port())
        return;
    if (!g_measuring_open) {
        OpenPort(&g_measuring); // makes it current
        g_measuring_open = true;
    } else {
        SetPort(&g_measuring);
    }
    made_current_ = true;
}

Measuring_Port::~Measuring_Port()
{
    if (made_current_)
        SetPort(nullptr);
}

void close_measuring_port()
{
    if (!g_measuring_open)
        return;
    // A closed port must not stay current, or later calls would draw or measure through it.
    if (current_port() == &g_measuring)
        SetPort(nullptr);
    ClosePort(&g_measuring);
    g_measuring_open = false;
}

void set_diagram_font()
{
    const Draw_Specs *s = current_draw_specs();
    SInt16 font = s ? s->name_font : 1;
    SInt16 size = SInt16(std::clamp<SInt32>(scale_length(s ? s->name_size : 9), 0, 127));
    Measuring_Port port;
    TextFont(font);
    TextFace(0);
    TextSize(size > 0 ? size : 1); // size 0 would mean the font's default; nothing is drawn below 3
    FontInfo info{};
    GetFontInfo(&info);
    // The cache keeps the scaled size itself, so 0 stays 0 here although the port was given 1.
    g_metrics.size = size;
    g_metrics.ascent = info.ascent;
    g_metrics.descent = info.descent;
    g_metrics.line_height = SInt16(info.ascent + info.descent + info.leading);
}

SInt16 diagram_text_size() { return g_metrics.size; }
SInt16 diagram_line_height() { return g_metrics.line_height; }
SInt16 diagram_ascent() { return g_metrics.ascent; }
SInt16 diagram_descent() { return g_metrics.descent; }

SInt16 diagram_text_width(const UInt8 *text, SInt16 count)
{
    if (!text || count <= 0)
        return 0;
    Measuring_Port port;
    return TextWidth(text, 0, count);
}
