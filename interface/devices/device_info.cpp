// The information dialog and the go-to-variable triangle of sliders and knobs.
#include "interface/devices/device_info.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/frames/process_frames.h"
#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "toolbox/resources.h"
#include "diagram/objects/object_utilities.h"
#include "interface/devices/device_faces.h"
#include "interface/devices/device_records.h"
#include "shell/palettes/colour.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kInfoDialog = 706;
constexpr UInt8 kReturnKeyCode = 0x24;

// A dialog item's drawing procedure receives only the dialog and the item number, so the entity
// reaches draw_text_frame_sl through this variable.
SInt16 g_info_entity = kNoIndex; // the entity whose text the open dialog shows

// The text ends at its first zero byte or at the end of its block, whichever comes first, so a
// block without a closing zero is read no further than its size. No entity and no attached text
// both give an empty string.
std::string attached_text(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(*e)->document)
        return {};
    const Size size = GetHandleSize((*e)->document);
    return std::string(*(*e)->document, strnlen(*(*e)->document, size_t(std::max<Size>(size, 0))));
}

// An index means something only within its own model, so a variable of another simulation model
// than the current one counts as none.
SInt16 bound_entity_of(SInt16 object)
{
    Slider_Type *r = device_record(object);
    if (!r || !device_variable_valid(*r) || r->variable.container != current_simulation_model())
        return kNoIndex;
    return r->variable.index;
}

void draw_text_frame_sl(DialogPtr dialog, SInt16 item)
{
    draw_documentation_frame(dialog, item, attached_text(g_info_entity));
}

// Events other than keys are left to ModalDialog. Each key is answered as handled, but only the
// confirming ones set the item to 1; after the others the caller's loop goes on.
Boolean info_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!event || (event->what != keyDown && event->what != autoKey))
        return false;
    const UInt8 ch = UInt8(event->message & 0xFF);
    const UInt8 code = UInt8((event->message >> 8) & 0xFF);
    const UInt16 mods = UInt16(event->modifiers & (shiftKey | cmdKey | optionKey | controlKey));
    // Enter and Return are known by their characters; Command with Return is known by the key
    // code, with no other of the four modifiers held.
    if (ch == 3 || ch == 13 || (code == kReturnKeyCode && mods == cmdKey)) {
        // Events still waiting, such as repeats of the held key, are dropped so that they do not
        // reach the diagram after the dialog closes.
        FlushEvents(everyEvent, 0);
        if (item)
            *item = 1;
        flash_button(dialog, 1);
    }
    return true; // every key stops here
}

// Follows the mouse until the button is released and answers whether it was last seen inside. It
// starts as inside, so a click already released at the first look counts as a hit. The area must
// be in the coordinates of the current port, which GetMouse uses, and the face is redrawn only
// when the mouse crosses the edge.
bool track_region(const Rect &area, void (*draw)(SInt16, bool), SInt16 object)
{
    bool inside = true;
    draw(object, true);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &area);
        if (now != inside) {
            inside = now;
            draw(object, inside);
        }
        Delay(1, nullptr);
    }
    draw(object, false);
    return inside;
}

void draw_info_button(SInt16 object, bool pressed)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    const Rect r = info_button_rect(object);
    const diagram_struct *o = object_record(object);
    draw_bevel_rect(port, r, pressed, UInt32(o ? o->colour_index : 1));
    // Pressing moves the question mark one pixel right and one down: from 4 to 5 from the left,
    // and from 4 to 3 above the bottom.
    MoveTo(SInt16(r.left + (pressed ? 5 : 4)), SInt16(r.bottom - (pressed ? 3 : 4)));
    DrawText("?", 0, 1);
}

void draw_goto_button(SInt16 object, bool pressed)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    const Rect r = value_box_rect(object);
    const diagram_struct *o = object_record(object);
    draw_bevel_shape(port, Point{r.top, r.left}, SInt16(scale_length(8)), pressed, UInt32(o ? o->colour_index : 1), 2);
}

} // namespace

bool device_has_info_text(SInt16 object)
{
    const SInt16 entity = bound_entity_of(object);
    return entity >= 0 && !attached_text(entity).empty();
}

void track_device_info_button(SInt16 object)
{
    if (!track_region(info_button_rect(object), draw_info_button, object))
        return;
    const SInt16 entity = bound_entity_of(object);
    if (entity < 0)
        return;
    begin_modal();
    device_info_dialog(entity);
    end_modal();
}

SInt16 device_info_dialog(SInt16 entity)
{
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr dialog = GetNewDialog(kInfoDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dialog) {
        SetPort(saved);
        return 1;
    }
    // This must be set before the window is shown, because drawing item 6 reads it.
    g_info_entity = entity;
    SetPort(reinterpret_cast<GrafPtr>(dialog));
    HideDItem(dialog, 7);
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, 5, &type, &h, &box);
    SetDItem(dialog, 5, type, reinterpret_cast<Handle>(draw_default_button_outline), &box);
    GetDItem(dialog, 6, &type, &h, &box);
    SetDItem(dialog, 6, type, reinterpret_cast<Handle>(draw_text_frame_sl), &box);
    // Item 7 is hidden and serves only to hold the insertion point.
    SelIText(dialog, 7, 0, 0);
    GetDItem(dialog, 4, &type, &h, &box);
    char name[256] = "";
    svc_entity_display_name(entity, name, sizeof name);
    std::string title(name);
    // The width is measured in the current port's font, so the dialog has to be the port already.
    fit_string_to_width(&title, SInt16(box.right - box.left));
    Str255 text{};
    text[0] = UInt8(std::min<size_t>(title.size(), 255));
    if (text[0])
        std::memcpy(text + 1, title.data(), text[0]);
    SetIText(h, text);
    ShowWindow(reinterpret_cast<WindowPtr>(dialog));
    SInt16 item = 0;
    // Only item 1 ends the loop; the zero set before it keeps swallowed keys from ending it.
    do
        ModalDialog(info_filter_proc, &item);
    while (item != 1);
    DisposeDialog(dialog);
    g_info_entity = kNoIndex;
    SetPort(saved);
    return 1;
}

void track_device_goto_button(SInt16 object)
{
    if (object_is_locked(object))
        return;
    if (!track_region(value_box_rect(object), draw_goto_button, object))
        return;
    // The record and the lock are looked up afresh after the tracking, and the jump is made only
    // when the variable has an object to go to.
    Slider_Type *r = device_record(object);
    if (!r || !device_variable_valid(*r) || object_is_locked(object))
        return;
    const Model_Index place = entity_to_object_ref(r->variable);
    if (object_ref_valid(place))
        goto_object_location(static_cast<Drawing_Handle>(place.container), place.index);
}
