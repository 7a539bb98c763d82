// Stream forms of the model records: the Model and its layers, the Simulation_Model with its
// Run_Specs, entities, compiled equations, stateful-call state, run histories and queues, the
// document units, the Drawing_Model with its Draw_Specs and objects, and the index records.
#pragma once

#include "store/model/drawing_model.h"
#include "store/stream/stream.h"

#include <vector>

constexpr SInt32 kModelVersion = 512; // "Model"
constexpr SInt32 kSimulationModelVersion = 256; // "Simulation_Model"
constexpr SInt32 kRunSpecsVersion = 256; // "Run_Specs"
constexpr SInt32 kEntityStructArrayVersion = 256; // "entity_struct_array"
constexpr SInt32 kEntityStructVersion = 514; // "entity_struct"
constexpr SInt32 kTokenTypeArrayVersion = 256; // "token_type_array"
constexpr SInt32 kTokenTypeVersion = 256; // "token_type"
constexpr SInt32 kTokenDataVersion = 256; // "token_data"
constexpr SInt32 kDelayRecVersion = 256; // "delay_rec"
constexpr SInt32 kRunHandleArrayVersion = 256; // "run_handle_array"
constexpr SInt32 kRunHandleVersion = 512; // "run_handle"
constexpr SInt32 kQueueVersion = 256; // "queue"
constexpr SInt32 kQueueSlotVersion = 256; // "queue_slot"
constexpr SInt32 kUnitsVersion = 256; // "Units"
constexpr SInt32 kDrawingModelVersion = 512; // "Drawing_Model"
constexpr SInt32 kDrawSpecsVersion = 256; // "Draw_Specs"
constexpr SInt32 kDiagramStructArrayVersion = 256; // "diagram_struct_array"
constexpr SInt32 kDrawIndexVersion = 512; // "Draw_Index"
constexpr SInt32 kModelIndexVersion = 512; // "Model_Index"
constexpr SInt32 kModelIndexArrayVersion = 256; // "Model_Index_array"
constexpr SInt32 kPlayWhereVersion = 256; // "Play_Where"

// Sizes that object headers record for these records (their stored images, with 4-byte handles);
// a writer sets them with stream_set_stored_size just before writing such an object.
constexpr Size kModelStoredSize = 32;
constexpr Size kSimulationModelStoredSize = 16;
constexpr Size kRunSpecsStoredSize = 106;
constexpr Size kEntityStructStoredSize = 394;
constexpr Size kDrawingModelStoredSize = 22;
constexpr Size kDrawSpecsStoredSize = 74;
constexpr Size kIndexStoredSize = 8;      // Draw_Index, Model_Index
constexpr Size kPlayWhereStoredSize = 18;
constexpr Size kUnitsStoredSize = 16;
constexpr Size kQueueSlotStoredSize = 40;

void write_model(Stream stream, void *body);
void read_model(Stream stream, void *body, SInt32 version);
void write_simulation_model(Stream stream, void *body);
void read_simulation_model(Stream stream, void *body, SInt32 version);
void write_run_specs(Stream stream, void *body);
void read_run_specs(Stream stream, void *body, SInt32 version);
void write_entity_struct_array(Stream stream, void *body);
void read_entity_struct_array(Stream stream, void *body, SInt32 version);
void write_entity_struct(Stream stream, void *body);
void read_entity_struct(Stream stream, void *body, SInt32 version);
void write_token_type_array(Stream stream, void *body);
void read_token_type_array(Stream stream, void *body, SInt32 version);
void write_token_type(Stream stream, void *body);
void read_token_type(Stream stream, void *body, SInt32 version);
void write_token_data(Stream stream, void *body);
void read_token_data(Stream stream, void *body, SInt32 version);
void write_delay_rec(Stream stream, void *body);
void read_delay_rec(Stream stream, void *body, SInt32 version);
void write_run_handle_array(Stream stream, void *body);
void read_run_handle_array(Stream stream, void *body, SInt32 version);
void write_run_handle(Stream stream, void *body);
void read_run_handle(Stream stream, void *body, SInt32 version);
void write_queue(Stream stream, void *body);
void read_queue(Stream stream, void *body, SInt32 version);
void write_queue_slot(Stream stream, void *body);
void read_queue_slot(Stream stream, void *body, SInt32 version);
void write_units(Stream stream, void *body);
void read_units(Stream stream, void *body, SInt32 version);
void write_drawing_model(Stream stream, void *body);
void read_drawing_model(Stream stream, void *body, SInt32 version);
void write_draw_specs(Stream stream, void *body);
void read_draw_specs(Stream stream, void *body, SInt32 version);
void write_diagram_struct_array(Stream stream, void *body);
void read_diagram_struct_array(Stream stream, void *body, SInt32 version);
void write_draw_index(Stream stream, void *body);
void read_draw_index(Stream stream, void *body, SInt32 version);
void write_model_index(Stream stream, void *body);
void read_model_index(Stream stream, void *body, SInt32 version);
void write_model_index_array(Stream stream, void *body);
void read_model_index_array(Stream stream, void *body, SInt32 version);
void write_play_where(Stream stream, void *body);
void read_play_where(Stream stream, void *body, SInt32 version);

// Makes the spatial grid of a drawing read from a document (reading leaves it null: derived
// tables are built once the whole document has been read). False when memory fails.
bool build_drawing_grid(Drawing_Handle drawing);
// While the log is on, every Drawing_Model read is noted, so that the document opener can build
// their grids once the document has been accepted. Turning it on empties it; take_read_drawings
// answers the drawings noted and turns it off.
void log_read_drawings();
std::vector<Drawing_Handle> take_read_drawings();
// A model read is given a new equation view and a simulation model a new name index, made by the
// services of the modules above and no records of the stream: while the log is on, each is
// noted, so that the document opener frees them by those services when it refuses the document
// (drop_read_model_parts), or leaves them to their models (keep_read_model_parts). Turning it on
// empties it; both turn it off.
void log_read_model_parts();
void keep_read_model_parts();
void drop_read_model_parts();
// Units records that the units library took over while the log is on (adopt_document_units):
// added tells a record the library registered for this document from one it held already. A
// refused document gives the added ones back (release_document_units) and leaves the library's
// own alone when it frees what it read.
struct Adopted_Units {
    Handle units;
    bool added;
};
void log_read_units();
std::vector<Adopted_Units> take_read_units();
// The dependents registry of a drawing (its "Dependents" record), null for none.
Handle drawing_dependents(Drawing_Handle drawing);
// Handler of code 'plwh': a remembered place whose drawing goes away (message 1 from that
// drawing) forgets it: its Draw_Index becomes no reference.
void play_where_dependent_handler(Handle dependent, SInt32 message, void *data);
// Registers that handler with the "Play_Where" type; false when memory fails.
bool register_play_where_handler();
