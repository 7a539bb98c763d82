// In-place editing of text blocks, their scrolling, the text block tool and the export of
// documentation blocks.
#include "diagram/editing/text_block_editing.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/tools/hover.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/files/files.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The two arrows and the thumb are each as high as the bar is wide, so the thumb travels over the
// bar's height less three of these: a bar 148 high leaves 148 - 48 = 100.
constexpr SInt16 kScrollBarWidth = 16;
constexpr SInt16 kNoDocumentationBlocks = 140; // of list 2001
constexpr SInt16 kDocumentationCopied = 141;   // of list 2001
constexpr SInt16 kDocumentMessages = 1001;
constexpr SInt16 kNotATextFile = 9;            // of list 1001
constexpr SInt16 kCannotWrite = 23;            // of list 1001
constexpr SInt16 kUntitled = 2;                // of list 3000
constexpr SInt16 kEditMessages = 1002;
constexpr SInt16 kTextCopyFailed = 47;         // of list 1002
constexpr SInt16 kTextCutFailed = 48;          // of list 1002
// How long a new block waits for the mouse button to come up before a held button turns into a
// drag. A tick is a sixtieth of a second, so 9 is 0.15 s.
constexpr SInt32 kDragWaitTicks = 9;
constexpr OSType kTextFileType = FOUR_CC('T', 'E', 'X', 'T');
// The type of a file that has no known type. save_documentation lets such a file be overwritten
// just as it does a text file.
constexpr OSType kAnyFileType = FOUR_CC('?', '?', '?', '?');

SInt32 s(SInt32 n) { return scale_length(n); }

// The result is tested for zero or less before editing begins, so a block drawn too small to read
// is not opened for typing.
SInt16 scaled_size(const diagram_struct *o) { return SInt16(std::min<SInt32>(s(o->size), 127)); }

// The text area: the frame inset by the margin, less the scroll bar.
Rect text_area(SInt16 index)
{
    // The result is in window coordinates and so goes stale when the window scrolls. The inset
    // comes before the scroll bar is taken off, and the right edge never passes the left one, so a
    // very narrow block gives an empty area and not an inverted one.
    Rect r = tblock_frame_window_rect(index);
    const SInt16 i = tblock_inset(index);
    InsetRect(&r, i, i);
    const diagram_struct *o = object_record(index);
    if (o && o->has_scroll_bar)
        r.right = SInt16(std::max<SInt32>(r.left, r.right - s(kScrollBarWidth)));
    return r;
}

// The shared record back in the diagram's style: returns only, no automatic scrolling.
void restore_diagram_style(TEHandle te)
{
    // apply_object_font_to_te turned wrapping and automatic scrolling on in this shared record, so
    // both have to be undone when a block lets go of it. A negative crOnly breaks lines at returns
    // alone.
    set_diagram_font();
    (*te)->txFont = 1;
    (*te)->txFace = 0;
    (*te)->txSize = std::max<SInt16>(diagram_text_size(), 1);
    (*te)->lineHeight = std::max<SInt16>(diagram_line_height(), 1);
    (*te)->fontAscent = diagram_ascent();
    (*te)->crOnly = -1;
    (*te)->autoView = false;
}

std::string record_text(TEHandle te)
{
    // The text handle carries no terminating zero, so teLength decides how much is copied. The
    // copy is the caller's own and survives the record being emptied, which end_tblock_edit relies
    // on.
    if (!te || !(*te)->hText || (*te)->teLength <= 0)
        return {};
    return std::string(*(*te)->hText, size_t((*te)->teLength));
}

SInt16 line_count(SInt16 index)
{
    // Both start at 0, so a call that fills in nothing counts as no lines.
    SInt16 line = 0, lines = 0;
    tblock_rects(index, &line, &lines);
    return lines;
}

// The diagram's port for a tracking loop, the caller's put back at the end.
struct Diagram_Port_Made_Current {
    // As a member it is built before the constructor body runs, so it notes the caller's port
    // before SetPort replaces it.
    Port_Keeper keep;
    Diagram_Port_Made_Current()
    {
        if (GrafPtr port = diagram_port())
            SetPort(port);
    }
};

void frame_outline(const Rect &r)
{
    // In XOR mode a second call with the same rectangle restores the pixels, so calls must come in
    // pairs. The pen is put back because other drawing shares the port.
    PenState pen;
    GetPenState(&pen);
    PenMode(patXor);
    PenPat(&kPatGray);
    PenSize(1, 1);
    FrameRect(&r);
    SetPenState(&pen);
}

// The smallest frame of a block: one line with its margins (with a scroll bar room for its
// arrows, raised in whole lines, unless asked without) and the width of " M" with the inset on
// both sides.
Point tblock_min_size(SInt16 index, bool room_for_scroll_bar = true)
{
    const diagram_struct *o = object_record(index);
    // set_object_font leaves the block's font in the port, so the width on the next line has to be
    // measured before set_diagram_font takes it away again. The minimum of 1 guarantees that the
    // loop below ends.
    const SInt16 line = std::max<SInt16>(set_object_font(index), 1);
    const SInt16 width = SInt16(StringWidth(reinterpret_cast<ConstStringPtr>("\002 M")) + 2 * tblock_inset(index));
    set_diagram_font();
    const SInt16 b = SInt16(s(tblock_margin_base(index))), m = tblock_text_margin(index);
    // With a line of 12, b = 2 and m = 3 the height is 12 + 4 + 6 = 22. A scroll bar asks for at
    // least 2 * (29 - 5) = 48, so the loop goes 22, 34, 46, 58. The result is in window pixels,
    // and callers convert it to model units.
    SInt32 height = line + 2 * b + 2 * m;
    if (o && o->has_scroll_bar && room_for_scroll_bar)
        while (height < 2 * (29 - b - m))
            height += line;
    return Point{SInt16(height), width};
}

