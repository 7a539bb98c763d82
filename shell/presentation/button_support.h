// The shell's services to buttons: a button's record and its accessors, the password question of
// a protected button, the bookkeeping that keeps buttons right when the variables or objects they
// name go away, the title option and linked variable of an object, the main menus withheld during
// a presentation, and a window sized where it stands.
#pragma once

#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/windows/windows.h"

#include <string_view>

// Button_Type fields by their meaning (the record keeps its stored names)
enum : SInt16 {
    kButtonControlsVariable = 0x1, // actions: a navigation button that may set a variable
    kButtonInfoAction = 0x8,       // actions: value 8, the info movie follows the window's size
    kButtonTraceAction = 16,       // actions: a list (trace) action
    kButtonSetsVariable = 0x400,   // options: the variable is set through the Act
};
enum : SInt16 { kPasswordDialog = 132, kPasswordOK = 1, kPasswordCancel = 2, kPasswordOutlineItem = 3, kPasswordEntryItem = 4 };

// The Button_Type of an object of the drawing: its 'N' objects, or any object of a drawing whose
// objects may all act as buttons; null otherwise. Points into a handle: do not keep it.
Button_Type *button_record(Drawing_Handle drawing, SInt16 object);
Button_Type *current_button(SInt16 object); // of the current drawing

// --- Object accessors of the current drawing ---
SInt16 object_title_option(SInt16 object); // 1: a text block shows its own title; 0 without the object
void set_object_title_option(SInt16 object, SInt16 value);
// The entity index of the button's variable reference; -1 none. Setting -1 clears it, any other
// index refers to the current simulation model.
SInt16 linked_variable_index(SInt16 object);
void set_linked_variable(SInt16 object, SInt16 variable);

// --- The password ---
// Dialog 132 asks for the password whose hash text `stored` holds: 1 when the entry matches
// (exactly, case included), 0 after a beep for any other entry, -1 for Cancel or an empty entry.
// The entry shows as bullets and is wiped after the check.
SInt16 ask_button_password(std::string_view stored);

// --- Keeping buttons right ---
// The dependents handler of buttons: message 1 tells that the object `data` (a Model_Index)
// goes away; a trace list loses its first entry for the object's variable, and a condition that
// names the variable is released from its other object and disposed. `dependent` is the button's
// diagram object.
void button_dependent_handler(Handle dependent, SInt32 message, void *data);
// Every button of both layers of the current Model whose go-to target is the object gets none.
void clear_button_targets(Model_Index object);
// In the drawing, the object's variable reference is cleared, and that of every button that sets
// the variable through the Act.
void unlink_buttons_from_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable);
// Hands the button's entry in the Act's link map to the next button of the current drawing that
// sets the same variable through the Act.
void relink_button_variable(SInt16 button);

// --- Menus and windows ---
void disable_main_menus(); // menus 402, 403, 404 and 406 whole, the bar redrawn
void enable_main_menus();  // the same menus enabled again
// The window's content sized to width x height, where it stands, in its place in the order.
void resize_window_keep_place(WindowPtr window, SInt16 width, SInt16 height);
