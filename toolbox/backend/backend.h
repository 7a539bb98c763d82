// The seam between the platform layer and the desktop: the frame image that the layer draws
// windows and the menu bar into, the queue of raw input that a back end feeds, and the two back
// ends (an SDL2 native window, or headless for tests and machines without a display).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

// --- The frame image ---
// Pixels are 0xFFRRGGBB (as QuickDraw pixel maps hold them), row after row, width pixels a row.
struct Frame_Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool changed = false; // set by drawing; cleared when the back end has shown it
};

Frame_Image &frame_image();
void resize_frame_image(int width, int height); // keeps what fits, fills the rest with the desktop grey
void mark_frame_changed();
Rect frame_bounds(); // (0, 0, height, width)

// Handlers the window layer installs so that a resized frame repaints its desktop and windows.
using Frame_Resized_Proc = void (*)(int width, int height);
void set_frame_resized_proc(Frame_Resized_Proc proc);

// --- Raw input ---
// What the desktop (or the test driver) reports, before the event manager turns it into events.
enum class Input_Kind : std::uint8_t {
    mouse_move,   // to (v, h)
    mouse_down,   // at (v, h)
    mouse_up,     // at (v, h)
    key_down,     // key code, character, modifiers; repeat marks an auto-key
    key_up,
    modifiers,    // only the modifier keys changed
    focus_in,     // the frame became the active desktop window (resume)
    focus_out,    // suspend
    close_request,
    file_drop,    // paths: the files of one drop, in the order the desktop gave them
};

struct Raw_Input {
    Input_Kind kind = Input_Kind::mouse_move;
    SInt16 v = 0, h = 0;
    UInt8 key_code = 0;   // classic virtual key code
    UInt8 char_code = 0;  // Mac Roman character
    UInt16 modifiers = 0; // modifier bits of the event record (command, shift, option, control)
    bool repeat = false;
    std::vector<std::string> paths;
};

void post_raw_input(const Raw_Input &input);
// Called for a focus_in as it is posted, before the event manager sees it: the scrap marks the
// desktop clipboard as possibly changed there.
using Backend_Hook = void (*)();
void set_focus_in_proc(Backend_Hook proc);
bool raw_input_pending();
bool take_raw_input(Raw_Input *input); // oldest first
void clear_raw_input();

// --- Back ends ---
enum class Backend_Kind { none, headless, sdl };

// Opens the back end once: headless when QUOREL_HEADLESS=1 or when no display can be opened,
// else SDL2 with one resizable native window. Later calls do nothing. Answers the kind in use.
Backend_Kind open_backend(const char *title = "quorel");
Backend_Kind backend_kind();
bool backend_headless_requested(); // QUOREL_HEADLESS asks for the headless back end
void force_headless_backend(); // closes an open SDL back end and opens the headless one
void close_backend();
bool backend_has_display();
// True when a wait for input really waits: with a display, or headless once waiting was asked.
bool backend_waits();

// Moves native input into the raw queue; waits up to wait_ms for some when none is there.
// Pump procs serve other programs while this one waits (the desktop clipboard's own display
// connection, the link sockets): each runs on every pump, and a wait is cut into slices of at
// most 10 ms with them run between, so that other programs are answered promptly. A proc answers
// true when it served something, which ends the wait at once. Adding one twice does nothing.
using Pump_Proc = bool (*)();
void pump_backend(int wait_ms);
void add_pump_proc(Pump_Proc proc);
void remove_pump_proc(Pump_Proc proc);
// Times a wait in the back end ended (input came, or its time was up), for measuring idleness.
UInt32 backend_wake_count();
// Shows the frame image when it changed since it was last shown.
void present_frame();
void backend_beep();
void set_frame_title(const char *utf8_title);
// How the frame sits on the desktop: as the window manager places it, maximised, or covering the
// whole screen. The headless back end keeps its size.
enum class Frame_State { normal, maximized, full_screen };
void set_frame_state(Frame_State state);
// Puts the frame above the other windows of the desktop (nothing headless).
void raise_frame();

// The pointer image: 16x16 one-bit data and mask (row words, high bit leftmost), hot spot.
struct Pointer_Image {
    UInt16 data[16];
    UInt16 mask[16];
    SInt16 hot_v, hot_h;
};
void backend_set_pointer(const Pointer_Image &image);

// The drops on the frame, oldest first, each its files as UTF-8 paths in the desktop's order;
// taken by the program when it wants.
bool take_dropped_files(std::vector<std::string> *paths);
// True once the desktop asked to close the frame (SIGTERM with a screen asks the same); cleared
// by the call. close_request_pending looks without clearing.
bool take_close_request();
bool close_request_pending();

// Table that each back end fills in.
struct Backend_Procs {
    bool (*open)(const char *title, int width, int height);
    void (*close)();
    void (*pump)(int wait_ms);
    void (*present)(const Frame_Image &image);
    void (*beep)();
    void (*set_pointer)(const Pointer_Image &image);
    void (*set_title)(const char *utf8_title);
    void (*set_state)(Frame_State state);
    void (*raise)();
};
const Backend_Procs &headless_backend_procs();
// The headless back end as a benchmark uses it: with waiting on, its pump sleeps for the wait as
// a display's would, and input scheduled with post_raw_input_after arrives when it is due (the
// wait ends then). Off (the default) it never sleeps, as tests want.
void set_headless_waiting(bool on);
bool headless_waiting();
void post_raw_input_after(int ms, const Raw_Input &input);
const Backend_Procs &sdl_backend_procs();
