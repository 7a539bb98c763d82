// Fuzz target of the picture file check: the input is written to a file and opened as the
// picture file a media tab names while a document is read (the 512-byte file header, then the
// picture's size, frame and version checked); a file that opens has its frame asked and is drawn
// from the file, as a tab draws it. A damaged file must end in a refusal, never in a crash, a read
// past the file or a leak.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target pict_file_fuzz
//   build-fuzz/bin/pict_file_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/pict_file
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/image_fuzz.h"
#include "store/interface/interface_services.h"
#include "story/media/media_strings.h"
#include "story/media/pictures.h"
#include "toolbox/quickdraw.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static const std::string path = fuzz_scratch_path("pict_fuzz.pct");
    set_fuzz_world(48);
    write_fuzz_file(path, data, size);
    File_Location location{};
    if (!full_mac_path(path, location.name))
        std::abort();
    set_reading_media(true); // no conversion and no message, as while a document is read
    Media_Problem problem = Media_Problem::none;
    Handle record = open_picture_file(&location, nullptr, &problem);
    set_reading_media(false);
    if ((record != nullptr) != (problem == Media_Problem::none))
        std::abort(); // a refusal always says why, and only a refusal
    if (record) {
        const Rect frame = picture_record_frame(record, &location, nullptr);
        if (frame.bottom <= frame.top || frame.right <= frame.left)
            std::abort();
        Rect dst = {0, 0, 48, 48};
        draw_picture_record(record, &location, nullptr, &dst);
        dispose_picture_record(record);
    }
    return 0;
}
