// The Verify walk and its checks.
#include "dialogs/verify/verify_walk.h"

#include "diagram/objects/object_table.h"
#include "dialogs/kit/item_access.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <cstring>
#include <vector>

namespace {

// Checks the records of a model and its drawing in small steps, so that a dialog can keep control
// between them. Phase 1 visits entities and phase 2 objects; the other phases hold no checks and
// are passed through. Within a phase, position picks the record and step picks the check. Findings
// go through problem, which counts them, marks the document changed after a repair and hands them
// to the report. A shown report sets state to 1, which tells the driver to wait. start_verify_walk
// must come before the first verify_walk_step.
constexpr UInt8 kLastPhase = 4;
constexpr UInt8 kLastEntityStep = 6;
constexpr UInt8 kLastObjectStep = 2;

// Kind words of the reports: items of list 700.
constexpr SInt16 kWordStock = 4, kWordFlow = 5, kWordConverter = 6, kWordInput = 7, kWordSector = 8,
                 kWordPad = 9, kWordButton = 29, kWordTextBlock = 30, kWordFrame = 31, kWordJumper = 32,
                 kWordAlias = 33, kWordOther = 34;

// --- Index lists ---

SInt16 *list_count(entity_struct *e, int list)
{
    // Lists are numbered 1 in-links, 2 out-links, 3 inputs, 4 dependents, here and in list_handle;
    // both switches must agree, or a count would be paired with another list's handle.
    switch (list) {
    case 1: return &e->in_link_count;
    case 2: return &e->out_link_count;
    case 3: return &e->input_count;
    default: return &e->dependent_count;
    }
}

Handle *list_handle(entity_struct *e, int list)
{
    switch (list) {
    case 1: return &e->in_links;
    case 2: return &e->out_links;
    case 3: return &e->inputs;
    default: return &e->dependents;
    }
}

// Lists pair up as 1 with 2 and 3 with 4: if entity 7 has 4 among its inputs (3), entity 4 should
// have 7 among its dependents (4).
int opposite_list(int list) { return list == 1 ? 2 : list == 2 ? 1 : list == 3 ? 4 : 3; }

// Whether the list is usable: its handle holds at least `count` entries.
bool list_readable(Handle h, SInt16 count)
{
    return h && count > 0 && GetHandleSize(h) >= Size(count) * Size(sizeof(SInt16));
}

// Answers a copy, so callers can rewrite or dispose of the handle while they go through the
// entries. An unreadable list also comes back empty, so a caller that must tell the two apart asks
// list_readable first.
std::vector<SInt16> list_entries(Handle h, SInt16 count)
{
    std::vector<SInt16> entries;
    if (!list_readable(h, count))
        return entries;
    entries.assign(reinterpret_cast<SInt16 *>(*h), reinterpret_cast<SInt16 *>(*h) + count);
    return entries;
}

// A missing entity or an unreadable list answers false, which verify_entity_list then treats as a
// one-sided link.
bool entity_lists(SInt16 entity, int list, SInt16 other)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    const std::vector<SInt16> entries = list_entries(*list_handle(*e, list), *list_count(*e, list));
    for (SInt16 x : entries)
        if (x == other)
            return true;
    return false;
}

// Replaces the entity's list by `entries`; an empty list loses its handle.
void store_list(Entity_Handle e, int list, const std::vector<SInt16> &entries)
{
    Handle &h = *list_handle(*e, list);
    if (entries.empty()) {
        if (h)
            DisposeHandle(h);
        h = nullptr;
        *list_count(*e, list) = 0;
        return;
    }
    // The entries must not outnumber those the handle already holds, because the copy comes before
    // the resize. Keeping 1 of 3 entries writes 2 bytes into a 6-byte handle and then shrinks it
    // to 2; shrinking first would be just as valid, but growing is not provided for.
    std::memcpy(*h, entries.data(), entries.size() * sizeof(SInt16));
    SetHandleSize(h, Size(entries.size() * sizeof(SInt16)));
    *list_count(*e, list) = SInt16(entries.size());
}

