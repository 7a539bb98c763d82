#include "engine/units/unit_algebra.h"

#include "engine/compiler/tokens.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::vector<std::string> factors(Unit_Handle unit, bool denominator) { return unit_factors(unit, denominator); }

// Removes from both lists one occurrence of each factor they share; both come out sorted.
void cancel_common(std::vector<std::string> &num, std::vector<std::string> &den)
{
    std::sort(num.begin(), num.end());
    std::sort(den.begin(), den.end());
    std::vector<std::string> kept_num, kept_den;
    std::size_t i = 0, j = 0;
    while (i < num.size() && j < den.size()) {
        if (num[i] < den[j])
            kept_num.push_back(std::move(num[i++]));
        else if (den[j] < num[i])
            kept_den.push_back(std::move(den[j++]));
        else
            ++i, ++j;
    }
    for (; i < num.size(); ++i)
        kept_num.push_back(std::move(num[i]));
    for (; j < den.size(); ++j)
        kept_den.push_back(std::move(den[j]));
    num.swap(kept_num);
    den.swap(kept_den);
}

// Merges b's composition (inverted when asked) into a, clears a's flags, cancels and names it.
// False, with a as it was, when the result would not fit.
bool merge_units(Unit_Handle a, Unit_Handle b, bool invert)
{
    std::vector<std::string> num = factors(a, false), den = factors(a, true);
    std::vector<std::string> b_num = factors(b, false), b_den = factors(b, true);
    if (invert)
        b_num.swap(b_den);
    if (num.size() + den.size() + b_num.size() + b_den.size() > 2 * std::size_t(kMaxUnitFactors))
        return false;
    num.insert(num.end(), b_num.begin(), b_num.end());
    den.insert(den.end(), b_den.begin(), b_den.end());
    cancel_common(num, den);
    if (!set_unit_factors(a, num, den))
        return false;
    (*a)->unit_flags = 0;
    name_unit_from_library(a);
    return true;
}

void write_runs(std::string &out, const std::vector<std::string> &list)
{
    for (std::size_t i = 0; i < list.size();) {
        std::size_t j = i;
        while (j < list.size() && list[j] == list[i])
            ++j;
        if (i > 0)
            out += "-";
        out += list[i];
        if (j - i > 1) {
            char power[24];
            std::snprintf(power, sizeof power, "^%ld", long(j - i));
            out += power;
        }
        i = j;
    }
}

// Adds the factors of one part of a unit text (the numerator or the denominator), up to the bound.
void parse_part(std::vector<std::string> &out, std::size_t &room, const std::string &text)
{
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("-*^/", at);
        if (end == std::string::npos)
            end = text.size();
        std::string factor = text.substr(at, end - at);
        long count = 1;
        std::size_t next = end + 1;
        if (end < text.size() && text[end] == '^') {
            std::size_t exponent_end = text.find_first_of("-*^/", next);
            if (exponent_end == std::string::npos)
                exponent_end = text.size();
            std::string exponent = text.substr(next, exponent_end - next);
            if (!exponent.empty() && exponent[0] >= '0' && exponent[0] <= '9') {
                char *stop = nullptr;
                long n = std::strtol(exponent.c_str(), &stop, 10);
                // Bounded so that a huge exponent in a typed text cannot exhaust memory.
                if (*stop == '\0' && n > 0 && n <= kMaxUnitExponent)
                    count = n;
            }
            next = exponent_end + 1;
        } else if (factor == "1") {
            count = 0;
        }
        if (!factor.empty())
            for (long i = 0; i < count && room > 0; ++i, --room)
                out.push_back(factor);
        if (end >= text.size())
            break;
        at = next;
    }
}

// --- Normal forms ---

// How deep definitions may nest: far more than any library needs, and little enough that the
// expansion's recursion stays shallow.
constexpr int kMaxDefinitionDepth = 64;

struct Expansion {
    std::vector<std::string> numerator, denominator; // cancelled
    bool renames = false; // a definition of more than one factor was merged in
};

