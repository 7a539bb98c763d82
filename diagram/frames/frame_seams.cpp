// Frame seams: the table and its defaults.
#include "diagram/frames/frame_seams.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/entity_names.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/process_frames.h"
#include "diagram/frames/sectors.h"
#include "engine/compiler/lexer.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/model_stack.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Routes frame-related calls through one table of function pointers: a filled entry takes the
// call, and an empty one leaves a local fallback to act, such as the partner field, an erased
// rectangle or an empty result. Below the table sits the title code. retitle_frame checks a new
// title, renames the sector's entity, replaces the stored text and then settles the serial number
// and the twin's copy, in that order, so a name refused by a check leaves the stored title as it
// was. Records are looked up again by object number after calls that may allocate.
constexpr SInt16 kMessages = 1002;
constexpr SInt16 kSectorTitleFormat = 18, kProcessTitleFormat = 42;
constexpr SInt16 kTitleMost = 70; // characters a title keeps

Frame_Seams g_seams{};

std::string indexed_string(SInt16 list, SInt16 item)
{
    Str255 s{};
    GetIndString(s, list, item);
    // The list gives a Pascal string: byte 0 is the length and the characters start at byte 1,
    // with no terminator to rely on.
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

} // namespace

SInt16 stored_object_partner(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o ? o->partner : SInt16(-1);
}

void store_object_partner(SInt16 object, SInt16 partner)
{
    if (diagram_struct *o = object_record(object))
        o->partner = partner;
}

bool retitle_frame(SInt16 object, const char *title)
{
    diagram_struct *o = object_record(object);
    if (!o || !title)
        return false;
    // Just sectors carry an entity here. For other kinds -1 makes any entity found under the name
    // a conflict, unless the twin test below lets it pass.
    const SInt16 entity = o->kind == 'g' ? o->entity_index : SInt16(-1);
    std::string name(title, strnlen(title, kTitleMost));
    // An empty title, or the name of a variable drawn by another object, is refused. A sector's
    // name is its own, and with the layers linked a process frame's twin sector's name is too.
    if (name.empty())
        return false;
    if (const SInt16 named = find_entity_by_name(name.c_str()); named >= 0 && named != entity) {
        const entity_struct *found = entity_at(named) ? *entity_at(named) : nullptr;
        // Both links are -1 when there is no object, so equality alone would match an undrawn
        // variable with a frame that has no twin; the last test rules that out.
        const bool twins = o->kind == 'P' && layers_linked() && found && found->object_index == o->partner &&
                           found->object_index >= 0;
        if (!twins)
            return false;
    }
    // Compared before the store below, which would make the two texts equal.
    const bool changed = name != frame_title_text(object);
    if (entity >= 0 && entity_at(entity)) {
        // The check gets a writable buffer, so it works on a copy with its own terminator and
        // `name` stays as typed for the stored title.
        std::string checked = name;
        checked.push_back('\0');
        if (!validate_entity_name(checked.data(), entity))
            return false;
        rename_entity(object, checked.c_str());
        o = object_record(object);
    }
    if (!store_frame_title(object, name.c_str(), SInt16(name.size() + 1)))
        return false;
    if (changed)
        svc_mark_changed();
    // A title that differs from the numbered default loses its serial number; one that equals it
    // keeps the number it has.
    o = object_record(object);
    // With the layers linked a process frame's numbered title is its sector's.
    if (name != numbered_frame_title(o->kind == 'P' && layers_linked() ? UInt8('g') : o->kind, o->serial))
        o->serial = 0;
    // With the layers linked the twin in the other layer takes the same title.
    Model_Handle model = current_parts().model;
    // The partner is an object number in the other layer's drawing, so it means nothing without
    // that drawing's handle; the copy is skipped when the other layer is absent or is the current
    // one.
    const SInt16 twin = o->partner;
    if (model && twin >= 0 && layers_linked()) {
        Drawing_Handle here = current_drawing_model();
        Drawing_Handle other = here == model_layer_drawing(model) ? process_layer_drawing(model)
                                                                  : model_layer_drawing(model);
        if (other && other != here)
            copy_frame_text(Model_Index{here, object}, Model_Index{other, twin});
    }
    return true;
}

