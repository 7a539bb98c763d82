// Sections: the list of a curve; geometry; drawing; dragging; the dialog; the legend.
#include "output/graphs/curve_annotations.h"

#include "diagram/editing/diagram_clicks.h"
#include "diagram/tools/tools.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "engine/compiler/lexer.h"
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/time_cursor.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/text/value_text.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/containers/list.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the annotations attached to the points of a graph page's curves, and draws, drags, edits,
// lists and prints them. A curve holds a list of handles sorted by point with a count beside it;
// each record owns two text blocks, label and note, so list, count and blocks have to change
// together. Drawing, hit testing and dragging all take a mark's place from mark_centre, so a mark
// that has no drawn place cannot be hit either. The texts entered in the dialog are read back
// through label_of and note_of for drawing and for the two legends, one stored in the page's
// documentation text, one printed. Printing runs over several calls that share g_print, and the
// first call must say it is the first.
constexpr SInt16 kDefinitionMessages = 2000, kPasteTooLong = 1, kNoteTooLong = 9;
// Both limits let a label reach 65 characters: a key is taken while the field holds 64 or fewer,
// and a paste is taken while the result is 65 or fewer.
constexpr SInt16 kLabelTypingLimit = 64, kLabelPasteLimit = 65;
constexpr SInt16 kPrintTextSize = 8;
constexpr UInt8 kEnter = 0x03, kReturn = 0x0D, kBackspace = 0x08, kTab = 0x09, kLeft = 0x1C, kRight = 0x1D;
constexpr UInt8 kEscapeCode = 0x35;

// The reference points into the handle's block, so fetch it again after anything that could move
// or replace that block.
Curve_Annotation &record_of(Handle note) { return *reinterpret_cast<Curve_Annotation *>(*note); }

// Every annotation handle of a curve, in list order.
template <typename Visit> void each_annotation(Curve_Type &c, Visit visit)
{
    // The visitor returns true to stop the walk and false to go on. The list pointer is read once,
    // so a visitor must not insert or remove; callers note the position and change the list after
    // the walk.
    LIST *notes = curve_annotations(c);
    for (SInt32 p = list_first(notes); notes && p != list_end(notes); p = list_next(p, notes)) {
        Handle note = nullptr;
        list_get(&note, p, notes);
        if (note && visit(note, p))
            return;
    }
}

// The list position of the first annotation of curve c at point p; -1 none.
SInt32 position_of(Curve_Type &c, SInt16 point, Handle *out)
{
    // Where several annotations share the point, the first in list order is found. `out` is
    // written only on success, so callers test the position before using the handle.
    SInt32 found = -1;
    each_annotation(c, [&](Handle note, SInt32 p) {
        if (annotation_point(record_of(note)) != point)
            return false;
        found = p;
        *out = note;
        return true;
    });
    return found;
}

// Inserts the handle before the first annotation whose point is beyond `point`.
bool insert_in_order(Curve_Type &c, Handle note)
{
    // Equal points keep their order of insertion: with 3, 7, 7, 12 in the list, a new 7 goes
    // before the 12, and a 20 goes to the end. The curve's count is left to the caller, and so is
    // the handle when this fails.
    LIST *notes = curve_annotations(c);
    const SInt16 point = annotation_point(record_of(note));
    SInt32 at = list_end(notes);
    each_annotation(c, [&](Handle other, SInt32 p) {
        if (annotation_point(record_of(other)) <= point)
            return false;
        at = p;
        return true;
    });
    // The reservation is given the addresses of both the list and the position, so both are used
    // as it leaves them, and the curve must get the list pointer back before the insertion.
    if (!list_reserve_at(&notes, &at))
        return false;
    curve_annotations(c) = notes;
    return list_insert(&note, at, notes) != list_end(notes);
}

// Frees both text blocks before the record that holds their handles. The annotation must already
// be out of its list, and the count is the caller's to lower.
void free_annotation(Handle note)
{
    free_block(annotation_label(record_of(note)));
    free_block(annotation_note(record_of(note)));
    DisposeHandle(note);
}

// The stored length can only shorten the text: a 10-character block with length 4 gives 4
// characters, a 4-character block with length 10 still gives 4. A negative length counts as 0.
std::string label_of(Curve_Annotation &a)
{
    std::string s = block_text(annotation_label(a));
    if (s.size() > size_t(std::max<SInt16>(annotation_label_length(a), 0)))
        s.resize(size_t(std::max<SInt16>(annotation_label_length(a), 0)));
    return s;
}

