// The stock definition dialog.
//
// Sections: state and small helpers; the kind radios and pages; the parameter fields and the
// outflow buttons; the allow lists and the keypad; the array items; storing and committing;
// Cancel, the documentation page, the poster and units buttons; the filter; the user items;
// opening, the loop and closing.
#include "dialogs/stock/stock_dialog.h"

#include "diagram/containers/containers.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_links.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/definition/definition_snapshot.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_kind.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/stock/stock_networks.h"
#include "dialogs/stock/stock_parameters.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/poster_copy.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/kit/menu_bracket.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_target.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// --- State and small helpers ---

namespace {

constexpr SInt16 kMessages2001 = 2001;
constexpr SInt16 kLinkMessages = 4000;
constexpr SInt16 kAllowListDefinition = 43;
constexpr SInt16 kSingleReferenceAlert = 911;
constexpr SInt16 kNoteAlert = 741;
constexpr SInt16 kNetworkTooLargeItem = 131; // of list 2000
constexpr SInt16 kVariablesTitleItem = 132;  // of list 2000
// Infinity does two jobs here: as queue_choice it stands for the unlimited radio, and as the
// transit time it is what the equation is compiled with when the primary outflow varies.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// QuickDraw rectangles run top, left, bottom, right, so this one is 400 high and 540 wide. It is
// invalidated whenever a change can touch items in several places.
const Rect kWholeDialog{0, 0, 400, 540};

// Everything one opening of the dialog works on. stock_dialog destroys and rebuilds the single
// instance before each opening, so the initialisers below are the state every opening starts from,
// and a new member needs one. The functions read and write it directly, which is why a second
// dialog cannot be opened while one is up.
struct Stock_State {
    Kit_Dialog kit;
    SInt16 entity = kNoIndex;
    // The entity whose equation, documentation and poster are shown. It equals entity except when
    // the elements of an array have their own equations; then it is the element at the current
    // subscripts of working_list, set by choose_edited_element.
    SInt16 edited = kNoIndex;
    // The permitted kinds as a string of letters, searched by kind_allowed. With "sl", for
    // example, the stock and conveyor radios are live and the queue and oven radios are dimmed.
    std::string allowed;
    // The kind picked in the dialog: 's' stock, 'l' conveyor, 'q' queue, 'z' oven, 'A' container.
    // It can differ from the kind held by the entity until the definition is stored.
    UInt8 kind = 's';
    bool locked = false;
    bool doc_page = false;
    std::string doc_text;
    // Owned by the dialog while it is set. It is disposed after a store or at closing, and the
    // pointer is cleared at once so that the second of these finds nothing to dispose.
    Handle poster_copy = nullptr;
    bool poster_changed = false;
    // Starts as the entity's own units handle, not a copy, so nothing in the dialog disposes it.
    // The units dialog may put another handle here, which is spread on a commit.
    Handle units = nullptr;
    bool edited_flag = false;
    // The outcome of the last attempt to store the equation, beginning with the entity's defined
    // flag. Zero at closing clears the entity's status flag.
    SInt16 store_status = 1;
    bool param_error = false;
    // Asks the main loop to call rebuild_page once the current hit is dispatched. Handlers set
    // this flag rather than rebuild at once, because they may still be working on the old page.
    bool reload = false;
    bool kinds_stale = false;
    bool moved_to_element = false;
    bool link_framed = false;
    bool done = false;
    bool cancelled = false;
    SInt16 result = 1;
    Stock_Values values;
    bool values_loaded = false;
    // The pages.
    bool page_up = false; // a kind page is appended
    SInt16 page_list = 0; // its item list
    ListHandle allow_list = nullptr;
    Rect list_frame{0, 0, 0, 0};
    // The cell the list procedure last highlighted. It lets clicked_row_entity name the row when
    // the List Manager reports no selection after a click, provided cell_hilited is also set.
    Cell last_cell{0, 0};
    bool cell_hilited = false;
    // The entity index behind each list row, in row order. On the container page a row stands for
    // a whole network and holds the network's first member. It must change together with the list,
    // since the draw procedure looks rows up here.
    std::vector<SInt16> rows;
    // The array.
    bool arrayed = false;
    // True when one equation serves the whole array, and also for a plain stock. False means that
    // each element is edited by itself.
    bool one_eq = true;
    bool one_eq_at_open = true;
    bool arrayed_at_open = false;
    // False when a flow joins this stock to a container or while containers are expanded; the
    // arrayed box is then dimmed. It is worked out once, at opening.
    bool may_be_arrayed = true;
    // Flipped by each click on the one-equation box, so it is true after an odd number of clicks.
    // Two clicks bring the array back to the mode it had at opening and count as no change.
    bool box34_changes = false;
    // The dialog's own list of array sets, together with the subscripts of the element shown. It
    // is a clone, so editing it leaves the entity's list alone; it must be disposed before it is
    // replaced, and again at closing.
    Subscript_List working_list = nullptr;
    // The edited entity as this opening found it, for a refused OK.
    Definition_Snapshot snapshot;
    // Each object's name offset (label_dh, label_dv) as the opening found them: measuring the
    // objects for their redraw lays the names out again, which a Cancel must not keep.
    std::vector<std::pair<SInt16, SInt16>> label_offsets;
};

Stock_State g;

DialogPtr dialog() { return g.kit.dialog; }

// The model layer's name offsets, slot by slot, and their return.
std::vector<std::pair<SInt16, SInt16>> take_label_offsets()
{
    std::vector<std::pair<SInt16, SInt16>> out;
    Drawing_Handle drawing = model_layer_drawing(current_parts().model);
    for (SInt16 i = 0; drawing && i < object_index_end(drawing); ++i) {
        Object_Handle o = drawing_object_handle(drawing, i);
        // An empty slot still adds a pair of zeros. Without it the later offsets would move down,
        // and restore_label_offsets would give them to the wrong objects.
        out.emplace_back(o ? (**o).label_dh : SInt16(0), o ? (**o).label_dv : SInt16(0));
    }
    return out;
}

// Writes the saved offsets back slot by slot. The loop stops at the shorter of the drawing and the
// saved vector, so objects added since the opening keep their own offsets, and slots that are now
// empty are passed over.
void restore_label_offsets(const std::vector<std::pair<SInt16, SInt16>> &offsets)
{
    Drawing_Handle drawing = model_layer_drawing(current_parts().model);
    for (SInt16 i = 0; drawing && i < object_index_end(drawing) && size_t(i) < offsets.size(); ++i)
        if (Object_Handle o = drawing_object_handle(drawing, i)) {
            (**o).label_dh = offsets[size_t(i)].first;
            (**o).label_dv = offsets[size_t(i)].second;
        }
}
Entity_Handle edited_entity() { return entity_at(g.edited); }
bool linked() { return shell_services().entity_has_dde_link(g.edited, 0); }
bool run_paused() { return run_state().state == kRunPaused; }
void shows_entity_notice() { set_link_target(dialog(), kLinkToEquation, g.edited); }
void edited_notice() { set_link_target_code(10); }
std::string text_of(SInt16 list, SInt16 item) { return dialog_string(list, item); }

void set_control(SInt16 item, bool on) { set_item_control_value(dialog(), item, on ? 1 : 0); }
bool control_on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }

const Run_Specs *specs() { return current_run_specs(); }
// False as well when there are no run specs, so the callers need no check of their own.
bool cycle_time_mode() { return specs() && (specs()->run_flags & kRunCycleTime); }

// The text of a parameter field, whether it is editable or static.
std::string field_or_item_text(SInt16 item)
{
    // An editable item has an edit record that holds its live text. A static one has none, and its
    // text comes from the item itself. Parameter fields switch between the two, so both ways are
    // needed.
    if (dialog_item_edit_record(dialog(), item))
        return field_text(dialog(), item);
    return item_text(dialog(), item);
}

void set_title(SInt16 item, const std::string &title)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog(), item, &type, &h, &box);
    // The handle of a dialog item is a control only if the type says so; for a text item it holds
    // characters. The cast below would be wrong without this test.
    if (!h || !(type & ctrlItem))
        return;
    Str255 t;
    // A Pascal string keeps its length in the first byte, so a longer title is cut to 255
    // characters.
    t[0] = UInt8(std::min<size_t>(title.size(), 255));
    std::memcpy(t + 1, title.data(), t[0]);
    SetCTitle(reinterpret_cast<ControlHandle>(h), t);
}

void drop_dde_links(SInt16 entity)
{
    if (shell_services().remove_entity_dde_links)
        shell_services().remove_entity_dde_links(entity);
}

void c2p_copy(Str255 out, const char *text)
{
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text, n);
}

void set_number_field(SInt16 item, double value)
{
    const StringPtr s = format_number_for_field(value);
    set_field_text(dialog(), item, std::string(reinterpret_cast<const char *>(s + 1), s[0]));
}

// --- The kind radios and pages ---

UInt8 kind_letter_of_item(SInt16 item)
{
    switch (item) {
    case kConveyorRadio: return 'l';
    case kQueueRadio: return 'q';
    case kOvenRadio: return 'z';
    case kContainerBox: return 'A';
    default: return 's';
    }
}

SInt16 item_of_kind(UInt8 kind)
{
    switch (kind) {
    case 'A': return kContainerBox;
    case 'l': return kConveyorRadio;
    case 'q': return kQueueRadio;
    case 'z': return kOvenRadio;
    default: return kStockRadio;
    }
}

// Finds the chosen kind from the controls. A container is shown by two marks at once, the conveyor
// radio and the container box, so a checked conveyor radio has to be tested against the box. With
// no radio on, the answer is the stock radio. The loop needs the four radio items to be numbered
// in a row.
SInt16 checked_kind_item()
{
    for (SInt16 item = kStockRadio; item <= kOvenRadio; ++item)
        if (control_on(item))
            return item == kConveyorRadio && control_on(kContainerBox) ? SInt16(kContainerBox) : item;
    return kStockRadio;
}

bool kind_allowed(UInt8 letter) { return g.allowed.find(char(letter)) != std::string::npos; }

// Unchecks the radio as well as dimming or enabling it, so it must not be used on the radio of the
// current kind.
void set_kind_radio_state(SInt16 item, bool dimmed)
{
    set_control(item, false);
    enable_item_control(dialog(), item, !dimmed);
}

void enable_allowed_kind_radios()
{
    const SInt16 checked = checked_kind_item();
    // For a container the conveyor radio is skipped too. Clearing it would make checked_kind_item
    // fall through to the stock radio, and the dialog would lose its kind.
    for (SInt16 item = kStockRadio; item <= kOvenRadio; ++item)
        if (item != checked && !(checked == kContainerBox && item == kConveyorRadio))
            set_kind_radio_state(item, !kind_allowed(kind_letter_of_item(item)));
}

// Leaves the current kind as the sole choice. It is used while the elements of an array have their
// own equations.
void disable_other_kind_radios()
{
    const SInt16 checked = checked_kind_item();
    for (SInt16 item = kStockRadio; item <= kOvenRadio; ++item)
        if (item != checked && !(checked == kContainerBox && item == kConveyorRadio))
            set_kind_radio_state(item, true);
}

void recompute_allowed_kinds()
{
    const char *allowed = nullptr;
    allowed_kinds_text(g.edited, &allowed);
    // No text from the rules becomes an empty string, which permits no kind.
    g.allowed = allowed ? allowed : "";
}

SInt16 upstream_stock(bool prefer_stock) { return upstream_source_of_kind(g.edited, prefer_stock); }
bool queue_upstream() { return entity_kind(upstream_stock(false)) == 'q'; }

// Looks along the flow chain of each inflow and is true as soon as one has a queue as a source.
// queue_upstream differs: it tests the kind of one upstream source.
bool fed_from_queue()
{
    for (SInt16 i = 0, n = count_in_links(g.edited); i < n; ++i)
        if (flow_chain_has_source_kind(in_link_at(g.edited, i), 'q'))
            return true;
    return false;
}

// True when an outflow of kind 'b' also has something at its far end. One that leads nowhere does
// not count.
bool biflow_out_with_sink()
{
    for (SInt16 i = 0, n = count_out_links(g.edited); i < n; ++i) {
        const SInt16 f = out_link_at(g.edited, i);
        if (entity_kind(f) == 'b' && count_out_links(f) > 0)
            return true;
    }
    return false;
}

void show_option(SInt16 item)
{
    if (!g.locked)
        ShowDItem(dialog(), item);
}

