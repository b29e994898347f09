// Reads an animated GIF back frame by frame, as a viewer would show it, so
// tests can compare a recording with the frames that went into it.
#ifndef LAGOON_TESTS_GIF_DECODE_H
#define LAGOON_TESTS_GIF_DECODE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "video/colour.h"

namespace lagoon {

using Rgb = lagoon::Rgb8;

struct DecodedFrame {
    // The canvas once this frame's image is drawn (after the previous frames'
    // disposals): width x height indices, and the colours a viewer shows,
    // each pixel in the colour table of the image that last painted it.
    std::vector<uint8_t> indices;
    std::vector<Rgb> rgb;
    // This image's colour table (its own, or else the global one), 256
    // entries; entries past the table's size are black.
    std::array<Rgb, 256> palette{};
    bool local_palette = false;
    int delay_cs = 0;
    int disposal = 0;  // 0 none, 1 keep, 2 background, 3 previous
    int transparent = -1;  // the image's transparent index; -1: none
    int left = 0, top = 0, width = 0, height = 0;  // the image's rectangle
};

struct DecodedGif {
    int width = 0, height = 0;  // the logical screen
    int loop_count = -1;  // NETSCAPE2.0 loop count: 0 forever; -1 without the extension
    std::vector<DecodedFrame> frames;
};

// Decodes path with giflib. On failure returns false and says why in error,
// naming the file.
bool decode_gif(const std::string& path, DecodedGif& gif, std::string& error);

}  // namespace lagoon

#endif
