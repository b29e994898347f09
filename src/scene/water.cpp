#include "random.h"
#include "scene.h"
#include "video.h"

void save_horizon(uint8_t buff[320][10], int16_t r)
{
    for (int16_t x = 0; x < 320; x++)
        for (int16_t y = 110 - r - 1; y <= 110 + r; y++)
            buff[x][y - horizon_top] = static_cast<uint8_t>(point(x, y));
}

void restore_horizon(const uint8_t buff[320][10])
{
    for (int16_t x = 0; x < 320; x++)
        for (int16_t y = horizon_top; y <= 113; y++)
            plotasm(x, y, buff[x][y - horizon_top]);
}

// The mirror image is read back from the screen itself, top row first, so rows
// written earlier in this frame feed the ones below them. The phase scale of
// 0.005 per degree is part of the look: a full 360 spans 1.8 radians, so the
// ripple only ever pushes pixels down, by 0, 1 or 2 rows.
void reflect(int16_t& b, int16_t r)
{
    float yy = 119.0f;
    for (int16_t y = 110; y <= r + 199; y++) {
        float a = static_cast<float>(b);
        b = static_cast<int16_t>((b + 12) % 360);
        for (int16_t x = 0; x < 320; x++) {
            int16_t dy = static_cast<int16_t>(next_random() % 2 + static_cast<int16_t>(yy) - 4);
            if (dy < 0)
                dy = static_cast<int16_t>(-dy / 3);
            uint8_t c = static_cast<uint8_t>(point(x, dy));
            a = a + 1;
            if (a > 360)
                a = 0;
            int16_t d = static_cast<int16_t>(ripple(a, r) + y);
            if (d < 200)
                plotasm(x, d, c);
        }
        yy = yy - 1.5f;
    }
}
