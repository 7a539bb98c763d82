// The program's entry and its frame. The entry reads the command line and decides how the program
// runs: with a display, in the frame (one native window that holds the menu bar and every window of
// the program); with `--batch`, QUOREL_HEADLESS=1 or no display, headless, running each document
// and printing its stocks. This module also answers the frame's metrics to the modules that place
// windows inside it.
#pragma once

#include "toolbox/windows/windows.h"

#include <string>
#include <vector>

// --- The entry ---
struct Command_Line {
    std::vector<std::string> documents; // in the order given
    bool batch = false;                 // --batch: the headless runs even with a display
};
Command_Line parse_command_line(int argc, char **argv);
// The program: answers the exit status (0, or 1 when the resource file is missing or damaged, a
// headless run failed, or start-up could not go on).
int program_entry(int argc, char **argv);
// The folder the program was started in (absolute, UTF-8).
const std::string &start_folder();

// --- The frame ---
// "Quorel 8.0": the product name, a blank and the major and minor version of 'vers' 1.
std::string frame_title();
// [FRAME] "Maximized" of the settings file (default 0); nonzero shows the frame maximised.
bool frame_starts_maximized(const std::string &settings_file);

// Metrics. The frame's own caption and border belong to the desktop, so they count 0 here; the
// decoration is the menu bar. Heights carry the border width in their high 16 bits.
UInt32 frame_decoration_height();
UInt32 frame_border_height();
// The frame's content less the menu bar: where document windows may stand.
void frame_usable_rect(Rect *r);
// The offset of a window inside the frame (its top less the menu bar plus 1, its left) and the
// frame's rectangle.
void frame_window_offset(WindowPtr window, Point *offset, Rect *frame);
// How far the window's bottom less `height` lies below the frame's bottom; 0 when it does not.
SInt16 window_overflow_below_frame(WindowPtr window, SInt16 height);
