// The user's global preferences and the settings file that keeps them: defaults for new stocks
// and flows, object display, printing, diagram fonts and animation, the default run settings,
// text blocks, tables and graphs, and the user-defined units. The preferences live in one record
// that the preferences dialog edits and that each document takes when it opens; the settings file
// (varnok.ini) is read at start and at every open and written by save_preferences. The sections
// "MDI" and "FRAME" of the same file belong to the frame.
#pragma once

#include "toolbox/types.h"

#include <string>

// The global preferences record, each field with its default.
struct Global_Prefs {
    SInt16 cant_go_neg = 1;        // "stock_flow prefs"
    SInt16 biflow = 0;
    SInt16 retain_end_value = 1;   // "object prefs"
    SInt16 show_name = 0;
    SInt16 print_orientation = 0;  // "printing prefs"
    SInt16 var_name_font = 1;      // "model prefs"
    SInt16 var_name_size = 9;      // the probe key: missing means a file never written
    SInt16 anim_stock = 0;
    SInt16 anim_flow = 0;
    SInt16 anim_conv = 0;
    SInt16 show_diagram_pages = 0;
    SInt16 link_map_model = 1;
    double starttime = 0;          // "time specs prefs"
    double stoptime = 12;
    double dt = 0.25;
    SInt16 intmethod = 0;
    SInt16 time_base = 0;
    char time_label[32] = {};      // zero-terminated; string 17 of list 1006 by default
    double pause_interval = 0;     // +infinity by default
    SInt16 dt_as_fraction = 0;
    SInt16 tblock_font = 1;        // "text block prefs"
    SInt16 tblock_size = 12;
    SInt16 border = 1;
    SInt16 style = 0;
    SInt16 vertical = 1;           // "table_graph prefs"
    UInt16 report_options = 0x4022;
    SInt16 every_dt = 1;
    double print_interval = 1;
    SInt16 selected_prefs_item = 1;
};

// The record in force.
Global_Prefs &global_prefs();
// Every field back to its default (the time label and the text-block font from the resources and
// the fonts: the application font's number, else that of font 22's name, else 1).
void set_global_preference_defaults(Global_Prefs *prefs);
void load_global_preference_defaults(); // of global_prefs()

// The settings file: the one given at start (empty: varnok.ini in the settings folder).
void set_settings_file(const std::string &path);
const std::string &settings_file();

// Reads the settings file into the record: each key present overrides its field, a value out of
// range (a DT of 0 or less, a font size below 1, a number that does not fit) keeps the field's
// value, and the user-defined units are read. A file without the probe key is written with the
// record as it stands. Answers true (false only when no settings file can be named).
bool read_preferences(Global_Prefs *prefs);
// Writes every key of the record in its order, then the user-defined units ("units0", "units1",
// ... and one key more with an empty value). False at the first failed write; later keys keep
// what the file held.
bool write_preferences(const Global_Prefs &prefs);
// write_preferences of the global record; a failure is reported to the user once per session.
bool save_preferences();
// Hands the record's new-document settings (run times, method, time label and base, pause
// interval, stock and flow defaults) to the run defaults that a new model's run specs take.
void take_new_document_defaults(const Global_Prefs &prefs);
// Gives a new document's Play the record's table reporting: every DT or the report interval,
// which is never below the new models' DT.
void give_new_play_report_defaults(const Global_Prefs &prefs, Handle play);
