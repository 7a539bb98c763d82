#include "store/document/pad_streams.h"

// Placeholders until the records are written out field by field.
void write_pad_list(Stream stream, void *body) {}
void read_pad_list(Stream stream, void *body, SInt32 version) {}
void write_pad(Stream stream, void *body) {}
void read_pad(Stream stream, void *body, SInt32 version) {}
void write_graph_type(Stream stream, void *body) {}
void read_graph_type(Stream stream, void *body, SInt32 version) {}
void write_curve_type_array(Stream stream, void *body) {}
void read_curve_type_array(Stream stream, void *body, SInt32 version) {}
void write_curve_type(Stream stream, void *body) {}
void read_curve_type(Stream stream, void *body, SInt32 version) {}
void write_curve_annotation(Stream stream, void *body) {}
void read_curve_annotation(Stream stream, void *body, SInt32 version) {}
void write_table_type(Stream stream, void *body) {}
void read_table_type(Stream stream, void *body, SInt32 version) {}
void write_table_var_type_array(Stream stream, void *body) {}
void read_table_var_type_array(Stream stream, void *body, SInt32 version) {}
void write_table_var_type(Stream stream, void *body) {}
void read_table_var_type(Stream stream, void *body, SInt32 version) {}
void write_loop(Stream stream, void *body) {}
void read_loop(Stream stream, void *body, SInt32 version) {}
void write_sense_setup(Stream stream, void *body) {}
void read_sense_setup(Stream stream, void *body, SInt32 version) {}
void write_select_struct_array(Stream stream, void *body) {}
void read_select_struct_array(Stream stream, void *body, SInt32 version) {}
void write_select_struct(Stream stream, void *body) {}
void read_select_struct(Stream stream, void *body, SInt32 version) {}
void write_allow_struct_array(Stream stream, void *body) {}
void read_allow_struct_array(Stream stream, void *body, SInt32 version) {}
void write_allow_struct(Stream stream, void *body) {}
void read_allow_struct(Stream stream, void *body, SInt32 version) {}
void write_picture_array(Stream stream, void *body) {}
void read_picture_array(Stream stream, void *body, SInt32 version) {}
