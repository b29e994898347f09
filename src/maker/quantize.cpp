#include "maker/quantize.h"

#include <algorithm>

#include "video/colour.h"

namespace scene_tool {

namespace {

// x^(1/5) for x >= 0, by Newton steps after scaling x into [1/32, 1).
double fifth_root(double x)
{
    if (x <= 0)
        return 0;
    double scale = 1;
    while (x < 1.0 / 32) {
        x *= 32;
        scale *= 0.5;
    }
    while (x >= 1) {
        x /= 32;
        scale *= 2;
    }
    // From above, Newton's steps for y^5 = x fall monotonically to the root.
    double y = 1;
    for (int i = 0; i < 64; i++) {
        double y2 = y * y;
        double next = (4 * y + x / (y2 * y2)) / 5;
        if (!(next < y))
            break;
        y = next;
    }
    return y * scale;
}

struct Tables {
    double linear[256];
    double level_linear[64];
    Tables()
    {
        for (int v = 0; v < 256; v++) {
            double c = v / 255.0;
            if (c <= 0.04045) {
                linear[v] = c / 12.92;
            } else {
                double t = (c + 0.055) / 1.055;
                // t^2.4 = t^2 * (t^2)^(1/5)
                double t2 = t * t;
                linear[v] = t2 * fifth_root(t2);
            }
        }
        for (int l = 0; l < 64; l++)
            level_linear[l] = linear[level_to_8bit(static_cast<uint8_t>(l))];
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// The index into a rising table of n values whose value is nearest to v (the
// lower one on a tie).
int nearest_in(const double* table, int n, double v)
{
    int lo = 0, hi = n - 1;
    if (v <= table[0])
        return 0;
    if (v >= table[hi])
        return hi;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (table[mid] <= v)
            lo = mid;
        else
            hi = mid;
    }
    return v - table[lo] <= table[hi] - v ? lo : hi;
}

struct Item {
    Lab lab;
    uint32_t rgb;
    uint64_t weight;
};

double axis(const Lab& c, int k)
{
    return k == 0 ? c.L : (k == 1 ? c.a : c.b);
}

struct Box {
    size_t begin, end;
    Lab mean;
    double error;  // weighted sum of squared distances to the mean
    double variance[3];  // weighted, per axis
};

Box measure(const std::vector<Item>& items, size_t begin, size_t end)
{
    Box box{ begin, end, { 0, 0, 0 }, 0, { 0, 0, 0 } };
    double w = 0, s[3] = { 0, 0, 0 };
    for (size_t i = begin; i < end; i++) {
        double wi = static_cast<double>(items[i].weight);
        w += wi;
        for (int k = 0; k < 3; k++)
            s[k] += wi * axis(items[i].lab, k);
    }
    if (w <= 0)
        return box;
    box.mean = { s[0] / w, s[1] / w, s[2] / w };
    double v[3] = { 0, 0, 0 };
    for (size_t i = begin; i < end; i++) {
        double wi = static_cast<double>(items[i].weight);
        for (int k = 0; k < 3; k++) {
            double d = axis(items[i].lab, k) - axis(box.mean, k);
            v[k] += wi * d * d;
        }
    }
    for (int k = 0; k < 3; k++)
        box.variance[k] = v[k];
    box.error = v[0] + v[1] + v[2];
    return box;
}

uint32_t pack(Levels c)
{
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace

double cube_root(double x)
{
    if (x == 0)
        return 0;
    if (x < 0)
        return -cube_root(-x);
    double scale = 1;
    while (x < 0.125) {
        x *= 8;
        scale *= 0.5;
    }
    while (x >= 1) {
        x /= 8;
        scale *= 2;
    }
    double y = 1;
    for (int i = 0; i < 64; i++) {
        double next = (2 * y + x / (y * y)) / 3;
        if (!(next < y))
            break;
        y = next;
    }
    return y * scale;
}

double srgb8_to_linear(uint8_t v)
{
    return tables().linear[v];
}

uint8_t linear_to_srgb8(double v)
{
    return static_cast<uint8_t>(nearest_in(tables().linear, 256, v));
}

uint8_t level_to_8bit(uint8_t level)
{
    return lagoon::dac_to_8bit(level);
}

uint8_t linear_to_level(double v)
{
    return static_cast<uint8_t>(nearest_in(tables().level_linear, 64, v));
}

Levels linear_to_levels(Linear c)
{
    return { linear_to_level(c.r), linear_to_level(c.g), linear_to_level(c.b) };
}

Linear levels_to_linear(Levels c)
{
    const double* t = tables().level_linear;
    return { t[c.r & 63], t[c.g & 63], t[c.b & 63] };
}

Lab levels_to_oklab(Levels c)
{
    return linear_to_oklab(levels_to_linear(c));
}

// The matrices are Oklab's published ones.
Lab linear_to_oklab(Linear c)
{
    double l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
    double m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
    double s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
    l = cube_root(l);
    m = cube_root(m);
    s = cube_root(s);
    return { 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s };
}

Linear oklab_to_linear(Lab c)
{
    double l = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    double m = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    double s = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return { 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s };
}

Lab srgb8_to_oklab(uint8_t r, uint8_t g, uint8_t b)
{
    return linear_to_oklab({ srgb8_to_linear(r), srgb8_to_linear(g), srgb8_to_linear(b) });
}

int nearest(const std::vector<Lab>& palette, const Lab& c)
{
    int best = -1;
    double best_d = 0;
    for (size_t i = 0; i < palette.size(); i++) {
        double d = distance2(palette[i], c);
        if (best < 0 || d < best_d) {
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return best;
}

std::vector<Levels> quantize(const std::vector<WeightedColour>& colours, int count)
{
    // One item per distinct colour, its weights summed, in the colours' order.
    std::vector<WeightedColour> sorted;
    for (const WeightedColour& c : colours)
        if (c.weight > 0)
            sorted.push_back({ c.rgb & 0xFFFFFFu, c.weight });
    std::sort(
        sorted.begin(), sorted.end(), [](const WeightedColour& x, const WeightedColour& y) { return x.rgb < y.rgb; });
    std::vector<Item> items;
    for (const WeightedColour& c : sorted) {
        if (!items.empty() && items.back().rgb == c.rgb) {
            items.back().weight += c.weight;
            continue;
        }
        Lab lab = srgb8_to_oklab(
            static_cast<uint8_t>(c.rgb >> 16), static_cast<uint8_t>(c.rgb >> 8), static_cast<uint8_t>(c.rgb));
        items.push_back({ lab, c.rgb, c.weight });
    }
    if (items.empty() || count <= 0)
        return {};

    // 1. Median cut.
    std::vector<Box> boxes{ measure(items, 0, items.size()) };
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1;
        for (size_t i = 0; i < boxes.size(); i++)
            if (boxes[i].end - boxes[i].begin >= 2 && (pick < 0 || boxes[i].error > boxes[pick].error))
                pick = static_cast<int>(i);
        if (pick < 0)
            break;
        Box box = boxes[pick];
        int k = 0;
        for (int j = 1; j < 3; j++)
            if (box.variance[j] > box.variance[k])
                k = j;
        std::sort(items.begin() + static_cast<long>(box.begin), items.begin() + static_cast<long>(box.end),
            [k](const Item& x, const Item& y) {
                double ax = axis(x.lab, k), ay = axis(y.lab, k);
                return ax < ay || (ax == ay && x.rgb < y.rgb);
            });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; i++)
            total += items[i].weight;
        uint64_t below = 0;
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; i++) {
            below += items[i].weight;
            split = i + 1;
            if (2 * below >= total)
                break;
        }
        boxes[pick] = measure(items, box.begin, split);
        boxes.push_back(measure(items, split, box.end));
    }

    // 2. K-means from the boxes' means.
    std::vector<Lab> centres;
    for (const Box& b : boxes)
        centres.push_back(b.mean);
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; round++) {
        std::vector<double> sum(centres.size() * 3, 0.0), weight(centres.size(), 0.0);
        for (const Item& it : items) {
            int c = nearest(centres, it.lab);
            double w = static_cast<double>(it.weight);
            sum[3 * c] += w * it.lab.L;
            sum[3 * c + 1] += w * it.lab.a;
            sum[3 * c + 2] += w * it.lab.b;
            weight[c] += w;
        }
        for (size_t c = 0; c < centres.size(); c++)
            if (weight[c] > 0)
                centres[c] = { sum[3 * c] / weight[c], sum[3 * c + 1] / weight[c], sum[3 * c + 2] / weight[c] };
    }

    // 3. DAC levels, merged, dark to light.
    std::vector<Levels> palette;
    for (const Lab& c : centres)
        palette.push_back(linear_to_levels(oklab_to_linear(c)));
    std::sort(palette.begin(), palette.end(), [](Levels x, Levels y) { return pack(x) < pack(y); });
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    struct Keyed {
        Lab lab;
        Levels levels;
    };
    std::vector<Keyed> keyed;
    for (Levels p : palette)
        keyed.push_back({ levels_to_oklab(p), p });
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        if (x.lab.L != y.lab.L)
            return x.lab.L < y.lab.L;
        if (x.lab.a != y.lab.a)
            return x.lab.a < y.lab.a;
        if (x.lab.b != y.lab.b)
            return x.lab.b < y.lab.b;
        return pack(x.levels) < pack(y.levels);
    });
    for (size_t i = 0; i < keyed.size(); i++)
        palette[i] = keyed[i].levels;
    return palette;
}

}  // namespace scene_tool
