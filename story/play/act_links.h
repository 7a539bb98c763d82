// The links between model variables and the interface objects that drive them. Each Act keeps a
// map of (variable, object) pairs sorted by entity index, at most one pair per variable; the
// variable carries the object that drives it now, rebuilt from the current Act's map at every Act
// switch and kept in step by adding and removing links between switches. The module also holds
// the two walks over interface objects that run control and the Restore commands use.
#pragma once

#include "store/document/document_tree.h"
#include "store/model/reference.h"

// --- Looking up (a null Act or a missing entry answers none / false) ---
Model_Index linked_object_ref(Act_Handle act, SInt16 entity);
bool entity_has_object_link(Act_Handle act, SInt16 entity);
// The first Act of the Model's Play links the entity (only that Act is asked).
bool entity_linked_in_play(Model_Handle model, SInt16 entity);

// --- Adding and removing ---
// Links the current Model's entity to the object of `drawing` (null: the current drawing). Both
// slots must be in use and the entity not yet in the map; the entity is marked linked, and in
// the current Act the object drives it at once. False when nothing was added.
bool add_entity_object_link(Act_Handle act, SInt16 entity, Drawing_Handle drawing, SInt16 object);
// Takes the entity's entry out; its mark goes unless the Play's first Act still links it, and
// in the current Act it is driven by nothing from now on.
void remove_entity_object_link(Act_Handle act, SInt16 entity);
// Removes the link and then the object's tie to the variable: a list input device drops the
// variable's rows, a button forgets it, any other object is deleted from its drawing.
void unlink_entity_and_object(Act_Handle act, SInt16 entity);
// An entity being deleted or changing kind leaves the first Act of its Model's Play.
void drop_entity_controller_link(Model_Handle model, SInt16 entity);

// --- Rebuilding and refreshing ---
// Every entity of the current Model loses its driving object; then each entry of the Act's map
// whose object is active gives the entity its object again.
void relink_act_objects(Act_Handle act);
// After a run step: the interface objects of the current Model's shown drawing that lie in the
// visible part of its window are brought up to date (nothing in the equation view): value
// displays, flash indicators, switches that changed and group masters' totals at every refresh;
// knobs, list inputs and graphical inputs drawn whole at the run's start or while stopped, and
// otherwise a graphical input's marker (not in sensitivity mode 1). Nothing for a null Act.
void refresh_interface_objects(Act_Handle act);
// The same walk over one drawing, wherever its window is.
void refresh_interface_objects_of_drawing(Drawing_Handle drawing);
// The Restore walk over the Act's Panels and then the current Model's process layer, one step
// per bit of `bits` (1 sliders, 0x10 knobs, 2 graphical inputs, 4 list input devices, 8 value
// displays, 0x20 flash indicators, 0x40 switches), in the order each drawing asks. With `probe`
// nothing changes; answers whether some step found something to restore.
bool refresh_act_panels(Act_Handle act, SInt16 bits, bool probe = false);
// The order of the steps: within a Panel, and for the Model's drawing.
extern const SInt16 kPanelRestoreOrder[7];
extern const SInt16 kModelRestoreOrder[7];
