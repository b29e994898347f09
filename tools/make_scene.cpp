// Paints the default scene from code and writes its five files:
//   dia.col, noit.col       day and night palettes (256 x red, green, blue, DAC levels 0..63)
//   sol.zvf, lua.zvf        the sun (35 x 35) and the moon (32 x 32)
//   diaenoit.zvf            the background (320 x 200)
//
// Usage: make_scene OUTDIR
//
// Everything is computed with integer hashing and plain arithmetic (+ - * /
// sqrt), so every machine writes the same bytes.
//
// How the indices are laid out (what the animation does with them decides it):
//   0          black, day and night; the moon shows over it
//   1..99      land: far range, mountain, snow, hills, trees, shore, house,
//              lighthouse, mast, the water's edge; the sun and moon pass behind
//   100..113   the sun; white-yellow by day, its night colours turn it red as
//              it goes down (the fade starts while it is still up)
//   114..127   the moon, the same by day and by night (it is only seen at night)
//   128..183   the sky, one entry per band of rows, zenith to horizon
//   184..191   clouds, kept out of the rows the sun and moon cross
//   192..254   stars: each one the colour of its sky band by day, bright at night
//   255        a red beacon on the mast; this entry never fades, so it is the
//              same red by day and by night

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/writers.h"
#include "files/output_file.h"
#include "maker/default_sprites.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;
constexpr int water_line = 110;

struct Rgb {
    int r, g, b;
};

uint8_t day_pal[256][3];
uint8_t night_pal[256][3];
uint8_t pic[H][W];
uint8_t sun[35][35];
uint8_t moon[32][32];

int clamp_level(int v)
{
    return v < 0 ? 0 : (v > 63 ? 63 : v);
}

void set_entry(int i, Rgb day, Rgb night)
{
    day_pal[i][0] = static_cast<uint8_t>(clamp_level(day.r));
    day_pal[i][1] = static_cast<uint8_t>(clamp_level(day.g));
    day_pal[i][2] = static_cast<uint8_t>(clamp_level(day.b));
    night_pal[i][0] = static_cast<uint8_t>(clamp_level(night.r));
    night_pal[i][1] = static_cast<uint8_t>(clamp_level(night.g));
    night_pal[i][2] = static_cast<uint8_t>(clamp_level(night.b));
}

Rgb mix(Rgb a, Rgb b, double t)
{
    auto m = [t](int x, int y) { return static_cast<int>(std::floor(x + (y - x) * t + 0.5)); };
    return { m(a.r, b.r), m(a.g, b.g), m(a.b, b.b) };
}

// Shades from..from+count-1 run from `light` to `dark`.
void ramp(int from, int count, Rgb day_light, Rgb day_dark, Rgb night_light, Rgb night_dark)
{
    for (int k = 0; k < count; k++) {
        double t = count > 1 ? static_cast<double>(k) / (count - 1) : 0.0;
        set_entry(from + k, mix(day_light, day_dark, t), mix(night_light, night_dark, t));
    }
}

// ---- deterministic noise ------------------------------------------------

using scene_tool::hash3;

double unit(int32_t x, int32_t y, uint32_t seed)
{
    return scene_tool::unit_noise(x, y, seed);
}

double smooth(double t)
{
    return t * t * (3 - 2 * t);
}

// Value noise in 0..1 on a lattice of the given cell size.
double noise2(double x, double y, double cell, uint32_t seed)
{
    double fx = x / cell, fy = y / cell;
    double x0 = std::floor(fx), y0 = std::floor(fy);
    int32_t ix = static_cast<int32_t>(x0), iy = static_cast<int32_t>(y0);
    double tx = smooth(fx - x0), ty = smooth(fy - y0);
    double a = unit(ix, iy, seed), b = unit(ix + 1, iy, seed);
    double c = unit(ix, iy + 1, seed), d = unit(ix + 1, iy + 1, seed);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// A few octaves of noise, 0..1.
double fractal(double x, double y, double cell, uint32_t seed, int octaves)
{
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; o++) {
        sum += noise2(x, y, cell, seed + static_cast<uint32_t>(o) * 101u) * weight;
        total += weight;
        weight *= 0.5;
        cell *= 0.5;
    }
    return sum / total;
}

// A fixed linear congruential sequence for placing things.
struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// ---- palette ------------------------------------------------------------

