#include "maker/scene_new.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/writers.h"
#include "maker/default_sprites.h"
#include "maker/quantize.h"
#include "maker/scene_check.h"

namespace scene_tool {

namespace {

constexpr int W = 320;
constexpr int H = 200;
constexpr int water_line = 110;

constexpr int land_first = 1, land_count = 99;
constexpr int sky_first = 128, sky_count = 127;
constexpr int sprite_entries = 14;  // 100..113 for the sun, 114..127 for the moon

// What the program shows of the sprites, in screen terms.
constexpr int sun_columns = 33, sun_rows = 35;
constexpr int moon_columns = 30, moon_rows = 31;
constexpr int crossing_top = 20, sun_bottom = 54, moon_bottom = 50;
constexpr int last_drawn_column = 318;

constexpr double pixel_aspect = 1.2;  // a 320 x 200 pixel on a 4:3 screen

// The night's lightness is factor * L^power of the day's L (see make_scene).
constexpr double night_factor = 0.30;
constexpr double night_factor_max = 0.62;
constexpr double night_black_target = 0.7;
constexpr int night_powers = 3;

struct Palettes {
    Levels day[256];
    Levels night[256];
};

// ---- resampling by area averaging ---------------------------------------

// The source pixels that output pixel i of n covers, of a run of `length`
// source pixels starting at `start`, and how much of each.
struct Span {
    int first = 0;
    std::vector<double> weight;
};

std::vector<Span> spans(double start, double length, int n, int limit)
{
    std::vector<Span> out(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        double a = start + length * i / n;
        double b = start + length * (i + 1) / n;
        int first = static_cast<int>(a);
        int end = static_cast<int>(b);
        if (end < b)
            end++;
        if (end > limit)
            end = limit;
        if (first >= end)
            first = end - 1;
        Span& s = out[static_cast<size_t>(i)];
        s.first = first;
        for (int x = first; x < end; x++) {
            double lo = a > x ? a : x;
            double hi = b < x + 1 ? b : x + 1;
            s.weight.push_back(hi > lo ? hi - lo : 0.0);
        }
    }
    return out;
}

// Area-averages the rectangle (x0, y0, cw, ch) of a picture, in its own
// pixels, to out_w x out_h. fetch(x, y, v) gives the `channels` values of
// source pixel (x, y). The result is out_w * out_h * channels values.
template <typename Fetch>
std::vector<double> resample(
    const Picture& p, double x0, double y0, double cw, double ch, int out_w, int out_h, int channels, Fetch fetch)
{
    std::vector<Span> across = spans(x0, cw, out_w, p.width);
    std::vector<Span> down = spans(y0, ch, out_h, p.height);
    int from = across.front().first;
    int to = across.back().first + static_cast<int>(across.back().weight.size());
    std::vector<double> row(static_cast<size_t>((to - from) * channels));
    std::vector<double> out(static_cast<size_t>(out_w * out_h * channels));
    double v[4];
    for (int oy = 0; oy < out_h; oy++) {
        std::fill(row.begin(), row.end(), 0.0);
        const Span& sy = down[static_cast<size_t>(oy)];
        double wy_total = 0;
        for (size_t k = 0; k < sy.weight.size(); k++) {
            double wy = sy.weight[k];
            wy_total += wy;
            int y = sy.first + static_cast<int>(k);
            for (int x = from; x < to; x++) {
                fetch(x, y, v);
                for (int c = 0; c < channels; c++)
                    row[static_cast<size_t>((x - from) * channels + c)] += wy * v[c];
            }
        }
        for (int ox = 0; ox < out_w; ox++) {
            const Span& sx = across[static_cast<size_t>(ox)];
            double sum[4] = { 0, 0, 0, 0 }, wx_total = 0;
            for (size_t k = 0; k < sx.weight.size(); k++) {
                double wx = sx.weight[k];
                wx_total += wx;
                int x = sx.first + static_cast<int>(k) - from;
                for (int c = 0; c < channels; c++)
                    sum[c] += wx * row[static_cast<size_t>(x * channels + c)];
            }
            double total = wx_total * wy_total;
            for (int c = 0; c < channels; c++)
                out[static_cast<size_t>((oy * out_w + ox) * channels + c)] = total > 0 ? sum[c] / total : 0.0;
        }
    }
    return out;
}

void linear_pixel(const Picture& p, int x, int y, double* v)
{
    const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
    double a = px[3] / 255.0;
    for (int c = 0; c < 3; c++)
        v[c] = srgb8_to_linear(px[c]) * a;
}

// The rows of the screen above the water line, from a crop of the picture:
// water_line rows of 320 pixels, linear light over black.
std::vector<double> above_water(const Picture& p, const CropRect& crop)
{
    double rows = crop.height * static_cast<double>(water_line) / H;
    return resample(p, crop.x, crop.y, crop.width, rows, W, water_line, 3,
        [&p](int x, int y, double* v) { linear_pixel(p, x, y, v); });
}

bool mask_white(const Picture& m, int x, int y)
{
    const uint8_t* px = &m.rgba[(static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)) * 4];
    return px[3] >= 128 && px[0] + px[1] + px[2] >= 3 * 128;
}

uint32_t pack_rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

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

// ---- sprites ------------------------------------------------------------

// v rounded to the nearest whole number, halves up (v >= 0).
int nearest_whole(double v)
{
    int i = static_cast<int>(v);
    return v - i >= 0.5 ? i + 1 : i;
}

// A sprite picture fitted whole, at its shape on a 4:3 screen, into columns x
// rows screen pixels, centred; its pixels in screen order, -1 where
// transparent, otherwise 0xRRGGBB.
std::vector<long> fit_sprite(const Picture& p, int columns, int rows)
{
    // Sizes in screen columns, where a screen row is pixel_aspect columns tall.
    double box_w = columns, box_h = rows * pixel_aspect;
    double w = box_w, h = box_w * p.height / p.width;
    if (h > box_h) {
        h = box_h;
        w = box_h * p.width / p.height;
    }
    int fw = nearest_whole(w), fh = nearest_whole(h / pixel_aspect);
    fw = fw < 1 ? 1 : (fw > columns ? columns : fw);
    fh = fh < 1 ? 1 : (fh > rows ? rows : fh);
    std::vector<double> px = resample(p, 0, 0, p.width, p.height, fw, fh, 4, [&p](int x, int y, double* v) {
        const uint8_t* s
            = &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
        double a = s[3] / 255.0;
        for (int c = 0; c < 3; c++)
            v[c] = srgb8_to_linear(s[c]) * a;
        v[3] = a;
    });
    std::vector<long> out(static_cast<size_t>(columns * rows), -1);
    int left = (columns - fw) / 2, top = (rows - fh) / 2;
    for (int y = 0; y < fh; y++)
        for (int x = 0; x < fw; x++) {
            const double* v = &px[static_cast<size_t>((y * fw + x) * 4)];
            if (v[3] < 0.5)
                continue;
            uint32_t rgb
                = pack_rgb(linear_to_srgb8(v[0] / v[3]), linear_to_srgb8(v[1] / v[3]), linear_to_srgb8(v[2] / v[3]));
            out[static_cast<size_t>((top + y) * columns + left + x)] = static_cast<long>(rgb);
        }
    return out;
}

// Quantises a fitted sprite into entries first..first+13 and stores it
// transposed (image row 1 + screen column, image column = screen row).
// Returns the palette of the sprite.
std::vector<Levels> make_sprite(const Picture& p, int columns, int rows, int first, uint8_t* image, int size)
{
    std::vector<long> fitted = fit_sprite(p, columns, rows);
    std::vector<WeightedColour> colours;
    for (long c : fitted)
        if (c >= 0)
            colours.push_back({ static_cast<uint32_t>(c), 1 });
    std::vector<Levels> palette = quantize(colours, sprite_entries);
    std::vector<Lab> labs;
    for (Levels l : palette)
        labs.push_back(levels_to_oklab(l));
    std::memset(image, 0, static_cast<size_t>(size * size));
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            long c = fitted[static_cast<size_t>(y * columns + x)];
            if (c < 0)
                continue;
            uint32_t rgb = static_cast<uint32_t>(c);
            Lab lab = srgb8_to_oklab(
                static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
            image[(1 + x) * size + y] = static_cast<uint8_t>(first + nearest(labs, lab));
        }
    return palette;
}

// Moves a colour by the smallest step that makes it neither black nor one of
// `avoid`.
Levels step_aside(Levels c, const std::vector<Levels>& avoid)
{
    auto bad = [&avoid](Levels x) { return is_black(x) || std::find(avoid.begin(), avoid.end(), x) != avoid.end(); };
    if (!bad(c))
        return c;
    for (int d = 1; d < 64; d++)
        for (int k = 0; k < 6; k++) {
            int v[3] = { c.r, c.g, c.b };
            int channel = 2 - k / 2;  // blue first, then green, then red
            v[channel] += k % 2 == 0 ? d : -d;
            if (v[channel] < 0 || v[channel] > 63)
                continue;
            Levels t{ static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]) };
            if (!bad(t))
                return t;
        }
    return c;
}

