/*
 * Lets the compiler work with the store's arrayed entities, in two stages. While an equation is
 * read, the hooks installed here parse bracketed subscripts, check that they fit the entity being
 * defined and expand array arguments into single references. Once the equation is compiled, it is
 * handed out to the elements: a constant list deals out its constants in element order, and a
 * general equation is copied with its subscripted references resolved and its jump targets moved.
 * Between the steps a subscript travels as a number: an element index, the wildcard marker or the
 * set-name marker.
 */
#include "engine/compiler/distribute.h"

#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/parser.h"
#include "engine/compiler/tokens.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ORed into an element's flags on distribution, so a bit the element already has stays set.
constexpr SInt16 kFlagsCopiedToElements = SInt16(kFlagCycleTimeStats | kFlagCanPause);

bool is_space(UInt8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A tuple on `arrayed`'s sets holding the two subscripts of a reference; the caller disposes it.
Subscript_List reference_tuple(short arrayed, const SInt16 subscripts[2])
{
    // Works on a clone, since writing the subscripts into the entity's own list would change the
    // entity.
    Subscript_List tuple = clone_subscript_list(entity_subscript_list(arrayed));
    // A one-dimensional array takes only the first subscript; the second is ignored.
    for (SInt32 i = 0; i < dimension_count(tuple) && i < 2; ++i)
        set_subscript_value(tuple, i, subscripts[i]);
    return tuple;
}

// Parses the bracketed part of a reference, such as [North, *], into one number per dimension. The
// cursor moves past the closing bracket only on success, because compile_fail throws. With one
// dimension subscripts[1] is not written, so the caller must preset it.
void read_subscripts(short arrayed, const UInt8 *text, const UInt8 **cursor, SInt16 subscripts[2])
{
    Subscript_List list = entity_subscript_list(arrayed);
    const UInt8 *p = *cursor;
    auto at = [&](const UInt8 *q) { return SInt32(q - text); };
    while (is_space(*p))
        ++p;
    if (*p != '[')
        compile_fail(1000, 59, at(*cursor), at(*cursor));
    ++p;
    while (is_space(*p))
        ++p;
    SInt32 dims = dimension_count(list);
    for (SInt32 i = 0; i < dims && i < 2; ++i) {
        if (*p == '*') {
            subscripts[i] = kSubscriptWildcard;
            ++p;
        } else if (is_name_start(*p) || (*p >= '0' && *p <= '9')) {
            // A label may begin with a digit, unlike an entity name, so elements called 1, 2 and 3
            // can be written as they are.
            const UInt8 *start = p;
            while (is_name_char(*p))
                ++p;
            char label[256];
            // Labels longer than 255 bytes are cut so that the terminating zero still fits.
            std::size_t length = std::size_t(p - start) < sizeof label ? std::size_t(p - start) : sizeof label - 1;
            std::memcpy(label, start, length);
            label[length] = 0;
            Sset_Handle set = subscript_dimension_set(list, i);
            Handle set_name = sset_name(set);
            // The set's own name is tried before its elements, so it wins over an element with the
            // same label.
            if (set_name && std::strcmp(*set_name, label) == 0) {
                subscripts[i] = kSubscriptSetName;
            } else {
                SInt32 index = sset_element_index(set, label);
                if (index < 0)
                    compile_fail(1000, 56, at(start), at(p));
                subscripts[i] = SInt16(index);
            }
        } else {
            compile_fail(1000, 55, at(p), kSelectToEnd);
        }
        while (is_space(*p))
            ++p;
        // A comma is required between two subscripts but not after the last, where the bracket
        // test below takes over.
        if (i + 1 < dims) {
            if (*p != ',')
                compile_fail(1000, 52, at(p), at(p) + 1);
            ++p;
            while (is_space(*p))
                ++p;
        }
    }
    if (*p != ']')
        compile_fail(1000, 53, at(p) > 0 ? at(p) - 1 : 0, kSelectToEnd);
    *cursor = p + 1;
}

// Decides whether the entity being defined can use this reference. Inside an array built-in one
// containment test settles it; elsewhere the two lists may fit directly or, failing that, pass a
// containment test.
bool subscripts_fit(short current, short arrayed, const SInt16 subscripts[2], bool in_array_builtin)
{
    Subscript_List own = entity_subscript_list(current);
    Subscript_List reference = reference_tuple(arrayed, subscripts);
    bool fit = in_array_builtin ? subscript_sets_contained_h(own, reference)
                                : subscript_lists_fit_h(reference, own) || subscript_sets_contained(own, reference);
    dispose_subscript_list(reference);
    return fit;
}

// Callers read a negative result as no such element: the lexer fails the compile, while array
// expansion skips the position.
short element_for_tuple(short arrayed, const SInt16 subscripts[2])
{
    Subscript_List tuple = reference_tuple(arrayed, subscripts);
    short element = array_element_for_tuple(arrayed, tuple);
    dispose_subscript_list(tuple);
    return element;
}

// A subscripted value reference to `arrayed` with the two subscripts given.
void emit_subscripted(short arrayed, SInt16 first, SInt16 second)
{
    Compiler_State &s = compiler_state();
    // emit_token takes no subscripts, so they are passed through the shared compiler state, and
    // the pair that was there before is put back afterwards.
    const SInt16 kept[2] = {s.subscripts[0], s.subscripts[1]};
    s.subscripts[0] = first;
    s.subscripts[1] = second;
    emit_token(kTokenSubscriptedValue, arrayed);
    s.subscripts[0] = kept[0];
    s.subscripts[1] = kept[1];
}

// The references that an array built-in's wildcard argument stands for. Both subscripts
// wildcards (or a one-dimensional array): every element, last dimension fastest. A wildcard
// beside an element position: the elements of that row or column. A wildcard beside the set
// name: one subscripted reference per position of the wildcard's dimension, the set name kept,
// so that each element of the entity defined sums its own row or column. Any other pair: none.
short expand_array_argument(short arrayed, const SInt16 subscripts[2])
{
    Subscript_List list = entity_subscript_list(arrayed);
    const SInt32 dims = dimension_count(list);
    const SInt16 first = subscripts[0];
    // A one-dimensional array gets a wildcard as its second subscript, so [*] passes the same test
    // as [*, *] below.
    const SInt16 second = dims == 2 ? subscripts[1] : kSubscriptWildcard;
    auto size = [&](SInt32 d) { return sset_element_count(subscript_dimension_set(list, d)); };
    short emitted = 0;
    if (first == kSubscriptWildcard && second == kSubscriptWildcard) {
        Subscript_List tuple = copy_entity_subscript_list(arrayed);
        SInt16 count = array_element_count(arrayed);
        for (SInt16 k = 0; k < count; ++k) {
            SInt16 element = array_element_for_tuple(arrayed, tuple);
            if (element >= 0) {
                emit_token(kTokenValueRef, element);
                ++emitted;
            }
            // Advances even when no element was found, so a gap in the array is passed over
            // instead of being looked up again.
            next_subscript_tuple(tuple);
        }
        dispose_subscript_list(tuple);
        return emitted;
    }
    if (dims != 2)
        return 0;
    const bool along_first = first == kSubscriptWildcard;
    const SInt16 other = along_first ? second : first;
    if (!along_first && second != kSubscriptWildcard)
        return 0;
    // Rejects negative markers other than the set name; what remains is the set name or an element
    // index.
    if (other != kSubscriptSetName && other < 0)
        return 0;
    const SInt32 positions = size(along_first ? 0 : 1);
    for (SInt32 p = 0; p < positions; ++p) {
        // With a wildcard first, index 2 second and three positions, the pairs are (0, 2), (1, 2)
        // and (2, 2). With the wildcard second, the first number stays and the second runs.
        const SInt16 at[2] = {along_first ? SInt16(p) : other, along_first ? other : SInt16(p)};
        if (other == kSubscriptSetName) {
            emit_subscripted(arrayed, at[0], at[1]);
            ++emitted;
        } else if (short element = element_for_tuple(arrayed, at); element >= 0) {
            emit_token(kTokenValueRef, element);
            ++emitted;
        }
    }
    return emitted;
}

// Returns a copy, so the words stay valid while store_words frees and allocates token arrays.
// Empty when the entity is missing or has no compiled words.
std::vector<token_type> words_of(SInt16 index)
{
    std::vector<token_type> out;
    Entity_Handle e = entity_at(index);
    if (!e || !(*e)->tokens || (*e)->token_count <= 0)
        return out;
    const token_type *w = reinterpret_cast<const token_type *>(*(*e)->tokens);
    out.assign(w, w + (*e)->token_count);
    return out;
}

// Replaces the entity's token array. The old one is freed first, so an empty list or a failed
// allocation leaves the entity with no compiled words and a count of 0.
void store_words(SInt16 index, const std::vector<token_type> &words)
{
    Entity_Handle e = entity_at(index);
    if (!e)
        return;
    if ((*e)->tokens)
        DisposeHandle((*e)->tokens);
    (*e)->tokens = nullptr;
    (*e)->token_count = 0;
    if (words.empty())
        return;
    Handle h = NewHandle(Size(words.size() * sizeof(token_type)));
    if (!h)
        return;
    std::memcpy(*h, words.data(), words.size() * sizeof(token_type));
    // Looked up again after the allocation, so that the write does not rest on the handle fetched
    // before it.
    e = entity_at(index);
    (*e)->tokens = h;
    (*e)->token_count = SInt16(words.size());
}

// Rewrites the equation text of a constant from its compiled value. %g keeps six significant
// digits: 2.50 becomes 2.5 and 1234567 becomes 1.23457e+06. Other equations keep their text.
void constant_text(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    if (!e || !is_constant_equation((*e)->tokens, (*e)->token_count))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%g", constant_equation_value((*e)->tokens, (*e)->token_count));
    set_entity_equation(e, text, SInt16(std::strlen(text)));
}

// The element that a subscripted reference to `r` names for element `e`.
SInt16 resolve_reference(SInt16 r, SInt16 e, SInt16 s1, SInt16 s2)
{
    Entity_Handle x = entity_at(e);
    Subscript_List own = x ? reinterpret_cast<Subscript_List>((*x)->array_info) : nullptr;
    Subscript_List r_list = entity_subscript_list(r);
    // With the same sets and nothing but set names, the element's own tuple already is the tuple
    // wanted, so no clone is needed.
    if (same_subscript_sets(r_list, own) && s1 == kSubscriptSetName && s2 == kSubscriptSetName)
        return array_element_for_tuple(r, own);
    Subscript_List tuple = clone_subscript_list(r_list);
    // Starts from the positions of the element being defined, then overrides the fixed one. For an
    // element at (2, 1) and a reference with the set name first and index 3 second, the tuple
    // becomes (2, 3).
    copy_matching_subscript_values(tuple, own);
    // One override is enough, since the lexer turns a reference with two fixed positions into a
    // plain element reference. The dimension test keeps the unused second subscript of a
    // one-dimensional reference out of the tuple.
    if (s1 != kSubscriptSetName)
        set_subscript_value(tuple, 0, s1);
    else if (dimension_count(tuple) == 2 && s2 != kSubscriptSetName)
        set_subscript_value(tuple, 1, s2);
    SInt16 element = array_element_for_tuple(r, tuple);
    dispose_subscript_list(tuple);
    return element;
}

// Rewrites the arrayed entity's words for one element. A subscripted reference takes two words,
// itself and its subscript pair, and comes out as one, so jump targets behind it must move down.
std::vector<token_type> element_words(const std::vector<token_type> &a, SInt16 element)
{
    std::vector<token_type> out;
    long count = long(a.size());
    // Word positions of a shrink by one for every subscripted reference that starts before them.
    std::vector<long> shrink(a.size() + 1, 0);
    // Runs up to and including count, so that a jump to just past the last word is also mapped.
    // With subscripted references at words 0 and 3, shrink[2] is 1 and shrink[5] is 2, so a jump
    // to 5 becomes a jump to 3.
    for (long at = 0, k = 0; at <= count;) {
        long length = at < count ? token_length(a.data(), count, at) : 1;
        for (long j = at; j < at + length && j <= count; ++j)
            shrink[std::size_t(j)] = k;
        if (at < count && (a[std::size_t(at)].kind == kTokenSubscriptedValue ||
                           a[std::size_t(at)].kind == kTokenSubscriptedEntity))
            ++k;
        at += length;
    }
    for (long at = 0; at < count;) {
        const token_type &w = a[std::size_t(at)];
        long length = token_length(a.data(), count, at);
        if (w.kind == kTokenSubscriptedValue || w.kind == kTokenSubscriptedEntity) {
            // The word after the reference carries the first subscript in kind and the second in
            // operand.
            token_type sub = at + 1 < count ? a[std::size_t(at + 1)] : token_type{kSubscriptWildcard, kSubscriptWildcard};
            SInt16 target = resolve_reference(w.operand, element, sub.kind, sub.operand);
            out.push_back(token_type{SInt16(w.kind == kTokenSubscriptedValue ? kTokenValueRef : kTokenEntityRef), target});
        } else if (w.kind == kTokenJumpTarget) {
            long t = w.operand;
            long k = t >= 0 && t <= count ? shrink[std::size_t(t)] : 0;
            out.push_back(token_type{kTokenJumpTarget, SInt16(t - k)});
        } else {
            // Copies the token with its payload words, which must not be examined as if they were
            // token kinds.
            for (long j = 0; j < length; ++j)
                out.push_back(a[std::size_t(at + j)]);
        }
        at += length;
    }
    return out;
}

// Gathers the elements before any of them is changed. The order matters to constant lists, which
// are matched to elements by position.
std::vector<SInt16> elements_in_order(SInt16 arrayed)
{
    std::vector<SInt16> out;
    for_each_array_element(
        arrayed,
        [](SInt16 x, void *v) {
            static_cast<std::vector<SInt16> *>(v)->push_back(x);
            return true;
        },
        &out);
    return out;
}

} // namespace

