// The link target: what the definition dialogs and the table pads name for the next DDE link
// that is made, read by the DDE links. It is a kind (0 at start), the index of a variable (-1 at
// start) and a table (none at start).
#pragma once

#include "toolbox/types.h"

#include <cstdint>

constexpr SInt16 kLinkTargetTable = 3; // the kind whose value is a table

struct Link_Target {
    SInt16 kind = 0;
    SInt32 variable = -1;
    void *table = nullptr;
};
const Link_Target &link_target();
void reset_link_target(); // back to the values at start

// Kind 3 stores the kind and keeps `value` as the table, leaving the variable as it was; any other
// kind stores the kind, clears the table and keeps `value` as the variable's index. The dialog is
// not used.
void set_link_target(void *dialog, SInt16 kind, std::intptr_t value);
// Key code 9 makes the variable -1, 10 makes it -2; other codes change nothing. Answers the code.
SInt16 set_link_target_code(SInt16 code);
