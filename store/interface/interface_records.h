// The records that interface objects hang from their diagram objects and pages: input devices
// (slider_type), graphical inputs (gf_type), list input pages (lid_info), logs (Log_Condn),
// buttons with their conditions, posters and their tabs, story steps with their annotations, and
// the document's start-up show. The interface subsystems give them behaviour; these are their
// records. In memory handles and pointers have native widths; each field's comment gives its
// offset and width in the stored record. "as stored" bytes keep the stored bytes unchanged.
#pragma once

#include "store/containers/list.h"
#include "store/interface/media_records.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

constexpr Size kSliderTypeImageSize = 104;
constexpr Size kGfTypeImageSize = 40;
constexpr Size kLidInfoImageSize = 24;
constexpr Size kLogCondnImageSize = 16;
constexpr Size kButtonTypeImageSize = 98;
constexpr Size kConditionImageSize = 20;
constexpr Size kPosterInfoImageSize = 24;
constexpr Size kPosterTabImageSize = 294;
constexpr Size kStoryListImageSize = 8;
constexpr Size kStoryEntityImageSize = 16;
constexpr Size kAnnotationInfoImageSize = 22;
constexpr Size kStartupImageSize = 24;
constexpr Size kStartupPageImageSize = 10;

// Input devices '@', 'J', 'R', 'W', 'Z' (also the range record of a list input row).
struct Slider_Type {
    double value_0, value_8, value_16, value_24, value_32; // +0 .. +32 doubles
    SInt16 value_40, value_42, value_44, value_46;         // +40 .. +46 i16
    Model_Index variable;  // +48 8 bytes: the bound variable
    UInt8 bytes_56[4];     // +56 as stored
    SInt16 value_60;       // +60 i16
    UInt8 bytes_62[6];     // +62 as stored
    double value_68;       // +68 double
    Handle log_condn;      // +76 handle: Log_Condn
    Handle log_page;       // +80 handle: Log_Page (a Scene-form record)
    Handle play_where;     // +84 handle: Play_Where
    Model_Index place_88;  // +88 8 bytes: Draw_Index
    Model_Index place_96;  // +96 8 bytes: Draw_Index (the record ends at +104)
};

// Graphical inputs 'G'.
struct Gf_Type {
    double value_0;        // +0 double
    double value_8;        // +8 double
    Handle x_points;       // +16 handle: point_count doubles
    Handle y_points;       // +20 handle: point_count doubles
    SInt16 point_count;    // +24 i16
    Model_Index variable;  // +26 8 bytes
    SInt16 value_34;       // +34 i16
    SInt16 value_36;       // +36 i16
    UInt8 bytes_38[2];     // +38 as stored
};

// One page of a list input device 'L'.
struct Lid_Info {
    Handle title;          // +0 handle: C_String
    SInt16 row_count;      // +4 i16: range records at +18
    SInt16 value_6;        // +6 i16
    SInt16 value_8;        // +8 i16
    Handle values;         // +10 handle: value_count i16 values
    SInt16 value_count;    // +14 i16, stored as it stands (little-endian)
    SInt16 value_16;       // +16 i16
    Handle ranges;         // +18 handle: row_count Slider_Type records
    SInt16 value_22;       // +22 i16
};

// "Log_Condn": kept as its stored bytes.
struct Log_Condn {
    UInt8 bytes[16];
};

// "Condition" of a button.
struct Condition {
    Model_Index left;      // +0 8 bytes
    Model_Index right;     // +8 8 bytes
    UInt8 bytes_16[4];     // +16 as stored
};

// Buttons 'N'.
struct Button_Type {
    SInt16 value_0;        // +0 i16: nonzero for a button with a command
    Handle condition;      // +2 handle: Condition
    Handle play_where;     // +6 handle: Play_Where
    SInt16 value_10;       // +10 i16
    SInt16 value_12;       // +12 i16
    SInt16 command_14;     // +14 i16: command item number
    SInt16 value_16;       // +16 i16
    SInt16 value_18;       // +18 i16
    Model_Index variable;  // +20 8 bytes
    Handle references;     // +28 handle: reference_count Model_Index records
    SInt16 reference_count; // +32 i16
    UInt8 bytes_34[2];     // +34 as stored
    Handle media;          // +36 handle: Picture_Tab or Movie_Tab
    Handle sound;          // +40 handle: Sound_Tab
    Handle text_44;        // +44 handle: C_String
    SInt16 value_48, value_50, value_52, value_54; // +48 .. +54 i16
    Handle text_56;        // +56 handle: multi-line text
    SInt16 text_56_length; // +60 i16
    SInt16 value_62;       // +62 i16
    SInt16 value_64;       // +64 i16
    SInt16 position_66;    // +66 i16: placement code
    SInt16 value_68;       // +68 i16
    Handle text_70;        // +70 handle: multi-line text
    SInt16 text_70_length; // +74 i16
    SInt16 value_76, value_78, value_80, value_82; // +76 .. +82 i16
    SInt16 value_84;       // +84 i16
    Handle story;          // +86 handle: List of Story_List
    Model_Index place;     // +90 8 bytes: Draw_Index (the record ends at +98)
};

