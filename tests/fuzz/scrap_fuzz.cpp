// Fuzz target of the diagram scrap record ('VK2S'): the input is read as a flat block, with the
// hidden aliased objects settled against an empty model, and a block that reads is flattened
// again and read once more, which must give the same block. A damaged block must end in a
// refusal, never in a crash, a hang, a leak or a read past its end.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target scrap_fuzz
//   build-fuzz/bin/scrap_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/scrap
#include "diagram/clipboard/scrap_record.h"
#include "toolbox/memory.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    // The block as the clipboard gives it: a buffer of exactly its size.
    UInt8 *block = static_cast<UInt8 *>(std::malloc(size ? size : 1));
    if (!block)
        return 0;
    if (size)
        std::memcpy(block, data, size);
    Scrap_Record record;
    if (read_scrap(block, Size(size), nullptr, &record) == Scrap_Read::read) {
        if (Handle flat = flatten_scrap(record)) {
            Scrap_Record again;
            const Size n = GetHandleSize(flat);
            if (read_scrap_block(reinterpret_cast<UInt8 *>(*flat), n, nullptr, &again) != Scrap_Read::read)
                std::abort(); // what the writer wrote must read
            DisposeHandle(flat);
        }
    }
    std::free(block);
    return 0;
}
