// Sections: state; the window; drawing the shown page; the page layout; recording and releasing
// pages; showing and hiding; events; installing.
#include "dialogs/sensitivity/sense_page_window.h"

#include "diagram/drawing/number_text.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/listing/number_text.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_pages.h"
#include "shell/program/app_main.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/window_layer.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// --- State ---

constexpr SInt16 kSenseStrings = 2010;
// Items of list 2010. The text of kPageTitle is a format that takes the page number as an integer.
constexpr SInt16 kWindowTitle = 41, kPageTitle = 46, kRunHeading = 47, kValueHeading = 48, kNoMemory = 59;
// The bars are 16 wide but start 15 inside the edge, so their outer line falls on the window's
// frame.
constexpr SInt16 kBarWidth = 15;
// The page width of 500 is one column of 125 for the run numbers and three of 125 for values.
constexpr SInt16 kPageTop = 20, kPageRight = 500, kColumnWidth = 125;
constexpr Rect kDefaultBounds{60, 40, 460, 600};

// The window and region are owned here, apart from the set-up that refers to them, so
// dispose_sense_page_windows can release them whichever set-up is current.
struct Made_Window {
    WindowPtr window;
    RgnHandle region;
};
std::vector<Made_Window> g_made;

// Optional hooks; each is tested before it is called.
Sense_Page_Window_Hooks g_hooks;
bool g_tools_dimmed = false; // the window in front holds one level of the tools' dimming

// Menu items and their title lists.
constexpr SInt16 kPictureTitles = 500, kPrintTitles = 600, kDiagramItem5Titles = 800;
constexpr SInt16 kPrintSummaryTitle = 2, kSummaryItem5Title = 3;
constexpr SInt16 kDiagramItem5 = 5, kContainerExpandItem = 8, kContainerContentsItem = 9;

// One level of the tools' dimming while the window is in front. It nests with the program's
// other reasons to dim the tools: only a level this window raised is lowered again.
void dim_tools(bool on)
{
    if (on != g_tools_dimmed) {
        hook_suspend_tools(on);
        g_tools_dimmed = on;
    }
}

Sense_Setup_Handle setup_now() { return current_setup(); }

// The page's date and time: the wall clock, local.
UInt32 clock_now()
{
    UInt32 seconds = 0;
    GetDateTime(&seconds);
    return seconds;
}

// The set-up's pointer counts only if the window was made here and still exists. Otherwise the
// answer is null, and create_sense_page_window makes a new one.
WindowPtr window_of(Sense_Setup_Handle setup)
{
    if (!setup)
        return nullptr;
    auto window = static_cast<WindowPtr>((*setup)->page_window);
    for (const Made_Window &m : g_made)
        if (m.window == window && is_window(window))
            return window;
    return nullptr;
}

// The set-up must not be null; the bar itself may be, so callers test the result.
ControlHandle bar(Sense_Setup_Handle setup, bool vertical)
{
    return reinterpret_cast<ControlHandle>(vertical ? (*setup)->page_vbar : (*setup)->page_hbar);
}

// Measures the font of the current port, so the port must be set to the window first.
SInt16 font_line_height()
{
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 h = SInt16(info.ascent + info.descent + info.leading);
    return h > 0 ? h : SInt16(12);
}

// Falls back to 12 without a set-up or before the window has given its font's height.
SInt16 line_step(Sense_Setup_Handle setup)
{
    return setup && (*setup)->page_line_unit > 0 ? (*setup)->page_line_unit : SInt16(12);
}

std::string sense_text(SInt16 item) { return dialog_string(kSenseStrings, item); }

void draw_text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    // DrawText takes a 16-bit length, hence the cap.
    DrawText(text.data(), 0, SInt16(std::min<size_t>(text.size(), 32767)));
}

SInt16 text_width(const std::string &text)
{
    return TextWidth(text.data(), 0, SInt16(std::min<size_t>(text.size(), 32767)));
}