struct Normaliser {
    Unit_Handle defining = nullptr;                // a unit about to be registered
    std::unordered_map<std::string, Expansion> done; // by factor
    std::unordered_set<Unit_Handle> open;          // definitions being expanded
    Normal_Form_Result result = kNormalForm;
};

// The registered unit a factor names; a unit about to be registered finds itself.
Unit_Handle definition_of(const Normaliser &n, const std::string &factor)
{
    if (n.defining) {
        std::string name = unit_display_text(n.defining);
        if (name.size() == factor.size() &&
            std::equal(name.begin(), name.end(), factor.begin(), [](char a, char b) {
                return lower_mac_roman(UInt8(a)) == lower_mac_roman(UInt8(b));
            }))
            return n.defining;
    }
    return find_unit_by_name(factor.c_str());
}

// An empty definition, or one whose only factor is the factor itself, marks a base unit.
bool is_base_unit(Unit_Handle definition, const std::string &factor)
{
    SInt32 num = unit_factor_count(definition, false), den = unit_factor_count(definition, true);
    return (num == 0 && den == 0) || (num == 1 && den == 0 && unit_factor(definition, false, 0) == factor);
}

const Expansion *expansion_of(Normaliser &n, const std::string &factor, int depth);

// Appends the expansion of one factor (inverted for a denominator factor) to num and den.
bool expand_into(Normaliser &n, const std::string &factor, bool denominator, std::vector<std::string> &num,
                 std::vector<std::string> &den, bool *renames, int depth)
{
    const Expansion *e = expansion_of(n, factor, depth);
    if (!e)
        return false;
    std::vector<std::string> &to_num = denominator ? den : num;
    std::vector<std::string> &to_den = denominator ? num : den;
    if (num.size() + den.size() + e->numerator.size() + e->denominator.size() > std::size_t(kMaxUnitFactors)) {
        n.result = kNormalFormTooLarge;
        return false;
    }
    to_num.insert(to_num.end(), e->numerator.begin(), e->numerator.end());
    to_den.insert(to_den.end(), e->denominator.begin(), e->denominator.end());
    *renames = *renames || e->renames;
    return true;
}

// The expansion of one factor, worked out once per normal form; null when it cannot be had.
const Expansion *expansion_of(Normaliser &n, const std::string &factor, int depth)
{
    auto known = n.done.find(factor);
    if (known != n.done.end())
        return &known->second;
    Unit_Handle definition = definition_of(n, factor);
    Expansion e;
    if (!definition || is_base_unit(definition, factor)) {
        e.numerator.push_back(factor);
    } else {
        if (n.open.count(definition)) {
            n.result = kNormalFormCircular;
            return nullptr;
        }
        if (depth >= kMaxDefinitionDepth) {
            n.result = kNormalFormTooLarge;
            return nullptr;
        }
        n.open.insert(definition);
        e.renames = unit_factor_count(definition, false) != 1 || unit_factor_count(definition, true) != 0;
        for (bool denominator : {false, true})
            for (const std::string &f : factors(definition, denominator))
                if (!expand_into(n, f, denominator, e.numerator, e.denominator, &e.renames, depth + 1))
                    return nullptr;
        n.open.erase(definition);
        cancel_common(e.numerator, e.denominator);
    }
    return &(n.done[factor] = std::move(e)); // elements of the map keep their place as it grows
}

Normal_Form_Result normal_form(Unit_Handle unit, Unit_Handle defining, std::vector<std::string> &num,
                               std::vector<std::string> &den, bool *renames)
{
    Normaliser n;
    n.defining = defining;
    n.open.insert(unit);
    num.clear();
    den.clear();
    for (bool denominator : {false, true})
        for (const std::string &f : factors(unit, denominator))
            if (!expand_into(n, f, denominator, num, den, renames, 0))
                return n.result;
    cancel_common(num, den);
    return kNormalForm;
}

void free_stack_units(STACK *stack)
{
    Unit_Handle unit = nullptr;
    while (!stack_is_empty(stack)) {
        stack_pop(&unit, stack);
        free_unit_record(unit);
    }
}

