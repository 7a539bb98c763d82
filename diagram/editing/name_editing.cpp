#include "diagram/editing/name_editing.h"

#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/entity_names.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_links.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kModelMessages = 1000;
constexpr SInt16 kCurveConverterNameItem = 61; // "%s_curve": a user-curve converter's name

struct Typing_State {
    bool text_changed = false;
    bool first_key = false; // set by a commit with Return: the next key starts a new inval area
    Rect inval{0, 0, 0, 0}; // every rectangle the editor had during this edit
    bool committing = false;
};
Typing_State g_typing;

// The upper-half codes that stand in names.
constexpr std::array<std::pair<UInt8, UInt8>, 14> kUpperNameRanges{{
    {0x80, 0x9F}, {0xA1, 0xA3}, {0xA5, 0xA5}, {0xA7, 0xAA}, {0xAE, 0xB0}, {0xB4, 0xB7}, {0xBB, 0xC1},
    {0xC4, 0xC4}, {0xC6, 0xC9}, {0xCB, 0xD0}, {0xD2, 0xD5}, {0xD8, 0xD9}, {0xE5, 0xEF}, {0xF1, 0xF4},
}};

std::array<UInt8, 256> make_classes()
{
    std::array<UInt8, 256> t{};
    auto mark = [&t](int from, int to, UInt8 bits) {
        for (int c = from; c <= to; ++c)
            t[std::size_t(c)] = UInt8(t[std::size_t(c)] | bits);
    };
    // Names: letters, digits, the colon, '_', '?', '@', the backslash and the listed signs.
    mark(0x0D, 0x0D, kNameChar | kTypeableChar);
    mark(0x21, 0x21, kNameChar | kTypeableChar);
    mark(0x23, 0x27, kNameChar | kTypeableChar);
    mark(0x30, 0x3A, kNameChar | kTypeableChar);
    mark(0x3F, 0x5A, kNameChar | kTypeableChar);
    mark(0x5C, 0x5C, kNameChar | kTypeableChar);
    mark(0x5F, 0x7A, kNameChar);
    mark(0x60, 0x7A, kTypeableChar);
    mark(0x20, 0x20, kTypeableChar);
    mark(0x7F, 0x7F, kTypeableChar);
    for (auto [from, to] : kUpperNameRanges) {
        mark(from, to, kNameChar | kTypeableChar);
        mark(from, to, kNameStart);
    }
    t[0xB0] = UInt8(t[0xB0] & ~kNameStart);
    // Name starts: letters, '$', the apostrophe, '@', the backslash and the grave accent.
    mark(0x24, 0x24, kNameStart);
    mark(0x27, 0x27, kNameStart);
    mark(0x40, 0x5A, kNameStart);
    mark(0x5C, 0x5C, kNameStart);
    mark(0x60, 0x7A, kNameStart);
    // Operators: the double quote, 0x28-0x2F and the comparisons.
    mark(0x22, 0x22, kOperatorChar);
    mark(0x28, 0x2F, kOperatorChar);
    mark(0x3C, 0x3E, kOperatorChar);
    return t;
}
const std::array<UInt8, 256> kClasses = make_classes();

void inval_window(const Rect &r)
{
    if (!EmptyRect(&r))
        inval_window_rect(r);
}

// Kinds whose own editors take the keys of their active object.
bool has_own_editor(UInt8 kind)
{
    return kind == '@' || kind == 'J' || kind == 'L' || kind == 'g' || kind == 'P' || kind == 't';
}

SInt16 widest_line(TEHandle te)
{
    SInt16 widest = 0;
    const char *text = *(*te)->hText;
    for (SInt16 line = 0; line < std::max<SInt16>((*te)->nLines, 1); ++line) {
        SInt16 from = (*te)->lineStarts[line];
        SInt16 to = line + 1 <= (*te)->nLines ? (*te)->lineStarts[line + 1] : (*te)->teLength;
        while (to > from && (text[to - 1] == '\r' || text[to - 1] == '\n'))
            --to;
        widest = std::max(widest, TextWidth(text, from, SInt16(to - from)));
    }
    return widest;
}

