// The picture the CPU draws: sharp blocks, with an output pixel on a block edge
// blending the two screen pixels it straddles by how much of it each covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/window/window.h"

namespace lagoon::test {
namespace {

constexpr int sw = 320;
constexpr int sh = 200;

// The share of output pixel i (of out) that screen pixel s (of source) covers,
// from the overlap of the two spans measured in units of 1 / (source x out).
double share(int i, int s, int source, int out)
{
    long a = std::max(static_cast<long>(i) * source, static_cast<long>(s) * out);
    long b = std::min(static_cast<long>(i + 1) * source, static_cast<long>(s + 1) * out);
    return b > a ? static_cast<double>(b - a) / source : 0.0;
}

struct Frame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(sw * sh);
    uint32_t colour[256];

    // Neighbours that differ in every channel, and a palette whose four bytes
    // all differ, so that a blend in the wrong byte or the wrong place shows.
    Frame()
    {
        for (int i = 0; i < 256; i++)
            colour[i] = static_cast<uint32_t>(i) | static_cast<uint32_t>(255 - i) << 8
                | static_cast<uint32_t>((i * 7) & 255) << 16 | static_cast<uint32_t>((i * 13 + 50) & 255) << 24;
        uint32_t state = 1;
        for (auto& p : screen) {
            state = state * 1103515245u + 12345u;
            p = static_cast<uint8_t>(state >> 16);
        }
    }

    int channel(int x, int y, int byte) const
    {
        return static_cast<int>(colour[screen[static_cast<size_t>(y * sw + x)]] >> (8 * byte) & 255);
    }
};

TEST(SharpPicture, EachOutputPixelIsTheAverageOfTheScreenPixelsUnderIt)
{
    struct Size {
        int w, h;
    } sizes[] = {
        { 320, 200 },  // one to one
        { 640, 400 },  // whole multiples: blocks only
        { 960, 720 },  // the window as it opens: 3 x 3.6
        { 1440, 1080 },  // fullscreen on 1920 x 1080
        { 1280, 960 },
        { 1000, 750 },
        { 321, 241 },
    };
    Frame f;
    for (const auto& size : sizes) {
        const int pitch = size.w * 4 + 12;  // rows need not be packed
        std::vector<uint8_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(size.h) + 4, 0xA5);
        draw_sharp(f.screen.data(), f.colour, size.w, size.h, out.data(), pitch);
        int worst = 0;
        for (int y = 0; y < size.h; y++) {
            int sy = static_cast<int>(static_cast<long>(y) * sh / size.h);
            for (int x = 0; x < size.w; x++) {
                int sx = static_cast<int>(static_cast<long>(x) * sw / size.w);
                for (int byte = 0; byte < 4; byte++) {
                    double want = 0;
                    for (int dy = 0; dy < 2 && sy + dy < sh; dy++)
                        for (int dx = 0; dx < 2 && sx + dx < sw; dx++)
                            want += share(y, sy + dy, sh, size.h) * share(x, sx + dx, sw, size.w)
                                * f.channel(sx + dx, sy + dy, byte);
                    int got = out[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4
                        + static_cast<size_t>(byte)];
                    worst = std::max(worst, std::abs(got - static_cast<int>(std::lround(want))));
                }
            }
        }
        // Shares are kept to 1/256: two roundings, one per direction.
        EXPECT_LE(worst, 2) << size.w << "x" << size.h;
        // Between the rows and past the last one nothing is written.
        for (int y = 0; y < size.h; y++)
            for (int i = size.w * 4; i < pitch; i++)
                ASSERT_EQ(out[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(i)], 0xA5)
                    << size.w << "x" << size.h << " row " << y;
        for (size_t i = out.size() - 4; i < out.size(); i++)
            ASSERT_EQ(out[i], 0xA5) << size.w << "x" << size.h;
    }
}

TEST(SharpPicture, WholeMultiplesAreExactBlocksAndSmallerPicturesStayInRange)
{
    Frame f;
    // At a whole multiple every output pixel is exactly one screen pixel.
    std::vector<uint32_t> out(640 * 600);
    draw_sharp(f.screen.data(), f.colour, 640, 600, reinterpret_cast<uint8_t*>(out.data()), 640 * 4);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(
                out[static_cast<size_t>(y * 640 + x)], f.colour[f.screen[static_cast<size_t>(y / 3 * sw + x / 2)]])
                << x << "," << y;

    // Smaller than the screen (a screensaver's preview): each channel within
    // what the screen pixels under the output pixel hold.
    for (auto [w, h] : { std::pair{ 200, 150 }, std::pair{ 1, 1 }, std::pair{ 319, 199 } }) {
        std::vector<uint32_t> small(static_cast<size_t>(w * h));
        draw_sharp(f.screen.data(), f.colour, w, h, reinterpret_cast<uint8_t*>(small.data()), w * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int x0 = x * sw / w, x1 = std::min(sw - 1, ((x + 1) * sw - 1) / w);
                int y0 = y * sh / h, y1 = std::min(sh - 1, ((y + 1) * sh - 1) / h);
                for (int byte = 0; byte < 4; byte++) {
                    int lo = 255, hi = 0;
                    for (int sy = y0; sy <= y1; sy++)
                        for (int sx = x0; sx <= x1; sx++) {
                            lo = std::min(lo, f.channel(sx, sy, byte));
                            hi = std::max(hi, f.channel(sx, sy, byte));
                        }
                    int got = static_cast<int>(small[static_cast<size_t>(y * w + x)] >> (8 * byte) & 255);
                    ASSERT_TRUE(got >= lo && got <= hi) << w << "x" << h << " at " << x << "," << y;
                }
            }
    }
}

}  // namespace
}  // namespace lagoon::test
