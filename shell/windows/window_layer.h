// The floating-window layer: three strata in the one window list of the platform layer, floating
// palettes on top, document windows below them and everything else below the documents, with
// dialogs free to stand above the documents. It also keeps the registry of the program's floating
// windows (tool palettes, the run-control and colour palettes, the poster and info windows, the
// tooltip and the hover popup). Every part of the program that needs the window the user works in
// asks front_document_window, never FrontWindow, because a palette is usually the frontmost.
#pragma once

#include "toolbox/windows/windows.h"

constexpr SInt16 kPaletteWindowKind = 32767; // a registered floating window
constexpr SInt16 kDocumentWindowKind = 8;    // a document window of the layer without a kind of its own
constexpr SInt16 kDialogWindowKind = 2;
constexpr SInt16 kFloatingPaletteDefinition = 2048; // the layer's palette frame with its drag bar

// --- The registry record of a floating window ---
using Palette_Draw_Proc = void (*)(Rect *area);             // draws the whole palette into area
using Palette_Find_Proc = SInt16 (*)(Point local);          // the item under a point of the area
using Palette_Hilite_Proc = void (*)(Rect *area, SInt16 item, bool on);

struct Palette_Record {
    Palette_Draw_Proc draw;
    Palette_Find_Proc find;
    Palette_Hilite_Proc hilite;
    UInt8 shown_as_menu;   // sized or popped up as a menu; cleared once the mouse is inside it
    SInt16 cursor_id;      // shown over the content; 0 the arrow
    SInt16 palette_id;     // its tear-off menu has the same id
    WindowPtr window;
    Point saved_position;  // global top-left of the content where the palette shows
    SInt16 current_item;
    UInt8 item_hilited;    // the current item is drawn highlighted in the menu form
};
using Palette_Handle = Palette_Record **;

// --- Starting ---
// The routine that activates and deactivates a window by its kind; the layer calls it whenever it
// changes a window's activation (hilite_layer_window).
using Layer_Activate_Proc = void (*)(WindowPtr window, bool active);
void init_window_layer(Layer_Activate_Proc activate);
// Forgets the registry and the hide count (tests, whose sessions dispose every window).
void reset_window_layer();

// --- Making windows ---
// A window made invisible, then shown when asked. A document made "in front of all" goes
// directly under the last palette; its kind is 8 and its reference constant 50 (51 otherwise).
WindowPtr new_layered_window(void *storage, const Rect *bounds, ConstStringPtr title, bool visible,
                             SInt16 definition, WindowPtr behind, bool go_away, bool is_document);
// The same from a 'WIND' template, whose visibility it keeps; null when the template is missing.
WindowPtr new_layered_window_from_resource(SInt16 template_id, void *storage, WindowPtr behind, bool is_document);
// Registers a floating window (kind 32767) made invisible, untitled, with a close box, in front of
// all windows; null when the registry cannot grow or the window cannot be made.
WindowPtr register_palette_window(SInt16 id, const Rect *bounds, SInt16 initial_item, Palette_Draw_Proc draw,
                                  Palette_Find_Proc find, Palette_Hilite_Proc hilite, long ref_con,
                                  SInt16 definition);
// register_palette_window with the floating-palette frame.
WindowPtr new_palette_window(SInt16 id, const Rect *bounds, SInt16 initial_item, Palette_Draw_Proc draw,
                             Palette_Find_Proc find, Palette_Hilite_Proc hilite, long ref_con);

// --- Queries ---
// The window the user works in: the front window when it is not the first palette and its kind
// is exactly 8 or 2, else the frontmost visible document; null when only palettes show.
WindowPtr front_document_window();
bool window_is_active_in_layer(WindowPtr window);
bool is_palette_window(WindowPtr window); // kind 32767
bool is_layered_window(WindowPtr window); // kind with the bit of 8, or a dialog
Palette_Handle palette_record(WindowPtr window); // null for a window that is not registered
Palette_Handle palette_with_id(SInt16 id);
int registered_palette_count();
WindowPtr registered_palette(int n); // from 0, in order of registration

// --- Order and activation ---
// Keeps the strata in order; nearly every operation calls it. When no document and no dialog
// shows, the palettes are hidden (remembering which showed) and the hide count goes back to 0.
void sort_window_layers();
// Brings a window forward within its stratum and activates it; null does nothing.
void select_window_in_layer(WindowPtr window);
// Option sends a document behind the others first, command drags it without changing order or
// activation; otherwise a window that is not active is selected. Then the outline is dragged
// within bounds (null: the program's drag rectangle).
void drag_window_layered(WindowPtr window, Point start, UInt16 modifiers, const Rect *bounds);
void send_window_back_in_layer(WindowPtr window);
// HiliteWindow, then the activate routine.
void hilite_layer_window(WindowPtr window, bool active);
// Palettes and the document under them show active when a palette is in front.
void hilite_palette_layer();
// After a window closed: when the first palette is in front, the first document is activated.
void reactivate_front_document();

// --- Palettes ---
// A mouse-down in a registered floating window at a global point, by FindWindow part: the content
// answers the item under the point (the window is selected), the drag bar drags it, the close box
// of an active palette hides it. -1 for any other part.
SInt16 click_palette_window(WindowPtr window, Point where, SInt16 part);
SInt16 select_palette_item(WindowPtr window, SInt16 item); // answers the item
SInt16 redraw_palette(WindowPtr window);                   // answers the current item
void set_palette_position(WindowPtr window, Point position);
void show_palette_at_saved_position(WindowPtr window);
void move_and_show_palette(WindowPtr window, Point position);
void set_palette_cursor(WindowPtr window, SInt16 cursor_id);
// Over a visible palette (point local to the current port, while a palette is in front): sets
// the palette's cursor, or the arrow over its drag bar, and answers true.
bool palette_cursor_at(Point local);

// --- Hiding and showing the palettes ---
void set_palette_hidden(WindowPtr window);   // remembers that it showed, and hides it
void restore_palette_shown(WindowPtr window);
// false: every registered window is remembered and hidden; true: those remembered show again.
void save_or_restore_palettes(bool restore);
// Nested: the first hide takes the palettes off the screen; the show that brings the count back
// to 0 (or a show at 0) brings back those that showed.
void hide_palettes_nested();
void show_palettes_nested();
int palette_hide_count();

// Fills rects[r * columns + c] with the cell of row r, column c of a grid of equal cells.
void layout_cell_grid(Rect *rects, SInt16 columns, SInt16 rows, SInt16 cell_width, SInt16 cell_height);
