// Colours as the screen shows them: the VGA DAC's 6-bit levels widened to the
// 8-bit channels every modern picture has, the one way all of this tree does
// it (the window, the recorders, the page, the tools, the icon).
#ifndef LAGOON_VIDEO_COLOUR_H
#define LAGOON_VIDEO_COLOUR_H

#include <stdint.h>

namespace lagoon {

// A colour, 8 bits a channel.
struct Rgb8 {
    uint8_t r, g, b;
    bool operator==(const Rgb8& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb8& o) const { return !(*this == o); }
};

// A DAC level as an 8-bit channel, the way DOSBox shows it: only the low 6
// bits of the level count.
constexpr uint8_t dac_to_8bit(uint8_t level)
{
    return static_cast<uint8_t>(((level & 63) << 2) | ((level & 63) >> 4));
}

// One DAC entry (red, green, blue levels) as a colour.
constexpr Rgb8 dac_colour(const uint8_t level[3])
{
    return { dac_to_8bit(level[0]), dac_to_8bit(level[1]), dac_to_8bit(level[2]) };
}

// The whole DAC (or a palette file's levels) as colours.
inline void dac_colours(const uint8_t dac[256][3], Rgb8 out[256])
{
    for (int i = 0; i < 256; i++)
        out[i] = dac_colour(dac[i]);
}

}  // namespace lagoon

#endif
