// Sections: collecting; order; item layout; the job.
#include "shell/printing/report_printing.h"

#include "shell/presentation/button_support.h"
#include "shell/printing/diagram_pages.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"
#include "toolbox/text.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Zoom is counted in 128ths: 128 draws at full size and 64 at half size.
constexpr SInt16 kFullSize = 128;
constexpr SInt16 kSmallestReportZoom = 8;
constexpr SInt16 kReportInset = 15;

// --- Collecting ---

Drawing_Handle layer_drawing(SInt16 layer)
{
    Model_Handle model = current_parts().model;
    if (!model || !*model)
        return nullptr;
    return layer == 1 ? (*model)->model_layer : (*model)->process_layer;
}

// Makes a layer's drawing the current one for a scope and pops it only when the push succeeded.
// Scopes nest: print_report_text_block holds one while item_name opens another for the same layer.
// Copying is deleted because a second destructor would pop twice.
struct Layer_Keeper {
    bool pushed;
    explicit Layer_Keeper(SInt16 layer) : pushed(layer_drawing(layer) && push_drawing_model(layer_drawing(layer))) {}
    ~Layer_Keeper()
    {
        if (pushed)
            pop_drawing_model();
    }
    Layer_Keeper(const Layer_Keeper &) = delete;
    Layer_Keeper &operator=(const Layer_Keeper &) = delete;
};

// Looks the index up in the current drawing, so a Layer_Keeper for the item's layer must be in
// force. The answer points into the handle's block: use it at once or copy what is needed.
const diagram_struct *object_of(SInt16 index)
{
    Object_Handle h = drawing_object_handle(current_drawing_model(), index);
    return h && *h ? *h : nullptr;
}

struct Collect {
    std::vector<Report_Item> *items;
    SInt16 object, layer;
};

// The callback given to the report_pages hook. It adds one item for each graph or table page and
// ignores other kinds.
void add_page(SInt16 kind, SInt16 page, void *context)
{
    auto *c = static_cast<Collect *>(context);
    if (kind == kReportGraph || kind == kReportTable)
        c->items->push_back(Report_Item{kind, c->object, page, c->layer});
}

void collect_layer(SInt16 layer, std::vector<Report_Item> *items)
{
    Layer_Keeper keep(layer);
    Drawing_Handle drawing = current_drawing_model();
    if (!keep.pushed || !drawing)
        return;
    // The end is read once before the loop, and a negative index also stops it.
    for (SInt16 i = first_object_index(drawing), end = object_index_end(drawing); i >= 0 && i < end; i = next_object_index(drawing, i)) {
        const diagram_struct *o = object_of(i);
        if (!o)
            continue;
        // Text blocks count on both layers but sectors only on layer 1, each when text_option is
        // 1. They carry page -1 because they have no pages.
        if (o->kind == 't' && o->text_option == 1)
            items->push_back(Report_Item{kReportTextBlock, i, -1, layer});
        else if (o->kind == 'g' && layer == 1 && o->text_option == 1)
            items->push_back(Report_Item{kReportSector, i, -1, layer});
        else if (o->kind == 'D' && presentation_support_hooks().report_pages) {
            // The collector lives on the stack for this one call, so its address is good only
            // until report_pages returns.
            Collect c{items, i, layer};
            presentation_support_hooks().report_pages(i, add_page, &c);
        }
    }
}

// --- Order ---

// The item's name as a counted string; empty for none.
void item_name(const Report_Item &item, Str255 name)
{
    // Cleared first, so that each path finding no name leaves an empty string.
    name[0] = 0;
    Layer_Keeper keep(item.layer);
    if (item.kind == kReportGraph || item.kind == kReportTable) {
        if (presentation_support_hooks().report_page_title)
            presentation_support_hooks().report_page_title(item.object, item.page, name);
        return;
    }
    const diagram_struct *o = object_of(item.object);
    auto text = o ? static_cast<Handle>(o->name_or_members) : nullptr;
    if (text && *text) {
        // The name may fill its block without a closing zero, so the handle size bounds the
        // search. It is then cut to 255 bytes, the most a counted string holds.
        const size_t n = strnlen(*text, size_t(GetHandleSize(text)));
        string_to_pstring(std::string_view(*text, std::min<size_t>(n, 255)), name);
    }
}

