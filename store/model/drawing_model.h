// Drawing models and the current-drawing stack. Every drawing of a document (the model and
// process layers of a Model, the pages of Scenes and Panels) is a Drawing_Model: a header record
// (Draw_Specs) and a table of diagram object handles whose slot number is the object index.
// One drawing is current program-wide with its Draw_Specs, object table and grid; code that works
// on another drawing pushes it on the drawing stack and pops it before it returns.
//
// In memory the records use native widths for handles and pointers; the comment after each field
// gives its offset and width in the stored record (Draw_Specs is stored as its 74-byte image).
#pragma once

#include "store/model/diagram_object.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

struct Simulation_Model;

constexpr Size kDrawSpecsImageSize = 74;

// drawing_kind
enum : SInt16 {
    kScenePage = 0, kPanelPage = 1, kProcessLayer = 2, kModelLayer = 3, kNoDrawing = 4,
    kDrawingKind5 = 5, kDrawingKind6 = 6,
};

// draw_flags bits
enum : SInt32 {
    kDrawNew = 0x1,            // set in a new record
    kDrawFlag1 = 0x2, kDrawFlag2 = 0x4,  // buttons and storytelling
    kDrawStory = 0x10,         // storytelling state, with story_value
    kDrawMode0 = 0x20, kDrawMode1 = 0x40, kDrawModeMinus1 = 0x80, // three-way choice
    kDrawKeepRunning = 0x100,  // model layer: NaN and infinite values do not stop a run
    kDrawFlag9 = 0x200,
    kDrawStoryOn = 0x400,      // storytelling on for the drawing
};

struct Draw_Specs {
    Point scroll_origin;        // +0 2 x i16: model coordinate at the top left (v, h)
    Point saved_scroll_origin;  // +4 2 x i16: the other origin while the equation layer shows
    SInt16 content_height;      // +8 i16
    SInt16 content_width;       // +10 i16
    SInt16 pages_down;          // +12 i16: at least 1
    SInt16 pages_across;        // +14 i16: at least 1
    SInt32 object_slot_count;   // +16 i32: slots of the object table
    SInt32 object_count;        // +20 i32: live objects
    SInt32 sector_number;       // +24 i32: last sector number issued
    SInt32 draw_flags;          // +28 i32: kDraw... bits
    SInt16 selection_count;     // +32 i16
    SInt16 active_object;       // +34 i16: name being edited in place, -1 none
    SInt16 last_selected;       // +36 i16: -1 none
    SInt16 sector_count;        // +38 i16
    SInt16 name_font;           // +40 i16
    SInt16 name_size;           // +42 i16
    SInt16 equation_order;      // +44 i16: 0 by sector, 1 by name, 2 run order
    SInt16 background_colour;   // +46 i16
    SInt16 display_filter;      // +48 i16
    SInt16 zoom;                // +50 i16: 128 = 100 %
    SInt16 saved_zoom;          // +52 i16
    UInt8 check_state;          // +54 u8
    UInt8 saved_check_state;    // +55 u8: holds check_state while the equation layer shows
    UInt8 option_byte;          // +56 u8
    UInt8 anim_stock;           // +57 u8
    UInt8 anim_flow;            // +58 u8
    UInt8 anim_conv;            // +59 u8
    SInt8 story_value;          // +60 i8: stored with kDrawStory
    UInt8 spare;                // +61 u8
    SInt16 value_display_defaults[2]; // +62, +64 i16: retain_end_value, show_name
    SInt16 text_block_defaults[4];    // +66, +68, +70, +72 i16: font, size, border, style
};
using Draw_Specs_Handle = Draw_Specs **;

struct Drawing_Model {
    void *owner;                // +0 pointer: Model (kinds 2, 3), Scene (0, 5, 6) or Panel (1)
    SInt16 drawing_kind;        // +4 i16
    Draw_Specs_Handle specs;    // +6 handle
    Handle objects;             // +10 handle: Object_Handle per slot; a null slot is free
    Handle grid;                // +14 handle: spatial grid of the objects
    Handle dependents_registry; // +18 handle: Dependents record (ends at +22)
};
using Drawing_Handle = Drawing_Model **;

