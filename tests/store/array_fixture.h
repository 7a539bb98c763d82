// Arrayed entities made for a test: subscript sets in the Model's list and arrayed converters
// built on them, with the array modules installed in the store's service table.
#pragma once

#include "model_fixture.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"

#include <initializer_list>
#include <string>

// A labelled set appended to the list.
inline Sset_Handle labelled_set(Sset_List_Handle sets, const char *name, std::initializer_list<const char *> labels)
{
    Sset_Handle s = new_sset();
    unprotect_sset(s);
    set_sset_name(s, new_text_handle(name));
    for (const char *l : labels) {
        Handle h = new_text_handle(l);
        if (!insert_sset_label(s, sset_label_count(s), h))
            DisposeHandle(h);
    }
    append_sset(sets, s);
    return s;
}

// A numbered set from low to high appended to the list.
inline Sset_Handle numbered_set(Sset_List_Handle sets, const char *name, SInt32 low, SInt32 high)
{
    Sset_Handle s = new_sset();
    unprotect_sset(s);
    set_sset_name(s, new_text_handle(name));
    set_sset_low(s, low);
    set_sset_high(s, high);
    append_sset(sets, s);
    return s;
}

// An arrayed entity of `kind` named `name` over the sets in `m` (its variables and model layer
// current), its elements built.
inline SInt16 arrayed_entity(Model_Handle m, UInt8 kind, const char *name, std::initializer_list<Sset_Handle> dims)
{
    SInt16 a = make_entity(m, kind);
    Entity_Handle e = entity_at(a);
    set_entity_name(e, name, SInt16(std::strlen(name)));
    (*e)->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(m, 2);
    for (Sset_Handle s : dims)
        append_subscript_dimension(list, s);
    (*entity_at(a))->array_info = new_array_info(list);
    attach_array_to_sets(a, list);
    return a;
}

class ArrayTest : public ModelTest {
protected:
    Sset_List_Handle sets = nullptr;

    void SetUp() override
    {
        ModelTest::SetUp();
        install_array_store_services();
        sets = reinterpret_cast<Sset_List_Handle>((*model)->subscript_sets); // the Model's own
        ASSERT_NE(sets, nullptr);
    }

    Sset_Handle labelled(const char *name, std::initializer_list<const char *> labels)
    {
        return labelled_set(sets, name, labels);
    }

    Sset_Handle numbered(const char *name, SInt32 low, SInt32 high) { return numbered_set(sets, name, low, high); }

    Subscript_List tuple(std::initializer_list<std::pair<Sset_Handle, SInt32>> dims)
    {
        Subscript_List t = new_subscript_list(model, 2);
        SInt32 i = 0;
        for (auto [set, value] : dims) {
            append_subscript_dimension(t, set);
            set_subscript_value(t, i++, value);
        }
        return t;
    }

    // An arrayed entity of `kind` named `name` over the sets, its elements built.
    SInt16 arrayed(UInt8 kind, const char *name, std::initializer_list<Sset_Handle> dims)
    {
        return arrayed_entity(model, kind, name, dims);
    }
};
