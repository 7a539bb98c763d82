// Conditional buttons re-armed at run start and tested at run stop.
#include "story/play/button_conditions.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "interface/buttons/button_actions.h"
#include "shell/windows/drawing_window.h"
#include "store/containers/list.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <vector>

namespace {

// Re-arms and tests the conditions of the buttons listed by the Book's Act and the current Act.
// Both walks take their buttons from listed_buttons, which also drops dead references, and reach
// each condition through condition_of. A condition keeps two marks: satisfied, the outcome, and
// shown, the outcome last sent for redrawing. Evaluation only ever sets satisfied, so an outcome
// holds until reset_button_conditions clears it for the matching rearm mode.
Act_Handle book_act()
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    return book && *book ? reinterpret_cast<Act_Handle>((*book)->act) : nullptr;
}

// The condition record of a live button, null otherwise.
Condition *condition_of(Model_Index ref)
{
    // The answer points into a handle's block, which may move, so callers fetch it again for each
    // button and do not use it after a redraw. A block smaller than its record counts as no
    // condition.
    Object_Handle o = drawing_object_handle(static_cast<Drawing_Handle>(ref.container), ref.index);
    if (!o || (*o)->kind != 'N' || !(*o)->kind_record || GetHandleSize((*o)->kind_record) < Size(sizeof(Button_Type)))
        return nullptr;
    Handle c = reinterpret_cast<Button_Type *>(*(*o)->kind_record)->condition;
    return c && *c && GetHandleSize(c) >= Size(sizeof(Condition)) ? reinterpret_cast<Condition *>(*c) : nullptr;
}

// The live button references of an Act's list; those that are gone leave the list.
std::vector<Model_Index> listed_buttons(Act_Handle act)
{
    std::vector<Model_Index> out;
    LIST *list = act && *act ? (*act)->draw_indexes : nullptr;
    if (!list)
        return out;
    // Dead positions are only noted during the walk, so list_next never has to step on from an
    // entry already removed.
    std::vector<SInt32> gone;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        Model_Index ref;
        list_get(&ref, p, list);
        if (object_ref_valid(ref))
            out.push_back(ref);
        else
            gone.push_back(p);
    }
    for (SInt32 p : gone)
        list_remove(p, list);
    return out;
}

// Invalidates the button with its label in the window that shows its drawing.
void redraw_button(Model_Index ref)
{
    auto drawing = static_cast<Drawing_Handle>(ref.container);
    WindowPtr window = current_drawing_window();
    if (!window || drawing_window_model(window) != drawing || !push_drawing_model(drawing))
        return;
    {
        // The rectangle is asked for by index alone, so the button's drawing must be the pushed
        // one here. The inner block ends the Port_Keeper before the pop.
        Port_Keeper keep;
        SetPort(reinterpret_cast<GrafPtr>(window));
        inval_window_rect(object_rect_with_label(ref.index));
    }
    pop_drawing_model();
}

double value_of(Model_Index v)
{
    auto model = static_cast<Simulation_Handle>(v.container);
    Entity_Handle e = model && v.index >= 0 ? model_entity_handle(model, v.index) : nullptr;
    return e ? (*e)->value : 0;
}

bool variable_exists(Model_Index v)
{
    auto model = static_cast<Simulation_Handle>(v.container);
    return model && v.index >= 0 && entity_slot_used(model, v.index);
}

} // namespace

void reset_button_conditions(SInt16 rearm_mode)
{
    for (Act_Handle act : {book_act(), reinterpret_cast<Act_Handle>(current_parts().act)})
        for (const Model_Index &ref : listed_buttons(act))
            if (Condition *c = condition_of(ref); c && c->bytes_16[kConditionRearm] == rearm_mode) {
                // Clearing both marks together makes them agree, so the next evaluation redraws
                // the button only if its condition is met again.
                c->bytes_16[kConditionSatisfied] = 0;
                c->bytes_16[kConditionShown] = 0;
                redraw_button(ref);
            }
}

void evaluate_button_conditions()
{
    for (Act_Handle act : {book_act(), reinterpret_cast<Act_Handle>(current_parts().act)}) {
        const std::vector<Model_Index> buttons = listed_buttons(act);
        for (const Model_Index &ref : buttons) {
            Condition *c = condition_of(ref);
            // A satisfied condition is not tested again, and a missing variable is refused before
            // value_of could answer 0 for it.
            if (!c || c->bytes_16[kConditionSatisfied] || !variable_exists(c->left) || !variable_exists(c->right))
                continue;
            const double a = value_of(c->left), b = value_of(c->right);
            const UInt8 comparison = c->bytes_16[kConditionComparison];
            // Both comparisons are strict: 5 against 3 satisfies comparison 1, while 3 against 3
            // satisfies neither.
            if ((comparison == 1 && a > b) || (comparison == 2 && a < b))
                c->bytes_16[kConditionSatisfied] = 1;
        }
        // Redrawing waits for this second pass over the marks. A button listed by both Acts is
        // redrawn once, since its marks already agree when the second Act is walked.
        for (const Model_Index &ref : buttons)
            if (Condition *c = condition_of(ref); c && c->bytes_16[kConditionSatisfied] != c->bytes_16[kConditionShown]) {
                c->bytes_16[kConditionShown] = c->bytes_16[kConditionSatisfied];
                redraw_button(ref);
            }
    }
}

void remove_act_button(Act_Handle act, Drawing_Handle drawing, SInt16 button)
{
    LIST *list = act && *act ? (*act)->draw_indexes : nullptr;
    if (!list)
        return;
    std::vector<SInt32> gone;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        Model_Index ref;
        list_get(&ref, p, list);
        // Drawing and index must both match, as another drawing can use the same index. Repeated
        // entries all go.
        if (ref.container == drawing && ref.index == button)
            gone.push_back(p);
    }
    for (SInt32 p : gone)
        list_remove(p, list);
}
