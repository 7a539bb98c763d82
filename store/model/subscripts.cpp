#include "store/model/subscripts.h"

#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr SInt32 kLabelRoom = 5;
constexpr SInt32 kUserRoom = 10;
constexpr SInt32 kSetRoom = 10;
constexpr Size kNumberNameSize = 24;

Text_Width_Proc g_text_width = nullptr;

SInt16 text_width(const char *text, Size length)
{
    return g_text_width ? g_text_width(text, length) : SInt16(length);
}

const char *text_or_empty(Handle h)
{
    return h && *h ? *h : "";
}

Handle copy_text_handle(Handle h)
{
    if (!h)
        return nullptr;
    Handle copy = h;
    return HandToHand(&copy) == noErr ? copy : nullptr;
}

Handle label_at(Sset_Handle set, SInt32 index)
{
    Array *labels = (*set)->labels;
    SInt32 position = array_position(index, labels);
    if (!array_valid(position, labels))
        return nullptr;
    Handle label = nullptr;
    array_get(&label, position, labels);
    return label;
}

bool users_hold(Sset_Handle set, Model_Index entity)
{
    LIST *users = (*set)->users;
    for (SInt32 p = list_first(users); p != list_end(users); p = list_next(p, users)) {
        Model_Index ref{};
        list_get(&ref, p, users);
        if (ref_equal(ref, entity))
            return true;
    }
    return false;
}

Entity_Handle ref_entity(Model_Index ref)
{
    return model_entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
}

A_Subscript *dimension_at(Subscript_List list, SInt32 i)
{
    if (!list || i < 0)
        return nullptr;
    Array *dims = (*list)->dimensions;
    SInt32 position = array_position(i, dims);
    if (!array_valid(position, dims))
        return nullptr;
    return reinterpret_cast<A_Subscript *>(array_data(dims) + position);
}

Sset_List_Handle list_or_null(Sset_List_Handle list)
{
    return list && *list ? list : nullptr;
}

} // namespace

Handle new_text_handle(const char *text)
{
    Size length = Size(std::strlen(text));
    Handle h = NewHandle(length + 1);
    if (!h)
        return nullptr;
    std::memcpy(*h, text, std::size_t(length) + 1);
    return h;
}

// --- Sets ---

Sset_Handle new_sset()
{
    Sset_Handle set = reinterpret_cast<Sset_Handle>(NewHandleClear(sizeof(Subscript_Set)));
    if (!set)
        return nullptr;
    Array *labels = array_create(nullptr, kLabelRoom, kElementAddressSize, kElementHandle);
    LIST *users = list_create(nullptr, kUserRoom, SInt32(sizeof(Model_Index)), kElementValue);
    if (!labels || !users) {
        if (labels)
            array_dispose(labels);
        if (users)
            list_dispose(users);
        DisposeHandle(reinterpret_cast<Handle>(set));
        return nullptr;
    }
    (*set)->labels = labels;
    (*set)->users = users;
    (*set)->is_protected = 1;
    return set;
}

void dispose_sset(Sset_Handle set)
{
    if (!set || (*set)->is_protected)
        return;
    if ((*set)->labels) {
        array_dispose_elements((*set)->labels, nullptr);
        array_dispose((*set)->labels);
    }
    if ((*set)->name)
        DisposeHandle((*set)->name);
    if ((*set)->users)
        list_dispose((*set)->users);
    DisposeHandle(reinterpret_cast<Handle>(set));
}

