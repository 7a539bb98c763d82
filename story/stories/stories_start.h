// Starting stories and traces: the entries through which the store, the engine, the shell, the
// diagram and buttons reach them are filled.
#pragma once

void install_stories();
