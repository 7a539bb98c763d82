// The entries the definition dialogs call.
#include "dialogs/kit/dialog_entries.h"

#include "toolbox/memory.h"

namespace {
// Routes every call through one shared table of function pointers and supplies a fixed answer when
// the pointer is null. Owners write into the table through dialog_entries(), and each entry
// function reads it again at every call, so a pointer set or replaced later takes effect at once.
// The table has static storage, so its pointers are null before any owner has run.
Dialog_Entries g_entries;
}

Dialog_Entries &dialog_entries() { return g_entries; }
// The struct has no default initializers; the empty braces are what set every pointer to null. The
// table is assigned in place, so references already taken from dialog_entries() stay valid.
void reset_dialog_entries() { g_entries = Dialog_Entries{}; }

SInt16 entry_graphical_function_dialog(SInt16 entity, SInt16 mode)
{
    return g_entries.graphical_function_dialog ? g_entries.graphical_function_dialog(entity, mode) : 1;
}
void entry_choose_units_dialog(SInt16 entity, const char *equation, Handle *units)
{
    // With no owner, *units keeps the handle the caller put there.
    if (g_entries.choose_units_dialog)
        g_entries.choose_units_dialog(entity, equation, units);
}
bool entry_arrays_offered() { return g_entries.arrays_offered && g_entries.arrays_offered(); }
bool entry_array_item(DialogPtr dialog, SInt16 item) { return g_entries.array_item && g_entries.array_item(dialog, item); }
SInt16 entry_array_dialog_open(DialogPtr dialog, SInt16 converter, const Converter_Page_Calls *calls)
{
    // Without an array owner the dialog edits the converter it was opened for, and `calls` is not
    // used.
    return g_entries.array_dialog_open ? g_entries.array_dialog_open(dialog, converter, calls) : converter;
}
// The test is inverted, unlike the neighbouring ones: a missing owner must not stop the equation
// from being stored.
bool entry_array_before_store() { return !g_entries.array_before_store || g_entries.array_before_store(); }
bool entry_array_stay_after_ok() { return g_entries.array_stay_after_ok && g_entries.array_stay_after_ok(); }
void entry_array_page_removing()
{
    if (g_entries.array_page_removing)
        g_entries.array_page_removing();
}
void entry_array_page_built()
{
    if (g_entries.array_page_built)
        g_entries.array_page_built();
}
void entry_array_dialog_close(bool cancelled)
{
    if (g_entries.array_dialog_close)
        g_entries.array_dialog_close(cancelled);
}
Handle entry_poster_dialog(SInt16 entity, bool *changed, Handle copy)
{
    // *changed is not written when the entry is null, so the caller sets it before the call.
    return g_entries.poster_dialog ? g_entries.poster_dialog(entity, changed, copy) : copy;
}
Handle entry_clone_poster(Handle poster) { return g_entries.clone_poster ? g_entries.clone_poster(poster) : nullptr; }
void entry_dispose_poster(Handle poster)
{
    if (!poster)
        return;
    // An owner's function takes over the whole disposal; the fallback releases just the one
    // handle.
    if (g_entries.dispose_poster)
        g_entries.dispose_poster(poster);
    else
        DisposeHandle(poster);
}
bool entry_poster_edit_requested() { return g_entries.poster_edit_requested && g_entries.poster_edit_requested(); }
void entry_clear_poster_edit_request()
{
    if (g_entries.clear_poster_edit_request)
        g_entries.clear_poster_edit_request();
}
void entry_begin_location_pick()
{
    if (g_entries.begin_location_pick)
        g_entries.begin_location_pick();
}
void entry_end_location_pick()
{
    if (g_entries.end_location_pick)
        g_entries.end_location_pick();
}
void entry_set_defined_object(SInt16 object)
{
    if (g_entries.set_defined_object)
        g_entries.set_defined_object(object);
}

Handle entry_copy_device_record_for_dialog(Handle record, SInt16 object)
{
    return g_entries.copy_device_record_for_dialog ? g_entries.copy_device_record_for_dialog(record, object) : nullptr;
}

std::string entry_switch_label(Drawing_Handle drawing, SInt16 object)
{
    return g_entries.switch_label ? g_entries.switch_label(drawing, object) : std::string();
}
