// Drawing windows: windows of the generic layer (kinds 9 to 13) that show one Drawing_Model of
// the current Model, as a diagram with its tool strip or as the equation view. This module makes
// and disposes them, maps a window to its view mode, brackets work on a window that need not be
// the current one (enter_drawing_window / leave_drawing_window), answers the generic layer's
// messages (activation with the saved tool state, drawing, clicks, scrolling) and keeps the view
// mode, the global that tools and menus follow. What is drawn and clicked is the diagram's, reached
// through the neighbour hooks; until they are filled the content stays white.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

// Window kinds of drawing windows.
enum : SInt16 {
    kSceneWindowKind = 9,
    kPanelWindowKind = 10,
    kModelWindowKind = 11,
    kActSceneWindowKind = 12,
    kSequenceWindowKind = 13,
};
constexpr SInt16 kDrawingWindowTemplate = 1000; // 'WIND'
constexpr SInt16 kToolStripWidth = 25;          // the palette strip left of the diagram
constexpr SInt16 kTopStripHeight = 22;          // the strip above the diagram, where it shows

// The record a drawing window keeps as its kind record.
struct Drawing_Window_Record {
    SInt32 saved_tool;            // the tool when the window was last deactivated
    SInt32 saved_remembered_tool; // the modifier switching's remembered tool then
    UInt8 saved_content_click;
    UInt8 saved_chrome_mark;
    TEHandle text_edit;           // in-place name editing in this window
    Drawing_Handle drawing;
};

// --- Making and disposing ---
// A window of the kind over the drawing, at the frame's usable rectangle, with both scroll bars;
// null when memory or the template fails.
WindowPtr create_drawing_window(SInt16 kind, ConstStringPtr title, Drawing_Handle drawing, bool visible);
void dispose_drawing_window(WindowPtr window);

// --- The record ---
Drawing_Handle drawing_window_model(WindowPtr window); // null for other windows
void set_drawing_window_model(WindowPtr window, Drawing_Handle drawing);
void set_drawing_window_title(WindowPtr window, ConstStringPtr title);
Drawing_Window_Record *drawing_window_record(WindowPtr window); // null for other windows

// --- The view mode ---
// 0 model layer, 1 process layer, 2 equation view, 3 Panel, 4 Scene, 5 the Act's own Scene,
// 6 sequence Scene; -1 for a window without a view.
SInt16 view_mode();
void set_view_mode_value(SInt16 mode); // the global alone, as the mode changes elsewhere
SInt16 view_mode_of_window(WindowPtr window);
// The height of the top strip: 0 in the model layer of a locked presentation, else 22.
SInt16 top_strip_height();

// --- The current drawing window ---
WindowPtr current_drawing_window();
bool drawing_window_is_active(); // the current one is the front document window, drawing active
TEHandle shared_text_edit();
// Makes an editor the shared one without a window (tests of in-place editing).
void set_shared_text_edit(TEHandle te);
void clear_current_drawing_window();
// Makes the window's drawing and port current for a while; leave puts back what was (one level).
void enter_drawing_window(WindowPtr window);
void leave_drawing_window();
// The sensitivity set-up clears it; the next activation then forgets the window's content click.
void clear_activation_restore_switch();

// --- Work on drawing windows ---
// The generic layer's messages to drawing windows.
long drawing_window_handler(WindowPtr window, SInt16 message, void *argument);
// Scrolls like a click on the bar's part (1 horizontal, 2 vertical), unless the Play forbids
// scrolling or the bars are hidden.
void scroll_drawing_window(WindowPtr window, SInt16 bar, SInt16 part);
void invalidate_view_window_top_strip();
// Menus 204 and 205 hold the title of the document's first Play and that Play's name.
void rebuild_document_menu(Handle book);
void rebuild_play_menu(Handle book);
