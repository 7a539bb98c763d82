// Frame contents: picture areas, clipping, painting, text and the closing animation.
#include "diagram/frames/frame_contents.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/drawing/text_blocks.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>

namespace {

// The zero test comes first because strchr also matches the string's closing null, so kind 0 would
// otherwise count as having an area.
bool has_picture_area(UInt8 kind) { return kind && std::strchr("HMNPWg", kind) != nullptr; }

bool printing() { return diagram_draw_state().printing != 0; }

Rect empty_rect() { return Rect{0, 0, 0, 0}; }

// Paints a region or rectangle in colour 0, or the white pattern without colour.
void paint_blank(RgnHandle rgn)
{
    if (colour_drawing_on()) {
        // The fore colour is put back after painting, so callers can go on drawing in the colour
        // they had set.
        RGBColor saved;
        GetForeColor(&saved);
        PmForeColor(0);
        PaintRgn(rgn);
        RGBForeColor(&saved);
    } else {
        FillRgn(rgn, &kPatWhite);
    }
}

void wait_ticks(UInt32 ticks) { Delay(ticks, nullptr); }

} // namespace

Rect movie_frame_rect(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !has_picture_area(o->kind))
        return empty_rect();
    Rect r = object_frame_rect(object);
    const bool full = current_zoom() >= kDefaultZoom;
    // At full zoom the border is taken off in model units before the conversion; below it, only
    // the top edge moves, by one window pixel after the conversion.
    if (full)
        InsetRect(&r, 1, 1);
    model_to_window_rect(&r);
    if (o->kind == 'H')
        InsetRect(&r, 8, 8);
    if (!full)
        r.top = SInt16(r.top + 1);
    return r;
}

RgnHandle movie_frame_region(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return nullptr;
    const Rect area = movie_frame_rect(object);
    // The region returned belongs to the caller, who disposes of it as draw_frame_contents does.
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    RectRgn(rgn, &area);
    const UInt8 kind = o->kind;
    if (kind == 'N' || kind == 'P' || kind == 'W') {
        const SInt16 c = SInt16(current_zoom() < kDefaultZoom ? scale_length(20) - 2 : scale_length(18));
        Rect round = area;
        // Raising the top by half the corner size puts the upper curves outside the area: with c =
        // 18 the rounded shape starts 9 pixels higher, so the intersection keeps square top
        // corners and rounds only the bottom ones.
        if (kind == 'P')
            round.top = SInt16(round.top - c / 2);
        RgnHandle rounded = NewRgn();
        if (!rounded) {
            DisposeRgn(rgn);
            return nullptr;
        }
        // Between OpenRgn and CloseRgn the framing is collected into a region instead of being
        // drawn.
        OpenRgn();
        FrameRoundRect(&round, c, c);
        CloseRgn(rounded);
        SectRgn(rgn, rounded, rgn);
        DisposeRgn(rounded);
    }
    // Only drawing on the screen is limited to the window's content; printing and recording keep
    // the whole area, even the part scrolled out of view.
    if (!printing() && !diagram_draw_state().recording) {
        if (GrafPtr port = diagram_port()) {
            const Rect content = diagram_content_rect(port);
            RgnHandle c = NewRgn();
            if (c) {
                RectRgn(c, &content);
                SectRgn(rgn, c, rgn);
                DisposeRgn(c);
            }
        }
    }
    Rect pads;
    // The hook may be unset, so it is tested before the call, and the rectangle is used only when
    // the hook answers true.
    if (kind != 'N' && pad_services().window_pads_bounds && pad_services().window_pads_bounds(&pads)) {
        model_to_window_rect(&pads);
        RgnHandle p = NewRgn();
        if (p) {
            RectRgn(p, &pads);
            DiffRgn(rgn, p, rgn);
            DisposeRgn(p);
        }
    }
    return rgn;
}

Rect movie_box_size(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return empty_rect();
    Rect r;
    if (o->flag_word & kFramePictureScaled) {
        r = object_frame_rect(object);
        InsetRect(&r, 1, 1);
    } else {
        r = picture_tab_bounds(o->picture);
    }
    return Rect{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
}

void centre_movie_in_frame(SInt16 object, const Rect &content)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    // Both rectangles must be in model units here, which is why a container's frame is converted
    // back from window pixels first.
    Rect frame = empty_rect();
    if (std::strchr("MNPWg", o->kind)) {
        frame = object_frame_rect(object);
    } else if (o->kind == 'H') {
        frame = object_frame_rect(object);
        if (!o->movies)
            InsetRect(&frame, 8, 8);
    } else if (o->kind == 'S') {
        frame = object_frame_rect(object); // window pixels for a container
        window_to_model_rect(&frame);
    }
    o = object_record(object);
    // These fields hold the picture's offsets across and down, while draw_frame_text reads the
    // same fields as type style and margin choice. A frame 100 wide with content 60 wide gives 20;
    // content 130 wide gives -15.
    o->face = SInt16(((frame.right - frame.left) - (content.right - content.left)) / 2);
    o->spare_text_word = SInt16(((frame.bottom - frame.top) - (content.bottom - content.top)) / 2);
}

