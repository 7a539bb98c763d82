// Starting the model store and the engine: fills the service tables through which the store, the
// compiler and the evaluator reach each other, and loads the compiler's keywords and built-in names
// from the resource file (which must be open). Called once at start-up, before any model is read.
#pragma once

// settings_file: the settings file whose section "units prefs" holds the user-defined units;
// null for the default settings file.
void start_engine(const char *settings_file = nullptr);

// Reads the engine's part of the settings file (the user-defined units); start_engine calls it.
void read_engine_settings(const char *settings_file = nullptr);
// Writes the engine's part of the settings file (the user-defined units); at shutdown.
void save_engine_settings(const char *settings_file = nullptr);
