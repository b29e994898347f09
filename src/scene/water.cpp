#include "scene/random.h"
#include "scene/scene.h"
#include "video/video.h"

namespace {

// A source row above the top of the screen folds back into it by thirds.
int16_t fold(int16_t dy)
{
    return dy < 0 ? static_cast<int16_t>(-dy / 3) : dy;
}

}  // namespace

void make_ripple(RippleTable& table, int16_t r)
{
    table.r = r;
    for (int16_t p = 0; p < phases; p++)
        table.push[p] = ripple(static_cast<float>(p), r);
    for (int16_t i = 0; i < 360 + 320; i++)
        table.drop[i] = static_cast<uint16_t>(table.push[i % phases] * 320);
}

void save_horizon(uint8_t buff[320][10], int16_t r)
{
    for (int16_t x = 0; x < 320; x++)
        for (int16_t y = 110 - r - 1; y <= 110 + r; y++)
            buff[x][y - horizon_top] = static_cast<uint8_t>(point(x, y));
}

void restore_horizon(const uint8_t buff[320][10])
{
    uint16_t line = offset_of(0, horizon_top);
    for (int16_t k = 0; k < 8; k++, line += 320)
        for (uint16_t x = 0; x < 320; x++)
            plot_at(line, x, buff[x][k]);
}

// The mirror image is read back from the screen itself, top row first, so rows
// written earlier in this frame feed the ones below them. The phase scale of
// 0.005 per degree is part of the look: a full 360 spans 1.8 radians, so the
// ripple only ever pushes pixels down, by 0, 1 or 2 rows.
//
// Pixel x of a row that starts at phase b has phase (b + 1 + x) mod 361, and
// one random bit picks its source row out of two; so each row works out its
// two source rows and its destination once, and a pixel is a random step, a
// load, a look-up and a store.
void reflect(int16_t& b, const RippleTable& table)
{
    uint32_t state = random_state;
    float yy = 119.0f;
    for (int16_t y = 110; y <= table.r + 199; y++) {
        int16_t top = static_cast<int16_t>(static_cast<int16_t>(yy) - 4);
        const uint16_t from[2] = { offset_of(0, fold(top)), offset_of(0, fold(static_cast<int16_t>(top + 1))) };
        uint16_t line = offset_of(0, y);
        // A push that reaches row 200 is worked out but not drawn.
        uint16_t room = y < 200 ? offset_of(0, static_cast<int16_t>(200 - y)) : 0;
        const uint16_t* drop = &table.drop[b + 1];
        b = static_cast<int16_t>((b + 12) % 360);
        for (uint16_t x = 0; x < 320; x++) {
            state = random_step(state);
            uint8_t c = static_cast<uint8_t>(point_at(from[random_value(state) % 2], x));
            // Nearly every pixel is drawn: the drawn path is the straight one.
            if (__builtin_expect(drop[x] < room, 1))
                plot_at(static_cast<uint16_t>(line + drop[x]), x, c);
        }
        yy = yy - 1.5f;
    }
    random_state = state;
}
