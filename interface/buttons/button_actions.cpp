// Sections: the record; conditions; the message box; the press; the actions; navigation; the
// movie window; the command performer.
#include "interface/buttons/button_actions.h"

#include "dialogs/run_settings/sector_run_dialog.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "engine/kernel/step.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/button_faces.h"
#include "interface/buttons/button_story_hooks.h"
#include "interface/buttons/nav_history.h"
#include "interface/posters/poster_media.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/presentation/button_support.h"
#include "shell/presentation/info_window.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/presentation/transitions.h"
#include "shell/printing/diagram_pages.h"
#include "shell/printing/print_jobs.h"
#include "shell/printing/report_printing.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/modal.h"
#include "shell/windows/window_layer.h"
#include "store/interface/button_password.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kButtonTitleList = 2001, kButtonTitleItem = 42;
constexpr SInt16 kStoryWhilePausedList = 1002, kRunEndedItem = 55;
constexpr SInt16 kPrintingList = 2020, kNoPrintRecordItem = 8;
constexpr SInt16 kMessageTextSize = 10;
constexpr const char *kStoryWhilePaused =
    "The model simulation must be STOPPED before you can enter storytelling mode.";

// Raised by perform_menu_command for commands 1, 2, 6, 9 and 34, and it stays up until
// clear_button_file_command or clear_button_clicks lowers it.
bool g_file_command = false;
// Taken from the button's options at the start of perform_button and read by trace when it starts
// a loop trace.
bool g_keep_loops = false;

// showing alone says whether the box is on screen. Erasing the message lowers it and leaves the
// window and both rectangles in place until the next message or clear_button_clicks.
struct Message_Box {
    bool showing = false;
    WindowPtr window = nullptr;
    Rect box{};    // outset as remembered
    Rect button{};
} g_message;

// A non-null window is the sign that a movie is up. The movie handle is borrowed from the button's
// media, so closing stops it and forgets it but does not dispose it.
struct Movie_Window {
    WindowPtr window = nullptr;
    Handle movie = nullptr;
    Rect box{};
} g_movie;

// Empty until button_command_sink fills it. perform_menu_command calls that first, so the helpers
// below may call through these members without testing them.
Button_Command_Sink g_sink;

SInt16 run_state_now() { return run_state().state; }

Handle current_play_record() { return current_parts().play; }

// The record's C string text as a std::string, at most `length` bytes.
std::string handle_text(Handle h, SInt16 length)
{
    if (!h || !*h || length <= 0)
        return std::string();
    // Three limits apply: the given length, the size of the block and the first zero byte. A
    // length of 20 on a 12-byte block reads at most 12 bytes.
    const Size stored = GetHandleSize(h);
    return std::string(*h, strnlen(*h, size_t(std::min<Size>(length, stored))));
}

void show_alert_text(SInt16 list, SInt16 item)
{
    Str255 text;
    GetIndString(text, list, item);
    show_message_alert(kButtonAlert, text);
}

} // namespace

// --- The record ---

void init_button_info(Button_Type *b)
{
    if (!b)
        return;
    // Clears everything not set below, handles included. A record that already owns handles would
    // lose them here without their being disposed.
    std::memset(static_cast<void *>(b), 0, sizeof(Button_Type));
    b->value_0 = kActInformation;          // actions
    b->value_10 = 0x28;                    // options
    b->command_14 = 23;                    // menu_item: Run
    b->value_16 = kNavPlace;               // nav_kind
    b->value_18 = kShapeRectangle;         // shape
    b->variable = ref_none();              // controlled_var
    b->place = ref_none();                 // sector_ref
    Str255 title;
    GetIndString(title, kButtonTitleList, kButtonTitleItem);
    if (title[0] > 0) {
        // One byte more than the title, left zero by NewHandleClear, ends the C string: a title of
        // 6 characters gets a block of 7 bytes and a title_length of 6. If the string is empty or
        // memory runs out, the handle stays null and the length 0.
        const SInt16 length = SInt16(title[0] + 1);
        if (Handle h = NewHandleClear(length)) {
            std::memcpy(*h, title + 1, title[0]);
            b->text_44 = h;
            b->value_48 = title[0];        // title_length
        }
    }
    b->value_50 = 1;                       // shown
    b->value_54 = 1;                       // click_sound
    b->value_62 = 110;                     // info_height
    b->value_64 = 130;                     // info_width
    b->position_66 = 38;                   // info_offset_h
    b->value_68 = 12;                      // info_text_size
    b->value_76 = 110;                     // message_height
    b->value_78 = 130;                     // message_width
}

