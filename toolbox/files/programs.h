// Other programs on this machine: the program a desktop entry installs for a name, and starting a
// program with its arguments passed as they are, never through a shell, so that no text can turn
// into a command.
#pragma once

#include <string>
#include <vector>

// The program of the first desktop entry that declares `key` with `value` (compared without ASCII
// case) in its [Desktop Entry] group, looked for in the user's and then the system's application
// folders ($XDG_DATA_HOME, else ~/.local/share, then $XDG_DATA_DIRS, else /usr/local/share and
// /usr/share, each with "/applications"), the files of a folder in name order: the first word of
// its Exec line, found on PATH when it has no folder. Empty when no entry declares it, the entry
// is hidden or its program is not an executable file.
std::string desktop_entry_program(const std::string &key, const std::string &value);

// An absolute path of an executable file, or a bare name found on PATH; empty when neither.
std::string executable_path(const std::string &program);

// Starts the program (an executable path) with the arguments, without waiting for it; false when
// it could not be started. Programs started earlier that have ended are collected on each call.
bool start_program(const std::string &path, const std::vector<std::string> &arguments);
