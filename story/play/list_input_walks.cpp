// Walks over list input devices for the Act's links and for object deletion.
#include "story/play/list_input_walks.h"

#include "interface/devices/inputs/list_input_faces.h"
#include "interface/devices/inputs/list_inputs.h"
#include "diagram/objects/object_table.h"
#include "story/play/act_links.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

// Takes variables out of list input devices, one row at a time or for a whole device, and frees a
// device's pages. A row is found by a key with the page in the high 16 bits and the row in the low
// 16, so 0x00020003 is row 3 of page 2. Removing a row shifts those behind it, so the page's
// selection and focus are reset and the variables still driven by this device are linked afresh.
void remove_lid_row_for_entity(Drawing_Handle drawing, SInt16 object, Model_Index variable)
{
    diagram_struct *o = lid_object_in(drawing, object);
    const UInt32 key = lid_row_of_variable(drawing, object, variable);
    if (!o || key == kNoLidRow)
        return;
    const SInt32 page_index = SInt32(key >> 16);
    Lid_Info &page = lid_pages_of(o)[page_index];
    remove_lid_row(page, SInt16(key & 0xFFFF));
    page.row_count = SInt16(page.row_count - 1);
    if (page.row_count == 0 && rows(page)) {
        DisposeHandle(rows(page));
        rows(page) = nullptr;
    }
    if (row_selection(page)) {
        DisposeHandle(row_selection(page));
        row_selection(page) = nullptr;
    }
    selection_count(page) = 0;
    focus_row(page) = -1;
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
    // The rows after it moved up: their variables take their new row keys. A variable another
    // device drives keeps that device: it is not taken over by this one.
    Slider_Type *r = lid_rows_of(&page);
    for (SInt16 i = 0; r && i < page.row_count; ++i) {
        const Model_Index v = r[i].variable;
        if (!entity_ref_valid(v))
            continue;
        auto model = static_cast<Simulation_Handle>(v.container);
        Entity_Handle e = model_entity_handle(model, v.index);
        if (!e || (*e)->device_ref.container != drawing || (*e)->device_ref.index != object)
            continue;
        // The link is cleared and then made again so that it is set up from the row's new
        // position.
        set_entity_interface_link(model, v.index, nullptr, kNoIndex);
        set_entity_interface_link(model, v.index, drawing, object);
        // The rows are looked up again from the object, since the calls above may have moved the
        // blocks that r pointed into.
        r = lid_rows_of(&lid_pages_of(lid_object_in(drawing, object))[page_index]);
    }
}

// Works on the current drawing and the current Act only. Removing a link may move memory, so the
// object, its pages and its rows are all fetched again after each row, and the loop ends early if
// they are gone.
void unlink_lid_variables(SInt16 object)
{
    diagram_struct *o = object_record(object);
    Lid_Info *pages = lid_pages_of(o);
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    for (SInt32 p = 0; pages && act && p < lid_page_count_of(o); ++p) {
        Slider_Type *r = lid_rows_of(pages + p);
        for (SInt16 i = 0; r && i < pages[p].row_count; ++i) {
            // Only links to this device go; a variable another object drives keeps its link.
            const Model_Index linked = entity_ref_valid(r[i].variable) ? linked_object_ref(act, r[i].variable.index)
                                                                       : ref_none();
            if (linked.container == current_drawing_model() && linked.index == object)
                remove_entity_object_link(act, r[i].variable.index);
            o = object_record(object);
            pages = lid_pages_of(o);
            r = pages ? lid_rows_of(pages + p) : nullptr;
        }
    }
}

void dispose_lid_pages(SInt16 object)
{
    diagram_struct *o = object_record(object);
    Lid_Info *pages = lid_pages_of(o);
    if (!pages)
        return;
    // An edit open on this device is ended before the pages it works on are freed.
    if (lid_value_editing(object))
        end_lid_value_edit();
    for (SInt32 p = 0; p < lid_page_count_of(o); ++p) {
        Lid_Info &page = pages[p];
        for (Handle *h : {&page.title, &row_selection(page), &rows(page)})
            if (*h) {
                DisposeHandle(*h);
                *h = nullptr;
            }
        title_length(page) = 0;
        selection_count(page) = 0;
        page.row_count = 0;
    }
    // The record goes last, after the handles its pages hold, which could not be reached once it
    // was freed.
    DisposeHandle(o->kind_record);
    o->kind_record = nullptr;
    o->link_field = 0;
}

void drop_lid_links(SInt16 object)
{
    // The pages themselves go with the object's records (and come back with an undone delete).
    if (lid_value_editing(object))
        end_lid_value_edit();
    unlink_lid_variables(object);
}