// Must run before an equation with subscripts is compiled: without the read_subscripts and
// dimensions hooks the lexer rejects references to arrayed entities.
void install_store_array_hooks()
{
    Compiler_Array_Hooks hooks{};
    hooks.element_count = [](short a) -> short { return array_element_count(a); };
    hooks.dimensions = [](short a) -> short { return entity_dimension_count(a); };
    hooks.read_subscripts = read_subscripts;
    hooks.subscripts_fit = subscripts_fit;
    hooks.element_for_tuple = element_for_tuple;
    hooks.expand_array_argument = expand_array_argument;
    hooks.array_owner_of_member = [](short e) -> short { return array_owner_of_member(e); };
    hooks.array_all_constant = [](short a) { return array_all_constant(a); };
    install_compiler_array_hooks(hooks);
}

void drop_compiled_equation(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    if (!e)
        return;
    if (is_constant_equation((*e)->tokens, (*e)->token_count) && array_all_constant(index))
        return;
    // Has to be read before store_words frees the token array.
    bool was_list = (*e)->tokens && (*e)->token_count > 0 &&
                    reinterpret_cast<const token_type *>(*(*e)->tokens)[0].kind == kTokenConstantList;
    std::vector<token_type> none;
    if (was_list)
        none.push_back(token_type{kTokenSmallConstant, 0});
    store_words(index, none);
}