bool valid(const Picture& p, const char* what, std::string& error)
{
    if (p.width <= 0 || p.height <= 0) {
        error = std::string(what) + " has no pixels";
        return false;
    }
    if (p.width > max_picture_side || p.height > max_picture_side
        || static_cast<long>(p.width) * p.height > max_picture_pixels) {
        error = std::string(what) + " is " + std::to_string(p.width) + " x " + std::to_string(p.height)
            + ", too large (at most " + std::to_string(max_picture_side) + " pixels a side and "
            + std::to_string(max_picture_pixels) + " in all)";
        return false;
    }
    if (p.rgba.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) {
        error = std::string(what) + " does not hold width x height RGBA pixels";
        return false;
    }
    return true;
}

std::vector<uint8_t> col_bytes(const Levels pal[256])
{
    uint8_t levels[256][3];
    for (int i = 0; i < 256; i++) {
        levels[i][0] = pal[i].r;
        levels[i][1] = pal[i].g;
        levels[i][2] = pal[i].b;
    }
    return lagoon::palette_file(levels);
}

std::vector<Lab> to_lab(const std::vector<uint32_t>& rgb)
{
    std::vector<Lab> lab(rgb.size());
    for (size_t i = 0; i < rgb.size(); i++)
        lab[i] = srgb8_to_oklab(
            static_cast<uint8_t>(rgb[i] >> 16), static_cast<uint8_t>(rgb[i] >> 8), static_cast<uint8_t>(rgb[i]));
    return lab;
}

// ---- the picture reduced for finding its water and sky ------------------

struct WaterGuess {
    bool found = false;
    int row = -1;  // in the analysis picture's rows
    double score = 0, layout = 0;
};

struct Analysis {
    int w = 0, h = 0;
    std::vector<Lab> lab;
};

Analysis analyse(const Picture& p)
{
    Analysis a;
    int side = p.width > p.height ? p.width : p.height;
    a.w = p.width;
    a.h = p.height;
    if (side > analysis_side) {
        a.w = static_cast<int>(static_cast<long>(p.width) * analysis_side / side);
        a.h = static_cast<int>(static_cast<long>(p.height) * analysis_side / side);
        a.w = a.w < 1 ? 1 : a.w;
        a.h = a.h < 1 ? 1 : a.h;
    }
    std::vector<double> lin = resample(
        p, 0, 0, p.width, p.height, a.w, a.h, 3, [&p](int x, int y, double* v) { linear_pixel(p, x, y, v); });
    a.lab.resize(static_cast<size_t>(a.w) * static_cast<size_t>(a.h));
    for (size_t i = 0; i < a.lab.size(); i++)
        a.lab[i] = linear_to_oklab(clamp01({ lin[3 * i], lin[3 * i + 1], lin[3 * i + 2] }));
    return a;
}

// The picture pixel at the centre of mask pixel i of n, for a side of
// `side` picture pixels, and the mask pixel of picture pixel x.
int picture_of_mask(int i, int n, int side)
{
    return static_cast<int>((2L * i + 1) * side / (2L * n));
}
int mask_of_picture(int x, int side, int n)
{
    return static_cast<int>((2L * x + 1) * n / (2L * side));
}