Sset_Handle clone_sset(Sset_Handle set)
{
    if (!set)
        return nullptr;
    Sset_Handle copy = reinterpret_cast<Sset_Handle>(NewHandleClear(sizeof(Subscript_Set)));
    if (!copy)
        return nullptr;
    const Array *labels = (*set)->labels;
    SInt32 room = labels ? labels->capacity : kLabelRoom;
    Array *new_labels = array_create(nullptr, room > 0 ? room : kLabelRoom, kElementAddressSize, kElementHandle);
    const LIST *users = (*set)->users;
    LIST *new_users = list_create(nullptr, users ? users->capacity : kUserRoom, SInt32(sizeof(Model_Index)),
                                  kElementValue);
    (*copy)->labels = new_labels;
    (*copy)->users = new_users;
    (*copy)->low = (*set)->low;
    (*copy)->high = (*set)->high;
    (*copy)->current = (*set)->current;
    (*copy)->name = copy_text_handle((*set)->name);
    bool ok = new_labels && new_users && (!(*set)->name || (*copy)->name);
    for (SInt32 i = 0; ok && i < array_count((*set)->labels); ++i) {
        Handle label = copy_text_handle(label_at(set, i));
        if (!label || !array_reserve(&(*copy)->labels)) {
            if (label)
                DisposeHandle(label);
            ok = false;
            break;
        }
        array_insert(&label, array_end((*copy)->labels), (*copy)->labels);
    }
    for (SInt32 p = list_first(users); ok && p != list_end(users); p = list_next(p, users)) {
        Model_Index ref{};
        list_get(&ref, p, users);
        if (!list_reserve(&(*copy)->users)) {
            ok = false;
            break;
        }
        list_insert(&ref, list_end((*copy)->users), (*copy)->users);
    }
    if (!ok) {
        dispose_sset(copy); // unprotected, so it is freed
        return nullptr;
    }
    return copy;
}

SInt32 sset_low(Sset_Handle set) { return set ? (*set)->low : 0; }
void set_sset_low(Sset_Handle set, SInt32 value) { if (set) (*set)->low = value; }
SInt32 sset_high(Sset_Handle set) { return set ? (*set)->high : 0; }
void set_sset_high(Sset_Handle set, SInt32 value) { if (set) (*set)->high = value; }
Handle sset_name(Sset_Handle set) { return set ? (*set)->name : nullptr; }
void set_sset_name(Sset_Handle set, Handle name) { if (set) (*set)->name = name; }
SInt16 sset_protected(Sset_Handle set) { return set ? (*set)->is_protected : 0; }
void unprotect_sset(Sset_Handle set) { if (set) (*set)->is_protected = 0; }

SInt32 sset_label_count(Sset_Handle set)
{
    return set ? array_count((*set)->labels) : 0;
}

bool sset_is_labelled(Sset_Handle set)
{
    return sset_label_count(set) > 0;
}

SInt32 sset_element_count(Sset_Handle set)
{
    if (!set)
        return 0;
    SInt32 labels = sset_label_count(set);
    return labels > 0 ? labels : (*set)->high - (*set)->low + 1;
}

SInt32 sset_first_index(Sset_Handle set) { return set ? 0 : -1; }

SInt32 sset_last_index(Sset_Handle set)
{
    return set ? sset_element_count(set) - 1 : -1;
}

bool sset_index_in_range(Sset_Handle set, SInt32 index)
{
    return set && index >= 0 && index <= sset_last_index(set);
}

SInt32 sset_next_index(Sset_Handle set, SInt32 index) { return set ? index + 1 : -1; }
SInt32 sset_prev_index(Sset_Handle set, SInt32 index) { return set ? index - 1 : -1; }

SInt32 sset_current_index(Sset_Handle set)
{
    if (!set)
        return -1;
    if (!sset_index_in_range(set, (*set)->current))
        (*set)->current = 0;
    return (*set)->current;
}

void set_sset_current_index(Sset_Handle set, SInt32 index)
{
    if (set)
        (*set)->current = index;
}

Handle sset_element_name(Sset_Handle set, SInt32 index)
{
    if (!sset_index_in_range(set, index))
        return nullptr;
    if (sset_is_labelled(set))
        return label_at(set, index);
    Handle h = NewHandleClear(kNumberNameSize);
    if (h)
        std::snprintf(*h, std::size_t(kNumberNameSize), "%ld", long((*set)->low) + long(index));
    return h;
}

