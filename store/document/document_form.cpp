/*
 * Tells whether a document would be saved differently at two moments, by comparing the complete
 * bytes of two saves made in memory. For each such form, Held_Fields walks the live book, notes
 * the fields that count as no edit and overwrites them with fixed values; write_document_bytes
 * then runs, and leaving the scope puts the fields back. When records are asked for, a hook
 * installed for the write collects each record's type and extent, from which form_difference names
 * the first record that differs. Form_Watch keeps the form taken at its construction and compares
 * it with a fresh one on demand.
 */
#include "store/document/document_form.h"

#include "store/containers/list.h"
#include "store/containers/list_cursor.h"
#include "store/document/document_file.h"
#include "store/interface/pad_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/document/print_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

// --- The document's drawings and pads ---

// Each drawing of the book once: the layers of every Model and the pages of every Act.
void each_drawing(Book_Handle book, const std::function<void(Drawing_Handle)> &visit)
{
    // Keyed by handle: insert().second is true only the first time, so a drawing reached through
    // two lists is visited once. Held_Fields depends on this, because a second visit would note
    // the values it had already overwritten.
    std::unordered_set<const void *> seen;
    auto drawing = [&](Drawing_Handle d) {
        if (d && seen.insert(d).second)
            visit(d);
    };
    auto pages = [&](List_Handle list) {
        for (SInt32 i = 0; list && i < list_cursor_count(list); ++i)
            if (auto s = static_cast<Scene_Handle>(list_cursor_nth(list, i)); s && *s)
                drawing((*s)->drawing);
    };
    // The two sequence lists go through the same walk as scenes and panels. A scene that stands in
    // several of them adds its drawing only once.
    auto act = [&](Act_Handle a) {
        if (!a || !*a)
            return;
        pages((*a)->scenes);
        pages((*a)->panels);
        pages((*a)->sequence_1);
        pages((*a)->sequence_2);
    };
    if (!book || !*book)
        return;
    act(reinterpret_cast<Act_Handle>((*book)->act));
    for (SInt32 i = 0; (*book)->list && i < list_cursor_count((*book)->list); ++i) {
        // A Play is read through the same record type as the Book: its act is one Act, and its own
        // list holds further Acts.
        auto play = static_cast<Book_Handle>(list_cursor_nth((*book)->list, i));
        if (!play || !*play)
            continue;
        if (auto m = reinterpret_cast<Manuscript_Handle>((*play)->manuscript); m && *m && (*m)->model) {
            drawing(model_layer_drawing((*m)->model));
            drawing(process_layer_drawing((*m)->model));
        }
        act(reinterpret_cast<Act_Handle>((*play)->act));
        for (SInt32 k = 0; (*play)->list && k < list_cursor_count((*play)->list); ++k)
            act(static_cast<Act_Handle>(list_cursor_nth((*play)->list, k)));
    }
}

// Each Act of the book once: the Book-level Act and every Play's.
void each_act(Book_Handle book, const std::function<void(Act_Handle)> &visit)
{
    std::unordered_set<const void *> seen;
    auto act = [&](Handle a) {
        // The size test comes before the cast, so a handle whose block is too small for an
        // Act_Record is passed over and visitors may read every field of the Act they get.
        if (a && *a && GetHandleSize(a) >= Size(sizeof(Act_Record)) && seen.insert(a).second)
            visit(reinterpret_cast<Act_Handle>(a));
    };
    if (!book || !*book)
        return;
    act((*book)->act);
    for (SInt32 i = 0; (*book)->list && i < list_cursor_count((*book)->list); ++i) {
        auto play = static_cast<Book_Handle>(list_cursor_nth((*book)->list, i));
        if (!play || !*play)
            continue;
        act((*play)->act);
        for (SInt32 k = 0; (*play)->list && k < list_cursor_count((*play)->list); ++k)
            act(static_cast<Handle>(list_cursor_nth((*play)->list, k)));
    }
}

// Each Model of the book (one per Play) and each print record (the Book's and every Play's).
void each_play(Book_Handle book, const std::function<void(Book_Handle)> &visit)
{
    if (!book || !*book)
        return;
    // The Book itself is visited before its Plays, so a visitor must cope with a record that
    // yields no Model or no print setup.
    visit(book);
    for (SInt32 i = 0; (*book)->list && i < list_cursor_count((*book)->list); ++i)
        if (auto play = static_cast<Book_Handle>(list_cursor_nth((*book)->list, i)); play && *play)
            visit(play);
}

