/*
 * Writes a label as a column of single characters: the length fixes where the block starts, the
 * index gives each baseline, and each character is centred by its own width.
 */
#include "release6/vertical_label.h"

#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/port.h"

#include <cstring>
#include <string>

SInt32 c_string_length(const char *text) { return text ? SInt32(std::strlen(text)) : 0; }

Point vertical_character_place(const Rect &rect, SInt32 n, SInt32 i)
{
    const SInt32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The last pitch is added because y is a baseline, not a top. With a rectangle from 0 to 100
    // and 4 characters, the first lands at 50 - 26 + 13 = 37 and the last at 76.
    const SInt32 y = rect.top + h / 2 - (n * kVerticalLinePitch) / 2 + kVerticalLinePitch * i + kVerticalLinePitch;
    return Point{SInt16(y), SInt16(rect.left + w / 2)};
}

void draw_vertical_cstring(WindowPtr window, const char *text, const Rect &rect)
{
    const SInt32 n = c_string_length(text);
    if (!window || n == 0)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    std::string shown(text, size_t(n));
    breaks_and_underscores_to_spaces(shown.data());
    for (SInt32 i = 0; i < n; ++i) {
        const Point at = vertical_character_place(rect, n, i);
        const SInt16 width = CharWidth(UInt8(shown[size_t(i)]));
        MoveTo(SInt16(at.h - width / 2), at.v);
        DrawChar(UInt8(shown[size_t(i)]));
    }
    SetPort(saved);
}
