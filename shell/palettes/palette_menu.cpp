// The palette menu definition and the drag of a palette out of its menu.
#include "shell/palettes/palette_menu.h"

#include "shell/windows/window_layer.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

namespace {

constexpr SInt16 kMenuHeightTrim = 3;  // the menu form is this much shorter than the window
constexpr SInt16 kOutlineExtraWidth = 3;
constexpr SInt16 kOutlineExtraHeight = 13;
constexpr SInt16 kShadowOffset = 3;
constexpr SInt16 kOutlineAboveMouse = 5;
constexpr SInt16 kContentBelowMouse = 6;

// Whether the button is held, without taking in the input that follows.
bool button_held() { return (current_modifiers() & btnState) == 0; }

bool menu_enabled(MenuHandle menu) { return ((*menu)->enableFlags & 1) != 0; }

Rect screen_rect() { return window_manager_port()->portRect; }

SInt16 port_width(WindowPtr w) { return SInt16(w->portRect.right - w->portRect.left); }
SInt16 port_height(WindowPtr w) { return SInt16(w->portRect.bottom - w->portRect.top); }

void hilite_item(Palette_Handle p, Rect *area, SInt16 item, bool on)
{
    if (item > 0 && (*p)->hilite)
        (*p)->hilite(area, item, on);
}

// The zone the mouse may wander in without dragging the palette out: the menu grown by the
// margin left, right and down, and the menu bar strip.
bool in_zone(Point m, const Rect &menu_rect)
{
    Rect zone = menu_rect;
    zone.left = SInt16(zone.left - kTearOffMargin);
    zone.right = SInt16(zone.right + kTearOffMargin);
    zone.bottom = SInt16(zone.bottom + kTearOffMargin);
    const SInt16 bar = GetMBarHeight() > 20 ? GetMBarHeight() : SInt16(20);
    Rect strip = screen_rect();
    strip.bottom = SInt16(strip.top + bar + 5);
    return PtInRect(m, &zone) || PtInRect(m, &strip);
}

// The outline of the palette being dragged out, for the mouse at m.
Rect outline_at(Palette_Handle p, Point m)
{
    WindowPtr w = (*p)->window;
    const SInt16 width = SInt16(port_width(w) + kOutlineExtraWidth), height = SInt16(port_height(w) + kOutlineExtraHeight);
    const SInt16 left = SInt16(m.h - width / 2), top = SInt16(m.v - kOutlineAboveMouse);
    return Rect{top, left, SInt16(top + height), SInt16(left + width)};
}

void xor_outline(const Rect &r)
{
    FrameRect(&r);
    Rect shadow = r;
    OffsetRect(&shadow, kShadowOffset, kShadowOffset);
    FrameRect(&shadow);
}

// Follows the mouse with the palette's outline while it stays outside the zone; released there,
// the palette's position is stored and the item is -1.
void drag_torn_palette(Palette_Handle p, Point start, SInt16 *which_item, const Rect &menu_rect)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window_manager_port());
    PenState pen;
    GetPenState(&pen);
    PenSize(1, 1);
    PenMode(notPatXor);
    PenPat(&kPatGray);
    Point m = start;
    Rect shown = outline_at(p, m);
    xor_outline(shown);
    bool down = true;
    while (down) {
        down = StillDown();
        Point now;
        get_global_mouse(&now);
        if (in_zone(now, menu_rect)) {
            m = now;
            break;
        }
        if (now.h != m.h || now.v != m.v) {
            xor_outline(shown);
            m = now;
            shown = outline_at(p, m);
            xor_outline(shown);
        }
    }
    xor_outline(shown);
    SetPenState(&pen);
    SetPort(saved);
    if (!down && !in_zone(m, menu_rect)) {
        const Rect r = outline_at(p, m);
        (*p)->saved_position = Point{SInt16(m.v + kContentBelowMouse), SInt16(r.left + 1)};
        *which_item = -1;
    }
}

void menu_choose(Palette_Handle p, Rect *menu_rect, Point hit, SInt16 *which_item)
{
    SInt16 shown_before = *which_item, chosen = 0;
    *which_item = 0;
    const bool no_point = hit.v == 0 || hit.h == 0;
    const bool inside = !no_point && PtInRect(hit, menu_rect);
    if (inside) {
        (*p)->shown_as_menu = 0;
        if ((*p)->find)
            chosen = (*p)->find(Point{SInt16(hit.v - menu_rect->top), SInt16(hit.h - menu_rect->left)});
        if ((*p)->item_hilited) {
            shown_before = (*p)->current_item;
            (*p)->item_hilited = 0;
        }
    }
    if (chosen != shown_before) {
        hilite_item(p, menu_rect, shown_before, false);
        hilite_item(p, menu_rect, chosen, true);
    }
    if (!no_point && !inside && !(*p)->item_hilited) {
        // Outside the menu the palette shows its current item again.
        hilite_item(p, menu_rect, (*p)->current_item, true);
        (*p)->item_hilited = 1;
    }
    *which_item = chosen;
    if (!no_point && !(*p)->shown_as_menu && !in_zone(hit, *menu_rect))
        drag_torn_palette(p, hit, which_item, *menu_rect);
}

} // namespace

void MDEFMAIN(SInt16 message, MenuHandle menu, Rect *menu_rect, Point hit, SInt16 *which_item)
{
    if (!menu || !*menu || !menu_rect || !which_item)
        return;
    Palette_Handle p = palette_with_id((*menu)->menuID);
    if (!p || !is_window((*p)->window))
        return;
    WindowPtr window = (*p)->window;
    switch (message) {
    case mDrawMsg:
        if (!button_held())
            return;
        if ((*p)->draw)
            (*p)->draw(menu_rect);
        if (menu_enabled(menu)) {
            hilite_item(p, menu_rect, (*p)->current_item, true);
            (*p)->item_hilited = 1;
        }
        break;
    case mSizeMsg:
        (*p)->shown_as_menu = 1;
        (*menu)->menuWidth = port_width(window);
        (*menu)->menuHeight = SInt16(port_height(window) - kMenuHeightTrim);
        break;
    case mPopUpMsg: {
        (*p)->shown_as_menu = 1;
        const SInt16 width = port_width(window), height = SInt16(port_height(window) - kMenuHeightTrim);
        // The requested top comes in the point's horizontal half and the left in its vertical half.
        Rect r{hit.h, hit.v, SInt16(hit.h + height), SInt16(hit.v + width)};
        const Rect screen = screen_rect();
        if (r.bottom > screen.bottom)
            OffsetRect(&r, 0, SInt16(screen.bottom - r.bottom));
        if (r.right > screen.right)
            OffsetRect(&r, SInt16(screen.right - r.right), 0);
        *menu_rect = r;
        break;
    }
    case mChooseMsg:
        if (!menu_enabled(menu))
            *which_item = 0; // nothing can be chosen from a disabled palette
        else if (button_held())
            menu_choose(p, menu_rect, hit, which_item);
        break;
    default:
        break;
    }
}
