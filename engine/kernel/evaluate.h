// The evaluator: a stack machine that runs compiled equations (token words in postfix order) and
// answers one double, and evaluate_equation, which decides for one entity at one moment of a run
// where its value comes from (a frozen substitute, its initial value, the input device that drives
// it, or its equation with placeholder values for inputs hidden during a story), stores it, reports
// undefined results to run control and applies the entity's graphical function.
//
// The stack is made once (init_evaluator); an evaluation allocates nothing and calls only the
// operator and built-in routines. It is not re-entrant.
#pragma once

#include "engine/builtins/builtin_table.h"
#include "engine/compiler/tokens.h"
#include "toolbox/types.h"

// What evaluate_equation asks of the modules around it. Entries left null answer: no driving
// device, draw flags 0, no input hidden, and nothing is reported.
struct Evaluator_Services {
    // True when an interface object drives the entity now: its device object, or a switch linked
    // to it in the current Act; not a graphical input or a button; no sensitivity run on it.
    bool (*device_drives)(SInt16 entity);
    // The driving object's value (a switch that does not drive its variable itself is linked for
    // the read and unlinked again).
    double (*device_value)(SInt16 entity);
    // True when both answers above hold for the entity while device_change_count() stands and,
    // when *watch is set to an entity (else -1), while that entity's value stays the same (a
    // group member's share of its stock); false while a pulse runs. Null: they never hold.
    bool (*device_steady)(SInt16 entity, SInt16 *watch);
    // draw_flags of the model layer (bit 0x100 keeps a run going on undefined values, 0x400 a
    // story is being told).
    SInt32 (*model_layer_draw_flags)();
    // During a story: whether the input's object, or the connector from it to the entity's
    // object, is hidden.
    bool (*input_hidden)(SInt16 entity, SInt16 input);
    // Run control keeps the first entity of a run whose value became NaN or infinite.
    void (*report_undefined)(SInt16 entity);
    // Stops the run from inside an evaluation (after the illegal-token alert).
    void (*stop_run)();
    // The table of the graphical input that drives the entity, when one does.
    bool (*device_graphical_function)(SInt16 entity, const double **x, const double **y, SInt16 *count,
                                      SInt16 *mode);
};
Evaluator_Services &evaluator_services();
void reset_evaluator_services();

// Run flags (eval_state) the evaluator reads.
enum : SInt16 {
    kEvalOutsidePartial = 0x0002, // outside a partial run but connected to it
    kEvalFrozen = 0x0010,         // the value is held in the substitute value
    kEvalHiddenZero = 0x0020,     // a hidden input reads as 0
    kEvalHiddenOne = 0x0040,      // reads as 1
    kEvalHiddenTenth = 0x0080,    // reads as 0.1
    kEvalHiddenMask = 0x00E0,
};

constexpr long kEvaluatorStackCells = 500;

// Starting
// Installs the built-in routines and makes the stack unless it exists; a second call keeps it.
void init_evaluator();
// Lets the next illegal built-in number show its alert again (called when a run starts).
void reset_evaluator_alerts();

// Evaluating
// Runs `count` words and answers the value on top of the stack (0 for no words). Stateful calls
// write their state number back into their slot word. Malformed words (a stack that would
// overflow or underflow, a jump that does not go forward) end the evaluation with the undefined
// value.
double evaluate_words(token_type *words, long count);
// The same on a tokens handle, storing the result.
void evaluate_tokens(Handle tokens, long count, double *out);
// Computes and stores the entity's value for the current run phase.
void evaluate_equation(SInt16 entity);
// True when a driving device's value is taken now (initial values, the final pass, the
// recording substep of a step); at the other substeps a driven variable keeps its value.
bool device_value_taken_now();

// Replaces the entity's value by the output of its graphical function (or of the graphical input
// that drives it); no extrapolation beyond the ends.
void lookup_graphical_function(SInt16 entity);
// The output of that function for `input`: `input` itself when the entity has no table.
double graphical_function_output(SInt16 entity, double input);
// The routine the evaluator calls for built-in n (null outside the table or for none); the
// compact execution form calls the same.
Builtin_Routine evaluator_builtin_routine(short n);
// The graphical function of points x[0..n-1] (ascending) and y at x; mode 0 interpolates, 1
// steps, any other mode answers x itself.
double graphical_function_value(double x, const double *xs, const double *ys, long n, SInt16 mode);