// Means over runs of 2 * radius + 1 along each row.
std::vector<double> box_mean_across(const std::vector<double>& v, int w, int h, int radius)
{
    std::vector<double> out(v.size());
    for (int y = 0; y < h; y++) {
        const double* row = &v[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; x++) {
            int lo = x - radius < 0 ? 0 : x - radius, hi = x + radius >= w ? w - 1 : x + radius;
            double sum = 0;
            for (int k = lo; k <= hi; k++)
                sum += row[k];
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = sum / (hi - lo + 1);
        }
    }
    return out;
}

// Sums over boxes of a w x h grid of values, by running sums: the means
// along each row, then those along each column.
std::vector<double> box_mean(const std::vector<double>& v, int w, int h, int radius)
{
    std::vector<double> across = box_mean_across(v, w, h, radius), out(v.size());
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h; y++) {
            int lo = y - radius < 0 ? 0 : y - radius, hi = y + radius >= h ? h - 1 : y + radius;
            double sum = 0;
            for (int k = lo; k <= hi; k++)
                sum += across[static_cast<size_t>(k) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = sum / (hi - lo + 1);
        }
    return out;
}

// ---- the water line ------------------------------------------------------
//
// Calm water mirrors what stands above it, so the picture's detail (its
// lightness minus a blurred copy: edges and texture, not the smooth
// gradients of sky, fog or water, which are alike about any row) is nearly
// symmetric about the row where the water begins. For each row a, the
// detail of the band of K rows above it is correlated with the band below
// it turned upside down (mirror) and as it is (translation); the score is
// the mirror's correlation less the translation's, so that what repeats
// down the picture whatever the row (tree trunks, grass, a wall) scores
// nothing. The best row is taken for the water's edge only when a second
// cue confirms it: the band below, seen from the row, has the same
// layout of light and dark across the picture as the band above (column by
// column, in the blurred picture), as a reflection has and a road or a
// field below a treeline has not.

constexpr double mirror_score_min = mirror_found;
constexpr double layout_min = layout_found;

WaterGuess find_water(const Analysis& a)
{
    WaterGuess g;
    int w = a.w, h = a.h;
    if (w < 8 || h < 16)
        return g;
    std::vector<double> L(a.lab.size());
    for (size_t i = 0; i < L.size(); i++)
        L[i] = a.lab[i].L;
    // Detail at two scales: fine (the picture less a blur of radius h/120)
    // and coarse (that blur less one four times as wide), for water whose
    // ripples blur the mirror; and the coarse detail across alone (the blur
    // less a blur along its rows), which lines along the rows (a road seen
    // from a moving car, a field's furrows) lack and a reflection has.
    int radius = h / 120 < 1 ? 1 : h / 120;
    std::vector<double> blur = box_mean(L, w, h, radius);
    std::vector<double> wide = box_mean(L, w, h, 4 * radius);
    std::vector<double> along = box_mean_across(blur, w, h, 4 * radius);
    std::vector<double> detail[3];
    for (std::vector<double>& d : detail)
        d.resize(L.size());
    for (size_t i = 0; i < L.size(); i++) {
        detail[0][i] = L[i] - blur[i];
        detail[1][i] = blur[i] - wide[i];
        detail[2][i] = blur[i] - along[i];
    }
    // Bands of h/40 to h/5 rows: a thin far shore and a tall one. A row's
    // mirror score is the mean over both scales and the bands that fit
    // (mirror less translation, each a correlation); its layout score the
    // same of the detail across, over the bands up to h/10.
    const int bands[] = { h / 40, h / 20, h / 10, h / 5 };
    std::vector<double> total[3];
    std::vector<int> counted[3];
    for (int k = 0; k < 3; k++) {
        total[k].assign(static_cast<size_t>(h), 0.0);
        counted[k].assign(static_cast<size_t>(h), 0);
    }
    for (int which = 0; which < 3; which++)
        for (int band : bands) {
            if (band < 3 || (which == 2 && band > h / 10))
                continue;
            const std::vector<double>& d = detail[which];
            int k = which;
            for (int row = band; row + band <= h; row++) {
                double m = 0, t = 0, eu = 0, el = 0;
                for (int j = 0; j < band; j++) {
                    const double* up = &d[static_cast<size_t>(row - 1 - j) * static_cast<size_t>(w)];
                    const double* same = &d[static_cast<size_t>(row - band + j) * static_cast<size_t>(w)];
                    const double* down = &d[static_cast<size_t>(row + j) * static_cast<size_t>(w)];
                    for (int x = 0; x < w; x++) {
                        m += up[x] * down[x];
                        t += same[x] * down[x];
                        eu += up[x] * up[x];
                        el += down[x] * down[x];
                    }
                }
                double norm = eu * el;
                double score = 0;
                if (norm > 1e-12) {
                    double root = std::sqrt(norm);
                    score = m / root - (t > 0 ? t / root : 0);
                }
                total[k][static_cast<size_t>(row)] += score;
                counted[k][static_cast<size_t>(row)]++;
            }
        }
    // The water's edge is looked for from a tenth of the height down to nine
    // tenths, where most bands fit; the row whose weaker score is best.
    double best = -2;
    int best_row = -1;
    for (int row = h / 10; row <= h - h / 10; row++) {
        size_t r = static_cast<size_t>(row);
        if (counted[0][r] == 0 || counted[1][r] == 0 || counted[2][r] == 0)
            continue;
        double fine = total[0][r] / counted[0][r], coarse = total[1][r] / counted[1][r];
        double mirror = fine > coarse ? fine : coarse, layout = total[2][r] / counted[2][r];
        double weaker = mirror < layout ? mirror : layout;
        if (weaker > best) {
            best = weaker;
            best_row = row;
            g.score = mirror;
            g.layout = layout;
        }
    }
    g.row = best_row;
    g.found = best_row >= 0 && g.score >= mirror_score_min && g.layout >= layout_min;
    return g;
}

// ---- the sky (see scene_new.h) -------------------------------------------