void new_button_info(SInt16 object)
{
    diagram_struct *o = object_record(object);
    // The block must already have room for a whole Button_Type, because the copy below writes the
    // full record into it.
    if (!o || !o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Button_Type)))
        return;
    // The title is allocated first: the record's handle may move meanwhile.
    Button_Type fresh;
    init_button_info(&fresh);
    if ((o = object_record(object)) != nullptr && o->kind_record) {
        // The byte copy hands the title handle over to the object's record. In the other branch
        // nobody has taken it, so it is disposed.
        std::memcpy(*o->kind_record, &fresh, sizeof(Button_Type));
        keep_frame_title(object);
    } else {
        dispose_handle_if(fresh.text_44);
    }
}

// The actions are bits of a mask and the order of this list is their priority. A button with both
// kActInformation and kActNavigate set performs just the information action.
SInt16 first_button_action(SInt16 actions)
{
    for (SInt16 kind : {kActInformation, kActNavigate, kActMovie, kActMenuCommand, kActTrace, kActStory})
        if (actions & kind)
            return kind;
    return 0;
}

SInt16 button_navigation_reset(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    // text_mode has another use in other kinds: for a sector it holds the runnable mark that
    // change_sector_run clears. Hence the test for kind 'N' here and in the setter.
    return o && o->kind == 'N' ? o->text_mode : SInt16(0);
}

void set_button_navigation_reset(SInt16 object, SInt16 reset)
{
    if (diagram_struct *o = object_record(object); o && o->kind == 'N')
        o->text_mode = reset;
}

bool drawing_has_hidden_button()
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (object_kind(i) == 'N')
            if (const Button_Type *b = current_button(i); b && b->value_50 == 0)
                return true;
    return false;
}

bool button_keeps_loops(SInt16 object)
{
    const Button_Type *b = current_button(object);
    return b && (UInt16(b->value_10) & kOptionKeepLoops);
}

void set_button_keeps_loops(SInt16 object, bool keep)
{
    if (Button_Type *b = current_button(object))
        b->value_10 = SInt16(keep ? (UInt16(b->value_10) | kOptionKeepLoops) : (UInt16(b->value_10) & ~kOptionKeepLoops));
}

// --- Conditions ---

bool condition_satisfied(Handle condition)
{
    // Nothing is evaluated here: the result stored in the record is read. A missing block, or one
    // too short to be a Condition, counts as not satisfied.
    if (!condition || !*condition || GetHandleSize(condition) < Size(sizeof(Condition)))
        return false;
    return reinterpret_cast<const Condition *>(*condition)->bytes_16[kConditionSatisfied] != 0;
}

Model_Index condition_var_a(Handle condition)
{
    if (!condition || !*condition || GetHandleSize(condition) < Size(sizeof(Condition)))
        return ref_none();
    return reinterpret_cast<const Condition *>(*condition)->left;
}

Model_Index condition_var_b(Handle condition)
{
    if (!condition || !*condition || GetHandleSize(condition) < Size(sizeof(Condition)))
        return ref_none();
    return reinterpret_cast<const Condition *>(*condition)->right;
}

// --- The message box ---

Rect condition_box_rect(const Rect &b, SInt16 width, SInt16 height, SInt16 side)
{
    Rect r{};
    const SInt16 bw = SInt16(b.right - b.left), bh = SInt16(b.bottom - b.top);
    switch (side) {
    case kAboveButton:
    case kBelowButton:
    default: // a side outside 1 to 4 shows the box below
        // Centres the box on the button. For a button from 100 to 140 and a width of 130, left is
        // 100 - 90 / 2 = 55 and right is 185, so both have their centre at 120. A box narrower
        // than the button makes the difference negative and moves left inwards.
        r.left = SInt16(b.left - (width - bw) / 2);
        r.right = SInt16(r.left + width);
        if (side == kAboveButton) {
            r.bottom = SInt16(b.top - 3);
            r.top = SInt16(r.bottom - height);
        } else {
            r.top = SInt16(b.bottom + 3);
            r.bottom = SInt16(r.top + height);
        }
        break;
    case kLeftOfButton:
    case kRightOfButton:
        if (side == kLeftOfButton) {
            r.right = SInt16(b.left - 3);
            r.left = SInt16(r.right - width);
        } else {
            r.left = SInt16(b.right + 3);
            r.right = SInt16(r.left + width);
        }
        // The same centring, vertically: a button from 50 to 70 and a height of 110 give a top of
        // 50 - 90 / 2 = 5 and a bottom of 115.
        r.top = SInt16(b.top - (height - bh) / 2);
        r.bottom = SInt16(r.top + height);
        break;
    }
    return r;
}