// Sets the option boxes for a kind from the working values. from_entity tells whether those values
// were just loaded from the entity, in which case its stored choices are kept, or the user has
// just changed the kind, in which case a default may be set. A locked drawing leaves boxes shown
// through show_option hidden.
void show_stock_kind_options(UInt8 letter, bool from_entity)
{
    Stock_Values &v = g.values;
    switch (letter) {
    case 'l': {
        set_control(kContainerBox, false);
        // The container choice is offered beside the conveyor radio, but an arrayed stock cannot
        // take it.
        enable_item_control(dialog(), kContainerBox, !g.arrayed && kind_allowed('A'));
        ShowDItem(dialog(), kContainerBox);
        enable_item_control(dialog(), kOption15Box, true);
        // With a queue somewhere upstream, option 15 is forced on and dimmed. Option 16 is
        // switched on too, but just after a change of kind, so that a stored "off" survives
        // reopening the dialog.
        if (fed_from_queue()) {
            enable_item_control(dialog(), kOption15Box, false);
            v.option15 = true;
            if (!from_entity)
                v.option16 = true;
        }
        set_control(kOption15Box, v.option15);
        show_option(kOption15Box);
        set_control(kOption16Box, v.option16);
        const UInt8 up = entity_kind(upstream_stock(false));
        // Option 16 is shown for a conveyor or an oven when a queue lies upstream, or a plain
        // stock while the run uses cycle time.
        if (up == 'q' || (up == 's' && cycle_time_mode()))
            show_option(kOption16Box);
        break;
    }
    case 'z': {
        set_control(kOption16Box, v.option16);
        const UInt8 up = entity_kind(upstream_stock(false));
        if (up == 'q' || (up == 's' && cycle_time_mode()))
            show_option(kOption16Box);
        break;
    }
    case 's':
    case 'q':
        if (cycle_time_mode()) {
            set_control(kOption16Box, v.option16);
            if (entity_kind(upstream_stock(true)) == 's' || (letter == 's' && biflow_out_with_sink()))
                show_option(kOption16Box);
            // In cycle-time mode the non-negative box is shown checked and dimmed, while
            // v.non_negative keeps its value. read_kind_options does not read the box in this
            // mode, so the user's own choice is not overwritten by the forced mark.
            if (letter == 's' && !g.locked) {
                set_control(kNonNegativeBox, true);
                enable_item_control(dialog(), kNonNegativeBox, false);
                ShowDItem(dialog(), kNonNegativeBox);
            }
        } else if (letter == 's') {
            set_control(kNonNegativeBox, v.non_negative);
            enable_item_control(dialog(), kNonNegativeBox, true);
            show_option(kNonNegativeBox);
        }
        break;
    case 'A':
        ShowDItem(dialog(), kContainerBox);
        break;
    default:
        break;
    }
}

// Sets the two queue radios from queue_choice: 0 checks the limited one and plus infinity the
// unlimited one. Another number, say 5, has no radio. For an oven an alert shows it and both
// radios stay off, so the number is kept; for a conveyor it is reset to 0.
void set_upstream_queue_radios()
{
    if (queue_upstream()) {
        enable_item_control(dialog(), kQueueLimited, true);
        set_control(kQueueLimited, false);
        set_control(kQueueUnlimited, false);
        const double choice = g.values.queue_choice;
        if (choice == 0) {
            set_control(kQueueLimited, true);
        } else if (std::isinf(choice) && choice > 0) {
            set_control(kQueueUnlimited, true);
        } else if (entity_kind(g.edited) == 'z') {
            char value[256];
            // Message 23 is used as the format of the number, so its text must hold exactly one
            // conversion for a double.
            std::snprintf(value, sizeof value, text_of(kMessages2001, 23).c_str(), choice);
            Str255 p0, p1, empty;
            c2p_copy(p0, value);
            c2p_copy(p1, text_of(kMessages2001, 24).c_str());
            empty[0] = 0;
            ParamText(p0, p1, empty, empty);
            StopAlert(kQueueChoiceAlert, nullptr);
        } else {
            g.values.queue_choice = 0;
            set_control(kQueueLimited, true);
        }
    } else {
        // With no queue upstream the limited radio means nothing and is dimmed. The unlimited one
        // is checked, and read_kind_options later turns that mark into infinity.
        set_control(kQueueLimited, false);
        enable_item_control(dialog(), kQueueLimited, false);
        set_control(kQueueUnlimited, true);
    }
    // While each element has its own equation, these options belong to the array as a whole and
    // cannot be changed from one element. The queue radios exist on just the conveyor and oven
    // pages, hence the test of the kind.
    if (!g.one_eq) {
        for (SInt16 item : {SInt16(kOption16Box), SInt16(kOption15Box), SInt16(kNonNegativeBox)})
            enable_item_control(dialog(), item, false);
        if (g.kind == 'l' || g.kind == 'z') {
            enable_item_control(dialog(), kQueueLimited, false);
            enable_item_control(dialog(), kQueueUnlimited, false);
        }
    }
}

// The flow that carries the stock's time: the primary outflow of a conveyor, the first outflow for
// the other kinds. A conveyor's secondary outflow must not be taken for it.
SInt16 time_outflow()
{
    return g.kind == 'l' ? primary_out_link(g.edited) : first_out_link(g.edited);
}

// Shows the time belonging to an outflow. If the flow varies there is no single number, and the
// field becomes a static message; otherwise it is editable and shows *value. When the flow is
// defined by a constant, or is an array of constants, *value is first replaced by that constant,
// so the flow has the last word over the stock's own number.
void show_flow_constant_field(SInt16 flow, SInt16 item, double *value)
{
    if ((entity_index_valid(flow) && entity_varies(flow)) || g.values.outflow_varies) {
        HideDItem(dialog(), item);
        ShowDItem(dialog(), item);
        // The message is put in while the item is editable and the item is then made static, so
        // that the user can read it but not type over it.
        make_item_editable(dialog(), item);
        set_field_text(dialog(), item, text_of(kMessages2001, 7));
        make_item_static(dialog(), item);
        return;
    }
    if (Entity_Handle f = entity_at(flow)) {
        if ((**f).defined && ((entity_equation_constant(flow) && !is_arrayed_entity(flow)) || array_all_constant(flow)))
            *value = entity_constant_equation_value(flow);
    }
    make_item_editable(dialog(), item);
    set_number_field(item, *value);
}

void set_flow_button_title(SInt16 flow, SInt16 item, SInt16 index)
{
    // Without an outflow there is nothing to set or change, so the button is dimmed and keeps its
    // old title.
    if (!entity_index_valid(flow)) {
        enable_item_control(dialog(), item, false);
        return;
    }
    // A varying outflow gets the title the caller names, 21 for a conveyor and 22 for an oven. A
    // constant one gets title 20 on both pages.
    set_title(item, text_of(kMessages2001, g.values.outflow_varies ? index : 20));
    enable_item_control(dialog(), item, true);
}

void draw_nothing(DialogPtr, SInt16) {}

// Puts the working values into the fields of the page just added. It must run after the page's
// items are appended, since the field numbers mean nothing before that.
void fill_stock_parameter_items(UInt8 letter)
{
    Stock_Values &v = g.values;
    switch (letter) {
    case 's':
    case 'q':
        SelIText(dialog(), kStockEquation, 0, 32767);
        break;
    case 'l': {
        const SInt16 primary = primary_out_link(g.edited);
        show_flow_constant_field(primary, kTransitField, &v.time);
        set_flow_button_title(primary, kConveyorOutflowButton, 21);
        set_number_field(kInflowLimitField, v.second);
        set_number_field(kConveyorCapacityField, v.third);
        // With a conveyor or oven upstream the inflow limit and the capacity can be read but not
        // typed in, and the information button is shown. Without one, that button and the items 52
        // and 55 are hidden.
        if (!has_l_or_z_stock_upstream(g.edited)) {
            for (SInt16 item : {SInt16(52), SInt16(55), SInt16(kUpstreamInfoButton)})
                HideDItem(dialog(), item);
        } else {
            make_item_static(dialog(), kInflowLimitField);
            make_item_static(dialog(), kConveyorCapacityField);
            ShowDItem(dialog(), kUpstreamInfoButton);
        }
        set_upstream_queue_radios();
        break;
    }
    case 'z': {
        set_number_field(kOvenCapacityField, v.third);
        set_number_field(kFillTimeField, v.capacity);
        // No fill limit is shown by hiding the fill time field. read_stock_parameter_fields skips
        // the hidden field, so the last fill time stays in the working values and comes back when
        // the box is cleared.
        if (v.unlimited) {
            HideDItem(dialog(), kFillTimeField);
            set_control(kNoFillLimitBox, true);
        } else {
            ShowDItem(dialog(), kFillTimeField);
            set_control(kNoFillLimitBox, false);
        }
        const SInt16 first = first_out_link(g.edited);
        show_flow_constant_field(first, kCookTimeField, &v.time2);
        set_flow_button_title(first, kOvenOutflowButton, 22);
        set_upstream_queue_radios();
        SelIText(dialog(), kOvenCapacityField, 0, 32767);
        break;
    }
    default:
        break;
    }
}

void build_allow_list();
void build_network_list();
void dispose_allow_list();
void show_stock_array_items();
void show_element_navigation();

// Checks the radio for a kind, loads its values if needed, sets the options, then appends and
// fills its page of items. previous is the kind shown before; '?' means that the values must be
// read from the entity afresh. hide_stock_kind_page is its counterpart and must have removed the
// old page first, or two pages would lie on top of each other.
void show_stock_kind_page(SInt16 item, UInt8 previous)
{
    set_control(item, true);
    enable_item_control(dialog(), item, true);
    if (item == kContainerBox) {
        set_control(kConveyorRadio, true);
        // The members belong to the object of the array's owner, so an array element is first
        // traced back to it. A container that already has members cannot be unticked.
        SInt16 owner = is_array_member(g.edited) ? array_owner_of_member(g.edited) : g.edited;
        const SInt16 object = entity_to_object_index(current_parts().model, owner);
        if (object >= 0 && container_has_members(object))
            enable_item_control(dialog(), kContainerBox, false);
    }
    const UInt8 letter = kind_letter_of_item(item);
    // Returning from the documentation page passes the current kind as previous, so nothing is
    // loaded and unsaved entries survive. When values are loaded they replace the whole record,
    // and the one-equation choice, which belongs to the dialog, is carried across by hand.
    if (letter != previous) {
        const bool one_eq = g.values.one_equation;
        g.values = load_stock_values(g.edited, letter, previous == '?');
        g.values.one_equation = one_eq;
        g.values_loaded = true;
    }
    g.kind = letter;
    g.values.outflow_varies = stock_outflow_varies(g.edited, letter);
    show_stock_kind_options(letter, previous == '?');
    // A locked drawing or an open documentation page uses the same area, so the radios and options
    // are set but no kind page is added. page_up then stays false.
    if (g.locked || g.doc_page)
        return;
    g.page_list = 0;
    switch (item) {
    case kStockRadio:
        // An equation that comes from a link is not edited here, so the list used to build one is
        // left out and the area stays empty.
        if (linked())
            break;
        append_ditl_items(dialog(), kStockAllowPage, -kStockPageAnchor);
        g.page_list = kStockAllowPage;
        // An arrayed stock gets the variable list without the keypad. arrayed_box hides and shows
        // the same range of keys when the box is clicked.
        if (g.arrayed)
            show_item_range(dialog(), kStockFirstKey, kStockDeleteKey, false);
        build_allow_list();
        break;
    case kConveyorRadio:
        append_ditl_items(dialog(), kConveyorPage, -kStockPageAnchor);
        g.page_list = kConveyorPage;
        if (has_l_or_z_stock_upstream(g.edited)) {
            set_user_item_proc(dialog(), 52, draw_nothing);
            set_user_item_proc(dialog(), 55, draw_nothing);
        }
        break;
    case kOvenRadio:
        append_ditl_items(dialog(), kOvenPage, -kStockPageAnchor);
        g.page_list = kOvenPage;
        break;
    case kContainerBox:
        if (linked())
            break;
        append_ditl_items(dialog(), kContainerPage, -kStockPageAnchor);
        g.page_list = kContainerPage;
        build_network_list();
        break;
    default:
        break;
    }
    g.page_up = g.page_list != 0;
    fill_stock_parameter_items(letter);
}

// Takes the list down before the items that draw it; the draw procedure returns early once the
// list is null. Calling it again does nothing, since page_up and page_list are cleared.
void remove_kind_page()
{
    dispose_allow_list();
    if (g.page_up && g.page_list)
        remove_ditl_items(dialog(), g.page_list);
    g.page_up = false;
    g.page_list = 0;
}

// Unchecks the old kind and removes its page. Called with the same item twice it takes down the
// page but leaves the option boxes in view; that form serves the documentation page and a rebuild.
void hide_stock_kind_page(SInt16 old_item, SInt16 new_item)
{
    set_control(old_item, false);
    if (old_item != new_item) {
        switch (old_item) {
        case kStockRadio:
            HideDItem(dialog(), kContainerBox);
            HideDItem(dialog(), kNonNegativeBox);
            break;
        case kConveyorRadio:
            HideDItem(dialog(), kContainerBox);
            HideDItem(dialog(), kOption15Box);
            // Several kinds share the option 16 box, so it is enabled again before it is hidden
            // and the next kind does not find it dimmed.
            enable_item_control(dialog(), kOption16Box, true);
            HideDItem(dialog(), kOption16Box);
            break;
        case kOvenRadio:
            HideDItem(dialog(), kOption16Box);
            break;
        case kContainerBox:
            // Going from container to conveyor keeps the conveyor radio checked and the container
            // box in view, because the conveyor shows both as well.
            if (new_item != kConveyorRadio) {
                set_control(kConveyorRadio, false);
                HideDItem(dialog(), kContainerBox);
            }
            break;
        case kQueueRadio:
            HideDItem(dialog(), kContainerBox);
            break;
        default:
            break;
        }
    }
    if (g.locked || g.doc_page)
        return;
    remove_kind_page();
}

void refresh_kind_radios_for_array();

