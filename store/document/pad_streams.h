// Stream forms of pads, graphs with curves and annotations, tables with columns, loops,
// sensitivity set-ups and picture arrays.
#pragma once

#include "store/stream/stream.h"

#include <vector>

constexpr SInt32 kPadListVersion = 256; // "Pad_List"
constexpr SInt32 kPadVersion = 256; // "Pad"
constexpr SInt32 kGraphTypeVersion = 513; // "graph_type"
constexpr SInt32 kCurveTypeArrayVersion = 256; // "curve_type_array"
constexpr SInt32 kCurveTypeVersion = 513; // "curve_type"
constexpr SInt32 kCurveAnnotationTypeVersion = 256; // "curve_annotation_type"
constexpr SInt32 kTableTypeVersion = 513; // "table_type"
constexpr SInt32 kTableVarTypeArrayVersion = 256; // "table_var_type_array"
constexpr SInt32 kTableVarTypeVersion = 256; // "table_var_type"
constexpr SInt32 kLoopVersion = 256; // "Loop"
constexpr SInt32 kSenseSetupVersion = 256; // "Sense_Setup"
constexpr SInt32 kSelectStructArrayVersion = 256; // "select_struct_array"
constexpr SInt32 kSelectStructVersion = 256; // "select_struct"
constexpr SInt32 kAllowStructArrayVersion = 256; // "allow_struct_array"
constexpr SInt32 kAllowStructVersion = 256; // "allow_struct"
constexpr SInt32 kPictureArrayVersion = 512; // "Picture_array"

void write_pad_list(Stream stream, void *body);
void read_pad_list(Stream stream, void *body, SInt32 version);
void write_pad(Stream stream, void *body);
void read_pad(Stream stream, void *body, SInt32 version);
// A pad read is given a new region, which is no record of the stream: while the log is on, each
// such region is noted, so that the document opener can free them with the records read when it
// refuses the document. Turning it on empties it; take_read_pad_regions answers the regions
// noted and turns it off.
void log_read_pad_regions();
std::vector<Handle> take_read_pad_regions();
void write_graph_type(Stream stream, void *body);
void read_graph_type(Stream stream, void *body, SInt32 version);
void write_curve_type_array(Stream stream, void *body);
void read_curve_type_array(Stream stream, void *body, SInt32 version);
void write_curve_type(Stream stream, void *body);
void read_curve_type(Stream stream, void *body, SInt32 version);
void write_curve_annotation(Stream stream, void *body);
void read_curve_annotation(Stream stream, void *body, SInt32 version);
void write_table_type(Stream stream, void *body);
void read_table_type(Stream stream, void *body, SInt32 version);
void write_table_var_type_array(Stream stream, void *body);
void read_table_var_type_array(Stream stream, void *body, SInt32 version);
void write_table_var_type(Stream stream, void *body);
void read_table_var_type(Stream stream, void *body, SInt32 version);
void write_loop(Stream stream, void *body);
void read_loop(Stream stream, void *body, SInt32 version);
void write_sense_setup(Stream stream, void *body);
void read_sense_setup(Stream stream, void *body, SInt32 version);
void write_select_struct_array(Stream stream, void *body);
void read_select_struct_array(Stream stream, void *body, SInt32 version);
void write_select_struct(Stream stream, void *body);
void read_select_struct(Stream stream, void *body, SInt32 version);
void write_allow_struct_array(Stream stream, void *body);
void read_allow_struct_array(Stream stream, void *body, SInt32 version);
void write_allow_struct(Stream stream, void *body);
void read_allow_struct(Stream stream, void *body, SInt32 version);
void write_picture_array(Stream stream, void *body);
void read_picture_array(Stream stream, void *body, SInt32 version);
