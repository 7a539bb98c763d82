/*
 * Answers questions about pads through the pads and graphs code and keeps no state of its own. A
 * title is put together from the page number, the pad's name and the bracketed tail of the title
 * the pads code composes. The two hit tests walk legend items or a window's pads in order and stop
 * at the first that holds the point.
 */
#include "release6/pad_routines.h"

#include "diagram/drawing/number_text.h"
#include "output/graphs/graph_clicks.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "shell/program/shell_utilities.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/region.h"

#include <string>

namespace {
constexpr SInt16 kPageStrings = 1006, kPageNumber = 16;
constexpr const char *kTitleSeparator = ": ";

std::string page_own_title(Handle pad)
{
    std::string title;
    pad_title_text(pad, &title);
    // The composed title of the pads code ends with the page's own text in brackets.
    const size_t open = title.rfind(" (");
    // In "Flow (Rates)" the match is at 4 and the size is 12, so substr(6, 5) gives "Rates".
    if (open != std::string::npos && !title.empty() && title.back() == ')')
        return title.substr(open + 2, title.size() - open - 3);
    return {};
}
} // namespace

SInt16 pad_object_shows_page(Handle pad)
{
    Handle page = pad_current_page(pad);
    return page && pad_showing_page(page) ? 1 : 0;
}

SInt16 graph_series_at_point(Handle page, Point where)
{
    if (!page || !*page || GetHandleSize(page) < Size(sizeof(Graph_Type)) || pad_kind(page_owner(page)) != kGraphPad)
        return -1;
    const SInt16 n = legend_count(page);
    for (SInt16 i = 0; i < n; ++i) {
        const Rect r = legend_item_rect(page, i);
        if (PtInRect(where, &r))
            return i;
    }
    return -1;
}

std::string compose_pad_page_title(Handle pad, bool draw)
{
    if (!pad)
        return {};
    std::string title;
    const bool several = pad_page_count(pad) > 1;
    if (several) {
        // The list's "Page %d" with the number put in its place (the text is not used as a format).
        std::string label = string_list_text(kPageStrings, kPageNumber);
        const std::string number = std::to_string(pad_page_number(pad) + 1);
        const size_t at = label.find("%d");
        // Without a %d in the list's text the number is appended after a blank. Page numbers count
        // from 0 in the pads code, so page 0 reads as 1.
        label = at == std::string::npos ? label + " " + number : label.replace(at, 2, number);
        title = label + " ";
    }
    title += pad_name_text(pad);
    if (several) {
        const std::string own = page_own_title(pad);
        if (!own.empty())
            title += kTitleSeparator + own;
    }
    if (draw) {
        // The null text pointer asks for the title's rectangle alone. The fitting works on title
        // itself, so a drawing caller gets the fitted text back.
        const Rect r = pad_title_text(pad, nullptr);
        fit_string_to_width(&title, SInt16(r.right - r.left));
        MoveTo(r.left, r.bottom);
        DrawText(title.data(), 0, SInt16(title.size()));
    }
    return title;
}

Handle pad_page_at_point(WindowPtr window, Point where)
{
    for (Handle pad = next_window_pad(window); pad; pad = next_window_pad(nullptr)) {
        const Rect r = pad_window_rect(pad);
        if (!PtInRect(where, &r))
            continue;
        RgnHandle saved = NewRgn();
        // Without a region to keep the old clip in, the pad is answered but not redrawn, since the
        // clip could not be put back.
        if (!saved)
            return pad;
        GetClip(saved);
        ClipRect(&r);
        draw_pad(pad);
        SetClip(saved);
        DisposeRgn(saved);
        return pad;
    }
    return nullptr;
}