// Takes the whole block; unlike label_of it does not consult the stored length.
std::string note_of(Curve_Annotation &a) { return block_text(annotation_note(a)); }

// Asks for both a positive count and a list, since add_annotation can leave an empty list with a
// count of 0 when it fails.
bool has_annotations(Graph_Type &g)
{
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i)
        if (curve_annotation_count(graph_curve(g, i)) > 0 && curve_annotations(graph_curve(g, i)))
            return true;
    return false;
}

// --- Geometry ---

// The drawn place of an annotation at point p of curve c (window pixels).
bool mark_centre(Handle page, SInt16 curve, SInt16 point, Point *at)
{
    // The point indexes two separate arrays, the page's x pixels and the curve's own pixels, so it
    // is checked against both counts; a curve may have fewer points than the page. On false `at`
    // is left alone.
    Graph_Type &g = graph_of(page);
    if (!graph_x_pixels(g) || point < 0 || point >= graph_x_count(g))
        return false;
    Curve_Type &c = graph_curve(g, curve);
    if (!curve_pixels(c) || point >= curve_point_count(c))
        return false;
    const SInt16 h = SInt16(reinterpret_cast<const SInt16 *>(*graph_x_pixels(g))[point] + 1);
    const SInt16 v = SInt16(reinterpret_cast<const SInt16 *>(*curve_pixels(c))[point] + 1);
    *at = graph_window_point(page, Point{v, h});
    return true;
}

// A box of 16 by 16 pixels, the size of the icon, so copy_mark copies without scaling. A centre at
// v 100, h 50 gives top 92, left 42, bottom 108, right 58.
Rect mark_box(Point at) { return Rect{SInt16(at.v - 8), SInt16(at.h - 8), SInt16(at.v + 8), SInt16(at.h + 8)}; }

// Must run before a label is measured, so that the width matches the drawn text. It changes the
// port, so callers save the size and face first and put them back.
void set_label_font(Handle page)
{
    TextSize(graph_label_size(page));
    TextFace(normal);
}

// The offsets move the label's centre away from the mark's centre, and the right side gets 5
// pixels more. With the mark at h 100, v 100, offsets 0 and -20 and a width of 40, the box runs
// from 80 to 125 across and from 72 to 88 down.
Rect label_box(Point at, Curve_Annotation &a, SInt16 width)
{
    const SInt16 h = SInt16(at.h + annotation_label_dx(a)), v = SInt16(at.v + annotation_label_dy(a));
    return Rect{SInt16(v - 8), SInt16(h - width / 2), SInt16(v + 8), SInt16(h + width / 2 + 5)};
}

bool shows_label(Curve_Annotation &a) { return annotation_show_label(a) && annotation_label_length(a) > 0 && annotation_label(a); }

// The mode decides the use: srcOr adds the mark to the drawing, while srcXor lets a second copy at
// the same place take the first one away.
void copy_mark(Point at, SInt16 mode)
{
    const Bits16 *bits = extra_icon(kCurveIcon);
    GrafPtr port = current_port();
    if (!bits || !port)
        return;
    BitMap bm;
    bits16_to_bitmap(bits, &bm);
    const Rect source{0, 0, 16, 16};
    const Rect box = mark_box(at);
    CopyBits(&bm, &port->portBits, &source, &box, mode, nullptr);
}

// --- The dialog's state ---

EventRecord g_dialog_event{};

// The whole text of an edit item (TextEdit keeps more than 255 characters).
std::string field_text(DialogPtr d, SInt16 item)
{
    // An item without an edit record falls back to the dialog's own item text.
    TEHandle te = dialog_item_edit_record(d, item);
    if (!te || !(*te)->hText)
        return dialog_item_text(d, item);
    return std::string(*(*te)->hText, size_t(std::max<SInt16>((*te)->teLength, 0)));
}

void set_field_text(DialogPtr d, SInt16 item, const std::string &text)
{
    if (TEHandle te = dialog_item_edit_record(d, item))
        TESetText(text.data(), long(text.size()), te);
    else
        set_dialog_item_text(d, item, text);
}

// The dialog record keeps the active field as its item number less one, so 1 is added; with no
// edit field (-1) the result is 0, which matches no item.
SInt16 field_of(DialogPtr d) { return SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1); }

SInt16 selection_length(DialogPtr d)
{
    TEHandle te = reinterpret_cast<DialogPeek>(d)->textH;
    return te ? SInt16((*te)->selEnd - (*te)->selStart) : SInt16(0);
}