// A click on a kind radio or on the container box; the new kind letter.
UInt8 switch_stock_kind_radio(SInt16 item)
{
    const SInt16 old = checked_kind_item();
    SInt16 fresh = item;
    // A container already has the conveyor radio on, so a click there changes nothing. A click on
    // the container box unticks it, which means going back to a conveyor.
    if (old == kContainerBox) {
        if (item == kConveyorRadio)
            return g.kind;
        if (item == kContainerBox)
            fresh = kConveyorRadio;
    } else if (item == old) {
        return g.kind;
    }
    g.param_error = false;
    g.edited_flag = true;
    const UInt8 old_letter = kind_letter_of_item(old);
    hide_stock_kind_page(old, fresh);
    // Switching back to the kind the entity has loads its own values again.
    const UInt8 previous = kind_letter_of_item(fresh) == entity_kind(g.edited) ? UInt8('?') : old_letter;
    show_stock_kind_page(fresh, previous);
    refresh_kind_radios_for_array();
    // The two icons and the equation title are drawn from the checked kind, so they must be
    // painted again after the change.
    for (SInt16 i : {SInt16(kStockIcon), SInt16(kStockTitleIcon), SInt16(kStockEquationTitle)})
        invalidate_item(dialog(), i, 2);
    return kind_letter_of_item(fresh);
}

// --- The parameter fields and the outflow buttons ---

double dt_now()
{
    // Falls back to 1 when there are no run specs or the step is not positive, so the checks and
    // the rounding have a step above zero to work with.
    return specs() && specs()->dt > 0 ? specs()->dt : 1.0;
}

// One field: false (param_error set, the field selected, the user told) when it is refused.
bool read_field(SInt16 item, bool infinity, SInt16 empty_item, SInt16 bad_item, double *out)
{
    // Checks the text of a field, editable or static. The result is written to *out just on
    // success, so a refused field leaves the caller's number as it was.
    const Field_Check c = check_stock_field(field_or_item_text(item), infinity, empty_item, bad_item);
    if (c.refusal) {
        reject_dialog_field(dialog(), item, c.refusal);
        g.param_error = true;
        return false;
    }
    *out = c.value;
    return true;
}

// Returns false in every case, so a check can end with "return refuse(...)". The whole field is
// selected to let the user type over it.
bool refuse(SInt16 item, const std::string &message)
{
    show_alert_text(message);
    SelIText(dialog(), item, 0, 32767);
    g.param_error = true;
    return false;
}

bool check_minimum_dt(SInt16 item, double value, SInt16 message)
{
    // A time shorter than the step is refused, and one equal to it passes: with a step of 0.25,
    // 0.1 is refused and 0.25 is taken. The callers round to whole steps after this test.
    if (value < dt_now())
        return refuse(item, below_dt_message(message, dt_now()));
    return true;
}

// Reads and checks the number fields of a conveyor or oven page; other kinds pass straight
// through. The numbers are collected in local variables and copied to the working values at the
// end, so a refusal in the third field does not leave the first two changed. The page must be up.
bool read_stock_parameter_fields()
{
    g.param_error = false;
    Stock_Values &v = g.values;
    const double dt = dt_now();
    if (g.kind == 'l') {
        double time = v.time, second = 0, third = 0;
        // When the outflow varies the field holds a message instead of a number. Reading it would
        // fail, so the stored time is kept.
        if (!v.outflow_varies) {
            if (!read_field(kTransitField, true, 45, 46, &time) || !check_minimum_dt(kTransitField, time, 47))
                return false;
            time = round_to_multiple(time, dt);
        }
        if (!read_field(kInflowLimitField, true, 45, 51, &second))
            return false;
        // Written as a negated test so that a value that is not a number is refused along with
        // zero and negative ones. Infinity passes and means no limit.
        if (!(second > 0))
            return refuse(kInflowLimitField, text_of(kDefinitionMessages, 52));
        if (!read_field(kConveyorCapacityField, true, 45, 53, &third))
            return false;
        if (!(third > 0))
            return refuse(kConveyorCapacityField, text_of(kDefinitionMessages, 54));
        const SInt16 secondary = secondary_out_link(g.edited);
        // A finite capacity is refused when the secondary outflow lies on a circular path. An
        // infinite one is accepted there.
        if (std::isfinite(third) && secondary >= 0 && entity_on_circular_path(secondary))
            return refuse(kConveyorCapacityField, text_of(kDefinitionMessages, 117));
        v.time = time;
        v.second = second;
        v.third = third;
    } else if (g.kind == 'z') {
        double capacity = v.capacity, time2 = v.time2, third = 0;
        if (item_shown(dialog(), kFillTimeField)) {
            if (!read_field(kFillTimeField, true, 48, 49, &capacity) || !check_minimum_dt(kFillTimeField, capacity, 50))
                return false;
            capacity = round_to_multiple(capacity, dt);
        }
        if (!v.outflow_varies) {
            // The cook time is read with infinity switched off, unlike the fill time and the
            // capacity of the same page.
            if (!read_field(kCookTimeField, false, 48, 113, &time2) || !check_minimum_dt(kCookTimeField, time2, 56))
                return false;
            time2 = round_to_multiple(time2, dt);
        }
        if (!read_field(kOvenCapacityField, true, 48, 53, &third))
            return false;
        if (!(third > 0))
            return refuse(kOvenCapacityField, text_of(kDefinitionMessages, 54));
        v.capacity = capacity;
        v.time2 = time2;
        v.third = third;
    }
    return true;
}

// The option boxes and radios into the working values (the fields are read apart).
void read_kind_options()
{
    Stock_Values &v = g.values;
    switch (g.kind) {
    case 's':
        // In cycle-time mode the non-negative box shows a forced mark, so option 16 is read in its
        // place.
        if (cycle_time_mode())
            v.option16 = control_on(kOption16Box);
        else
            v.non_negative = control_on(kNonNegativeBox);
        break;
    case 'q':
        if (cycle_time_mode())
            v.option16 = control_on(kOption16Box);
        break;
    case 'l':
        v.option15 = control_on(kOption15Box);
        v.option16 = control_on(kOption16Box);
        break;
    case 'z':
        v.option16 = control_on(kOption16Box);
        v.unlimited = control_on(kNoFillLimitBox);
        break;
    default:
        break;
    }
    // The queue radios can be read while their page is up and not otherwise. If neither is on, as
    // for an oven with some other number, queue_choice keeps its value.
    if ((g.kind == 'l' || g.kind == 'z') && !g.locked && !g.doc_page && g.page_up) {
        if (control_on(kQueueLimited))
            v.queue_choice = 0;
        else if (control_on(kQueueUnlimited))
            v.queue_choice = kInfinity;
    }
}

// Gives the outflow a constant equal to the time in the field. The fields are checked first, so
// that a refused number does not reach the flow. Afterwards outflow_varies is worked out again,
// which turns a static message back into an editable number and changes the button's title. The
// permitted kinds may depend on the flow and are found anew.
void outflow_button()
{
    if (!read_stock_parameter_fields())
        return;
    const bool conveyor = g.kind == 'l';
    const SInt16 outflow = time_outflow();
    if (!conveyor && outflow < 0)
        return;
    if (set_flow_constant_as_kind(outflow, conveyor ? UInt8('m') : UInt8('y'), conveyor ? g.values.time : g.values.time2)) {
        g.values.outflow_varies = stock_outflow_varies(g.edited, g.kind);
        if (conveyor) {
            show_flow_constant_field(outflow, kTransitField, &g.values.time);
            set_flow_button_title(outflow, kConveyorOutflowButton, 21);
        } else {
            show_flow_constant_field(outflow, kCookTimeField, &g.values.time2);
            set_flow_button_title(outflow, kOvenOutflowButton, 22);
        }
    }
    recompute_allowed_kinds();
}

// --- The allow lists and the keypad ---

SInt16 row_entity(SInt16 row)
{
    // A row outside the table gives kNoIndex, so list messages and clicks need no bounds check of
    // their own.
    return row >= 0 && size_t(row) < g.rows.size() ? g.rows[size_t(row)] : kNoIndex;
}

// Rows shown gray and not to be picked: the edited stock itself and, outside the container page,
// entities of kind 'S'. The click handlers repeat the test, since the list still reports a click
// on such a row.
bool row_refused(SInt16 entity)
{
    return entity == g.edited || (g.kind != 'A' && entity_kind(entity) == 'S');
}

// The list's definition procedure, which draws a cell or highlights it. Rows hold no data in the
// list itself; what is drawn comes from g.rows and depends on the kind, the network's equation
// text for a container and the entity's own cell otherwise.
void allow_list_def(SInt16 message, Boolean, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    const SInt16 entity = row_entity(c.v);
    if (message == lDrawMsg) {
        EraseRect(cell);
        if (g.kind == 'A') {
            std::string text;
            aggregate_equation_text(text, entity);
            fit_string_to_width(&text, SInt16(cell->right - cell->left - 10));
            MoveTo(SInt16(cell->left + 5), SInt16(cell->bottom - 5));
            DrawText(text.data(), 0, SInt16(text.size()));
        } else {
            draw_entity_list_cell(entity, *cell);
        }
        if (row_refused(entity))
            fill_gray_rect(*cell);
        return;
    }
    if (message != lHiliteMsg)
        return;
    // The cell is noted before the refusal test, so a click on a gray row is recorded too although
    // it does not light up.
    g.last_cell = c;
    g.cell_hilited = true;
    // Inverting the same cell twice restores it, so one call serves for switching the highlight
    // both on and off.
    if (!row_refused(entity))
        InvertRect(cell);
}

// Makes the one-column list inside the page's first item. The item's frame is kept clear by one
// pixel on each side and 15 are left at the right for the scroll bar. g.rows must be filled first,
// because the cells are drawn from it.
void make_list(SInt16 rows)
{
    Rect view = dialog_item_rect(dialog(), kStockPageFirst);
    view.right = SInt16(view.right - 15);
    view.left = SInt16(view.left + 1);
    view.top = SInt16(view.top + 1);
    view.bottom = SInt16(view.bottom - 1);
    g.list_frame = view;
    // The definition must be registered before LNew, which is given its number.
    register_list_definition(kAllowListDefinition, allow_list_def);
    const Rect bounds{0, 0, 0, 1};
    // Created with drawing off, and switched on after the rows are added, so that the list is not
    // painted row by row while it grows.
    g.allow_list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left - 2)}, kAllowListDefinition, dialog(),
                        false, false, false, true);
    if (!g.allow_list)
        return;
    (*g.allow_list)->selFlags = kOneCellSelection;
    if (rows > 0)
        LAddRow(rows, 0, g.allow_list);
    LDoDraw(true, g.allow_list);
}

void draw_stock_allow_list(DialogPtr, SInt16)
{
    if (!g.allow_list || linked())
        return;
    LUpdate(dialog()->visRgn, g.allow_list);
    // The frame goes one pixel outside the view and 15 further to the right, so that it encloses
    // the scroll bar.
    Rect frame = g.list_frame;
    InsetRect(&frame, -1, -1);
    frame.right = SInt16(frame.right + 15);
    FrameRect(&frame);
}

void sk_draw_allow_title_frame(DialogPtr, SInt16 item)
{
    if (linked())
        return;
    Rect r = dialog_item_rect(dialog(), item);
    FrameRect(&r);
    const std::string title = g.kind == 'A' ? text_of(kMessages2001, 28) : text_of(kDefinitionMessages, kVariablesTitleItem);
    MoveTo(SInt16(r.left + 4), SInt16(r.bottom - 4));
    DrawText(title.data(), 0, SInt16(title.size()));
}

void install_list_items()
{
    set_user_item_proc(dialog(), kStockPageFirst, draw_stock_allow_list);
    set_user_item_proc(dialog(), kStockAllowTitle, sk_draw_allow_title_frame);
}

// Fills the rows with the entities an equation may name, sorted by name. Empty slots, the stock
// itself, kind 'g' and single array elements are left out; an array appears once, through its
// owner, and stock_list_click then asks which element is meant.
void build_allow_list()
{
    g.rows.clear();
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e || SInt16(i) == g.edited || (**e).kind == 'g' || (**e).array_kind == kArrayElement)
            continue;
        g.rows.push_back(SInt16(i));
    }
    if (!g.rows.empty()) {
        // The sort works on a handle, so the indices are copied in and out. If there is no memory
        // for it, the list is still shown, in slot order.
        if (Handle h = NewHandle(Size(g.rows.size() * sizeof(SInt16)))) {
            std::memcpy(*h, g.rows.data(), g.rows.size() * sizeof(SInt16));
            sort_entity_indices_by_name(h, SInt16(g.rows.size()));
            std::memcpy(g.rows.data(), *h, g.rows.size() * sizeof(SInt16));
            DisposeHandle(h);
        }
    }
    make_list(SInt16(g.rows.size()));
    install_list_items();
}

// Offers the flow networks among the container's members, one row each. A network is taken if
// every entity of its whole chain passes the inflow rule. The chain made for that test is disposed
// in each round, and the networks and members after the loop.
void build_network_list()
{
    g.rows.clear();
    LIST *members = container_member_entities(g.edited);
    LIST *networks = members ? flow_chains_for_list(members) : nullptr;
    for (SInt32 p = list_first(networks); networks && p != list_end(networks); p = list_next(p, networks)) {
        LIST *network = nullptr;
        list_get(&network, p, networks);
        const SInt16 first = flow_chain_member(network, list_first(network));
        LIST *whole = flow_chain_list(first, kChainAll);
        const bool offered = whole && all_entities_pass_inflow_rule(whole);
        list_dispose(whole);
        if (offered)
            g.rows.push_back(first);
    }
    dispose_flow_chains(networks);
    list_dispose(members);
    make_list(SInt16(g.rows.size()));
    install_list_items();
}

void dispose_allow_list()
{
    // The rows are cleared with the list, so no index of a previous page can be picked from the
    // next one.
    if (g.allow_list)
        LDispose(g.allow_list);
    g.allow_list = nullptr;
    g.rows.clear();
}

