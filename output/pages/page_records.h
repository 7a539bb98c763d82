// Named access to the fields of the page records (graph pages with their curves and annotations,
// table pages with their columns, loop pages). The records of store/interface/pad_records.h keep
// their stored offsets as names; the pads, graphs and tables read and write them only through
// these accessors, each of which answers a reference to the field it names.
#pragma once

#include "store/interface/pad_records.h"

// The record a page handle holds; the handle must be a live page of that kind.
inline Graph_Type &graph_of(Handle page) { return *reinterpret_cast<Graph_Type *>(*page); }
inline Table_Type &table_of(Handle page) { return *reinterpret_cast<Table_Type *>(*page); }
inline Loop &loop_of(Handle page) { return *reinterpret_cast<Loop *>(*page); }
inline Pad &pad_of(Handle pad) { return *reinterpret_cast<Pad *>(*pad); }
// Every page record begins with the handle of its pad.
inline Handle &page_owner(Handle page) { return *reinterpret_cast<Handle *>(*page); }

// --- Graph pages ---
inline Handle &graph_title(Graph_Type &g) { return g.title; }
inline SInt16 &graph_title_length(Graph_Type &g) { return g.value_8; }
inline SInt16 &graph_multi_run(Graph_Type &g) { return g.value_10; }       // 1: a curve per run
inline SInt16 &graph_scatter(Graph_Type &g) { return g.value_12; }         // 1: curves in pairs
inline SInt16 &graph_sense_linked(Graph_Type &g) { return g.value_14; }
inline SInt16 &graph_sense_page(Graph_Type &g) { return g.value_16; }      // -1 none
inline UInt8 &graph_locked(Graph_Type &g) { return g.bytes_18[0]; }
inline UInt8 &graph_saved_locked(Graph_Type &g) { return g.bytes_18[1]; }
inline SInt16 &graph_background_colour(Graph_Type &g) { return g.value_20; } // palette index
inline SInt16 &graph_page_flags(Graph_Type &g) { return g.value_22; }      // kGraph... bits
inline UInt8 &graph_no_clear_icon(Graph_Type &g) { return g.bytes_24[0]; }
inline UInt8 &graph_bar_graph(Graph_Type &g) { return g.bytes_24[1]; }
inline SInt16 &graph_user_curve_flags(Graph_Type &g) { return g.value_26; } // kUserCurve... bits
inline SInt16 &graph_thick_lines(Graph_Type &g) { return g.value_28; }
inline SInt16 &graph_six_divisions(Graph_Type &g) { return g.value_30; }
inline SInt16 &graph_curve_count(Graph_Type &g) { return g.curve_count; }
inline Handle &graph_curves(Graph_Type &g) { return g.curves; }            // curve_count Curve_Type
// Whether the page has curves to read: a count and the array that holds them.
inline bool graph_has_curves(Graph_Type &g) { return g.curve_count > 0 && g.curves; }
inline SInt16 &graph_x_count(Graph_Type &g) { return g.list_count; }
inline Handle &graph_x_pixels(Graph_Type &g) { return g.list; }            // x_count i16
inline double &graph_run_start(Graph_Type &g) { return g.time_start; }
inline double &graph_run_stop(Graph_Type &g) { return g.time_end; }
inline SInt32 &graph_run_stamp(Graph_Type &g) { return g.value_60; }       // system clock seconds
inline SInt16 &graph_curve_numbers(Graph_Type &g) { return g.value_64; }
inline SInt16 &graph_no_grid(Graph_Type &g) { return g.value_66; }
inline SInt16 &graph_time_base(Graph_Type &g) { return g.value_68; }
inline double &graph_axis_from(Graph_Type &g) { return g.shown_start; }
inline double &graph_axis_to(Graph_Type &g) { return g.shown_end; }
inline Handle &graph_number_free_region(Graph_Type &g) { return g.number_free_region; }
inline SInt16 &graph_doc_length(Graph_Type &g) { return g.note_length; }
inline Handle &graph_doc_text(Graph_Type &g) { return g.note; }
inline UInt8 &graph_time_precision(Graph_Type &g) { return g.byte_96; }
inline UInt8 &graph_time_selected(Graph_Type &g) { return g.byte_97; }

