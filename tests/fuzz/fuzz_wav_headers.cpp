// A voice-prompt file of any content: its RIFF/WAVE header and data length
// checked against the file before anything is read into the prompt buffer.
#include "fuzz_board.h"

#include "jx_audioplay.h"

#include "platform/board_path.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = board_path("/mnt/nand/fuzz.wav");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    int16_t *samples = nullptr;
    long frames = 0;
    if (wave_file_load(path.c_str(), &samples, &frames) == 0) {
        // Every frame the loader reports must be inside its buffer.
        volatile int16_t last = frames > 0 ? samples[frames - 1] : 0;
        (void)last;
        free(samples);
    }
    return 0;
}
