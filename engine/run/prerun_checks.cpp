#include "engine/run/prerun_checks.h"

#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/units/units_check.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

enum : SInt16 { kViewProcess = 2, kViewModel = 3 };
// String list 1001: a variable without a definition, named ("%s"); the second for a display
// that hides some variables; the last two name several.
enum : SInt16 {
    kUndefinedItem = 64,
    kUndefinedHiddenItem = 65,
    kSectorCannotRunItem = 71,
    kUndefinedSeveralItem = 73,
    kUndefinedSeveralHiddenItem = 74,
};
constexpr size_t kMostNamed = 4;       // a refusal names at most this many variables
constexpr size_t kNamesLength = 150;   // and stops adding names past this many characters
// String list 1000: the refusals of the run times.
enum : SInt16 { kTooManyPointsItem = 42, kDtItem = 70, kStopBeforeStartItem = 71, kTimesNotFiniteItem = 72 };

void alert_list_text(short alert, SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    show_message_alert(alert, text);
}

Model_Handle current_model()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (*sim)->model : nullptr;
}

Draw_Specs *model_layer_specs()
{
    Draw_Specs_Handle specs = drawing_specs(model_layer_drawing(current_model()));
    return specs ? *specs : nullptr;
}

bool check_state_set()
{
    Draw_Specs *d = model_layer_specs();
    return d && d->check_state;
}

bool display_filter_bit_0()
{
    Draw_Specs *d = model_layer_specs();
    return d && (d->display_filter & 1);
}

// A failed check abandons a set of sensitivity runs. The definitions saved for the set are put
// back so that the varied variables do not keep the run values as their equations.
void abandon_sensitivity_set()
{
    if (!sensitivity_on())
        return;
    restore_sense_definitions();
    set_sense_next_run(0);
}

template <typename F> void call_if(F f)
{
    if (f)
        f();
}

void goto_view(SInt16 view_type, SInt32 index)
{
    if (settings_services().goto_entity_in_view)
        settings_services().goto_entity_in_view(view_type, SInt16(index));
}

bool first_run_of_set()
{
    return !sensitivity_on() || sense_next_run() == 1;
}

// Process objects ('F', 'B', 'C') without links are selected; the last becomes the problem.
bool process_layer_connected(SInt32 *problem_object)
{
    Presentation_Services &p = presentation_services();
    if (p.build_process_frames) {
        p.build_process_frames();
        p.build_process_frames();
    }
    Drawing_Handle layer = process_layer_drawing(current_model());
    if (!layer || !push_drawing_model(layer))
        return true;
    Editing_Services &e = editing_services();
    if (e.deselect_all)
        e.deselect_all();
    bool found = false;
    for (SInt16 o = first_object_index(layer); o >= 0 && o < object_index_end(layer); o = next_object_index(layer, o)) {
        UInt8 kind = (*object_handle(layer, o))->kind;
        if (kind != 'F' && kind != 'B' && kind != 'C')
            continue;
        SInt16 links = drawing_services().object_link_count ? drawing_services().object_link_count(o) : 1;
        if (links != 0)
            continue;
        if (svc_view_mode() != 1) {
            if (story_services().show_view_window)
                story_services().show_view_window(current_parts().play, kViewProcess);
            svc_set_view_mode(1);
        }
        if (e.select_object)
            e.select_object(o);
        *problem_object = o;
        found = true;
    }
    pop_drawing_model();
    if (found) {
        alert_list_text(kStopAlert, 1001, 41);
        goto_view(kViewProcess, *problem_object);
    }
    return !found;
}

// The movie check of both layers; false when the user chose to look at the object.
bool movies_found()
{
    Model_Handle model = current_model();
    const struct {
        Drawing_Handle drawing;
        SInt16 view;
    } layers[] = {{model_layer_drawing(model), kViewModel}, {process_layer_drawing(model), kViewProcess}};
    for (const auto &layer : layers) {
        SInt16 object = find_unloaded_movie(layer.drawing);
        if (object < 0)
            continue;
        Str255 text;
        store_string(text, 1003, 20);
        if (show_message_alert(kGoOnAlert, text))
            return true;
        goto_view(layer.view, object);
        return false;
    }
    return true;
}

} // namespace

Prerun_Hooks &prerun_hooks()
{
    static Prerun_Hooks hooks;
    return hooks;
}

SInt32 run_point_count(double start, double stop, double dt)
{
    if (!std::isfinite(dt) || !(dt > 0) || !std::isfinite(start) || !std::isfinite(stop) || stop < start)
        return -1;
    double points = std::trunc((stop - start) / dt + 1.5);
    if (!(points <= 2147483647.0))
        return SInt32(2147483647);
    return SInt32(points);
}

