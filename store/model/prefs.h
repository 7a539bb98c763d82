// Document preferences and the settings accessors: the Play_Prefs of each Play, the Book_Prefs
// of the Book and the Sector_Specs of each Act's Script, held in memory, and the small accessors
// through which the rest of the program reads and changes them. Every preferences accessor takes
// the Book or Play record and reaches its preferences through document_prefs(); with a null
// record or null preferences a getter answers its default and a setter does nothing. This module
// also keeps the current document parts (Book, Play, Act, Script, Manuscript, Model) that reading
// a document sets.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

constexpr Size kPlayPrefsSize = 80;
constexpr Size kBookPrefsSize = 390;
constexpr Size kSectorSpecsSize = 6;
constexpr int kToolColourSlots = 31;

// Play_Prefs flag word bits (offset 28)
enum : UInt32 {
    kPrefMovies = 1u << 0, kPrefReportEveryDt = 1u << 3, kPrefNoProcessFrames = 1u << 4,
    kPrefPostersOff = 1u << 5, kPrefCompactPosters = 1u << 6, kPrefFlag7 = 1u << 7,
    kPrefPageNumbers = 1u << 9, kPrefPadsLocked = 1u << 11, kPrefDocumentLock = 1u << 12,
    kPrefFlag13 = 1u << 13,
};

// Play_Prefs, 80 bytes. The numbers keep host order in memory.
struct Play_Prefs {
    double report_interval;       // +0 double: simulated time between table rows
    double movie_seconds_per_time; // +8 double
    double seconds_per_time;      // +16 double: run pacing
    UInt32 word_24;               // +24 u32: kept and saved
    UInt32 flag_word;             // +28 u32: kPref... bits
    UInt16 option_word;           // +32 u16: option bits
    UInt16 word_34;               // +34 u16: kept and saved
    UInt16 word_36;               // +36 u16: kept and saved
    UInt8 tool_colours[kToolColourSlots]; // +38 31 bytes: colour per tool slot 0..30
    UInt8 graph_options;          // +69 u8
    UInt8 high_tool_colour;       // +70 u8: colour of every tool slot above 30
    UInt8 byte_71;                // +71 u8: kept and saved
    SInt16 table_default;         // +72 i16: new tables' field at 32
    SInt16 word_74;               // +74 i16: kept and saved
    SInt16 word_76;               // +76 i16: kept and saved
    SInt16 short_78;              // +78 i16: 1 minus global preferences item 9
};
using Play_Prefs_Handle = Play_Prefs **;

// Book_Prefs flag word bits (offset 8)
enum : UInt32 {
    kBookNoWindowTakeover = 1u << 2, kBookSkipStartup = 1u << 3, kBookPrintRowsFirst = 1u << 5,
    kBookPrintFromLast = 1u << 6, kBookFillScreen = 1u << 10,
};

// Book_Prefs, 390 bytes.
struct Book_Prefs {
    UInt32 word_0;                // +0 u32: kept and saved
    UInt32 permission_mask;       // +4 u32: document lock permissions
    UInt32 flag_word;             // +8 u32: kBook... bits
    SInt16 window_size_code;      // +12 i16: 1..10, any other reads as 2
    UInt8 bytes_14[16];           // +14 16 bytes: kept and saved
    UInt8 bytes_30[32];           // +30 32 bytes: kept and saved
    SInt16 word_62;               // +62 i16: reserved
    UInt32 word_64;               // +64 u32: reserved
    UInt8 bytes_68[16];           // +68 16 bytes: reserved
    UInt8 bytes_84[16];           // +84 16 bytes: reserved
    UInt8 byte_100;               // +100 u8: reserved
    UInt8 bytes_101[33];          // +101 33 bytes: reserved
    UInt8 bytes_134[128];         // +134 128 bytes: reserved, the first 33 saved
    UInt8 bytes_262[128];         // +262 128 bytes: reserved, the first 33 saved
};
using Book_Prefs_Handle = Book_Prefs **;

// Sector_Specs, 6 bytes.
struct Sector_Specs {
    Ptr sector_set;               // +0 pointer: bit set (SET) of the sector ids a sector run covers
    UInt8 sector_run_on;          // +4 u8
    UInt8 byte_5;                 // +5 u8: kept and saved
};
using Sector_Specs_Handle = Sector_Specs **;

// Script, 16 bytes: the run settings of an Act.
struct Script {
    Handle act;                   // +0 back-link: the Act
    Run_Specs_Handle run_specs;   // +4 handle
    Sector_Specs_Handle sector_specs; // +8 handle
    Handle sense_setup;           // +12 handle: Sense_Setup
};
using Script_Handle = Script **;

