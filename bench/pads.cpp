// The pads of a document at a run start: 200 multi-run graph and table pads of 20 pages each,
// walked page by page with the pad-page cursor, and the curves and columns the pages gain for a
// new run (add_run_curves) with the slot of the oldest run freed again (slot_freed). The target
// is under 1 ms for a whole pass.
#include <benchmark/benchmark.h>

#include "output/pads/pads.h"
#include "output/pages/run_referrers.h"
#include "output/pages/table_pages.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <vector>

namespace {

constexpr int kPads = 200;
constexpr int kPages = 20;

struct Document {
    New_Document parts;
    SInt16 entity = -1;
};

// A pad record with its pages, without a window: graph pads hold multi-run pages with one curve
// of the entity's run 0, table pads multi-run pages with one column of it.
Handle bare_pad(Handle list, SInt16 kind, SInt16 entity)
{
    Handle pad = new_pad_record(Size(sizeof(Pad)));
    pad_of(pad).kind = kind;
    pad_of(pad).pad_list = list;
    pad_of(pad).own_window = pad_of(pad).showing_window = kNoPadWindow;
    pad_of(pad).pages = list_create(nullptr, kPages, 4, kElementHandle);
    const Model_Index variable = make_ref(current_simulation_model(), entity);
    for (int i = 0; i < kPages; ++i) {
        Handle page = new_pad_record(kind == kGraphPad ? Size(sizeof(Graph_Type)) : Size(sizeof(Table_Type)));
        page_owner(page) = pad;
        if (kind == kGraphPad) {
            Graph_Type &g = graph_of(page);
            graph_multi_run(g) = 1;
            g.curves = NewHandleClear(Size(sizeof(Curve_Type)));
            g.curve_count = 1;
            curve_variable(graph_curve(graph_of(page), 0)) = variable;
            curve_run(graph_curve(graph_of(page), 0)) = 0;
        } else {
            Table_Type &t = table_of(page);
            table_multi_run(t) = 1;
            table_variable(t) = variable;
            append_table_column(page);
            column_variable(table_column(table_of(page), 0)) = variable;
            column_run(table_column(table_of(page), 0)) = 0;
        }
        list_insert(&page, list_end(pad_of(pad).pages), pad_of(pad).pages);
    }
    pad_of(pad).page_position = list_first(pad_of(pad).pages);
    pad_of(pad).page_number = 0;
    LIST *pads = pad_list_pads(list);
    list_reserve(&reinterpret_cast<Pad_List *>(*list)->pads);
    pads = pad_list_pads(list);
    list_insert(&pad, list_end(pads), pads);
    return pad;
}

Document make_document()
{
    Document d;
    new_document("Pads", &d.parts);
    make_new_document_current(d.parts);
    auto entity = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
    (*entity)->kind = 's';
    d.entity = add_entity(current_simulation_model(), entity);
    Handle list = new_pad_list();
    (*d.parts.model)->pads = list;
    for (int i = 0; i < kPads; ++i)
        bare_pad(list, i % 2 == 0 ? kGraphPad : kTablePad, d.entity);
    return d;
}

// Back to one curve and one column per page, as before the pass.
void trim_pages()
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, -1, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        if (pad_kind(pad_at_cursor(c)) == kGraphPad) {
            graph_of(page).curve_count = 1;
            curve_run(graph_curve(graph_of(page), 0)) = 0;
        } else {
            table_of(page).column_count = 1;
            column_run(table_column(table_of(page), 0)) = 0;
        }
    }
}

void BM_CursorWalk(benchmark::State &state)
{
    Document d = make_document();
    Handle book = current_parts().book;
    for (auto _ : state) {
        int pages = 0;
        for (Pad_Page_Cursor c = first_pad_page(book, -1, false); pad_page_cursor_valid(book, c);
             c = next_pad_page(book, c))
            pages += pad_page_at(book, c) != nullptr;
        benchmark::DoNotOptimize(pages);
    }
    state.SetItemsProcessed(state.iterations() * kPads * kPages);
    dispose_book(d.parts.book);
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMicrosecond);

void BM_AddRunCurvesAndSlotFreed(benchmark::State &state)
{
    Document d = make_document();
    for (auto _ : state) {
        add_run_curves();
        slot_freed(d.entity, 0);
        state.PauseTiming();
        trim_pages();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPads * kPages);
    dispose_book(d.parts.book);
}
BENCHMARK(BM_AddRunCurvesAndSlotFreed)->Unit(benchmark::kMicrosecond);

} // namespace
