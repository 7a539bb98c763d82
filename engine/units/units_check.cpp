/*
 * Compares units across the model and turns the result into mismatch marks and report text. Both
 * the single-entity check and the whole-model check pass through checked_units_ok, which compares
 * units when some entity of the model declares one. A flow without conversion first has the units
 * at its two ends compared; after that the unit inferred from an equation is compared with the
 * declared one. The slot numbers check_model_units collects are looked up again by
 * unit_mismatch_names in the current model, so the same model must still be current.
 */
#include "engine/units/units_check.h"

#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "store/model/simulation_model.h"

#include "engine/compiler/tokens.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>

namespace {

Units_Check_Hooks g_hooks;

// strchr also finds the terminating zero of its string, so without the test of kind an entity of
// kind 0 would belong to every set.
bool kind_in(UInt8 kind, const char *kinds) { return kind && std::strchr(kinds, kind) != nullptr; }

// Reads just the first entity index of the link block. No link, an index without an entity and an
// entity without units all answer null, which is why units_agree asks has_link separately.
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

// The check of one entity in a model that declares units.
bool units_agree(Entity_Handle entity)
{
    UInt8 kind = (*entity)->kind;
    bool flow = is_flow_kind(kind);
    if (flow && (*entity)->conversion_mode == kConversionNone && (*entity)->gf_point_count == 0) {
        Simulation_Handle model = (*entity)->model;
        // A flow with an open end has nothing to compare here and goes on to the checks below.
        // With both ends linked, an end without units still takes part, as a null unit.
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
    // The inferred record belongs to this function until it is freed at the end, so no return may
    // be added in between. Inference runs before the mark is read: a mark found on the entity
    // afterwards fails it without a comparison.
    Unit_Handle inferred = infer_equation_units(entity);
    bool ok = true;
    if ((*entity)->defined || (*entity)->input_count == 0) {
        if (!((*entity)->entity_options & kOptionUnitMismatch) &&
            compare_units_normalised(inferred, Unit_Handle((*entity)->units)) != 0)
            set_mark(entity);
        ok = !((*entity)->entity_options & kOptionUnitMismatch);
    } else {
        // An entity that is not defined but has inputs fails without getting a mark here.
        ok = false;
    }
    free_unit_record(inferred);
    return ok;
}

// Without any unit declared nothing is compared: every variable passes and loses its mark.
bool checked_units_ok(Entity_Handle entity, bool declared)
{
    if (declared)
        return units_agree(entity);
    (*entity)->entity_options &= SInt16(~kOptionUnitMismatch);
    return true;
}

} // namespace

Units_Check_Hooks &units_check_hooks() { return g_hooks; }

bool model_declares_units(Simulation_Handle model)
{
    if (!model)
        return false;
    for (SInt16 i = 0; i < SInt16(entity_slot_count(model)); ++i)
        if (Entity_Handle e = model_entity_handle(model, i); e && (*e)->units)
            return true;
    return false;
}

bool entity_units_ok(Entity_Handle entity)
{
    if (!entity)
        return true;
    return checked_units_ok(entity, model_declares_units((*entity)->model));
}

bool check_model_units(std::vector<SInt16> *failed, SInt16 *problem_index)
{
    Simulation_Handle model = current_simulation_model();
    if (problem_index)
        *problem_index = -1;
    bool all = true;
    if (!model)
        return true;
    // Worked out once for the whole loop, because the answer takes a scan of the slots;
    // entity_units_ok repeats that scan on every call.
    const bool declared = model_declares_units(model);
    for (SInt16 i = 0; i < SInt16(entity_slot_count(model)); ++i) {
        Entity_Handle e = model_entity_handle(model, i);
        if (!e)
            continue;
        SInt16 before = (*e)->entity_options & kOptionUnitMismatch;
        bool ok = checked_units_ok(e, declared);
        SInt16 object = (*e)->object_index;
        if (!ok) {
            all = false;
            // The list receives entity slot numbers, whereas the hooks and *problem_index receive
            // the number of the diagram object.
            if (failed)
                failed->push_back(i);
            if (g_hooks.select_object)
                g_hooks.select_object(object);
            if (problem_index)
                *problem_index = object;
        }
        // Compares the mark before and after, so an entity that has just lost its mark is redrawn
        // as well as one that gained it.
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
            out += "\r";
        out += (*e)->name && *(*e)->name ? *(*e)->name : "";
    }
    return out;
}

namespace {

bool name_char(char c)
{
    UInt8 b = UInt8(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// An entity's name as an equation writes it: spaces and line breaks become '_', case ignored.
std::string equation_name(const char *name)
{
    std::string out;
    for (const char *p = name; p && *p; ++p) {
        char c = *p;
        // A space or line break after an underscore already written is dropped, so "Birth", two
        // spaces and "Rate" give "birth_rate". Underscores in the name itself are all kept.
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!out.empty() && out.back() == '_')
                continue;
            c = '_';
        }
        out += char(lower_mac_roman(UInt8(c)));
    }
    return out;
}

// Replaces every whole-word occurrence of name (compared lower-cased) in text by replacement.
void replace_name(std::string &text, const std::string &name, const std::string &replacement)
{
    // An empty name would be found at every position with length zero, and the loop below would
    // not advance.
    if (name.empty())
        return;
    // Lower-casing goes byte by byte, so a position found in this copy is valid in text too.
    std::string lower;
    for (char c : text)
        lower += char(lower_mac_roman(UInt8(c)));
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t hit = lower.find(name, at);
        if (hit == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        std::size_t end = hit + name.size();
        // With the name "rate", the text "birth_rate*rate" has hits at 6 and 11. The first follows
        // '_' and is copied unchanged; the second stands alone and is replaced.
        bool whole = (hit == 0 || !name_char(text[hit - 1])) && (end >= text.size() || !name_char(text[end]));
        out.append(text, at, hit - at);
        out += whole ? replacement : text.substr(hit, name.size());
        at = end;
    }
    text = out;
}

} // namespace

Handle equation_in_units_text(Entity_Handle entity)
{
    if (!entity || !(*entity)->defined || !(*entity)->tokens || (*entity)->token_count <= 0 ||
        kind_in((*entity)->kind, "mky"))
        return nullptr;
    Simulation_Handle model = (*entity)->model;
    long count = (*entity)->token_count;
    std::vector<token_type> words(static_cast<std::size_t>(count));
    Size bytes = std::min<Size>(GetHandleSize((*entity)->tokens), Size(count) * Size(sizeof(token_type)));
    std::memcpy(words.data(), *(*entity)->tokens, std::size_t(bytes));
    std::string text = (*entity)->equation && *(*entity)->equation ? *(*entity)->equation : "";
    std::vector<SInt16> done;
    bool arrays = false;
    // Steps by whole tokens, since one may span several words and its later words must not be read
    // as token kinds.
    for (long at = 0; at < count; at += token_length(words.data(), count, at)) {
        const token_type &w = words[std::size_t(at)];
        if (w.kind != kTokenValueRef && w.kind != kTokenEntityRef && w.kind != kTokenSubscriptedValue &&
            w.kind != kTokenSubscriptedEntity)
            continue;
        Entity_Handle ref = model_entity_handle(model, w.operand);
        if (!ref || std::find(done.begin(), done.end(), w.operand) != done.end())
            continue;
        done.push_back(w.operand);
        Entity_Handle named = ref;
        // The equation names the array, not the element, so the name comes from the entity that
        // object_index refers to, while the unit is still taken from the element.
        if ((*ref)->array_kind == kArrayElement) {
            named = model_entity_handle(model, (*ref)->object_index);
            arrays = true;
        }
        if (w.kind == kTokenSubscriptedValue || w.kind == kTokenSubscriptedEntity)
            arrays = true;
        if (!named)
            continue;
        std::string replacement = std::string("(") + unit_name_or_none(Unit_Handle((*ref)->units)) + ")";
        replace_name(text, equation_name((*named)->name ? *(*named)->name : ""), replacement);
    }
    if (arrays) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Drops the text from '[' to the next ']', so "(kg)[1]*2" becomes "(kg)*2". A '[' with
            // no ']' after it is kept.
            std::size_t close = text[i] == '[' ? text.find(']', i) : std::string::npos;
            if (close != std::string::npos)
                i = close;
            else
                out += text[i];
        }
        text = out;
    }
    Handle h = NewHandle(Size(text.size() + 1));
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}