// The row the user clicked, or -1.
SInt16 clicked_row_entity()
{
    // Lets the List Manager follow the press, then finds the row. The flag is cleared first so
    // that a highlight from an earlier click is not taken for this one. A selected cell is
    // deselected again, because a click inserts something and is not meant to leave a choice
    // standing.
    g.cell_hilited = false;
    const EventRecord &event = current_event();
    LClick(event.where, event.modifiers, g.allow_list);
    Cell c{0, 0};
    if (!LGetSelect(true, &c, g.allow_list))
        return g.cell_hilited ? row_entity(g.last_cell.v) : kNoIndex;
    LSetSelect(false, c, g.allow_list);
    return row_entity(c.v);
}

void make_equation_active()
{
    DialogPeek peek = reinterpret_cast<DialogPeek>(dialog());
    // editField counts from zero and item numbers from one, hence the 1 added. The caret or
    // selection the equation had is restored, so that a name or key lands where the user was last
    // typing.
    if (peek->editField + 1 != kStockEquation) {
        TEHandle te = dialog_item_edit_record(dialog(), kStockEquation);
        const SInt16 start = te ? (**te).selStart : 0, end = te ? (**te).selEnd : 0;
        SelIText(dialog(), kStockEquation, start, end);
    }
}

void stock_list_click()
{
    if (linked() || !g.allow_list)
        return;
    const SInt16 entity = clicked_row_entity();
    if (entity < 0 || entity == g.edited || entity_kind(entity) == 'S')
        return;
    make_equation_active();
    // An array does not go in by its plain name: the chooser asks for the whole or for one
    // element. An empty answer inserts nothing.
    std::string name = entity_display_name(entity);
    if (is_arrayed_entity(entity))
        name = choose_element_reference(entity, kChooseWholeOrOne, false);
    if (!name.empty())
        insert_field_text(dialog(), kStockEquation, name);
    g.edited_flag = true;
}

void network_list_click()
{
    if (linked() || !g.allow_list)
        return;
    const SInt16 entity = clicked_row_entity();
    if (entity < 0 || entity == g.edited)
        return;
    std::string text;
    bool too_large = false;
    aggregate_equation_text(text, entity, &too_large);
    // A network replaces the whole text, unlike a variable, which is inserted at the caret. The
    // warning about size comes after the text is in place.
    set_field_text(dialog(), kStockEquation, text);
    g.edited_flag = true;
    if (too_large)
        show_alert_text(text_of(kDefinitionMessages, kNetworkTooLargeItem));
}

void keypad_key(SInt16 item)
{
    make_equation_active();
    // The key is passed as its position on the keypad, counted from zero, together with the state
    // of the Alt labels, since some keys type something else while Alt is held.
    keypad_insert(dialog(), kStockEquation, SInt16(item - kStockFirstKey), g.kit.option_labels);
    g.edited_flag = true;
    edited_notice();
}

void delete_key()
{
    make_equation_active();
    keypad_delete(dialog(), kStockEquation);
    g.edited_flag = true;
    if (field_text(dialog(), kStockEquation).empty())
        shows_entity_notice();
    else
        edited_notice();
}

// --- The array items ---

void show_element_navigation();

Sset_List_Handle model_sets()
{
    Simulation_Handle s = current_simulation_model();
    return s ? reinterpret_cast<Sset_List_Handle>(model_sset_list((**s).model)) : nullptr;
}

bool model_has_sets() { return sset_list_count(model_sets()) > 0; }

// Asks whether the flows of the stock agree with it being arrayed over this list. A null list asks
// the same about a plain stock.
bool fits(Subscript_List list, UInt8 kind) { return flow_arrays_fit(g.entity, list, kind); }

// Finds a list of one or two sets that fits the flows, or null. The caller owns it and must
// dispose it, even if it just wanted to know whether one exists.
Subscript_List first_candidate(bool two, UInt8 kind)
{
    Subscript_List out = nullptr;
    if (two)
        find_fitting_list_2d(g.entity, kind, &out);
    else
        find_fitting_list_1d(g.entity, kind, &out);
    return out;
}

// Sets the arrayed box and whether it can be clicked. For a plain stock some fitting list must
// exist; for an arrayed one the flows must also allow it to become plain. Both cases need
// may_be_arrayed as well.
void set_arrayed_box()
{
    Subscript_List c1 = first_candidate(false, g.kind), c2 = first_candidate(true, g.kind);
    const bool any = c1 || c2;
    dispose_subscript_list(c1);
    dispose_subscript_list(c2);
    set_control(kStockArrayed, g.arrayed);
    bool enabled = any && g.may_be_arrayed;
    if (g.arrayed && !fits(nullptr, g.kind))
        enabled = false;
    enable_item_control(dialog(), kStockArrayed, enabled || (g.arrayed && g.may_be_arrayed && fits(nullptr, g.kind)));
}

// Shows the array controls that suit the present state, hiding the group first so that nothing is
// left over from the state before. A locked drawing and a container show none. An array with sets
// in the model gets popups, the second one for two dimensions; without sets there is just the
// button that makes them.
void show_stock_array_items()
{
    const SInt16 group[] = {kStockArrayed + 1, kStockDimensionPopup, kStockFirstSetPopup, kStockSecondSetPopup,
                            kStockSetsButton, 28, 31};
    if (g.locked) {
        HideDItem(dialog(), kStockArrayed);
        for (SInt16 item : group)
            HideDItem(dialog(), item);
        return;
    }
    for (SInt16 item : group)
        HideDItem(dialog(), item);
    if (g.kind == 'A') {
        HideDItem(dialog(), kStockArrayed);
        return;
    }
    if (g.arrayed && model_has_sets()) {
        ShowDItem(dialog(), kStockDimensionPopup);
        ShowDItem(dialog(), kStockFirstSetPopup);
        if (dimension_count(g.working_list) == 2)
            ShowDItem(dialog(), kStockSecondSetPopup);
        // The sets can be changed while one equation serves the array, not while the elements have
        // their own.
        enable_item_control(dialog(), kStockSetsButton, g.one_eq);
        ShowDItem(dialog(), kStockSetsButton);
        set_control(kContainerBox, false);
        enable_item_control(dialog(), kContainerBox, false);
    } else if (g.arrayed) {
        ShowDItem(dialog(), kStockDimensionsButton);
        set_control(kContainerBox, false);
        enable_item_control(dialog(), kContainerBox, false);
    }
    set_arrayed_box();
    ShowDItem(dialog(), kStockArrayed);
    InvalRect(&kWholeDialog);
}

// Finds the kinds allowed for the array as it stands in the dialog, which the entity may not have
// yet. The dialog's array state is lent to the entity, the rules are asked, and the entity's own
// three values are put back. Nothing between the two steps may return early, or the entity would
// keep the borrowed state.
void refresh_kind_radios_for_array()
{
    Model_Index ref = make_ref(current_simulation_model(), g.entity);
    Handle own_info = ref_entity_array_info(ref);
    const UInt8 own_kind = ref_entity_array_kind(ref);
    const bool own_one_eq = ref_array_single_equation(ref);
    Handle temporary = nullptr;
    // Built on a clone, so that disposing it afterwards does not take the working list along.
    if (g.arrayed && g.working_list)
        temporary = new_array_info(clone_subscript_list(g.working_list));
    ref_set_entity_array_info(ref, temporary);
    ref_set_entity_array_kind(ref, temporary ? kArrayedEntity : kPlainEntity);
    ref_set_array_single_equation(ref, g.one_eq);
    recompute_allowed_kinds();
    ref_set_entity_array_info(ref, own_info);
    ref_set_entity_array_kind(ref, own_kind);
    ref_set_array_single_equation(ref, own_one_eq);
    if (temporary)
        dispose_array_info(temporary);
    // With an equation per element the kind is fixed, and changing it means going back to one
    // equation first.
    if (g.arrayed && !g.one_eq)
        disable_other_kind_radios();
    else
        enable_allowed_kind_radios();
    enable_item_control(dialog(), kContainerBox, !g.arrayed && kind_allowed('A'));
}

// The stock becomes an array over the sets of `list`, its elements made and filed with the
// sets' users; false (the stock plain) when the elements cannot be made.
bool make_entity_array(Model_Index ref, Subscript_List list)
{
    Subscript_List copy = clone_subscript_list(list);
    if (!copy)
        return false;
    // Starts at the first element, whatever element the dialog was showing in the list it was
    // given.
    reset_subscript_tuple(copy);
    Handle info = new_array_info(copy);
    if (!info) {
        dispose_subscript_list(copy);
        return false;
    }
    ref_set_entity_array_kind(ref, kArrayedEntity);
    ref_set_entity_array_info(ref, info);
    ref_set_array_single_equation(ref, g.one_eq);
    // The entity has been marked as arrayed by now, so a failure has to undo that as well as
    // delete what was built.
    if (!build_array_elements(g.entity, copy, true)) {
        delete_entity_array(ref);
        ref_set_entity_array_kind(ref, kPlainEntity);
        return false;
    }
    attach_array_to_sets(g.entity, copy);
    return true;
}

// Brings the entity in line with the dialog's array choice. Not arrayed: the array is deleted and
// the flows are bound again. Same sets as before: nothing is done, so the elements keep their
// contents. Other sets: the array is deleted and built again. No array before: it is built and the
// entity's partners are told.
void apply_stock_array_setup(Subscript_List list)
{
    Model_Index ref = make_ref(current_simulation_model(), g.entity);
    if (!g.arrayed) {
        // Must be read before the array is deleted, since the list goes with it. It decides
        // whether partners have to be unlinked.
        const bool had_list = entity_subscript_list(g.entity) != nullptr;
        if (ref_entity_array_info(ref)) {
            delete_entity_array(ref);
            ref_set_entity_array_info(ref, nullptr);
        }
        rebind_entity_flows(ref);
        ref_set_entity_array_kind(ref, kPlainEntity);
        if (had_list)
            unlink_entity_partners(g.entity);
        return;
    }
    if (!list)
        return;
    Subscript_List own = entity_subscript_list(g.entity);
    if (own) {
        if (same_subscript_sets(own, list))
            return;
        delete_entity_array(ref);
        if (make_entity_array(ref, list))
            rebind_entity_flows(ref);
        return;
    }
    if (!make_entity_array(ref, list))
        return;
    rebind_entity_flows(ref);
    entity_became_arrayed(g.entity, entity_subscript_list(g.entity));
}

void arrayed_box()
{
    // The control still shows the state before the click, so the new state is its opposite. The
    // mark itself is set later, in set_arrayed_box.
    const bool on = !control_on(kStockArrayed);
    g.arrayed = on;
    if (on) {
        // The first click starts with one dimension over the model's first set. If the flows do
        // not agree with that, the first list that fits takes its place.
        if (!g.working_list && model_has_sets()) {
            Simulation_Handle s = current_simulation_model();
            g.working_list = new_subscript_list(s ? (**s).model : nullptr, 1);
            append_subscript_dimension(g.working_list, sset_at_position(model_sets(), sset_list_first(model_sets())));
        }
        if (!fits(g.working_list, g.kind)) {
            dispose_subscript_list(g.working_list);
            g.working_list = first_candidate(false, g.kind);
        }
        if (g.kind == 's' && g.page_list == kStockAllowPage)
            show_item_range(dialog(), kStockFirstKey, kStockDeleteKey, false);
    } else {
        // Leaving the array while an element is shown needs a reload, because the edited entity
        // has to go back from the element to the stock.
        if (!g.one_eq) {
            g.reload = true;
            drop_dde_links(g.edited);
            g.one_eq = true;
        }
        dispose_subscript_list(g.working_list);
        g.working_list = nullptr;
        set_control(kContainerBox, false);
        enable_item_control(dialog(), kContainerBox, kind_allowed('A'));
        if (g.kind == 's' && g.page_list == kStockAllowPage)
            show_item_range(dialog(), kStockFirstKey, kStockDeleteKey, true);
        // Turning the array off acts on the entity at once. Turning it on waits for the store or
        // for the one-equation box.
        apply_stock_array_setup(nullptr);
    }
    show_stock_array_items();
    show_element_navigation();
    refresh_kind_radios_for_array();
    InvalRect(&kWholeDialog);
}

void draw_dimens_popup(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    r.bottom = SInt16(r.bottom - 1);
    r.right = SInt16(r.right - 1);
    draw_popup_box(r, !g.one_eq);
    char text[64];
    std::snprintf(text, sizeof text, text_of(kDefinitionMessages, 10).c_str(),
                  int(std::max<SInt32>(1, dimension_count(g.working_list))));
    MoveTo(SInt16(r.left + 3), SInt16(r.bottom - 5));
    DrawText(text, 0, SInt16(std::strlen(text)));
    if (!g.one_eq)
        fill_gray_rect(r);
}

void draw_sset_popup(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    r.bottom = SInt16(r.bottom - 1);
    r.right = SInt16(r.right - 1);
    draw_popup_box(r, !g.one_eq);
    // The first popup shows dimension 0 and the second dimension 1. The text stays empty if the
    // list has no such dimension, and a set without a name gets message 103.
    const SInt32 dim = item == kStockFirstSetPopup ? 0 : 1;
    std::string text;
    if (dimension_count(g.working_list) > dim) {
        Sset_Handle set = subscript_dimension_set(g.working_list, dim);
        Handle name = set ? sset_name(set) : nullptr;
        text = name ? std::string(*name) : text_of(kMessages2001, 103);
    }
    fit_string_to_width(&text, SInt16(r.right - r.left - 20));
    MoveTo(SInt16(r.left + 3), SInt16(r.bottom - 5));
    DrawText(text.data(), 0, SInt16(text.size()));
    if (!g.one_eq)
        fill_gray_rect(r);
}

