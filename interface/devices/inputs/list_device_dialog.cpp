// The list input device settings dialog.
//
// Sections: state and small helpers; what may be listed; the working pages; the lists and
// buttons; pages; writing back; the user items and the filter; opening and the loop.
#include "interface/devices/inputs/list_device_dialog.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "engine/kernel/step.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lets the user edit the pages and rows of a list input device in a working copy and puts the
// result back on OK. load_pages copies the device into the global state g, and the buttons, list
// clicks and page icons then change only g.pages. write_back builds a complete new page record,
// swaps it for the old one and renews the variables' links; Cancel simply drops the copy. Copied
// rows share their handles with the device's own rows, so a row's origin decides what is kept and
// what is freed. The dialog counts as open while g.kit.dialog is set, and there can be one at a
// time.
constexpr SInt16 kUntitledPage = 41; // of list 2001
constexpr SInt16 kPageCountText = 2; // of list 1103: "Page %d of %d"
constexpr size_t kMaxTitle = 255;

// One page of the working copy. A row carried from the device remembers where it came from, so
// that its record (with what it owns) moves into the new pages and only dropped rows are freed.
struct Work_Row {
    // A plain copy: the handles inside still belong to the device. Erasing a working row therefore
    // frees nothing, and Cancel leaves the device whole.
    Slider_Type record{};
    SInt32 origin = -1; // index into the device's rows in page order; -1 a new row
};
struct Work_Page {
    std::string title;
    std::vector<Work_Row> rows;
    SInt32 origin = -1; // the device's page it came from; -1 a new page
};

struct Lid_Dialog_State {
    Kit_Dialog kit;
    SInt16 object = kNoIndex;
    std::vector<Work_Page> pages;
    std::vector<SInt16> original; // every valid variable the device lists
    SInt16 page = 0;
    Define_Lists lists;
};
// Global because the filter, the drawing procedures and the list rules are called without any
// context argument.
Lid_Dialog_State g;

DialogPtr dialog() { return g.kit.dialog; }
// Needs at least one page and g.page in range. load_pages sets this up, and delete_page keeps it
// by refusing to remove the last page.
Work_Page &page() { return g.pages[size_t(g.page)]; }

std::string list_string(SInt16 list, SInt16 item)
{
    // A Pascal string: the first byte holds the length and the text follows it.
    Str255 text;
    store_string(text, list, item);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

bool in_working_pages(SInt16 entity)
{
    // Comparing the index alone is enough, because load_pages and new_row admit only variables of
    // the current model.
    for (const Work_Page &p : g.pages)
        for (const Work_Row &r : p.rows)
            if (r.record.variable.index == entity)
                return true;
    return false;
}

bool in_device(SInt16 entity) { return std::find(g.original.begin(), g.original.end(), entity) != g.original.end(); }

bool constant_entity(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (svc_is_constant_equation((*e)->tokens, (*e)->token_count) ||
                 (is_arrayed_entity(entity) && svc_array_all_constant(entity)));
}

} // namespace

// --- What may be listed ---

bool lid_entry_refused(SInt16 entity)
{
    // Outside the dialog nothing is refused, since there are no working pages to compare with.
    if (!g.kit.dialog || !entity_index_valid(entity))
        return false;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    const UInt8 kind = (*e)->kind;
    // strchr also finds the terminating zero of its string, so a kind of 0 has to be ruled out
    // first or it would be refused.
    if (kind && std::strchr("ASrmkouy", kind))
        return true;
    if ((kind == 'l' || kind == 'q') && !constant_entity(entity))
        return true;
    // A variable that another object controls is refused, but one the device held at opening may
    // come back after being removed in the dialog.
    if (!in_device(entity) && entity_has_controller(entity))
        return true;
    // The function calls itself for the elements. An array stays choosable as long as one element
    // is free, and add_selected then lets the user pick among its elements.
    if (is_arrayed_entity(entity) && all_elements_satisfy(entity, lid_entry_refused))
        return true;
    return in_working_pages(entity) || entity_flag_bit10(entity);
}

