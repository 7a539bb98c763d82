// The splash and the About box. The splash is a borderless picture window shown during start-up
// until the user's first click. The About box (dialog 10000) shows the program's version and a
// picture; pressing the picture shows another one until the button is released.
#pragma once

#include "toolbox/dialogs/dialogs.h"

#include <string>

// Resources
enum : SInt16 {
    kSplashPicture = 19476,
    kAboutDialog = 10000,
    kAboutPressPicture = 10006,
    kAboutPictureItem = 2, // the picture area: a press there shows picture 10006
    kAboutVersionItem = 4,
};

// --- The splash ---
void show_splash();
void close_splash(); // nothing when it is not shown
WindowPtr splash_window(); // null when not shown

// --- The About box ---
void show_about_box();
bool about_box_filter(DialogPtr dialog, EventRecord *event, SInt16 *item);

// User items (dialog, item): the version, the free memory and the floating-point unit, each on
// the baseline that draw_version uses.
void draw_version(DialogPtr dialog, SInt16 item);
void draw_memory(DialogPtr dialog, SInt16 item);
void draw_fpu(DialogPtr dialog, SInt16 item);

// The texts they draw (Mac Roman). version_text: with the short version string of 'vers' 1 (null
// when the resource is missing) string 62 of list 2001, else string 35 with (major, minor, third
// digit) or string 34 with (major, minor) of the version word (major in the high byte, minor in
// bits 4 to 7, the third digit in bits 0 to 3).
std::string version_text(ConstStringPtr short_version, UInt16 version);
// Below 1 MB string 37 with the kilobytes, else string 38 with megabytes and tenths.
std::string memory_text(Size free_bytes);
void memory_figures(Size free_bytes, long *whole, long *tenths); // megabytes and tenths
