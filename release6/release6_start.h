// Starting the release-6 configuration: its variants go into the variant table
// (shell/program/release_variants.h), over the behaviour of the subsystems started before.
#pragma once

void start_release6();
// The table emptied again and the print hand-off's state reset (tests switch between both).
void stop_release6();
