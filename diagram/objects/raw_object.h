// The raw 146-byte form of a diagram object that travels in the program's own clipboard record
// and in the undo stream of deletions: every field of the record at its offset, little-endian,
// its handles as the writer's working values. One writer and one reader serve both; they share
// the field table of the model file's form. Reading never follows a handle: it gives back their
// words, of which callers only ask whether they are zero.
#pragma once

#include "store/document/diagram_streams.h"
#include "store/model/diagram_object.h"
#include "toolbox/types.h"

// The working values of the record's handle fields, in offset order (+18, +28, +48, +60, +68,
// +94, +108, +112, +130, +138, +142).
struct Raw_Handle_Words {
    UInt32 word[kDiagramHandleFields] = {};
};

// Writes the record's image into `out` (146 bytes). With `handles` their words are written as
// given, else the record's own handles (nonzero for each that is set). Padding and the offscreen
// image (+104) are written as 0.
void write_raw_object(const diagram_struct &record, UInt8 *out, const Raw_Handle_Words *handles = nullptr);
// Reads the record at `offset` of a block of `length` bytes; false, with the record untouched,
// when the record does not fit in the block. Every handle of the record comes back null.
bool read_raw_object(const UInt8 *block, Size length, Size offset, diagram_struct *record,
                     Raw_Handle_Words *handles = nullptr);
