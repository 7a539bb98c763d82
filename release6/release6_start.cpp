/*
 * Fills the variant table and the flat story hooks with the release-6 functions, so that code
 * elsewhere reaches them through pointers. Functions whose signature fits go in directly, and
 * lambdas adapt the others. Stopping resets the table and the hooks, and both directions switch
 * the print hand-off on again.
 */
#include "release6/release6_start.h"

#include "release6/diagram_variants.h"
#include "release6/flat_stories.h"
#include "release6/flat_story_dialog.h"
#include "release6/list_rows.h"
#include "release6/print_handoff.h"
#include "release6/scale_labels.h"
#include "release6/story_variants.h"
#include "release6/vertical_label.h"
#include "shell/program/release_variants.h"
#include "store/document/diagram_streams.h"

void start_release6()
{
    Release_Variants &v = release_variants();
    // The table's caller gets no answer, so the flag that marks the "?" text is dropped here.
    v.format_scale_label = [](double value, std::string *text) { format_scale_label(value, text); };
    v.draw_vertical_axis_label = [](WindowPtr window, const std::string &text, const Rect &rect) {
        draw_vertical_cstring(window, text.c_str(), rect);
    };
    v.draw_pipe_vertex_handles = draw_pipe_vertex_handles;
    v.container_rect_is_free = container_rect_is_free;
    v.hand_off_print = send_to_printkey;
    v.copy_lid_row = copy_lid_row_of_ref;
    v.story_step_revealed = bring_step_into_view;
    v.connector_trace_target = connector_trace_target;
    v.next_alias = next_alias;
    v.untrace_object = untrace_object;
    v.attach_story_notes = attach_story_notes;
    v.detach_story_notes = detach_story_notes;
    v.prune_selection_on_layer_switch = prune_selection_on_layer_switch;
    v.story_dialog = flat_story_dialog;
    v.confirm_save = confirm_flat_story_save;
    flat_story_hooks().step_count = flat_story_step_count;
    flat_story_hooks().write_steps = write_flat_story_steps;
    flat_story_hooks().write_ended = end_flat_story_write;
    // A failure in an earlier session would otherwise keep the hand-off switched off.
    reset_print_handoff();
}

void stop_release6()
{
    reset_release_variants();
    reset_flat_story_hooks();
    reset_print_handoff();
}
