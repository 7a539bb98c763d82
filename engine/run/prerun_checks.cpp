#include "engine/run/prerun_checks.h"

#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

#include <cmath>

namespace {

void alert_list_text(short alert, SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    show_message_alert(alert, text);
}

} // namespace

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
        show_message_alert(kNoteAlert, "The time step (DT) must be a number above 0.");
        return false;
    }
    if (!std::isfinite(specs->start_time) || !std::isfinite(specs->stop_time) || specs->stop_time < specs->start_time) {
        show_message_alert(kNoteAlert, "The stop time must not lie before the start time.");
        return false;
    }
    if (run_point_count(specs->start_time, specs->stop_time, specs->dt) > kMaxRunPoints) {
        alert_list_text(kNoteAlert, 1000, 42);
        return false;
    }
    return true;
}

bool check_run_ready(SInt16 *problem)
{
    if (problem)
        *problem = -1;
    Run_Specs *specs = current_run_specs();
    Simulation_Handle model = current_simulation_model();
    bool ready = specs && specs->entity_count > 0;
    for (SInt16 e = first_entity_index(model); ready && e >= 0 && e < entity_index_end(model);
         e = next_entity_index(model, e)) {
        entity_struct *x = *entity_at(e);
        if (x->kind == 'g' || x->array_kind == kArrayedEntity || x->defined)
            continue;
        ready = false;
        if (problem)
            *problem = e;
    }
    if (!ready)
        alert_list_text(kStopAlert, 1001, 1);
    return ready;
}

bool prerun_checks(SInt16 *problem)
{
    return check_run_ready(problem) && check_run_times();
}
