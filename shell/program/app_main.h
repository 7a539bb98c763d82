// The program's main routine: start-up, the event loop and shutdown. start_application starts
// the managers, keeps memory in reserve, loads the menus, makes the palettes, starts every module
// in a fixed order, shows the splash until the first click and opens the first document it can
// (else the model the resource file names, else the Open dialog); main_event_loop then runs until
// Quit, and shut_down_application ends the modules. fatal_exit ends the program from anywhere
// when start-up cannot go on.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <vector>

// What the program was asked to do at start: open documents (the default) or print them.
struct Startup_Request {
    std::vector<std::string> documents; // UTF-8 paths, in the order given
    bool print = false;                 // asks for printing: nothing is opened from the list
    std::string settings_file;          // empty: the program's settings file
};

// Steps 1 to 23 of start-up; true when a document is open and the event loop should run.
// Failures of the managers or of the memory reserve end the program with status 1 (fatal_exit).
bool start_application(const Startup_Request &request);
// Shutdown: the modules end in their fixed order. Runs whether or not the loop ran.
void shut_down_application();
// start_application, main_event_loop when it answered true, shut_down_application; answers the
// exit status (0).
int app_main(const Startup_Request &request);

// Ends the program with `code` from any point (the frame and the back end are closed first).
[[noreturn]] void fatal_exit(int code);
// The menu bar: the Apple menu, File, Edit, Run and Restore; run control calls it as a run starts
// and stops.
void reset_menu_bar();

// --- What start-up found ---
struct Program_Features {
    bool fpu = true;
    bool colour_quickdraw = true;
    bool quickdraw_32bit = true;
    bool edition_manager = false; // no edition sections on this platform
    bool apple_events = false;    // high-level events are not used
    bool fsspec_calls = false;
    bool wait_next_event = true;
    bool edition_support = false;
    bool dialogs_switch = false;  // the switch several dialogs test; set at start-up
};
const Program_Features &program_features();

struct Program_Version {
    bool has_resource = false; // 'vers' 1 was found
    UInt16 version = 0x0800;   // major in the high byte, minor in bits 4 to 7, third digit in bits 0 to 3
    UInt16 stage = 0x8000;     // bytes 2 and 3 of 'vers' 1: stage and release
    Str255 short_version{};    // counted
    std::string product_text;  // "Quorel " and the short version (Mac Roman)
};
const Program_Version &program_version();
SInt16 application_resource_file();
SInt16 screen_colour_count(); // 2 to 256
Rect drag_rect();             // where windows may be dragged: the work area inset by 4
Rect window_size_limits();    // smallest (70 x 70) and largest sizes as a rectangle

// The memory reserves are in shell/program/memory_reserve.h.

// --- Waiting for the user ---
// Start-up waits for the first click while the splash shows, and the About box shows its second
// picture while the button is held. A test installs a watch that is called at each such wait to
// look at the screen and post the user's input; headless, a wait with no input left ends.
enum class Shell_Wait { first_click, about_press };
using Shell_Wait_Watch = void (*)(Shell_Wait what);
void set_shell_wait_watch(Shell_Wait_Watch watch);
void shell_wait(Shell_Wait what); // calls the watch when one is installed
