// The look of every list of variables and interface objects.
#include "dialogs/kit/list_cells.h"

#include "diagram/containers/containers.h"
#include "diagram/drawing/number_text.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_strings.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr SInt16 kGraphPadIcon = 500, kOtherPadIcon = 501, kTablePadIcon = 502;

constexpr SInt16 kKindsList = 6003;
constexpr SInt16 kHeadingsList = 5000;
constexpr SInt16 kRunLabels = 1006;
constexpr SInt16 kInputsOfItem = 130; // list 2000: the heading before an entity's name

std::string list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

const diagram_struct *model_object(SInt16 object)
{
    Model_Handle model = current_parts().model;
    Drawing_Handle drawing = model ? model_layer_drawing(model) : nullptr;
    Object_Handle h = drawing ? drawing_object_handle(drawing, object) : nullptr;
    return h ? *h : nullptr;
}

std::string spaced_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).name)
        return std::string();
    std::string name(*(**e).name, size_t(std::max<SInt16>((**e).name_length, 0)));
    for (char &c : name)
        if (c == '\r' || c == '\n' || c == '_')
            c = ' ';
    return name;
}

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

void draw_cell(Cell_Kind kind, SInt16 value, const Rect &cell)
{
    if (value == kFixedHeadingCell) {
        draw_text_at(kind == Cell_Kind::entity_list ? list_string(kRunLabels, 37) : list_string(kHeadingsList, 11),
                     cell, kCellTextLeft);
        return;
    }
    if (value <= -2) {
        std::string heading = list_string(kDefinitionMessages, kInputsOfItem) + entity_display_name(SInt16(-value - 2));
        draw_text_at(heading.substr(0, kCellTextMax), cell, kCellTextLeft);
        return;
    }
    Entity_Handle e = entity_at(value);
    const SInt16 object = model_object_of(value);
    const diagram_struct *o = model_object(object);
    if (!e || !o) {
        draw_invalid_marker(cell);
        return;
    }
    draw_list_cell_icon(object, cell, false);
    const bool element = (**e).array_kind == kArrayElement && kind == Cell_Kind::entity_list;
    const std::string text =
        kind == Cell_Kind::allow_list || element ? std::string(entity_display_name(value)) : list_cell_text(object);
    draw_list_cell_text(text, cell, std::string(), o->in_container != 0);
}

} // namespace

const Bits16 *list_cell_icon(SInt16 object)
{
    const diagram_struct *o = model_object(object);
    if (!o)
        return nullptr;
    if (o->kind == 'D') {
        // The pad's kind is the first byte of its record: 'g' graph, 't' table, 'l' loop.
        const UInt8 pad_kind = o->pad && GetHandleSize(o->pad) > 0 ? UInt8(**o->pad) : 0;
        return extra_icon(pad_kind == 'g' ? kGraphPadIcon : pad_kind == 't' ? kTablePadIcon : pad_kind == 'l' ? kOtherPadIcon : SInt16(0));
    }
    if (kind_in(o->kind, kConnectorKinds) || std::strchr("@BFCGHJLMNPRWZt", o->kind))
        return nullptr;
    Model_Handle model = current_parts().model;
    return entity_small_icon(model ? object_to_entity_index(model, object) : kNoIndex);
}

std::string list_cell_text(SInt16 object)
{
    const diagram_struct *o = model_object(object);
    if (!o)
        return std::string();
    Model_Handle model = current_parts().model;
    const SInt16 entity = model ? object_to_entity_index(model, object) : kNoIndex;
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
    case 'a':
    case 'i': {
        Model_Handle m = current_parts().model;
        const SInt16 from = m ? object_to_entity_index(m, o->source_index) : kNoIndex;
        const SInt16 to = m ? object_to_entity_index(m, o->entity_index) : kNoIndex;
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
    case 't':
        return o->text && o->text_length > 0 ? std::string(*o->text, size_t(o->text_length))
                                             : list_string(kKindsList, 10);
    default:
        break;
    }
    if (entity_at(entity))
        return entity_display_name(entity);
    char text[256];
    std::snprintf(text, sizeof text, list_string(kKindsList, 9).c_str(), o->kind);
    return text;
}

void draw_small_icon(const Bits16 *icon, const Rect &where)
{
    if (!icon)
        return;
    Rect r{where.top, where.left, SInt16(where.top + 16), SInt16(where.left + 16)};
    PlotBits16(icon, &r, srcCopy);
}

void draw_list_cell_icon(SInt16 object, const Rect &cell, bool invert)
{
    const diagram_struct *o = model_object(object);
    if (!o)
        return;
    const SInt16 left = SInt16(cell.left + (o->in_container ? kCellIconIndent : kCellIconLeft));
    Rect r{cell.top, left, SInt16(cell.top + 16), SInt16(left + 16)};
    draw_small_icon(list_cell_icon(object), r);
    if (invert) {
        InsetRect(&r, -1, 0);
        InvertRect(&r);
    }
}

void draw_list_cell_text(const std::string &text, const Rect &cell, const std::string &prefix, bool in_container)
{
    draw_text_at(prefix + text, cell, in_container ? kCellTextIndent : kCellTextLeft);
}

void draw_story_list_cell(SInt16 object, const Rect &cell, const std::string &prefix, bool highlight)
{
    const diagram_struct *o = model_object(object);
    // The prefix goes in steps of one 'N' so that the step numbers line up down the list.
    const SInt16 step = CharWidth('N');
    SInt16 x = o && o->in_container ? kCellTextIndent : kCellTextLeft;
    for (const char c : prefix) {
        MoveTo(SInt16(cell.left + x), SInt16(cell.bottom - 5));
        DrawChar(SInt16(UInt8(c)));
        x = SInt16(x + step);
    }
    if (!o) {
        draw_text_at("*** Invalid diagram index!", cell, x);
        return;
    }
    draw_list_cell_icon(object, cell, highlight);
    draw_text_at(list_cell_text(object), cell, x);
}

void draw_entity_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::entity_list, value, cell); }
void draw_required_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::required_list, value, cell); }
void draw_allow_list_cell(SInt16 value, const Rect &cell) { draw_cell(Cell_Kind::allow_list, value, cell); }
