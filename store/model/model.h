// The Model record: what one model file holds, tied together. Its Simulation_Model (variables
// and run specs), the process layer and the model layer drawings, its pads, the
// equation view built from it and its subscript sets. A Model counts its users and is destroyed
// when the last one lets go; it knows which of its layers is shown. This module also maps an
// entity to the model-layer object that shows it and back.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

// current_layer
enum : SInt16 { kLayerProcess = 2, kLayerModel = 3, kLayerEquation = 4 };

constexpr SInt16 kEquationZoom = 128;

struct Model {
    Handle manuscript;             // +0 pointer: the Manuscript that holds the Model
    Simulation_Handle simulation;  // +4 handle
    Drawing_Handle process_layer;  // +8 handle: drawing of kind 2
    Drawing_Handle model_layer;    // +12 handle: drawing of kind 3
    Handle pads;                   // +16 handle: Pad_List
    Handle equation_view;          // +20 handle: may be null
    SInt16 current_layer;          // +24 i16: kLayerProcess, kLayerModel, kLayerEquation
    SInt16 user_count;             // +26 i16: holders of the Model
    Handle subscript_sets;         // +28 handle: Subscript_Set_List (ends at +32)
};
using Model_Handle = Model **;

// Creating and releasing
// A new Model with a new Simulation_Model and both layers, current layer 3 and one user; the
// back-links of its parts point at it. Null when memory fails (nothing is left behind).
Model_Handle new_model();
// Adds a user.
void retain_model(Model_Handle model);
// Drops one user; at zero destroys the Model and everything it holds. A Model whose count is
// already 0 (or below) is destroyed at once, exactly once: the count never goes negative.
void release_model(Model_Handle model);

// Accessors (null, or -1 for the layer, for a null Model)
Simulation_Handle model_simulation(Model_Handle model);
Drawing_Handle model_layer_drawing(Model_Handle model);
Drawing_Handle process_layer_drawing(Model_Handle model);
Handle model_pad_list(Model_Handle model);
Handle model_manuscript(Model_Handle model);
Handle model_sset_list(Model_Handle model);
Handle model_equation_view(Model_Handle model);
SInt16 model_current_layer(Model_Handle model);
Drawing_Handle model_current_drawing(Model_Handle model);         // process layer in 2, else model layer
Drawing_Handle model_current_drawing_or_null(Model_Handle model); // null in layer 4
// Switches the shown layer: swaps the scroll origins, zoom and check state around the equation
// layer, makes the layer's drawing current and puts it into its document window.
void set_model_current_layer(Model_Handle model, SInt16 layer);

// Entities and their model-layer objects
// The model-layer object of an entity (an array element: of its arrayed entity); the model
// layer's end index when there is none; -1 for a null Model.
SInt16 entity_to_object_index(Model_Handle model, SInt16 entity_index);
// The entity of a model-layer object (a ghost: of the object it aliases); the Simulation_Model's
// end index when there is none; -1 for a null Model.
SInt16 object_to_entity_index(Model_Handle model, SInt16 object_index);
// The entity reference of an object of a model-layer drawing with an owner Model; else none.
Model_Index object_to_entity_ref(Model_Index object_ref);

// A remembered place in the document (stored as 18 bytes).
struct Play_Where {
    Model_Index where;     // +0 8 bytes: Draw_Index of the drawing and object
    SInt16 view_type;      // +8 i16: 2 process layer, 4 equation view, others the model layer
    Point scroll_origin;   // +10 Point
    SInt16 zoom;           // +14 i16
    UInt8 container_flag;  // +16 u8: containers were expanded
    UInt8 byte_17;         // +17 u8
};
using Play_Where_Handle = Play_Where **;

// Places and documents
// Applies a remembered place's view mode and container state; nothing for a null holder or a
// place without drawing.
void restore_place_view(Handle holder, Play_Where_Handle place);
// Puts the current document's release word back to the program's own.
void reset_document_release();

// --- The equation view's listing ---
// Whether the equation view's lines still match the model. Renaming a variable and undoing a
// deletion clear it; the equation view sets it once it has laid its lines out again.
bool equation_view_current();
void set_equation_view_current(bool current);
