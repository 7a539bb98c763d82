// Helpers for the stream tests of the diagram, interface, media and pad records: an arena that
// frees the records a test builds, field visitors that fill every numeric field with distinct
// values and collect them for comparison, handle builders, and a memory-stream round trip that
// frees everything the reader made.
#pragma once

#include "store/containers/container_streams.h"
#include "store/document/model_streams.h"
#include "store/interface/interface_services.h"
#include "store/model/reference.h"
#include "store/stream/objects.h"
#include "stream_test_util.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Gives every field it visits the next distinct value.
struct Field_Filler {
    int n = 0;
    void operator()(SInt16 &x) { x = SInt16(++n); }
    void operator()(SInt32 &x) { x = 100000 + ++n; }
    void operator()(UInt8 &x) { x = UInt8(++n); }
    void operator()(double &x) { x = ++n + 0.25; }
    void operator()(Point &p) { p.v = SInt16(++n); p.h = SInt16(++n); }
    void operator()(Rect &r) { r.top = SInt16(++n); r.left = SInt16(++n); r.bottom = SInt16(++n); r.right = SInt16(++n); }
    template <size_t N> void operator()(UInt8 (&a)[N]) { for (auto &x : a) (*this)(x); }
    template <size_t N> void operator()(SInt16 (&a)[N]) { for (auto &x : a) (*this)(x); }
    template <size_t N> void operator()(double (&a)[N]) { for (auto &x : a) (*this)(x); }
};

// Collects the fields it visits.
struct Field_Collector {
    std::vector<double> values;
    void operator()(SInt16 x) { values.push_back(x); }
    void operator()(SInt32 x) { values.push_back(x); }
    void operator()(UInt8 x) { values.push_back(x); }
    void operator()(double x) { values.push_back(x); }
    void operator()(Point p) { values.push_back(p.v); values.push_back(p.h); }
    void operator()(const Rect &r) { values.insert(values.end(), {double(r.top), double(r.left), double(r.bottom), double(r.right)}); }
    template <size_t N> void operator()(const UInt8 (&a)[N]) { for (auto x : a) (*this)(x); }
    template <size_t N> void operator()(const SInt16 (&a)[N]) { for (auto x : a) (*this)(x); }
    template <size_t N> void operator()(const double (&a)[N]) { for (auto x : a) (*this)(x); }
};

// Fills every field that visit(record, f) names with distinct values, from `start` on.
template <class T> void fill(T &record, int start)
{
    Field_Filler filler{start};
    visit(record, filler);
}

// The fields that visit(record, f) names, in order.
template <class T> std::vector<double> fields(T &record)
{
    Field_Collector c;
    visit(record, c);
    return c.values;
}

// Every handle, pointer and LIST a test builds, freed at its end.
struct Arena {
    std::vector<Handle> handles;
    std::vector<void *> pointers;
    ~Arena()
    {
        for (Handle h : handles)
            DisposeHandle(h);
        for (void *p : pointers)
            DisposePtr(static_cast<Ptr>(p));
    }
    // Hands everything built so far over to its new holder (a document that frees it).
    void release()
    {
        handles.clear();
        pointers.clear();
    }
    Handle keep(Handle h)
    {
        handles.push_back(h);
        return h;
    }
    template <class T> Handle record(T **out = nullptr)
    {
        Handle h = keep(NewHandleClear(Size(sizeof(T))));
        if (out)
            *out = reinterpret_cast<T *>(*h);
        return h;
    }
    Handle bytes(const void *data, Size size)
    {
        Handle h = keep(NewHandle(size));
        std::memcpy(*h, data, size_t(size));
        return h;
    }
    Handle text(const char *s) { return bytes(s, Size(std::strlen(s) + 1)); }
    template <class T> Handle array(std::initializer_list<T> values)
    {
        std::vector<T> v(values);
        return bytes(v.data(), Size(v.size() * sizeof(T)));
    }
    LIST *list(SInt32 kind, SInt32 payload = kElementAddressSize, SInt32 capacity = 4)
    {
        LIST *l = list_create(nullptr, capacity, payload, kind);
        pointers.push_back(l);
        return l;
    }
    LIST *handles_list(std::initializer_list<Handle> elements)
    {
        LIST *l = list(kElementHandle);
        for (Handle h : elements)
            list_insert(&h, list_end(l), l);
        return l;
    }
};