bool button_message_showing() { return g_message.showing; }

Rect button_message_rect() { return g_message.showing ? g_message.box : Rect{}; }

namespace {

// The box of the button's condition message, drawn now in the diagram window.
void show_condition_message(SInt16 object, const Rect &button)
{
    const Button_Type *b = current_button(object);
    const diagram_struct *o = object_record(object);
    if (!b || !o)
        return;
    // The text of a button that asks a password is its hash: no box shows it.
    if (UInt16(b->value_10) & kOptionPassword)
        return;
    const std::string text = handle_text(b->text_70, b->text_70_length);
    // Without text there is no box, and perform_button still stops, so the press has no visible
    // answer beyond the button's own drawing and sound.
    if (text.empty())
        return;
    GrafPtr port = diagram_port();
    if (!port)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    const Rect box = condition_box_rect(button, b->value_78, b->value_76, b->value_80);
    const UInt32 colour = UInt32(clamp_colour_index(o->colour_index, 1, current_draw_specs() ? current_draw_specs()->background_colour : 0));
    draw_bevel_rect(port, box, false, colour);
    Rect inner = box;
    InsetRect(&inner, 3, 3);
    TextSize(SInt16(scale_length(kMessageTextSize)));
    TETextBox(text.data(), long(text.size()), &inner, teJustLeft);
    SetPort(saved);
    g_message.showing = true;
    g_message.window = reinterpret_cast<WindowPtr>(port);
    // The remembered box is one pixel larger at the left, bottom and right, and
    // erase_button_message invalidates that larger area. A box of top 50, left 55, bottom 160,
    // right 185 is kept as 50, 54, 161, 186.
    g_message.box = Rect{box.top, SInt16(box.left - 1), SInt16(box.bottom + 1), SInt16(box.right + 1)};
    g_message.button = button;
}

} // namespace

bool erase_button_message()
{
    if (!g_message.showing)
        return false;
    // Lowered before the update below, so whatever is drawn during it already finds no message
    // showing.
    g_message.showing = false;
    if (g_message.window) {
        GrafPtr saved;
        GetPort(&saved);
        // InvalRect works on the current port, so the message's window has to be made current
        // first and the old port put back afterwards.
        SetPort(g_message.window);
        InvalRect(&g_message.box);
        SetPort(saved);
        update_diagram_window();
    }
    return true;
}

bool click_in_button_message(Point global)
{
    if (!g_message.window)
        return false;
    GrafPtr saved;
    GetPort(&saved);
    // GlobalToLocal converts for the current port, and both remembered rectangles are in the
    // coordinates of the message's window. A click on the button that raised the message counts as
    // a hit too.
    SetPort(g_message.window);
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    return PtInRect(local, &g_message.button) || PtInRect(local, &g_message.box);
}

// --- The press ---

namespace {

// Follows the mouse while it stays down; answers whether it came up inside the rectangle. A
// press whose button is already up counts as released inside.
bool track_press(SInt16 object, const Rect &r, bool drawn)
{
    bool inside = true;
    while (StillDown()) {
        Point p;
        // GetMouse answers in the coordinates of the current port, so r must be measured in that
        // port.
        GetMouse(&p);
        const bool now = PtInRect(p, &r);
        // Redraws when the mouse crosses the edge and not on each pass, which keeps the button
        // from flickering while the mouse is held still.
        if (now != inside) {
            inside = now;
            if (drawn)
                draw_button(object, inside);
        }
    }
    return inside;
}

// The clip of the diagram's content for the press, restored when this set it.
class Content_Clip {
public:
    // Notes whether the clip was already there before setting it. Inside an outer clip this object
    // does nothing, and the outer owner's clip survives the destructor.
    Content_Clip() : set_(!diagram_clipped())
    {
        if (set_)
            clip_diagram_content();
    }
    ~Content_Clip()
    {
        if (set_)
            unclip_diagram_content();
    }
    // A copy would share set_ and take the clip away a second time, so copying is ruled out.
    Content_Clip(const Content_Clip &) = delete;
    Content_Clip &operator=(const Content_Clip &) = delete;

private:
    bool set_;
};

} // namespace

