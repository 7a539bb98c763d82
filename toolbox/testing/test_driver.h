// The test driver: scripts the headless back end. It posts clicks, double clicks, drags, keys and
// typed text at a point or in a window, advances the tick clock, runs the event loop until
// nothing is pending, lists the windows and writes any window or the whole frame as PNG.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/windows/windows.h"

// Starts (or restarts) the layer headless with an empty window list and menu bar, no queued
// events, the button up, and the test clock at 'ticks'.
void start_test_session(UInt32 ticks = 1000);
// Disposes every window and menu of the bar; the layer stays open.
void end_test_session();

// --- Posting input (global coordinates unless a window is given) ---
void post_mouse_move(Point where, UInt16 modifiers = 0);
void post_mouse_down(Point where, UInt16 modifiers = 0);
void post_mouse_up(Point where, UInt16 modifiers = 0);
// The modifier keys change (Shift pressed or let go while the button stays down).
void post_modifiers(UInt16 modifiers);
void post_click(Point where, UInt16 modifiers = 0);
void post_double_click(Point where, UInt16 modifiers = 0);
// Down at from, 'steps' moves on the straight line to to, up at to.
void post_drag(Point from, Point to, int steps = 4, UInt16 modifiers = 0);
Point window_point(WindowPtr w, Point local); // a point of the window's content, global
void post_click_in(WindowPtr w, Point local, UInt16 modifiers = 0);
// One key: down and (when up is set) up. The key code comes from the US layout.
void post_key(UInt8 ch, UInt16 modifiers = 0, bool up = false);
void post_key_code(UInt8 key_code, UInt16 modifiers = 0);
void post_typed_text(const std::string &mac_roman);
// Down on the menu's title, over the item, up there (standard item geometry).
void post_menu_choice(SInt16 menu_id, SInt16 item);
void post_focus(bool in);
void post_file_drop(const std::string &utf8_path);
void post_files_drop(const std::vector<std::string> &utf8_paths); // one drop of several files
void post_close_request();

// --- Answering modal dialogs ---
// Steps that the modal dialogs to come take in order, one each time a dialog waits for input
// (so that a dialog a call opens and closes inside itself can be answered): a click at the
// centre of an item by its number, or the whole text of an edit-text item typed anew.
void script_dialog_click(SInt16 item);
void script_dialog_text(SInt16 item, const std::string &mac_roman);
// A key typed into the dialog (down and up), and a look at the dialog from the test: the check
// runs when the dialog waits for input, and posts nothing.
void script_dialog_key(UInt8 ch, UInt16 modifiers = 0);
void script_dialog_key_code(UInt8 key_code, UInt16 modifiers = 0);
void script_dialog_check(std::function<void(DialogPtr)> check);
size_t dialog_script_left();
void clear_dialog_script(); // starting and ending a session clear it too

// --- Time ---
void advance_ticks(UInt32 ticks);

// --- Running ---
// Handles one event; the default (null) handler answers updates with BeginUpdate/EndUpdate.
using Test_Event_Handler = void (*)(const EventRecord &event, void *context);
// Takes events until no input, queued event, activate or update is left (or max_events were
// taken); answers the number taken.
int run_until_idle(Test_Event_Handler handler = nullptr, void *context = nullptr, int max_events = 1000);
// Takes every pending event into a list without handling any (updates are validated).
std::vector<EventRecord> collect_events(int max_events = 1000);

// --- Looking ---
struct Window_Info {
    WindowPtr window;
    SInt16 kind;
    SInt16 procID;
    std::string title; // Mac Roman
    Rect content;      // global
    Rect structure;    // global
    bool visible;
    bool hilited;
};
std::vector<Window_Info> list_windows(); // front to back, hidden ones included
OSErr write_window_png(WindowPtr w, const std::string &path); // its structure as it shows
OSErr write_frame_png(const std::string &path);
UInt32 frame_pixel(SInt16 h, SInt16 v); // 0xFFRRGGBB of the frame image
