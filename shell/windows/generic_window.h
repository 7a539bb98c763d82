// The generic window layer: scrolling document windows made from a 'WIND' template, each carrying
// a window record in its reference constant with its scroll bars, grow box, size limits and drag
// bounds. The layer turns what the event loop routes to such a window (drag, grow, close, zoom,
// content clicks, updates, activation, idle time) into platform calls plus numbered messages to
// the window kind's handler; drawing windows (kinds 9 to 13) are the kinds that have one.
#pragma once

#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

// Messages to a kind's handler (the argument in brackets).
enum : SInt16 {
    kMessageScrollSteps = 1,  // [Scroll_State *] to fill, before the bars are set
    kMessageCreated = 2,      // [Rect *] the drag bounds, may be changed
    kMessageSizeLimits = 3,   // [Rect *] the size limits, may be changed
    kMessageClose = 5,        // [SInt16 *] answer preset to kCloseKeep
    kMessageActivate = 6,
    kMessageDeactivate = 7,
    kMessageResized = 9,      // [Point *] the new size (v height, h width), may be changed; null after a zoom
    kMessageDraw = 10,        // inside BeginUpdate
    kMessageClick = 11,       // [const EventRecord *] a content click outside the scroll bars
    kMessageIdle = 13,
    kMessageBeforeUpdate = 15,
    kMessageScrolled = 16,    // [Scroll_State *]
};
// Answers of the close message.
enum : SInt16 { kCloseDispose = 1, kCloseHide = 2, kCloseKeep = 3 };
// Bar codes of scroll_window.
enum : SInt16 { kHorizontalBar = 1, kVerticalBar = 2 };

// What the scroll-steps and scrolled messages pass.
struct Scroll_State {
    SInt16 v_line, h_line; // arrow steps
    SInt16 v_page, h_page; // page sizes
    SInt16 v_value, h_value;
    SInt16 v_max, h_max;
    SInt16 scale_num, scale_den; // pixels per scroll unit
    Rect content;                // the area that scrolls (local)
};

struct Window_Record {
    SInt16 kind;        // equal to the window's kind
    UInt8 active;       // set while the window is activated
    UInt8 visible;      // the window has been shown
    UInt8 bars_shown;
    SInt16 v_bar_top;   // the band above the vertical bar is kept free
    SInt16 h_bar_left;  // the band left of the horizontal bar is kept free
    Rect drag_bounds;
    Rect size_limits;   // minimum height, minimum width, maximum height, maximum width
    ControlHandle v_bar;
    ControlHandle h_bar;
    Scroll_State scroll;
    void *kind_record;  // the kind's own record
};

// What create_window makes.
struct Window_Template {
    bool visible = false;
    bool is_document = true;
    bool h_bar = false;
    bool v_bar = false;
    SInt16 kind = 8;
    SInt16 wind_id = 0;
    SInt16 h_bar_left = 0;
    SInt16 v_bar_top = 0;
    const Rect *frame = nullptr;  // global outer rectangle the window fills; null keeps the template's
    ConstStringPtr title = nullptr;
};

// --- Making and disposing ---
// Null when the record cannot be allocated or the template cannot be made into a window.
WindowPtr create_window(const Window_Template &tmpl, void *kind_record);
void dispose_window(WindowPtr window); // the bars, the record and the window

// --- The record ---
Window_Record *window_record_of(WindowPtr window); // null without one
void *window_record(WindowPtr window);              // the kind record; null without one
SInt16 window_kind(WindowPtr window);               // -1 for none
void set_window_kind(WindowPtr window, SInt16 kind);
Rect window_port_rect(WindowPtr window);            // all -1 for none
bool window_has_handler(WindowPtr window);          // kinds 9 to 13

// --- Placing ---
void show_and_select_window(WindowPtr window);
// Moves the content's top-left to the rectangle's (without bringing it forward) and resizes it.
void move_and_size_window(WindowPtr window, const Rect &global_content);
void resize_window(WindowPtr window, Point size); // v height, h width
void set_window_title(WindowPtr window, ConstStringPtr title);

// --- What the event loop routes ---
void activate_window(WindowPtr window, bool active);
void update_window(WindowPtr window);
void drag_window(WindowPtr window, Point where, UInt16 modifiers);
void grow_window(WindowPtr window, Point where);
void zoom_window(WindowPtr window, Point where, SInt16 part);
void click_close_box(WindowPtr window, Point where);
void close_window(WindowPtr window); // as a released close box
void click_window_content(WindowPtr window, const EventRecord &event);
void idle_window(WindowPtr window);

// --- Scroll bars ---
void position_window_scroll_bars(WindowPtr window);
void update_scroll_bars(WindowPtr window);
void show_scroll_bars(WindowPtr window, bool show);
bool scroll_bars_shown(WindowPtr window);
// Works one bar as a click on the part would (kHorizontalBar or kVerticalBar, a bar part code).
void scroll_window(WindowPtr window, SInt16 bar, SInt16 part);
// The scroll bars' action procedure.
void scroll2(ControlHandle control, SInt16 part);
