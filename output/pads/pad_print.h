// Printing pads: File > Print for the pad in front prints the chosen pages of the pad one after
// another (graph and loop pages at their screen size, tables in blocks); the report of chosen
// objects prints the pages marked for it. For the time of a page a pad lies as if in its own
// window, at the origin.
#pragma once

#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// Prints the pad's pages through the print job; answers the printing error (0 printed or
// refused, 128 cancelled or stopped). A first page at or beyond the page count is refused with
// string 6 of list 2020, an empty range with string 7.
SInt16 print_pad(Handle pad);
// Treats the pad as lying in its own window at the origin, handing out what it was (each out
// may be null); reattach_pad gives back what it is given.
void detach_pad_for_print(Handle pad, WindowPtr *window, Rect *rect);
void reattach_pad(Handle pad, const WindowPtr *window, const Rect *rect);
// Prints the pad's current table page in blocks inside the running job.
void print_table_page_now(Handle pad);

// Fills the report entries of the presentation support table.
void install_pad_printing();