constexpr int far_range = 1;  // 6 shades
constexpr int rock = 7;  // 14 shades, light to dark
constexpr int snow = 21;  // 5 shades
constexpr int hill = 26;  // 14 shades
constexpr int pine = 40;  // 8 shades
constexpr int sand = 48;  // 6 shades
constexpr int shore_rock = 54;  // 5 shades
constexpr int wall = 59;  // 3 shades
constexpr int roof = 62;  // 3 shades
constexpr int door = 65;
constexpr int window_lit = 66;  // 3 windows that light up
constexpr int tower = 69;  // white, shade, red band, red shade
constexpr int lamp = 73;  // the lighthouse lamp
constexpr int lantern_glass = 74;
constexpr int mast = 75;
constexpr int edge_water = 76;  // 6 shades of the water's edge
constexpr int sky_first = 128;
constexpr int sky_entries = 56;
constexpr int cloud = 184;  // 6 shades, light to dark
constexpr int star_first = 192;
constexpr int star_count = 63;
constexpr int beacon = 255;

const Rgb sky_day_zenith{ 9, 21, 52 };
const Rgb sky_day_horizon{ 44, 54, 63 };
const Rgb sky_night_zenith{ 0, 0, 5 };
const Rgb sky_night_horizon{ 7, 7, 19 };

// Sky entry k (0 = zenith) for row y, and the row bands it covers.
int sky_entry_of_row(int y)
{
    return y * sky_entries / water_line;
}

Rgb sky_day(int k)
{
    double t = static_cast<double>(k) / (sky_entries - 1);
    return mix(sky_day_zenith, sky_day_horizon, t * (0.35 + 0.65 * t));
}

Rgb sky_night(int k)
{
    double t = static_cast<double>(k) / (sky_entries - 1);
    return mix(sky_night_zenith, sky_night_horizon, t * t);
}

void make_palettes()
{
    set_entry(0, { 0, 0, 0 }, { 0, 0, 0 });
    ramp(far_range, 6, { 34, 41, 52 }, { 25, 32, 44 }, { 6, 7, 16 }, { 4, 5, 13 });
    ramp(rock, 14, { 44, 40, 38 }, { 12, 11, 14 }, { 12, 13, 21 }, { 2, 2, 6 });
    ramp(snow, 5, { 63, 63, 63 }, { 44, 48, 56 }, { 22, 24, 32 }, { 12, 13, 22 });
    ramp(hill, 14, { 30, 44, 18 }, { 5, 16, 7 }, { 5, 9, 10 }, { 1, 3, 4 });
    ramp(pine, 8, { 10, 27, 12 }, { 2, 9, 5 }, { 2, 5, 6 }, { 0, 1, 2 });
    ramp(sand, 6, { 58, 52, 36 }, { 38, 31, 20 }, { 14, 13, 16 }, { 7, 6, 9 });
    ramp(shore_rock, 5, { 34, 32, 32 }, { 10, 9, 11 }, { 7, 7, 11 }, { 1, 1, 3 });
    ramp(wall, 3, { 56, 52, 44 }, { 36, 32, 28 }, { 12, 11, 13 }, { 6, 5, 8 });
    ramp(roof, 3, { 44, 16, 10 }, { 24, 8, 6 }, { 8, 3, 4 }, { 4, 1, 2 });
    set_entry(door, { 22, 14, 8 }, { 3, 2, 2 });
    // Dark glass by day; lamplight at night, each window its own warmth.
    set_entry(window_lit + 0, { 14, 18, 24 }, { 63, 54, 26 });
    set_entry(window_lit + 1, { 13, 17, 23 }, { 60, 46, 18 });
    set_entry(window_lit + 2, { 15, 19, 25 }, { 62, 58, 36 });
    set_entry(tower + 0, { 60, 60, 58 }, { 14, 14, 18 });
    set_entry(tower + 1, { 40, 40, 42 }, { 8, 8, 12 });
    set_entry(tower + 2, { 52, 10, 8 }, { 12, 3, 5 });
    set_entry(tower + 3, { 34, 6, 6 }, { 7, 2, 3 });
    set_entry(lamp, { 44, 46, 48 }, { 63, 62, 44 });
    set_entry(lantern_glass, { 30, 34, 38 }, { 36, 32, 14 });
    set_entry(mast, { 18, 18, 20 }, { 3, 3, 5 });
    ramp(edge_water, 6, { 14, 24, 32 }, { 4, 10, 18 }, { 2, 3, 9 }, { 0, 1, 4 });

    scene_tool::set_default_sprite_colours(day_pal, night_pal);

    for (int k = 0; k < sky_entries; k++)
        set_entry(sky_first + k, sky_day(k), sky_night(k));

    // Clouds: white by day, faintly moonlit by night.
    ramp(cloud, 6, { 63, 63, 63 }, { 44, 47, 54 }, { 10, 11, 20 }, { 5, 6, 14 });

    set_entry(beacon, { 60, 6, 4 }, { 60, 6, 4 });
}