void do_button_action(SInt16 object)
{
    const Button_Type *b = current_button(object);
    if (!b)
        return;
    // What the press needs is copied out now, and the record is not read again after tracking. A
    // button that is not shown is still tracked and performed, but without being drawn.
    const bool drawn = b->value_50 == 1;
    const bool clicks = b->value_54 == 1;
    const Rect r = object_rect_with_label(object);
    {
        // The block ends before the action starts, so an action that goes to another page does not
        // run under the clip set for this press.
        Content_Clip clip; // restored on every path
        if (drawn)
            draw_button(object, true);
        if (clicks)
            story_play_builtin_sound(1);
        if (!track_press(object, r, drawn))
            return; // released outside: not even the release sound
        if (drawn)
            draw_button(object, false);
    }
    if (clicks)
        story_play_builtin_sound(2);
    perform_button(object);
}

// --- The actions ---

namespace {

void navigate(SInt16 object);
void play_movie(SInt16 object);
void trace(SInt16 object);
void tell_story(SInt16 object);

void information(SInt16 object) { show_info_window(object); }

} // namespace

void perform_button(SInt16 object)
{
    Button_Type *b = current_button(object);
    if (!b)
        return;
    g_keep_loops = (UInt16(b->value_10) & kOptionKeepLoops) != 0;
    // A button without a condition goes straight on. An unsatisfied one shows its message and
    // returns before its sound and its action.
    if (b->condition && !condition_satisfied(b->condition)) {
        show_condition_message(object, object_rect_with_label(object));
        return;
    }
    const SInt16 action = first_button_action(b->value_0);
    // The wave sound stops before the button's own sound is handled below; in the other order the
    // stop could cut off the sound just started.
    if (action == kActNavigate)
        story_stop_wave_sound();
    if (b->sound)
        story_toggle_sound_tab(b->sound);
    // The record is fetched again because the calls above may have moved or removed it.
    b = current_button(object);
    if (!b)
        return;
    switch (action) {
    case kActInformation: information(object); break;
    case kActNavigate: navigate(object); break;
    case kActMovie: play_movie(object); break;
    case kActMenuCommand: perform_menu_command(b->command_14); break;
    case kActTrace: trace(object); break;
    case kActStory: tell_story(object); break;
    default: break;
    }
}

// --- Navigation ---