// --- Item layout ---

SInt16 line_height()
{
    FontInfo info;
    GetFontInfo(&info);
    return SInt16(info.ascent + info.descent + info.leading);
}

void draw_name_line(const Report_Item &item, const Rect &r, SInt16 l)
{
    Str255 name;
    item_name(item, name);
    if (name[0] == 0)
        string_to_pstring(string_list_text(kUnnamedItemList, kUnnamedItemText), name);
    GrafPtr port = current_port();
    const Style face = port ? port->txFace : 0;
    TextFace(Style(face | bold));
    MoveTo(r.left, SInt16(r.top + l));
    DrawString(name);
    TextFace(face);
}

std::string block_text(const diagram_struct *o)
{
    // The text ends at the first zero, at text_length or at the end of the block, whichever comes
    // first.
    if (!o || !o->text || !*o->text || o->text_length <= 0)
        return std::string();
    const Size size = GetHandleSize(o->text);
    return std::string(*o->text, strnlen(*o->text, size_t(std::min<Size>(o->text_length, size))));
}

// Chooses the scroll origin that puts the model frame at the item's place on paper. With frame
// left 200, item left 15 and zoom 64, the origin is 200 - 5 * 128 / 64 = 190, and the frame lands
// at (200 - 190) * 64 / 128 = 5, which is 15 less 10.
void set_origin_for(const Rect &frame_model, const Rect &r, SInt16 top_offset, SInt16 zoom)
{
    Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return;
    specs->zoom = zoom;
    // In window pixels the frame then begins at the item's left plus the strip less 10, and
    // `top_offset` below the item's top plus the top margin.
    specs->scroll_origin.h = SInt16(frame_model.left - SInt32(r.left - 10) * kFullSize / zoom);
    specs->scroll_origin.v = SInt16(frame_model.top - SInt32(r.top + top_offset) * kFullSize / zoom);
}

// The zoom that fits a width into the item: 128 / ceil(width / room), never below 8.
SInt16 fitting_zoom(SInt32 width, SInt32 room)
{
    // Items are never enlarged: one that fits, or a room of zero or less, gives full size.
    if (room <= 0 || width <= room)
        return kFullSize;
    // Rounding up makes the result fit: width 1100 in room 500 gives 3 parts and zoom 42, so about
    // 360 pixels. Beyond 16 parts the floor of 8 takes over and the item can be wider than the
    // room.
    const SInt32 parts = (width + room - 1) / room;
    return SInt16(std::max<SInt32>(kFullSize / parts, kSmallestReportZoom));
}

// --- The job ---

struct Report_Job {
    // Borrowed from print_report's caller, so the list must outlive the job.
    const std::vector<Report_Item> *items;
    Point origin{};
    SInt16 zoom = kFullSize, active = -1;
    std::string title, date;
};

// Keeps the origin, zoom and active object that drawing the items will change. The active object
// stays at -1 until restore_report_view puts it back.
void save_report_view(void *context)
{
    auto *job = static_cast<Report_Job *>(context);
    if (Draw_Specs *specs = current_draw_specs()) {
        job->origin = specs->scroll_origin;
        job->zoom = specs->zoom;
        job->active = specs->active_object;
        specs->active_object = -1;
    }
}

void restore_report_view(void *context)
{
    auto *job = static_cast<Report_Job *>(context);
    if (Draw_Specs *specs = current_draw_specs()) {
        specs->scroll_origin = job->origin;
        specs->zoom = job->zoom;
        specs->active_object = job->active;
    }
    svc_set_diagram_font();
}

void full_size()
{
    if (Draw_Specs *specs = current_draw_specs())
        specs->zoom = kFullSize;
    svc_set_diagram_font();
}