// The media a button keeps at +36 is a picture when the button shows information (actions bit 3)
// or navigates and shows information after (actions bit 0 with option 0x1000), and its information
// kind at +82 is a picture (1); otherwise it is a movie. The dialog, the information window and the
// stream form all decide by this one rule.
inline bool button_media_is_picture(const Button_Type *b)
{
    const bool shows_information = (b->value_0 & 0x8) || ((b->value_0 & 0x1) && (b->value_10 & 0x1000));
    return shows_information && b->value_82 == 1;
}

constexpr SInt16 kPosterTableThresholds = 8;

// A variable's poster: two collections (LISTs of Lists of Poster_Tab).
struct Poster_Info {
    LIST *tabs_0;          // +0 pointer: LIST of List handles
    LIST *tabs_4;          // +4 pointer: LIST of List handles
    double value_8;        // +8 double
    double value_16;       // +16 double
    // Not stored: the nearest threshold values around the value the poster last saw, worked out
    // at poster edit count bracket_edits (0: never; see interface/posters/poster_firing.h).
    double bracket_low;
    double bracket_high;
    UInt32 bracket_edits;
    // Not stored: the thresholds' counts of each direction and, while both are at most
    // kPosterTableThresholds, their values in list order, rising then falling (else the lists are
    // walked), worked out at poster edit count table_edits (0: never).
    UInt32 table_edits;
    SInt32 table_rising, table_falling;
    double table_values[2 * kPosterTableThresholds];
};

// One tab of a poster: a media attachment head, then the tab's own fields.
struct Poster_Tab {
    Media_Tab media;       // +0 278: the media attachment; kinds 0, 2 keep their text in media.data
    SInt16 tab_kind;       // +278 i16: 0, 2 text; 1 movie; 3 picture
    SInt16 value_280;      // +280 i16
    Handle sound;          // +282 handle: Sound_Tab
    Handle play_where;     // +286 handle: Play_Where
    SInt16 value_290;      // +290 i16
    SInt16 value_292;      // +292 i16
};

// A story: its steps.
struct Story_List {
    Handle steps;          // +0 handle: step_count Story_Entity records
    SInt16 step_count;     // +4 i16
    UInt8 bytes_6[2];      // +6 not stored
};

// One story step.
struct Story_Entity {
    Model_Index place;     // +0 8 bytes: Draw_Index
    Handle annotation;     // +8 handle: Annotation_Info
    SInt16 value_12;       // +12 i16
    SInt16 value_14;       // +14 i16
};

// Annotation kinds.
enum : SInt16 { kAnnotationText = 1, kAnnotationSound = 2, kAnnotationPicture = 3, kAnnotationMovie = 4 };

struct Annotation_Info {
    SInt16 kind;           // +0 i16: kAnnotation...
    Point where;           // +2 Point
    SInt16 value_6;        // +6 i16
    SInt16 value_8;        // +8 i16
    SInt16 text_length;    // +10 i16
    Handle text;           // +12 handle: text
    SInt16 value_16;       // +16 i16
    Handle media;          // +18 handle: Sound_Tab, Picture_Tab or Movie_Tab by kind
};

// The document's start-up show.
struct Startup {
    SInt16 state;          // +0 i16
    SInt32 position;       // +2 i32: LIST position of the current page
    Handle sound;          // +6 handle: Sound_Tab
    SInt32 page_count;     // +10 i32
    SInt32 page_number;    // +14 i32
    LIST *pages;           // +18 pointer: LIST of Startup_Page handles
    SInt16 value_22;       // +22 i16
};

enum : SInt16 { kStartupPageNone = 0, kStartupPageMovie = 1, kStartupPagePicture = 2 };

struct Startup_Page {
    SInt16 kind;           // +0 i16: kStartupPage...
    SInt16 value_2;        // +2 i16
    Handle media;          // +4 handle: Movie_Tab or Picture_Tab by kind
    SInt16 value_8;        // +8 i16
};

// New zeroed records; null when memory fails.
Handle new_interface_record(Size size);

// Frees a start-up show with its sound, its pages and each page's movie or picture.
void dispose_startup(Handle show);
