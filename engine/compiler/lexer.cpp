/*
 * Turns equation text into tokens, one per call of equation_lexer, after lexer_start has set the
 * text. The current token, its selection in the text and the state needed to step back once are
 * kept in one shared compiler state, which other parts of the compiler read and change through
 * compiler_state. A name is tried as a keyword, then as a built-in, then as an entity, and a
 * reference to an arrayed entity goes on to the installed array hooks for its subscripts. Errors
 * store a message and a selection in that state and are thrown as Compile_Error.
 */
#include "engine/compiler/lexer.h"

#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compile_error.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/string_lists.h"
#include "toolbox/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// There is a single instance, so only one equation can be read at a time.
Compiler_State g_state;
// compare_entity_names reads it when its key is -1, so it must be filled before a search starts.
Str255 g_name_buffer; // the upper-cased counted name being looked up

// Keywords stand for these operator characters, in list order.
constexpr char kKeywordOperators[6] = {'?', ':', '#', '&', '|', '!'};

// Name-start bytes from 0x80 up, as inclusive ranges.
constexpr UInt8 kHighNameStart[][2] = {
    {0x80, 0x9F}, {0xA1, 0xA3}, {0xA5, 0xA5}, {0xA7, 0xAA}, {0xAE, 0xAF}, {0xB4, 0xB7},
    {0xBB, 0xC1}, {0xC4, 0xC4}, {0xC6, 0xC9}, {0xCB, 0xD0}, {0xD2, 0xD5}, {0xD8, 0xD9},
    {0xE5, 0xEF}, {0xF1, 0xF4},
};

bool is_digit(UInt8 c)
{
    return c >= '0' && c <= '9';
}

SInt32 offset_of(const UInt8 *p)
{
    return SInt32(p - g_state.text);
}

// Stops at the terminating zero, which does not count as white space.
void skip_white(const UInt8 *&p)
{
    while (is_white_space(*p))
        ++p;
}

// Counted-string equality of keywords and built-in names: letter case ignored, marks kept.
bool counted_equal(ConstStringPtr a, ConstStringPtr b)
{
    return EqualString(a, b, false, true);
}

// Cuts at 255 bytes, the most that the length byte of a counted string can express.
void to_counted(const UInt8 *start, std::size_t length, Str255 out)
{
    if (length > 255)
        length = 255;
    out[0] = UInt8(length);
    std::memcpy(out + 1, start, length);
}

// The six keywords, read from string list 14150 when the compiler starts (or on first use).
Str255 g_keywords[6];
bool g_keywords_loaded = false;

// Returns the position in the list, which is also the index into kKeywordOperators, so both must
// stay in the same order. Empty list items are passed over.
short keyword_index_counted(ConstStringPtr name)
{
    if (!g_keywords_loaded)
        load_keywords();
    for (short i = 0; i < 6; ++i) {
        if (g_keywords[i][0] > 0 && counted_equal(name, g_keywords[i]))
            return i;
    }
    return -1;
}

short builtin_index_counted(ConstStringPtr name)
{
    for (short i = 0; i < kBuiltinCount; ++i) {
        ConstStringPtr builtin = builtin_counted_name(i);
        if (builtin && builtin[0] > 0 && counted_equal(name, builtin))
            return i;
    }
    return -1;
}

} // namespace

// Brings a name into the form used for lookups. Line breaks become underscores because an equation
// cannot contain them inside a name: a name shown as Birth and rate on two lines is found as
// BIRTH_RATE.
void upper_counted_name(const char *name, Str255 out)
{
    CopyCToPStr(name, out);
    for (int i = 1; i <= out[0]; ++i) {
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = '_';
    }
    // The second argument makes the conversion keep diacritical marks, so names that differ only
    // in a mark stay different.
    UprString(out, true);
}