// The size is set before StringWidth, which measures in the current font. The number sits 12
// pixels below the rectangle, within the 15-pixel inset, and the size is left at 8, so the caller
// must set its own again.
void draw_centred_number(const Rect &r, SInt16 number)
{
    TextSize(8);
    Str255 text;
    CopyCToPStr(std::to_string(number).c_str(), text);
    MoveTo(SInt16((r.left + r.right) / 2 - StringWidth(text) / 2), SInt16(r.bottom + 12));
    DrawString(text);
}

Rect sheet_rect()
{
    // Rect lists top, left, bottom, right, so the fallback is 730 high and 552 wide, and becomes
    // 15, 15, 715, 537 after the inset.
    Rect r = print_port() ? print_port()->gPort.portRect : Rect{0, 0, 730, 552};
    InsetRect(&r, kReportInset, kReportInset);
    return r;
}

// Prints one whole copy: the heading, then graphs, sectors and text blocks flowing down numbered
// sheets, then the tables. The page argument is unused because own_sheets leaves the opening and
// closing of sheets to this routine.
void draw_report(void *context, SInt16)
{
    auto *job = static_cast<Report_Job *>(context);
    TPPrPort port = print_port();
    if (!port)
        return;
    full_size();
    PrOpenPage(port, nullptr);
    if (PrError() != noErr) {
        // A page whose opening failed is still closed, to keep the calls paired.
        PrClosePage(port);
        return;
    }
    SetPort(&port->gPort);
    Rect r = sheet_rect();
    Str255 text;
    string_to_pstring(job->title, text);
    const Style face = port->gPort.txFace;
    // Bold goes on before the width is measured, since it can widen the text and spoil the
    // centring.
    TextFace(Style(face | bold));
    TextSize(12);
    MoveTo(SInt16(r.left + (r.right - r.left - StringWidth(text)) / 2), SInt16(r.top + 17));
    DrawString(text);
    TextFace(face);
    TextSize(8);
    string_to_pstring(job->date, text);
    MoveTo(SInt16(r.right - StringWidth(text)), r.top);
    DrawString(text);
    // Only the first sheet gives up these 50 pixels to the heading; later ones start at the top of
    // sheet_rect.
    r.top = SInt16(r.top + 50);
    SInt16 page = 1;
    // `open` tells whether a flowing sheet still has to be closed; `drawn_on_sheet` tells whether
    // an item is already on it.
    bool open = true, drawn_on_sheet = false;
    TextSize(10);
    for (const Report_Item &item : *job->items) {
        if (item.kind == kReportTable)
            continue;
        // full_size set the diagram font after the previous item, so the report's size is set
        // again before line_height is used.
        TextSize(10);
        // Takes `r` by reference, so the drawing pass uses the new rectangle when a sheet has been
        // turned in between.
        auto measure = [&](bool draw) -> SInt16 {
            switch (item.kind) {
            case kReportTextBlock: return print_report_text_block(item, r, draw);
            case kReportSector: return print_report_sector(item, r, draw);
            default: return print_report_graph(item, r, draw);
            }
        };
        const SInt16 height = measure(false);
        // With bottom 715 and top 600, an item 140 high needs a new sheet. On a sheet without
        // items it is drawn anyway: an item taller than the paper would otherwise only leave a
        // blank sheet behind.
        if (r.bottom - r.top < height && drawn_on_sheet) {
            draw_centred_number(r, page);
            PrClosePage(port);
            PrOpenPage(port, nullptr);
            if (PrError() != noErr) {
                // The abort error makes the checks below skip the page number and the tables,
                // while the last PrClosePage still runs.
                PrSetError(iPrAbort);
                break;
            }
            SetPort(&port->gPort);
            r = sheet_rect();
            TextSize(10);
            ++page;
            drawn_on_sheet = false;
        }
        measure(true);
        drawn_on_sheet = true;
        // Capped because a wrapped SInt16 would turn negative and look like plenty of free room.
        r.top = SInt16(std::min<SInt32>(r.top + height, 32767));
        // Sectors and graphs leave their own zoom behind.
        full_size();
    }
    if (PrError() == noErr)
        draw_centred_number(r, page);
    for (const Report_Item &item : *job->items) {
        if (item.kind != kReportTable || PrError() != noErr)
            continue;
        // The first table closes the flowing sheet, since tables are printed without a rectangle
        // on it. With only tables, that sheet still comes out, with its heading and number.
        if (open) {
            PrClosePage(port);
            open = false;
        }
        print_report_table(item);
    }
    if (open)
        PrClosePage(port);
}

