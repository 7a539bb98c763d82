// Puts the engine's side of saving and opening documents into the store's hook table: the run
// state, time and resume of a paused run, the original definitions of a paused sensitivity set,
// and the repair of sensitivity set-ups read from a document.
#pragma once

void install_document_run_hooks();
