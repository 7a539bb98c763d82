// TextEdit over the port's text calls. Sections: port scope, layout, positions, drawing and
// highlighting, editing, clicks, scrolling, the scrap.
#include "toolbox/textedit/textedit.h"

#include "toolbox/events/events.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The scrap shared by the records here. It stays null until TECopy or TEScrapHandle makes it, so
// TEGetScrapLength reads null as an empty scrap.
Handle g_scrap = nullptr;
TEScrapProc g_to_desk = nullptr;
TEScrapProc g_from_desk = nullptr;
TEStillDownProc g_still_down = nullptr;
TEGetMouseProc g_get_mouse = nullptr;

// --- Port scope: the record's port with the record's text settings, restored afterwards ---

struct Te_Port {
    GrafPtr saved = nullptr;
    GrafPtr port = nullptr;
    // The port's settings as they were before the record's were put in; meaningful only when port
    // is not null.
    SInt16 font = 0, size = 0, mode = 0;
    Style face = 0;
    explicit Te_Port(const TERec &t)
    {
        GetPort(&saved);
        // A record without a port of its own borrows the current one. With neither, no text
        // setting is touched, here or in the destructor.
        port = t.inPort ? t.inPort : saved;
        if (!port)
            return;
        // The Text calls act on the current port, so the switch has to come before them.
        SetPort(port);
        font = port->txFont;
        face = port->txFace;
        size = port->txSize;
        mode = port->txMode;
        TextFont(t.txFont);
        TextFace(t.txFace);
        TextSize(t.txSize);
        TextMode(t.txMode);
    }
    ~Te_Port()
    {
        if (port) {
            // The settings go back while the record's port is still current; after SetPort(saved)
            // they would land in the wrong port.
            TextFont(font);
            TextFace(face);
            TextSize(size);
            TextMode(mode);
        }
        SetPort(saved);
    }
    // A copy would restore the port a second time when it is destroyed.
    Te_Port(const Te_Port &) = delete;
    Te_Port &operator=(const Te_Port &) = delete;
};

// Null for a missing handle as well as for one without a block. The pointer goes straight into the
// block, so fetch it again after any SetHandleSize on hText, which may move the block.
const UInt8 *text_of(const TERec &t) { return t.hText && *t.hText ? reinterpret_cast<const UInt8 *>(*t.hText) : nullptr; }

// Measures with the font of the current port, so a Te_Port for the record must be open around this
// and around the layout and position functions built on it.
SInt16 width_of(const TERec &t, long start, long count)
{
    const UInt8 *text = text_of(t);
    if (!text || count <= 0)
        return 0;
    return TextWidth(text, SInt16(start), SInt16(count));
}

bool is_break(const TERec &t, long offset)
{
    const UInt8 *text = text_of(t);
    // A custom procedure decides alone; the built-in set of space, tab and return applies only
    // without one.
    if (t.wordBreak)
        return t.wordBreak(reinterpret_cast<Ptr>(*t.hText), SInt16(offset));
    UInt8 c = text[offset];
    return c == ' ' || c == '\t' || c == 13;
}

