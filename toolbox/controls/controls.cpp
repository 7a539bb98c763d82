// Control drawing, hit testing and tracking for the standard definitions and registered ones.
#include "toolbox/controls/controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

namespace {

// The table is a function-local static, built on the first call, so code that registers a
// definition during static initialization still finds a constructed map. Keys are procID / 16, the
// same division custom_definition uses for its lookup.
std::map<SInt16, ControlDefProcPtr> &definitions()
{
    static std::map<SInt16, ControlDefProcPtr> table;
    return table;
}

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFrame{0x5555, 0x5555, 0x5555};
// Used for the frame and the mark of an inactive control as well as for its text.
const RGBColor kDimText{0x9999, 0x9999, 0x9999};
const RGBColor kTrack{0xE0E0, 0xE0E0, 0xE0E0};
const RGBColor kPressed{0x9999, 0xBBBB, 0xEEEE};
const RGBColor kAccent{0x2222, 0x5555, 0xAAAA};

// Makes w the current port for the object's lifetime and puts the port's drawing state back
// afterwards. The colors, pen and font saved are those of w, not of the port that was current
// before, so the constructor must call SetPort first. The destructor must restore them before it
// switches back, because the setters act on the current port.
struct Port_Saver {
    GrafPtr saved;
    RGBColor fg, bg;
    PenState pen;
    SInt16 font, size;
    Style face;
    explicit Port_Saver(WindowPtr w)
    {
        GetPort(&saved);
        SetPort(w);
        GetForeColor(&fg);
        GetBackColor(&bg);
        GetPenState(&pen);
        font = w->txFont;
        size = w->txSize;
        face = w->txFace;
    }
    ~Port_Saver()
    {
        RGBForeColor(&fg);
        RGBBackColor(&bg);
        SetPenState(&pen);
        TextFont(font);
        TextSize(size);
        TextFace(face);
        SetPort(saved);
    }
};

// A square rectangle counts as horizontal, since the comparison is strict.
bool is_vertical(const Rect &r) { return r.bottom - r.top > r.right - r.left; }
// The shorter side. It also serves as the length of each arrow box and of the thumb, which makes
// all three square.
SInt16 bar_thickness(const Rect &r) { return is_vertical(r) ? SInt16(r.right - r.left) : SInt16(r.bottom - r.top); }

// The scroll bar's parts: up arrow, track, down arrow and thumb.
struct Bar_Geometry {
    Rect up, down, track, thumb;
};

// Derives the parts from the rectangle and value on each call, so nothing is cached that could go
// stale. For a vertical bar 16 wide, from 0 to 116, with value 50 in 0..100: the up arrow is
// 0..16, the down arrow 100..116 and the track 16..100. The thumb can travel 84 - 16 = 68, so it
// sits at 16 + 34 = 50 and ends at 66.
Bar_Geometry bar_geometry(ControlRecord &c)
{
    Bar_Geometry g;
    Rect r = c.contrlRect;
    SInt16 t = bar_thickness(r);
    bool v = is_vertical(r);
    g.up = r;
    g.down = r;
    g.track = r;
    if (v) {
        g.up.bottom = SInt16(r.top + t);
        g.down.top = SInt16(r.bottom - t);
        g.track.top = g.up.bottom;
        g.track.bottom = g.down.top;
    } else {
        g.up.right = SInt16(r.left + t);
        g.down.left = SInt16(r.right - t);
        g.track.left = g.up.right;
        g.track.right = g.down.left;
    }
    // An empty thumb means there is none to draw or grab: the range is empty, the track is no
    // longer than the thumb, or the control is inactive.
    g.thumb = Rect{0, 0, 0, 0};
    int len = v ? g.track.bottom - g.track.top : g.track.right - g.track.left;
    if (c.contrlMax > c.contrlMin && len > t && c.contrlHilite != 255) {
        int room = len - t;
        // Multiplying in long before dividing keeps the precision. The minimum gives 0 and the
        // maximum gives room, so the thumb ends flush with the track at both extremes.
        int at = int((long(c.contrlValue - c.contrlMin) * room) / (c.contrlMax - c.contrlMin));
        g.thumb = g.track;
        if (v) {
            g.thumb.top = SInt16(g.track.top + at);
            g.thumb.bottom = SInt16(g.thumb.top + t);
        } else {
            g.thumb.left = SInt16(g.track.left + at);
            g.thumb.right = SInt16(g.thumb.left + t);
        }
    }
    return g;
}

void use_system_font()
{
    TextFont(systemFont);
    TextSize(12);
    TextFace(normal);
}

// Measures with the current port's font, so the caller must select the font first. The baseline
// goes half of (ascent - descent) below the middle: in a box from 0 to 20 with ascent 12 and
// descent 3 it is (20 + 9) / 2 = 14, and the text spans 2 to 17.
void draw_title_centered(const Rect &r, ConstStringPtr title)
{
    FontInfo fi;
    GetFontInfo(&fi);
    SInt16 w = StringWidth(title);
    MoveTo(SInt16((r.left + r.right - w) / 2), SInt16((r.top + r.bottom + fi.ascent - fi.descent) / 2));
    DrawString(title);
}

void draw_title_after(const Rect &r, SInt16 left, ConstStringPtr title)
{
    FontInfo fi;
    GetFontInfo(&fi);
    MoveTo(left, SInt16((r.top + r.bottom + fi.ascent - fi.descent) / 2));
    DrawString(title);
}

void draw_arrow(const Rect &box, bool vertical, bool toward_min, bool pressed, bool active)
{
    RGBForeColor(pressed ? &kPressed : &kWhite);
    PaintRect(&box);
    RGBForeColor(&kFrame);
    FrameRect(&box);
    // An inactive arrow keeps its box but shows no triangle.
    if (!active)
        return;
    RGBForeColor(&kBlack);
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Line i reaches i pixels to each side of the center, so the first is the point and the fourth
    // the base. Toward the minimum the lines run from -2 to 1 around the center; the other way
    // they run from 1 back to -2, which flips the triangle.
    for (int i = 0; i < 4; i++) {
        // a small filled triangle, point toward the arrow's end
        int row = toward_min ? -2 + i : 1 - i;
        if (vertical) {
            MoveTo(SInt16(cx - i), SInt16(cy + row));
            LineTo(SInt16(cx + i), SInt16(cy + row));
        } else {
            MoveTo(SInt16(cx + row), SInt16(cy - i));
            LineTo(SInt16(cx + row), SInt16(cy + i));
        }
    }
}

// Draws into whatever port is current and leaves colors, font and pen changed. Draw1Control
// supplies the owner's port and undoes the changes through Port_Saver.
void draw_standard(ControlRecord &c)
{
    // useWFont is a flag bit within the variant, so it is masked off before the definition is
    // compared: 9 is handled as checkBoxProc, 1.
    SInt16 def = SInt16(c.procID & ~useWFont);
    Rect r = c.contrlRect;
    bool inactive = c.contrlHilite == 255;
    if (def != scrollBarProc)
        use_system_font();
    switch (def) {
    case pushButProc: {
        bool pressed = c.contrlHilite == inButton;
        RGBForeColor(pressed ? &kAccent : &kWhite);
        PaintRoundRect(&r, 8, 8);
        RGBForeColor(inactive ? &kDimText : &kFrame);
        FrameRoundRect(&r, 8, 8);
        RGBForeColor(pressed ? &kWhite : inactive ? &kDimText : &kBlack);
        draw_title_centered(r, c.contrlTitle);
        break;
    }
    case checkBoxProc:
    case radioButProc: {
        RGBBackColor(&kWhite);
        EraseRect(&r);
        int cy = (r.top + r.bottom) / 2;
        // Rect takes top, left, bottom, right. This is a 12 by 12 box, centered vertically and 2
        // in from the left edge; the title starts at 19, leaving a gap of 5.
        Rect box{SInt16(cy - 6), SInt16(r.left + 2), SInt16(cy + 6), SInt16(r.left + 14)};
        bool pressed = c.contrlHilite == inCheckBox;
        RGBForeColor(pressed ? &kPressed : &kWhite);
        if (def == radioButProc)
            PaintOval(&box);
        else
            PaintRect(&box);
        RGBForeColor(inactive ? &kDimText : &kFrame);
        if (def == radioButProc)
            FrameOval(&box);
        else
            FrameRect(&box);
        // The mark depends on the value alone. Tracking changes only the highlight, so the caller
        // flips the value of a check box or radio button after a successful click.
        if (c.contrlValue != 0) {
            RGBForeColor(inactive ? &kDimText : &kBlack);
            if (def == radioButProc) {
                Rect dot = box;
                InsetRect(&dot, 3, 3);
                PaintOval(&dot);
            } else {
                PenSize(2, 2);
                MoveTo(SInt16(box.left + 2), SInt16(box.top + 5));
                LineTo(SInt16(box.left + 4), SInt16(box.top + 8));
                LineTo(SInt16(box.left + 8), SInt16(box.top + 2));
                // The thick pen is only for the check mark; later lines and frames in this port
                // expect the normal one.
                PenNormal();
            }
        }
        RGBForeColor(inactive ? &kDimText : &kBlack);
        draw_title_after(r, SInt16(r.left + 19), c.contrlTitle);
        break;
    }
    case scrollBarProc: {
        Bar_Geometry g = bar_geometry(c);
        bool v = is_vertical(r);
        // A bar whose range is empty looks like an inactive one: blank arrows and no thumb.
        bool active = !inactive && c.contrlMax > c.contrlMin;
        RGBForeColor(&kTrack);
        PaintRect(&g.track);
        RGBForeColor(&kFrame);
        FrameRect(&g.track);
        draw_arrow(g.up, v, true, c.contrlHilite == inUpButton, active);
        draw_arrow(g.down, v, false, c.contrlHilite == inDownButton, active);
        // An active bar can still lack a thumb when its track is too short to hold one.
        if (active && !EmptyRect(&g.thumb)) {
            RGBForeColor(c.contrlHilite == inThumb ? &kPressed : &kWhite);
            PaintRect(&g.thumb);
            RGBForeColor(&kFrame);
            FrameRect(&g.thumb);
        }
        break;
    }
    case popupMenuProc: {
        RGBForeColor(&kWhite);
        PaintRoundRect(&r, 6, 6);
        RGBForeColor(inactive ? &kDimText : &kFrame);
        FrameRoundRect(&r, 6, 6);
        Str255 text;
        // Starting with an empty string lets a control without a menu draw a blank label. The
        // label is the chosen item's text; contrlTitle is not drawn for a pop-up.
        text[0] = 0;
        MenuHandle m = reinterpret_cast<MenuHandle>(c.contrlData);
        if (m)
            GetItem(m, c.contrlValue, text);
        RGBForeColor(inactive ? &kDimText : &kBlack);
        draw_title_after(r, SInt16(r.left + 8), text);
        int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
        // Each line is shorter by one pixel at both ends, which makes a triangle pointing down.
        for (int i = 0; i < 4; i++) {
            MoveTo(SInt16(cx - 3 + i), SInt16(cy - 1 + i));
            LineTo(SInt16(cx + 3 - i), SInt16(cy - 1 + i));
        }
        break;
    }
    default:
        break;
    }
}

// The point must be in the owner's local coordinates, like contrlRect. The answer is one of the
// part codes, or 0 for a miss.
SInt16 test_standard(ControlRecord &c, Point pt)
{
    if (!PtInRect(pt, &c.contrlRect) || c.contrlHilite == 255)
        return 0;
    SInt16 def = SInt16(c.procID & ~useWFont);
    switch (def) {
    case pushButProc:
        return inButton;
    case checkBoxProc:
    case radioButProc:
        return inCheckBox;
    case popupMenuProc:
        return inButton;
    case scrollBarProc: {
        // With no range there is nothing to scroll, so even the arrows answer 0 and tracking never
        // starts.
        if (c.contrlMax <= c.contrlMin)
            return 0;
        Bar_Geometry g = bar_geometry(c);
        // The arrows and thumb are tested first; a point left over lies in the track and pages
        // toward its side of the thumb. With a vertical thumb at 50..66, a click at 40 is inPageUp
        // and one at 80 is inPageDown.
        if (PtInRect(pt, &g.up))
            return inUpButton;
        if (PtInRect(pt, &g.down))
            return inDownButton;
        if (PtInRect(pt, &g.thumb))
            return inThumb;
        bool before = is_vertical(c.contrlRect) ? pt.v < g.thumb.top : pt.h < g.thumb.left;
        return before ? inPageUp : inPageDown;
    }
    default:
        return 0;
    }
}

// Ids 0, 1 and 63 (popupMenuProc / 16) always use the built-in code, even if something is
// registered under them. The division drops the variant, so all 16 variants of an id share one
// procedure.
ControlDefProcPtr custom_definition(const ControlRecord &c)
{
    auto it = definitions().find(SInt16(c.procID / 16));
    bool standard = c.procID / 16 == 0 || c.procID / 16 == 1 || c.procID / 16 == popupMenuProc / 16;
    if (it == definitions().end() || standard)
        return nullptr;
    return it->second;
}

// The single gate to a control's definition. A registered procedure receives each message with the
// low four bits of procID as its variant. The built-in code answers only drawing, hit testing and
// regions, and returns 0 for the rest. A control whose id is neither built in nor registered draws
// nothing and is never hit.
long send(ControlHandle h, SInt16 message, long param)
{
    if (ControlDefProcPtr def = custom_definition(**h))
        return def(SInt16((*h)->procID & 15), h, message, param);
    ControlRecord &c = **h;
    switch (message) {
    case drawCntl:
        draw_standard(c);
        return 0;
    case testCntl:
        // Undoes the packing done in TestControl. The casts to SInt16 bring back the signs: v 10
        // and h -1 travel as 0x000AFFFF.
        return test_standard(c, Point{SInt16(param >> 16), SInt16(param & 0xFFFF)});
    case calcCRgns:
        RectRgn(reinterpret_cast<RgnHandle>(param), &c.contrlRect);
        return 0;
    default:
        return 0;
    }
}

// The order matters: a null handle must be caught before it is dereferenced.
bool valid(ControlHandle c) { return c && *c && IsHandleValid(reinterpret_cast<Handle>(c)); }

void redraw(ControlHandle c)
{
    if (!valid(c) || !(*c)->contrlVis)
        return;
    Draw1Control(c);
}

// On entry contrlMin holds a menu id; on return it is the first item number. The value and maximum
// given to NewControl are replaced: a menu of five items gives 1..5 with value 1. Without a menu
// the value and maximum are 0.
void init_popup(ControlHandle h)
{
    ControlRecord &c = **h;
    // A menu already in the menu list is preferred; GetMenu is asked only when there is none.
    MenuHandle m = GetMenuHandle(c.contrlMin);
    if (!m)
        m = GetMenu(c.contrlMin);
    c.contrlData = reinterpret_cast<Handle>(m);
    c.contrlMin = 1;
    c.contrlMax = m ? CountMItems(m) : 0;
    c.contrlValue = m && CountMItems(m) > 0 ? 1 : 0;
}

} // namespace

