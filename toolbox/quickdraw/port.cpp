/*
 * Opens, adjusts and closes graphics ports and tracks the current one in qd.thePort, on which many
 * of the calls act without naming it. The bounds of a port's image define its local coordinates: a
 * global point is a local one less the top-left of those bounds. They are held both in portBits
 * and in the pixel map, and the calls here change the two together. OpenPort has to come first,
 * since it allocates the regions that InitPort, the clipping calls and ClosePort work on.
 */
#include "toolbox/quickdraw/port.h"

#include "toolbox/quickdraw/rect_utils.h"

// At the start there is no current port and no screen image; InitPort reads the null screenBits
// address as the latter.
QDGlobals qd = {
    nullptr,
    {{0, 0, 0, 0, 0, 0, 0, 0}},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}},
    {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}},
    {nullptr, 0, {0, 0, 0, 0}},
    1,
};

namespace {

// In the field order of QDProcs. The two nulls are getPicProc and putPicProc, which have no
// standard procedure.
const QDProcs std_procs = {
    StdText, StdLine, StdRect, StdRRect, StdOval, StdArc, StdPoly,
    StdRgn, StdBits, StdComment, StdTxMeas, nullptr, nullptr,
};

// Its width, 65534, does not fit in an SInt16, so sizes taken from it need a wider type.
const Rect kWideOpen = {-32767, -32767, 32767, 32767};

// Keeps the BitMap head of the port equal to its pixel map's head.
void sync_port_bits(GrafPtr port)
{
    if (port->portPixMap && *port->portPixMap) {
        const PixMap &pm = **port->portPixMap;
        port->portBits.baseAddr = pm.baseAddr;
        // The flag marks portBits as the head of a pixel map, so that it is read as 32-bit pixels
        // and not as one-bit data.
        port->portBits.rowBytes = pm.rowBytes | kPixMapFlag;
        port->portBits.bounds = pm.bounds;
    }
}

void set_bounds(GrafPtr port, const Rect &bounds)
{
    // Both copies must change together, or the next sync_port_bits would bring the old bounds
    // back.
    port->portBits.bounds = bounds;
    if (port->portPixMap && *port->portPixMap)
        (**port->portPixMap).bounds = bounds;
}

} // namespace

// --- The current port ---

void SetPort(GrafPtr port)
{
    qd.thePort = port;
}

void GetPort(GrafPtr *port)
{
    *port = qd.thePort;
}

GrafPtr current_port()
{
    return qd.thePort;
}

// --- Opening and closing ---

void OpenPort(GrafPtr port)
{
    if (!port)
        return;
    *port = GrafPort{};
    // The record has just been cleared, handles included, so an open port must be closed before it
    // is opened again or its regions are lost.
    port->visRgn = NewRgn();
    port->clipRgn = NewRgn();
    InitPort(port);
}

void OpenCPort(CGrafPtr port)
{
    OpenPort(port);
}

void InitPort(GrafPtr port)
{
    if (!port)
        return;
    // May be called again on an open port: it keeps the port's image, or takes the screen's when
    // there is none, and resets the drawing state. palette, refCon and ownsPixMap are left alone.
    port->device = 0;
    if (port->portPixMap && *port->portPixMap)
        sync_port_bits(port);
    else if (!port->portBits.baseAddr)
        port->portBits = qd.screenBits;
    port->portVersion = SInt16(0xC000);
    // Without an image yet (no screen), the port is open everywhere, so that an image given later
    // with SetPortBits is drawn into whole.
    port->portRect = port->portBits.baseAddr ? port->portBits.bounds : kWideOpen;
    if (port->visRgn)
        RectRgn(port->visRgn, &port->portRect);
    if (port->clipRgn)
        RectRgn(port->clipRgn, &kWideOpen);
    port->bkPat = kPatWhite;
    port->fillPat = kPatBlack;
    port->pnLoc = Point{0, 0};
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = kPatBlack;
    port->pnVis = 0;
    port->txFont = 0;
    port->txFace = normal;
    port->txMode = srcOr;
    port->txSize = 0;
    port->spExtra = 0;
    port->fgColor = blackColor;
    port->bkColor = whiteColor;
    port->rgbFgColor = RGBColor{0, 0, 0};
    port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    port->rgbHiliteColor = RGBColor{0x9999, 0xCCCC, 0xFFFF};
    port->colrBit = 0;
    port->patStretch = 0;
    port->picSave = nullptr;
    port->rgnSave = nullptr;
    port->polySave = nullptr;
    port->grafProcs = nullptr;
    SetPort(port);
}

