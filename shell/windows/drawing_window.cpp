// Drawing windows: making them, the view mode, the current drawing window and the handler.
//
// Sections: state; making and disposing; the record; the view mode; the current drawing window;
// the handler's messages; work on drawing windows.
#include "shell/windows/drawing_window.h"

#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/menus/menu_states.h"
#include "shell/program/app_main.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/program/frame.h"
#include "shell/windows/generic_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/windows/window_layer.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>

namespace {

// --- State ---

constexpr SInt16 kEquationViewKind = 4;
constexpr SInt16 kDocumentMenu = 204;
constexpr SInt16 kPlayMenu = 205;
constexpr SInt16 kPanelViewType = 1;
// The scroll bars take this much off the right and bottom edges. scroll_steps leaves it out of the
// content, and draw erases the two strips itself while the bars are hidden.
constexpr SInt16 kBarStrip = 15;
constexpr SInt16 kHalfZoomStep = 768;   // the arrows step 4 units here
constexpr SInt16 kQuarterZoomStep = 1536; // and 2 here, 8 at any other zoom

// The mode that goes with g_current. Entering and activating a window set it from that window's
// view, and set_view_mode_value changes it without touching a window.
SInt16 g_view_mode = 0;
WindowPtr g_current = nullptr;
// Borrowed from the current window's record, which owns the editor, so it has to be dropped before
// that editor is disposed of.
TEHandle g_shared_te = nullptr;
bool g_window_active = false;
bool g_restore_switch = false; // clear at start: the first activation forgets the content click

// The globals as they stood before a bracket opened. enter_drawing_window fills one entry and
// leave_drawing_window puts the last one back, so brackets close in the reverse of the order they
// opened.
struct Entered {
    WindowPtr window;
    TEHandle te;
    bool active;
    GrafPtr port;
    SInt16 mode;
    bool pushed; // the window's drawing went onto the drawing stack
};
constexpr int kEnterDepth = 4;
Entered g_entered[kEnterDepth];
int g_enter_depth = 0;

// True for a run in progress only. A paused run answers false, which is why close_message tests
// the pause separately.
bool running() { return run_state().state == kRunRunning; }

// The view mode a view kind stands for.
SInt16 mode_of_view_kind(SInt16 kind)
{
    // View kinds and view modes are two different numberings. A kind 11 window showing the model
    // layer has view kind 3 and so mode 0; showing the equation view it has view kind 4 and mode
    // 2.
    static const SInt16 kModes[7] = {4, 3, 1, 0, 2, 5, 6};
    return kind >= 0 && kind <= 6 ? kModes[kind] : SInt16(-1);
}

// Takes the mode as an argument instead of reading g_view_mode, because it is asked about windows
// that are not current, or not made yet.
SInt16 top_margin_for_mode(SInt16 mode)
{
    return pref_flag_12(current_parts().play) && mode == 0 ? 0 : kTopStripHeight;
}

bool is_front_and_active(WindowPtr window)
{
    return window && window == front_document_window() && loop_state().drawing_active;
}

// Makes the window's drawing current for the bracket's life.
class Drawing_Pushed {
public:
    // Remembers whether the push took effect, so that the destructor pops only what this object
    // pushed. A null drawing is never pushed, and pushed() then answers false.
    explicit Drawing_Pushed(Drawing_Handle drawing) : pushed_(drawing && push_drawing_model(drawing)) {}
    ~Drawing_Pushed()
    {
        if (pushed_)
            pop_drawing_model();
    }
    // A copy would pop the drawing stack a second time for a single push.
    Drawing_Pushed(const Drawing_Pushed &) = delete;
    Drawing_Pushed &operator=(const Drawing_Pushed &) = delete;
    bool pushed() const { return pushed_; }

private:
    bool pushed_;
};

// What entering and activation both make current for a window.
void make_window_drawing_current(Drawing_Window_Record *rec)
{
    // Every caller makes the window's drawing current before coming here, since the grid and the
    // palette are set up without being told which drawing they are for.
    setup_page_grid(0);
    hook_layout_palette_buttons();
    g_shared_te = rec->text_edit;
    svc_set_diagram_font();
}

} // namespace

