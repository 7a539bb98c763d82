// The controls that edit a text format, shared by the object format dialog and the text-block
// and model pages of the preferences: the font and size popup boxes and their menus, the style
// check boxes, the justification and border radios with their line samples, and a sample of the
// result. They work on one format state, which the dialog showing them loads first and reads back.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

// The format being edited.
struct Format_State {
    SInt16 font = 1;
    SInt16 size = 12;
    SInt16 face = 0;          // 1 bold, 2 italic, 8 outline, 16 shadow (underline is never offered)
    SInt32 justification = 0; // 0 left, 1 centre, -1 right
    SInt32 border = 0;        // 0 none, 1 thin, 2 thick, 3 thick over thin, 4 two thin lines
};
Format_State &format_state();

// Menus behind the boxes: the fonts, and the sizes for the preferences and for the object format.
enum : SInt16 { kFontMenu = 1207, kPrefsSizeMenu = 1201, kFormatSizeMenu = 1202 };
// The sizes of the size menus' items 1 to 13.
constexpr SInt16 kMenuSizes[] = {6, 7, 8, 9, 10, 12, 14, 18, 24, 36, 48, 72, 96};

// --- Popup boxes ---
// The shadow of a popup box along its bottom and right edges (its arrow is draw_popup_arrow).
void draw_dimension_popup_shadow(const Rect &box);
// User items: the box with the font's name, and the box with the size ("12 points", outlined when
// the font has that size of its own). Both are dimmed while the document's lock forbids editing.
void draw_font_popbox(DialogPtr dialog, SInt16 item);
void draw_size_popbox(DialogPtr dialog, SInt16 item);
// The text of the size box for a size.
std::string size_box_text(SInt16 size);
// The fonts menu at the box; a choice sets the state's font and redraws both boxes. The label is
// inverted while the menu is up.
void choose_font_popup(DialogPtr dialog, SInt16 label_item, SInt16 font_item, SInt16 size_item);
// The sizes menu (menu_id) at the box, its item of the state's size checked (the 9-point item for
// a size the menu lacks); a choice sets the size.
void choose_size_popup(DialogPtr dialog, SInt16 label_item, SInt16 size_item, SInt16 menu_id);
// The item of a size menu that is checked for a size; the 9-point item for a size it lacks.
SInt16 size_menu_item(SInt16 size);

// --- Check boxes and radios ---
// The boxes show the state's face when it is made of bold, italic, outline and shadow only;
// any other face leaves them as they are.
void set_style_checks(DialogPtr dialog, SInt16 bold, SInt16 italic, SInt16 outline, SInt16 shadow);
// Left for 0, centre for 1, right for -1; any other value leaves them.
void set_justification_radios(DialogPtr dialog, SInt16 left, SInt16 centre, SInt16 right);
// radios[border] alone is on; radios lists the items for borders 0 to 4.
void set_border_radios(DialogPtr dialog, const SInt16 radios[5], SInt32 border);

// --- Line samples and the sample ---
// The four line samples (thin, thick, thick over thin, two thin) as the items' draw procedures.
void install_line_style_items(DialogPtr dialog, SInt16 thin, SInt16 thick, SInt16 thick_thin, SInt16 thin_thin);
void td_draw_thin_line(DialogPtr dialog, SInt16 item);
void td_draw_thick_line(DialogPtr dialog, SInt16 item);
void td_draw_thick_thin_line(DialogPtr dialog, SInt16 item);
void td_draw_thin_thin_line(DialogPtr dialog, SInt16 item);
// The sample text in the state's format inside the item; sample_box_proc also frames it.
void draw_format_sample(DialogPtr dialog, SInt16 item);
void sample_box_proc(DialogPtr dialog, SInt16 item);