void InitCPort(CGrafPtr port)
{
    InitPort(port);
}

void ClosePort(GrafPtr port)
{
    if (!port)
        return;
    DisposeRgn(port->visRgn);
    DisposeRgn(port->clipRgn);
    // The region calls test for null, so they pass over a closed port.
    port->visRgn = port->clipRgn = nullptr;
    if (port->rgnSave) {
        DisposeHandle(port->rgnSave);
        port->rgnSave = nullptr;
    }
    // A pixel map that the port does not own stays attached and alive. For an owned one portBits
    // is emptied too, since its address came from the map being disposed.
    if (port->ownsPixMap && port->portPixMap) {
        DisposePixMap(port->portPixMap);
        port->portPixMap = nullptr;
        port->portBits = BitMap{nullptr, 0, {0, 0, 0, 0}};
        port->ownsPixMap = false;
    }
    // Otherwise qd.thePort would go on pointing to a closed port.
    if (qd.thePort == port)
        qd.thePort = nullptr;
}

void CloseCPort(CGrafPtr port)
{
    ClosePort(port);
}

void open_port_on_image(GrafPtr port, const PixMap *image, Point topLeft, SInt16 width, SInt16 height)
{
    if (!port)
        return;
    // Also makes the port current, which SetPortPix below depends on.
    OpenCPort(port);
    PixMapHandle view = new_pixmap_view(image);
    // The port then stays as OpenCPort left it, open over the screen image.
    if (!view)
        return;
    // Local coordinates: the image's bounds moved so that topLeft is (0, 0).
    Rect b = image->bounds;
    // For an image with bounds from (0, 0) to 640 x 480 and topLeft at h = 100, v = 50, the bounds
    // become left -100, top -50, right 540, bottom 430, so local (0, 0) falls on pixel (100, 50).
    OffsetRect(&b, SInt16(-topLeft.h), SInt16(-topLeft.v));
    (**view).bounds = b;
    // Only after the view has its moved bounds, because this copies them into portBits.
    SetPortPix(view);
    port->ownsPixMap = true;
    port->portRect = Rect{0, 0, height, width};
    Rect vis;
    // A port 300 wide placed at h = 500 on a 640-wide image is visible for only 140 columns.
    SectRect(&port->portRect, &b, &vis);
    if (port->visRgn)
        RectRgn(port->visRgn, &vis);
}

void SetPortPix(PixMapHandle pm)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // The former map is not disposed and ownsPixMap does not change. With a null map portBits
    // keeps its old contents.
    port->portPixMap = pm;
    sync_port_bits(port);
}

void SetPortBits(const BitMap *bm)
{
    GrafPtr port = qd.thePort;
    if (!port || !bm)
        return;
    port->portBits = *bm;
    // The same base address means that bm is a head of the port's own pixel map, so the map
    // follows its bounds; another image leaves the map untouched.
    if (port->portPixMap && *port->portPixMap && (**port->portPixMap).baseAddr == bm->baseAddr)
        (**port->portPixMap).bounds = bm->bounds;
}

void PortSize(SInt16 width, SInt16 height)
{
    if (GrafPtr port = qd.thePort) {
        // Changes the port rectangle alone; visRgn, the clip and the image keep their extent.
        port->portRect.right = SInt16(port->portRect.left + width);
        port->portRect.bottom = SInt16(port->portRect.top + height);
    }
}

void MovePortTo(SInt16 left, SInt16 top)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // The port rectangle's top-left lands at global (left, top).
    Rect b = port->portBits.bounds;
    SInt16 w = SInt16(b.right - b.left), h = SInt16(b.bottom - b.top);
    // To put portRect.left = 0 at global 100 the bounds must start at -100, as LocalToGlobal then
    // gives 0 - (-100) = 100. The port rectangle and its regions keep their local numbers.
    b.left = SInt16(port->portRect.left - left);
    b.top = SInt16(port->portRect.top - top);
    b.right = SInt16(b.left + w);
    b.bottom = SInt16(b.top + h);
    set_bounds(port, b);
}