std::string document_name()
{
    // Without a drawing window the front document window gives the name; with neither it is empty.
    WindowPtr window = current_drawing_window();
    if (!window)
        window = front_document_window();
    Str255 title{};
    if (window)
        GetWTitle(window, title);
    return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
}

std::string time_and_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%H:%M  %d %b %Y", &local);
    return text;
}

} // namespace

// --- Collecting ---

void print_chosen_objects()
{
    auto book = reinterpret_cast<Book_Handle>(current_parts().book);
    if (WindowPtr window = book ? document_window(book, 3) : nullptr)
        select_window_in_layer(window);
    if (editing_services().deselect_all)
        editing_services().deselect_all();
    std::vector<Report_Item> items;
    // Layer 1 is collected first, and the stable sort keeps that order for items that compare
    // equal.
    collect_layer(1, &items);
    collect_layer(0, &items);
    if (items.empty()) {
        begin_modal();
        show_message_alert(kNoteAlert, string_list_text(kPrintingMessages, kNothingChosenText).c_str());
        end_modal();
        return;
    }
    if (items.size() > 1)
        std::stable_sort(items.begin(), items.end(), compare_report_items);
    print_report(items);
}

// --- Order ---

bool compare_report_items(const Report_Item &a, const Report_Item &b)
{
    // Tables go last, then unnamed items after named ones, then names in order: a graph "Beta", an
    // unnamed sector and a table "Alpha" print in that sequence. Two unnamed items compare equal,
    // which the sort needs.
    const bool a_table = a.kind == kReportTable, b_table = b.kind == kReportTable;
    if (a_table != b_table)
        return b_table;
    Str255 na, nb;
    item_name(a, na);
    item_name(b, nb);
    if ((na[0] == 0) != (nb[0] == 0))
        return nb[0] == 0;
    return IUCompString(na, nb) < 0;
}

// --- Item layout ---

SInt16 print_report_text_block(const Report_Item &item, const Rect &r, bool draw)
{
    Layer_Keeper keep(item.layer);
    const SInt16 l = line_height();
    std::string body = block_text(object_of(item.object));
    if (body.empty())
        body = string_list_text(kPrintingMessages, kReportNoTextText);
    // Two lines are left above the text for the name, whose baseline is one line down. The width
    // less 15 on each side decides where the text wraps.
    const Rect box{SInt16(r.top + 2 * l), SInt16(r.left + 15), r.bottom, SInt16(r.right - 15)};
    SInt16 lines = 1;
    // A temporary TextEdit record wraps the text in the same box only to count its lines; if none
    // can be made, one line is assumed.
    if (TEHandle te = TENew(&box, &box)) {
        TESetText(body.data(), long(body.size()), te);
        lines = (**te).nLines;
        TEDispose(te);
    }
    if (draw) {
        draw_name_line(item, r, l);
        TETextBox(body.data(), long(body.size()), &box, 0);
    }
    // Two lines above and two below the text: 5 lines of 12 pixels take 12 * 9 = 108.
    return SInt16(l * (lines + 4));
}

