// The settings file: profile strings in an INI file of "[section]" headers and "key=value" lines,
// read and written the way the Windows profile calls do. Section and key names compare without
// regard to ASCII case; a missing key gives the caller's default; comments, blank lines and lines
// the reader does not understand stay in the file when it is rewritten, and every rewrite replaces
// the file atomically. Texts are Mac Roman inside the program and UTF-8 in the file.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <string_view>

// Copies the value of key in section into buffer (at most size - 1 bytes and a terminating zero)
// and answers the bytes copied. A missing section or key gives default_value (null: empty). A null
// key lists the keys of the section, a null section the section names: each name zero-terminated,
// the list ended by a second zero; a list cut short answers size - 2. Surrounding blanks of a
// value are not part of it.
UInt32 GetPrivateProfileString(const char *section, const char *key, const char *default_value,
                               char *buffer, UInt32 size, const char *file_name);

// The value as a decimal integer (leading blanks and a sign allowed, "0x" for hexadecimal; reading
// stops at the first other character, 0 when none). A missing or empty value gives default_value.
int GetPrivateProfileInt(const char *section, const char *key, int default_value, const char *file_name);

// Sets key in section to value, adding the section (at the end) or the key (after the section's
// last key) when missing. A null value deletes the key, a null key deletes the whole section, a
// null section only answers true. A value is one line: a line break at its end is dropped and
// one inside it becomes a space. Answers false when the file cannot be written (the old file then
// stays as it was), and without writing for a section or key name that could not be read back (an
// empty one, one with a control byte or a blank at an end, a section name with ']', a key with
// '=' or opening with ';', '#' or '[').
bool WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file_name);

// Where the settings file lives: the program's own folder when it can be written, else the
// user's configuration folder ($XDG_CONFIG_HOME/quorel, or ~/.config/quorel), created when
// missing. program_folder empty: the folder of the running executable.
std::string settings_folder(const std::string &program_folder = std::string());
std::string settings_file_path(std::string_view file_name = "varnok.ini");
