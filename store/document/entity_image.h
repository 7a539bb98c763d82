// The 394-byte image of an entity record, every field at its offset: big-endian as the files of
// older releases hold it, little-endian as the clipboard's diagram record carries it. One field
// table serves both. Handles and pointers travel as 32-bit working values: written from
// `handle_words` (the record's handle fields in offset order) or, without it, from the record's
// own (nonzero for each that is set); reading gives them back in `handle_words` when asked and
// leaves every handle of the record null. Bytes the record has no field for are left as they are.
#pragma once

#include "store/document/diagram_streams.h"
#include "store/model/entity.h"

// Handle and pointer fields of the image, in offset order: +4 name, +10 equation, +16 inputs,
// +22 dependents, +28 in-links, +34 out-links, +40 and +44 graphical function, +66 run work,
// +72 tokens, +166 run histories, +192 documentation, +200 and +204 batches, +280 the driving
// device's container, +356 batch, +360 poster, +364 model, +378 array setup, +390 units.
constexpr int kEntityHandleFields = 20;
enum : int {
    kEntityNameWord = 0, kEntityEquationWord = 1, kEntityInputsWord = 2, kEntityDependentsWord = 3,
    kEntityInLinksWord = 4, kEntityOutLinksWord = 5, kEntityGfXWord = 6, kEntityGfYWord = 7,
    kEntityTokensWord = 9, kEntityDocumentWord = 11, kEntityPosterWord = 16, kEntityArrayWord = 18,
    kEntityUnitsWord = 19,
};

void encode_entity_image(const entity_struct *e, UInt8 *image, Image_Byte_Order order, const UInt32 *handle_words);
void decode_entity_image(const UInt8 *image, entity_struct *e, Image_Byte_Order order, UInt32 *handle_words);
// The numeric fields an older file's image holds for the store (no handle, no run-time word):
// the fields decode_entity_image takes, but the poster state (+272) and the driving device
// (+280) keep what *e holds.
void decode_file_entity_image(const UInt8 *image, entity_struct *e);
