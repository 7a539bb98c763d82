/*
 * Shows a press by inverting pixels, so a second call with the same arguments undoes it.
 */
#include "shell/palettes/button_feedback.h"

#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

void invert_button_rect(Rect r, bool rounded, SInt16 corner)
{
    if (rounded) {
        InvertRoundRect(&r, corner, corner);
        return;
    }
    InsetRect(&r, 1, 1);
    InvertRect(&r);
}
