/*
 * Copies, makes, reads and frees the small memory blocks that page records own, and answers the
 * screen and clock facts page code needs. The makers return a handle the caller then owns, and
 * free_block clears the caller's slot, so a second call on the same slot does nothing.
 */
#include "output/pages/page_blocks.h"

#include "shell/menus/menu_commands.h"
#include "shell/program/app_main.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"

#include <cstring>

Handle duplicate_block(Handle block)
{
    if (!block)
        return nullptr;
    // HandToHand replaces the handle it is given with the copy, so it works on a local and the
    // caller's block stays as it was.
    Handle copy = block;
    if (HandToHand(&copy) != noErr)
        return nullptr;
    return copy;
}

Handle new_text_block(const std::string &text)
{
    Handle h = NewHandle(Size(text.size() + 1));
    if (!h)
        return nullptr;
    std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

std::string block_text(Handle text)
{
    if (!text || GetHandleSize(text) <= 0)
        return {};
    // The block size bounds the search, so a block without a zero is read to its end and no
    // further.
    const char *p = reinterpret_cast<const char *>(*text);
    return std::string(p, strnlen(p, size_t(GetHandleSize(text))));
}

std::string list_text(SInt16 list, SInt16 item)
{
    Str255 s{};
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void free_block(Handle &block)
{
    if (block)
        DisposeHandle(block);
    block = nullptr;
}

SInt16 screen_colours()
{
    return screen_colour_count();
}

bool colour_screen()
{
    return screen_colours() > 2;
}

SInt32 clock_stamp()
{
    UInt32 seconds = 0;
    GetDateTime(&seconds);
    return SInt32(seconds);
}

void highlight_page_rect(const Rect &r, SInt16 page_colour)
{
    if (!colour_screen()) {
        InvertRect(&r);
        return;
    }
    PenState pen;
    GetPenState(&pen);
    RGBColor back;
    GetBackColor(&back);
    // The hilite mode swaps the background colour with the highlight colour, so the page colour
    // must be the port's background before painting.
    PmBackColor(clamp_colour_index(page_colour, 0, -1));
    PenNormal();
    PenMode(hilite);
    PaintRect(&r);
    SetPenState(&pen);
    RGBBackColor(&back);
}
