/*
 * Keeps a button's password as a hash in its message field and checks entries against it. Setting
 * a password and converting a clear one both hash the text and store it through set_message, while
 * message_text is the one way the field is read. Bytes that are replaced or dropped are wiped
 * first.
 */
#include "store/interface/button_password.h"

#include "toolbox/memory.h"
#include "toolbox/password_hash.h"

#include <cstring>
#include <string>

namespace {

// The message's bytes up to its stored length or its first zero.
std::string_view message_text(const Button_Type *b)
{
    if (!b || !b->text_70 || !*b->text_70)
        return std::string_view();
    const Size size = GetHandleSize(b->text_70);
    // A length that is negative or not below the block's size is ignored and the whole block
    // searched for the zero: length 200 on a 60-byte block gives a limit of 60.
    const Size limit = b->text_70_length >= 0 && b->text_70_length < size ? b->text_70_length : size;
    const char *bytes = *b->text_70;
    return std::string_view(bytes, strnlen(bytes, size_t(limit)));
}

void wipe_message(Button_Type *b)
{
    if (b->text_70 && *b->text_70)
        wipe_secret(*b->text_70, size_t(GetHandleSize(b->text_70)));
}

// Puts the text into the message, with its zero; false when memory failed.
bool set_message(Button_Type *b, const std::string &text)
{
    const Size size = Size(text.size() + 1);
    if (!b->text_70) {
        b->text_70 = NewHandle(size);
        if (!b->text_70)
            return false;
    } else {
        SetHandleSize(b->text_70, size);
        if (MemError() != noErr || GetHandleSize(b->text_70) != size)
            return false;
    }
    std::memcpy(*b->text_70, text.c_str(), size_t(size));
    b->text_70_length = SInt16(text.size());
    return true;
}

} // namespace

bool make_button_password(Button_Type *button, std::string_view entry)
{
    if (!button)
        return false;
    if (entry.empty()) {
        wipe_message(button);
        if (button->text_70)
            DisposeHandle(button->text_70);
        button->text_70 = nullptr;
        button->text_70_length = 0;
        return true;
    }
    // Made before the message is touched, so a failed hash leaves the old password in place.
    const std::string hash = make_password_hash(entry);
    if (hash.empty())
        return false;
    wipe_message(button);
    return set_message(button, hash);
}

bool button_password_matches(const Button_Type *button, std::string_view entry)
{
    const std::string_view stored = message_text(button);
    // An empty entry is refused first, as an empty password means none is set.
    return !entry.empty() && is_password_hash(stored) && verify_password_hash(stored, entry);
}

bool hash_clear_button_password(Button_Type *button)
{
    if (!button || !(button->value_10 & kButtonAsksPassword))
        return true;
    const std::string_view stored = message_text(button);
    if (stored.empty() || is_password_hash(stored))
        return true;
    // A copy is needed because `stored` points into the very bytes wiped next.
    std::string clear(stored);
    wipe_message(button);
    const std::string hash = make_password_hash(clear);
    wipe_secret(clear.data(), clear.size());
    if (!hash.empty() && set_message(button, hash))
        return true;
    button->text_70_length = 0; // the wiped bytes are no password
    return false;
}
