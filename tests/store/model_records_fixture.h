// Model records for the stream and document tests: call states kept by the test in place of the
// engine, builders of compiled equations, units, run histories and batch chains, a Model that
// holds one of each (arrayed entities over two subscript sets, a queue with batches, stateful
// calls with their states), and the field-by-field comparisons of entities and drawing settings.
#pragma once

#include "array_fixture.h"

#include "store/document/entity_stream.h"
#include "store/document/model_streams.h"
#include "store/document/record_arrays.h"
#include "store/document/record_hooks.h"
#include "store/document/subscript_streams.h"
#include "store/document/token_validation.h"
#include "store/model/batch.h"
#include "store/model/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// --- Call states kept by the test in place of the engine ---

inline std::map<UInt32, std::vector<double>> g_states;
// Numbering starts at 1 so that slot 0 is left to mean a call without a state, as push_call is
// given for built-in 16 in build_model_records.
inline UInt32 g_next_state = 1;

// Stands in for the engine's lookup. An unknown number, 0 included, gives a null pointer and a
// count of 0. The pointer leads into the vector held by g_states, so it is valid until that state
// is discarded or the map is cleared.
inline const double *test_state_values(UInt32 number, long *count)
{
    auto it = g_states.find(number);
    if (it == g_states.end()) {
        *count = 0;
        return nullptr;
    }
    *count = long(it->second.size());
    return it->second.data();
}

// Copies the doubles and hands out the next number. A number is not reused until a test sets
// g_next_state back, so two states with equal contents still have different numbers;
// expect_same_entity depends on that.
inline UInt32 test_restore_state(const double *values, long count)
{
    UInt32 n = g_next_state++;
    g_states[n] = std::vector<double>(values, values + count);
    return n;
}

// Erasing a number that is not in the map does nothing, so slot 0 may be passed here.
inline void test_discard_state(UInt32 number) { g_states.erase(number); }

// The hooks are one process-wide record, so what is set here stays in force until
// reset_record_stream_hooks is called; the test fixture does that before and after each test.
inline void install_test_state_hooks()
{
    Record_Stream_Hooks &h = record_stream_hooks();
    h.call_state_values = test_state_values;
    h.restore_call_state = test_restore_state;
    h.discard_call_state = test_discard_state;
}

// --- Building records ---

inline Handle handle_of(const void *data, Size size)
{
    // The size is in bytes. The copy is left out for size 0 because an empty vector may give a
    // null data pointer, which memcpy does not accept even for no bytes.
    Handle h = NewHandle(size);
    if (size > 0)
        std::memcpy(*h, data, size_t(size));
    return h;
}

// Copies the elements as raw bytes: three SInt16 values make a block of 6 bytes. Elements that
// hold handles, such as run_handle, are copied as pointers, so the new block refers to the same
// inner blocks as the vector.
template <typename T> Handle handle_of(const std::vector<T> &v)
{
    return handle_of(v.data(), Size(v.size() * sizeof(T)));
}

// The opposite of handle_of. A null handle and an empty block both give an empty vector, so
// comparisons made through this function treat them as equal. Bytes that do not fill a whole
// element are dropped: 20 bytes read as doubles give two values.
template <typename T> std::vector<T> values_of(Handle h)
{
    std::vector<T> out;
    if (h && *h) {
        out.resize(size_t(GetHandleSize(h)) / sizeof(T));
        std::memcpy(out.data(), *h, out.size() * sizeof(T));
    }
    return out;
}

inline Stored_Token word(SInt16 kind, SInt16 operand) { return Stored_Token{kind, operand}; }

// The words of a real constant: kind 7 and the double over the next two words.
inline void push_constant(std::vector<Stored_Token> &w, double value)
{
    w.push_back(word(kStoredRealConstant, 0));
    Stored_Token pair[2];
    // The double goes in with the host's byte order, the form compiled equations have in memory;
    // the stream writer is what turns it into big-endian bytes.
    std::memcpy(pair, &value, 8);
    w.push_back(pair[0]);
    w.push_back(pair[1]);
}