bool sset_element_text(Sset_Handle set, SInt32 index, char *out, Size size)
{
    if (size <= 0)
        return false;
    out[0] = 0;
    if (!sset_index_in_range(set, index))
        return false;
    if (sset_is_labelled(set))
        std::snprintf(out, std::size_t(size), "%s", text_or_empty(label_at(set, index)));
    else
        std::snprintf(out, std::size_t(size), "%ld", long((*set)->low) + long(index));
    return true;
}

SInt32 sset_element_index(Sset_Handle set, const char *name)
{
    if (!set || !name)
        return -1;
    if (sset_is_labelled(set)) {
        for (SInt32 i = 0; i < sset_label_count(set); ++i)
            if (std::strcmp(text_or_empty(label_at(set, i)), name) == 0)
                return i;
        return -1;
    }
    long long n = 0;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
        if (n > 0x7FFFFFFFLL)
            return -1;
    }
    if (n < (*set)->low || n > (*set)->high)
        return -1;
    return SInt32(n - (*set)->low);
}

void set_sset_label(Sset_Handle set, SInt32 index, Handle label)
{
    if (!set || !sset_is_labelled(set))
        return;
    SInt32 position = array_position(index, (*set)->labels);
    if (!array_valid(position, (*set)->labels))
        return;
    Handle old = label_at(set, index);
    if (old && old != label)
        DisposeHandle(old);
    array_set(&label, position, (*set)->labels);
}

bool insert_sset_label(Sset_Handle set, SInt32 index, Handle label)
{
    if (!set || !label)
        return false;
    for (SInt32 i = 0; i < sset_label_count(set); ++i)
        if (std::strcmp(text_or_empty(label_at(set, i)), text_or_empty(label)) == 0)
            return false;
    if (!array_reserve(&(*set)->labels))
        return false;
    Array *labels = (*set)->labels;
    SInt32 position = index < 0 ? 0 : index >= array_count(labels) ? array_end(labels) : array_position(index, labels);
    return array_insert(&label, position, labels) == position;
}

void remove_sset_label(Sset_Handle set, SInt32 index)
{
    if (!set)
        return;
    SInt32 position = array_position(index, (*set)->labels);
    if (!array_valid(position, (*set)->labels))
        return;
    Handle label = label_at(set, index);
    array_remove((*set)->labels, position, nullptr);
    if (label)
        DisposeHandle(label);
}

void clear_sset_labels(Sset_Handle set)
{
    if (set)
        array_dispose_elements((*set)->labels, nullptr);
}

bool add_sset_user(Sset_Handle set, Model_Index entity)
{
    if (!set)
        return false;
    Entity_Handle e = ref_entity(entity);
    if (!e || (*e)->array_kind != kArrayedEntity || users_hold(set, entity))
        return false;
    if (!list_reserve(&(*set)->users))
        return false;
    LIST *users = (*set)->users;
    SInt32 where = is_flow_kind((*e)->kind) ? list_end(users) : list_first(users);
    return list_insert(&entity, where, users) != list_end(users);
}

void remove_sset_user(Sset_Handle set, Model_Index entity)
{
    if (!set)
        return;
    LIST *users = (*set)->users;
    for (SInt32 p = list_first(users); p != list_end(users); p = list_next(p, users)) {
        Model_Index ref{};
        list_get(&ref, p, users);
        if (ref_equal(ref, entity)) {
            list_remove(p, users);
            return;
        }
    }
}

SInt32 sset_users_first(Sset_Handle set) { return set ? list_first((*set)->users) : -1; }
SInt32 sset_users_next(Sset_Handle set, SInt32 position) { return set ? list_next(position, (*set)->users) : -1; }
SInt32 sset_users_end(Sset_Handle set) { return set ? list_end((*set)->users) : -1; }
SInt32 sset_user_count(Sset_Handle set) { return set ? list_count((*set)->users) : 0; }

