// The byte layout of our resource file (VAVIDED.RSR), shared by the resource compiler that writes
// it and the resource manager that reads it. Every field is big-endian.
//
//   header, 32 bytes
//     +0  u32 magic 'QRSR'
//     +4  u16 format version (1)
//     +6  u16 0
//     +8  u32 number of resources N
//     +12 u32 offset of the index (32)
//     +16 u32 offset of the name area
//     +20 u32 length of the name area
//     +24 u32 offset of the data area
//     +28 u32 length of the data area
//   index, N entries of 20 bytes, sorted by type, then id; no type and id twice
//     +0  u32 type
//     +4  i16 id
//     +6  u8  attributes (the classic resource attribute bits)
//     +7  u8  0
//     +8  u32 offset of the name in the name area (a counted string), or kResNoName
//     +12 u32 offset of the data in the data area
//     +16 u32 length of the data
//   name area: counted strings
//   data area: the resources' bytes, each in its classic layout
#pragma once

#include "toolbox/types.h"

constexpr OSType kResFileMagic = FOUR_CC('Q', 'R', 'S', 'R');
constexpr UInt16 kResFileVersion = 1;
constexpr UInt32 kResHeaderSize = 32;
constexpr UInt32 kResEntrySize = 20;
constexpr UInt32 kResNoName = 0xFFFFFFFFu;
constexpr UInt32 kResMaxFileSize = 256u * 1024u * 1024u; // larger files are refused as damaged

// Resource attribute bits, as the classic resource map holds them.
enum : UInt8 {
    resSysHeap = 64,
    resPurgeable = 32,
    resLocked = 16,
    resProtected = 8,
    resPreload = 4,
    resChanged = 2,
};
