// The drawing tools' numbers and the tool-availability rules of the drawing views: which of the
// 38 tools a view offers, over the tool layer's tool state bytes (bit 0 the tool is available,
// bit 1 its second state). Each rule starts from every tool available (the pointer alone while
// the view is locked), or, for a view that is not active, from none but those a pad in front
// still uses; then it clears, releases and marks the tools its view has no use for. The diagram's
// tool layer applies the rule of the view in front; the equation view and the layers have their
// own rules there.
#pragma once

#include "toolbox/types.h"

// Tool numbers with a meaning of their own; the others are in the tool table of the diagram's
// tools module.
enum : SInt16 {
    kToolFlowPipe = 0,
    kToolStock = 1,
    kToolProcessPipe = 2,
    kToolFlow = 3,
    kToolConverter = 5,
    kToolConnectorI = 6,
    kToolConnector = 7,
    kToolPointer = 9,
    kToolGhost = 11,
    kToolSector = 13,
    kToolContainer = 14,
    kToolText = 15,
    kToolDelete = 17,
    kToolButtonObject = 18,
    kToolColour = 19,
    kToolGraphPad = 21,
    kToolTablePad = 23,
    kToolProcessFrame = 25,
    kToolEyedropper = 31,
    kToolStockL = 32,
    kToolContainerStock = 35,
    kToolFlowB = 36,
    kToolConverterE = 37,
};
constexpr SInt16 kToolCount = 38; // tools 0 to 37

// Each works on the bytes the tool layer holds (nothing while it holds none).
void tool_rule_view_0(bool active);
void tool_rule_view_1(bool active);
void tool_rule_view_5(bool active);
void tool_rule_view_6(bool active);
// The same over given bytes (the rule of view kind 0, 1, 5 or 6; others change nothing). `locked`
// when the view forbids editing (the layer's own rules pass the document lock); the front pad
// matters only when the view is not active: `pad_active` when a pad window is in front and
// active, `colour` when the screen has colour.
void apply_tool_rule(SInt16 view_kind, bool active, bool locked, UInt8 states[kToolCount], bool pad_active,
                     bool colour);
