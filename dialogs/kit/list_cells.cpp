// The look of every list of variables and interface objects.
#include "dialogs/kit/list_cells.h"

#include "diagram/containers/containers.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/kit/dialog_entries.h"
#include "shell/presentation/button_support.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr SInt16 kGraphPadIcon = 500, kOtherPadIcon = 501, kTablePadIcon = 502;

// Numbers of string lists, which list_string hands to GetIndString together with an item number
// counted from 1.
constexpr SInt16 kKindsList = 6003;
constexpr SInt16 kHeadingsList = 5000;
constexpr SInt16 kRunLabels = 1006;
constexpr SInt16 kInputsOfItem = 130; // list 2000: the heading before an entity's name
constexpr SInt16 kButtonMessages = 2001, kUntitledButtonItem = 42;

// Str255 carries its length in byte 0 and its characters from byte 1, so the result is built from
// that count without looking for a terminator. A list or item that does not exist gives an empty
// string.
std::string list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// Null without a current model; object_in accepts that null, so callers need no check of their
// own.
Drawing_Handle model_layer()
{
    Model_Handle model = current_parts().model;
    return model ? model_layer_drawing(model) : nullptr;
}

// The result points into the object's own block and is null for a missing drawing or object. Look
// it up again after anything that could resize or delete the object.
const diagram_struct *object_in(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle h = drawing ? drawing_object_handle(drawing, object) : nullptr;
    return h ? *h : nullptr;
}

// The variable an object of the drawing shows; -1 for none (objects outside the model layer show
// none).
SInt16 object_entity(Drawing_Handle drawing, SInt16 object)
{
    const Model_Index ref = object_to_entity_ref(make_ref(drawing, object));
    // Both halves are tested: the reference must have a container, and the entity it names must
    // still exist.
    return ref.container && entity_at(ref.index) ? ref.index : kNoIndex;
}

// An object's own text (a frame's or pad's title, a text block's text), up to its terminator.
std::string object_text(const diagram_struct &o)
{
    if (!o.text || !*o.text || o.text_length <= 0)
        return std::string();
    // The length is the smallest of the block's size, the recorded length and the distance to a
    // zero byte. With a 64-byte block, a recorded length of 10 and a zero at offset 5, five
    // characters come back.
    const Size most = std::min<Size>(GetHandleSize(o.text), o.text_length);
    return std::string(*o.text, strnlen(*o.text, size_t(most)));
}

std::string spaced(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '_')
            c = ' ';
    return text;
}

std::string spaced_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).name)
        return std::string();
    // A negative length is raised to 0 first, as it would become a huge count when converted to
    // size_t.
    return spaced(std::string(*(**e).name, size_t(std::max<SInt16>((**e).name_length, 0))));
}

// Cuts the text twice: to kCellTextMax bytes, then to the pixels left after the offset x with 3
// kept free at the right. A cell 200 pixels wide with x at 22 leaves 200 - 22 - 3 = 175.
void draw_text_at(const std::string &text, const Rect &cell, SInt16 x)
{
    std::string shown = text.substr(0, kCellTextMax);
    fit_string_to_width(&shown, SInt16(cell.right - cell.left - x - 3));
    MoveTo(SInt16(cell.left + x), SInt16(cell.bottom - 5));
    DrawText(shown.data(), 0, SInt16(shown.size()));
}

void draw_invalid_marker(const Rect &cell) { draw_text_at("*** Invalid diagram index!", cell, kCellTextLeft); }

// The heading rows and the entity rows of the three list kinds.
enum class Cell_Kind { entity_list, required_list, allow_list };

