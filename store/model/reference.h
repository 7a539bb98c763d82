// References by which the rest of the program names an entity or a diagram object: a pair of the
// container (a Simulation_Model for entities, a Drawing_Model for objects) and a 16-bit slot
// index. References are passed and returned by value; "none" is (null, -1).
#pragma once

#include "toolbox/types.h"

// Stored as 8 bytes: the container (32 bits) and the index zero-extended into 32 bits.
struct Model_Index {
    void *container; // Simulation_Model or Drawing_Model handle; null for none
    SInt16 index;    // entity or object index; -1 for none
};

constexpr SInt16 kNoIndex = -1;

// The reference (container, index); make_ref(nullptr, -1) is none.
Model_Index make_ref(void *container, SInt16 index);
Model_Index ref_none();
// True when both containers are the same and the low 16 bits of both indices are equal.
bool ref_equal(Model_Index a, Model_Index b);
// The index part as the stored form keeps it: the 16 bits zero-extended (-1 gives 0xFFFF).
UInt32 ref_index_word(Model_Index ref);
