// A small run for the evaluator's tests: a Simulation_Model of plain entities whose compiled
// equations are written word by word, and a driver that plays the phases and substeps of a run
// (initial values, Euler or Runge-Kutta steps, the final pass) over the entities in the order
// they were added, the way the simulation step calls the evaluator.
#pragma once

#include "engine/compiler/tokens.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"

#include <vector>

// Builds compiled words in postfix order.
struct Words {
    std::vector<token_type> w;
    Words &num(double v);                      // kind 0 when it fits, else kind 7
    Words &val(SInt16 entity);                 // kind 1
    Words &ent(SInt16 entity);                 // kind 2
    Words &op(SInt16 code);                    // kind 3
    Words &call(short builtin, short args, bool stateful); // kind 4 with argument word and slot
    Words &raw(SInt16 kind, SInt16 operand);
    // if c then a else b, each given as words.
    static Words conditional(const Words &c, const Words &a, const Words &b);
    Words &append(const Words &more);
    long size() const { return long(w.size()); }
};

struct Eval_Run {
    Simulation_Handle model = nullptr;
    std::vector<SInt16> order; // entities in evaluation order

    explicit Eval_Run(double dt = 1, double start = 0, double stop = 100, UInt8 method = kEuler);
    ~Eval_Run();
    Eval_Run(const Eval_Run &) = delete;
    Eval_Run &operator=(const Eval_Run &) = delete;

    SInt16 add(UInt8 kind, const Words &words, bool evaluated = true); // a defined entity
    SInt16 add_value(UInt8 kind, double value);                      // not evaluated
    entity_struct &at(SInt16 e);
    double value(SInt16 e);
    token_type *words(SInt16 e);
    UInt32 slot_at(SInt16 e, long word);        // the state slot word at that index

    void initialise();                          // phase 0 at the start time
    void step();                                // one DT by the method
    void final_pass();                          // phase 2; run count + 1
    void evaluate_all();
};

// The words of the whole equation of one builtin call with constant arguments.
double eval_words(Words words);

#include "engine/builtins/builtin_table.h"
#include <initializer_list>

// Calls a routine with arguments in the order written; the last one lies at the lowest address.
double call_builtin(Builtin_Routine routine, std::initializer_list<double> args, UInt32 *slot = nullptr);