// Where a resized block may reach (model units): 10 units inside the drawing limit, and for a
// block in a container the container's frame inset by 8.
Rect resize_bounds(SInt16 index)
{
    const Point most = drawing_limit();
    Rect bounds{1, 1, SInt16(most.v - 10), SInt16(most.h - 10)};
    const SInt16 box = container_of(index);
    // A block outside any container, or one whose container has no frame set, keeps the drawing's
    // bounds alone.
    if (const diagram_struct *b = object_record(box); b && rect_is_set(b->frame)) {
        Rect frame = b->frame;
        InsetRect(&frame, 8, 8);
        // Each edge takes the tighter of the two limits. A container frame from 100 to 400 across
        // lets the block reach from 108 to 392, if the drawing is wide enough.
        bounds.top = std::max(bounds.top, frame.top);
        bounds.left = std::max(bounds.left, frame.left);
        bounds.bottom = std::min(bounds.bottom, frame.bottom);
        bounds.right = std::min(bounds.right, frame.right);
    }
    return bounds;
}

// The frame as it follows the mouse from the pressed corner, the opposite corner held: at least
// the smallest size, and within the bounds unless the start itself lies beyond them (model units).
Rect resized_frame(const Rect &start, SInt16 nub, Point mouse, Point smallest, const Rect &bounds)
{
    // The corners count from the bottom left: 0 is bottom left, 1 bottom right, 2 top right and 3
    // top left. compute_object_nubs has to number its rectangles the same way.
    const bool left = nub == 0 || nub == 3, top = nub == 2 || nub == 3;
    Rect r = start;
    // The smallest size is applied first and the bounds last, so the bounds win if the two
    // conflict. With the right edge at 200, a smallest width of 30 and a left bound of 1, a mouse
    // at 190 gives a left edge of 170 and a mouse at -5 gives 1.
    if (left)
        r.left = std::max(std::min<SInt16>(mouse.h, SInt16(r.right - smallest.h)), std::min(bounds.left, start.left));
    else
        r.right = std::min(std::max<SInt16>(mouse.h, SInt16(r.left + smallest.h)), std::max(bounds.right, start.right));
    if (top)
        r.top = std::max(std::min<SInt16>(mouse.v, SInt16(r.bottom - smallest.v)), std::min(bounds.top, start.top));
    else
        r.bottom = std::min(std::max<SInt16>(mouse.v, SInt16(r.top + smallest.v)), std::max(bounds.bottom, start.bottom));
    return r;
}

// The outline of a resize in progress (model units), drawn and erased in XOR around the scrolls
// of the window.
Rect g_resize_outline{};
void flip_resize_outline()
{
    // The outline is converted afresh at each flip, so it must be erased before the window scrolls
    // and drawn again after. Converting once and keeping window coordinates would leave a ghost
    // behind.
    Rect r = g_resize_outline;
    model_to_window_rect(&r);
    frame_outline(r);
}

// A drag-selection that runs past the text: the block, whether the next in-text step moves the
// scroll position, and the request left when the mouse went out of the window's content (bits 1
// up, 2 down, 4 left, 8 right) with the selection and mouse point at that moment.
struct Tblock_Drag {
    // -1 while no drag-selection runs. autoscroll_tblock then finds no edited block and does
    // nothing.
    SInt16 index = -1;
    UInt16 request = 0;
    long sel_start = 0, sel_end = 0;
    Point mouse{0, 0};
};
Tblock_Drag g_drag;

// Sixty ticks make a second, so text under a held button moves at most 15 steps a second.
constexpr UInt32 kAutoscrollWaitTicks = 4;

// Moves the edited block's text by whole lines (positive shows later lines) and keeps the first
// line in step.
void scroll_edited_lines(SInt16 index, TEHandle te, SInt16 lines)
{
    // set_tblock_scroll stops at 0 but knows no upper limit, so the caller must check the maximum
    // first, as autoscroll_tblock does. TEScroll takes a negative distance to move text up: one
    // line later at a height of 14 is -14.
    set_tblock_scroll(index, SInt16(tblock_scroll(index) + lines));
    TEScroll(0, SInt16(-lines * (*te)->lineHeight), te);
    inval_object(index);
}

// The record scrolls itself to keep the caret in view: a block with a scroll bar takes the
// whole line the record now starts at as its first line, and the record is aligned to it; a
// block without one shows its text from the top.
void follow_editor_scroll(SInt16 index, TEHandle te)
{
    // The height is a divisor below, so it must not be 0.
    const SInt16 height = std::max<SInt16>((*te)->lineHeight, 1);
    // How far the text's top lies above the visible area, which is the distance already scrolled
    // in pixels.
    const SInt32 moved = SInt32((*te)->viewRect.top) - (*te)->destRect.top;
    SInt16 first = 0;
    if (const diagram_struct *o = object_record(index); o && o->has_scroll_bar)
        first = SInt16(std::clamp<SInt32>((moved + height / 2) / height, 0, tblock_scroll_maximum(index)));
    set_tblock_scroll(index, first);
    const SInt32 wanted = SInt32(first) * height;
    if (wanted != moved)
        TEScroll(0, SInt16(moved - wanted), te);
}

} // namespace

// --- Editing in the shared record ---

bool tblock_editing(SInt16 index)
{
    // The editing state lives in the object's own selection word. begin_tblock_edit sets it, while
    // end_tblock_edit and resize_tblock put the plain select bit back. An index without a record
    // simply answers false.
    const diagram_struct *o = object_record(index);
    return o && o->kind == 't' && o->selection_state == kTextEditing;
}

