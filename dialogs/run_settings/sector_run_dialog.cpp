// The sector run dialog and the check of a sector's variables.
//
// Sections: the check; the layout; the dialog's state and items; opening, OK and closing.
#include "dialogs/run_settings/sector_run_dialog.h"

#include "diagram/drawing/animation.h"
#include "diagram/drawing/number_text.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/listing/name_index.h"
#include "engine/run/prerun_checks.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// --- The check ---

namespace {

// An index that yields no entity counts as undefined, just like an entity whose flag is zero, so a
// list entry pointing nowhere fails the check instead of being read through null.
bool entity_defined(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).defined != 0;
}

// The object that shows the entity, selected: a container through its own object.
void select_entity_object(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    if ((**e).kind == 'A') {
        if (const SInt16 object = entity_diagram_object(entity); object >= 0)
            select_container(object);
    } else if (const SInt16 object = entity_to_object_index(current_manuscript_model(), entity); object >= 0) {
        select_object(object);
    }
}

// Membership is a match on the entity's own sector field. An entry without an entity lies outside,
// which sends it on to the caller's test for being defined.
bool lies_inside(SInt16 entry, SInt16 sector)
{
    Entity_Handle e = entity_at(entry);
    if (!e || (**e).sector != sector)
        return false;
    // With -1, the value entity_status_ok passes, a matching field is not enough: the entity must
    // also be shown in the model layer. While that service is not installed, the field alone
    // decides.
    if (sector != -1)
        return true;
    auto shown = story_services().entity_shown_in_model_layer;
    return !shown || shown(entry);
}

} // namespace

// The variable must be defined itself, then its inputs, in-links and out-links are searched for an
// entry outside the sector. With select set, whichever entity caused the failure gets selected,
// the variable or the entry.
bool entity_fits_sector(SInt16 entity, bool select, SInt16 sector)
{
    if (!entity_defined(entity)) {
        if (select)
            select_entity_object(entity);
        return false;
    }
    // Each list is judged separately: a defined outside entry ends the search of its own list, and
    // the next list is still searched. Entries inside the sector are passed over here, whether
    // defined or not.
    for (int list = 0; list < 3; ++list) {
        Entity_Handle e = entity_at(entity);
        const SInt16 count = list == 0 ? (**e).input_count : list == 1 ? (**e).in_link_count : (**e).out_link_count;
        Handle entries = list == 0 ? (**e).inputs : list == 1 ? (**e).in_links : (**e).out_links;
        for (SInt16 k = 0; entries && k < count; ++k) {
            const SInt16 entry = reinterpret_cast<const SInt16 *>(*entries)[k];
            if (lies_inside(entry, sector))
                continue;
            // The first entry from outside decides: an undefined one fails the variable.
            if (!entity_defined(entry)) {
                if (select)
                    select_entity_object(entry);
                return false;
            }
            break;
        }
    }
    return true;
}

bool entity_status_ok(SInt16 entity, bool select) { return entity_fits_sector(entity, select, -1); }

// The sector argument is compared with the entities' sector field; the dialog passes the sector's
// object index. With select set, failing variables are selected along the way, so the loop runs on
// after the first failure rather than returning early.
bool check_sector_entities(SInt16 sector, bool select)
{
    Simulation_Handle sim = current_simulation_model();
    bool any = false, all = true;
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e || (**e).sector != sector || (**e).kind == 'S')
            continue;
        any = true;
        if (!entity_fits_sector(SInt16(i), select, sector))
            all = false;
    }
    // A sector without variables fails as well: with nothing found, any stays false although all
    // is still true.
    return any && all;
}

// --- The layout ---

void sector_run_layout(SInt16 sectors, SInt16 per_column, SInt16 *rows, SInt16 *columns)
{
    // Sectors beyond what the columns can hold are dropped here, so the caller must limit its own
    // list to rows times columns.
    const SInt16 n = std::min<SInt16>(sectors, SInt16(kSectorColumns * per_column));
    // An empty list still gets a size of three rows and one column, which keeps the dialog's
    // height sensible and spares the division by r below a zero.
    if (n <= 0) {
        *rows = 3;
        *columns = 1;
        return;
    }
    // Rows grow so that about three columns fill up, in steps of five. 7 sectors give 17 / 15 * 5
    // = 5 rows and two columns. 16 give 5, plus 16 % 15 = 1, so 6 rows and three columns. With 1
    // to 4 sectors the first term is 0 and the remainder alone makes the rows.
    SInt16 r = SInt16((n + 10) / 15 * 5);
    if (n % 15 < 5)
        r = SInt16(r + n % 15);
    r = std::min(r, per_column);
    *rows = r;
    *columns = std::min<SInt16>(SInt16((n + r - 1) / r), kSectorColumns);
}