// The settings a new Draw_Specs takes (from the settings file, through the preferences).
struct Draw_Defaults {
    SInt16 var_name_font = 1;
    SInt16 var_name_size = 9;
    SInt16 report_options = 0x4022;
    UInt8 anim_stock = 0, anim_flow = 0, anim_conv = 0;
    SInt16 retain_end_value = 1, show_name = 0;
    SInt16 tblock_font = 1, tblock_size = 12, border = 1, style = 0;
};
Draw_Defaults &draw_defaults();

// Creating and freeing
Draw_Specs_Handle new_draw_specs(SInt16 drawing_kind); // null when memory fails
// A new drawing of `kind` owned by `owner`, with new Draw_Specs, an empty object table and a grid.
Drawing_Handle new_drawing_model(SInt16 kind, void *owner);
// Destroys a drawing and every object record in it (no deletion cascade); leaves no drawing
// current when it was current, and clears every stack entry that names it.
void dispose_drawing_model(Drawing_Handle drawing);
void dispose_handle_if(Handle h);

// The current drawing
Drawing_Handle current_drawing_model();
Draw_Specs *current_draw_specs();
Handle current_object_table();
Handle current_object_grid();
void set_drawing_model(Drawing_Handle drawing); // without saving the previous one
// Saves the current drawing at the front of the stack and makes `drawing` current. When the
// stack cannot grow nothing changes and false is answered (out of memory).
bool push_drawing_model(Drawing_Handle drawing);
void pop_drawing_model(); // an empty stack leaves no drawing current
// Makes a drawing current for the scope's life when another one is; the previous one comes back
// at its end. A push refused for memory leaves the current drawing as it is.
struct Drawing_Scope {
    bool pushed = false;
    explicit Drawing_Scope(Drawing_Handle drawing)
    {
        if (drawing && drawing != current_drawing_model())
            pushed = push_drawing_model(drawing);
    }
    ~Drawing_Scope()
    {
        if (pushed)
            pop_drawing_model();
    }
    Drawing_Scope(const Drawing_Scope &) = delete;
    Drawing_Scope &operator=(const Drawing_Scope &) = delete;
};
void dispose_drawing_stack();
int drawing_stack_depth();
// The start-up record: a Draw_Specs of kind 0, current while no drawing is. Idempotent.
bool make_startup_draw_specs();
void dispose_startup_draw_specs();

// The object table
// Puts an object into the first free slot (growing by one slot when none is free) and sets its
// back-link and slot index. Answers the index, object_slot_count when the table cannot grow, -1
// for a null drawing.
SInt16 add_drawing_object(Drawing_Handle drawing, Object_Handle object);
// Puts an object at `index`; object_slot_count when taken, negative or not growable.
SInt16 put_drawing_object_at(Drawing_Handle drawing, Object_Handle object, SInt16 index);
void delete_drawing_object(Drawing_Handle drawing, SInt16 index);
void delete_drawing_objects(Drawing_Handle drawing);
Draw_Specs_Handle drawing_specs(Drawing_Handle drawing);
Handle drawing_object_array(Drawing_Handle drawing);
SInt16 drawing_kind(Drawing_Handle drawing); // kNoDrawing for null
Object_Handle drawing_object_handle(Drawing_Handle drawing, SInt16 index); // null unless live
Object_Handle object_handle(Drawing_Handle drawing, SInt16 index);         // the same
SInt32 object_slot_count(Drawing_Handle drawing); // 0 for null
// Iteration over live slots; the end is object_slot_count; -1 for a null drawing.
SInt16 first_object_index(Drawing_Handle drawing);
SInt16 next_object_index(Drawing_Handle drawing, SInt16 index);
SInt16 object_index_end(Drawing_Handle drawing);
bool object_slot_used(Drawing_Handle drawing, SInt16 index);
bool object_ref_valid(Model_Index ref);
// The entity index an object stands for: its own, or for a ghost the aliased object's; -1 when
// the slot is free or the object kind has no entity.
SInt16 object_entity_index(Drawing_Handle drawing, SInt16 index);

