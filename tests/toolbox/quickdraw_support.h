// Helpers of the QuickDraw tests: a port over an off-screen world, and comparison with stored
// images under tests/fixtures/quickdraw/ (written when missing and QUOREL_UPDATE_GOLDEN=1).
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/raster.h"

struct Test_World {
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    Test_World(SInt16 width, SInt16 height)
    {
        GetPort(&saved);
        Rect r{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
    }
    ~Test_World()
    {
        DisposeGWorld(world);
        SetPort(saved);
    }
    UInt32 pixel(int h, int v) const
    {
        UInt32 p = 0;
        raster_get_pixel(&world->portBits, h, v, &p);
        return p & 0xFFFFFF;
    }
    Png_Image image() const { return image_of_bits(&world->portBits, &world->portRect); }
};

inline void expect_golden(GrafPtr port, const std::string &name)
{
    std::string path = std::string(QUOREL_FIXTURES) + "/quickdraw/" + name + ".png";
    Png_Image actual = image_of_bits(&port->portBits, &port->portRect);
    Png_Image stored;
    OSErr err = read_png(path, &stored);
    if (err == fnfErr) {
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            ASSERT_EQ(write_port_png(port, path), noErr) << path;
            return;
        }
        FAIL() << "missing stored image " << path << " (run with QUOREL_UPDATE_GOLDEN=1 to write it)";
    }
    ASSERT_EQ(err, noErr) << path;
    ASSERT_EQ(stored.width, actual.width) << name;
    ASSERT_EQ(stored.height, actual.height) << name;
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i)
        if (actual.pixels[i] != stored.pixels[i] && differ++ == 0)
            first = i;
    if (differ) {
        std::string out = ::testing::TempDir() + name + ".actual.png";
        write_port_png(port, out);
        ADD_FAILURE() << name << ": " << differ << " pixels differ, first at (" << first % size_t(actual.width)
                      << ", " << first / size_t(actual.width) << "); drawn image in " << out;
    }
}