std::vector<uint8_t> grow_sky_in(
    const std::vector<Lab>& lab, int w, int h, int bottom, int band_top, int band_bottom, int band_right)
{
    std::vector<uint8_t> allowed(lab.size(), 1);
    const int radius = (w > h ? w : h) / 160 < 1 ? 1 : (w > h ? w : h) / 160;
    {
        std::vector<double> ch[3];
        for (int c = 0; c < 3; c++) {
            ch[c].resize(lab.size());
            for (size_t i = 0; i < lab.size(); i++)
                ch[c][i] = c == 0 ? lab[i].L : (c == 1 ? lab[i].a : lab[i].b);
        }
        std::vector<double> mean[3], sq[3];
        for (int c = 0; c < 3; c++) {
            mean[c] = box_mean(ch[c], w, h, radius);
            std::vector<double> s2(lab.size());
            for (size_t i = 0; i < lab.size(); i++)
                s2[i] = ch[c][i] * ch[c][i];
            sq[c] = box_mean(s2, w, h, radius);
        }
        for (size_t i = 0; i < lab.size(); i++) {
            double var = 0;
            for (int c = 0; c < 3; c++)
                var += sq[c][i] - mean[c][i] * mean[c][i];
            bool dark_texture = lab[i].L < sky_dark && var > sky_texture * sky_texture;
            bool rough = var > sky_rough * sky_rough;
            bool green = lab[i].a < sky_green_a && lab[i].b > 0;
            if (dark_texture || rough || green)
                allowed[i] = 0;
        }
    }
    std::vector<uint8_t> sky;
    for (int attempt = 0; attempt < sky_attempts; attempt++) {
        double step = sky_step;
        for (int k = 0; k < attempt; k++)
            step *= 2;
        bool every_top = attempt == sky_attempts - 1;
        auto dist
            = [&lab](int p, int q) { return distance2(lab[static_cast<size_t>(p)], lab[static_cast<size_t>(q)]); };
        const double limit = step * step;
        sky.assign(lab.size(), 0);
        std::vector<int> queue;
        for (int x = 0; x < w && bottom > 0; x++) {
            if (!allowed[static_cast<size_t>(x)])
                continue;
            bool smooth = (h < 2 || dist(x, x + w) <= limit) && (x == 0 || dist(x, x - 1) <= limit)
                && (x == w - 1 || dist(x, x + 1) <= limit);
            if (smooth || every_top) {
                sky[static_cast<size_t>(x)] = 1;
                queue.push_back(x);
            }
        }
        for (size_t head = 0; head < queue.size(); head++) {
            int p = queue[head];
            int x = p % w, y = p / w;
            int next[4]
                = { x > 0 ? p - 1 : -1, x < w - 1 ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < bottom ? p + w : -1 };
            for (int q : next)
                if (q >= 0 && !sky[static_cast<size_t>(q)] && allowed[static_cast<size_t>(q)] && dist(p, q) <= limit) {
                    sky[static_cast<size_t>(q)] = 1;
                    queue.push_back(q);
                }
        }
        // The neighbourhood of a pixel at the sky's edge reaches over the
        // edge, so texture is found up to `radius` pixels short of it (more in
        // a narrow gap): the sky grows four times that far again by the step
        // alone.
        for (int ring = 0; ring < 4 * radius; ring++) {
            std::vector<int> next_ring;
            for (int p : queue) {
                int x = p % w, y = p / w;
                int next[4]
                    = { x > 0 ? p - 1 : -1, x < w - 1 ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < bottom ? p + w : -1 };
                for (int q : next)
                    if (q >= 0 && !sky[static_cast<size_t>(q)] && dist(p, q) <= limit) {
                        sky[static_cast<size_t>(q)] = 1;
                        next_ring.push_back(q);
                    }
            }
            queue.swap(next_ring);
        }
        bool reaches = false;
        for (int y = band_top; y <= band_bottom && y < h && !reaches; y++)
            for (int x = 0; x <= band_right && x < w; x++)
                if (sky[static_cast<size_t>(y * w + x)]) {
                    reaches = true;
                    break;
                }
        if (reaches)
            break;
    }
    return sky;
}

}  // namespace

std::vector<uint8_t> find_sky(const Picture& screen)
{
    std::vector<uint32_t> rgb(static_cast<size_t>(W * H), 0);
    if (screen.width == W && screen.height == H && screen.rgba.size() == static_cast<size_t>(W * H * 4))
        for (size_t i = 0; i < rgb.size(); i++)
            rgb[i] = pack_rgb(screen.rgba[4 * i], screen.rgba[4 * i + 1], screen.rgba[4 * i + 2]);
    return grow_sky_in(to_lab(rgb), W, H, water_line, crossing_top, sun_bottom, last_drawn_column);
}

