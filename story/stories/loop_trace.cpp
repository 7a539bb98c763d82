/*
 * Plays a list of loops one at a time on the model layer. start_loop_trace fills g_trace and shows
 * loop 0, advance_loop_trace moves the position on, and end_loop_state resets everything once the
 * last loop is up. The state lives in two places, the drawing's flag and g_trace, and
 * loop_trace_active needs both.
 */
#include "story/stories/loop_trace.h"

#include "shell/presentation/button_support.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "story/loops/loop_search.h"
#include "story/stories/story_drawing.h"
#include "toolbox/events/events.h"

#include <vector>

namespace {

struct Loop_Trace {
    std::vector<std::vector<SInt16>> loops; // model-layer objects, the variable first
    SInt32 position = -1;
    bool keep_loops = false;
    SInt16 variable_object = -1;
};
Loop_Trace g_trace;

Drawing_Handle layer_now() { return model_layer_drawing(current_parts().model); }

void reveal_loop(Drawing_Handle layer, const std::vector<SInt16> &loop)
{
    std::vector<Model_Index> path;
    path.reserve(loop.size());
    for (SInt16 object : loop)
        path.push_back(make_ref(layer, object));
    trace_loop_path(path.data(), SInt32(path.size()), true);
}

// The last loop is shown: the presses go back to tracing neighbours.
void end_loop_state(Drawing_Handle layer)
{
    set_drawing_flag_1(layer, false);
    // The object is copied first because the reset puts -1 in its place. The redraw comes last, so
    // the variable is drawn with the trace already over.
    const SInt16 object = g_trace.variable_object;
    g_trace = Loop_Trace{};
    if (object >= 0)
        redraw_drawing_object(layer, object);
}

} // namespace

bool loop_trace_active()
{
    Drawing_Handle layer = layer_now();
    return layer && drawing_flag_1(layer) && g_trace.position >= 0;
}

SInt32 loop_trace_position() { return g_trace.position; }

SInt16 loop_trace_object() { return g_trace.variable_object; }

void forget_loop_trace() { g_trace = Loop_Trace{}; }

void start_loop_trace(SInt16 entity, bool keep_loops)
{
    Drawing_Handle layer = layer_now();
    if (!layer || drawing_hidden(layer))
        return;
    // The search comes before any hiding, so a variable without loops leaves the diagram
    // untouched.
    std::vector<std::vector<SInt16>> loops = loop_objects_through_variable(entity);
    if (loops.empty()) {
        SysBeep(1);
        return;
    }
    const SInt16 object = entity_to_object_index(current_parts().model, entity);
    if (loops.front().empty() || object < 0)
        return;
    story_hide_drawing(layer, kTraceIncoming);
    // If the drawing did not become hidden, the start stops before any trace state is set.
    if (!drawing_hidden(layer))
        return;
    g_trace.loops = std::move(loops);
    g_trace.position = 0;
    g_trace.keep_loops = keep_loops;
    g_trace.variable_object = object;
    set_drawing_flag_1(layer, true);
    goto_object_location(layer, object);
    reveal_loop(layer, g_trace.loops.front());
    disable_main_menus();
    if (g_trace.loops.size() == 1)
        end_loop_state(layer);
}

void advance_loop_trace()
{
    Drawing_Handle layer = layer_now();
    if (!layer)
        return;
    if (g_trace.position < 0 || g_trace.loops.empty()) {
        set_drawing_flag_1(layer, false);
        return;
    }
    // With three loops last is 2: the presses take the position from 0 to 1 to 2, and the second
    // one ends the state.
    const SInt32 last = SInt32(g_trace.loops.size()) - 1;
    if (g_trace.position >= last)
        return;
    // Concealing comes before revealing because loops share objects, at least the traced variable.
    // In the other order the shared ones would end up hidden.
    if (!g_trace.keep_loops)
        for (SInt16 object : g_trace.loops[size_t(g_trace.position)])
            if (object >= 0)
                conceal_object(layer, object);
    ++g_trace.position;
    reveal_loop(layer, g_trace.loops[size_t(g_trace.position)]);
    if (g_trace.position == last)
        end_loop_state(layer);
}