void array_popup(SInt16 item)
{
    if (!g.one_eq)
        return;
    if (item == kStockDimensionPopup) {
        Subscript_List c1 = first_candidate(false, g.kind), c2 = first_candidate(true, g.kind);
        const bool one_fits = c1 != nullptr, two_fit = c2 != nullptr;
        dispose_subscript_list(c1);
        dispose_subscript_list(c2);
        dimension_count_popup(dialog(), item, kDimensionCountMenu, model_sets(), &g.working_list, one_fits, two_fit);
        // If the flows do not accept the user's choice, a fitting list with the same number of
        // dimensions is tried first, then one with the other number. Choosing two sets where none
        // of that size fits thus ends with one set.
        if (!fits(g.working_list, g.kind)) {
            const bool two = dimension_count(g.working_list) == 2;
            dispose_subscript_list(g.working_list);
            g.working_list = first_candidate(two, g.kind);
            if (!g.working_list)
                g.working_list = first_candidate(!two, g.kind);
        }
        show_stock_array_items();
    } else {
        subset_popup_menu(dialog(), item, item == kStockFirstSetPopup ? kFirstSetMenu : kSecondSetMenu, model_sets(),
                          g.working_list, item == kStockFirstSetPopup ? 0 : 1, g.kind);
    }
    refresh_kind_radios_for_array();
    invalidate_item(dialog(), kStockName);
    invalidate_item(dialog(), kStockEquationTitle);
    InvalRect(&kWholeDialog);
}

// The dimension dialog; the working list follows the sets it leaves.
void dimension_button()
{
    array_dimension_dialog();
    Sset_List_Handle sets = model_sets();
    // The user may have deleted a set that the working list still names. Such a dimension is moved
    // to the model's first set, so that no handle to a deleted set stays in the list.
    for (SInt32 i = 0, n = dimension_count(g.working_list); i < n; ++i)
        if (!sset_list_contains(sets, subscript_dimension_set(g.working_list, i)))
            set_subscript_dimension_set(g.working_list, i, sset_at_position(sets, sset_list_first(sets)));
    if (dimension_count(g.working_list) == 0 && model_has_sets()) {
        dispose_subscript_list(g.working_list);
        Simulation_Handle s = current_simulation_model();
        g.working_list = new_subscript_list(s ? (**s).model : nullptr, 1);
        append_subscript_dimension(g.working_list, sset_at_position(sets, sset_list_first(sets)));
    }
    // The edited sets may no longer agree with the flows. Lists of the same size are tried first,
    // then of the other; if neither fits, the stock is no longer arrayed.
    if (!fits(g.working_list, g.kind)) {
        const bool two = dimension_count(g.working_list) == 2;
        dispose_subscript_list(g.working_list);
        g.working_list = first_candidate(two, g.kind);
        if (!g.working_list)
            g.working_list = first_candidate(!two, g.kind);
        if (!g.working_list)
            g.arrayed = false;
    }
    show_stock_array_items();
    show_element_navigation();
    refresh_kind_radios_for_array();
    InvalRect(&kWholeDialog);
}

// --- One equation per element: the element shown and the moves between elements ---

enum : SInt16 {
    kRowCaption = 35, kColumnCaption = 36, kNextRow = 37, kPreviousRow = 38, kNextColumn = 39,
    kPreviousColumn = 40, kRowNumber = 41, kColumnNumber = 42, kNextElement = 43,
};

void show_element_position()
{
    char text[32];
    // Subscripts are kept from zero and shown from one, so the first row reads 1.
    std::snprintf(text, sizeof text, "%ld", long(subscript_value(g.working_list, 0) + 1));
    set_item_text(dialog(), kRowNumber, text);
    if (dimension_count(g.working_list) > 1) {
        std::snprintf(text, sizeof text, "%ld", long(subscript_value(g.working_list, 1) + 1));
        set_item_text(dialog(), kColumnNumber, text);
    }
}

// Hides the ten items and shows those that apply. The one-equation box appears for an array; the
// arrows and the position appear when the elements have their own equations, and the column items
// and the next-element button need a second dimension.
void show_element_navigation()
{
    const SInt16 all[] = {kStockOneEquation, kRowCaption, kNextRow, kPreviousRow, kRowNumber, kColumnCaption,
                          kPreviousColumn, kNextColumn, kColumnNumber, kNextElement};
    for (SInt16 item : all)
        HideDItem(dialog(), item);
    if (g.doc_page || !g.arrayed || g.locked)
        return;
    set_control(kStockOneEquation, g.one_eq);
    ShowDItem(dialog(), kStockOneEquation);
    if (g.one_eq)
        return;
    for (SInt16 item : {SInt16(kRowCaption), SInt16(kNextRow), SInt16(kPreviousRow), SInt16(kRowNumber)})
        ShowDItem(dialog(), item);
    if (dimension_count(g.working_list) > 1)
        for (SInt16 item : {SInt16(kColumnCaption), SInt16(kPreviousColumn), SInt16(kNextColumn),
                            SInt16(kColumnNumber), SInt16(kNextElement)})
            ShowDItem(dialog(), item);
    show_element_position();
}

// Tells whether an arrow has somewhere to go. The same test greys the arrow and stops a click on
// it, so the two cannot disagree. Column moves need a second dimension.
bool move_possible(SInt16 item)
{
    if (!g.working_list)
        return false;
    switch (item) {
    case kNextRow: return subscript_can_step_forward(g.working_list, 0);
    case kPreviousRow: return subscript_can_step_back(g.working_list, 0);
    case kNextColumn: return dimension_count(g.working_list) > 1 && subscript_can_step_forward(g.working_list, 1);
    case kPreviousColumn: return dimension_count(g.working_list) > 1 && subscript_can_step_back(g.working_list, 1);
    default: return false;
    }
}

// The arrows, each its coded icon, painted gray when its move is not possible.
SInt16 element_arrow_icon(SInt16 item)
{
    switch (item) {
    case kNextRow: return kUpRowReleased;
    case kPreviousRow: return kDownRowReleased;
    case kNextColumn: return kRightColumnReleased;
    default: return kLeftColumnReleased;
    }
}

void draw_element_arrow(DialogPtr, SInt16 item)
{
    if (!g.working_list || dimension_count(g.working_list) == 0)
        return;
    Rect r = dialog_item_rect(dialog(), item);
    EraseRect(&r);
    const bool live = move_possible(item);
    draw_icon_by_code(r, element_arrow_icon(item), live ? 1 : 0);
    if (!live)
        fill_gray_rect(r);
}

// Follows the press on an arrow the way a push button does; true when it comes up inside.
bool track_element_arrow(SInt16 item)
{
    const Rect r = dialog_item_rect(dialog(), item);
    switch (item) {
    case kNextRow: return track_icon_button_a(dialog(), r);
    case kPreviousRow: return track_icon_button_b(dialog(), r);
    case kNextColumn: return track_icon_button_c(dialog(), r);
    default: return track_icon_button_d(dialog(), r);
    }
}

void choose_edited_element()
{
    if (g.arrayed && !g.one_eq) {
        // If no element exists for the current subscripts, the owner is edited in its place, so
        // that g.edited still names an entity.
        const SInt16 element = array_element_for_tuple(g.entity, g.working_list);
        g.edited = element >= 0 ? element : g.entity;
    } else {
        g.edited = g.entity;
    }
}

bool commit_stock_definition();

// Commits the element shown; the page then shows the element `step` moves to.
void element_move(SInt16 item)
{
    // The arrows are user items and need their own tracking; letting go outside one cancels the
    // move. The next-element button is passed straight on.
    if (item != kNextElement && (!move_possible(item) || !track_element_arrow(item)))
        return;
    // The element on show is stored before the subscripts change. If it is refused, the user stays
    // on it and its text is not lost.
    if (!commit_stock_definition())
        return;
    switch (item) {
    case kNextRow: step_subscript_forward(g.working_list, 0); break;
    case kPreviousRow: step_subscript_back(g.working_list, 0); break;
    case kNextColumn: step_subscript_forward(g.working_list, 1); break;
    case kPreviousColumn: step_subscript_back(g.working_list, 1); break;
    default:
        if (next_subscript_tuple(g.working_list) == dimension_count(g.working_list))
            SysBeep(1);
        break;
    }
    g.reload = true;
    InvalRect(&kWholeDialog);
}

// Switches between one equation and one per element. Towards elements, the array is built at once
// and each element receives the current options and parameters. Back to one equation, just the
// flags change here; the elements are given the common equation when the dialog closes.
void one_equation_box()
{
    if (control_on(kStockOneEquation)) {
        set_control(kStockOneEquation, false);
        // The kind picked in the dialog is stored before the elements are built, so that the array
        // is not made from a stock still of its old kind.
        if (g.kind != entity_kind(g.entity))
            change_entity_kind(g.entity, g.kind);
        mark_definition_kind_changed(g.entity);
        g.one_eq = false;
        drop_dde_links(g.edited);
        reset_subscript_tuple(g.working_list);
        apply_stock_array_setup(g.working_list);
        // Set separately because apply_stock_array_setup returns early when the array already has
        // these sets, and the flag would then keep its old value.
        ref_set_array_single_equation(make_ref(current_simulation_model(), g.entity), false);
        choose_edited_element();
        refresh_kind_radios_for_array();
        for (SInt16 item : {SInt16(kOption16Box), SInt16(kOption15Box), SInt16(kNonNegativeBox)})
            enable_item_control(dialog(), item, false);
        read_kind_options();
        g.values.one_equation = false;
        store_stock_values(g.entity, g.values);
        struct Each {
            static bool visit(SInt16 element, void *data)
            {
                store_stock_values(element, *static_cast<const Stock_Values *>(data));
                return true;
            }
        };
        for_each_array_element(g.entity, Each::visit, &g.values);
    } else {
        set_control(kStockOneEquation, true);
        g.one_eq = true;
        // The permitted kinds are found again in rebuild_page, after the edited entity has changed
        // from the element to the stock.
        g.kinds_stale = true;
        for (SInt16 item : {SInt16(kOption16Box), SInt16(kOption15Box), SInt16(kNonNegativeBox)})
            enable_item_control(dialog(), item, true);
    }
    g.box34_changes = !g.box34_changes;
    drop_dde_links(g.edited);
    g.reload = true;
    show_element_navigation();
    InvalRect(&kWholeDialog);
}

bool working_list_complete()
{
    // A list without dimensions counts as complete, because the loop then finds nothing missing.
    for (SInt32 i = 0, n = dimension_count(g.working_list); i < n; ++i)
        if (!subscript_dimension_set(g.working_list, i))
            return false;
    return true;
}

// Closing an arrayed stock with one equation: every element takes the stock's equation.
void finish_stock_array()
{
    // Runs at closing and needs the array to exist already; a stock that did not become an array
    // is left alone.
    if (!g.arrayed || !is_arrayed_entity(g.entity))
        return;
    if (shell_services().set_watch_cursor)
        shell_services().set_watch_cursor(true);
    Model_Index ref = make_ref(current_simulation_model(), g.entity);
    const bool varies = stock_outflow_varies(g.entity, g.kind);
    if (!g.one_eq) {
        // The elements keep their own equations; the owner is whole when every one is defined.
        drop_dde_links(g.entity);
        ref_set_array_single_equation(ref, false);
        if (g.working_list)
            replace_entity_subscript_list(g.entity, clone_subscript_list(g.working_list));
        // A varying outflow keeps its own array mode. One that holds a constant follows the
        // stock's, and is told whether the mode differs from an array that existed at opening.
        if (!varies)
            share_array_mode_with_outflows(ref, g.box34_changes && g.arrayed_at_open);
        update_array_defined_flag(g.entity);
        return;
    }
    ref_set_array_single_equation(ref, true);
    // Each element loses what it had of its own (links, poster, documentation) before it takes
    // the stock's equation.
    reset_array_elements(g.entity);
    reset_subscript_tuple(g.working_list);
    // Must come after reset_array_elements, which would otherwise wipe out what the elements
    // receive here.
    hand_equation_to_elements(g.entity);
    if (!varies)
        share_array_mode_with_outflows(ref, g.box34_changes && g.arrayed_at_open);
    // The outflows have elements of their own, whose kinds are brought up to date after the
    // stock's elements have their equation.
    for (SInt16 i = 0, n = count_out_links(g.entity); i < n; ++i)
        refresh_flow_element_kinds(out_link_at(g.entity, i), !varies);
    update_array_defined_flag(g.entity);
}

// --- Storing and committing ---

// The message stands in the row of buttons, the units button's too, which it hides with them.
void show_error(const std::string &text)
{
    show_kit_error(&g.kit, kStockError, {kStockOk, kStockCancel, kStockPageToggle, kStockPoster}, text);
    Rect units = dialog_item_rect(dialog(), kStockUnits), area = dialog_item_rect(dialog(), kStockError), both;
    // The units button is hidden if it really overlaps the message. Entering it in error_hidden is
    // what makes the end of the message show it again.
    if (item_shown(dialog(), kStockUnits) && SectRect(&units, &area, &both)) {
        HideDItem(dialog(), kStockUnits);
        g.kit.error_hidden.push_back(kStockUnits); // shown again with the buttons
    }
}

bool store_documentation()
{
    // The documentation is in the field while its page is up and in g.doc_text otherwise; taking
    // it from the wrong place would store old text. A text over the limit raises a flag, and the
    // result is then false.
    if (g.doc_page || g.locked)
        store_dialog_text_in_entity(dialog(), kStockPageFirst, g.edited);
    else
        store_documentation_text(g.doc_text, g.edited);
    return !field_flags().text_too_long;
}

