// The link target: what the definition dialogs and the table pads name for the next DDE link
// that is made, read by the DDE links. It is a kind (0 at start), the index of a variable (-1 at
// start) and a table (none at start). The target of the last table link put on the clipboard is
// kept beside it, for Paste Link in the same program.
#pragma once

#include "toolbox/types.h"

#include <cstdint>

enum : SInt16 { kLinkToNothing = -1, kLinkToEquation = 0, kLinkToGraph = 1, kLinkToTable = 3 };

struct Link_Target {
    SInt16 kind = kLinkToEquation;
    SInt32 variable = -1; // -1 or -2: none
    Handle table = nullptr;
};
Link_Target &link_target();
Link_Target &last_copied_link_target();
void reset_link_target(); // both back to the values at start

// Kind 3 stores the kind and keeps `value` as the table, leaving the variable as it was; any other
// kind stores the kind, clears the table and keeps `value` as the variable's index. The dialog is
// not used.
void set_link_target(void *dialog, SInt16 kind, std::intptr_t value);
// Key code 9 makes the variable -1, 10 makes it -2; other codes change nothing. Answers the code.
SInt16 set_link_target_code(SInt16 code);
