/*
 * Creates, replaces, copies and frees the point tables that entities and graphical inputs own, and
 * formats numbers for the page. A table is a pair of handles to doubles with a count; stored
 * tables are always copies, so a caller keeps the handles it passes in. New copies are made before
 * the old table is freed, so running out of memory leaves the old one in place. An arrayed entity
 * with a single equation hands its table on to each element and to the graphical input driving it.
 * One page state is shared here, and storing into a graphical input takes the output range and
 * step flag from it.
 */
#include "dialogs/graphical/gf_table.h"

#include "dialogs/definition/definition_hooks.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kDefaultPoints = 11;
// A run over time gets one point for each time unit up to this many points; a longer run falls
// back to kDefaultPoints.
constexpr SInt16 kMostTimePoints = 13;

Gf_Page_State g_page;
// Holds the result of format_gf_number, so each call overwrites the text returned by the one
// before.
Str255 g_gf_text;

// A converter's category in the entity index depends on its graph: it leaves the index before
// the graph changes and is filed again after.
struct Index_Refile {
    SInt16 entity;
    bool refile;
    // The kind is tested once and remembered, so the destructor files the entity again exactly
    // when the constructor took it out.
    explicit Index_Refile(SInt16 e) : entity(e), refile(entity_kind(e) == 'c')
    {
        if (refile)
            svc_entity_index_remove(entity);
    }
    ~Index_Refile()
    {
        if (refile)
            svc_entity_index_add(entity);
    }
};

Handle copy_doubles(Handle source, SInt16 count)
{
    Size bytes = Size(count) * Size(sizeof(double));
    // A handle shorter than the count promises is refused rather than read past its end. The copy
    // belongs to the caller.
    if (!source || GetHandleSize(source) < bytes)
        return nullptr;
    Handle copy = NewHandle(bytes);
    if (copy)
        std::memcpy(*copy, *source, std::size_t(bytes));
    return copy;
}

// Copies of both point arrays (none for 0 points); false, with nothing made, when memory fails
// or the handles are short.
bool copy_points(SInt16 count, Handle inputs, Handle outputs, Handle *x, Handle *y)
{
    *x = *y = nullptr;
    // No points is a success with both handles null, which is how a table is emptied.
    if (count == 0)
        return true;
    *x = copy_doubles(inputs, count);
    *y = *x ? copy_doubles(outputs, count) : nullptr;
    if (*x && *y)
        return true;
    if (*x)
        DisposeHandle(*x);
    *x = nullptr;
    return false;
}

Handle doubles_handle(const std::vector<double> &values)
{
    Handle h = NewHandle(Size(values.size() * sizeof(double)));
    if (h)
        std::memcpy(*h, values.data(), values.size() * sizeof(double));
    return h;
}

void free_table(entity_struct *e)
{
    // The count decides whether the handles are owned, so it must be changed together with them.
    // The output range and the mode are left to the caller.
    if (e->gf_point_count >= 1) {
        if (e->gf_x)
            DisposeHandle(e->gf_x);
        if (e->gf_y)
            DisposeHandle(e->gf_y);
    }
    e->gf_x = e->gf_y = nullptr;
    e->gf_point_count = 0;
}

// The Gf_Type record of the graphical input that drives the element, null when none.
Gf_Type **driving_gf_input(SInt16 element)
{
    Entity_Handle e = entity_at(element);
    if (!e)
        return nullptr;
    auto drawing = static_cast<Drawing_Handle>((**e).device_ref.container);
    Object_Handle o = drawing ? object_handle(drawing, (**e).device_ref.index) : nullptr;
    // Only an object of kind 'G' that has its record counts; any other device gives null.
    if (!o || (**o).kind != 'G' || !(**o).kind_record)
        return nullptr;
    return reinterpret_cast<Gf_Type **>((**o).kind_record);
}

} // namespace

Gf_Page_State &gf_page_state() { return g_page; }

Handle driving_gf_record(SInt16 entity) { return reinterpret_cast<Handle>(driving_gf_input(entity)); }