void apply_object_font_to_te(SInt16 index, TEHandle te)
{
    const diagram_struct *o = object_record(index);
    if (!o || !te)
        return;
    const SInt16 size = std::max<SInt16>(scaled_size(o), 1), font = o->font, just = o->justification;
    const Style face = Style(o->face);
    Measuring_Port measuring;
    TextFont(font);
    TextFace(face);
    TextSize(size);
    FontInfo info{};
    // The line height is ascent, descent and leading plus one pixel, so 9 + 3 + 1 + 1 = 14. Scroll
    // distances are multiples of it. A crOnly of 0 wraps text at the destination rectangle, and
    // autoView lets TextEdit scroll to the caret, which follow_editor_scroll then turns into whole
    // lines.
    GetFontInfo(&info);
    (*te)->txFont = font;
    (*te)->txFace = face;
    (*te)->txSize = size;
    (*te)->lineHeight = SInt16(info.ascent + info.descent + info.leading + 1);
    (*te)->fontAscent = info.ascent;
    (*te)->just = just;
    (*te)->crOnly = 0;
    (*te)->autoView = true;
    set_diagram_font();
}

void load_tblock_editor(SInt16 index)
{
    TEHandle te = shared_text_edit();
    const diagram_struct *o = object_record(index);
    if (!te || !o)
        return;
    if (!o->story_shown) {
        (*te)->destRect = (*te)->viewRect = Rect{0, 0, 0, 0};
        return;
    }
    // The font comes first, because the line height it sets is used below to place the text at the
    // block's first line.
    apply_object_font_to_te(index, te);
    if (scaled_size(object_record(index)) <= 0)
        return;
    const Rect r = text_area(index);
    (*te)->viewRect = (*te)->destRect = r;
    // The text comes from the block and not from the record, so anything typed must be stored in
    // the block before a reload. The reload also loses the selection, which callers save and set
    // again.
    const std::string text = tblock_text(index);
    TESetText(text.data(), long(text.size()), te);
    // Works out the line breaks for the new rectangle and font.
    TECalText(te);
    // Only the destination moves, the view stays on the text area. A first line of 3 at a height
    // of 14 puts the text's top 42 pixels above the view.
    OffsetRect(&(*te)->destRect, 0, SInt16(-tblock_scroll(index) * (*te)->lineHeight));
}

void begin_tblock_edit(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    TEHandle te = shared_text_edit();
    // A block already being edited is left alone, so a second click in it does not reload the
    // text.
    if (!o || o->kind != 't' || !te || scaled_size(o) <= 0 || tblock_editing(index))
        return;
    // The shared record holds the text of one object at a time, so another active object is let go
    // before this one takes it.
    const SInt16 active = active_object();
    if (active >= 0 && active != index)
        deselect_all();
    if (!object_selected(index))
        select_object(index);
    if (!object_selected(index))
        return; // the document lock or the story refused it
    // Making an object active loads its name into the shared editor, so this has to come before
    // load_tblock_editor puts the block's text there.
    if (active_object() != index)
        set_active_object(index);
    object_record(index)->selection_state = kTextEditing;
    diagram_draw_state().run_values_shown = false; // editing ends the display of run values
    load_tblock_editor(index);
    // The caret goes to the end without scrolling there: the text shows from the block's own
    // first line, so a click lands on the character under it.
    (*te)->autoView = false;
    TESetSelect((*te)->teLength, (*te)->teLength, te);
    (*te)->autoView = true;
    TEActivate(te);
    inval_object(index);
}

void end_tblock_edit(SInt16 index)
{
    if (!tblock_editing(index))
        return;
    TEHandle te = shared_text_edit();
    // The state goes back first, so from here on tblock_editing answers false for this block, even
    // when there is no shared record to read from.
    object_record(index)->selection_state = kSelectBit;
    if (!te)
        return;
    // Taken before the record is emptied below, which would otherwise lose the text.
    const std::string text = record_text(te);
    if (!diagram_draw_state().printing)
        TESetSelect(0, 0, te);
    TEDeactivate(te);
    TESetText("", 0, te);
    restore_diagram_style(te);
    // Keys and edit commands store their result at once, so usually nothing differs here and the
    // block is not written again.
    if (text != tblock_text(index))
        set_tblock_text(index, text);
    inval_object(index);
}

void deselect_tblock(SInt16 index)
{
    // Ending the edit writes the select bit back, so it must run before the object is deselected.
    // The other way round would leave the block selected.
    end_tblock_edit(index);
    deselect_object(index);
}

bool tblock_key(SInt16 index, const EventRecord &event)
{
    TEHandle te = shared_text_edit();
    if (!tblock_editing(index) || !te)
        return false;
    // Comparing the whole text before and after tells typing from mere caret movement: an arrow
    // key changes no text and so does not mark the document changed.
    const std::string before = record_text(te);
    te_key(SInt16(event.message & charCodeMask), event.modifiers, te);
    const std::string after = record_text(te);
    if (after != before) {
        set_tblock_text(index, after); // the block holds what is typed, so a save keeps it
        svc_mark_changed();
    }
    // The key may have made the record scroll itself. The block's first line is brought up to date
    // before keep_caret_in_view, whose reload places the text by that line.
    follow_editor_scroll(index, te);
    inval_object(index);
    keep_caret_in_view(index, te);
    return true;
}