bool is_word_char(const TERec &t, long offset)
{
    // With a custom procedure a word character is exactly what is_break rejects. Without one the
    // two tests leave a gap: a hyphen is neither, so "a-b" does not wrap at the hyphen, yet a
    // double-click on "a" selects just that letter.
    if (t.wordBreak)
        return !t.wordBreak(reinterpret_cast<Ptr>(*t.hText), SInt16(offset));
    const UInt8 *text = text_of(t);
    // The range check lets the test look one byte either side of offset, even at the first and
    // last byte of the text.
    auto digit = [&](long at) { return at >= 0 && at < t.teLength && text[at] >= '0' && text[at] <= '9'; };
    UInt8 c = text[offset];
    // A point or comma between two digits belongs to the number: "12.5" and "3,000" are one word.
    if ((c == '.' || c == ',') && digit(offset - 1) && digit(offset + 1))
        return true;
    // Bytes from 0x80 up count as part of a word, which keeps accented Mac Roman letters inside
    // theirs.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// --- Layout ---

// The end of the line starting at start: after a return, after the last break that fits, or
// (a word longer than the line) after the last character that fits, at least one character;
// with whole words, after that word and the breaks that follow it.
long line_end(const TERec &t, long start)
{
    const UInt8 *text = text_of(t);
    long n = t.teLength;
    // A negative crOnly turns wrapping off, so only returns end a line and nothing has to be
    // measured.
    if (t.crOnly < 0) {
        for (long i = start; i < n; ++i)
            if (text[i] == 13)
                return i + 1;
        return n;
    }
    long width = long(t.destRect.right) - long(t.destRect.left);
    long last_break = -1;
    for (long i = start; i < n; ++i) {
        if (text[i] == 13)
            return i + 1;
        bool brk = is_break(t, i);
        // Breaking characters never cause a wrap themselves, so blanks may run past the right
        // edge. With room for five equal characters, "abc defg" sets last_break to 4 at the space,
        // "d" still fits, "e" makes six, and the line ends at 4.
        if (!brk && width_of(t, start, i - start + 1) > width) {
            if (last_break > start)
                return last_break;
            if (t.wholeWords) {
                // The word is left to stick out of the rectangle. The breaks after it, and a
                // return right behind them, join the same line so that the next one does not begin
                // with them.
                long end = i;
                while (end < n && !is_break(t, end) && text[end] != 13)
                    ++end;
                while (end < n && is_break(t, end) && text[end] != 13)
                    ++end;
                return end < n && text[end] == 13 ? end + 1 : end;
            }
            // Taking at least one character guarantees progress; an end equal to start would make
            // lay_out fill its table with empty lines.
            return i > start ? i : i + 1;
        }
        if (brk)
            last_break = i + 1; // breaking characters stay at the end of their line
    }
    return n;
}

void lay_out(TERec &t)
{
    // Fills lineStarts with one entry more than there are lines, so line l runs from entry l to
    // entry l + 1. For "a", return, "bc" the entries are 0, 2, 4 and nLines is 2; for an empty
    // text there is just the 0 and nLines is 0.
    t.lineStarts[0] = 0;
    int lines = 0;
    long start = 0;
    while (start < t.teLength && lines < kTEMaxLines) {
        // The last line the table can hold takes all the remaining text, so the lines still cover
        // the whole of it.
        long end = lines == kTEMaxLines - 1 ? t.teLength : line_end(t, start);
        t.lineStarts[++lines] = SInt16(end);
        start = end;
    }
    t.nLines = SInt16(lines);
    t.lineStarts[lines] = t.teLength;
}

bool ends_with_return(const TERec &t) { return t.teLength > 0 && text_of(t)[t.teLength - 1] == 13; }

// Lines that can hold the caret: the counted lines, and the empty one after a final return.
int caret_lines(const TERec &t) { return std::max(1, t.nLines + (ends_with_return(t) ? 1 : 0)); }
// Past the counted lines both the start and the stop are the end of the text, which makes the
// caret line after a final return an empty one.
long line_start(const TERec &t, int line) { return line < t.nLines ? t.lineStarts[line] : t.teLength; }
long line_stop(const TERec &t, int line) { return line < t.nLines ? t.lineStarts[line + 1] : t.teLength; }

// The line whose cell shows the caret at offset: at a wrap the caret starts the next line.
int line_of(const TERec &t, long offset)
{
    int lines = caret_lines(t);
    for (int l = 0; l < lines - 1; ++l)
        if (offset < line_stop(t, l))
            return l;
    return lines - 1;
}

// Width of the visible part of a line: without its return and, for centred or right text, its
// trailing blanks.
SInt16 visible_width(const TERec &t, int line)
{
    long a = line_start(t, line), b = line_stop(t, line);
    const UInt8 *text = text_of(t);
    // The return goes first, so that blanks standing before it can be trimmed too.
    if (b > a && text[b - 1] == 13)
        --b;
    if (t.just == teJustCenter || t.just == teJustRight)
        while (b > a && text[b - 1] == ' ')
            --b;
    return width_of(t, a, b - a);
}

SInt16 line_left(const TERec &t, int line)
{
    long width = long(t.destRect.right) - long(t.destRect.left);
    // With a rectangle from 10 to 110 and 40 pixels of text, extra is 60: centred text starts at
    // 40, right-aligned text at 70. A line wider than the rectangle makes extra negative and
    // starts left of it.
    long extra = width - visible_width(t, line);
    if (t.just == teJustCenter)
        return SInt16(t.destRect.left + extra / 2);
    if (t.just == teJustRight)
        return SInt16(t.destRect.left + extra);
    return t.destRect.left;
}

SInt16 line_top(const TERec &t, int line) { return SInt16(t.destRect.top + line * t.lineHeight); }

SInt16 x_in_line(const TERec &t, int line, long offset)
{
    long a = line_start(t, line);
    // An offset before the line's start counts as the start, so the result is never left of the
    // line's first character.
    return SInt16(line_left(t, line) + width_of(t, a, std::max(0L, offset - a)));
}

// The offset nearest a point: the line under it, then the character boundary nearest its h.
long offset_at(const TERec &t, Point pt)
{
    // TENew leaves the line height at 0 when there is no port to take font measures from; this
    // avoids dividing by it.
    if (t.lineHeight <= 0)
        return 0;
    long dv = long(pt.v) - t.destRect.top;
    // A point above the text belongs to the first line, and one below it is held to the last caret
    // line.
    int line = dv < 0 ? 0 : int(dv / t.lineHeight);
    line = std::min(line, caret_lines(t) - 1);
    long a = line_start(t, line), b = line_stop(t, line);
    const UInt8 *text = text_of(t);
    // The last offset of a line that is not the last: before its return, or before the break.
    long last = b;
    // Offset b would show its caret on the next line, see line_of. Stopping one short keeps a
    // click to the right of the text on the line that was clicked.
    if (line < caret_lines(t) - 1 && b > a)
        last = b - 1;
    if (b > a && text[b - 1] == 13)
        last = b - 1;
    long left = line_left(t, line);
    long best = a;
    // Boundaries run from left to right, so the scan can stop at the first character whose middle
    // lies right of the point. For a character from 20 to 27 the limit is 24: h 23 gives the
    // offset before it, h 24 the one after.
    for (long i = a; i < last; ++i) {
        long x0 = left + width_of(t, a, i - a);
        long x1 = left + width_of(t, a, i + 1 - a);
        if (pt.h >= (x0 + x1 + 1) / 2)
            best = i + 1;
        else
            break;
    }
    return best;
}

// --- Drawing and highlighting ---

struct Clip_To_View {
    RgnHandle saved;
    explicit Clip_To_View(const TERec &t, const Rect *area = nullptr)
    {
        saved = NewRgn();
        // This is the clip of the current port, so open the Te_Port first. Destruction in reverse
        // order then gives the clip back while that port is still current.
        GetClip(saved);
        RgnHandle view = NewRgn();
        Rect r = t.viewRect;
        // Without an area the whole view is used. An area that misses the view gives an empty
        // clip, and nothing is drawn.
        if (area && !SectRect(&r, area, &r))
            r = Rect{0, 0, 0, 0};
        RectRgn(view, &r);
        // Cutting with the clip already in force keeps drawing inside whatever limits the caller
        // had set.
        SectRgn(view, saved, view);
        SetClip(view);
        // SetClip copies the region into the port's own, so this one can be freed at once.
        DisposeRgn(view);
    }
    ~Clip_To_View()
    {
        SetClip(saved);
        DisposeRgn(saved);
    }
    Clip_To_View(const Clip_To_View &) = delete;
    Clip_To_View &operator=(const Clip_To_View &) = delete;
};

Rect caret_rect(const TERec &t)
{
    int line = line_of(t, t.selStart);
    SInt16 x = x_in_line(t, line, t.selStart);
    SInt16 top = line_top(t, line);
    // The caret is the one-pixel column just left of the boundary: for x 50 it covers 49 to 50.
    return Rect{top, SInt16(x - 1), SInt16(top + t.lineHeight), x};
}

// Inverts the selection's cells: the caret for an empty one, else the selected part of each line
// (to the right edge where the selection goes on past the line).
void invert_selection(TERec &t)
{
    // Inverting twice restores the pixels, so the same call shows and hides the highlight. That
    // works only while selection, layout and destRect are unchanged between the two calls; hide it
    // before changing them, or repaint the text afterwards.
    if (t.selStart == t.selEnd) {
        Rect r = caret_rect(t);
        InvertRect(&r);
        return;
    }
    int first = line_of(t, t.selStart);
    int last = line_of(t, t.selEnd);
    for (int l = first; l <= last; ++l) {
        long a = std::max<long>(t.selStart, line_start(t, l));
        long b = std::min<long>(t.selEnd, line_stop(t, l));
        if (a >= b && l != first)
            continue;
        SInt16 top = line_top(t, l);
        SInt16 left = l == first ? x_in_line(t, l, a) : t.destRect.left;
        SInt16 right = l < last ? t.destRect.right : x_in_line(t, l, b);
        if (l < last && left == t.destRect.left && a == line_start(t, l))
            left = t.destRect.left;
        Rect r{top, left, SInt16(top + t.lineHeight), right};
        // Text wider than the rectangle can put the left side beyond its right edge; there is no
        // cell to invert then.
        if (r.right > r.left)
            InvertRect(&r);
    }
}

// Shows or hides the highlight (the range, or the caret) on the screen.
void set_highlight(TERec &t, bool on)
{
    bool is_caret = t.selStart == t.selEnd;
    bool shown = t.caretState != 0;
    // Inverting cells that are already in the wanted state would undo them.
    if (on == shown)
        return;
    // A range is inverted only while the record is active, whereas a caret does not depend on it
    // here.
    if (is_caret || t.active) {
        Te_Port scope(t);
        Clip_To_View clip(t);
        invert_selection(t);
    }
    t.caretState = on ? 1 : 0;
    // Restarting the clock makes TEIdle wait a full caret time after each change, so the caret
    // does not blink off right after it moved.
    t.caretTime = SInt32(TickCount());
}

void draw_lines(TERec &t, const Rect &area)
{
    Rect update;
    if (!SectRect(&area, &t.viewRect, &update))
        return;
    const UInt8 *text = text_of(t);
    int lines = caret_lines(t);
    for (int l = 0; l < lines; ++l) {
        SInt16 top = line_top(t, l);
        Rect cell{top, t.viewRect.left, SInt16(top + t.lineHeight), t.viewRect.right};
        Rect visible;
        if (!SectRect(&cell, &update, &visible))
            continue;
        // Erasing also wipes any inversion in the cell, which is why the callers set caretState to
        // 0 after drawing.
        EraseRect(&visible);
        long a = line_start(t, l), b = line_stop(t, l);
        if (b > a && text[b - 1] == 13)
            --b;
        if (b > a) {
            // DrawText starts from the pen on the baseline, which lies the font's ascent below the
            // line's top.
            MoveTo(line_left(t, l), SInt16(top + t.fontAscent));
            DrawText(text, SInt16(a), SInt16(b - a));
        }
    }
    // Below the last line the view is blank.
    Rect below = update;
    // When the text ends above the area, the blank part begins at the area's own top.
    below.top = std::max<SInt16>(update.top, line_top(t, lines));
    if (below.top < below.bottom)
        EraseRect(&below);
}

// Draws the whole view again with the highlight as the record's state asks.
void redraw(TERec &t)
{
    if (!t.inPort)
        return;
    Te_Port scope(t);
    Clip_To_View clip(t);
    draw_lines(t, t.viewRect);
    // The fresh text carries no inversion. The state has to say so before the highlight is put on
    // again, and for an inactive record it stays 0.
    t.caretState = 0;
    if (t.active) {
        invert_selection(t);
        t.caretState = 1;
        t.caretTime = SInt32(TickCount());
    }
}

// --- Editing ---

long clamp_offset(const TERec &t, long offset) { return std::clamp<long>(offset, 0, t.teLength); }

void recalc(TERec &t)
{
    // Line breaks depend on character widths, so the layout has to run with the record's font in
    // the port.
    Te_Port scope(t);
    lay_out(t);
}

void update_sel_rect(TERec &t)
{
    if (!t.hText)
        return;
    Te_Port scope(t);
    int line = line_of(t, t.selStart);
    SInt16 x = x_in_line(t, line, t.selStart);
    // Describes the start of the selection only: the same rectangle as caret_rect, even when a
    // range is selected. selPoint is the lower end of that caret.
    t.selRect = Rect{line_top(t, line), SInt16(x - 1), SInt16(line_top(t, line) + t.lineHeight), x};
    t.selPoint = Point{SInt16(line_top(t, line) + t.lineHeight), x};
}

// Replaces [from, to) by count bytes, caret after them; false when the text would be too long.
bool replace_range(TERec &t, long from, long to, const void *bytes, long count)
{
    from = clamp_offset(t, from);
    // A reversed range becomes an empty one at from, which turns the call into a plain insertion.
    to = clamp_offset(t, std::max(from, to));
    // Replacing bytes 1 to 3 of "hello" by three others gives 5 - 2 + 3 = 6, and the two bytes of
    // tail move from offset 3 to offset 4.
    long length = t.teLength - (to - from) + count;
    if (length > kTEMaxLength || count < 0)
        return false;
    long old_length = t.teLength;
    // The block grows before the tail moves and shrinks only after it has moved. The other way
    // round, the move would write past the block's end or lose the tail. A failed growth returns
    // with text and selection as they were.
    if (count > to - from) {
        SetHandleSize(t.hText, length);
        if (MemError() != noErr)
            return false;
    }
    // Read only now, since the resize may have moved the block.
    char *text = *t.hText;
    // Source and destination can overlap, hence memmove.
    if (old_length - to > 0)
        std::memmove(text + from + count, text + to, size_t(old_length - to));
    if (count > 0)
        std::memcpy(text + from, bytes, size_t(count));
    if (count < to - from)
        SetHandleSize(t.hText, length);
    t.teLength = SInt16(length);
    // Only the text, its length and the selection are up to date here; line starts and screen are
    // stale until the caller runs after_edit.
    t.selStart = t.selEnd = SInt16(from + count);
    return true;
}

void after_edit(TEHandle te)
{
    TERec &t = **te;
    // The order matters: the caret's position is worked out from the new line starts, and
    // TESelView scrolls by that position.
    recalc(t);
    update_sel_rect(t);
    // TESelView draws nothing when the caret is already in view, so the redraw below is needed
    // either way.
    if (t.autoView)
        TESelView(te);
    redraw(**te);
}

void move_caret(TEHandle te, long offset)
{
    TERec &t = **te;
    // The old highlight must go while the selection still has its old offsets, because the cells
    // to invert are computed from them.
    set_highlight(t, false);
    t.selStart = t.selEnd = SInt16(clamp_offset(t, offset));
    update_sel_rect(t);
    if (t.autoView)
        TESelView(te);
    set_highlight(**te, t.active != 0);
}

long word_start(const TERec &t, long offset)
{
    while (offset > 0 && is_word_char(t, offset - 1))
        --offset;
    return offset;
}

long word_end(const TERec &t, long offset)
{
    while (offset < t.teLength && is_word_char(t, offset))
        ++offset;
    return offset;
}

// The word at offset (the characters around it that are word characters), or the one character.
void word_around(const TERec &t, long offset, long *start, long *end)
{
    // The character after the offset has priority, then the one before it. In "ab, cd" offset 2
    // gives "ab" and offset 3 gives the single space. At the end of the text, with no word before
    // it, the range is empty.
    if (offset < t.teLength && is_word_char(t, offset)) {
        *start = word_start(t, offset);
        *end = word_end(t, offset);
    } else if (offset > 0 && is_word_char(t, offset - 1)) {
        *start = word_start(t, offset - 1);
        *end = offset;
    } else {
        *start = offset;
        *end = std::min<long>(offset + 1, t.teLength);
    }
}

void select_range(TEHandle te, long a, long b)
{
    TERec &t = **te;
    if (a > b)
        std::swap(a, b);
    a = clamp_offset(t, a);
    b = clamp_offset(t, b);
    // TEClick calls this over and over while the button is down; leaving early keeps an unmoved
    // mouse from making the highlight flicker.
    if (a == t.selStart && b == t.selEnd)
        return;
    set_highlight(t, false);
    t.selStart = SInt16(a);
    t.selEnd = SInt16(b);
    update_sel_rect(t);
    set_highlight(**te, t.active != 0);
}

// Where an arrow (28 left, 29 right, 30 up, 31 down), Home (1) or End (4) takes an offset.
long key_target(TEHandle te, UInt8 c, long from)
{
    const TERec &t = **te;
    switch (c) {
    // The result may be -1 or one past the end of the text; move_caret and te_key clamp it.
    case 28: return from - 1;
    case 29: return from + 1;
    case 30:
    case 31: { // the nearest offset on the line above or below
        Te_Port scope(t);
        const int line = line_of(t, from);
        const int next = c == 30 ? line - 1 : line + 1;
        // Up from the first line goes to the start of the text, and down from the last one to its
        // end.
        if (next < 0)
            return 0;
        if (next >= caret_lines(t))
            return t.teLength;
        // Aiming at the middle of the line makes offset_at pick exactly that line. The horizontal
        // position comes from the current offset each time, so a column is not remembered across a
        // shorter line.
        return offset_at(t, Point{SInt16(line_top(t, next) + t.lineHeight / 2), x_in_line(t, line, from)});
    }
    case 1:
    case 4: { // the start and end of the line
        Te_Port scope(t);
        const int line = line_of(t, from);
        long target = c == 1 ? line_start(t, line) : line_stop(t, line);
        // The stop of such a line is the next line's start and would show the caret there.
        if (c == 4 && line < caret_lines(t) - 1 && target > line_start(t, line))
            --target; // before the return or the wrapped break
        return target;
    }
    default: return from;
    }
}

} // namespace

