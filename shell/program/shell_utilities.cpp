// Screen, keyboard and text utilities of the shell.
#include "shell/program/shell_utilities.h"

#include "toolbox/backend/backend.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

namespace {

// Brings up the Toolbox managers, waits in ticks, reads the keyboard, classifies and places
// windows, and turns file and resource data into plain values. init_toolbox runs its sequence
// until it succeeds once, and g_started remembers that. g_full_screen is a separate flag, written
// by set_full_screen and read by full_screen. centre_window falls back on alert_position_rect when
// there is no parent window to centre on.
bool g_started = false;
bool g_full_screen = false;
constexpr Size kMasterBlockSize = 64 * Size(sizeof(Ptr)); // one block of 64 master pointers

} // namespace

// A failed call leaves g_started false, so the next call runs the whole sequence again.
bool init_toolbox(int master_blocks)
{
    if (g_started)
        return true;
    if (InitResources() < 0)
        return false;
    InitWindows();
    InitMenus();
    InitCursor();
    FlushEvents(everyEvent, 0);
    // The master pointers live with the handles here; the blocks are asked once so that a machine
    // without that much memory is found out before anything else starts.
    Ptr blocks = NewPtr(Size(master_blocks) * kMasterBlockSize);
    if (!blocks)
        return false;
    DisposePtr(blocks);
    g_started = true;
    return true;
}

UInt32 wait_milliseconds(UInt32 ms, UInt32 start_tick)
{
    const UInt32 start = start_tick ? start_tick : TickCount();
    // Rounds up to whole ticks of about 17 ms: 100 ms gives 116 / 17 = 6 ticks, 1 ms gives 1, and
    // 0 ms gives 0, so the loop is not entered.
    const UInt32 ticks = (ms + 16) / 17;
    while (UInt32(TickCount() - start) < ticks) {
        UInt32 left = ticks - UInt32(TickCount() - start);
        UInt32 final_ticks;
        Delay(left, &final_ticks);
    }
    return TickCount() - start;
}

UInt16 current_modifier_keys() { return UInt16(current_modifiers() & (cmdKey | shiftKey | optionKey | controlKey)); }

bool shift_key_down()
{
    KeyMap keys;
    GetKeys(keys);
    return key_map_has(keys, kShiftKeyCode);
}

bool is_program_window(WindowPtr window)
{
    if (!window)
        return false;
    SInt16 kind = GetWindowKind(window);
    // Kinds 0, 1, 3 to 7 and the negative ones of desk accessories are refused.
    return kind == dialogKind || kind > 7;
}

bool is_desk_accessory_window(WindowPtr window) { return window && GetWindowKind(window) < 0; }

void set_full_screen(bool on)
{
    g_full_screen = on;
    if (on)
        set_frame_state(Frame_State::full_screen);
}

bool full_screen() { return g_full_screen; }

RgnHandle screen_region()
{
    // The caller owns the region and must dispose of it.
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    Rect all = frame_bounds();
    RectRgn(rgn, &all);
    return rgn;
}

WindowPtr new_work_area_window()
{
    Rect area = work_area_rect();
    const unsigned char empty[1] = {0};
    WindowPtr w = window_ptr(reinterpret_cast<WindowPeek>(
        NewCWindow(nullptr, &area, empty, true, noFrameProc, in_front_of_all(), false, 0)));
    if (!w)
        return nullptr;
    SelectWindow(w);
    RectRgn(w->visRgn, &w->portRect);
    return w;
}

PixMapHandle port_pixmap(GrafPtr port) { return port ? GetPortPixMap(reinterpret_cast<CGrafPtr>(port)) : nullptr; }

Rect alert_position_rect(SInt16 width, SInt16 height)
{
    Rect work = work_area_rect();
    const int bar = GetMBarHeight();
    const int free_height = work.bottom - bar;
    // With a work area ending at 768 and a bar of 20, 748 is free. A height of 200 is under half
    // of that, so top = 20 + 249 - 100 = 169; a height of 400 is over half, so top = 20 + 348 / 2
    // = 194.
    int top = free_height / 2 < height ? bar + (free_height - height) / 2 : bar + free_height / 3 - height / 2;
    int left = work.left + (work.right - work.left - width) / 2;
    return Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
}

void centre_window(WindowPtr window, WindowPtr parent)
{
    if (!is_window(window))
        return;
    Rect content = window_content_rect(window);
    const SInt16 width = SInt16(content.right - content.left), height = SInt16(content.bottom - content.top);
    Rect place;
    if (is_window(parent)) {
        Rect p = window_content_rect(parent);
        // A window taller than its parent gets a negative offset and sticks out equally above and
        // below.
        SInt16 top = SInt16(p.top + (p.bottom - p.top - height) / 2);
        SInt16 left = SInt16(p.left + (p.right - p.left - width) / 2);
        place = Rect{top, left, SInt16(top + height), SInt16(left + width)};
    } else {
        place = alert_position_rect(width, height);
    }
    // MoveWindow places the content's corner, which is why content rectangles are measured above;
    // false leaves the window's place in the front-to-back order alone.
    MoveWindow(window, place.left, place.top, false);
}

OSType file_type_of(SInt16 volume, SInt32 directory, ConstStringPtr name)
{
    FInfo info{};
    if (HGetFInfo(volume, directory, name, &info) != noErr)
        return FOUR_CC('?', '?', '?', '?');
    return info.fdType;
}

bool always_true() { return true; }
SInt32 always_zero() { return 0; }

std::string string_list_text(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return pstring_to_string(s);
}
