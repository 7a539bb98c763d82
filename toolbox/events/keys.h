// Key codes and character codes of the keyboard, as the event record carries them: the classic
// virtual key code of the key in bits 8-15 of a key event's message and its Mac Roman character
// in bits 0-7. The layout is the US one; KeyTranslate maps a key code and modifiers to a character.
#pragma once

#include "toolbox/types.h"

// Virtual key codes of the keys the program names (US layout).
enum : UInt8 {
    kReturnKeyCode = 0x24,
    kTabKeyCode = 0x30,
    kSpaceKeyCode = 0x31,
    kBackspaceKeyCode = 0x33, // "delete" on the classic keyboard
    kEscapeKeyCode = 0x35,
    kCommandKeyCode = 0x37,
    kShiftKeyCode = 0x38,
    kCapsLockKeyCode = 0x39,
    kOptionKeyCode = 0x3A,
    kControlKeyCode = 0x3B,
    kEnterKeyCode = 0x4C,
    kF1KeyCode = 0x7A,
    kHelpKeyCode = 0x72, // the Insert key
    kHomeKeyCode = 0x73,
    kPageUpKeyCode = 0x74,
    kForwardDeleteKeyCode = 0x75,
    kEndKeyCode = 0x77,
    kPageDownKeyCode = 0x79,
    kLeftArrowKeyCode = 0x7B,
    kRightArrowKeyCode = 0x7C,
    kDownArrowKeyCode = 0x7D,
    kUpArrowKeyCode = 0x7E,
};

// Character codes of the non-printing keys.
enum : UInt8 {
    kHomeCharCode = 1,
    kEnterCharCode = 3,
    kEndCharCode = 4,
    kHelpCharCode = 5,
    kBackspaceCharCode = 8,
    kTabCharCode = 9,
    kPageUpCharCode = 11,
    kPageDownCharCode = 12,
    kReturnCharCode = 13,
    kFunctionKeyCharCode = 16,
    kEscapeCharCode = 27,
    kLeftArrowCharCode = 28,
    kRightArrowCharCode = 29,
    kUpArrowCharCode = 30,
    kDownArrowCharCode = 31,
    kSpaceCharCode = 32,
    kDeleteCharCode = 127, // forward delete
};

// Masks of a key event's message.
enum : UInt32 { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

// The key code that types the character on the US layout, and whether shift is needed;
// false when no key types it.
bool key_code_for_char(UInt8 ch, UInt8 *key_code, bool *needs_shift);

// The character a key gives with the modifier bits (event-record values; only shift and caps lock
// matter, command, option and control are ignored). 0 for a key that gives none.
UInt8 char_for_key(UInt8 key_code, UInt16 modifiers);

// Classic form: keycode holds the key code in bits 0-6 and the modifier byte (modifiers >> 8) in
// bits 8-15; the answer holds the character in its low byte. The layout data may be null: only the
// built-in US layout exists. state is the dead-key state, always left at 0.
UInt32 KeyTranslate(const void *layout, UInt16 keycode, UInt32 *state);
