// Helpers of the compiler tests: building expected token words and printing them.
#pragma once

#include "engine/compiler/tokens.h"

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

using Words = std::vector<token_type>;

// Both halves must match, which lets whole Words vectors be compared element by element.
inline bool operator==(const token_type &a, const token_type &b)
{
    return a.kind == b.kind && a.operand == b.operand;
}

inline std::ostream &operator<<(std::ostream &out, const token_type &w)
{
    return out << "(" << w.kind << "," << w.operand << ")";
}

// Returns a one-word sequence rather than a bare token, so cat can join it with the longer results
// of R and CALL.
inline Words W(SInt16 kind, SInt16 operand)
{
    return {token_type{kind, operand}};
}
inline Words C(SInt16 value) { return W(kTokenSmallConstant, value); }
inline Words V(SInt16 e) { return W(kTokenValueRef, e); }
inline Words E(SInt16 e) { return W(kTokenEntityRef, e); }
inline Words OP(SInt16 code) { return W(kTokenOperator, code); }
inline Words R(double value)
{
    // Sized up front because the double is written through a pointer into the words after the tag.
    Words w(3);
    w[0] = token_type{kTokenRealConstant, 0};
    store_token_double(&w[1], value);
    return w;
}
// A call: the built-in word, the argument word and the empty state slot of a stateful one.
inline Words CALL(SInt16 f, SInt16 args, bool stateful)
{
    // The second word carries data, not a token kind: CALL(f, 2, true) gives (kTokenBuiltin,f),
    // (2,1), (0,0).
    Words w{token_type{kTokenBuiltin, f}, token_type{args, SInt16(stateful ? 1 : 0)}};
    if (stateful)
        w.push_back(token_type{0, 0});
    return w;
}

inline Words cat(std::initializer_list<Words> parts)
{
    Words out;
    for (const Words &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::string show(const Words &words)
{
    std::string s;
    // Data words print as pairs too, so a real constant shows three.
    for (const token_type &w : words)
        s += "(" + std::to_string(w.kind) + "," + std::to_string(w.operand) + ")";
    return s;
}
