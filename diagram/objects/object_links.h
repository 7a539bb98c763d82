// Links between objects and entities: the walk that decides whether a connection would close a
// circular chain of definitions (through the connectors of the model layer and the flow network
// of discrete stocks), the count of an entity's outgoing connectors, and four marks of an
// entity's flag word. The walks keep their visit mark in bit 8 of the entities' flag word and
// their own stack, and follow a chain of connectors at most as many steps as the drawing has
// slots, so no document can make them loop or overflow.
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

constexpr SInt16 kPathVisitMark = 0x100; // of an entity's flags

// The entities the flow network leads to from an entity, by the rules of discrete stocks: a new
// LIST of 16-bit entity indexes, or null when there are none. The caller disposes it.
LIST *flow_network_successors(SInt16 entity);
// Appends a valid entity index, making the LIST (capacity 50) on the first addition.
void add_entity_to_list(SInt16 entity, LIST **list);

// The final target of a connector chain (a connector drawn onto a connector), -1 when the chain
// ends nowhere or runs in a ring.
SInt16 connector_final_target(SInt16 connector);

// Whether `target` can be reached from `from` along outgoing connectors and the flow network of
// the current drawing; the visit marks it sets stay (clear them with clear_path_marks).
bool path_reaches_entity(SInt16 from, SInt16 target);
// The same over the model layer, with every mark cleared before and after: the test by which
// the equation compiler refuses circular definitions.
bool path_reaches_entity_clean(SInt16 from, SInt16 target);
bool entity_on_circular_path(SInt16 entity); // the entity can reach itself
void clear_path_marks();
// The last step of a circular path found through the flow network: the entity reached and the
// one it was reached from, (-1, -1) when none.
void path_last_step(SInt16 *reached, SInt16 *from);

// Connectors leaving the entity's object, those that end in a container through a twin apart.
SInt16 outgoing_connector_count(SInt16 entity);

// Marks of an entity's flag word (entity -1 is ignored and reads false).
void set_entity_flag_bit14(SInt16 entity, bool on);
void set_entity_flag_bit15(SInt16 entity, bool on);
bool entity_flag_bit14(SInt16 entity);
bool entity_flag_bit15(SInt16 entity);
bool entity_flag_bit10(SInt16 entity);
bool alias_entity_flag_bit10(SInt16 object); // an existing alias whose entity has bit 10
