// The run-control palette.
//
// Sections: state and layout; making and showing; button states; drawing; clicks.
#include "shell/palettes/run_palette.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "shell/palettes/button_feedback.h"
#include "shell/palettes/colour.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <iterator>

namespace {

// --- State and layout ---

constexpr Rect kBounds{300, 100, 345, 235}; // top, left, bottom, right
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kLabelStrings[3] = {38, 39, 40}; // Run, Pause, Stop
constexpr SInt16 kTimeLabel = 56;
constexpr SInt16 kIconIds[3][2] = {{135, 144}, {136, 145}, {137, 146}}; // active, dimmed
constexpr SInt16 kIconSize = 12;
constexpr SInt16 kItemCount = 8;
constexpr RGBColor kDimmedText{0x8888, 0x8888, 0x8888};

WindowPtr g_window = nullptr;
Rect g_items[kItemCount + 1] = {}; // by item number; 5 to 8 stay empty
bool g_measured = false;
bool g_placed = false; // the first showing has chosen where the palette stands
// State bytes by button number (1, 2, 3, 4, 6, 8 are used): 0 active, 1 dimmed.
UInt8 g_states[kItemCount + 1] = {0, 1, 1, 1, 0, 0, 1, 0, 0};
// Filled by icon() on first use and kept from then on; indexed by button number - 1, then 0 for
// active or 1 for dimmed.
CIconHandle g_icons[3][2] = {};

// Items 5 and 7 have no state of their own: setting one is ignored, and asking for one answers 1,
// dimmed.
bool has_state(SInt16 button)
{
    return button == 1 || button == 2 || button == 3 || button == 4 || button == 6 || button == 8;
}

SInt16 run_now() { return run_state().state; }

void label(SInt16 index, Str255 out) { string_to_pstring(string_list_text(kStartupMessages, index), out); }

// The button rectangles follow the label widths: icon, label, margins; the time box takes the row
// below. Measured in the palette's port with its 8-point text.
void measure_items()
{
    // Widths are worked out once for each palette made; create_control_palette clears the flag.
    // The font, style and size set below must match those used for drawing, or the labels would
    // not fit their buttons.
    if (g_measured)
        return;
    TextFont(0);
    TextFace(0);
    TextSize(8);
    SInt16 left = 3;
    for (SInt16 i = 0; i < 3; ++i) {
        Str255 text;
        label(kLabelStrings[i], text);
        // Left margin 4, icon 12, gap 3, label, right margin 5. A label 20 pixels wide makes a
        // button of 44, so the first one spans 3 to 47 and the next starts at 49 after a gap of 2.
        const SInt16 width = SInt16(4 + kIconSize + 3 + StringWidth(text) + 5);
        g_items[i + 1] = Rect{2, left, 24, SInt16(left + width)};
        left = SInt16(left + width + 2);
    }
    // A fixed size, unlike the buttons. In the 135 x 45 window it leaves room at the right and
    // bottom for its shadow line.
    g_items[kPaletteTimeItem] = Rect{27, 3, 43, 132};
    g_measured = true;
}

CIconHandle icon(SInt16 button, bool dimmed)
{
    // A reference into the cache, so that the loaded handle is stored there. A failed load leaves
    // null, which draw_button skips, and the next drawing tries again.
    CIconHandle &h = g_icons[button - 1][dimmed ? 1 : 0];
    if (!h)
        h = GetCIcon(kIconIds[button - 1][dimmed ? 1 : 0]);
    return h;
}

void inval_item(SInt16 item)
{
    WindowPtr w = control_palette_window();
    // Does nothing before the items are measured or for an item with an empty rectangle, so
    // set_palette_button can name items 5 and 7 without checking.
    if (!w || !g_measured || item < 1 || item > kItemCount || EmptyRect(&g_items[item]))
        return;
    Port_Keeper keep;
    SetPort(w);
    Rect r = g_items[item];
    ++r.right; // the shadow
    ++r.bottom;
    InvalRect(&r);
}

void inval_palette()
{
    WindowPtr w = control_palette_window();
    if (!w)
        return;
    Port_Keeper keep;
    SetPort(w);
    Rect r = w->portRect;
    InvalRect(&r);
}

// --- Drawing ---

// The rules that tie the buttons to the run state, applied before each drawing.
void settle_states()
{
    const SInt16 state = run_now();
    // Without a run there is nothing to pause or stop. These rules write g_states directly and ask
    // for no redraw, because the drawing that called them comes right after.
    if (state == kRunStopped)
        g_states[kPalettePauseItem] = g_states[kPaletteStopItem] = 1;
    if (state == kRunPaused)
        g_states[kPalettePauseItem] = 1;
    // Comes after the stopped rule and also catches a Stop button dimmed through
    // set_palette_button: a run that may not be stopped may not be paused either.
    if (g_states[kPaletteStopItem])
        g_states[kPalettePauseItem] = 1;
    // This rule only wakes the Run button. Nothing here dims it, so dimming stays with the callers
    // of set_palette_button.
    if (g_states[kPaletteRunItem] && state != kRunRunning && model_can_run() && !hook_presentation_under_way())
        g_states[kPaletteRunItem] = 0;
}

void draw_button(SInt16 button, bool dimmed)
{
    const Rect r = g_items[button];
    // The offsets repeat the sums in measure_items: icon 4 in from the left, then 12 for the icon
    // and 3 for the gap, so the text starts at left + 19. Change both places together.
    const Rect at{SInt16(r.top + 5), SInt16(r.left + 4), SInt16(r.top + 5 + kIconSize), SInt16(r.left + 4 + kIconSize)};
    if (CIconHandle h = icon(button, dimmed))
        PlotCIcon(&at, h);
    Str255 text;
    label(kLabelStrings[button - 1], text);
    if (dimmed)
        RGBForeColor(&kDimmedText);
    MoveTo(SInt16(at.right + 3), SInt16(r.top + 15));
    DrawString(text);
    // Back to the normal pen colour after a dimmed label, so the frame and shadow look the same in
    // either state.
    PmForeColor(1);
    Rect frame = r;
    InsetRect(&frame, 2, 2);
    FrameRect(&frame);
    // FrameRect draws inside its rectangle, so lines at frame.right and frame.bottom fall just
    // outside it and make a one-pixel shadow. They start one pixel in, which leaves the corners
    // open.
    MoveTo(frame.right, SInt16(frame.top + 1));
    LineTo(frame.right, frame.bottom);
    LineTo(SInt16(frame.left + 1), frame.bottom);
}

void draw_time_box()
{
    const Rect box = g_items[kPaletteTimeItem];
    // Framed without an inset, so this shadow lies one pixel outside the item's rectangle;
    // inval_item grows its area by that pixel.
    FrameRect(&box);
    MoveTo(box.right, SInt16(box.top + 1));
    LineTo(box.right, box.bottom);
    LineTo(SInt16(box.left + 1), box.bottom);
    Str255 text;
    label(kTimeLabel, text);
    TextFace(bold);
    TextSize(12);
    MoveTo(SInt16(box.left + 3), SInt16(box.top + 12));
    DrawString(text);
    // Back to plain 8-point text, the setting that the buttons are measured and drawn with.
    TextFace(0);
    TextSize(8);
    draw_popup_arrow(box);
    // Clearing the pixels under a grey pattern dims the box while a run is active or paused, the
    // time in which click_control_palette refuses to open its popup. The paint stays 1 pixel
    // inside, so the frame keeps its full strength.
    if (run_now() != kRunStopped) {
        PenPat(&kPatGray);
        PenMode(patBic);
        Rect inside = box;
        InsetRect(&inside, 1, 1);
        PaintRect(&inside);
        PenNormal();
    }
}

// Press tracking: the rectangle inverted (inset 1) while the mouse is inside it, until the button
// comes up; true when it came up inside. The port is the palette's.
bool track_press(const Rect &r)
{
    // The press is taken to have begun inside, as the caller has just found the item under the
    // mouse. Inverting twice restores the pixels, so `inside` must always tell whether the button
    // is inverted at the moment.
    bool inside = true;
    invert_button_rect(r, false, 0);
    Point mouse;
    while (StillDown()) {
        GetMouse(&mouse);
        const bool now = PtInRect(mouse, &r);
        if (now != inside) {
            invert_button_rect(r, false, 0);
            inside = now;
        }
    }
    GetMouse(&mouse);
    // The mouse may have moved between the last look in the loop and the release, so the final
    // position decides.
    if (PtInRect(mouse, &r) != inside) {
        invert_button_rect(r, false, 0);
        inside = !inside;
    }
    // A button let go inside is still inverted here; one let go outside was turned back when the
    // mouse left it.
    if (inside)
        invert_button_rect(r, false, 0);
    EventRecord up;
    GetNextEvent(mUpMask, &up);
    return inside;
}

void set_item_enabled(MenuHandle menu, SInt16 item, bool on)
{
    if (on)
        EnableItem(menu, item);
    else
        DisableItem(menu, item);
}

// The time box's popup of run settings, opened at the box's top-left corner.
void run_settings_popup()
{
    MenuHandle menu = GetMenu(kRunSettingsMenu);
    if (!menu)
        return;
    // PopUpMenuSelect needs the menu in the menu list. hierMenu adds it there without a title in
    // the menu bar.
    InsertMenu(menu, hierMenu);
    const Draw_Specs *drawing = current_draw_specs();
    const bool variables = model_can_run();
    set_item_enabled(menu, kSettingsSectorItem, drawing && drawing->sector_count > 0 && hook_sector_run_possible());
    set_item_enabled(menu, kSettingsSensitivityItem, variables);
    set_item_enabled(menu, kSettingsTimeItem, true);
    set_item_enabled(menu, kSettingsRangeItem, variables);
    const Rect box = g_items[kPaletteTimeItem];
    Point corner{box.top, box.left};
    LocalToGlobal(&corner);
    const long choice = PopUpMenuSelect(menu, corner.v, corner.h, 0);
    // The menu is taken out and disposed of before the choice is acted on, so it is not left in
    // the list while a dialog is up. `choice` is a plain number and outlives it.
    DeleteMenu(kRunSettingsMenu);
    DisposeMenu(menu);
    switch (SInt16(choice & 0xFFFF)) {
    case kSettingsSectorItem:
        hook_sector_run_dialog();
        hook_update_all_device_states(true);
        break;
    case kSettingsSensitivityItem:
        // The setup is validated first, so the check runs during a run as well, though the dialog
        // opens only when the run is stopped.
        if (validate_sense_setup() != 0 && run_now() == kRunStopped)
            hook_sensitivity_setup_dialog();
        break;
    case kSettingsTimeItem:
        hook_time_specs_dialog();
        break;
    case kSettingsRangeItem:
        hook_variable_ranges_dialog();
        break;
    // Item 0, the answer when the menu is left without a choice, ends up here.
    default:
        break;
    }
}

} // namespace