// --- The dialog's state and items ---

namespace {

constexpr SInt16 kRowHeight = 17, kBoxesTop = 48, kShortScreen = 626, kMaxWidth = 626;

// One shown check box and the sector behind it. The rows are built by the layout and read again by
// enabling, Clear and OK.
struct Sector_Row {
    SInt16 item;
    SInt16 object;      // the sector's object index in the model layer
    bool runs_alone;    // check_sector_entities passed
};

struct Sector_Run_State {
    DialogPtr dialog = nullptr;
    SInt16 rows = 0, columns = 0;
    std::vector<Sector_Row> listed;
    // True when at least one listed sector passed its check; Cancel reads it to decide whether a
    // sector run may stay on.
    bool some_can_run = false;
};
Sector_Run_State g;

DialogPtr dialog() { return g.dialog; }
bool on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(dialog(), item, value ? 1 : 0); }

// Null for items that are not controls. The type is tested with a mask because it can carry
// further bits, such as the kind of control or the disabled flag.
ControlHandle item_control(SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog(), item, &type, &h, &box);
    return (type & ctrlItem) ? reinterpret_cast<ControlHandle>(h) : nullptr;
}

// The item moves to the rectangle, its control with it.
void place_item(SInt16 item, const Rect &r)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog(), item, &type, &h, &box);
    SetDItem(dialog(), item, type, h, &r);
    // SetDItem changes the item's rectangle in the dialog's list but leaves the control where it
    // was drawn, so the control has to be moved and sized separately.
    if (ControlHandle c = item_control(item)) {
        MoveControl(c, r.left, r.top);
        SizeControl(c, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
    }
}

// Takes a Control Manager highlight: 0 makes the boxes active, 255 dims them. Rows that cannot run
// alone are skipped, so they keep the dimming the layout gave them.
void enable_sector_boxes(SInt16 highlight)
{
    for (const Sector_Row &row : g.listed)
        if (row.runs_alone)
            if (ControlHandle c = item_control(row.item))
                HiliteControl(c, highlight);
    if (ControlHandle c = item_control(kSectorClear))
        HiliteControl(c, highlight);
}

// The sectors of the model layer, at most the drawing's sector count, sorted by title.
std::vector<SInt16> sorted_sectors()
{
    std::vector<SInt16> sectors;
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 limit = specs ? specs->sector_count : 0;
    for (SInt16 i = 0; i < object_slot_end() && SInt16(sectors.size()) < limit; ++i)
        if (const diagram_struct *o = object_record(i); o && o->kind == 'g')
            sectors.push_back(i);
    if (sectors.size() < 2)
        return sectors;
    // The sort works on a handle of indexes, so the list is copied out and back. Without memory
    // for it, the sectors are still listed, in object order.
    Handle sorted = NewHandle(Size(sectors.size() * sizeof(SInt16)));
    if (!sorted)
        return sectors;
    std::memcpy(*sorted, sectors.data(), sectors.size() * sizeof(SInt16));
    sort_objects_by_name(sorted, SInt16(sectors.size()));
    std::memcpy(sectors.data(), *sorted, sectors.size() * sizeof(SInt16));
    DisposeHandle(sorted);
    return sectors;
}