// --- Creating and freeing ---

TEHandle TENew(const Rect *destRect, const Rect *viewRect)
{
    // The cleared block starts the fields not set below at zero: an empty selection, an inactive
    // record, no autoView and no custom procedures.
    Handle h = NewHandleClear(sizeof(TERec));
    if (!h)
        return nullptr;
    TEHandle te = reinterpret_cast<TEHandle>(h);
    TERec &t = **te;
    t.destRect = *destRect;
    t.viewRect = *viewRect;
    GetPort(&t.inPort);
    if (t.inPort) {
        // The record keeps its own copy of the text settings, so later changes to the port's do
        // not reach it.
        t.txFont = t.inPort->txFont;
        t.txFace = t.inPort->txFace;
        t.txSize = t.inPort->txSize;
        t.txMode = t.inPort->txMode;
    }
    // Stays all zero without a port, which then gives a line height of 0.
    FontInfo info{};
    {
        Te_Port scope(t);
        if (t.inPort)
            GetFontInfo(&info);
    }
    t.lineHeight = SInt16(info.ascent + info.descent + info.leading);
    t.fontAscent = info.ascent;
    t.just = teJustLeft;
    // An empty block, not a null handle, so that later calls can simply resize it. Without it the
    // record is of no use and is freed.
    t.hText = NewHandle(0);
    if (!t.hText) {
        DisposeHandle(h);
        return nullptr;
    }
    // Subtracted as unsigned, this reads as a click 1000 ticks before tick 0, so the first real
    // click is not taken for a second one unless GetDblTime reaches that far.
    t.clickTime = -1000;
    // No anchor yet; te_key picks one at the first shifted key.
    t.selAnchor = -1;
    return te;
}