// A stateful call: built-in, argument word with the slot flag, and the slot.
inline void push_call(std::vector<Stored_Token> &w, SInt16 builtin, SInt16 args, UInt32 slot)
{
    w.push_back(word(kStoredBuiltin, builtin));
    // In this word the kind half carries the argument count and the operand half the slot flag.
    // The flag 1 announces that a third word with the slot follows, so the call takes three words.
    w.push_back(word(args, 1));
    Stored_Token s;
    set_stored_token_slot(s, slot);
    w.push_back(s);
}

// Replaces the entity's compiled equation, freeing the array it had. The count is in words, not in
// tokens: one real constant counts as three.
inline void set_tokens(Entity_Handle e, const std::vector<Stored_Token> &w)
{
    if ((*e)->tokens)
        DisposeHandle((*e)->tokens);
    (*e)->tokens = handle_of(w);
    (*e)->token_count = SInt16(w.size());
}

// Laid over the bytes of a units handle by a cast, both for records made here and for those the
// store has read. The field order and types must therefore stay those of the store's own units
// record.
struct Units_Record_Image {
    Handle name;
    Handle alias;
    LIST *numerator;
    LIST *denominator;
    // make_units leaves this zero; expect_same_entity expects bit 0 in the record that was read
    // back, so the two flag words are not compared with each other.
    UInt16 unit_flags;
};

inline LIST *factor_list(std::initializer_list<const char *> factors)
{
    LIST *l = list_create(nullptr, 4, 32, kElementValue);
    for (const char *f : factors) {
        // The buffer has the 32 bytes given to list_create as the element size, and is cleared so
        // that the bytes after the terminator are defined too. A factor longer than 31 characters
        // is cut by snprintf.
        char name[32] = {};
        std::snprintf(name, sizeof name, "%s", f);
        // Inserting at the end keeps the order of the arguments, and factors_of compares in that
        // order.
        list_insert(name, list_end(l), l);
    }
    return l;
}

// The cleared block leaves alias null and the flags zero; free_units tests alias before disposing
// of it, so it must not hold stray bytes. An empty list of factors still makes a list, as for the
// denominator of "people".
inline Handle make_units(const char *name, std::initializer_list<const char *> num, std::initializer_list<const char *> den)
{
    Handle h = NewHandleClear(Size(sizeof(Units_Record_Image)));
    auto *u = reinterpret_cast<Units_Record_Image *>(*h);
    u->name = new_text_handle(name);
    u->numerator = factor_list(num);
    u->denominator = factor_list(den);
    return h;
}

// Copies the factors out in list order. A null list gives an empty vector, so a missing list and
// an empty one compare as equal.
inline std::vector<std::string> factors_of(LIST *l)
{
    std::vector<std::string> out;
    if (l)
        for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l))
            out.emplace_back(static_cast<const char *>(list_item(p, l)));
    return out;
}

// Frees the parts before the record, since their addresses are kept inside it. A null handle is
// accepted, which lets callers pass the units of an entity that has none.
inline void free_units(Handle h)
{
    if (!h)
        return;
    auto *u = reinterpret_cast<Units_Record_Image *>(*h);
    if (u->name)
        DisposeHandle(u->name);
    if (u->alias)
        DisposeHandle(u->alias);
    if (u->numerator)
        list_dispose(u->numerator);
    if (u->denominator)
        list_dispose(u->denominator);
    DisposeHandle(h);
}

// Frees what the store's disposal of a model does not know yet: units and run histories.
inline void free_entity_extras(Simulation_Handle sim)
{
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        entity_struct *e = *model_entity_handle(sim, i);
        free_batch_chain(e);
        free_units(e->units);
        // Cleared at once, so that neither the later disposal of the model nor a second call here
        // meets a freed handle.
        e->units = nullptr;
        if (e->run_histories) {
            // The loop runs over a copy of the array, but the copied handles name the same blocks,
            // so disposing of them here frees the entity's data. The array that held them goes
            // last.
            for (run_handle &r : values_of<run_handle>(e->run_histories)) {
                if (r.data)
                    DisposeHandle(r.data);
                if (r.extra)
                    DisposeHandle(r.extra);
            }
            DisposeHandle(e->run_histories);
            e->run_histories = nullptr;
            e->history_count = 0;
        }
    }
}

// --- Comparing ---

inline std::string text(Handle h) { return h ? std::string(*h) : std::string("<null>"); }

