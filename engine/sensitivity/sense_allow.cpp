/*
 * Keeps the sensitivity set-up of a model in step with its variables. build_sense_allow_rows lists
 * the parameters that may be varied, each an entity and a code, and ties every selection to its
 * row by index, so the rows and the selections have to be refreshed together. validate_sense_setup
 * and drop_entity_from_sense_setup throw the whole selection away when a selected variable stops
 * being constant or is deleted. The remaining functions repair counts and value lists and make,
 * put back or free a deep copy of the set-up. Windows and document state are reached through the
 * hooks.
 */
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_pages.h"

#include "engine/compiler/tokens.h"
#include "engine/sensitivity/sense_runs.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <limits>
#include <utility>

namespace {
// A hook may be left empty: callers here test each one before calling it.
Sense_Document_Hooks g_hooks{};

// Marks a run for which no value is set; repair_sense_setup fills added runs with it.
constexpr double kUnset = -std::numeric_limits<double>::infinity();

// Null when the index has no entity. The pointer goes into the entity's own block, so get it again
// after a call that may move memory.
entity_struct *rec(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    return h ? *h : nullptr;
}

UInt8 kind_of(SInt16 index)
{
    entity_struct *e = rec(index);
    return e ? e->kind : 0;
}

bool is_one_of(UInt8 kind, const char *kinds)
{
    for (const char *k = kinds; *k; ++k)
        if (UInt8(*k) == kind)
            return true;
    return false;
}

void retitle_run_item()
{
    // Same numbering as in switch_sensitivity_runs, with the sensitivity part off.
    svc_retitle_run_menu(sector_run_on(current_sector_specs()) ? 3 : 1);
}

void mark_changed()
{
    if (g_hooks.mark_document_changed)
        g_hooks.mark_document_changed();
}

// Call this before changing current_page, since that number selects the graphs and tables to
// clear.
void close_summary_page(Sense_Setup_Handle setup)
{
    if (g_hooks.hide_page_window)
        g_hooks.hide_page_window();
    if (g_hooks.clear_sense_graphs_and_tables)
        g_hooks.clear_sense_graphs_and_tables((*setup)->current_page);
    else
        clear_sense_graphs_and_tables((*setup)->current_page);
}

// A conveyor fed by a conveyor or an oven: the source of an inflow, or of any flow that the
// inflow's chain of 'r' flows gathers, however deep the chain goes. Sources inside a container
// that no flow of the chain names do not count here.
bool fed_by_discrete_stock(SInt16 conveyor)
{
    entity_struct *e = rec(conveyor);
    if (!e || e->kind != 'l')
        return false;
    for (SInt16 i = 0, n = e->in_link_count; i < n; ++i) {
        const SInt16 flow = in_link_at(conveyor, i);
        const UInt8 source = kind_of(first_in_link(flow));
        if (source == 'l' || source == 'z' || flow_chain_has_source_kind(flow, 'l') ||
            flow_chain_has_source_kind(flow, 'z'))
            return true;
    }
    return false;
}

// Returns false only when a row could not be added. An entity that gets no row counts as success,
// so that the callers go on to the next one.
bool add_entity_rows(Sense_Setup_Handle setup, SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return true;
    UInt8 kind = e->kind;
    SInt16 mode = e->conversion_mode;
    if (is_one_of(kind, "mou") && mode == kConversionNone)
        return true;
    bool constant = sense_entity_constant(entity);
    // One applicable parameter is enough to list a conveyor, even if its equation is not constant.
    bool conveyor_params = kind == 'l' && (sense_code_applies(entity, kSenseTransitTime) ||
                                           sense_code_applies(entity, kSenseInflowLimit) ||
                                           sense_code_applies(entity, kSenseCapacity));
    bool equation_row = kind == 'q' || kind == 'z' || conveyor_params || constant;
    if (!equation_row && !is_one_of(kind, "ASkmouy"))
        return true;
    // The equation row comes first and is added for a non-constant equation too, with the last
    // argument true; the parameter rows below pass false.
    if (!add_sense_allow_row(setup, entity, kSenseEquation, !constant))
        return false;
    const SInt16 *codes = nullptr;
    // Each list ends with 0, which the loop below takes as the end.
    static const SInt16 conveyor_codes[] = {kSenseTransitTime, kSenseInflowLimit, kSenseCapacity, 0};
    static const SInt16 oven_codes[] = {kSenseCookTime, kSenseCapacity, kSenseFillTime, 0};
    static const SInt16 fraction_codes[] = {kSenseFraction, 0};
    if (kind == 'l')
        codes = conveyor_codes;
    else if (kind == 'z')
        codes = oven_codes;
    else if (kind == 'k')
        codes = fraction_codes;
    for (; codes && *codes; ++codes)
        if (sense_code_applies(entity, *codes) && !add_sense_allow_row(setup, entity, *codes, false))
            return false;
    // A factor taken from another entity (mode 2) is an entity index, never a run value.
    if (mode == kConversionConstant && !add_sense_allow_row(setup, entity, kSenseConversion, false))
        return false;
    return true;
}

// An arrayed entity gets no rows of its own, only those of its elements. As elements met directly
// are skipped, each element is listed once even when the order names both.
bool add_rows(Sense_Setup_Handle setup, SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return true;
    if (e->array_kind == kArrayElement)
        return true; // through its arrayed entity
    if (e->array_kind != kArrayedEntity)
        return add_entity_rows(setup, entity);
    SInt16 count = array_element_count(entity);
    if (entity_dimension_count(entity) < 2) {
        for (SInt16 r = 0; r < count; ++r)
            if (!add_entity_rows(setup, array_element_at(entity, r, 0)))
                return false;
        return true;
    }
    // Walks the elements row by row: 12 elements with 3 in the first dimension give 4 columns. An
    // empty first dimension gives 0 columns instead of a division by zero.
    SInt32 rows = sset_element_count(subscript_dimension_set(entity_subscript_list(entity), 0));
    SInt32 columns = rows > 0 ? count / rows : 0;
    for (SInt32 r = 0; r < rows; ++r)
        for (SInt32 c = 0; c < columns; ++c)
            if (!add_entity_rows(setup, array_element_at(entity, r, c)))
                return false;
    return true;
}

// Clears *ok on failure and never sets it, so one flag can gather the result of several copies. A
// null handle is copied as null and is no failure.
Handle copy_handle(Handle h, bool *ok)
{
    if (!h)
        return nullptr;
    // HandToHand replaces the handle it is given with the new one, so it works on a local
    // variable.
    Handle copy = h;
    if (HandToHand(&copy) != noErr) {
        *ok = false;
        return nullptr;
    }
    return copy;
}
}