// ---- the background -----------------------------------------------------

// Heights of the land layers: the row of the top of each silhouette.
int far_top[W];
int mountain_top[W];
int hill_top[W];

constexpr int peak_x = 291;
constexpr int peak_row = 24;

void make_profiles()
{
    for (int x = 0; x < W; x++) {
        far_top[x] = 76 + static_cast<int>(14 * fractal(x, 0, 48, 11, 4));

        // The mountain the sun sets behind: a long slope from the middle up
        // to a peak near the right edge, roughened by noise.
        double d = x - peak_x;
        double row = d < 0 ? peak_row - d * 0.62 : peak_row + d * 0.55;
        row += 9 * (fractal(x, 0, 26, 23, 4) - 0.5);
        if (x == peak_x)
            row = peak_row;
        mountain_top[x] = static_cast<int>(row);

        // Rolling wooded hills on the left, sinking towards the middle.
        double base = 90 + 16 * smooth(std::fmin(1.0, std::fmax(0.0, (x - 120) / 110.0)));
        hill_top[x] = static_cast<int>(base + 8 * (fractal(x, 0, 34, 37, 3) - 0.5));
    }
}

void paint_sky()
{
    for (int y = 0; y < water_line; y++)
        for (int x = 0; x < W; x++)
            pic[y][x] = static_cast<uint8_t>(sky_first + sky_entry_of_row(y));
}

// Clouds keep out of the band the sun and moon cross (rows 19..55), so they
// never stand behind the sun: thin streaks above it, heaped clouds rising
// from behind the hills below it.
void paint_streaks()
{
    struct Bank {
        int x0, x1, y0, y1;
        uint32_t seed;
    };
    const Bank banks[] = { { 16, 150, 3, 13, 141 }, { 176, 300, 7, 16, 142 } };
    for (const Bank& k : banks) {
        double cx = (k.x0 + k.x1) / 2.0, cy = (k.y0 + k.y1) / 2.0;
        double rx = (k.x1 - k.x0) / 2.0, ry = (k.y1 - k.y0) / 2.0;
        for (int y = k.y0; y <= k.y1; y++)
            for (int x = k.x0; x <= k.x1; x++) {
                double dx = (x - cx) / rx, dy = (y - cy) / ry;
                double falloff = 1 - (dx * dx + dy * dy * 1.6);
                double v = fractal(x * 1.0, y * 2.2, 24, k.seed, 4) + falloff * 0.6 - 0.58;
                if (v <= 0)
                    continue;
                double below = (y - k.y0) / static_cast<double>(k.y1 - k.y0 + 1);
                int shade = static_cast<int>(below * 3.5 + (0.3 - v) * 4);
                shade = shade < 0 ? 0 : (shade > 5 ? 5 : shade);
                pic[y][x] = static_cast<uint8_t>(cloud + shade);
            }
    }
}