// Compares the bits, not the numbers: a NaN equals the same NaN, and 0.0 differs from -0.0. The
// stock's current value slot is a NaN, which == would report as different from itself.
inline bool same_double(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// The two models own separate set records, so the sets are compared by name and not by address. A
// failed ASSERT leaves just this helper; the caller goes on with its next check.
inline void expect_same_tuple(Subscript_List a, Subscript_List b, const char *what)
{
    ASSERT_EQ(dimension_count(a), dimension_count(b)) << what;
    for (SInt32 i = 0; i < dimension_count(a); ++i) {
        EXPECT_EQ(subscript_value(a, i), subscript_value(b, i)) << what;
        EXPECT_EQ(text(sset_name(subscript_dimension_set(a, i))), text(sset_name(subscript_dimension_set(b, i)))) << what;
    }
}

// Flattens an element table, nested to any depth, into one list of numbers. The row mark keeps the
// shape visible: rows {1, 2} and {3} give 1, 2, -99, 3, -99, while {1} and {2, 3} give 1, -99, 2,
// 3, -99. A null table gives an empty list.
inline std::vector<SInt32> table_entries(Array *a)
{
    std::vector<SInt32> out;
    if (!a)
        return out;
    if (a->element_kind == kElementPointer) {
        for (SInt32 p = array_first(a); p != array_end(a); p = array_next(p, a)) {
            // The element is a pointer to the next row, copied out bytewise because array_data is
            // addressed by offset and not as an array of pointers.
            Array *row;
            std::memcpy(&row, array_data(a) + p, sizeof row);
            for (SInt32 v : table_entries(row))
                out.push_back(v);
            out.push_back(-99); // row end
        }
        return out;
    }
    for (SInt32 p = array_first(a); p != array_end(a); p = array_next(p, a)) {
        SInt32 v;
        std::memcpy(&v, array_data(a) + p, 4);
        out.push_back(v);
    }
    return out;
}

// The order of the arguments matters: a is the record that was written and b the one read back.
// Some checks look at b alone, such as the undefined display value and the mark in the unit flags.
inline void expect_same_entity(const entity_struct *a, const entity_struct *b)
{
    SCOPED_TRACE(text(a->name));
#define SAME(f) EXPECT_EQ(a->f, b->f) << #f
    SAME(kind); SAME(array_kind); SAME(name_length); SAME(equation_length); SAME(input_count);
    SAME(dependent_count); SAME(in_link_count); SAME(out_link_count); SAME(gf_point_count);
    SAME(object_index); SAME(token_count); SAME(range_work); SAME(history_index); SAME(range_mode);
    SAME(history_capacity); SAME(history_count); SAME(defined); SAME(gf_mode); SAME(document_length);
    SAME(document_option); SAME(status_bits); SAME(discrete_long); SAME(stored_point_count);
    SAME(option_entity_a); SAME(poster_step); SAME(eval_state); SAME(device_value); SAME(queue_position);
    SAME(walk_mark); SAME(option_entity_b); SAME(entity_options); SAME(conversion_mode); SAME(flags);
    SAME(sector); SAME(index); SAME(device_ref.index);
#undef SAME
    auto same_d = [](double x, double y, const char *what) { EXPECT_TRUE(same_double(x, y)) << what << " " << x << " " << y; };
    same_d(a->gf_y_min, b->gf_y_min, "gf_y_min");
    same_d(a->gf_y_max, b->gf_y_max, "gf_y_max");
    same_d(a->previous_value, b->previous_value, "previous_value");
    same_d(a->value, b->value, "value");
    same_d(a->conversion_value, b->conversion_value, "conversion_value");
    same_d(a->end_value, b->end_value, "end_value");
    for (int i = 0; i < kStatValueCount; ++i)
        same_d(a->stat_values[i], b->stat_values[i], "stat_values");
    for (int i = 0; i < kStockParamCount; ++i)
        same_d(a->stock_params[i], b->stock_params[i], "stock_params");
    for (int i = 0; i < kValueSlotCount; ++i)
        same_d(a->value_slots[i], b->value_slots[i], "value_slots");
    // The display value is not carried over: whatever a holds, the record read must start with it
    // undefined.
    EXPECT_TRUE(is_undefined(b->display_value));
    EXPECT_EQ(text(a->name), text(b->name));
    EXPECT_EQ(text(a->equation), text(b->equation));
    // A zero length means that a has no document, even when an old handle is still there; the
    // record read must then have none. The graph arrays below are treated in the same way through
    // their point count.
    EXPECT_EQ(text(a->document_length ? a->document : nullptr), text(b->document));
    EXPECT_EQ(values_of<SInt16>(a->inputs), values_of<SInt16>(b->inputs));
    EXPECT_EQ(values_of<SInt16>(a->dependents), values_of<SInt16>(b->dependents));
    EXPECT_EQ(values_of<SInt16>(a->in_links), values_of<SInt16>(b->in_links));
    EXPECT_EQ(values_of<SInt16>(a->out_links), values_of<SInt16>(b->out_links));
    EXPECT_EQ(values_of<double>(a->gf_point_count ? a->gf_x : nullptr), values_of<double>(b->gf_x));
    EXPECT_EQ(values_of<double>(a->gf_point_count ? a->gf_y : nullptr), values_of<double>(b->gf_y));
    // Token words: the same apart from state slots, which name the same saved values.
    auto wa = values_of<Stored_Token>(a->tokens), wb = values_of<Stored_Token>(b->tokens);
    // The loop below indexes wb by positions taken from wa, so unequal lengths have to end the
    // comparison here.
    ASSERT_EQ(wa.size(), wb.size());
    // Steps from token to token and not from word to word. The two data words of a real constant
    // could otherwise look like a built-in call, and their bytes would be taken for a slot.
    for (size_t i = 0; i < wa.size(); i += size_t(stored_token_length(wa.data(), long(wa.size()), long(i)))) {
        long len = stored_token_length(wa.data(), long(wa.size()), long(i));
        for (long k = 0; k < len; ++k) {
            // The third word of a call is its slot. A call without the slot flag is two words long
            // and does not reach k == 2.
            bool slot = wa[i].kind == kStoredBuiltin && k == 2;
            if (!slot) {
                EXPECT_EQ(wa[i + size_t(k)].kind, wb[i + size_t(k)].kind) << "word " << i + size_t(k);
                EXPECT_EQ(wa[i + size_t(k)].operand, wb[i + size_t(k)].operand) << "word " << i + size_t(k);
            } else {
                long ca = 0, cb = 0;
                const double *va = test_state_values(stored_token_slot(wa[i + 2]), &ca);
                const double *vb = test_state_values(stored_token_slot(wb[i + 2]), &cb);
                ASSERT_EQ(ca, cb) << "state of the call at word " << i;
                for (long j = 0; j < ca; ++j)
                    EXPECT_TRUE(same_double(va[j], vb[j])) << "state value " << j;
                // A call without a state has slot 0 on both sides, so different numbers can be
                // asked for only where there are saved values.
                if (ca > 0) {
                    EXPECT_NE(stored_token_slot(wa[i + 2]), stored_token_slot(wb[i + 2])); // by value
                }
            }
        }
    }
    auto ha = values_of<run_handle>(a->run_histories), hb = values_of<run_handle>(b->run_histories);
    // Needed before the loop, which uses the same index for both arrays.
    ASSERT_EQ(ha.size(), hb.size());
    for (size_t i = 0; i < ha.size(); ++i) {
        EXPECT_EQ(ha[i].run, hb[i].run);
        EXPECT_EQ(values_of<double>(ha[i].data), values_of<double>(hb[i].data));
        EXPECT_EQ(values_of<double>(ha[i].extra), values_of<double>(hb[i].extra));
    }
    // The batch chain: the same amounts in order, the tail and cursor at the same places.
    auto chain = [](const entity_struct *x) {
        // Makes one row of six doubles for each batch. The last two are 1 or 0 and tell whether
        // the batch is the one queue_slot_a or queue_slot_b names; the addresses themselves differ
        // between the two chains. For the queue of build_model_records, the sixth value is 1 in
        // the second row alone.
        std::vector<std::vector<double>> out;
        for (Handle h = x->queue; h; h = batch_record(h)->next) {
            const queue_slot *q = batch_record(h);
            out.push_back({q->amount, q->entry_amount, q->transit_time, q->leaked,
                           double(h == x->queue_slot_a), double(h == x->queue_slot_b)});
            EXPECT_EQ(q->items, nullptr);
        }
        return out;
    };
    EXPECT_EQ(chain(a), chain(b));
    // Both have units or neither has; the records are dereferenced below on the strength of a
    // alone.
    ASSERT_EQ(a->units != nullptr, b->units != nullptr);
    if (a->units) {
        auto *ua = reinterpret_cast<Units_Record_Image *>(*a->units);
        auto *ub = reinterpret_cast<Units_Record_Image *>(*b->units);
        EXPECT_EQ(text(ua->name), text(ub->name));
        EXPECT_EQ(factors_of(ua->numerator), factors_of(ub->numerator));
        EXPECT_EQ(factors_of(ua->denominator), factors_of(ub->denominator));
        EXPECT_EQ(ub->unit_flags & 1, 1); // marked as read from a document
    }
    ASSERT_EQ(a->array_info != nullptr, b->array_info != nullptr);
    if (a->array_kind == kArrayedEntity && a->array_info) {
        // The meaning of array_info depends on array_kind: an arrayed entity keeps an Array_Info
        // with its subscripts and element table, while an array element keeps its subscript tuple
        // directly in the same field.
        auto *ia = reinterpret_cast<Array_Info *>(*a->array_info);
        auto *ib = reinterpret_cast<Array_Info *>(*b->array_info);
        expect_same_tuple(reinterpret_cast<Subscript_List>(ia->subscripts),
                          reinterpret_cast<Subscript_List>(ib->subscripts), "array info");
        EXPECT_EQ(table_entries(ia->elements), table_entries(ib->elements));
    } else if (a->array_kind == kArrayElement && a->array_info) {
        expect_same_tuple(reinterpret_cast<Subscript_List>(a->array_info),
                          reinterpret_cast<Subscript_List>(b->array_info), "element tuple");
    }
}

// Compares a selection of the settings, with one sample out of each defaults array. A new field of
// Draw_Specs is not covered until it gets a line here.
inline void expect_same_specs(const Draw_Specs *a, const Draw_Specs *b)
{
    EXPECT_EQ(a->scroll_origin.v, b->scroll_origin.v);
    EXPECT_EQ(a->scroll_origin.h, b->scroll_origin.h);
    EXPECT_EQ(a->saved_scroll_origin.h, b->saved_scroll_origin.h);
    EXPECT_EQ(a->pages_across, b->pages_across);
    EXPECT_EQ(a->object_slot_count, b->object_slot_count);
    EXPECT_EQ(a->object_count, b->object_count);
    EXPECT_EQ(a->sector_number, b->sector_number);
    EXPECT_EQ(a->draw_flags, b->draw_flags);
    EXPECT_EQ(a->name_font, b->name_font);
    EXPECT_EQ(a->name_size, b->name_size);
    EXPECT_EQ(a->background_colour, b->background_colour);
    EXPECT_EQ(a->zoom, b->zoom);
    EXPECT_EQ(a->saved_zoom, b->saved_zoom);
    EXPECT_EQ(a->check_state, b->check_state);
    EXPECT_EQ(a->anim_conv, b->anim_conv);
    EXPECT_EQ(a->story_value, b->story_value);
    EXPECT_EQ(a->value_display_defaults[1], b->value_display_defaults[1]);
    EXPECT_EQ(a->text_block_defaults[3], b->text_block_defaults[3]);
}
// --- A Model holding one of each entity record ---

// The entity indexes that build_model_records made.
struct Model_Records {
    // The indexes hold for the model read back as well, since entities return to the slots they
    // were written from; expect_same_model_records uses them on both.
    SInt16 stock, conv, one_d, two_d, queue;
};

// The stock's equation, with a CR LF line end inside it.
constexpr const char *kRecordsEquation = "100\r\n+ 2";

// Fills `m`, whose variables and model layer are current and whose set list is in place, with
// a stock (equation with CR LF, document, inputs, odd doubles, run histories, units and a compiled
// equation carrying delay, smooth and smooth3-like states), a graphical converter with units,
// a queue of three batches with its cursor on the second, and arrayed converters over a labelled
// and a numbered set; the run and model-layer settings get values of their own.
inline Model_Records build_model_records(Model_Handle m)
{
    auto sets = reinterpret_cast<Sset_List_Handle>((*m)->subscript_sets);
    // The entity must exist before it can be named. Its index is kept, not its handle, because the
    // records refer to each other by index.
    auto named = [&](UInt8 kind, const char *name) {
        SInt16 i = make_entity(m, kind);
        set_entity_name(entity_at(i), name, SInt16(std::strlen(name)));
        return i;
    };
    Model_Records r{};
    r.stock = named('s', "Stock");
    r.conv = named('c', "Table");
    // The sets come before the arrayed entities that use them. Region is shared by "pop" and
    // "grid", which makes the later check possible that both read entities hold one set and not
    // copies.
    Sset_Handle region = labelled_set(sets, "Region", {"north", "south"});
    Sset_Handle year = numbered_set(sets, "Year", 1990, 1992);
    r.one_d = arrayed_entity(m, 'c', "pop", {region});
    // Region is dimension 0 and Year dimension 1; expect_same_model_records looks for Region at 0,
    // so this order must stay.
    r.two_d = arrayed_entity(m, 'c', "grid", {region, year});

    Entity_Handle s = entity_at(r.stock);
    // The length is 8 characters, with CR and LF counted separately.
    set_entity_equation(s, kRecordsEquation, SInt16(std::strlen(kRecordsEquation)));
    (*s)->document = new_text_handle("line one\r\nline two");
    (*s)->document_length = SInt16(std::strlen("line one\r\nline two"));
    (*s)->inputs = handle_of(std::vector<SInt16>{r.conv, r.one_d});
    (*s)->input_count = 2;
    (*s)->dependents = handle_of(std::vector<SInt16>{r.conv});
    (*s)->dependent_count = 1;
    (*s)->value = 42.5;
    (*s)->previous_value = -1e300;
    (*s)->stat_values[3] = 0.1;
    (*s)->stock_params[kParamRoom] = INFINITY;
    (*s)->value_slots[kSlotCurrent] = std::nan("");
    (*s)->discrete_long = 0x12345678;
    (*s)->sector = -1;
    (*s)->flags = SInt16(0x8001);
    (*s)->end_value = 7.25;
    (*s)->history_index = 1;
    (*s)->history_capacity = 3;
    // One history without an extra block and one with it, so both cases pass through the stream.
    // The entity takes over the inner handles when the array is copied below; free_entity_extras
    // frees them.
    std::vector<run_handle> histories = {{0, handle_of(std::vector<double>{1, 2, 3}), nullptr},
                                         {4, handle_of(std::vector<double>{4.5}), handle_of(std::vector<double>{9})}};
    (*s)->run_histories = handle_of(histories);
    (*s)->history_count = 2;
    (*s)->units = make_units("widgets/month", {"widgets"}, {"month"});

    // A compiled equation with a constant, references, a delay, a two-double state and a longer
    // (smooth3-like) state.
    std::vector<Stored_Token> w;
    // A value with many binary digits, so that a lost or swapped half of the double shows up.
    push_constant(w, 0.1234567890123);
    w.push_back(word(kStoredValueRef, r.conv));
    // The temporary vector lives until the end of the statement, and test_restore_state copies it,
    // so the slot does not depend on it afterwards.
    push_call(w, kStoredDelayBuiltin, 2, test_restore_state(std::vector<double>{3, 1, 10, 11, 12}.data(), 5));
    push_call(w, 28, 2, test_restore_state(std::vector<double>{0.5, -2}.data(), 2));
    std::vector<double> stages = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    push_call(w, 31, 2, test_restore_state(stages.data(), long(stages.size())));
    push_call(w, 16, 2, 0); // a stateful call without state yet
    w.push_back(word(kStoredOperator, 9));
    // This makes 17 words: 3 for the constant, 1 for the reference, 3 for each of the four calls
    // and 1 for the operator.
    set_tokens(s, w);
    (*s)->defined = 1;

    // A queue holding three batches, its cursor on the second.
    r.queue = named('q', "Queue");
    Entity_Handle qe = entity_at(r.queue);
    Handle second = nullptr;
    for (double amount : {1.0, 2.5, 4.0}) {
        Handle b = make_batch(amount);
        EXPECT_NE(b, nullptr);
        // The function returns a value, so the ASSERT macros, which return nothing, cannot be used
        // here; a failure is reported and this batch is left out.
        if (!b)
            continue;
        // The batches get transit times 10, 25 and 40 and leaks -1, -2.5 and -4, so a swapped pair
        // shows. The amounts add up to the queue's value of 7.5, and 2.5 is exact in binary, so
        // the comparison below finds it.
        batch_record(b)->transit_time = amount * 10;
        batch_record(b)->leaked = -amount;
        EXPECT_TRUE(link_batch(*qe, b, nullptr));
        if (amount == 2.5)
            second = b;
    }
    (*qe)->queue_slot_b = second;
    (*qe)->value = 7.5;

    Entity_Handle c = entity_at(r.conv);
    (*c)->gf_x = handle_of(std::vector<double>{0, 1, 2});
    (*c)->gf_y = handle_of(std::vector<double>{5, 6, -7});
    (*c)->gf_point_count = 3;
    (*c)->gf_y_max = 6;
    (*c)->gf_y_min = -7;
    (*c)->units = make_units("people", {"people"}, {});

    Run_Specs *rs = *(*model_simulation(m))->run_specs;
    // This count survives reading only when the read context says that the run was saved paused
    // (run_state 2); otherwise the reader sets it to 1.
    rs->completed_runs = 3;
    rs->integration_method = kRungeKutta4;
    std::snprintf(rs->time_label, sizeof rs->time_label, "Quarters");
    Draw_Specs *ds = *drawing_specs(model_layer_drawing(m));
    ds->zoom = 160;
    ds->name_font = 4;
    ds->background_colour = 12;
    ds->story_value = -3;
    ds->text_block_defaults[3] = 2;
    ds->draw_flags = kDrawKeepRunning | kDrawStoryOn;
    return r;
}

// Compares a Model read back with the one build_model_records filled: every entity field by
// field, the subscript sets (shared by the read arrayed entities, by reference) and the
// model-layer settings.
inline void expect_same_model_records(Model_Handle a, Model_Handle b, const Model_Records &r)
{
    Simulation_Handle sa = (*a)->simulation, sb = (*b)->simulation;
    // The function returns on a failed check, but the test that called it goes on.
    ASSERT_TRUE(sa && sb);
    // Follows the indexes of a, so an extra entity in b would not be noticed here; the whole-model
    // test compares the entity counts for that.
    for (SInt16 i = first_entity_index(sa); i != entity_index_end(sa); i = next_entity_index(sa, i)) {
        Entity_Handle e = model_entity_handle(sb, i);
        ASSERT_NE(e, nullptr) << i;
        expect_same_entity(*model_entity_handle(sa, i), *e);
        // The back pointer must name the simulation that was read and not the one that was
        // written.
        EXPECT_EQ((*e)->model, sb);
    }
    EXPECT_EQ((*model_entity_handle(sb, r.queue))->status_bits, 3);
    auto sets_a = reinterpret_cast<Sset_List_Handle>((*a)->subscript_sets);
    auto sets_b = reinterpret_cast<Sset_List_Handle>((*b)->subscript_sets);
    // Exactly the two sets of the builder: arrayed entities must not bring in copies of their own.
    ASSERT_EQ(sset_list_count(sets_b), 2);
    Sset_Handle region = find_sset_by_name(sets_a, "Region");
    Sset_Handle region_b = find_sset_by_name(sets_b, "Region");
    ASSERT_NE(region_b, nullptr);
    EXPECT_EQ(sset_label_count(region_b), 2);
    EXPECT_EQ(sset_high(find_sset_by_name(sets_b, "Year")), 1992);
    auto *info = reinterpret_cast<Array_Info *>(*(*model_entity_handle(sb, r.two_d))->array_info);
    // Compares the set handles themselves: the dimension must refer to the very record in the read
    // list, not to another set of that name.
    EXPECT_EQ(subscript_dimension_set(reinterpret_cast<Subscript_List>(info->subscripts), 0), region_b);
    // Each holder of a shared set counts as a user, so equal counts show that the read entities
    // took hold of it as often as the original ones did.
    EXPECT_EQ(sset_user_count(region_b), sset_user_count(region));
    Drawing_Handle layer_b = (*b)->model_layer;
    ASSERT_NE(layer_b, nullptr);
    EXPECT_EQ((*layer_b)->owner, b);
    EXPECT_EQ(drawing_kind(layer_b), kModelLayer);
    expect_same_specs(*drawing_specs((*a)->model_layer), *drawing_specs(layer_b));
    EXPECT_EQ(drawing_kind((*b)->process_layer), kProcessLayer);
}
