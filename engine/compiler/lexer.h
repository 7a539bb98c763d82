// The equation lexer: cuts a Mac Roman equation text into tokens (operators, also in their
// two-character and keyword forms, built-in names, entity names that must be allowed inputs,
// numbers), skipping white space and comments, and leaves the character range of each token so
// that a refusal can select the offending text. Also holds the compiler state that the lexer,
// the parser and the compiler driver share (one compilation at a time).
#pragma once

#include "engine/compiler/tokens.h"
#include "toolbox/types.h"

#include <vector>

constexpr SInt32 kSelectToEnd = 32767;   // error_end: select to the end of the text
constexpr int kMessageBufferSize = 140;
constexpr int kMaxNameLength = 70;
constexpr int kMaxNesting = 200;         // nesting of parentheses, arguments, conditionals, "^"

// Reference modes: how a name inside built-in arguments is typed.
enum : SInt16 { kRefValue = 0, kRefEntityOnce = 1, kRefValueThenEntities = 2, kRefEntities = 3 };

struct Compiler_State {
    // The text being read
    const UInt8 *text = nullptr;
    const UInt8 *cursor = nullptr;
    SInt32 text_length = 0;
    // The current token (kind kTokenEnd at the end of the text)
    SInt16 kind = kTokenEnd;
    SInt16 operand = 0;
    double real_value = 0;
    // One step of push-back
    SInt16 previous_kind = kTokenEnd;
    SInt16 previous_operand = 0;
    double previous_real = 0;
    const UInt8 *previous_cursor = nullptr;
    SInt32 previous_start = 0;
    SInt32 previous_end = 0;
    // Selection of the current token or of the error
    SInt32 error_start = 0;
    SInt32 error_end = 0;
    // Refusal
    const char *compile_message = nullptr;   // points into message_buffer, or null
    SInt16 message_list = 0;                 // string list and item of the refusal (0 none)
    SInt16 message_item = 0;
    char message_buffer[kMessageBufferSize] = {};
    // The entity being compiled
    SInt16 current_entity = -1;
    char current_kind = 0;
    const SInt16 *allowed = nullptr;
    long allowed_count = 0;
    bool check_allowed = true;               // false for stocks and 'E'
    // Built-in arguments
    SInt16 reference_mode = kRefValue;
    SInt16 current_builtin = 0;
    bool in_conditional_branch = false;
    bool conditional_builtin_hit = false;
    SInt32 conditional_builtin = 0;
    SInt16 subscripts[2] = {kSubscriptWildcard, kSubscriptWildcard};
    // Flags bits the equation asks for, applied when it is accepted
    SInt16 flags_set = 0;
    // Nesting depth of the parser
    int depth = 0;
    // The token array under construction
    std::vector<token_type> words;
    long tokens_emitted = 0;
    // Result of the check of unused inputs
    SInt16 ignored_input = -1;
};

Compiler_State &compiler_state();

// Refusals: set the message (item of string list `list`) and the selection, then abandon the
// compilation back to the compiler's entry.
[[noreturn]] void compile_fail(short list, short item, SInt32 start, SInt32 end);
[[noreturn]] void compile_fail_message(SInt32 start, SInt32 end); // message already set
void set_compile_message(short list, short item);
void set_compile_message_with_name(short list, short item, const char *name);
SInt32 cursor_offset();

// Starts reading `text` (zero-terminated) for the current entity.
void lexer_start(const UInt8 *text);

// Reads the next token into the compiler state.
void equation_lexer();
// Steps back to the token before the last read (one step only).
void lexer_push_back();

// Names
void load_keywords();                    // reads the six keywords of string list 14150
short keyword_index(const char *name);   // 0 .. 5, or -1
short builtin_index(const char *name);   // 0 .. 69, or -1
bool names_equal(const char *a, const char *b);
short find_entity_by_name(const char *name); // -1 when longer than 70 characters or unknown
// The counted, upper-cased form of a name as names are looked up: line breaks read as '_'.
void upper_counted_name(const char *name, Str255 out);
int compare_entity_names(short key, short entity); // key -1: the name buffer's upper-cased name

// Character classes of Mac Roman bytes
bool is_white_space(UInt8 c);
bool is_name_start(UInt8 c);
bool is_name_char(UInt8 c);