// Expects a play that is neither null nor empty, which each_play ensures. Answers null when the
// Manuscript is absent or its block is too small, and also when the Manuscript holds no Model, so
// callers test the result.
Model_Handle play_model(Book_Handle play)
{
    auto m = reinterpret_cast<Manuscript_Handle>((*play)->manuscript);
    return m && *m && GetHandleSize(reinterpret_cast<Handle>(m)) >= Size(sizeof(Manuscript_Record)) ? (*m)->model
                                                                                                      : nullptr;
}

// Each pad of the book once: those of every Act and of every Play's Model.
void each_pad(Book_Handle book, const std::function<void(Pad &)> &visit)
{
    // One set serves both the pad lists and the pads, so a list shared by an Act and a Model is
    // walked once, and a pad standing on two lists is visited once.
    std::unordered_set<const void *> seen;
    auto pad_list = [&](Handle list) {
        if (!list || !*list || GetHandleSize(list) < Size(sizeof(Pad_List)) || !seen.insert(list).second)
            return;
        LIST *pads = reinterpret_cast<Pad_List *>(*list)->pads;
        for (SInt32 p = pads ? list_first(pads) : 0; pads && p != list_end(pads); p = list_next(p, pads)) {
            Handle pad = nullptr;
            list_get(&pad, p, pads);
            // The visitor gets a reference into the pad's block, not a copy: what it writes lands
            // in the book, and the reference holds only while the block stays where it is.
            if (pad && *pad && GetHandleSize(pad) >= Size(sizeof(Pad)) && seen.insert(pad).second)
                visit(*reinterpret_cast<Pad *>(*pad));
        }
    };
    each_act(book, [&](Act_Handle act) { pad_list((*act)->pad_list); });
    each_play(book, [&](Book_Handle play) {
        if (Model_Handle model = play_model(play))
            pad_list(model_pad_list(model));
    });
}

// --- The fields held while the form is written ---

