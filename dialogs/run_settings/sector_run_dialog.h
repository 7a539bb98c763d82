// Running a model sector by sector: the sector run dialog (Run > Sector Run) lists every sector of
// the model layer as a check box, enabled only when the sector can run by itself, and sets the
// switch that restricts runs to the checked sectors; and the check that decides whether a sector
// can run by itself, which run control and the interface devices use too.
#pragma once

#include "toolbox/types.h"

// Items of dialog 740: the sector boxes of column c (1 to 3), row r are item 5 + 20 (c - 1) + (r - 1).
enum : SInt16 {
    kSectorRunDialog = 740,
    kSectorOK = 1, kSectorCancel = 2, kSectorClear = 3, kSectorRunAll = 4, kSectorFirstBox = 5,
    kSectorTitle = 65, kSectorRunChosen = 66, kSectorOK2 = 67,
};
constexpr SInt16 kSectorBoxesPerColumn = 20;
constexpr SInt16 kSectorColumns = 3;

// Runs the dialog to OK or Cancel.
void sector_run_dialog();

// Whether the sector (its object index in the model layer; -1 for the variables outside every
// sector) can run by itself: it holds a variable, and every variable it holds is defined and
// takes nothing undefined from outside it. With `select` the object at fault is selected. Every
// variable is tested, even after a failure.
bool check_sector_entities(SInt16 sector, bool select);
// One variable of that test.
bool entity_fits_sector(SInt16 entity, bool select, SInt16 sector);
// The storytelling run's test of one variable: defined, and taking nothing undefined from a
// variable that the story does not show in the model layer.
bool entity_status_ok(SInt16 entity, bool select);

// The dialog's grid for `sectors` sectors: rows per column and columns. `per_column` is the most
// rows a column takes (13 on a short screen, else 20); sectors beyond three full columns are left
// out. Without sectors, one column of three rows.
void sector_run_layout(SInt16 sectors, SInt16 per_column, SInt16 *rows, SInt16 *columns);

// The sectors listed in the open dialog in their order (tests look at it), and the dialog.
struct Sector_Run_View {
    SInt16 rows = 0, columns = 0;
    SInt16 listed = 0;
};
Sector_Run_View sector_run_view();

// Puts the dialog into the settings dialogs' hooks.
void install_sector_run_dialog();
