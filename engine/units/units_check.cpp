#include "engine/units/units_check.h"

#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/simulation_model.h"

#include <cstring>

namespace {

Units_Check_Hooks g_hooks;

bool kind_in(UInt8 kind, const char *kinds) { return kind && std::strchr(kinds, kind) != nullptr; }

Unit_Handle link_units(Simulation_Handle model, Handle links, SInt16 count)
{
    if (!links || count <= 0)
        return nullptr;
    SInt16 index;
    std::memcpy(&index, *links, sizeof index);
    Entity_Handle e = model_entity_handle(model, index);
    return e ? Unit_Handle((*e)->units) : nullptr;
}

bool has_link(Handle links, SInt16 count) { return links && count > 0; }

void set_mark(Entity_Handle e) { (*e)->entity_options |= kOptionUnitMismatch; }

} // namespace

Units_Check_Hooks &units_check_hooks() { return g_hooks; }

bool entity_units_ok(Entity_Handle entity)
{
    if (!entity)
        return true;
    UInt8 kind = (*entity)->kind;
    bool flow = is_flow_kind(kind);
    if (flow && (*entity)->conversion_mode == kConversionNone && (*entity)->gf_point_count == 0) {
        Simulation_Handle model = (*entity)->model;
        if (has_link((*entity)->in_links, (*entity)->in_link_count) &&
            has_link((*entity)->out_links, (*entity)->out_link_count)) {
            Unit_Handle source = link_units(model, (*entity)->in_links, (*entity)->in_link_count);
            Unit_Handle target = link_units(model, (*entity)->out_links, (*entity)->out_link_count);
            if (compare_units_normalised(source, target) != 0) {
                set_mark(entity);
                return false;
            }
        }
        if (kind_in(kind, "mky"))
            return true;
    }
    if (!flow && !kind_in(kind, "AEchlqsz"))
        return true;
    if ((*entity)->gf_point_count > 0) {
        (*entity)->entity_options &= SInt16(~kOptionUnitMismatch);
        return true;
    }
    Unit_Handle inferred = infer_equation_units(entity);
    bool ok = true;
    if ((*entity)->defined || (*entity)->input_count == 0) {
        if (!((*entity)->entity_options & kOptionUnitMismatch) &&
            compare_units_normalised(inferred, Unit_Handle((*entity)->units)) != 0)
            set_mark(entity);
        ok = !((*entity)->entity_options & kOptionUnitMismatch);
    } else {
        ok = false;
    }
    free_unit_record(inferred);
    return ok;
}

bool check_model_units(std::vector<SInt16> *failed, SInt16 *problem_index)
{
    Simulation_Handle model = current_simulation_model();
    if (problem_index)
        *problem_index = -1;
    bool all = true;
    if (!model)
        return true;
    for (SInt16 i = 0; i < SInt16(entity_slot_count(model)); ++i) {
        Entity_Handle e = model_entity_handle(model, i);
        if (!e)
            continue;
        SInt16 before = (*e)->entity_options & kOptionUnitMismatch;
        bool ok = entity_units_ok(e);
        SInt16 object = (*e)->object_index;
        if (!ok) {
            all = false;
            if (failed)
                failed->push_back(i);
            if (g_hooks.select_object)
                g_hooks.select_object(object);
            if (problem_index)
                *problem_index = object;
        }
        if (((*e)->entity_options & kOptionUnitMismatch) != before && g_hooks.redraw_object)
            g_hooks.redraw_object(object);
    }
    return all;
}

std::string unit_mismatch_names(const std::vector<SInt16> &failed)
{
    std::string out;
    Simulation_Handle model = current_simulation_model();
    for (SInt16 i : failed) {
        Entity_Handle e = model_entity_handle(model, i);
        if (!e)
            continue;
        if (!out.empty())
            out += "\n";
        out += (*e)->name && *(*e)->name ? *(*e)->name : "";
    }
    return out;
}
