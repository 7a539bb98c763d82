// The tool-availability rules of the drawing views: which of the 38 tools a view offers, over
// the tool layer's tool state bytes (bit 0 the tool is available, bit 1 its second state). Each
// rule starts from every tool available (the pointer alone while the document lock forbids
// editing), or, for a view that is not active, from none but those a pad in front still uses;
// then it clears, releases and marks the tools its view has no use for. The tool layer applies
// the rule of the view in front; the equation view has its own rule there.
#pragma once

#include "toolbox/types.h"

constexpr int kToolCount = 38;

// Each works on the bytes the tool layer holds (nothing while it holds none).
void tool_rule_view_0(bool active);
void tool_rule_view_1(bool active);
void tool_rule_view_5(bool active);
void tool_rule_view_6(bool active);
// The same over given bytes (the rule of view kind 0, 1, 5 or 6; others change nothing). The
// front pad matters only when the view is not active: `pad_active` when a pad window is in front
// and active, `colour` when the screen has colour.
void apply_tool_rule(SInt16 view_kind, bool active, UInt8 states[kToolCount], bool pad_active, bool colour);