// Fits the edit rectangle to the text as the label's place says it grows.
void fit_edit_rect(SInt16 object, TEHandle te, bool line_break, SInt16 old_lines, SInt16 old_second)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const Rect old = (*te)->viewRect;
    const SInt16 lines = std::max<SInt16>((*te)->nLines, 1);
    const SInt16 width = SInt16(widest_line(te) + 1);
    const SInt16 height = SInt16(lines * (*te)->lineHeight + 1);
    Rect r = old;
    const bool several = height - 1 > (*te)->lineHeight;
    if (o->label_place == -4 && !several) {
        r.right = SInt16(r.left + width);
    } else if (o->label_place == -2 && !several) {
        r.left = SInt16(r.right - width);
    } else {
        const SInt16 centre = SInt16((old.left + old.right) / 2);
        r.left = SInt16(centre - width / 2);
        r.right = SInt16(r.left + width);
    }
    if (o->label_place == 1 || o->label_place == -1)
        r.top = SInt16(r.bottom - height);
    else
        r.bottom = SInt16(r.top + height);
    (*te)->viewRect = r;
    (*te)->destRect = r;
    TECalText(te);
    unite_rect(&g_typing.inval, r);
    const SInt16 second = (*te)->nLines > 1 ? (*te)->lineStarts[1] : SInt16(0);
    if ((*te)->nLines != old_lines || second != old_second || line_break || !EqualRect(&old, &r)) {
        inval_window(old);
        inval_window(r);
        inval_window(g_typing.inval);
    }
}

std::string editor_text(TEHandle te)
{
    return std::string(*(*te)->hText, std::size_t((*te)->teLength));
}

// Alert 741 with the refused text and the rule it breaks.
void tell_refusal(const std::string &text, Name_Refusal why)
{
    SInt16 item = 60;
    switch (why) {
    case Name_Refusal::other_variable: item = 61; break;
    case Name_Refusal::reserved: item = 62; break;
    case Name_Refusal::subscript: item = 63; break;
    default: break;
    }
    name_message_alert(item, text);
}

// The user-curve converter a variable's object records (a graph page's drawn curve made into a
// converter of its own), -1 none. The record is read from a file: it counts only when the
// variable is marked as having one and the object it names is such a converter.
SInt16 companion_object(SInt16 object, SInt16 entity)
{
    const diagram_struct *o = object_record(object);
    Entity_Handle e = entity_at(entity);
    if (!o || !e || !((**e).flags & kFlagGraphMark15) || o->link_field < 0 || o->link_field >= object_slot_end())
        return kNoIndex;
    const SInt16 companion = SInt16(o->link_field);
    if (companion == object || !object_exists(companion) || object_record(companion)->alias_flag)
        return kNoIndex;
    Entity_Handle c = entity_at(entity_index_of_object(companion));
    return c && c != e && ((**c).flags & kFlagGraphHelper) ? companion : kNoIndex;
}

// The user-curve converter is named after its variable as when it was made; a name another
// variable holds already leaves it as it was.
void rename_companion(SInt16 companion, const std::string &name)
{
    std::string wanted = string_list_text(kModelMessages, kCurveConverterNameItem);
    const std::size_t at = wanted.find("%s");
    if (at == std::string::npos)
        wanted += name;
    else
        wanted.replace(at, 2, name);
    std::vector<char> text(wanted.begin(), wanted.end());
    text.push_back('\0');
    if (validate_entity_name(text.data(), entity_index_of_object(companion)))
        rename_entity(companion, text.data());
}

// Names that follow a renamed flow: the source-less 'r' flow of the aggregate the flow fills is
// named after it, and an 'r' flow with sources renames the inputs it no longer reads.
void follow_r_flow_names(SInt16 entity)
{
    const Flow_Binding_Hooks &hooks = flow_binding_hooks();
    const SInt16 r_flow = sourceless_r_flow_of_sink(entity);
    if (r_flow >= 0 && hooks.rename_r_flow) {
        hooks.rename_r_flow(r_flow);
        inval_object(entity_diagram_object(r_flow));
    }
    if (entity_kind(entity) == 'r' && count_in_links(entity) > 0 && hooks.refresh_r_flow_inflows)
        hooks.refresh_r_flow_inflows(entity);
}