// A repair is a change of the document's records: it marks the document changed, so that closing
// asks to save it rather than dropping the repair.
void problem(Verify_State *state, SInt16 number, bool repaired)
{
    // Counted before the report, which may return early, so problem_count also covers problems
    // hidden by no_stop.
    ++state->problem_count;
    if (repaired)
        mark_document_changed();
    report_verify_problem(state, number, repaired);
}

// The text length within the handle: up to the first zero, at most the handle's size.
Size text_length_in(Handle h)
{
    const Size size = GetHandleSize(h);
    if (!h || size == 0)
        return 0;
    // The search is bounded by the handle's size, so a text without a closing zero is not read
    // past its end.
    const void *zero = std::memchr(*h, 0, size_t(size));
    return zero ? Size(static_cast<const char *>(zero) - *h) : size;
}

// One stored text length: the name (problem 23) or the equation (problem 26).
void verify_text_length(Verify_State *state, SInt16 entity, bool name, SInt16 number)
{
    Entity_Handle e = entity_at(entity);
    SInt16 &length = name ? (**e).name_length : (**e).equation_length;
    Handle h = name ? (**e).name : (**e).equation;
    // A stored length of zero is accepted without looking at the handle.
    if (length == 0)
        return;
    const Size size = GetHandleSize(h);
    // A length equal to the size is refused as well, since it leaves no byte for the closing zero.
    // Such a length is reported and left as it is.
    if (length >= size) {
        problem(state, number, false);
        return;
    }
    const Size actual = text_length_in(h);
    // The text itself decides: with a stored length of 5 and a 10-byte handle whose first zero is
    // at offset 3, the length becomes 3.
    if (actual != length) {
        length = SInt16(actual);
        problem(state, number, true);
    }
}

// --- Report texts ---

std::string kind_word(SInt16 word, UInt8 letter)
{
    std::string text = dialog_string(kVerifyTexts, word);
    // The general word gets the kind letter appended, so the user can still tell which unlisted
    // kind was met.
    if (word == kWordOther)
        text += char(letter);
    return text;
}

std::string entity_name(SInt16 entity)
{
    char name[256] = {};
    svc_entity_display_name(entity, name, sizeof name);
    return name;
}

std::string handle_text(Handle h)
{
    if (!h)
        return std::string();
    return std::string(*h, size_t(text_length_in(h)));
}

void entity_words(SInt16 entity, std::string *word, std::string *name)
{
    Entity_Handle e = entity_at(entity);
    const UInt8 kind = e ? (**e).kind : 0;
    SInt16 w = kWordOther;
    if (is_stock_kind(kind))
        w = kWordStock;
    else if (is_converter_kind(kind))
        w = kWordConverter;
    else if (is_flow_kind(kind))
        w = kWordFlow;
    *word = kind_word(w, kind);
    *name = entity_name(entity);
}

void object_words(SInt16 object, std::string *word, std::string *name)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const UInt8 kind = o->kind;
    // An alias keeps the number of its source object in entity_index, not an entity, so it must
    // leave before the name lookup at the end; its name stays empty.
    if (o->alias_flag) {
        *word = kind_word(kWordAlias, kind);
        return;
    }
    // Kinds backed by an entity set named and get their name from that entity; some others use the
    // object's own text, and the rest have no name.
    SInt16 w = kWordOther;
    bool named = false;
    if (is_stock_kind(kind))
        w = kWordStock, named = true;
    else if (is_converter_kind(kind))
        w = kWordConverter, named = true;
    else if (is_flow_kind(kind))
        w = kWordFlow, named = true;
    else if (kind == 'D')
        w = kWordPad, *name = handle_text(o->text);
    else if (kind == 'J')
        w = kWordJumper;
    else if (kind == 'P')
        w = kWordFrame, *name = handle_text(o->text);
    else if (kind == 'a' || kind == 'i')
        w = kWordInput;
    else if (kind == 'd')
        w = kWordButton;
    else if (kind == 'g')
        w = kWordSector, *name = handle_text(o->text);
    else if (kind == 't')
        w = kWordTextBlock;
    *word = kind_word(w, kind);
    if (named)
        *name = entity_name(o->entity_index);
}

// --- Walking ---

