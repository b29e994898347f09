// The ZVF readers against a model of the format: a 6-byte header (2 tag
// bytes, width and height as signed 16-bit little-endian), then the pixels
// row by row. What fits the destination is kept, the rest of each row is
// skipped, bytes missing at the end read as 255, and nothing outside the
// image is touched.
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "memory_file.h"
#include "platform.h"
#include "scene/scene.h"

using lagoon::fuzz::wrong;

namespace {

struct Header {
    uint8_t id[2] = { 0, 0 };
    int16_t x = 0, y = 0;
};

Header model_header(const uint8_t* data, size_t size)
{
    Header h;
    if (size < 6)
        return h;
    h.id[0] = data[0];
    h.id[1] = data[1];
    h.x = static_cast<int16_t>(data[2] | (data[3] << 8));
    h.y = static_cast<int16_t>(data[4] | (data[5] << 8));
    return h;
}

// Stores in out (stride bytes a row) every pixel the reader must store: row
// by row, a row's bytes as far as the file has them and 255 past its end.
// Whole rows at a time, so that the model costs the fuzzer little next to
// the reader, which is what it is here to explore.
void model_pixels(const uint8_t* data, size_t size, int max_x, int max_y, uint8_t* out, size_t stride)
{
    Header h = model_header(data, size);
    if (h.x <= 0 || h.y <= 0)
        return;
    size_t w = static_cast<size_t>(h.x < max_x ? h.x : max_x);
    int rows = h.y < max_y ? h.y : max_y;
    for (int i = 0; i < rows; i++) {
        size_t at = 6 + static_cast<size_t>(i) * static_cast<size_t>(h.x);
        size_t have = at >= size ? 0 : size - at < w ? size - at : w;
        uint8_t* row = out + static_cast<size_t>(i) * stride;
        std::memcpy(row, data + at, have);
        std::memset(row + have, 255, w - have);
    }
}

void check_header(const ZVFh& got, const uint8_t* data, size_t size)
{
    Header want = model_header(data, size);
    if (got.ID[0] != want.id[0] || got.ID[1] != want.id[1] || got.x != want.x || got.y != want.y)
        wrong("the header differs from the file's");
}

// What every byte of a destination holds before a read, so that a byte the
// reader should not have touched shows.
struct Pattern {
    uint8_t bytes[65536];
    Pattern()
    {
        for (size_t i = 0; i < sizeof bytes; i++)
            bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
};
const Pattern pattern;

void check_sprite(const char* name, const uint8_t* data, size_t size, int16_t side)
{
    std::vector<uint8_t> got(pattern.bytes, pattern.bytes + static_cast<size_t>(side) * static_cast<size_t>(side));
    std::vector<uint8_t> want = got;
    ZVFh zvf;
    if (!read_sprite(name, zvf, got.data(), side))
        wrong("a regular file was not read as a sprite");
    check_header(zvf, data, size);
    model_pixels(data, size, side, side, want.data(), static_cast<size_t>(side));
    if (got != want)
        wrong("the sprite differs from the model's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lagoon::fuzz::quiet_warnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lagoon::fuzz::MemoryFile file;
    const char* name = file.hold(data, size);

    // The scene's two sprite sizes, and a small odd one.
    for (int16_t side : { int16_t(sun_size), int16_t(moon_size), int16_t(3) })
        check_sprite(name, data, size, side);

    // The background, drawn straight into the display window.
    static uint8_t want[65536];
    std::memcpy(want, pattern.bytes, sizeof want);
    std::memcpy(vga_window, pattern.bytes, sizeof want);
    ZVFh zvf;
    if (!draw_background(name, zvf))
        wrong("a regular file was not read as a background");
    check_header(zvf, data, size);
    model_pixels(data, size, 320, 200, want, 320);
    if (std::memcmp(want, vga_window, sizeof want) != 0)
        wrong("the display window differs from the model's");
    return 0;
}
