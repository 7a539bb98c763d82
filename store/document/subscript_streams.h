// Stream forms of subscript sets, lists of sets, subscript lists and the Array_Info of arrayed
// entities ("Subscript_Set_List", "Subscript_Set", "Subscript_Tuple", "A_Subscript",
// "Array_Info"). Under the stream's caller flag (a clipboard copy) no set or Model reference is
// written: the pasting code reconnects subscript lists to sets by name.
#pragma once

#include "store/stream/objects.h"

constexpr SInt32 kSubscriptSetListVersion = 256; // "Subscript_Set_List"
constexpr SInt32 kSubscriptSetVersion = 256;     // "Subscript_Set"
constexpr SInt32 kSubscriptTupleVersion = 256;   // "Subscript_Tuple"
constexpr SInt32 kASubscriptVersion = 256;       // "A_Subscript"
constexpr SInt32 kArrayInfoVersion = 256;        // "Array_Info"

void write_sset_list(Stream stream, void *body);
void read_sset_list(Stream stream, void *body, SInt32 version);
void write_sset(Stream stream, void *body);
void read_sset(Stream stream, void *body, SInt32 version);
void write_subscript_tuple(Stream stream, void *body);
void read_subscript_tuple(Stream stream, void *body, SInt32 version);
void write_a_subscript(Stream stream, void *body);
void read_a_subscript(Stream stream, void *body, SInt32 version);
void write_array_info(Stream stream, void *body);
void read_array_info(Stream stream, void *body, SInt32 version);