TEHandle TEStyleNew(const Rect *destRect, const Rect *viewRect) { return TENew(destRect, viewRect); }

void TEDispose(TEHandle te)
{
    if (!te)
        return;
    // The text goes first because its handle is stored in the record.
    DisposeHandle((**te).hText);
    DisposeHandle(reinterpret_cast<Handle>(te));
}

// --- Text ---

void TESetText(const void *text, long length, TEHandle te)
{
    TERec &t = **te;
    // A text that is too long is cut here, while TEInsert and TEPaste refuse one that does not
    // fit.
    length = std::clamp<long>(length, 0, kTEMaxLength);
    SetHandleSize(t.hText, length);
    if (MemError() != noErr)
        return;
    if (length > 0)
        std::memcpy(*(**te).hText, text, size_t(length));
    TERec &r = **te;
    r.teLength = SInt16(length);
    r.selStart = r.selEnd = SInt16(length);
    // Nothing is drawn here, so the new text appears, and the highlight with it, when the caller
    // updates the view.
    r.caretState = 0;
    recalc(r);
    update_sel_rect(r);
}

CharsHandle TEGetText(TEHandle te) { return (**te).hText; }

void TECalText(TEHandle te)
{
    recalc(**te);
    update_sel_rect(**te);
}

// Only stores the value. Follow it with TECalText and an update, as TETextBox does, to bring the
// caret rectangle and the screen into line.
void TESetJust(SInt16 just, TEHandle te) { (**te).just = just; }
// The procedure takes part in line breaking from the next layout on; lines already laid out stay
// until TECalText or an edit.
void TESetWordBreak(WordBreakProcPtr proc, TEHandle te) { (**te).wordBreak = proc; }
void TESetClickLoop(TEClickLoopProcPtr proc, TEHandle te) { (**te).clickLoop = proc; }

