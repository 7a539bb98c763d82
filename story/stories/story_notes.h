// The notes of story steps as the dialogs that compose stories make them: a text typed in the
// text dialog, or a picture, sound or movie chosen from a file. Each routine works on a note and
// answers the note the step is to keep, so that any composing dialog can call it on its own
// steps; the step-level routine puts that answer into a page's step.
#pragma once

#include "toolbox/types.h"

// The text dialog on a copy of the note (its place, size, text and text size; a new note's
// defaults when there is none). After OK with a text: a text note, the old note disposed. After
// Cancel or with no text: the old note as it was (null stays null).
Handle edit_text_annotation(Handle note);
// A note of the kind (kAnnotationPicture, kAnnotationSound or kAnnotationMovie) from a file the
// user chooses, keeping the old note's place; a picture or movie note takes the picture's or the
// movie's size. The old note is disposed once a file is chosen; when none is, the old note comes
// back as it was.
Handle choose_annotation_file(Handle note, SInt16 kind);
// The step's note edited as its kind asks (a text note by the text dialog, the others from a
// file); true when the step took a new note.
bool edit_step_note(Handle page, SInt16 row, SInt16 kind);
