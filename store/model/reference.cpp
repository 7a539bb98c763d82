// Entity and object references.
#include "store/model/reference.h"

Model_Index make_ref(void *container, SInt16 index) { return Model_Index{container, index}; }

Model_Index ref_none() { return Model_Index{nullptr, kNoIndex}; }

bool ref_equal(Model_Index a, Model_Index b)
{
    return a.container == b.container && UInt16(a.index) == UInt16(b.index);
}

// The cast to 16 bits comes first because widening a negative index directly would extend its sign
// and give 0xFFFFFFFF for -1.
UInt32 ref_index_word(Model_Index ref) { return UInt32(UInt16(ref.index)); }
