// Checks made before a run starts or resumes, in this order: the model has variables and all are
// defined; the units agree (when run flag bit 5 asks for it); every process object is connected;
// the run times give a usable clock (DT above 0 and finite, stop not before start, at most 32767
// points); every movie file was found. A failed check shows its alert and points the view at the
// problem; the run does not start.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/types.h"

constexpr SInt32 kMaxRunPoints = 32767;

// Points of a run: trunc((stop - start) / dt + 1.5); -1 when the times are refused.
SInt32 run_point_count(double start, double stop, double dt);
// The time check on the current Run_Specs: false after an alert, each refusal with its own text
// (DT not above 0 or not finite, a start or stop time not finite, stop before start, more than
// kMaxRunPoints points).
bool check_run_times();
// What the readiness check asks of the diagram to show an undefined variable (null: the
// variable is not shown; a model without containers needs none of them).
struct Prerun_Hooks {
    SInt16 (*container_of)(SInt16 object); // the container holding the object, -1 none
    bool (*is_expanded_container)(SInt16 object);
    void (*expand_container)(SInt16 object);
    void (*select_container)(SInt16 object); // selected as a whole container
    bool (*selected_as_container)(SInt16 object);
    // Opens the closed sectors over the object (a container's whole frame when asked); true when
    // one was opened.
    bool (*open_sectors_over)(SInt16 object, bool whole_frame);
    // Whether a sector of the model layer can run by itself, the objects at fault selected when
    // asked (null: every sector can).
    bool (*check_sector_entities)(SInt16 sector, bool select);
    // The storytelling run's test of one variable and its inputs (null: its defined flag).
    bool (*entity_status_ok)(SInt16 entity, bool select);
};
Prerun_Hooks &prerun_hooks();

// True when every variable that takes part can be computed: with storytelling on, the variables
// the story shows; in a sector run, those of the sectors that run; otherwise all of them (the
// variables inside containers first when containers are open). Otherwise false after an alert,
// with the undefined variables selected on the model layer (the first container holding one
// expanded), the first undefined entity in *problem and the object to show in *problem_object
// (-1 when none).
bool check_run_ready(SInt16 *problem, SInt32 *problem_object = nullptr);
// One variable of that walk: true when it is defined. Otherwise *ready := false and the
// variable is selected: its container is opened in the first pass when it is the first
// container met (*met_container, *first_container), *reattach asks the model layer to be shown
// again, and *problem_object takes its object when none is set yet.
bool show_undefined_entity(SInt16 entity, bool *ready, bool *reattach, bool *met_container, SInt16 *first_container,
                           bool second_pass, SInt32 *problem_object);
// The first object of the drawing whose movie attachment (following a valid variable, and
// allowed to play) has an entry without its movie; -1 when none.
SInt16 find_unloaded_movie(Drawing_Handle drawing);
// Every check in run order; false when the run must not start. *problem gets the entity at
// fault (-1 when none), *problem_object the object the view was moved to (-1 when none).
// `resuming` skips the process-layer check.
bool prerun_checks(SInt16 *problem, bool resuming = false, SInt32 *problem_object = nullptr);