Model_Index sset_user_at(Sset_Handle set, SInt32 position)
{
    if (!set || !list_valid(position, (*set)->users))
        return ref_none();
    Model_Index ref{};
    list_get(&ref, position, (*set)->users);
    return ref_entity(ref) ? ref : ref_none();
}

void purge_sset_users(Sset_Handle set)
{
    if (!set)
        return;
    LIST *users = (*set)->users;
    SInt32 p = list_first(users);
    while (p != list_end(users)) {
        SInt32 next = list_next(p, users);
        Model_Index ref{};
        list_get(&ref, p, users);
        Entity_Handle e = ref_entity(ref);
        bool keep = e && (*e)->array_kind == kArrayedEntity && (*e)->array_info &&
                    subscript_list_uses_sset(array_info_subscripts((*e)->array_info), set);
        if (!keep)
            list_remove(p, users);
        p = next;
    }
}

bool same_sset_elements(Sset_Handle a, Sset_Handle b)
{
    if (!a || !b || sset_element_count(a) != sset_element_count(b))
        return false;
    char x[256], y[256];
    for (SInt32 i = 0; i < sset_element_count(a); ++i) {
        sset_element_text(a, i, x, sizeof x);
        sset_element_text(b, i, y, sizeof y);
        if (std::strcmp(x, y) != 0)
            return false;
    }
    return true;
}

// --- Lists of sets ---

Sset_List_Handle new_sset_list()
{
    Sset_List_Handle list = reinterpret_cast<Sset_List_Handle>(NewHandleClear(sizeof(Subscript_Set_List)));
    if (!list)
        return nullptr;
    LIST *sets = list_create(nullptr, kSetRoom, kElementAddressSize, kElementHandle);
    if (!sets) {
        DisposeHandle(reinterpret_cast<Handle>(list));
        return nullptr;
    }
    (*list)->sets = sets;
    return list;
}

void dispose_sset_list(Sset_List_Handle list)
{
    if (!list)
        return;
    LIST *sets = (*list)->sets;
    for (SInt32 p = list_first(sets); p != list_end(sets); p = list_next(p, sets))
        dispose_sset(sset_at_position(list, p));
    if (sets)
        list_dispose(sets);
    DisposeHandle(reinterpret_cast<Handle>(list));
}

bool append_sset(Sset_List_Handle list, Sset_Handle set)
{
    if (!list || !set || !list_reserve(&(*list)->sets))
        return false;
    return list_insert(&set, list_end((*list)->sets), (*list)->sets) != list_end((*list)->sets);
}

bool add_default_sset(Sset_List_Handle list)
{
    if (!list)
        return false;
    Sset_Handle set = new_sset();
    if (!set)
        return false;
    unprotect_sset(set);
    Handle label = new_text_handle("1");
    if (!label || !insert_sset_label(set, 0, label) || !append_sset(list, set)) {
        if (label && sset_label_count(set) == 0)
            DisposeHandle(label);
        dispose_sset(set);
        return false;
    }
    Str255 format;
    store_string(format, 1000, 68);
    char pattern[256];
    CopyPToCStr(format, pattern, sizeof pattern);
    char name[256];
    long number = long(sset_position(list, set)) + 1;
    // The format holds one number; anything but a single %d / %ld is shown as it stands.
    const char *percent = std::strchr(pattern, '%');
    if (percent && (std::strncmp(percent, "%d", 2) == 0 || std::strncmp(percent, "%ld", 3) == 0) &&
        !std::strchr(percent + 1, '%')) {
        int skip = percent[1] == 'l' ? 3 : 2;
        std::snprintf(name, sizeof name, "%.*s%ld%s", int(percent - pattern), pattern, number, percent + skip);
    } else {
        std::snprintf(name, sizeof name, "%s", pattern);
    }
    (*set)->name = new_text_handle(name);
    (*list)->current = set;
    return true;
}

void remove_sset_at(Sset_List_Handle list, SInt32 position)
{
    if (!list || !list_valid(position, (*list)->sets))
        return;
    dispose_sset(sset_at_position(list, position));
    list_remove(position, (*list)->sets);
}