SInt16 field_length(DialogPtr d)
{
    TEHandle te = reinterpret_cast<DialogPeek>(d)->textH;
    return te ? (*te)->teLength : SInt16(0);
}

// The filter applies this to keys typed in the label field; the note field takes other characters
// too.
bool label_character(UInt8 c)
{
    return c == ' ' || is_name_char(c) || std::strchr("+-*/^()=<>,.[]", c) != nullptr;
}

// Command-X, C and V in the two fields; a paste that would pass the field's limit is refused.
bool clipboard_key(DialogPtr d, char ch)
{
    switch (ch) {
    case 'c':
    case 'C':
        DialogCopy(d);
        // The scrap is emptied first so that it holds just the text copied here; TEToScrap then
        // carries TextEdit's private scrap over to it.
        ZeroScrap();
        TEToScrap();
        return true;
    case 'x':
    case 'X':
        DialogCut(d);
        ZeroScrap();
        TEToScrap();
        return true;
    case 'v':
    case 'V': {
        SInt32 offset = 0;
        // With a null handle GetScrap only reports the length of the text, and a negative result
        // means there is none to paste.
        const SInt32 length = GetScrap(nullptr, FOUR_CC('T', 'E', 'X', 'T'), &offset);
        const SInt32 limit = field_of(d) == kAnnotationLabel ? kLabelPasteLimit : kAnnotationNoteLimit;
        // The selection is replaced by the paste, so it does not count: a 60-character label with
        // 10 selected takes 15 more characters (65) but not 16. An empty scrap ends in the same
        // alert.
        if (length < 0 || field_length(d) - selection_length(d) + length > limit) {
            show_alert_text(dialog_string(kDefinitionMessages, kPasteTooLong));
            return true;
        }
        // DialogPaste reads TextEdit's private scrap, so the desk scrap has to be brought into it
        // first.
        TEFromScrap();
        DialogPaste(d);
        return true;
    }
    default:
        return false;
    }
}

// --- The legend ---

std::string variable_shown_name(const Model_Index &var)
{
    std::string name;
    shown_variable_name(var, &name);
    return name;
}

std::string time_text(Handle page, SInt16 point)
{
    char text[kValueTextSize];
    graph_value_text(text, graph_point_time(page, point), graph_time_precision(graph_of(page)));
    return text;
}

// This must stay the beginning of kLegendLine: annotation_legend_text searches for it to find and
// cut off the legend written earlier. If the two differed, each update would add another legend.
constexpr const char *kLegendHeader = "Annotation Legend:";
constexpr const char *kLegendLine = "Annotation Legend:    <insert all notes you want saved before this line>";

// The page's documentation text as stored.
std::string page_notes(Graph_Type &g)
{
    Handle text = graph_doc_text(g);
    if (!text || !*text)
        return {};
    // The text ends at whichever comes first: the size of the block, the recorded length or a zero
    // byte. A negative length gives an empty text.
    const size_t room = size_t(GetHandleSize(text));
    const size_t length = std::min(room, size_t(std::max<SInt16>(graph_doc_length(g), 0)));
    const char *p = *text;
    return std::string(p, std::find(p, p + length, '\0'));
}

// Progress carried from one print_legend_page call to the next: the number of lines already
// printed and whether there is anything to print. There is one such state, so only one legend can
// be in progress at a time.
struct Print_Legend_State {
    SInt32 line = 0;
    bool has_annotations = false;
};
Print_Legend_State g_print;

// A text record of the print form in the printable width, text size 8; null when it cannot be.
TEHandle print_text_record(Handle page)
{
    // Used when there is no print setup or its rectangle is empty: 540 wide and 720 high. The
    // caller disposes of the record returned.
    Rect page_rect = Rect{0, 0, 720, 540};
    if (const Rect *r = print_page_rect(current_print_setup()); r && !EmptyRect(r))
        page_rect = *r;
    // The record takes its font from the port: the same one whichever port counts or prints.
    GrafPtr port = current_port();
    const SInt16 font = port ? port->txFont : SInt16(0), size = port ? port->txSize : SInt16(0);
    const Style face = port ? port->txFace : Style(normal);
    TextFont(geneva);
    TextSize(kPrintTextSize);
    TextFace(normal);
    TEHandle te = TENew(&page_rect, &page_rect);
    // The record has taken its font settings by now, so the port gets its own back, also when
    // TENew failed.
    TextFont(font);
    TextSize(size);
    TextFace(face);
    if (!te)
        return nullptr;
    const std::string text = annotation_print_text(page);
    TESetText(text.data(), long(text.size()), te);
    // Setting the text does not break it into lines; the callers count on nLines and lineHeight,
    // so the lines are calculated here.
    TECalText(te);
    return te;
}

} // namespace

