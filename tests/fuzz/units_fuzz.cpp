// Fuzz target of units of measure: unit texts and settings-file definitions become the units of a
// small model's variables and of the registry (over the unit library), and an equation compiled
// from the input is worked out in units: inferred, checked, written with its variables' units,
// and its units raised to powers, multiplied, divided and normalised. A text or a definition must
// end in a unit, no unit or a refusal, never in a crash, a hang or a leak.
//
// Input: lines. Byte 0 of the first line chooses how the units are given (a bit per variable:
// interned or the variable's own) and which variable takes the equation; the rest of that line is
// the equation. The next five lines give the units of a, b, the stocks s and t and the variable
// v: a line holding "##" is a settings-file definition (a user-defined unit), any other a unit
// text. Every further line is one more settings-file definition.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target units_fuzz
//   build-fuzz/bin/units_fuzz -max_total_time=600 -max_len=4096 corpus-dir tests/fuzz/corpus/units
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "engine/startup.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "engine/units/units_check.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 16;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "units_fuzz: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> lines_of(const UInt8 *data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() <= kLines; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != 0)
            lines.back().push_back(char(data[i]));
    }
    return lines;
}

// The unit a line gives a variable: a user-defined unit (the registry's), an interned text, or a
// text of the variable's own.
Unit_Handle unit_of(const std::string &line, bool interned)
{
    if (line.empty())
        return nullptr;
    if (line.find("##") != std::string::npos)
        return parse_unit_definition_text(line.c_str());
    Unit_Handle u = new_unit_record(line.c_str(), "");
    parse_unit_text(u);
    return interned ? intern_unit(u) : u;
}

SInt16 variable(UInt8 kind, const char *name)
{
    SInt16 e = create_entity(kind, true);
    check(e >= 0, "no entity");
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    return e;
}

void compile(SInt16 e, const std::string &text, const std::vector<SInt16> &allowed)
{
    Handle h = NewHandle(Size(allowed.size() * sizeof(SInt16)) + 2);
    if (!allowed.empty())
        std::memcpy(*h, allowed.data(), allowed.size() * sizeof(SInt16));
    if (compile_equation(text.c_str(), e, h, long(allowed.size())) == 1)
        (*entity_at(e))->defined = 1;
    DisposeHandle(h);
}

// Products, quotients, powers and normal forms of two units; each answer is freed again.
void combine(Unit_Handle x, Unit_Handle y, long exponent)
{
    free_unit_record(multiply_units(copy_unit_record(x), y));
    free_unit_record(divide_units(copy_unit_record(x), y));
    free_unit_record(divide_units(nullptr, y));
    free_unit_record(power_unit(copy_unit_record(x), exponent));
    Unit_Handle n = normalise_unit(copy_unit_record(x));
    Unit_Handle again = normalise_unit(copy_unit_record(n));
    check(compare_unit_compositions(n, again) == 0, "a normal form does not normalise to itself");
    free_unit_record(again);
    free_unit_record(n);
    check(compare_units_normalised(x, x) == 0, "a unit differs from itself");
    int xy = compare_units_normalised(x, y), yx = compare_units_normalised(y, x);
    check((xy == 0) == (yx == 0) && (xy < 0) == (yx > 0), "comparing is not antisymmetric");
    std::string text = format_unit_text(x);
    (void)text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        if (InitResources() < 0) // the unit library and the built-in names of the resource file
            std::abort();
        start_engine("/dev/null");
        install_compiler_model(store_compiler_model());
        ready = true;
    }
    if (size < 1)
        return 0;
    const UInt8 choice = data[0];
    std::vector<std::string> lines = lines_of(data + 1, size - 1);
    lines.resize(std::max<size_t>(lines.size(), 6));
    for (size_t i = 6; i < lines.size(); ++i)
        parse_unit_definition_text(lines[i].c_str());

    Simulation_Handle model = new_simulation_model();
    check(model != nullptr, "no model");
    set_simulation_model(model);
    const char *names[] = {"a", "b", "s", "t", "v"};
    const UInt8 kinds[] = {'c', 'c', 's', 's', 'c'};
    std::vector<SInt16> e;
    for (int i = 0; i < 5; ++i) {
        e.push_back(variable(kinds[i], names[i]));
        (*entity_at(e.back()))->units = Handle(unit_of(lines[size_t(i) + 1], choice & (1 << i)));
    }
    SInt16 flow = variable('f', "f");
    (*entity_at(flow))->units = Handle(unit_of(lines[5], choice & 0x20));
    check(add_out_link(e[2], flow) && add_in_link(flow, e[2]), "no pipe");
    check(add_in_link(e[3], flow) && add_out_link(flow, e[3]), "no pipe");
    for (int i = 0; i < 4; ++i)
        compile(e[size_t(i)], "1", {});
    SInt16 owner = choice & 0x40 ? flow : e[4];
    compile(owner, lines[0], {e[0], e[1], e[2], e[3]});
    compile(choice & 0x40 ? e[4] : flow, "a", {e[0]});

    Unit_Handle inferred = infer_equation_units(entity_at(owner));
    free_unit_record(inferred);
    check_model_units();
    if (Handle text = equation_in_units_text(entity_at(owner)))
        DisposeHandle(text);
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        Unit_Handle x = Unit_Handle((*entity_at(e[i]))->units), y = Unit_Handle((*entity_at(e[i + 1]))->units);
        unit_in_use(x);
        combine(x, y, long(SInt8(choice)) * 3);
    }
    LIST *list = collect_unit_list();
    list_dispose(list);
    std::map<std::string, std::string> section;
    write_unit_prefs([&](const char *key, const char *value) { section[key] = value; });

    set_simulation_model(nullptr);
    dispose_simulation_model(model);
    // The next input meets the library alone again.
    dispose_unit_library();
    start_unit_library();
    return 0;
}