Sset_Handle sset_at_position(Sset_List_Handle list, SInt32 position)
{
    if (!list || !list_valid(position, (*list)->sets))
        return nullptr;
    Sset_Handle set = nullptr;
    list_get(&set, position, (*list)->sets);
    return set;
}

SInt32 sset_position(Sset_List_Handle list, Sset_Handle set)
{
    if (!list)
        return -1;
    LIST *sets = (*list)->sets;
    for (SInt32 p = list_first(sets); p != list_end(sets); p = list_next(p, sets))
        if (sset_at_position(list, p) == set)
            return p;
    return list_end(sets);
}

Sset_Handle sset_at_index(Sset_List_Handle list, SInt32 index)
{
    if (!list || index < 0)
        return nullptr;
    return sset_at_position(list, list_nth(index, (*list)->sets));
}

SInt32 sset_index_of_position(Sset_List_Handle list, SInt32 position)
{
    if (!list)
        return -1;
    SInt32 index = 0;
    LIST *sets = (*list)->sets;
    for (SInt32 p = list_first(sets); p != list_end(sets); p = list_next(p, sets), ++index)
        if (p == position)
            return index;
    return -1;
}

SInt32 sset_list_count(Sset_List_Handle list) { return list ? list_count((*list)->sets) : 0; }
bool sset_list_contains(Sset_List_Handle list, Sset_Handle set)
{
    return list && set && sset_position(list, set) != list_end((*list)->sets);
}
SInt32 sset_list_first(Sset_List_Handle list) { return list ? list_first((*list)->sets) : -1; }
SInt32 sset_list_last(Sset_List_Handle list) { return list ? list_last((*list)->sets) : -1; }
SInt32 sset_list_end(Sset_List_Handle list) { return list ? list_end((*list)->sets) : -1; }
SInt32 sset_list_next(Sset_List_Handle list, SInt32 p) { return list ? list_next(p, (*list)->sets) : -1; }
SInt32 sset_list_prev(Sset_List_Handle list, SInt32 p) { return list ? list_prev(p, (*list)->sets) : -1; }

Sset_Handle current_sset(Sset_List_Handle list)
{
    if (!list)
        return nullptr;
    if ((*list)->current)
        return (*list)->current;
    return sset_at_position(list, sset_list_first(list));
}

void set_current_sset_at(Sset_List_Handle list, SInt32 position)
{
    if (list)
        (*list)->current = sset_at_position(list, position);
}

SInt32 current_sset_position(Sset_List_Handle list)
{
    if (!list)
        return -1;
    if ((*list)->current && sset_list_contains(list, (*list)->current))
        return sset_position(list, (*list)->current);
    return sset_list_first(list);
}

bool sset_list_has_current(Sset_List_Handle list)
{
    return list && ((*list)->current || sset_list_count(list) > 0);
}

Sset_Handle find_sset_by_name(Sset_List_Handle list, const char *name)
{
    if (!list || !name)
        return nullptr;
    for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p)) {
        Sset_Handle set = sset_at_position(list, p);
        if (set && std::strcmp(text_or_empty((*set)->name), name) == 0)
            return set;
    }
    return nullptr;
}

Sset_Handle find_sset_with_element(Sset_List_Handle list, const char *name)
{
    if (!list || !name)
        return nullptr;
    for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p)) {
        Sset_Handle set = sset_at_position(list, p);
        if (sset_element_index(set, name) >= 0)
            return set;
    }
    return nullptr;
}