std::string numbered_frame_title(UInt8 kind, SInt16 number)
{
    const std::string format = indexed_string(kMessages, kind == 'g' ? kSectorTitleFormat : kProcessTitleFormat);
    // With the format "A %d b" and number 3, `at` is 2, and the pieces "A ", "3" and " b" are
    // joined; the 2 added to `at` steps over "%d". A format without "%d" is returned unchanged.
    const size_t at = format.find("%d");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

Frame_Seams &frame_seams() { return g_seams; }
// Empties every entry, so the fallbacks act again until the owners install theirs.
void reset_frame_seams() { g_seams = Frame_Seams{}; }

void refresh_connector_twins(SInt16 object)
{
    if (g_seams.refresh_connector_twins)
        g_seams.refresh_connector_twins(object);
}

void refresh_process_twin(SInt16 object)
{
    if (g_seams.refresh_process_twin)
        g_seams.refresh_process_twin(object);
}

SInt16 object_partner(SInt16 object)
{
    return g_seams.object_partner ? g_seams.object_partner(object) : stored_object_partner(object);
}

void set_object_partner(SInt16 object, SInt16 partner)
{
    // A filled entry replaces the field write altogether; it must store the link itself if
    // stored_object_partner is to see it.
    if (g_seams.set_object_partner)
        return g_seams.set_object_partner(object, partner);
    store_object_partner(object, partner);
}

bool rename_frame_title(SInt16 object, const char *title)
{
    return g_seams.rename_frame_title ? g_seams.rename_frame_title(object, title) : retitle_frame(object, title);
}

void update_entity_device_state(SInt16 entity, bool redraw, bool force)
{
    if (g_seams.update_entity_device_state)
        g_seams.update_entity_device_state(entity, redraw, force);
}

void paint_object_background(SInt16 object, const Rect &r)
{
    if (g_seams.paint_object_background)
        return g_seams.paint_object_background(object, r);
    const SInt16 colour = object_pen_colour(object);
    const diagram_struct *o = object_record(object);
    // Black frames keep a blank bar, so that their buttons and title stay readable.
    if (colour == drawing_background_colour() || !o || colour == 1 || !colour_drawing_on()) {
        EraseRect(&r);
        return;
    }
    // The pen colour is the port's, shared with later drawing, so it is saved around the fill.
    RGBColor saved;
    GetForeColor(&saved);
    PmForeColor(colour);
    PaintRect(&r);
    RGBForeColor(&saved);
}

bool switch_info(SInt16 object, SInt16 *style, SInt16 *linked)
{
    return g_seams.switch_info && g_seams.switch_info(object, style, linked);
}

Rect picture_tab_bounds(Handle tab)
{
    return g_seams.picture_tab_bounds && tab ? g_seams.picture_tab_bounds(tab) : Rect{0, 0, 0, 0};
}

bool picture_tab_has_content(Handle tab)
{
    return tab && g_seams.picture_tab_has_content && g_seams.picture_tab_has_content(tab);
}

bool draw_picture_tab(Handle tab, const Rect &r, const Rect &clip)
{
    return g_seams.draw_picture_tab && g_seams.draw_picture_tab(tab, r, clip);
}

bool draw_picture_tab_buffered(Handle tab, const Rect &source, const Rect &destination)
{
    return g_seams.draw_picture_tab_buffered && g_seams.draw_picture_tab_buffered(tab, source, destination);
}

void dispose_movie_record(Handle movies)
{
    if (g_seams.dispose_movie_record)
        g_seams.dispose_movie_record(movies);
    else if (movies)
        DisposeHandle(movies);
}

void sync_movie_to_value(SInt16 object)
{
    if (g_seams.sync_movie_to_value)
        g_seams.sync_movie_to_value(object);
}

Rect movie_record_box(SInt16 object)
{
    return g_seams.movie_record_box ? g_seams.movie_record_box(object) : Rect{0, 0, 0, 0};
}

std::string_view frame_title_text(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->text || !*o->text || o->text_length <= 0)
        return {};
    // The length field and the real block size are both limits, and a zero byte ends the text
    // earlier. The view points into the handle's block, so it must be copied before anything can
    // move or free that block.
    const Size held = GetHandleSize(o->text);
    const Size most = std::min<Size>(held, o->text_length);
    return std::string_view(*o->text, strnlen(*o->text, size_t(most)));
}

bool store_frame_title(SInt16 object, const char *title, SInt16 length)
{
    diagram_struct *o = object_record(object);
    if (!o || !title)
        return false;
    // `length` counts the terminator: 6 allows 5 characters, 100 is held to 70, and 0 or less
    // gives an empty title stored as a single zero byte.
    const size_t n = strnlen(title, size_t(std::clamp<SInt16>(SInt16(length - 1), 0, kTitleMost)));
    Handle h = NewHandle(Size(n + 1));
    if (!h)
        return false;
    std::memcpy(*h, title, n);
    (*h)[n] = 0;
    // The old text is freed after the new block exists, so running out of memory keeps the old
    // title. The record is fetched again because the allocation came in between.
    o = object_record(object);
    if (o->text)
        DisposeHandle(o->text);
    o->text = h;
    o->text_length = SInt16(n + 1);
    return true;
}