// The clip bracket around every drawing into the window: the content less the bars.
struct Content_Clip {
    // page_layout_80 marks an open bracket. A nested one, as when draw_content calls
    // draw_page_window, does nothing and leaves the restoring to the outermost. ClipRect works on
    // the current port, so the window's port must be set first. A port of 400 by 560 gives a view
    // of 385 by 545.
    Sense_Setup_Handle setup;
    bool made = false;
    explicit Content_Clip(Sense_Setup_Handle s, WindowPtr window) : setup(s)
    {
        if ((*setup)->page_layout_80)
            return;
        Rect port = window->portRect;
        (*setup)->page_rect_70 = port;
        port.right = SInt16(port.right - kBarWidth);
        port.bottom = SInt16(port.bottom - kBarWidth);
        (*setup)->page_view_rect = port;
        ClipRect(&port);
        (*setup)->page_layout_80 = 1;
        made = true;
    }
    // The clip goes back to the whole port, not to whatever it was before the bracket.
    ~Content_Clip()
    {
        if (!made)
            return;
        const Rect saved = (*setup)->page_rect_70;
        ClipRect(&saved);
        (*setup)->page_layout_80 = 0;
    }
    // A copy would close the same bracket twice.
    Content_Clip(const Content_Clip &) = delete;
    Content_Clip &operator=(const Content_Clip &) = delete;
};

// --- The window ---

void place_bars(Sense_Setup_Handle setup, WindowPtr window)
{
    const Rect port = window->portRect;
    if (ControlHandle v = bar(setup, true)) {
        MoveControl(v, SInt16(port.right - kBarWidth), -1);
        // In a window 400 high the bar runs from -1 to 386, which leaves the corner free for the
        // grow box. create_sense_page_window builds the same rectangles, so the two must be
        // changed together.
        SizeControl(v, 16, SInt16(port.bottom - port.top - 13));
    }
    if (ControlHandle h = bar(setup, false)) {
        MoveControl(h, -1, SInt16(port.bottom - kBarWidth));
        SizeControl(h, SInt16(port.right - port.left - 13), 16);
    }
}

// Reads short_12, the line count that show_sense_page stores, and page_per_line, which the layout
// stores. The vertical maximum counts lines; the horizontal one is a width, 450 for three columns
// and 200 for one. Without lines both are 1.
void set_scroll_maxima(Sense_Setup_Handle setup)
{
    const SInt16 lines = (*setup)->short_12;
    const SInt16 columns = std::clamp<SInt16>((*setup)->page_per_line, 1, 3);
    if (ControlHandle v = bar(setup, true))
        SetCtlMax(v, lines > 0 ? lines : SInt16(1));
    if (ControlHandle h = bar(setup, false))
        SetCtlMax(h, lines > 0 ? SInt16(columns * kColumnWidth + 75) : SInt16(1));
}

void reset_scrolling(Sense_Setup_Handle setup)
{
    for (bool vertical : {true, false})
        if (ControlHandle c = bar(setup, vertical))
            SetCtlValue(c, 0);
    (*setup)->page_origin = Point{0, 0};
}

void draw_content(Sense_Setup_Handle setup, WindowPtr window)
{
    // The erasing is held inside the clip, so the bars are not wiped. Validating the whole port
    // then drops pending updates of the bars too, so a bar has to be invalidated after this call,
    // not before.
    Content_Clip clip(setup, window);
    const Rect content = (*setup)->page_view_rect;
    EraseRect(&content);
    draw_page_window();
    ValidRect(&window->portRect);
}

// --- The page layout ---

// One line step of the layout: the print rows grow as the page passes each page height.
struct Layout {
    Sense_Setup_Handle setup;
    bool draw;
    SInt16 page_height;
    SInt16 y = kPageTop;
    SInt16 lowest = kPageTop;
    // `lines` line steps after one test of the page height.
    void step(SInt16 lines = 1)
    {
        // page_layout_34 starts at 0, so the first step makes it 1, and it grows again once y has
        // passed that many page heights. The test comes before the move and adds at most one per
        // step.
        if (y > SInt32(page_height) * (*setup)->page_layout_34)
            ++(*setup)->page_layout_34;
        y = SInt16(y + lines * line_step(setup));
        (*setup)->page_layout_78 = SInt16((*setup)->page_layout_78 + lines);
        // Gaps added straight to y reach `lowest` at the next step only.
        lowest = std::max(lowest, y);
    }
    void text(const std::string &t, SInt16 h) const
    {
        // The measuring pass runs the same steps without drawing, so both passes arrive at the
        // same frame.
        if (draw)
            draw_text_at(t, h, y);
    }
};