// Sizes the window, places the items and fills g.listed. g.dialog must be set and the model
// layer's drawing pushed beforehand. Returns whether any listed sector can run alone.
bool layout_sector_run_dialog()
{
    Drawing_Handle drawing = current_drawing_model();
    const std::vector<SInt16> sectors = sorted_sectors();
    const Rect work = work_area_rect();
    const SInt16 per = (work.bottom - work.top) < kShortScreen ? 13 : 20;
    sector_run_layout(SInt16(sectors.size()), per, &g.rows, &g.columns);
    const Rect first = dialog_item_rect(dialog(), kSectorFirstBox);
    // The column width comes from the first box as the dialog resource has it. It must be read
    // before the loop, which places that same box 3 pixels narrower.
    const SInt16 w = SInt16(first.right - first.left);
    // Five rows' height is added for the title, the radio buttons and the bottom buttons. With 20
    // rows the window is 425 high, the last box ends at 48 + 19 * 17 + 16 = 387 and the buttons
    // start at 397.
    const SInt16 height = SInt16((g.rows + 5) * kRowHeight);
    // At least two columns are allowed for, because the second radio button is placed in the
    // second column even when the sectors fill just one.
    const SInt16 width = SInt16(std::min<int>(std::max<SInt16>(g.columns, 2) * w + 10, kMaxWidth));
    SizeWindow(dialog(), width, height, false);
    const Rect title = dialog_item_rect(dialog(), kSectorTitle);
    const SInt16 title_width = SInt16(title.right - title.left);
    place_item(kSectorTitle, Rect{title.top, SInt16((width - title_width) / 2), title.bottom,
                                  SInt16((width + title_width) / 2)});
    const SInt16 button_top = SInt16(height - 28);
    place_item(kSectorOK, Rect{button_top, SInt16(width - 80), SInt16(button_top + 20), SInt16(width - 10)});
    place_item(kSectorCancel, Rect{button_top, SInt16(width - 160), SInt16(button_top + 20), SInt16(width - 90)});
    place_item(kSectorClear, Rect{button_top, 10, SInt16(button_top + 20), 80});
    const Rect all = dialog_item_rect(dialog(), kSectorRunAll);
    place_item(kSectorRunChosen, Rect{all.top, SInt16(10 + w), all.bottom, SInt16(10 + 2 * w - 10)});
    const size_t shown = std::min(sectors.size(), size_t(g.rows) * size_t(g.columns));
    g.listed.clear();
    bool some = false;
    Sector_Specs_Handle specs = current_sector_specs();
    for (size_t k = 0; k < shown; ++k) {
        // Boxes fill downwards, column by column: with 5 rows, k = 7 lands in column 1, row 2, at
        // top 48 + 2 * 17 = 82.
        const SInt16 column = SInt16(k / size_t(g.rows)), row = SInt16(k % size_t(g.rows));
        // Item numbers step by the fixed kSectorBoxesPerColumn, not by the rows in use, so numbers
        // are skipped between columns. The rows must not exceed that constant, or two sectors
        // would share an item.
        const SInt16 item = SInt16(kSectorFirstBox + kSectorBoxesPerColumn * column + row);
        const SInt16 object = sectors[k];
        std::string name(frame_title_text(object));
        // The placed box is w - 3 wide, so the title leaves 20 pixels of it for the check mark.
        fit_string_to_width(&name, SInt16(w - 23));
        set_item_title(dialog(), item, name);
        const SInt16 left = SInt16(5 + column * w), top = SInt16(kBoxesTop + row * kRowHeight);
        place_item(item, Rect{top, left, SInt16(top + 16), SInt16(left + w - 3)});
        set(item, sector_in_run(specs, drawing, object));
        // A sector that fails is dimmed but still listed, and its box keeps showing the stored
        // choice.
        const bool alone = check_sector_entities(object, false);
        some = some || alone;
        g.listed.push_back({item, object, alone});
        if (ControlHandle c = item_control(item))
            HiliteControl(c, alone ? 0 : 255);
    }
    return some;
}

const Sector_Row *listed_row(SInt16 item)
{
    for (const Sector_Row &row : g.listed)
        if (row.item == item)
            return &row;
    return nullptr;
}

// --- Opening, OK and closing ---