void draw_popup_arrow(const Rect &box)
{
    // Between OpenPoly and ClosePoly the pen moves are recorded, not drawn. For a box with right
    // 132 and bottom 43 the corners are (120, 38), (114, 32) and (126, 32), horizontal first: a
    // triangle pointing down.
    PolyHandle arrow = OpenPoly();
    if (!arrow)
        return;
    MoveTo(SInt16(box.right - 12), SInt16(box.bottom - 5));
    LineTo(SInt16(box.right - 18), SInt16(box.bottom - 11));
    LineTo(SInt16(box.right - 6), SInt16(box.bottom - 11));
    LineTo(SInt16(box.right - 12), SInt16(box.bottom - 5));
    ClosePoly();
    FillPoly(arrow, &kPatBlack);
    KillPoly(arrow);
}

// --- Making and showing ---

void create_control_palette()
{
    if (control_palette_window())
        return;
    // The module's state outlives the window, so a palette made again has to begin with its
    // starting states, fresh measurements and a new choice of place.
    static constexpr UInt8 kFirstStates[kItemCount + 1] = {0, 1, 1, 1, 0, 0, 1, 0, 0};
    std::copy(std::begin(kFirstStates), std::end(kFirstStates), std::begin(g_states));
    g_measured = false;
    g_placed = false;
    g_window = new_palette_window(kControlPaletteId, &kBounds, 0, draw_control_palette, find_control_palette_item,
                                  hilite_control_palette_item, kControlPaletteId);
    if (!g_window)
        return;
    SetPalette(g_window, program_colour_table(), false);
    set_palette_position(g_window, Point{kBounds.top, kBounds.left});
    HideWindow(g_window); // made hidden; a document window shows it
    Port_Keeper keep;
    // StringWidth measures with the current port's font, so the new window's port must be current
    // before the items are measured.
    SetPort(g_window);
    measure_items();
}

