// Starting the model store and the engine: fills the service tables through which the store, the
// compiler and the evaluator reach each other, and loads the compiler's keywords and built-in names
// from the resource file (which must be open). Called once at start-up, before any model is read.
#pragma once

void start_engine();
