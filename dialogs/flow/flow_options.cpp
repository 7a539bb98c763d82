// The flow's options: loading them into the page, the store of OK and the graph button, the
// references to other variables, the order texts, the leakage slider and the condition inputs.
#include "dialogs/flow/flow_options.h"

#include "diagram/containers/container_rules.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_links.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/definition/definition_status.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_networks.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/shell_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Three string lists read through dialog_string. kModelList holds the messages about references,
// kRefusals the texts of refused values, and kTexts captions and button titles. The item numbers
// that parse_entity_reference hands back belong to kModelList alone, so they go through
// model_string; looked up in another list they would show a different text.
constexpr SInt16 kModelList = 1000, kRefusals = 2000, kTexts = 2001;

Flow_Dialog_State &st() { return flow_dialog_state(); }
DialogPtr dlg() { return st().kit.dialog; }

bool run_paused() { return run_state().state == kRunPaused; }
// Falls back to 1.0 when there are no run specs or their dt is not above 0, so the slider code can
// divide by the result without a zero check.
double current_dt()
{
    const Run_Specs *specs = current_run_specs();
    return specs && specs->dt > 0 ? specs->dt : 1.0;
}
bool cycle_time_mode()
{
    const Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunCycleTime);
}

// Copies the numbers out of the handle's block, so a caller can loop over them while its calls
// change or move that block. A null handle or a count of 0 gives an empty vector.
std::vector<SInt16> links_of(Handle h, SInt16 count)
{
    std::vector<SInt16> out;
    if (h && count > 0)
        out.assign(reinterpret_cast<const SInt16 *>(*h), reinterpret_cast<const SInt16 *>(*h) + count);
    return out;
}
// The flow's first in-link is taken as its source, and in target_of the first out-link as its
// target. -1 stands for an end that is not there, and callers test for a value of at least 0.
SInt16 source_of(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    return e && (**e).in_links && (**e).in_link_count > 0 ? reinterpret_cast<const SInt16 *>(*(**e).in_links)[0] : -1;
}
SInt16 target_of(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    return e && (**e).out_links && (**e).out_link_count > 0 ? reinterpret_cast<const SInt16 *>(*(**e).out_links)[0] : -1;
}
// Gives 0 for an entity that does not exist, which equals none of the kind letters, so comparisons
// on the result need no null check.
UInt8 kind_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? (**e).kind : 0;
}
std::vector<SInt16> input_list()
{
    return links_of(st().inputs, st().input_count);
}

std::string name_of(SInt16 entity)
{
    const char *name = entity_display_name(entity);
    return name ? name : "";
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}

// A reference shown in a field: the name, and for an arrayed entity or an element its suffix.
std::string reference_text(SInt16 entity)
{
    // Both branches cut the text at 70 characters. An arrayed entity is written with its element
    // suffix, because parse_entity_reference refuses an arrayed name without brackets when the
    // field is read back.
    if (is_arrayed_entity(entity)) {
        char out[256] = {0};
        entity_display_name_with_elements(entity, 2, nullptr, -1, out);
        std::string text = out;
        if (text.size() > 70)
            text.resize(70);
        return text;
    }
    std::string text = name_of(entity);
    if (text.size() > 70)
        text.resize(70);
    return text;
}

// The first allowed input, or for an 'r' flow with a source its first collected input.
SInt16 default_input(SInt16 flow)
{
    const UInt8 kind = kind_of(flow);
    // An 'r' flow with a source does not fall back to the dialog's input list. When its first
    // collected input is missing or barred the result is -1, and store_conversion_fields then no
    // longer insists on a default for it.
    if (kind == 'r' && source_of(flow) >= 0) {
        const SInt16 first = first_input_of(flow);
        return first >= 0 && !not_an_input_of(flow, first) ? first : -1;
    }
    const std::vector<SInt16> inputs = input_list();
    return inputs.empty() ? -1 : inputs.front();
}

// Tells whether the conversion is compulsory: for 'o' and 'u' flows as soon as there is an input,
// for an 'r' flow with a source when at least one input is collected. load_conversion then checks
// the box and greys it. The collected handle is only needed for its count and is disposed of here.
bool forced_conversion(SInt16 flow)
{
    const UInt8 kind = kind_of(flow);
    if ((kind == 'o' || kind == 'u') && st().input_count > 0)
        return true;
    if (kind == 'r' && source_of(flow) >= 0) {
        Handle inputs = nullptr;
        SInt16 count = 0;
        collect_entity_inputs(flow, &inputs, &count);
        if (inputs)
            DisposeHandle(inputs);
        return count > 0;
    }
    return false;
}

void show_refusal(const std::string &message, SInt16 item)
{
    reject_flow_field(st().edited, message, item, 0, 32767);
}

std::string model_string(SInt16 item) { return dialog_string(kModelList, item); }

// Puts the entity's name in place of each "%s" by hand rather than through printf. Any other
// percent sign is copied as it stands, and a "%s" inside the name itself is not expanded, because
// only the pattern is scanned.
std::string formatted_with_name(SInt16 item, SInt16 entity)
{
    const std::string pattern = model_string(item);
    const std::string name = name_of(entity);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += name;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The flow's own subscript list (the base entity's).
Subscript_List flow_sets() { return st().arrayed ? entity_subscript_list(st().base) : nullptr; }

// An entity that is not arrayed fits any flow. An arrayed one fits only when the dialog's flow is
// arrayed too, a subscript list came with the reference, and that list fits the flow's own.
bool reference_fits_flow(SInt16 entity, Subscript_List subscripts)
{
    if (!is_arrayed_entity(entity))
        return true;
    if (!st().arrayed || !subscripts)
        return false;
    return subscript_lists_fit(subscripts, flow_sets());
}

} // namespace

// --- References ---

bool flow_has_both_ends(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).in_link_count > 0 && (**e).out_link_count > 0;
}

// An element also counts as an input when its whole array is in the list. With array 12 listed,
// element 15 owned by 12 is accepted although 15 itself does not appear.
bool is_listed_input(SInt16 entity)
{
    const SInt16 owner = array_owner_of_member(entity);
    for (SInt16 input : input_list())
        if (input == entity || (owner >= 0 && input == owner))
            return true;
    return false;
}