void recentre_frame_picture(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    // A picture takes precedence over a movie here, and with neither the stored offsets stay as
    // they were. Drawing tests them the other way round, movie first.
    if (picture_tab_has_content(o->picture))
        centre_movie_in_frame(object, picture_tab_bounds(o->picture));
    else if (o->movies)
        centre_movie_in_frame(object, movie_record_box(object));
}

void detach_frame_movie(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    Handle movies = o->movies;
    // The handle leaves the record before it is disposed of, so the record does not point at a
    // freed movie meanwhile.
    o->movies = nullptr;
    dispose_movie_record(movies);
    // The record is looked up and tested again after the disposal, so nothing below relies on the
    // earlier pointer.
    o = object_record(object);
    if (o && !(o->flag_word & kFrameOpen)) {
        GrafPtr saved;
        GetPort(&saved);
        if (GrafPtr port = diagram_port()) {
            SetPort(port);
            inval_window_rect(movie_frame_rect(object));
        }
        SetPort(saved);
    }
}

// --- Drawing ---

void draw_frame_contents(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const UInt8 kind = o->kind;
    // A process frame is painted open or closed; other kinds show contents only while closed.
    if (!(kind == 'P' || !(o->flag_word & kFrameOpen)))
        return;
    RgnHandle saved = NewRgn(), clip = nullptr;
    if (!saved)
        return;
    GetClip(saved);
    const Rect area = movie_frame_rect(object);
    if ((kind == 'P' || kind == 'W') && diagram_draw_state().printing != 2)
        clip = movie_frame_region(object);
    if (!clip && (clip = NewRgn()) != nullptr) {
        // Without a region of its own (or when it could not be made) the rectangle clips.
        RectRgn(clip, &area);
        // Staying within the caller's clip lets animate_sector_close uncover the contents ring by
        // ring, since it sets the clip to the ring before calling.
        SectRgn(clip, saved, clip);
    }
    if (clip)
        SetClip(clip);
    RgnHandle blank = NewRgn();
    if (blank) {
        RectRgn(blank, &area);
        if (colour_drawing_on() && diagram_draw_state().recording)
            EraseRgn(blank);
        else
            paint_blank(blank);
        DisposeRgn(blank);
    }
    set_object_color(object);
    o = object_record(object);
    // The first kind of content found wins: movie, then picture, then text.
    if (o->movies) {
        sync_movie_to_value(object);
    } else if (picture_tab_has_content(o->picture)) {
        // The offsets are worked out again on each drawing, so they fit the frame's present size
        // before draw_frame_picture reads them.
        centre_movie_in_frame(object, picture_tab_bounds(o->picture));
        o = object_record(object);
        if (o->flag_word & kFramePictureScaled) {
            Rect source = object_frame_rect(object);
            InsetRect(&source, 1, 1);
            if (!draw_picture_tab_buffered(o->picture, source, area))
                draw_picture_tab(o->picture, area, area);
        } else {
            draw_frame_picture(object, false);
        }
    } else if (o->flag_word & kFrameShowsText) {
        draw_frame_text(object, false);
    }
    SetClip(saved);
    DisposeRgn(saved);
    if (clip)
        DisposeRgn(clip);
}

void draw_frame_picture(SInt16 object, bool pressed)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->picture)
        return;
    Rect frame;
    if (o->kind == 'S') {
        frame = object_frame_rect(object);
        window_to_model_rect(&frame);
    } else {
        frame = object_frame_rect(object);
        if (o->kind == 'H')
            InsetRect(&frame, 8, 8);
        if (o->kind == 'N')
            InsetRect(&frame, 1, 1);
    }
    const Rect bounds = picture_tab_bounds(o->picture);
    // The picture is placed in model units and converted afterwards, so zoom scales its offsets
    // too. A frame at top 100, left 200 with offsets 10 down and 20 across puts a picture 40 high
    // and 60 wide at 110, 220, 150, 280.
    Rect r{SInt16(frame.top + o->spare_text_word), SInt16(frame.left + o->face), 0, 0};
    r.bottom = SInt16(r.top + (bounds.bottom - bounds.top));
    r.right = SInt16(r.left + (bounds.right - bounds.left));
    model_to_window_rect(&frame);
    model_to_window_rect(&r);
    // The pressed shift follows the conversion, so it is one pixel at any zoom; the title's shift
    // in draw_frame_text scales.
    if (pressed)
        OffsetRect(&r, 1, 1);
    if (!draw_picture_tab_buffered(o->picture, bounds, r))
        draw_picture_tab(o->picture, r, frame);
}