namespace {

// The screen row that the still water shows at row y (110..199): the row the
// reflection reads for it without ripple and without its random row, or, for
// the first rows, whose source lies in the water itself, their mirror about
// the water line.
int mirror_source(int y)
{
    double yy = 119.0 - 1.5 * (y - water_line);
    int dy = static_cast<int>(yy) - 4;
    if (dy < 0)
        dy = -dy / 3;
    if (dy >= water_line)
        dy = 2 * water_line - 1 - y;
    return dy;
}

bool validate_inputs(const Picture& day, const NewSceneOptions& options, std::string& error, SceneInput& culprit)
{
    culprit = SceneInput::picture;
    if (!valid(day, "the picture", error))
        return false;
    if (options.sky_mask) {
        culprit = SceneInput::sky_mask;
        if (!valid(*options.sky_mask, "the sky mask", error))
            return false;
        if (options.sky_mask->width != day.width || options.sky_mask->height != day.height) {
            error = "the sky mask is " + std::to_string(options.sky_mask->width) + " x "
                + std::to_string(options.sky_mask->height) + ", the picture " + std::to_string(day.width) + " x "
                + std::to_string(day.height) + ": they must be the same size";
            return false;
        }
    }
    culprit = SceneInput::night;
    if (options.night && !valid(*options.night, "the night picture", error))
        return false;
    culprit = SceneInput::sun;
    if (options.sun && !valid(*options.sun, "the sun picture", error))
        return false;
    culprit = SceneInput::moon;
    if (options.moon && !valid(*options.moon, "the moon picture", error))
        return false;
    culprit = SceneInput::picture;
    std::string size = std::to_string(day.width) + " x " + std::to_string(day.height);
    if (options.has_crop) {
        const CropRect& c = options.crop;
        std::string geometry = std::to_string(c.width) + "x" + std::to_string(c.height) + "+" + std::to_string(c.x)
            + "+" + std::to_string(c.y);
        if (c.width < 1 || c.height < 1) {
            error = "the crop " + geometry + " holds no pixels";
            return false;
        }
        long diff = 3L * c.width - 4L * c.height;
        if (diff > 4 || diff < -4) {
            error = "the crop " + geometry + " is not 4:3 as the screen is: for " + std::to_string(c.width)
                + " pixels across it takes " + std::to_string(nearest_whole(c.width * 0.75)) + " rows";
            return false;
        }
        double water = c.y + c.height * static_cast<double>(water_line) / H;
        if (c.x < 0 || c.y < 0 || c.x + c.width > day.width || water > day.height + 1e-9) {
            error = "the crop " + geometry + " does not lie in the picture (" + size
                + ") down to its row at the water line";
            return false;
        }
        if (options.has_water_line) {
            double row_height = c.height / static_cast<double>(H);
            double off = options.water_line - water;
            if (off > row_height || off < -row_height) {
                error = "the water line (row "
                    + std::to_string(nearest_whole(options.water_line < 0 ? 0 : options.water_line))
                    + ") is not where the crop " + geometry + " puts it (row " + std::to_string(nearest_whole(water))
                    + "): give one of them, or both alike";
                return false;
            }
        }
    } else if (options.has_water_line && (options.water_line < 1 || options.water_line > day.height)) {
        error = "the water line (row " + std::to_string(static_cast<long>(options.water_line))
            + ") is not a row of the picture (1.." + std::to_string(day.height) + ")";
        return false;
    }
    return true;
}

// The screen's sky (rows 0..109): the share of each screen pixel that the
// plan's sky covers, sky where it is at least half.
std::vector<uint8_t> screen_sky(const ScenePlan& plan)
{
    Picture shape;
    shape.width = plan.picture_width;
    shape.height = plan.picture_height;
    const CropRect& c = plan.crop;
    double rows = c.height * static_cast<double>(water_line) / H;
    // Mask rows from the one the water row falls in are land: the sky is
    // found above that row only.
    int first_below = static_cast<int>(plan.water_row * plan.mask_height / plan.picture_height);
    std::vector<double> share
        = resample(shape, c.x, c.y, c.width, rows, W, water_line, 1, [&plan, first_below](int x, int y, double* v) {
              int mx = mask_of_picture(x, plan.picture_width, plan.mask_width);
              int my = mask_of_picture(y, plan.picture_height, plan.mask_height);
              v[0] = my >= first_below
                  ? 0
                  : plan.sky[static_cast<size_t>(my) * static_cast<size_t>(plan.mask_width) + static_cast<size_t>(mx)];
          });
    std::vector<uint8_t> sky(share.size());
    for (size_t i = 0; i < share.size(); i++)
        sky[i] = share[i] >= 0.5 ? 1 : 0;
    return sky;
}

double share_of_path(const std::vector<uint8_t>& sky)
{
    long open = 0, all = 0;
    for (int y = crossing_top; y <= sun_bottom; y++)
        for (int x = 0; x <= last_drawn_column; x++) {
            open += sky[static_cast<size_t>(y * W + x)];
            all++;
        }
    return static_cast<double>(open) / all;
}

// Sky counts of the analysis picture: cum[y][x] = sky pixels in rows < y of
// column x, for the share of a band of rows over a run of columns.
struct SkyColumns {
    int w = 0, h = 0;
    std::vector<long> cum;  // (h + 1) x w
    long below(int y, int x) const
    {
        return cum[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

SkyColumns sky_columns(const ScenePlan& plan)
{
    SkyColumns s;
    s.w = plan.mask_width;
    s.h = plan.mask_height;
    s.cum.assign(static_cast<size_t>(s.h + 1) * static_cast<size_t>(s.w), 0);
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            s.cum[static_cast<size_t>(y + 1) * static_cast<size_t>(s.w) + static_cast<size_t>(x)]
                = s.below(y, x) + plan.sky[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)];
    return s;
}

// The share of sky in screen rows top..bottom of a crop, over the analysis
// picture's pixels (approximate: for choosing among crops).
double band_share(const SkyColumns& s, const ScenePlan& plan, const CropRect& c, int top, int bottom)
{
    double fy = static_cast<double>(s.h) / plan.picture_height, fx = static_cast<double>(s.w) / plan.picture_width;
    int y0 = static_cast<int>((c.y + c.height * top / static_cast<double>(H)) * fy);
    int y1 = static_cast<int>((c.y + c.height * (bottom + 1) / static_cast<double>(H)) * fy);
    int x0 = static_cast<int>(c.x * fx), x1 = static_cast<int>((c.x + c.width) * fx);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : (y0 > s.h ? s.h : y0);
    y1 = y1 < y0 + 1 ? y0 + 1 : y1;
    y1 = y1 > s.h ? s.h : y1;
    x1 = x1 > s.w ? s.w : x1;
    if (y1 <= y0 || x1 <= x0)
        return 0;
    long n = 0;
    for (int x = x0; x < x1; x++)
        n += s.below(y1, x) - s.below(y0, x);
    return static_cast<double>(n) / (static_cast<double>(y1 - y0) * (x1 - x0));
}

// The largest crop that puts picture row `water` at the water line, placed
// across the picture where the sun's path has the most sky (the middle when
// that is alike).
CropRect crop_for_water(const ScenePlan& plan, const SkyColumns& s, double water)
{
    int pw = plan.picture_width;
    double most = water * H / water_line;
    double across = pw * 0.75;
    double height = most < across ? most : across;
    int width = static_cast<int>(height * 4 / 3 + 1e-9);
    width = width > pw ? pw : (width < 1 ? 1 : width);
    CropRect c;
    c.width = width;
    c.height = nearest_whole(width * 0.75);
    c.height = c.height < 1 ? 1 : c.height;
    // Rounded to whole pixels, the crop's row at the water line must stay in
    // the picture.
    auto water_of = [&c]() { return c.y + c.height * static_cast<double>(water_line) / H; };
    while (c.width > 1 && c.height * static_cast<double>(water_line) / H > plan.picture_height + 1e-9) {
        c.width--;
        c.height = nearest_whole(c.width * 0.75);
        c.height = c.height < 1 ? 1 : c.height;
    }
    double top = water - c.height * static_cast<double>(water_line) / H;
    c.y = top <= 0 ? 0 : nearest_whole(top);
    while (c.y > 0 && water_of() > plan.picture_height + 1e-9)
        c.y--;
    int middle = (pw - width) / 2;
    c.x = middle;
    double best = band_share(s, plan, c, crossing_top, sun_bottom);
    int step = pw / (s.w > 0 ? s.w : 1);
    step = step < 1 ? 1 : step;
    for (int x = 0; x + width <= pw; x += step) {
        CropRect t = c;
        t.x = x;
        double share = band_share(s, plan, t, crossing_top, sun_bottom);
        int d = x > middle ? x - middle : middle - x, dc = c.x > middle ? c.x - middle : middle - c.x;
        if (share > best + 0.02 || (share > best - 1e-12 && d < dc)) {
            best = share;
            c.x = x;
        }
    }
    return c;
}

// Rows of the screen just above the water that should show land when the
// picture has no water.
constexpr int land_rows_top = 80;
constexpr double land_enough = 0.6;
constexpr double sun_enough = 0.6;
// How many times the crop without water is chosen again on the plan's sky.
constexpr int crop_attempts = 4;

}  // namespace

Picture sky_mask_picture(const ScenePlan& plan)
{
    Picture m;
    if (plan.mask_width <= 0 || plan.mask_height <= 0 || plan.picture_width <= 0 || plan.picture_height <= 0)
        return m;
    m.width = plan.picture_width;
    m.height = plan.picture_height;
    m.rgba.assign(static_cast<size_t>(m.width) * static_cast<size_t>(m.height) * 4, 255);
    for (int y = 0; y < m.height; y++) {
        int my = mask_of_picture(y, m.height, plan.mask_height);
        for (int x = 0; x < m.width; x++) {
            int mx = mask_of_picture(x, m.width, plan.mask_width);
            uint8_t v
                = plan.sky[static_cast<size_t>(my) * static_cast<size_t>(plan.mask_width) + static_cast<size_t>(mx)]
                ? 255
                : 0;
            uint8_t* px = &m.rgba[(static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)) * 4];
            px[0] = px[1] = px[2] = v;
        }
    }
    return m;
}

bool plan_scene(
    const Picture& day, const NewSceneOptions& options, ScenePlan& plan, std::string& error, SceneInput* culprit)
{
    SceneInput which = SceneInput::picture;
    if (!validate_inputs(day, options, error, which)) {
        if (culprit)
            *culprit = which;
        return false;
    }
    plan = ScenePlan();
    plan.picture_width = day.width;
    plan.picture_height = day.height;
    Analysis a = analyse(day);
    plan.mask_width = a.w;
    plan.mask_height = a.h;

    // The water line.
    bool known = true;
    if (options.has_crop) {
        plan.water_source = WaterLineSource::crop;
        plan.water_row = options.crop.y + options.crop.height * static_cast<double>(water_line) / H;
    } else if (options.has_water_line) {
        plan.water_source = WaterLineSource::given;
        plan.water_row = options.water_line;
    } else {
        WaterGuess g = find_water(a);
        plan.mirror_score = g.score;
        plan.layout_score = g.layout;
        if (g.found) {
            plan.water_source = WaterLineSource::found;
            plan.water_row = static_cast<double>(g.row) * day.height / a.h;
        } else {
            plan.water_source = WaterLineSource::no_water;
            known = false;
        }
    }

    // The sky, at the analysis size.
    int sky_bottom = 0;
    plan.sky.assign(static_cast<size_t>(a.w) * static_cast<size_t>(a.h), 0);
    if (options.sky_mask) {
        plan.sky_given = true;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++)
                plan.sky[static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)]
                    = mask_white(
                          *options.sky_mask, picture_of_mask(x, a.w, day.width), picture_of_mask(y, a.h, day.height))
                    ? 1
                    : 0;
    } else {
        sky_bottom = known ? static_cast<int>(plan.water_row * a.h / day.height) : a.h;
        sky_bottom = sky_bottom > a.h ? a.h : (sky_bottom < 0 ? 0 : sky_bottom);
        plan.sky = grow_sky_in(a.lab, a.w, a.h, sky_bottom, 1, sky_bottom / 2, a.w - 1);
    }

    // No water: of the crops with land in the rows just above the water
    // line whose sun crosses sky on sun_enough of its path (or as much
    // as any does), the one nearest to the picture's 4:3 middle with its
    // water line at 55%.
    auto crop_without_water = [&](const SkyColumns& columns) {
        CropRect chosen;
        struct Candidate {
            CropRect crop;
            double land, sun, water;
        };
        std::vector<Candidate> candidates;
        double best_sun = 0, best_land = 0;
        for (int row = a.h / 4; row <= a.h; row++) {
            double water = static_cast<double>(row) * day.height / a.h;
            CropRect c = crop_for_water(plan, columns, water);
            double land = 1 - band_share(columns, plan, c, land_rows_top, water_line - 1);
            double sun = band_share(columns, plan, c, crossing_top, sun_bottom);
            candidates.push_back({ c, land, sun, water });
            best_land = land > best_land ? land : best_land;
        }
        double land_needed = best_land < land_enough ? best_land : land_enough;
        for (const Candidate& c : candidates)
            if (c.land >= land_needed && c.sun > best_sun)
                best_sun = c.sun;
        double middle = day.height / 2.0 + 0.05 * (day.width * 0.75 < day.height ? day.width * 0.75 : day.height);
        double nearest_off = -1;
        for (const Candidate& c : candidates) {
            if (c.land < land_needed || c.sun < (best_sun < sun_enough ? best_sun : sun_enough) - 0.05)
                continue;
            double off = c.water > middle ? c.water - middle : middle - c.water;
            if (nearest_off < 0 || off < nearest_off) {
                nearest_off = off;
                chosen = c.crop;
            }
        }
        return chosen;
    };

    // The crop.
    SkyColumns columns = sky_columns(plan);
    if (options.has_crop) {
        plan.crop = options.crop;
    } else if (known) {
        plan.crop = crop_for_water(plan, columns, plan.water_row);
    } else {
        plan.crop = crop_without_water(columns);
    }
    if (!options.has_crop)
        plan.water_row = plan.crop.y + plan.crop.height * static_cast<double>(water_line) / H;
    // The sky was looked for down to the row found (or, without water, the
    // picture's foot) to choose the crop; it is found again above the crop's
    // own water row when that is another row, as it is when the crop is
    // given, so that giving the plan's crop back makes the same scene.
    if (!options.sky_mask) {
        int bottom = static_cast<int>(plan.water_row * a.h / day.height);
        bottom = bottom > a.h ? a.h : (bottom < 0 ? 0 : bottom);
        std::vector<uint8_t> chosen_on = plan.sky;
        if (bottom != sky_bottom)
            plan.sky = grow_sky_in(a.lab, a.w, a.h, bottom, 1, bottom / 2, a.w - 1);
        // Without water the crop was chosen on the sky down to the picture's
        // foot. The plan keeps that sky below the crop's water row, where the
        // screen does not look (see screen_sky), so that given back as a mask
        // it chooses the same crop; when it would choose another, that one is
        // taken.
        for (int again = 0; !known && !options.has_crop; again++) {
            for (size_t i = static_cast<size_t>(bottom) * static_cast<size_t>(a.w); i < plan.sky.size(); i++)
                plan.sky[i] = chosen_on[i];
            if (again == crop_attempts)
                break;
            CropRect c = crop_without_water(sky_columns(plan));
            if (c.x == plan.crop.x && c.y == plan.crop.y && c.width == plan.crop.width && c.height == plan.crop.height)
                break;
            plan.crop = c;
            plan.water_row = plan.crop.y + plan.crop.height * static_cast<double>(water_line) / H;
            bottom = static_cast<int>(plan.water_row * a.h / day.height);
            bottom = bottom > a.h ? a.h : (bottom < 0 ? 0 : bottom);
            plan.sky = grow_sky_in(a.lab, a.w, a.h, bottom, 1, bottom / 2, a.w - 1);
        }
    }

    std::vector<uint8_t> sky = screen_sky(plan);
    plan.sun_path_sky = share_of_path(sky);
    // Sky that counts: above the water row (the plan keeps the sky found
    // below it too when there is no water).
    long any = 0;
    size_t above_row = static_cast<size_t>(plan.water_row * a.h / day.height) * static_cast<size_t>(a.w);
    for (size_t i = 0; i < plan.sky.size() && i < above_row; i++)
        any += plan.sky[i];
    if (plan.sky_given && any > 0 && plan.sun_path_sky < 0.5)
        plan.warnings.push_back("the sky mask leaves only " + std::to_string(static_cast<int>(plan.sun_path_sky * 100))
            + "% of the sun's path (screen rows 20..54) sky: the sun is mostly hidden; whiten the sky there in the "
              "mask");
    if (any * 200 < static_cast<long>(plan.sky.size()))
        plan.warnings.push_back(plan.sky_given
                ? "the sky mask has (almost) no sky (white) in it: the sun and the moon never show"
                : "no sky was found in the picture (or almost none): the sun and the moon never show; a sky "
                  "mask (--sky-mask, white = sky) says where the sky is");
    return true;
}

