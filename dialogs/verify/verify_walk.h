// The walk of Run > Verify: it goes over every entity of the current model and every object of
// the current drawing, finds records that disagree with each other (wrong kinds, index lists that
// are not reciprocal or hold dead or repeated entries, stored text lengths that do not fit their
// text) and repairs what can be repaired without guessing. The dialog drives it one step at a
// time; each problem found is handed to the report routine the state names.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

// Problems and texts: items of string list 700.
enum : SInt16 {
    kVerifyTexts = 700,
    kVerifyFinishedTitle = 1, kVerifyGoTitle = 2, kVerifyPauseTitle = 3, // titles of the dialog's button
    kVerifyProblemsFound = 13, kVerifyNoProblems = 14,
    kVerifyInLinks = 15, kVerifyOutLinks = 16, kVerifyInputs = 17, kVerifyDependents = 18,
    kVerifyReportFormat = 19, kVerifyNotRepaired = 20, kVerifyRepaired = 21,
    kVerifyObjectKind = 22, kVerifyNameLength = 23, kVerifyConverterInLinks = 24,
    kVerifyConverterOutLinks = 25, kVerifyEquationLength = 26, kVerifyAttachments = 27,
    kVerifyAliasKind = 28,
};

enum : UInt8 { kVerifyPhaseFinished = 255, kVerifyPositionFinished = 255 };

// The walk's record. Counts are 32-bit; the work total is never below 1.
struct Verify_State {
    int state = 0;            // 0 new, 1 waiting, 2 walking, 3 finished
    DialogPtr dialog = nullptr;
    bool no_stop = false;     // problems are counted and repaired, not shown
    bool redraw = true;       // the progress bar is drawn again
    UInt8 phase = 0;          // 0..4, kVerifyPhaseFinished
    UInt8 step = 0;           // 0.., kVerifyPositionFinished
    UInt8 percent_shown = 0;  // a multiple of 5
    UInt32 work_done = 0;
    UInt32 work_total = 1;
    SInt32 position = 0;      // 1-based entity slot or object under test, 0 before the first
    UInt32 problem_count = 0;
    std::string report;       // the last text shown
};

// --- The walk ---
// The counters back to the start (state 0 to 1): work total 8 x the entity count, at least 1.
void start_verify_walk(Verify_State *state);
// One step of the walk; after the last phase the summary is reported and the state becomes 3.
void verify_walk_step(Verify_State *state);
// Runs the walk to its end without stopping (no_stop set); answers the problems found.
UInt32 verify_model_silently();

// --- The checks (each reports what it finds; repairs mark the document changed) ---
void verify_entity_object(Verify_State *state, SInt16 entity);
void verify_entity_list(Verify_State *state, SInt16 entity, int list); // 1 in-links .. 4 dependents
void verify_entity_texts(Verify_State *state, SInt16 entity);
void verify_object_attachments(Verify_State *state, SInt16 object);
void verify_alias_kind(Verify_State *state, SInt16 object);

// --- Reporting ---
// Counts nothing; shows the problem's text in item 5 (unless no_stop is set or the problem is 0)
// and makes the walk wait for the user.
void report_verify_problem(Verify_State *state, SInt16 problem, bool repaired);
// The progress bar in item 6, in steps of 5 percent.
void draw_verify_progress(Verify_State *state);