void set_sense_document_hooks(const Sense_Document_Hooks &hooks)
{
    g_hooks = hooks;
}

const Sense_Document_Hooks &sense_document_hooks()
{
    return g_hooks;
}

Sense_Setup_Handle current_setup()
{
    return reinterpret_cast<Sense_Setup_Handle>(current_sense_setup());
}

void switch_sensitivity_runs(bool on)
{
    Sense_Setup_Handle setup = current_setup();
    if (!setup)
        return;
    set_sensitivity_on(setup, on);
    if (g_hooks.redraw_sense_switches)
        g_hooks.redraw_sense_switches();
    // 1 neither, 2 sensitivity only, 3 sector run only, 4 both.
    bool sector = sector_run_on(current_sector_specs());
    // With sensitivity on and a sector run on, this is 1 + 1 + 2 = 4.
    svc_retitle_run_menu(SInt16(1 + (on ? 1 : 0) + (sector ? 2 : 0)));
}

bool sense_entity_constant(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e || !e->defined)
        return false;
    if (is_constant_equation(e->tokens, e->token_count))
        return true;
    // An arrayed entity without a constant equation of its own still counts when all its elements
    // are constant.
    return rec(entity)->array_kind == kArrayedEntity && svc_array_all_constant(entity);
}

// Answers for parameters only. The equation code ends in the default case and gives false;
// add_entity_rows decides on that row itself.
bool sense_code_applies(SInt16 entity, SInt16 code)
{
    switch (code) {
    case kSenseTransitTime:
        return !primary_outflow_varies(entity);
    case kSenseInflowLimit:
    case kSenseCapacity:
        return !fed_by_discrete_stock(entity);
    case kSenseCookTime:
        return !first_outflow_varies(entity);
    case kSenseFillTime:
    case kSenseFraction:
        return true;
    case kSenseConversion: {
        entity_struct *e = rec(entity);
        return e && e->conversion_mode == kConversionConstant;
    }
    default:
        return false;
    }
}