bool check_run_times()
{
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return false;
    if (!std::isfinite(specs->dt) || !(specs->dt > 0)) {
        alert_list_text(kNoteAlert, 1000, kDtItem);
        return false;
    }
    if (!std::isfinite(specs->start_time) || !std::isfinite(specs->stop_time)) {
        alert_list_text(kNoteAlert, 1000, kTimesNotFiniteItem);
        return false;
    }
    if (specs->stop_time < specs->start_time) {
        alert_list_text(kNoteAlert, 1000, kStopBeforeStartItem);
        return false;
    }
    if (run_point_count(specs->start_time, specs->stop_time, specs->dt) > kMaxRunPoints) {
        alert_list_text(kNoteAlert, 1000, kTooManyPointsItem);
        return false;
    }
    return true;
}

namespace {

// The walk of check_run_ready: the model layer, what the walk asks of the diagram, and what it
// found.
struct Ready_Walk {
    Model_Handle owner = nullptr;
    Drawing_Handle layer = nullptr;
    bool ready = true;
    bool reattach = false;
    bool met_container = false;   // a container holding an undefined variable was met
    SInt16 first_container = -1;  // that container's object
    SInt16 undefined = -1;        // the first undefined entity
    std::vector<SInt16> undefined_all; // every undefined entity, in the order found
    SInt32 problem_object = -1;
    SInt16 failed_sector = -1;    // the entity of the first chosen sector that cannot run alone
};

// The model-layer object of an entity; an element stands for its arrayed entity's object.
SInt16 entity_layer_object(const Ready_Walk &walk, SInt16 e)
{
    Entity_Handle h = entity_at(e);
    if (!h || !walk.owner)
        return -1;
    if ((*h)->array_kind == kArrayElement)
        e = (*h)->object_index;
    SInt16 o = entity_to_object_index(walk.owner, e);
    return object_slot_used(walk.layer, o) ? o : SInt16(-1);
}

SInt16 object_container(SInt16 o)
{
    auto f = prerun_hooks().container_of;
    return o >= 0 && f ? f(o) : SInt16(-1);
}

bool container_open(SInt16 c)
{
    auto f = prerun_hooks().is_expanded_container;
    return c >= 0 && f && f(c);
}

void select_as_object(SInt16 o)
{
    if (o >= 0 && editing_services().select_object)
        editing_services().select_object(o);
}

void select_as_container(SInt16 o)
{
    if (o >= 0 && prerun_hooks().select_container)
        prerun_hooks().select_container(o);
}

bool ask_open_sectors(SInt16 o, bool whole_frame)
{
    auto f = prerun_hooks().open_sectors_over;
    return o >= 0 && f && f(o, whole_frame);
}

// An aggregate is defined when its own flag is set and the status last worked out from its
// members and links (status_bits) shows no fault. A sub-model box never sets a flag of its own:
// it stands for its members, which the walk checks and names one by one, so the box itself never
// holds the run back.
bool entity_is_defined(SInt16 e)
{
    entity_struct *x = *entity_at(e);
    if (x->kind == 'A')
        return x->defined != 0 && (!drawing_services().container_status_flags || x->status_bits == 0);
    if (x->kind == 'S')
        return true;
    return x->defined != 0;
}

// The names a refusal gives: the undefined variables that are not containers (a container stock
// waits for its members, a sub-model box stands for them), or the containers when nothing else is
// missing; separated by commas, the rest left as an ellipsis.
std::string undefined_names(const std::vector<SInt16> &found, size_t *count)
{
    std::vector<SInt16> named;
    for (SInt16 e : found)
        if (Entity_Handle h = entity_at(e); h && (*h)->kind != 'A' && (*h)->kind != 'S')
            named.push_back(e);
    if (named.empty())
        named = found;
    *count = named.size();
    std::string text;
    for (size_t i = 0; i < named.size(); ++i) {
        if (i == kMostNamed || text.size() > kNamesLength) {
            text += ", \xC9";
            break;
        }
        char name[256] = "";
        svc_entity_display_name(named[i], name, sizeof name);
        text += (i > 0 ? ", " : "") + std::string(name);
    }
    return text;
}

} // namespace

