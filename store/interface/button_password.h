// The password of a protected button (options 0x2000). The button's message field keeps a
// salted hash of it (toolbox/password_hash.h), never the password itself; a document written
// before hashes came in keeps the clear text there, which is hashed as the document is read.
#pragma once

#include "store/interface/interface_records.h"

#include <string_view>

constexpr SInt16 kButtonAsksPassword = 0x2000; // of the button's options

// Sets the button's password to the hash of the entry (an empty entry clears it); false when
// the hash or memory failed, the old password then kept.
bool make_button_password(Button_Type *button, std::string_view entry);
// True when the entry is the button's password: compared exactly, case included, in constant
// time. A message that is not a hash never matches.
bool button_password_matches(const Button_Type *button, std::string_view entry);
// For a button that asks for a password: a message that is not yet a hash is taken as an older
// document's clear password and replaced by its hash, the clear bytes wiped. False when memory
// or the hash failed (the clear text is wiped all the same and the button then has none).
bool hash_clear_button_password(Button_Type *button);