bool make_scene(
    const Picture& day, const NewSceneOptions& options, SceneFiles& out, std::string& error, SceneInput* culprit)
{
    ScenePlan plan;
    if (!plan_scene(day, options, plan, error, culprit))
        return false;

    // 1. The screen's pixels above the water.
    std::vector<double> linear = above_water(day, plan.crop);
    const size_t above = static_cast<size_t>(W * water_line);
    std::vector<uint32_t> rgb(above);
    for (size_t i = 0; i < above; i++)
        rgb[i] = pack_rgb(
            linear_to_srgb8(linear[3 * i]), linear_to_srgb8(linear[3 * i + 1]), linear_to_srgb8(linear[3 * i + 2]));
    std::vector<Lab> lab = to_lab(rgb);

    // 2. Sky (1) or land (0).
    std::vector<uint8_t> sky = screen_sky(plan);

    // 3. A palette for each part, and the background's indices; each row
    // counts once for itself and once for each row of still water showing it.
    uint32_t shown[water_line];
    for (int y = 0; y < water_line; y++)
        shown[y] = 1;
    for (int y = water_line; y < H; y++)
        shown[mirror_source(y)]++;
    std::vector<WeightedColour> part_colours[2];
    for (size_t i = 0; i < above; i++)
        part_colours[sky[i]].push_back({ rgb[i], shown[i / W] });
    std::vector<Levels> land = quantize(part_colours[0], land_count);
    std::vector<Levels> sky_palette = quantize(part_colours[1], sky_count);
    std::vector<uint8_t> indices(static_cast<size_t>(W * H), 0);
    {
        std::vector<uint8_t> top(above, 0);
        map_part(lab, sky, 0, land, land_first, options.dither, top);
        map_part(lab, sky, 1, sky_palette, sky_first, options.dither, top);
        std::copy(top.begin(), top.end(), indices.begin());
        for (int y = water_line; y < H; y++)
            std::copy(
                top.begin() + mirror_source(y) * W, top.begin() + (mirror_source(y) + 1) * W, indices.begin() + y * W);
    }

    Palettes pal;
    for (int i = 0; i < 256; i++)
        pal.day[i] = pal.night[i] = { 0, 0, 0 };
    for (size_t k = 0; k < land.size(); k++)
        pal.day[land_first + k] = land[k];
    for (size_t k = 0; k < sky_palette.size(); k++)
        pal.day[sky_first + k] = sky_palette[k];

    // 4. Night.
    bool used[256] = {};
    long count[256] = {};
    for (uint8_t i : indices) {
        used[i] = true;
        count[i]++;
    }
    if (options.night) {
        const Picture& n = *options.night;
        CropRect c = plan.crop;
        double fx = static_cast<double>(n.width) / day.width, fy = static_cast<double>(n.height) / day.height;
        double rows = c.height * static_cast<double>(water_line) / H;
        std::vector<double> night = resample(n, c.x * fx, c.y * fy, c.width * fx, rows * fy, W, water_line, 3,
            [&n](int x, int y, double* v) { linear_pixel(n, x, y, v); });
        double sum[256][3] = {};
        long seen[256] = {};
        for (size_t i = 0; i < above; i++) {
            for (int k = 0; k < 3; k++)
                sum[indices[i]][k] += night[3 * i + static_cast<size_t>(k)];
            seen[indices[i]]++;
        }
        for (int i = 0; i < 256; i++)
            if (seen[i])
                pal.night[i] = linear_to_levels({ sum[i][0] / seen[i], sum[i][1] / seen[i], sum[i][2] / seen[i] });
    } else {
        // One mapping of lightness for the whole picture, L -> factor * L^power:
        // of the powers 1, 3/4 and 1/2 (in that order), and for each the
        // factors from night_factor up, the first that leaves at most
        // night_black_target of the background black (some level below 4),
        // so that a dark picture keeps its shapes at night.
        double factor = night_factor;
        int power = 0;
        for (bool met = false; !met && power < night_powers; power += met ? 0 : 1) {
            for (factor = night_factor; factor < night_factor_max + 1e-9; factor += 0.02) {
                long black = 0;
                for (int i = 1; i < 256; i++)
                    if (used[i]) {
                        Levels c = moonlit(pal.day[i], factor, power);
                        if (c.r < 4 || c.g < 4 || c.b < 4)
                            black += count[i];
                    }
                if (black <= static_cast<long>(night_black_target * W * H)) {
                    met = true;
                    break;
                }
            }
        }
        if (power == night_powers) {
            power = night_powers - 1;
            factor = night_factor_max;
        }
        plan.night_factor = factor;
        plan.night_power = power == 0 ? 1.0 : (power == 1 ? 0.75 : 0.5);
        for (int i = 0; i < 256; i++)
            if (used[i])
                pal.night[i] = moonlit(pal.day[i], factor, power);
    }

    // 5. The sun and the moon.
    uint8_t sol[35][35] = {}, lua[32][32] = {};
    uint8_t day_levels[256][3] = {}, night_levels[256][3] = {};
    set_default_sprite_colours(day_levels, night_levels);
    if (options.sun) {
        std::vector<Levels> p = make_sprite(*options.sun, sun_columns, sun_rows, sun_first, &sol[0][0], 35);
        for (size_t k = 0; k < p.size(); k++) {
            pal.day[sun_first + k] = p[k];
            pal.night[sun_first + k] = sunset(p[k]);
        }
    } else {
        paint_default_sun(sol);
        for (int i = sun_first; i < sun_first + sprite_entries; i++) {
            pal.day[i] = { day_levels[i][0], day_levels[i][1], day_levels[i][2] };
            pal.night[i] = { night_levels[i][0], night_levels[i][1], night_levels[i][2] };
        }
    }
    if (options.moon) {
        std::vector<Levels> p = make_sprite(*options.moon, moon_columns, moon_rows, moon_first, &lua[0][0], 32);
        for (size_t k = 0; k < p.size(); k++)
            pal.day[moon_first + k] = pal.night[moon_first + k] = p[k];
    } else {
        paint_default_moon(lua);
        for (int i = moon_first; i < moon_first + sprite_entries; i++) {
            pal.day[i] = { day_levels[i][0], day_levels[i][1], day_levels[i][2] };
            pal.night[i] = { night_levels[i][0], night_levels[i][1], night_levels[i][2] };
        }
    }

    // 6. Nothing the check warns of where a level changes nothing one sees.
    for (int i = 1; i < 255; i++)
        if (used[i] && is_black(pal.day[i]) != is_black(pal.night[i])) {
            Levels& black = is_black(pal.day[i]) ? pal.day[i] : pal.night[i];
            black = { 0, 0, 1 };
        }
    std::vector<Levels> day_sky, night_sky;
    bool day_seen[256] = {}, night_seen[256] = {};
    for (int y = crossing_top; y <= sun_bottom; y++)
        for (int x = 0; x <= last_drawn_column; x++) {
            uint8_t v = indices[static_cast<size_t>(y * W + x)];
            if (v >= 128 && !day_seen[v]) {
                day_seen[v] = true;
                day_sky.push_back(pal.day[v]);
            }
            if ((v >= 128 || v == 0) && y <= moon_bottom && !night_seen[v]) {
                night_seen[v] = true;
                night_sky.push_back(pal.night[v]);
            }
        }
    bool in_sun[256] = {}, in_moon[256] = {};
    for (int r = 1; r <= 33; r++)
        for (int c = 0; c <= 34; c++)
            in_sun[sol[r][c]] = true;
    for (int r = 1; r <= 30; r++)
        for (int c = 0; c <= 30; c++)
            in_moon[lua[r][c]] = true;
    for (int i = 1; i < 256; i++) {
        if (in_sun[i])
            pal.day[i] = step_aside(pal.day[i], day_sky);
        if (in_moon[i]) {
            Levels moved = step_aside(pal.night[i], night_sky);
            if (moved != pal.night[i] && pal.day[i] == pal.night[i])
                pal.day[i] = moved;
            pal.night[i] = moved;
        }
    }

    out = SceneFiles();
    out.dia_col = col_bytes(pal.day);
    out.noit_col = col_bytes(pal.night);
    out.sol_zvf = lagoon::zvf_image(35, 35, &sol[0][0]);
    out.lua_zvf = lagoon::zvf_image(32, 32, &lua[0][0]);
    out.diaenoit_zvf = lagoon::zvf_image(W, H, indices.data());

    // What the scene check says of it, as the program's readers would read it.
    SceneState state;
    const std::vector<uint8_t>* files[scene_file_count]
        = { &out.dia_col, &out.noit_col, &out.sol_zvf, &out.lua_zvf, &out.diaenoit_zvf };
    for (int f = 0; f < scene_file_count; f++) {
        FileFacts& facts = state.files[f];
        facts.readable = true;
        facts.size = static_cast<long long>(files[f]->size());
        facts.header_complete = f >= sun_file;
    }
    state.files[sun_file].width = state.files[sun_file].height = 35;
    state.files[moon_file].width = state.files[moon_file].height = 32;
    state.files[background_file].width = W;
    state.files[background_file].height = H;
    std::memcpy(state.day, out.dia_col.data(), 768);
    std::memcpy(state.night, out.noit_col.data(), 768);
    std::memcpy(state.sol, sol, sizeof sol);
    std::memcpy(state.lua, lua, sizeof lua);
    std::memcpy(state.screen, indices.data(), sizeof state.screen);
    out.warnings = plan.warnings;
    // The mask's own warning says what the check's would of the sun's path.
    for (const std::string& w : check_scene(state).warnings)
        if (!plan.sky_given || w.find("of the sun's path") == std::string::npos)
            out.warnings.push_back(w);
    out.plan = plan;
    return true;
}

}  // namespace scene_tool
