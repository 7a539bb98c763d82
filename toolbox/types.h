// The basic types and result codes that every part of the platform layer and the program share:
// handles and pointers, counted strings, four-character codes, QuickDraw points and rectangles.
#pragma once

#include <cstdint>

using SInt8 = std::int8_t;
using UInt8 = std::uint8_t;
using SInt16 = std::int16_t;
using UInt16 = std::uint16_t;
using SInt32 = std::int32_t;
using UInt32 = std::uint32_t;
using Boolean = bool;
using Byte = std::uint8_t;
using Ptr = char *;
using Handle = char **;
using Size = long; // byte counts of blocks; 64-bit here
using OSErr = std::int16_t;
using OSType = std::uint32_t; // four-character code, first character in the high byte
using ResType = OSType;
using StringPtr = unsigned char *;
using ConstStringPtr = const unsigned char *;
using Str255 = unsigned char[256]; // length byte, then up to 255 Mac Roman characters
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];

// Result codes (values as the classic system defines them).
enum : OSErr {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    memPurErr = -112,
    memLockedErr = -117,
    resNotFound = -192,
    resFNotFound = -193,
    mapReadErr = -199,
    eofErr = -39,
    fnfErr = -43,
    ioErr = -36,
    dskFulErr = -34,
};

// Builds a four-character code from its characters: FOUR_CC('P','I','C','T').
constexpr OSType FOUR_CC(char a, char b, char c, char d)
{
    return (OSType(UInt8(a)) << 24) | (OSType(UInt8(b)) << 16) | (OSType(UInt8(c)) << 8) | OSType(UInt8(d));
}

// QuickDraw coordinates: 16-bit, vertical first.
struct Point {
    SInt16 v;
    SInt16 h;
};

// A rectangle covers [left, right) x [top, bottom).
struct Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};
