#include "story/stories/stories_start.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/handler_chain.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/evaluate.h"
#include "interface/buttons/button_story_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/document_file.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "story/stories/story_dialog.h"
#include "story/stories/loop_trace.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "story/stories/trace_dialog.h"

namespace {

Drawing_Handle model_layer_now() { return model_layer_drawing(current_parts().model); }

// During a story: the input's object is hidden, or the connector from it to the entity's object.
bool input_hidden(SInt16 entity, SInt16 input)
{
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model_layer_drawing(model);
    if (!layer)
        return false;
    const SInt16 from = entity_to_object_index(model, input), to = entity_to_object_index(model, entity);
    if (!shown_by_container(layer, from))
        return true;
    const SInt16 connector = find_connector_via_aliases(layer, from, layer, to);
    return connector < 0 || !shown_by_container(layer, connector);
}

// A pasted button's story: its steps name objects of the model layer now; a story that names
// objects which are not there, with no note in their place, is dropped (the button stays).
void rebase_pasted_button_story(Object_Handle object)
{
    Handle record = object && *object ? (*object)->kind_record : nullptr;
    if (!record || !*record || GetHandleSize(record) < Size(sizeof(Button_Type)))
        return;
    auto *button = reinterpret_cast<Button_Type *>(*record);
    if (!button_story(button))
        return;
    rebase_pasted_story(button, model_layer_now());
    button = reinterpret_cast<Button_Type *>(*record);
    if (pasted_story_complete(button))
        return;
    List_Handle story = button_story(button);
    button->story = nullptr;
    dispose_story_list(story);
}

// The trace mark is drawn while a trace (not a told or composed story) shows the drawing.
bool has_trace_mark(Drawing_Handle drawing, SInt16 object)
{
    return !story_active() && drawing_hidden(drawing) && !drawing_tells_story(drawing) &&
           object_has_hidden_links(drawing, object);
}

bool (*g_previous_popup_key)(const EventRecord *) = nullptr;

// While a story is told on the drawing its keys step the story: a value popup left open over one
// of its variables goes instead of taking the key.
bool popup_key_unless_telling(const EventRecord *event)
{
    const Story_Telling_State &telling = story_telling_state();
    if (telling.told && drawing_tells_story(telling.told_drawing)) {
        end_hover_popup();
        return false;
    }
    return g_previous_popup_key && g_previous_popup_key(event);
}

} // namespace

void install_stories()
{
    Story_Services &services = story_services();
    services.story_restore_drawing = story_restore_drawing;
    services.entity_shown_in_model_layer = entity_shown_in_model_layer;
    services.object_shown = shown_by_container;
    services.connector_between_objects = [](Drawing_Handle drawing, SInt16 from, SInt16 to) {
        return connector_between(drawing, from, drawing, to);
    };
    services.remove_object_from_stories = remove_object_from_stories;
    services.has_trace_mark = has_trace_mark;
    services.loop_trace_object = loop_trace_object;
    evaluator_services().input_hidden = input_hidden;

    // Saving writes the whole diagram: a story or trace on the model layer ends first.
    // A story that lost every step goes with it; nothing else of the document changes.
    document_run_hooks().close_running_story = [] {
        story_restore_drawing(model_layer_now());
        drop_empty_stories(current_parts().model);
    };
    // Stories of an older release name variables: they name the variables' objects once open.
    document_run_hooks().convert_old_story_steps = convert_old_story_steps;
    clipboard_seams().rebase_pasted_story = rebase_pasted_button_story;

    Story_Hooks &hooks = story_hooks();
    hooks.end_story = end_story;
    hooks.story_told_in_model_layer = story_active; // picking from the diagram: the view returns
    hooks.story_restore_step_view = story_restore_step_view;
    hooks.story_reselect_page = [] {
        if (story_active())
            reselect_story_page();
    };
    tool_seams().story_restore_step_view = story_restore_step_view;

    Editing_Seams &seams = editing_seams();
    seams.story_active = story_takes_clicks;
    seams.story_click_object = story_click_object;
    seams.story_empty_click = story_empty_click;
    seams.story_key = story_key;
    chain_handler(diagram_hooks().hover_popup_key, popup_key_unless_telling, g_previous_popup_key);

    Button_Story_Hooks &buttons = button_story_hooks();
    buttons.start_story = start_story_from_button;
    buttons.start_trace = start_variable_trace;
    buttons.trace_dialog = trace_dialog;
    buttons.button_has_traces = button_has_traces;
    buttons.story_dialog = story_dialog;
    buttons.begin_story_picking = begin_story_picking;
    buttons.start_loop_trace = start_loop_trace;
}
