/*
 * Fills the shared hook table with the diagram's container routines, so that the engine reaches
 * them through pointers. The install has to run before a check that relies on these entries.
 */
#include "diagram/prerun_display.h"

#include "diagram/container_access.h"
#include "diagram/container_expansion.h"
#include "diagram/selection.h"
#include "engine/run/prerun_checks.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"

void install_prerun_display()
{
    Prerun_Hooks &hooks = prerun_hooks();
    hooks.container_of = container_of;
    hooks.is_expanded_container = is_expanded_container;
    hooks.expand_container = expand_container;
    hooks.select_container = select_container;
    hooks.selected_as_container = [](SInt16 object) {
        Object_Handle h = drawing_object_handle(current_drawing_model(), object);
        return h && ((*h)->selection_state & kContainerChosen) != 0;
    };
}
