/*
 * Expands a table of kind letters at compile time into two arrays indexed by the kind byte, one of
 * set bits and one of shapes. The three queries at the end read only those arrays, so a test costs
 * one index and one mask. An index is a UInt8, so no byte can fall outside the 256 entries, and a
 * byte without a row reads as no sets and Object_Shape::none. Nothing changes at run time, so the
 * queries need no setup or call order.
 */
#include "diagram/objects/object_kinds.h"

#include <array>

namespace {

struct Kind_Row {
    char letter;
    const char *object; // what an object of the kind is
    bool entity;        // it stands for a model entity
    Object_Shape shape;
    UInt32 sets;        // besides kEntityKinds, which follows `entity`
};

// A flow row carries kPipeKinds as well, so a test for kPipeKinds matches the flows and B, C, F
// alike; kProcessPipeKinds picks out just the last three.
constexpr UInt32 kFlow = kFlowKinds | kPipeKinds | kAltLocationKinds;
constexpr UInt32 kStock = kStockKinds | kStockLikeKinds | kAltLocationKinds;
constexpr UInt32 kConverter = kConverterKinds | kCircleKinds | kAltLocationKinds;

// Every kind of diagram object; no other letter names one.
constexpr Kind_Row kKinds[] = {
    {'s', "stock", true, Object_Shape::box, kStock},
    {'l', "conveyor (discrete stock)", true, Object_Shape::box, kStock},
    {'q', "queue (discrete stock)", true, Object_Shape::box, kStock},
    {'z', "oven (discrete stock)", true, Object_Shape::box, kStock},
    {'A', "aggregate container", true, Object_Shape::container,
     kStockLikeKinds | kContainerKinds | kAltLocationKinds},
    {'S', "sub-model container", true, Object_Shape::container, kContainerKinds | kAltLocationKinds},
    {'f', "uniflow", true, Object_Shape::pipe_and_valve, kFlow},
    {'b', "biflow", true, Object_Shape::pipe_and_valve, kFlow},
    {'k', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'m', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'o', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'r', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'u', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'x', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'y', "flow kinded by its ends", true, Object_Shape::pipe_and_valve, kFlow},
    {'c', "converter", true, Object_Shape::circle, kConverter},
    {'E', "converter", true, Object_Shape::circle, kConverter},
    {'h', "converter", true, Object_Shape::circle, kConverter},
    {'n', "port circle", false, Object_Shape::circle, kCircleKinds | kAltLocationKinds},
    {'a', "connector", false, Object_Shape::arc, kConnectorKinds},
    {'i', "connector", false, Object_Shape::arc, kConnectorKinds},
    {'d', "cloud", false, Object_Shape::cloud, kAltLocationKinds},
    {'g', "sector", true, Object_Shape::titled_frame, kFrameKinds | kAltFrameReadKinds | kAltLocationKinds},
    {'P', "process frame", false, Object_Shape::titled_frame, kFrameKinds},
    {'B', "process pipe", false, Object_Shape::pipe, kPipeKinds | kProcessPipeKinds},
    {'C', "process pipe", false, Object_Shape::pipe, kPipeKinds | kProcessPipeKinds},
    {'F', "process pipe", false, Object_Shape::pipe, kPipeKinds | kProcessPipeKinds},
    {'H', "bevelled picture or movie frame", false, Object_Shape::frame, kFrameKinds | kDeviceKinds},
    {'M', "picture or movie frame", false, Object_Shape::frame, kFrameKinds | kDeviceKinds},
    {'t', "text block", false, Object_Shape::frame, kFrameKinds | kAltFrameReadKinds | kAltLocationKinds},
    {'D', "pad page", false, Object_Shape::pad, kAltLocationKinds},
    {'J', "slider", false, Object_Shape::frame, kFrameKinds | kDeviceKinds},
    {'@', "knob", false, Object_Shape::device, kDeviceKinds},
    {'W', "switch", false, Object_Shape::frame, kFrameKinds | kDeviceKinds},
    {'L', "list input device", false, Object_Shape::frame, kFrameKinds | kDeviceKinds},
    {'Z', "flash indicator", false, Object_Shape::device, kDeviceKinds},
    {'G', "graphical input device", false, Object_Shape::device, kDeviceKinds},
    {'N', "button", false, Object_Shape::frame, kFrameKinds | kAltFrameReadKinds | kAltLocationKinds},
    {'R', "value display", false, Object_Shape::device, kAltLocationKinds},
};

// The empty initialisers matter: a letter without a row keeps 0 and Object_Shape::none, which the
// queries report as "not an object".
struct Kind_Lookup {
    std::array<UInt32, 256> sets{};
    std::array<Object_Shape, 256> shape{};
};

constexpr Kind_Lookup make_lookup()
{
    Kind_Lookup t{};
    for (const Kind_Row &row : kKinds) {
        // Through UInt8 the index cannot be negative where char is signed.
        UInt8 k = UInt8(row.letter);
        // For 'c' this gives kConverterKinds 0x8, kEntityKinds 0x400, kCircleKinds 0x800,
        // kAltLocationKinds 0x2000 and kAnyKind 0x80000000, together 0x80002C08.
        t.sets[k] = row.sets | kAnyKind | (row.entity ? UInt32(kEntityKinds) : 0u);
        t.shape[k] = row.shape;
    }
    return t;
}

constexpr Kind_Lookup kLookup = make_lookup();

} // namespace

// One common bit is enough: 'B' passes for kFlowKinds | kProcessPipeKinds but fails for kFlowKinds
// alone. An empty `sets` gives false for every kind.
bool kind_in(UInt8 kind, UInt32 sets) { return (kLookup.sets[kind] & sets) != 0; }

// Works because make_lookup puts kAnyKind in every row, so even a kind with no other set would be
// nonzero.
bool is_object_kind(UInt8 kind) { return kLookup.sets[kind] != 0; }

Object_Shape kind_shape(UInt8 kind) { return kLookup.shape[kind]; }