// Rebuilds the rows from `order`, or from every entity slot when it is null. When a row cannot be
// added the rest are left out, but the marks and links are still brought up to date for the rows
// that exist, and the result is false.
bool build_sense_allow_rows(Sense_Setup_Handle setup, const std::vector<SInt16> *order)
{
    if (!setup)
        return false;
    // Collected before the old rows are freed. They are kept by entity and code because row
    // numbers may differ after the rebuild.
    std::vector<std::pair<SInt16, SInt16>> unavailable;
    for (SInt16 r = 0; r < (*setup)->allow_count; ++r)
        if (allow_struct *a = sense_allow(setup, r); a && a->unavailable)
            unavailable.emplace_back(a->entity, a->code);
    if ((*setup)->allow_rows)
        DisposeHandle((*setup)->allow_rows);
    (*setup)->allow_rows = nullptr;
    (*setup)->allow_count = 0;

    bool ok = true;
    if (order) {
        for (SInt16 e : *order)
            ok = ok && add_rows(setup, e);
    } else {
        SInt32 slots = entity_slot_count(current_simulation_model());
        for (SInt32 e = 0; e < slots && ok; ++e)
            ok = add_rows(setup, SInt16(e));
    }
    for (SInt16 r = 0; r < (*setup)->allow_count; ++r) {
        allow_struct *a = sense_allow(setup, r);
        for (const auto &u : unavailable)
            if (u.first == a->entity && u.second == a->code)
                a->unavailable = 1;
    }
    for (SInt16 i = 0; i < sense_select_count(setup); ++i) {
        select_struct *s = sense_entry(setup, i);
        // If two rows before it have gone, a selection at row 5 now belongs to row 3. It keeps -1
        // when its parameter is no longer listed.
        s->allow_row = -1;
        for (SInt16 r = 0; r < (*setup)->allow_count; ++r) {
            allow_struct *a = sense_allow(setup, r);
            if (a->entity == s->entity && a->code == s->code) {
                s->allow_row = r;
                break;
            }
        }
    }
    return ok;
}

bool entity_in_sense_setup(SInt16 entity)
{
    Sense_Setup_Handle setup = current_setup();
    for (SInt16 i = 0; i < sense_select_count(setup); ++i)
        if (sense_select_entity(setup, i) == entity)
            return true;
    return false;
}

// Afterwards validate_sense_setup accepts the set-up without further checks, as is_reset is set.
void reset_sense_setup(Sense_Setup_Handle setup)
{
    if (!setup)
        return;
    dispose_sense_selection(setup);
    (*setup)->is_reset = 1;
    (*setup)->allow_count = 0;
    (*setup)->select_count = 0;
    (*setup)->page_due = 1;
    if (g_hooks.forget_dialog_lists)
        g_hooks.forget_dialog_lists();
}

// Deleting one selected variable discards the entire selection, not just its entry. The running
// set is dealt with first, as it may hold saved definitions of a variable that is not selected.
void drop_entity_from_sense_setup(SInt16 entity)
{
    // A paused set puts its definitions back while every entity it saved is still there.
    if (sense_definitions_touch(entity))
        abandon_sensitivity_runs();
    Sense_Setup_Handle setup = current_setup();
    if (!entity_in_sense_setup(entity))
        return;
    Str255 text;
    store_string(text, 2010, 30);
    show_message_alert(kNoteAlert, text);
    if ((*setup)->current_page >= 0)
        close_summary_page(setup);
    reset_sense_setup(setup);
    (*setup)->sense_on = 0;
    if (g_hooks.redraw_sense_switches)
        g_hooks.redraw_sense_switches();
    retitle_run_item();
    mark_changed();
}

// Returns 1 when the run may go on and 0 when the user declines to lose the selection. An
// unchanged document is not checked again.
SInt16 validate_sense_setup()
{
    Sense_Setup_Handle setup = current_setup();
    if (!setup || (*setup)->is_reset || sense_select_count(setup) == 0)
        return 1;
    if (g_hooks.document_changed && !g_hooks.document_changed())
        return 1;
    bool valid = true;
    // The first selected entity that is not constant ends the search and condemns the whole
    // selection.
    for (SInt16 i = 0; i < sense_select_count(setup) && valid; ++i)
        valid = sense_entity_constant(sense_select_entity(setup, i));
    if (valid)
        return 1;
    // With no summary page that documents the selection there is nothing to ask about: it goes
    // without a word.
    if ((*setup)->current_page >= 0) {
        Str255 text;
        store_string(text, 2010, 27);
        if (!show_message_alert(kDeclineAlert, text))
            return 0;
        // The page is cleared under its old number and then given up: page 0 becomes -1, which
        // means no page.
        close_summary_page(setup);
        --(*setup)->current_page;
    }
    reset_sense_setup(setup);
    retitle_run_item();
    mark_changed();
    return 1;
}

