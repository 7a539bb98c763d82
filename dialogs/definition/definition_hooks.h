// What the definition routines ask of their neighbours above the diagram: the stock dialog's
// parameter store, the definition dialog in front, the input devices, the Act's controller
// links, and the event ring of DDE traffic. The neighbours fill the table at start-up; until an
// entry is filled the call does nothing and answers the neutral value (no dialog, no device, no
// link). start_dialogs fills the event ring entry with the shell's own; tests install fakes.
#pragma once

#include "toolbox/types.h"

struct Definition_Hooks {
    // The stock dialog writes its working parameters into the entity (on OK).
    void (*store_stock_parameters)(SInt16 entity);
    // A definition dialog in front shows the entity: it takes the linked text into its equation
    // field and answers true; false when no dialog in front shows it.
    bool (*show_linked_text_in_dialog)(SInt16 entity, const char *text);
    // Input devices: bring the sliders, knobs and list inputs bound to a constant entity to its
    // value; drop the link of a knob, button or switch that drives a varying entity; whether the
    // current Act links the entity and its equation is constant.
    void (*sync_devices_to_constant)(SInt16 entity);
    void (*drop_varying_device_link)(SInt16 entity);
    bool (*entity_controlled_and_constant)(SInt16 entity);
    // The first Act of the model's Play: whether it links the entity to an interface object, and
    // dropping that link (the interface object is redrawn by the one who drops it).
    bool (*entity_linked_in_play)(SInt16 entity);
    void (*drop_entity_controller_link)(SInt16 entity);
    // Whether the interface object the current Act links to the entity is a graphical input 'G'.
    bool (*linked_to_graphical_input)(SInt16 entity);
    // Puts the current event back for later (DDE data that must wait); false when it is lost.
    bool (*repost_event)();
};

Definition_Hooks &definition_hooks();
void reset_definition_hooks();

// Calls through the table; each answers the neutral value while its entry is empty.
void hook_store_stock_parameters(SInt16 entity);
bool hook_show_linked_text_in_dialog(SInt16 entity, const char *text);
void hook_sync_devices_to_constant(SInt16 entity);
void hook_drop_varying_device_link(SInt16 entity);
bool hook_entity_controlled_and_constant(SInt16 entity);
bool hook_entity_linked_in_play(SInt16 entity);
void hook_drop_entity_controller_link(SInt16 entity);
bool hook_linked_to_graphical_input(SInt16 entity);
bool hook_repost_event();
