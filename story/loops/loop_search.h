// The feedback loops through one variable: every closed path of influence that leaves the
// variable and comes back to it without passing any variable twice. Influence runs from a
// variable to the entities whose equations use it (never into a stock that way), from a stock
// with outflow roles to its outflows, and from a flow to the stocks at its two ends, so that a
// stock is entered only through a flow. The search first numbers the strongly connected
// component of the start (only its variables can lie on a loop), asks before searching a
// component of more than 100 variables, then lists the elementary cycles in depth-first order.
// Both passes keep their own stacks, so a model of any size cannot exhaust the call stack.
//
// A loop is a LIST of Model_Index values (the start first; each element influences the next and
// the last the first), capacity equal to its length. A loop set is a LIST of loop addresses in
// the order found, capacity 50 at first; null when no loop was found.
#pragma once

#include "store/containers/list.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

#include <vector>

// Components larger than this ask the user before their loops are searched.
constexpr SInt32 kLoopSearchAskAbove = 100;
// Capacity of a new loop set and of the search path.
constexpr SInt32 kLoopSetCapacity = 50;

// The variables that `index` influences directly, in the order the search follows them, each
// once. Empty for an entity that is not live.
std::vector<SInt16> influence_links(Simulation_Handle model, SInt16 index);
// Whether `from` influences `to` directly.
bool influences(Simulation_Handle model, SInt16 from, SInt16 to);

// The variables of the start's strongly connected component (the start first when it is live).
std::vector<SInt16> loop_component(Simulation_Handle model, SInt16 start);

// The loop set of the variable; null when none was found, when the variable is not live, or
// when the component is large and the user declined to go on (*declined is then set).
LIST *find_loops(Simulation_Handle model, SInt16 start, bool *declined = nullptr);
// Frees a loop set and every loop in it.
void dispose_loop_set(LIST *loops);
// The loop at a 0-based position of a set; null past the end.
LIST *loop_set_at(const LIST *loops, SInt32 n);
SInt32 loop_set_count(const LIST *loops);

// Loops
SInt32 loop_length(const LIST *loop);
Model_Index loop_element(const LIST *loop, SInt32 n); // none past the end
// True when the loop has at least one element and every consecutive pair, the last to the first
// included, is an influence link of one model. A variable that influences itself is a loop of
// one element.
bool loop_still_valid(const LIST *loop);
// True when both exist, are non-empty, equally long and hold the same entity index at every
// position (models are not compared).
bool loops_equal(const LIST *a, const LIST *b);
// A copy of a loop (null when memory fails or for null).
LIST *copy_loop(const LIST *loop);

// The loops through a variable as plain lists of entity indexes (the variable first), in the
// order the search finds them; the loop trace of a button walks these. Empty when there are none
// or the user declined the search of a large component.
std::vector<std::vector<SInt16>> loops_through_variable(Simulation_Handle model, SInt16 entity);
// The same loops of a variable of the current model as the model-layer objects of their
// variables (an object of -1 where a variable shows none), for the loop trace on the diagram.
std::vector<std::vector<SInt16>> loop_objects_through_variable(SInt16 entity);

// The question asked before a large component is searched: true to go on. The default shows
// alert 912 with string 41 of list 1002; tests may put their own.
using Loop_Search_Ask = bool (*)(SInt32 variables);
void set_loop_search_ask(Loop_Search_Ask ask); // null puts the default back
