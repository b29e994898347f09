#include "maker/scene_new.h"

#include <algorithm>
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
constexpr int covered_by_water = 117;  // rows from here down are the reflection's after the first frame

constexpr int land_first = 1, land_count = 99;
constexpr int sky_first = 128, sky_count = 127;
constexpr int sprite_entries = 14;  // 100..113 for the sun, 114..127 for the moon

// What the program shows of the sprites, in screen terms.
constexpr int sun_columns = 33, sun_rows = 35;
constexpr int moon_columns = 30, moon_rows = 31;
constexpr int crossing_top = 20, sun_bottom = 54, moon_bottom = 50;
constexpr int last_drawn_column = 318;

constexpr double pixel_aspect = 1.2;  // a 320 x 200 pixel on a 4:3 screen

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

// The largest 4:3 part of a picture, about its middle: what the screen shows.
struct Crop {
    double x0 = 0, y0 = 0, width = 0, height = 0;
};

Crop middle_4_3(const Picture& p)
{
    Crop c{ 0, 0, static_cast<double>(p.width), static_cast<double>(p.height) };
    if (static_cast<long>(p.width) * 3 > static_cast<long>(p.height) * 4) {
        c.width = p.height * 4.0 / 3.0;
        c.x0 = (p.width - c.width) / 2;
    } else {
        c.height = p.width * 3.0 / 4.0;
        c.y0 = (p.height - c.height) / 2;
    }
    return c;
}

// The picture's 4:3 middle at 320 x 200, as linear light over black.
std::vector<double> to_screen(const Picture& p)
{
    Crop crop = middle_4_3(p);
    return resample(p, crop.x0, crop.y0, crop.width, crop.height, W, H, 3, [&p](int x, int y, double* v) {
        const uint8_t* px
            = &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
        double a = px[3] / 255.0;
        for (int c = 0; c < 3; c++)
            v[c] = srgb8_to_linear(px[c]) * a;
    });
}

// The same crop and resampling of a mask: the share of each screen pixel
// that is sky.
std::vector<double> mask_to_screen(const Picture& p)
{
    Crop crop = middle_4_3(p);
    return resample(p, crop.x0, crop.y0, crop.width, crop.height, W, H, 1, [&p](int x, int y, double* v) {
        const uint8_t* px
            = &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
        v[0] = px[3] >= 128 && px[0] + px[1] + px[2] >= 3 * 128 ? 1.0 : 0.0;
    });
}

uint32_t pack_rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// ---- sky ----------------------------------------------------------------

// One attempt of the rule with a given step; every_top: seed the whole top
// row, smooth or not.
std::vector<uint8_t> grow_sky_once(const std::vector<Lab>& lab, double step, bool every_top)
{
    auto dist = [&lab](int p, int q) { return distance2(lab[static_cast<size_t>(p)], lab[static_cast<size_t>(q)]); };
    const double limit = step * step;
    std::vector<uint8_t> sky(static_cast<size_t>(W * H), 0);
    std::vector<int> queue;
    for (int x = 0; x < W; x++) {
        bool smooth
            = dist(x, x + W) <= limit && (x == 0 || dist(x, x - 1) <= limit) && (x == W - 1 || dist(x, x + 1) <= limit);
        if (smooth || every_top) {
            sky[static_cast<size_t>(x)] = 1;
            queue.push_back(x);
        }
    }
    for (size_t head = 0; head < queue.size(); head++) {
        int p = queue[head];
        int x = p % W, y = p / W;
        int next[4]
            = { x > 0 ? p - 1 : -1, x < W - 1 ? p + 1 : -1, y > 0 ? p - W : -1, y + 1 < water_line ? p + W : -1 };
        for (int q : next)
            if (q >= 0 && !sky[static_cast<size_t>(q)] && dist(p, q) <= limit) {
                sky[static_cast<size_t>(q)] = 1;
                queue.push_back(q);
            }
    }
    return sky;
}

bool reaches_crossing(const std::vector<uint8_t>& sky)
{
    for (int y = crossing_top; y <= sun_bottom; y++)
        for (int x = 0; x <= last_drawn_column; x++)
            if (sky[static_cast<size_t>(y * W + x)])
                return true;
    return false;
}

std::vector<uint8_t> grow_sky(const std::vector<Lab>& lab)
{
    std::vector<uint8_t> sky;
    for (int attempt = 0; attempt < sky_attempts; attempt++) {
        double step = sky_step;
        for (int k = 0; k < attempt; k++)
            step *= 2;
        sky = grow_sky_once(lab, step, attempt == sky_attempts - 1);
        if (reaches_crossing(sky))
            break;
    }
    return sky;
}

// ---- colours ------------------------------------------------------------

Linear clamp01(Linear c)
{
    auto f = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    return { f(c.r), f(c.g), f(c.b) };
}

Levels moonlit(Levels day, bool sky)
{
    Lab c = levels_to_oklab(day);
    double L = c.L * (sky ? 0.32 : 0.20);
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
        if (x < 0 || x >= W || y >= H)
            return;
        size_t q = static_cast<size_t>(y * W + x);
        if (part[q] != which)
            return;
        work[q].L += e.L * f;
        work[q].a += e.a * f;
        work[q].b += e.b * f;
    };
    for (int y = 0; y < H; y++)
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

