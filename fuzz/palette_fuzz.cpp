// The palette reader against a model of the format: 256 red, green, blue
// levels, one byte each; bytes missing at the end read as 255.
#include <cstdint>
#include <cstring>

#include "assets/assets.h"
#include "memory_file.h"

using lagoon::fuzz::wrong;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lagoon::fuzz::MemoryFile file;
    const char* name = file.hold(data, size);

    uint8_t pal[256][3];
    std::memset(pal, 0x5A, sizeof pal);
    if (!read_palette(name, pal))
        wrong("a regular file was not read");
    for (size_t i = 0; i < 256 * 3; i++) {
        uint8_t want = i < size ? data[i] : 255;
        if (pal[i / 3][i % 3] != want)
            wrong("a level differs from the file's byte");
    }
    return 0;
}