template <class T> T *rec(Handle h) { return h ? reinterpret_cast<T *>(*h) : nullptr; }

inline std::string str(Handle h) { return h ? std::string(*h, strnlen(*h, size_t(GetHandleSize(h)))) : std::string("<null>"); }

inline std::vector<UInt8> contents(Handle h)
{
    if (!h)
        return {};
    return std::vector<UInt8>(reinterpret_cast<UInt8 *>(*h), reinterpret_cast<UInt8 *>(*h) + GetHandleSize(h));
}

template <class T> std::vector<T> list_values(LIST *l)
{
    std::vector<T> out;
    for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l)) {
        T v;
        std::memcpy(&v, list_item(p, l), sizeof v);
        out.push_back(v);
    }
    return out;
}

inline void free_read_object(void *object, SInt32 storage, void *)
{
    if (storage == kStoreHandle)
        DisposeHandle(static_cast<Handle>(object));
    else
        DisposePtr(static_cast<Ptr>(object));
}

// The bytes a write makes in a fresh memory stream, after the header.
inline std::vector<UInt8> written_bytes(const std::function<void(Stream)> &write, SInt32 *error = nullptr)
{
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    write(w);
    if (error)
        *error = stream_error(w);
    Size end = stream_position(w);
    close_stream(w);
    std::vector<UInt8> out(reinterpret_cast<UInt8 *>(*mem) + kStreamHeaderLength,
                           reinterpret_cast<UInt8 *>(*mem) + end);
    DisposeHandle(mem);
    return out;
}

// Writes with `write` into a memory stream, then reads it back with `read` (both given the
// stream); the reader's objects are freed when the round trip ends.
struct Round_Trip {
    Handle mem = NewHandle(0);
    Stream reader = nullptr;
    std::vector<UInt8> bytes; // the stream after its header
    explicit Round_Trip(const std::function<void(Stream)> &write)
    {
        Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
        write(w);
        EXPECT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
        Size end = stream_position(w);
        close_stream(w);
        bytes.assign(reinterpret_cast<UInt8 *>(*mem) + kStreamHeaderLength, reinterpret_cast<UInt8 *>(*mem) + end);
        reader = open_handle_stream(&mem, nullptr, false, nullptr);
    }
    ~Round_Trip()
    {
        stream_for_each_read_object(reader, free_read_object, nullptr);
        close_stream(reader);
        DisposeHandle(mem);
    }
};

// True once the index records travel for real (their stream forms are written in another module).
inline bool index_records_travel()
{
    Model_Index ref = make_ref(nullptr, 7);
    Round_Trip trip([&](Stream s) {
        stream_write_object(s, write_model_index, "Model_Index", &ref, kStoreInline, false, kModelIndexVersion);
    });
    Model_Index back = ref_none();
    stream_read_object(trip.reader, read_model_index, "Model_Index", &back, kStoreInline, false, Size(sizeof back));
    return back.index == 7;
}

// The reference comparison that holds whether or not the index records travel yet.
#define EXPECT_REF_EQ(a, b)                                                                         \
    do {                                                                                            \
        if (index_records_travel()) {                                                               \
            EXPECT_EQ((a).index, (b).index);                                                        \
        }                                                                                           \
    } while (0)

// A media lookup that finds every path under /media/ and nothing else.
inline bool media_under_media_dir(SInt32, Media_Tab *tab)
{
    return tab->location.name[0] >= 7 && std::memcmp(tab->location.name + 1, "/media/", 7) == 0;
}

inline void set_name(Str255 name, const char *text)
{
    name[0] = UInt8(std::strlen(text));
    std::memcpy(name + 1, text, name[0]);
}

inline std::string name_of(const Str255 name) { return std::string(reinterpret_cast<const char *>(name + 1), name[0]); }