SInt16 te_line_width(TEHandle te, SInt16 line)
{
    TERec &t = **te;
    // The empty caret line after a final return is not a counted line and gives 0 as well.
    if (line < 0 || line >= t.nLines)
        return 0;
    Te_Port scope(t);
    return visible_width(t, line);
}

// --- Drawing ---

void TEUpdate(const Rect *rUpdate, TEHandle te)
{
    TERec &t = **te;
    if (!t.inPort)
        return;
    Te_Port scope(t);
    Clip_To_View clip(t, rUpdate); // the highlight is inverted only where the text was drawn again
    draw_lines(t, *rUpdate);
    t.caretState = 0;
    if (t.active) {
        invert_selection(t);
        t.caretState = 1;
        t.caretTime = SInt32(TickCount());
    }
}

void TETextBox(const void *text, long length, const Rect *box, SInt16 just)
{
    // A temporary record serves for a single drawing. It is never activated, so neither caret nor
    // highlight appears.
    TEHandle te = TENew(box, box);
    if (!te)
        return;
    TESetText(text, length, te);
    (**te).just = just;
    TECalText(te);
    EraseRect(box);
    TEUpdate(box, te);
    TEDispose(te);
}

// --- Activation and the caret ---

void TEActivate(TEHandle te)
{
    TERec &t = **te;
    if (t.active)
        return;
    // Set before the highlight is shown, since set_highlight inverts a range only for an active
    // record; TEDeactivate clears it after hiding for the same reason.
    t.active = 1;
    t.caretState = 0;
    set_highlight(t, true);
}