// Heading rows are told from entity rows by the value alone, so both negative ranges are dealt
// with before entity_at sees it.
void draw_cell(Cell_Kind kind, SInt16 value, const Rect &cell)
{
    if (value == kFixedHeadingCell) {
        draw_text_at(kind == Cell_Kind::entity_list ? list_string(kRunLabels, 37) : list_string(kHeadingsList, 11),
                     cell, kCellTextLeft);
        return;
    }
    if (value <= -2) {
        // Undoes the coding of the heading: -2 stands for entity 0 and -7 for entity 5.
        std::string heading = list_string(kDefinitionMessages, kInputsOfItem) + entity_display_name(SInt16(-value - 2));
        draw_text_at(heading.substr(0, kCellTextMax), cell, kCellTextLeft);
        return;
    }
    Entity_Handle e = entity_at(value);
    const SInt16 object = model_object_of(value);
    Drawing_Handle layer = model_layer();
    const diagram_struct *o = object_in(layer, object);
    // A row needs both the entity and its object in the model layer; if either is gone, only the
    // marker is drawn.
    if (!e || !o) {
        draw_invalid_marker(cell);
        return;
    }
    draw_list_cell_icon(layer, object, cell, false);
    // An array element in the entity list is written with its own display name, while other rows
    // of that list take the row text of the object.
    const bool element = (**e).array_kind == kArrayElement && kind == Cell_Kind::entity_list;
    const std::string text = kind == Cell_Kind::allow_list || element ? std::string(entity_display_name(value))
                                                                      : list_cell_text(layer, object);
    draw_list_cell_text(text, cell, std::string(), o->in_container != 0);
}

} // namespace

// Chooses by kind: a pad by the first byte of its record, connectors and the kinds in the string
// by kind alone, and whatever remains through the entity the object shows.
const Bits16 *list_cell_icon(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    if (!o)
        return nullptr;
    if (o->kind == 'D') {
        // The pad's kind is the first byte of its record: 'g' graph, 't' table, 'l' loop.
        const UInt8 pad_kind = o->pad && GetHandleSize(o->pad) > 0 ? UInt8(**o->pad) : 0;
        // A pad without a record, or with some other first byte, asks for icon 0.
        return extra_icon(pad_kind == 'g' ? kGraphPadIcon : pad_kind == 't' ? kTablePadIcon : pad_kind == 'l' ? kOtherPadIcon : SInt16(0));
    }
    if (kind_in(o->kind, kConnectorKinds) || std::strchr("@BFCGHJLMNPRWZt", o->kind))
        return object_kind_icon(o->kind);
    return entity_small_icon(object_entity(drawing, object));
}

std::string list_cell_text(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_in(drawing, object);
    if (!o)
        return std::string();
    const SInt16 entity = object_entity(drawing, object);
    // Reads entity_index directly as an entity number, without object_entity, and falls back on a
    // list string when that entity has no name.
    auto device_name = [&](SInt16 fallback_list, SInt16 fallback_item) {
        std::string name = spaced_name(o->entity_index);
        return name.empty() ? list_string(fallback_list, fallback_item) : name;
    };
    switch (o->kind) {
    case 'J':
        return device_name(kKindsList, 3);
    case '@':
        return device_name(kKindsList, 4);
    case 'G':
        return device_name(kDiagramMessages, 51);
    case 'R':
        return device_name(kDiagramMessages, 50);
    case 'Z':
        return device_name(kDiagramMessages, 29);
    case 'W':
        return spaced(entry_switch_label(drawing, object));
    case 'N': {
        const Button_Type *b = button_record(drawing, object);
        std::string title;
        // Bounded like object_text: by the block's size, value_48 and the first zero byte.
        if (b && b->text_44 && *b->text_44 && b->value_48 > 0) {
            const Size most = std::min<Size>(GetHandleSize(b->text_44), b->value_48);
            title.assign(*b->text_44, strnlen(*b->text_44, size_t(most)));
        }
        return title.empty() ? list_string(kButtonMessages, kUntitledButtonItem) : title;
    }
    case 'D':
    case 'P':
        return object_text(*o);
    case 'a':
    case 'i': {
        // For these kinds source_index and entity_index are both object numbers, so each end goes
        // through object_entity. Ends A and B give "A ->B"; an end without a variable leaves its
        // side empty, as in " ->B".
        const SInt16 from = object_entity(drawing, o->source_index);
        const SInt16 to = object_entity(drawing, o->entity_index);
        std::string text = entity_at(from) ? entity_display_name(from) : "";
        text += " ->";
        if (entity_at(to))
            text += entity_display_name(to);
        return text;
    }
    case 'B':
    case 'F':
        return list_string(kKindsList, 7);
    case 'C':
        return list_string(kKindsList, 8);
    case 'H':
    case 'M':
        return list_string(kKindsList, 6);
    case 'L':
        return list_string(kKindsList, 5);
    case 'd':
        return list_string(kKindsList, 2);
    case 'n':
        return list_string(kHeadingsList, 11);
    case 't': {
        const std::string text = object_text(*o);
        return text.empty() ? list_string(kKindsList, 10) : text;
    }
    default:
        break;
    }
    if (entity_at(entity))
        return entity_display_name(entity);
    char text[256];
    // The list string is itself the printf format and the kind its one argument, so the string
    // must hold no more than one conversion, for a character or integer.
    std::snprintf(text, sizeof text, list_string(kKindsList, 9).c_str(), o->kind);
    return text;
}