Sset_List_Handle clone_sset_list(Sset_List_Handle list)
{
    if (!list_or_null(list))
        return nullptr;
    Sset_List_Handle copy = reinterpret_cast<Sset_List_Handle>(NewHandleClear(sizeof(Subscript_Set_List)));
    if (!copy)
        return nullptr;
    LIST *source = (*list)->sets;
    Size bytes = source ? GetPtrSize(reinterpret_cast<Ptr>(source)) : 0;
    LIST *sets = source ? reinterpret_cast<LIST *>(NewPtr(bytes)) : nullptr;
    if (source && !sets) {
        DisposeHandle(reinterpret_cast<Handle>(copy));
        return nullptr;
    }
    if (sets)
        BlockMove(source, sets, bytes);
    (*copy)->sets = sets;
    for (SInt32 p = list_first(sets); p != list_end(sets); p = list_next(p, sets)) {
        Sset_Handle original = nullptr;
        list_get(&original, p, sets);
        Sset_Handle clone = clone_sset(original);
        list_set(&clone, p, sets); // a failed clone leaves a null slot that the loops skip
        if (original == (*list)->current)
            (*copy)->current = clone;
    }
    return copy;
}

void unprotect_sset_list(Sset_List_Handle list)
{
    for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p))
        unprotect_sset(sset_at_position(list, p));
}

void match_current_sset(Sset_List_Handle list, Sset_List_Handle other)
{
    if (!list || !other)
        return;
    SInt32 index = sset_index_of_position(other, current_sset_position(other));
    Sset_Handle set = sset_at_index(list, index);
    if (set)
        (*list)->current = set;
}

void purge_sset_list_users(Sset_List_Handle list)
{
    for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p))
        purge_sset_users(sset_at_position(list, p));
}

// --- Subscript lists ---

Subscript_List new_subscript_list(Model **model, SInt32 room)
{
    Subscript_List list = reinterpret_cast<Subscript_List>(NewHandleClear(sizeof(Subscript_Tuple)));
    if (!list)
        return nullptr;
    Array *dims = array_create(nullptr, room > 0 ? room : 1, SInt32(sizeof(A_Subscript)), kElementValue);
    if (!dims) {
        DisposeHandle(reinterpret_cast<Handle>(list));
        return nullptr;
    }
    (*list)->dimensions = dims;
    (*list)->model = model;
    return list;
}

bool append_subscript_dimension(Subscript_List list, Sset_Handle set)
{
    if (!list || !array_reserve(&(*list)->dimensions))
        return false;
    A_Subscript d{0, set};
    Array *dims = (*list)->dimensions;
    return array_insert(&d, array_end(dims), dims) != array_end(dims);
}

void dispose_subscript_list(Subscript_List list)
{
    if (!list)
        return;
    if ((*list)->dimensions)
        array_dispose((*list)->dimensions);
    DisposeHandle(reinterpret_cast<Handle>(list));
}

Subscript_List clone_subscript_list(Subscript_List list)
{
    if (!list)
        return nullptr;
    return subscript_list_part(list, dimension_count(list), true);
}

Subscript_List subscript_list_part(Subscript_List list, SInt32 n, bool from_start)
{
    if (!list || n < 0)
        return nullptr;
    Subscript_List part = new_subscript_list((*list)->model, n);
    if (!part)
        return nullptr;
    SInt32 count = dimension_count(list);
    for (SInt32 k = 0; k < n; ++k) {
        SInt32 i = from_start ? k : count - n + k;
        const A_Subscript *d = dimension_at(list, i);
        A_Subscript entry = d ? *d : A_Subscript{0, nullptr};
        if (!append_subscript_dimension(part, entry.set)) {
            dispose_subscript_list(part);
            return nullptr;
        }
        set_subscript_value(part, k, entry.value);
    }
    return part;
}

SInt32 dimension_count(Subscript_List list)
{
    return list ? array_count((*list)->dimensions) : 0;
}

Model **subscript_list_model(Subscript_List list) { return list ? (*list)->model : nullptr; }
void set_subscript_list_model(Subscript_List list, Model **model) { if (list) (*list)->model = model; }

Sset_Handle subscript_dimension_set(Subscript_List list, SInt32 i)
{
    const A_Subscript *d = dimension_at(list, i);
    return d ? d->set : nullptr;
}

void set_subscript_dimension_set(Subscript_List list, SInt32 i, Sset_Handle set)
{
    if (A_Subscript *d = dimension_at(list, i))
        d->set = set;
}

