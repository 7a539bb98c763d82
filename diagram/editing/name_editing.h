// Typing into the name of the active object in place: which keys a name takes (the character
// classes of names), how the edit rectangle follows the text, the commit that renames the
// object's variable (or retitles a pad or a container) with every equation that uses it, and the
// refusal of a name that breaks the naming rule, which puts the old name back and says why. While
// the typed text has not been committed, no other object takes the editor.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Character classes of Mac Roman codes.
enum : UInt8 {
    kNameChar = 0x1,      // may stand in a name
    kNameStart = 0x2,     // may begin a name
    kTypeableChar = 0x4,  // may be typed into a name
    kOperatorChar = 0x8,
};
UInt8 name_char_class(UInt8 c);

constexpr SInt16 kTypedNameLimit = 65; // a key is typed only into a shorter name...
constexpr SInt16 kReplacedNameLimit = 70; // ...or into one this long at most that has a selection

// --- The state of one edit ---
bool name_text_changed(); // a key was accepted since the editor was loaded or committed
// Called as in-place editing ends: unsaved typing is committed first, then the state is cleared.
void end_name_typing();

// --- Keys and the commit ---
// A key for the active object's name; false for kinds whose own editors take keys (devices,
// lists, sectors, process frames and text blocks).
bool type_name_key(SInt16 object, const EventRecord *event);
// Stores the editor's text as the active object's name or title and loads it again.
void commit_name_edit();
// A click in the diagram while a name is being edited: a click outside the editor with typing
// not yet committed commits it and is taken; a click inside goes to the editor. True when taken.
bool name_editor_click(SInt16 object, Point where, const EventRecord *event);

// Loads the object's name into the editor again and selects it (after a drawing's object was
// renamed elsewhere).
void blink_name_editor(SInt16 object);

// Fills the typing and editor-click seams of the clicks and the editing entry of the store.
void install_name_editing();
