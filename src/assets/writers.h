// Writing the scene's two file formats, for the tools and the tests (the
// program itself only reads them): the one place that knows the byte layout
// besides the readers.
#ifndef LAGOON_ASSETS_WRITERS_H
#define LAGOON_ASSETS_WRITERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/assets.h"

namespace lagoon {

// The five files of a scene (assets.h).
using ::scene_file_names;

// A palette file: 256 x red, green, blue DAC levels.
std::vector<uint8_t> palette_file(const uint8_t pal[256][3]);

inline constexpr uint8_t default_zvf_tag[2] = { 'Z', 'V' };

// A ZVF image: the tag, width and height (16-bit little-endian), then count
// pixel bytes as given. count is normally width x height; tests pass other
// counts on purpose to make short or overlong files.
std::vector<uint8_t> zvf_file(
    int16_t width, int16_t height, const uint8_t* pixels, size_t count, const uint8_t tag[2] = default_zvf_tag);

// A whole image: width x height pixels, row by row, with the usual tag.
std::vector<uint8_t> zvf_image(int16_t width, int16_t height, const uint8_t* pixels);

}  // namespace lagoon

#endif
