// What a button does when it is pressed: the defaults of a new button's record, the press that
// follows the mouse, the condition that must hold before it acts (with its message box), its
// sounds, and the one action it performs: information, navigation (reset, a variable set to 1 or
// 0, a sector added to or removed from the sector run, a password, then a place, the back
// history, a page step or the first Scene), a movie, one of 36 menu commands, a trace or a story.
#pragma once

#include "store/interface/interface_records.h"
#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"
#include "toolbox/types.h"

// Button_Type.actions (value_0): the kind of action; a button performs the first one present in
// the order information, navigate, movie, menu command, trace, story.
enum : SInt16 {
    kActNavigate = 1, kActMenuCommand = 2, kActMovie = 4, kActInformation = 8, kActTrace = 16, kActStory = 32,
};
// Button_Type.options (value_10)
enum : UInt16 {
    kOptionTitleFace = 0x1,
    kOptionArrowFace = 0x100,     // with 0x8: the arrow icon of a navigation button
    kOptionTraceLoops = 0x10,
    kOptionNewButton = 0x20,
    kOptionOwnTitle = 0x40,
    kOptionKeepLoops = 0x200,
    kOptionSetsVariable = 0x400,
    kOptionValueOne = 0x800,      // the variable becomes 1 (else 0); the sector joins (else leaves)
    kOptionInfoAfter = 0x1000,
    kOptionPassword = 0x2000,
    kOptionSectorRun = 0x4000,
    kOptionHideStrip = 0x8000,
};
// Button_Type.nav_kind (value_16)
enum : SInt16 { kNavPlace = 1, kNavBack = 2, kNavNextPage = 3, kNavPreviousPage = 4, kNavFirstScene = 5 };
enum : SInt16 { kShapeRectangle = 1, kShapeRounded = 2 };
enum : SInt16 { kAboveButton = 1, kBelowButton = 2, kLeftOfButton = 3, kRightOfButton = 4 };
// Condition.bytes_16: rearm mode, comparison (1 above, 2 below), shown satisfied, satisfied.
enum : size_t { kConditionRearm = 0, kConditionComparison = 1, kConditionShown = 2, kConditionSatisfied = 3 };

constexpr SInt16 kButtonAlert = 741;
constexpr SInt16 kLastButtonCommand = 36;

// --- The record ---
// The defaults of a new button: an information button titled "Button", shown, clicking.
void init_button_info(Button_Type *b);
// Fills the record a new 'N' object of the current drawing already holds.
void new_button_info(SInt16 object);
// The action performed for a set of action bits: 0 for none.
SInt16 first_button_action(SInt16 actions);
// A button's navigation reset (0 none, 1 restart the document, 2 values back, graphs and tables
// cleared); kept in the object's mode word.
SInt16 button_navigation_reset(SInt16 object);
void set_button_navigation_reset(SInt16 object, SInt16 reset);
bool drawing_has_hidden_button();

// --- Conditions ---
bool condition_satisfied(Handle condition); // false for none
Model_Index condition_var_a(Handle condition);
Model_Index condition_var_b(Handle condition);

// --- Performing ---
// Performs the button of the current drawing: follows the press, then acts unless the press
// ends outside or the condition is not met.
void do_button_action(SInt16 object);
// The action itself, after the press (no mouse tracking).
void perform_button(SInt16 object);
void goto_button_place(SInt16 object, Handle place);
bool button_keeps_loops(SInt16 object);
void set_button_keeps_loops(SInt16 object, bool keep);

// --- The movie window of a movie button ---
bool button_movie_playing(); // its window is open: keys are ignored meanwhile
// A mouse-down while the window is open: inside the playing movie it is taken and nothing
// happens; elsewhere the movie stops and the window closes. True when taken.
bool button_movie_window_click(WindowPtr window, Point local);
void close_button_movie_if_done();
void close_button_movie(); // the window closes, if one is open

// --- The command performer ---
// Issues the command of item 1 to 36 while its menu item is enabled; other items do nothing.
void perform_menu_command(SInt16 item);
// Where the performer's commands go; the shell's own routines unless a test replaced them.
struct Button_Command_Sink {
    void (*file)(SInt16 item);
    void (*restore)(SInt16 item);
    void (*run)(SInt16 item);
    void (*find)();
    void (*print_front_drawing)();
    void (*print_marked_items)();
};
Button_Command_Sink &button_command_sink();
void reset_button_command_sink();
// Whether a File command that may close the document was issued; cleared when a document opens.
bool button_file_command_issued();
void clear_button_file_command();
// A document opened: no command is pending and no message box shows.
void clear_button_clicks();

// --- The condition message box ---
// The box of a button rectangle by its side (outside 1 to 4: below).
Rect condition_box_rect(const Rect &button, SInt16 width, SInt16 height, SInt16 side);
bool button_message_showing();
Rect button_message_rect(); // empty when none shows
// Takes the box away (its area redrawn); true when one showed.
bool erase_button_message();
// Whether a global point lies in the box or on its button.
bool click_in_button_message(Point global);
