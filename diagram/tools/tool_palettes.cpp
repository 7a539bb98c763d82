// The tool palettes and two small routines on texts.

#include "diagram/tools/tool_palettes.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <cstring>
#include <string>

namespace {

// At about sixty ticks a second this is a hold of roughly 0.15 seconds.
constexpr SInt16 kHoldTicks = 9;
constexpr size_t kDisplayNameMax = 70;

constexpr SInt16 kMostCells = 4;
// Indexed by cell, which is the item number less one, and relative to the palette's corner until
// placed_cell moves a copy.
Rect g_cells[kMostCells] = {{0, 0, 24, 21}, {24, 0, 48, 21}, {48, 0, 72, 21}, {72, 0, 96, 21}};
// Indexed by the family's position in kFamilies, so that table may not grow past this size.
MenuHandle g_menus[4] = {}; // the families' pop-up menus, read once for the program's life
char g_display_name[kDisplayNameMax + 1];

// A family's tools, its base tool first, one cell each (-1 ends the list).
struct Family {
    SInt16 tools[kMostCells];
    SInt16 id;
    SInt16 base() const { return tools[0]; }
    SInt16 count() const
    {
        SInt16 n = 0;
        // The bound comes first because a full family, such as the stock one, has no -1 to stop
        // at.
        while (n < kMostCells && tools[n] >= 0)
            ++n;
        return n;
    }
};
constexpr Family kFamilies[] = {
    {{kToolStock, kToolStockL, kToolContainerStock, kToolContainer}, kStockPaletteId},
    {{kToolFlow, kToolFlowB, -1, -1}, kFlowPaletteId},
    {{kToolConverter, -1, -1, -1}, kConverterPaletteId},
    {{kToolConnector, kToolConnectorI, -1, -1}, kConnectorPaletteId},
};

// The index comes from pointer arithmetic, so f has to point into kFamilies itself and not at a
// copy. If GetMenu finds nothing, the entry stays null and the next call tries again;
// track_tool_palette copes with a null menu.
MenuHandle family_menu(const Family *f)
{
    MenuHandle &m = g_menus[size_t(f - kFamilies)];
    if (!m)
        m = GetMenu(f->id);
    return m;
}

// Only a base tool finds its family: kToolStock does, its variant kToolStockL gives null.
const Family *family(SInt16 palette)
{
    for (const Family &f : kFamilies)
        if (f.base() == palette)
            return &f;
    return nullptr;
}

// The extra pixel leaves room for the palette's border: a cell whose top is 24, in an area whose
// top is 100, lands at 125.
Rect placed_cell(SInt16 cell, const Rect *area)
{
    Rect r = g_cells[cell];
    OffsetRect(&r, SInt16(area->left + 1), SInt16(area->top + 1));
    return r;
}

// Draws a tool's button into a cell, its rectangle moved there for the while.
void draw_in_cell(SInt16 cell, const Rect *area, SInt16 tool)
{
    // This is the strip's own button record, held by reference. Its rectangle and state are
    // borrowed for one drawing and have to be put back, or the strip would draw and hit-test the
    // button at the palette's place.
    Tool_Button &b = tool_button(tool);
    const Rect kept = b.rect;
    const Rect r = placed_cell(cell, area);
    // The button keeps its own height, but its width is set to 23 whatever the strip uses.
    b.rect = Rect{r.top, r.left, SInt16(r.top + kept.bottom - kept.top), SInt16(r.left + 23)};
    const UInt8 state = tool_state(tool);
    tool_state(tool) |= 0x3; // drawn raised in the palette whatever the strip shows
    draw_tool_button(current_port(), b, tool);
    tool_state(tool) = state;
    b.rect = kept;
}

void draw_family(SInt16 palette, Rect *area)
{
    const Family *f = family(palette);
    if (!f)
        return;
    for (SInt16 c = 0; c < f->count(); ++c)
        draw_in_cell(c, area, f->tools[c]);
}

// Answers the item number, one more than the cell hit, with 0 for no hit or an unknown palette.
// The cells are tested as stored, without the shift that placed_cell adds.
SInt16 find_family(SInt16 palette, Point local)
{
    const Family *f = family(palette);
    if (!f)
        return 0;
    for (SInt16 c = 0; c < f->count(); ++c)
        if (PtInRect(local, &g_cells[c]))
            return SInt16(c + 1);
    return 0;
}

void hilite_family(SInt16 palette, Rect *area, SInt16 item, bool on)
{
    // An item out of range gives -1 here, so item 0 never becomes cell -1 below.
    const SInt16 tool = palette_item_tool(palette, item);
    if (tool >= 0)
        hilite_palette_cell(SInt16(item - 1), area, tool, on);
}

// Draws what waits to be drawn of the diagram under a pop-up.
void draw_pending_update()
{
    WindowPtr w = current_drawing_window();
    if (!w)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(w));
    // BeginUpdate narrows drawing to the part waiting to be redrawn and empties that list;
    // EndUpdate has to follow to give the window its full visible region back.
    BeginUpdate(w);
    clip_diagram_content();
    draw_diagram_update();
    unclip_diagram_content();
    EndUpdate(w);
    SetPort(saved);
}

