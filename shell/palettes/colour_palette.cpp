// The colour palette.
//
// Sections: state; making; drawing; picking; clicks and the popup.
#include "shell/palettes/colour_palette.h"

#include "engine/kernel/step.h"
#include "shell/program/app_main.h"
#include "shell/palettes/colour.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/dialogs/color_picker.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

namespace {

// --- State ---

constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kTableMissing = 30;
constexpr SInt16 kPickerPrompt = 55;
constexpr SInt16 kColourCursor = 1500;
// In ticks of about a sixtieth of a second, so a press has to last roughly 0.15 s before the popup
// opens.
constexpr SInt16 kHoldTicks = 9;
constexpr SInt16 kUneditableCell = 242; // its colour stays as the table gives it
// The command, shift, option and control bits of an event's modifiers. Caps lock is left out, so a
// locked keyboard does not spoil the option-alone test in pick_colour_cell.
constexpr UInt16 kModifierMask = 0x1B00;
constexpr Point kPickerPlace{60, 60};
constexpr Point kFirstPlace{300, 250}; // beside the run-control palette
constexpr SInt16 kMaxCells = 256;

WindowPtr g_window = nullptr;
// Cell n is kept at index n - 1, in coordinates that start at the grid's own top-left corner.
// placed_cell moves a rectangle to where the grid is being drawn.
Rect g_cells[kMaxCells] = {};
SInt16 g_columns = 0, g_rows = 0;
SInt16 g_laid_out_count = 0; // the colour count the grid was laid out for; 0 none
bool g_told_missing = false;

// Zero until the first successful layout, so the loops over cells do nothing and every cell number
// fails the range checks before then.
SInt16 cell_count() { return SInt16(g_columns * g_rows); }

// The same grid is drawn in the window and as a menu, so `area` is either the window's port
// rectangle or the menu's. With an area at left 200, top 100, a cell stored at left 9, top 0 lands
// at left 209, top 100. The caller must pass a cell from 1 to cell_count().
Rect placed_cell(SInt16 cell, const Rect *area)
{
    Rect r = g_cells[cell - 1];
    OffsetRect(&r, area->left, area->top);
    return r;
}

// Takes a table entry, which counts from 0, while cells count from 1: cell n is painted with entry
// n - 1. The colour is read from the table at each call, so an edited entry shows at the next
// drawing.
void fore_entry(SInt16 index)
{
    RGBColor c;
    GetEntryColor(program_colour_table(), index, &c);
    RGBForeColor(&c);
}

// Bit 0 of enableFlags stands for the menu as a whole. Without a loaded menu the grid counts as
// enabled and is drawn in its colours.
bool colour_menu_enabled()
{
    MenuHandle menu = loaded_menu(kColourMenu);
    return !menu || ((*menu)->enableFlags & 1) != 0;
}

Handle tool_prefs() { return current_parts().play; }

// The palette's current item follows the drawing colour of the open document.
void sync_current_cell()
{
    if (Palette_Handle record = palette_with_id(kColourPaletteId))
        (*record)->current_item = drawing_colour_cell();
}

// With a drawing window in front the equation view's or the diagram's selection is emptied.
void clear_front_selection()
{
    WindowPtr front = front_document_window();
    if (!is_drawing_window(front))
        return;
    if (view_kind_of_window(front) == 4)
        hook_clear_equation_selection();
    else if (editing_services().deselect_all)
        editing_services().deselect_all();
}

void make_colour_tool_current()
{
    Editing_Services &edit = editing_services();
    // When the colour tool is already current nothing happens, and the front window's selection
    // survives.
    if (edit.current_tool && edit.current_tool() == kToolColour)
        return;
    clear_front_selection();
    if (edit.select_tool)
        edit.select_tool(kToolColour);
    loop_state().content_click = false; // the tool stays after this click
}

// Option-click editing: the picker edits entry `index`; true when the user accepted.
bool edit_table_entry(SInt16 index)
{
    PaletteHandle table = program_colour_table();
    RGBColor in, out;
    GetEntryColor(table, index, &in);
    // The picker starts from the entry's present colour, and `out` holds that colour until the
    // user accepts another.
    out = in;
    Str255 prompt;
    string_to_pstring(string_list_text(kStartupMessages, kPickerPrompt), prompt);
    begin_modal();
    const bool accepted = GetColor(kPickerPlace, prompt, &in, &out);
    // Ended before the answer is looked at, so that a cancelled picker leaves the modal state too.
    end_modal();
    if (!accepted)
        return false;
    SetEntryColor(table, index, &out);
    // The windows that draw with the table show the new colour.
    for (WindowPtr w : {front_document_window(), g_window}) {
        if (!w)
            continue;
        Port_Keeper keep;
        SetPort(w);
        // InvalRect works on the current port, hence the SetPort to each window in turn.
        Rect all = w->portRect;
        InvalRect(&all);
    }
    return true;
}

} // namespace

