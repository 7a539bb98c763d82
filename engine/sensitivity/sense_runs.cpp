#include "engine/sensitivity/sense_runs.h"

#include "engine/builtins/builtin_services.h"
#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_values.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr SInt16 kRunMenu = 406;
constexpr SInt16 kRunItem = 1;
constexpr SInt16 kSensitivityItem = 6;
constexpr short kSensitivityButton = 6;

// One varied definition as it was before the set, or (while swapped in) as the run has it.
struct Saved_Definition {
    SInt16 entity = -1;
    SInt16 code = kSenseEquation;
    SInt16 equation_length = 0; // equation entries
    Handle equation = nullptr;
    double saved_value = 0;     // parameter entries: the value as the dialog shows it
    double raw_value = 0;       // the field itself, restored exactly
    SInt16 side_entity = -1;    // the flow whose equation a 'D' or 'R' value also sets
    SInt16 side_length = 0;
    Handle side_equation = nullptr;
};

std::vector<Saved_Definition> g_saved;
bool g_have_saved = false;
Handle g_saved_setup = nullptr; // the set-up whose set saved them
Sense_Run_Starter g_starter = nullptr;

entity_struct *rec(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    return h ? *h : nullptr;
}

double *parameter_field(SInt16 entity, SInt16 code)
{
    entity_struct *e = rec(entity);
    if (!e)
        return nullptr;
    switch (code) {
    case kSenseTransitTime: return &e->stock_params[kParamTransitTime];
    case kSenseCapacity: return &e->stock_params[kParamCapacity];
    case kSenseInflowLimit:
    case kSenseCookTime: return &e->stock_params[kParamInflowLimit];
    case kSenseFillTime: return &e->stock_params[kParamRoom];
    case kSenseFraction: return &e->value_slots[kSlotNoLeak];
    case kSenseConversion:
        // A factor entity's index (mode 2) never takes a run value.
        return e->conversion_mode == kConversionConstant ? &e->conversion_value : nullptr;
    default: return nullptr;
    }
}

// The flow whose equation follows a 'D' or 'R' value; -1 when none.
SInt16 side_entity_of(SInt16 entity, SInt16 code)
{
    if (code == kSenseTransitTime)
        return primary_out_link(entity);
    if (code == kSenseCookTime)
        return first_out_link(entity);
    return -1;
}

// Compiles the entity from its own equation text.
void recompile_own_text(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e || !e->equation)
        return;
    compile_equation(*e->equation, entity, nullptr, -1);
}

void set_constant_equation(SInt16 entity, double value)
{
    if (!rec(entity))
        return;
    char text[40];
    format_sense_value(value, text, sizeof text);
    compile_equation(text, entity, nullptr, -1);
}

// The entity's equation handle moves to the caller; the entity gets a copy of the text (or an
// empty text), which the next compile replaces.
bool take_equation(SInt16 entity, SInt16 *length, Handle *equation, bool keep_text)
{
    entity_struct *e = rec(entity);
    Handle copy = nullptr;
    if (keep_text && e->equation) {
        copy = e->equation;
        if (HandToHand(&copy) != noErr)
            return false;
    } else {
        copy = NewHandleClear(1);
        if (!copy)
            return false;
    }
    e = rec(entity);
    *length = e->equation_length;
    *equation = e->equation;
    e->equation = copy;
    e->equation_length = keep_text ? *length : 0;
    return true;
}

// Exchanges the entity's equation with the one kept, and compiles what the entity now holds.
void exchange_equation(SInt16 entity, SInt16 *length, Handle *equation)
{
    entity_struct *e = rec(entity);
    if (!e)
        return;
    std::swap(e->equation_length, *length);
    std::swap(e->equation, *equation);
    recompile_own_text(entity);
}

bool side_already_saved(SInt16 side)
{
    for (const Saved_Definition &d : g_saved)
        if ((d.code == kSenseEquation && d.entity == side) || d.side_entity == side)
            return true;
    return false;
}

// The parameter code of an entry: its allow row's code when the row still names the entity.
SInt16 entry_code(Sense_Setup_Handle setup, SInt16 i)
{
    select_struct *s = sense_entry(setup, i);
    allow_struct *a = sense_allow(setup, s->allow_row);
    if (a && a->entity == s->entity)
        return a->code;
    return s->code;
}

