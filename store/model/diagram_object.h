// The diagram object record (diagram_struct): the kind letter, the geometry, the links to
// entities and to other objects, attachment and container fields. The diagram subsystem owns the
// record's behaviour; several fields change meaning with the kind letter, as their comments say.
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
    SInt16 label_place;          // +8 i16: placement code of the name label
    UInt8 story_saved;           // +10 u8
    UInt8 story_shown;           // +11 u8: the shown byte
    SInt16 selection_state;      // +12 i16: kSelected, kEditingText
    SInt16 alias_flag;           // +14 i16: nonzero for a ghost
    SInt16 attach_count;         // +16 i16
    Handle attachments;          // +18 handle: i16 object indices
    SInt16 entity_index;         // +22 i16: entity; alias: the object it stands for; connector: target; cloud: its flow
    SInt16 partner;              // +24 i16: the twin in the model-layer drawing, -1 none
    SInt16 pipe_point_count;     // +26 i16
    Handle pipe_points;          // +28 handle: Points
    SInt16 owner_sector;         // +32 i16: sector of an object without entity; pipes: first pipe word
    SInt16 source_index;         // +34 i16: connector: its source; cloud: its end (0 source, 1 sink); frames: alternate left
    SInt16 label_dh;             // +36 i16: label offset; connectors: arc set 1 word 1; frames: alternate right
    SInt16 label_dv;             // +38 i16: label offset; connectors: arc set 1 word 2; frames: alternate bottom
    SInt16 end_word;             // +40 i16: pipes: second pipe word; connectors: arc set 1 word 3; frames: alternate top
    SInt16 has_scroll_bar;       // +42 i16: text blocks: nonzero with a vertical scroll bar
    SInt16 serial;               // +44 i16: serial number of an S container
    SInt16 flag_word;            // +46 i16
    Handle movies;               // +48 handle: movie_attach
    SInt32 sector_id;            // +52 i32
    SInt16 container_index;      // +56 i16: containing container, -1 none
    SInt16 twin;                 // +58 i16: connectors: the one continuing it through a port, -1 none
    void *name_or_members;       // +60 handle: name C_String; A and S: member LIST
    SInt32 link_field;           // +64 i32: list pages / text length; -1 before undo of a converter; a variable: its user-curve converter (-1 none)
    Handle picture;              // +68 handle: Picture_Tab
    Rect frame;                  // +72 Rect
    SInt16 face;                 // +80 i16: text face; flows: alternate point count; connectors: substitute source
    SInt16 font;                 // +82 i16: text font; flows: first alternate pipe word; connectors: arc set 2 word 1
    SInt16 size;                 // +84 i16: text size; connectors: arc set 3 word 1
    SInt16 justification;        // +86 i16: connectors: arc set 2 word 2
    SInt16 spare_text_word;      // +88 i16: connectors: arc set 3 word 2
    SInt16 slot_index;           // +90 i16: the object's own slot, set by add_drawing_object
    SInt16 text_option;          // +92 i16: text option, frames: border style; connectors: arc set 3 word 3
    Handle text;                 // +94 handle: text (a sector's title); flows: alternate points
    SInt16 text_length;          // +98 i16: flows: second alternate pipe word; connectors: arc set 2 word 3
    Point arc3_location;         // +100 Point: connectors: arc set 3 location; dials: last needle end
    Handle pad;                  // +108 handle: the pad of a pad icon D
    Handle kind_record;          // +112 handle: slider_type, gf_type, lid_info_array, Button_Type
    Rect bounds;                 // +116 Rect: cached bounds
    Point alt_location;          // +124 Point: alternate location
    UInt8 in_container;          // +128 u8
    UInt8 inner_frame;           // +129 u8: H draws an inner frame when set
    Handle references;           // +130 handle: Model_Index_array, or a Sound_Tab for Z
    SInt16 reference_count;      // +134 i16
    SInt16 text_mode;            // +136 i16: mode of a text block t; H and M: nonzero keeps the frame's size
    Drawing_Model **drawing;     // +138 back-link: the drawing that holds the object
    Handle dependents;           // +142 handle: Dependents (ends at +146)
};

// New zeroed object records, as the diagram subsystem and tests make them.
Object_Handle new_object_record(UInt8 kind);
