// The window manager: every window of the program lives in one window list inside the frame, in
// its own z-order, with its frame (title bar, close, zoom and grow boxes) drawn by this layer and
// its structure, content, visible and update regions kept here. Floating palettes (definition 128)
// always stay above the other windows. Update and activate events come from here, exactly when
// order, visibility or exposure change; an event's message names its window (see event_window).
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"

struct ControlRecord;
using ControlHandle = ControlRecord **;

// A window is a port with the window manager's fields after it. WindowPtr is the port (so that
// SetPort takes it); WindowPeek is the whole record.
struct WindowRecord {
    GrafPort port;
    SInt16 windowKind; // 2 dialogs, 8 made by NewWindow, negative desk accessories; free otherwise
    Boolean visible;
    Boolean hilited;
    Boolean goAwayFlag;
    Boolean spareFlag; // set for definitions with a zoom box
    RgnHandle strucRgn;  // global
    RgnHandle contRgn;   // global
    RgnHandle updateRgn; // global
    SInt16 procID;       // window definition * 16 + variant
    Handle dataHandle;
    Str255 title;
    SInt16 titleWidth;
    ControlHandle controlList;
    WindowRecord *nextWindow;
    Handle windowPic;
    long refCon; // wide enough for a pointer
    // The layer's own fields
    UInt32 windowID;      // names the window in event messages; never 0
    Rect userState;       // global content rectangles of ZoomWindow
    Rect stdState;
    Boolean zoomedOut;
    Boolean ownsStorage;  // the record was allocated by NewWindow
    RgnHandle shownContent; // global: content that was last shown (to find what is newly exposed)
    RgnHandle savedVis;     // visRgn kept by BeginUpdate
    Boolean inUpdate;
};
using WindowPeek = WindowRecord *;
using WindowPtr = GrafPtr;
using CWindowPtr = CGrafPtr;
using CWindowRecord = WindowRecord;
using WindowRef = WindowPtr;

inline WindowPeek window_peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }
inline WindowPtr window_ptr(WindowPeek w) { return reinterpret_cast<WindowPtr>(w); }

// Window definitions (procID = definition * 16 + variant)
enum : SInt16 {
    documentProc = 0,  // title bar, close box (with goAway), zoom box, grow box
    dBoxProc = 1,      // modal dialog frame
    plainDBox = 2,     // one-pixel frame
    altDBoxProc = 3,   // one-pixel frame with a shadow
    noFrameProc = 4,   // nothing around the content
    movableDBoxProc = 5, // title bar without boxes
    zoomDocProc = 8,
    zoomNoGrow = 12,   // document without grow box
    rDocProc = 16,
    floatingPaletteProc = 2048, // definition 128: a thin drag bar above the content
};
constexpr SInt16 kPaletteDragBarHeight = 10;
constexpr SInt16 kTitleBarHeight = 19;
constexpr SInt16 kMenuBarHeight = 20;

// Window kinds
enum : SInt16 { dialogKind = 2, userKind = 8 };

// Part codes of FindWindow
enum : SInt16 {
    inDesk = 0, inMenuBar = 1, inSysWindow = 2, inContent = 3, inDrag = 4,
    inGrow = 5, inGoAway = 6, inZoomIn = 7, inZoomOut = 8,
};

// DragGrayRgn's axis and its answer when the drag ends outside the slop rectangle
enum : SInt16 { noConstraint = 0, hAxisOnly = 1, vAxisOnly = 2 };
constexpr long kDragOutside = long(0x80008000);
using DragGrayRgnProcPtr = void (*)();

// The window-list position "in front of all windows"
inline WindowPtr in_front_of_all() { return reinterpret_cast<WindowPtr>(-1L); }

// --- Starting ---
void InitWindows(); // opens the back end, the desktop and the menu bar; later calls do nothing
GrafPtr window_manager_port(); // the port over the whole frame (the menu bar and frames)
void GetWMgrPort(GrafPtr *port);
RgnHandle GetGrayRgn();        // the desktop below the menu bar, global
Rect work_area_rect();         // the desktop's box (menu bar excluded)
SInt16 GetMBarHeight();
inline SInt16 LMGetMBarHeight() { return GetMBarHeight(); }

// --- Making and disposing ---
// storage may be null (the layer allocates); behind is a window, null (behind all) or
// in_front_of_all(). A floating palette is never put behind a window that is not one, and no
// other window is put above a floating palette.
WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible,
                    SInt16 procID, WindowPtr behind, Boolean goAwayFlag, long refCon);