namespace {

void reset_for_navigation(SInt16 object)
{
    // The reset runs before the page changes. Value 1 restarts the book, 2 restores the values and
    // then clears the graph and table pages, and other values leave everything as it is.
    switch (button_navigation_reset(object)) {
    case 1: hook_restart_book(); break;
    case 2:
        restore_all_values();
        hook_clear_graph_and_table_pages();
        break;
    default: break;
    }
}

// A constant variable becomes "1" or "0" and is compiled again.
void set_controlled_variable(Model_Index variable, bool one)
{
    // entity_at receives an index alone, so a reference into another model could hit an unrelated
    // entity; such a reference is ignored.
    if (!variable.container || variable.container != current_simulation_model())
        return;
    Entity_Handle e = entity_at(variable.index);
    // A variable whose equation is more than a constant is left alone, so a button cannot
    // overwrite a formula.
    if (!e || !svc_is_constant_equation((*e)->tokens, (*e)->token_count))
        return;
    if (set_entity_equation(e, one ? "1" : "0", 1))
        svc_set_entity_status_flag(variable.index, svc_recompile_entity(variable.index));
}

// The sector joins or leaves the sector run; its switch in the current Act follows.
void change_sector_run(Model_Index sector, bool add)
{
    auto drawing = static_cast<Drawing_Handle>(sector.container);
    // The sector's drawing becomes the current one for the object calls below. The matching pop
    // stands at the end, so a return added in between would leave the wrong drawing current.
    if (!drawing || !push_drawing_model(drawing))
        return;
    if (object_kind(sector.index) == 'g' && entity_index_of_object(sector.index) >= 0) {
        Handle switch_record = nullptr;
        Model_Index linked = ref_none();
        if (story_services().linked_object_ref && current_parts().act)
            linked = story_services().linked_object_ref(current_parts().act, entity_index_of_object(sector.index));
        if (linked.container)
            switch_record = interface_object_record(static_cast<Drawing_Handle>(linked.container), linked.index);
        Sector_Specs_Handle specs = current_sector_specs();
        if (add) {
            // A sector that fails the check is not added, and its switch keeps its state.
            if (check_sector_entities(sector.index, false)) {
                if (switch_record && device_services().set_sector_switch_state)
                    device_services().set_sector_switch_state(switch_record, false, false);
                add_sector_to_run(specs, drawing, sector.index);
            }
        } else {
            if (switch_record && device_services().set_sector_switch_state)
                device_services().set_sector_switch_state(switch_record, false, true);
            remove_sector_from_run(specs, drawing, sector.index);
            // A text_mode of -1 is kept; other values go back to 0 when the sector leaves the run.
            if (diagram_struct *o = object_record(sector.index); o && o->text_mode != -1)
                o->text_mode = 0; // the runnable mark
        }
        // The switch lives in another drawing, which is pushed on top of the sector's just long
        // enough to invalidate the object there.
        if (linked.container && push_drawing_model(static_cast<Drawing_Handle>(linked.container))) {
            inval_object(linked.index);
            pop_drawing_model();
        }
    }
    pop_drawing_model();
}

void navigate(SInt16 object)
{
    reset_for_navigation(object);
    Button_Type *b = current_button(object);
    if (!b)
        return;
    // The options are copied once and serve to the end, whereas the record pointer is fetched
    // again after the steps that may move or remove the record.
    UInt16 options = UInt16(b->value_10);
    if ((options & kOptionSetsVariable))
        set_controlled_variable(b->variable, options & kOptionValueOne);
    if ((b = current_button(object)) == nullptr)
        return;
    if ((options & kOptionSectorRun) && b->place.container)
        change_sector_run(b->place, options & kOptionValueOne);
    if ((b = current_button(object)) == nullptr)
        return;
    // The question is asked when the option is on and a text is stored; with an empty text the
    // navigation goes on without asking. An answer other than 1 ends it before the page changes.
    if ((options & kOptionPassword) && b->text_70 && b->text_70_length > 0) {
        const std::string stored = handle_text(b->text_70, b->text_70_length);
        if (ask_button_password(stored) != 1)
            return; // a wrong entry has beeped
    }
    set_pref_flag_12(current_play_record(), options & kOptionHideStrip);
    if ((b = current_button(object)) == nullptr)
        return;
    switch (b->value_16) {
    case kNavPlace:
        if (b->bytes_34[0] == 1)
            goto_button_place(object, b->play_where);
        break;
    case kNavBack:
        // The popped place belongs to this code, so it is disposed after the jump has used it.
        // With an empty history nothing happens.
        if (Handle place = pop_nav_history()) {
            goto_button_place(object, place);
            svc_play_where_dispose(place);
        }
        break;
    case kNavNextPage:
    case kNavPreviousPage:
        button_step_page(b->value_16 == kNavNextPage ? 1 : 3, object, b->value_16);
        break;
    case kNavFirstScene:
        button_go_home(object);
        // Cleared after the move, so an entry the move itself may add goes as well.
        clear_nav_history();
        break;
    default: break;
    }
    if (options & kOptionInfoAfter)
        show_info_window(object);
    if ((options & kOptionHideStrip))
        if (Draw_Specs *specs = current_draw_specs())
            specs->check_state = 1;
}

} // namespace

namespace {

// Before an effect reveals a page of a view without tools, the strips round its diagram (the tool
// strip, the scroll-bar strips) go black; never over the diagram itself.
void paint_view_strips(WindowPtr window, bool validate)
{
    if (!window)
        return;
    Port_Keeper keep;
    SetPort(window);
    Rect port = window->portRect;
    OffsetRect(&port, -1, -1);
    const Rect content = drawing_content_rect(window);
    RgnHandle strips = NewRgn(), part = NewRgn();
    if (!strips || !part) {
        if (strips)
            DisposeRgn(strips);
        if (part)
            DisposeRgn(part);
        return;
    }
    // The three rectangles are the left strip, kLeftStrip wide, and the bottom and right strips,
    // 16 pixels each. They overlap at the corners, which the union absorbs.
    for (const Rect &r : {Rect{port.top, port.left, port.bottom, SInt16(port.left + kLeftStrip)},
                          Rect{SInt16(port.bottom - 16), port.left, port.bottom, port.right},
                          Rect{port.top, SInt16(port.right - 16), port.bottom, port.right}}) {
        RectRgn(part, &r);
        UnionRgn(strips, part, strips);
    }
    // The diagram's content is cut out after the union, since the strips reach over it wherever
    // the content extends into them. The result is then limited to the shifted port rectangle.
    RectRgn(part, &content);
    DiffRgn(strips, part, strips);
    RectRgn(part, &port);
    SectRgn(strips, part, strips);
    set_fore_colour_index(1);
    PaintRgn(strips);
    // Validating takes the strips out of the update region, so the next update event does not draw
    // over the black. The call before an effect passes false, the one after it true.
    if (validate)
        ValidRgn(strips);
    DisposeRgn(part);
    DisposeRgn(strips);
}

} // namespace