void draw_small_icon(const Bits16 *icon, const Rect &where)
{
    if (!icon)
        return;
    // Only the top-left corner of `where` counts: the target is 16 by 16 whatever size is passed,
    // so the icon is not stretched.
    Rect r{where.top, where.left, SInt16(where.top + 16), SInt16(where.left + 16)};
    PlotBits16(icon, &r, srcCopy);
}

void draw_list_cell_icon(Drawing_Handle drawing, SInt16 object, const Rect &cell, bool invert)
{
    const diagram_struct *o = object_in(drawing, object);
    if (!o)
        return;
    const SInt16 left = SInt16(cell.left + (o->in_container ? kCellIconIndent : kCellIconLeft));
    Rect r{cell.top, left, SInt16(cell.top + 16), SInt16(left + 16)};
    draw_small_icon(list_cell_icon(drawing, object), r);
    // The inset of -1 widens the 16-pixel rectangle to 18 and keeps its height. The inversion
    // happens even for an object without an icon.
    if (invert) {
        InsetRect(&r, -1, 0);
        InvertRect(&r);
    }
}

void draw_list_cell_text(const std::string &text, const Rect &cell, const std::string &prefix, bool in_container)
{
    // The prefix is joined on before the cut, so it uses up part of the character limit and of the
    // width.
    draw_text_at(prefix + text, cell, in_container ? kCellTextIndent : kCellTextLeft);
}

// The prefix is drawn before the object is checked, so a row whose object is gone still shows it.
// Afterwards x stands just past the prefix, where the name or the marker starts. With a step of 9
// and the prefix "12.", the characters stand at 22, 31 and 40 and the name at 49.
void draw_story_list_cell(Drawing_Handle drawing, SInt16 object, const Rect &cell, const std::string &prefix,
                          bool highlight)
{
    const diagram_struct *o = object_in(drawing, object);
    // The prefix goes in steps of one 'N' so that the step numbers line up down the list.
    const SInt16 step = CharWidth('N');
    SInt16 x = o && o->in_container ? kCellTextIndent : kCellTextLeft;
    for (const char c : prefix) {
        MoveTo(SInt16(cell.left + x), SInt16(cell.bottom - 5));
        // Going through UInt8 keeps character codes above 127 positive where char is signed.
        DrawChar(SInt16(UInt8(c)));
        x = SInt16(x + step);
    }
    if (!o) {
        draw_text_at("*** Invalid diagram index!", cell, x);
        return;
    }
    draw_list_cell_icon(drawing, object, cell, highlight);
    draw_text_at(list_cell_text(drawing, object), cell, x);
}

void draw_entity_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::entity_list, value, cell); }
void draw_required_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::required_list, value, cell); }
void draw_allow_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::allow_list, value, cell); }