void paint_heap(int x0, int x1, int base, int height, uint32_t seed)
{
    struct Puff {
        double x, y, r;
    };
    std::vector<Puff> puffs;
    Lcg lcg{ seed };
    int count = (x1 - x0) / 5;
    for (int i = 0; i < count; i++) {
        double t = (i + 0.5) / count;
        double x = x0 + (x1 - x0) * t + lcg.below(7) - 3;
        double hump = 1 - (2 * t - 1) * (2 * t - 1);  // tallest in the middle
        double r = 3 + height * 0.45 * (0.4 + 0.6 * hump) * (0.6 + 0.4 * (lcg.below(100) / 100.0));
        double lift = height * 0.55 * hump * (lcg.below(100) / 100.0);
        puffs.push_back({ x, base - r * 0.5 - lift, r });
    }
    for (int y = base - height - 4; y <= base; y++) {
        if (y < 56 || y >= water_line)
            continue;
        for (int x = x0 - height; x <= x1 + height; x++) {
            if (x < 0 || x >= W)
                continue;
            // Lit from the upper left: shade by where the pixel sits on its
            // brightest puff.
            double best = -1;
            for (const Puff& p : puffs) {
                double dx = (x - p.x) / p.r, dy = (y - p.y) / p.r;
                double d2 = dx * dx + dy * dy;
                if (d2 < 1) {
                    double light = 0.9 - 0.55 * (dy + 0.35 * dx) - 0.25 * d2;
                    best = light > best ? light : best;
                }
            }
            if (best < -0.5)
                continue;
            best -= (y - (base - height)) / (2.5 * height);  // grey bellies
            best += (fractal(x, y, 6, seed, 2) - 0.5) * 0.35;
            int shade = static_cast<int>((1.0 - best) * 3.2);
            shade = shade < 0 ? 0 : (shade > 5 ? 5 : shade);
            pic[y][x] = static_cast<uint8_t>(cloud + shade);
        }
    }
}

void paint_clouds()
{
    paint_streaks();
    paint_heap(64, 150, 88, 22, 151);
    paint_heap(156, 204, 90, 13, 152);
    paint_heap(-6, 38, 86, 12, 153);
}

void paint_far_range()
{
    for (int x = 0; x < W; x++)
        for (int y = far_top[x]; y < water_line; y++) {
            double n = fractal(x, y * 3, 10, 51, 2);
            int shade = static_cast<int>((y - far_top[x]) / 6.0 + n * 2);
            pic[y][x] = static_cast<uint8_t>(far_range + (shade > 5 ? 5 : shade));
        }
}

void paint_mountain()
{
    for (int x = 150; x < W; x++) {
        int top = mountain_top[x];
        for (int y = top < 0 ? 0 : top; y < water_line; y++) {
            double depth = y - top;
            // Ridges and gullies running down the slope, lit from the upper
            // left: the shade follows the slope of a noise field across it.
            double u = x * 0.8 - y * 0.55, v = y * 0.9;
            double here = fractal(u, v, 14, 61, 4);
            double left = fractal(u - 1.5, v, 14, 61, 4);
            double emboss = (here - left) * 14;
            double ridge = peak_x - (y - peak_row) * 0.3 + 8 * (noise2(0, y, 9, 67) - 0.5);
            double side = x < ridge ? 0.0 : 3.0;  // the far face is in shade
            double shade = 3.5 + side - emboss * 3 + depth / 20.0 + (here - 0.5) * 3;
            int s = static_cast<int>(shade);
            s = s < 0 ? 0 : (s > 13 ? 13 : s);
            double snow_line = 40 + 8 * noise2(x, 0, 6, 71);
            if (y < snow_line && depth < 18 && here > 0.42 - (snow_line - y) / 40.0)
                pic[y][x] = static_cast<uint8_t>(snow + (s > 9 ? 4 : s * 4 / 10));
            else
                pic[y][x] = static_cast<uint8_t>(rock + s);
        }
    }
}

void paint_hills()
{
    for (int x = 0; x < W; x++) {
        for (int y = hill_top[x]; y < water_line; y++) {
            double n = fractal(x, y * 1.4, 7, 83, 3);
            int s = static_cast<int>((y - hill_top[x]) / 3.0 + n * 8 - 1);
            s = s < 0 ? 0 : (s > 13 ? 13 : s);
            pic[y][x] = static_cast<uint8_t>(hill + s);
        }
    }
}

void paint_pine(int cx, int base, int height)
{
    for (int y = base - height; y <= base; y++) {
        int from_top = y - (base - height);
        int half = from_top / 3 + ((from_top % 5) < 2 ? 0 : 1);
        if (y > base - 2)
            half = 0;  // the trunk
        for (int x = cx - half; x <= cx + half; x++) {
            if (x < 0 || x >= W || y < 0 || y >= water_line)
                continue;
            int s = x < cx ? 1 : (x == cx ? 3 : 5);
            if (y > base - 2)
                s = 7;
            pic[y][x] = static_cast<uint8_t>(pine + s + (hash3(x, y, 91) & 1));
            if (s == 7)
                pic[y][x] = 0;
        }
    }
}