// Reads a name with optional subscripts. The return value alone does not say that a variable was
// found: true with *entity at -1 means the text names none, false means a refusal whose kModelList
// item is in *shown_message. *subscripts is set only for a reference with "*", and the caller then
// owns that list and must dispose of it.
bool parse_entity_reference(const std::string &given, SInt16 *entity, Subscript_List *subscripts, SInt16 message,
                            SInt16 *shown_message)
{
    *entity = -1;
    *subscripts = nullptr;
    *shown_message = 0;
    const std::string text = trimmed(given);
    const size_t bracket = text.find('[');
    const std::string name = trimmed(text.substr(0, bracket));
    const SInt16 found = name.empty() ? SInt16(-1) : SInt16(find_entity_by_name(name.c_str()));
    // Text that names nothing still returns true, so the conversion field can go on to read it as
    // a number; that caller passes 0 as message, which lets an empty text through as well. With
    // any other message an empty text is a refusal showing that message.
    if (found < 0) {
        if (!text.empty() || message == 0) {
            *shown_message = 12;
            return true;
        }
        *shown_message = message;
        return false;
    }
    // A variable without dimensions must be written without brackets; "X[1]" for such an X is
    // refused with item 54.
    if (!is_arrayed_entity(found)) {
        if (bracket == std::string::npos) {
            *entity = found;
            return true;
        }
        *shown_message = 54;
        return false;
    }
    // An arrayed variable: one subscript a dimension, "*" for all of its elements.
    Subscript_List own = entity_subscript_list(found);
    const SInt32 dims = dimension_count(own);
    // The subscripts are written into a clone, so the variable's own list stays as it is. From
    // here each path either disposes of the clone or hands it to the caller.
    Subscript_List list = clone_subscript_list(own);
    if (!list) {
        *shown_message = 60;
        return false;
    }
    auto fail = [&](SInt16 item) {
        dispose_subscript_list(list);
        *shown_message = item;
        return false;
    };
    // A bare array name is refused even when the flow is arrayed: whoever means all elements has
    // to write the "*" subscripts.
    if (bracket == std::string::npos)
        return fail(60);
    size_t at = bracket + 1;
    auto skip = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    bool wildcard = false;
    // For a two-dimensional X, "X[*, 2]" runs like this: the first pass meets "*" and stores -1,
    // the second takes the comma, skips the space and looks up "2" among the elements of the
    // second dimension. Too few subscripts fail at the missing comma.
    for (SInt32 d = 0; d < dims; ++d) {
        skip();
        if (d > 0) {
            if (at >= text.size() || text[at] != ',')
                return fail(60);
            ++at;
            skip();
        }
        if (at < text.size() && text[at] == '*') {
            set_subscript_value(list, d, -1);
            wildcard = true;
            ++at;
            continue;
        }
        const size_t start = at;
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // can have.
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            ++at;
        if (at == start)
            return fail(60);
        const SInt32 index = sset_element_index(subscript_dimension_set(list, d), text.substr(start, at - start).c_str());
        if (index < 0)
            return fail(60);
        set_subscript_value(list, d, index);
    }
    // The closing bracket must come right after the last dimension, so a third subscript for a
    // two-dimensional array fails here on its comma. Spaces may follow the bracket, other text may
    // not.
    skip();
    if (at >= text.size() || text[at] != ']')
        return fail(60);
    ++at;
    skip();
    if (at != text.size())
        return fail(60);
    // Without a "*" the subscripts name one element, so the result is that element's own entity
    // number and the list is no longer needed. *subscripts stays null, which later tells the
    // callers that this is not a whole array.
    if (!wildcard) {
        *entity = array_element_for_tuple(found, list);
        dispose_subscript_list(list);
        if (*entity < 0) {
            *shown_message = 60;
            return false;
        }
        return true;
    }
    // A "*" reference makes sense only if every element of the flow can find its partner, so the
    // flow must be arrayed and the lists must fit. On success the clone passes to the caller.
    if (!st().arrayed || !subscript_lists_fit(list, flow_sets()))
        return fail(57);
    *entity = found;
    *subscripts = list;
    return true;
}

// Copies a reference from the edited flow to the elements of its array, each getting the partner
// that matches its own subscripts. `code` is the item number of the text field and selects the
// entity field to write. When `flow` is itself an element, the whole array it belongs to is
// written. For a flow that is not arrayed nothing happens.
void store_element_references(SInt16 flow, SInt16 code, SInt16 referenced, Subscript_List subscripts)
{
    const SInt16 base = array_owner_of_member(flow) >= 0 ? array_owner_of_member(flow) : flow;
    if (!is_arrayed_entity(base))
        return;
    std::vector<SInt16> elements;
    // The elements are gathered first and written afterwards, so the array is not changed during
    // the walk. The lambda can capture nothing as a plain callback, so the vector travels through
    // the void pointer.
    for_each_array_element(
        base, [](SInt16 x, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(x), true; }, &elements);
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 element : elements) {
        SInt16 target = referenced;
        // A single variable or element is shared by all elements of the flow. For a whole array
        // the element's own subscripts are mapped onto the pattern, or onto the array's own list
        // when no pattern was given. An element without a partner gets -1.
        if (is_arrayed_entity(referenced)) {
            Subscript_List own = ref_member_subscripts(make_ref(sim, element));
            Subscript_List pattern = subscripts ? subscripts : entity_subscript_list(referenced);
            Subscript_List mapped = own ? map_subscript_tuple(own, pattern) : nullptr;
            target = mapped ? array_element_for_tuple(referenced, mapped) : SInt16(-1);
            if (mapped)
                dispose_subscript_list(mapped);
        }
        Entity_Handle x = entity_at(element);
        if (!x)
            continue;
        // An entity number is kept in the double conversion_value, which holds every SInt16
        // exactly. The second condition has no flag of its own: a valid option_entity_b is what
        // marks it as set.
        if (code == kFlowConversionText) {
            (**x).conversion_value = double(target);
        } else if (code == kFlowConditionText) {
            (**x).option_entity_a = target;
            (**x).flags = SInt16((**x).flags | kFlagOptionEntityA);
        } else {
            (**x).option_entity_b = target;
        }
    }
}

// --- Loading ---