void goto_button_place(SInt16 object, Handle place)
{
    // The settings of the button are read before the jump, because the record may no longer be
    // reachable once another place is shown.
    const Button_Type *b = current_button(object);
    const SInt16 kind = b ? b->value_16 : SInt16(kNavPlace);
    const SInt16 effect = b ? b->value_12 : SInt16(0);
    const bool two_phase = b && b->value_52 != 0;
    hook_hilite_pad_scroll_bars(255);
    hilite_lid_and_tblock_controls(255);
    // Must be read before the jump, which can change the view mode; the comparison after the
    // effect depends on the old value.
    const bool was_plain = svc_view_mode() == 0;
    // The place being left is captured before the jump and pushed after it. Going back captures
    // nothing, so a Back button does not put the page it leaves on the history.
    Handle left = kind == kNavBack ? nullptr : svc_play_where_capture(false);
    svc_play_where_goto(place);
    if (effect) {
        if (svc_view_mode() != 0)
            paint_view_strips(front_document_window(), false);
        // Evaluated from left to right: the effect starts once there is a place and it could be
        // applied. If one of the three fails, the content is not validated here and is left to the
        // normal update.
        if (place && svc_play_where_apply(place) && redraw_window_with_effect(effect, two_phase)) {
            // The effect drew the page: no second drawing, and the movies it hid come back.
            if (WindowPtr window = front_document_window()) {
                Port_Keeper keep;
                SetPort(window);
                const Rect content = drawing_content_rect(window);
                ValidRect(&content);
            }
            hook_sync_diagram_movies(true);
            if (was_plain && svc_view_mode() != 0)
                paint_view_strips(front_document_window(), true);
        }
    }
    svc_push_nav_history(left);
    // The bars come back (a view revealed by an effect may have them back already).
    hook_hilite_pad_scroll_bars(0);
    hilite_lid_and_tblock_controls(0);
}

// --- The movie window ---

void close_button_movie()
{
    // The movie is stopped while its window still exists. A second call finds both members null
    // and does nothing.
    if (g_movie.movie && presentation_support_hooks().stop_movie)
        presentation_support_hooks().stop_movie(g_movie.movie);
    g_movie.movie = nullptr;
    if (g_movie.window) {
        DisposeWindow(g_movie.window);
        g_movie.window = nullptr;
        DrawMenuBar();
        // The counterpart of the call with false in play_movie; the two have to stay paired.
        save_or_restore_palettes(true);
    }
}

namespace {

// The movie's box moved so that its centre is the centre of the rectangle.
Rect centre_movie_box(Rect box, const Rect &in)
{
    // Keeps the size and moves the corner. A movie of 320 by 240 in a window of 640 by 480 gets
    // left 320 - 160 = 160 and top 240 - 120 = 120.
    const SInt16 width = SInt16(box.right - box.left), height = SInt16(box.bottom - box.top);
    box.left = SInt16((in.left + in.right) / 2 - width / 2);
    box.top = SInt16((in.top + in.bottom) / 2 - height / 2);
    box.right = SInt16(box.left + width);
    box.bottom = SInt16(box.top + height);
    return box;
}

void play_movie(SInt16 object)
{
    const Button_Type *b = current_button(object);
    // One movie at a time: while a movie window is open, a further press does nothing.
    if (!b || !b->media || g_movie.window || !media_movie_loaded(b->media))
        return;
    Handle movie = b->media;
    // Made before the palettes are touched, so a failure here leaves nothing to undo.
    WindowPtr w = new_work_area_window();
    if (!w)
        return;
    save_or_restore_palettes(false);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    PaintRect(&w->portRect);
    // Validated at once, so that no update event is left over for the area just painted.
    ValidRect(&w->portRect);
    SetPort(saved);
    g_movie.window = w;
    g_movie.movie = movie;
    // The movie plays at its own size in the middle of the window; a click outside it stops it.
    g_movie.box = centre_movie_box(media_movie_box(movie), w->portRect);
    media_show_movie(movie, w, &g_movie.box);
}

} // namespace

