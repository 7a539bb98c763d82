// Fuzz target of the WAVE reader: the input is parsed as a sound file's bytes; a sound that
// parses must have whole frames of its format, and written again and parsed once more it must be
// the same sound. Damaged data must end in a refusal, never in a crash, a read past the data, a
// leak or a huge allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target wave_fuzz
//   build-fuzz/bin/wave_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/wave
#include "toolbox/sound/wave.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    Wave_Sound sound;
    if (parse_wave(data, size, &sound) != wave_ok)
        return 0;
    const size_t frame = size_t(sound.channels * sound.bits / 8);
    if (frame == 0 || sound.samples.size() % frame != 0 || sound.samples.size() > kWaveMaxBytes)
        std::abort();
    (void)wave_ticks(sound);
    const std::vector<UInt8> again = wave_bytes(sound);
    Wave_Sound second;
    if (parse_wave(again.data(), again.size(), &second) != wave_ok || second.samples != sound.samples ||
        second.rate != sound.rate || second.channels != sound.channels || second.bits != sound.bits)
        std::abort(); // what the writer writes must read back
    return 0;
}
