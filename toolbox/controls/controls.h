// The control manager: push buttons, check boxes, radio buttons, scroll bars, pop-up menus and
// definitions registered by id. Controls belong to a window (its controlList, front control
// first); rectangles are in the window's local coordinates.
#pragma once

#include "toolbox/menus/menus.h"
#include "toolbox/windows/windows.h"

using ControlActionProcPtr = void (*)(ControlHandle control, SInt16 part);

struct ControlRecord {
    ControlHandle nextControl;
    WindowPtr contrlOwner;
    Rect contrlRect;
    UInt8 contrlVis;    // 255 visible, 0 hidden
    UInt8 contrlHilite; // 0 normal, 1..253 the part shown pressed, 255 inactive
    SInt16 contrlValue;
    SInt16 contrlMin;
    SInt16 contrlMax;
    SInt16 procID;      // definition * 16 + variant
    Handle contrlData;  // the definition's own data (pop-up menus keep their menu here)
    ControlActionProcPtr contrlAction;
    long contrlRfCon;
    Str255 contrlTitle;
};

// Definitions (procID = definition * 16 + variant)
enum : SInt16 {
    pushButProc = 0,
    checkBoxProc = 1,
    radioButProc = 2,
    useWFont = 8,
    scrollBarProc = 16,
    popupMenuProc = 1008, // min: the menu's id at creation; then 1..items, value the chosen item
};

// Part codes
enum : SInt16 {
    inButton = 10,
    inCheckBox = 11,
    inUpButton = 20,
    inDownButton = 21,
    inPageUp = 22,
    inPageDown = 23,
    inThumb = 129,
};

// Messages to a definition
enum : SInt16 {
    drawCntl = 0,
    testCntl = 1,  // param: the point (v << 16 | h); answers the part or 0
    calcCRgns = 2, // param: a RgnHandle to set to the control's region
    initCntl = 3,
    dispCntl = 4,
    posCntl = 5,
    thumbCntl = 6,
    dragCntl = 7,
    autoTrack = 8,
};
using ControlDefProcPtr = long (*)(SInt16 varCode, ControlHandle control, SInt16 message, long param);
void register_control_definition(SInt16 id, ControlDefProcPtr proc); // id = procID / 16; null unregisters

// Passed as TrackControl's action: use the control's own action procedure.
inline ControlActionProcPtr use_control_action() { return reinterpret_cast<ControlActionProcPtr>(-1L); }

ControlHandle NewControl(WindowPtr owner, const Rect *bounds, ConstStringPtr title, Boolean visible,
                         SInt16 value, SInt16 min, SInt16 max, SInt16 procID, long refCon);
ControlHandle GetNewControl(SInt16 id, WindowPtr owner); // from 'CNTL'; null when missing
void DisposeControl(ControlHandle c);
void KillControls(WindowPtr w);

void ShowControl(ControlHandle c);
void HideControl(ControlHandle c);
void MoveControl(ControlHandle c, SInt16 h, SInt16 v);
void SizeControl(ControlHandle c, SInt16 w, SInt16 h);
void HiliteControl(ControlHandle c, SInt16 state);

void SetCtlValue(ControlHandle c, SInt16 value); // pinned to min..max
SInt16 GetCtlValue(ControlHandle c);
void SetCtlMin(ControlHandle c, SInt16 min);
SInt16 GetCtlMin(ControlHandle c);
void SetCtlMax(ControlHandle c, SInt16 max);
SInt16 GetCtlMax(ControlHandle c);
void SetCtlRefCon(ControlHandle c, long refCon);
long GetCtlRefCon(ControlHandle c);
void SetCTitle(ControlHandle c, ConstStringPtr title);
void GetCTitle(ControlHandle c, StringPtr title);
void SetCtlAction(ControlHandle c, ControlActionProcPtr action);
ControlActionProcPtr GetCtlAction(ControlHandle c);
inline void SetControlValue(ControlHandle c, SInt16 v) { SetCtlValue(c, v); }
inline SInt16 GetControlValue(ControlHandle c) { return GetCtlValue(c); }

// pt local to w; answers the part and the control (null and 0 when none, or inactive)
SInt16 FindControl(Point pt, WindowPtr w, ControlHandle *which);
SInt16 TestControl(ControlHandle c, Point pt);
// Follows the mouse from pt until release; answers the part released in, or 0. The action is
// called while the mouse stays in an arrow or page part, and as the thumb moves.
SInt16 TrackControl(ControlHandle c, Point pt, ControlActionProcPtr action);

void DrawControls(WindowPtr w);
void Draw1Control(ControlHandle c);
void UpdateControls(WindowPtr w, RgnHandle update); // those meeting update (local)