void distribute_compiled_equation(Model_Index ref)
{
    SInt16 a = ref.index;
    Entity_Handle ah = entity_at(a);
    if (!ah || !is_arrayed_entity(a) || !array_elements_ready(a))
        return;
    SInt16 defined = (*ah)->defined;
    std::vector<SInt16> elements = elements_in_order(a);
    std::vector<token_type> words = words_of(a);
    // With nothing compiled there is nothing to hand out, but the elements still take over the
    // defined state.
    if (words.empty()) {
        for (SInt16 x : elements)
            svc_set_entity_status_flag(x, defined);
        return;
    }
    long count = long(words.size());
    if (words[0].kind == kTokenConstantList) {
        long position = 1;
        for (SInt16 x : elements) {
            double value = 0;
            // Steps over words between the constants until the next small or real constant.
            while (position >= 0 && position < count && words[std::size_t(position)].kind != kTokenSmallConstant &&
                   words[std::size_t(position)].kind != kTokenRealConstant)
                ++position;
            // When the list runs out, the remaining elements keep the words and status they had.
            if (position < 0 || position >= count)
                break;
            std::vector<token_type> one;
            if (words[std::size_t(position)].kind == kTokenSmallConstant) {
                value = words[std::size_t(position)].operand;
                one.push_back(words[std::size_t(position)]);
                position += 1;
            } else {
                // A real constant takes three words, the token and two holding its double, whereas
                // a small one carries its value in the operand. A small constant at word 1 moves
                // position to 2; a real one there moves it to 4.
                value = load_token_double(&words[std::size_t(position + 1)]);
                one.assign(words.begin() + position, words.begin() + position + 3);
                position += 3;
            }
            (void)value;
            store_words(x, one);
            constant_text(x);
            svc_set_entity_status_flag(x, defined);
        }
    } else {
        SInt16 flags = SInt16((*ah)->flags & kFlagsCopiedToElements);
        for (SInt16 x : elements) {
            Entity_Handle xh = entity_at(x);
            if (!xh)
                continue;
            (*xh)->flags = SInt16((*xh)->flags | flags);
            store_words(x, element_words(words, x));
            // Follows store_words because the element's own words now name the elements it refers
            // to. The constant-list branch has no references to link.
            relink_entity_inputs(x);
            constant_text(x);
            svc_set_entity_status_flag(x, defined);
        }
    }
    drop_compiled_equation(a);
}
