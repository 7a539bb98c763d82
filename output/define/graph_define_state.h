// The state of the open graph define dialog, which the dialog and its scale controls share: the
// pad and page edited, the curve limit and the user-curve bookkeeping, the scale state of the
// selected curves, and what Cancel puts back into the variables. Only one define dialog is open
// at a time; outside it the state is empty.
#pragma once

#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "output/pages/page_records.h"
#include "store/model/entity.h"

#include <vector>

// Items of dialog 143.
enum : SInt16 {
    kGraphDefineDialog = 143,
    kGdOK = 1, kGdCancel = 2, kGdFocus = 3, kGdAllowList = 4, kGdJoinPoints = 6, kGdTimeGraph = 7,
    kGdMultiRun = 8, kGdScatter = 9, kGdRemove = 10, kGdReplace = 11, kGdAdd = 12, kGdSelectList = 13,
    kGdScaleMin = 14, kGdScaleMax = 15, kGdSet = 16, kGdNextIcon = 17, kGdNextNumber = 18,
    kGdCurrentNumber = 19, kGdPreviousIcon = 20, kGdPreviousNumber = 21, kGdTitle = 22, kGdFirstScaleIcon = 23,
    kGdLastScaleIcon = 27, kGdHidden = 28, kGdSelectTitle = 33, kGdAllowTitle = 34, kGdPageLabel = 35,
    kGdCurveNumbers = 36, kGdGrid = 37, kGdNumbers = 38, kGdBarGraph = 39, kGdOutline = 40, kGdAxisFrom = 41,
    kGdAxisTo = 42, kGdAxisLabelFirst = 43, kGdAxisLabelLast = 45, kGdLock = 46, kGdUserCurve = 47,
    kGdKeepUserCurve = 48, kGdMakeConverter = 49, kGdThickLines = 50, kGdSixDivisions = 51,
    kGdHideControls = 52, kGdPrintLegend = 53, kGdHideScales = 54,
};

// The ranges of a variable the dialog reads and writes, as pairs of stat_values.
enum : int {
    kLastRunHigh = kStatLastRunHigh, kLastRunLow = kStatLastRunLow,
    kUserHigh = kStatUserHigh, kUserLow = kStatUserLow,
    kAllRunsHigh = kStatGraphHigh, kAllRunsLow = kStatGraphLow,
    kWorkHigh = kStatAnimHigh, kWorkLow = kStatAnimLow, // the working range, edited in the dialogs
};
constexpr SInt16 kWorkingRangeMark = 0x100; // range_mode bit: OK turns the working range into the user range

struct Graph_Define_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
    Handle pad = nullptr;
    Handle page = nullptr;         // null: a new page that OK inserts after the last
    bool no_page_controls = false; // the pad lies in a drawing of view kind 6
    SInt16 curve_limit = 5;
    SInt16 kept_link = 0;
    // The user curve as loaded.
    SInt16 loaded_variable = -1, loaded_converter = -1;
    bool loaded_with_variable = false;
    // Set by OK for the caller's redraw.
    bool redraw_pad = false;
    std::vector<Rect> changed_objects;
    bool adding = false;            // a curve is being added: its variable passes the shown rule
    SInt16 remembered_variable = -1; // the one curve when the multi-run box was clicked
    EventRecord event{};            // the filter's copy, point local
    // The scale state.
    SInt16 pending[5] = {0, 0, 0, 0, 0};
    SInt16 mode_at_selection = 0;
    bool edits_pending = false;
    SInt16 mode_change = 0; // 1 changed, 2 changed to 0 or 3
    bool scales_set = false;
};
Graph_Define_State &graph_define_state();

// --- The working graph and its rows ---
Graph_Type &working_page();
// The variable of curve i of the working graph; null when it has none.
entity_struct *curve_entity(SInt16 i);
SInt16 curve_entity_index(SInt16 i); // -1 none
// Rows of the selected list, and those selected.
SInt16 listed_rows();
std::vector<SInt16> chosen_curve_rows();
bool user_curve_page();  // the working graph is a user-curve page
bool page_locked();      // locked or showing no clear icon: nothing may be chosen