void push_unit(STACK *stack, Unit_Handle unit)
{
    if (!stack_push(&unit, stack))
        free_unit_record(unit);
}

Unit_Handle pop_unit(STACK *stack)
{
    Unit_Handle unit = nullptr;
    if (stack_is_empty(stack))
        return nullptr;
    stack_pop(&unit, stack);
    return unit;
}

// Built-ins whose result is the time unit, and those whose result has their first argument's unit.
bool result_is_time(SInt16 f)
{
    return (f >= 20 && f <= 23) || f == 49 || f == 51 || (f >= 54 && f <= 56) || (f >= 58 && f <= 62);
}

bool result_is_first_argument(SInt16 f)
{
    return (f >= 0 && f <= 4) || f == 8 || f == 12 || (f >= 16 && f <= 19) || f == 24 ||
           (f >= 29 && f <= 39) || f == 41 || f == 44 || f == 52 || f == 57 || (f >= 66 && f <= 69);
}

// Pops the call's arguments and pushes its result's unit; false after an illegal function number.
bool function_result_units(STACK *stack, SInt16 function, SInt16 argument_count)
{
    if (function < 0 || function > 69) {
        show_message_alert(kNoteAlert, "Illegal function token.");
        return false;
    }
    Unit_Handle first = nullptr;
    for (SInt16 i = 0; i < argument_count; ++i) {
        free_unit_record(first);
        first = pop_unit(stack);
    }
    if (result_is_time(function)) {
        free_unit_record(first);
        push_unit(stack, copy_unit_record(time_unit()));
    } else if (result_is_first_argument(function)) {
        push_unit(stack, first);
    } else {
        free_unit_record(first);
        push_unit(stack, nullptr);
    }
    return true;
}

void set_mark(Entity_Handle entity) { (*entity)->entity_options |= kOptionUnitMismatch; }

// The exponent of a power when the token before the operator is a whole-number constant: a
// small integer, or a real constant with no fraction (one too large for any unit answers a
// power past kMaxUnitExponent, which no unit holds).
bool whole_exponent(const std::vector<token_type> &words, long at, long *power)
{
    if (at < 0 || std::size_t(at) >= words.size())
        return false;
    const token_type &w = words[std::size_t(at)];
    if (w.kind == kTokenSmallConstant) {
        *power = w.operand;
        return true;
    }
    if (w.kind != kTokenRealConstant || std::size_t(at) + 2 >= words.size())
        return false;
    const double v = load_token_double(&words[std::size_t(at) + 1]);
    if (!std::isfinite(v) || v != std::trunc(v))
        return false;
    const double bound = double(kMaxUnitExponent) + 1;
    *power = long(std::clamp(v, -bound, bound));
    return true;
}

} // namespace

void parse_unit_text(Unit_Handle unit)
{
    if (!unit)
        return;
    std::string text = (*unit)->name && *(*unit)->name ? *(*unit)->name : "";
    std::size_t slash = text.find('/');
    std::vector<std::string> num, den;
    std::size_t room = std::size_t(kMaxUnitFactors);
    parse_part(num, room, text.substr(0, slash));
    if (slash != std::string::npos)
        parse_part(den, room, text.substr(slash + 1));
    if (!set_unit_factors(unit, num, den))
        clear_unit_factors(unit);
}

std::string format_unit_text(Unit_Handle unit)
{
    std::string out;
    write_runs(out, factors(unit, false));
    std::vector<std::string> den = factors(unit, true);
    if (!den.empty()) {
        if (out.empty())
            out.push_back('1');
        out.push_back('/');
        write_runs(out, den);
    }
    return out;
}

void invert_unit(Unit_Handle unit)
{
    if (!unit)
        return;
    LIST *numerator = (*unit)->numerator;
    (*unit)->numerator = (*unit)->denominator;
    (*unit)->denominator = numerator;
}