// --- The list of a curve ---

void add_annotation(Handle page, SInt16 curve, SInt16 point)
{
    if (!page || curve < 0 || curve >= graph_curve_count(graph_of(page)))
        return;
    Curve_Type &c = graph_curve(graph_of(page), curve);
    if (!curve_annotations(c)) {
        // The elements are handles, not records, so a record stays the same block when its place
        // in the list changes.
        curve_annotations(c) = list_create(nullptr, 5, SInt32(sizeof(Handle)), kElementHandle);
        curve_annotation_count(c) = 0;
        if (!curve_annotations(c))
            return;
    }
    // The cleared block starts with null text blocks and zero lengths, so a new annotation shows
    // no label until it is given a text.
    Handle note = NewHandleClear(Size(sizeof(Curve_Annotation)));
    if (!note)
        return;
    Curve_Annotation &a = record_of(note);
    annotation_point(a) = point;
    annotation_show_label(a) = 1;
    annotation_label_dx(a) = 0;
    annotation_label_dy(a) = -20;
    // The curve is looked up again after the allocation instead of using the earlier reference.
    // Plain DisposeHandle is enough on failure because the record owns no text yet.
    if (!insert_in_order(graph_curve(graph_of(page), curve), note)) {
        DisposeHandle(note);
        return;
    }
    ++curve_annotation_count(graph_curve(graph_of(page), curve));
    svc_mark_changed();
}

bool annotation_at_point(Handle page, Point local, SInt16 *curve, SInt16 *point)
{
    // The same test stands at the head of draw_curve_annotations, so marks that are not drawn
    // cannot be hit. Where marks overlap, the curve with the lower index wins, then the earlier
    // annotation.
    if (!page || !graph_labels_fit(page))
        return false;
    Graph_Type &g = graph_of(page);
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i) {
        bool hit = false;
        each_annotation(graph_curve(g, i), [&](Handle note, SInt32) {
            Point at{};
            const SInt16 p = annotation_point(record_of(note));
            if (!mark_centre(page, i, p, &at))
                return false;
            const Rect box = mark_box(at);
            if (!PtInRect(local, &box))
                return false;
            if (curve)
                *curve = i;
            if (point)
                *point = p;
            hit = true;
            return true;
        });
        if (hit)
            return true;
    }
    return false;
}

bool delete_annotation(Handle page, Point local)
{
    SInt16 curve = -1, point = -1;
    if (!annotation_at_point(page, local, &curve, &point))
        return false;
    Curve_Type &c = graph_curve(graph_of(page), curve);
    Handle note = nullptr;
    const SInt32 at = position_of(c, point, &note);
    if (at < 0)
        return false;
    // The handle leaves the list before it is freed, so the list never holds a dead one.
    list_remove(at, curve_annotations(c));
    free_annotation(note);
    // The list goes with its last annotation, and add_annotation makes a new one when it finds
    // null.
    if (--curve_annotation_count(c) <= 0) {
        list_dispose(curve_annotations(c));
        curve_annotations(c) = nullptr;
        curve_annotation_count(c) = 0;
    }
    svc_mark_changed();
    inval_graph_page(page);
    return true;
}

// --- Drawing ---

void xor_annotation_mark(Point at) { copy_mark(at, srcXor); }

void draw_curve_annotations(Handle page, SInt16 curve)
{
    if (!page || !graph_labels_fit(page) || curve < 0 || curve >= graph_curve_count(graph_of(page)))
        return;
    const SInt16 size = current_port()->txSize;
    const Style face = current_port()->txFace;
    set_label_font(page);
    set_graph_axis_colour(page); // marks and labels in the colour of the page's texts
    each_annotation(graph_curve(graph_of(page), curve), [&](Handle note, SInt32) {
        Curve_Annotation &a = record_of(note);
        Point at{};
        if (!mark_centre(page, curve, annotation_point(a), &at))
            return false;
        // The erased oval is 12 by 12 pixels, the mark's box less 2 on each side; it clears the
        // curve behind the icon, which is then added with srcOr.
        Rect oval = mark_box(at);
        InsetRect(&oval, 2, 2);
        EraseOval(&oval);
        copy_mark(at, srcOr);
        if (shows_label(a)) {
            const std::string label = label_of(a);
            const Rect box = label_box(at, a, TextWidth(label.data(), 0, SInt16(label.size())));
            TETextBox(label.data(), long(label.size()), &box, teJustCenter);
        }
        return false;
    });
    TextSize(size);
    TextFace(face);
}