SInt16 caret_line_index(TEHandle te, SInt16 first, SInt16 last)
{
    // A binary search for the last line that starts at or before the selection's start. The limits
    // are clamped to nLines, because lineStarts has one entry past the last line.
    const TERec &t = **te;
    first = std::clamp<SInt16>(first, 0, std::max<SInt16>(t.nLines, 0));
    last = std::clamp<SInt16>(last, first, std::max<SInt16>(t.nLines, 0));
    while (first < last) {
        const SInt16 middle = SInt16((first + last + 1) / 2);
        if (t.lineStarts[middle] <= t.selStart)
            first = middle;
        else
            last = SInt16(middle - 1);
    }
    return first;
}

void keep_caret_in_view(SInt16 index, TEHandle te)
{
    const Rect content = current_content_rect();
    if (EmptyRect(&content))
        return;
    const SInt16 line = caret_line_index(te, 0, SInt16(std::max<SInt16>((*te)->nLines, 1) - 1));
    const Point caret{SInt16((*te)->destRect.top + line * (*te)->lineHeight + (*te)->lineHeight / 2),
                      TEGetPoint((*te)->selStart, te).h};
    if (PtInRect(caret, &content))
        return;
    // Saved because the reload below replaces the text and with it the selection.
    const SInt16 start = (*te)->selStart, end = (*te)->selEnd;
    hook_center_diagram_on_point(window_to_model_point(caret));
    load_tblock_editor(index); // the block moved in the window
    TESetSelect(start, end, te);
}

// --- Clicks ---

bool tblock_click(SInt16 index, Point where, const EventRecord &event)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 't')
        return false;
    // The corners are tried before the scroll bar and the text, so a press where they overlap
    // resizes the block.
    if (const SInt16 nub = tblock_nub_at(index, where); nub >= 0) {
        resize_tblock(index, nub);
        return true;
    }
    if (const SInt16 part = tblock_scroll_bar_part(index, where); part != 0) {
        // 129 is the thumb. The other parts are the arrows and the page areas, which repeat while
        // held.
        if (part == 129)
            drag_tblock_thumb(index, where);
        else
            track_tblock_scroll(index, part);
        return true;
    }
    const Rect text = text_area(index);
    if (PtInRect(where, &text) && o->serial == 0 && scaled_size(o) > 0 && shared_text_edit() &&
        !seam_document_locked()) {
        // The edit can still be refused, so the state is tested again before selecting. The click
        // counts as used either way, while a click on the margin falls through to false.
        begin_tblock_edit(index);
        if (tblock_editing(index))
            tblock_drag_select(index, where, (event.modifiers & shiftKey) != 0);
        return true;
    }
    return false;
}

Boolean autoscroll_tblock()
{
    // TEClick calls this over and over while the button is down, and a false result ends the
    // click. That is how control gets back to tblock_autoscroll_loop when the whole window has to
    // scroll.
    TEHandle te = shared_text_edit();
    const SInt16 index = g_drag.index;
    if (!te || !tblock_editing(index))
        return false;
    Point mouse;
    GetMouse(&mouse);
    const Rect content = current_content_rect();
    if (!PtInRect(mouse, &content)) {
        // Noted now, because the loop that scrolls the window reloads the editor and has to
        // rebuild the selection from these values.
        g_drag.sel_start = (*te)->selStart;
        g_drag.sel_end = (*te)->selEnd;
        g_drag.mouse = mouse;
        // Two directions can combine: a mouse above and to the left of the content gives 1 + 4 =
        // 5.
        g_drag.request = UInt16((mouse.v < content.top ? 1 : 0) | (mouse.v >= content.bottom ? 2 : 0) |
                                (mouse.h < content.left ? 4 : 0) | (mouse.h >= content.right ? 8 : 0));
        return false;
    }
    const Rect text = text_area(index);
    // Inside the window, but above or below the text, the block itself scrolls by one line per
    // call, and stops at its first or last position.
    SInt16 lines = 0;
    if (mouse.v < text.top && tblock_scroll(index) > 0)
        lines = -1;
    else if (mouse.v >= text.bottom && tblock_scroll(index) < tblock_scroll_maximum(index))
        lines = 1;
    if (lines != 0) {
        scroll_edited_lines(index, te, lines);
        UInt32 ignored = 0;
        Delay(kAutoscrollWaitTicks, &ignored);
    }
    return true;
}

void tblock_autoscroll_loop()
{
    TEHandle te = shared_text_edit();
    WindowPtr window = current_drawing_window();
    while (g_drag.request != 0 && te && window && tblock_editing(g_drag.index)) {
        const UInt16 request = g_drag.request;
        // Cleared before the work, so the loop goes on only if the TEClick at its end finds the
        // mouse outside again and leaves a new request.
        g_drag.request = 0;
        // Up and down exclude each other, as do left and right, but one step of each pair can be
        // taken in the same pass. Parts 20 and 21 are the two arrows of a scroll bar.
        if (request & 1)
            scroll_drawing_window(window, 2, 20);
        else if (request & 2)
            scroll_drawing_window(window, 2, 21);
        if (request & 4)
            scroll_drawing_window(window, 1, 20);
        else if (request & 8)
            scroll_drawing_window(window, 1, 21);
        // The block moved in the window: its editor takes the new rectangles, and the selection
        // goes on from where it was.
        load_tblock_editor(g_drag.index);
        TESetSelect(g_drag.sel_start, g_drag.sel_end, te);
        UInt32 ignored = 0;
        Delay(kAutoscrollWaitTicks, &ignored);
        // Once the button is up no further click is started, and the selection just restored
        // stands.
        if (!StillDown())
            break;
        // Extending, so the restored selection grows from where it was and does not start anew at
        // the mouse.
        TEClick(g_drag.mouse, true, te);
    }
    g_drag.request = 0;
}