Unit_Handle multiply_units(Unit_Handle a, Unit_Handle b)
{
    if (!b)
        return a;
    if (!a)
        return copy_unit_record(b);
    if (!merge_units(a, b, false)) {
        free_unit_record(a);
        return nullptr;
    }
    return a;
}

Unit_Handle divide_units(Unit_Handle a, Unit_Handle b)
{
    if (!b)
        return a;
    if (!a) {
        Unit_Handle copy = copy_unit_record(b);
        if (copy) {
            invert_unit(copy);
            name_unit_from_library(copy);
        }
        return copy;
    }
    if (!merge_units(a, b, true)) {
        free_unit_record(a);
        return nullptr;
    }
    return a;
}

Unit_Handle power_unit(Unit_Handle a, long exponent)
{
    if (!a)
        return a;
    if (exponent > kMaxUnitExponent || exponent < -kMaxUnitExponent) {
        free_unit_record(a); // no unit can hold the power
        return nullptr;
    }
    if (exponent < 0) {
        invert_unit(a);
        exponent = -exponent;
    }
    if (exponent <= 1)
        return a;
    std::vector<std::string> start_num = factors(a, false), start_den = factors(a, true);
    if ((start_num.size() + start_den.size()) * std::size_t(exponent) > 2 * std::size_t(kMaxUnitFactors)) {
        free_unit_record(a);
        return nullptr;
    }
    std::vector<std::string> num, den;
    for (long x = 0; x < exponent; ++x) {
        num.insert(num.end(), start_num.begin(), start_num.end());
        den.insert(den.end(), start_den.begin(), start_den.end());
    }
    cancel_common(num, den);
    if (!set_unit_factors(a, num, den)) {
        free_unit_record(a);
        return nullptr;
    }
    (*a)->unit_flags = 0;
    name_unit_from_library(a);
    return a;
}

void cancel_unit_factors(Unit_Handle unit)
{
    if (!unit)
        return;
    std::vector<std::string> num = factors(unit, false), den = factors(unit, true);
    std::size_t before = num.size() + den.size();
    cancel_common(num, den);
    if (num.size() + den.size() != before)
        set_unit_factors(unit, num, den);
}

Normal_Form_Result unit_normal_form(Unit_Handle unit, Unit_Handle defining, std::vector<std::string> *numerator,
                                    std::vector<std::string> *denominator)
{
    bool renames = false;
    if (!unit)
        return kNormalForm;
    return normal_form(unit, defining, *numerator, *denominator, &renames);
}

Unit_Handle normalise_unit(Unit_Handle unit)
{
    if (!unit)
        return unit;
    std::vector<std::string> num, den;
    bool renames = false;
    if (normal_form(unit, nullptr, num, den, &renames) != kNormalForm)
        return unit;
    if (num != factors(unit, false) || den != factors(unit, true)) {
        if (!set_unit_factors(unit, num, den))
            return unit;
        if (renames)
            name_unit_from_library(unit);
    }
    return unit;
}

void name_unit_from_library(Unit_Handle unit)
{
    if (!unit)
        return;
    Unit_Handle known = find_unit_by_composition(unit);
    if (known && known != unit) {
        std::string name = (*known)->name ? *(*known)->name : "";
        std::string alias = (*known)->alias ? *(*known)->alias : "";
        set_unit_name(unit, name.c_str());
        set_unit_alias(unit, alias.c_str());
        return;
    }
    if (known == unit)
        return;
    set_unit_name(unit, format_unit_text(unit).c_str());
    set_unit_alias(unit, "");
}

int compare_unit_compositions(Unit_Handle a, Unit_Handle b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return compare_compositions_raw(a, b);
}

int compare_units_normalised(Unit_Handle a, Unit_Handle b)
{
    if (!a || !b)
        return compare_unit_compositions(a, b);
    Unit_Handle na = normalise_unit(copy_unit_record(a));
    Unit_Handle nb = normalise_unit(copy_unit_record(b));
    int order = compare_unit_compositions(na, nb);
    free_unit_record(na);
    free_unit_record(nb);
    return order;
}

