// Manuscripts: a Play's Manuscript holds its Model and may name the model file that Model is
// loaded from. This module changes the current Manuscript and loads a Manuscript's Model anew
// from its file; the Manuscript records themselves and their stream forms are the document
// tree's.
#pragma once

#include "store/document/document_tree.h"

Model_Handle manuscript_model(Manuscript_Handle manuscript);
Handle manuscript_play(Handle manuscript);
bool manuscript_names_file(Manuscript_Handle manuscript);
Drawing_Handle scene_drawing(Scene_Handle page);
// The back-link of a Scene, Panel, Act, Play or Manuscript (its first slot).
Handle play_record_owner(Handle record);

// The change callback of the current Manuscript: the old one's page is put away and, when they
// differ, the old one forgets its file and the new one is loaded from its own; the new Model's
// current layer is then shown.
void switch_manuscript(Handle new_manuscript, Handle old_manuscript);
// Reads the model file the Manuscript names into a new Model; only when that read succeeds does
// the new Model take the old one's place (the Acts' links follow it and are rebuilt), else the
// old Model stays and the user is told which file failed. Answers 0 on success, 1 on failure.
SInt32 reload_manuscript_model(Manuscript_Handle manuscript);