// Checks the dialog and stores the equation in the edited entity; false keeps the dialog open. The
// order matters: options and fields first, then the documentation, then the array, then the
// compile, with the parameters lent to the entity for its duration. Callers that need the entity
// unchanged after a refusal take a snapshot before, as commit_stock_definition does.
bool validate_and_store_stock()
{
    const SInt16 item = checked_kind_item();
    const UInt8 letter = kind_letter_of_item(item);
    Entity_Handle e = edited_entity();
    if (!e)
        return false;
    const bool container_new = letter == 'A' && (**e).kind != 'A';
    // The container's first input before the compile. Comparing it with the first one afterwards
    // shows whether another network was chosen and has to be bound.
    const SInt16 first_input = letter == 'A' && (**e).input_count > 0 && (**e).inputs
                                   ? reinterpret_cast<const SInt16 *>(*(**e).inputs)[0]
                                   : kNoIndex;
    // In a locked drawing the documentation is the part that can change. The equation is set again
    // from the entity's own text, under its own kind.
    if (g.locked) {
        if (!store_documentation())
            return false;
        std::string text = entity_equation_text(g.edited);
        std::vector<char> writable(text.begin(), text.end());
        writable.push_back('\0');
        g.store_status = set_entity_equation_text(g.edited, letter, writable.data(), nullptr, 0);
        return true;
    }
    read_kind_options();
    if (!g.doc_page && !read_stock_parameter_fields())
        return false;
    // A linked equation is a static item. It is made editable so that its text can be read and
    // selected, and made static again once that is done.
    make_item_editable(dialog(), kStockEquation);
    if (!store_documentation())
        return false;
    SelIText(dialog(), kStockEquation, 0, 0);
    std::string text = field_text(dialog(), kStockEquation);
    if (Size(text.size()) > kMaxDefinitionText) {
        show_alert_text(text_of(kDefinitionMessages, 8));
        return false;
    }
    if (linked())
        make_item_static(dialog(), kStockEquation);
    // Compile under the dialog's kind with its parameters in the entity for the moment.
    e = edited_entity();
    // The five values changed for the compile are saved here and put back after it, whether it
    // succeeded or not. The lasting values are written from g.values through
    // store_stock_parameters.
    const double saved208 = (**e).stock_params[kParamTransitTime], saved216 = (**e).stock_params[kParamCapacity],
                 saved224 = (**e).stock_params[kParamInflowLimit];
    const SInt16 saved350 = (**e).flags, saved338 = (**e).entity_options;
    (**e).stock_params[kParamCapacity] = g.values.third;
    (**e).stock_params[kParamInflowLimit] = g.values.second;
    (**e).stock_params[kParamTransitTime] = primary_outflow_varies(g.edited) ? kInfinity : g.values.time;
    (**e).flags = SInt16(g.values.non_negative ? ((**e).flags | kFlagNonNegative) : ((**e).flags & ~kFlagNonNegative));
    ref_set_array_single_equation(make_ref(current_simulation_model(), g.edited), g.one_eq);
    // An element must not set up the array, which belongs to the owner.
    if (g.edited == g.entity)
        apply_stock_array_setup(g.working_list);
    // set_entity_equation_text is given a writable text ending in a zero byte, so it gets a copy
    // rather than the string's own characters.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    SInt16 status = set_entity_equation_text(g.edited, letter, writable.data(), nullptr, 0);
    // An equation held back is treated as a failure: the status becomes zero and the reason is
    // shown. The test for error_shown below then keeps a second message from replacing it.
    if (status == kEquationHeldBack) {
        const char *message = compiler_state().compile_message;
        status = 0;
        show_error(message ? message : text_of(kDefinitionMessages, kHeldBackItem));
    }
    g.store_status = status;
    // The entity is fetched again before the values go back, because building the array and
    // compiling may have changed what lies behind the old handle.
    e = edited_entity();
    (**e).stock_params[kParamTransitTime] = saved208;
    (**e).stock_params[kParamCapacity] = saved216;
    (**e).stock_params[kParamInflowLimit] = saved224;
    (**e).flags = saved350;
    (**e).entity_options = saved338;
    // A stock that has just become a container counts as stored even if its text does not compile,
    // since it may not have a network yet.
    if (container_new)
        g.store_status = 1;
    if (!g.store_status) {
        const char *message = compiler_state().compile_message;
        if (message && *message && !g.kit.error_shown)
            show_error(message);
        const SInt32 start = compiler_state().error_start, end = compiler_state().error_end;
        // The part of the equation that caused the error is selected. The positions are 32-bit and
        // the call takes 16, so they are clamped to 0 to 32767.
        SelIText(dialog(), kStockEquation, SInt16(std::clamp<SInt32>(start, 0, 32767)),
                 SInt16(std::clamp<SInt32>(end, 0, 32767)));
        shows_entity_notice();
        return false;
    }
    (**edited_entity()).document_option = g.doc_page ? 1 : 0;
    g.doc_text.clear();
    if (letter == 'A') {
        e = edited_entity();
        const SInt16 now_first = (**e).input_count > 0 && (**e).inputs ? reinterpret_cast<const SInt16 *>(*(**e).inputs)[0]
                                                                       : kNoIndex;
        // The flows are bound again if the inputs are gone, the first one changed, or the stock is
        // a new container. The old first input is passed along so that the former network can be
        // let go.
        if (!(**e).inputs || now_first != first_input || container_new)
            rebind_aggregate_network(g.edited, first_input, false);
    }
    return true;
}

void give_units_and_poster()
{
    if (g.units && !g.locked)
        spread_stock_units(g.edited, g.units);
    // While a run is paused, or in a locked drawing, the poster is not handed over, but the copy
    // is still disposed below.
    if (!run_paused() && !g.locked && g.poster_changed)
        give_poster_copy(g.edited, &g.poster_copy); // no copy: the poster was deleted
    if (g.poster_copy)
        entry_dispose_poster(g.poster_copy);
    g.poster_copy = nullptr;
}

// True for a conveyor whose whole equation is one reference to a value. commit_stock_definition
// then shows a notice, but the definition is stored all the same.
bool single_reference(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || (**e).kind != 'l' || (**e).token_count != 1 || !(**e).tokens)
        return false;
    return reinterpret_cast<const token_type *>(*(**e).tokens)[0].kind == kTokenValueRef;
}

// Stores what is shown without closing the dialog; OK, a move to another element and a poster edit
// all pass through here. The result tells the caller whether it may go on. The snapshot is taken
// anew for each commit, so a refusal undoes just this attempt and not the elements stored before
// it.
bool commit_stock_definition()
{
    g.snapshot = take_definition_snapshot(g.edited);
    if (!validate_and_store_stock()) {
        // A refused OK leaves the stock as it found it.
        restore_definition_snapshot(g.edited, g.snapshot);
        return false;
    }
    give_units_and_poster();
    Model_Index ref = make_ref(current_simulation_model(), g.edited);
    const bool saved_one_eq = ref_array_single_equation(ref);
    // The dialog's choice is set while the definition is finished and the entity's own flag is put
    // back afterwards. The lasting change of that flag is made in finish_stock_array.
    ref_set_array_single_equation(ref, g.one_eq);
    g.values.one_equation = g.one_eq;
    finish_entity_definition(g.edited);
    ref_set_array_single_equation(ref, saved_one_eq);
    if (single_reference(g.edited))
        show_message_alert(kSingleReferenceAlert, text_of(kMessages2001, 108).c_str());
    return true;
}

// The answer to a click on the error message: the text is kept although it does not compile, and
// the dialog closes. With store_status at zero, closing clears the entity's status flag.
void keep_text_as_typed()
{
    edited_notice();
    SelIText(dialog(), kStockEquation, 0, 0);
    const std::string text = field_text(dialog(), kStockEquation);
    if (Entity_Handle e = edited_entity())
        set_entity_equation(e, text.data(), SInt16(text.size()));
    g.store_status = 0;
    store_documentation();
    Entity_Handle e = edited_entity();
    (**e).document_option = g.doc_page ? 1 : 0;
    // An emptied container also gives up its inputs. The first one is noted before the handle is
    // disposed, because it is needed to release the flows that were bound to it.
    if (g.kind == 'A' && text.empty() && (**e).input_count > 0 && (**e).inputs) {
        const SInt16 first = reinterpret_cast<const SInt16 *>(*(**e).inputs)[0];
        DisposeHandle((**e).inputs);
        (**e).inputs = nullptr;
        (**e).input_count = 0;
        rebind_aggregate_network(g.edited, first, false);
        const SInt16 object = entity_to_object_index(current_parts().model, g.edited);
        set_entity_status_flag(g.edited, container_status_flags(object));
    }
    finish_entity_definition(g.edited);
    g.done = true;
}

// --- Cancel, the documentation page, the poster and units buttons ---

void cancel_stock()
{
    // The one-equation flag is put back by hand, since the box writes it into the entity as soon
    // as it is clicked. cancelled then makes the closing skip the array work and return the name
    // offsets.
    edited_notice();
    ref_set_array_single_equation(make_ref(current_simulation_model(), g.entity), g.one_eq_at_open);
    cancel_definition_dialog(g.edited);
    g.done = true;
    g.cancelled = true;
    g.result = 0;
}

void set_page_toggle_title()
{
    // The button names the page it leads to. On the definition page, title 3 stands for empty
    // documentation and title 69 for documentation with text in it.
    const SInt16 item = g.doc_page ? 2 : g.doc_text.empty() ? 3 : 69;
    set_title(kStockPageToggle, text_of(kDefinitionMessages, item));
}

void set_poster_button() { show_poster_button(dialog(), kStockPoster, g.edited, g.poster_copy, g.locked); }

// Swaps the kind page and the documentation page, which share one area. What is on a page must be
// read before its items are removed. A bad number therefore keeps the user on the definition page.
void toggle_stock_document_page()
{
    const SInt16 item = checked_kind_item();
    if (g.doc_page) {
        SelIText(dialog(), kStockPageFirst, 0, 0);
        g.doc_text = field_text(dialog(), kStockPageFirst);
        remove_ditl_items(dialog(), kStockDocumentationPage);
        g.doc_page = false;
        set_page_toggle_title();
        // Passing the current kind as the previous one makes the page use the working values, so
        // entries made before the visit to the documentation are still there.
        show_stock_kind_page(item, g.kind);
        show_stock_array_items();
        shows_entity_notice();
        return;
    }
    if (!read_stock_parameter_fields())
        return;
    read_kind_options();
    edited_notice();
    hide_stock_kind_page(item, item);
    for (SInt16 i : {SInt16(22), SInt16(23), SInt16(27), SInt16(24), SInt16(25), SInt16(26), SInt16(31), SInt16(28)})
        HideDItem(dialog(), i);
    // hide_stock_kind_page unchecked the kind, but the radios stay in view beside the
    // documentation, so the mark is set again. A container needs both of its marks.
    set_control(item, true);
    if (item == kContainerBox)
        set_control(kConveyorRadio, true);
    g.doc_page = true;
    set_page_toggle_title();
    append_ditl_items(dialog(), kStockDocumentationPage, -kStockPageAnchor);
    set_field_text(dialog(), kStockPageFirst, g.doc_text);
    SelIText(dialog(), kStockPageFirst, 0, 0);
}

void poster_button()
{
    edit_poster_copy(g.edited, &g.poster_copy, &g.poster_changed);
    invalidate_item(dialog(), kStockPoster, 2);
    if (g.poster_changed)
        set_poster_button();
    // A poster edit in the drawing ends this dialog, so the definition is committed first. If that
    // is refused, the request is dropped and the dialog stays open.
    if (entry_poster_edit_requested()) {
        edited_notice();
        if (commit_stock_definition())
            g.done = true;
        else
            entry_clear_poster_edit_request();
    }
}

void units_button()
{
    std::string text = g.locked ? entity_equation_text(g.edited) : field_text(dialog(), kStockEquation);
    if (!g.locked)
        SelIText(dialog(), kStockEquation, 0, 32767);
    if (Size(text.size()) > kMaxDefinitionText)
        text.resize(size_t(kMaxDefinitionText));
    entry_choose_units_dialog(g.edited, text.c_str(), &g.units);
}

void equation_field_event()
{
    // A linked or container equation is not typed here, so a click selects the whole of it.
    if (linked() || g.kind == 'A') {
        SelIText(dialog(), kStockEquation, 0, 32767);
        return;
    }
    const EventRecord &event = current_event();
    if (event.what != mouseDown && event.what != keyDown && event.what != autoKey)
        return;
    g.edited_flag = true;
    TEHandle te = dialog_item_edit_record(dialog(), kStockEquation);
    // With part of the text selected, or the caret inside it, the link target is a piece of text
    // being edited. With the whole text selected the target is the equation itself.
    if (te && ((**te).selStart > 0 || (**te).selEnd < (**te).teLength))
        edited_notice();
    else
        shows_entity_notice();
}

// --- Loading the edited entity ---

