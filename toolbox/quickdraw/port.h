// Graphics ports: the drawing environment (pixel image, coordinate origin, clip and visible
// regions, pen, colours, text settings) and the table of bottleneck procedures through which every
// drawing call of the port goes. The standard procedures rasterise into the port's pixel map; a
// port recording a picture, or drawing into a printed page, installs its own table.
#pragma once

#include "toolbox/types.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/region.h"

using Fixed = SInt32; // 16.16
using Style = UInt8;  // text face bits
enum : Style { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16,
               condense = 32, extend = 64 };

// Polygons: a sequence of points (local coordinates) and their bounding box.
struct Polygon {
    SInt16 polySize; // bytes of the record: 10 + 4 per point
    Rect polyBBox;
    Point polyPoints[1];
};
using PolyPtr = Polygon *;
using PolyHandle = Polygon **;

struct FontInfo {
    SInt16 ascent, descent, widMax, leading;
};

// What a shape bottleneck does with its shape: frame with the pen, paint with the pen pattern,
// erase with the background pattern, invert, or fill with the port's fill pattern.
using GrafVerb = SInt16;
enum : GrafVerb { kQDGrafVerbFrame = 0, kQDGrafVerbPaint = 1, kQDGrafVerbErase = 2,
                  kQDGrafVerbInvert = 3, kQDGrafVerbFill = 4 };

// The bottleneck procedures. Coordinates are local to the current port (thePort), which is the
// port that the call draws into. A lineProc draws from the pen location (pnLoc) to newPt; LineTo
// moves the pen after it returns. Fill verbs use the port's fillPat, which the Fill calls set.
// While a region or polygon is being recorded (rgnSave, polySave), lines and framed shapes are
// recorded and not passed to the procedures.
using QDTextProcPtr = void (*)(SInt16 byteCount, const void *textBuf, Point numer, Point denom);
using QDLineProcPtr = void (*)(Point newPt);
using QDRectProcPtr = void (*)(GrafVerb verb, const Rect *r);
using QDRRectProcPtr = void (*)(GrafVerb verb, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
using QDOvalProcPtr = void (*)(GrafVerb verb, const Rect *r);
using QDArcProcPtr = void (*)(GrafVerb verb, const Rect *r, SInt16 startAngle, SInt16 arcAngle);
using QDPolyProcPtr = void (*)(GrafVerb verb, PolyHandle poly);
using QDRgnProcPtr = void (*)(GrafVerb verb, RgnHandle rgn);
using QDBitsProcPtr = void (*)(const BitMap *srcBits, const Rect *srcRect, const Rect *dstRect,
                               SInt16 mode, RgnHandle maskRgn);
using QDCommentProcPtr = void (*)(SInt16 kind, SInt16 dataSize, Handle dataHandle);
using QDTxMeasProcPtr = SInt16 (*)(SInt16 byteCount, const void *textAddr, Point *numer,
                                   Point *denom, FontInfo *info);
using QDGetPicProcPtr = void (*)(void *dataPtr, SInt16 byteCount);
using QDPutPicProcPtr = void (*)(const void *dataPtr, SInt16 byteCount);

struct QDProcs {
    QDTextProcPtr textProc;
    QDLineProcPtr lineProc;
    QDRectProcPtr rectProc;
    QDRRectProcPtr rRectProc;
    QDOvalProcPtr ovalProc;
    QDArcProcPtr arcProc;
    QDPolyProcPtr polyProc;
    QDRgnProcPtr rgnProc;
    QDBitsProcPtr bitsProc;
    QDCommentProcPtr commentProc;
    QDTxMeasProcPtr txMeasProc;
    QDGetPicProcPtr getPicProc;
    QDPutPicProcPtr putPicProc;
};
using QDProcsPtr = QDProcs *;
using CQDProcs = QDProcs;
using CQDProcsPtr = QDProcs *;

// One record serves both the classic and the colour port: every port draws 32-bit pixels into
// its pixel map, and portBits is the BitMap head of that pixel map (kept equal by the calls
// here), so that CopyBits(&port->portBits, ...) works on any port.
struct GrafPort {
    SInt16 device;
    BitMap portBits;         // baseAddr, rowBytes | kPixMapFlag, bounds of portPixMap
    PixMapHandle portPixMap; // the port's pixels; null for a port without an image
    SInt16 portVersion;      // 0xC000: colour port
    Rect portRect;
    RgnHandle visRgn;
    RgnHandle clipRgn;
    Pattern bkPat;
    Pattern fillPat;
    Point pnLoc;
    Point pnSize;
    SInt16 pnMode;
    Pattern pnPat;
    SInt16 pnVis; // 0 visible, below 0 hidden
    SInt16 txFont;
    Style txFace;
    SInt16 txMode;
    SInt16 txSize;
    Fixed spExtra;
    SInt32 fgColor; // classic colour constant last set (ForeColor)
    SInt32 bkColor;
    RGBColor rgbFgColor;
    RGBColor rgbBkColor;
    RGBColor rgbHiliteColor;
    SInt16 colrBit;
    SInt16 patStretch;
    Handle picSave;  // non-null while a picture is being recorded
    Handle rgnSave;  // non-null while a region is being recorded (OpenRgn)
    Handle polySave; // non-null while a polygon is being recorded (OpenPoly)
    QDProcsPtr grafProcs; // null: the standard procedures
    PaletteHandle palette;
    void *refCon;     // free for the owner of the port (a window, a printed page)
    bool ownsPixMap;  // the port disposes portPixMap when closed
};
using GrafPtr = GrafPort *;
using CGrafPort = GrafPort;
using CGrafPtr = GrafPort *;

// The QuickDraw globals
struct QDGlobals {
    GrafPtr thePort;
    Pattern white, black, gray, ltGray, dkGray;
    BitMap screenBits; // set by the screen's owner
    SInt32 randSeed;
};
extern QDGlobals qd;

// The current port
void SetPort(GrafPtr port);
void GetPort(GrafPtr *port);
GrafPtr current_port(); // qd.thePort

// Keeps the current port for a scope: the port current when it was made is current again when
// it goes. Given a port, it makes that one current meanwhile.
struct Port_Keeper {
    GrafPtr saved;
    Port_Keeper() { GetPort(&saved); }
    explicit Port_Keeper(GrafPtr port)
    {
        GetPort(&saved);
        SetPort(port);
    }
    ~Port_Keeper() { SetPort(saved); }
    Port_Keeper(const Port_Keeper &) = delete;
    Port_Keeper &operator=(const Port_Keeper &) = delete;
};

// Opening and closing ports. OpenPort clears the record, allocates its regions and initialises
// it over the screen image (qd.screenBits); SetPortPix then gives it a pixel map of its own. A
// port does not own its pixel map unless ownsPixMap is set. Each makes the port current.
void OpenPort(GrafPtr port);
void OpenCPort(CGrafPtr port);
void InitPort(GrafPtr port);  // defaults: rect of the image, wide-open clip, pen normal, black on white
void InitCPort(CGrafPtr port);
void ClosePort(GrafPtr port); // frees the regions (and an owned pixel map)
void CloseCPort(CGrafPtr port);
// Opens a colour port drawing into part of a shared image (a window on the screen): its local
// (0, 0) is the image pixel at topLeft (the port's global position), its port rectangle is
// width x height and its visible region that rectangle within the image. The port owns only
// its view of the image.
void open_port_on_image(GrafPtr port, const PixMap *image, Point topLeft, SInt16 width, SInt16 height);
void SetPortPix(PixMapHandle pm); // the current port's image; portRect and visRgn stay as they are
void SetPortBits(const BitMap *bm); // the same from a PixMap head (a BitMap with kPixMapFlag)
void PortSize(SInt16 width, SInt16 height);
void MovePortTo(SInt16 left, SInt16 top);
PixMapHandle GetPortPixMap(CGrafPtr port);
const BitMap *GetPortBitMapForCopyBits(CGrafPtr port);

// Port fields through calls
void GetPortBounds(CGrafPtr port, Rect *r); // the port rectangle
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn); // copies into rgn and answers it
void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn);     // copies rgn
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle rgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle rgn);
bool IsPortPictureBeingDefined(CGrafPtr port);
bool IsPortRegionBeingDefined(CGrafPtr port);
bool IsPortPolyBeingDefined(CGrafPtr port);

