// The text style of names and labels on the current drawing: its font, plain, at its text size
// scaled by the zoom, with the metrics that label placement and drawing read. Measuring needs a
// port: the current one, or while none is current (a document read without windows) a port of
// the diagram's own that only measures.
#pragma once

#include "toolbox/types.h"

// Sets the drawing's text style in the measuring port and caches its metrics: text size =
// scale_length(drawing size), at most 127; line height = ascent + descent + leading.
void set_diagram_font();
SInt16 diagram_text_size(); // the scaled size set last; names are drawn from 3 on
SInt16 diagram_line_height();
SInt16 diagram_ascent();
SInt16 diagram_descent();

// Width of text in the diagram's style, in pixels (through the measuring port).
SInt16 diagram_text_width(const UInt8 *text, SInt16 count);

// The port that measures: the current port, or the diagram's own while none is current. The
// scope makes it current for its life.
class Measuring_Port {
public:
    Measuring_Port();
    ~Measuring_Port();
    Measuring_Port(const Measuring_Port &) = delete;
    Measuring_Port &operator=(const Measuring_Port &) = delete;

private:
    bool made_current_;
};
void close_measuring_port(); // at shutdown