void paint_trees()
{
    Lcg lcg{ 2024 };
    // Woods along the hill tops.
    for (int i = 0; i < 70; i++) {
        int x = lcg.below(200);
        int h = 8 + lcg.below(8);
        paint_pine(x, hill_top[x] + 4 + lcg.below(6), h);
    }
    // Taller ones by the shore.
    const int shore_pines[][2] = { { 58, 20 }, { 66, 15 }, { 160, 17 }, { 171, 22 }, { 180, 14 }, { 214, 16 } };
    for (const auto& p : shore_pines)
        paint_pine(p[0], 107, p[1]);
}

void paint_shore()
{
    // A sandy beach along the middle, rocks on the headland at the left.
    for (int x = 0; x < W; x++) {
        int sand_top = 103 + static_cast<int>(3 * noise2(x, 0, 17, 101));
        for (int y = sand_top; y < water_line; y++) {
            int s = (y - sand_top) + static_cast<int>(hash3(x, y, 103) % 2);
            pic[y][x] = static_cast<uint8_t>(sand + (s > 5 ? 5 : s));
        }
    }
    for (int x = 0; x < 52; x++) {
        int top = 84 + static_cast<int>(20 * smooth(x / 52.0)) + static_cast<int>(4 * noise2(x, 0, 6, 107));
        for (int y = top; y < water_line; y++) {
            double n = fractal(x, y, 5, 109, 2);
            int s = static_cast<int>(n * 4 + (y - top) / 8.0);
            pic[y][x] = static_cast<uint8_t>(shore_rock + (s > 4 ? 4 : s));
        }
    }
    // The foot of the mountain meets the water with dark rocks.
    for (int x = 230; x < W; x++) {
        int top = 104 - static_cast<int>((x - 230) / 18) + static_cast<int>(3 * noise2(x, 0, 5, 113));
        for (int y = top; y < water_line; y++) {
            int s = 1 + static_cast<int>(fractal(x, y * 2, 4, 127, 2) * 3.5) + (y - top) / 4;
            pic[y][x] = static_cast<uint8_t>(shore_rock + (s > 4 ? 4 : s));
        }
    }
}

void paint_house()
{
    const int x0 = 118, x1 = 138, base = 105, eaves = 95;
    for (int y = eaves; y <= base; y++)
        for (int x = x0; x <= x1; x++)
            pic[y][x] = static_cast<uint8_t>(wall + (x > 133 ? 1 : 0) + (y == base ? 1 : 0));
    // The roof, overhanging a little.
    for (int y = eaves - 7; y < eaves; y++) {
        int half = (y - (eaves - 8)) * 2;
        for (int x = 128 - half; x <= 128 + half; x++)
            if (x >= x0 - 2 && x <= x1 + 2)
                pic[y][x] = static_cast<uint8_t>(roof + (x > 128 ? 1 : 0) + (y == eaves - 1 ? 1 : 0));
    }
    for (int y = 99; y <= base - 1; y++)
        for (int x = 126; x <= 129; x++)
            pic[y][x] = door;
    const int windows[][3] = { { 120, 97, 0 }, { 131, 97, 1 }, { 135, 97, 2 } };
    for (const auto& w : windows)
        for (int y = w[1]; y < w[1] + 4; y++)
            for (int x = w[0]; x < w[0] + 3; x++)
                pic[y][x] = static_cast<uint8_t>(window_lit + w[2]);
    // A chimney.
    for (int y = eaves - 9; y < eaves - 4; y++)
        for (int x = 133; x <= 134; x++)
            pic[y][x] = static_cast<uint8_t>(roof + 2);
}

void paint_lighthouse()
{
    const int cx = 24, base = 92, top = 62;
    for (int y = top; y <= base; y++) {
        int half = 2 + (y - top) / 12;
        bool red = ((y - top) / 6) % 2 == 1;
        for (int x = cx - half; x <= cx + half; x++) {
            int s = (red ? 2 : 0) + (x > cx ? 1 : 0);
            pic[y][x] = static_cast<uint8_t>(tower + s);
        }
    }
    // The lantern room: a lamp behind glass, under a red cap.
    for (int y = top - 5; y < top; y++)
        for (int x = cx - 2; x <= cx + 2; x++)
            pic[y][x] = static_cast<uint8_t>(
                (x == cx - 2 || x == cx + 2) ? mast : (y >= top - 4 && y <= top - 2 ? lamp : lantern_glass));
    for (int x = cx - 3; x <= cx + 3; x++)
        pic[top - 6][x] = static_cast<uint8_t>(tower + 3);
    pic[top - 7][cx] = static_cast<uint8_t>(tower + 3);
    for (int x = cx - 3; x <= cx + 3; x++)
        pic[top][x] = mast;
}