SInt16 layout_page_height(Sense_Setup_Handle setup)
{
    // A valid print record decides the page height; without one it is the set-up's own page, and
    // the default if that is 10 or less.
    if (print_record_valid(current_print_setup())) {
        SInt16 width = 0, height = 0;
        print_page_size(current_print_setup(), &width, &height);
        return height;
    }
    const Rect &page = (*setup)->page_rect_84;
    return page.bottom > 10 ? page.bottom : kSensePageDefaultHeight;
}

std::string shown_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    std::string name = e && (*e)->name ? std::string(*(*e)->name) : std::string();
    // Birth_Rate is shown as Birth Rate, and a name broken over lines comes out on one line.
    // Without an entity the name is empty.
    for (char &c : name)
        if (c == '_' || c == '\r' || c == '\n')
            c = ' ';
    return name;
}

std::string value_text(double value) { return format_number_text(value); }

std::string fitted(std::string text, SInt16 width)
{
    fit_string_to_width(&text, width);
    return text;
}

// Lays the current set-up's page out from y 20, drawing it when `draw` is set; the frame of
// what was laid out (empty without entries).
Rect draw_sense_page_contents(Sense_Setup_Handle setup, bool draw)
{
    // page_layout_78 is reset in here, but page_layout_34 is not: the caller must zero it before
    // each pass, or the rows of the measuring pass would be counted again.
    const SInt16 count = sense_select_count(setup);
    (*setup)->page_layout_78 = 0;
    if (count <= 0)
        return Rect{};
    Layout at{setup, draw, layout_page_height(setup)};
    TextFace(normal);
    at.step();
    char title[256];
    // sense_last_page counts from 0, the title from 1.
    std::snprintf(title, sizeof title, sense_text(kPageTitle).c_str(), sense_last_page(setup) + 1);
    at.text(title, 10);
    const UInt32 now = g_hooks.now ? g_hooks.now() : clock_now();
    const std::string when = sense_page_date_time(now);
    // Right-aligned so that the date ends at 495, just inside the page's edge at 500.
    at.text(when, SInt16(495 - text_width(when)));
    at.y = SInt16(at.y + 11);
    at.step();
    TextFace(bold);
    const std::string run = sense_text(kRunHeading);
    // Centred on 250, the middle of the page.
    at.text(run, SInt16(250 - text_width(run) / 2));
    TextFace(normal);
    at.step();
    at.y = SInt16(at.y + 6);

    // Entries beyond three go into further groups below. Five entries give 5 / 3 = 1 group and one
    // more for the remainder: entries 0 to 2, then 3 and 4. A single entry has the room of three
    // columns for its name.
    const SInt16 columns = std::min<SInt16>(3, count);
    (*setup)->page_per_line = columns;
    const SInt16 groups = SInt16(count / columns + (count % columns ? 1 : 0));
    const SInt16 name_width = count == 1 ? SInt16(3 * kColumnWidth) : kColumnWidth;
    for (SInt16 group = 0; group < groups; ++group) {
        const SInt16 first = SInt16(group * columns);
        const SInt16 last = std::min<SInt16>(count, SInt16(first + columns));
        TextFace(underline);
        at.text(sense_text(kValueHeading), 20);
        bool second_line = false;
        for (SInt16 i = first; i < last; ++i) {
            const SInt16 h = SInt16(kColumnWidth + kColumnWidth * (i - first));
            at.text(fitted(shown_name(sense_select_entity(setup, i)), name_width), h);
            if (const SInt16 heading = sense_parameter_string(sense_select_code(setup, i))) {
                second_line = true;
                // Drawn one line below y without moving y, as the names still to come in this
                // group belong on the upper line.
                if (draw)
                    draw_text_at(fitted(sense_text(heading), name_width), h, SInt16(at.y + line_step(setup)));
            }
        }
        TextFace(normal);
        // One entry with a second heading line moves the whole group down two lines, so the run
        // rows stay aligned.
        at.step(second_line ? 2 : 1);
        at.y = SInt16(at.y + 6);
        for (SInt16 r = 0; r < sense_run_count(setup); ++r) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", r + 1);
            at.text(number, 30);
            // The same left edges as the names above: 125, 250 and 375.
            for (SInt16 i = first; i < last; ++i)
                at.text(value_text(sense_select_value(setup, i, r)), SInt16(kColumnWidth * (i - first + 1)));
            at.step();
        }
        at.step();
    }
    // The frame is the picture's extent, and its bottom comes from `lowest`, so it includes the
    // blank line after the last group.
    const Rect frame{kPageTop, 0, at.lowest, kPageRight};
    if (draw) {
        ClipRect(&frame);
        PenSize(2, 2);
        // The box ends 20 above the frame's bottom. With a line step of 12 the last run row is 24
        // above that bottom, so the box closes 4 below its baseline.
        const Rect box{kPageTop, 0, SInt16(at.lowest - kPageTop), kPageRight};
        FrameRect(&box);
        PenNormal();
        // With a line step of 12 the title stands at 32 and the rule at 38.
        const SInt16 rule = SInt16(kPageTop + line_step(setup) + 6);
        MoveTo(0, rule);
        LineTo(kPageRight, rule);
    }
    return frame;
}