// Coordinates
void SetOrigin(SInt16 h, SInt16 v); // local coordinates of the port rect's top-left; moves the
                                    // image bounds and the visible region, not the clip
void LocalToGlobal(Point *pt);
void GlobalToLocal(Point *pt);

// Clipping (local coordinates)
void ClipRect(const Rect *r);
void SetClip(RgnHandle rgn); // copies rgn
void GetClip(RgnHandle rgn); // copies into rgn

// Bottleneck procedures
void SetStdProcs(QDProcs *procs);
void SetStdCProcs(CQDProcs *procs);
void SetPortProcs(GrafPtr port, QDProcsPtr procs); // null restores the standard ones
const QDProcs *port_procs(GrafPtr port); // the table in force (never null)

// The standard procedures: rasterisers for the current port's pixel map.
void StdText(SInt16 byteCount, const void *textBuf, Point numer, Point denom);
void StdLine(Point newPt);
void StdRect(GrafVerb verb, const Rect *r);
void StdRRect(GrafVerb verb, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void StdOval(GrafVerb verb, const Rect *r);
void StdArc(GrafVerb verb, const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void StdPoly(GrafVerb verb, PolyHandle poly);
void StdRgn(GrafVerb verb, RgnHandle rgn);
void StdBits(const BitMap *srcBits, const Rect *srcRect, const Rect *dstRect, SInt16 mode,
             RgnHandle maskRgn);
void StdComment(SInt16 kind, SInt16 dataSize, Handle dataHandle);
SInt16 StdTxMeas(SInt16 byteCount, const void *textAddr, Point *numer, Point *denom, FontInfo *info);
void PicComment(SInt16 kind, SInt16 dataSize, Handle dataHandle); // through commentProc