namespace {

void show_conversion(bool show)
{
    show_item_range(dlg(), kFlowConversionLabel, kFlowConversionText, show);
}

// Puts the conversion box, its field and the Biflow button into one of four states: not offered,
// compulsory, stored by the user, or off. A checked conversion greys Biflow, since a 'b' flow is
// not offered a conversion at all.
void load_conversion()
{
    Flow_Dialog_State &s = st();
    Entity_Handle e = entity_at(s.edited);
    // The ends are taken from the base entity and the graph from the edited one, which can be a
    // single element of the array.
    const bool offered = flow_has_both_ends(s.base) && s.kind_letter != 'b' && !entity_has_gf(s.edited);
    s.conversion_checked = false;
    if (!offered) {
        set_item_control_value(dlg(), kFlowConversionBox, 0);
        enable_item_control(dlg(), kFlowConversionBox, false);
        show_conversion(false);
        return;
    }
    enable_item_control(dlg(), kFlowConversionBox, true);
    std::string text;
    // Here the text is not the user's choice: it is the default input, or empty if there is none,
    // and the field becomes static so that it can't be changed.
    if (forced_conversion(s.edited)) {
        const SInt16 input = default_input(s.edited);
        text = input >= 0 ? reference_text(input) : std::string();
        s.conversion_checked = true;
        set_item_control_value(dlg(), kFlowConversionBox, 1);
        enable_item_control(dlg(), kFlowConversionBox, false);
        show_conversion(true);
        give_field_text(&s.kit, kFlowConversionText, text);
        if (!s.locked)
            make_item_static(dlg(), kFlowConversionText);
        enable_item_control(dlg(), kFlowBiflow, false);
        // Counts the flow as edited although nothing was typed. Otherwise the last step of
        // store_flow_options would set its status to 0.
        s.equation_edited = true;
    } else if ((**e).conversion_mode == kConversionConstant || (**e).conversion_mode == kConversionEntity) {
        if ((**e).conversion_mode == kConversionConstant) {
            // The formatted number is a Pascal string: its first byte is the length and the
            // characters start after it.
            const StringPtr number = format_number_for_field((**e).conversion_value);
            text.assign(reinterpret_cast<const char *>(number + 1), number[0]);
        } else {
            text = reference_text(SInt16((**e).conversion_value));
        }
        s.conversion_checked = true;
        set_item_control_value(dlg(), kFlowConversionBox, 1);
        make_item_editable(dlg(), kFlowConversionText);
        show_conversion(true);
        give_field_text(&s.kit, kFlowConversionText, text);
        enable_item_control(dlg(), kFlowBiflow, false);
    } else {
        set_item_control_value(dlg(), kFlowConversionBox, 0);
        make_item_editable(dlg(), kFlowConversionText);
        give_field_text(&s.kit, kFlowConversionText, "");
        show_conversion(false);
    }
    // Has to come after the branches above, because they enable the box. An arrayed flow with an
    // equation for each element does not get to change the conversion here, though a stored one
    // stays visible.
    if (s.arrayed && !s.one_equation)
        enable_item_control(dlg(), kFlowConversionBox, false);
}

} // namespace

// Fills the page from s.edited and records what was there at the start: the graph, the status and
// the equation text. It can follow an earlier load, so it first drops the poster copy and resets
// the fields.
void load_flow_definition()
{
    Flow_Dialog_State &s = st();
    s.poster_copy = nullptr;
    s.poster_changed = false;
    // A flow with a DDE link turns this field static further down, so it is made editable again
    // before each load; otherwise that state would carry over to a flow without a link.
    make_item_editable(dlg(), kFlowEquation);
    show_flow_order_labels(dlg(), s.edited);
    if (s.locked) {
        HideDItem(dlg(), kFlowPoster);
    } else {
        Entity_Handle e = entity_at(s.edited);
        set_item_title(dlg(), kFlowPoster, dialog_string(kTexts, e && (**e).poster ? 27 : 26));
        enable_item_control(dlg(), kFlowPoster, !run_paused());
    }
    load_conversion();
    Entity_Handle e = entity_at(s.edited);
    s.had_graph = entity_has_gf(s.edited);
    s.status_at_open = (**e).defined;
    s.saved_equation = (**e).equation ? std::string(*(**e).equation) : std::string();
    set_field_text(dlg(), kFlowEquation, s.saved_equation);
    if (shell_services().entity_has_dde_link(s.edited, 0))
        make_item_static(dlg(), kFlowEquation);
    set_field_text(dlg(), kFlowDocumentation, entity_documentation(s.edited));
}

// --- Storing ---

bool store_input_reference(SInt16 flow, SInt16 item, SInt16 message)
{
    // Reads one condition field, checks it and stores it in the flow and its elements. The tests
    // run from the text to the input list, and nothing is written until `refusal` is still empty
    // after them. A locked dialog counts as success and leaves the stored reference alone.
    Flow_Dialog_State &s = st();
    if (s.locked)
        return true;
    SInt16 entity = -1, shown = 0;
    Subscript_List subscripts = nullptr;
    std::string refusal;
    const bool parsed = parse_entity_reference(field_text(dlg(), item), &entity, &subscripts, message, &shown);
    if (!parsed) {
        refusal = model_string(shown);
    } else if (entity < 0) {
        // A text that names no variable is refused; an empty one has its own message.
        refusal = model_string(trimmed(field_text(dlg(), item)).empty() ? message : 12);
    } else if (!reference_fits_flow(entity, subscripts) && !subscripts) {
        refusal = model_string(57);
    } else if (!is_listed_input(entity)) {
        refusal = model_string(11);
    }
    if (refusal.empty()) {
        // The second condition is recorded by its entity number alone, while the first also needs
        // kFlagOptionEntityA, because its box is loaded from that flag.
        Entity_Handle e = entity_at(flow);
        if (item == kFlowSecondConditionText) {
            (**e).option_entity_b = entity;
            store_element_references(flow, item, entity, subscripts);
        } else if (entity_on_circular_path(entity)) {
            // Judged before the condition is stored: the flow's walk follows its condition
            // input, so once stored every input would lead back to itself.
            refusal = dialog_string(kRefusals, 39);
        } else {
            (**e).option_entity_a = entity;
            store_element_references(flow, item, entity, subscripts);
            e = entity_at(flow);
            (**e).flags = SInt16((**e).flags | kFlagOptionEntityA);
        }
    }
    // The list came from parse_entity_reference and belongs to this method. It is released only
    // now because store_element_references uses it as the pattern for every element.
    if (subscripts)
        dispose_subscript_list(subscripts);
    if (refusal.empty())
        return true;
    show_refusal(refusal, item);
    return false;
}