// The fields of the book that are no edit, set to fixed values while it lives and given back
// after: each drawing's scroll places and selection, each object's selection flags, and each
// pad's window slots (the reader keeps of those only whether the pad showed in its own window,
// on a drawing or nowhere).
class Held_Fields {
public:
    // Each step notes a value before overwriting it, as the destructor has no other source to
    // restore from. The layer step and the drawing step may touch the same Draw_Specs but
    // different fields of it (zoom and check state against scroll, selection and page counts), so
    // neither records what the other has set. A field newly held here needs its counterpart in the
    // destructor.
    Held_Fields(Book_Handle book, bool across_reopen)
    {
        // The layer shown: each Model as in its model layer, whose drawing has the zoom and the
        // check state back that the equation layer keeps aside while it shows.
        each_play(book, [this](Book_Handle play) {
            Model_Handle model = play_model(play);
            // A Model already noted is skipped. Noting it again would store kLayerModel and the
            // cleared saved zoom as if they were its own, and the destructor, going through the
            // list from front to back, would leave those in place.
            if (!model || !*model || std::any_of(layers_.begin(), layers_.end(),
                                                 [&](const Layer &k) { return k.model == model; }))
                return;
            Draw_Specs_Handle specs = drawing_specs((*model)->model_layer);
            Layer k{model, (*model)->current_layer, specs, {}};
            if (specs && *specs) {
                Draw_Specs &s = **specs;
                k.zoom[0] = s.zoom;
                k.zoom[1] = s.saved_zoom;
                k.zoom[2] = s.check_state;
                k.zoom[3] = s.saved_check_state;
                // For example, with zoom 2 and saved zoom 1 in the equation layer, the noted
                // values are 2 and 1 and the form is written with 1 and 0. The same Model in its
                // model layer at zoom 1 also writes 1 and 0, so switching layers makes no
                // difference.
                if ((*model)->current_layer == kLayerEquation) {
                    s.zoom = s.saved_zoom;
                    s.check_state = s.saved_check_state;
                }
                // Cleared whichever layer shows, since a value left over from an earlier switch
                // would otherwise reach the form.
                s.saved_zoom = 0;
                s.saved_check_state = 0;
            }
            (*model)->current_layer = kLayerModel;
            layers_.push_back(k);
        });
        each_drawing(book, [this](Drawing_Handle d) {
            Draw_Specs_Handle specs = (*d)->specs;
            if (!specs)
                return;
            // The values follow the order of the members of struct Drawing. Several neighbours are
            // SInt16, so exchanging two of them would still compile and would restore the wrong
            // fields.
            Drawing k{d,
                      (*specs)->scroll_origin,
                      (*specs)->saved_scroll_origin,
                      (*specs)->selection_count,
                      (*specs)->active_object,
                      (*specs)->last_selected,
                      (*specs)->pages_down,
                      (*specs)->pages_across,
                      {},
                      {}};
            (*specs)->scroll_origin = (*specs)->saved_scroll_origin = Point{0, 0};
            // The page grid grows to what the window showed (a press beyond the last page
            // that placed nothing too): the counts are the window's, like its scroll places.
            (*specs)->pages_down = (*specs)->pages_across = 1;
            (*specs)->selection_count = 0;
            (*specs)->active_object = (*specs)->last_selected = -1;
            // An index without an object still gets an entry in both vectors, which keeps position
            // n in step with the walk in the destructor. If the second of three indexes is empty,
            // the third object still finds its values at n = 2.
            for (SInt16 i = first_object_index(d); i >= 0 && i < object_index_end(d); i = next_object_index(d, i)) {
                Object_Handle o = drawing_object_handle(d, i);
                k.selection.push_back(o ? (*o)->selection_state : 0);
                k.needles.push_back(o ? (*o)->arc3_location : Point{-1, -1});
                if (o) {
                    (*o)->selection_state = 0;
                    // The needle place is noted for every object but overwritten only for these
                    // kinds. For other kinds the field goes into the form as it stands, so a
                    // change to it there does count as a change.
                    if (is_flow_kind((*o)->kind) || is_converter_kind((*o)->kind) || (*o)->kind == 'Z')
                        (*o)->arc3_location = Point{-1, -1};
                }
            }
            drawings_.push_back(std::move(k));
        });
        each_pad(book, [this](Pad &p) {
            pads_.push_back(Pad_Slots{&p, p.own_window, p.showing_window});
            // Both slots are read before either is written, because the new showing value depends
            // on the old own value. With own 5 and showing 5, neither being kNoPadWindow, both
            // become 1; with own 5 and showing 7, own becomes 1 and showing becomes kPadOnDrawing.
            // Which window number a pad happened to get therefore never reaches the form, only the
            // kind of place it shows in.
            const std::intptr_t own = p.own_window, showing = p.showing_window;
            p.showing_window = showing == own && own != kNoPadWindow ? 1
                               : showing == kNoPadWindow || showing == 0 ? showing
                                                                         : kPadOnDrawing;
            p.own_window = own == kNoPadWindow || own == 0 ? own : 1;
            // A table page's selected time column is a selection too.
            for (SInt32 at = p.kind == kTablePad && p.pages ? list_first(p.pages) : 0;
                 p.kind == kTablePad && p.pages && at != list_end(p.pages); at = list_next(at, p.pages)) {
                Handle page = nullptr;
                list_get(&page, at, p.pages);
                if (!page || !*page || GetHandleSize(page) < Size(sizeof(Table_Type)))
                    continue;
                Table_Type &t = *reinterpret_cast<Table_Type *>(*page);
                // The page's handle is kept with the value, so the destructor can write it back
                // without walking the pads and their pages again.
                tables_.push_back(Table_Selection{page, t.value_78});
                t.value_78 = 0;
            }
        });
        // A print job writes its pages into the record, and the job dialog the copies, the
        // destination and the colour choice: printing is no edit.
        each_play(book, [this](Book_Handle play) {
            auto setup = reinterpret_cast<Print_Setup_Handle>((*play)->print_setup);
            Handle record = setup && *setup ? (*setup)->print_record : nullptr;
            if (!record || !*record || GetHandleSize(record) < Size(sizeof(TPrint)))
                return;
            TPrint &p = *reinterpret_cast<TPrint *>(*record);
            // The three extra values are stored as destination, black and white, job pages; the
            // destructor reads j.x by the same positions.
            Print_Job job{record, p.prJob, {p.printX[kPrintXDestination], p.printX[kPrintXBlackAndWhite],
                                            p.printX[kPrintXJobPages]}};
            jobs_.push_back(job);
            p.prJob = TPrJob{};
            p.printX[kPrintXDestination] = p.printX[kPrintXBlackAndWhite] = p.printX[kPrintXJobPages] = 0;
        });
        // What reading a document settles by rule: the count of runs made (1 unless the
        // document was saved paused) and the all-defined byte (worked out from the entities).
        if (across_reopen) {
            // Run specifications are reached from the Plays' Models and from the Acts' Scripts, so
            // one already noted is skipped: a second note would hold the zeros set below and the
            // real count would be lost on restoring.
            auto settle = [this](Run_Specs_Handle specs) {
                if (!specs || !*specs || std::any_of(settled_.begin(), settled_.end(),
                                                     [&](const Settled &k) { return k.specs == specs; }))
                    return;
                settled_.push_back(Settled{specs, (*specs)->completed_runs, (*specs)->all_defined});
                (*specs)->completed_runs = 0;
                (*specs)->all_defined = 0;
            };
            each_play(book, [&](Book_Handle play) {
                Model_Handle model = play_model(play);
                Simulation_Handle sim = model ? model_simulation(model) : nullptr;
                settle(sim && *sim ? (*sim)->run_specs : nullptr);
            });
            each_act(book, [&](Act_Handle act) {
                Script_Handle script = (*act)->script;
                settle(script && *script ? (*script)->run_specs : nullptr);
            });
        }
        Document_Tree_Services &tree = document_tree_services();
        // The service table is shared by the whole program, so the real function is noted here and
        // put back by the destructor. Until then every caller is told that there are no windows.
        window_count_ = tree.window_count;
        tree.window_count = [] { return SInt32(0); };
    }
    // Writes back through the handles and pointers noted by the constructor, so the book and its
    // records must outlive this object. No null tests are needed for the settled fields, print
    // jobs and table pages, because the constructor noted only those it had found present.
    ~Held_Fields()
    {
        document_tree_services().window_count = window_count_;
        for (const Layer &k : layers_) {
            (*k.model)->current_layer = k.current_layer;
            if (k.specs && *k.specs) {
                Draw_Specs &s = **k.specs;
                s.zoom = k.zoom[0];
                s.saved_zoom = k.zoom[1];
                s.check_state = UInt8(k.zoom[2]);
                s.saved_check_state = UInt8(k.zoom[3]);
            }
        }
        for (const Settled &k : settled_) {
            (*k.specs)->completed_runs = k.completed_runs;
            (*k.specs)->all_defined = k.all_defined;
        }
        for (const Print_Job &j : jobs_) {
            TPrint &p = *reinterpret_cast<TPrint *>(*j.record);
            p.prJob = j.job;
            p.printX[kPrintXDestination] = j.x[0];
            p.printX[kPrintXBlackAndWhite] = j.x[1];
            p.printX[kPrintXJobPages] = j.x[2];
        }
        for (const Table_Selection &t : tables_)
            reinterpret_cast<Table_Type *>(*t.page)->value_78 = t.time_selected;
        for (const Pad_Slots &p : pads_) {
            p.pad->own_window = p.own;
            p.pad->showing_window = p.showing;
        }
        for (const Drawing &k : drawings_) {
            Draw_Specs_Handle specs = (*k.d)->specs;
            (*specs)->scroll_origin = k.scroll;
            (*specs)->saved_scroll_origin = k.saved_scroll;
            (*specs)->selection_count = k.selection_count;
            (*specs)->active_object = k.active_object;
            (*specs)->last_selected = k.last_selected;
            (*specs)->pages_down = k.pages_down;
            (*specs)->pages_across = k.pages_across;
            size_t n = 0;
            // Repeats the constructor's walk, with n moving on at every index, including those
            // without an object. Objects must therefore not be added, removed or reordered in
            // between, or flags and needle ends would go to the wrong ones; the test on n only
            // keeps the reads within the vector.
            for (SInt16 i = first_object_index(k.d); i >= 0 && i < object_index_end(k.d);
                 i = next_object_index(k.d, i), ++n)
                if (Object_Handle o = drawing_object_handle(k.d, i); o && n < k.selection.size()) {
                    (*o)->selection_state = k.selection[n];
                    (*o)->arc3_location = k.needles[n];
                }
        }
    }
    // A copy would restore a second time when destroyed and could overwrite changes made to the
    // book after the first restore.
    Held_Fields(const Held_Fields &) = delete;
    Held_Fields &operator=(const Held_Fields &) = delete;

private:
    struct Layer {
        Model_Handle model;
        SInt16 current_layer;
        Draw_Specs_Handle specs;
        // The check states are widened to SInt16 so that they fit in one array with the zooms; the
        // destructor narrows them to UInt8 again.
        SInt16 zoom[4]; // zoom, saved zoom, check state, saved check state
    };
    std::vector<Layer> layers_;
    struct Drawing {
        Drawing_Handle d;
        Point scroll, saved_scroll;
        SInt16 selection_count, active_object, last_selected;
        SInt16 pages_down, pages_across;
        // Runs parallel to needles: entry n of both belongs to the n-th index of the drawing's
        // object walk.
        std::vector<SInt16> selection;
        std::vector<Point> needles;
    };
    struct Pad_Slots {
        Pad *pad; // a pad's block does not move while the form is written
        std::intptr_t own, showing;
    };
    struct Table_Selection {
        Handle page; // a table page's record does not move while the form is written
        SInt16 time_selected;
    };
    std::vector<Table_Selection> tables_;
    struct Print_Job {
        Handle record;
        TPrJob job;
        SInt16 x[3];
    };
    struct Settled {
        Run_Specs_Handle specs;
        SInt32 completed_runs;
        UInt8 all_defined;
    };
    std::vector<Drawing> drawings_;
    std::vector<Pad_Slots> pads_;
    std::vector<Print_Job> jobs_;
    std::vector<Settled> settled_;
    // A plain function pointer, so whatever stands in for window_count cannot capture anything.
    SInt32 (*window_count_)() = nullptr;
};

