// The records of pads and their pages: graph pages with their curves and curve annotations,
// table pages with their columns, and feedback-loop listings. The graphs, tables and pads
// subsystem gives them behaviour; these are their records. In memory handles and pointers have
// native widths; each field's comment gives its offset and width in the stored record.
#pragma once

#include "store/containers/bitset.h"
#include "store/containers/list.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

#include <cstdint>

constexpr Size kPadListImageSize = 4;
constexpr Size kPadImageSize = 54;
constexpr Size kGraphTypeImageSize = 98;
constexpr Size kCurveTypeImageSize = 74;
constexpr Size kCurveAnnotationImageSize = 20;
constexpr Size kTableTypeImageSize = 98;
constexpr Size kTableVarTypeImageSize = 34;
constexpr Size kLoopImageSize = 34;

// Pad kinds: what its pages are.
enum : SInt16 { kGraphPad = 0, kTablePad = 1, kLoopPad = 2 };

// A window slot of a pad that shows no window.
constexpr std::intptr_t kNoPadWindow = -1;
// The showing slot of a pad read with its document that lay on a drawing when saved: no window
// yet; the pads put it back on the window that shows its drawing once the windows are open.
constexpr std::intptr_t kPadOnDrawing = -2;

// The pads of a Model, an Act or the Book-level Act.
struct Pad_List {
    LIST *pads;            // +0 pointer: LIST of Pad handles
};

struct Pad {
    SInt16 kind;           // +0 i16, stored little-endian: kGraphPad, kTablePad, kLoopPad
    LIST *pages;           // +2 pointer: LIST of Graph_Type, Table_Type or Loop handles
    std::intptr_t own_window; // +6 32 bits: the pad's own window, kNoPadWindow for none
    Rect rect;             // +10 Rect
    SInt16 page_number;    // +18 i16
    SInt32 page_position;  // +20 i32: LIST position of the current page
    UInt8 bytes_24[2];     // +24 as stored
    SInt32 field_26;       // +26 i32
    SInt32 field_30;       // +30 i32
    std::intptr_t showing_window; // +34 32 bits: the window that shows the pad
    Handle region;         // +38 handle: a region
    Model_Index object;    // +42 8 bytes: Draw_Index of a pad object 'D'
    Handle pad_list;       // +50 handle: the owning Pad_List (the record ends at +54)
    void *h_scroll_bar;    // in memory only: the horizontal scroll bar (a ControlHandle), stored at +26
    void *v_scroll_bar;    // in memory only: the vertical scroll bar, stored at +30
};

struct Graph_Type {
    Handle pad;            // +0 handle: the owning Pad
    Handle title;          // +4 handle: C_String
    SInt16 value_8, value_10, value_12, value_14, value_16; // +8 .. +16 i16
    UInt8 bytes_18[2];     // +18 as stored
    SInt16 value_20;       // +20 i16
    SInt16 value_22;       // +22 i16
    UInt8 bytes_24[2];     // +24 as stored
    SInt16 value_26, value_28, value_30; // +26 .. +30 i16
    SInt16 curve_count;    // +32 i16
    Handle curves;         // +34 handle: curve_count Curve_Type records
    SInt16 list_count;     // +38 i16
    Handle list;           // +40 handle: list_count i16 values
    double time_start;     // +44 double: the graph's time range
    double time_end;       // +52 double
    SInt32 value_60;       // +60 i32
    SInt16 value_64, value_66, value_68; // +64 .. +68 i16
    double shown_start;    // +70 double: the time range shown
    double shown_end;      // +78 double
    UInt8 bytes_86[4];     // +86 as stored
    SInt16 note_length;    // +90 i16
    Handle note;           // +92 handle: annotation text
    UInt8 byte_96;         // +96 u8
    UInt8 byte_97;         // +97 u8
    Handle number_free_region; // in memory only: a region that lives while a run goes
};

// Curve state words kept after reading.
enum : SInt16 { kCurveStateMax = 3 };

struct Curve_Type {
    Model_Index variable;  // +0 8 bytes: the plotted variable
    SInt16 value_8, value_10, value_12; // +8 .. +12 i16
    SInt16 list_count;     // +14 i16
    Handle list;           // +16 handle: list_count i16 values
    double value_20;       // +20 double
    double value_28;       // +28 double
    SInt16 value_36;       // +36 i16
    SInt16 value_38;       // +38 i16
    double value_40;       // +40 double
    double value_48;       // +48 double
    Handle values;         // +56 handle: value_count doubles
    SInt16 value_count;    // +60 i16
    SInt32 value_62;       // +62 i32
    SInt16 state;          // +66 i16: 0 .. 3
    SInt16 annotation_count; // +68 i16
    LIST *annotations;     // +70 pointer: LIST of Curve_Annotation handles
    Handle label_slots;    // in memory only: four 32-bit flags that live while a run goes
};

struct Curve_Annotation {
    SInt16 value_0, value_2, value_4, value_6, value_8; // +0 .. +8 i16
    SInt16 text_length;    // +10 i16
    Handle label;          // +12 handle: C_String
    Handle text;           // +16 handle: text
};

struct Table_Type {
    Handle pad;            // +0 handle: the owning Pad
    Handle title;          // +4 handle: C_String
    SInt16 value_8, value_10, value_12, value_14; // +8 .. +14 i16
    Model_Index variable;  // +16 8 bytes
    UInt8 bytes_24[2];     // +24 as stored
    SInt16 column_count;   // +26 i16
    Handle columns;        // +28 handle: column_count Table_Var_Type records
    SInt16 value_32, value_34, value_36; // +32 .. +36 i16
    double value_38;       // +38 double
    double value_46;       // +46 double
    SInt16 value_54, value_56, value_58; // +54 .. +58 i16
    UInt8 bytes_60[2];     // +60 as stored
    SInt16 footer_length;  // +62 i16
    Handle footer;         // +64 handle: footer text
    SInt16 value_68, value_70, value_72; // +68 .. +72 i16
    SInt32 value_74;       // +74 i32
    SInt16 value_78, value_80, value_82, value_84; // +78 .. +84 i16
    SInt16 value_86;       // +86 i16
    SInt16 value_88, value_90, value_92; // +88 .. +92 i16
    SET *marks;            // +94 pointer: SET
};

struct Table_Var_Type {
    SInt16 value_0, value_2, value_4, value_6, value_8, value_10, value_12; // +0 .. +12 i16
    Model_Index variable;  // +14 8 bytes
    SInt16 value_22, value_24, value_26; // +22 .. +26 i16
    SInt16 history_count;  // +28 i16
    Handle histories;      // +30 handle: history_count run_handle records
};

struct Loop {
    Handle pad;            // +0 handle: the owning Pad
    Handle title;          // +4 handle: C_String
    SInt16 value_8;        // +8 i16
    Model_Index variable;  // +10 8 bytes: the loop's variable
    LIST *path;            // +18 pointer: LIST of Model_Index
    SInt16 value_22;       // +22 i16
    UInt8 bytes_24[2];     // +24 as stored
    SInt16 value_26;       // +26 i16
    SInt16 value_28;       // +28 i16
    LIST *members;         // +30 pointer: LIST of i16 entity indexes
};

// Capacity of the member LIST that an older loop record is given.
constexpr SInt32 kLoopMemberCapacity = 50;

// New zeroed records; null when memory fails.
Handle new_pad_record(Size size);