SInt32 subscript_value(Subscript_List list, SInt32 i)
{
    const A_Subscript *d = dimension_at(list, i);
    return d ? d->value : 0;
}

void set_subscript_value(Subscript_List list, SInt32 i, SInt32 value)
{
    if (A_Subscript *d = dimension_at(list, i))
        d->value = value;
}

Handle subscript_element_name(Subscript_List list, SInt32 i)
{
    return sset_element_name(subscript_dimension_set(list, i), subscript_value(list, i));
}

bool subscript_values_valid(Subscript_List list)
{
    for (SInt32 i = 0; i < dimension_count(list); ++i)
        if (!sset_index_in_range(subscript_dimension_set(list, i), subscript_value(list, i)))
            return false;
    return true;
}

SInt32 reset_subscript_tuple(Subscript_List list)
{
    SInt32 count = dimension_count(list);
    for (SInt32 i = 0; i < count; ++i)
        set_subscript_value(list, i, sset_first_index(subscript_dimension_set(list, i)));
    return count;
}

SInt32 next_subscript_tuple(Subscript_List list)
{
    SInt32 wraps = 0;
    for (SInt32 i = dimension_count(list) - 1; i >= 0; --i) {
        Sset_Handle set = subscript_dimension_set(list, i);
        SInt32 value = subscript_value(list, i);
        if (value >= sset_last_index(set)) {
            set_subscript_value(list, i, sset_first_index(set));
            ++wraps;
        } else {
            set_subscript_value(list, i, sset_next_index(set, value));
            break;
        }
    }
    return wraps;
}

bool subscript_can_step_forward(Subscript_List list, SInt32 i)
{
    const A_Subscript *d = dimension_at(list, i);
    return d && d->value < sset_last_index(d->set);
}

bool subscript_can_step_back(Subscript_List list, SInt32 i)
{
    const A_Subscript *d = dimension_at(list, i);
    return d && d->value > sset_first_index(d->set);
}

void step_subscript_forward(Subscript_List list, SInt32 i)
{
    if (subscript_can_step_forward(list, i))
        set_subscript_value(list, i, subscript_value(list, i) + 1);
}

void step_subscript_back(Subscript_List list, SInt32 i)
{
    if (subscript_can_step_back(list, i))
        set_subscript_value(list, i, subscript_value(list, i) - 1);
}

void format_subscript_list(char *out, Size size, Subscript_List list, SInt16 width)
{
    if (!out || size <= 0)
        return;
    SInt32 count = dimension_count(list);
    SInt32 budget = 0;
    if (width != 0)
        budget = (width - text_width("[", 1) - text_width("]", 1)) / (count + 1);
    Size used = 0;
    auto put = [&](const char *text, Size length) {
        for (Size k = 0; k < length && used + 1 < size; ++k)
            out[used++] = text[k];
    };
    put("[", 1);
    for (SInt32 i = 0; i < count; ++i) {
        if (i > 0)
            put(",", 1);
        const char *name = text_or_empty(sset_name(subscript_dimension_set(list, i)));
        Size length = Size(std::strlen(name));
        if (width != 0)
            while (length > 0 && text_width(name, length) > budget)
                --length;
        put(name, length);
    }
    put("]", 1);
    out[used] = 0;
}

bool subscript_list_uses_sset(Subscript_List list, Sset_Handle set)
{
    for (SInt32 i = 0; i < dimension_count(list); ++i)
        if (subscript_dimension_set(list, i) == set)
            return true;
    return false;
}

bool subscript_has_wildcard(Subscript_List list)
{
    for (SInt32 i = 0; i < dimension_count(list); ++i)
        if (subscript_value(list, i) == kSubscriptSetNameValue)
            return true;
    return false;
}

bool same_subscript_sets(Subscript_List a, Subscript_List b)
{
    if (!a && !b)
        return true;
    if (!a || !b || dimension_count(a) != dimension_count(b))
        return false;
    for (SInt32 i = 0; i < dimension_count(a); ++i)
        if (subscript_dimension_set(a, i) != subscript_dimension_set(b, i))
            return false;
    return true;
}

