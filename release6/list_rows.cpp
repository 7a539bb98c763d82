/*
 * Resolves a device given as a drawing and an object number to its pages, its current page and the
 * row bound to a variable. Each lookup answers a miss with null or -1, and the row search accepts
 * both, so copy_lid_row_of_ref can chain the calls and test the final row alone.
 */
#include "release6/list_rows.h"

#include "interface/devices/inputs/list_inputs.h"
#include "store/model/simulation_model.h"

#include <cstring>

Lid_Info *lid_pages_of_ref(Drawing_Handle drawing, SInt16 object)
{
    return lid_pages_of(lid_object_in(drawing, object));
}

SInt32 lid_current_page_of_ref(Drawing_Handle drawing, SInt16 object)
{
    diagram_struct *o = lid_object_in(drawing, object);
    if (!lid_pages_of(o))
        return -1;
    const SInt32 page = lid_page_index(o);
    return page >= 0 && page < lid_page_count_of(o) ? page : -1;
}

SInt16 lid_row_of_ref(Model_Index variable, Lid_Info *pages, SInt32 page)
{
    if (!pages || page < 0)
        return -1;
    Lid_Info *p = &pages[page];
    Slider_Type *rows = lid_rows_of(p);
    // A page with null rows ends the loop at once and falls through to -1, whatever its row count
    // says.
    for (SInt16 i = 0; rows && i < p->row_count; ++i)
        if (ref_equal(rows[i].variable, variable))
            return i;
    return -1;
}

bool copy_lid_row_of_ref(Drawing_Handle drawing, SInt16 object, SInt16 entity, Slider_Type *out)
{
    if (out)
        std::memset(out, 0, sizeof *out);
    Lid_Info *pages = lid_pages_of_ref(drawing, object);
    const SInt32 page = lid_current_page_of_ref(drawing, object);
    const SInt16 row = lid_row_of_ref(make_ref(current_simulation_model(), entity), pages, page);
    if (row < 0)
        return false;
    if (out)
        *out = lid_rows_of(&pages[page])[row];
    return true;
}