// The variable's new name, or the refusal that brings its old name back.
void commit_entity_name(SInt16 object, const std::string &typed)
{
    const SInt16 entity = entity_index_of_object(object);
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    std::string buffer = typed;
    const Name_Refusal why = entity_name_refusal(buffer.data(), entity);
    buffer.resize(std::strlen(buffer.c_str()));
    if (why != Name_Refusal::none) {
        tell_refusal(typed, why);
        return; // the editor is loaded with the old name below
    }
    if ((**e).name && buffer == *(**e).name)
        return; // the same name: nothing changes
    if (is_arrayed_entity(entity))
        rename_array_elements_as(entity, buffer.c_str());
    const SInt16 companion = companion_object(object, entity);
    if (companion >= 0)
        inval_object(companion);
    rename_entity(object, buffer.c_str());
    if (companion >= 0) {
        rename_companion(companion, buffer);
        inval_object(companion);
    }
    inval_alias_names(entity);
    follow_r_flow_names(entity);
    note_diagram_edit();
}

void commit_pad_title(SInt16 object, const std::string &typed)
{
    // The title is held as reading a document holds it: its line breaks as CR LF, an ending zero
    // (a stream writes the handle's size, so the zero must be there) and text_length its length.
    const std::string text = text_with_held_line_ends(typed);
    diagram_struct *o = object_record(object);
    if (o->text && o->text_length == SInt16(text.size()) && GetHandleSize(o->text) >= Size(text.size()) &&
        std::memcmp(*o->text, text.data(), text.size()) == 0)
        return;
    inval_object(object);
    Handle h = NewHandle(Size(text.size() + 1));
    if (!h)
        return;
    std::memcpy(*h, text.c_str(), text.size() + 1);
    o = object_record(object);
    if (o->text)
        DisposeHandle(o->text);
    o->text = h;
    o->text_length = SInt16(std::min<size_t>(text.size(), 32767));
    inval_object(object);
    note_diagram_edit();
}

} // namespace

UInt8 name_char_class(UInt8 c) { return kClasses[c]; }

bool name_text_changed() { return g_typing.text_changed; }

void end_name_typing()
{
    if (g_typing.text_changed && !g_typing.committing)
        commit_name_edit();
    g_typing.text_changed = false;
    g_typing.first_key = false;
    inval_window(g_typing.inval);
    g_typing.inval = Rect{0, 0, 0, 0};
}

bool type_name_key(SInt16 object, const EventRecord *event)
{
    const diagram_struct *o = object_record(object);
    TEHandle te = shared_text_edit();
    if (!o || !te || !event || has_own_editor(o->kind))
        return false;
    hook_clear_undo_delete();
    UInt8 key = UInt8(event->message & 0xFF);
    if (key == '_')
        key = ' '; // a name's blanks are its underscores, and the editor shows them as blanks
    const bool shift = (event->modifiers & shiftKey) != 0;
    if ((key == 13 || key == 10) && shift) {
        commit_name_edit();
        g_typing.first_key = true;
        return true;
    }
    const SInt16 length = (*te)->teLength;
    const bool range = (*te)->selStart != (*te)->selEnd;
    const bool accepted = key == 8 || ((kClasses[key] & kTypeableChar) &&
                                       (length < kTypedNameLimit || (length <= kReplacedNameLimit && range)));
    if (!accepted) {
        if (key >= 28 && key <= 31) {
            const bool whole = (*te)->selStart == 0 && (*te)->selEnd >= (*te)->teLength;
            if (!whole)
                te_key(SInt16(key), event->modifiers, te);
            else if (kind_in(o->kind, kFlowKinds) && editing_services().nudge_flow)
                editing_services().nudge_flow(object, key, shift);
            else
                nudge_selection(key, shift);
        }
        return true;
    }
    g_typing.text_changed = true;
    if (g_typing.first_key || EmptyRect(&g_typing.inval)) {
        g_typing.first_key = false;
        g_typing.inval = (*te)->viewRect;
    }
    if (key == 127) { // forward delete: the character after the caret
        if ((*te)->selStart >= (*te)->teLength)
            return true;
        if ((*te)->selStart == (*te)->selEnd)
            TESetSelect((*te)->selStart, (*te)->selStart + 1, te);
        key = 8;
    }
    const SInt16 old_lines = (*te)->nLines;
    const SInt16 old_second = (*te)->nLines > 1 ? (*te)->lineStarts[1] : SInt16(0);
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    set_diagram_font();
    TEKey(SInt16(key), te);
    fit_edit_rect(object, te, key == 13, old_lines, old_second);
    SetPort(saved);
    return true;
}

