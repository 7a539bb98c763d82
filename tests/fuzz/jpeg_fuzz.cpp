// Fuzz target of the JPEG reader: the input is decoded row by row as the media tabs decode images,
// once whole and once cut to a small size, and made into a picture whose stream form must check
// clean. Malformed data must end in a refusal, never in a crash, a read past the data, a leak or
// a huge allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target jpeg_fuzz
//   build-fuzz/bin/jpeg_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/jpeg
#include "tests/fuzz/image_fuzz.h"
#include "toolbox/pictures/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    fuzz_image(data, size, decode_jpeg, picture_from_jpeg);
    return 0;
}