namespace {

bool choosable(SInt16 entity) { return !lid_entry_refused(entity); }

// --- The working pages ---

// The device's pages as the dialog edits them; rows whose variable is gone are left out.
void load_pages()
{
    diagram_struct *o = object_record(g.object);
    Lid_Info *pages = lid_pages_of(o);
    // Counts the skipped rows too, because write_back walks the old record with the same count. If
    // a first page has three rows and the second one's variable is gone, the kept rows get origins
    // 0 and 2, and the next page starts at 3.
    SInt32 flat = 0;
    for (SInt32 p = 0; pages && p < lid_page_count_of(o); ++p) {
        Work_Page w;
        w.title = lid_page_title(pages[p]);
        w.origin = p;
        Slider_Type *r = lid_rows_of(pages + p);
        for (SInt16 i = 0; r && i < pages[p].row_count; ++i, ++flat) {
            if (!r[i].variable.container || !entity_ref_valid(r[i].variable) ||
                r[i].variable.container != current_simulation_model())
                continue;
            w.rows.push_back(Work_Row{r[i], flat});
            g.original.push_back(r[i].variable.index);
        }
        g.pages.push_back(std::move(w));
    }
    // A device without pages is given an empty untitled one, so that page() has something to
    // return.
    if (g.pages.empty())
        g.pages.push_back(Work_Page{list_string(2001, kUntitledPage), {}, -1});
    g.page = SInt16(std::clamp<SInt32>(lid_page_index(o), 0, SInt32(g.pages.size()) - 1));
}

// A new row: the device record's defaults, bound to the variable, over a range proposed from its
// value.
Work_Row new_row(SInt16 entity)
{
    Work_Row w;
    slider_defaults(&w.record);
    // The variable's present value becomes both the device's value and its home value, and the
    // range is proposed around it. The origin stays -1, which marks the row as new to write_back.
    const double value = entity_current_value(current_simulation_model(), entity);
    double low = 0, high = 1;
    propose_device_range(value, &low, &high);
    min_value(w.record) = low;
    max_value(w.record) = high;
    device_value(w.record) = value;
    home_value(w.record) = value;
    w.record.variable = make_ref(current_simulation_model(), entity);
    active(w.record) = 1;
    return w;
}

// --- The lists and buttons ---

void fill_selected()
{
    if (!g.lists.selected)
        return;
    // The list shows the rows in page order, so a list row number is also an index into
    // page().rows; removing and moving depend on this.
    std::vector<SInt16> values;
    for (const Work_Row &r : page().rows)
        values.push_back(r.record.variable.index);
    set_list_values(g.lists.selected, values);
    // Fewer rows than before leave the old ones on the screen: the list is drawn anew.
    Port_Keeper keep(dialog());
    Rect view = (*g.lists.selected)->rView;
    EraseRect(&view);
    InvalRect(&view);
}

SInt16 single_selected()
{
    const std::vector<SInt16> rows = g.lists.selected ? selected_list_rows(g.lists.selected) : std::vector<SInt16>{};
    // Several selected rows answer -1 just as none do, which turns both Move buttons off.
    return rows.size() == 1 ? rows.front() : SInt16(-1);
}

void show_page_text()
{
    char text[64];
    std::string format = list_string(1103, kPageCountText);
    // Used when the string list has no entry. The page index counts from 0, so the third of five
    // pages is passed as 3 and 5.
    if (format.empty())
        format = "%d / %d";
    std::snprintf(text, sizeof text, format.c_str(), g.page + 1, int(g.pages.size()));
    set_item_text(dialog(), kLidDialogPageText, text);
    invalidate_item(dialog(), kLidDialogPageText);
}

void update_buttons()
{
    const bool allow = g.lists.allow && !selected_list_rows(g.lists.allow).empty();
    const bool chosen = g.lists.selected && !selected_list_rows(g.lists.selected).empty();
    const SInt16 one = single_selected();
    enable_item_control(dialog(), kLidDialogAdd, allow);
    enable_item_control(dialog(), kLidDialogRemove, chosen);
    enable_item_control(dialog(), kLidDialogMoveUp, one > 0);
    // With three rows and the last one selected, 2 + 1 < 3 fails and Move Down is off.
    enable_item_control(dialog(), kLidDialogMoveDown, one >= 0 && size_t(one) + 1 < page().rows.size());
    enable_item_control(dialog(), kLidDialogDeletePage, g.pages.size() > 1);
    // The page icons are redrawn as well, because their dimming depends on the page number, the
    // page count and whether the page has rows.
    invalidate_item(dialog(), kLidDialogNextPage);
    invalidate_item(dialog(), kLidDialogPreviousPage);
}

// Moves the text selection to an item that is not visible, so that the title field does not stay
// active after a command.
void focus_hidden() { SelIText(dialog(), kLidDialogFocus, 0, 0); }

void redraw_allow()
{
    if (g.lists.allow)
        redraw_list(g.lists.allow);
}

void add_selected()
{
    if (!g.lists.allow)
        return;
    // The picks have to be read before the selection is dropped on the next line.
    const std::vector<SInt16> picks = selected_list_values(g.lists.allow, choosable);
    deselect_list(g.lists.allow);
    // New rows go in after the last selected row on the right, or at the end of the page when none
    // is selected. With row 2 of five as the last selected, the first new row becomes row 3.
    const SInt16 at = g.lists.selected ? SInt16(selected_list_rows(g.lists.selected).empty()
                                                    ? -1
                                                    : selected_list_rows(g.lists.selected).back())
                                       : SInt16(-1);
    size_t insert = at >= 0 ? size_t(at) + 1 : page().rows.size();
    for (SInt16 entity : picks) {
        std::vector<SInt16> entities;
        // An array is never listed as a whole: the chooser returns the elements wanted, and each
        // gets a row of its own. When it returns none, nothing is added.
        if (is_arrayed_entity(entity)) {
            Handle indexes = nullptr;
            SInt16 count = 0;
            choose_array_elements(entity, &indexes, &count, kChooseSeveral, lid_entry_refused);
            for (SInt16 k = 0; indexes && k < count; ++k)
                entities.push_back(reinterpret_cast<const SInt16 *>(*indexes)[k]);
            if (indexes)
                DisposeHandle(indexes);
        } else {
            entities.push_back(entity);
        }
        for (SInt16 one : entities) {
            // Tested again for each variable, since an earlier pick in this same loop may have put
            // it on the page already.
            if (!entity_index_valid(one) || lid_entry_refused(one))
                continue;
            insert = std::min(insert, page().rows.size());
            // Moving the insertion point on after each row keeps the picks in their order.
            page().rows.insert(page().rows.begin() + std::ptrdiff_t(insert++), new_row(one));
        }
    }
    fill_selected();
    redraw_allow();
    focus_hidden();
}

void remove_selected()
{
    if (!g.lists.selected)
        return;
    std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    // The highest row goes first, so that the lower numbers stay right. With rows 1 and 3
    // selected, erasing 1 first would turn row 3 into row 2.
    std::sort(rows.rbegin(), rows.rend());
    for (SInt16 row : rows)
        if (row >= 0 && size_t(row) < page().rows.size())
            page().rows.erase(page().rows.begin() + row);
    fill_selected();
    redraw_allow(); // a removed variable is offered again
    focus_hidden();
}

void move_selected(int step)
{
    const SInt16 row = single_selected();
    const SInt32 to = row + step;
    // The row is tested as well as the target: without a single selection, row -1 and step 1 would
    // give target 0, which looks valid.
    if (row < 0 || to < 0 || size_t(to) >= page().rows.size())
        return;
    std::swap(page().rows[size_t(row)], page().rows[size_t(to)]);
    fill_selected();
    // Refilling the list rebuilds its rows, so the selection is put on the new place, and another
    // click moves the same row on.
    select_list_row(g.lists.selected, SInt16(to), true);
    focus_hidden();
}

// --- Pages ---

void take_title()
{
    std::string title = item_text(dialog(), kLidDialogTitle);
    // The title is stored later as a C string, where a zero byte inside it would cut it short.
    title.erase(std::remove(title.begin(), title.end(), '\0'), title.end());
    if (title.size() > kMaxTitle)
        title.resize(kMaxTitle);
    page().title = title.empty() ? list_string(2001, kUntitledPage) : title;
}

void show_page()
{
    set_item_text(dialog(), kLidDialogTitle, page().title);
    fill_selected();
    redraw_allow();
    show_page_text();
    focus_hidden();
}

bool next_dimmed()
{
    return next_page_icon_dimmed(g.page, SInt32(g.pages.size()), page().rows.empty());
}

void step_page(int step)
{
    // Has to come before g.page changes, because take_title writes to the page shown now.
    take_title();
    if (step > 0) {
        if (next_dimmed())
            return;
        // Going forward from the last page adds an untitled one. A page left empty this way is
        // dropped again in write_back, unless it is the only one.
        if (size_t(g.page) + 1 == g.pages.size())
            g.pages.push_back(Work_Page{list_string(2001, kUntitledPage), {}, -1});
        ++g.page;
    } else {
        if (g.page == 0)
            return;
        --g.page;
    }
    show_page();
}

void delete_page()
{
    if (g.pages.size() <= 1)
        return;
    g.pages.erase(g.pages.begin() + g.page);
    // The index stays, so the following page moves into view. After deleting the last of three
    // pages, min(2, 1) shows page 1.
    g.page = SInt16(std::min<size_t>(size_t(g.page), g.pages.size() - 1));
    show_page();
}

// --- Writing back ---

void free_row_parts(Slider_Type &r)
{
    // These are the handles a row owns. Call this only for rows that are not carried over, because
    // a carried row has the same handles in the new record.
    for (Handle *h : {&r.log_condn, &r.log_page, &r.play_where})
        if (*h) {
            DisposeHandle(*h);
            *h = nullptr;
        }
}

Handle c_string_handle(const std::string &text)
{
    // One byte more than the text, for the closing zero. Null means that memory failed, and
    // write_back checks for it.
    Handle h = NewHandle(Size(text.size() + 1));
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

// Whether the current Act links the variable to this device (its row key is then ours to set).
bool linked_here(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (*e)->device_ref.container == current_drawing_model() && (*e)->device_ref.index == g.object;
}

void unlink(SInt16 entity)
{
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.remove_entity_object_link)
        links.remove_entity_object_link(entity, g.object);
    // The variable's own link is cleared even when the hook has run, whereas link() writes it
    // directly only if there is no hook.
    set_entity_interface_link(current_simulation_model(), entity, nullptr, kNoIndex);
}

void link(SInt16 entity)
{
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.add_entity_object_link)
        links.add_entity_object_link(entity, g.object);
    else
        set_entity_interface_link(current_simulation_model(), entity, current_drawing_model(), g.object);
}