// Creating and freeing
Play_Prefs_Handle new_play_prefs();       // zeroed; null when memory fails
Book_Prefs_Handle new_book_prefs();
Sector_Specs_Handle new_sector_specs();   // with an empty set; null when memory fails
void dispose_document_prefs(Handle prefs);
void dispose_sector_specs(Sector_Specs_Handle specs);
// Frees the Run_Specs, the Sector_Specs with its set, the Sense_Setup and the Script.
void dispose_script(Script_Handle script);

// The current document parts (set by reading a document and by switching Plays and Acts)
struct Current_Parts {
    Handle book = nullptr;
    Handle play = nullptr;
    Handle act = nullptr;
    Script_Handle script = nullptr;
    Handle manuscript = nullptr;
    Model_Handle model = nullptr; // the Model of the current Manuscript
};
Current_Parts &current_parts();
Script_Handle current_script();
Model_Handle current_manuscript_model();
Handle script_act(Script_Handle script);
Sector_Specs_Handle script_sector_specs(Script_Handle script);
Sector_Specs_Handle current_sector_specs();
Handle current_sense_setup();

// Play_Prefs accessors (record: the Book or Play)
double report_interval(Handle record);
void set_report_interval(Handle record, double interval);
double movie_seconds_per_time(Handle record);
double seconds_per_time(Handle record);
void set_seconds_per_time(Handle record, double seconds);
SInt16 pref_table_default(Handle record);
void set_pref_table_default(Handle record, SInt16 value);
void set_pref_short_78(Handle record, double value); // fraction dropped, kept in 16 bits
bool pref_flag_0(Handle record);
bool report_every_dt(Handle record);
void set_report_every_dt(Handle record, bool on);
bool pref_flag_4_clear(Handle record);
bool pref_flag_5(Handle record);
void set_pref_flag_5(Handle record, bool on);
bool pref_flag_6(Handle record);
bool pref_flag_7(Handle record);
void set_pref_flag_7(Handle record, bool on);
bool pref_flag_9(Handle record);
void set_pref_flag_9(Handle record, bool on);
bool pref_flag_11(Handle record);
bool pref_flag_13(Handle record);
bool pref_flag_12(Handle record);
void set_pref_flag_12(Handle record, bool on);
// True only when the current Play's bit 12 is set and the view mode is 0: the model layer of a
// locked presentation shows no strip above the diagram.
bool top_strip_hidden();
bool pref_opt_0(Handle record);
void set_pref_opt_0(Handle record, bool on);
bool pref_opt_1_clear(Handle record);
void set_pref_opt_1_clear(Handle record, bool on);
bool pref_opt_2_clear(Handle record);
void set_pref_opt_2_clear(Handle record, bool on);
bool pref_opt_3_clear(Handle record);
void set_pref_opt_3_clear(Handle record, bool on);
bool pref_opt_4_clear(Handle record);
bool pref_opt_10(Handle record);
void set_pref_opt_10(Handle record, bool on);
bool pref_opt_12_clear(Handle record);
void set_pref_opt_12_clear(Handle record, bool on);
bool pref_opt_13_clear(Handle record);
void set_pref_opt_13_clear(Handle record, bool on);
SInt16 pref_display_mode(Handle record); // 2 when bit 15 is set, else bit 14
// Sets the three-state mode (0, 1, 2); when it changes, re-routes the pipes attached to every
// converter of the current Model's model layer, works out the layer's bounds again and marks the
// diagram for redrawing.
void set_pref_display_mode(Handle record, SInt16 mode);
SInt16 tool_color_index(Handle record, SInt16 tool);  // 1 without a record
void set_tool_color_index(Handle record, SInt16 tool, UInt8 colour);
UInt8 graph_option_flags(Handle record);              // 20 without a record
void set_graph_option_flags(Handle record, UInt8 flags);

// Book_Prefs accessors
SInt16 book_window_size_code(Handle book);            // 1..10; others read as 2
// Width and height in pixels of the window size a code (1..10) names; other codes name size 2.
void window_size_for_code(SInt16 code, SInt16 *width, SInt16 *height);
UInt32 book_prefs_flags(Handle book);
// The document lock: true when the current Play is locked for presentation (bit 12), the model
// layer is shown and the Book's permission mask lacks one of `bits`. False without a Book.
constexpr UInt32 kAllLockBits = 0xFFFFFFFFu;
bool document_lock_forbids(Handle book, UInt32 bits);
// True only while the lock is in force and the Book's permission mask is exactly `mask`.
bool document_lock_mask_equals(Handle book, UInt32 mask);
// The lock is in force: the current Play carries bit 12 and the model layer is shown.
bool document_lock_in_force();

// Sector runs
bool sector_run_on(Sector_Specs_Handle specs);
void set_sector_run(Sector_Specs_Handle specs, bool on);
bool sector_run_set_empty(Sector_Specs_Handle specs);
void add_sector_to_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index);
void remove_sector_from_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index);
bool sector_in_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index);