// --- Dragging ---

bool drag_annotation(Handle page, Point local, UInt32 click_time)
{
    // A press on a mark moves the annotation to another point, and a press on a label only changes
    // the label's offsets. Marks are tried first, so a mark wins over a label lying on it. False
    // means nothing was dragged.
    if (!page)
        return false;
    SInt16 curve = -1, point = -1;
    if (annotation_at_point(page, local, &curve, &point)) {
        // Held, the mark moves along its curve; let go at once, the press is a click.
        while (StillDown() && TickCount() - click_time < GetDblTime() * 2 / 3)
            wait_next_tick();
        // A button still down here has been held for two thirds of the double-click time since
        // `click_time`, for example 20 ticks when that time is 30.
        if (!StillDown())
            return false;
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < graph_curve_count(g); ++i)
            curve_selected(graph_curve(g, i)) = i == curve ? 1 : 0;
        inval_graph_labels(page);
        const SInt16 to = track_time_cursor(page, local, true, false);
        // The curve and the annotation are looked up again after the tracking instead of being
        // kept across it; the annotation still carries its old point.
        Curve_Type &c = graph_curve(graph_of(page), curve);
        Handle note = nullptr;
        const SInt32 at = position_of(c, point, &note);
        if (at >= 0) {
            // The list is sorted by point, so the annotation is taken out, given its new point and
            // inserted again; changing it in place could break the order. The count stays the same
            // unless the insertion fails, when the record is in no list and must be freed.
            list_remove(at, curve_annotations(c));
            annotation_point(record_of(note)) = to;
            if (!insert_in_order(graph_curve(graph_of(page), curve), note)) {
                free_annotation(note);
                --curve_annotation_count(graph_curve(graph_of(page), curve));
            }
            svc_mark_changed();
        }
        inval_graph_page(page);
        return true;
    }
    if (!graph_labels_fit(page))
        return false;
    Graph_Type &g = graph_of(page);
    const SInt16 size = current_port()->txSize;
    const Style face = current_port()->txFace;
    // The hit test measures each label in the font it is drawn with, so the box tested is the box
    // seen. Each way out below restores the port's size and face.
    set_label_font(page);
    Handle taken = nullptr;
    Point centre{};
    SInt16 width = 0;
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g) && !taken; ++i)
        each_annotation(graph_curve(g, i), [&](Handle note, SInt32) {
            Curve_Annotation &a = record_of(note);
            Point at{};
            if (!shows_label(a) || !mark_centre(page, i, annotation_point(a), &at))
                return false;
            const std::string label = label_of(a);
            const SInt16 w = TextWidth(label.data(), 0, SInt16(label.size()));
            const Rect box = label_box(at, a, w);
            if (!PtInRect(local, &box))
                return false;
            taken = note;
            centre = at;
            width = w;
            return true;
        });
    if (!taken) {
        TextSize(size);
        TextFace(face);
        return false;
    }
    Curve_Annotation &a = record_of(taken);
    SInt16 dx = annotation_label_dx(a), dy = annotation_label_dy(a);
    // Drawn with patXor, so a second call with the same offsets erases the first frame. The box
    // follows the same formula as label_box and must change along with it.
    auto frame = [&](SInt16 fdx, SInt16 fdy) {
        const SInt16 h = SInt16(centre.h + fdx), v = SInt16(centre.v + fdy);
        const Rect box{SInt16(v - 8), SInt16(h - width / 2), SInt16(v + 8), SInt16(h + width / 2 + 5)};
        PenState pen;
        GetPenState(&pen);
        PenNormal();
        PenMode(patXor);
        FrameRect(&box);
        SetPenState(&pen);
    };
    // The label's centre stays near its mark: a label 40 wide may go 30 pixels to either side and
    // 15 up or down. The -20 a new label starts with lies outside this, so a drag brings it to -15
    // at the highest.
    const SInt16 limit_h = SInt16(width / 2 + 10), limit_v = 15;
    auto follow = [&](Point mouse) {
        const SInt16 ndx = SInt16(std::clamp<SInt32>(mouse.h - centre.h, -limit_h, limit_h));
        const SInt16 ndy = SInt16(std::clamp<SInt32>(mouse.v - centre.v, -limit_v, limit_v));
        if (ndx == dx && ndy == dy)
            return;
        // The old frame has to be erased before dx and dy change, or its outline would stay on the
        // screen.
        frame(dx, dy);
        dx = ndx;
        dy = ndy;
        frame(dx, dy);
    };
    frame(dx, dy);
    Point mouse = local;
    while (StillDown()) {
        GetMouse(&mouse);
        follow(mouse);
    }
    // The mouse is read once more after the release so that the last movement counts; the frame
    // call that follows removes the outline.
    GetMouse(&mouse);
    follow(mouse);
    frame(dx, dy);
    annotation_label_dx(record_of(taken)) = dx;
    annotation_label_dy(record_of(taken)) = dy;
    TextSize(size);
    TextFace(face);
    svc_mark_changed();
    inval_graph_page(page);
    return true;
}

