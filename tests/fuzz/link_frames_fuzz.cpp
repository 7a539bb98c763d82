// Fuzz target of the link frames that peers send over their sockets: the input arrives in pieces
// of the sizes its first byte chooses, as reads of a socket give them, and every whole frame the
// reader hands out is parsed; a body that parses is built again and must give the same frame. A
// hostile peer must end in refused frames, never in a crash, a read past the bytes received or a
// buffer that grows past the frame limit.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target link_frames_fuzz
//   build-fuzz/bin/link_frames_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/link_frames
#include "toolbox/links/link_protocol.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Parses one frame's body; one that parses is built anew and must come out byte for byte.
void check_frame(UInt8 type, std::string_view body)
{
    Link_Fields fields;
    if (parse_link_body(type, body, &fields) != Link_Parse::ok)
        return;
    std::string again;
    if (!append_link_frame(again, fields))
        std::abort(); // a body that parses can always be sent
    Frame_Reader reader;
    std::memcpy(frame_reader_room(reader, again.size()), again.data(), again.size());
    reader.end += again.size();
    UInt8 type2 = 0;
    std::string_view body2;
    if (next_link_frame(reader, &type2, &body2) != Frame_Status::frame || type2 != type || body2 != body)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    Frame_Reader reader;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min(piece, size - at);
        std::memcpy(frame_reader_room(reader, n), data + at, n);
        reader.end += n;
        at += n;
        for (;;) {
            UInt8 type = 0;
            std::string_view body;
            const Frame_Status status = next_link_frame(reader, &type, &body);
            if (status == Frame_Status::too_large)
                return 0; // the peer is cut off
            if (status == Frame_Status::need_more)
                break;
            if (body.size() > link_max_body)
                std::abort();
            check_frame(type, body);
        }
        if (reader.bytes.size() > link_max_body + link_header_size + 64 * 2 + 4096)
            std::abort(); // the buffer holds one frame at most, plus a read
    }
    return 0;
}