namespace {

// The conversion; false after a refusal.
bool store_conversion_fields(SInt16 flow)
{
    // `ou` and `sourced_r` mark the flows whose conversion must be their default input; the others
    // may take a number of 0 or more, any listed input, or nothing. A false result means that the
    // user has already been shown the reason.
    Flow_Dialog_State &s = st();
    const UInt8 kind = kind_of(flow);
    const bool ou = (kind == 'o' || kind == 'u') && s.input_count > 0;
    const bool sourced_r = kind == 'r' && source_of(flow) >= 0;
    const SInt16 fallback = default_input(flow);
    // Brings the page back to the compulsory conversion: box checked, field shown, default input
    // written in. The message names that input. It returns false so that callers can return its
    // result directly.
    auto refuse_default = [&] {
        set_item_control_value(dlg(), kFlowConversionBox, 1);
        s.conversion_checked = true;
        show_conversion(true);
        set_field_text(dlg(), kFlowConversionText, fallback >= 0 ? reference_text(fallback) : std::string());
        show_refusal(formatted_with_name(1, fallback), kFlowConversionText);
        return false;
    };
    Entity_Handle e = entity_at(flow);
    if (get_item_control_value(dlg(), kFlowConversionBox)) {
        // A locked dialog shows no field to read, so a checked box gets the neutral factor 1.0
        // unless a conversion is already stored.
        if (s.locked) {
            if ((**e).conversion_mode == kConversionNone) {
                (**e).conversion_mode = kConversionConstant;
                (**e).conversion_value = 1.0;
            }
            return true;
        }
        // A field the user left alone keeps what is stored, like every number field.
        if (!field_edited(s.kit, kFlowConversionText) && (**e).conversion_mode != kConversionNone && !ou && !sourced_r)
            return true;
        const std::string text = trimmed(field_text(dlg(), kFlowConversionText));
        SInt16 entity = -1, shown = 0;
        Subscript_List subscripts = nullptr;
        const bool parsed = parse_entity_reference(text, &entity, &subscripts, 0, &shown);
        // A number or an empty text is not enough for a flow with a compulsory input. This test
        // stands before the number check so that "2.5" in an 'o' flow gives the default back and
        // is not stored as a constant.
        if (entity < 0 && (ou || (sourced_r && fallback >= 0))) {
            if (subscripts)
                dispose_subscript_list(subscripts);
            return refuse_default();
        }
        if (entity < 0) {
            if (!parsed) {
                show_refusal(model_string(shown), kFlowConversionText);
                return false;
            }
            // Three outcomes are told apart: 1 is a number to store, -1 clears the conversion and
            // still succeeds, and everything else is refused.
            const SInt16 number = check_number_text(text.c_str());
            e = entity_at(flow);
            if (number == -1) {
                (**e).conversion_mode = kConversionNone;
                (**e).conversion_value = 0;
                return true;
            }
            if (number == 1) {
                // Zero is accepted; a negative factor is refused with a message of its own.
                const double value = std::atof(text.c_str());
                if (value >= 0) {
                    (**e).conversion_mode = kConversionConstant;
                    (**e).conversion_value = value;
                    return true;
                }
                show_refusal(dialog_string(kRefusals, 71), kFlowConversionText);
                return false;
            }
            show_refusal(dialog_string(kRefusals, 14), kFlowConversionText);
            return false;
        }
        // A whole array needs its subscript list, and the variable must be an input. A compulsory
        // conversion is narrower still: with inputs 7 and 9, an 'o' flow accepts 7 or an element
        // of 7, but refuses 9 although it is listed.
        std::string refusal;
        if (is_arrayed_entity(entity) && !subscripts)
            refusal = model_string(57);
        else if (!(sourced_r ? entity == fallback : is_listed_input(entity)))
            refusal = model_string(11);
        else if ((ou || sourced_r) && entity != fallback && array_owner_of_member(entity) != fallback)
            refusal = model_string(11);
        if (!refusal.empty()) {
            if (subscripts)
                dispose_subscript_list(subscripts);
            show_refusal(refusal, kFlowConversionText);
            return false;
        }
        e = entity_at(flow);
        (**e).conversion_mode = kConversionEntity;
        (**e).conversion_value = double(entity);
        store_element_references(flow, kFlowConversionText, entity, subscripts);
        if (subscripts)
            dispose_subscript_list(subscripts);
        return true;
    }
    // Clearing the box is refused for a compulsory conversion only while the flow has both ends.
    // With an end missing there is nothing to convert between, and the conversion is simply
    // removed.
    if ((ou || (sourced_r && fallback >= 0)) && flow_has_both_ends(flow))
        return refuse_default();
    (**e).conversion_mode = kConversionNone;
    (**e).conversion_value = 0;
    return true;
}

void set_flag(SInt16 flow, SInt16 bit, bool on)
{
    Entity_Handle e = entity_at(flow);
    if (e)
        (**e).flags = SInt16(on ? ((**e).flags | bit) : ((**e).flags & ~bit));
}

std::string dt_text()
{
    const double dt = current_dt();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, dt >= 1 ? "%10.2lf." : "%10.6lf.", dt);
    return buffer;
}

} // namespace

// The reverse of what setup_leak_options puts on the slider; the control's RefCon says in which
// mode. At 1 the position is a percentage, so 25 gives 0.25. Otherwise it counts steps of dt: with
// dt 0.25 and a transit time of 10, position 8 gives 0.25 / 10 * 8 = 0.2. Without a positive
// transit time the result is 0.
double leak_value_from_slider(SInt16 flow, ControlHandle slider)
{
    const double value = GetCtlValue(slider);
    if (GetCtlRefCon(slider) == 1)
        return value * 0.01;
    Entity_Handle stock = entity_at(source_of(flow));
    const double time = stock ? (**stock).stock_params[kParamTransitTime] : 0;
    return time > 0 ? current_dt() / time * value : 0;
}