namespace {

// The entity whose upper-cased name is `upper`, array elements apart; -1 when none.
short find_upper_name(ConstStringPtr upper)
{
    const Compiler_Model &model = compiler_model();
    // The model's own lookup is preferred; the scan over all slots below serves models that do not
    // supply one.
    if (model.find_upper_name)
        return model.find_upper_name(upper);
    if (!model.entity_slot_count)
        return -1;
    short slots = model.entity_slot_count();
    for (short e = 0; e < slots; ++e) {
        Compiler_Entity fields;
        if (!compiler_entity(e, &fields) || fields.array_kind == 2)
            continue;
        // Key -1 compares against g_name_buffer and not against the parameter, so upper must be
        // that buffer, as it is for both callers.
        if (compare_entity_names(-1, e) == 0)
            return e;
    }
    return -1;
}

bool is_allowed_input(short e)
{
    for (long i = 0; i < g_state.allowed_count; ++i) {
        if (g_state.allowed[i] == e)
            return true;
    }
    return false;
}

// --- Numbers ---

enum Number_State { kStart, kInteger, kPoint, kFraction, kExponent, kExponentSign, kExponentDigits, kDone };

// Finds the end of the number with a small state machine and then converts that stretch. For
// 1.5e-3 the states run through integer, fraction, exponent, exponent sign and exponent digits.
// The caller has checked that the first byte is a digit or a point; a leading sign is a separate
// operator token.
void read_number(const UInt8 *start)
{
    const UInt8 *p = start;
    Number_State state = kStart;
    while (state != kDone) {
        UInt8 c = *p;
        bool digit = is_digit(c);
        bool point = c == '.';
        bool exp = c == 'e' || c == 'E';
        bool sign = c == '+' || c == '-';
        Number_State next = kDone;
        short fail = 0;
        switch (state) {
        case kStart:
            next = digit ? kInteger : kPoint; // only digits and "." start a number
            break;
        case kInteger:
            // A point after digits leads straight to the fraction state, so 3. is a complete
            // number, while a lone point still needs a digit after it.
            next = digit ? kInteger : point ? kFraction : exp ? kExponent : kDone;
            break;
        case kPoint:
            if (digit)
                next = kFraction;
            else
                fail = 7;
            break;
        case kFraction:
            next = digit ? kFraction : exp ? kExponent : kDone;
            break;
        case kExponent:
            // Once e follows the digits an exponent is compulsory, so 2e followed by a blank fails
            // instead of ending at 2.
            if (digit)
                next = kExponentDigits;
            else if (sign)
                next = kExponentSign;
            else
                fail = 8;
            break;
        case kExponentSign:
            if (digit)
                next = kExponentDigits;
            else
                fail = 7;
            break;
        case kExponentDigits:
            next = digit ? kExponentDigits : kDone;
            break;
        case kDone:
            break;
        }
        if (fail)
            compile_fail(1000, fail, g_state.error_start, offset_of(p));
        // The byte that ends the number is not consumed and starts the next token.
        if (next != kDone)
            ++p;
        state = next;
    }
    double value = 0;
    auto result = std::from_chars(reinterpret_cast<const char *>(start), reinterpret_cast<const char *>(p), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives an infinity, too small a zero, as the standard conversion does.
        bool tiny = false;
        // from_chars leaves value unchanged when out of range, so the sign of the exponent
        // decides: 1e-400 gives 0 and 1e400 gives infinity.
        for (const UInt8 *q = start; q < p; ++q) {
            if (*q == 'e' || *q == 'E') {
                tiny = q[1] == '-';
                break;
            }
        }
        value = tiny ? 0.0 : HUGE_VAL;
    }
    g_state.cursor = p;
    // Whole numbers from -32767 to 32767 fit in the operand; the rest need a real constant. So 3.0
    // is a small constant with operand 3, while 2.5 and 32768 are real.
    if (value > 32767 || value < -32767 || value != std::floor(value)) {
        g_state.kind = kTokenRealConstant;
        g_state.operand = 0;
        g_state.real_value = value;
    } else {
        g_state.kind = kTokenSmallConstant;
        g_state.operand = SInt16(value);
        g_state.real_value = value;
    }
    if (g_state.current_builtin == kBuiltinStockFlowRatio)
        g_state.reference_mode = kRefEntities;
}

// Types a reference by the reference mode and moves the mode on.
void apply_reference_mode()
{
    // The current reference is typed by the mode as it stands before the mode moves on. With
    // kRefValueThenEntities the first reference stays a value and the following ones become
    // entities; with kRefEntityOnce it is the other way round.
    bool entity = g_state.reference_mode == kRefEntityOnce || g_state.reference_mode == kRefEntities;
    if (entity) {
        if (g_state.kind == kTokenValueRef)
            g_state.kind = kTokenEntityRef;
        else if (g_state.kind == kTokenSubscriptedValue)
            g_state.kind = kTokenSubscriptedEntity;
    }
    if (g_state.reference_mode == kRefEntityOnce)
        g_state.reference_mode = kRefValue;
    else if (g_state.reference_mode == kRefValueThenEntities)
        g_state.reference_mode = kRefEntities;
}

// --- Names ---

// The subscripts of a reference to arrayed entity `arrayed`, whose name ends at the cursor.
void read_array_reference(short arrayed, SInt32 name_start, SInt32 name_end)
{
    const Compiler_Array_Hooks &hooks = compiler_array_hooks();
    if (!hooks.read_subscripts || !hooks.dimensions)
        compile_fail(1000, 57, name_start, name_end);
    SInt16 *subs = g_state.subscripts;
    // Preset because read_subscripts writes only as many subscripts as the array has dimensions.
    subs[0] = subs[1] = kSubscriptWildcard;
    hooks.read_subscripts(arrayed, g_state.text, &g_state.cursor, subs);
    SInt32 end = offset_of(g_state.cursor);
    int dims = hooks.dimensions(arrayed) == 2 ? 2 : 1;
    if (dims == 1)
        subs[1] = kSubscriptWildcard;
    bool wildcard = false, set_name = false;
    for (int d = 0; d < dims; ++d) {
        wildcard = wildcard || subs[d] == kSubscriptWildcard;
        set_name = set_name || subs[d] == kSubscriptSetName;
    }
    const Builtin_Entry *open = builtin_entry(g_state.current_builtin);
    bool array_builtin = open && open->takes_arrays;
    // Fixed positions in all dimensions name a single element, which is an ordinary value
    // reference from here on. An array built-in does not accept one.
    if (!wildcard && !set_name) {
        if (array_builtin)
            compile_fail(1000, 62, name_start, end);
        short element = hooks.element_for_tuple ? hooks.element_for_tuple(arrayed, subs) : -1;
        if (element < 0)
            compile_fail(1000, 56, name_start, end);
        g_state.kind = kTokenValueRef;
        g_state.operand = element;
        return;
    }
    // A wildcard stands for several elements, which only a built-in that takes arrays can use.
    if (wildcard && !array_builtin)
        compile_fail(1000, 63, name_start, end);
    Compiler_Entity current;
    bool current_arrayed = compiler_entity(g_state.current_entity, &current) && current.array_kind == 1;
    // The set name means the position of the element being defined, so it needs an arrayed entity
    // on the left-hand side.
    if (set_name && !current_arrayed)
        compile_fail(1000, 57, name_start, end);
    // A non-arrayed entity skips this test, so it may apply an array built-in to an array on any
    // sets.
    if (current_arrayed &&
        !(hooks.subscripts_fit && hooks.subscripts_fit(g_state.current_entity, arrayed, subs, array_builtin)))
        compile_fail(1000, 57, name_start, end);
    // Only the arrayed entity goes into the operand; its subscripts stay in the shared state
    // beside the token.
    g_state.kind = kTokenSubscriptedValue;
    g_state.operand = arrayed;
    (void)name_end;
}

// Keywords and built-ins are tried before entities, so an entity that shares one of their names
// cannot be reached this way. Both return early and therefore do not move the reference mode on.
void read_name(const UInt8 *start)
{
    const UInt8 *p = start;
    while (is_name_char(*p))
        ++p;
    g_state.cursor = p;
    std::size_t length = std::size_t(p - start);
    SInt32 name_start = offset_of(start);
    SInt32 name_end = offset_of(p);

    if (length <= 255) {
        Str255 counted;
        to_counted(start, length, counted);

        short keyword = keyword_index_counted(counted);
        if (keyword >= 0) {
            g_state.kind = kTokenOperator;
            g_state.operand = kKeywordOperators[keyword];
            return;
        }

        short builtin = builtin_index_counted(counted);
        if (builtin >= 0) {
            const Builtin_Entry *entry = builtin_entry(builtin);
            // Stops the compile without a message. The cleared message fields and
            // conditional_builtin_hit distinguish this from an ordinary error, and the selection
            // covers the built-in's name.
            if (g_state.in_conditional_branch && entry->branch_warning) {
                g_state.conditional_builtin_hit = true;
                g_state.conditional_builtin = builtin;
                g_state.in_conditional_branch = false;
                g_state.compile_message = nullptr;
                g_state.message_list = 0;
                g_state.message_item = 0;
                g_state.error_end = name_end;
                throw Compile_Error{};
            }
            if (entry->takes_flows)
                g_state.flags_set |= 0x0080;
            if (builtin == kBuiltinPause)
                g_state.flags_set |= 0x1000;
            if (g_state.current_builtin == kBuiltinStockFlowRatio)
                g_state.reference_mode = kRefEntities;
            g_state.kind = kTokenBuiltin;
            g_state.operand = builtin;
            return;
        }
    }

    // Entity name. An 'r' flow's equation is shown after a 3-character prefix.
    bool r_flow = g_state.current_kind == 'r';
    // The selection is shifted to include the prefix, but not below 0: a name at offsets 1 to 5
    // gives a start of 0.
    SInt32 select_start = r_flow ? (name_start - 3 < 0 ? 0 : name_start - 3) : name_start;
    short e = -1;
    // A longer name is not looked up, so e stays -1 and it is reported as unknown.
    if (length <= std::size_t(kMaxNameLength)) {
        char name[kMaxNameLength + 1];
        std::memcpy(name, start, length);
        name[length] = '\0';
        upper_counted_name(name, g_name_buffer);
        e = find_upper_name(g_name_buffer);
    }
    if (e < 0)
        compile_fail(1000, 12, select_start, r_flow ? name_end + 3 : name_end);
    // Tested before any subscripts are read, so the list is checked for the arrayed entity itself,
    // not for one of its elements.
    if (g_state.check_allowed && !is_allowed_input(e))
        compile_fail(1000, 11, select_start, name_end);

    Compiler_Entity fields;
    compiler_entity(e, &fields);
    if (fields.array_kind == 1) {
        read_array_reference(e, name_start, name_end);
    } else {
        g_state.kind = kTokenValueRef;
        g_state.operand = e;
    }
    apply_reference_mode();
}

} // namespace