// --- Making and disposing ---

WindowPtr create_drawing_window(SInt16 kind, ConstStringPtr title, Drawing_Handle drawing, bool shown)
{
    GrafPtr saved;
    GetPort(&saved);
    Rect frame;
    frame_usable_rect(&frame);
    // Worked out from the kind and the drawing because there is no window to ask yet. The mode
    // decides where the vertical bar starts.
    const SInt16 mode = mode_of_view_kind(view_kind_of_drawing(kind, drawing));
    Window_Template tmpl;
    tmpl.visible = shown;
    tmpl.is_document = true;
    tmpl.h_bar = tmpl.v_bar = true;
    tmpl.kind = kind;
    tmpl.wind_id = kDrawingWindowTemplate;
    tmpl.h_bar_left = kToolStripWidth;
    // One below the top strip: 22 + 1 = 23 where the strip shows, 0 + 1 = 1 where it is hidden.
    // scroll_steps places the top of the content by the same sum.
    tmpl.v_bar_top = SInt16(top_margin_for_mode(mode) + 1);
    tmpl.frame = &frame;
    // Cleared memory, so the saved click and chrome marks start at 0 and a first activation finds
    // nothing to restore.
    auto *rec = reinterpret_cast<Drawing_Window_Record *>(NewPtrClear(Size(sizeof(Drawing_Window_Record))));
    if (!rec)
        return nullptr;
    rec->drawing = drawing;
    rec->saved_tool = kToolPointer;
    rec->saved_remembered_tool = kToolPointer;
    const Rect edit_box{0, 0, 10, 20};
    rec->text_edit = TENew(&edit_box, &edit_box);
    if (!rec->text_edit) {
        DisposePtr(reinterpret_cast<Ptr>(rec));
        return nullptr;
    }
    (*rec->text_edit)->crOnly = -1;
    WindowPtr window = create_window(tmpl, rec);
    // Without a window nothing else holds the editor and the record, so both are freed here and
    // the caller's port comes back.
    if (!window) {
        TEDispose(rec->text_edit);
        DisposePtr(reinterpret_cast<Ptr>(rec));
        SetPort(saved);
        return nullptr;
    }
    // From here the port is the new window's, so the clip, the bold face and the size 9 below
    // apply to it and not to the caller's port.
    SetPort(window);
    (*rec->text_edit)->inPort = window; // the names are edited in this window, not the port before it
    const Rect port = window->portRect;
    ClipRect(&port);
    TextFace(bold);
    TextSize(9);
    const Rect content = window_content_rect(window);
    set_zoom_states(window, &content, nullptr);
    if (title && view_kind_of_window(window) >= 0 && drawing)
        set_window_title(window, title);
    // A window made hidden leaves the caller's port current. One made visible stays the current
    // port on return.
    if (!shown)
        SetPort(saved);
    return window;
}

void dispose_drawing_window(WindowPtr window)
{
    Drawing_Window_Record *rec = drawing_window_record(window);
    // A window without a drawing record has no editor or record to free, and is still disposed of.
    if (!rec) {
        dispose_window(window);
        return;
    }
    // Comes before TEDispose, because the globals may still point at this window and its editor.
    if (window == g_current)
        clear_current_drawing_window();
    // An open bracket may have saved this window as the one to return to. With the null,
    // leave_drawing_window comes back to no current window.
    for (int i = 0; i < g_enter_depth; ++i)
        if (g_entered[i].window == window)
            g_entered[i].window = nullptr;
    if (loop_state().front_window == window)
        loop_state().front_window = nullptr;
    if (rec->text_edit)
        TEDispose(rec->text_edit);
    DisposePtr(reinterpret_cast<Ptr>(rec));
    dispose_window(window);
}

