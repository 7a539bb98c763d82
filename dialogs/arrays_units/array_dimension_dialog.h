// The array dimension dialog (dialog 1013): the user pages through the model's subscript sets,
// makes, renames and deletes them, and pages through, inserts, deletes and relabels the elements
// of the current set. Every edit goes to a working copy and an edit log; OK replays the log on
// the model's sets so that every arrayed variable follows, Cancel leaves the model untouched.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

enum : SInt16 {
    kDimensionDialog = 1013,
    kDimOk = 1,
    kDimCancel = 2,
    kDimNextSet = 4,
    kDimLastSetMark = 5,
    kDimSetNumber = 6,
    kDimPreviousSet = 7,
    kDimSetName = 8,
    kDimDeleteSet = 9,
    kDimNextElement = 18,
    kDimLastElementMark = 19,
    kDimElementNumber = 20,
    kDimPreviousElement = 21,
    kDimLabel = 22,
    kDimInsertElement = 23,
    kDimDeleteElement = 24,
    kDimDefaultOutline = 25,
};

// Texts of list 2001 the dialog shows.
enum : SInt16 {
    kDialogTexts = 2001,
    kLastMarkText = 54,
    kLabelRefusedText = 91,
    kSetNameRefusedText = 92,
    kNoSetNameText = 99,
    kNoLabelText = 100,
    kDimensionWithoutSetText = 102,
    kUnnamedSetText = 103,
};
constexpr SInt16 kNewSetNameText = 68;  // of list 1000: "%d" format of a new set's name
constexpr size_t kTypedNameLimit = 32;  // a field is cut back to this while typing
constexpr size_t kCheckedNameLimit = 70;

// The dialog over the current model's sets; true after OK.
bool array_dimension_dialog();
// The filter: a high-level event first, OK and Cancel keys, the arrow keys as the element arrows,
// and the fields cut back while typing.
Boolean sset_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
// Draws the set and element arrows (items 4, 7, 18, 21); the previous arrows dim at the first.
void draw_arrow_icons(DialogPtr dialog, SInt16 item);

// The label rule: a letter first, name characters only, and not the name of a variable, a
// built-in function, a keyword or a subscript set. `text` is normalised in place.
bool validate_label_name(char *text);
