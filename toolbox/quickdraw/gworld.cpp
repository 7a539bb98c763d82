/*
 * Creates and disposes of off-screen worlds, keeps the record of the one main device, and switches
 * the current port and device. A world is a GrafPort that owns its pixel map; building one makes
 * it the current port for a while, then puts the caller's port back. The main device is made on
 * first request and serves whenever no other device is set.
 */
#include "toolbox/quickdraw/gworld.h"

#include <new>

#include "toolbox/memory.h"

#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

OSErr NewGWorld(GWorldPtr *world, SInt16 depth, const Rect *boundsRect, void *cTable,
                GDHandle device, GWorldFlags flags)
{
    if (!world)
        return paramErr;
    *world = nullptr;
    if (!boundsRect || EmptyRect(boundsRect))
        return paramErr;
    if (depth != 0 && depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32)
        return cDepthErr;
    PixMapHandle pm = NewPixMap();
    if (!pm || !pixmap_alloc(pm, boundsRect)) {
        DisposePixMap(pm);
        return memFullErr;
    }
    auto *port = new (std::nothrow) GrafPort{};
    if (!port) {
        DisposePixMap(pm);
        return memFullErr;
    }
    // OpenCPort, SetPortPix and EraseRect work through the current port, so the caller's port is
    // saved here and restored on both ways out.
    GrafPtr saved = qd.thePort;
    OpenCPort(port);
    SetPortPix(pm);
    // From here the pixel map belongs to the port, which is why the failure path below closes the
    // port and does not dispose of pm itself.
    port->ownsPixMap = true;
    port->portRect = *boundsRect;
    if (port->visRgn)
        RectRgn(port->visRgn, boundsRect);
    if (!port->visRgn || !port->clipRgn) {
        ClosePort(port);
        delete port;
        SetPort(saved);
        return memFullErr;
    }
    // Comes after the visible region is set, since drawing is clipped to it.
    EraseRect(&port->portRect);
    SetPort(saved);
    *world = port;
    return noErr;
}

void DisposeGWorld(GWorldPtr world)
{
    if (!world)
        return;
    GrafPtr saved = qd.thePort;
    ClosePort(world);
    delete world;
    // If the world was itself the current port, the current port becomes null rather than a
    // pointer to freed memory.
    qd.thePort = saved == world ? nullptr : saved;
}

namespace {

GDHandle main_device = nullptr;
GDHandle current_device = nullptr;
SInt16 reported_depth = 32;

} // namespace

GDHandle GetMainDevice()
{
    if (!main_device) {
        Handle h = NewHandleClear(sizeof(GDevice));
        PixMapHandle pm = NewPixMap();
        // main_device is set only once both allocations succeed, so after a failure the next call
        // tries again.
        if (!h || !pm) {
            DisposeHandle(h);
            DisposePixMap(pm);
            return nullptr;
        }
        main_device = reinterpret_cast<GDHandle>(h);
        (**main_device).gdType = 2;
        (**main_device).gdPMap = pm;
        (**main_device).gdRect = Rect{0, 0, 768, 1024};
        (**pm).bounds = (**main_device).gdRect;
    }
    return main_device;
}

GDHandle GetGDevice()
{
    return current_device ? current_device : GetMainDevice();
}

void SetGDevice(GDHandle device)
{
    current_device = device;
}

// The rectangle is held twice, in the device and in its pixel map's bounds, and both must change
// together.
void set_main_device_rect(const Rect *r)
{
    if (GDHandle d = GetMainDevice(); d && r) {
        (**d).gdRect = *r;
        (**(**d).gdPMap).bounds = *r;
    }
}

SInt16 main_device_depth() { return reported_depth; }

void set_main_device_depth(SInt16 depth)
{
    if (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32)
        reported_depth = depth;
}

void SetGWorld(CGrafPtr port, GDHandle device)
{
    SetPort(port);
    // A null device leaves the current one alone, whereas SetGDevice(nullptr) goes back to the
    // main device.
    if (device)
        SetGDevice(device);
}

void GetGWorld(CGrafPtr *port, GDHandle *device)
{
    if (port)
        *port = qd.thePort;
    if (device)
        *device = GetGDevice();
}

PixMapHandle GetGWorldPixMap(GWorldPtr world)
{
    return world ? world->portPixMap : nullptr;
}

bool LockPixels(PixMapHandle pm)
{
    if (!pm || !*pm)
        return false;
    ++(**pm).pixelsLocked;
    return true;
}

void UnlockPixels(PixMapHandle pm)
{
    // Stops at zero, so an extra unlock can't upset the count for later locks.
    if (pm && *pm && (**pm).pixelsLocked > 0)
        --(**pm).pixelsLocked;
}

Ptr GetPixBaseAddr(PixMapHandle pm)
{
    return pm && *pm ? (**pm).baseAddr : nullptr;
}