// Builds the new page record; false when memory fails (the device is then left as it was).
bool write_back()
{
    // A page left without rows is dropped, unless it is the only one.
    std::vector<Work_Page> kept;
    // Moving the pages out spoils the working copy, so the dialog cannot go on after this, not
    // even when memory fails below; the caller closes it in both cases.
    for (Work_Page &p : g.pages)
        if (!p.rows.empty())
            kept.push_back(std::move(p));
    // With no rows anywhere, the page on screen is the one that stays. It was not moved out above,
    // since it has no rows.
    if (kept.empty())
        kept.push_back(std::move(g.pages[size_t(g.page)]));

    std::vector<SInt16> listed;
    for (const Work_Page &p : kept)
        for (const Work_Row &r : p.rows)
            listed.push_back(r.record.variable.index);
    diagram_struct *o = object_record(g.object);
    Lid_Info *old_pages = lid_pages_of(o);
    // Read now, because the old pages are gone by the time the new ones could be compared with
    // them.
    std::vector<SInt16> old_dividers;
    for (SInt32 p = 0; old_pages && p < lid_page_count_of(o); ++p)
        old_dividers.push_back(divider(old_pages[p]));

    // Every block is made before anything of the device is touched.
    Handle record = NewHandleClear(Size(kept.size() * sizeof(Lid_Info)));
    if (!record)
        return false;
    std::vector<Handle> made;
    bool failed = false;
    for (size_t p = 0; p < kept.size(); ++p) {
        Handle title = c_string_handle(kept[p].title);
        Handle row_h = kept[p].rows.empty() ? nullptr : NewHandle(Size(kept[p].rows.size() * sizeof(Slider_Type)));
        // A failure is only noted and the loop goes on, with null entries allowed in the list of
        // handles, so that one place can release whatever was made.
        failed = failed || !title || (!kept[p].rows.empty() && !row_h);
        made.push_back(title);
        made.push_back(row_h);
        reinterpret_cast<Lid_Info *>(*record)[p].title = title;
        reinterpret_cast<Lid_Info *>(*record)[p].ranges = row_h;
    }
    if (failed) {
        for (Handle h : made)
            if (h)
                DisposeHandle(h);
        DisposeHandle(record);
        return false;
    }

    // The variables that leave the device leave its links.
    for (SInt16 entity : g.original)
        if (std::find(listed.begin(), listed.end(), entity) == listed.end() && linked_here(entity))
            unlink(entity);

    std::vector<bool> carried;
    for (size_t p = 0; p < kept.size(); ++p) {
        Lid_Info &page = reinterpret_cast<Lid_Info *>(*record)[p];
        title_length(page) = SInt16(kept[p].title.size() + 1);
        const SInt32 from = kept[p].origin;
        // The divider follows the page it came from, not its new position: if an empty page before
        // it is dropped, old page 2 becomes page 1 and keeps divider 2. New pages get the default.
        divider(page) = from >= 0 && size_t(from) < old_dividers.size() ? old_dividers[size_t(from)] : kLidDefaultDivider;
        // Rows may have moved or gone, so the old focus and scroll position would point at the
        // wrong ones.
        focus_row(page) = -1;
        first_visible(page) = 0;
        page.row_count = SInt16(kept[p].rows.size());
        for (size_t i = 0; i < kept[p].rows.size(); ++i) {
            const Work_Row &r = kept[p].rows[i];
            // Copying the record takes its handles along. Marking the origin as carried keeps the
            // clean-up below from freeing them under the new row.
            reinterpret_cast<Slider_Type *>(*rows(page))[i] = r.record;
            if (r.origin >= 0) {
                if (carried.size() <= size_t(r.origin))
                    carried.resize(size_t(r.origin) + 1, false);
                carried[size_t(r.origin)] = true;
            }
        }
    }

    // The old pages go, with the parts of every row not carried over.
    o = object_record(g.object);
    Handle old = o->kind_record;
    const SInt32 old_count = old ? SInt32(GetHandleSize(old) / Size(sizeof(Lid_Info))) : 0;
    // Counts in the same order as load_pages. If only origins 0 and 2 of three rows were carried,
    // row 1 loses its parts here.
    SInt32 flat = 0;
    for (SInt32 p = 0; p < old_count; ++p) {
        Lid_Info &page = reinterpret_cast<Lid_Info *>(*old)[p];
        if (Slider_Type *r = lid_rows_of(&page))
            for (SInt16 i = 0; i < page.row_count; ++i, ++flat)
                if (size_t(flat) >= carried.size() || !carried[size_t(flat)])
                    free_row_parts(r[i]);
        // The blocks of each old page go even when all its rows were carried, since the rows now
        // live as copies in a new block.
        for (Handle *h : {&page.title, &row_selection(page), &rows(page)})
            if (*h) {
                DisposeHandle(*h);
                *h = nullptr;
            }
    }
    if (old)
        DisposeHandle(old);
    o = object_record(g.object);
    o->kind_record = record;
    // The page count is kept apart from the record, so both have to change together.
    o->link_field = SInt32(kept.size());
    // The device goes on showing its own page, not the one last edited. If it showed page 3 and
    // two pages are left, it now shows page 1.
    lid_page_index(o) = std::clamp<SInt32>(lid_page_index(o), 0, SInt32(kept.size()) - 1);

    // Every listed variable takes its link again, so that its row key is the new one; one that
    // the Act links to another object keeps that link.
    for (SInt16 entity : listed) {
        if (!linked_here(entity) && entity_has_controller(entity))
            continue;
        // The old link is taken off first, because the variable may now be on a different row or
        // page than when the link was made.
        if (linked_here(entity))
            unlink(entity);
        link(entity);
    }
    // Needs the new record in place, because the pages were written with first_visible 0 and no
    // regard to the frame.
    fit_lid_first_visible(g.object);
    inval_object(g.object);
    rebuild_run_plan_before_next_step();
    return true;
}

