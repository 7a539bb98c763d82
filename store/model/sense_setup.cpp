/*
 * Keeps the settings of a sensitivity run in one relocatable block that owns further handles: the
 * selected entries, each with an optional array of values per run, the allow rows, and the page
 * pictures. Entries and rows are added one at a time and read back through sense_entry() and
 * sense_allow(), which check the index before giving a pointer. An entry's values are allocated
 * when first asked for, with the run count of that moment. Getters accept a null setup and answer
 * a default, mostly 0, false or null. Disposal works from the innermost handles outwards.
 */
#include "store/model/sense_setup.h"

#include <limits>

#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"

namespace {
// Fills the slots of a new values array, so a run that has no value yet can be told from one whose
// value is 0.
constexpr double kUnset = -std::numeric_limits<double>::infinity();

Sense_Setup *deref(Sense_Setup_Handle setup)
{
    return setup ? *setup : nullptr;
}
}

Sense_Setup_Handle new_sense_setup()
{
    Handle block = NewHandleClear(sizeof(Sense_Setup));
    if (!block)
        return nullptr;
    // The block arrives zeroed, so only the fields whose start value is not zero are set. A
    // current page of -1 is below the first page, and sense_page_picture() answers null for it.
    auto setup = reinterpret_cast<Sense_Setup_Handle>(block);
    (*setup)->current_page = -1;
    (*setup)->run_count = kSenseDefaultRuns;
    (*setup)->is_reset = 1;
    return setup;
}

void dispose_sense_selection(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    if (!s)
        return;
    if (s->selections) {
        // The number of entries comes from the size of the block, not from select_count, so the
        // block must never hold leftover entries; remove_sense_entry() shrinks it for that reason.
        Size n = GetHandleSize(s->selections) / Size(sizeof(select_struct));
        for (Size i = 0; i < n; ++i) {
            // Follows the handles again on every turn instead of keeping a pointer across
            // DisposeHandle.
            Handle values = reinterpret_cast<select_struct *>(*(*setup)->selections)[i].values;
            if (values)
                DisposeHandle(values);
        }
        // The counts keep their old values. That does no harm because the readers test the handle
        // first and add_sense_entry() starts again from 0 when it is null.
        DisposeHandle((*setup)->selections);
        (*setup)->selections = nullptr;
    }
    if ((*setup)->allow_rows) {
        DisposeHandle((*setup)->allow_rows);
        (*setup)->allow_rows = nullptr;
    }
}

// Takes a plain Handle, the type in which a Script stores its setup. The order matters: the
// selections and pictures are reached through the block, so it goes last.
void dispose_sense_setup(Handle block)
{
    auto setup = reinterpret_cast<Sense_Setup_Handle>(block);
    if (!setup)
        return;
    dispose_sense_selection(setup);
    if (Handle pictures = (*setup)->page_pictures) {
        Size n = GetHandleSize(pictures) / Size(sizeof(Handle));
        // Page slots can be null and are skipped. The pictures must be killed before the array
        // that holds their handles.
        for (Size i = 0; i < n; ++i)
            if (Handle pic = reinterpret_cast<Handle *>(*pictures)[i])
                KillPicture(reinterpret_cast<PicHandle>(pic));
        DisposeHandle(pictures);
    }
    // The paged window, its bars and region belong to the shell, which closes them first.
    DisposeHandle(block);
}

bool sensitivity_on(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s && s->sense_on != 0;
}

SInt16 sense_setup_type(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s ? s->mode_word : SInt16(0);
}

void set_sensitivity_on(Sense_Setup_Handle setup, bool on)
{
    if (Sense_Setup *s = deref(setup))
        s->sense_on = on ? 1 : 0;
}

SInt16 sense_select_count(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s && s->selections ? s->select_count : 0;
}

SInt16 sense_run_count(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s ? s->run_count : 0;
}

SInt16 sense_next_run(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s ? s->next_run : 0;
}

void set_sense_next_run(Sense_Setup_Handle setup, SInt16 run)
{
    if (Sense_Setup *s = deref(setup))
        s->next_run = run;
}