void paint_mast()
{
    // A radio mast on the peak with its red beacon above the rows the sun
    // crosses, so the sun never covers it.
    for (int y = 14; y <= peak_row + 1; y++)
        pic[y][peak_x] = mast;
    pic[13][peak_x] = beacon;
}

void paint_stars()
{
    // A star is a sky pixel whose day colour is its band's, so by day it is
    // not there. A quarter of them are bright and show as soon as the fade
    // begins. The others are no brighter at night than their band is by day:
    // each level of theirs follows the sky down until it reaches its own, and
    // the star shows from then on, so the bright ones come out first and the
    // faint ones later, one by one as the sky darkens past them.
    Lcg lcg{ 77 };
    for (int k = 0; k < star_count; k++) {
        int index = star_first + k;
        int row = lcg.below(98);
        int band = sky_entry_of_row(row);
        Rgb day = sky_day(band);
        Rgb night;
        if (k % 4 == 0 || day.r < 14) {
            int bright = 40 + lcg.below(24);
            night = { bright - 3, bright - 2, bright };
            if (k % 8 == 4)
                night = { bright, bright - 5, bright - 14 };  // a reddish one
        } else {
            int level = 10 + lcg.below(day.r - 9);
            night = { level, level, level + 4 < day.b ? level + 4 : day.b };
        }
        set_entry(index, day, night);
        int placed = 0;
        for (int tries = 0; tries < 40 && placed < 3; tries++) {
            int x = lcg.below(W);
            if (pic[row][x] != sky_first + band)
                continue;
            pic[row][x] = static_cast<uint8_t>(index);
            placed++;
        }
    }
}

void paint_water()
{
    // Below the water line the background is what the reflection shows, so
    // the first frame already looks like the others; the rows the horizon
    // strip restores every frame are the dark edge of the water.
    for (int y = water_line; y < H; y++) {
        int src = static_cast<int>(119.0 - 1.5 * (y - water_line)) - 4;
        if (src < 0)
            src = -src / 3;
        for (int x = 0; x < W; x++) {
            if (y < 114) {
                // Long calm streaks, lighter towards the shore.
                int s = (y - water_line) + static_cast<int>(noise2(x, y * 5, 11, 131) * 2.99);
                pic[y][x] = static_cast<uint8_t>(edge_water + (s > 5 ? 5 : s));
            } else {
                pic[y][x] = pic[src][x];
            }
        }
    }
}

void make_background()
{
    make_profiles();
    paint_sky();
    paint_clouds();
    paint_stars();
    paint_far_range();
    paint_mountain();
    paint_hills();
    paint_shore();
    paint_trees();
    paint_house();
    paint_lighthouse();
    paint_mast();
    paint_water();
}

// ---- output -------------------------------------------------------------

// The generator remakes its files, so an existing one is replaced (force).
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    lagoon::OutputFile out;
    lagoon::OutputOptions options;
    options.force = true;
    std::string error;
    bool ok = out.open(path, options, error);
    if (ok) {
        // A write that fails is remembered by the stream and told by commit.
        std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
        ok = out.commit(error);
    }
    if (!ok)
        std::fprintf(stderr, "make_scene: %s: %s\n", path.c_str(), error.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_scene OUTDIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '/')
        dir += '/';

    make_palettes();
    make_background();
    scene_tool::paint_default_sun(sun);
    scene_tool::paint_default_moon(moon);

    bool ok = write_file(dir + scene_file_names[dia_col], lagoon::palette_file(day_pal))
        && write_file(dir + scene_file_names[noit_col], lagoon::palette_file(night_pal))
        && write_file(dir + scene_file_names[sol_zvf], lagoon::zvf_image(35, 35, &sun[0][0]))
        && write_file(dir + scene_file_names[lua_zvf], lagoon::zvf_image(32, 32, &moon[0][0]))
        && write_file(dir + scene_file_names[diaenoit_zvf],
            lagoon::zvf_image(static_cast<int16_t>(W), static_cast<int16_t>(H), &pic[0][0]));
    return ok ? 0 : 1;
}
