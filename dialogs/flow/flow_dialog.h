// The flow definition dialog (dialog 702): a flow's equation typed or built from the keypad, the
// required-inputs list and the built-in list ('r' flows as a sum of their inputs), uniflow or
// biflow, the options of its kind (flow_options), documentation, units and poster, and for an
// arrayed flow one equation for all elements or one per element. The driver alternates between
// this page and the graph page through the Page_Switch record. OK stores and compiles, a refusal
// shows in place of the buttons with the faulty field selected, and Cancel puts back everything
// the dialog stored.
#pragma once

#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/dialog_kit.h"
#include "store/model/subscripts.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// Items of dialog 702 and, for an arrayed flow, of item list 703 appended at item 67.
enum : SInt16 {
    kFlowDialog = 702,
    kFlowOk = 1,
    kFlowCancel = 2,
    kFlowConversionBox = 3,
    kFlowDocumentation = 4,
    kFlowPageToggle = 5,
    kFlowEquation = 6,
    kFlowInputsList = 7,
    kFlowInputsTitle = 8,
    kFlowBuiltinList = 9,
    kFlowBuiltinTitle = 10,
    kFlowFirstKey = 11,
    kFlowDeleteKey = 31,
    kFlowUniflow = 32,
    kFlowBiflow = 33,
    kFlowGraph = 34,
    kFlowEquationTitle = 35,
    kFlowPicture = 36,
    kFlowConversionLabel = 37,
    kFlowConversionText = 38,
    kFlowEquationPicture = 39,
    kFlowName = 40,
    kFlowConditionPicture = 41,
    kFlowExplanation = 42,
    kFlowLeakCaption = 43,
    kFlowLeakSlider = 44,
    kFlowOrderBox = 45,
    kFlowWholeUnits = 46,
    kFlowOutflowOrder = 47,
    kFlowInflowOrder = 48,
    kFlowLeakStart = 49,
    kFlowLeakEnd = 50,
    kFlowLeakValue = 51,
    kFlowLinkFrame = 52,
    kFlowStopWatch = 53,
    kFlowStopWatchPicture = 54,
    kFlowCondition = 55,
    kFlowConditionText = 57,
    kFlowPoster = 59,
    kFlowError = 60,
    kFlowSecondCondition = 61,
    kFlowSecondConditionText = 63,
    kFlowLeakFromLeft = 65,
    kFlowPairs = 66,
    kFlowElementAnchor = 67,
    kFlowUnits = 68,
    kFlowOneEquation = 69,
    kFlowRowCaption = 70,
    kFlowColumnCaption = 71,
    kFlowNextRow = 72,
    kFlowPreviousRow = 73,
    kFlowNextColumn = 74,
    kFlowPreviousColumn = 75,
    kFlowRowNumber = 76,
    kFlowColumnNumber = 77,
    kFlowNextElement = 78,
};

// What one opening of the dialog knows; reset at every opening.
struct Flow_Dialog_State {
    Kit_Dialog kit;
    SInt16 base = -1;     // the flow asked for
    SInt16 edited = -1;   // the flow or the element the page shows
    UInt8 kind_letter = 'f';
    bool arrayed = false, one_equation = true, one_equation_at_open = true;
    bool no_equation = false, locked = false, doc_page = false;
    Subscript_List tuple = nullptr;
    bool pairs_applicable = false;
    bool had_graph = false;
    SInt16 status_at_open = 0;
    std::string saved_equation;
    Handle poster_copy = nullptr;
    bool poster_changed = false;
    Handle units = nullptr;      // the units the units dialog chose: the flow's only at OK
    bool units_chosen = false;
    Handle inputs = nullptr;
    SInt16 input_count = 0;
    std::string allowed;
    ListHandle required_list = nullptr, builtin_list = nullptr;
    std::vector<UInt8> row_dimmed;
    bool keypad_shown = true;
    bool conversion_checked = false;
    SInt16 connector_count = 0;
    bool equation_edited = false;
    bool leave_undefined = false;
    bool store_conversion = true;
    bool reload = false, element_switched = false;
    bool changed = false;
    bool array_mode = false;
    bool cancelled = false, finished = false;
    SInt16 leak_value_at_load = 0; // the slider's value as loaded: OK stores it once moved
    bool leak_time_mode = false;
    bool framed = false;
    SInt16 selection_start = 0, selection_end = 32767;
};
Flow_Dialog_State &flow_dialog_state();

// The driver: the pages in turn until the definition is done; the last page's result (1 when no
// page ran). Mode 1 (a graphical input's variable) is handed to the graph page.
SInt16 edit_flow_definition(SInt16 flow, SInt16 mode);
// The flow page once: 0 after Cancel, 1 otherwise.
SInt16 flow_dialog(SInt16 flow);
// The dialog while it is open (null otherwise).
DialogPtr open_flow_dialog();
// A text the variable's link sent while this dialog is in front showing the variable: the
// equation field takes it, so that OK keeps it. False when the dialog does not show it.
bool flow_dialog_takes_linked_text(SInt16 entity, const char *text);
// The ModalDialog filter of dialog 702.
Boolean flow_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
// The OK step: true when the definition was accepted.
bool accept_flow_definition();
// The message (none: empty) in place of the buttons, and the range from..to selected in `item`.
void show_flow_error(const std::string &message, SInt16 item, SInt16 from, SInt16 to);
// Keeps the flow's own text as its equation, shows the message with the range selected in
// `item`, and leaves the flow undefined.
void reject_flow_field(SInt16 flow, const std::string &message, SInt16 item, SInt16 from, SInt16 to);

// User items.
void draw_ent_name(DialogPtr dialog, SInt16 item);
void draw_eq_title_fw(DialogPtr dialog, SInt16 item);
void draw_stop_watch(DialogPtr dialog, SInt16 item);
void draw_up_row_arrow(DialogPtr dialog, SInt16 item);
void draw_down_row_arrow(DialogPtr dialog, SInt16 item);
void draw_right_column_arrow(DialogPtr dialog, SInt16 item);
void draw_left_column_arrow(DialogPtr dialog, SInt16 item);

// The required-inputs list: its definition and the dimming of an 'r' flow's rows.
void make_required_inputs_list(DialogPtr dialog, Handle inputs, SInt16 count);
void Req_List_Def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16 offset, SInt16 length, ListHandle list);
void update_required_input_states(SInt16 stock);

// Fills the flow entry of the definition dialogs.
void install_flow_dialog();