bool position_in_phase(const Verify_State *state)
{
    // Position is one more than the record's index, which leaves 0 free to mean that the phase has
    // not begun.
    if (state->phase == 1)
        return state->position >= 1 && entity_index_valid(SInt16(state->position - 1));
    return state->position >= 1 && object_exists(SInt16(state->position - 1));
}

// Moves to the next entity or object of the phase; false when there is none.
bool next_position(Verify_State *state)
{
    // Unused slots are skipped. With 3 slots of which 0 and 2 are in use, position goes 1, 3, then
    // 4, which is past the end and answers false.
    const SInt32 end = state->phase == 1 ? entity_slot_count(current_simulation_model()) : object_slot_end();
    do {
        ++state->position;
    } while (state->position <= end && !position_in_phase(state));
    state->step = 0;
    return state->position <= end;
}

void end_phase(Verify_State *state)
{
    state->position = 0;
    state->step = 0;
    if (state->phase < kLastPhase) {
        ++state->phase;
        return;
    }
    // The order matters. The finished phase makes the report use the summary text instead of
    // naming a record, and clearing no_stop lets the summary through. State 3 is set last because
    // the report itself sets state to 1.
    state->phase = kVerifyPhaseFinished;
    state->no_stop = false;
    report_verify_problem(state, state->problem_count ? kVerifyProblemsFound : kVerifyNoProblems, false);
    state->state = 3;
}

} // namespace

// --- The checks ---

void verify_entity_object(Verify_State *state, SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // Array elements are passed over, and so is an entity with no object in the drawing; neither
    // counts as a problem.
    if (!e || (**e).array_kind == kArrayElement)
        return;
    const SInt16 object = entity_diagram_object(entity);
    if (object < 0 || !object_exists(object))
        return;
    diagram_struct *o = object_record(object);
    if (o->kind != (**e).kind) {
        const std::vector<SInt16> in = list_entries((**e).in_links, (**e).in_link_count);
        // One mismatch can be settled: an entity of kind 'm' drawn as 'f' whose only in-link is an
        // entity of kind 'l'. The object then takes kind 'm'. Other differences are reported
        // unchanged, since nothing here tells which record is right.
        const bool conveyor_outflow = (**e).kind == 'm' && o->kind == 'f' && in.size() == 1 &&
                                      entity_at(in[0]) && (**entity_at(in[0])).kind == 'l';
        if (conveyor_outflow)
            o->kind = 'm';
        problem(state, kVerifyObjectKind, conveyor_outflow);
        return;
    }
    // The kinds agree, but the object must also point back to this entity; a difference is
    // reported and not repaired.
    if (entity_index_of_object(object) != entity)
        problem(state, kVerifyObjectKind, false);
}

void verify_entity_list(Verify_State *state, SInt16 entity, int list)
{
    Entity_Handle e = entity_at(entity);
    if (!e || list < 1 || list > 4)
        return;
    // The list texts are consecutive, so the number follows from the list: list 3 gives 15 + 3 - 1
    // = 17, kVerifyInputs.
    const SInt16 number = SInt16(kVerifyInLinks + list - 1);
    SInt16 &count = *list_count(*e, list);
    Handle &h = *list_handle(*e, list);
    // Converters may have no in-links or out-links, so whatever is stored there is dropped whole,
    // even a handle left over with a count of 0.
    if (list <= 2 && is_converter_kind((**e).kind) && (count != 0 || h)) {
        store_list(e, list, {});
        problem(state, list == 1 ? kVerifyConverterInLinks : kVerifyConverterOutLinks, true);
        return;
    }
    // The count decides: at 0 the list is empty, and a handle still present is disposed of.
    if (count == 0) {
        if (h) {
            DisposeHandle(h);
            h = nullptr;
            problem(state, number, true);
        }
        return;
    }
    // A negative count, a missing handle or one too small for the count ends here; the entries
    // cannot be trusted, so nothing is rewritten.
    if (!list_readable(h, count)) {
        problem(state, number, false);
        return;
    }
    const std::vector<SInt16> entries = list_entries(h, count);
    std::vector<SInt16> kept;
    bool removed = false, one_sided = false;
    for (SInt16 x : entries) {
        bool repeated = false;
        for (SInt16 k : kept)
            repeated = repeated || k == x;
        // Invalid indexes and second copies are dropped. With entries 5, 5, 9 and no entity 9,
        // only the first 5 is kept.
        if (!entity_index_valid(x) || repeated) {
            removed = true;
            continue;
        }
        // A link that only one side records is reported: which side is right cannot be told.
        if (!entity_lists(x, opposite_list(list), entity))
            one_sided = true;
        kept.push_back(x);
    }
    if (!removed && !one_sided)
        return;
    if (removed)
        store_list(e, list, kept);
    problem(state, number, !one_sided);
}

