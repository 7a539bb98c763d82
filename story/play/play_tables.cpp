// The play runtime's table entries.
#include "story/play/play_tables.h"

#include "dialogs/definition/definition_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "story/play/act_links.h"
#include "story/play/button_conditions.h"
#include "story/play/document_lock.h"
#include "story/play/list_input_walks.h"
#include "story/play/manuscripts.h"
#include "story/play/places.h"
#include "story/play/play_runtime.h"
#include "store/document/document_tree.h"
#include "store/document/model_streams.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/stream/dependents.h"

namespace {

// The Act is read afresh at each call, so an adapter installed once follows the document as it
// changes Acts. The result can be null, which current_act_positions tests for.
Act_Handle current_act() { return reinterpret_cast<Act_Handle>(current_parts().act); }
// This changes the handle's type and converts no data. The Handle passed in must therefore be one
// that was a Play_Where_Handle when it was given out through these same entries.
Play_Where_Handle place(Handle h) { return reinterpret_cast<Play_Where_Handle>(h); }

} // namespace

// Installing only assigns entries; none of the routines runs here. A routine that fits its entry
// is stored directly, and a lambda stands in where a handle type must change or a current part
// must be supplied. The lambdas capture nothing, so no document, model or Act from installation
// time is held on to.
void install_play_runtime()
{
    // All four callbacks take the new record first and the old one second, both as void *. The
    // compiler therefore cannot catch swapped arguments or a routine assigned to the wrong level
    // of the tree.
    Document_Tree_Services &tree = document_tree_services();
    tree.switch_play = switch_play;
    tree.switch_act = switch_act;
    tree.switch_scene = switch_scene;
    tree.switch_panel = switch_panel;

    Story_Services &story = story_services();
    story.document_prefs = book_record_prefs;
    story.attach_view_drawing = [](Handle play, SInt16 view_type) { attach_view_drawing(play, view_type); };
    story.manuscript_play = manuscript_play;
    story.play_record_owner = [](void *page) { return play_record_owner(static_cast<Handle>(page)); };
    story.play_where_of_object = [](Drawing_Handle d, SInt16 object, bool reg) {
        return Handle(play_where_of_object(d, object, reg));
    };
    story.play_where_capture = [](bool reg) { return Handle(play_where_capture(reg)); };
    story.play_where_goto = [](Handle h) { play_where_goto(place(h)); };
    story.play_where_apply = [](Handle h) { return Handle(play_where_apply(place(h))); };
    story.play_where_dispose = [](Handle h) { play_where_dispose(place(h)); };
    // play_where_copy replaces the handle whose address it is given. If the handle comes back
    // unchanged no copy was made, and null is answered; otherwise the caller would take the
    // original for a second record and could dispose of it twice.
    story.play_where_copy = [](Handle h) {
        Play_Where_Handle copy = place(h);
        play_where_copy(&copy, true);
        return copy != place(h) ? Handle(copy) : nullptr;
    };
    story.show_view_window = show_view_window_taking_over;
    story.reset_button_conditions = reset_button_conditions;
    story.check_button_conditions = evaluate_button_conditions;
    story.remove_act_button = [](Handle act, Drawing_Handle drawing, SInt16 button) {
        remove_act_button(reinterpret_cast<Act_Handle>(act), drawing, button);
    };
    story.refresh_interface_objects = [](Handle act) { refresh_interface_objects(reinterpret_cast<Act_Handle>(act)); };
    story.linked_object_ref = [](Handle act, SInt16 entity) {
        return linked_object_ref(reinterpret_cast<Act_Handle>(act), entity);
    };
    story.remove_entity_object_link = [](Handle act, SInt16 entity) {
        remove_entity_object_link(reinterpret_cast<Act_Handle>(act), entity);
    };

    // A list input device being deleted unlinks the variables it lists.
    device_services().drop_lid_links = drop_lid_links;

    // Without an Act the answer is false and the four outputs are left as they were, so a caller
    // must test the result before reading them. The index and count routines would answer 0 for a
    // null Act, which could not be told from a real position 0.
    story.current_act_positions = [](SInt32 *sequence, SInt32 *sequence_count, SInt32 *scene, SInt32 *scene_count) {
        Act_Handle act = current_act();
        if (!act)
            return false;
        *sequence = act_sequence_index(act);
        *sequence_count = act_sequence_count(act);
        *scene = act_scene_index(act);
        *scene_count = act_scene_count(act);
        return true;
    };

    // A definition dialog asks whether the first Act links a variable to an object.
    definition_hooks().entity_linked_in_play = [](SInt16 entity) {
        return entity_linked_in_play(current_parts().model, entity);
    };
    // A graphical function that goes away takes the link of the graphical input showing it.
    definition_hooks().linked_to_graphical_input = [](SInt16 entity) {
        // The link yields a container and an index, from which the object itself is fetched. A
        // link to an object of another kind answers false, and so does a reference that yields no
        // object. Only the current Act is asked here.
        const Model_Index ref = linked_object_ref(current_act(), entity);
        Object_Handle o = drawing_object_handle(static_cast<Drawing_Handle>(ref.container), ref.index);
        return o && (*o)->kind == 'G';
    };

    Story_Hooks &hooks = story_hooks();
    // The handler is registered when the hook is called, not during installation.
    hooks.register_place_dependents = [] { register_play_where_handler(); };
    hooks.view_kind_of_window = view_kind_of_window;
    hooks.lock_forbids_any = lock_forbids_any;
    // The Book is looked up when the hook runs, so the document open at that moment is the one
    // restarted.
    hooks.restart_book = [] { restart_book(reinterpret_cast<Book_Handle>(current_parts().book)); };
    hooks.refresh_act_panels = [](SInt16 mask) { refresh_act_panels(current_act(), mask); };
    hooks.entity_has_object_link = [](SInt16 entity) { return entity_has_object_link(current_act(), entity); };

    Presentation_Support_Hooks &support = presentation_support_hooks();
    support.adjacent_act_page = adjacent_act_page;
    support.act_page_position = act_page_position;
    support.act_goto_first_scene = act_goto_first_scene;
    // The second argument is ignored: the link is found by the entity alone. Unlike the
    // Story_Services entry of the same name, which is told the Act, this one works on the current
    // Act.
    support.remove_entity_object_link = [](SInt16 entity, SInt16) { remove_entity_object_link(current_act(), entity); };
    support.add_entity_object_link = [](SInt16 entity, SInt16 object) {
        add_entity_object_link(current_act(), entity, nullptr, object);
    };

    // A drawing that goes tells the places registered with it, which then name no drawing.
    Store_Services &store = store_services();
    // The notice reads the registry, so it has to be sent before dispose_dependents frees that
    // registry.
    store.notify_dependents_gone = [](Handle registry) {
        notify_dependents(reinterpret_cast<Dependents_Handle>(registry), kDependentItemDeleted, nullptr);
    };
    store.dispose_dependents = [](Handle registry) { dependents_dispose(reinterpret_cast<Dependents_Handle>(registry)); };
}
