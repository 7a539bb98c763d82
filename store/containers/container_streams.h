// Stream forms of the containers: the write and read procedures through which the Array, LIST,
// List cursor, STACK, bit set and TREE travel in the object stream. They live apart from the
// containers so that the containers stand before the stream. Elements go through the element
// descriptor chained behind the container's type descriptor, or as raw bytes without one.
// Pointer and handle elements are 4 bytes in the stored size fields, whatever their width here.
#pragma once

#include "store/containers/array.h"
#include "store/containers/bitset.h"
#include "store/containers/list.h"
#include "store/containers/list_cursor.h"
#include "store/containers/stack.h"
#include "store/containers/tree.h"
#include "store/stream/objects.h"

// Versions of the record types.
constexpr SInt32 kArrayStreamVersion = 257;
constexpr SInt32 kLISTStreamVersion = 256;
constexpr SInt32 kListCursorStreamVersion = 512;
constexpr SInt32 kSetStreamVersion = 256;
constexpr SInt32 kStackStreamVersion = 256;
constexpr SInt32 kTreeStreamVersion = 256;
constexpr SInt32 kNodeStreamVersion = 257;

// "Array", written as a pointer object. Reading registers the new Array before its elements, so
// that elements referring back to it find it; growth becomes the capacity read.
void array_write_proc(Stream stream, void *array);
void array_read_proc(Stream stream, void *array, SInt32 version);

// "LIST", written as a pointer object; read back with its elements in slots 0, 1, 2 ... in list
// order and the other slots free in ascending order.
void list_write_proc(Stream stream, void *list);
void list_read_proc(Stream stream, void *list, SInt32 version);

// The descriptor of a "LIST" of values held here wider than they are stored (addresses and
// alignment): its payload size field and each element's header give the stored size, and a LIST
// read back with that payload size gets slots of the native size. Null when memory fails.
Type_Descriptor *value_list_descriptor(const char *element, Stream_Write_Proc write, Stream_Read_Proc read,
                                       SInt32 version, Size stored, Size native);

// "List" (the List cursor), written as a handle object: the current index, then its LIST as a
// "LIST" object whose elements go through the List's element descriptor. Reading takes the change
// callback from the stream's user value and finds the current element again by its index.
void list_cursor_write_proc(Stream stream, void *list_body);
void list_cursor_read_proc(Stream stream, void *list_body, SInt32 version);

// "STACK": its LIST as a "LIST" object. Only written.
void stack_write_proc(Stream stream, void *stack);

// "SET", written as a pointer object: low, high, member count and the members in ascending order.
void set_write_proc(Stream stream, void *set);
void set_read_proc(Stream stream, void *set, SInt32 version);

// A TREE held inside a record, as an inline "TREE" object of "NODE" handles. tree_read fills the
// holder's TREE (whose nodes must have been freed) and takes the compare callback from the
// stream's user value.
void tree_write(Stream stream, TREE *tree);
void tree_read(Stream stream, TREE *tree);
void node_write_proc(Stream stream, void *node_body);
void node_read_proc(Stream stream, void *node_body, SInt32 version);