// --- The record ---

Drawing_Window_Record *drawing_window_record(WindowPtr window)
{
    return static_cast<Drawing_Window_Record *>(window_record(window));
}

Drawing_Handle drawing_window_model(WindowPtr window)
{
    Drawing_Window_Record *rec = drawing_window_record(window);
    return rec ? rec->drawing : nullptr;
}

void set_drawing_window_model(WindowPtr window, Drawing_Handle drawing)
{
    // Changes the record alone. The drawing that was there is not disposed of, and the globals and
    // the drawing stack stay as they are until the window is next entered or activated.
    if (Drawing_Window_Record *rec = drawing_window_record(window))
        rec->drawing = drawing;
}

void set_drawing_window_title(WindowPtr window, ConstStringPtr title)
{
    if (drawing_window_model(window) && view_kind_of_window(window) >= 0)
        set_window_title(window, title);
}

// --- The view mode ---

SInt16 view_mode() { return g_view_mode; }
void set_view_mode_value(SInt16 mode) { g_view_mode = mode; }
SInt16 view_mode_of_window(WindowPtr window) { return mode_of_view_kind(hook_view_kind_of_window(window)); }
SInt16 top_strip_height() { return top_strip_hidden() ? 0 : kTopStripHeight; }

// --- The current drawing window ---

WindowPtr current_drawing_window() { return g_current; }
bool drawing_window_is_active() { return g_window_active; }
TEHandle shared_text_edit() { return g_shared_te; }
void set_shared_text_edit(TEHandle te) { g_shared_te = te; }

void clear_current_drawing_window()
{
    g_current = nullptr;
    g_window_active = false;
    g_shared_te = nullptr;
}

void clear_activation_restore_switch() { g_restore_switch = false; }

// The window must have a drawing record, and each call needs one leave_drawing_window. draw and
// deactivate meet the first condition because drawing_window_handler returns early for a window
// without a record.
void enter_drawing_window(WindowPtr window)
{
    Drawing_Window_Record *rec = drawing_window_record(window);
    if (!rec || g_enter_depth >= kEnterDepth)
        return;
    Entered &e = g_entered[g_enter_depth++];
    // Taken before any global changes. The port is filled in by the next call, and pushed stays
    // false until the drawing stack has accepted the drawing.
    e = Entered{g_current, g_shared_te, g_window_active, nullptr, g_view_mode, false};
    GetPort(&e.port);
    g_current = window;
    g_window_active = is_front_and_active(window);
    SetPort(window);
    g_view_mode = view_mode_of_window(window);
    // Has to come before make_window_drawing_current, which works on the current drawing. The
    // result tells leave_drawing_window whether there is anything to pop.
    e.pushed = rec->drawing && push_drawing_model(rec->drawing);
    make_window_drawing_current(rec);
}

void leave_drawing_window()
{
    if (g_enter_depth == 0)
        return;
    const Entered e = g_entered[--g_enter_depth];
    g_current = e.window;
    g_shared_te = e.te;
    g_window_active = e.active;
    if (e.port)
        SetPort(e.port);
    g_view_mode = e.mode;
    if (e.pushed)
        pop_drawing_model();
    // Entering reworked the grid, palette and font for the other window, so they are worked out
    // again for the one returned to. Its drawing is pushed just for that, and g_shared_te ends as
    // that window's own editor.
    if (Drawing_Window_Record *rec = drawing_window_record(g_current)) {
        Drawing_Pushed once(rec->drawing);
        make_window_drawing_current(rec);
    }
}

// --- The handler's messages ---