// Writes the page into the flow step by step. Each step stores at once, so a false return can
// leave earlier options already changed; the option snapshot is what can put those back. `kind`
// stays the letter from before the store, and the later checks of the equation go by it.
bool store_flow_options(SInt16 flow, UInt8 kind_letter, bool uniflow_on, bool biflow_on)
{
    Flow_Dialog_State &s = st();
    const UInt8 kind = kind_of(flow);
    // 1. The order option.
    const bool order_rule = kind == 'o' || kind == 'u' ||
                            ((kind == 'f' || kind == 'x') && (cycle_time_mode() || (entity_at(flow) && ((**entity_at(flow)).flags & kFlagFlowOption))));
    // The box is read only while shown, so a hidden one leaves the stored flag alone. The kinds
    // with an order option and those handled in the branch below do not overlap, so no flow loses
    // a step through the else.
    if (order_rule && item_shown(dlg(), kFlowOrderBox)) {
        set_flag(flow, kFlagFlowOption, get_item_control_value(dlg(), kFlowOrderBox) != 0);
    } else if (!s.locked) {
        // 2. The options of the kind.
        if (kind == 'k') {
            set_flag(flow, kFlagIntegerLeak, get_item_control_value(dlg(), kFlowWholeUnits) != 0);
            set_flag(flow, kFlagLeakFromCurrent, get_item_control_value(dlg(), kFlowLeakFromLeft) != 0);
            SInt16 type;
            Handle h;
            Rect box;
            GetDItem(dlg(), kFlowLeakSlider, &type, &h, &box);
            ControlHandle slider = reinterpret_cast<ControlHandle>(h);
            // An untouched slider keeps the stored value: its whole steps would round it.
            if (slider && GetCtlValue(slider) != s.leak_value_at_load)
                (**entity_at(flow)).value_slots[kSlotNoLeak] = leak_value_from_slider(flow, slider);
        } else if (kind == 'm' || kind == 'y') {
            if (get_item_control_value(dlg(), kFlowCondition)) {
                if (!store_input_reference(flow, kFlowConditionText, 48))
                    return false;
            } else {
                // Flag and reference are cleared together, because the box is loaded from the flag
                // and the field from the reference.
                set_flag(flow, kFlagOptionEntityA, false);
                (**entity_at(flow)).option_entity_a = -1;
            }
            if (kind == 'm') {
                if (get_item_control_value(dlg(), kFlowSecondCondition)) {
                    if (!store_input_reference(flow, kFlowSecondConditionText, 49))
                        return false;
                } else {
                    (**entity_at(flow)).option_entity_b = -1;
                }
            }
        }
    }
    // 3. The unit conversion.
    if (s.store_conversion && !store_conversion_fields(flow))
        return false;
    // 4. The kind to store.
    UInt8 stored_kind = kind_letter;
    // Membership in a chain or an aggregate decides before the buttons do: such a flow is stored
    // as 'r' whatever is selected. Without either and with no button on, the caller's letter is
    // kept.
    if (in_flow_chain(flow, 2) || r_flow_from_aggregate(flow))
        stored_kind = 'r';
    else if (uniflow_on)
        stored_kind = 'f';
    else if (biflow_on)
        stored_kind = 'b';
    // 5, 6. The text.
    make_item_editable(dlg(), kFlowEquation);
    std::string text = field_text(dlg(), kFlowEquation);
    if (long(text.size()) > kEquationTextLimit) {
        show_alert_text(dialog_string(kRefusals, 8));
        return false;
    }
    // The equation of these flows is not the user's: whatever the field holds, "0" is compiled in
    // its place. The length check above still applies to the field's text.
    if (kind == 'o' || kind == 'u')
        text = "0";
    if (shell_services().entity_has_dde_link(s.edited, 0))
        make_item_static(dlg(), kFlowEquation);
    // 7. The array flags and the dimensions that follow from the ends.
    if (s.arrayed) {
        Entity_Handle base = entity_at(s.base);
        const bool pairs = get_item_control_value(dlg(), kFlowPairs) != 0;
        (**base).entity_options = SInt16(pairs ? ((**base).entity_options | kOptionSubscriptMatch)
                                               : ((**base).entity_options & ~kOptionSubscriptMatch));
        Simulation_Handle sim = current_simulation_model();
        // The ends are bound again under the setting of the box, and then the flag is set to
        // s.one_equation, the value the rest of the dialog goes by. Swapping the two calls would
        // bind under the wrong setting.
        ref_set_array_single_equation(make_ref(sim, s.base), get_item_control_value(dlg(), kFlowOneEquation) != 0);
        // The dimensions follow from the stocks at the ends; between two clouds there is nothing
        // to follow, and re-binding would take the flow's elements away.
        if (source_of(s.base) >= 0 || target_of(s.base) >= 0)
            rebind_flow_ends(s.base);
        ref_set_array_single_equation(make_ref(sim, s.base), s.one_equation);
    }
    // 8. The equation.
    std::vector<char> writable(text.begin(), text.end());
    // The equation call takes a writable, null-terminated buffer, so it gets a copy; `text` itself
    // stays as read.
    writable.push_back('\0');
    const SInt16 status = set_entity_equation_text(flow, stored_kind, writable.data(), s.inputs, s.input_count);
    bool ok = status != 0;
    // A locked dialog is finished once the equation is compiled. The document page, the checks of
    // constants, the source's sum and the status changes below are skipped.
    if (s.locked)
        return ok;
    // 9. The document page and the checks of a constant.
    if (ok) {
        (**entity_at(flow)).document_option = s.doc_page ? 1 : 0;
        Entity_Handle e = entity_at(flow);
        if (is_constant_equation((**e).tokens, (**e).token_count)) {
            // A constant 'k' equation is a fraction from 0 to 1, both included. 1.5 shows message
            // 74; -0.2 shows 73, and so does NaN, for which w > 1 is false. The text has been
            // stored by then, so the flow also gets status 0.
            const double w = constant_equation_value((**e).tokens, (**e).token_count);
            if (kind == 'k' && (std::isnan(w) || w < 0 || w > 1)) {
                show_alert_text(dialog_string(kRefusals, w > 1 ? 74 : 73));
                ok = false;
                set_entity_status_flag(flow, 0);
            } else if (kind == 'm' || kind == 'y') {
                const SInt16 source = source_of(flow);
                // A constant of an 'm' or 'y' flow is also a property of its source and is copied
                // there, but only if it lasts at least one step. With dt 0.25, a value of 5 is
                // stored, while 0.1 is refused with a message that ends in the dt. NaN fails the
                // comparison and is refused too.
                if (w >= current_dt()) {
                    if (Entity_Handle stock = entity_at(source))
                        (**stock).stock_params[kind == 'm' ? kParamTransitTime : kParamInflowLimit] = w;
                } else {
                    show_alert_text(dialog_string(kRefusals, kind == 'm' ? 47 : 56) + dt_text());
                    ok = false;
                    set_entity_status_flag(flow, 0);
                }
            }
        }
    } else {
        // 10. The compiler's message, its range selected.
        const char *message = compiler_state().compile_message;
        // The compiler's positions are 32-bit; they are clamped first so that the cast to SInt16
        // can't turn a large one negative.
        show_flow_error(message ? message : "", kFlowEquation, SInt16(std::clamp<SInt32>(compiler_state().error_start, 0, 32767)),
                        SInt16(std::clamp<SInt32>(compiler_state().error_end, 0, 32767)));
    }
    // 11. A sourced 'r' flow gives its source the sum of its first uncollected input.
    if (kind_of(flow) == 'r' && source_of(flow) >= 0) {
        const SInt16 source = source_of(flow);
        Entity_Handle src = entity_at(source);
        Entity_Handle e = entity_at(flow);
        // Only a source without inputs of its own is given an equation, so one that already has
        // them is not overwritten.
        if (src && (**src).input_count == 0 && (**e).input_count > 0) {
            Handle collected = nullptr;
            SInt16 count = 0;
            collect_entity_inputs(flow, &collected, &count);
            const std::vector<SInt16> reported = links_of(collected, count);
            if (collected)
                DisposeHandle(collected);
            // Looks for the first of the flow's inputs that collect_entity_inputs did not report.
            // If 4 and 6 are the inputs and only 4 was collected, 6 becomes the start of the sum.
            // If all were collected, the source stays as it is.
            SInt16 entry = -1;
            for (SInt16 x : links_of((**entity_at(flow)).inputs, (**entity_at(flow)).input_count))
                if (std::find(reported.begin(), reported.end(), x) == reported.end()) {
                    entry = x;
                    break;
                }
            if (entry >= 0) {
                // The order counts: the sum is built from the entry, compiled into the source, and
                // only then is the network bound again and the source's status taken from its
                // diagram object.
                std::string sum;
                aggregate_equation_text(sum, entry);
                compile_equation(sum.c_str(), source, nullptr, 0);
                rebind_aggregate_network(source, -1, 1);
                set_entity_status_flag(source, container_status_flags(entity_diagram_object(source)));
            }
        }
    }
    // 12. What must end undefined.
    if (kind_of(flow) == 'r' && source_of(flow) < 0 && r_flow_first_input(flow) >= 0)
        s.equation_edited = true;
    // Status 0 marks the flow as undefined even though its equation compiled, and `ok` does not
    // change with it. leave_undefined holds for one store and is cleared here.
    if (s.leave_undefined || !s.equation_edited) {
        set_entity_status_flag(flow, 0);
        s.leave_undefined = false;
    }
    return ok;
}

// --- The order option and texts ---