// The pointer leads straight into the handle's block and must be fetched again after a call that
// may move memory. The count is the number of places in the block, which can exceed the pages in
// use because the block is not shrunk here.
Handle *pictures_of(Sense_Setup_Handle setup, SInt16 *count)
{
    Handle pictures = (*setup)->page_pictures;
    *count = pictures ? SInt16(GetHandleSize(pictures) / Size(sizeof(Handle))) : SInt16(0);
    return pictures ? reinterpret_cast<Handle *>(*pictures) : nullptr;
}

// An index out of range or an empty place is ignored. Clearing the place matters, because
// release_sense_page takes a null place as a released page.
void free_picture(Sense_Setup_Handle setup, SInt16 index)
{
    SInt16 count = 0;
    Handle *pictures = pictures_of(setup, &count);
    if (index < 0 || index >= count || !pictures[index])
        return;
    KillPicture(reinterpret_cast<PicHandle>(pictures[index]));
    pictures_of(setup, &count)[index] = nullptr;
}

// Records the page at current_page as a picture; false when memory fails.
bool make_sense_page_picture(Sense_Setup_Handle setup, WindowPtr window)
{
    Port_Keeper keep(window);
    Content_Clip clip(setup, window);
    (*setup)->page_layout_34 = 0;
    // The first pass only measures, because OpenPicture needs the frame before drawing begins; the
    // second pass records. A frame whose bottom is 0 means that there were no entries.
    Rect frame = draw_sense_page_contents(setup, false);
    if (frame.bottom == 0)
        frame = Rect{kPageTop, 0, kPageTop, 10};
    const SInt16 index = (*setup)->current_page;
    // Room for the places 0 to index, so page 2 needs three handles.
    const Size wanted = Size(index + 1) * Size(sizeof(Handle));
    if (!(*setup)->page_pictures) {
        Handle pictures = NewHandleClear(wanted);
        if (!pictures)
            return false;
        (*setup)->page_pictures = pictures;
    } else if (GetHandleSize((*setup)->page_pictures) < wanted) {
        const Size old = GetHandleSize((*setup)->page_pictures);
        SetHandleSize((*setup)->page_pictures, wanted);
        if (MemError() != noErr)
            return false;
        // Growing a handle leaves the new bytes undefined, and a place must be null until its
        // picture exists.
        std::fill(reinterpret_cast<char *>(*(*setup)->page_pictures) + old,
                  reinterpret_cast<char *>(*(*setup)->page_pictures) + wanted, 0);
    }
    // Opens the clip from the window's content to the page's frame, which can be larger than the
    // window.
    ClipRect(&frame);
    PicHandle picture = OpenPicture(&frame);
    if (!picture)
        return false;
    (*setup)->page_layout_34 = 0;
    draw_sense_page_contents(setup, true);
    ClosePicture();
    SInt16 count = 0;
    // The place is overwritten without freeing what it held, so callers free an old picture first.
    // The array is fetched anew, since recording may have moved it.
    pictures_of(setup, &count)[index] = reinterpret_cast<Handle>(picture);
    return true;
}

} // namespace