void load_stock_into_dialog()
{
    Entity_Handle e = edited_entity();
    g.store_status = (**e).defined;
    g.doc_text = entity_documentation(g.edited);
    g.poster_copy = nullptr;
    g.poster_changed = false;
    entry_set_defined_object(entity_to_object_index(current_parts().model, g.entity));
    entry_end_location_pick();
    make_item_editable(dialog(), kStockEquation);
    // The text of a container is the description of its network and is set where the kind is
    // chosen, so it is not overwritten here.
    if (g.kind != 'A')
        set_field_text(dialog(), kStockEquation, entity_equation_text(g.edited));
    set_poster_button();
    if (g.doc_page) {
        set_field_text(dialog(), kStockPageFirst, g.doc_text);
        SelIText(dialog(), kStockPageFirst, 0, 0);
        set_page_toggle_title();
        for (SInt16 i : {SInt16(22), SInt16(23), SInt16(27)})
            HideDItem(dialog(), i);
    } else {
        show_stock_array_items();
        set_page_toggle_title();
    }
    if (!g.locked) {
        if (g.doc_page || g.kind == 'A' || g.kind == 'q' || g.kind == 's' || (g.kind == 'l' && g.values.outflow_varies))
            SelIText(dialog(), g.doc_page ? kStockPageFirst : kStockEquation, 0, 32767);
        else if (item_shown(dialog(), 48) && dialog_item_edit_record(dialog(), 48))
            SelIText(dialog(), 48, 0, 32767);
    }
    if (linked())
        make_item_static(dialog(), kStockEquation);
}

// --- The filter ---

bool in_item(SInt16 item, Point local)
{
    Rect r = dialog_item_rect(dialog(), item);
    return PtInRect(local, &r);
}

void drop_page_for_link()
{
    // Removes the pages that hold a list; the conveyor and oven parameters stay, as they do not
    // come from the link.
    if (g.allow_list && (g.page_list == kStockAllowPage || g.page_list == kContainerPage))
        remove_kind_page();
}

} // namespace

void close_error_pane(DialogPtr)
{
    // Ending the message shows the buttons it had hidden, among them the poster button, which a
    // locked drawing must keep hidden.
    end_kit_error(&g.kit);
    if (g.locked)
        HideDItem(dialog(), kStockPoster);
}

namespace {

bool g_filter_took_event = false; // the filter answered the last event itself

// Follows a press on the error message: its rounded inside inverted while the mouse is over it;
// true when the button comes up inside (the inversion taken back).
void invert_error_display(const Rect &r, bool, const void *)
{
    Rect inner = r;
    InvertRoundRect(&inner, 7, 7);
}

bool track_error_display()
{
    Rect r = dialog_item_rect(dialog(), kStockError);
    InsetRect(&r, 1, 1);
    return track_press(dialog(), r, invert_error_display, nullptr);
}

// Sees each event before the Dialog Manager does. True means that the event is dealt with, with
// *item as the hit; false lets the dialog handle it. The order matters: the kit and the link come
// first, then keys, then the error message, then clicks on the menu bar and popups.
Boolean stock_filter(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    // As in the converter dialog, a click that was already on its way when an error message
    // appeared (the second click on OK) is swallowed, so that it cannot end the message unseen.
    if (kit_filter_answered(&g.kit, d, *event, &answer))
        return answer;
    Port_Keeper keeper(d);
    update_link_frame(d, kStockLinkFrame, g.edited, &g.link_framed, kStockEquation);
    if (event->what == mouseDown && linked_field_double_click(d, kStockEquation, g.edited, *event)) {
        // The linked equation is changed only in the other program: Alt tells so, a plain
        // double-click brings the page in line with the link.
        if (event->modifiers & optionKey)
            show_message_alert(kNoteAlert, text_of(kLinkMessages, 16).c_str());
        else
            drop_page_for_link();
        return true;
    }
    const EventRecord &shared = current_event();
    const Point local = shared.where;
    const bool key = event->what == keyDown || event->what == autoKey;
    const bool in_equation = reinterpret_cast<DialogPeek>(d)->editField + 1 == kStockEquation;
    if (key) {
        // Keys that stand for a button end a message on show, because the button they press may
        // bring up another.
        if (SInt16 hit = kit_key_item(d, *event)) {
            if (g.kit.error_shown)
                close_error_pane(d);
            *item = hit;
            return true;
        }
        // A key event carries the character in its lowest byte and the key code in the next one.
        const UInt8 ch = UInt8(event->message & charCodeMask);
        const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
        if (control_on(kContainerBox) && in_equation && ch != kBackspaceCharCode && ch != kTabCharCode &&
            !(code == 0x47 && !(event->modifiers & (cmdKey | shiftKey | optionKey | controlKey))))
            return true;
        // Typing into a linked equation is swallowed, apart from Tab, which has to go on moving
        // between the fields.
        if (linked() && in_equation && ch != kTabCharCode)
            return true;
        // Return makes a new line in the equation and the documentation. In a number field it
        // would put a line break into the number, so it is swallowed there.
        if (ch == kReturnCharCode && !(event->modifiers & cmdKey)) {
            const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1);
            if (field != kStockEquation && !(g.doc_page && field == kStockPageFirst))
                return true;
        }
    }
    if (event->what == updateEvt && linked())
        drop_page_for_link();
    if (!key) {
        std::vector<SInt16> text_items;
        if (g.doc_page)
            text_items.push_back(kStockPageFirst);
        else if (!g.locked && !linked())
            text_items.push_back(kStockEquation);
        set_kit_cursor(d, local, text_items);
    }
    if (g.kit.error_shown && (event->what == mouseDown || key)) {
        // A key takes the message away and still does its work below. So does a click outside the
        // message. A click on the message is tracked like a button and reported as kStockError,
        // which keeps the text as typed.
        if (key) {
            close_error_pane(d);
        } else if (!previous_was_mouse_up(g.kit)) {
            if (!in_item(kStockError, local)) {
                close_error_pane(d);
            } else if (track_error_display()) {
                *item = kStockError;
                return !run_paused();
            } else {
                // Let go outside: the message stays. Taken here, since the dialog would answer
                // the press on the message as its item.
                return true;
            }
        }
    }
    if (event->what == mouseDown) {
        WindowPtr w;
        // The click on the menu bar does not open a menu. It brings back a kind page that is
        // missing, or takes the list page down if the equation is linked.
        if (dialog_menu_bar_click(*event) || FindWindow(event->where, &w) == inMenuBar) {
            if (g.doc_page || g.locked)
                return true;
            if (linked()) {
                drop_page_for_link();
                return true;
            }
            if (!g.page_up) {
                const SInt16 checked = checked_kind_item();
                hide_stock_kind_page(checked, checked);
                show_stock_kind_page(checked, g.kind);
                shows_entity_notice();
            }
            return true;
        }
        // The popups have to open on the press, so they are run from here. Item 0 is then
        // reported, for which dispatch does nothing.
        for (SInt16 popup : {SInt16(kStockFirstSetPopup), SInt16(kStockSecondSetPopup), SInt16(kStockDimensionPopup)})
            if (g.one_eq && item_shown(d, popup) && in_item(popup, local)) {
                array_popup(popup);
                *item = 0;
                return true;
            }
    }
    if (dialog_clipboard_keys(d, *event, kStockEquation, kStockPageFirst))
        return true;
    if (g.locked)
        return false;
    // Just the plain stock page has the keypad with changing labels, so the Alt key is followed
    // there and nowhere else.
    if (g.kind == 's' && g.page_list == kStockAllowPage && !g.doc_page && !g.arrayed) {
        // The kit's option labels: keys 48, 49 and 61 type "<=", ">=" and "<>" while Alt is held.
        if (follow_option_key(&g.kit, kStockFirstKey, (event->modifiers & optionKey) != 0)) {
            *item = kStockEquation;
            return true;
        }
    }
    return false;
}

} // namespace

Boolean stock_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // Notes that the filter answered. The main loop can then tell an item 0 reported by a popup
    // from one that came back because no input is left.
    const Boolean took = stock_filter(d, event, item);
    if (took)
        g_filter_took_event = true;
    return took;
}

// --- The user items ---

namespace {

std::string shown_name(SInt16 width)
{
    char text[512];
    // While one equation serves the array, the name is asked for in mode 2, with the working list
    // supplying the sets; otherwise mode 0 is used. The second fitting below keeps the result
    // inside the width in either case.
    entity_display_name_with_elements(g.edited, g.arrayed && g.one_eq ? 2 : 0, g.working_list, width, text);
    std::string name = text;
    fit_string_to_width(&name, width);
    return name;
}

void draw_stock_icon(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    EraseRect(&r);
    draw_small_icon(stock_kind_icon(kind_letter_of_item(checked_kind_item())), r);
}

void draw_stock_name(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    if (!g.doc_page)
        EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    const std::string name = shown_name(SInt16(r.right - r.left));
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(name.data(), 0, SInt16(name.size()));
}

void draw_eq_title_sk(DialogPtr, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    std::string text;
    if (checked_kind_item() == kContainerBox) {
        const std::string head = text_of(kDefinitionMessages, 98);
        text = head + shown_name(SInt16(r.right - r.left - TextWidth(head.data(), 0, SInt16(head.size()))));
    } else {
        const std::string head = text_of(kDefinitionMessages, 42), tail = ") = ...";
        // The fixed words before and after are measured first and the name gets what is left, so a
        // long name is shortened and the closing words stay in view.
        const SInt16 width = SInt16(r.right - r.left - TextWidth(head.data(), 0, SInt16(head.size())) -
                                    TextWidth(tail.data(), 0, SInt16(tail.size())));
        text = head + shown_name(width) + tail;
    }
    MoveTo(r.left, SInt16(r.bottom - 6));
    DrawText(text.data(), 0, SInt16(text.size()));
}

// --- Opening, the loop and closing ---

void store_stock_parameters(SInt16 entity)
{
    // The hook stays installed after the dialog has closed. Without this test a definition stored
    // by other means would receive the values of the last stock edited here.
    if (!g.kit.dialog)
        return;
    store_stock_values(entity, g.values);
}

// Ends the dialog after OK or Cancel. The array is finished while the working list still exists,
// then the window, the page, the poster copy and the list go. The stock and its flows are marked
// for redrawing last, because any of them may look different now.
void close_stock_dialog()
{
    enable_menus_after_dialog();
    if (!g.cancelled) {
        // A stock left without a valid equation loses its status flag. For a conveyor that was
        // stored with a finite capacity, the inflows that now form a circle are made undefined.
        if (g.store_status == 0)
            set_entity_status_flag(g.edited, 0);
        else if (g.kind == 'l' && std::isfinite(g.values.third))
            undefine_circular_inflows(g.edited);
        if (g.arrayed && !g.locked)
            finish_stock_array();
        end_definition_dialog();
    }
    HideWindow(dialog());
    if (!g.doc_page)
        remove_kind_page();
    else
        remove_ditl_items(dialog(), kStockDocumentationPage);
    if (g.poster_copy)
        entry_dispose_poster(g.poster_copy);
    g.poster_copy = nullptr;
    g.kit.option_labels = false;
    close_kit_dialog(&g.kit);
    dispose_subscript_list(g.working_list);
    g.working_list = nullptr;
    inval_entity_and_aliases(g.entity);
    for (SInt16 i = 0, n = count_in_links(g.entity); i < n; ++i)
        inval_entity_and_aliases(in_link_at(g.entity, i));
    for (SInt16 i = 0, n = count_out_links(g.entity); i < n; ++i)
        inval_entity_and_aliases(out_link_at(g.entity, i));
    // Must follow the calls above, since measuring the objects for their redraw moves the very
    // offsets that are put back here.
    if (g.cancelled)
        restore_label_offsets(g.label_offsets);
    if (entry_poster_edit_requested())
        entry_begin_location_pick();
}

// The page shows another element (after a move or an OK that stays), or the one-equation box
// changed the array.
void rebuild_page()
{
    // Shows the edited entity afresh in the open window. The element is chosen first, then the old
    // page goes, then the new one is loaded from the entity. Whether the previous entity was
    // linked is noted before the change, so that a newly met link takes the list page down.
    const bool had_link = linked();
    choose_edited_element();
    if (g.kinds_stale) {
        recompute_allowed_kinds();
        g.kinds_stale = false;
    }
    const SInt16 item = checked_kind_item();
    const UInt8 letter = kind_letter_of_item(item);
    const bool doc = g.doc_page;
    if (doc) {
        remove_ditl_items(dialog(), kStockDocumentationPage);
        // Cleared before the kind page is shown, as show_stock_kind_page adds no page while it is
        // set. A rebuild therefore ends on the definition page.
        g.doc_page = false;
    }
    hide_stock_kind_page(item, item);
    // If the rules no longer permit the checked kind, the page falls back to a plain stock.
    if (kind_allowed(letter)) {
        show_stock_kind_page(item, '?');
    } else {
        g.kind = 's';
        show_stock_kind_page(kStockRadio, '?');
    }
    load_stock_into_dialog();
    if (g.arrayed && !g.one_eq)
        disable_other_kind_radios();
    else
        enable_allowed_kind_radios();
    set_page_toggle_title();
    show_stock_array_items();
    show_element_navigation();
    if (linked() && !had_link)
        drop_page_for_link();
    g.reload = false;
    // OK has set done, and clearing it here keeps the loop running on the undefined element. The
    // message comes after the rebuild so that the new page does not cover it.
    if (g.moved_to_element) {
        show_error(text_of(kDefinitionMessages, kMovedToUndefinedElement));
        g.moved_to_element = false;
        g.done = false;
    }
    invalidate_item(dialog(), kStockName);
    invalidate_item(dialog(), kStockEquationTitle);
}

void dispatch(SInt16 hit)
{
    switch (hit) {
    case kStockOk:
        // Each dimension needs a set before the elements can be made, so OK stops here before
        // anything is stored.
        if (g.arrayed && !working_list_complete()) {
            show_message_alert(kNoteAlert, text_of(kMessages2001, 83).c_str());
            break;
        }
        edited_notice();
        g.done = commit_stock_definition();
        // With an equation per element, OK closes the dialog when all of them are defined. The
        // other conditions leave alone a dialog that is staying open or cannot be edited.
        if (g.done && !g.reload && !g.kit.error_shown && !g.locked && g.arrayed && !g.one_eq) {
            const SInt16 undefined = first_undefined_element(g.entity);
            if (undefined >= 0) {
                // OK stays on the first element still undefined.
                g.moved_to_element = true;
                Subscript_List own = ref_member_subscripts(make_ref(current_simulation_model(), undefined));
                // The working list takes over the subscripts of the undefined element, and
                // choose_edited_element finds the element from them in the rebuild.
                if (own) {
                    dispose_subscript_list(g.working_list);
                    g.working_list = clone_subscript_list(own);
                }
            }
        }
        break;
    case kStockCancel:
        cancel_stock();
        break;
    case kStockPageToggle:
        toggle_stock_document_page();
        break;
    case kStockEquation:
        equation_field_event();
        break;
    case kStockRadio:
    case kConveyorRadio:
    case kQueueRadio:
    case kOvenRadio:
    case kContainerBox: {
        g.kind = switch_stock_kind_radio(hit);
        g.values.outflow_varies = stock_outflow_varies(g.edited, g.kind);
        if (g.kind != 'A' && !g.doc_page && !g.locked)
            show_stock_array_items();
        if (g.kind == 'A')
            set_field_text(dialog(), kStockEquation, [] {
                std::string text;
                Entity_Handle e = edited_entity();
                if (e && (**e).input_count > 0 && (**e).inputs)
                    aggregate_equation_text(text, reinterpret_cast<const SInt16 *>(*(**e).inputs)[0]);
                return text.empty() ? text_of(kModelMessages, kContainerEquationItem) : text;
            }());
        break;
    }
    case kNonNegativeBox:
    case kOption15Box:
    case kOption16Box:
        // A click on a check box does not change it by itself, so each handler sets the mark.
        set_control(hit, !control_on(hit));
        break;
    case kStockPoster:
        poster_button();
        break;
    case kStockError:
        if (!run_paused())
            keep_text_as_typed();
        break;
    case kStockArrayed:
        arrayed_box();
        break;
    case kStockDimensionsButton:
    case kStockSetsButton:
        if (hit == kStockDimensionsButton || g.one_eq)
            dimension_button();
        break;
    case kStockUnits:
        units_button();
        break;
    case kStockOneEquation:
        one_equation_box();
        break;
    case kNextRow:
    case kPreviousRow:
    case kNextColumn:
    case kPreviousColumn:
    case kNextElement:
        element_move(hit);
        break;
    default:
        // Items from kStockPageFirst up belong to the page on show, and the same number can mean
        // different things on different pages. The kind and the page must be known before the
        // number is read.
        if (hit < kStockPageFirst)
            break;
        if (g.doc_page) {
            g.edited_flag = true;
            break;
        }
        if (g.kind == 's' && g.page_list == kStockAllowPage) {
            if (hit == kStockPageFirst)
                stock_list_click();
            else if (hit >= kStockFirstKey && hit < kStockDeleteKey)
                keypad_key(hit);
            else if (hit == kStockDeleteKey)
                delete_key();
        } else if (g.kind == 'A' && g.page_list == kContainerPage) {
            if (hit == kStockPageFirst)
                network_list_click();
        } else if (g.kind == 'l' || g.kind == 'z') {
            if (hit == kQueueLimited || hit == kQueueUnlimited) {
                // The two radios are not linked by the toolbox, so the other one is cleared by
                // hand.
                set_control(hit, true);
                set_control(hit == kQueueLimited ? kQueueUnlimited : kQueueLimited, false);
            } else if ((g.kind == 'l' && hit == kConveyorOutflowButton) || (g.kind == 'z' && hit == kOvenOutflowButton)) {
                outflow_button();
            } else if (g.kind == 'l' && hit == kUpstreamInfoButton) {
                Alert(kUpstreamParametersAlert, nullptr);
            } else if (g.kind == 'z' && hit == kNoFillLimitBox) {
                set_control(hit, !control_on(hit));
                if (control_on(hit)) {
                    HideDItem(dialog(), kFillTimeField);
                } else {
                    ShowDItem(dialog(), kFillTimeField);
                    SelIText(dialog(), kFillTimeField, 0, 32767);
                }
            }
        }
        break;
    }
}

} // namespace

