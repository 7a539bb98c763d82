// The entries through which sectors and frames reach the presentation, device and movie code that
// sits above the diagram: the process-layer twins of objects, the partner links between a sector
// and its process frame, the renaming of a frame's title, the device state of a variable after
// its sector changed, object backgrounds, switch records, and the pictures and movies shown in a
// frame. Each owner fills its entry at start-up; until then the defaults below act (the partner
// field read and written directly, the title stored on the frame, nothing else).
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

#include <string>
#include <string_view>

struct Frame_Seams {
    // Process-layer twins of the connectors attached to an object, and of its flows.
    void (*refresh_connector_twins)(SInt16 object);
    void (*refresh_process_twin)(SInt16 object);
    // The twin frame in the other layer's drawing (+24); -1 none.
    SInt16 (*object_partner)(SInt16 object);
    void (*set_object_partner)(SInt16 object, SInt16 partner);
    // Renaming a frame's title (zero-terminated, at most 70 characters kept); false when refused.
    bool (*rename_frame_title)(SInt16 object, const char *title);
    // Whether the input device linked to an entity is disabled by the sector-run selection.
    void (*update_entity_device_state)(SInt16 entity, bool redraw, bool force);
    // Fills a rectangle (window pixels) with the object's colour (default: blank for black frames).
    void (*paint_object_background)(SInt16 object, const Rect &r);
    // The switch record of a 'W' object: style (+42) and linked object (+52); false without one.
    bool (*switch_info)(SInt16 object, SInt16 *style, SInt16 *linked);
    // Pictures: the tab's own frame, whether it holds a picture, and the two ways of drawing it
    // (false when the drawing could not be done).
    Rect (*picture_tab_bounds)(Handle tab);
    bool (*picture_tab_has_content)(Handle tab);
    bool (*draw_picture_tab)(Handle tab, const Rect &r, const Rect &clip);
    bool (*draw_picture_tab_buffered)(Handle tab, const Rect &source, const Rect &destination);
    // Movies: freeing a frame's movie record, showing the entry that matches the linked value,
    // and the union of the boxes of its movies.
    void (*dispose_movie_record)(Handle movies);
    void (*sync_movie_to_value)(SInt16 object);
    Rect (*movie_record_box)(SInt16 object);
    // A list input device's corner-handle resize (model units): the rectangle the limits keep
    // (default: as asked), and the device told its new frame before it is stored (default: nothing).
    Rect (*list_input_resize_limit)(SInt16 object, const Rect &next, const Rect &previous);
    void (*list_input_resized)(SInt16 object, const Rect &frame);
};
Frame_Seams &frame_seams();
void reset_frame_seams();

// The frame module's own routines, which its start-up installs: the partner field +24 (-1 for
// no object), and a new title checked, stored (at most 70 characters), unnumbered when it is not
// the numbered default, given to the frame's entity and, with the layers linked, to the twin;
// false when the name is refused.
SInt16 stored_object_partner(SInt16 object);
void store_object_partner(SInt16 object, SInt16 partner);
bool retitle_frame(SInt16 object, const char *title);

// The calls through the table, each falling back to the default named above.
void refresh_connector_twins(SInt16 object);
void refresh_process_twin(SInt16 object);
SInt16 object_partner(SInt16 object);
void set_object_partner(SInt16 object, SInt16 partner);
bool rename_frame_title(SInt16 object, const char *title);
void update_entity_device_state(SInt16 entity, bool redraw, bool force);
void paint_object_background(SInt16 object, const Rect &r);
bool switch_info(SInt16 object, SInt16 *style, SInt16 *linked);
Rect picture_tab_bounds(Handle tab);
bool picture_tab_has_content(Handle tab);
bool draw_picture_tab(Handle tab, const Rect &r, const Rect &clip);
bool draw_picture_tab_buffered(Handle tab, const Rect &source, const Rect &destination);
void dispose_movie_record(Handle movies);
void sync_movie_to_value(SInt16 object);
Rect movie_record_box(SInt16 object);

// The stored title of a frame (its text, without the terminating byte); empty without one.
std::string_view frame_title_text(SInt16 object);
// Replaces the frame's title by at most 70 characters of `title` (length includes the terminator).
bool store_frame_title(SInt16 object, const char *title, SInt16 length);
// The numbered default title of a frame kind ('g' sectors, 'P' process frames), the format of the
// message list filled with the number (only its "%d" is replaced).
std::string numbered_frame_title(UInt8 kind, SInt16 number);