bool create_default_gf_table(SInt16 entity, bool x_is_time)
{
    Entity_Handle e = entity_at(entity);
    // An entity that already has points is refused, so a default never replaces an existing table.
    if (!e || (**e).gf_point_count != 0)
        return false;
    std::vector<double> inputs;
    Run_Specs *specs = current_run_specs();
    // A stop before the start makes the plain table.
    if (x_is_time && specs && specs->stop_time >= specs->start_time) {
        double start = specs->start_time, stop = specs->stop_time;
        double span = std::trunc(stop - start + 1);
        // A run from 0 to 12 spans 13 units and gets 13 points, one unit apart. A run from 0 to
        // 100 spans 101, so it gets 11 points, 10 apart.
        SInt16 count = span <= kMostTimePoints ? SInt16(span) : kDefaultPoints;
        if (count < 2) {
            // A run shorter than one time unit still gets two points: a one-point table has no
            // spacing (the page divides by count - 1).
            inputs = {start, stop > start ? stop : start + 1};
        } else {
            double step = (stop - start) / (count - 1);
            for (SInt16 i = 0; i < count; ++i)
                inputs.push_back(start + step * i);
        }
    } else {
        for (SInt16 i = 0; i < kDefaultPoints; ++i)
            inputs.push_back(10.0 * i);
    }
    std::vector<double> outputs(inputs.size(), 0.0);
    Handle x = doubles_handle(inputs), y = x ? doubles_handle(outputs) : nullptr;
    if (!x || !y) {
        if (x)
            DisposeHandle(x);
        return false;
    }
    // Created only after both handles exist, so a failure leaves the entity and the index alone.
    // The entity is filed again on return, when its new table is in place.
    Index_Refile refile(entity);
    e = entity_at(entity);
    (**e).gf_x = x;
    (**e).gf_y = y;
    (**e).gf_point_count = SInt16(inputs.size());
    (**e).gf_y_min = 0;
    (**e).gf_y_max = 100;
    return true;
}

void dispose_gf_table(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    {
        // The inner block ends the refiling before the hooks below run, so they find the entity
        // back in the index.
        Index_Refile refile(entity);
        free_table(*entity_at(entity));
        (**entity_at(entity)).gf_y_min = 0;
        (**entity_at(entity)).gf_y_max = 0;
    }
    if (hook_linked_to_graphical_input(entity))
        hook_drop_entity_controller_link(entity);
}

bool set_gf_table(SInt16 entity, SInt16 count, Handle inputs, Handle outputs)
{
    Entity_Handle e = entity_at(entity);
    if (!e || count < 0 || count > kMaxGfPoints)
        return false;
    Handle x = nullptr, y = nullptr;
    // The copies come before free_table, so a failure keeps the old table, and even the entity's
    // own handles may be passed in.
    if (!copy_points(count, inputs, outputs, &x, &y))
        return false;
    e = entity_at(entity);
    free_table(*e);
    (**e).gf_x = x;
    (**e).gf_y = y;
    (**e).gf_point_count = count;
    return true;
}

bool store_gf_input_table(SInt16 mark_mode, Handle gf_record, SInt16 count, Handle inputs, Handle outputs)
{
    auto record = reinterpret_cast<Gf_Type **>(gf_record);
    if (!record || count < 0 || count > kMaxGfPoints)
        return false;
    Handle x = nullptr, y = nullptr;
    if (!copy_points(count, inputs, outputs, &x, &y))
        return false;
    Gf_Type &r = **record;
    if (r.point_count > 0) {
        if (r.x_points)
            DisposeHandle(r.x_points);
        if (r.y_points)
            DisposeHandle(r.y_points);
    }
    r.x_points = x;
    r.y_points = y;
    r.point_count = count;
    // The range and the step flag come from the shared page state, not from the arguments, so a
    // caller must set them there first.
    r.value_0 = g_page.output_min;
    r.value_8 = g_page.output_max;
    // Compared before the record's flag is overwritten, since a changed step flag alone counts as
    // a change for the mark below.
    if (r.value_36 != g_page.step_flag)
        g_page.changed = true;
    r.value_36 = g_page.step_flag;
    // Mode 0 clears the mark. Mode 1 sets it only if something was changed or the curve was
    // edited, and otherwise leaves the mark as it was.
    if (mark_mode == 0) {
        r.value_34 = 0;
    } else if (mark_mode == 1 && (g_page.changed || g_page.curve_edited)) {
        r.value_34 = 1;
        // The Restore menu offers the graphical inputs (item 3) and all (item 1) again.
        svc_enable_menu_item(203, 3, true);
        svc_enable_menu_item(203, 1, true);
    }
    return true;
}