void verify_entity_texts(Verify_State *state, SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // Entities of kind 'g' are left out of both text checks.
    if (!e || (**e).kind == 'g')
        return;
    verify_text_length(state, entity, true, kVerifyNameLength);
    verify_text_length(state, entity, false, kVerifyEquationLength);
}

void verify_object_attachments(Verify_State *state, SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    // As with the entity lists, a count of 0 goes with a null handle, so a leftover handle is
    // released.
    if (o->attach_count == 0) {
        if (o->attachments) {
            DisposeHandle(o->attachments);
            o->attachments = nullptr;
            problem(state, kVerifyAttachments, true);
        }
        return;
    }
    if (!list_readable(o->attachments, o->attach_count)) {
        problem(state, kVerifyAttachments, false);
        return;
    }
    const std::vector<SInt16> entries = list_entries(o->attachments, o->attach_count);
    std::vector<SInt16> kept;
    for (SInt16 x : entries) {
        bool repeated = false;
        for (SInt16 k : kept)
            repeated = repeated || k == x;
        // Only the first mention of an existing object is kept, in the original order: 2, 6, 2
        // becomes 2, 6.
        if (object_exists(x) && !repeated)
            kept.push_back(x);
    }
    // Entries are only ever left out, so equal sizes mean the list was already right.
    if (kept.size() == entries.size())
        return;
    o = object_record(object);
    if (kept.empty()) {
        DisposeHandle(o->attachments);
        o->attachments = nullptr;
    } else {
        // The kept list is shorter than the stored one, so it fits the old handle and is copied
        // before the shrink.
        std::memcpy(*o->attachments, kept.data(), kept.size() * sizeof(SInt16));
        SetHandleSize(o->attachments, Size(kept.size() * sizeof(SInt16)));
    }
    o->attach_count = SInt16(kept.size());
    problem(state, kVerifyAttachments, true);
}

void verify_alias_kind(Verify_State *state, SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || !o->alias_flag)
        return;
    const SInt16 source = o->entity_index;
    // A source that is gone, or an alias of itself, gives no kind to copy, so it can only be
    // reported.
    if (!object_exists(source) || source == object) {
        problem(state, kVerifyAliasKind, false);
        return;
    }
    const UInt8 source_kind = object_kind(source);
    // An alias of a flow must have kind 'c'; an alias of anything else must have the same kind as
    // its source.
    const UInt8 wanted = is_flow_kind(source_kind) ? UInt8('c') : source_kind;
    if (o->kind == wanted)
        return;
    object_record(object)->kind = wanted;
    problem(state, kVerifyAliasKind, true);
}

// --- The walk ---

void start_verify_walk(Verify_State *state)
{
    state->phase = 0;
    state->step = 0;
    state->work_done = 0;
    state->position = 0;
    state->problem_count = 0;
    state->percent_shown = 0;
    const Run_Specs *specs = current_run_specs();
    const UInt32 entities = specs && specs->entity_count > 0 ? UInt32(specs->entity_count) : 0;
    // An estimate for the progress bar, taken from the entity count alone: 10 entities give 80.
    // The floor of 1 keeps it usable as a divisor when there is no model or no entity.
    state->work_total = entities > 0 ? 8 * entities : 1;
    state->state = 1;
}