// --- Making ---

void colour_grid_size(SInt16 colour_count, SInt16 *columns, SInt16 *rows)
{
    // Columns times rows equals the count for the four small cases. Any other count, 32 or 32768
    // alike, gets 16 x 16 = 256 cells, which is kMaxCells, so the layout cannot run past g_cells.
    switch (colour_count) {
    case 2: *columns = 2; *rows = 1; break;
    case 4: *columns = 2; *rows = 2; break;
    case 8: *columns = 4; *rows = 2; break;
    case 16: *columns = 4; *rows = 4; break;
    default: *columns = 16; *rows = 16; break;
    }
}

SInt16 drawing_colour_cell()
{
    const SInt16 colour = tool_color_index(tool_prefs(), kToolColour);
    // Stored colours count from 0 and cells from 1, so a stored colour 4 that the grid can show is
    // cell 5. pick_colour_cell makes the opposite step when it stores cell - 1.
    return SInt16(clamp_colour_index(colour, 1, -1) + 1);
}

bool build_colour_palette()
{
    if (!program_features().colour_quickdraw)
        return false;
    const SInt16 count = screen_colour_count();
    g_window = colour_palette_window();
    // With the window made and the colour count unchanged there is nothing to do, which lets the
    // drawing and click routines call this each time. A changed screen depth falls through and
    // lays the grid out again.
    if (g_window && count == g_laid_out_count)
        return true;
    PaletteHandle table = program_colour_table();
    // Asked only after program_colour_table(), because that call is what reads the table and finds
    // it missing. The flag is set before the alert, so a rebuild while the alert is up does not
    // raise a second one.
    if (colour_table_was_missing() && !g_told_missing) {
        g_told_missing = true; // the built-in copy serves; the program goes on
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kTableMissing).c_str());
    }
    if (WindowPtr control = control_palette_window())
        SetPalette(control, table, false);
    colour_grid_size(count, &g_columns, &g_rows);
    layout_cell_grid(g_cells, g_columns, g_rows, kColourCellSize, kColourCellSize);
    // The extra pixel closes the grid at the right and bottom: 16 cells of 9 give 145, 4 cells
    // give 37.
    const SInt16 width = SInt16(g_columns * kColourCellSize + 1), height = SInt16(g_rows * kColourCellSize + 1);
    if (!g_window) {
        const Rect bounds{kFirstPlace.v, kFirstPlace.h, SInt16(kFirstPlace.v + height),
                          SInt16(kFirstPlace.h + width)};
        // The draw, find and highlight procedures registered here serve the floating window and
        // also the palette menu, which calls them with the menu's rectangle as the area.
        g_window = new_palette_window(kColourPaletteId, &bounds, 1, draw_colour_palette, find_colour_cell,
                                      hilite_colour_cell, kColourPaletteId);
        if (!g_window)
            return false;
        set_palette_cursor(g_window, kColourCursor);
        set_palette_position(g_window, kFirstPlace);
        HideWindow(g_window);
    } else {
        SizeWindow(g_window, width, height, true);
    }
    SetPalette(g_window, table, false);
    // Recorded only once the window exists. After a failed creation the next call tries again
    // instead of taking the early return.
    g_laid_out_count = count;
    return true;
}

WindowPtr colour_palette_window()
{
    Palette_Handle p = palette_with_id(kColourPaletteId);
    return p ? (*p)->window : nullptr;
}

// The null test comes first because colour_palette_window() is null before the palette is made,
// and two nulls would otherwise match.
bool is_colour_palette(WindowPtr window) { return window && window == colour_palette_window(); }

void hide_colour_palette()
{
    if (WindowPtr w = colour_palette_window())
        HideWindow(w);
}