static bool sets_contained(Subscript_List a, Subscript_List b, bool wildcard_matches)
{
    if (!b)
        return true;
    SInt32 count = dimension_count(b);
    for (SInt32 i = 0; i < count && i < 2; ++i) {
        if (wildcard_matches && subscript_value(b, i) == kSubscriptWildcardValue)
            continue;
        if (!subscript_list_uses_sset(a, subscript_dimension_set(b, i)))
            return false;
    }
    return true;
}

bool subscript_sets_contained(Subscript_List a, Subscript_List b) { return sets_contained(a, b, false); }
bool subscript_sets_contained_h(Subscript_List a, Subscript_List b) { return sets_contained(a, b, true); }

bool subscript_lists_fit(Subscript_List a, Subscript_List b)
{
    SInt32 count_b = dimension_count(b);
    SInt32 j = 0;
    for (SInt32 i = 0; i < dimension_count(a); ++i) {
        if (subscript_value(a, i) != kSubscriptSetNameValue)
            continue;
        if (j >= count_b || subscript_dimension_set(a, i) != subscript_dimension_set(b, j))
            return false;
        ++j;
    }
    return j == count_b;
}

bool subscript_lists_fit_h(Subscript_List a, Subscript_List b)
{
    SInt32 count_a = dimension_count(a);
    SInt32 count_b = dimension_count(b);
    SInt32 i = 0;
    for (SInt32 j = 0; i < count_a && j < count_b;) {
        if (subscript_value(a, i) == kSubscriptSetNameValue) {
            if (subscript_dimension_set(a, i) == subscript_dimension_set(b, j))
                ++i;
            ++j;
        } else {
            ++i; // a fixed label names one element and uses up none of b's dimensions
        }
    }
    for (; i < count_a; ++i)
        if (subscript_value(a, i) == kSubscriptSetNameValue)
            return false;
    return true;
}

// The source's set names need only stand in order among the target's sets, with others between
// (a flow over B and A may name x[A]); the strict fit would leave such a reference unresolved.
Subscript_List map_subscript_tuple(Subscript_List t, Subscript_List s)
{
    if (!t || !s || !subscript_lists_fit_h(s, t))
        return nullptr;
    Subscript_List result = clone_subscript_list(s);
    if (!result)
        return nullptr;
    for (SInt32 i = 0; i < dimension_count(result); ++i) {
        if (subscript_value(result, i) != kSubscriptSetNameValue)
            continue;
        Sset_Handle set = subscript_dimension_set(result, i);
        for (SInt32 j = 0; j < dimension_count(t); ++j)
            if (subscript_dimension_set(t, j) == set) {
                set_subscript_value(result, i, subscript_value(t, j));
                break;
            }
    }
    return result;
}

void copy_matching_subscript_values(Subscript_List a, Subscript_List b)
{
    for (SInt32 i = 0; i < dimension_count(a); ++i) {
        Sset_Handle set = subscript_dimension_set(a, i);
        for (SInt32 j = 0; j < dimension_count(b); ++j)
            if (subscript_dimension_set(b, j) == set) {
                set_subscript_value(a, i, subscript_value(b, j));
                break;
            }
    }
}

void remove_entity_from_ssets(Model_Index entity, Sset_Handle kept)
{
    Entity_Handle e = ref_entity(entity);
    if (!e || (*e)->array_kind != kArrayedEntity || !(*e)->array_info)
        return;
    Subscript_List list = array_info_subscripts((*e)->array_info);
    for (SInt32 i = 0; i < dimension_count(list); ++i) {
        Sset_Handle set = subscript_dimension_set(list, i);
        if (set != kept)
            remove_sset_user(set, entity);
    }
}

void set_subscript_text_width(Text_Width_Proc proc)
{
    g_text_width = proc;
}