// --- The date line ---

std::string sense_page_date_time(UInt32 seconds)
{
    // Toolbox seconds count from 1904; the constant is the distance to 1970. The subtraction is
    // signed, so earlier dates do not wrap. The clock value is local time already, hence gmtime_r:
    // localtime_r would apply the zone a second time. The input 2082844800 gives Thu, Jan 01, 1970
    // 00:00.
    const std::time_t t = std::time_t(static_cast<long long>(seconds) - 2082844800LL);
    std::tm when{};
    gmtime_r(&t, &when);
    char text[64];
    std::strftime(text, sizeof text, "%a, %b %d, %Y %H:%M", &when);
    return text;
}

Sense_Page_Window_Hooks &sense_page_window_hooks() { return g_hooks; }

// --- The window ---

bool create_sense_page_window(Sense_Setup_Handle setup)
{
    if (!setup)
        return false;
    // Calling again is harmless, so the commands that need the window call this first instead of
    // testing for it.
    if (window_of(setup))
        return true;
    Rect bounds = (*setup)->page_rect_54;
    // Bounds that were never set or are under 50 either way are replaced, and the default is kept
    // in the set-up.
    if (bounds.bottom - bounds.top < 50 || bounds.right - bounds.left < 50) {
        bounds = kDefaultBounds;
        (*setup)->page_rect_54 = bounds;
    }
    // Made before the window, so a shortage is reported before anything is on the screen; if the
    // window then fails, the region is given back.
    RgnHandle region = NewRgn();
    if (!region) {
        show_message_alert(kNoteAlert, sense_text(kNoMemory).c_str());
        return false;
    }
    Str255 title;
    string_to_pstring(sense_text(kWindowTitle), title);
    WindowPtr window = new_layered_window(nullptr, &bounds, title, false, documentProc + 8, in_front_of_all(), true, true);
    if (!window) {
        DisposeRgn(region);
        return false;
    }
    const Rect port = window->portRect;
    const Rect v{-1, SInt16(port.right - kBarWidth), SInt16(port.bottom - 14), SInt16(port.right + 1)};
    const Rect h{SInt16(port.bottom - kBarWidth), -1, SInt16(port.bottom + 1), SInt16(port.right - 14)};
    ControlHandle vbar = NewControl(window, &v, nullptr, true, 0, 0, 0, scrollBarProc, 0);
    ControlHandle hbar = NewControl(window, &h, nullptr, true, 0, 0, 0, scrollBarProc, 1);
    // -1 means that no page has been chosen, and draw_page_window then draws nothing.
    // show_sense_page puts the page's index here.
    SetWRefCon(window, -1);
    (*setup)->page_window = window;
    (*setup)->page_update_region = reinterpret_cast<Handle>(region);
    (*setup)->page_vbar = reinterpret_cast<Handle>(vbar);
    (*setup)->page_hbar = reinterpret_cast<Handle>(hbar);
    (*setup)->page_layout_80 = 0;
    {
        // The line height is that of the window's own font, so its port is set while measuring.
        Port_Keeper keep(window);
        (*setup)->page_line_unit = font_line_height();
    }
    g_made.push_back({window, region});
    return true;
}

void dispose_sense_page_windows()
{
    Sense_Setup_Handle setup = setup_now();
    for (const Made_Window &m : g_made) {
        // The set-up's pointers are cleared only if they refer to this window. A window that has
        // already gone is not disposed again, but its region still is.
        if (setup && (*setup)->page_window == m.window) {
            (*setup)->page_window = nullptr;
            (*setup)->page_update_region = nullptr;
            (*setup)->page_vbar = nullptr;
            (*setup)->page_hbar = nullptr;
        }
        if (is_window(m.window)) {
            KillControls(m.window);
            DisposeWindow(m.window);
        }
        DisposeRgn(m.region);
    }
    // Lowers the dimming level here, since a window disposed while in front may get no
    // deactivation.
    dim_tools(false);
    g_made.clear();
}

bool is_sense_page_window(WindowPtr window)
{
    if (!window)
        return false;
    for (const Made_Window &m : g_made)
        if (m.window == window)
            return is_window(window);
    return false;
}