void draw_frame_text(SInt16 object, bool pressed)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    if (o->kind == 'N')
        ForeColor(blackColor);
    else
        set_object_color(object);
    set_object_font(object);
    o = object_record(object);
    Rect area = movie_frame_rect(object);
    if (o->kind == 'N' && pressed)
        OffsetRect(&area, SInt16(scale_length(2)), SInt16(scale_length(2)));
    const SInt16 margin_units = o->spare_text_word == 1 ? 15 : 5;
    const SInt16 margin = SInt16(scale_length(margin_units));
    InsetRect(&area, margin, 0);
    SInt16 source = object, text_style = object;
    SInt16 style = 0, linked = -1;
    // A switch of style 1 borrows the title and type style of its linked object, but keeps its own
    // area and margin.
    if (o->kind == 'W' && switch_info(object, &style, &linked) && style == 1 && object_exists(linked))
        source = text_style = linked;
    const std::string title(frame_title_text(source));
    const diagram_struct *t = object_record(text_style);
    // Size 0 would make QuickDraw use its default size, so a strongly reduced title stays at 1 or
    // more.
    const SInt16 size = SInt16(std::max<SInt32>(1, scale_length(t->size)));
    TextFont(t->font);
    TextFace(Style(t->face));
    TextSize(size);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 line = SInt16(info.ascent + info.descent + info.leading + 1);
    // This temporary record serves only to count the wrapped lines; if it cannot be made, one line
    // is assumed.
    TEHandle te = TENew(&area, &area);
    SInt16 lines = 1;
    if (te) {
        (*te)->txFont = t->font;
        (*te)->txFace = Style(t->face);
        (*te)->txSize = size;
        (*te)->wholeWords = o->kind == 'N'; // counted in the lines a button's title is drawn in
        // The type fields are set before the text because the line breaks depend on them.
        TESetText(title.data(), long(title.size()), te);
        TESetJust(t->justification, te);
        lines = std::max<SInt16>(1, (*te)->nLines);
        TEDispose(te);
    }
    const SInt16 height = SInt16(lines * line);
    const SInt16 centre = SInt16((area.top + area.bottom) / 2);
    // Three lines of 13 make 39; in an area from 100 to 200 the centre is 150 and the block runs
    // from 131 to 169. A block taller than the area spills over evenly and is cut by the clip
    // below.
    const Rect block{SInt16(centre - height / 2), area.left, SInt16(centre + height / 2), area.right};
    RgnHandle saved = NewRgn(), clip = NewRgn();
    if (saved && clip) {
        GetClip(saved);
        RectRgn(clip, &area);
        SectRgn(clip, saved, clip);
        SetClip(clip);
    }
    draw_fitted_text(title.data(), SInt32(title.size()), block, t->justification, t->font, Style(t->face), size,
                     margin_units, o->kind == 'N' ? 3 : 0);
    if (saved) {
        // The old clip was stored only if both regions were made, so it is restored only then.
        if (clip)
            SetClip(saved);
        DisposeRgn(saved);
    }
    if (clip)
        DisposeRgn(clip);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    set_diagram_font();
}

void animate_sector_close(SInt16 sector)
{
    const diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    GrafPtr port = diagram_port();
    if (!port)
        return;
    GrafPtr saved_port;
    GetPort(&saved_port);
    SetPort(port);
    RgnHandle saved = NewRgn(), ring = NewRgn(), current = NewRgn(), next = NewRgn();
    if (saved && ring && current && next) {
        GetClip(saved);
        Rect a = movie_frame_rect(sector), meet;
        const Rect content = diagram_content_rect(port);
        SectRect(&a, &content, &meet);
        // The animation covers just the part of the sector visible in the window.
        a = meet;
        RectRgn(current, &a);
        SetClip(current);
        // An eighth comes off each side per step, so four steps close in on the centre: 160 wide
        // goes to 120, 80, 40 and 0. With 167 the step is still 20 and a strip of 7 remains for
        // the painting after the loop.
        const SInt16 dh = SInt16((a.right - a.left) / 8), dv = SInt16((a.bottom - a.top) / 8);
        const bool picture = picture_tab_has_content(g->picture);
        Rect inner = a;
        for (int step = 0; step < 4; ++step) {
            InsetRect(&inner, dh, dv);
            RectRgn(next, &inner);
            // The ring is what the last step left minus the new inner rectangle, so finished parts
            // are not painted twice.
            DiffRgn(current, next, ring);
            if (picture) {
                SetClip(ring);
                // The sector must already be marked closed when the animation starts, because
                // draw_frame_contents paints nothing for an open one.
                draw_frame_contents(sector);
            } else {
                paint_blank(ring);
            }
            CopyRgn(next, current);
            // Ten ticks are a sixth of a second, so the four steps hold up the program for about
            // two thirds of a second.
            wait_ticks(10);
        }
        SetClip(current);
        if (picture) {
            draw_frame_contents(sector);
        } else {
            paint_blank(current);
            if (object_record(sector)->flag_word & kFrameShowsText)
                draw_frame_text(sector, false);
        }
        SetClip(saved);
    }
    // Any of the four may be null after a failed NewRgn; the animation is then skipped, but the
    // regions that were made are still released.
    for (RgnHandle r : {saved, ring, current, next})
        if (r)
            DisposeRgn(r);
    SetPort(saved_port);
}

// Other modules reach detach_frame_movie through this hook, so it has to be installed before they
// use it.
void install_frame_contents() { editing_services().detach_frame_movie = detach_frame_movie; }
