// The palette menu definition: shows a registered floating palette as a pop-up menu, drawn and hit
// by the palette's own procedures, and lets the user drag it out of the menu as a floating
// window. The menu's id is the palette's id; a drag-out answers item -1 and stores where the
// palette is to show, and the caller then shows it there.
#pragma once

#include "toolbox/menus/menus.h"

constexpr SInt16 kPaletteMenuDefinition = 128; // a menu's menuProcID to show its palette
constexpr SInt16 kTearOffMargin = 15;         // the mouse this far outside the menu drags it out

// The menu definition procedure (draw, choose, size and pop-up messages); a menu whose id names
// no registered palette is left alone.
void MDEFMAIN(SInt16 message, MenuHandle menu, Rect *menu_rect, Point hit, SInt16 *which_item);