SInt16 print_report_sector(const Report_Item &item, const Rect &r, bool draw)
{
    Layer_Keeper keep(item.layer);
    const SInt16 l = line_height();
    const diagram_struct *o = object_of(item.object);
    // A missing object takes no room and draws nothing.
    if (!o)
        return 0;
    // Copied, so the drawing below does not depend on the object's block staying where it is.
    const Rect frame = o->frame;
    const SInt16 zoom = fitting_zoom(frame.right - frame.left, r.right - r.left - 15);
    // Both passes compute this the same way, so the room reserved matches the room used. A frame
    // 400 high at zoom 64 with 12-pixel lines needs 72 + 200 = 272.
    const SInt16 height = SInt16(6 * l + SInt32(frame.bottom - frame.top) * zoom / kFullSize);
    if (!draw)
        return height;
    draw_name_line(item, r, l);
    set_origin_for(frame, r, SInt16(2 * l), zoom);
    svc_set_diagram_font();
    Rect clip = frame;
    diagram_window_rect(&clip);
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    // The update hook is not told which sector is wanted; the clip alone keeps the rest of the
    // diagram off the paper.
    ClipRect(&clip);
    hook_draw_diagram_update(current_drawing_window());
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
    const Rect page = print_port() ? print_port()->gPort.portRect : r;
    ClipRect(&page);
    return height;
}

SInt16 print_report_graph(const Report_Item &item, const Rect &r, bool draw)
{
    Layer_Keeper keep(item.layer);
    const Presentation_Support_Hooks &hooks = presentation_support_hooks();
    const SInt16 l = line_height();
    // Without the hook the pad is empty, so the zoom stays full and the height is just six lines.
    const Rect pad = hooks.report_pad_rect ? hooks.report_pad_rect(item.object) : Rect{};
    const SInt16 zoom = fitting_zoom(pad.right - pad.left, r.right - r.left);
    const SInt16 height = SInt16(6 * l + SInt32(pad.bottom - pad.top) * zoom / kFullSize);
    if (!draw)
        return height;
    draw_name_line(item, r, l);
    Rect at{SInt16(r.top + 2 * l - 15), r.left, 0, 0};
    at.bottom = SInt16(at.top + SInt32(pad.bottom - pad.top) * zoom / kFullSize);
    at.right = SInt16(at.left + SInt32(pad.right - pad.left) * zoom / kFullSize);
    if (Draw_Specs *specs = current_draw_specs())
        specs->zoom = zoom;
    if (hooks.draw_report_graph)
        hooks.draw_report_graph(item.object, item.page, &at);
    Rect outer = at;
    PenState pen;
    GetPenState(&pen);
    // Two borders surround the picture: a 2-pixel one starting 3 pixels outside it and a 1-pixel
    // one starting 9 outside, as the insets add up. The pen is saved and put back around them.
    InsetRect(&outer, -3, -3);
    PenSize(2, 2);
    FrameRect(&outer);
    InsetRect(&outer, -6, -6);
    PenSize(1, 1);
    FrameRect(&outer);
    SetPenState(&pen);
    return height;
}

void print_report_table(const Report_Item &item)
{
    Layer_Keeper keep(item.layer);
    if (presentation_support_hooks().print_report_table)
        presentation_support_hooks().print_report_table(item.object, item.page);
}

// --- The job ---

OSErr print_report(const std::vector<Report_Item> &items)
{
    // The job record can live on the stack because run_print_job returns only when printing is
    // over.
    Report_Job job;
    job.items = &items;
    std::string title = string_list_text(kPrintingMessages, kReportTitleText);
    // A title text without the placeholder is used as it stands.
    const size_t at = title.find("%s");
    if (at != std::string::npos)
        title.replace(at, 2, document_name());
    job.title = title;
    // Taken once before the job, so that each copy carries the same time.
    job.date = time_and_date();
    Print_Job_Steps steps;
    steps.pages = iPrPgMax; // the sheets are not known before they are printed
    steps.mode = kPrintingReport;
    steps.own_sheets = true;
    steps.context = &job;
    steps.save = save_report_view;
    steps.draw_page = draw_report;
    steps.restore = restore_report_view;
    return run_print_job(steps);
}