// Makes the counts agree with the blocks they describe, so that later loops over selections, rows
// and run values stay inside them.
void repair_sense_setup(Sense_Setup_Handle setup)
{
    if (!setup)
        return;
    Sense_Setup *s = *setup;
    if (!sense_run_count_valid(s->run_count))
        s->run_count = kSenseDefaultRuns;
    if (s->current_page < -1)
        s->current_page = -1;
    // The saved definitions of a set under way are not in the document.
    s->next_run = 0;
    // The block size sets the limit: a count of 7 over a block of 5 entries becomes 5, and a
    // negative count becomes 0.
    Size selections = s->selections ? GetHandleSize(s->selections) / Size(sizeof(select_struct)) : 0;
    if (s->select_count < 0 || s->select_count > selections)
        s->select_count = SInt16(s->select_count < 0 ? 0 : selections);
    Size rows = s->allow_rows ? GetHandleSize(s->allow_rows) / Size(sizeof(allow_struct)) : 0;
    if (s->allow_count < 0 || s->allow_count > rows)
        s->allow_count = SInt16(s->allow_count < 0 ? 0 : rows);
    SInt16 runs = s->run_count;
    for (SInt16 i = 0; i < (*setup)->select_count; ++i) {
        select_struct *e = sense_entry(setup, i);
        if (!e->values)
            continue;
        Size have = GetHandleSize(e->values) / Size(sizeof(double));
        if (have == runs)
            continue;
        // With 5 runs, a list of 3 values grows and gets kUnset in places 3 and 4, while a list of
        // 8 is cut to its first 5.
        SetHandleSize(e->values, Size(runs) * Size(sizeof(double)));
        // Resizing may move memory, so the entry is looked up again before it is used.
        e = sense_entry(setup, i);
        if (MemError() != noErr) {
            // When resizing fails the selection stays but loses its values, rather than keeping a
            // list of the wrong length.
            DisposeHandle(e->values);
            e->values = nullptr;
            continue;
        }
        for (Size r = have; r < runs; ++r)
            reinterpret_cast<double *>(*e->values)[r] = kUnset;
    }
}

// The copy owns all its handles, including one value list per selection. On failure everything
// copied so far is freed and the copy is left without handles.
bool save_sense_setup_copy(Sense_Setup_Handle setup, Sense_Setup_Copy *copy)
{
    if (!setup || !copy)
        return false;
    *copy = Sense_Setup_Copy{};
    Sense_Setup *s = *setup;
    copy->current_page = s->current_page;
    copy->allow_count = s->allow_count;
    copy->select_count = s->select_count;
    copy->run_count = s->run_count;
    copy->current_cell = s->current_cell;
    copy->sense_on = s->sense_on;
    bool ok = true;
    copy->allow_rows = copy_handle((*setup)->allow_rows, &ok);
    copy->selections = copy_handle((*setup)->selections, &ok);
    if (copy->selections) {
        Size n = GetHandleSize(copy->selections) / Size(sizeof(select_struct));
        // Right after the block copy, the entries still point to the original's value lists. The
        // loop goes through all of them even after a failure, storing null where a copy fails;
        // otherwise the clean-up below would free lists that belong to the set-up.
        for (Size i = 0; i < n; ++i) {
            auto *entries = reinterpret_cast<select_struct *>(*copy->selections);
            Handle values = copy_handle(entries[i].values, &ok);
            // The block is dereferenced again because copying the values allocates memory and may
            // have moved it.
            reinterpret_cast<select_struct *>(*copy->selections)[i].values = values;
        }
    }
    if (!ok)
        dispose_sense_setup_copy(copy);
    return ok;
}

// Moves the handles into the set-up instead of copying them, so a copy can be restored only once.
void restore_sense_setup_copy(Sense_Setup_Handle setup, Sense_Setup_Copy *copy)
{
    if (!setup || !copy)
        return;
    dispose_sense_selection(setup);
    Sense_Setup *s = *setup;
    s->current_page = copy->current_page;
    s->allow_count = copy->allow_count;
    s->select_count = copy->select_count;
    s->run_count = copy->run_count;
    s->current_cell = copy->current_cell;
    s->sense_on = copy->sense_on;
    s->allow_rows = copy->allow_rows;
    s->selections = copy->selections;
    if (copy->select_count == 0)
        s->is_reset = 1;
    // The set-up owns these now. With the copy's handles null, a later dispose_sense_setup_copy
    // leaves them alone.
    copy->allow_rows = nullptr;
    copy->selections = nullptr;
}

void dispose_sense_setup_copy(Sense_Setup_Copy *copy)
{
    if (!copy)
        return;
    if (copy->selections) {
        Size n = GetHandleSize(copy->selections) / Size(sizeof(select_struct));
        // The value lists go first, since their handles are stored in the block freed after the
        // loop.
        for (Size i = 0; i < n; ++i)
            if (Handle values = reinterpret_cast<select_struct *>(*copy->selections)[i].values)
                DisposeHandle(values);
        DisposeHandle(copy->selections);
    }
    if (copy->allow_rows)
        DisposeHandle(copy->allow_rows);
    // Cleared so that a second call finds nothing to free.
    copy->selections = nullptr;
    copy->allow_rows = nullptr;
}
