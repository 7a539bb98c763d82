// The entries through which the definition dialogs reach pages and editors that other modules
// own: the graph page of a graphical function, the array items, the units dialog, the flow and
// stock dialogs, and the poster editor with its location pick. Each owner fills its entries at
// start-up; until then an entry is null and the call does nothing and answers the neutral value
// (no page, no change). Tests put recording fakes here.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

// What the converter dialog lends its array items: committing the element shown, showing another
// entity's equation on the page, and a message in place of the buttons.
struct Converter_Page_Calls {
    SInt16 (*commit)();              // nonzero when the definition stood
    void (*edit_entity)(SInt16 entity);
    void (*show_message)(const char *text);
};

struct Dialog_Entries {
    // The graph page of a variable (mode 0) or of a graphical input (mode 1); its result.
    SInt16 (*graphical_function_dialog)(SInt16 entity, SInt16 mode);
    // The units dialog for the entity, given its equation text; *units may be replaced.
    void (*choose_units_dialog)(SInt16 entity, const char *equation, Handle *units);
    // The array items of the converter dialog: whether they are offered at all, and a click on
    // one of them (17 to 23, 54 to 63); true when the entry took it.
    bool (*arrays_offered)();
    bool (*array_item)(DialogPtr dialog, SInt16 item);
    // The converter dialog's arrays: at opening (answers the entity to edit), before the equation
    // is stored, after a successful OK (true: the dialog stays on an element still undefined),
    // around a change of page (the element items go with the page and come back), and closing.
    SInt16 (*array_dialog_open)(DialogPtr dialog, SInt16 converter, const Converter_Page_Calls *calls);
    bool (*array_before_store)(); // false: the array cannot be stored (the user was told)
    bool (*array_stay_after_ok)();
    void (*array_page_removing)();
    void (*array_page_built)();
    void (*array_dialog_close)(bool cancelled);
    // The flow and stock definition dialogs: 0 after Cancel.
    SInt16 (*flow_definition_dialog)(SInt16 entity);
    SInt16 (*stock_definition_dialog)(SInt16 entity);
    // The poster editor: a working copy in, the (possibly new) copy out, *changed when edited.
    Handle (*poster_dialog)(SInt16 entity, bool *changed, Handle copy);
    Handle (*clone_poster)(Handle poster);
    void (*dispose_poster)(Handle poster);
    bool (*poster_edit_requested)();   // the editor asked to pick a location
    void (*clear_poster_edit_request)();
    void (*begin_location_pick)();
    void (*end_location_pick)();
    void (*set_defined_object)(SInt16 object); // the object whose definition is open
    // The working record a device's settings dialog edits (the input devices' own copy).
    Handle (*copy_device_record_for_dialog)(Handle record, SInt16 object);
    // The label a switch object of the drawing shows (the input devices' own text).
    std::string (*switch_label)(Drawing_Handle drawing, SInt16 object);
};
Dialog_Entries &dialog_entries();
void reset_dialog_entries();

// Null-safe calls.
SInt16 entry_graphical_function_dialog(SInt16 entity, SInt16 mode); // 1 when missing
void entry_choose_units_dialog(SInt16 entity, const char *equation, Handle *units);
bool entry_arrays_offered();
bool entry_array_item(DialogPtr dialog, SInt16 item);
SInt16 entry_array_dialog_open(DialogPtr dialog, SInt16 converter, const Converter_Page_Calls *calls); // converter
bool entry_array_before_store(); // true when missing
bool entry_array_stay_after_ok();
void entry_array_page_removing();
void entry_array_page_built();
void entry_array_dialog_close(bool cancelled);
Handle entry_poster_dialog(SInt16 entity, bool *changed, Handle copy); // the copy unchanged
Handle entry_clone_poster(Handle poster);                             // null
void entry_dispose_poster(Handle poster);                             // disposes the handle
bool entry_poster_edit_requested();
void entry_clear_poster_edit_request();
void entry_begin_location_pick();
void entry_end_location_pick();
void entry_set_defined_object(SInt16 object);
Handle entry_copy_device_record_for_dialog(Handle record, SInt16 object); // null when missing
std::string entry_switch_label(Drawing_Handle drawing, SInt16 object);     // empty when missing