void load_keywords()
{
    // String list items count from 1, the array from 0.
    for (short i = 0; i < 6; ++i)
        get_string_list_item(14150, short(i + 1), g_keywords[i]);
    g_keywords_loaded = true;
}

Compiler_State &compiler_state()
{
    return g_state;
}

SInt32 cursor_offset()
{
    return offset_of(g_state.cursor);
}

// The text lives in the state's one message buffer, so the next message overwrites it.
void set_compile_message(short list, short item)
{
    g_state.message_list = list;
    g_state.message_item = item;
    get_string_list_text(list, item, g_state.message_buffer, sizeof g_state.message_buffer);
    g_state.compile_message = g_state.message_buffer;
}

// Puts the name in by plain replacement of the first %s, so a percent sign in the name has no
// effect. A null name counts as empty.
void set_compile_message_with_name(short list, short item, const char *name)
{
    g_state.message_list = list;
    g_state.message_item = item;
    char format[256];
    get_string_list_text(list, item, format, sizeof format);
    // The message's "%s" stands for the name; the result is cut to the buffer.
    std::string text = format;
    std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name ? name : "");
    std::size_t length = text.size() < sizeof g_state.message_buffer - 1 ? text.size() : sizeof g_state.message_buffer - 1;
    std::memcpy(g_state.message_buffer, text.data(), length);
    g_state.message_buffer[length] = '\0';
    g_state.compile_message = g_state.message_buffer;
}

