// A small model for the compiler's tests and fuzz target: a table of entities with the fields the
// compiler reads and writes, installed as the compiler's model, and the texts of the string lists
// the compiler uses (built-in names, keywords, numbered messages).
#pragma once

#include "engine/compiler/compiler_model.h"
#include "engine/compiler/tokens.h"

#include <string>
#include <vector>

struct Small_Entity {
    std::string name;
    char kind = 'c';
    UInt8 array_kind = 0;
    SInt16 equation_length = 0;
    Handle equation = nullptr;
    SInt16 input_count = 0;
    Handle inputs = nullptr;
    SInt16 dependent_count = 0;
    Handle dependents = nullptr;
    SInt16 token_count = 0;
    Handle tokens = nullptr;
    SInt16 flags = 0;
    SInt16 in_link_count = 0;
    double stock_params[7] = {1, 1, 1, 0, 0, 0, 0};
    SInt16 conversion_mode = 0;
    double conversion_value = 1;
    SInt16 option_entity_a = -1;
    SInt16 option_entity_b = -1;
    bool in_flow_chain = false;
    bool live = true;
};

struct Small_Model {
    std::vector<Small_Entity> entities;
    double dt = 1;
    bool paused = false;
    bool cycle_time = false;
    bool primary_outflow_varies = false;
    std::vector<std::pair<short, short>> paths; // connector paths from, to
};

// The model in force; install_small_model makes it the compiler's model, and installs the test
// texts and the built-in table.
Small_Model &small_model();
void install_small_model();
void clear_small_model();            // frees every handle and removes the entities
short add_small_entity(const char *name, char kind);

// Compiles with the entity's allowed inputs given as a list of indices.
short compile_small(short e, const char *text, std::vector<short> allowed);

// The compiled words of entity e.
std::vector<token_type> small_words(short e);
std::vector<short> small_inputs(short e);
std::vector<short> small_dependents(short e);
std::string small_equation(short e);

// Built-in and keyword names used by the tests.
const char *test_builtin_name(short n);
bool test_string_list_source(short list, short item, Str255 out);