void tblock_drag_select(SInt16 index, Point where, bool extend)
{
    TEHandle te = shared_text_edit();
    if (!te || !tblock_editing(index))
        return;
    const TEClickLoopProcPtr before = (*te)->clickLoop;
    // A fresh record also drops a request left from an earlier drag, which would scroll the window
    // at once.
    g_drag = Tblock_Drag{};
    g_drag.index = index;
    // The click loop scrolls toward the mouse; the record's own scrolling to the selection's
    // start at the end of the click would undo it.
    const Boolean auto_view = (*te)->autoView;
    (*te)->autoView = false;
    // Our click loop stays in place through tblock_autoscroll_loop as well, since that calls
    // TEClick again. The previous one goes back only after it.
    TESetClickLoop(autoscroll_tblock, te);
    TEClick(where, extend, te);
    tblock_autoscroll_loop();
    TESetClickLoop(before, te);
    (*te)->autoView = auto_view;
    follow_editor_scroll(index, te);
    g_drag.index = -1;
    inval_object(index);
}

// --- Scrolling ---

void set_tblock_scroll(SInt16 index, SInt16 line)
{
    // A text block keeps the number of its first shown line in reference_count. Without a scroll
    // bar that is held at 0, and a negative line becomes 0. The upper limit is left to the
    // callers.
    if (diagram_struct *o = object_record(index); o && o->kind == 't')
        o->reference_count = o->has_scroll_bar ? std::max<SInt16>(line, 0) : SInt16(0);
}

SInt16 tblock_scroll(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && o->kind == 't' && o->has_scroll_bar ? std::max<SInt16>(o->reference_count, 0) : SInt16(0);
}

SInt16 tblock_visible_lines(SInt16 index)
{
    // The block's font is set just to learn its line height, then the diagram's font goes back.
    const SInt16 line = set_object_font(index);
    set_diagram_font();
    const Rect r = text_area(index);
    // Whole lines only: an area 60 high with lines of 14 shows 4. A line height of 0 gives no
    // lines instead of a division by zero.
    return line > 0 ? SInt16(std::max(0, r.bottom - r.top) / line) : SInt16(0);
}

SInt16 tblock_scroll_maximum(SInt16 index)
{
    // The last first line that still fills the block: 10 lines with 4 visible give 6, and a text
    // that fits gives 0.
    return std::max<SInt16>(SInt16(line_count(index) - tblock_visible_lines(index)), 0);
}

void sync_tblock_scroll_bar(SInt16 index, bool force)
{
    const SInt16 most = tblock_scroll_maximum(index);
    const SInt16 first = tblock_scroll(index);
    set_tblock_scroll(index, force || first > most ? most : first);
}

void click_tblock_scroll(SInt16 index, SInt16 part)
{
    const SInt16 first = tblock_scroll(index), most = tblock_scroll_maximum(index);
    // A page keeps one line of the old view in sight, and still moves by one line when the block
    // shows a single line or none.
    const SInt16 page = std::max<SInt16>(SInt16(tblock_visible_lines(index) - 1), 1);
    SInt16 next = first;
    switch (part) {
    // 20 and 21 are the arrows, 22 and 23 the areas above and below the thumb. Each case stays
    // within 0 and the maximum, and an unknown part leaves the position alone.
    case 20: next = first > 0 ? SInt16(first - 1) : first; break;
    case 21: next = first < most ? SInt16(first + 1) : first; break;
    case 22: next = std::max<SInt16>(SInt16(first - page), 0); break;
    case 23: next = std::min<SInt16>(SInt16(first + page), most); break;
    default: break;
    }
    if (next == first)
        return;
    set_tblock_scroll(index, next);
    if (TEHandle te = shared_text_edit(); te && tblock_editing(index))
        TEScroll(0, SInt16((first - next) * (*te)->lineHeight), te);
    inval_object(index);
}

void track_tblock_scroll(SInt16 index, SInt16 part)
{
    Diagram_Port_Made_Current port;
    // The first step is taken before the button is looked at, so even a very short click moves the
    // text. Updates are drawn directly because the loop does not return to the event loop in
    // between.
    click_tblock_scroll(index, part);
    update_diagram_window();
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        // Paging also stops here by itself: once the thumb arrives under the mouse, the part there
        // is the thumb and no longer the page area.
        if (tblock_scroll_bar_part(index, mouse) != part)
            continue; // off the part: it waits until the mouse comes back
        UInt32 ignored = 0;
        Delay(kAutoscrollWaitTicks, &ignored);
        click_tblock_scroll(index, part);
        update_diagram_window();
    }
}

SInt16 tblock_thumb_top(SInt16 index)
{
    const Rect bar = tblock_scroll_bar_rect(index);
    const SInt16 most = tblock_scroll_maximum(index);
    const SInt32 track = std::max(0, bar.bottom - bar.top - 3 * kScrollBarWidth);
    return SInt16(bar.top + kScrollBarWidth + (most > 0 ? track * tblock_scroll(index) / most : 0));
}

namespace {
// One flag for the scroll bars of all text blocks, not one per block.
bool g_tblock_bars_inactive = false;
}

bool tblock_controls_live() { return !g_tblock_bars_inactive; }

void hilite_tblock_controls(SInt16 state)
{
    // 255 is the Toolbox's value for an inactive control, and any other state counts as live.
    // Nothing is redrawn unless this actually changes.
    const bool inactive = state == 255;
    if (inactive == g_tblock_bars_inactive)
        return;
    g_tblock_bars_inactive = inactive;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (const diagram_struct *o = object_record(i); o && o->kind == 't' && o->has_scroll_bar)
            inval_window_rect(tblock_scroll_bar_rect(i));
}