WindowPtr control_palette_window()
{
    // The registry is asked each time and g_window refreshed from it, so a window that is no
    // longer registered comes back as null, not as an old pointer.
    Palette_Handle p = palette_with_id(kControlPaletteId);
    g_window = p ? (*p)->window : nullptr;
    return g_window;
}

bool is_control_palette(WindowPtr window) { return window && window == control_palette_window(); }

namespace {

// The first showing puts the palette where it hides the least of the front diagram: its own
// place when nothing lies under it, else the free-est corner of the window's content (clear of the
// scroll bars). Later showings keep the place the palette had.
void place_control_palette(WindowPtr palette)
{
    WindowPtr front = front_document_window();
    Palette_Handle record = palette_with_id(kControlPaletteId);
    auto area_under = diagram_hooks().diagram_area_under;
    // Without a front document, a registry record or the hook, the saved position stays as it is.
    if (!front || !record || !area_under)
        return;
    const Rect own = window_content_rect(palette);
    const SInt16 width = SInt16(own.right - own.left), height = SInt16(own.bottom - own.top);
    const Rect content = window_content_rect(front);
    constexpr SInt16 kMargin = 8, kScrollBar = 16, kTitleBar = 16;
    const Point home = (*record)->saved_position;
    // Order matters, since a later place wins only by covering strictly less. After the palette's
    // own place come the bottom-left, bottom-right and top-right corners.
    const Point candidates[] = {
        home,
        Point{SInt16(content.bottom - kScrollBar - kMargin - height), SInt16(content.left + kMargin)},
        Point{SInt16(content.bottom - kScrollBar - kMargin - height), SInt16(content.right - kScrollBar - kMargin - width)},
        Point{SInt16(content.top + top_strip_height() + kTitleBar + kMargin), SInt16(content.right - kScrollBar - kMargin - width)},
    };
    Point best = home;
    long least = -1;
    // Snapping moves a place left and up, never right or down. With home.h at 100, a candidate at
    // 213 is 113 away, 1 past a multiple of 8, and becomes 212. One at 45 is -55 away; C++ gives
    // -55 % 8 = -7, and adding 8 before the second remainder turns that into 1, so it becomes 44.
    for (Point at : candidates) {
        // Whole steps of 8 from its own place, so that patterns line up as they did there.
        at.h = SInt16(at.h - ((at.h - home.h) % 8 + 8) % 8);
        at.v = SInt16(at.v - ((at.v - home.v) % 8 + 8) % 8);
        if (at.h < content.left || at.v < content.top)
            continue; // a window too small for the corner
        const Rect spot{at.v, at.h, SInt16(at.v + height), SInt16(at.h + width)};
        const long covered = area_under(front, &spot);
        // A negative answer ends the search without storing anything, even if an earlier candidate
        // had already been measured.
        if (covered < 0)
            return;
        if (least < 0 || covered < least) {
            least = covered;
            best = at;
        }
        // Nothing can cover less than nothing, so the first free place is taken.
        if (least == 0)
            break;
    }
    (*record)->saved_position = best;
}

} // namespace