CWindowPtr NewCWindow(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible,
                      SInt16 procID, WindowPtr behind, Boolean goAwayFlag, long refCon);
// From 'WIND' resource id: bounds, procID, visible, goAway, refCon, title. Null when missing.
WindowPtr GetNewWindow(SInt16 windowID, void *storage, WindowPtr behind);
CWindowPtr GetNewCWindow(SInt16 windowID, void *storage, WindowPtr behind);
void CloseWindow(WindowPtr w);   // takes it out of the list and frees its regions, not its storage
void DisposeWindow(WindowPtr w); // CloseWindow, then frees storage the layer allocated
inline void DisposWindow(WindowPtr w) { DisposeWindow(w); }

// --- Order, visibility and highlighting ---
void ShowWindow(WindowPtr w);
void HideWindow(WindowPtr w);
void ShowHide(WindowPtr w, Boolean show); // no change of order, highlighting or activation
void SelectWindow(WindowPtr w);
void BringToFront(WindowPtr w);  // no change of highlighting or activation
void SendBehind(WindowPtr w, WindowPtr behind); // null: behind all
void HiliteWindow(WindowPtr w, Boolean on);
WindowPtr FrontWindow();         // frontmost visible window, palettes included
WindowPtr active_window();       // the window that last got an activate event (never a palette)
bool is_floating_window(WindowPtr w);

// --- Place and size ---
void MoveWindow(WindowPtr w, SInt16 h, SInt16 v, Boolean front); // content's global top-left
void SizeWindow(WindowPtr w, SInt16 width, SInt16 height, Boolean update);
Rect window_content_rect(WindowPtr w);   // global
Rect window_structure_rect(WindowPtr w); // global box of the frame
void set_zoom_states(WindowPtr w, const Rect *user_state, const Rect *std_state); // global

// --- Mouse tracking ---
SInt16 FindWindow(Point pt, WindowPtr *which);
void DragWindow(WindowPtr w, Point start, const Rect *bounds); // bounds empty: the desktop
// DragWindow without the selection that follows: order and activation stay as they are.
void drag_window_frame(WindowPtr w, Point start, const Rect *bounds);
long GrowWindow(WindowPtr w, Point start, const Rect *size_limits); // (height << 16) | width, or 0
Boolean TrackGoAway(WindowPtr w, Point pt);
Boolean TrackBox(WindowPtr w, Point pt, SInt16 part);
void ZoomWindow(WindowPtr w, SInt16 part, Boolean front);
// Follows the mouse with a grey outline of rgn (global) from start, the mouse pinned to limit;
// answers the offset (v << 16 | h, each 16 bits) or kDragOutside when released outside slop.
long DragGrayRgn(RgnHandle rgn, Point start, const Rect *limit, const Rect *slop, SInt16 axis,
                 DragGrayRgnProcPtr action);

// --- Titles and reference constants ---
void SetWTitle(WindowPtr w, ConstStringPtr title);
void GetWTitle(WindowPtr w, StringPtr title);
void SetWRefCon(WindowPtr w, long refCon);
long GetWRefCon(WindowPtr w);
SInt16 GetWindowKind(WindowPtr w);
void SetWindowKind(WindowPtr w, SInt16 kind);

// --- Updating (rectangles and regions in the current port's local coordinates) ---
void BeginUpdate(WindowPtr w);
void EndUpdate(WindowPtr w);
void InvalRect(const Rect *r);
void InvalRgn(RgnHandle rgn);
void ValidRect(const Rect *r);
void ValidRgn(RgnHandle rgn);
void DrawGrowIcon(WindowPtr w);
void CalcVis(WindowPtr w);
void CalcVisBehind(WindowPtr start, RgnHandle clobbered);
void PaintBehind(WindowPtr start, RgnHandle clobbered); // repaints clobbered (global) from start back
void PaintOne(WindowPtr w, RgnHandle clobbered);        // null w: the desktop
void DrawNew(WindowPtr w, Boolean update);
void redraw_all_windows(); // the desktop, every frame and an update for every visible content

// --- Desk accessories: there are none on this platform ---
void SystemClick(const EventRecord *event, WindowPtr w); // does nothing
SInt16 OpenDeskAcc(ConstStringPtr name);                 // 0: nothing opens
void CloseDeskAcc(SInt16 refNum);                        // does nothing

// --- The window list ---
WindowPtr GetWindowList();                 // frontmost window, visible or not
WindowPtr next_window(WindowPtr w);
WindowPtr event_window(const EventRecord &event); // the window of an update or activate event
UInt32 window_message(WindowPtr w);               // the message that names the window
bool is_window(WindowPtr w);                      // a window in the list