namespace {

// 1 plus the number of `links` before `flow` in the computation order.
SInt16 position_in_order(SInt16 flow, const std::vector<SInt16> &links)
{
    // With links 4, 7 and 9 and a run order of 9, 2, 4, 7, flow 7 gets position 3: 9 and 4 are
    // counted and 2 is passed over. 0 means that there is no order or that the flow is not in it.
    // The order handle belongs to this method and is disposed of before the return.
    Handle order = sorted_run_order(nullptr);
    if (!order)
        return 0;
    const SInt32 count = SInt32(GetHandleSize(order) / SInt32(sizeof(SInt16)));
    SInt16 before = 0;
    bool found = false;
    for (SInt32 i = 0; i < count && !found; ++i) {
        const SInt16 x = order_entry(order, i);
        if (x == flow)
            found = true;
        else if (std::find(links.begin(), links.end(), x) != links.end())
            ++before;
    }
    DisposeHandle(order);
    return found ? SInt16(before + 1) : SInt16(0);
}

// For an arrayed flow with one equation the order is that of the element the tuple shows.
SInt16 order_flow(SInt16 flow)
{
    Flow_Dialog_State &s = st();
    if (s.arrayed && s.one_equation && s.tuple && flow == s.base) {
        const SInt16 element = array_element_for_tuple(s.base, s.tuple);
        // If the tuple matches no element, the order of the base flow is used instead.
        if (element >= 0)
            return element;
    }
    return flow;
}

// Elements are replaced by their arrays before the comparison, so either side may be given as an
// element or as a whole array. If one of the two is not arrayed the answer is false, which hides
// the label it guards.
bool sets_equal_to(SInt16 flow, SInt16 end)
{
    const SInt16 base = array_owner_of_member(flow) >= 0 ? array_owner_of_member(flow) : flow;
    const SInt16 end_base = array_owner_of_member(end) >= 0 ? array_owner_of_member(end) : end;
    if (!is_arrayed_entity(base) || !is_arrayed_entity(end_base))
        return false;
    return same_subscript_sets(entity_subscript_list(base), entity_subscript_list(end_base));
}

} // namespace

// 0 means that the order has no bearing: the source has at most one outflow, or its kind does not
// hand out its content in turn. An 's' source counts only when it is kept non-negative or the run
// is in cycle time mode.
SInt16 outflow_order_position(SInt16 flow)
{
    const SInt16 source = source_of(flow);
    Entity_Handle s = entity_at(source);
    if (!s || (**s).out_link_count <= 1)
        return 0;
    const UInt8 kind = (**s).kind;
    if (!(kind == 'q' || (kind == 's' && (((**s).flags & kFlagNonNegative) || cycle_time_mode()))))
        return 0;
    return position_in_order(flow, links_of((**s).out_links, (**s).out_link_count));
}

// The counterpart of outflow_order_position at the target. The kinds differ: 'l' and 'q' always
// count, while an 's' target counts in cycle time mode only, where the non-negative flag plays no
// part.
SInt16 inflow_order_position(SInt16 flow)
{
    const SInt16 target = target_of(flow);
    Entity_Handle t = entity_at(target);
    if (!t || (**t).in_link_count <= 1)
        return 0;
    const UInt8 kind = (**t).kind;
    if (!(kind == 'l' || kind == 'q' || (kind == 's' && cycle_time_mode())))
        return 0;
    return position_in_order(flow, links_of((**t).in_links, (**t).in_link_count));
}

// The box appears from the second position on, since the first outflow has none before it. The
// position is that of the element on show, while kind and flag come from the flow passed in.
void setup_flow_order_option(DialogPtr dialog, SInt16 flow)
{
    const SInt16 shown = order_flow(flow);
    const UInt8 kind = kind_of(flow);
    Entity_Handle e = entity_at(flow);
    if (outflow_order_position(shown) < 2 || !e) {
        HideDItem(dialog, kFlowOrderBox);
        return;
    }
    // For 'f' and 'x' a flag that is already set keeps the box available outside cycle time mode,
    // so the user can still clear it. store_flow_options tests the same condition before it reads
    // the box; the two must change together.
    const bool own_rule = kind == 'o' || kind == 'u' || ((kind == 'f' || kind == 'x') && (cycle_time_mode() || ((**e).flags & kFlagFlowOption)));
    if (own_rule) {
        ShowDItem(dialog, kFlowOrderBox);
        set_item_control_value(dialog, kFlowOrderBox, ((**e).flags & kFlagFlowOption) ? 1 : 0);
    } else {
        set_item_control_value(dialog, kFlowOrderBox, 0);
        HideDItem(dialog, kFlowOrderBox);
    }
    enable_item_control(dialog, kFlowOrderBox, !run_paused());
}

void show_flow_order_labels(DialogPtr dialog, SInt16 flow)
{
    Flow_Dialog_State &s = st();
    if (s.locked)
        return;
    const SInt16 shown = order_flow(flow);
    // An arrayed flow with one equation: its outflow position tells only when its sets are its
    // source's, its inflow position only when they are its target's.
    bool outflow_gate = true, inflow_gate = true;
    if (s.arrayed && s.one_equation) {
        outflow_gate = sets_equal_to(s.base, source_of(s.base));
        inflow_gate = sets_equal_to(s.base, target_of(s.base));
    }
    // A closed gate gives position 0 and takes the same path as a flow without an order: the label
    // is hidden, so an old number does not stay on the page.
    const SInt16 out_position = outflow_gate ? outflow_order_position(shown) : 0;
    if (out_position > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%3ld", long(out_position));
        set_item_text(dialog, kFlowOutflowOrder, dialog_string(kTexts, 84) + number);
        ShowDItem(dialog, kFlowOutflowOrder);
    } else {
        HideDItem(dialog, kFlowOutflowOrder);
    }
    const SInt16 in_position = inflow_gate ? inflow_order_position(shown) : 0;
    if (in_position > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%3ld", long(in_position));
        set_item_text(dialog, kFlowInflowOrder, dialog_string(kTexts, 85) + number);
        ShowDItem(dialog, kFlowInflowOrder);
    } else {
        HideDItem(dialog, kFlowInflowOrder);
    }
}

// --- Leakage ---

namespace {

// GetDItem returns a handle for any kind of item, so the type bits are tested before it is treated
// as a control. Callers must be ready for null.
ControlHandle leak_slider(DialogPtr dialog)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, kFlowLeakSlider, &type, &h, &box);
    return (type & ctrlItem) ? reinterpret_cast<ControlHandle>(h) : nullptr;
}

// Rounds half up and holds the result to what a control can store: 12.5 gives 13, -3 gives 0 and
// 40000 gives 32767.
SInt16 whole(double value)
{
    return SInt16(std::clamp(std::floor(value + 0.5), 0.0, 32767.0));
}

} // namespace