// The table is consulted on each message, so a change also affects existing controls from their
// next message on.
void register_control_definition(SInt16 id, ControlDefProcPtr proc)
{
    if (proc)
        definitions()[id] = proc;
    else
        definitions().erase(id);
}

ControlHandle NewControl(WindowPtr owner, const Rect *bounds, ConstStringPtr title, Boolean visible,
                         SInt16 value, SInt16 min, SInt16 max, SInt16 procID, long refCon)
{
    if (!owner || !bounds)
        return nullptr;
    // The cleared memory supplies the defaults for fields not set below: normal highlight, no
    // action, no data and, when title is null, an empty title.
    auto h = reinterpret_cast<ControlHandle>(NewHandleClear(sizeof(ControlRecord)));
    if (!h)
        return nullptr;
    ControlRecord &c = **h;
    c.contrlOwner = owner;
    c.contrlRect = *bounds;
    c.contrlVis = visible ? 255 : 0;
    c.contrlValue = value;
    c.contrlMin = min;
    c.contrlMax = max;
    c.procID = procID;
    c.contrlRfCon = refCon;
    // A Pascal string keeps its length in the first byte, hence the one extra byte.
    if (title)
        std::memcpy(c.contrlTitle, title, size_t(title[0]) + 1);
    // A pop-up must be converted before anything reads its range, since its minimum is still a
    // menu id. For the others the maximum is raised to the minimum, so the range is never
    // reversed.
    if ((procID & ~15) == popupMenuProc)
        init_popup(h);
    else if (c.contrlMax < c.contrlMin)
        c.contrlMax = c.contrlMin;
    // New controls go to the head of the list, so the newest is in front: hit first by FindControl
    // and drawn last by DrawControls.
    WindowPeek w = window_peek(owner);
    (*h)->nextControl = w->controlList;
    w->controlList = h;
    // Sent once the record is filled in and linked, and before the first drawing, so a definition
    // can set up its data in time.
    send(h, initCntl, 0);
    if (visible)
        redraw(h);
    return h;
}