void apply_ok()
{
    // Box choices are stored even when the whole model is to run, so they are there again when the
    // sector run is next turned on. Dimmed rows are stored too; sectors that were not listed are
    // left alone.
    Sector_Specs_Handle specs = current_sector_specs();
    const bool chosen = on(kSectorRunChosen);
    set_sector_run(specs, chosen);
    Drawing_Handle drawing = current_drawing_model();
    const Story_Services &story = story_services();
    const Device_Services &devices = device_services();
    for (const Sector_Row &row : g.listed) {
        const bool box = on(row.item);
        const diagram_struct *o = object_record(row.object);
        const SInt16 entity = o ? o->entity_index : kNoIndex;
        if (entity_index_valid(entity) && story.linked_object_ref) {
            const Model_Index device = story.linked_object_ref(current_parts().act, entity);
            Drawing_Handle device_drawing = static_cast<Drawing_Handle>(device.container);
            Handle record = device_drawing ? interface_object_record(device_drawing, device.index) : nullptr;
            Object_Handle object = device_drawing ? drawing_object_handle(device_drawing, device.index) : nullptr;
            // Further work is needed just where the sector's entity is linked to an object of kind
            // 'W' that has a record and the slider service is installed.
            const bool is_switch = object && (**object).kind == 'W' && record && devices.slider_entity_ref;
            if (is_switch) {
                if (devices.set_sector_switch_state)
                    devices.set_sector_switch_state(record, !chosen, !box);
                // A checked box clears the bound entity's interface link; an unchecked one points
                // it back at this device.
                const Model_Index bound = devices.slider_entity_ref(record);
                if (Simulation_Handle bound_model = static_cast<Simulation_Handle>(bound.container))
                    set_entity_interface_link(bound_model, bound.index, box ? nullptr : device_drawing,
                                              box ? kNoIndex : device.index);
            }
        }
        if (box)
            add_sector_to_run(specs, drawing, row.object);
        else
            remove_sector_from_run(specs, drawing, row.object);
    }
}

} // namespace

// Closing clears only the dialog pointer, so these numbers still describe the last layout until
// the next opening resets the state.
Sector_Run_View sector_run_view()
{
    return Sector_Run_View{g.rows, g.columns, SInt16(g.listed.size())};
}

void sector_run_dialog()
{
    Model_Handle model = current_manuscript_model();
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    // The state is shared by the whole file, so a second call while the dialog is open must not
    // replace it.
    if (g.dialog || !layer)
        return;
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kSectorRunDialog, nullptr, in_front_of_all());
    if (!d) {
        end_modal();
        return;
    }
    const Form_Watch form;
    // The layout and OK work on the current drawing, so the model layer is pushed first. Where the
    // push fails there is nothing to pop, and the exit undoes just the dialog and the modal state.
    if (!push_drawing_model(layer)) {
        DisposeDialog(d);
        end_modal();
        return;
    }
    g = Sector_Run_State{};
    g.dialog = d;
    SetPort(d);
    g.some_can_run = layout_sector_run_dialog();
    const bool run_on = sector_run_on(current_sector_specs());
    set(kSectorRunAll, !run_on);
    set(kSectorRunChosen, run_on);
    if (!run_on)
        enable_sector_boxes(255);
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        hit = 0;
        ModalDialog(standard_dialog_filter, &hit);
        // When no more input can come, the dialog cancels itself; otherwise this loop would never
        // end.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kSectorCancel;
        if (hit == kSectorOK || hit == kSectorOK2) {
            apply_ok();
            break;
        }
        if (hit == kSectorCancel) {
            Sector_Specs_Handle specs = current_sector_specs();
            // Cancel drops the box changes, but it also turns the sector run off when no listed
            // sector could run alone.
            if (!g.some_can_run)
                set_sector_run(specs, false);
            // The number combines both settings: 1 for neither, 2 with sensitivity on, 3 with a
            // sector run, 4 with both.
            svc_retitle_run_menu(SInt16(1 + (sensitivity_on() ? 1 : 0) + (sector_run_on(specs) ? 2 : 0)));
            break;
        }
        // Dimmed boxes are unchecked as well. Nothing reaches the run specs until OK.
        if (hit == kSectorClear) {
            for (const Sector_Row &row : g.listed)
                set(row.item, false);
        } else if (hit == kSectorRunAll) {
            set(kSectorRunAll, true);
            set(kSectorRunChosen, false);
            enable_sector_boxes(255);
        } else if (hit == kSectorRunChosen) {
            set(kSectorRunChosen, true);
            set(kSectorRunAll, false);
            enable_sector_boxes(0);
        } else if (listed_row(hit)) {
            set(hit, !on(hit));
        }
    }
    HideWindow(d);
    DisposeDialog(d);
    // Must be null again, or the test at the top would refuse every later opening.
    g.dialog = nullptr;
    pop_drawing_model();
    // Cancel passes here too, since it may have turned the sector run off.
    form.mark_if_changed();
    SetPort(saved);
    inval_marked_kinds();
    end_modal();
}

void install_sector_run_dialog()
{
    settings_dialog_hooks().sector_run_dialog = sector_run_dialog;
    prerun_hooks().check_sector_entities = check_sector_entities;
    prerun_hooks().entity_status_ok = entity_status_ok;
}
