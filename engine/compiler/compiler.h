// The equation compiler's entry: turns an entity's equation text into its compiled equation by
// the form its kind asks for (a general expression, a constant list of an arrayed entity, or the
// value list of a conveyor or queue), checks that every connected entity is used, folds constant
// expressions, stores text and words and rebuilds the input and dependent links. A refusal
// leaves a message and a character range to select, and leaves the entity as it was.
#pragma once

#include "engine/compiler/lexer.h"
#include "toolbox/types.h"

#include <cstddef>

// Starting
// Sets up the compiler; call once at program start, after init_builtin_functions.
void init_equation_compiler();

// Compiling
// Compiles `text` (zero-terminated Mac Roman; it may be the entity's own equation text) as the
// equation of entity `e`, with the entities it may name in `allowed` (SInt16 indices; a count of
// -1 builds the list of entities connected to it). Answers 1 accepted or 0 refused; the refusal
// is described by compile_message, message_list/message_item and error_start/error_end of the
// compiler state, or by conditional_builtin_hit for a built-in barred in a conditional branch.
short compile_equation(const char *text, short e, Handle allowed, long allowed_count);
// The longest equation text (its stored length is 16-bit); a longer one is refused with list
// 1000 item kEquationTooLongItem, a format naming the variable.
constexpr std::size_t kMaxEquationLength = 32766;
constexpr short kEquationTooLongItem = 69;

// The general form for the current entity, under its own recovery: answers 1 with a new handle
// of `*count` words (null for none), or 0 with none.
short compile_expression(const char *text, Handle *tokens, long *count);

// Evaluation-stack cells the words need in the worst case (every branch run, as in the final
// pass of a run); equations needing more than kEvaluationStackCells are refused.
constexpr long kEvaluationStackCells = 500;
long evaluation_depth(const token_type *words, long count);

// Steps of the value lists of queues and conveyors; they set the message and answer false
// instead of abandoning.
bool accept_list_number(char kind);
bool check_conveyor_value(char kind, bool is_list, double slot_param, double capacity, double value_limit,
                          double *running_total);

// Inputs and dependents. Each pair of lists stays symmetric: e lists i among its inputs exactly
// when i lists e among its dependents.
void relink_entity_inputs(short e);
void link_entity_input(short entity, short input, bool add);
bool is_input_of(short input, short entity);
void append_input(short input, short entity);
void append_dependent(short entity, short input);
void remove_input(short input, short entity);
void remove_dependent(short entity, short input);

// The compiled equation of an entity: constant equations and value lists.
bool entity_is_constant_equation(short e);
double entity_constant_equation_value(short e);
void entity_next_list_constant(short e, long *position, double *value);