// Chooses between a percentage slider and one marked in time, loads the stored fraction into it
// and records the mode in the RefCon, where leak_value_from_slider and draw_leak_slider_value find
// it. The position is remembered so that the store can tell whether the slider was moved.
void setup_leak_options(DialogPtr dialog, SInt16 flow)
{
    Flow_Dialog_State &s = st();
    if (s.locked || kind_of(flow) != 'k') {
        HideDItem(dialog, kFlowWholeUnits);
        HideDItem(dialog, kFlowLeakFromLeft);
        return;
    }
    Entity_Handle e = entity_at(flow);
    set_item_control_value(dialog, kFlowWholeUnits, ((**e).flags & kFlagIntegerLeak) ? 1 : 0);
    set_item_control_value(dialog, kFlowLeakFromLeft, ((**e).flags & kFlagLeakFromCurrent) ? 1 : 0);
    ((**e).flags & kFlagLeakFromCurrent) ? HideDItem(dialog, kFlowExplanation) : ShowDItem(dialog, kFlowExplanation);
    for (SInt16 item : {kFlowWholeUnits, kFlowLeakFromLeft, kFlowConditionPicture, kFlowLeakCaption, kFlowLeakSlider, kFlowLeakStart})
        ShowDItem(dialog, item);
    const SInt16 source = source_of(flow);
    Entity_Handle stock = entity_at(source);
    const double time = stock ? (**stock).stock_params[kParamTransitTime] : 0;
    const double dt = current_dt();
    // Time mode needs one fixed transit time. Without a stock, or when its primary outflow varies,
    // there is none to mark on the slider.
    bool percent = !stock || primary_outflow_varies(source);
    // For an arrayed flow with one equation, the stock's first outflow must belong to an array
    // with a single equation as well; otherwise the slider falls back to percent.
    if (!percent && s.arrayed && s.one_equation && stock && (**stock).out_links && (**stock).out_link_count > 0) {
        const SInt16 first = reinterpret_cast<const SInt16 *>(*(**stock).out_links)[0];
        const SInt16 owner = array_owner_of_member(first) >= 0 ? array_owner_of_member(first) : first;
        percent = !is_arrayed_single_equation(owner);
    }
    // Time mode needs a finite transit time above 0; the range is held to the control's.
    if (!(std::isfinite(time) && time > 0))
        percent = true;
    ControlHandle slider = leak_slider(dialog);
    const double leak = (**e).value_slots[kSlotNoLeak];
    if (slider) {
        if (percent) {
            set_item_text(dialog, kFlowLeakCaption, dialog_string(kTexts, 10));
            set_item_text(dialog, kFlowLeakEnd, "   100");
            SetCtlMin(slider, 0);
            SetCtlMax(slider, 100);
            SetCtlValue(slider, whole(leak * 100));
            SetCtlRefCon(slider, 1);
        } else {
            // In time mode the slider has one position for each dt. A transit time of 10 and a dt
            // of 0.25 give a maximum of 40, and a stored 0.2 lands on 0.2 * 10 / 0.25 = 8, the
            // position that leak_value_from_slider turns back into 0.2.
            char end[32];
            std::snprintf(end, sizeof end, "%6g", time);
            set_item_text(dialog, kFlowLeakCaption, "Transit time");
            set_item_text(dialog, kFlowLeakEnd, end);
            SetCtlMin(slider, 0);
            SetCtlMax(slider, whole(time / dt));
            SetCtlValue(slider, whole(leak * time / dt));
            SetCtlRefCon(slider, 0);
        }
        // Read back from the control rather than computed, so it is the position actually taken
        // after rounding and limits. Comparing with anything else could make an untouched slider
        // look moved.
        s.leak_value_at_load = GetCtlValue(slider);
        s.leak_time_mode = !percent;
    }
    ShowDItem(dialog, kFlowLeakEnd);
    ShowDItem(dialog, kFlowLeakValue);
    enable_item_control(dialog, kFlowWholeUnits, s.one_equation);
    enable_item_control(dialog, kFlowLeakFromLeft, s.one_equation);
}

// An arrow moves the slider by 1 and a click in the bar by 5, which is a percentage or a number of
// dt steps depending on the mode. SetCtlValue keeps the result within the control's range. For any
// other part the position stays and only the number is drawn again.
void slider_bar_click(ControlHandle control, SInt16 part)
{
    if (!control)
        return;
    SInt16 step = 0;
    switch (part) {
    case inUpButton: step = -1; break;
    case inDownButton: step = 1; break;
    case inPageUp: step = -5; break;
    case inPageDown: step = 5; break;
    default: break;
    }
    if (step)
        SetCtlValue(control, SInt16(GetCtlValue(control) + step));
    if (DialogPtr d = st().kit.dialog)
        draw_leak_slider_value(d, kFlowLeakValue);
}

void draw_leak_slider_value(DialogPtr dialog, SInt16 item)
{
    ControlHandle slider = leak_slider(dialog);
    if (!slider)
        return;
    // Waits before each drawing, so repeated redraws come at most about twenty times a second.
    wait_milliseconds(50);
    // A percentage is shown as it is; in time mode the steps are turned into time, so position 8
    // with a dt of 0.25 shows 2.
    double shown = GetCtlValue(slider);
    if (GetCtlRefCon(slider) != 1)
        shown *= current_dt();
    char text[32];
    std::snprintf(text, sizeof text, "%6g", shown);
    Rect r = dialog_item_rect(dialog, item);
    // The old number has to be erased first, because the new one is drawn over it and may be
    // shorter. The bold face is reset afterwards, so later drawing does not inherit it.
    EraseRect(&r);
    TextFace(bold);
    MoveTo(r.left, r.bottom);
    DrawText(text, 0, SInt16(std::strlen(text)));
    TextFace(normal);
}

void cb_draw_slider_value(DialogPtr dialog, SInt16 item) { draw_leak_slider_value(dialog, item); }

// --- Condition inputs ---

void show_second_condition_field(DialogPtr dialog)
{
    // Items 62 to 64 belong to the second condition and are shown or hidden together, as 56 to 58
    // are for the first. The text is selected only when visible, ready to be typed over.
    const bool on = get_item_control_value(dialog, kFlowSecondCondition) != 0;
    show_item_range(dialog, 62, 64, on);
    if (on)
        SelIText(dialog, kFlowSecondConditionText, 0, 32767);
}

// Sets up the first condition from the entity, and also writes to it: if the option can't be
// offered or the stored reference is no longer valid, option_entity_a becomes -1. A snapshot meant
// to give the old reference back must therefore be taken before this runs.
void setup_condition_input_option(DialogPtr dialog, SInt16 flow)
{
    Flow_Dialog_State &s = st();
    if (s.locked)
        return;
    Entity_Handle e = entity_at(flow);
    const UInt8 kind = kind_of(flow);
    // The condition has to refer to an input, so without one there is nothing to choose. An 'm'
    // flow is excluded as well when an 'l' or 'z' stock lies upstream of its source.
    const bool offered = s.input_count > 0 && !(kind == 'm' && has_l_or_z_stock_upstream(source_of(flow)));
    ShowDItem(dialog, kFlowCondition);
    if (!offered) {
        set_item_control_value(dialog, kFlowCondition, 0);
        enable_item_control(dialog, kFlowCondition, false);
        (**e).option_entity_a = -1;
        show_item_range(dialog, 56, 58, false);
        return;
    }
    enable_item_control(dialog, kFlowCondition, true);
    set_item_control_value(dialog, kFlowCondition, ((**e).flags & kFlagOptionEntityA) ? 1 : 0);
    if (entity_index_valid((**e).option_entity_a)) {
        set_field_text(dialog, kFlowConditionText, reference_text((**e).option_entity_a));
    } else {
        set_field_text(dialog, kFlowConditionText, "");
        (**e).option_entity_a = -1;
    }
    const bool on = get_item_control_value(dialog, kFlowCondition) != 0;
    show_item_range(dialog, 56, 58, on);
    if (on)
        SelIText(dialog, kFlowConditionText, 0, 32767);
}