WindowPtr current_sense_page_window() { return window_of(setup_now()); }

// --- Drawing the shown page ---

void draw_page_window()
{
    // Serves the screen and the printer. The index comes from the window when there is one,
    // otherwise from the current page, and an index above the current page draws nothing.
    Sense_Setup_Handle setup = setup_now();
    WindowPtr window = window_of(setup);
    if (!setup || !(*setup)->page_pictures || (*setup)->current_page < 0)
        return;
    const bool printing = printing_mode() != 0;
    if (!window && !printing)
        return;
    const SInt16 index = window ? SInt16(GetWRefCon(window)) : (*setup)->current_page;
    if (index < 0 || index > (*setup)->current_page)
        return;
    auto picture = reinterpret_cast<PicHandle>(sense_page_picture(setup, index));
    if (!picture || !*picture)
        return;
    Rect at = (*picture)->picFrame;
    // On the screen the page stands 10 from the left edge: scrolled by 30, its left side lies at
    // -20. In print there is no margin, and page_origin selects the part that falls on the sheet.
    OffsetRect(&at, SInt16(-(*setup)->page_origin.h + (printing ? 0 : 10)), SInt16(-(*setup)->page_origin.v));
    // Printing draws into the port that is current, so the window's port is set only after this
    // branch.
    if (printing) {
        Rect page = (*setup)->page_rect_84;
        SInt16 width = 0, height = 0;
        if (print_record_valid(current_print_setup())) {
            print_page_size(current_print_setup(), &width, &height);
            page = Rect{0, 0, height, width};
        } else if (page.bottom <= page.top)
            page = Rect{0, 0, kSensePageDefaultHeight, kSensePageDefaultWidth};
        ClipRect(&page);
        DrawPicture(picture, &at);
        return;
    }
    Port_Keeper keep(window);
    Rect meet{};
    // A page scrolled wholly out of view needs no drawing.
    if (!SectRect(&at, &(*setup)->page_view_rect, &meet))
        return;
    Content_Clip clip(setup, window);
    DrawPicture(picture, &at);
}

// --- Recording and releasing pages ---

void make_summary_page()
{
    // Records the results as a page. The page number moves on only if a locked pad keeps the
    // current page: with page 2 kept, the new one becomes page 3. Otherwise page 2 is freed and
    // recorded again in its place. The first recording is page 0.
    Sense_Setup_Handle setup = setup_now();
    if (!setup || sense_select_count(setup) <= 0)
        return;
    if (!create_sense_page_window(setup))
        return;
    SInt16 &page = (*setup)->current_page;
    const bool kept = page >= 0 && g_hooks.page_kept_by_locked_pad && g_hooks.page_kept_by_locked_pad(page);
    if (kept) {
        ++page;
    } else if (page < 0) {
        page = 0;
    } else {
        free_picture(setup, page);
    }
    if (!make_sense_page_picture(setup, window_of(setup)))
        show_message_alert(kNoteAlert, sense_text(kNoMemory).c_str());
    // Recording drew into the window's port too: what it shows is drawn again.
    if (WindowPtr window = window_of(setup)) {
        Port_Keeper keep(window);
        InvalRect(&window->portRect);
    }
}

void release_sense_page(SInt16 index, Handle graph_page, Handle table_page)
{
    Sense_Setup_Handle setup = setup_now();
    if (!setup || (*setup)->current_page < 0 || index < 0 || index > (*setup)->current_page)
        return;
    // A page that a pad still refers to stays, and so does page 0 while it is the current page.
    if (g_hooks.page_referred_by_pad && g_hooks.page_referred_by_pad(index, graph_page, table_page))
        return;
    if ((*setup)->current_page == 0)
        return;
    free_picture(setup, index);
    hide_page_window();
    SInt16 count = 0;
    // With pages 0 to 3 and page 2 released, place 2 is empty: picture 3 is freed and the current
    // page becomes 2; place 1 is filled, so the loop stops. Releasing page 1 instead leaves a gap,
    // since place 2 is filled.
    while ((*setup)->current_page > 0) {
        Handle *pictures = pictures_of(setup, &count);
        const SInt16 below = SInt16((*setup)->current_page - 1);
        if (below >= count || pictures[below])
            break;
        // The current page moves down into the empty place below it; the picture left at its
        // old place is freed, as nothing can show it any more (it is made again below).
        free_picture(setup, (*setup)->current_page);
        --(*setup)->current_page;
    }
    // Pads may still name a page above the new current one, so they are told the limit after the
    // loop.
    if (g_hooks.clamp_pad_sense_pages)
        g_hooks.clamp_pad_sense_pages((*setup)->current_page);
    if ((*setup)->current_page >= 0 && window_of(setup)) {
        // The current page is recorded again at its new place; the old picture goes first, because
        // recording overwrites the place.
        free_picture(setup, (*setup)->current_page);
        make_sense_page_picture(setup, window_of(setup));
    }
}

