#include "scene/scene.h"
#include "video/video.h"

namespace {

// Column 319 is never touched: the clip stops one short of the edge.
bool in_clip(int16_t sx)
{
    return sx > -1 && sx < 319;
}

}  // namespace

void save_sky_band(uint8_t solb[320][37])
{
    for (int16_t x = 0; x < 320; x++)
        for (int16_t y = sky_top; y < sky_top + sky_rows; y++)
            solb[x][y - sky_top] = static_cast<uint8_t>(point(x, y));
}

void erase_sprite(int16_t ps, const uint8_t solb[320][37])
{
    for (int16_t sx = ps - 19; sx <= ps + 16; sx++) {
        if (!in_clip(sx))
            continue;
        uint16_t line = offset_of(0, sky_top);
        for (int16_t k = 0; k < sky_rows; k++, line += 320)
            plot_at(line, sx, solb[sx][k]);
    }
}

// The images are shown transposed: the screen column picks the image row.
// A clipped column still counts in sxx. The screen is read only under a
// sprite pixel that could be drawn: reading it has no other effect.
void draw_sun(int16_t ps, const uint8_t sol[35][35])
{
    int16_t sxx = 0;
    for (int16_t sx = ps - 17; sx <= ps + 15; sx++) {
        sxx++;
        if (!in_clip(sx))
            continue;
        uint16_t line = offset_of(0, 20);
        for (int16_t k = 0; k < 35; k++, line += 320) {
            uint8_t c = sol[sxx][k];
            if (c == 0)
                continue;
            int16_t v = point_at(line, sx);
            if (v > 127)
                plot_at(line, sx, c);
        }
    }
}

void draw_moon(int16_t ps, const uint8_t lua[32][32])
{
    int16_t sxx = 0;
    for (int16_t sx = ps - 15; sx <= ps + 14; sx++) {
        sxx++;
        if (!in_clip(sx))
            continue;
        uint16_t line = offset_of(0, 20);
        for (int16_t k = 0; k < 31; k++, line += 320) {
            uint8_t c = lua[sxx][k];
            if (c == 0)
                continue;
            int16_t v = point_at(line, sx);
            if (v > 127 || v == 0)
                plot_at(line, sx, c);
        }
    }
}