// note_record has no parameter through which a list could be passed, so the list reaches it here.
// It is set just before the write and cleared right after, which allows one recorded form at a
// time.
std::vector<Form_Record> *g_records = nullptr; // the list being filled while a form is written

// The type's text is copied into the record, so the caller's pointer need not stay valid after the
// call.
void note_record(const char *type, Size start, Size end)
{
    if (g_records)
        g_records->push_back(Form_Record{type, start, end});
}

} // namespace

// A description only: Held_Fields does not read this table. A field that starts or stops being
// held there must be added or removed here by hand. The table is built on the first call, and the
// reference stays good afterwards.
const std::vector<Unmarked_Field> &fields_kept_without_mark()
{
    static const std::vector<Unmarked_Field> fields = {
        {"the objects' selection flags and the drawing's selection count, active and last selected object",
         "selecting and deselecting is no edit"},
        {"the drawings' scroll places", "scrolling a drawing is no edit"},
        {"the drawings' page counts, down and across",
         "the page grid grows to what the window has shown, a tool press beyond the last page included"},
        {"a table page's selected time column", "selecting in a table is no edit"},
        {"the needle end a flow's, converter's or flash indicator's dial was last drawn with",
         "it is what the window last drew, not a part of the model"},
        {"the layer each Model shows, and the zoom and check state its model layer keeps aside while the "
         "equation layer shows",
         "switching layers and views is no edit"},
        {"the window records and their places, and the pads' window slots",
         "moving, sizing, opening and closing windows is no edit"},
        {"the print record's job fields: pages, copies, destination, black and white",
         "a print job writes them; printing is no edit"},
    };
    return fields;
}

