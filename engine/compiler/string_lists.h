// The engine's one way to the numbered string lists of the resource file: messages of the
// compiler, the built-in names and the keywords. Tests and tools that run without the resource
// file install their own source of texts here.
#pragma once

#include "toolbox/types.h"

#include <cstddef>

// Answers item `item` (from 1) of string list `list` as a counted string into `out`; false (and
// `out` empty) when the list or the item is missing.
using String_List_Source = bool (*)(short list, short item, Str255 out);

bool get_string_list_item(short list, short item, Str255 out);

// The same as a zero-terminated string, cut to fit `size` bytes; false when missing.
bool get_string_list_text(short list, short item, char *out, std::size_t size);

// Replaces the source (null restores the resource file).
void set_string_list_source(String_List_Source source);