// Inverting twice restores the picture, so track_tool_palette calls this once before the pop-up
// and once after, with nothing redrawing the button between.
void show_pressed(SInt16 tool)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    InvertRect(&tool_button(tool).rect);
    SetPort(saved);
}

} // namespace

// --- The four families ---

void draw_stock_palette(Rect *area) { draw_family(kToolStock, area); }
// Each of these wrappers fixes one family, because the palette registry takes plain function
// pointers that cannot carry a palette number.
void draw_flow_palette(Rect *area) { draw_family(kToolFlow, area); }
void draw_converter_palette(Rect *area) { draw_family(kToolConverter, area); }
void draw_connector_palette(Rect *area) { draw_family(kToolConnector, area); }
SInt16 find_stock_item(Point local) { return find_family(kToolStock, local); }
SInt16 find_flow_item(Point local) { return find_family(kToolFlow, local); }
SInt16 find_converter_item(Point local) { return find_family(kToolConverter, local); }
SInt16 find_connector_item(Point local) { return find_family(kToolConnector, local); }
void hilite_stock_item(Rect *area, SInt16 item, bool on) { hilite_family(kToolStock, area, item, on); }
void hilite_flow_item(Rect *area, SInt16 item, bool on) { hilite_family(kToolFlow, area, item, on); }
void hilite_converter_item(Rect *area, SInt16 item, bool on) { hilite_family(kToolConverter, area, item, on); }
void hilite_connector_item(Rect *area, SInt16 item, bool on) { hilite_family(kToolConnector, area, item, on); }

SInt16 palette_item_tool(SInt16 palette, SInt16 item)
{
    const Family *f = family(palette);
    if (!f)
        return -1;
    // In the flow family item 2 is kToolFlowB; item 3 is past its count of two and gives -1.
    return item >= 1 && item <= f->count() ? f->tools[item - 1] : SInt16(-1);
}

void hilite_palette_cell(SInt16 cell, const Rect *area, SInt16 tool, bool on)
{
    if (cell < 0 || cell >= kMostCells || tool == current_tool() || !tool_enabled(tool))
        return;
    Rect r = placed_cell(cell, area);
    if (on) {
        --r.bottom;
        // With -1 for the tool the frame gets no variant mark, since a cell in the palette opens
        // nothing further.
        draw_hover_frame(r, -1);
        // The old tip goes first and the diagram it covered is drawn again, so that the next tip
        // does not come up over a stale patch.
        hide_tooltip_window();
        draw_pending_update();
        // The base tool's cell shows no tip of its own.
        if (cell > 0) {
            Point at{SInt16(r.top + 10), SInt16(r.left + 10)};
            LocalToGlobal(&at);
            show_tooltip(at, tool_tip_text(tool));
        }
    } else {
        hide_tooltip_window();
        draw_pending_update();
        // Drawing the whole button again is what wipes the hover frame.
        draw_in_cell(cell, area, tool);
    }
}

void tool_palette_window_click(SInt16 palette, SInt16 item)
{
    const SInt16 tool = palette_item_tool(palette, item);
    if (tool >= 0 && tool_enabled(tool))
        select_tool(tool);
}

// --- Popping up ---

