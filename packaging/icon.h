// The desktop icon: a square piece of the scene as a 4:3 screen shows it.
#ifndef LAGOON_PACKAGING_ICON_H
#define LAGOON_PACKAGING_ICON_H

#include <cstdint>
#include <vector>

namespace lagoon::icon {

// Red, green, blue, 8 bits each, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The frame's columns that look square on a 4:3 screen, where a pixel is 1.2
// times as tall as it is wide: all 200 rows, 240 columns centred on
// centre_x as far as the screen allows.
Image square_crop(const uint8_t* screen, const uint8_t dac[256][3], int centre_x);

// image resampled to size x size by averaging the area each output pixel
// covers, so that nothing is dropped or doubled when shrinking.
Image resample(const Image& image, int size);

}  // namespace lagoon::icon

#endif
