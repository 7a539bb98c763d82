// The US keyboard layout as key codes and characters.
#include "toolbox/events/keys.h"

#include "toolbox/events/events.h"

namespace {

// What one key types, without and with shift. Keys that shift leaves alone, such as return and the
// keypad, hold the same character twice.
struct Key_Chars {
    UInt8 plain;
    UInt8 shifted;
};

// Indexed by key code; {0, 0} for keys without a character.
const Key_Chars layout[128] = {
    {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'}, {'h', 'H'}, {'g', 'G'}, {'z', 'Z'}, {'x', 'X'},       // 0x00
    {'c', 'C'}, {'v', 'V'}, {0, 0},     {'b', 'B'}, {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},       // 0x08
    {'y', 'Y'}, {'t', 'T'}, {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'6', '^'}, {'5', '%'},       // 0x10
    {'=', '+'}, {'9', '('}, {'7', '&'}, {'-', '_'}, {'8', '*'}, {'0', ')'}, {']', '}'}, {'o', 'O'},       // 0x18
    {'u', 'U'}, {'[', '{'}, {'i', 'I'}, {'p', 'P'}, {13, 13},   {'l', 'L'}, {'j', 'J'}, {'\'', '"'},      // 0x20
    {'k', 'K'}, {';', ':'}, {'\\', '|'}, {',', '<'}, {'/', '?'}, {'n', 'N'}, {'m', 'M'}, {'.', '>'},      // 0x28
    {9, 9},     {' ', ' '}, {'`', '~'}, {8, 8},     {0, 0},     {27, 27},   {0, 0},     {0, 0},           // 0x30
    {0, 0},     {0, 0},     {0, 0},     {0, 0},     {0, 0},     {0, 0},     {0, 0},     {0, 0},           // 0x38
    {0, 0},     {'.', '.'}, {0, 0},     {'*', '*'}, {0, 0},     {'+', '+'}, {0, 0},     {27, 27},         // 0x40
    {0, 0},     {0, 0},     {0, 0},     {'/', '/'}, {3, 3},     {0, 0},     {'-', '-'}, {0, 0},           // 0x48
    {0, 0},     {'=', '='}, {'0', '0'}, {'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'},       // 0x50
    {'6', '6'}, {'7', '7'}, {0, 0},     {'8', '8'}, {'9', '9'}, {0, 0},     {0, 0},     {0, 0},           // 0x58
    {16, 16},   {16, 16},   {16, 16},   {16, 16},   {16, 16},   {16, 16},   {0, 0},     {16, 16},         // 0x60
    {0, 0},     {16, 16},   {0, 0},     {16, 16},   {0, 0},     {16, 16},   {0, 0},     {16, 16},         // 0x68
    {0, 0},     {0, 0},     {5, 5},     {1, 1},     {11, 11},   {127, 127}, {16, 16},   {4, 4},           // 0x70
    {16, 16},   {12, 12},   {16, 16},   {28, 28},   {29, 29},   {31, 31},   {30, 30},   {0, 0},           // 0x78
};

// Picks out the keys that caps lock affects. It is applied to the plain character, so lower case
// is enough.
bool is_letter(UInt8 c) { return c >= 'a' && c <= 'z'; }

} // namespace

// Searches the layout backwards. '+' is shifted on key 0x18 and plain on keypad key 0x45; the
// first pass stops at 0x18, so the answer is 0x18 with shift.
bool key_code_for_char(UInt8 ch, UInt8 *key_code, bool *needs_shift)
{
    // The main block first, so that digits and signs name the main keys, not the keypad's.
    for (int pass = 0; pass < 2; pass++)
        for (int code = 0; code < 128; code++) {
            const Key_Chars &k = layout[code];
            if (k.plain == ch || k.shifted == ch) {
                // The plain character wins, so a key with the same character twice is reported as
                // needing no shift.
                bool shifted = k.plain != ch;
                // Codes from 0x40 up wait for the second pass, which finds characters typed only
                // there, such as 3 on key 0x4C.
                if (pass == 0 && code >= 0x40)
                    continue;
                *key_code = UInt8(code);
                *needs_shift = shifted;
                return true;
            }
        }
    return false;
}

UInt8 char_for_key(UInt8 key_code, UInt16 modifiers)
{
    // The table has 128 entries, so a larger code would read past its end.
    if (key_code >= 128)
        return 0;
    const Key_Chars &k = layout[key_code];
    bool shift = (modifiers & shiftKey) != 0;
    // Caps lock turns shift on for letters only: the '1' key still gives '1'. With both held a
    // letter stays a capital.
    if ((modifiers & alphaLock) && is_letter(k.plain))
        shift = true;
    return shift ? k.shifted : k.plain;
}

// The modifier byte already sits at its event-record position, so masking is enough and nothing is
// shifted: 0x0200 is key 0 with shiftKey, giving 'A'.
UInt32 KeyTranslate(const void *, UInt16 keycode, UInt32 *state)
{
    // The caller may pass null when it keeps no dead-key state.
    if (state)
        *state = 0;
    UInt16 modifiers = UInt16((keycode & 0xFF00));
    // Masking with 0x7F drops bit 7 and keeps the code inside the layout table.
    return char_for_key(UInt8(keycode & 0x7F), modifiers);
}
