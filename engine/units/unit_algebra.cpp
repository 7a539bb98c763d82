#include "engine/units/unit_algebra.h"

#include "engine/compiler/tokens.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::string> factors(Unit_Handle unit, bool denominator)
{
    std::vector<std::string> out;
    for (SInt32 i = 0, n = unit_factor_count(unit, denominator); i < n; ++i)
        out.push_back(unit_factor(unit, denominator, i));
    return out;
}

void set_factors(Unit_Handle unit, const std::vector<std::string> &numerator,
                 const std::vector<std::string> &denominator)
{
    clear_unit_factors(unit);
    for (const std::string &f : numerator)
        add_unit_factor(unit, false, f.c_str());
    for (const std::string &f : denominator)
        add_unit_factor(unit, true, f.c_str());
}

// Merges b's composition (inverted when asked) into a, clears a's flags, cancels and names it.
void merge_units(Unit_Handle a, Unit_Handle b, bool invert)
{
    for (const std::string &f : factors(b, false))
        add_unit_factor(a, invert, f.c_str());
    for (const std::string &f : factors(b, true))
        add_unit_factor(a, !invert, f.c_str());
    (*a)->unit_flags = 0;
    cancel_unit_factors(a);
    name_unit_from_library(a);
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

void parse_part(Unit_Handle unit, bool denominator, const std::string &text)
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
                if (*stop == '\0' && n > 0 && n <= 255)
                    count = n;
            }
            next = exponent_end + 1;
        } else if (factor == "1") {
            count = 0;
        }
        if (!factor.empty())
            for (long i = 0; i < count; ++i)
                add_unit_factor(unit, denominator, factor.c_str());
        if (end >= text.size())
            break;
        at = next;
    }
}

// Expands one factor through its registered definition; true when the unit changed.
bool expand_unit_factor(Unit_Handle unit, bool denominator, const std::string &factor)
{
    Unit_Handle definition = find_unit_by_name(factor.c_str());
    if (!definition || definition == unit)
        return false;
    std::vector<std::string> d_num = factors(definition, false);
    std::vector<std::string> d_den = factors(definition, true);
    if (d_num.empty() && d_den.empty())
        return false;
    std::vector<std::string> num = factors(unit, false);
    std::vector<std::string> den = factors(unit, true);
    std::vector<std::string> &own = denominator ? den : num;
    std::vector<std::string> &other = denominator ? num : den;
    if (d_num.size() == 1 && d_den.empty()) {
        if (d_num[0] == factor)
            return false;
        for (std::string &f : own)
            if (f == factor) {
                f = d_num[0];
                break;
            }
        set_factors(unit, num, den);
        return true;
    }
    for (auto it = own.begin(); it != own.end(); ++it)
        if (*it == factor) {
            own.erase(it);
            break;
        }
    own.insert(own.end(), d_num.begin(), d_num.end());
    other.insert(other.end(), d_den.begin(), d_den.end());
    set_factors(unit, num, den);
    cancel_unit_factors(unit);
    name_unit_from_library(unit);
    return true;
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

} // namespace

void parse_unit_text(Unit_Handle unit)
{
    if (!unit)
        return;
    clear_unit_factors(unit);
    std::string text = (*unit)->name && *(*unit)->name ? *(*unit)->name : "";
    std::size_t slash = text.find('/');
    parse_part(unit, false, text.substr(0, slash));
    if (slash != std::string::npos)
        parse_part(unit, true, text.substr(slash + 1));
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
    merge_units(a, b, false);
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
    merge_units(a, b, true);
    return a;
}

Unit_Handle power_unit(Unit_Handle a, long exponent)
{
    if (!a)
        return a;
    if (exponent < 0) {
        invert_unit(a);
        exponent = -exponent;
    }
    Unit_Handle start = copy_unit_record(a);
    if (!start)
        return a;
    for (long x = exponent; x - 1 > 0; --x)
        merge_units(a, start, false);
    free_unit_record(start);
    return a;
}

void cancel_unit_factors(Unit_Handle unit)
{
    if (!unit)
        return;
    std::vector<std::string> num = factors(unit, false);
    std::vector<std::string> den = factors(unit, true);
    std::vector<std::string> kept;
    bool changed = false;
    for (const std::string &f : num) {
        auto match = std::find(den.begin(), den.end(), f);
        if (match != den.end()) {
            den.erase(match);
            changed = true;
        } else {
            kept.push_back(f);
        }
    }
    if (changed)
        set_factors(unit, kept, den);
}

Unit_Handle normalise_unit(Unit_Handle unit)
{
    if (!unit)
        return unit;
    // Every expansion either replaces a factor or removes a non-base one; a bound keeps a
    // circular set of definitions from looping for ever.
    for (int rounds = 0; rounds < 10000; ++rounds) {
        bool changed = false;
        for (bool denominator : {false, true}) {
            for (const std::string &f : factors(unit, denominator))
                if (expand_unit_factor(unit, denominator, f)) {
                    changed = true;
                    break;
                }
            if (changed)
                break;
        }
        if (!changed)
            break;
    }
    cancel_unit_factors(unit);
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
                if (previous >= 0 && words[std::size_t(previous)].kind == kTokenSmallConstant)
                    base = power_unit(base, words[std::size_t(previous)].operand);
                push_unit(stack, base);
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