void TEDeactivate(TEHandle te)
{
    TERec &t = **te;
    if (!t.active)
        return;
    set_highlight(t, false);
    (**te).active = 0;
}

void TEIdle(TEHandle te)
{
    TERec &t = **te;
    if (!t.active || t.selStart != t.selEnd)
        return;
    // The unsigned difference stays right when the tick count wraps around.
    if (TickCount() - UInt32(t.caretTime) < GetCaretTime())
        return;
    set_highlight(t, t.caretState == 0);
}

// --- Selection and editing ---

void TESetSelect(long selStart, long selEnd, TEHandle te)
{
    select_range(te, selStart, selEnd);
    if ((**te).autoView)
        TESelView(te);
}

void TEClick(Point pt, Boolean extend, TEHandle te)
{
    TERec &t = **te;
    long offset;
    {
        Te_Port scope(t);
        offset = offset_at(t, pt);
    }
    UInt32 now = TickCount();
    // The second click must come in time, without extending, and at the same text offset; the
    // pixel position does not matter.
    bool double_click = !extend && now - UInt32(t.clickTime) <= GetDblTime() && offset == t.clickLoc;
    long anchor_start, anchor_end;
    if (double_click) {
        word_around(t, offset, &anchor_start, &anchor_end);
        t.clickWords = true;
    } else if (extend) {
        // Extend from the end of the selection farther from the click.
        long far = (offset <= (t.selStart + t.selEnd) / 2) ? t.selEnd : t.selStart;
        // With 4 to 10 selected the middle is 7: a click at 6 keeps 10 fixed, one at 8 keeps 4.
        // clickWords is left alone, so extending after a double-click goes on by whole words.
        anchor_start = anchor_end = far;
    } else {
        anchor_start = anchor_end = offset;
        t.clickWords = false;
    }
    t.clickTime = SInt32(now);
    t.clickLoc = SInt16(offset);

    // The selection between the anchor and a mouse offset (whole words after a double-click).
    auto select_to = [&](long at) {
        TERec &r = **te;
        // The anchor range stays selected whichever way the mouse goes. With word 4 to 7 as
        // anchor, a mouse inside word 10 to 14 gives 4 to 14, and one inside word 0 to 3 gives 0
        // to 7.
        long a = std::min(anchor_start, at), b = std::max(anchor_end, at);
        if (r.clickWords) {
            long ws, we;
            word_around(r, at, &ws, &we);
            a = std::min(anchor_start, ws);
            b = std::max(anchor_end, we);
        }
        select_range(te, a, b);
    };
    if (double_click)
        select_range(te, anchor_start, anchor_end);
    else
        select_to(offset);

    TEStillDownProc still_down = g_still_down ? g_still_down : StillDown;
    TEGetMouseProc get_mouse = g_get_mouse ? g_get_mouse : GetMouse;
    // Holds control until the button is up or the click loop returns false, so the caller sees
    // only the finished selection.
    while (still_down()) {
        Point mouse;
        long at;
        {
            // The mouse comes in the coordinates of the current port, and offset_at measures with
            // its font, so both need the record's port.
            Te_Port scope(**te);
            get_mouse(&mouse);
            at = offset_at(**te, mouse);
        }
        select_to(at);
        if ((**te).clickLoop && !(**te).clickLoop())
            break;
    }
    if ((**te).autoView)
        TESelView(te);
}

