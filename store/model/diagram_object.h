// The diagram object record (diagram_struct) as far as the model store and the engine read it:
// the kind letter, the links to entities and to other objects, attachment and container fields.
// The diagram subsystem owns the record's behaviour; it may name the fields marked "field_N".
// Each field's comment gives its offset and width in the 146-byte stored record.
#pragma once

#include "toolbox/types.h"

struct Drawing_Model;
struct diagram_struct;
using Object_Handle = diagram_struct **;

constexpr Size kDiagramImageSize = 146;

// selection_state bits
enum : SInt16 { kSelected = 0x1, kEditingText = 0x4 };
// flag_word bits
enum : SInt16 { kGhostContainer = 0x1 }; // set on A and S ghosts

struct diagram_struct {
    UInt8 kind;                  // +0 u8: kind letter
    Point location;              // +2 Point
    SInt16 colour_index;         // +6 i16
    SInt16 field_8;              // +8 i16
    UInt8 story_saved;           // +10 u8
    UInt8 story_shown;           // +11 u8: the shown byte
    SInt16 selection_state;      // +12 i16: kSelected, kEditingText
    SInt16 alias_flag;           // +14 i16: nonzero for a ghost
    SInt16 attach_count;         // +16 i16
    Handle attachments;          // +18 handle: i16 object indices
    SInt16 entity_index;         // +22 i16: entity; alias: the object it stands for; connector: target
    SInt16 field_24;             // +24 i16
    SInt16 pipe_point_count;     // +26 i16
    Handle pipe_points;          // +28 handle: Points
    SInt16 field_32;             // +32 i16
    SInt16 source_index;         // +34 i16: connectors, pipes, clouds: the flow end
    SInt16 field_36[5];          // +36 5 x i16 (the alternate frame among them)
    SInt16 flag_word;            // +46 i16
    Handle movies;               // +48 handle: movie_attach
    SInt32 sector_id;            // +52 i32
    SInt16 container_index;      // +56 i16: containing container, -1 none
    SInt16 field_58;             // +58 i16
    void *name_or_members;       // +60 handle: name C_String; A and S: member LIST
    SInt32 link_field;           // +64 i32: list pages / text length; -1 before undo of a converter
    Handle picture;              // +68 handle: Picture_Tab
    Rect frame;                  // +72 Rect
    SInt16 field_80;             // +80 i16: flows: alternate point count
    SInt16 font;                 // +82 i16
    SInt16 field_84[3];          // +84 3 x i16
    SInt16 slot_index;           // +90 i16: the object's own slot, set by add_drawing_object
    SInt16 field_92;             // +92 i16
    Handle text;                 // +94 handle: text (a sector's title); flows: alternate points
    SInt16 text_length;          // +98 i16
    Point pair_100;              // +100 Point
    Handle pad;                  // +108 handle: the pad of a pad icon D
    Handle kind_record;          // +112 handle: slider_type, gf_type, lid_info_array, Button_Type
    Rect bounds;                 // +116 Rect: cached bounds
    Point alt_location;          // +124 Point: alternate location
    UInt8 in_container;          // +128 u8
    UInt8 byte_129;              // +129 u8
    Handle references;           // +130 handle: Model_Index_array, or a Sound_Tab for Z
    SInt16 reference_count;      // +134 i16
    SInt16 text_block_flag;      // +136 i16
    Drawing_Model **drawing;     // +138 back-link: the drawing that holds the object
    Handle dependents;           // +142 handle: Dependents (ends at +146)
};

// New zeroed object records, as the diagram subsystem and tests make them.
Object_Handle new_object_record(UInt8 kind);