Unit_Handle infer_equation_units(Entity_Handle entity)
{
    STACK *stack = unit_stack();
    if (!stack || !entity || !(*entity)->defined || !(*entity)->tokens || (*entity)->token_count <= 0)
        return nullptr;
    (*entity)->entity_options &= SInt16(~kOptionUnitMismatch);
    free_stack_units(stack);
    long count = (*entity)->token_count;
    std::vector<token_type> words(static_cast<std::size_t>(count));
    Size bytes = std::min<Size>(GetHandleSize((*entity)->tokens), Size(count) * Size(sizeof(token_type)));
    std::memcpy(words.data(), *(*entity)->tokens, std::size_t(bytes));
    Simulation_Handle model = (*entity)->model;
    Unit_Handle own = Unit_Handle((*entity)->units);
    long counter = count;
    long previous = -1;
    for (long at = 0; at < count;) {
        const token_type &w = words[std::size_t(at)];
        long length = token_length(words.data(), count, at);
        bool stop = false;
        switch (w.kind) {
        case kTokenSmallConstant:
            push_unit(stack, stack_is_empty(stack) && counter == 1 ? copy_unit_record(own) : nullptr);
            break;
        case kTokenRealConstant:
            push_unit(stack, stack_is_empty(stack) && counter == 3 ? copy_unit_record(own) : nullptr);
            break;
        case kTokenValueRef:
        case kTokenEntityRef:
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity: {
            Entity_Handle ref = model ? model_entity_handle(model, w.operand) : nullptr;
            Unit_Handle units = ref ? Unit_Handle((*ref)->units) : nullptr;
            if (!units) {
                if (counter > 1)
                    set_mark(entity);
                free_stack_units(stack);
                stop = true;
            }
            push_unit(stack, copy_unit_record(units));
            break;
        }
        case kTokenOperator: {
            SInt16 op = w.operand;
            if (op >= kOpSelect && op <= kOpSubtract) {
                Unit_Handle right = pop_unit(stack);
                Unit_Handle left = pop_unit(stack);
                if (op == kOpSelect)
                    free_unit_record(pop_unit(stack));
                if (!left) {
                    push_unit(stack, right);
                } else if (right && compare_units_normalised(left, right) != 0) {
                    free_unit_record(left);
                    free_unit_record(right);
                    set_mark(entity);
                    free_stack_units(stack);
                    stop = true;
                } else {
                    free_unit_record(right);
                    push_unit(stack, left);
                }
            } else if (op == kOpMultiply || op == kOpDivide) {
                Unit_Handle right = pop_unit(stack);
                Unit_Handle left = pop_unit(stack);
                Unit_Handle result = op == kOpMultiply ? multiply_units(left, right) : divide_units(left, right);
                free_unit_record(right);
                push_unit(stack, result);
            } else if (op == kOpModulo) {
                Unit_Handle right = pop_unit(stack);
                free_unit_record(right);
            } else if (op == kOpPower) {
                Unit_Handle exponent = pop_unit(stack);
                Unit_Handle base = pop_unit(stack);
                free_unit_record(exponent);
                long power = 0;
                if (base && whole_exponent(words, previous, &power)) {
                    base = power_unit(base, power);
                    stop = !base; // a power no unit can hold: the equation has no valid unit
                }
                if (stop) {
                    set_mark(entity);
                    free_stack_units(stack);
                } else {
                    push_unit(stack, base);
                }
            }
            break;
        }
        case kTokenBuiltin: {
            SInt16 arguments = at + 1 < count ? words[std::size_t(at + 1)].kind : 0;
            if (!function_result_units(stack, w.operand, arguments)) {
                free_stack_units(stack);
                stop = true;
            }
            break;
        }
        case kTokenJump:
            free_stack_units(stack);
            break;
        default:
            break;
        }
        --counter;
        previous = at;
        at += length;
        if (stop)
            break;
    }
    Unit_Handle result = pop_unit(stack);
    free_stack_units(stack);
    return result;
}