ControlHandle GetNewControl(SInt16 id, WindowPtr owner)
{
    Handle r = GetResource(FOUR_CC('C', 'N', 'T', 'L'), id);
    // The fixed fields take 22 bytes; the title that follows may be absent.
    if (!r || GetHandleSize(r) < 22)
        return nullptr;
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*r);
    // Reads big-endian values byte by byte, independent of the host's byte order and alignment:
    // 0x03, 0xF0 gives 1008.
    auto i16 = [&](int at) { return SInt16((p[at] << 8) | p[at + 1]); };
    Rect bounds{i16(0), i16(2), i16(4), i16(6)};
    SInt16 value = i16(8);
    bool visible = p[10] != 0;
    // The resource stores the maximum before the minimum, the reverse of NewControl's parameters.
    SInt16 max = i16(12), min = i16(14), proc = i16(16);
    long ref = long(SInt32(UInt32(p[18]) << 24 | UInt32(p[19]) << 16 | UInt32(p[20]) << 8 | p[21]));
    Str255 title;
    title[0] = 0;
    if (GetHandleSize(r) > 22) {
        // The length byte is limited to the bytes present: a 30-byte resource claiming 20
        // characters yields 30 - 23 = 7.
        size_t n = std::min<size_t>(p[22], size_t(GetHandleSize(r) - 23));
        title[0] = UInt8(n);
        std::memcpy(title + 1, p + 23, n);
    }
    return NewControl(owner, &bounds, title, visible, value, min, max, proc, ref);
}