void save_definitions(Sense_Setup_Handle setup)
{
    g_saved.clear();
    g_have_saved = true;
    g_saved_setup = reinterpret_cast<Handle>(setup);
    for (SInt16 i = 0; i < sense_select_count(setup); ++i) {
        Saved_Definition d;
        d.entity = sense_select_entity(setup, i);
        if (!rec(d.entity)) {
            d.entity = -1;
            g_saved.push_back(d);
            continue;
        }
        d.code = sense_select_code(setup, i) != kSenseEquation ? entry_code(setup, i) : SInt16(kSenseEquation);
        if (d.code != kSenseEquation) {
            if (double *field = parameter_field(d.entity, d.code))
                d.raw_value = *field;
            d.saved_value = sensitivity_parameter(d.entity, d.code);
            SInt16 side = side_entity_of(d.entity, d.code);
            if (side >= 0 && rec(side) && !side_already_saved(side) &&
                take_equation(side, &d.side_length, &d.side_equation, true))
                d.side_entity = side;
        } else if (!take_equation(d.entity, &d.equation_length, &d.equation, false)) {
            d.entity = -1; // out of memory: the entity keeps its definition and is not varied
        }
        g_saved.push_back(d);
    }
}

void release_saved()
{
    for (Saved_Definition &d : g_saved) {
        if (d.equation)
            DisposeHandle(d.equation);
        if (d.side_equation)
            DisposeHandle(d.side_equation);
    }
    g_saved.clear();
    g_have_saved = false;
    g_saved_setup = nullptr;
}

// Every saved definition back in the model, last saved first so that shared flows end as they
// were before the first.
void restore_definitions()
{
    for (auto d = g_saved.rbegin(); d != g_saved.rend(); ++d) {
        if (d->entity < 0 || !rec(d->entity))
            continue;
        if (d->code == kSenseEquation) {
            exchange_equation(d->entity, &d->equation_length, &d->equation);
        } else if (double *field = parameter_field(d->entity, d->code)) {
            *field = d->raw_value;
        }
        if (d->side_entity >= 0 && rec(d->side_entity))
            exchange_equation(d->side_entity, &d->side_length, &d->side_equation);
    }
    release_saved();
}

// The model's definitions and the saved ones change places (twice: as they were).
void swap_definitions()
{
    for (auto d = g_saved.rbegin(); d != g_saved.rend(); ++d) {
        if (d->entity < 0 || !rec(d->entity))
            continue;
        if (d->code == kSenseEquation) {
            exchange_equation(d->entity, &d->equation_length, &d->equation);
        } else if (double *field = parameter_field(d->entity, d->code)) {
            std::swap(*field, d->raw_value);
        }
        if (d->side_entity >= 0 && rec(d->side_entity))
            exchange_equation(d->side_entity, &d->side_length, &d->side_equation);
    }
}

void end_set(Sense_Setup_Handle setup)
{
    restore_definitions();
    set_sense_next_run(setup, 0);
    svc_enable_menu_item(kRunMenu, kRunItem, true);
    svc_enable_menu_item(kRunMenu, kSensitivityItem, true);
    if (shell_services().set_palette_button)
        shell_services().set_palette_button(kSensitivityButton, false);
}

void start_run_of_set(Sense_Setup_Handle setup)
{
    set_sense_page_due(setup, true);
    apply_sensitivity_run_values(sense_next_run(setup));
    SInt16 started = SInt16(sense_next_run(setup) + 1);
    set_sense_next_run(setup, started);
    if (g_starter)
        g_starter();
    else
        run_model();
    // A run that a check or the run order refused leaves the model stopped with this run still
    // next: the set is given up and its definitions restored (a check may have done so already).
    if (run_state().state == kRunStopped && g_have_saved && sense_next_run(setup) == started)
        abandon_sensitivity_runs();
}
}

bool sensitivity_on()
{
    return sensitivity_on(current_setup());
}

SInt16 sense_next_run()
{
    return sense_next_run(current_setup());
}

void set_sense_next_run(SInt16 run)
{
    set_sense_next_run(current_setup(), run);
}

SInt16 sense_run_count()
{
    return sense_run_count(current_setup());
}

void set_sense_run_starter(Sense_Run_Starter starter)
{
    g_starter = starter;
}

void start_sensitivity_runs()
{
    Sense_Setup_Handle setup = current_setup();
    if (!setup)
        return;
    if (sense_next_run(setup) < sense_run_count(setup))
        start_run_of_set(setup);
    else
        apply_sensitivity_run_values(sense_next_run(setup));
}