void set_sense_page_due(Sense_Setup_Handle setup, bool due)
{
    if (Sense_Setup *s = deref(setup))
        s->page_due = due ? 1 : 0;
}

void *sense_page_window(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s ? s->page_window : nullptr;
}

// A new setup answers -1 and a null setup 0, so 0 alone does not prove that a page exists.
SInt16 sense_last_page(Sense_Setup_Handle setup)
{
    Sense_Setup *s = deref(setup);
    return s ? s->current_page : 0;
}

Handle sense_page_picture(Sense_Setup_Handle setup, SInt16 page)
{
    Sense_Setup *s = deref(setup);
    if (!s || !s->page_pictures || page < 0)
        return nullptr;
    // The size of the array gives the number of pages. The picture returned still belongs to the
    // setup, which kills it on disposal.
    Size n = GetHandleSize(s->page_pictures) / Size(sizeof(Handle));
    if (page >= n)
        return nullptr;
    return reinterpret_cast<Handle *>(*s->page_pictures)[page];
}

// Checks the entry against both the count and the real size of the block. The pointer leads into a
// relocatable block, so use it at once and fetch it again after anything that allocates, adds or
// removes entries.
select_struct *sense_entry(Sense_Setup_Handle setup, SInt16 entry)
{
    Sense_Setup *s = deref(setup);
    if (!s || !s->selections || entry < 0 || entry >= s->select_count)
        return nullptr;
    if (Size(entry + 1) * Size(sizeof(select_struct)) > GetHandleSize(s->selections))
        return nullptr;
    return reinterpret_cast<select_struct *>(*s->selections) + entry;
}

allow_struct *sense_allow(Sense_Setup_Handle setup, SInt16 row)
{
    Sense_Setup *s = deref(setup);
    if (!s || !s->allow_rows || row < 0 || row >= s->allow_count)
        return nullptr;
    if (Size(row + 1) * Size(sizeof(allow_struct)) > GetHandleSize(s->allow_rows))
        return nullptr;
    return reinterpret_cast<allow_struct *>(*s->allow_rows) + row;
}

SInt16 sense_select_entity(Sense_Setup_Handle setup, SInt16 entry)
{
    select_struct *e = sense_entry(setup, entry);
    return e ? e->entity : 0;
}

SInt16 sense_select_code(Sense_Setup_Handle setup, SInt16 entry)
{
    select_struct *e = sense_entry(setup, entry);
    return e ? e->code : 0;
}

SInt16 sense_select_allow_row(Sense_Setup_Handle setup, SInt16 entry)
{
    select_struct *e = sense_entry(setup, entry);
    return e ? e->allow_row : 0;
}

double sense_select_value(Sense_Setup_Handle setup, SInt16 entry, SInt16 run)
{
    select_struct *e = sense_entry(setup, entry);
    if (!e || !e->values || run < 0)
        return 0.0;
    // The array keeps the length it was created with, even if run_count grows later. With values
    // for 5 runs it has 40 bytes; run 5 would need 48 and so answers 0.
    if (Size(run + 1) * Size(sizeof(double)) > GetHandleSize(e->values))
        return 0.0;
    return reinterpret_cast<double *>(*e->values)[run];
}

SInt16 sense_allow_entity(Sense_Setup_Handle setup, SInt16 row)
{
    allow_struct *a = sense_allow(setup, row);
    return a ? a->entity : 0;
}

SInt16 sense_allow_code(Sense_Setup_Handle setup, SInt16 row)
{
    allow_struct *a = sense_allow(setup, row);
    return a ? a->code : 0;
}

SInt16 sense_allow_unavailable(Sense_Setup_Handle setup, SInt16 row)
{
    allow_struct *a = sense_allow(setup, row);
    return a ? a->unavailable : 0;
}

