/*
 * Builds palette and ZVF files as bytes in memory; saving them is left to the caller. zvf_image
 * works out the pixel count and hands over to zvf_file, which does not check count against the
 * size.
 */
#include "assets/writers.h"

namespace lagoon {

std::vector<uint8_t> palette_file(const uint8_t pal[256][3])
{
    return std::vector<uint8_t>(&pal[0][0], &pal[0][0] + 256 * 3);
}

std::vector<uint8_t> zvf_file(int16_t width, int16_t height, const uint8_t* pixels, size_t count, const uint8_t tag[2])
{
    // Unsigned, so that the shifts below split plain bits: 320 is 0140h and is stored as 40h, 01h.
    auto w = static_cast<uint16_t>(width);
    auto h = static_cast<uint16_t>(height);
    std::vector<uint8_t> out(6 + count);
    out[0] = tag[0];
    out[1] = tag[1];
    out[2] = static_cast<uint8_t>(w & 0xFF);
    out[3] = static_cast<uint8_t>(w >> 8);
    out[4] = static_cast<uint8_t>(h & 0xFF);
    out[5] = static_cast<uint8_t>(h >> 8);
    for (size_t i = 0; i < count; i++)
        out[6 + i] = pixels[i];
    return out;
}

std::vector<uint8_t> zvf_image(int16_t width, int16_t height, const uint8_t* pixels)
{
    return zvf_file(width, height, pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
}

}  // namespace lagoon