DialogPtr open_stock_dialog() { return g.kit.dialog; }

bool stock_dialog_takes_linked_text(SInt16 entity, const char *text)
{
    // The text is taken if the dialog is in front and shows this very entity. Otherwise the caller
    // is told that it was not.
    if (!g.kit.dialog || entity != g.edited || !dialog_in_front(g.kit.dialog))
        return false;
    show_linked_field_text(g.kit.dialog, kStockEquation, text);
    g.edited_flag = true; // as if typed: OK stores it
    return true;
}

SInt16 stock_dialog_edited_entity() { return g.kit.dialog ? g.edited : kNoIndex; }
// Returns a copy, and an empty one when there is no list on show.
std::vector<SInt16> stock_dialog_list_rows() { return g.allow_list ? g.rows : std::vector<SInt16>(); }
const Stock_Values &stock_dialog_values() { return g.values; }

void sd_allow_list_def(SInt16 message, Boolean select, Rect *cell, Cell c, SInt16 offset, SInt16 length, ListHandle list)
{
    allow_list_def(message, select, cell, c, offset, length, list);
}

// Looks at the far end of each flow of the stock: the first source of an inflow and the first
// destination of an outflow. One container there is enough. Such a stock may not become an array.
bool linked_to_aggregate_stock(SInt16 entity)
{
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i) {
        const SInt16 flow = in_link_at(entity, i);
        if (count_in_links(flow) > 0 && entity_kind(first_in_link(flow)) == 'A')
            return true;
    }
    for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
        const SInt16 flow = out_link_at(entity, i);
        if (count_out_links(flow) > 0 && entity_kind(first_out_link(flow)) == 'A')
            return true;
    }
    return false;
}

// Runs the dialog for one stock, from opening to closing, and returns 1 after OK and 0 after
// Cancel. It also returns 0 if the entity does not exist or is no kind of stock, if the dialog is
// already open, or if the window cannot be made.
SInt16 stock_dialog(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || g.kit.dialog || !is_stock_kind((**e).kind))
        return 0;
    // Made before anything is changed, so that mark_if_changed at the end has the state at opening
    // to compare with.
    const Form_Watch form;
    GrafPtr saved_port;
    GetPort(&saved_port);
    // Destroyed and built again in place, so that nothing from the last opening is left, not even
    // in members added later.
    g.~Stock_State();
    new (&g) Stock_State();
    // Taken before the window opens, since drawing and redrawing can lay the names out again.
    g.label_offsets = take_label_offsets();
    static const Kit_User_Item user_items[] = {
        {kStockIcon, draw_stock_icon},
        {kStockTitleIcon, draw_stock_icon},
        {kStockName, draw_stock_name},
        {kStockEquationTitle, draw_eq_title_sk},
        {kStockDimensionPopup, draw_dimens_popup},
        {kStockFirstSetPopup, draw_sset_popup},
        {kStockSecondSetPopup, draw_sset_popup},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kStockDialog, user_items, std::size(user_items));
    if (!d)
        return 0;
    append_ditl_items(d, kArrayElementItems, -kStockElementAnchor);
    for (SInt16 item : {SInt16(37), SInt16(38), SInt16(39), SInt16(40)})
        set_user_item_proc(d, item, draw_element_arrow);
    for (SInt16 item : {SInt16(kStockError), SInt16(kNonNegativeBox), SInt16(kOption15Box), SInt16(kOption16Box),
                        SInt16(kContainerBox), SInt16(20), SInt16(29), SInt16(30), SInt16(31), SInt16(28)})
        HideDItem(d, item);
    for (SInt16 item = kStockOneEquation; item <= kStockOneEquation + 9; ++item)
        HideDItem(d, item);
    g.entity = entity;
    g.edited = entity;
    g.locked = definition_drawing_locked();
    // The array at opening.
    g.arrayed = is_arrayed_entity(entity);
    // A plain stock counts as having one equation, so tests for an equation per element need not
    // ask whether it is arrayed.
    g.one_eq = !g.arrayed || is_arrayed_single_equation(entity);
    g.one_eq_at_open = g.one_eq;
    g.arrayed_at_open = g.arrayed;
    g.working_list = g.arrayed ? clone_subscript_list(entity_subscript_list(entity)) : nullptr;
    g.may_be_arrayed = !linked_to_aggregate_stock(entity) && !containers_expanded();
    g.values.one_equation = g.one_eq;
    // An array with an equation per element opens on the element its subscript list points to. If
    // there is none, the owner is shown.
    if (g.arrayed && !g.one_eq) {
        const SInt16 element = array_element_for_tuple(entity, g.working_list);
        if (element >= 0)
            g.edited = element;
    }
    e = edited_entity();
    InitCursor();
    // An entity that asks for its documentation page but has no documentation opens on its
    // definition instead.
    if ((**e).document_option == 1 && ((**e).document_length <= 0 || !(**e).document))
        (**e).document_option = 0;
    g.doc_page = (**e).document_option == 1;
    g.units = (**e).units;
    // In a locked drawing the documentation is all that can be shown, so that page is forced and
    // the equation items are hidden.
    if (g.locked) {
        g.doc_page = true;
        for (SInt16 item : {SInt16(kStockEquation), SInt16(kStockEquationTitle), SInt16(kStockTitleIcon),
                            SInt16(kStockPageToggle), SInt16(kNonNegativeBox)})
            HideDItem(d, item);
    }
    g.kind = (**e).kind;
    if (g.kind == 'A') {
        std::string text;
        if ((**e).input_count > 0 && (**e).inputs)
            aggregate_equation_text(text, reinterpret_cast<const SInt16 *>(*(**e).inputs)[0]);
        set_field_text(d, kStockEquation, text.empty() && !((**e).input_count > 0)
                                              ? text_of(kModelMessages, kContainerEquationItem)
                                              : text);
    }
    const char *allowed = nullptr;
    Handle no_inputs = nullptr;
    SInt16 no_count = 0;
    // The call also hands out a list of inputs, which this dialog has no use for. It must be
    // disposed here.
    begin_definition_dialog(g.edited, &allowed, &no_inputs, &no_count);
    if (no_inputs)
        DisposeHandle(no_inputs);
    g.allowed = allowed ? allowed : "";
    // Clears the four radios and dims those not permitted. This has to come before the page is
    // shown, which checks one of them and enables it.
    for (SInt16 item = kStockRadio; item <= kOvenRadio; ++item)
        set_kind_radio_state(item, !kind_allowed(kind_letter_of_item(item)));
    set_control(kContainerBox, false);
    enable_item_control(d, kContainerBox, kind_allowed('A'));
    show_stock_kind_page(item_of_kind(g.kind), '?');
    if (g.arrayed && !g.one_eq)
        disable_other_kind_radios();
    // show_stock_kind_page adds nothing while doc_page is set, so the documentation page is
    // appended here, before the loading below writes into its field.
    if (g.doc_page && !g.locked)
        append_ditl_items(d, kStockDocumentationPage, -kStockPageAnchor);
    else if (g.locked)
        append_ditl_items(d, kStockDocumentationPage, -kStockPageAnchor);
    load_stock_into_dialog();
    disable_menus_for_dialog();
    show_element_navigation();
    if (g.locked)
        edited_notice();
    else
        shows_entity_notice();
    ShowWindow(d);
    SelectWindow(d);

    while (!g.done) {
        // A request to edit the poster is met before the next event is waited for. The poster
        // dialog works on a copy, cloned now if there is none, so that Cancel can leave the
        // entity's poster alone.
        if (entry_poster_edit_requested()) {
            Entity_Handle en = edited_entity();
            if (!g.poster_copy && en)
                g.poster_copy = entry_clone_poster((**en).poster);
            g.poster_copy = entry_poster_dialog(g.edited, &g.poster_changed, g.poster_copy);
            if (g.poster_changed)
                set_poster_button();
            // If the request still stands after the poster dialog, the user wants to work in the
            // drawing. The poster is handed over and the loop ends; closing then starts the pick
            // of a location.
            if (entry_poster_edit_requested()) {
                if (!run_paused() && !g.locked && g.poster_changed)
                    give_units_and_poster();
                break;
            }
        }
        SInt16 hit = 0;
        g_filter_took_event = false;
        ModalDialog(stock_filter_proc, &hit);
        // Headless, a dialog that no script answers would wait for ever: it ends as Cancel.
        if (hit == 0 && !g_filter_took_event && no_dialog_input_will_come())
            hit = kStockCancel;
        dispatch(hit);
        // Rebuilding waits until dispatch has returned, because a handler must not have its page
        // replaced while it is running.
        if (g.reload || g.moved_to_element)
            rebuild_page();
    }
    const SInt16 result = g.cancelled ? 0 : 1;
    close_stock_dialog();
    // Comes after the closing, which still changes the model when it finishes an array.
    form.mark_if_changed();
    SetPort(saved_port);
    return result;
}

// Connects the dialog with the code that opens and stores definitions. The hook for parameters
// remains set for good and does nothing while no stock dialog is open.
void install_stock_dialog()
{
    dialog_entries().stock_definition_dialog = stock_dialog;
    definition_hooks().store_stock_parameters = store_stock_parameters;
    // A container that lost its inputs lets its flows follow: its outflows drop the inputs they
    // no longer read.
    container_rule_hooks().refresh_stock_links = [](SInt16 entity) { rebind_aggregate_network(entity, kNoIndex, false); };
}