namespace {

// Fills in the steps, ranges and content rectangle the generic layer scrolls by. The equation view
// answers through its own hook; a drawing without specs leaves the state as it was passed in.
void scroll_steps(WindowPtr window, Drawing_Window_Record *rec, Scroll_State *state)
{
    if (hook_view_kind_of_window(window) == kEquationViewKind) {
        SetPort(window); // the view measures its font in the window's port
        hook_equation_view_scroll_steps(state);
        return;
    }
    Drawing_Pushed current(rec->drawing);
    const Draw_Specs *specs = current.pushed() ? current_draw_specs() : nullptr;
    if (!specs)
        return;
    // A zoom of 0 or less counts as 128, which is 1 to 1 against the scale_den of 128 below.
    const SInt16 zoom = specs->zoom > 0 ? specs->zoom : SInt16(128);
    const SInt16 line = zoom == kHalfZoomStep ? 4 : zoom == kQuarterZoomStep ? 2 : 8;
    const Rect port = window->portRect;
    const SInt16 margin = top_margin_for_mode(view_mode_of_window(window));
    const SInt32 width = port.right - port.left, height = port.bottom - port.top;
    state->v_line = state->h_line = line;
    // A page is nine tenths of the visible part, so some of the old view stays in sight. The 40 is
    // the 25 of the tool strip and the 15 of the bar: a port 640 wide gives 600 * 9 / 10 = 540.
    // The floor of 1 keeps a tiny window from getting a zero or negative step.
    state->h_page = SInt16(std::max<SInt32>(1, (width - 40) * 9 / 10));
    state->v_page = SInt16(std::max<SInt32>(1, (height - margin - 15) * 9 / 10));
    state->v_value = specs->scroll_origin.v;
    state->h_value = specs->scroll_origin.h;
    // The extent of the drawing's own pages, whichever drawing the grid was worked out for last.
    const Page_Grid &grid = page_grid();
    // A page count below 1 counts as one page. The product is made in 32 bits and capped before it
    // is narrowed: 3 pages of 700 against a limit of 2000 give 2100, then 2000.
    const SInt32 down = std::max<SInt16>(specs->pages_down, 1), across = std::max<SInt16>(specs->pages_across, 1);
    const SInt16 extent_v = SInt16(std::min<SInt32>(down * grid.page_height, grid.limit_height));
    const SInt16 extent_h = SInt16(std::min<SInt32>(across * grid.page_width, grid.limit_width));
    // A negative answer from scroll_limit becomes 0, so the range never ends before it starts.
    state->v_max = std::max<SInt16>(0, scroll_limit(extent_v));
    state->h_max = std::max<SInt16>(0, scroll_limit(extent_h));
    state->scale_num = zoom;
    state->scale_den = 128;
    // A port of 640 by 480 at the origin with the strip showing gives top 23, left 25, bottom 465
    // and right 625. click later clips to the content rectangle kept in the window's scroll state.
    state->content = port;
    state->content.top = SInt16(state->content.top + margin + 1);
    state->content.left = SInt16(state->content.left + kToolStripWidth);
    state->content.bottom = SInt16(state->content.bottom - kBarStrip);
    state->content.right = SInt16(state->content.right - kBarStrip);
}

void close_message(WindowPtr window, SInt16 *answer)
{
    // Nothing closes during a run. A paused run blocks closing only while sensitivity is on.
    if (running() || (run_state().state == kRunPaused && sensitivity_on())) {
        *answer = kCloseKeep;
        return;
    }
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    if (is_main_view_window(book, window)) {
        *answer = kCloseKeep;
        close_model_document(); // asks first when there are unsaved changes
        return;
    }
    *answer = kCloseHide;
}

// Makes the window current for good, so it sets the drawing instead of pushing it as a bracket
// does. A window without a drawing or without specs changes nothing.
void activate(WindowPtr window, Drawing_Window_Record *rec)
{
    if (!rec->drawing || !drawing_specs(rec->drawing))
        return;
    Loop_State &loop = loop_state();
    SetPort(window);
    g_view_mode = view_mode_of_window(window);
    set_drawing_model(rec->drawing);
    g_current = window;
    g_window_active = is_front_and_active(window);
    make_window_drawing_current(rec);
    // The tool always goes back to the pointer, whatever saved_tool holds. Only the remembered
    // tool and the two click marks return from the record.
    svc_select_tool(kToolPointer);
    hook_set_remembered_tool(SInt16(rec->saved_remembered_tool));
    loop.content_click = rec->saved_content_click != 0;
    // With the switch clear, this activation drops the saved content click and sets the switch, so
    // later activations restore theirs.
    if (!g_restore_switch) {
        rec->saved_content_click = 0;
        loop.content_click = false;
        g_restore_switch = true;
    }
    loop.chrome_mark = rec->saved_chrome_mark != 0;
    hook_clip_diagram_content();
    if (hook_view_kind_of_window(window) == kEquationViewKind)
        hook_equation_view_menus(true);
    else
        hook_adjust_diagram_menus(true);
    menus_follow_lock(); // the lock holds in one view mode only, and this window's may differ
    hook_draw_tool_strip(true);
    hook_unclip_diagram_content();
    update_scroll_bars(window);
    hook_hilite_pad_scroll_bars(0);
}

// The tool and click marks are saved first, while the loop state still holds this window's values.
// The bracket is needed because another window may already be current, and the tool availability
// is then set for whichever window is current after it closes.
void deactivate(WindowPtr window, Drawing_Window_Record *rec)
{
    Loop_State &loop = loop_state();
    rec->saved_tool = svc_current_tool();
    rec->saved_remembered_tool = hook_remembered_tool();
    rec->saved_content_click = loop.content_click ? 1 : 0;
    rec->saved_chrome_mark = loop.chrome_mark ? 1 : 0;
    enter_drawing_window(window);
    hook_clip_diagram_content();
    if (hook_view_kind_of_window(window) == kEquationViewKind)
        hook_equation_view_menus(false);
    else
        hook_adjust_diagram_menus(false);
    hook_draw_tool_strip(false);
    hook_unclip_diagram_content();
    update_scroll_bars(window);
    hook_hilite_pad_scroll_bars(255);
    leave_drawing_window();
    hook_update_tool_availability(is_front_and_active(g_current));
}

void draw(WindowPtr window, Drawing_Window_Record *rec)
{
    enter_drawing_window(window);
    // With the bars hidden their strips are cleared here. The colours are set first because
    // EraseRect fills with the background colour, which kMessageBeforeUpdate may have set to the
    // drawing's own. In a 640 by 480 port the strips start at 625 across and 465 down.
    if (!scroll_bars_shown(window)) {
        const Rect port = window->portRect;
        Rect right = port, bottom = port;
        right.left = SInt16(right.right - kBarStrip);
        bottom.top = SInt16(bottom.bottom - kBarStrip);
        PmForeColor(1);
        PmBackColor(0);
        EraseRect(&right);
        EraseRect(&bottom);
    }
    hook_clip_diagram_content();
    const bool story_shown = drawing_flag_4(rec->drawing);
    if (!story_shown)
        hook_sync_diagram_movies(true);
    hook_draw_tool_strip(is_front_and_active(window));
    if (hook_view_kind_of_window(window) == kEquationViewKind) {
        hook_draw_equation_view(window);
    } else {
        hook_draw_diagram_update(window);
        // Breaks and numbers come after the diagram so that they lie on top of it.
        draw_diagram_page_breaks();
        draw_diagram_page_numbers();
        if (!story_shown)
            hook_draw_movie_controllers(window);
    }
    hook_unclip_diagram_content();
    leave_drawing_window();
    // Runs after the bracket has closed, so g_current is again the window that was current before
    // the drawing, not necessarily the one just drawn.
    hook_update_tool_availability(is_front_and_active(g_current));
}

// The window's clip, put back as the click ends unless the window may be gone.
class Clip_Keeper {
public:
    // Saves the clip of the current port, so it must be made after SetPort(window). If no region
    // can be had, nothing is saved and nothing is put back.
    Clip_Keeper() : kept_(NewRgn())
    {
        if (kept_)
            GetClip(kept_);
    }
    ~Clip_Keeper()
    {
        if (!kept_)
            return;
        if (restore_)
            SetClip(kept_);
        DisposeRgn(kept_);
    }
    Clip_Keeper(const Clip_Keeper &) = delete;
    Clip_Keeper &operator=(const Clip_Keeper &) = delete;
    // After this the destructor still frees the region but no longer touches the port.
    void forget() { restore_ = false; }

private:
    RgnHandle kept_;
    bool restore_ = true;
};

// Offers the click in a fixed order: during a run to buttons and devices, then to the equation
// view or a pad, then to the chrome, and last to the diagram.
void click(WindowPtr window, Drawing_Window_Record *rec, const EventRecord *event)
{
    Loop_State &loop = loop_state();
    loop.chrome_mark = false;
    SetPort(window);
    Clip_Keeper clip;
    const Window_Record *frame = window_record_of(window);
    Rect content = frame ? frame->scroll.content : window->portRect;
    ClipRect(&content);
    // The event carries global coordinates, and the conversion uses the current port, which must
    // already be this window.
    Point local = event->where;
    GlobalToLocal(&local);
    if (running()) {
        // Buttons and devices are looked up in the window's own drawing, whichever layer it shows.
        Drawing_Pushed shown(rec->drawing);
        // A negative number means no button was hit. A button that does not take the click lets it
        // fall through to the devices, which are asked only with the pointer tool.
        const SInt16 button = hook_button_at_point(local);
        if (button >= 0 && hook_button_object_click(button, event))
            return;
        if (svc_current_tool() == kToolPointer && hook_device_click(event))
            return;
    }
    auto to_diagram = [&] {
        Drawing_Pushed current(rec->drawing);
        hook_drawing_content_click(window, event);
        if (hook_button_file_command_issued()) {
            clip.forget(); // the document, and the window, may have been replaced
            return;
        }
        hook_check_drawing_consistency();
    };
    // Mode 2 is the equation view. It has no pads, so only the chrome is asked before the view
    // gets the click.
    if (view_mode_of_window(window) == 2) {
        if (hook_diagram_chrome_click(window, local, event) != kChromeOutside)
            loop.chrome_mark = true;
        else
            hook_click_equation_view(event);
        return;
    }
    Rect diagram{};
    // A pad inside the diagram gets the click before the chrome is asked, and gets it during a run
    // too. Elsewhere a run sends nothing to the diagram.
    if (hook_diagram_content_rect(&diagram) && PtInRect(local, &diagram) && hook_pad_at_point(local))
        to_diagram();
    else if (running() || hook_diagram_chrome_click(window, local, event) != kChromeOutside)
        loop.chrome_mark = true; // a run leaves the diagram alone
    else
        to_diagram();
}

} // namespace

