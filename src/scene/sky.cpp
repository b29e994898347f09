#include "scene.h"
#include "video.h"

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
    for (int16_t sx = ps - 19; sx <= ps + 16; sx++)
        for (int16_t sy = sky_top; sy < sky_top + sky_rows; sy++)
            if (in_clip(sx))
                plotasm(sx, sy, solb[sx][sy - sky_top]);
}

// The images are shown transposed: the screen column picks the image row.
// The screen pixel is read before the tests, also where the column is
// clipped; there it lies on a neighbouring row and is not used.
void draw_sun(int16_t ps, const uint8_t sol[35][35])
{
    int16_t sxx = 0;
    for (int16_t sx = ps - 17; sx <= ps + 15; sx++) {
        sxx++;
        for (int16_t sy = 20; sy <= 54; sy++) {
            uint8_t c = sol[sxx][sy - 20];
            int16_t v = point(sx, sy);
            if (in_clip(sx) && c != 0 && v > 127)
                plotasm(sx, sy, c);
        }
    }
}

void draw_moon(int16_t ps, const uint8_t lua[32][32])
{
    int16_t sxx = 0;
    for (int16_t sx = ps - 15; sx <= ps + 14; sx++) {
        sxx++;
        for (int16_t sy = 20; sy <= 50; sy++) {
            uint8_t c = lua[sxx][sy - 20];
            int16_t v = point(sx, sy);
            if (in_clip(sx) && c != 0 && (v > 127 || v == 0))
                plotasm(sx, sy, c);
        }
    }
}
