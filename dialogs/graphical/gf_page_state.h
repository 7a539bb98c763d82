// The state of the graphical-function page while it is open, shared by its modules: the page
// itself (opening, items, closing), the graph, the point list and the filter with its fields.
// Only one page exists at a time; its state is reset at every opening. Also the page's item
// numbers and the small helpers every part of the page uses.
#pragma once

#include "dialogs/kit/dialog_kit.h"
#include "store/model/subscripts.h"
#include "toolbox/controls/controls.h"
#include "toolbox/lists/lists.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// Items of dialog 720.
enum : SInt16 {
    kGfDialog = 720,
    kGfOk = 1,
    kGfCancel = 2,
    kGfEquation = 3,
    kGfOutputMax = 4,
    kGfOutputLabel = 5,
    kGfOutputMin = 6,
    kGfGraph = 7,
    kGfInputMin = 8,
    kGfInputMax = 9,
    kGfInputLabel = 10,
    kGfInputTitle = 11,
    kGfOutputTitle = 12,
    kGfList = 13,
    kGfListOutline = 14,
    kGfCount = 16,
    kGfCountFrame = 17,
    kGfCell = 18,
    kGfSwitch = 19,
    kGfFirstInputBox = 20,
    kGfLastInputBox = 21,
    kGfRemove = 22,
    kGfNoField = 23,
    kGfHidden = 24,
    kGfRowGroup = 25,
    kGfNextRow = 26,
    kGfPreviousRow = 27,
    kGfColumnGroup = 28,
    kGfNextColumn = 29,
    kGfPreviousColumn = 30,
    kGfOneForAll = 31,
    kGfRowShown = 32,
    kGfColumnShown = 33,
    kGfNextElement = 34,
};

// Resources of the page.
enum : SInt16 {
    kGfGridPicture = 25015,
    kGfStepIcon = 32496,
    kGfLineIcon = 30480,
    kGfListDefinition = 43,
    kGfMessages2001 = 2001,
    kGfLinkMessages = 4000,
};

constexpr SInt16 kGfShownPoints = 13;   // points the graph shows at a time
constexpr SInt16 kGfPointWidth = 20;    // pixels between two points
constexpr SInt16 kGfMostPoints = 1500;  // the page's and the text imports' limit
constexpr SInt16 kGfRowHeight = 14;     // of the point list

// A table the Remove button took, kept so that Cancel can give it back.
struct Removed_Gf_Table {
    SInt16 entity = -1;
    std::vector<double> inputs, outputs;
    double output_min = 0, output_max = 0;
    bool shown = false; // the page's working table of the variable shown
};

struct Gf_Page {
    Kit_Dialog kit;
    DialogPtr dialog = nullptr;
    SInt16 mode = 0;                // 0 the variable's table, 1 its graphical input's
    SInt16 entity = -1;             // the variable given to the page
    SInt16 shown_entity = -1;       // whose table is shown
    bool array_mode = false;
    SInt16 array_entity = -1;
    Subscript_List tuple = nullptr; // the element shown (a copy the page owns)
    bool one_for_all = true;
    Handle device = nullptr;        // mode 1: the Gf_Type record
    UInt8 kind = 'c';

    // The working table.
    SInt16 count = 0;
    std::vector<double> inputs, outputs;
    std::vector<SInt32> x_pixels, y_pixels;
    double input_min = 0, input_max = 0, output_min = 0, output_max = 100, input_spacing = 0;
    bool step = false;
    bool x_is_time = false;

    // The graph.
    Rect graph_rect{0, 0, 0, 0};
    SInt32 graph_height = 0;
    double pixels_per_unit = 1, units_per_pixel = 1;
    SInt16 first_visible = 0;
    SInt32 scroll_offset = 0;
    bool overview = false;
    SInt32 saved_last_pixel = 0;
    double saved_last_output = 0;
    bool saved_last_stale = true;
    PicHandle grid = nullptr;
    ControlHandle scroll_bar = nullptr;

    // The point list.
    ListHandle list = nullptr;
    Cell edited_cell{0, 0}, previous_edited_cell{0, 0};
    SInt16 rows_changed = 0;
    bool list_clicked = false;
    UInt32 last_click_time = 0;

    // Fields and the loop.
    SInt16 focus = kGfInputMax;
    SInt16 focus_cycle = 0;
    bool cell_editing = false;
    bool changed = false;
    bool curve_edited = false;
    bool reload = false;
    bool leave = false;             // a handler closed the page
    bool front_after_message = false;
    SInt16 result = 1;
    // After item 22 in mode 0 the removed tables are kept for Cancel, in the order taken: the
    // shown variable's working table (when it had one) and every element's (and the arrayed
    // variable's own) stored table.
    std::vector<Removed_Gf_Table> removed;
};
Gf_Page &gf_page();
// The state back to a fresh page (the tuple freed).
void reset_gf_page();

// --- Helpers of every part ---
Rect gf_item_box(SInt16 item);
std::string gf_list_string(SInt16 list, SInt16 item);
// String `item` of list 2000 in alert 741.
void gf_message(SInt16 item);
// The number as the page shows it.
std::string gf_number_text(double value);
// The table is fed by a link from another program.
bool gf_table_linked();
// The focus field's whole text selected (nothing for the cell editor when it is closed).
void gf_select_focus_text();
// The text of an edit field, and its text set with all selected.
std::string gf_field(SInt16 item);
void gf_set_field(SInt16 item, const std::string &text);
// Inputs evenly spaced from input_min to input_max over the count.
void gf_respace_inputs();
