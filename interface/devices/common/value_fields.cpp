// The text typed into a device's value field, with its insertion point.
#include "interface/devices/common/value_fields.h"

#include "toolbox/fonts/draw_text.h"

#include <algorithm>
#include <utility>

void start_value_field(Value_Field *field, std::string text)
{
    field->text = std::move(text);
    field->all_selected = true;
    field->caret = field->text.size();
}

Field_Key value_field_key(Value_Field *field, UInt8 ch, SInt16 max_width, Arrows_Leave arrows)
{
    std::string &text = field->text;
    size_t &caret = field->caret;
    // The text can be changed from outside while the insertion point stays; one beyond the end
    // would make the insert or erase below throw.
    caret = std::min(caret, text.size());
    const auto take_all = [&] {
        text.clear();
        caret = 0;
        field->all_selected = false;
    };
    switch (ch) {
    case '\r': case 3: case '\t': case 10:
        return Field_Key::commit;
    case 8: // Backspace: the character before the insertion point
        if (field->all_selected)
            take_all();
        else if (caret > 0)
            text.erase(--caret, 1);
        return Field_Key::kept;
    case 127: // Delete: the character after it
        if (field->all_selected)
            take_all();
        else if (caret < text.size())
            text.erase(caret, 1);
        return Field_Key::kept;
    case 28: case 29: case 30: case 31:
        // With when_all_selected, a fully selected text has left here, so the selected case below
        // is reached only with when_empty.
        if (arrows == Arrows_Leave::when_all_selected ? field->all_selected : text.empty())
            return Field_Key::to_diagram;
        // Dropping the selection puts the insertion point at the start for left and up, at the end
        // for right and down.
        if (field->all_selected)
            caret = ch == 28 || ch == 30 ? 0 : text.size();
        else
            caret = ch == 28 ? (caret > 0 ? caret - 1 : 0)
                    : ch == 29 ? std::min(caret + 1, text.size())
                    : ch == 30 ? 0
                               : text.size();
        field->all_selected = false;
        return Field_Key::kept;
    default:
        break;
    }
    // Other control characters are swallowed without changing the text.
    if (ch < 32)
        return Field_Key::kept;
    // The new text is built aside, so that one too wide leaves the field untouched. Typing 3 after
    // the 12 of 125 gives 1235, with the insertion point moved from 2 to 3.
    std::string next = field->all_selected ? std::string() : text;
    const size_t at = field->all_selected ? 0 : caret;
    next.insert(at, 1, char(ch));
    if (!field->all_selected && TextWidth(next.data(), 0, SInt16(next.size())) > max_width)
        return Field_Key::kept;
    text = next;
    caret = at + 1;
    field->all_selected = false;
    return Field_Key::kept;
}

SInt16 value_field_caret_offset(const Value_Field &field, const std::string &shown)
{
    // The typed text up to the insertion point must also start the shown text, or the offset would
    // be measured on other characters.
    if (field.all_selected || field.caret > shown.size() || shown.compare(0, field.caret, field.text, 0, field.caret) != 0)
        return -1;
    return TextWidth(shown.data(), 0, SInt16(field.caret));
}