// Describes what the across_reopen branch of Held_Fields holds, and has to be kept in step with it
// by hand in the same way.
const std::vector<Unmarked_Field> &fields_settled_by_reading()
{
    static const std::vector<Unmarked_Field> fields = {
        {"the run specifications' count of runs made", "a document opens with 1 unless it was saved paused"},
        {"the run specifications' all-defined byte", "reading works it out from the entities read"},
    };
    return fields;
}

// Changes the live book for the length of the write, so nothing that draws or edits the document
// may run in between. Each call costs a complete save into memory.
std::string comparable_document_form(Book_Handle book, std::vector<Form_Record> *records, bool across_reopen)
{
    if (!book || !*book)
        return std::string();
    Handle bytes = nullptr;
    SInt32 err = 0;
    {
        // Lives only in this inner block, so the book has its own values back before the bytes are
        // copied and compared.
        const Held_Fields held(book, across_reopen);
        Written_Object_Watch &watch = written_object_watch();
        // Whatever watch was installed before is put back after the write, so a caller that has
        // one of its own keeps it.
        const Written_Object_Watch saved_watch = watch;
        if (records) {
            records->clear();
            g_records = records;
            watch = note_record;
        }
        // The document type is fixed, so a runner document and a model document with the same
        // content give the same form.
        err = write_document_bytes(book, kModelDocumentType, &bytes);
        watch = saved_watch;
        g_records = nullptr;
    }
    // Built with an explicit length because the bytes are binary: a zero byte inside them must not
    // end the string.
    std::string out = err == 0 && bytes ? std::string(*bytes, size_t(GetHandleSize(bytes))) : std::string();
    if (bytes)
        DisposeHandle(bytes);
    return out;
}

