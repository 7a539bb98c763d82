#include "interface/devices/common/device_refresh.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_table.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switches.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

// What a device shows, as compared from one refresh to the next.
struct Shown {
    Slider_Type record;
    UInt16 flag_word;
    SInt16 selection;
    bool editing;
    double used, base; // a group master's totals
};

std::map<std::pair<const void *, SInt16>, Shown> g_drawn;

// A stock whose value a group master's totals follow, as it was at the last refresh.
struct Followed {
    Simulation_Handle model;
    SInt16 entity;
    double seen;
};

// The last list refreshed, while nothing it shows can have changed since.
struct Quiet_List {
    bool valid = false;
    UInt32 count = 0;
    const void *drawing = nullptr;
    std::vector<SInt16> objects;
    std::vector<Followed> followed;
};
Quiet_List g_quiet;

bool followed_value(const Followed &f, double *value)
{
    Entity_Handle e = model_entity_handle(f.model, f.entity);
    if (!e)
        return false;
    *value = (*e)->value;
    return true;
}

bool still_quiet(const std::vector<SInt16> &objects)
{
    if (!g_quiet.valid || g_quiet.count != device_change_count() ||
        g_quiet.drawing != static_cast<const void *>(current_drawing_model()) || g_quiet.objects != objects)
        return false;
    for (const Followed &f : g_quiet.followed) {
        double now = 0;
        if (!followed_value(f, &now) || !same_bits(now, f.seen))
            return false;
    }
    return true;
}

// The stocks the group masters of the list follow (a master's totals show its stock).
std::vector<Followed> followed_stocks(const std::vector<SInt16> &objects)
{
    std::vector<Followed> out;
    for (SInt16 object : objects) {
        const diagram_struct *o = object_record(object);
        Slider_Type *r = o && o->kind == 'J' ? device_record(object) : nullptr;
        if (!r || !lists_links(*r))
            continue;
        const Model_Index v = bound_variable(*r);
        Followed f{static_cast<Simulation_Handle>(v.container), v.index, 0};
        if (f.model && followed_value(f, &f.seen))
            out.push_back(f);
    }
    return out;
}

bool refreshed_kind(UInt8 kind) { return kind == 'J' || kind == '@' || kind == 'W'; }

bool shown_now(SInt16 object, Shown *out)
{
    const diagram_struct *o = object_record(object);
    if (!o || !refreshed_kind(o->kind))
        return false;
    Slider_Type *r = o->kind == 'W' ? switch_fields(object) : device_record(object);
    if (!r)
        return false;
    std::memcpy(&out->record, r, sizeof out->record);
    pulse_left(out->record) = 0; // counts down every step, not shown
    base_value(out->record) = 0; // a member's base follows the stock; its share is what it shows
    out->flag_word = UInt16(o->flag_word);
    out->selection = o->selection_state;
    out->editing = o->kind != 'W' && device_value_editing(object);
    if (o->kind == 'J' && lists_links(*r)) {
        Drawing_Handle drawing = current_drawing_model();
        out->used = group_used_total(drawing, object);
        out->base = group_base(drawing, object);
    }
    return true;
}

} // namespace

bool refresh_device_if_changed(SInt16 object)
{
    Shown now{}; // zeroed, padding included, so that two alike states compare equal
    if (!shown_now(object, &now))
        return false;
    const auto key = std::make_pair(static_cast<const void *>(current_drawing_model()), object);
    auto it = g_drawn.find(key);
    if (it != g_drawn.end()) {
        Shown was = it->second;
        if (std::memcmp(&was, &now, sizeof now) == 0)
            return false;
        was.used = now.used;
        was.base = now.base;
        if (std::memcmp(&was, &now, sizeof now) == 0) { // only a master's totals moved
            draw_group_totals_of(object);
            it->second = now;
            return true;
        }
    }
    draw_object(object);
    g_drawn[key] = now;
    return true;
}

SInt32 refresh_devices_if_changed(const std::vector<SInt16> &objects)
{
    write_run_values_to_records(); // what the devices show reads their variables
    if (still_quiet(objects))
        return 0;
    const UInt32 count = device_change_count(); // drawing notes no change
    SInt32 drawn = 0;
    for (SInt16 object : objects)
        drawn += refresh_device_if_changed(object) ? 1 : 0;
    g_quiet.valid = true;
    g_quiet.count = count;
    g_quiet.drawing = current_drawing_model();
    g_quiet.objects = objects;
    g_quiet.followed = followed_stocks(objects);
    return drawn;
}

void forget_refreshed_devices()
{
    g_drawn.clear();
    g_quiet = Quiet_List{};
}
