// Puts the engine's side of the document record forms into the store's hook table: the call
// states of a paused run (saved by value, rebuilt on reading), the built-in table that compiled
// equations read from a file are checked against, and the units library.
#pragma once

void install_record_stream_hooks();
