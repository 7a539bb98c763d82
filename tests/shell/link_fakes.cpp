// A stand-in for the tables in the link tests and the link host.
#include "tests/shell/link_fakes.h"

#include "shell/links/link_hooks.h"
#include "store/interface/pad_records.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// Pairs each table handle with the Fake_Table a test described and answers the link code's table
// hooks from that list. The handle of a pad record serves as the key, and the hooks look it up
// through fake_table. A pointer from fake_table holds only until the next table is added, as the
// vector may move its entries.
struct Entry {
    Handle handle;
    Fake_Table table;
};
std::vector<Entry> g_tables;

// Columns count from 1 here, so column 3 reads element 2; column 0 and columns past a short list
// are not chosen.
bool chosen(const Fake_Table &t, SInt16 column)
{
    return column >= 1 && size_t(column) <= t.chosen.size() && t.chosen[size_t(column - 1)];
}

std::string text_of(Handle table, const SET *columns)
{
    const Fake_Table *t = fake_table(table);
    std::string names, values;
    auto add = [&](const std::string &name, const std::string &value) {
        names += (names.empty() ? "" : "\t") + name;
        values += (values.empty() ? "" : "\t") + value;
    };
    // Bit -1 stands for time and bit 0 for the first column: bits -1 and 0 give "Time\tA\r0\t1"
    // with the default values.
    if (bitset_test(-1, columns))
        add("Time", t->time_value);
    for (size_t c = 0; c < t->columns.size(); ++c)
        if (bitset_test(SInt32(c), columns))
            add(t->columns[c], t->value);
    return names + "\r" + values;
}

} // namespace

void install_fake_tables()
{
    Link_Table_Hooks &h = link_table_hooks();
    h.table_exists = [](Handle table) { return fake_table(table) != nullptr; };
    h.pad_name = [](Handle table, char *out, Size size) {
        // strncpy writes no terminator when the name fills the space, so the last byte is set
        // apart: size 4 turns "Stocks" into "Sto".
        std::strncpy(out, fake_table(table)->pad.c_str(), size_t(size - 1));
        out[size - 1] = 0;
    };
    h.page = [](Handle table, SInt16 *number, SInt16 *count) {
        *number = fake_table(table)->page;
        *count = fake_table(table)->pages;
    };
    h.column_count = [](Handle table) { return SInt16(fake_table(table)->columns.size()); };
    h.column_chosen = [](Handle table, SInt16 column) { return chosen(*fake_table(table), column); };
    h.shows_time = [](Handle table) { return fake_table(table)->shows_time; };
    h.table_text = text_of;
}

Handle add_fake_table(const Fake_Table &table)
{
    Handle h = new_pad_record(Size(sizeof(Table_Type)));
    if (h)
        g_tables.push_back(Entry{h, table});
    return h;
}

Fake_Table *fake_table(Handle table)
{
    for (Entry &e : g_tables)
        if (e.handle == table)
            return &e.table;
    return nullptr;
}

void reset_fake_tables()
{
    for (Entry &e : g_tables)
        DisposeHandle(e.handle);
    g_tables.clear();
    link_table_hooks() = Link_Table_Hooks{};
}