// Windows, Acts and interface objects
void *drawing_window(Drawing_Handle drawing); // the document window that shows it, or null
Handle drawing_act(Drawing_Handle drawing);   // the Act owning its interface links, or null
void redraw_drawing_object(Drawing_Handle drawing, SInt16 index);
Model_Index object_linked_entity_ref(Drawing_Handle drawing, SInt16 index);
void goto_object_location(Drawing_Handle drawing, SInt16 index);
bool drawing_has_pad_icon(Drawing_Handle drawing);
bool interface_object_active(Drawing_Handle drawing, SInt16 index, Simulation_Model **model, SInt16 entity);
double interface_object_value(Model_Index ref, SInt32 row);
Handle interface_object_record(Drawing_Handle drawing, SInt16 index);

// Draw_Specs accessors (nothing happens, false or -1 is read, for a null drawing)
bool drawing_flag_1(Drawing_Handle d);
bool drawing_flag_2(Drawing_Handle d);
bool drawing_flag_10(Drawing_Handle d);
void set_drawing_flag_1(Drawing_Handle d, bool on);
void set_drawing_flag_2(Drawing_Handle d, bool on);
void set_drawing_flag_10(Drawing_Handle d, bool on);
bool drawing_flag_4(Drawing_Handle d);
SInt16 drawing_spec_60(Drawing_Handle d); // the story value while bit 4 is set, else 0
void set_drawing_flag_4(Drawing_Handle d, bool on, SInt8 value);
bool drawing_flag_8_clear(Drawing_Handle d);
bool drawing_flag_9_clear(Drawing_Handle d);
void set_drawing_flag_8_clear(Drawing_Handle d, bool on);
void set_drawing_flag_9_clear(Drawing_Handle d, bool on);
SInt16 drawing_mode_3way(Drawing_Handle d);             // 0, 1 or -1 by bits 5, 6, 7
void set_drawing_mode_3way(Drawing_Handle d, SInt16 value); // 0, 1 or -1; others change nothing
SInt16 drawing_spec_62(Drawing_Handle d);
SInt16 drawing_spec_64(Drawing_Handle d);
SInt16 drawing_spec_66(Drawing_Handle d);
SInt16 drawing_spec_68(Drawing_Handle d);
SInt16 drawing_spec_70(Drawing_Handle d);
SInt16 drawing_spec_72(Drawing_Handle d);
void set_drawing_spec_62(Drawing_Handle d, SInt16 v);
void set_drawing_spec_64(Drawing_Handle d, SInt16 v);
void set_drawing_spec_66(Drawing_Handle d, SInt16 v);
void set_drawing_spec_68(Drawing_Handle d, SInt16 v);
void set_drawing_spec_70(Drawing_Handle d, SInt16 v);
void set_drawing_spec_72(Drawing_Handle d, SInt16 v);
// The setting a new flash indicator reads: 1 makes it show its zone and value while no run goes.
// It is the drawing's "retain end value" default of new value displays; -1 for no drawing.
inline SInt16 drawing_flash_setting(Drawing_Handle d) { return drawing_spec_62(d); }
void set_drawing_font_face(Drawing_Handle d, SInt16 font);
void set_drawing_font_size(Drawing_Handle d, SInt16 size); // view mode 0 redraws the diagram
void set_drawing_spec_57(Drawing_Handle d, UInt8 v);
void set_drawing_spec_58(Drawing_Handle d, UInt8 v);
void set_drawing_spec_59(Drawing_Handle d, UInt8 v);