// The return value is 0 for every message; answers go back through the argument. Messages that
// need an argument do nothing with it when it is null.
long drawing_window_handler(WindowPtr window, SInt16 message, void *argument)
{
    Drawing_Window_Record *rec = drawing_window_record(window);
    if (!rec)
        return 0;
    Port_Keeper keep;
    switch (message) {
    case kMessageScrollSteps:
        if (argument)
            scroll_steps(window, rec, static_cast<Scroll_State *>(argument));
        break;
    case kMessageSizeLimits:
        // Runs even without an argument, so this message also lays out the mode buttons for the
        // window's view.
        hook_layout_mode_buttons(view_mode_of_window(window));
        if (argument)
            *static_cast<Rect *>(argument) = window_size_limits();
        break;
    case kMessageClose:
        if (argument)
            close_message(window, static_cast<SInt16 *>(argument));
        break;
    case kMessageActivate:
        activate(window, rec);
        break;
    case kMessageDeactivate:
        deactivate(window, rec);
        break;
    case kMessageResized:
        if (argument) {
            // The strip's cell just above the horizontal bar moves with the bottom edge.
            const Point size = *static_cast<Point *>(argument);
            // Takes the lower of the port's present bottom and the one the new size gives. A port
            // from 0 to 480 resized to 500 gives 500, and the cell runs from 464 to 486.
            const SInt16 bottom = std::max(window->portRect.bottom, SInt16(window->portRect.top + size.v));
            const Rect cell{SInt16(bottom - 14 - kTopStripHeight), -4, SInt16(bottom - 14), kToolStripWidth};
            SetPort(window);
            InvalRect(&cell);
        }
        break;
    case kMessageDraw:
        draw(window, rec);
        break;
    case kMessageClick:
        if (argument)
            click(window, rec, static_cast<const EventRecord *>(argument));
        break;
    case kMessageIdle:
        if (current_drawing_model() && !running() && loop_state().drawing_active)
            hook_adjust_diagram_cursor(false);
        break;
    case kMessageBeforeUpdate: {
        SetPort(window);
        SInt16 background = 0;
        // The equation view, and a drawing without specs, keep background 0.
        if (hook_view_kind_of_window(window) != kEquationViewKind)
            if (Draw_Specs_Handle specs = drawing_specs(rec->drawing))
                background = shell_services().clamp_colour_index((*specs)->background_colour, 0, -1);
        PmBackColor(background);
        break;
    }
    case kMessageScrolled:
        // Stores the position in the window's own drawing, where scroll_steps reads it the next
        // time. It goes in before the hooks run, so they find the new origin. A Point lists the
        // vertical value first.
        if (auto *state = static_cast<Scroll_State *>(argument))
            if (Draw_Specs_Handle specs = drawing_specs(rec->drawing))
                (*specs)->scroll_origin = Point{state->v_value, state->h_value};
        hook_drawing_scrolled();
        hook_place_scroll_bars(true);
        break;
    default:
        break;
    }
    // Port_Keeper would otherwise make a disposed window the current port as it goes out of scope.
    if (keep.saved == window && !is_window(window))
        keep.saved = window_manager_port(); // the message closed the window
    return 0;
}