void show_control_palette()
{
    WindowPtr w = control_palette_window();
    if (!w || window_peek(w)->visible)
        return;
    if (!g_placed) {
        // Set whether or not a place is found, so each palette made gets one attempt.
        g_placed = true;
        place_control_palette(w);
    }
    show_palette_at_saved_position(w);
}

bool control_palette_rect(Rect *global)
{
    WindowPtr w = control_palette_window();
    // `global` is left untouched when the answer is false.
    if (!w || !window_peek(w)->visible)
        return false;
    *global = window_content_rect(w);
    return true;
}

// --- Button states ---

void set_palette_button(SInt16 button, UInt8 state)
{
    // An unchanged state asks for no redraw, so callers may set the same value over and over
    // without flicker.
    if (!has_state(button) || g_states[button] == state)
        return;
    g_states[button] = state;
    switch (button) {
    case 4:
        inval_item(4);
        inval_item(5);
        break;
    case 6:
        inval_item(6);
        inval_item(7);
        break;
    default:
        inval_item(button);
        break;
    }
}

UInt8 palette_button_state(SInt16 button) { return has_state(button) ? g_states[button] : UInt8(1); }

// --- The palette's procedures ---

void draw_control_palette(Rect *area)
{
    WindowPtr w = control_palette_window();
    if (!w || !window_peek(w)->visible)
        return;
    // The clip region is saved and put back around the drawing. If no region can be made, the
    // palette is drawn all the same.
    RgnHandle clip = NewRgn();
    if (clip)
        GetClip(clip);
    PenNormal();
    TextFont(0);
    TextFace(0);
    TextSize(8);
    measure_items();
    PmForeColor(1);
    BackColor(whiteColor);
    EraseRect(area);
    // Must come before the buttons are drawn, since it changes the states they are drawn from.
    settle_states();
    const SInt16 state = run_now();
    draw_button(kPaletteRunItem, g_states[kPaletteRunItem] != 0);
    // Stricter than settle_states: Pause is active only in the running state, and the result is
    // stored, so click_control_palette refuses exactly what is shown dimmed.
    if (g_states[kPalettePauseItem] || state != kRunRunning)
        g_states[kPalettePauseItem] = 1;
    draw_button(kPalettePauseItem, g_states[kPalettePauseItem] != 0);
    if (g_states[kPaletteStopItem] || state == kRunStopped)
        g_states[kPaletteStopItem] = 1;
    draw_button(kPaletteStopItem, g_states[kPaletteStopItem] != 0);
    draw_time_box();
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
}