// Expects each record list to belong to the form passed beside it, as the extents are offsets into
// that string. If either list is missing, the answer stops after the sizes and the offset.
std::string form_difference(const std::string &was, const std::string &now, const std::vector<Form_Record> *was_records,
                            const std::vector<Form_Record> *now_records)
{
    if (was == now)
        return std::string();
    // When one form is the beginning of the other, the walk stops at the shorter length: "abc"
    // against "abcd" gives "3 bytes to 4, first difference at 3".
    size_t at = 0;
    while (at < now.size() && at < was.size() && now[at] == was[at])
        ++at;
    std::string text = std::to_string(was.size()) + " bytes to " + std::to_string(now.size()) +
                       ", first difference at " + std::to_string(at);
    if (!was_records || !now_records)
        return text;
    // The records in the order they were finished (a record after those it holds): the first
    // pair that differs names the innermost record that changed.
    auto bytes = [](const std::string &form, const Form_Record &r) {
        // An extent that is reversed or runs past the form yields an empty string, since substr
        // would throw for a start beyond the end.
        return r.start <= r.end && size_t(r.end) <= form.size() ? form.substr(size_t(r.start), size_t(r.end - r.start))
                                                               : std::string();
    };
    // Records are paired by position, so one inserted or removed shifts all later pairs. The
    // report then names the first pair that no longer matches, which need not be a record that was
    // itself edited.
    const size_t n = std::min(was_records->size(), now_records->size());
    for (size_t i = 0; i < n; ++i) {
        const Form_Record &w = (*was_records)[i], &o = (*now_records)[i];
        const std::string a = bytes(was, w), b = bytes(now, o);
        if (w.type == o.type && a == b)
            continue;
        // Record numbers in the message count from 1, while byte offsets count from 0.
        if (w.type != o.type)
            return text + "; record " + std::to_string(i + 1) + " was a " + w.type + " and is a " + o.type;
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k])
            ++k;
        // Shows up to four bytes starting at the first difference, or "(end)" for a record that
        // stops there because it is the beginning of the other one. The cast to UInt8 matters
        // where char is signed, as a byte of 0x80 or more would give a negative index; 0xa3 gives
        // digits[10] and digits[3], so "a3".
        auto hex = [k](const std::string &r) {
            static const char digits[] = "0123456789abcdef";
            std::string out;
            for (size_t j = k; j < r.size() && j < k + 4; ++j)
                out += std::string{digits[UInt8(r[j]) >> 4], digits[UInt8(r[j]) & 15]};
            return out.empty() ? std::string("(end)") : out;
        };
        return text + "; record " + std::to_string(i + 1) + ", a " + o.type + " of " + std::to_string(a.size()) +
               " bytes to " + std::to_string(b.size()) + ", differs at its byte " + std::to_string(k) + " (" +
               hex(a) + " to " + hex(b) + ")";
    }
    // Reached when all pairs agree, so one list merely continues beyond the other.
    if (was_records->size() != now_records->size())
        return text + "; " + std::to_string(was_records->size()) + " records to " + std::to_string(now_records->size());
    return text + "; the records agree (the header or the type table differs)";
}

// Remembers the current Book's handle along with its form. With no current Book both stay empty
// and changed() answers false.
Form_Watch::Form_Watch() : book_(current_parts().book)
{
    form_ = comparable_document_form(reinterpret_cast<Book_Handle>(book_));
}

bool Form_Watch::changed() const
{
    // If the document was closed or another has become current, the remembered handle may no
    // longer be valid, so it is only compared and never followed.
    if (!book_ || book_ != current_parts().book)
        return false;
    return comparable_document_form(reinterpret_cast<Book_Handle>(book_)) != form_;
}

// The stored form is not renewed after marking, so later calls still compare with the state at
// construction and mark again while the difference lasts.
bool Form_Watch::mark_if_changed() const
{
    if (!changed())
        return false;
    svc_mark_changed();
    return true;
}