// --- Drawing ---

void draw_colour_palette(Rect *area)
{
    // Building first brings the cells up to date with the screen's colour count before any of them
    // is drawn.
    if (!build_colour_palette())
        return;
    sync_current_cell();
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    // The whole area is painted with entry 0, and each cell is then painted 1 pixel smaller on
    // every side. What stays uncovered forms the lines between the cells.
    fore_entry(0);
    PaintRect(area);
    const bool enabled = colour_menu_enabled();
    const SInt16 n = cell_count();
    for (SInt16 cell = 1; cell <= n; ++cell) {
        Rect r = placed_cell(cell, area);
        InsetRect(&r, 1, 1);
        if (enabled) {
            fore_entry(SInt16(cell - 1));
            PaintRect(&r);
        } else {
            ForeColor(blackColor);
            FillRect(&r, &kPatGray);
        }
    }
    ForeColor(blackColor);
    SetPenState(&pen);
}

// Expects a point relative to the grid's top-left corner, so it tests the cells unmoved. In the
// window that is the local mouse point; the menu procedure subtracts the menu's corner before it
// calls.
SInt16 find_colour_cell(Point local)
{
    const SInt16 n = cell_count();
    for (SInt16 cell = 1; cell <= n; ++cell)
        if (PtInRect(local, &g_cells[cell - 1]))
            return cell;
    return 0;
}

void hilite_colour_cell(Rect *area, SInt16 cell, bool on)
{
    // Cell 0 means no cell. A number kept from a larger grid, such as 200 after a change to 16
    // colours, is turned away here as well.
    if (cell < 1 || cell > cell_count())
        return;
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    Rect r = placed_cell(cell, area);
    // A black frame with a white one inside it stands out against light and dark cells alike.
    if (on) {
        ForeColor(blackColor);
        FrameRect(&r);
        InsetRect(&r, 1, 1);
        ForeColor(whiteColor);
        FrameRect(&r);
    } else {
        // Restores what draw_colour_palette paints: the outer line in entry 0 and the inside in
        // the cell's own colour. The two routines must stay in step, or a cell would look
        // different once the highlight has passed over it.
        fore_entry(0);
        FrameRect(&r);
        InsetRect(&r, 1, 1);
        fore_entry(SInt16(cell - 1));
        PaintRect(&r);
    }
    ForeColor(blackColor);
    SetPenState(&pen);
}

// --- Picking ---

void pick_colour_cell(SInt16 cell, UInt16 modifiers)
{
    if (!build_colour_palette() || cell < 1 || cell > cell_count())
        return;
    // Read before anything is stored, since the comparison below decides whether the document
    // counts as changed.
    const SInt16 previous = drawing_colour_cell();
    const bool option_only = (modifiers & kModifierMask) == optionKey;
    // Cells 1 and 2, entries 0 and 1, are never edited. Option-clicking cell 5 opens the picker on
    // entry 4. The answer is not used, so a cancelled picker still goes on to select the cell.
    if (option_only && cell > 2 && cell != kUneditableCell)
        edit_table_entry(SInt16(cell - 1));
    if (g_window)
        select_palette_item(g_window, cell);
    if (cell != previous) {
        // Cells run to 256 at most, so cell - 1 is at most 255 and fits a UInt8. Both tools get
        // the same colour.
        set_tool_color_index(tool_prefs(), kToolColour, UInt8(cell - 1));
        set_tool_color_index(tool_prefs(), kToolEyedropper, UInt8(cell - 1));
        mark_document_changed();
    }
    make_colour_tool_current();
}

// --- Clicks and the popup ---