// --- The dialog ---

Boolean curve_annotation_dlog_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // Returning true with an item ends this round of ModalDialog with that item. Returning false
    // lets the dialog handle the event, and turning the event into a null one first makes the key
    // disappear.
    g_dialog_event = *event;
    if (event->what != keyDown && event->what != autoKey)
        return false;
    const UInt8 ch = UInt8(event->message & charCodeMask);
    const UInt8 code = UInt8((event->message & keyCodeMask) >> 8);
    const UInt16 mods = UInt16(event->modifiers & (cmdKey | shiftKey | optionKey | controlKey));
    // Enter always means OK, but Return does so only with Command as the sole modifier, which
    // leaves plain Return for line breaks in the note. Caps Lock is not among the modifiers kept,
    // so it makes no difference.
    if (ch == kEnter || (ch == kReturn && mods == cmdKey)) {
        flash_button(dialog, 1);
        *item = 1;
        return true;
    }
    if (code == kEscapeCode || (ch == '.' && mods == cmdKey)) {
        flash_button(dialog, 2);
        *item = 2;
        return true;
    }
    // Every other Command key ends here, whether or not clipboard_key knew it, so that it is not
    // typed into a field as a letter.
    if (mods & cmdKey) {
        clipboard_key(dialog, char(ch));
        event->what = nullEvent;
        return false;
    }
    // These editing keys pass before the label checks, which would otherwise block them in a full
    // label.
    if (ch == kBackspace || ch == kTab || ch == kLeft || ch == kRight)
        return false;
    if (field_of(dialog) == kAnnotationLabel &&
        (!label_character(ch) || (field_length(dialog) > kLabelTypingLimit && selection_length(dialog) == 0)))
        event->what = nullEvent; // swallowed
    return false;
}

bool edit_annotation(Handle page, SInt16 curve, SInt16 point)
{
    if (!page || curve < 0 || curve >= graph_curve_count(graph_of(page)))
        return false;
    Handle note = nullptr;
    if (position_of(graph_curve(graph_of(page), curve), point, &note) < 0)
        return false;
    bool changed = false;
    begin_modal();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kAnnotationDialog, nullptr, in_front_of_all());
    if (!d) {
        end_modal();
        return false;
    }
    SetPort(d);
    set_user_item_proc(d, kAnnotationOutline, draw_default_button_outline);
    // The check box works on this copy, and the record is written only after OK, so Cancel has
    // nothing to undo.
    SInt16 show = annotation_show_label(record_of(note)) ? 1 : 0;
    set_item_control_value(d, kAnnotationShowLabel, show);
    set_field_text(d, kAnnotationNote, note_of(record_of(note)));
    set_field_text(d, kAnnotationLabel, label_of(record_of(note)));
    // The whole label is selected, so the first key typed replaces it.
    SelIText(d, kAnnotationLabel, 0, 32767);
    ShowWindow(d);
    SelectWindow(d);
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(curve_annotation_dlog_filter_proc, &hit);
        // Without further input the loop would never end, so this counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = 2;
        if (hit == 2)
            break;
        if (hit == kAnnotationShowLabel) {
            show = show ? 0 : 1;
            set_item_control_value(d, kAnnotationShowLabel, show);
            continue;
        }
        if (hit != 1)
            continue;
        // OK: a note that is too long keeps the dialog open and nothing is stored.
        const std::string text = field_text(d, kAnnotationNote);
        if (text.size() > size_t(kAnnotationNoteLimit)) {
            show_alert_text(dialog_string(kDefinitionMessages, kNoteTooLong));
            SelIText(d, kAnnotationNote, 0, 32767);
            continue;
        }
        // A label longer than the limit keeps one character less than it; one at the limit stays.
        std::string label = field_text(d, kAnnotationLabel);
        if (label.size() > size_t(kAnnotationLabelLimit))
            label.resize(size_t(kAnnotationLabelLimit - 1));
        // Stands before the first write to the record, and mark_if_changed comes after the last;
        // its answer decides the redraw and the result.
        const Form_Watch form;
        // Both blocks are allocated before the reference to the record is taken, so no allocation
        // comes between taking it and using it. An empty text gives a null block, and a null block
        // is stored with length 0.
        Handle label_block = label.empty() ? nullptr : new_text_block(label);
        Handle note_block = text.empty() ? nullptr : new_text_block(text);
        Curve_Annotation &a = record_of(note);
        annotation_show_label(a) = show;
        free_block(annotation_label(a));
        annotation_label(a) = label_block;
        annotation_label_length(a) = label_block ? SInt16(label.size()) : SInt16(0);
        free_block(annotation_note(a));
        annotation_note(a) = note_block;
        annotation_note_length(a) = note_block ? SInt16(text.size()) : SInt16(0);
        changed = form.mark_if_changed();
        break;
    }
    DisposeDialog(d);
    SetPort(saved);
    end_modal();
    if (changed)
        inval_graph_page(page);
    return changed;
}

