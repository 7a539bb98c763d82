// Where each event goes: a table of 24 entries by the event's kind sends null events to the idle
// work and the run, mouse-downs by the window part under them (the menu bar, a window's frame, the
// content of the window's kind), key events to the command keys or the front window, updates and
// activations to the window's kind, and suspend and resume to the application. High-level events
// are dropped. Subsystems built later install their own entry for a kind they take over.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

constexpr int kDispatchEntries = 24; // event kinds 0 to 23; larger kinds are ignored

using Event_Handler = void (*)(const EventRecord &event);
// The handler of an event kind (null: nothing happens); install_event_handler replaces it.
Event_Handler event_handler(EventKind what);
void install_event_handler(EventKind what, Event_Handler handler);
void reset_event_handlers(); // the table the shell starts with

// Copies the event into the current event and calls the handler of its kind.
void dispatch_event(const EventRecord &event);
// How many events other than null events dispatch_event has passed on: what a run keeps between
// its steps (the graphs' followed curves) holds while it stays the same, as only an event can
// change the windows, pads and pages meanwhile.
UInt32 dispatched_event_count();

// The standard handlers
void handle_null_event(const EventRecord &event);
void handle_mouse_down(const EventRecord &event);
void handle_key_event(const EventRecord &event); // key-down and auto-key
void handle_update_event(const EventRecord &event);
void handle_disk_event(const EventRecord &event);
void handle_activate_event(const EventRecord &event);
void handle_os_event(const EventRecord &event);

// The pass's tool switching: while a drawing window is active and the model is stopped, the
// option, shift and command keys switch tools as the modifier rules say, and a content click
// brings the pointer back.
void switch_tool_by_modifiers();

// True while the front document window is a drawing window (kinds 9 to 13) and the program is in
// front.
bool drawing_window_active();
bool is_drawing_window(WindowPtr window);
