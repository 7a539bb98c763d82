// Graphical input devices 'G': a device that carries its own copy of a variable's graphical
// function. While the current Act links it to the variable, the running model looks the
// variable's graph up in the device's table. The device draws the curve on a 5 x 5 grid with a
// marker at the variable's current value during a run; Restore copies the variable's own table
// back.
#pragma once

#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

struct EventRecord;

// --- The record by name ---
inline double &gf_y_min(Gf_Type &g) { return g.value_0; }
inline double &gf_y_max(Gf_Type &g) { return g.value_8; }
inline SInt16 &gf_user_changed(Gf_Type &g) { return g.value_34; }
inline SInt16 &gf_step_mode(Gf_Type &g) { return g.value_36; }
// The stored 16-bit disabled word, big-endian in its two bytes.
inline bool gf_disabled(const Gf_Type &g) { return g.bytes_38[0] != 0 || g.bytes_38[1] != 0; }
inline void set_gf_disabled(Gf_Type &g, bool on) { g.bytes_38[0] = 0, g.bytes_38[1] = on ? 1 : 0; }

constexpr SInt16 kGfInputWidth = 100, kGfInputHeight = 103;

// The record of a 'G' object of the drawing; null otherwise.
Handle gf_input_info_in(Drawing_Handle drawing, SInt16 object);
Gf_Type *gf_input_info(SInt16 object); // current drawing
Model_Index gf_input_entity_ref(Handle gf_record);
// The new record's defaults: output scale 0 to 100, no points, no variable.
void init_gf_input_record(SInt16 object);

// --- Geometry (window pixels) ---
Rect gf_input_rect(SInt16 object);
Rect gf_input_graph_rect(SInt16 object); // the graph square
Rect gf_input_name_rect(SInt16 object);
Rect gf_goto_box_rect(SInt16 object);
Rect gf_restore_button_rect(SInt16 object);
Rect gf_info_button_rect(SInt16 object);

// --- Drawing and clicks ---
void draw_gf_input(SInt16 object);
void draw_gf_input_curve(SInt16 object);
void draw_gf_input_marker(SInt16 object);
bool gf_input_click(SInt16 object, Point where);
// Tool 20: a new device at the window point.
SInt16 place_new_gf_input(Point window_point);
// Opening the device: the definition of its variable (a flow or a converter), else the link
// dialog in mode 0 when the device has no valid variable afterwards; false when nothing opened.
bool open_gf_input(SInt16 object);

// --- The table ---
// Copies the variable's range, points and mode into the device (8 bytes a point); false when
// the variable has no table or memory fails.
bool copy_variable_table(Gf_Type **record, Model_Index variable);
void restore_gf_input(SInt16 object);
bool restore_gf_inputs_of_drawing(Drawing_Handle drawing, bool probe);
// The table the model uses for a variable that a linked device drives in the current Act.
bool device_graphical_function(SInt16 entity, const double **x, const double **y, SInt16 *count, SInt16 *mode);