void click_colour_palette(const EventRecord *event, SInt16 part)
{
    WindowPtr w = colour_palette_window();
    if (!w || !event)
        return;
    sync_current_cell();
    click_palette_window(w, event->where, part);
    // Presses outside the content have been dealt with by the call above. Colours are picked only
    // while no run is under way.
    if (part != inContent || run_state().state != kRunStopped)
        return;
    Port_Keeper keep;
    SetPort(w);
    Rect area = w->portRect;
    const SInt16 previous = drawing_colour_cell();
    SInt16 shown = previous;
    // Moves the highlight from the shown cell to another, clearing the old one first so that one
    // cell at a time is marked. The same cell again draws nothing, which avoids flicker while the
    // mouse rests.
    auto follow = [&](SInt16 cell) {
        if (cell == shown)
            return;
        hilite_colour_cell(&area, shown, false);
        hilite_colour_cell(&area, cell, true);
        shown = cell;
    };
    Point mouse;
    GetMouse(&mouse);
    // Done once before the loop, so that a click too short for StillDown still marks its cell. A
    // mouse outside every cell leaves the last mark where it is.
    if (SInt16 cell = find_colour_cell(mouse))
        follow(cell);
    while (StillDown()) {
        GetMouse(&mouse);
        if (SInt16 cell = find_colour_cell(mouse))
            follow(cell);
    }
    GetMouse(&mouse);
    EventRecord up;
    // Takes the mouse-up out of the queue, or the main event loop would meet it as a separate
    // event.
    GetNextEvent(mUpMask, &up);
    const SInt16 cell = find_colour_cell(mouse);
    if (cell == 0) {
        follow(previous); // let go outside: the drawing colour shows again
        return;
    }
    follow(cell);
    // These are the keys held at the press, whereas the popup goes by the keys held at the
    // release.
    pick_colour_cell(cell, event->modifiers);
}

bool colour_popup_click(Point point, UInt16 modifiers)
{
    (void)modifiers; // the keys held when the choice is let go decide the editing
    Rect swatch;
    if (!hook_colour_swatch_rect(&swatch) || !PtInRect(point, &swatch))
        return false;
    // The click belongs to the swatch even when nothing can be picked, so the answer is true and
    // the caller does not treat it as a click in the drawing.
    if (!program_features().colour_quickdraw || run_state().state != kRunStopped || !build_colour_palette())
        return true;
    clear_front_selection();
    const UInt32 start = TickCount();
    Point mouse = point;
    // The unsigned difference stays right when the tick counter wraps round to 0 during the wait.
    while (TickCount() - start < UInt32(kHoldTicks)) {
        if (!StillDown()) {
            make_colour_tool_current(); // a short click takes the colour tool, as its button does
            return true;
        }
        GetMouse(&mouse);
        // Sliding off the swatch before the time is up cancels the press: no menu, and the tool
        // stays as it was.
        if (!PtInRect(mouse, &swatch))
            return true;
        UInt32 final_ticks;
        Delay(1, &final_ticks);
    }
    MenuHandle menu = loaded_menu(kColourMenu);
    // A button let go just as the wait ends, or a menu that is not loaded, counts as a short
    // click.
    if (!StillDown() || !menu) {
        make_colour_tool_current();
        return true;
    }
    Editing_Services &edit = editing_services();
    const bool pressed = !edit.current_tool || edit.current_tool() != kToolColour;
    if (pressed)
        hook_show_colour_swatch(true);
    sync_current_cell();
    // At the swatch's top-left, moved up when the grid would pass the window's bottom.
    GrafPtr port;
    GetPort(&port);
    const SInt16 height = SInt16(g_rows * kColourCellSize + 1);
    Point corner{swatch.top, swatch.left};
    // With 16 rows the height is 145. For a swatch top of 300 in a port whose bottom is 400, 300 +
    // 145 passes the edge, so the grid starts at 400 - 145 = 255.
    if (port && corner.v + height > port->portRect.bottom)
        corner.v = SInt16(port->portRect.bottom - height);
    LocalToGlobal(&corner);
    const long choice = PopUpMenuSelect(menu, corner.v, corner.h, 0);
    // The low word of the answer is the item. The cast to SInt16 matters: a tear-off's 0xFFFF has
    // to become -1 for the test below.
    SInt16 item = SInt16(choice & 0xFFFF);
    GetMouse(&mouse);
    // The grid opens at the swatch's corner, so unless it was moved up, cell 1 lies under the
    // swatch and a release in place would pick it.
    if (item == 1 && PtInRect(mouse, &swatch))
        item = 0; // let go on the swatch itself: no choice
    EventRecord up;
    GetNextEvent(mUpMask, &up);
    const UInt16 keys = current_modifier_keys();
    hook_show_colour_swatch(false);
    if (item == -1) {
        show_palette_at_saved_position(g_window); // torn off: it floats where it was dropped
        sync_current_cell();
    } else if (item > 0) {
        pick_colour_cell(item, keys);
    }
    return true;
}
