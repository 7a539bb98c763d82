// Off-screen graphics worlds: a colour port with its own pixel map, drawn into like any port and
// copied to the screen with CopyBits.
#pragma once

#include "toolbox/quickdraw/port.h"

using GWorldPtr = CGrafPtr;
// Graphics devices: only the main screen is modelled, a 32-bit device whose rectangle the
// screen's owner sets. Worlds have no device of their own (GetGWorld answers the main one).
struct GDevice {
    SInt16 gdRefNum;
    SInt16 gdType; // 2: direct colour
    PixMapHandle gdPMap; // pixel size 32; no pixels of its own
    Rect gdRect;
};
using GDPtr = GDevice *;
using GDHandle = GDevice **;
GDHandle GetMainDevice();
GDHandle GetGDevice();
void SetGDevice(GDHandle device); // kept for the calls' contract; drawing does not depend on it
void set_main_device_rect(const Rect *r);
// The depth the main screen reports, in bits per pixel: 32 unless set (tests run the 1-, 2-, 4-
// and 8-bit answers of other screens with it; drawing stays 32-bit whatever it says).
SInt16 main_device_depth();
void set_main_device_depth(SInt16 depth);
using GWorldFlags = UInt32;
enum : GWorldFlags { pixPurge = 1u << 0, noNewDevice = 1u << 1, useTempMem = 1u << 2,
                     keepLocal = 1u << 3, pixelsPurgeable = 1u << 6, pixelsLocked = 1u << 7 };
enum : OSErr { cDepthErr = -157 };

// A new world of the rectangle's size whose local coordinates are boundsRect's; depth 0 or 32
// (others are drawn at 32 too). Pixels start white. Answers noErr, memFullErr or paramErr for
// an empty rectangle.
OSErr NewGWorld(GWorldPtr *world, SInt16 depth, const Rect *boundsRect, void *cTable,
                GDHandle device, GWorldFlags flags);
void DisposeGWorld(GWorldPtr world);
void SetGWorld(CGrafPtr port, GDHandle device);
void GetGWorld(CGrafPtr *port, GDHandle *device);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
bool LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
