#include "maker/default_sprites.h"

#include <cmath>

namespace scene_tool {

namespace {

// The 320 x 200 mode fills a 4:3 screen, so a pixel is 1.2 times as tall as it
// is wide: rows are stretched by that much to paint discs that look round.
constexpr double pixel_aspect = 1.2;

void set(uint8_t pal[256][3], int i, int r, int g, int b)
{
    pal[i][0] = static_cast<uint8_t>(r);
    pal[i][1] = static_cast<uint8_t>(g);
    pal[i][2] = static_cast<uint8_t>(b);
}

}  // namespace

uint32_t hash3(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0xc2b2ae35u;
    h ^= h >> 15;
    return h;
}

double unit_noise(int32_t x, int32_t y, uint32_t seed)
{
    return (hash3(x, y, seed) >> 8) / 16777216.0;
}

void set_default_sprite_colours(uint8_t day[256][3], uint8_t night[256][3])
{
    const int sun_day[sun_rings][3]
        = { { 63, 63, 42 }, { 63, 63, 34 }, { 63, 61, 26 }, { 63, 58, 20 }, { 63, 54, 14 }, { 62, 48, 8 } };
    const int sun_night[sun_rings][3]
        = { { 63, 36, 6 }, { 63, 31, 3 }, { 62, 26, 1 }, { 60, 21, 0 }, { 56, 16, 0 }, { 50, 11, 0 } };
    for (int k = 0; k < sun_rings; k++) {
        set(day, sun_first + k, sun_day[k][0], sun_day[k][1], sun_day[k][2]);
        set(night, sun_first + k, sun_night[k][0], sun_night[k][1], sun_night[k][2]);
    }
    const int dark[3] = { 16, 17, 21 }, light[3] = { 62, 62, 58 };
    for (int k = 0; k < moon_shades; k++) {
        double t = static_cast<double>(k) / (moon_shades - 1);
        int c[3];
        for (int j = 0; j < 3; j++)
            c[j] = static_cast<int>(std::floor(dark[j] + (light[j] - dark[j]) * t + 0.5));
        set(day, moon_first + k, c[0], c[1], c[2]);
        set(night, moon_first + k, c[0], c[1], c[2]);
    }
}

void paint_default_sun(uint8_t sun[35][35])
{
    // Shown: image rows 1..33 (screen columns), columns 0..34 (screen rows).
    const double cx = 17, cy = 17, radius = 15.6;
    const double rings[sun_rings] = { 6.0, 9.0, 11.5, 13.4, 14.7, radius };
    for (int sx = 0; sx < 35; sx++)
        for (int sy = 0; sy < 35; sy++) {
            double dx = sx - cx, dy = (sy - cy) * pixel_aspect;
            double d = std::sqrt(dx * dx + dy * dy);
            uint8_t c = 0;
            for (int k = 0; k < sun_rings; k++)
                if (d < rings[k]) {
                    c = static_cast<uint8_t>(sun_first + k);
                    break;
                }
            if (sx < 1 || sx > 33)
                c = 0;
            sun[sx][sy] = c;
        }
}

void paint_default_moon(uint8_t moon[32][32])
{
    // Shown: image rows 1..30 (screen columns), columns 0..30 (screen rows).
    const double cx = 15.5, cy = 15.0, radius = 14.6;
    struct Spot {
        double x, y, r, depth;
    };
    // Maria: broad dark plains.
    const Spot maria[] = { { 11, 10, 6.5, 0.30 }, { 19, 8, 4.5, 0.25 }, { 20, 16, 5.0, 0.28 }, { 13, 20, 4.0, 0.22 } };
    // Craters: a dark floor with a bright rim on the lit (upper-left) side.
    const Spot craters[] = { { 9, 19, 2.2, 0.30 }, { 22, 23, 2.8, 0.30 }, { 16, 13, 1.6, 0.25 }, { 24, 11, 1.8, 0.25 },
        { 6, 12, 1.5, 0.25 }, { 17, 26, 1.6, 0.25 } };
    for (int sx = 0; sx < 32; sx++)
        for (int sy = 0; sy < 32; sy++) {
            // The moon's features are placed on a round face: y is that face's.
            double y = cy + (sy - cy) * pixel_aspect;
            double dx = sx - cx, dy = y - cy;
            double d2 = dx * dx + dy * dy;
            uint8_t c = 0;
            if (d2 < radius * radius && sx >= 1 && sx <= 30 && sy <= 30) {
                // Light from the upper left, darker towards the limb.
                double z = std::sqrt(radius * radius - d2) / radius;
                double light = 0.55 + 0.45 * z - 0.18 * (dx + dy) / radius;
                for (const Spot& m : maria) {
                    double mx = sx - m.x, my = y - m.y;
                    double t = 1 - (mx * mx + my * my) / (m.r * m.r);
                    if (t > 0)
                        light -= m.depth * (t > 0.5 ? 1 : t * 2);
                }
                for (const Spot& k : craters) {
                    double kx = sx - k.x, ky = y - k.y;
                    double dd = std::sqrt(kx * kx + ky * ky);
                    if (dd < k.r)
                        light -= k.depth;
                    else if (dd < k.r + 1.0 && kx + ky > 0)
                        light += 0.18;
                }
                light += (unit_noise(sx, sy, 151) - 0.5) * 0.08;
                // Truncation, as the default scene was painted: negative light is clamped below.
                int s = static_cast<int>(light * (moon_shades - 1) + 0.5);  // NOLINT(bugprone-incorrect-roundings)
                s = s < 0 ? 0 : (s > moon_shades - 1 ? moon_shades - 1 : s);
                c = static_cast<uint8_t>(moon_first + s);
            }
            moon[sx][sy] = c;
        }
}

}  // namespace scene_tool
