// Arrayed entities and compiled equations: the hooks through which the lexer reads and fits the
// subscripts of references to arrayed entities, and the distribution of an arrayed entity's one
// compiled equation to its elements, each getting its own token array with every subscripted
// reference resolved for that element.
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

// Installs the store's arrayed entities as the compiler's array hooks.
void install_store_array_hooks();

// Gives every element of arrayed entity `ref` its own compiled equation (its constant from a
// constant list, or the general equation with subscripted references resolved), marks each with
// the arrayed entity's defined state and drops the arrayed entity's compiled form. Nothing unless
// the reference is valid, arrayed and its elements exist.
void distribute_compiled_equation(Model_Index ref);
// Frees the entity's compiled words, unless it is a constant equation of an all-constant array;
// a constant list leaves the single word (0, 0).
void drop_compiled_equation(SInt16 index);
