/*
 * Turns a paletted screen into a square RGB icon in two steps. square_crop cuts out a part that
 * looks square on a 4:3 monitor and looks up its colours; resample then averages it down or up,
 * scaling each axis on its own, which evens out the crop's unequal pixel counts.
 */
#include "icon.h"

#include <algorithm>
#include <cmath>

#include "pc/pc.h"

namespace lagoon::icon {

namespace {

// A 320 x 200 screen shown at 4:3 has pixels 6/5 as high as wide, so 200 rows look as long as 240
// columns.
constexpr int crop_width = screen_height * 6 / 5;

// For each output position, the source positions it covers and how much of
// each; the weights of a row add up to one.
struct Span {
    int first;
    std::vector<double> weights;
};

// Each weight is a source pixel's overlap with the output pixel, divided by step. From 3 to 2,
// step is 1.5: output 0 takes 2/3 of pixel 0 and 1/3 of pixel 1.
std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<size_t>(to));
    double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; i++) {
        double lo = i * step;
        double hi = (i + 1) * step;
        Span s{ static_cast<int>(std::floor(lo)), {} };
        // The test against from keeps a rounded-up hi from reaching past the last source pixel.
        for (int k = s.first; k < from && k < hi; k++)
            s.weights.push_back((std::min<double>(k + 1, hi) - std::max<double>(k, lo)) / step);
        out[static_cast<size_t>(i)] = s;
    }
    return out;
}

}  // namespace

Image square_crop(const uint8_t* screen, const uint8_t dac[256][3], int centre_x)
{
    // Near an edge the crop shifts instead of shrinking: centre 300 would start at 180 but starts
    // at 80.
    int left = std::clamp(centre_x - crop_width / 2, 0, screen_width - crop_width);
    Image out{ crop_width, screen_height, {} };
    out.rgb.reserve(static_cast<size_t>(crop_width * screen_height * 3));
    for (int y = 0; y < screen_height; y++) {
        for (int x = left; x < left + crop_width; x++) {
            const Rgb8 c = dac_colour(dac[screen[y * screen_width + x]]);
            out.rgb.insert(out.rgb.end(), { c.r, c.g, c.b });
        }
    }
    return out;
}

Image resample(const Image& image, int size)
{
    auto columns = spans(image.width, size);
    auto rows = spans(image.height, size);
    Image out{ size, size, std::vector<uint8_t>(static_cast<size_t>(size * size * 3)) };
    for (int y = 0; y < size; y++) {
        const Span& row = rows[static_cast<size_t>(y)];
        for (int x = 0; x < size; x++) {
            const Span& column = columns[static_cast<size_t>(x)];
            double sum[3] = {};
            for (size_t j = 0; j < row.weights.size(); j++) {
                for (size_t i = 0; i < column.weights.size(); i++) {
                    // Row and column weights each add up to one, so their products do too and flat
                    // areas keep their colour.
                    double w = row.weights[j] * column.weights[i];
                    size_t at = (static_cast<size_t>(row.first) + j) * static_cast<size_t>(image.width)
                        + static_cast<size_t>(column.first) + i;
                    for (int c = 0; c < 3; c++)
                        sum[c] += w * image.rgb[at * 3 + static_cast<size_t>(c)];
                }
            }
            for (int c = 0; c < 3; c++)
                out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3
                    + static_cast<size_t>(c)]
                    = static_cast<uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
    return out;
}

}  // namespace lagoon::icon
