// Stream form of entities: the entity table of a Simulation_Model, each entity_struct with its
// texts, compiled equation, run histories, discrete-stock contents, arrays and units. The
// record procedures themselves are declared with the other model records
// (store/document/model_streams.h); this header adds the text and check helpers they share.
#pragma once

#include "store/model/entity.h"
#include "store/stream/objects.h"

constexpr SInt16 kMaxStoredNameLength = 255; // an entity name read from a file is cut to this

// Line ends of stored texts: CR followed by LFs becomes a lone CR before writing, and each lone
// CR becomes CR LF after reading. Both change nothing unless *length is the text's length or
// one more; they keep *length equal to the new text's length and may resize the handle.
void collapse_line_ends(Handle *text, SInt16 *length);
void expand_line_ends(Handle *text, SInt16 *length);

// Checks the compiled equation of every entity of the table read last against the table: a
// token array that names a missing entity or fails the structural checks is refused (dropped,
// its call states freed, the entity left undefined to be compiled again). Answers the number of
// entities refused. The stream that read the table forgets each array it drops, so that a read
// refused later does not free it again.
long check_entity_table_tokens(Stream stream, Handle entities);
// Drops from the inputs, dependents and link lists of every entity of the table the indices that
// name no entity of it (their order otherwise kept). Answers the number dropped.
long check_entity_table_links(Handle entities);

// The entity's discrete-stock contents: the "queue" object with its chain of batches, then the
// two batch references (written only with a chain, as null objects under the caller flag).
void write_entity_queue(Stream stream, entity_struct *entity);
void read_entity_queue(Stream stream, entity_struct *entity);
