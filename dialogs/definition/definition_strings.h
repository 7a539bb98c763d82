// The messages of the definition routines: string list and item of each text the resource file
// words (lists 1000, 1002 and 2000).
#pragma once

#include "toolbox/types.h"

enum : SInt16 {
    kModelMessages = 1000,
    kDiagramMessages = 1002,
    kDefinitionMessages = 2000,
};

enum : SInt16 {
    kDefaultNameItem = 22,          // list 1000: "Noname_%d"
    kContainerEquationItem = 24,    // list 1000: the equation a container shows without a network
    kForbiddenBuiltinItem = 39,     // list 1000: a built-in barred in a conditional branch (%s)
    kDeviceLinkDroppedItem = 35,    // list 1002: the kind can no longer be driven (%s)
    kCircularDefinitionItem = 39,   // list 2000: the definition leads back to the variable
    kInputListMemoryItem = 40,      // list 2000: no memory to list every input
    kChainFlowItem = 99,            // list 2000: a flow of a container's network stays undefined
    kHeldBackItem = 123,            // list 2000: a run keeps the constant until it stops
    kBreakLinkItem = 124,           // list 2000: the question before a DDE link is broken
    kLinkedTextTooLongItem = 125,   // list 2000: linked text over 2000 characters (%s)
};

constexpr SInt16 kBreakLinkList = kDefinitionMessages;
constexpr Size kMaxDefinitionText = 2000; // characters of a typed or linked equation