// --- Work on drawing windows ---

void scroll_drawing_window(WindowPtr window, SInt16 bar, SInt16 part)
{
    if (!drawing_window_record(window) || pref_flag_11(current_parts().play) || !scroll_bars_shown(window))
        return;
    scroll_window(window, bar, part);
}

void invalidate_view_window_top_strip()
{
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(current_parts().book), kPanelViewType);
    // A hidden window has nothing on screen to redraw.
    if (!window || !window_peek(window)->visible)
        return;
    Port_Keeper keep;
    SetPort(window);
    const Rect band{-1, 1, top_strip_height(), window->portRect.right};
    InvalRect(&band);
}

namespace {

void rebuild_menu(SInt16 menu_id, const std::string &text)
{
    MenuHandle menu = loaded_menu(menu_id);
    if (!menu)
        return;
    // Item 1 is deleted each time because the rest move up after every deletion.
    while (CountMItems(menu) > 0)
        DelMenuItem(menu, 1);
    // Appended as a blank first, so that the title's characters are never read as item marks.
    const unsigned char blank[2] = {1, ' '};
    AppendMenu(menu, blank);
    Str255 title;
    string_to_pstring(text, title);
    SetItem(menu, 1, title);
}

} // namespace

void rebuild_document_menu(Handle book)
{
    // A Book without a Play leaves the menu with the text it had.
    Book_Handle play = first_play(reinterpret_cast<Book_Handle>(book));
    if (play)
        rebuild_menu(kDocumentMenu, document_title(play));
}

void rebuild_play_menu(Handle book)
{
    Book_Handle play = first_play(reinterpret_cast<Book_Handle>(book));
    if (play)
        rebuild_menu(kPlayMenu, play_name(play));
}