SInt16 find_control_palette_item(Point local)
{
    // Items 5 and 7 come last, after the buttons with states. An item that was never laid out has
    // an empty rectangle and contains no point.
    static constexpr SInt16 kOrder[kItemCount] = {1, 2, 3, 4, 6, 8, 5, 7};
    for (SInt16 item : kOrder)
        if (PtInRect(local, &g_items[item]))
            return item;
    return 0;
}

// The on/off argument is ignored because inverting toggles: a second call undoes the first, so
// calls for an item have to come in pairs.
void hilite_control_palette_item(Rect *, SInt16 item, bool)
{
    if (item < kPaletteRunItem || item > kPaletteStopItem)
        return;
    PenState pen;
    GetPenState(&pen);
    Rect r = g_items[item];
    InsetRect(&r, 2, 2);
    InvertRect(&r);
    SetPenState(&pen);
}

Rect control_palette_item_rect(SInt16 item)
{
    return item >= 1 && item <= kItemCount ? g_items[item] : Rect{0, 0, 0, 0};
}

// --- Clicks ---

void click_control_palette(const EventRecord *event, SInt16 part)
{
    WindowPtr w = control_palette_window();
    if (!w || !event)
        return;
    const SInt16 item = click_palette_window(w, event->where, part);
    if (part != inContent || item <= 0)
        return;
    Port_Keeper keep;
    SetPort(w);
    switch (item) {
    case kPaletteRunItem:
        // The state is tested first, so a dimmed button neither inverts nor tracks the mouse. A
        // release outside the button leaves without a command.
        if (g_states[kPaletteRunItem] || !track_press(g_items[item]))
            return;
        do_run_command(kRunItem);
        break;
    case kPalettePauseItem:
        if (g_states[kPalettePauseItem] || !track_press(g_items[item]))
            return;
        pause_run(true, true);
        break;
    case kPaletteStopItem:
        if (g_states[kPaletteStopItem] || !track_press(g_items[item]))
            return;
        stop_run_command();
        break;
    case kPaletteTimeItem:
        if (run_now() != kRunStopped)
            return;
        run_settings_popup();
        break;
    default:
        return;
    }
    // Reached only after a command or the popup; the refused and abandoned presses returned
    // earlier. The redraw then brings the buttons into line with the new run state.
    inval_palette();
}