bool button_movie_playing() { return g_movie.window != nullptr; }

bool button_movie_window_click(WindowPtr window, Point local)
{
    if (!g_movie.window)
        return false;
    // A click on the movie while it plays is swallowed. Elsewhere, or once the movie has ended,
    // the click closes the window after a wait of 30 ticks, half a second. Both cases answer true,
    // so the caller treats the click as used up.
    if (window == g_movie.window && PtInRect(local, &g_movie.box) && story_services().movie_playing &&
        story_services().movie_playing())
        return true;
    UInt32 ticks = 0;
    Delay(30, &ticks);
    close_button_movie();
    return true;
}

void close_button_movie_if_done()
{
    // Without a movie_playing service the movie counts as finished and its window is closed.
    if (g_movie.window && !(story_services().movie_playing && story_services().movie_playing()))
        close_button_movie();
}

// --- Trace and story ---

namespace {

void trace(SInt16 object)
{
    const Button_Type *b = current_button(object);
    if (!b || b->reference_count <= 0 || !b->references)
        return;
    // One variable is traced at once; among several the user chooses.
    const Model_Index variable = b->reference_count > 1 ? trace_variable_dialog(object)
                                                         : reinterpret_cast<const Model_Index *>(*b->references)[0];
    // Covers both sources of the reference: it must belong to the current model and its entity
    // must still exist, otherwise nothing is traced.
    if (variable.container != current_simulation_model() || !entity_at(variable.index))
        return;
    if (UInt16(b->value_10) & kOptionTraceLoops)
        story_start_loop_trace(variable.index, g_keep_loops);
    else
        story_start_trace(variable.index);
}

void tell_story(SInt16 object)
{
    const Button_Type *b = current_button(object);
    if (!b || !b->story)
        return;
    if (run_state_now() == kRunPaused) {
        show_message_alert(kButtonAlert, kStoryWhilePaused);
        return;
    }
    story_start_story(b->story, b->play_where);
}

} // namespace

// --- The command performer ---