bool create_default_gf_tables_for_elements(Model_Index arrayed)
{
    if (!ref_is_arrayed_entity(arrayed))
        return false;
    struct Give {
        static bool visit(SInt16 element, void *)
        {
            // Elements that have a table keep it, as create_default_gf_table refuses them.
            create_default_gf_table(element, false);
            return true;
        }
    };
    for_each_array_element(arrayed.index, Give::visit, nullptr);
    return false;
}

void share_gf_table_with_elements(SInt16 arrayed)
{
    if (!is_arrayed_entity(arrayed))
        return;
    // With a single equation all elements take the owner's table. Otherwise each has its own, and
    // if at least one has a table, those without get the default.
    if (ref_array_single_equation(make_ref(current_simulation_model(), arrayed))) {
        struct Share {
            static bool visit(SInt16 element, void *data)
            {
                SInt16 owner = *static_cast<SInt16 *>(data);
                entity_struct *a = *entity_at(owner);
                if (a->gf_point_count == 0) {
                    free_table(*entity_at(element));
                } else {
                    SInt16 count = a->gf_point_count;
                    Handle x = a->gf_x, y = a->gf_y;
                    if (set_gf_table(element, count, x, y))
                        if (Gf_Type **device = driving_gf_input(element)) {
                            // store_gf_input_table reads g_page, so the owner's range and mode are
                            // lent to it for the call. Restoring the saved state also undoes any
                            // change mark the call made, so the open page is not affected.
                            Gf_Page_State saved = g_page;
                            g_page.output_min = a->gf_y_min;
                            g_page.output_max = a->gf_y_max;
                            g_page.step_flag = a->gf_mode;
                            store_gf_input_table(0, Handle(device), count, x, y);
                            g_page = saved;
                        }
                }
                a = *entity_at(owner);
                entity_struct *e = *entity_at(element);
                // The range and the mode follow the owner even when it has no points.
                e->gf_y_min = a->gf_y_min;
                e->gf_y_max = a->gf_y_max;
                e->gf_mode = a->gf_mode;
                return true;
            }
        };
        for_each_array_element(arrayed, Share::visit, &arrayed);
        return;
    }
    struct Any {
        static bool visit(SInt16 element, void *data)
        {
            if ((**entity_at(element)).gf_point_count > 0) {
                *static_cast<bool *>(data) = true;
                return false;
            }
            return true;
        }
    };
    bool some = false;
    for_each_array_element(arrayed, Any::visit, &some);
    if (some)
        create_default_gf_tables_for_elements(make_ref(current_simulation_model(), arrayed));
}

StringPtr format_gf_number(double v)
{
    double k;
    const char *format;
    // The size of the number picks the format: three decimals below 10, two from 10 up to a
    // million, and four significant digits beyond that, on both sides of zero.
    if (v == 0 || std::isnan(v)) {
        k = 1000, format = "%.3lf";
    } else if ((v >= 1 && v < 10) || (v > -10 && v <= -1)) {
        k = 1000, format = "%.3lf";
    } else if ((v >= 10 && v < 1000000) || (v > -1000000 && v <= -10)) {
        k = 100, format = "%.2lf";
    } else if ((v > 0 && v < 1) || (v > -1 && v < 0)) {
        k = 1000000000, format = "%.3lf";
    } else {
        k = 10000, format = "%.4g";
    }
    // Rounds to the nearest 1/k before printing: 12.346 has k = 100, so floor(1234.6 + 0.5) = 1235
    // gives 12.35.
    double rounded = std::floor(v * k + 0.5) * (1 / k);
    char text[64];
    std::snprintf(text, sizeof text, format, rounded);
    std::size_t n = std::strlen(text);
    // The result is a Pascal string, with its length in the first byte and no closing zero. The
    // text buffer holds at most 63 characters, so the length fits.
    g_gf_text[0] = UInt8(n);
    std::memcpy(g_gf_text + 1, text, n);
    return g_gf_text;
}