// --- The legend ---

std::string annotation_legend_text(Handle page)
{
    Graph_Type &g = graph_of(page);
    std::string notes = page_notes(g);
    // All from the first header on is dropped and built anew, while the user's text before it is
    // kept; repeated updates therefore do not pile up.
    if (const size_t cut = notes.find(kLegendHeader); cut != std::string::npos)
        notes.resize(cut);
    // The legend starts on a line of its own.
    if (!notes.empty() && notes.back() != '\n' && notes.back() != '\r')
        notes += "\r\n";
    std::string out = notes + kLegendLine + "\r\n";
    // The limit covers the notes as well, so long notes leave less room for the legend and are
    // themselves cut if they pass it.
    const size_t limit = size_t(kAnnotationLegendLimit);
    if (out.size() > limit)
        out.resize(limit);
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i) {
        Curve_Type &c = graph_curve(graph_of(page), i);
        if (curve_annotation_count(c) <= 0 || !curve_annotations(c) || !entity_ref_valid(curve_variable(c)))
            continue;
        const std::string line = "   " + variable_shown_name(curve_variable(c)) + "\r\n";
        // Lines are added whole or not at all. A curve name that does not fit ends the legend.
        if (out.size() + line.size() > limit)
            break;
        out += line;
        each_annotation(c, [&](Handle note, SInt32) {
            Curve_Annotation &a = record_of(note);
            std::string entry = "      " + time_text(page, annotation_point(a)) + "   " + label_of(a) + "\r\n";
            // Stops only this curve's entries; the loop goes on, and a later curve with shorter
            // lines may still fit.
            if (out.size() + entry.size() > limit)
                return true;
            out += entry;
            return false;
        });
    }
    return out;
}

std::string annotation_print_text(Handle page)
{
    Graph_Type &g = graph_of(page);
    // Lines end in a bare return, TextEdit's line break. Unlike the stored legend this text has no
    // length limit and includes each annotation's note.
    std::string out = "Annotation Legend\r\r";
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i) {
        Curve_Type &c = graph_curve(graph_of(page), i);
        if (curve_annotation_count(c) <= 0 || !curve_annotations(c) || !entity_ref_valid(curve_variable(c)))
            continue;
        out += "    " + variable_shown_name(curve_variable(c)) + "\r\r";
        each_annotation(c, [&](Handle note, SInt32) {
            Curve_Annotation &a = record_of(note);
            out += time_text(page, annotation_point(a)) + "   " + label_of(a) + "\r";
            const std::string text = note_of(a);
            out += text + "\r\r";
            return false;
        });
    }
    return out;
}