void setup_second_condition_input(DialogPtr dialog, SInt16 flow)
{
    Flow_Dialog_State &s = st();
    Entity_Handle e = entity_at(flow);
    ShowDItem(dialog, kFlowSecondCondition);
    if (s.input_count > 0) {
        enable_item_control(dialog, kFlowSecondCondition, true);
        // With no flag for the second condition, a valid reference alone decides whether its box
        // is checked. An invalid one is reset to -1 so that it is not taken for a choice later.
        if (entity_index_valid((**e).option_entity_b)) {
            set_item_control_value(dialog, kFlowSecondCondition, 1);
            set_field_text(dialog, kFlowSecondConditionText, reference_text((**e).option_entity_b));
        } else {
            set_item_control_value(dialog, kFlowSecondCondition, 0);
            set_field_text(dialog, kFlowSecondConditionText, "");
            (**e).option_entity_b = -1;
        }
        show_second_condition_field(dialog);
    } else {
        set_item_control_value(dialog, kFlowSecondCondition, 0);
        enable_item_control(dialog, kFlowSecondCondition, false);
        (**e).option_entity_b = -1;
        show_item_range(dialog, 62, 64, false);
    }
}

// Changes only the page; the entity is written when store_flow_options reads the boxes. Hiding a
// field does not empty it, so checking the box again brings the typed name back.
void toggle_condition_box(DialogPtr dialog, SInt16 item)
{
    if (st().locked)
        return;
    const bool on = get_item_control_value(dialog, item) == 0;
    set_item_control_value(dialog, item, on ? 1 : 0);
    if (item == kFlowSecondCondition) {
        show_second_condition_field(dialog);
    } else {
        show_item_range(dialog, 56, 58, on);
        if (on)
            SelIText(dialog, kFlowConditionText, 0, 32767);
    }
    st().changed = true;
}

// --- The unit conversion box ---

void conversion_box_click(DialogPtr dialog)
{
    Flow_Dialog_State &s = st();
    const UInt8 kind = kind_of(s.edited);
    // A compulsory conversion can't be switched off while connectors are present, so the click is
    // ignored and the dialog does not count as changed.
    if (((kind == 'o' || kind == 'u') || (kind == 'r' && source_of(s.edited) >= 0)) && s.connector_count != 0)
        return;
    s.changed = true;
    if (get_item_control_value(dialog, kFlowConversionBox)) {
        s.conversion_checked = false;
        set_item_control_value(dialog, kFlowConversionBox, 0);
        set_field_text(dialog, kFlowConversionText, "");
        // Biflow comes back only if the flow may be one and the run is not paused; clearing the
        // conversion is not reason enough by itself.
        enable_item_control(dialog, kFlowBiflow, flow_may_be_biflow(s.edited) && !run_paused());
        show_conversion(false);
        if (!s.no_equation)
            SelIText(dialog, kFlowEquation, 0, 32767);
    } else {
        s.conversion_checked = true;
        enable_item_control(dialog, kFlowConversionBox, true);
        // When locked, only the box is checked; store_conversion_fields then supplies the factor
        // 1.0. Otherwise the field starts with "1.0", already selected, so typing replaces it.
        if (!s.locked) {
            show_conversion(true);
            set_field_text(dialog, kFlowConversionText, "1.0");
            SelIText(dialog, kFlowConversionText, 0, 32767);
        }
        set_item_control_value(dialog, kFlowConversionBox, 1);
        enable_item_control(dialog, kFlowBiflow, false);
    }
}

// --- What Cancel gives back ---

namespace {

// Copies the option fields of one entity. For an entity that does not exist the record keeps its
// default values.
Flow_Option_Fields fields_of(SInt16 entity)
{
    Flow_Option_Fields f;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return f;
    f.entity = entity;
    // Kept for information: restore_flow_option_snapshot does not write the kind back.
    f.kind = (**e).kind;
    f.option_a = (**e).option_entity_a;
    f.option_b = (**e).option_entity_b;
    f.options = (**e).entity_options;
    f.conversion_mode = (**e).conversion_mode;
    f.flags = (**e).flags;
    f.leak = (**e).value_slots[kSlotNoLeak];
    f.conversion_value = (**e).conversion_value;
    return f;
}

} // namespace

// Takes the flow first and then each element of an array, because store_element_references writes
// into the elements and they would otherwise keep their new references.
Flow_Option_Snapshot take_flow_option_snapshot(SInt16 flow)
{
    Flow_Option_Snapshot snapshot;
    snapshot.flows.push_back(fields_of(flow));
    std::vector<SInt16> elements;
    if (is_arrayed_entity(flow))
        for_each_array_element(
            flow, [](SInt16 x, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(x), true; },
            &elements);
    for (SInt16 x : elements)
        snapshot.flows.push_back(fields_of(x));
    snapshot.source = source_of(flow);
    // The source is included because a constant equation of an 'm' or 'y' flow overwrites one of
    // these two values when it is stored.
    if (Entity_Handle s = entity_at(snapshot.source)) {
        snapshot.time_value = (**s).stock_params[kParamTransitTime];
        snapshot.oven_time = (**s).stock_params[kParamInflowLimit];
    }
    if (const Run_Specs *specs = current_run_specs())
        snapshot.flagged_count = specs->flagged_entity_count;
    return snapshot;
}

// Puts the options back by entity number, so those numbers must still stand for the same entities;
// ones that no longer exist are skipped. Equation texts and kinds are not part of this and have to
// be restored separately.
void restore_flow_option_snapshot(const Flow_Option_Snapshot &snapshot)
{
    for (const Flow_Option_Fields &f : snapshot.flows) {
        Entity_Handle e = entity_at(f.entity);
        if (!e)
            continue;
        (**e).option_entity_a = f.option_a;
        (**e).option_entity_b = f.option_b;
        (**e).entity_options = f.options;
        (**e).conversion_mode = f.conversion_mode;
        (**e).flags = f.flags;
        (**e).value_slots[kSlotNoLeak] = f.leak;
        (**e).conversion_value = f.conversion_value;
    }
    if (Entity_Handle s = entity_at(snapshot.source)) {
        (**s).stock_params[kParamTransitTime] = snapshot.time_value;
        (**s).stock_params[kParamInflowLimit] = snapshot.oven_time;
    }
    if (Run_Specs *specs = current_run_specs())
        specs->flagged_entity_count = snapshot.flagged_count;
}