bool show_undefined_entity(SInt16 e, bool *ready, bool *reattach, bool *met_container, SInt16 *first_container,
                           bool second_pass, SInt32 *problem_object)
{
    Entity_Handle h = entity_at(e);
    if (!h)
        return true;
    if ((*h)->kind == 'A' && (*h)->defined && drawing_services().container_status_flags) {
        Ready_Walk layer;
        layer.owner = current_model();
        layer.layer = model_layer_drawing(layer.owner);
        const SInt16 o = entity_layer_object(layer, e);
        if (o >= 0)
            (*h)->status_bits = svc_container_status_flags(o); // worked out from the members now
    }
    if (entity_is_defined(e))
        return true;
    Ready_Walk context;
    context.owner = current_model();
    context.layer = model_layer_drawing(context.owner);
    const SInt16 o = entity_layer_object(context, e);
    if (!check_state_set() && o >= 0) {
        SInt16 c = object_container(o);
        if (!second_pass && c >= 0) {
            if (!*met_container) {
                *met_container = true;
                *first_container = c;
            }
            if (c == *first_container && !container_open(c)) {
                if (ask_open_sectors(c, true))
                    *reattach = true;
                if (prerun_hooks().expand_container) {
                    prerun_hooks().expand_container(c);
                    *reattach = true;
                }
            }
        }
        const bool in_first = c >= 0 && c == *first_container;
        if (c < 0 || second_pass || in_first) {
            if (ask_open_sectors(o, false))
                *reattach = true;
            // Shown inside an open container's frame: the layer's drawing is attached again.
            if (c >= 0 && container_open(c)) {
                if (Draw_Specs *d = model_layer_specs())
                    d->draw_flags &= ~SInt32(kDrawNew);
                *reattach = true;
            }
            const UInt8 kind = (*h)->kind;
            if (kind == 'A' || kind == 'S')
                select_as_container(o);
            else if (c < 0 || container_open(c))
                select_as_object(o);
            else if (!(prerun_hooks().selected_as_container && prerun_hooks().selected_as_container(c)))
                select_as_container(c);
        }
        if ((c < 0 || !second_pass) && problem_object)
            *problem_object = o; // the last one shown is the one the view goes to
    }
    *ready = false;
    return false;
}

bool check_run_ready(SInt16 *problem, SInt32 *problem_object)
{
    if (problem)
        *problem = -1;
    if (problem_object)
        *problem_object = -1;
    Run_Specs *specs = current_run_specs();
    Simulation_Handle model = current_simulation_model();
    Ready_Walk walk;
    walk.owner = current_model();
    walk.layer = model_layer_drawing(walk.owner);
    if (!specs || specs->entity_count <= 0) {
        alert_list_text(kStopAlert, 1001, check_state_set() ? 34 : display_filter_bit_0() ? 36 : 1);
        return false;
    }
    call_if(editing_services().deselect_all);
    const bool pushed = walk.layer && push_drawing_model(walk.layer);
    Sector_Specs_Handle sectors = current_sector_specs();
    const Draw_Specs *layer_specs = model_layer_specs();
    auto note_undefined = [&](SInt16 e) {
        if (walk.undefined < 0)
            walk.undefined = e;
        walk.undefined_all.push_back(e);
    };
    // Entities an arrayed entity stands for are checked through its elements.
    auto skipped = [](SInt16 e) { return (*entity_at(e))->array_kind == kArrayedEntity; };
    if (layer_specs && (layer_specs->draw_flags & kDrawStoryOn)) {
        // Storytelling: only what the story shows takes part.
        auto shown = story_services().entity_shown_in_model_layer;
        for (SInt16 e = first_entity_index(model); walk.ready && e >= 0 && e < entity_index_end(model);
             e = next_entity_index(model, e)) {
            entity_struct *x = *entity_at(e);
            if (x->kind == 'S' || x->kind == 'g' || skipped(e) || (shown && !shown(e)))
                continue;
            auto status_ok = prerun_hooks().entity_status_ok;
            if (!(status_ok ? status_ok(e, false) : entity_is_defined(e))) {
                walk.ready = false;
                note_undefined(e);
                SInt16 o = entity_layer_object(walk, e);
                if (!check_state_set())
                    select_as_object(o);
                walk.problem_object = o;
            }
        }
    } else if (sector_run_on(sectors)) {
        // A sector run needs each of its sectors to be able to run by itself.
        auto sector_ok = prerun_hooks().check_sector_entities;
        for (SInt16 o = first_object_index(walk.layer); walk.ready && sector_ok && o >= 0 && o < object_index_end(walk.layer);
             o = next_object_index(walk.layer, o)) {
            Object_Handle object = drawing_object_handle(walk.layer, o);
            if (!object || (*object)->kind != 'g' || !sector_in_run(sectors, walk.layer, o))
                continue;
            if (!sector_ok(o, !check_state_set())) {
                walk.ready = false;
                walk.failed_sector = (*object)->entity_index;
                if (!check_state_set())
                    select_as_object(o);
            }
            walk.problem_object = -1;
        }
    } else {
        auto inside = [&](SInt16 e) { return object_container(entity_layer_object(walk, e)) >= 0; };
        auto pass = [&](bool in_containers, bool second) {
            bool found = false;
            for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model);
                 e = next_entity_index(model, e)) {
                if (skipped(e) || inside(e) != in_containers || (!in_containers && (*entity_at(e))->kind == 'g'))
                    continue;
                if (!show_undefined_entity(e, &walk.ready, &walk.reattach, &walk.met_container, &walk.first_container,
                                           second, &walk.problem_object)) {
                    found = true;
                    note_undefined(e);
                }
            }
            return found;
        };
        if (svc_containers_expanded()) {
            if (!pass(true, false))
                pass(false, true);
        } else {
            const bool outside = pass(false, false);
            pass(true, outside);
        }
    }
    if (walk.reattach)
        svc_attach_view_drawing(current_parts().play, kViewModel);
    if (pushed)
        pop_drawing_model();
    if (problem)
        *problem = walk.undefined;
    if (problem_object)
        *problem_object = walk.problem_object;
    if (!walk.ready) {
        if (!check_state_set() && sector_run_on(sectors)) {
            set_sector_run(sectors, false);
            svc_retitle_run_menu(sensitivity_on() ? 2 : 1);
            char name[256] = "";
            if (walk.failed_sector >= 0)
                svc_entity_display_name(walk.failed_sector, name, sizeof name);
            if (name[0]) // the refusal names the sector that cannot run by itself
                show_message_alert(kStopAlert, message_text(1001, kSectorCannotRunItem, name).c_str());
            else
                alert_list_text(kStopAlert, 1001, 35);
        } else if (walk.undefined >= 0) {
            // The refusal names the variables, whether or not the diagram shows them selected.
            size_t count = 0;
            const std::string names = undefined_names(walk.undefined_all, &count);
            const bool hidden = display_filter_bit_0();
            const SInt16 item = count > 1 ? (hidden ? kUndefinedSeveralHiddenItem : kUndefinedSeveralItem)
                                          : (hidden ? kUndefinedHiddenItem : kUndefinedItem);
            show_message_alert(kStopAlert, message_text(1001, item, names).c_str());
        } else {
            alert_list_text(kStopAlert, 1001, check_state_set() ? 34 : display_filter_bit_0() ? 36 : 1);
        }
    }
    return walk.ready;
}