void verify_walk_step(Verify_State *state)
{
    if (state->phase == kVerifyPhaseFinished)
        return;
    // Phases 0, 3 and 4 have no records, so each takes one call that only moves on.
    if (state->phase != 1 && state->phase != 2) {
        end_phase(state);
        return;
    }
    // Moving to another record takes a call of its own and adds nothing to work_done. Position
    // stays on the old record until then, so a report can still name it.
    if (state->position == 0 || state->step == kVerifyPositionFinished) {
        if (!next_position(state))
            end_phase(state);
        return;
    }
    const SInt16 index = SInt16(state->position - 1);
    const UInt8 step = state->step;
    const UInt8 last = state->phase == 1 ? kLastEntityStep : kLastObjectStep;
    // Stored before the check runs, so a walk stopped by a report goes on with the next check
    // instead of repeating this one.
    state->step = step >= last ? UInt8(kVerifyPositionFinished) : UInt8(step + 1);
    // Step 0, as left by next_position, runs no check but still counts as work, so an entity adds
    // 7 units and an object 3. Steps 2 to 5 become lists 1 to 4.
    if (state->phase == 1) {
        if (step == 1)
            verify_entity_object(state, index);
        else if (step >= 2 && step <= 5)
            verify_entity_list(state, index, step - 1);
        else if (step == 6)
            verify_entity_texts(state, index);
    } else {
        if (step == 1)
            verify_object_attachments(state, index);
        else if (step == 2)
            verify_alias_kind(state, index);
    }
    ++state->work_done;
}

// Uses a state without a dialog, so no text is put on screen; repairs are still made and mark the
// document changed.
UInt32 verify_model_silently()
{
    Verify_State state;
    start_verify_walk(&state);
    state.no_stop = true;
    state.state = 2;
    while (state.state != 3)
        verify_walk_step(&state);
    return state.problem_count;
}

// --- Reporting ---

void report_verify_problem(Verify_State *state, SInt16 number, bool repaired)
{
    // Leaving here keeps the state as it is, which is how a walk with no_stop runs on past a
    // problem.
    if (state->no_stop || number == 0)
        return;
    std::string text;
    // Only these phases have a current record to name; the closing summary is reported after them
    // and uses its text alone.
    if (state->phase == 1 || state->phase == 2) {
        std::string word, name;
        const SInt16 index = SInt16(state->position - 1);
        if (state->phase == 1)
            entity_words(index, &word, &name);
        else
            object_words(index, &word, &name);
        text = fill_placeholders(dialog_string(kVerifyTexts, kVerifyReportFormat),
                                 {word, name, dialog_string(kVerifyTexts, number)});
        text += dialog_string(kVerifyTexts, SInt16(repaired ? kVerifyRepaired : kVerifyNotRepaired));
    } else {
        text = dialog_string(kVerifyTexts, number);
    }
    state->report = text;
    if (state->dialog)
        set_item_text(state->dialog, 5, text);
    // A finished state is kept; otherwise the walk goes to waiting, and the dialog's loop stops
    // for the user.
    if (state->state != 3)
        state->state = 1;
    InitCursor();
}

void draw_verify_progress(Verify_State *state)
{
    const UInt32 total = state->work_total ? state->work_total : 1;
    // The product is taken in 64 bits, because work_done times 100 could overflow 32.
    const UInt32 p = UInt32(UInt64(state->work_done) * 100 / total);
    bool draw = state->redraw;
    // The shown value rises by at most 5 a call, so it trails a fast walk: if p jumps from 0 to
    // 37, it shows 5, then 10 on the next call. Since the total leaves out the objects, p can pass
    // 100, but the shown value stops there.
    if (p >= UInt32(state->percent_shown) + 5 && state->percent_shown < 100) {
        state->percent_shown = UInt8(state->percent_shown + 5);
        draw = true;
    }
    state->redraw = false;
    if (!draw || !state->dialog)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(state->dialog);
    Rect bar = dialog_item_rect(state->dialog, 6);
    // Below 100 the bar's width follows the shown value, not p: 35 percent of a 200-pixel bar is
    // 70 pixels. From 100 on, the whole rectangle is filled.
    if (p < 100)
        bar.right = SInt16(bar.left + state->percent_shown * (bar.right - bar.left) / 100);
    FillRect(&bar, &kPatGray);
    SetPort(saved);
}
