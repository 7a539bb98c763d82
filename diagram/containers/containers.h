// Containers of the model layer: an aggregate stock 'A' or a sub-model box 'S' holds a LIST of
// member objects (16-bit object indexes, unique, in the order they joined); each member names its
// container and its nesting depth. This module keeps that membership sound, answers the
// container queries the rest of the diagram asks, splits connectors that cross an 'S' frame at
// port circles into twins, and names 'S' containers by their serial numbers.
#pragma once

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_access.h"
#include "store/containers/list.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

constexpr SInt16 kSelectedAsContainer = 0x4; // of selection_state: chosen as a whole container
constexpr SInt16 kMemberListCapacity = 60;
constexpr SInt16 kMaxContainerDepth = 255;   // the depth byte of a member
constexpr SInt16 kPortStep = 11;             // a port placed on another moves this far along the edge

// --- Queries that never fail ---
// The entity of the object's container, -1 when it lies outside containers.
SInt16 container_model_index(SInt16 index);
bool not_in_container(SInt16 index);          // the object exists at depth 0
// The model-layer object of an entity (an element's: its arrayed entity's), -1 when none.
SInt16 model_object_of(SInt16 entity);
bool entity_not_in_container(SInt16 entity);  // the same for the entity's model-layer object; false without one
UInt8 container_depth(SInt16 index);          // the depth byte, 0 for a missing object
bool object_is_shown(SInt16 index);
bool is_container_kind(SInt16 index);          // 'A' or 'S'
void set_compressed(SInt16 index);             // sets the compressed bit of a container
SInt32 expanded_container_count();             // of the current Run_Specs, 0 without
// A new LIST of the expanded containers at the top level of the open ones (depth + 1 equals the
// mode word); null outside the model layer, when the mode is off or when there are none.
LIST *open_containers();
LIST *container_members(SInt16 index); // the member LIST, or null
bool container_has_members(SInt16 index);
SInt16 container_member_at(const LIST *members, SInt32 position); // -1 for a bad position
// A new LIST (capacity 60, 16-bit entries) of the entities of the members of container entity
// `entity` that are not aliases and have one; null when there are none. The caller disposes it.
LIST *container_member_entities(SInt16 entity);

// --- Membership ---
// Appends `member` to the container's list and records its container and depth (the container's
// depth + 1, members of a member following). Refused (false) when the container is not a live
// container, the member does not exist or is already listed, the member is the container or one
// that holds it, the depth would pass 255, or memory fails. A member of another container leaves
// that one first.
bool container_add_member(SInt16 member, SInt16 container);
// Takes the member out of the list; it lies outside containers afterwards (depth 0).
void container_remove_member(SInt16 member, SInt16 container);
void dispose_member_list(SInt16 index);      // when the container is deleted
void dispose_undo_member_list(SInt16 index); // when its deletion is undone
// Every container's list of the current drawing made sound after reading a document: entries
// that name no object, the container itself or one that holds it leave the list, a member listed
// by two containers stays with the first (in index order), members deeper than 255 leave, and
// every object's container and depth are set again from the lists.
void check_container_membership();
// A connector outside containers whose two ends lie in one container joins the innermost such
// container (documents written before connectors drawn between members joined them); it hides
// when that container is closed.
void join_loose_member_connectors();

// --- Frames ---
// The frame of a container in model units; (-1, -1, -1, -1) for other objects.
void container_frame_rect(SInt16 index, Rect *out);
void set_container_frame_rect(SInt16 index, const Rect &r);
bool frame_rect_valid(const Rect &r); // none of the four coordinates is -1

// --- Twins and ports ---
// The connector that continues this one through a port: -1 when both its target and its drawn
// source lie outside containers, else its twin word.
SInt16 twin_connector(SInt16 connector);
// A connector c from outside to an object inside container k (an 'A') gets a hidden twin from
// c's source to k itself, drawn while k is compressed; one leaving k for an object outside gets
// it from k to c's target.
SInt16 add_twin_connector(UInt8 kind, SInt16 connector, SInt16 container);
// A connector c between `outside` and an object inside the 'S' container: a port circle on the
// container's frame facing `outside` splits it; c keeps the outside side (from or to the port)
// and a new twin, a member of the container, runs inside between the port and c's inner end.
// The twin's index, -1 when nothing was split.
SInt16 add_port_connectors(UInt8 kind, SInt16 connector, SInt16 container, SInt16 outside);
// The arc a new connector takes from one object's location toward another's.
Connector_Geometry connector_arc_between(SInt16 source, SInt16 target);
// Where a port circle of container k goes for a connector to object o: on the edge of k's frame
// (inset by 6) facing o, moved 11 units along the edge past every port already there, and
// stopping at the inset frame's corner.
Point port_position(SInt16 container, SInt16 object);

// --- 'S' containers ---
// The next serial (one more than the largest of the drawing's other 'S') and the default name
// of the format "Container_%d".
void default_s_name(SInt16 index);
// Renames the container to the text of the shared in-place editor; false, with the old name kept,
// for an empty text or a name another 'S' has.
bool rename_s_container(SInt16 index);
bool rename_s_container_to(SInt16 index, const char *text, SInt16 length); // the same for a given text
bool s_name_unique(const char *name, SInt16 entity); // false for an empty name
SInt16 find_s_by_name(const char *name);             // the 'S' entity so named, -1 none
// The number of 'S' containers selected as containers (of the model layer), with the first such
// entity in *first (-1 none); *s_count, when given, the number of 'S' entities of the model.
SInt16 selected_s_containers(SInt16 *first, SInt32 *s_count = nullptr);

// The filter of the container dialog (OK 1, Cancel 2, its text field 4): the standard keys, the
// text cursor over the field and the clipboard keys in it.
Boolean compress_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);

// Fills the store's container entries and the connector hooks (twins and ports as connectors
// are made and deleted).
void install_containers();
