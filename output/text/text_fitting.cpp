/*
 * Fits text into tight places in two independent ways. fit_string_keep_prefix measures the first
 * three characters and lets fit_string_to_width shorten what follows, working on reversed text.
 * draw_text_rotated renders one character at a time off screen, turns its pixels into a small
 * bitmap and copies that to the port, moving up after each. It switches the current port twice per
 * character, and measuring depends on which port is current.
 */
#include "output/text/text_fitting.h"

#include "diagram/drawing/number_text.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPrefixLength = 3;
constexpr int kCell = 16;
constexpr SInt16 kCellBaseline = 10;

SInt16 text_width(const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())); }

// A pixel of the rendered character counts as ink when it is at least half dark.
bool dark(UInt32 pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r + g + b < 3 * 128;
}

} // namespace

void fit_string_keep_prefix(std::string *text, SInt16 width)
{
    if (text->size() < kPrefixLength) {
        fit_string_to_width(text, width);
        return;
    }
    const std::string prefix = text->substr(0, kPrefixLength);
    std::string rest = text->substr(kPrefixLength);
    const SInt16 room = SInt16(width - text_width(prefix));
    if (text_width(rest) <= room)
        return;
    // fit_string_to_width cuts the end, so the reversed text loses its beginning instead, and
    // turning it back puts the ellipsis right after the prefix. The reversal goes byte by byte and
    // needs one-byte characters.
    std::reverse(rest.begin(), rest.end());
    fit_string_to_width(&rest, room);
    std::reverse(rest.begin(), rest.end());
    *text = prefix + rest;
}

void draw_text_rotated(GrafPtr port, const char *text, SInt16 h, SInt16 v, SInt16 size)
{
    const size_t n = std::strlen(text);
    if (n == 0)
        return;
    Port_Keeper keeper;
    GWorldPtr render = nullptr;
    const Rect cell{0, 0, kCell, kCell};
    if (NewGWorld(&render, 32, &cell, nullptr, nullptr, 0) != noErr)
        return;
    SetGWorld(render, nullptr);
    TextFont(port->txFont);
    TextFace(bold);
    TextSize(size);
    UInt8 turned[kCell * 2];
    BitMap turned_bits{reinterpret_cast<Ptr>(turned), 2, cell};
    for (size_t i = 0; i < n; ++i) {
        EraseRect(&cell);
        MoveTo(0, kCellBaseline);
        DrawText(text, SInt16(i), 1);
        // Measured while the render port is current, because its bold face and size set the
        // advance.
        const SInt16 advance = TextWidth(text, SInt16(i), 1);
        // A pixel at row j, column c goes to row 15 - c, column j: the top faces left and the
        // baseline becomes column 10.
        std::memset(turned, 0, sizeof turned);
        for (int j = 0; j < kCell; ++j)
            for (int c = 0; c < kCell; ++c) {
                UInt32 pixel = 0xFFFFFF;
                if (!raster_get_pixel(&render->portBits, c, j, &pixel) || !dark(pixel))
                    continue;
                const int row = kCell - 1 - c;
                // Each row takes two bytes with the leftmost pixel in the top bit: j = 10 is byte
                // 1, bit 0x20.
                turned[row * 2 + j / 8] |= UInt8(0x80 >> (j % 8));
            }
        SetPort(port);
        const Rect target{SInt16(v - kCell), SInt16(h - kCell), v, h};
        // An advance below 16 makes neighbouring cells overlap; srcOr adds only ink, so a cell
        // does not erase the one before.
        CopyBits(&turned_bits, &port->portBits, &cell, &target, srcOr, nullptr);
        SetGWorld(render, nullptr);
        v = SInt16(v - advance);
    }
    DisposeGWorld(render);
}