namespace {

// The group decides which menu is asked whether the item is enabled. kSpecial commands make their
// own tests in special, and kNone commands do nothing.
enum Group : UInt8 { kNone, kFile, kRestore, kRun, kSpecial };

struct Command {
    Group group;
    SInt16 item; // the menu item issued and tested
};

// Items 1 to 36 by number; index 0 is unused.
constexpr Command kCommands[kLastButtonCommand + 1] = {
    {kNone, 0},
    {kFile, kCloseItem}, {kFile, kCloseWindowItem}, {kFile, kSaveItem}, {kFile, kSaveAsItem},
    {kFile, kSavePictureItem}, {kFile, kRevertItem}, {kFile, kPageSetupItem}, {kSpecial, kPrintItem},
    {kFile, kQuitItem}, {kNone, 0}, {kSpecial, 1}, {kNone, 0},
    {kRestore, 7}, {kRestore, 3}, {kRestore, 6}, {kRestore, 4}, {kRestore, 5}, {kRestore, 8},
    {kRestore, 9}, {kRestore, 10}, {kSpecial, kRestoreAllItem}, {kNone, 0},
    {kRun, kRunItem}, {kRun, kPauseItem}, {kRun, kStopItem}, {kSpecial, kRunItem}, {kSpecial, kRunItem},
    {kNone, 0}, {kRun, kSectorRunItem}, {kRun, kSensitivityItem}, {kRun, kTimeSpecsItem},
    {kRun, kRangeSpecsItem}, {kNone, 0}, {kFile, kOpenItem}, {kFile, kExportTextItem}, {kSpecial, 0},
};

bool enabled(SInt16 menu, SInt16 item) { return item_enabled(loaded_menu(menu), item); }

void default_file(SInt16 item) { do_file_command(item, 0); }
void default_run(SInt16 item) { do_run_command(item, 0); }
void default_find() { do_menu_item(kDiagramMenu, 1); }

void default_print_front_drawing()
{
    WindowPtr front = FrontWindow();
    if (!front || !is_drawing_window(front))
        return;
    const SInt16 view = view_kind_of_window(front);
    if (view == -1 || view == 4)
        return;
    print_front_window_job();
}

void print_front_drawing()
{
    // Without a valid print record the user gets an alert and printing does not start.
    if (!print_record_valid(current_print_setup())) {
        show_alert_text(kPrintingList, kNoPrintRecordItem);
        return;
    }
    WindowPtr front = FrontWindow();
    begin_modal();
    g_sink.print_front_drawing();
    end_modal();
    // The window that was in front before printing is selected again after the modal state ends.
    if (front)
        SelectWindow(front);
}

Run_Specs *run_specs_now() { return current_run_specs(); }

void restore_all()
{
    if (Run_Specs *specs = run_specs_now())
        specs->run_flags &= ~kRunEnded;
    // A paused run is stopped first and the restore is then issued without asking the menu. In
    // other states the menu item has to be enabled.
    if (run_state_now() == kRunPaused) {
        g_sink.run(kStopItem);
        g_sink.restore(kRestoreAllItem);
    } else if (enabled(kRestoreMenu, kRestoreAllItem)) {
        g_sink.restore(kRestoreAllItem);
    }
}

void special(SInt16 command)
{
    // Switches on the command number, not the item: 26 and 27 both carry kRunItem, but 26 resumes
    // a paused run, while 27 starts one unless the last run is flagged as ended.
    switch (command) {
    case 8:
        if (enabled(kFileMenu, kPrintItem))
            print_front_drawing();
        break;
    case 11:
        if (enabled(kDiagramMenu, 1))
            g_sink.find();
        break;
    case 21: restore_all(); break;
    case 26:
        if (run_state_now() == kRunPaused && enabled(kRunMenu, kRunItem))
            g_sink.run(kRunItem);
        break;
    case 27: {
        const Run_Specs *specs = run_specs_now();
        if (specs && (specs->run_flags & kRunEnded)) {
            show_alert_text(kStoryWhilePausedList, kRunEndedItem);
            return;
        }
        if (enabled(kRunMenu, kRunItem))
            g_sink.run(kRunItem);
        break;
    }
    case 36: g_sink.print_marked_items(); break;
    default: break;
    }
}

} // namespace

void reset_button_command_sink()
{
    // The initialisers are positional and have to follow the order of the members of
    // Button_Command_Sink.
    g_sink = Button_Command_Sink{default_file, do_restore_command, default_run, default_find,
                                 default_print_front_drawing, print_chosen_objects};
}

Button_Command_Sink &button_command_sink()
{
    // The file member stands for the whole set: if it is null, the next call replaces all the
    // members with the defaults, including others set by hand.
    if (!g_sink.file)
        reset_button_command_sink();
    return g_sink;
}

void perform_menu_command(SInt16 item)
{
    if (item < 1 || item > kLastButtonCommand)
        return;
    // Called for its side effect, which installs the defaults if nothing has been set yet; the
    // members are called without a test from here on.
    button_command_sink();
    const Command c = kCommands[item];
    switch (c.group) {
    case kFile:
        // A disabled item returns before the flag is touched, so button_file_command_issued
        // reports commands that were really issued.
        if (!enabled(kFileMenu, c.item))
            return;
        if (item == 6 || item == 34)
            g_file_command = true; // before: the command replaces the document
        g_sink.file(c.item);
        // Commands 1, 2 and 9 are close, close window and quit; their flag is raised after the
        // command has returned.
        if (item == 1 || item == 2 || item == 9)
            g_file_command = true;
        if (item == 34)
            set_quit_flag(false);
        break;
    case kRestore:
        if (enabled(kRestoreMenu, c.item))
            g_sink.restore(c.item);
        break;
    case kRun:
        if (enabled(kRunMenu, c.item))
            g_sink.run(c.item);
        break;
    case kSpecial: special(item); break;
    case kNone: break;
    }
}

bool button_file_command_issued() { return g_file_command; }

void clear_button_file_command() { g_file_command = false; }

void clear_button_clicks()
{
    g_file_command = false;
    // Forgets the message without invalidating or drawing. With the window null,
    // click_in_button_message answers false from here on.
    g_message = Message_Box{}; // its window went with the document
}