SInt16 tblock_scroll_bar_part(SInt16 index, Point p)
{
    const Rect bar = tblock_scroll_bar_rect(index);
    if (EmptyRect(&bar) || !PtInRect(p, &bar))
        return 0;
    // For a bar from 100 to 248 with its thumb at 146, the upper arrow takes 100 to 115, the page
    // area above 116 to 145, the thumb 146 to 161, the page area below 162 to 231 and the lower
    // arrow the rest.
    if (p.v < bar.top + kScrollBarWidth)
        return 20;
    if (p.v >= bar.bottom - kScrollBarWidth)
        return 21;
    const SInt32 thumb = tblock_thumb_top(index);
    if (p.v < thumb)
        return 22;
    if (p.v >= thumb + kScrollBarWidth)
        return 23;
    return 129;
}

void drag_tblock_thumb(SInt16 index, Point where)
{
    const Rect bar = tblock_scroll_bar_rect(index);
    const SInt16 most = tblock_scroll_maximum(index);
    if (EmptyRect(&bar) || most <= 0)
        return;
    Diagram_Port_Made_Current port;
    // At least 1, since a bar too short for any travel would otherwise divide by zero below.
    const SInt32 track = std::max(1, bar.bottom - bar.top - 3 * kScrollBarWidth);
    const SInt16 start = tblock_scroll(index);
    auto follow = [&](Point mouse) {
        // Measured from the pressed point and the starting line each time, so rounding does not
        // add up over the drag. The product is taken in 32 bits because 16 could overflow.
        const SInt32 moved = (SInt32(mouse.v) - where.v) * most;
        // Rounds to the nearest line alike in both directions, which plain integer division would
        // not do. With a track of 100 and a maximum of 10, 26 pixels down give (260 + 50) / 100 =
        // 3 lines and 26 up give -3.
        const SInt32 lines = moved >= 0 ? (moved + track / 2) / track : -((-moved + track / 2) / track);
        const SInt16 wanted = SInt16(std::clamp<SInt32>(start + lines, 0, most));
        const SInt16 first = tblock_scroll(index);
        if (wanted == first)
            return;
        set_tblock_scroll(index, wanted);
        if (TEHandle te = shared_text_edit(); te && tblock_editing(index))
            TEScroll(0, SInt16((first - wanted) * (*te)->lineHeight), te);
        inval_object(index);
    };
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        follow(mouse);
    }
    // The mouse may have moved between the last pass and the release, so its final point is
    // applied as well.
    Point last;
    GetMouse(&last);
    follow(last);
}

SInt16 tblock_nub_at(SInt16 index, Point where)
{
    const diagram_struct *o = object_record(index);
    // Blocks with a text_mode of 1, the ones collect_blocks gathers for export, offer no corners,
    // and neither does a block that is not selected or a locked document.
    if (!o || o->kind != 't' || !object_selected(index) || o->text_mode == 1 || seam_document_locked() ||
        top_strip_hidden())
        return -1;
    const Object_Nubs &nubs = compute_object_nubs(index);
    for (SInt16 k = 0; k < 4; ++k)
        if (PtInRect(where, &nubs.nub[k]))
            return k;
    return -1;
}

void resize_tblock(SInt16 index, SInt16 nub)
{
    diagram_struct *o = object_record(index);
    if (!o || o->kind != 't' || o->text_mode == 1 || nub < 0 || nub > 3)
        return;
    // The edit ends first, so the typed text is back in the block before the new frame lays it
    // out.
    if (tblock_editing(index))
        end_tblock_edit(index);
    Diagram_Port_Made_Current port;
    object_record(index)->inner_frame = 0; // the slack starts afresh
    const Rect start = object_frame_rect(index);
    const Point pixels = tblock_min_size(index);
    // The smallest size is measured in pixels, but the frame is resized in model units.
    const Point smallest{SInt16(unscale_length(pixels.v)), SInt16(unscale_length(pixels.h))};
    const Rect bounds = resize_bounds(index);
    g_resize_outline = start;
    flip_resize_outline();
    while (StillDown()) {
        autoscroll_diagram(flip_resize_outline); // the mouse beyond the content scrolls toward it
        Point mouse;
        GetMouse(&mouse);
        const Rect next = resized_frame(start, nub, window_to_model_point(mouse), smallest, bounds);
        // An unchanged frame is left standing, which avoids flicker. Otherwise the old outline is
        // erased with its own rectangle before the new one is stored and drawn.
        if (!EqualRect(&next, &g_resize_outline)) {
            flip_resize_outline();
            g_resize_outline = next;
            flip_resize_outline();
        }
    }
    Point last;
    GetMouse(&last);
    // Takes the last outline off the screen. It must come before the redraw, or the XOR would
    // leave a line behind.
    flip_resize_outline();
    const Rect model = resized_frame(start, nub, window_to_model_point(last), smallest, bounds);
    o = object_record(index);
    if (!o)
        return;
    o->selection_state = kSelectBit;
    // A press without a real change of size leaves the document unmarked.
    if (EqualRect(&model, &start))
        return;
    // The old place is invalidated while the record still holds the old frame, and the new place
    // after the change further down.
    inval_object(index);
    inval_window_rect(tblock_frame_window_rect(index)); // where it was, after any scroll
    set_object_frame_rect(index, model);
    set_object_font(index);
    relayout_tblock(index, false);
    set_diagram_font();
    // Comes after the layout, because the scroll maximum depends on the new line breaks and the
    // new height.
    sync_tblock_scroll_bar(index, false);
    // The cached bounds are renewed before the grid is told that the object moved.
    cache_object_bounds(index);
    grid_move_object(index);
    inval_object(index);
    svc_mark_changed();
}

