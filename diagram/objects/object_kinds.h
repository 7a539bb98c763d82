// The kind letters of diagram objects and the named kind sets that every part of the diagram
// tests. The table in object_kinds.cpp is the one place that lists the letters: what each kind
// stands for, whether it has a model entity, the shape its geometry keeps, and the sets it
// belongs to. A letter outside the table names no object: it has no shape, no bounds and no set.
#pragma once

#include "toolbox/types.h"

// Kind sets, as bits so that a test may ask for several at once.
enum Kind_Set : UInt32 {
    kFlowKinds = 1u << 0,        // b f k m o r u x y
    kPipeKinds = 1u << 1,        // the flow kinds and the process-layer pipes B C F
    kProcessPipeKinds = 1u << 2, // B C F
    kConverterKinds = 1u << 3,   // E c h
    kStockKinds = 1u << 4,       // s l q z
    kStockLikeKinds = 1u << 5,   // A l q s z
    kContainerKinds = 1u << 6,   // A S
    kConnectorKinds = 1u << 7,   // a i
    kFrameKinds = 1u << 8,       // H J L M N P W g t: they keep a frame rectangle
    kDeviceKinds = 1u << 9,      // @ G H J L M W Z: keep their normal location while containers open
    kEntityKinds = 1u << 10,     // the kinds that stand for a model entity
    kCircleKinds = 1u << 11,     // E c h n: drawn as a circle of the object's radius
    // The kinds whose frame the alternate geometry replaces when read (every frame kind has its
    // alternate frame written).
    kAltFrameReadKinds = 1u << 12, // N g t
    // The kinds whose location the alternate geometry replaces when read: all but connectors,
    // the process-layer pipes, process frames and devices.
    kAltLocationKinds = 1u << 13,
    kAnyKind = 1u << 31,         // a letter of the table
};

// The geometry a kind keeps.
enum class Object_Shape : UInt8 {
    none,           // not a kind of diagram object
    box,            // a stock's box at its location
    container,      // a compressed box, or its frame when expanded
    pipe_and_valve, // a flow
    circle,         // converters and port circles
    arc,            // connectors
    cloud,
    titled_frame,   // sectors and process frames
    pipe,           // process-layer pipes
    frame,
    pad,
    device,         // a device at its location
};

// Queries that never fail; all are lookups in one 256-entry table.
bool kind_in(UInt8 kind, UInt32 sets); // the kind belongs to at least one of the sets
bool is_object_kind(UInt8 kind);       // a letter of the table
Object_Shape kind_shape(UInt8 kind);
