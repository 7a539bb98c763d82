// The object stream with 1,000,000 small records (a 16-byte pointer block each, with two numbers
// and a link to the record before it): writing to memory, reading back, and the document path of
// a counting pass followed by a file pass and a file read. Each should take well under a second.
#include "store/stream/objects.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the object stream on one long chain of linked records, in memory and through a file. The
// records are built once and shared by the benchmarks, which call for them before their loops so
// that building them is not timed. Writing and reading go through a pair of callbacks that must
// agree on field order. Records read back are new blocks, which the benchmarks free with the timer
// paused.
constexpr int kRecords = 1000000;

struct Small {
    SInt32 value;
    SInt32 weight;
    Ptr previous; // the record written before this one: a reference in the stream
};

// Passes itself as the writer for the linked record. The first record's link is null; each later
// link points to a record that the stream has already met, so it goes out as a reference and the
// calls do not nest along the chain.
void small_write(Stream s, void *body)
{
    auto *r = static_cast<Small *>(body);
    stream_write_u32(s, UInt32(r->value));
    stream_write_u32(s, UInt32(r->weight));
    stream_write_object(s, small_write, "Small", r->previous, kStorePointer, false, 256);
}

// Reads the fields in the order small_write put them out: value, weight, then the link. A change
// to one function needs the same change in the other.
void small_read(Stream s, void *body, SInt32)
{
    auto *r = static_cast<Small *>(body);
    r->value = SInt32(stream_read_u32(s));
    r->weight = SInt32(stream_read_u32(s));
    r->previous = static_cast<Ptr>(stream_read_object(s, small_read, "Small", nullptr, kStorePointer, false));
}

// Owns the record blocks and frees them when destroyed. Record 5 holds value 5 and weight 15 and
// points to record 4; the largest weight, 2,999,997, fits easily in 32 bits.
struct Records {
    std::vector<Ptr> records;
    Records()
    {
        records.reserve(kRecords);
        Ptr previous = nullptr;
        for (int i = 0; i < kRecords; ++i) {
            Ptr p = NewPtrClear(sizeof(Small));
            auto *r = reinterpret_cast<Small *>(p);
            r->value = i;
            r->weight = i * 3;
            r->previous = previous;
            records.push_back(p);
            previous = p;
        }
    }
    ~Records()
    {
        for (Ptr p : records)
            DisposePtr(p);
    }
    void write(Stream s) const
    {
        // The order matters: going from the last record to the first would reach each link before
        // its target had been written.
        for (Ptr p : records)
            stream_write_object(s, small_write, "Small", p, kStorePointer, false, 256);
    }
};

const Records &records()
{
    static Records r;
    return r;
}

// Writes the stream on the first call and hands out the same handle afterwards, so callers must
// not dispose of it.
Handle written_stream()
{
    static Handle h = [] {
        Handle mem = NewHandle(0);
        Stream s = open_handle_stream(&mem, nullptr, true, nullptr);
        records().write(s);
        close_stream(s);
        return mem;
    }();
    return h;
}

File_Location bench_file()
{
    File_Location loc{};
    std::string path = "/tmp/quorel_bench_stream_" + std::to_string(getpid()) + ".qst";
    // The name is a length byte followed by the characters, with no terminator. With process
    // number 12345 the path has 34 characters, so the first byte is 34. The length must stay
    // within 255.
    loc.name[0] = UInt8(path.size());
    std::memcpy(loc.name + 1, path.data(), path.size());
    return loc;
}

// Expects exactly kRecords top-level objects, as Records::write puts out. The caller has to free
// each returned pointer.
std::vector<Ptr> read_all(Stream s)
{
    std::vector<Ptr> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        out.push_back(static_cast<Ptr>(stream_read_object(s, small_read, "Small", nullptr, kStorePointer, false)));
    return out;
}

void BM_WriteMemoryStream(benchmark::State &state)
{
    records();
    for (auto _ : state) {
        Handle mem = NewHandle(0);
        Stream s = open_handle_stream(&mem, nullptr, true, nullptr);
        records().write(s);
        if (stream_error(s))
            state.SkipWithError("stream error");
        // The position is taken while the stream is still open.
        state.counters["bytes"] = double(stream_position(s));
        close_stream(s);
        DisposeHandle(mem);
    }
}
BENCHMARK(BM_WriteMemoryStream)->Unit(benchmark::kMillisecond);

void BM_ReadMemoryStream(benchmark::State &state)
{
    Handle mem = written_stream();
    for (auto _ : state) {
        Stream s = open_handle_stream(&mem, nullptr, false, nullptr);
        std::vector<Ptr> got = read_all(s);
        if (stream_error(s))
            state.SkipWithError("stream error");
        close_stream(s);
        // Freeing a million blocks is not part of reading, so it is kept off the clock.
        state.PauseTiming();
        for (Ptr p : got)
            DisposePtr(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadMemoryStream)->Unit(benchmark::kMillisecond);

void BM_CountingPassThenFilePass(benchmark::State &state)
{
    records();
    File_Location loc = bench_file();
    for (auto _ : state) {
        Stream counting = open_counting_stream(nullptr);
        records().write(counting);
        // The file stream is opened with the finished counting stream, so the counting pass must
        // be complete by now, and that stream is closed only after the file.
        Stream file = open_file_stream(&loc, nullptr, kStreamCreate, counting);
        records().write(file);
        // Both passes write the same records, so their sizes have to match.
        if (stream_error(file) || stream_size(file) != stream_size(counting))
            state.SkipWithError("stream error or wrong measure");
        state.counters["bytes"] = double(stream_size(file));
        close_stream(file);
        close_stream(counting);
    }
}
BENCHMARK(BM_CountingPassThenFilePass)->Unit(benchmark::kMillisecond);

void BM_ReadFileStream(benchmark::State &state)
{
    records();
    File_Location loc = bench_file();
    // The file is written here, before the loop, so this benchmark does not depend on another
    // having run.
    Stream counting = open_counting_stream(nullptr);
    records().write(counting);
    Stream file = open_file_stream(&loc, nullptr, kStreamCreate, counting);
    records().write(file);
    close_stream(file);
    close_stream(counting);
    for (auto _ : state) {
        Stream s = open_file_stream(&loc, nullptr, kStreamReadOnly, nullptr);
        std::vector<Ptr> got = read_all(s);
        if (stream_error(s))
            state.SkipWithError("stream error");
        close_stream(s);
        state.PauseTiming();
        for (Ptr p : got)
            DisposePtr(p);
        state.ResumeTiming();
    }
    // The string is built from the length byte because the stored name has no terminator of its
    // own.
    std::remove(std::string(reinterpret_cast<char *>(loc.name + 1), loc.name[0]).c_str());
}
BENCHMARK(BM_ReadFileStream)->Unit(benchmark::kMillisecond);

} // namespace