void TEKey(SInt16 key, TEHandle te)
{
    TERec &t = **te;
    UInt8 c = UInt8(key & 0xFF);
    switch (c) {
    case 8: // Backspace
        if (t.selStart != t.selEnd)
            TEDelete(te);
        else if (t.selStart > 0) {
            set_highlight(t, false);
            replace_range(t, t.selStart - 1, t.selStart, nullptr, 0);
            after_edit(te);
        }
        return;
    case 127: // forward Delete
        if (t.selStart != t.selEnd)
            TEDelete(te);
        else if (t.selStart < t.teLength) {
            set_highlight(t, false);
            replace_range(t, t.selStart, t.selStart + 1, nullptr, 0);
            after_edit(te);
        }
        return;
    case 28:
    case 29:
    case 30:
    case 31:
    case 1:
    case 4:
        // An unshifted move ends the run of shifted keys, so the next one chooses a new anchor.
        t.selAnchor = -1;
        if (t.selStart != t.selEnd && (c == 28 || c == 29))
            move_caret(te, c == 28 ? t.selStart : t.selEnd); // an arrow first collapses a range
        else
            move_caret(te, key_target(te, c, c == 28 || c == 30 || c == 1 ? t.selStart : t.selEnd));
        return;
    default:
        break;
    }
    // Other control codes are dropped before highlight or text is touched; only tab and return are
    // typed as characters.
    if (c < 32 && c != 9 && c != 13)
        return;
    set_highlight(t, false);
    // A selected range is replaced in the same step as the character goes in. If that is refused,
    // range and text are unchanged and the highlight is shown again.
    if (replace_range(**te, t.selStart, t.selEnd, &c, 1))
        after_edit(te);
    else
        set_highlight(**te, (**te).active != 0);
}

void te_key(SInt16 key, UInt16 modifiers, TEHandle te)
{
    TERec &t = **te;
    const UInt8 c = UInt8(key & 0xFF);
    const bool moves = c == 28 || c == 29 || c == 30 || c == 31 || c == 1 || c == 4;
    if (!(modifiers & shiftKey) || !moves) {
        TEKey(key, te);
        return;
    }
    // Shift extends: the anchor stays, the other end moves (the end the key points away from
    // when the range was not made by these keys).
    long anchor = t.selAnchor;
    // The anchor counts only while it is still one end of the selection; a click or edit in
    // between makes it stale. From a caret at 5, Shift-right anchors at 5 and selects 5 to 6, and
    // Shift-left then moves the 6 back to 5.
    if (anchor != t.selStart && anchor != t.selEnd)
        anchor = c == 28 || c == 30 || c == 1 ? t.selEnd : t.selStart;
    const long moving = anchor == t.selStart ? t.selEnd : t.selStart;
    const long target = clamp_offset(t, key_target(te, c, moving));
    // select_range puts its ends in order, so the moving end may pass the anchor.
    select_range(te, anchor, target);
    (**te).selAnchor = SInt16(anchor);
    if ((**te).autoView)
        TESelView(te);
}

void TEDelete(TEHandle te)
{
    TERec &t = **te;
    if (t.selStart == t.selEnd)
        return;
    set_highlight(t, false);
    replace_range(t, t.selStart, t.selEnd, nullptr, 0);
    after_edit(te);
}

void TEInsert(const void *text, long length, TEHandle te)
{
    TERec &t = **te;
    if (length <= 0)
        return;
    set_highlight(t, false);
    // Kept because replace_range collapses the selection. The text goes in before it and the same
    // characters stay selected: three bytes put in front of 2 to 5 leave 5 to 8.
    long start = t.selStart, end = t.selEnd;
    if (!replace_range(t, start, start, text, length)) {
        set_highlight(**te, (**te).active != 0);
        return;
    }
    TERec &r = **te;
    r.selStart = SInt16(start + length);
    r.selEnd = SInt16(end + length);
    after_edit(te);
}

void TECopy(TEHandle te)
{
    TERec &t = **te;
    if (!g_scrap)
        g_scrap = NewHandle(0);
    if (!g_scrap)
        return;
    // An empty selection gives length 0 and so empties the scrap.
    long length = t.selEnd - t.selStart;
    SetHandleSize(g_scrap, length);
    if (MemError() != noErr)
        return;
    // Both handles are followed after the resize, which may have moved blocks.
    if (length > 0)
        std::memcpy(*g_scrap, *(**te).hText + (**te).selStart, size_t(length));
}

void TECut(TEHandle te)
{
    TECopy(te);
    TEDelete(te);
}

void TEPaste(TEHandle te)
{
    TERec &t = **te;
    long length = TEGetScrapLength();
    set_highlight(t, false);
    // Copied out first: the scrap's block may move while the text grows.
    std::string bytes;
    if (length > 0)
        bytes.assign(*g_scrap, size_t(length));
    if (!replace_range(**te, t.selStart, t.selEnd, bytes.data(), length)) {
        set_highlight(**te, (**te).active != 0);
        return;
    }
    after_edit(te);
}

// --- Scrolling ---

void TEScroll(SInt16 dh, SInt16 dv, TEHandle te)
{
    TERec &t = **te;
    if (dh == 0 && dv == 0)
        return;
    // Only destRect moves while the view stays. Its width does not change, so the line breaks hold
    // and no new layout is needed.
    OffsetRect(&t.destRect, dh, dv);
    update_sel_rect(t);
    redraw(**te);
}

