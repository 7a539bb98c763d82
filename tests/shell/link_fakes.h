// A stand-in for the tables in the link tests and the link host: table pages of a named pad with
// named columns, whose text is a row of column names and a row of values that the test sets.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <vector>

struct Fake_Table {
    std::string pad = "Stocks";
    SInt16 page = 1, pages = 1;
    std::vector<std::string> columns = {"A", "B", "C"};
    std::vector<bool> chosen;  // by column, none when short
    bool shows_time = false;
    std::string time_value = "0";
    std::string value = "1";   // every other cell
};

// Fills the links' table hooks with the fake tables; a table is a handle of a zeroed table record.
void install_fake_tables();
Handle add_fake_table(const Fake_Table &table);
Fake_Table *fake_table(Handle table);
// Frees every fake table and empties the hooks.
void reset_fake_tables();
