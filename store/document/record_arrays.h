// The raw array records "int16_array" and "double_array" that model records carry: the whole
// block, its first `count` values big-endian (the owner gives the count through the stream's user
// value just before the write) and any bytes beyond them as they stand. Reading takes the block
// as stored; the owner then puts its counted values into host order.
#pragma once

#include "store/stream/objects.h"

constexpr SInt32 kInt16ArrayVersion = 256;  // "int16_array"
constexpr SInt32 kDoubleArrayVersion = 256; // "double_array"

void write_int16_array(Stream stream, void *body);
void write_double_array(Stream stream, void *body);
void read_raw_array(Stream stream, void *body, SInt32 version);

// Writes the handle as an "int16_array" / "double_array" of its first `count` values (a null
// handle as a null object).
void write_int16_handle(Stream stream, Handle values, long count);
void write_double_handle(Stream stream, Handle values, long count);
// Reads such an object and puts its first `count` values (at most the block's) into host order;
// null for a null object.
Handle read_int16_handle(Stream stream, long count);
Handle read_double_handle(Stream stream, long count);

// Host order of big-endian values in place, and back.
void big_endian_int16s(void *values, long count);
void big_endian_doubles(void *values, long count);