void start_next_sensitivity_run()
{
    Sense_Setup_Handle setup = current_setup();
    if (setup && sense_next_run(setup) < sense_run_count(setup))
        start_run_of_set(setup);
}

void restore_sense_definitions()
{
    end_set(current_setup());
}

void abandon_sensitivity_runs()
{
    Sense_Setup_Handle setup = current_setup();
    end_set(setup);
    set_sense_page_due(setup, false);
}

void apply_sensitivity_run_values(SInt16 run)
{
    Sense_Setup_Handle setup = current_setup();
    if (!setup)
        return;
    UInt32 began = TickCount();
    if (run >= sense_run_count(setup)) {
        end_set(setup);
        return;
    }
    if (run == 0 && !g_have_saved)
        save_definitions(setup);
    bool watch = false;
    SInt16 entries = sense_select_count(setup);
    for (SInt16 i = 0; i < entries && i < SInt16(g_saved.size()); ++i) {
        if (run == 1 && !watch && TickCount() - began > 40) {
            watch = true;
            if (shell_services().set_watch_cursor)
                shell_services().set_watch_cursor(true);
        }
        const Saved_Definition &d = g_saved[std::size_t(i)];
        if (d.entity < 0 || !rec(d.entity))
            continue;
        double value = sense_select_value(setup, i, run);
        if (d.code != kSenseEquation)
            set_sensitivity_parameter(d.entity, d.code, value);
        else
            set_constant_equation(d.entity, value);
    }
}

void set_sensitivity_parameter(SInt16 entity, SInt16 code, double value)
{
    double *field = parameter_field(entity, code);
    if (!field)
        return;
    if (code == kSenseFraction) {
        SInt16 source = first_in_link(entity);
        if (primary_outflow_varies(source)) {
            value *= 0.01;
        } else {
            entity_struct *s = rec(source);
            double transit = s ? s->stock_params[kParamTransitTime] : 0;
            if (transit == 0 || !std::isfinite(transit))
                return; // no amount to take a fraction of
            value /= transit;
        }
        field = parameter_field(entity, code);
    }
    *field = value;
    SInt16 side = side_entity_of(entity, code);
    if (side >= 0)
        set_constant_equation(side, value);
}

bool sense_fraction_in_percent(SInt16 flow, double *amount_limit)
{
    const SInt16 source = first_in_link(flow);
    if (primary_outflow_varies(source))
        return true;
    const entity_struct *s = rec(source);
    if (amount_limit)
        *amount_limit = s ? s->stock_params[kParamTransitTime] : 0;
    return false;
}

double sensitivity_parameter(SInt16 entity, SInt16 code)
{
    double *field = parameter_field(entity, code);
    if (!field)
        return 0;
    double value = *field;
    if (code != kSenseFraction)
        return value;
    SInt16 source = first_in_link(entity);
    if (primary_outflow_varies(source))
        return value * 100;
    entity_struct *s = rec(source);
    return s ? s->stock_params[kParamTransitTime] * value : value;
}

bool sense_definitions_saved()
{
    return g_have_saved;
}

bool sense_definitions_touch(SInt16 entity)
{
    for (const Saved_Definition &d : g_saved)
        if (d.entity == entity || d.side_entity == entity)
            return true;
    return false;
}

void with_original_sense_definitions(const std::function<void()> &body)
{
    if (!g_have_saved) {
        body();
        return;
    }
    swap_definitions();
    body();
    swap_definitions();
}

Handle sense_original_equation(SInt16 entity)
{
    for (const Saved_Definition &d : g_saved) {
        if (d.code == kSenseEquation && d.entity == entity)
            return d.equation;
        if (d.side_entity == entity)
            return d.side_equation;
    }
    return nullptr;
}

bool sensitivity_set_wanted()
{
    Sense_Setup_Handle setup = current_setup();
    if (!sensitivity_on(setup))
        return false;
    if (!(*setup)->selections) {
        set_sensitivity_on(setup, false);
        return false;
    }
    return true;
}

void install_sensitivity_services()
{
    // A set-up freed with its document while a set is paused: the model goes with it, so the
    // saved definitions are only released.
    store_services().dispose_sense_setup = [](Handle setup) {
        if (setup && setup == g_saved_setup)
            release_saved();
        dispose_sense_setup(setup);
    };
    engine_services().sensitivity_run_on = [] { return sensitivity_on(); };
    builtin_services().sensitivity_next_run = [] { return SInt32(sensitivity_on() ? sense_next_run() : 0); };
}