void make_tool_palettes()
{
    // A cell holds a whole button, so that the palette shows the strip's faces.
    layout_cell_grid(g_cells, 1, kMostCells, 24, 24);
    // Ties a base tool to the three callbacks its palette window is registered with.
    struct Made {
        SInt16 base;
        Palette_Draw_Proc draw;
        Palette_Find_Proc find;
        Palette_Hilite_Proc hilite;
    };
    const Made made[] = {
        {kToolStock, draw_stock_palette, find_stock_item, hilite_stock_item},
        {kToolFlow, draw_flow_palette, find_flow_item, hilite_flow_item},
        {kToolConverter, draw_converter_palette, find_converter_item, hilite_converter_item},
        {kToolConnector, draw_connector_palette, find_connector_item, hilite_connector_item},
    };
    for (const Made &m : made) {
        const Family *f = family(m.base);
        if (palette_with_id(f->id))
            continue; // made once for the program's life
        // One pixel of border and 24 for each tool: the stock palette is 97 high, the converter
        // palette 25.
        const SInt16 height = SInt16(1 + 24 * f->count());
        const Rect bounds{100, 100, SInt16(100 + height), SInt16(100 + 25)};
        new_palette_window(f->id, &bounds, 0, m.draw, m.find, m.hilite, f->id);
        // Called for its effect only: the menu is loaded into g_menus now and not during the first
        // press.
        family_menu(f);
    }
}

// Follows the press to its end. Every early false leaves the press to the caller, which goes on to
// treat it as a plain click on the button, so nothing may be changed before the hold time is over.
bool track_tool_palette(SInt16 palette, Point where, UInt16 modifiers)
{
    (void)modifiers;
    const Family *f = family(palette);
    if (!f || !palette_with_id(f->id))
        return false;
    const Rect button = tool_button(palette).rect;
    if (!PtInRect(where, &button) || svc_view_mode() != 0)
        return false;
    WindowPtr front = front_document_window();
    if (!front || front != current_drawing_window() || view_mode_of_window(front) != 0)
        return false;
    const UInt32 start = TickCount();
    Point mouse = where;
    // The unsigned difference stays right even when the tick counter wraps round. Letting go or
    // sliding off the button during the wait ends the attempt.
    while (TickCount() - start < UInt32(kHoldTicks)) {
        if (!StillDown())
            return false;
        GetMouse(&mouse);
        if (!PtInRect(mouse, &button))
            return false;
        UInt32 final_ticks;
        Delay(1, &final_ticks);
    }
    // The button can come up during the last Delay, after the loop's own test.
    if (!StillDown())
        return false;
    const bool pressed = slot_tool(palette) != current_tool(); // the button does not show the current tool
    if (pressed)
        show_pressed(palette);
    MenuHandle menu = family_menu(f);
    // PopUpMenuSelect wants global coordinates; its last argument puts item 1 at this corner, over
    // the button.
    Point corner{SInt16(button.top + 1), button.left};
    LocalToGlobal(&corner);
    long choice = menu ? PopUpMenuSelect(menu, corner.v, corner.h, 1) : 0;
    // The low word is the item and the high word the menu. A low word of 0xFFFF becomes -1, the
    // sign that the palette was dragged off.
    SInt16 item = SInt16(choice & 0xFFFF);
    GetMouse(&mouse);
    if (item == 1 && PtInRect(mouse, &button))
        item = 0; // let go on the button itself: no choice
    EventRecord up;
    // Takes the release out of the event queue, so that it is not handled later as an event of its
    // own.
    GetNextEvent(mUpMask, &up);
    hide_tooltip_window();
    if (pressed) {
        show_pressed(palette);
        redraw_tool_slot(palette);
    }
    if (item == -1) {
        // Dragged off the pop-up: the palette floats where it was dropped.
        if (Palette_Handle p = palette_with_id(f->id))
            show_palette_at_saved_position((*p)->window);
        return true;
    }
    const SInt16 tool = palette_item_tool(palette, item);
    if (tool >= 0 && item > 0) {
        // A disabled variant is not selected, yet the press still counts as taken.
        if (tool_enabled(tool))
            select_tool(tool);
        call_tool_seam(tool_seams().clear_remembered_tool);
        return true;
    }
    // Without a choice, a release on the button is passed back as a plain click; a release
    // elsewhere is swallowed.
    return !PtInRect(mouse, &button);
}

// --- Small routines ---

void line_breaks_to_spaces(char *text)
{
    if (!text)
        return;
    // Works in place and keeps the length, so a CR LF pair becomes two spaces.
    for (char *p = text; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
}

const char *entity_display_name(SInt16 entity)
{
    // The size passed is 71, the 70 characters and the closing zero.
    plain_entity_display_name(entity, g_display_name, Size(sizeof g_display_name));
    return g_display_name;
}
