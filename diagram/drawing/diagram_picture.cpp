// Recording the diagram as a picture, and drawing it into another port.
#include "diagram/drawing/diagram_picture.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_table.h"
#include "store/containers/list.h"
#include "store/model/drawing_model.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"

// Walks the object slots once, gathering the indexes to record and uniting their bounds, then
// replays that list through draw_objects_in_list into an open picture. The frame must be known
// before OpenPicture, hence the separate gathering pass.
PicHandle make_diagram_picture(bool whole_view)
{
    GrafPtr port = diagram_port();
    if (!port || !current_drawing_model())
        return nullptr;
    LIST *list = list_create(nullptr, 50, SInt32(sizeof(SInt16)), kElementValue);
    if (!list)
        return nullptr;
    Rect frame{0, 0, 0, 0};
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || (!whole_view && !(o->selection_state & 0x1)))
            continue;
        // Takes the list's address because growing it may replace it. When no room can be made the
        // loop ends, and the objects gathered so far are still recorded.
        if (!list_reserve(&list))
            break;
        list_insert(&i, list_end(list), list);
        unite_rect(&frame, object_bounds(i));
    }
    if (list_is_empty(list) || EmptyRect(&frame)) {
        list_dispose(list);
        return nullptr;
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    RgnHandle clip = NewRgn();
    if (clip)
        GetClip(clip);
    PenState pen;
    GetPenState(&pen);
    // The clip becomes the picture's frame, so objects scrolled out of the window are recorded
    // whole.
    ClipRect(&frame);
    Diagram_Draw_State &state = diagram_draw_state();
    const bool was_recording = state.recording;
    // While this is set, draw_object clears each object's selection state for the time it is
    // drawn, and contained objects pass the main pass's test.
    state.recording = true;
    PicHandle picture = OpenPicture(&frame);
    draw_objects_in_list(list, true);
    ClosePicture();
    state.recording = was_recording;
    SetPenState(&pen);
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    SetPort(saved);
    list_dispose(list);
    return picture;
}

void draw_diagram_into_port(GrafPtr port)
{
    if (!port)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    PenState pen;
    GetPenState(&pen);
    PenMode(patCopy);
    PenPat(&kPatBlack);
    GrafPtr previous = diagram_port_override();
    // Set before clip_diagram_content and draw_diagram_contents so that both work for this port.
    // The earlier override, null included, is put back afterwards.
    set_diagram_port(port);
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    draw_diagram_contents();
    if (!was_clipped)
        unclip_diagram_content();
    set_diagram_port(previous);
    SetPenState(&pen);
    SetPort(saved);
}
