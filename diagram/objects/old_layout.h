// The layout of documents of formats before 0x600: their flows stood 16 units off where this
// release draws them. After such a document is read, every flow of the model layer moves across
// its pipe to where it belongs, its pipes re-routed, and the text blocks of both layers are laid
// out again.
#pragma once

// Converts the open document's drawings; nothing without a model.
void convert_old_layout();