// The steps need this order: hiding erases the area while the rectangle and owner are still there,
// the definition then releases its own data, and the record is unlinked before its memory goes.
void DisposeControl(ControlHandle c)
{
    if (!valid(c))
        return;
    HideControl(c);
    send(c, dispCntl, 0);
    WindowPeek w = window_peek((*c)->contrlOwner);
    // Walking the address of each link, not the control, lets the head of the list be removed like
    // any other entry.
    ControlHandle *link = &w->controlList;
    while (*link && *link != c)
        link = &(**link)->nextControl;
    if (*link)
        *link = (*c)->nextControl;
    DisposeHandle(reinterpret_cast<Handle>(c));
}

// Nothing is erased or invalidated here, so the controls' pixels stay in the window until
// something else redraws it.
void KillControls(WindowPtr w)
{
    if (!w)
        return;
    WindowPeek p = window_peek(w);
    while (p->controlList) {
        ControlHandle c = p->controlList;
        // The list must move on before the handle is disposed, because the next link is stored in
        // the record being freed.
        p->controlList = (*c)->nextControl;
        send(c, dispCntl, 0);
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

void ShowControl(ControlHandle c)
{
    if (!valid(c) || (*c)->contrlVis)
        return;
    (*c)->contrlVis = 255;
    Draw1Control(c);
}

void HideControl(ControlHandle c)
{
    if (!valid(c) || !(*c)->contrlVis)
        return;
    (*c)->contrlVis = 0;
    // The flag is already cleared, so the update that InvalRect causes repaints what lay beneath
    // without drawing this control again.
    Port_Saver saver((*c)->contrlOwner);
    Rect r = (*c)->contrlRect;
    EraseRect(&r);
    InvalRect(&r);
}

void MoveControl(ControlHandle c, SInt16 h, SInt16 v)
{
    if (!valid(c))
        return;
    // Hiding first erases the old position, which is lost once the rectangle changes. A control
    // that was hidden moves without any drawing and stays hidden.
    bool shown = (*c)->contrlVis;
    HideControl(c);
    Rect &r = (*c)->contrlRect;
    OffsetRect(&r, SInt16(h - r.left), SInt16(v - r.top));
    if (shown)
        ShowControl(c);
}

void SizeControl(ControlHandle c, SInt16 w, SInt16 h)
{
    if (!valid(c))
        return;
    bool shown = (*c)->contrlVis;
    HideControl(c);
    // The top left corner stays put; only the right and bottom edges move.
    Rect &r = (*c)->contrlRect;
    r.right = SInt16(r.left + w);
    r.bottom = SInt16(r.top + h);
    if (shown)
        ShowControl(c);
}

void HiliteControl(ControlHandle c, SInt16 state)
{
    if (!valid(c))
        return;
    // Pinned before narrowing to a byte, since 256 would otherwise wrap to 0, the normal state.
    UInt8 s = UInt8(std::clamp<SInt16>(state, 0, 255));
    if ((*c)->contrlHilite == s)
        return;
    (*c)->contrlHilite = s;
    redraw(c);
}

void SetCtlValue(ControlHandle c, SInt16 value)
{
    if (!valid(c))
        return;
    // clamp requires an upper bound no lower than the lower one. A pop-up without items has
    // minimum 1 and maximum 0, so the upper bound is raised to the minimum.
    value = std::clamp(value, (*c)->contrlMin, std::max((*c)->contrlMin, (*c)->contrlMax));
    // An unchanged value skips the redraw, which avoids flicker when a caller sets it repeatedly.
    if ((*c)->contrlValue == value)
        return;
    (*c)->contrlValue = value;
    redraw(c);
}

// An invalid handle answers 0, which can't be told apart from a real value of 0.
SInt16 GetCtlValue(ControlHandle c) { return valid(c) ? (*c)->contrlValue : 0; }

void SetCtlMin(ControlHandle c, SInt16 min)
{
    if (!valid(c))
        return;
    (*c)->contrlMin = min;
    // The new minimum wins over the old maximum, and this must happen before the value is pinned.
    // With 0..10 and value 5, a minimum of 20 makes all three 20.
    if ((*c)->contrlMax < min)
        (*c)->contrlMax = min;
    (*c)->contrlValue = std::clamp((*c)->contrlValue, min, (*c)->contrlMax);
    redraw(c);
}

SInt16 GetCtlMin(ControlHandle c) { return valid(c) ? (*c)->contrlMin : 0; }

// Here the minimum wins: asking for a maximum of 10 when the minimum is 20 gives 20.
void SetCtlMax(ControlHandle c, SInt16 max)
{
    if (!valid(c))
        return;
    (*c)->contrlMax = std::max(max, (*c)->contrlMin);
    (*c)->contrlValue = std::clamp((*c)->contrlValue, (*c)->contrlMin, (*c)->contrlMax);
    redraw(c);
}

SInt16 GetCtlMax(ControlHandle c) { return valid(c) ? (*c)->contrlMax : 0; }
void SetCtlRefCon(ControlHandle c, long refCon)
{
    if (valid(c))
        (*c)->contrlRfCon = refCon;
}
long GetCtlRefCon(ControlHandle c) { return valid(c) ? (*c)->contrlRfCon : 0; }

void SetCTitle(ControlHandle c, ConstStringPtr title)
{
    if (!valid(c) || !title)
        return;
    std::memcpy((*c)->contrlTitle, title, size_t(title[0]) + 1);
    redraw(c);
}

// The caller's buffer must hold up to 256 bytes, a length byte and 255 characters. An invalid
// control gives an empty string.
void GetCTitle(ControlHandle c, StringPtr title)
{
    if (!title)
        return;
    title[0] = 0;
    if (valid(c))
        std::memcpy(title, (*c)->contrlTitle, size_t((*c)->contrlTitle[0]) + 1);
}

void SetCtlAction(ControlHandle c, ControlActionProcPtr action)
{
    if (valid(c))
        (*c)->contrlAction = action;
}

ControlActionProcPtr GetCtlAction(ControlHandle c) { return valid(c) ? (*c)->contrlAction : nullptr; }

SInt16 TestControl(ControlHandle c, Point pt)
{
    // Hidden and inactive controls are turned away here, so a registered definition is not sent
    // testCntl for them.
    if (!valid(c) || !(*c)->contrlVis || (*c)->contrlHilite == 255)
        return 0;
    // Going through UInt16 keeps a negative h from spreading its sign bits over v.
    return SInt16(send(c, testCntl, long(UInt32(UInt16(pt.v)) << 16 | UInt16(pt.h))));
}

SInt16 FindControl(Point pt, WindowPtr w, ControlHandle *which)
{
    if (which)
        *which = nullptr;
    if (!w || !window_peek(w)->visible)
        return 0;
    // The front control comes first, so where controls overlap the topmost hit wins. One that
    // answers 0, such as an inactive control, lets the search go on to those behind it.
    for (ControlHandle c = window_peek(w)->controlList; c; c = (*c)->nextControl) {
        if (!(*c)->contrlVis)
            continue;
        SInt16 part = TestControl(c, pt);
        if (part) {
            if (which)
                *which = c;
            return part;
        }
    }
    return 0;
}

SInt16 TrackControl(ControlHandle c, Point pt, ControlActionProcPtr action)
{
    if (!valid(c))
        return 0;
    // The marker is not a callable address, so it must be replaced before any call. The control's
    // own action may be null, which means no action.
    if (action == use_control_action())
        action = (*c)->contrlAction;
    SInt16 part = TestControl(c, pt);
    if (!part)
        return 0;
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, and the hit tests below need the
    // owner's. Each return after this point has to restore the saved port.
    SetPort((*c)->contrlOwner);
    Point m = pt;
    if ((*c)->procID == popupMenuProc) {
        MenuHandle menu = reinterpret_cast<MenuHandle>((*c)->contrlData);
        SInt16 result = 0;
        if (menu) {
            Point at{(*c)->contrlRect.top, (*c)->contrlRect.left};
            // The control's rectangle is local to the window, while the menu is placed in screen
            // coordinates.
            LocalToGlobal(&at);
            HiliteControl(c, inButton);
            long choice = PopUpMenuSelect(menu, at.v, at.h, (*c)->contrlValue);
            HiliteControl(c, 0);
            // The low 16 bits hold the item number; 0 means nothing was chosen, so the value stays
            // and the result is 0. Choosing the current item again still returns the part.
            if ((choice & 0xFFFF) != 0) {
                SetCtlValue(c, SInt16(choice & 0xFFFF));
                result = part;
            }
        }
        SetPort(saved);
        return result;
    }
    if (part == inThumb) {
        // Live tracking: the value follows the thumb; the action hears each change.
        SInt16 start_value = (*c)->contrlValue;
        Bar_Geometry g = bar_geometry(**c);
        bool v = is_vertical((*c)->contrlRect);
        SInt16 t = bar_thickness((*c)->contrlRect);
        // This len is the thumb's travel, the track less the thumb, which bar_geometry calls room.
        int len = (v ? g.track.bottom - g.track.top : g.track.right - g.track.left) - t;
        // Where inside the thumb it was grabbed. Subtracting this from each mouse position keeps
        // the thumb from jumping to the pointer.
        int grab = v ? pt.v - g.thumb.top : pt.h - g.thumb.left;
        HiliteControl(c, inThumb);
        for (;;) {
            GetMouse(&m);
            int at = (v ? m.v - g.track.top : m.h - g.track.left) - grab;
            at = std::clamp(at, 0, std::max(len, 0));
            SInt16 range = SInt16((*c)->contrlMax - (*c)->contrlMin);
            // The inverse of the position formula in bar_geometry; len / 2 rounds to the nearest
            // value. With 68 of travel and a range of 0..100, offset 34 gives (3400 + 34) / 68 =
            // 50. Without travel the value stays as it was.
            SInt16 value = len > 0 ? SInt16((*c)->contrlMin + (long(at) * range + len / 2) / len) : start_value;
            if (value != (*c)->contrlValue) {
                SetCtlValue(c, value);
                if (action)
                    action(c, inThumb);
            }
            // Tested at the end, so even a very short click is handled once.
            if (!StillDown())
                break;
        }
        HiliteControl(c, 0);
        SetPort(saved);
        return inThumb;
    }
    // Only these parts call the action on each pass while held; a button or check box reports just
    // through the return value.
    bool repeats = part == inUpButton || part == inDownButton || part == inPageUp || part == inPageDown;
    bool shown_in = false;
    bool in = true;
    for (;;) {
        // A repeating part counts as held only while the hit test still answers that part, so
        // paging stops once the thumb arrives under the pointer. Other parts, once shown pressed,
        // stay so anywhere within the control's rectangle.
        GetMouse(&m);
        in = TestControl(c, m) == part || (shown_in && PtInRect(m, &(*c)->contrlRect) && !repeats);
        // The highlight changes only when the pointer crosses in or out, not on each pass.
        if (in != shown_in) {
            HiliteControl(c, in ? part : 0);
            shown_in = in;
        }
        if (in && repeats && action)
            action(c, part);
        if (!StillDown())
            break;
    }
    GetMouse(&m);
    if (shown_in)
        HiliteControl(c, 0);
    SetPort(saved);
    return in ? part : 0;
}

// Built-in and registered definitions are both drawn from here, with the owner's port current and
// its drawing state restored afterwards.
void Draw1Control(ControlHandle c)
{
    if (!valid(c) || !(*c)->contrlVis)
        return;
    Port_Saver saver((*c)->contrlOwner);
    send(c, drawCntl, 0);
}

void DrawControls(WindowPtr w)
{
    if (!w)
        return;
    // Back to front, so the front control is drawn last.
    std::vector<ControlHandle> list;
    // The list links only from front to back, so the handles are collected first and then walked
    // in reverse. Hidden ones are collected too; Draw1Control skips them.
    for (ControlHandle c = window_peek(w)->controlList; c; c = (*c)->nextControl)
        list.push_back(c);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        Draw1Control(*it);
}

void UpdateControls(WindowPtr w, RgnHandle update)
{
    if (!w)
        return;
    std::vector<ControlHandle> list;
    for (ControlHandle c = window_peek(w)->controlList; c; c = (*c)->nextControl)
        list.push_back(c);
    // A null region redraws every visible control.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!update || RectInRgn(&(**it)->contrlRect, update))
            Draw1Control(*it);
}