void commit_name_edit()
{
    const SInt16 active = active_object();
    const diagram_struct *o = object_record(active);
    TEHandle te = shared_text_edit();
    if (!o || !te)
        return;
    g_typing.text_changed = false;
    const SInt16 entity = entity_index_of_object(active);
    if (!entity_at(entity) && o->kind != 'D') {
        // Devices, lists, sectors and frames take a plain line feed as the end of their edit.
        EventRecord end{};
        end.what = keyDown;
        end.message = 10;
        diagram_key(&end, false);
        return;
    }
    g_typing.committing = true;
    inval_window(g_typing.inval);
    const std::string text = editor_text(te);
    if (o->kind == 'D') {
        commit_pad_title(active, text);
    } else if (o->kind == 'S') {
        if (rename_s_container_to(active, text.c_str(), SInt16(text.size())))
            note_diagram_edit();
    } else {
        commit_entity_name(active, text);
    }
    g_typing.committing = false;
    if (object_exists(active)) {
        begin_name_edit(active);
        inval_object_name(active);
    }
}

bool name_editor_click(SInt16 object, Point where, const EventRecord *event)
{
    TEHandle te = shared_text_edit();
    const diagram_struct *o = object_record(object);
    if (!te || !o || !event || has_own_editor(o->kind) || selected_count() > 1)
        return false;
    if (PtInRect(where, &(*te)->viewRect)) {
        const bool command_alone = (event->modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == cmdKey;
        if (command_alone && editing_seams().drag_label) {
            if (g_typing.text_changed)
                commit_name_edit();
            editing_seams().drag_label(object, object_name_rect(object), true, where);
            return true;
        }
        GrafPtr saved;
        GetPort(&saved);
        if (GrafPtr port = diagram_port())
            SetPort(port);
        TEClick(where, (event->modifiers & shiftKey) != 0, te);
        SetPort(saved);
        return true;
    }
    if (!g_typing.text_changed)
        return false;
    commit_name_edit(); // a click elsewhere ends the typing; the editor stays on its object
    return true;
}

void blink_name_editor(SInt16 object)
{
    TEHandle te = shared_text_edit();
    if (!te || !object_exists(object) || object != active_object())
        return;
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    TEIdle(te);
    SetPort(saved);
}

void install_name_editing()
{
    Editing_Seams &seams = editing_seams();
    seams.type_into_active = type_name_key;
    seams.active_editor_click = name_editor_click;
    editing_services().blink_name_editor = [](Drawing_Handle drawing, SInt16 object) {
        if (drawing == current_drawing_model())
            blink_name_editor(object);
    };
    // The shell commits typing still pending before a command key, a quit or a click elsewhere.
    Diagram_Hooks &d = diagram_hooks();
    d.name_edit_active = [] { return g_typing.text_changed && object_exists(active_object()); };
    d.name_edit_rect = [](Rect *local) {
        TEHandle te = shared_text_edit();
        if (!te || !local || !object_exists(active_object()))
            return false;
        *local = (*te)->viewRect;
        return true;
    };
    d.commit_name_edit = commit_name_edit;
}
