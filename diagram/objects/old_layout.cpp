/*
 * Shifts the flows of the model layer, then lays out the text blocks of both layers again. Each
 * drawing is made current through in_drawing while its work runs, and a layer without a drawing is
 * passed over without stopping the other.
 */
#include "diagram/objects/old_layout.h"

#include "diagram/clipboard/paste_command.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

namespace {

// Runs `work` with the drawing current; false when there is none.
template <typename F> bool in_drawing(Drawing_Handle drawing, F work)
{
    if (!drawing || !push_drawing_model(drawing))
        return false;
    work();
    pop_drawing_model();
    return true;
}

} // namespace

void convert_old_layout()
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (*sim)->model : nullptr;
    if (!model)
        return;
    in_drawing(model_layer_drawing(model), [] {
        if (svc_containers_expanded())
            toggle_all_containers(); // the flows move in the layout they were stored in
        // The end is read on every pass, so slots added while flows move are visited too.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i) && kind_in(object_kind(i), kFlowKinds))
                move_old_flow(i);
        // Done after the loop, once the flows have been moved.
        relayout_all_tblocks();
    });
    in_drawing(process_layer_drawing(model), [] { relayout_all_tblocks(); });
}
