// Process frames: the rounded, titled frames of the process layer, usually twins of the sectors
// of the model layer. This module draws them with their border styles and hover look, takes
// clicks on their corner nubs and on the "?" button that opens the documentation dialog, copies a
// frame's identity (number, id, title) to its twin, keeps later drawing off shown frames, and
// counts selected frames for the menus. A frame's documentation text is kept as its name text.
#pragma once

#include "store/model/reference.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

#include <string>
#include <string_view>

constexpr SInt16 kFrameTextDialog = 706;
constexpr SInt16 kProcessWidth = 155, kProcessHeight = 75; // default frame, model units

void draw_process_frame(SInt16 object);
void draw_process_frame_border(SInt16 object);
// A click on a process frame; true when a nub or the documentation button took it.
bool process_frame_click(SInt16 object, const EventRecord *event, bool flag);
Rect doc_button_rect(SInt16 object);
void draw_doc_button(SInt16 object);
void draw_doc_button_pressed(SInt16 object);
std::string_view frame_documentation(SInt16 object); // empty without one
bool set_frame_documentation(SInt16 object, std::string_view text);

// --- The documentation dialog ---
void edit_frame_text(SInt16 object);
// Dialog 706 with the title and the text (the "no documentation" text when empty) until OK or
// Return: the process frames' and the input devices' documentation. With an icon (a variable's
// small icon) item 3 shows it in place of its label.
void show_documentation_dialog(std::string title, std::string_view text, const Bits16 *icon = nullptr);
Boolean frame_text_filter(DialogPtr dialog, EventRecord *event, SInt16 *item);

// Copies number, sector id and title from one frame to another (in their own drawings).
void copy_frame_text(Model_Index source, Model_Index target);

// --- Clipping and counting ---
void clip_out_process_frames();
void restore_clip_after_frames();
SInt16 count_selected_frames(SInt16 *first_frame, SInt16 *buttons, SInt16 *pictures, SInt16 *first_picture,
                             SInt16 *first_button);
