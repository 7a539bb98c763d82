// The graphical-function page's filter, range fields and titles.
//
// Sections: the filter; the range fields; titles and labels.
#include "dialogs/graphical/gf_fields.h"

#include "diagram/drawing/number_text.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/graphical/gf_graph.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_points.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/menu_bracket.h"
#include "engine/compiler/lexer.h"
#include "shell/links/client_links.h"
#include "shell/program/release_variants.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

Gf_Page &P() { return gf_page(); }

constexpr char kEllipsis = char(0xC9); // Mac Roman

constexpr SInt16 kFieldCycle[4] = {kGfInputMax, kGfOutputMax, kGfOutputMin, kGfInputMin};

SInt16 cycle_of(SInt16 item)
{
    for (SInt16 i = 0; i < 4; ++i)
        if (kFieldCycle[i] == item)
            return i;
    return 0;
}

bool in_item(SInt16 item, Point where)
{
    const Rect r = gf_item_box(item);
    return PtInRect(where, &r);
}

} // namespace

// --- The filter ---

namespace {

Boolean filter_event(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    Gf_Page &p = P();
    // A pending high-level event is not served on a mouse-down: the click would be lost.
    switch (begin_kit_filter(&p.kit, dialog, *event, event->what != mouseDown)) {
    case Filter_Start::not_ours:
        return false;
    case Filter_Start::served:
        return true;
    case Filter_Start::go_on:
        break;
    }
    SetPort(dialog);
    Point where = event->where;
    GlobalToLocal(&where);
    const bool linked = gf_table_linked();

    // The overview follows the option key.
    if (p.count > kGfShownPoints) {
        const bool option = (event->modifiers & optionKey) != 0;
        if ((option && !p.overview) || (!option && p.overview)) {
            if (option)
                draw_gf_overview();
            else
                draw_gf_visible_curve();
            if (!linked)
                *item = kGfOutputLabel;
            return true;
        }
    }

    std::vector<SInt16> beam{kGfInputMin, kGfInputMax, kGfOutputMin, kGfOutputMax};
    if (!linked) {
        beam.push_back(kGfCount);
        if (p.cell_editing)
            beam.push_back(kGfCell);
    }
    set_kit_cursor(dialog, where, beam);

    if (p.list_clicked && !Button()) {
        p.list_clicked = false;
        gf_graph_follows_list();
    }

    switch (event->what) {
    case mouseDown: {
        if (linked && (in_item(kGfCell, where) || in_item(kGfCount, where) || in_item(kGfGraph, where)))
            return true;
        // The second click of a quick double click goes on like any other: taking it would lose
        // the second of two quick clicks on the graph, and the list's double click with the
        // option key must reach the list.
        if (dialog_menu_bar_click(*event))
            return true;
        WindowPtr w = nullptr;
        if (FindWindow(event->where, &w) == inMenuBar)
            return true;
        ControlHandle control = nullptr;
        if (p.count > kGfShownPoints && p.scroll_bar && FindControl(where, dialog, &control) && control == p.scroll_bar) {
            close_gf_cell_editor(false);
            draw_gf_table_frame(dialog, kGfList);
            track_gf_scroll_bar(where);
            // Taken here: the dialog would track the bar a second time for a click left to it.
            *item = kGfOutputLabel;
            return true;
        }
        if (in_item(kGfListOutline, where))
            p.list_clicked = true;
        return false;
    }
    case keyDown: {
        if (SInt16 hit = kit_key_item(dialog, *event)) {
            if (hit == kGfOk)
                FlushEvents(everyEvent, 0);
            *item = hit;
            return true;
        }
        const UInt8 ch = UInt8(event->message & charCodeMask);
        if (event->modifiers & cmdKey) {
            const char lower = char(std::tolower(ch));
            if (lower == 'x' || lower == 'c' || lower == 'v') {
                edit_menu_in_gf_dialog(lower == 'x' ? 3 : lower == 'c' ? 4 : 5);
                return true;
            }
        }
        if (linked && p.cell_editing)
            return true;
        if (ch == kReturnCharCode || ch == kTabCharCode) {
            const SInt16 focus = p.focus;
            if (!commit_gf_focus_field()) {
                gf_select_focus_text();
                return true;
            }
            if (focus == kGfCell) {
                if (p.rows_changed == 1 && !(p.step && p.edited_cell.v == p.count - 2))
                    move_gf_cell_editor_down();
            } else if (focus == kGfInputMin || focus == kGfInputMax || focus == kGfOutputMin || focus == kGfOutputMax) {
                p.focus_cycle = SInt16((cycle_of(focus) + 1) % 4);
                p.focus = kFieldCycle[p.focus_cycle];
                SelIText(dialog, p.focus, 0, 32767);
            }
            return true;
        }
        return false;
    }
    case autoKey:
        return true;
    case updateEvt:
        return false; // ModalDialog draws the items, the graph (or its overview) among them

    case activateEvt:
        if (p.front_after_message && event_window(*event) == dialog) {
            p.front_after_message = false;
            SelectWindow(dialog);
            *item = kGfOutputLabel;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

// An event the filter took answers item 5, which has no action, so that the page's loop goes on.
Boolean graphical_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!filter_event(dialog, event, item))
        return false;
    if (*item == 0)
        *item = kGfOutputLabel;
    return true;
}

// --- The range fields ---

void give_gf_field(SInt16 item, const std::string &text)
{
    Gf_Page &p = P();
    if (!p.dialog)
        return;
    give_field_text(&p.kit, item, text);
    set_field_text(p.dialog, item, text);
}

void show_gf_range_fields()
{
    const Gf_Page &p = P();
    give_gf_field(kGfInputMin, gf_number_text(p.input_min));
    give_gf_field(kGfInputMax, gf_number_text(p.input_max));
    give_gf_field(kGfOutputMin, gf_number_text(p.output_min));
    give_gf_field(kGfOutputMax, gf_number_text(p.output_max));
}

bool commit_gf_focus_field()
{
    switch (P().focus) {
    case kGfOutputMax:
        return commit_gf_output_max();
    case kGfOutputMin:
        return commit_gf_output_min();
    case kGfInputMin:
        return commit_gf_input_min();
    case kGfInputMax:
        return commit_gf_input_max();
    case kGfCount:
        return commit_gf_point_count();
    case kGfCell: {
        const bool ok = commit_gf_cell_value();
        return ok && !gf_table_linked();
    }
    default:
        return true;
    }
}

namespace {

enum class Bound_Read { unchanged, refused, value };

// Reads a range field: the text as it was shown counts as unchanged, so that opening the page and
// accepting it never rounds a bound; empty, not a number and equal to `other` are refused with the
// field's message.
Bound_Read read_bound(SInt16 item, SInt16 empty_message, double current, double other, double *value)
{
    Gf_Page &p = P();
    if (!field_edited(p.kit, item))
        return Bound_Read::unchanged;
    const std::string text = gf_field(item);
    const SInt16 check = check_number_text(text.c_str());
    SInt16 message = 0;
    if (check == -1)
        message = empty_message;
    else if (check == 0)
        message = 14;
    if (!message) {
        *value = std::strtod(text.c_str(), nullptr);
        if (*value == current)
            return Bound_Read::unchanged;
        if (*value == other)
            message = 31;
    }
    if (message) {
        p.focus = item;
        p.focus_cycle = cycle_of(item);
        gf_message(message);
        SelIText(p.dialog, item, 0, 32767);
        return Bound_Read::refused;
    }
    return Bound_Read::value;
}

// Commits a bound field: an input bound re-spaces the inputs, an output bound rescales the graph.
bool commit_bound(SInt16 item, SInt16 empty_message, double *bound, double other, bool input)
{
    Gf_Page &p = P();
    double value = 0;
    switch (read_bound(item, empty_message, *bound, other, &value)) {
    case Bound_Read::refused:
        return false;
    case Bound_Read::unchanged:
        return true;
    case Bound_Read::value:
        break;
    }
    *bound = value;
    if (input) {
        gf_respace_inputs();
        gf_rewrite_input_cells();
        if (p.count > kGfShownPoints)
            draw_gf_range_labels();
    } else {
        rescale_gf_outputs();
    }
    give_gf_field(item, gf_number_text(value));
    p.changed = true;
    return true;
}

} // namespace

bool commit_gf_input_min() { return commit_bound(kGfInputMin, 30, &P().input_min, P().input_max, true); }
bool commit_gf_input_max() { return commit_bound(kGfInputMax, 32, &P().input_max, P().input_min, true); }
bool commit_gf_output_min() { return commit_bound(kGfOutputMin, 30, &P().output_min, P().output_max, false); }
bool commit_gf_output_max() { return commit_bound(kGfOutputMax, 32, &P().output_max, P().output_min, false); }

// --- Titles and labels ---

namespace {

std::string resource_string(SInt16 list, SInt16 item) { return gf_list_string(list, item); }

std::string time_unit_text()
{
    const Run_Specs *specs = current_run_specs();
    if (!specs)
        return resource_string(1006, 17);
    static const SInt16 kTimeItems[] = {32, 33, 18, 19, 20, 21};
    if (specs->time_base == 0)
        return std::string(specs->time_label, strnlen(specs->time_label, kTimeLabelSize));
    if (specs->time_base >= 1 && specs->time_base <= 6)
        return resource_string(1006, kTimeItems[specs->time_base - 1]);
    return resource_string(1006, 17);
}

std::string spaced(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '_')
            c = ' ';
    return text;
}

// The text in a centred box of the rectangle, at most three lines: a text the box wraps into four
// or more is cut after the third line and ends with an ellipsis.
void centred_text_box(std::string text, Rect r)
{
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 line = SInt16(info.ascent + info.descent + info.leading + 1);
    SInt16 lines = 1;
    if (TEHandle te = TENew(&r, &r)) {
        TESetText(text.data(), long(text.size()), te);
        TECalText(te);
        lines = std::max<SInt16>(1, (**te).nLines);
        if (lines > 3) {
            const size_t third_start = size_t((**te).lineStarts[2]);
            std::string third = text.substr(third_start, size_t((**te).lineStarts[3]) - third_start);
            while (!third.empty() && (third.back() == ' ' || third.back() == '\r' ||
                                      TextWidth((third + kEllipsis).data(), 0, SInt16(third.size() + 1)) > r.right - r.left))
                third.pop_back();
            text = text.substr(0, third_start) + third + kEllipsis;
            lines = 3;
        }
        TEDispose(te);
    }
    const SInt16 height = SInt16(line * lines);
    const SInt16 top = SInt16(r.top + std::max(0, (r.bottom - r.top - height) / 2));
    Rect box{top, r.left, SInt16(std::min<SInt32>(r.bottom, top + height)), r.right};
    TETextBox(text.data(), long(text.size()), &box, teCenter);
}

void draw_arrow(SInt16 item, SInt16 code, bool forward, SInt32 dimension)
{
    const Gf_Page &p = P();
    if (!p.tuple || dimension_count(p.tuple) <= dimension)
        return;
    Rect r = gf_item_box(item);
    EraseRect(&r);
    const bool live = forward ? subscript_can_step_forward(p.tuple, dimension) : subscript_can_step_back(p.tuple, dimension);
    draw_icon_by_code(r, code, live ? 1 : 0);
}

} // namespace

std::string gf_input_label_text()
{
    const Gf_Page &p = P();
    Entity_Handle e = entity_at(p.shown_entity);
    std::string text = e && (**e).equation ? std::string(*(**e).equation) : std::string();
    const std::string time_name = resource_string(14100, 24);
    if (!text.empty() && names_equal(text.c_str(), time_name.c_str()))
        return time_unit_text();
    if (text.size() > 50)
        text.resize(50);
    return text;
}

void draw_x_label(DialogPtr, SInt16 item)
{
    Rect r = gf_item_box(item);
    EraseRect(&r);
    // The label is one line: line breaks show as spaces, underscores as the equation has them.
    std::string text = gf_input_label_text();
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    TextFont(systemFont);
    TextSize(12);
    fit_string_to_width(&text, SInt16(r.right - r.left - 10));
    const SInt16 w = TextWidth(text.data(), 0, SInt16(text.size()));
    MoveTo(SInt16(r.left + (r.right - 4 - r.left - w) / 2), SInt16(r.bottom - 5));
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_input_title(DialogPtr, SInt16 item)
{
    Rect r = gf_item_box(item);
    EraseRect(&r);
    Rect box{r.top, SInt16(r.left + 2), r.bottom, SInt16(r.right - 2 - 7)};
    TextFont(systemFont);
    TextSize(12);
    centred_text_box(spaced(gf_input_label_text()), box);
}

void draw_output_title(DialogPtr, SInt16 item)
{
    Rect r = gf_item_box(item);
    EraseRect(&r);
    OffsetRect(&r, -3, 0);
    // Not shortened by 7 on the right as the input's title is: this platform's font is wider, and
    // a two-word name would wrap in the output column's title.
    Rect box{r.top, SInt16(r.left + 2), r.bottom, SInt16(r.right - 2)};
    TextFont(systemFont);
    TextSize(12);
    centred_text_box(spaced(entity_display_name(P().shown_entity)), box);
}

void draw_gf_output_label(DialogPtr dialog, SInt16 item)
{
    Rect r = gf_item_box(item);
    EraseRect(&r);
    TextFont(systemFont);
    TextSize(12);
    if (release_variants().draw_vertical_axis_label) {
        release_variants().draw_vertical_axis_label(dialog, entity_display_name(P().shown_entity), r);
        return;
    }
    centred_text_box(spaced(entity_display_name(P().shown_entity)), r);
}

void draw_gf_box(DialogPtr, SInt16) { draw_gf_range_labels(); }

void draw_graph_up_row_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kUpRowReleased, true, 0); }
void draw_graph_down_row_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kDownRowReleased, false, 0); }
void draw_graph_right_column_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kRightColumnReleased, true, 1); }
void draw_graph_left_column_arrow(DialogPtr, SInt16 item) { draw_arrow(item, kLeftColumnReleased, false, 1); }

Boolean gd_my_word_break(Ptr, SInt16) { return false; }
