// Stories and traces on the model-layer drawing: the drawing is hidden (every object's shown byte
// kept in its saved byte and cleared) and its objects become visible one by one, each with what
// belongs with it (its container first, a flow's clouds, its value displays, and outside a story
// its aliases, its sector and, when concealed, its connectors). Here are the hiding and restoring
// of a drawing, the reveal and conceal of an object, the shown tests that the run and the drawing
// code ask, the search for the next hidden neighbour of a traced object, the trace click and key,
// and the animated reveal of a feedback loop. An object index that names nothing is skipped.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

#include <vector>

// Trace directions kept with the hidden state: bit 0 follows outgoing connectors, bit 1 incoming
// connectors and inputs. Stories and traces start with kTraceIncoming.
enum : SInt8 { kTraceOutgoing = 1, kTraceIncoming = 2 };

// --- Objects and their index lists ---
diagram_struct *story_object(Drawing_Handle drawing, SInt16 object); // null unless a live object
// The i16 entries of a link or attachment list handle, bounded by what the handle holds.
std::vector<SInt16> index_entries(Handle list, SInt16 count);
std::vector<SInt16> object_attachments(Drawing_Handle drawing, SInt16 object);
bool is_connector_object(const diagram_struct *o); // 'a' or 'i'

// --- Hiding and restoring ---
// Hides a model-layer drawing that is not hidden yet: containers compressed, every shown byte
// saved and cleared (text blocks stay shown unless a story is told), the hidden state set with
// the directions, the drawing put into the model-layer window.
void story_hide_drawing(Drawing_Handle drawing, SInt8 directions);
// Compresses the expanded containers and clears every shown byte (text blocks stay while no
// story is told); the saved bytes take the shown ones first unless keep_saved.
void hide_all_objects(Drawing_Handle drawing, bool keep_saved);
// Back to the state before the hide: the shown bytes from the saved ones, the trace and story
// states ended (the told story's note window closed and its place kept), the menus given back.
// Nothing for a drawing that is not hidden.
void story_restore_drawing(Drawing_Handle drawing);
bool drawing_hidden(Drawing_Handle drawing);        // the hidden state
bool drawing_tells_story(Drawing_Handle drawing);   // the story-telling state
SInt8 drawing_trace_directions(Drawing_Handle drawing);

// --- Shown tests ---
// The shown byte; while a story is told an object inside a container answers with its
// container's. 0 for an object that is not there.
bool shown_by_container(Drawing_Handle drawing, SInt16 object);
bool entity_shown_in_model_layer(SInt16 entity); // of the current Model; false without an object
bool object_shown_ref(Model_Index object);
// Whether a click or key of the trace, or the next story step, still has something to show from
// the object.
bool object_has_hidden_links(Drawing_Handle drawing, SInt16 object);

// --- Showing and hiding single objects (each redraws what it changes) ---
void set_object_shown(Drawing_Handle drawing, SInt16 object, bool show);
void set_flow_clouds_shown(Drawing_Handle drawing, SInt16 object, bool show);
void set_value_displays_shown(Drawing_Handle drawing, SInt16 object, bool show);
void set_aliases_shown(Drawing_Handle drawing, SInt16 object, bool show); // hiding hides their connectors
void hide_attached_connectors(Drawing_Handle drawing, SInt16 object);
void show_entity_sector(Drawing_Handle drawing, SInt16 object);
void hide_sector_if_unused(Drawing_Handle drawing, SInt16 object);
// Reveals without the already-shown test: its container revealed and expanded first, then the
// object, its clouds and value displays, and outside a story its aliases and sector.
void reveal_story_object(Drawing_Handle drawing, SInt16 object);
void reveal_object(Drawing_Handle drawing, SInt16 object);  // nothing when shown already
void conceal_object(Drawing_Handle drawing, SInt16 object); // nothing when hidden already
// Redraws the shown objects of the entities listed.
void redraw_shown_entities(const SInt16 *entities, SInt16 count);

// --- Connectors (-1 for none) ---
bool is_traceable_connector(Drawing_Handle drawing, SInt16 object);
SInt16 connector_to_ref(Drawing_Handle drawing, SInt16 object); // its to-end when traceable
// The connector attached to a that runs from a to b; none across drawings.
SInt16 connector_between(Drawing_Handle a_drawing, SInt16 a, Drawing_Handle b_drawing, SInt16 b);
// The same, else the first from an alias of a to b.
SInt16 find_connector_via_aliases(Drawing_Handle a_drawing, SInt16 a, Drawing_Handle b_drawing, SInt16 b);
// The far end of the first hidden traceable connector of the object whose far end is shown:
// its to-end when outgoing, else its from-end (only connectors in that direction count).
SInt16 find_hidden_connector(Drawing_Handle drawing, SInt16 object, bool outgoing, SInt16 *connector);
// The to-end of the first traceable connector from the object whose to-end is missing or hidden.
SInt16 find_out_connector_to_hidden(Drawing_Handle drawing, SInt16 object, SInt16 *connector);

// --- Traces ---
// The next object to reveal from a shown object, with the connector to show with it (none when
// the neighbour is reached through a pipe).
SInt16 next_hidden_neighbour(Drawing_Handle drawing, SInt16 object, SInt16 *connector);
// A trace click: reveals the object, or when it is shown its next hidden neighbour; true when
// something was revealed.
bool story_reveal_entity(Drawing_Handle drawing, SInt16 object);
// A trace key: the next hidden neighbour of the first shown object that has one; true when one was.
bool trace_step(Drawing_Handle drawing);
void reveal_neighbour(Drawing_Handle drawing, SInt16 object, SInt16 neighbour);
// Reveals the objects of a loop (entity references of the current model, or object references
// of the model layer) one by one, each with the connector from the one before, half a second
// apart when animated, then the connector that closes it unless the loop starts at a stock.
void trace_loop_path(const Model_Index *loop, SInt32 count, bool animate);
// A variable trace started by a button: the model layer hidden, the variable revealed.
void start_variable_trace(SInt16 entity);