void TEPinScroll(SInt16 dh, SInt16 dv, TEHandle te)
{
    TERec &t = **te;
    // Includes the empty line after a final return. With height 200, the text's top at 0 and the
    // view's bottom at 150, 50 pixels are hidden below, so a dv of -80 becomes -50.
    long height = long(caret_lines(t)) * t.lineHeight;
    // Down (dv > 0) stops with the text's top at the view's top; up with its bottom at the view's bottom.
    if (dv > 0)
        dv = SInt16(std::min<long>(dv, std::max<long>(0, long(t.viewRect.top) - t.destRect.top)));
    else if (dv < 0)
        dv = SInt16(-std::min<long>(-dv, std::max<long>(0, long(t.destRect.top) + height - t.viewRect.bottom)));
    // The same limit sideways: with the view's left at 10 and the text's at -20, a dh of 50
    // becomes 30. With nothing hidden on that side it becomes 0.
    if (dh > 0)
        dh = SInt16(std::min<long>(dh, std::max<long>(0, long(t.viewRect.left) - t.destRect.left)));
    else if (dh < 0)
        dh = SInt16(-std::min<long>(-dh, std::max<long>(0, long(t.destRect.right) - t.viewRect.right)));
    TEScroll(dh, dv, te);
}

void TEAutoView(Boolean fAuto, TEHandle te) { (**te).autoView = fAuto; }

void TESelView(TEHandle te)
{
    TERec &t = **te;
    if (!t.autoView || !t.hText)
        return;
    Rect caret;
    {
        Te_Port scope(t);
        caret = caret_rect(t);
        // Tests the boundary itself. At the view's left edge the caret's column lies one pixel
        // outside, and that alone should not scroll the text.
        caret.left = SInt16(caret.left + 1);
    }
    long dv = 0, dh = 0;
    // Scrolls just far enough. For a view from 0 to 100 and a caret from 110 to 125, dv is -25.
    // The caret's top is never pushed above the view's, even when a line is taller than the view.
    if (caret.top < t.viewRect.top)
        dv = t.viewRect.top - caret.top;
    else if (caret.bottom > t.viewRect.bottom)
        dv = -std::min<long>(caret.bottom - t.viewRect.bottom, caret.top - t.viewRect.top);
    if (caret.left < t.viewRect.left)
        dh = t.viewRect.left - caret.left;
    else if (caret.left >= t.viewRect.right)
        dh = t.viewRect.right - 1 - caret.left;
    // With the caret in view both amounts are 0 and TEScroll returns without drawing.
    TEScroll(SInt16(dh), SInt16(dv), te);
}

// --- Geometry queries ---

SInt16 TEGetOffset(Point pt, TEHandle te)
{
    Te_Port scope(**te);
    return SInt16(offset_at(**te, pt));
}

Point TEGetPoint(SInt16 offset, TEHandle te)
{
    TERec &t = **te;
    Te_Port scope(t);
    long at = clamp_offset(t, offset);
    int line = line_of(t, at);
    // The point is at the bottom of the line, as in selPoint, not on its baseline.
    return Point{SInt16(line_top(t, line) + t.lineHeight), x_in_line(t, line, at)};
}

SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle te)
{
    if (endLine < startLine)
        std::swap(endLine, startLine);
    // Both lines count: 2 to 4 at a line height of 12 give 36. The numbers are not checked against
    // the lines of the text.
    return (endLine - startLine + 1) * (**te).lineHeight;
}

// --- The scrap ---

Handle TEScrapHandle()
{
    // Made on first use, and still null if that fails. The handle remains the one kept here, so
    // callers must not dispose of it.
    if (!g_scrap)
        g_scrap = NewHandle(0);
    return g_scrap;
}

long TEGetScrapLength() { return g_scrap ? long(GetHandleSize(g_scrap)) : 0; }

void TESetScrapLength(long length)
{
    // Makes the scrap when there is none yet, and takes a negative length as 0.
    if (TEScrapHandle())
        SetHandleSize(g_scrap, std::max(0L, length));
}

// The procedure gets the scrap's own handle, and its result is passed on. With no procedure set,
// or no scrap to be had, the answer is noErr and nothing is copied.
OSErr TEFromScrap() { return g_from_desk && TEScrapHandle() ? g_from_desk(g_scrap) : OSErr(noErr); }
OSErr TEToScrap() { return g_to_desk && TEScrapHandle() ? g_to_desk(g_scrap) : OSErr(noErr); }

void te_set_scrap_procs(TEScrapProc to_desk, TEScrapProc from_desk)
{
    // Null is allowed for either one and switches that direction off.
    g_to_desk = to_desk;
    g_from_desk = from_desk;
}

void te_set_mouse_source(TEStillDownProc still_down, TEGetMouseProc get_mouse)
{
    // Null brings back StillDown or GetMouse; TEClick chooses for each of the two separately, at
    // the start of its tracking.
    g_still_down = still_down;
    g_get_mouse = get_mouse;
}