// page_flags bits
enum : SInt16 { kGraphHideControls = 1, kGraphPrintLegend = 2, kGraphHideScales = 4 };
// user_curve_flags bits
enum : SInt16 { kUserCurve = 1, kKeepUserCurve = 2, kUserCurveFrozen = 4, kUserCurveDrawn = 8 };

// Curve i of a graph page (0 <= i < curve_count).
inline Curve_Type &graph_curve(Graph_Type &g, SInt16 i) { return reinterpret_cast<Curve_Type *>(*g.curves)[i]; }

// --- Curves ---
inline Model_Index &curve_variable(Curve_Type &c) { return c.variable; }
inline SInt16 &curve_run(Curve_Type &c) { return c.value_8; }              // slot, -1 none
inline SInt16 &curve_colour(Curve_Type &c) { return c.value_10; }
inline SInt16 &curve_scale_mode(Curve_Type &c) { return c.value_12; }      // 0..4
inline SInt16 &curve_point_count(Curve_Type &c) { return c.list_count; }
inline Handle &curve_pixels(Curve_Type &c) { return c.list; }              // i16 per point
inline double &curve_scale_min(Curve_Type &c) { return c.value_20; }
inline double &curve_scale_factor(Curve_Type &c) { return c.value_28; }
inline SInt16 &curve_scale_base(Curve_Type &c) { return c.value_36; }
inline SInt16 &curve_selected(Curve_Type &c) { return c.value_38; }
inline double &curve_fixed_min(Curve_Type &c) { return c.value_40; }
inline double &curve_fixed_max(Curve_Type &c) { return c.value_48; }
inline Handle &curve_own_values(Curve_Type &c) { return c.values; }        // doubles
inline SInt16 &curve_own_value_count(Curve_Type &c) { return c.value_count; }
inline Handle &curve_label_slots(Curve_Type &c) { return c.label_slots; }
inline SInt16 &curve_precision(Curve_Type &c) { return c.state; }          // 0..3
inline SInt16 &curve_annotation_count(Curve_Type &c) { return c.annotation_count; }
inline LIST *&curve_annotations(Curve_Type &c) { return c.annotations; }   // Curve_Annotation handles

// Scale modes of a curve.
enum : SInt16 { kScaleAuto = 0, kScaleUser = 1, kScaleFixed = 2, kScaleAutoOverUser = 3, kScaleFromVariable = 4 };

// --- Curve annotations ---
inline SInt16 &annotation_point(Curve_Annotation &a) { return a.value_0; }
inline SInt16 &annotation_show_label(Curve_Annotation &a) { return a.value_2; }
inline SInt16 &annotation_label_dx(Curve_Annotation &a) { return a.value_4; }
inline SInt16 &annotation_label_dy(Curve_Annotation &a) { return a.value_6; }
inline SInt16 &annotation_label_length(Curve_Annotation &a) { return a.value_8; }
inline SInt16 &annotation_note_length(Curve_Annotation &a) { return a.text_length; }
inline Handle &annotation_label(Curve_Annotation &a) { return a.label; }
inline Handle &annotation_note(Curve_Annotation &a) { return a.text; }

