// Starting the definition dialogs: the tables through which the store, the engine and the
// diagram reach the definition routines are filled (the defined status, kind changes, the inputs
// the compiler allows) and the event ring of DDE traffic is joined to the shell's.
#pragma once

void start_dialogs();
