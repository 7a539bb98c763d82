// The variant table: where the release-6 configuration of the program behaves otherwise than
// this one, the code asks this table first. The second program's start-up fills it; in this
// program every entry stays null and the code's own behaviour holds. One build thus carries both
// behaviours, and a test fills or empties the table to try either.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"
#include "toolbox/types.h"

#include <string>

struct Slider_Type;

struct Release_Variants {
    // The text of a graph scale number.
    void (*format_scale_label)(double value, std::string *text);
    // The vertical axis label of the graphical-function dialog, in the window's port.
    void (*draw_vertical_axis_label)(WindowPtr window, const std::string &text, const Rect &rect);
    // Handles drawn on the vertices of a pipe just drawn selected (its object index).
    void (*draw_pipe_vertex_handles)(SInt16 pipe);
    // Whether a container's frame may take the rectangle (model units) when its move or resize
    // shifts the other selected containers by the offset.
    bool (*container_rect_is_free)(const Rect &rect, SInt16 container, Point offset);
    // Print of a view offers the job to a partner first: true when the partner took it.
    bool (*hand_off_print)();
    // After a story step's object was revealed (not for a note step).
    void (*story_step_revealed)(Drawing_Handle drawing, SInt16 object);
    // The record a list input row hands to its state drawing: the row of the device's current page
    // bound to the entity, found through the device as a reference (all zero when none).
    bool (*copy_lid_row)(Drawing_Handle drawing, SInt16 object, SInt16 entity, Slider_Type *out);
    // The object a connector leads a trace to, -1 when the trace does not go through it.
    SInt16 (*connector_trace_target)(Drawing_Handle drawing, SInt16 connector);
    // The aliases of an object one after another: from the object its first alias, from an alias
    // the next one of the same object; -1 after the last. Hidden links are looked for through them.
    SInt16 (*next_alias)(Drawing_Handle drawing, SInt16 object);
    // An option-click on a shown object while a trace or story shows the drawing hides it again;
    // true when the click was taken.
    bool (*untrace_object)(Drawing_Handle drawing, SInt16 object);
    // A story's drawing was hidden: the steps' objects carry note records from then on; and it is
    // restored: the notes keep the records' places and the records go.
    void (*attach_story_notes)(Drawing_Handle drawing);
    void (*detach_story_notes)(Drawing_Handle drawing);
    // A switch to the model layer ends with the window brought up to date for it, then the
    // selection kept to one container level and a single selection made the active one.
    void (*prune_selection_on_layer_switch)();
    // A button's story dialog (the button object of the current drawing): true when it ended with
    // OK or Cancel.
    bool (*story_dialog)(SInt16 button_object);
    // Before a document is saved: false when the user, told what the configuration's form of the
    // document leaves out, would rather not save it.
    bool (*confirm_save)();
};
Release_Variants &release_variants();
void reset_release_variants();
// True when the release-6 configuration filled the table.
bool release6_configuration();
