// Fuzz target of the clipboard's "Link" block (service, topic and item of a link, each ended by a
// zero byte): the input is read as the block another program put on the clipboard; a block that
// reads is made again from its three texts and must read back to them. A damaged block must end
// in a refusal, never in a crash or a read past its end.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target link_block_fuzz
//   build-fuzz/bin/link_block_fuzz -max_total_time=600 -max_len=4096 corpus-dir tests/fuzz/corpus/link_block
#include "shell/links/link_server.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    // The block as the clipboard gives it: the fuzzer's copy of the input is exactly its size.
    std::string service, topic, item;
    if (parse_link_block(data, size, &service, &topic, &item)) {
        if (service.empty() || topic.empty() || item.empty() || service.size() > 255 || topic.size() > 255 ||
            item.size() > 255)
            std::abort();
        const std::string again = make_link_block(service, topic, item);
        std::string s2, t2, i2;
        if (!parse_link_block(reinterpret_cast<const UInt8 *>(again.data()), again.size(), &s2, &t2, &i2) ||
            s2 != service || t2 != topic || i2 != item)
            std::abort(); // what the writer writes must read back
    }
    return 0;
}