// --- The user items and the filter ---

void draw_allow(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.allow, true); }
void draw_select(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, 0, g.lists.selected, true); }

// A title frame: one pixel wider at the right and one shorter at the bottom.
void frame_title(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    r.right = SInt16(r.right + 1);
    r.bottom = SInt16(r.bottom - 1);
    FrameRect(&r);
}

void draw_page_icons(DialogPtr d, SInt16 item)
{
    // The dialog is opened before load_pages runs, so an early redraw could come here with no
    // pages, and next_dimmed would then index an empty vector.
    if (g.pages.empty())
        return;
    if (item == kLidDialogNextPage)
        draw_page_icon(d, item, true, next_dimmed());
    else
        draw_page_icon(d, item, false, g.page == 0);
}

Boolean lid_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    if (kit_filter_answered(&g.kit, d, *event, &answer, false))
        return answer;
    if (standard_dialog_filter(d, event, item)) {
        // Key presses still waiting are thrown away once the standard filter has taken an event,
        // so that they do not act on what comes next.
        FlushEvents(keyDownMask | autoKeyMask, 0);
        return true;
    }
    return event->what == autoKey; // held keys repeat nothing here
}

void close_all()
{
    // The lists are closed while their dialog still exists. Resetting g afterwards marks the
    // dialog as closed, so the next one can open; it frees no row handles, because those belong to
    // the device.
    close_define_lists(&g.lists);
    close_kit_dialog(&g.kit);
    shell_services().end_modal();
    g = Lid_Dialog_State{};
}

} // namespace