SInt16 find_unloaded_movie(Drawing_Handle drawing)
{
    auto attachment = story_services().movie_attachment;
    if (!drawing || !attachment)
        return -1;
    bool movies_allowed = pref_flag_0(current_parts().play);
    for (SInt16 o = first_object_index(drawing); o >= 0 && o < object_index_end(drawing);
         o = next_object_index(drawing, o)) {
        SInt16 entity = -1;
        UInt8 flags = 0;
        bool missing = false;
        if (!attachment(drawing, o, &entity, &flags, &missing))
            continue;
        if (entity_index_valid(entity) && (movies_allowed || !(flags & 1)) && missing)
            return o;
    }
    return -1;
}

bool prerun_checks(SInt16 *problem, bool resuming, SInt32 *problem_object)
{
    SInt16 entity = -1;
    SInt32 object = -1;
    auto done = [&](bool ok) {
        if (problem)
            *problem = entity;
        if (problem_object)
            *problem_object = object;
        return ok;
    };
    Model_Handle model = current_model();
    if (!check_run_ready(&entity, &object)) {
        if (object < 0 && entity >= 0 && model) {
            SInt16 o = entity_to_object_index(model, entity);
            object = object_slot_used(model_layer_drawing(model), o) ? o : -1;
        }
        abandon_sensitivity_set();
        if (!check_state_set())
            goto_view(kViewModel, object);
        return done(false);
    }
    if (run_flag_5(current_simulation_model())) {
        Units_Check_Hooks &hooks = units_check_hooks();
        Units_Check_Hooks saved = hooks;
        if (!hooks.select_object)
            hooks.select_object = editing_services().select_object;
        SInt16 failed_object = -1;
        std::vector<SInt16> failed;
        bool ok = check_model_units(&failed, &failed_object);
        hooks = saved;
        if (!ok) {
            entity = failed.empty() ? SInt16(-1) : failed.back();
            object = failed_object;
            alert_list_text(kStopAlert, 1001, display_filter_bit_0() ? 61 : 60);
            abandon_sensitivity_set();
            if (!check_state_set())
                goto_view(kViewModel, object);
            return done(false);
        }
    }
    if (pref_flag_4_clear(current_parts().play) && first_run_of_set() && !resuming &&
        run_state().state != kRunPaused) {
        if (!process_layer_connected(&object)) {
            abandon_sensitivity_set();
            return done(false);
        }
    }
    if (!check_run_times()) {
        abandon_sensitivity_set();
        return done(false);
    }
    if (first_run_of_set() && !movies_found())
        return done(false);
    return done(true);
}
