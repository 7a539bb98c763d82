// The play runtime's entries in the tables of the store, the shell and the presentation services:
// the List change callbacks of the document tree, the places and views, the link map, the lock
// and the dependents of remembered places.
#pragma once

void install_play_runtime();