bool list_device_dialog(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (g.kit.dialog || !o || o->kind != 'L')
        return false;
    // The edit belongs to a row that is about to be copied and perhaps replaced, so it ends before
    // load_pages reads the device.
    if (lid_value_editing(object))
        end_lid_value_edit();
    g = Lid_Dialog_State{};
    g.object = object;
    shell_services().begin_modal();
    static const Kit_User_Item items[] = {
        {kLidDialogAllowList, draw_allow},         {kLidDialogSelectList, draw_select},
        {kLidDialogAllowFrame, frame_title},        {kLidDialogSelectFrame, frame_title},
        {kLidDialogNextPage, draw_page_icons},      {kLidDialogPreviousPage, draw_page_icons},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kListDeviceDialog, items, std::size(items));
    if (!d) {
        // No lists exist yet, so the modal state is undone by hand here and close_all is not used.
        shell_services().end_modal();
        g = Lid_Dialog_State{};
        return false;
    }
    SetWRefCon(d, SInt32(object));
    // Has to come before the lists are opened and filled, because lid_entry_refused consults the
    // working pages and the original variables.
    load_pages();
    Define_List_Rules rules;
    rules.choosable = choosable;
    if (!open_define_lists(&g.lists, d, kLidDialogAllowList, kLidDialogSelectList, true, rules)) {
        close_all();
        return false;
    }
    fill_allow_list_from_index(&g.lists);
    HideDItem(d, kLidDialogFocus);
    show_page();
    update_buttons();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    const Form_Watch form;
    bool accepted = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(lid_filter_proc, &hit);
        // No further input would leave the loop turning on item 0, so it ends as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kLidDialogCancel;
        if (hit == kLidDialogCancel)
            break;
        if (hit == kLidDialogOK) {
            // The text in the field reaches the page only when it is taken, and an edit made just
            // before OK would otherwise be lost.
            take_title();
            accepted = true;
            break;
        }
        // ModalDialog returns only the item, so the position for list clicks and icon tracking is
        // read from the current event.
        const Point where = current_event().where;
        switch (hit) {
        case kLidDialogAllowList:
            focus_hidden();
            if (click_allow_list(&g.lists, current_event(), where, false))
                add_selected();
            break;
        case kLidDialogSelectList:
            focus_hidden();
            if (click_selected_list(&g.lists, current_event(), where))
                remove_selected();
            break;
        case kLidDialogAdd: add_selected(); break;
        case kLidDialogRemove: remove_selected(); break;
        case kLidDialogMoveUp: move_selected(-1); break;
        case kLidDialogMoveDown: move_selected(1); break;
        case kLidDialogDeletePage: delete_page(); break;
        case kLidDialogNextPage:
            if (track_page_icon(d, hit, true, where))
                step_page(1);
            break;
        case kLidDialogPreviousPage:
            if (track_page_icon(d, hit, false, where))
                step_page(-1);
            break;
        default: break;
        }
        update_buttons();
    }
    // When memory fails in write_back the answer becomes false, the same as after Cancel.
    if (accepted)
        accepted = write_back();
    form.mark_if_changed();
    close_all();
    return accepted;
}

// With no dialog open, these accessors answer null, -1, 0 and an empty vector, so a caller need
// not ask first whether it is open.
ListHandle list_device_dialog_allow_list() { return g.kit.dialog ? g.lists.allow : nullptr; }
SInt16 list_device_dialog_page() { return g.kit.dialog ? g.page : SInt16(-1); }
SInt16 list_device_dialog_page_count() { return g.kit.dialog ? SInt16(g.pages.size()) : SInt16(0); }

std::vector<SInt16> list_device_dialog_variables(SInt16 p)
{
    std::vector<SInt16> out;
    if (!g.kit.dialog || p < 0 || size_t(p) >= g.pages.size())
        return out;
    for (const Work_Row &r : g.pages[size_t(p)].rows)
        out.push_back(r.record.variable.index);
    return out;
}
