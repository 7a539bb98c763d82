#include "store/document/model_streams.h"

// Placeholders until the records are written out field by field.
void write_model(Stream stream, void *body) {}
void read_model(Stream stream, void *body, SInt32 version) {}
void write_simulation_model(Stream stream, void *body) {}
void read_simulation_model(Stream stream, void *body, SInt32 version) {}
void write_run_specs(Stream stream, void *body) {}
void read_run_specs(Stream stream, void *body, SInt32 version) {}
void write_entity_struct_array(Stream stream, void *body) {}
void read_entity_struct_array(Stream stream, void *body, SInt32 version) {}
void write_entity_struct(Stream stream, void *body) {}
void read_entity_struct(Stream stream, void *body, SInt32 version) {}
void write_token_type_array(Stream stream, void *body) {}
void read_token_type_array(Stream stream, void *body, SInt32 version) {}
void write_token_type(Stream stream, void *body) {}
void read_token_type(Stream stream, void *body, SInt32 version) {}
void write_token_data(Stream stream, void *body) {}
void read_token_data(Stream stream, void *body, SInt32 version) {}
void write_delay_rec(Stream stream, void *body) {}
void read_delay_rec(Stream stream, void *body, SInt32 version) {}
void write_run_handle_array(Stream stream, void *body) {}
void read_run_handle_array(Stream stream, void *body, SInt32 version) {}
void write_run_handle(Stream stream, void *body) {}
void read_run_handle(Stream stream, void *body, SInt32 version) {}
void write_queue(Stream stream, void *body) {}
void read_queue(Stream stream, void *body, SInt32 version) {}
void write_queue_slot(Stream stream, void *body) {}
void read_queue_slot(Stream stream, void *body, SInt32 version) {}
void write_units(Stream stream, void *body) {}
void read_units(Stream stream, void *body, SInt32 version) {}
void write_drawing_model(Stream stream, void *body) {}
void read_drawing_model(Stream stream, void *body, SInt32 version) {}
void write_draw_specs(Stream stream, void *body) {}
void read_draw_specs(Stream stream, void *body, SInt32 version) {}
void write_diagram_struct_array(Stream stream, void *body) {}
void read_diagram_struct_array(Stream stream, void *body, SInt32 version) {}
void write_draw_index(Stream stream, void *body) {}
void read_draw_index(Stream stream, void *body, SInt32 version) {}
void write_model_index(Stream stream, void *body) {}
void read_model_index(Stream stream, void *body, SInt32 version) {}
void write_model_index_array(Stream stream, void *body) {}
void read_model_index_array(Stream stream, void *body, SInt32 version) {}
void write_play_where(Stream stream, void *body) {}
void read_play_where(Stream stream, void *body, SInt32 version) {}