bool tblock_edit_command(SInt16 item)
{
    const SInt16 index = active_object();
    TEHandle te = shared_text_edit();
    if (!te || !tblock_editing(index))
        return false;
    Diagram_Port_Made_Current port;
    set_object_font(index);
    // Kept for the comparison at the end, so Copy, or a paste that brings nothing, does not mark
    // the document changed.
    const std::string before = record_text(te);
    switch (item) {
    case kEditCut:
    case kEditCopy:
        // The text alone goes to the scrap; a failure is told with the command's own message.
        ZeroScrap();
        // TECut and TECopy fill TextEdit's private scrap, and TEToScrap then passes that on to the
        // desk scrap, where other programs can read it.
        item == kEditCut ? TECut(te) : TECopy(te);
        if (TEToScrap() != noErr)
            show_message_alert(kNoteAlert, string_list_text(kEditMessages, item == kEditCut ? kTextCutFailed
                                                                                             : kTextCopyFailed).c_str());
        break;
    case kEditPaste:
        // Fetches the desk scrap into TextEdit's private one, from which TEPaste reads.
        if (TEFromScrap() == noErr)
            TEPaste(te);
        break;
    case kEditClear:
        TEDelete(te);
        break;
    default:
        // A command not handled here reports false, but the block's font was already set and has
        // to be put back.
        set_diagram_font();
        return false;
    }
    const std::string after = record_text(te);
    if (after != before) {
        set_tblock_text(index, after);
        svc_mark_changed();
    }
    set_diagram_font();
    inval_object(index);
    return true;
}

// --- The text block tool ---

namespace {

// A new block in an open container is narrowed (and shortened) from its top-left to the
// container's frame inset by 8, as its corner resize is, and joins the container. False, with
// the block left as made, when even the smallest block does not fit there.
bool fit_new_block_into(SInt16 t, SInt16 box)
{
    const diagram_struct *b = object_record(box);
    if (!b || !rect_is_set(b->frame))
        return false;
    Rect room = b->frame;
    InsetRect(&room, 8, 8);
    Rect frame = object_record(t)->frame;
    const Point least = tblock_min_size(t, false);
    // The top-left corner stays where the click was, and only the right and bottom edges give way.
    // With room up to 292, a block from 250 to 350 shrinks to a width of 42, which is refused if
    // the smallest block is wider.
    frame.right = std::min(frame.right, room.right);
    frame.bottom = std::min(frame.bottom, room.bottom);
    if (frame.left < room.left || frame.top < room.top || frame.right - frame.left < unscale_length(least.h) ||
        frame.bottom - frame.top < unscale_length(least.v))
        return false;
    if (!container_add_member(t, box)) // a member first: its frame is then its own, not the alternate one
        return false;
    set_object_frame_rect(t, frame);
    // The location repeats the frame's top-left corner, so both have to be set together.
    object_record(t)->location = Point{frame.top, frame.left};
    cache_object_bounds(t);
    grid_move_object(t);
    return true;
}

} // namespace

SInt16 new_tblock_at_click(Point where, const EventRecord &event, bool join)
{
    if (seam_document_locked())
        return kNoIndex;
    // Made inside an open container, the block fits its frame and becomes its member.
    const SInt16 box = join ? open_container_at(where) : SInt16(kNoIndex);
    const SInt16 t = create_diagram_entity('t', window_to_model_point(where), kNoIndex, join && box < 0);
    diagram_struct *o = object_record(t);
    if (!o)
        return kNoIndex;
    // A block that does not fit is thrown away again, so the click makes nothing and the caller
    // gets kNoIndex.
    if (box >= 0 && !fit_new_block_into(t, box)) {
        dispose_diagram_object(t);
        return kNoIndex;
    }
    // The exits for a failed block come before this, so they do not reach the step that drops the
    // selection.
    deselect_all();
    relayout_tblock(t, false);
    object_record(t)->inner_frame = 0;
    svc_assign_object_to_sector(t);
    select_object(t);
    inval_object(t);
    svc_mark_changed();
    // The unsigned difference stays right even when the tick count wraps around. A button released
    // in time goes straight to typing, one still held starts a drag.
    const UInt32 start = TickCount();
    while (StillDown() && TickCount() - start < UInt32(kDragWaitTicks))
        ;
    if (StillDown() && object_selected(t) && editing_seams().drag_objects)
        editing_seams().drag_objects(t, where, &event);
    // The drag may have removed the block, so it is looked up again before its text is opened.
    if (object_exists(t) && object_record(t)->serial == 0)
        begin_tblock_edit(t);
    return t;
}

// --- Export of documentation blocks ---

namespace {

struct Documentation_Block {
    std::string title, text;
};

void collect_blocks(Drawing_Handle drawing, std::vector<Documentation_Block> *out)
{
    // object_record reads from the pushed model, so the pop at the end has to match this push. The
    // loop below has no exit that would skip it.
    if (!drawing || !push_drawing_model(drawing))
        return;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 't' || o->text_mode != 1)
            continue;
        Documentation_Block b;
        if (o->kind_record && *o->kind_record)
            b.title.assign(*o->kind_record, strnlen(*o->kind_record, size_t(GetHandleSize(o->kind_record))));
        // The text is copied out while its model is still pushed.
        b.text = tblock_text(i);
        out->push_back(std::move(b));
    }
    pop_drawing_model();
}