void compile_fail(short list, short item, SInt32 start, SInt32 end)
{
    set_compile_message(list, item);
    compile_fail_message(start, end);
}

// Does not return. The message must have been set beforehand; this adds the selection and throws.
void compile_fail_message(SInt32 start, SInt32 end)
{
    g_state.error_start = start;
    g_state.error_end = end;
    throw Compile_Error{};
}

bool is_white_space(UInt8 c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_name_start(UInt8 c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    if (c == '$' || c == '\'' || c == 0x40 || c == '\\' || c == 0x60)
        return true;
    for (const auto &range : kHighNameStart) {
        if (c >= range[0] && c <= range[1])
            return true;
    }
    return false;
}

// Several operator characters also count as name characters, so a&b is read as one name while a &
// b gives three tokens.
bool is_name_char(UInt8 c)
{
    if (is_name_start(c) || is_digit(c))
        return true;
    return c == '_' || c == '!' || c == '#' || c == '%' || c == '&' || c == ':' || c == '?' || c == 0xB0;
}

// Keeps only the pointer, so the zero-terminated text must outlive the reading. The saved token is
// reset too, so a push-back right after this leaves the lexer at the beginning. Fields such as the
// reference mode and the current built-in are not reset here.
void lexer_start(const UInt8 *text)
{
    g_state.text = text;
    g_state.cursor = text;
    g_state.text_length = SInt32(std::strlen(reinterpret_cast<const char *>(text)));
    g_state.kind = kTokenEnd;
    g_state.operand = 0;
    g_state.real_value = 0;
    g_state.previous_kind = kTokenEnd;
    g_state.previous_operand = 0;
    g_state.previous_real = 0;
    g_state.previous_cursor = text;
    g_state.previous_start = 0;
    g_state.previous_end = 0;
    g_state.error_start = 0;
    g_state.error_end = 0;
}

// Goes back one token only; a second call in a row restores the same one again. The next
// equation_lexer call reads the text anew from the restored cursor.
void lexer_push_back()
{
    g_state.kind = g_state.previous_kind;
    g_state.operand = g_state.previous_operand;
    g_state.real_value = g_state.previous_real;
    g_state.cursor = g_state.previous_cursor;
    g_state.error_start = g_state.previous_start;
    g_state.error_end = g_state.previous_end;
}

void equation_lexer()
{
    g_state.previous_kind = g_state.kind;
    g_state.previous_operand = g_state.operand;
    g_state.previous_real = g_state.real_value;
    g_state.previous_cursor = g_state.cursor;
    g_state.previous_start = g_state.error_start;
    g_state.previous_end = g_state.error_end;

    const UInt8 *p = g_state.cursor;
    skip_white(p);
    g_state.error_start = offset_of(p);

    if (*p == '{') {
        while (*p && *p != '}')
            ++p;
        if (!*p)
            compile_fail(1000, 10, g_state.error_start, offset_of(p));
        ++p;
        skip_white(p);
        // Moved past the comment so that an error selects the token and not the text in braces.
        g_state.error_start = offset_of(p);
    }

    UInt8 c = *p;
    UInt8 next = c ? p[1] : 0;
    // Must come first: strchr also matches the terminating zero, so the end would otherwise pass
    // for an operator. The cursor stays on the zero, and further calls report the end again.
    if (!c) {
        g_state.kind = kTokenEnd;
        g_state.operand = 0;
        g_state.cursor = p;
    } else if ((c == '<' && next == '=') || (c == '>' && next == '=') || (c == '<' && next == '>') ||
               (c == '!' && next == '=')) {
        g_state.kind = kTokenOperator;
        // Two-character operators become single codes that are also accepted directly below, so
        // both spellings give the same token; <> and != share 0xAD. They are tested first, or <=
        // would come out as < and =.
        g_state.operand = c == '<' && next == '=' ? 0xB2 : c == '>' && next == '=' ? 0xB3 : 0xAD;
        g_state.cursor = p + 2;
    } else if (std::strchr("?:#|&=<>+-*/%!^()[],", c) || c == 0xAD || c == 0xB2 || c == 0xB3) {
        g_state.kind = kTokenOperator;
        g_state.operand = c;
        g_state.cursor = p + 1;
    } else if (is_name_start(c)) {
        read_name(p);
    } else if (is_digit(c) || c == '.') {
        read_number(p);
    } else {
        compile_fail(1000, 13, g_state.error_start, g_state.error_start + 1);
    }
    // On success the selection spans the whole token, including any subscripts read with it.
    g_state.error_end = cursor_offset();
}

short keyword_index(const char *name)
{
    if (!name || std::strlen(name) > 255)
        return -1;
    Str255 counted;
    CopyCToPStr(name, counted);
    return keyword_index_counted(counted);
}

short builtin_index(const char *name)
{
    // The length limit comes from counted strings, whose length is a single byte.
    if (!name || std::strlen(name) > 255)
        return -1;
    Str255 counted;
    CopyCToPStr(name, counted);
    return builtin_index_counted(counted);
}

// Ignores letter case but keeps marks, like keyword lookup. Line breaks are not turned into
// underscores here, and a null argument makes the result false, even if both are null.
bool names_equal(const char *a, const char *b)
{
    if (!a || !b || std::strlen(a) > 255 || std::strlen(b) > 255)
        return false;
    Str255 ca, cb;
    CopyCToPStr(a, ca);
    CopyCToPStr(b, cb);
    return counted_equal(ca, cb);
}

short find_entity_by_name(const char *name)
{
    if (!name || std::strlen(name) > std::size_t(kMaxNameLength))
        return -1;
    // Fills the shared buffer first, since the scan in find_upper_name compares against it.
    upper_counted_name(name, g_name_buffer);
    return find_upper_name(g_name_buffer);
}

// Orders two entities by their upper-cased display names, or the looked-up name against one entity
// when key is -1. The result is negative, zero or positive, as from IUCompString.
int compare_entity_names(short key, short entity)
{
    const Compiler_Model &model = compiler_model();
    Str255 left, right;
    char name[256];
    if (key == -1) {
        PLstrcpy(left, g_name_buffer);
    } else {
        // Starts empty, so a model without display_name compares as an empty name instead of
        // reading an unset buffer.
        name[0] = '\0';
        if (model.display_name)
            model.display_name(key, name, sizeof name);
        upper_counted_name(name, left);
    }
    name[0] = '\0';
    if (model.display_name)
        model.display_name(entity, name, sizeof name);
    upper_counted_name(name, right);
    return IUCompString(left, right);
}