bool update_annotation_legend(Handle page)
{
    if (!page)
        return false;
    Handle *text = nullptr;
    SInt16 *length = nullptr;
    if (!page_doc_text(page_owner(page), &text, &length, nullptr) || !text || !length)
        return false;
    // Without annotations the stored text is left as it is.
    if (!has_annotations(graph_of(page)))
        return false;
    const std::string legend = annotation_legend_text(page);
    if (legend.empty())
        return false;
    Handle block = new_text_block(legend);
    if (!block)
        return false;
    // page_doc_text answers the fields of the pad's current page: refetch after the allocation.
    page_doc_text(page_owner(page), &text, &length, nullptr);
    // The old text can go only now, because the new legend was built from the notes in it.
    free_block(*text);
    *text = block;
    *length = SInt16(legend.size());
    svc_mark_changed();
    return true;
}

// Counts the pages the legend needs beyond the space left under the graph, so 0 can also mean that
// it fits there. `total_height` covers all lines, including those that fit under the graph.
SInt16 legend_page_count(Handle page, SInt32 *total_height)
{
    if (total_height)
        *total_height = 0;
    if (!page || !has_annotations(graph_of(page)))
        return 0;
    TEHandle te = print_text_record(page);
    if (!te)
        return 0;
    const Rect printable = (*te)->destRect;
    const SInt32 line = std::max<SInt16>((*te)->lineHeight, 1);
    // The 3 extra lines and the 30 pixels taken off the height are also used by print_legend_page;
    // both must change together, or the count no longer matches the printing.
    SInt32 lines = (*te)->nLines + 3;
    TEDispose(te);
    const SInt32 height = std::max<SInt32>(printable.bottom - printable.top - 30, line);
    const SInt32 per_page = std::max<SInt32>(height / line, 1);
    if (total_height)
        *total_height = lines * line;
    const Rect pad = pad_bounds(page_owner(page));
    const SInt32 pad_height = pad.bottom - pad.top, pad_width = pad.right - pad.left;
    // Lines left below the graph on its last sheet. With a usable height of 690, lines of 12 and a
    // graph 400 high, 420 is taken, 270 remains and 22 lines fit; a legend of 22 lines or fewer
    // needs no page of its own.
    const SInt32 under = (((pad_height + 20) / height + 1) * height - pad_height - 20) / line;
    if (lines <= under)
        return 0;
    if (under > 6) {
        const SInt32 printable_width = std::max<SInt32>(printable.right - printable.left, 1);
        const SInt32 across = (pad_width + printable_width - 1) / printable_width;
        lines = std::max<SInt32>(lines - under * across, 0);
    }
    return SInt16((lines + per_page - 1) / per_page);
}

bool print_legend_page(Handle page, const Rect &rect, bool first)
{
    if (!page)
        return true;
    // True means the legend is finished, or that there is no page or no text record. False means
    // that lines remain, that the rectangle was too low, or that there are no annotations.
    if (first) {
        g_print = Print_Legend_State{};
        g_print.has_annotations = has_annotations(graph_of(page));
        if (!g_print.has_annotations)
            return false;
    } else if (!g_print.has_annotations) {
        return false;
    }
    TEHandle te = print_text_record(page);
    if (!te)
        return true;
    const SInt32 line = std::max<SInt16>((*te)->lineHeight, 1);
    const SInt32 total = (*te)->nLines + 3;
    // A rectangle lower than 6 lines is left empty and the line count does not advance, so the
    // next call starts from the same line.
    if (rect.bottom - rect.top < 6 * line) {
        TEDispose(te);
        return false;
    }
    // A rectangle 720 high with lines of 12 takes 57 lines, so the next call lays its text 684
    // pixels higher. That top edge is held at -32000 to stay within SInt16.
    const SInt32 fits = std::max<SInt32>((rect.bottom - rect.top - 30) / line, 1);
    // The text is laid in the rectangle's width, moved up by the lines already printed.
    Rect dest{SInt16(std::max<SInt32>(rect.top - g_print.line * line, -32000)), rect.left, rect.bottom, rect.right};
    // The view ends after a whole number of lines, so no line is cut through at the bottom and
    // printed again on the next page.
    Rect view{rect.top, rect.left, SInt16(rect.top + fits * line), rect.right};
    (*te)->destRect = dest;
    (*te)->viewRect = view;
    // The lines are broken again because the rectangle may have another width than the one the
    // record was made with.
    TECalText(te);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    // Text above and below the view belongs to other pages, so drawing is clipped to it, and the
    // port's own clip region is restored afterwards.
    ClipRect(&view);
    TEUpdate(&view, te);
    SetClip(saved);
    DisposeRgn(saved);
    TEDispose(te);
    g_print.line += fits;
    return g_print.line >= total;
}
