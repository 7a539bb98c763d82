// Fuzz target of the object stream: the input is read as a memory stream once for every record
// type the store defines, up to 16 objects each, and everything read is freed again. A damaged
// stream must end in an error code, never in a crash, a hang or a huge allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target stream_fuzz
//   build-fuzz/bin/stream_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/stream
#include "stream_samples.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static bool registered = false;
    if (!registered) {
        stream_samples::register_handlers();
        registered = true;
    }
    Handle bytes = NewHandle(Size(size));
    if (!bytes)
        return 0;
    if (size)
        std::memcpy(*bytes, data, size);
    for (const stream_samples::Reader &reader : stream_samples::kReaders)
        stream_samples::read_all(bytes, reader, 16, true);
    stream_samples::read_all(bytes, stream_samples::kReaders[0], 16, false);
    DisposeHandle(bytes);
    return 0;
}
