// The print hand-off of the release-6 configuration: Print of a view first offers the job to a
// screen-capture partner through the program's link instance: a conversation on the service and
// topic of 'STR ' 2187, the execute command of 'STR ' 2189 with a 5000 ms time-out. When the
// partner takes it the program's own printing is skipped. A partner not running is started when
// its program is known and waited for once; any failure turns the hand-off off until the program
// quits, and the caller prints as usual.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kPrintServiceString = 2187, kPrintCommandString = 2189;
constexpr UInt32 kPrintCommandTimeout = 5000; // milliseconds
constexpr int kPartnerStartWait = 2000;        // ms: a started partner's second chance

// True when the job was handed off (the caller then does not print).
bool send_to_printkey();
// Whether the hand-off is still on.
bool print_handoff_on();
// On again, as at start-up.
void reset_print_handoff();