// --- Showing and hiding ---

void show_sense_page(SInt16 index)
{
    Sense_Setup_Handle setup = setup_now();
    if (!setup || index < 0 || !create_sense_page_window(setup))
        return;
    WindowPtr window = window_of(setup);
    // The index is set before the window is shown, so the drawing that follows finds the right
    // page. short_12 must likewise be set before set_scroll_maxima reads it.
    SetWRefCon(window, index);
    if ((*setup)->current_page >= 0) {
        (*setup)->short_12 = SInt16((*setup)->page_layout_78 + 1);
        ShowWindow(window);
        select_window_in_layer(window);
    }
    reset_scrolling(setup);
    set_scroll_maxima(setup);
    Port_Keeper keep(window);
    InvalRect(&window->portRect);
}

void hide_page_window()
{
    Sense_Setup_Handle setup = setup_now();
    WindowPtr window = window_of(setup);
    if (!window)
        return;
    // The window, its bars and the recorded pages are kept; showing a page again needs no new
    // recording.
    HideWindow(window);
    reset_scrolling(setup);
}

// --- Events ---

namespace {

// The menus while the window is in front: nothing of the drawing's (pictures, Select All, Paste,
// the container items) applies, Print prints the summary; the tools are dimmed meanwhile.
void page_window_menus(bool active)
{
    // Deactivating disables item 5 of the diagram menu and lifts the dimming; the other items and
    // titles stay as they were set.
    if (active) {
        adjust_edit_menus(false);
        for (SInt16 item : {kContainerExpandItem, kContainerContentsItem})
            enable_menu_item(kDiagramMenu, item, false);
        set_menu_item_title(kFileMenu, kPrintItem, kPrintTitles, kPrintSummaryTitle);
        set_menu_item_title(kDiagramMenu, kDiagramItem5, kDiagramItem5Titles, kSummaryItem5Title);
        set_menu_item_title(kFileMenu, kSavePictureItem, kPictureTitles, 1);
        enable_menu_item(kEditMenu, kSelectAllItem, false);
        enable_menu_item(kEditMenu, kPasteItem, false);
        enable_menu_item(kFileMenu, kSavePictureItem, false);
        enable_menu_item(kDiagramMenu, kDiagramItem5, true);
    } else {
        enable_menu_item(kDiagramMenu, kDiagramItem5, false);
    }
    dim_tools(active);
}

} // namespace

void activate_page_window(bool active)
{
    Sense_Setup_Handle setup = setup_now();
    WindowPtr window = window_of(setup);
    if (!window)
        return;
    Port_Keeper keep(window);
    // The content is drawn at once, without waiting for an update. It must precede the loop below,
    // because draw_content validates the whole port and would cancel the invalidated bars.
    if (active)
        draw_content(setup, window);
    page_window_menus(active);
    for (bool vertical : {true, false})
        if (ControlHandle c = bar(setup, vertical)) {
            // 255 shows a bar as inactive, 0 as normal.
            HiliteControl(c, active ? 0 : 255);
            Rect r = (*c)->contrlRect;
            InvalRect(&r);
        }
    set_scroll_maxima(setup);
    page_window_print_grid();
    DrawGrowIcon(window);
}