PixMapHandle GetPortPixMap(CGrafPtr port)
{
    return port ? port->portPixMap : nullptr;
}

const BitMap *GetPortBitMapForCopyBits(CGrafPtr port)
{
    return port ? &port->portBits : nullptr;
}

// --- Port fields through calls ---

void GetPortBounds(CGrafPtr port, Rect *r)
{
    if (port && r)
        *r = port->portRect;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn)
{
    // Without a port or region, rgn comes back unchanged.
    if (port && port->visRgn)
        CopyRgn(port->visRgn, rgn);
    return rgn;
}

void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn)
{
    if (port && port->visRgn)
        CopyRgn(rgn, port->visRgn);
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle rgn)
{
    if (port && port->clipRgn)
        CopyRgn(port->clipRgn, rgn);
    return rgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle rgn)
{
    if (port && port->clipRgn)
        CopyRgn(rgn, port->clipRgn);
}

bool IsPortPictureBeingDefined(CGrafPtr port)
{
    return port && port->picSave;
}

bool IsPortRegionBeingDefined(CGrafPtr port)
{
    return port && port->rgnSave;
}

bool IsPortPolyBeingDefined(CGrafPtr port)
{
    return port && port->polySave;
}

// --- Coordinates ---

void SetOrigin(SInt16 h, SInt16 v)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // Rectangle, bounds and visible region shift by the same amount, so the port stays where it is
    // on the image. With portRect.left 0 and bounds.left -100, an origin of h = 20 gives 20 and
    // -80, and the global position is still 100. The clip keeps its numbers and so covers other
    // pixels.
    SInt16 dh = SInt16(h - port->portRect.left), dv = SInt16(v - port->portRect.top);
    if (dh == 0 && dv == 0)
        return;
    OffsetRect(&port->portRect, dh, dv);
    Rect b = port->portBits.bounds;
    OffsetRect(&b, dh, dv);
    set_bounds(port, b);
    if (port->visRgn)
        OffsetRgn(port->visRgn, dh, dv);
}

void LocalToGlobal(Point *pt)
{
    if (GrafPtr port = qd.thePort) {
        pt->h = SInt16(pt->h - port->portBits.bounds.left);
        pt->v = SInt16(pt->v - port->portBits.bounds.top);
    }
}

void GlobalToLocal(Point *pt)
{
    if (GrafPtr port = qd.thePort) {
        pt->h = SInt16(pt->h + port->portBits.bounds.left);
        pt->v = SInt16(pt->v + port->portBits.bounds.top);
    }
}

// --- Clipping ---

void ClipRect(const Rect *r)
{
    if (GrafPtr port = qd.thePort; port && port->clipRgn)
        RectRgn(port->clipRgn, r);
}

void SetClip(RgnHandle rgn)
{
    if (GrafPtr port = qd.thePort; port && port->clipRgn)
        CopyRgn(rgn, port->clipRgn);
}

void GetClip(RgnHandle rgn)
{
    if (GrafPtr port = qd.thePort; port && port->clipRgn)
        CopyRgn(port->clipRgn, rgn);
}

// --- Bottleneck procedures ---

void SetStdProcs(QDProcs *procs)
{
    *procs = std_procs;
}

void SetStdCProcs(CQDProcs *procs)
{
    *procs = std_procs;
}

void SetPortProcs(GrafPtr port, QDProcsPtr procs)
{
    // Only the pointer is kept, so the table must live as long as the port uses it.
    if (port)
        port->grafProcs = procs;
}

const QDProcs *port_procs(GrafPtr port)
{
    return port && port->grafProcs ? port->grafProcs : &std_procs;
}

void StdComment(SInt16 kind, SInt16 dataSize, Handle dataHandle)
{
}

void PicComment(SInt16 kind, SInt16 dataSize, Handle dataHandle)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // An installed table may leave commentProc null, and the comment is then dropped.
    if (QDCommentProcPtr proc = port_procs(port)->commentProc)
        proc(kind, dataSize, dataHandle);
}