std::vector<uint8_t> zvf_bytes(int16_t width, int16_t height, const uint8_t* pixels)
{
    return lagoon::zvf_file(width, height, pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
}

std::vector<Lab> to_lab(const std::vector<uint32_t>& rgb)
{
    std::vector<Lab> lab(rgb.size());
    for (size_t i = 0; i < rgb.size(); i++)
        lab[i] = srgb8_to_oklab(
            static_cast<uint8_t>(rgb[i] >> 16), static_cast<uint8_t>(rgb[i] >> 8), static_cast<uint8_t>(rgb[i]));
    return lab;
}

}  // namespace

std::vector<uint8_t> find_sky(const Picture& screen)
{
    std::vector<uint32_t> rgb(static_cast<size_t>(W * H), 0);
    if (screen.width == W && screen.height == H && screen.rgba.size() == static_cast<size_t>(W * H * 4))
        for (size_t i = 0; i < rgb.size(); i++)
            rgb[i] = pack_rgb(screen.rgba[4 * i], screen.rgba[4 * i + 1], screen.rgba[4 * i + 2]);
    return grow_sky(to_lab(rgb));
}

bool make_scene(
    const Picture& day, const NewSceneOptions& options, SceneFiles& out, std::string& error, SceneInput* culprit)
{
    auto fail = [&](SceneInput input) {
        if (culprit)
            *culprit = input;
        return false;
    };
    if (!valid(day, "the picture", error))
        return fail(SceneInput::picture);
    if (options.sky_mask) {
        if (!valid(*options.sky_mask, "the sky mask", error))
            return fail(SceneInput::sky_mask);
        if (options.sky_mask->width != day.width || options.sky_mask->height != day.height) {
            error = "the sky mask is " + std::to_string(options.sky_mask->width) + " x "
                + std::to_string(options.sky_mask->height) + ", the picture " + std::to_string(day.width) + " x "
                + std::to_string(day.height) + ": they must be the same size";
            return fail(SceneInput::sky_mask);
        }
    }
    if (options.night && !valid(*options.night, "the night picture", error))
        return fail(SceneInput::night);
    if (options.sun && !valid(*options.sun, "the sun picture", error))
        return fail(SceneInput::sun);
    if (options.moon && !valid(*options.moon, "the moon picture", error))
        return fail(SceneInput::moon);

    // 1. The screen's pixels.
    std::vector<double> linear = to_screen(day);
    std::vector<uint32_t> rgb(static_cast<size_t>(W * H));
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = pack_rgb(
            linear_to_srgb8(linear[3 * i]), linear_to_srgb8(linear[3 * i + 1]), linear_to_srgb8(linear[3 * i + 2]));
    std::vector<Lab> lab = to_lab(rgb);

    // 2. Sky (1) or land (0).
    std::vector<uint8_t> sky;
    if (options.sky_mask) {
        std::vector<double> share = mask_to_screen(*options.sky_mask);
        sky.resize(share.size());
        for (size_t i = 0; i < share.size(); i++)
            sky[i] = share[i] >= 0.5 ? 1 : 0;
    } else {
        sky = grow_sky(lab);
    }

    // 3. A palette for each part, and the background's indices.
    std::vector<WeightedColour> part_colours[2];
    for (size_t i = 0; i < rgb.size(); i++) {
        uint32_t weight = static_cast<int>(i / W) < covered_by_water ? 8 : 1;
        part_colours[sky[i]].push_back({ rgb[i], weight });
    }
    std::vector<Levels> land = quantize(part_colours[0], land_count);
    std::vector<Levels> sky_palette = quantize(part_colours[1], sky_count);
    std::vector<uint8_t> indices(static_cast<size_t>(W * H), 0);
    map_part(lab, sky, 0, land, land_first, options.dither, indices);
    map_part(lab, sky, 1, sky_palette, sky_first, options.dither, indices);

    Palettes pal;
    for (int i = 0; i < 256; i++)
        pal.day[i] = pal.night[i] = { 0, 0, 0 };
    for (size_t k = 0; k < land.size(); k++)
        pal.day[land_first + k] = land[k];
    for (size_t k = 0; k < sky_palette.size(); k++)
        pal.day[sky_first + k] = sky_palette[k];

    // 4. Night.
    bool used[256] = {};
    for (uint8_t i : indices)
        used[i] = true;
    if (options.night) {
        std::vector<double> night = to_screen(*options.night);
        double sum[256][3] = {};
        long count[256] = {};
        for (size_t i = 0; i < indices.size(); i++) {
            for (int c = 0; c < 3; c++)
                sum[indices[i]][c] += night[3 * i + static_cast<size_t>(c)];
            count[indices[i]]++;
        }
        for (int i = 0; i < 256; i++)
            if (count[i])
                pal.night[i] = linear_to_levels({ sum[i][0] / count[i], sum[i][1] / count[i], sum[i][2] / count[i] });
    } else {
        for (int i = 0; i < 256; i++)
            if (used[i])
                pal.night[i] = moonlit(pal.day[i], i >= sky_first);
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
    out.sol_zvf = zvf_bytes(35, 35, &sol[0][0]);
    out.lua_zvf = zvf_bytes(32, 32, &lua[0][0]);
    out.diaenoit_zvf = zvf_bytes(W, H, indices.data());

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
    out.warnings = check_scene(state).warnings;
    if (day_sky.empty())
        out.warnings.push_back("no sky was found in the rows the sun and the moon cross; a sky mask (white = sky) "
                               "says where the sky is");
    return true;
}

}  // namespace scene_tool
