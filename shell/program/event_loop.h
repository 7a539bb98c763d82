// The program's one event loop on its one thread. Each pass follows the tool to the modifier
// keys, adjusts the menus and takes at most one event: from the ring of events put back for later
// while the model is stopped, else from the event queue, sleeping when nothing needs attention.
// Null events drive the front window's idle work and the stepping of a running model, and each is
// followed at once by a look for mouse events only, so that clicks get in between two steps. This
// module also holds the ring, the loop's state, the simulated mouse that replays a short drag,
// and the printing of the front window.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

// --- The loop ---
// Runs passes until the quit flag is set (clearing it first).
void main_event_loop();
// One pass of the loop.
void event_loop_pass();
// Passes until the quit flag is set, or until no input, queued event, window update, ring entry
// or running model is left, at most max_passes; answers the passes run. Tests drive the loop so.
int run_loop_until_idle(int max_passes = 1000);

// pump_event (store/services/shell_services.h) takes at most one event of its mask and
// dispatches it (a null event when none came and the mask holds null events); it answers whether
// an event was taken. install_event_loop_services puts this module's pump, the modal bracket and
// the alert routine into the store's shell table.
void install_event_loop_services();

// --- The loop's state ---
struct Loop_State {
    bool quit = false;
    WindowPtr front_window = nullptr; // the front document window, refreshed by null and activate events
    SInt16 view_kind = -1;            // of front_window; -1 when it is not a drawing window
    bool drawing_active = true;       // cleared by a suspend event, set again by a resume
    bool redraw_pending = false;      // the front drawing is invalidated at the end of the next pump
    bool content_click = false;       // a content click asks for the pointer tool back
    bool chrome_mark = false;         // set by a content click until it reaches the diagram
};
Loop_State &loop_state();
void set_quit_flag(bool quit);
bool quit_flag();
// Asks that the program quit the way File Quit does; the next pass acts. The frame's close request
// asks the same (and SIGTERM with a screen, which the back end turns into one). SIGTERM without a
// screen ends the program at the next pass without asking about unsaved changes.
void request_quit();
// True (once) when a quit was asked by request_quit, the frame's close request or SIGTERM.
bool take_quit_request();

// The event being dispatched (a copy).
EventRecord &current_event();

// --- The ring of events put back for later ---
constexpr int kRingSlots = 30; // holds at most 29 events
// Copies the current event into the ring; false when the ring is missing or full (the event is lost).
bool repost_event();
int ring_count();
void allocate_event_ring();   // at start-up; the ring lives until the program ends
void free_event_ring();       // tests
bool take_ring_event(EventRecord *event);

// --- Simulated drags ---
// While a simulated drag runs, still_down_or_simulated and mouse_or_simulated answer from the
// step procedure instead of the real mouse, so that code can replay a drag without the user.
using Simulated_Drag_Step = void (*)(bool mouse_asked);
void begin_simulated_drag(bool button_down, Point where, Simulated_Drag_Step step);
void end_simulated_drag();
bool still_down_or_simulated();
void mouse_or_simulated(Point *where);
// The standard step: three positions (d, back, release) with d one model unit at the current zoom.
void simulated_drag_step(bool mouse_asked);

// --- Printing ---
// Prints what the front window shows; answers the printing error code (0 when printed). Without a
// valid print setup it says so and answers kPrintSetupMissing.
enum : SInt16 { kPrintSetupMissing = -4101 };
SInt16 print_front_window();