bool add_sense_entry(Sense_Setup_Handle setup, SInt16 entity, SInt16 code, SInt16 allow_row)
{
    Sense_Setup *s = deref(setup);
    if (!s)
        return false;
    // A null handle counts as no entries, whatever select_count still holds from before a
    // disposal.
    Size count = s->selections ? s->select_count : 0;
    Size bytes = (count + 1) * Size(sizeof(select_struct));
    if (!s->selections) {
        Handle h = NewHandleClear(bytes);
        if (!h)
            return false;
        (*setup)->selections = h;
    } else {
        SetHandleSizeClear(s->selections, bytes);
        if (MemError() != noErr)
            return false;
    }
    // The setup is followed afresh because the allocation above may have moved blocks. The count
    // is raised only after the entry is filled, so a failed allocation leaves the list as it was.
    select_struct *e = reinterpret_cast<select_struct *>(*(*setup)->selections) + count;
    *e = select_struct{};
    e->entity = entity;
    e->code = code;
    e->allow_row = allow_row;
    (*setup)->select_count = SInt16(count + 1);
    return true;
}

void remove_sense_entry(Sense_Setup_Handle setup, SInt16 entry)
{
    Sense_Setup *s = deref(setup);
    if (!s || !s->selections || entry < 0 || entry >= s->select_count)
        return;
    select_struct *entries = reinterpret_cast<select_struct *>(*s->selections);
    if (entries[entry].values)
        DisposeHandle(entries[entry].values);
    const SInt16 count = s->select_count;
    // Later entries move down one place, so their numbers change: removing entry 1 of 4 turns
    // entries 2 and 3 into 1 and 2.
    for (SInt16 i = entry; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    (*setup)->select_count = SInt16(count - 1);
    if (count - 1 == 0) {
        DisposeHandle((*setup)->selections);
        (*setup)->selections = nullptr;
    } else {
        // The shift leaves a second copy of the last entry at the end. Cutting it off is
        // essential, because dispose_sense_selection() goes by the block size and would free that
        // entry's values twice.
        SetHandleSize((*setup)->selections, Size(count - 1) * Size(sizeof(select_struct)));
    }
}

bool add_sense_allow_row(Sense_Setup_Handle setup, SInt16 entity, SInt16 code, bool unavailable)
{
    Sense_Setup *s = deref(setup);
    if (!s)
        return false;
    Size count = s->allow_rows ? s->allow_count : 0;
    Size bytes = (count + 1) * Size(sizeof(allow_struct));
    if (!s->allow_rows) {
        Handle h = NewHandleClear(bytes);
        if (!h)
            return false;
        (*setup)->allow_rows = h;
    } else {
        SetHandleSizeClear(s->allow_rows, bytes);
        if (MemError() != noErr)
            return false;
    }
    // Follows the same pattern as add_sense_entry(): the block is reached again after growing, and
    // the count rises last.
    allow_struct *a = reinterpret_cast<allow_struct *>(*(*setup)->allow_rows) + count;
    a->entity = entity;
    a->code = code;
    a->unavailable = unavailable ? 1 : 0;
    (*setup)->allow_count = SInt16(count + 1);
    return true;
}

Handle sense_entry_values(Sense_Setup_Handle setup, SInt16 entry)
{
    select_struct *e = sense_entry(setup, entry);
    if (!e)
        return nullptr;
    if (e->values)
        return e->values;
    // Fixes the array's length on the first request; later calls return the same handle whatever
    // the run count is then. Three runs give 24 bytes, and a negative count is taken as 0.
    SInt16 runs = (*setup)->run_count > 0 ? (*setup)->run_count : 0;
    Handle values = NewHandle(Size(runs) * Size(sizeof(double)));
    if (!values)
        return nullptr;
    for (SInt16 i = 0; i < runs; ++i)
        reinterpret_cast<double *>(*values)[i] = kUnset;
    // The entry is looked up again because NewHandle may have moved the selections, leaving the
    // earlier pointer stale. From here the entry owns the array.
    sense_entry(setup, entry)->values = values;
    return values;
}

bool sense_run_count_valid(SInt16 count)
{
    return count >= kSenseMinRuns && count <= kSenseMaxRuns;
}