bool less_without_case(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters: a character above 127 can be a negative char, and tolower is undefined
        // for those. A title that is the beginning of another sorts before it.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Asks for a text file and writes the text into it; an existing file must be a text file.
void save_documentation(const std::string &text)
{
    // Used while the document has no file name. Otherwise the name is proposed without its
    // extension, so "Plan.doc" offers "Plan". The stored name is a Pascal string with its length
    // in the first byte.
    std::string proposed = string_list_text(3000, kUntitled);
    if (Handle manuscript = current_parts().manuscript) {
        const UInt8 *name = reinterpret_cast<Manuscript_Handle>(manuscript)[0]->location.name;
        if (name[0] > 0)
            proposed = std::filesystem::path(std::string(reinterpret_cast<const char *>(name + 1), name[0])).stem().string();
    }
    Str255 prompt{}, name;
    string_to_pstring(proposed, name);
    FSSpec spec{};
    // Asks again after a file of the wrong type is chosen, with that file's name proposed.
    // Cancelling leaves without writing.
    for (;;) {
        SFReply reply{};
        SFPutFile(Point{50, 50}, prompt, name, nullptr, &reply);
        if (!reply.good)
            return;
        const OSErr err = FSMakeFSSpec(reply.vRefNum, reply.parID, reply.fName, &spec);
        // fnfErr is the normal answer for a new file, and the spec is still filled in for it.
        if (err != noErr && err != fnfErr) {
            show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kDocumentMessages, kCannotWrite),
                                                             {std::to_string(err)}).c_str());
            return;
        }
        FInfo info{};
        // A file that does not exist yet, or whose type cannot be read, is accepted along with
        // text files and those of unknown type.
        if (err == fnfErr || FSpGetFInfo(&spec, &info) != noErr || info.fdType == kTextFileType || info.fdType == kAnyFileType)
            break;
        show_message_alert(kNoteAlert, string_list_text(kDocumentMessages, kNotATextFile).c_str());
        string_to_pstring(pstring_to_string(reply.fName), name);
    }
    const OSErr err = write_file_atomically(&spec, text.data(), long(text.size()));
    if (err != noErr)
        show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kDocumentMessages, kCannotWrite),
                                                         {std::to_string(err)}).c_str());
}

} // namespace

std::string documentation_text(SInt16 *count)
{
    std::vector<Documentation_Block> blocks;
    // A document contributes both of its layers, whichever of them is on show.
    if (Model_Handle model = current_parts().model) {
        collect_blocks(model_layer_drawing(model), &blocks);
        collect_blocks(process_layer_drawing(model), &blocks);
    } else {
        collect_blocks(current_drawing_model(), &blocks); // a drawing without its document
    }
    // The sort is stable, so blocks with equal titles keep the order they were gathered in: the
    // model layer first, then by slot.
    if (blocks.size() > 1)
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Documentation_Block &a, const Documentation_Block &b) { return less_without_case(a.title, b.title); });
    // Each block becomes its title, a line end, its text and a blank line. The count is capped at
    // 32767 to fit its type.
    std::string text;
    for (const Documentation_Block &b : blocks)
        text += b.title + "\r\n" + b.text + "\r\n\r\n";
    *count = SInt16(std::min<size_t>(blocks.size(), 32767));
    return text;
}

void export_text_blocks()
{
    if (current_drawing_model())
        deselect_all();
    SInt16 count = 0;
    const std::string text = documentation_text(&count);
    // Leaves before the scrap is cleared, so whatever was copied earlier survives when there is
    // nothing to export.
    if (count == 0) {
        show_message_alert(kNoteAlert, string_list_text(2001, kNoDocumentationBlocks).c_str());
        return;
    }
    // The text is on the scrap before the question is asked, so declining to save a file still
    // leaves it ready to paste.
    ZeroScrap();
    PutScrap(SInt32(text.size()), kTextFileType, text.data());
    const std::string question = fill_placeholders(string_list_text(2001, kDocumentationCopied), {std::to_string(count)});
    if (show_message_alert(kGoOnAlert, question.c_str()))
        save_documentation(text);
}

void fit_text_block_frame(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || o->kind != 't')
        return;
    // Measured without room for scroll arrows, so a frame is widened no further than one line of
    // text needs.
    const Point least = tblock_min_size(index, false);
    // The top-left corner stays and only the right and bottom edges move outward. They stop at
    // 32767, the largest value a coordinate holds: a left edge of 32760 with a width of 20 ends
    // there instead of wrapping to a negative number.
    const SInt32 width = unscale_length(least.h), height = unscale_length(least.v);
    if (o->frame.right - o->frame.left < width)
        o->frame.right = SInt16(std::min<SInt32>(o->frame.left + width, 32767));
    if (o->frame.bottom - o->frame.top < height)
        o->frame.bottom = SInt16(std::min<SInt32>(o->frame.top + height, 32767));
}

void install_text_block_editing()
{
    // The handler answers whether a block was made, judged by its index not being negative.
    editing_seams().tool_handler[kTextBlockTool] = [](SInt16, Point where, const EventRecord *event, bool join) {
        return new_tblock_at_click(where, *event, join) >= 0;
    };
    diagram_hooks().export_text_blocks = export_text_blocks;
    // The frames are fitted before the layout, since a frame's width decides its line breaks, and
    // the extent is worked out last from the final frames.
    diagram_hooks().relayout_all_tblocks = [] {
        diagram_draw_state().run_values_shown = false; // a document just read shows no run's values yet
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            fit_text_block_frame(i); // a frame too small for one line of its text is widened
        relayout_all_tblocks();
        update_drawing_extent(); // the stored extent may lag the objects read
    };
    diagram_hooks().active_text_command = tblock_edit_command;
    // The drawing is tested first, so the active object is not asked for when no drawing is
    // current.
    diagram_hooks().text_block_editing = [] { return current_drawing_model() && tblock_editing(active_object()); };
}
