// Fuzz target of the movie file check: the input is written to a file and opened as a movie, as
// the program opens the movie files that objects and buttons name, through the same regular-file
// opening and the decoders' reading of it; a movie that opens is asked for frames at its start,
// middle and end and for its sound. A damaged file must end in a refusal (not a movie, a codec we
// do not decode, damaged), never in a crash, a hang, a leak or a frame of a size it did not claim.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target movie_fuzz
//   build-fuzz/bin/movie_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/movie
#include "tests/fuzz/fuzz_files.h"
#include "toolbox/movies/movie_file.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static const std::string path = fuzz_scratch_path("movie_fuzz.mov");
    write_fuzz_file(path, data, size);
    Movie movie = nullptr;
    if (open_movie(path, &movie) == noErr) {
        const Rect box = movie_natural_box(movie);
        for (SInt32 time : {SInt32(0), movie_duration(movie) / 2, movie_duration(movie)}) {
            if (const PixMap *frame = movie_frame_at(movie, time))
                if (frame->bounds.bottom - frame->bounds.top != box.bottom ||
                    frame->bounds.right - frame->bounds.left != box.right)
                    std::abort(); // a frame is always the natural box
        }
        const Wave_Sound &sound = movie_sound(movie);
        if (!sound.samples.empty() && (sound.bits != 16 || sound.channels < 1 || sound.channels > 2))
            std::abort();
        close_movie(movie);
    }
    return 0;
}