// --- Table pages ---
inline Handle &table_title(Table_Type &t) { return t.title; }
inline SInt16 &table_title_length(Table_Type &t) { return t.value_8; }
inline SInt16 &table_multi_run(Table_Type &t) { return t.value_10; }
inline SInt16 &table_sense_linked(Table_Type &t) { return t.value_12; }
inline SInt16 &table_sense_page(Table_Type &t) { return t.value_14; }      // -1 none
inline Model_Index &table_variable(Table_Type &t) { return t.variable; }   // of a multi-run page
inline UInt8 &table_locked(Table_Type &t) { return t.bytes_24[0]; }
inline UInt8 &table_saved_locked(Table_Type &t) { return t.bytes_24[1]; }
inline SInt16 &table_column_count(Table_Type &t) { return t.column_count; }
inline Handle &table_columns(Table_Type &t) { return t.columns; }          // column_count Table_Var_Type
inline SInt16 &table_time_down(Table_Type &t) { return t.value_32; }
inline SInt16 &table_first_column(Table_Type &t) { return t.value_34; }    // 1-based
inline SInt16 &table_first_row(Table_Type &t) { return t.value_36; }       // 1-based
inline double &table_start_time(Table_Type &t) { return t.value_38; }
inline double &table_dt(Table_Type &t) { return t.value_46; }
inline SInt16 &table_row_count(Table_Type &t) { return t.value_54; }
inline SInt16 &table_report_step(Table_Type &t) { return t.value_56; }     // at least 1
inline SInt16 &table_report_flags(Table_Type &t) { return t.value_58; }    // kReport... bits
inline UInt8 &table_no_clear_icon(Table_Type &t) { return t.bytes_60[0]; }
inline UInt8 &table_dialog_option(Table_Type &t) { return t.bytes_60[1]; }
inline SInt16 &table_doc_length(Table_Type &t) { return t.footer_length; }
inline Handle &table_doc_text(Table_Type &t) { return t.footer; }
inline SInt16 &table_column_width(Table_Type &t) { return t.value_68; }
inline SInt16 &table_label_width(Table_Type &t) { return t.value_70; }
inline SInt16 &table_background_colour(Table_Type &t) { return t.value_72; }
inline SInt32 &table_run_stamp(Table_Type &t) { return t.value_74; }
inline SInt16 &table_time_selected(Table_Type &t) { return t.value_78; }
inline SInt16 &table_time_colour(Table_Type &t) { return t.value_80; }
inline SInt16 &table_time_face(Table_Type &t) { return t.value_82; }
inline SInt16 &table_time_justify(Table_Type &t) { return t.value_84; }
inline SInt16 &table_time_decimals(Table_Type &t) { return t.value_86; }
inline SInt16 &table_multi_run_option(Table_Type &t) { return t.value_88; }
inline SInt16 &table_time_base(Table_Type &t) { return t.value_90; }
inline SInt16 &table_method(Table_Type &t) { return t.value_92; }
inline SET *&table_selected_rows(Table_Type &t) { return t.marks; }

// report_flags bits
enum : SInt16 { kReportEndOfInterval = 1, kReportSummedFlows = 2, kReportCalendarTime = 4, kReportHideControls = 8 };

// Column i of a table page (0 <= i < column_count).
inline Table_Var_Type &table_column(Table_Type &t, SInt16 i) { return reinterpret_cast<Table_Var_Type *>(*t.columns)[i]; }

// --- Table columns ---
inline SInt16 &column_face(Table_Var_Type &c) { return c.value_0; }
inline SInt16 &column_justify(Table_Var_Type &c) { return c.value_2; }
inline SInt16 &column_decimals(Table_Var_Type &c) { return c.value_4; }
inline SInt16 &column_number_style(Table_Var_Type &c) { return c.value_6; }
inline SInt16 &column_scale(Table_Var_Type &c) { return c.value_8; }
inline SInt16 &column_colour(Table_Var_Type &c) { return c.value_10; }
inline SInt16 &column_run_option(Table_Var_Type &c) { return c.value_12; }
inline Model_Index &column_variable(Table_Var_Type &c) { return c.variable; }
inline SInt16 &column_run(Table_Var_Type &c) { return c.value_22; }        // slot, -1 none
inline SInt16 &column_selected(Table_Var_Type &c) { return c.value_24; }
inline SInt16 &column_value_count(Table_Var_Type &c) { return c.value_26; }
inline SInt16 &column_run_count(Table_Var_Type &c) { return c.history_count; }
inline Handle &column_runs(Table_Var_Type &c) { return c.histories; }      // run_handle array
// The six format words of a column (face, justify, decimals, number style, scale, colour).
inline void copy_column_format(Table_Var_Type &to, const Table_Var_Type &from)
{
    to.value_0 = from.value_0;
    to.value_2 = from.value_2;
    to.value_4 = from.value_4;
    to.value_6 = from.value_6;
    to.value_8 = from.value_8;
    to.value_10 = from.value_10;
}

// --- Loop pages ---
inline Handle &loop_title(Loop &l) { return l.title; }
inline SInt16 &loop_title_set(Loop &l) { return l.value_8; }
inline LIST *&loop_variables(Loop &l) { return l.path; }
inline UInt8 &loop_locked(Loop &l) { return l.bytes_24[0]; }
inline SInt16 &loop_page_colour_field(Loop &l) { return l.value_26; }
inline SInt16 &loop_text_colour(Loop &l) { return l.value_28; }
