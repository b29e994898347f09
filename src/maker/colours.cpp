// The scene's colours: clamped, by night, at sunset, and a part mapped to a palette.
#include "maker/maker_internal.h"

#include <cmath>

namespace scene_tool::detail {

// ---- colours ------------------------------------------------------------

Linear clamp01(Linear c)
{
    auto f = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    return { f(c.r), f(c.g), f(c.b) };
}

// The night colour of a day colour: one mapping for the whole picture, so
// that colours equal by day are equal by night.
Levels moonlit(Levels day, double factor, int power)
{
    Lab c = levels_to_oklab(day);
    double lifted = c.L < 0 ? 0 : c.L;
    if (power == 1)
        lifted = std::sqrt(lifted * std::sqrt(lifted));  // L^(3/4)
    else if (power == 2)
        lifted = std::sqrt(lifted);
    double L = lifted * factor;
    Lab n{ L, c.a * 0.3 - 0.03 * L, c.b * 0.3 - 0.20 * L };
    return linear_to_levels(clamp01(oklab_to_linear(n)));
}

Levels sunset(Levels day)
{
    Linear c = levels_to_linear(day);
    return linear_to_levels({ c.r, c.g * 0.45, c.b * 0.15 });
}

bool is_black(Levels c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// Gives each pixel of one part (where part[i] == which) the index of its
// nearest palette colour, first + k.
void map_part(const std::vector<Lab>& lab, const std::vector<uint8_t>& part, uint8_t which,
    const std::vector<Levels>& palette, int first, bool dither, std::vector<uint8_t>& indices)
{
    if (palette.empty())
        return;
    int rows = static_cast<int>(lab.size() / W);
    std::vector<Lab> colours;
    for (Levels p : palette)
        colours.push_back(levels_to_oklab(p));
    if (!dither) {
        for (size_t i = 0; i < lab.size(); i++)
            if (part[i] == which)
                indices[i] = static_cast<uint8_t>(first + nearest(colours, lab[i]));
        return;
    }
    // Floyd-Steinberg: each pixel's error goes to its unvisited neighbours of
    // the same part, 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
    std::vector<Lab> work = lab;
    auto spread = [&](int x, int y, const Lab& e, double f) {
        if (x < 0 || x >= W || y >= rows)
            return;
        size_t q = static_cast<size_t>(y * W + x);
        if (part[q] != which)
            return;
        work[q].L += e.L * f;
        work[q].a += e.a * f;
        work[q].b += e.b * f;
    };
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < W; x++) {
            size_t i = static_cast<size_t>(y * W + x);
            if (part[i] != which)
                continue;
            int k = nearest(colours, work[i]);
            indices[i] = static_cast<uint8_t>(first + k);
            const Lab& got = colours[static_cast<size_t>(k)];
            Lab e{ work[i].L - got.L, work[i].a - got.a, work[i].b - got.b };
            spread(x + 1, y, e, 7.0 / 16);
            spread(x - 1, y + 1, e, 3.0 / 16);
            spread(x, y + 1, e, 5.0 / 16);
            spread(x + 1, y + 1, e, 1.0 / 16);
        }
}

}  // namespace scene_tool::detail