void update_sense_page_window()
{
    Sense_Setup_Handle setup = setup_now();
    WindowPtr window = window_of(setup);
    if (!window)
        return;
    Port_Keeper keep(window);
    // Between BeginUpdate and EndUpdate drawing is limited to the area that needs it. The maxima
    // are set afterwards, so a bar redrawn by SetCtlMax is not cut to that area.
    BeginUpdate(window);
    DrawGrowIcon(window);
    DrawControls(window);
    draw_content(setup, window);
    EndUpdate(window);
    set_scroll_maxima(setup);
}

void sense_page_window_mouse_down(const EventRecord *event, SInt16 part)
{
    Sense_Setup_Handle setup = setup_now();
    WindowPtr window = window_of(setup);
    if (!window || !event)
        return;
    Port_Keeper keep(window);
    switch (part) {
    case inContent: {
        Point local = event->where;
        GlobalToLocal(&local);
        page_window_click(window, local);
        break;
    }
    case inDrag: {
        const Rect bounds = drag_rect();
        drag_window_layered(window, event->where, event->modifiers, &bounds);
        break;
    }
    case inGrow: {
        const Rect limits = window_size_limits();
        // The new height is in the high word and the width in the low word; 0 means that the size
        // did not change.
        const long size = GrowWindow(window, event->where, &limits);
        if (!size)
            break;
        // The old area is erased before the resize, otherwise traces of the bars and grow box
        // would remain inside a larger window.
        Rect old = window->portRect;
        EraseRect(&old);
        InvalRect(&old);
        SizeWindow(window, SInt16(size & 0xFFFF), SInt16(size >> 16), true);
        place_bars(setup, window);
        (*setup)->page_layout_80 = 0;
        InvalRect(&window->portRect);
        break;
    }
    case inGoAway:
        // Closing only hides the window, and only if the button was released inside the close box.
        if (TrackGoAway(window, event->where))
            hide_page_window();
        break;
    default: break;
    }
}

// --- Installing ---

void install_sense_page_window()
{
    // Connects the window to the rest of the program through hook tables; until this has run, its
    // events, printing and presentation calls do not reach this code.
    Settings_Dialog_Hooks &settings = settings_dialog_hooks();
    settings.is_page_window = is_sense_page_window;
    settings.click_page_window = [](const EventRecord *event) {
        WindowPtr window = nullptr;
        const SInt16 part = FindWindow(event->where, &window);
        sense_page_window_mouse_down(event, part);
    };
    settings.update_page_window = [](WindowPtr) { update_sense_page_window(); };
    settings.activate_page_window = [](WindowPtr, bool active) { activate_page_window(active); };
    settings.close_page_window = [](WindowPtr) { hide_page_window(); };
    settings.dispose_page_windows = dispose_sense_page_windows;

    sense_page_window_hooks().now = clock_now;

    // The table is copied, changed and set back, so the other hooks in it keep their values.
    Sense_Document_Hooks document = sense_document_hooks();
    document.hide_page_window = hide_page_window;
    set_sense_document_hooks(document);

    Sense_Page_Hooks &pages = sense_page_hooks();
    pages.draw_page_window = [](Sense_Setup_Handle) { draw_page_window(); };
    pages.line_height = [] { return line_step(setup_now()); };

    Print_View_Hooks &print = print_view_hooks();
    // The print hooks get the set-up as a plain Handle, possibly null. The rows are those that the
    // last layout pass left in page_layout_34, so a page must have been recorded before they mean
    // anything.
    print.page_window_rows = [](Handle s) -> SInt16 {
        return s ? (*reinterpret_cast<Sense_Setup_Handle>(s))->page_layout_34 : SInt16(0);
    };
    print.page_window_origin = [](Handle s) -> Point {
        return s ? (*reinterpret_cast<Sense_Setup_Handle>(s))->page_origin : Point{0, 0};
    };
    print.set_page_window_origin = [](Handle s, Point origin) {
        if (s)
            (*reinterpret_cast<Sense_Setup_Handle>(s))->page_origin = origin;
    };
    print.draw_page_window = draw_page_window;

    Presentation_Support_Hooks &presentation = presentation_support_hooks();
    presentation.sense_page_picture = [](SInt16 index) {
        return reinterpret_cast<PicHandle>(sense_page_picture(setup_now(), index));
    };
    // Hands over the index of the last page, which is one less than the number in the page's
    // title.
    presentation.sense_page_count = [] { return sense_last_page(setup_now()); };
}
