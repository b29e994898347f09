#include <string.h>

#include "scene/random.h"
#include "scene/scene.h"
#include "video/video.h"

namespace {

// A source row above the top of the screen folds back into it by thirds.
int16_t fold(int16_t dy)
{
    return dy < 0 ? static_cast<int16_t>(-dy / 3) : dy;
}

const uint16_t layout = 360 + 320;  // the entries of RippleTable::drop

}  // namespace

void make_ripple(RippleTable& table, int16_t r)
{
    table.r = r;
    for (int16_t p = 0; p < phases; p++)
        table.push[p] = ripple(static_cast<float>(p), r);
    for (uint16_t i = 0; i < layout; i++)
        table.drop[i] = static_cast<uint16_t>(table.push[i % phases] * 320);
    table.run[layout - 1] = 1;
    for (uint16_t i = layout - 1; i-- > 0;)
        table.run[i] = static_cast<uint16_t>(table.drop[i] == table.drop[i + 1] ? table.run[i + 1] + 1 : 1);
}

// Half a period on, the low 17 bits of the state are the same plus 2^16 (the
// low 16 bits come back every 2^16 steps, and the 17th cannot, or the period
// would be 2^16): so the second half of the bits is the first half inverted,
// and only the first half needs the generator.
void make_jitter(JitterTable& table)
{
    const uint16_t half = jitter_period / 16;  // bytes
    uint32_t state = random_first_state;
    for (uint16_t byte = 0; byte < half; byte++) {
        uint8_t bits = 0;
        for (uint8_t i = 0; i < 8; i++) {
            state = random_step(state);
            bits = static_cast<uint8_t>(bits | (random_value(state) % 2) << i);
        }
        table.bits[byte] = bits;
        table.bits[half + byte] = static_cast<uint8_t>(~bits);
    }
    memcpy(&table.bits[jitter_period / 8], &table.bits[0], sizeof table.bits - jitter_period / 8);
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
// one random bit picks its source row out of two. A pixel reads only its own
// column and writes only its own column, so a row can be read whole before
// any of it is written: the row's 320 bits pick between its two source rows
// in one blend, and each run of one push is then a single copy.
void reflect(int16_t& b, const RippleTable& table, const JitterTable& jitter)
{
    const int16_t last = static_cast<int16_t>(table.r + 199);
    // The next draw is draw `draw` + 1 from the first state, in the period.
    uint32_t draw = random_steps_between(random_first_state, random_state) % jitter_period;
    uint8_t row[320];
    uint8_t shifted[row_bits];
    float yy = 119.0f;
    for (int16_t y = 110; y <= last; y++) {
        int16_t top = static_cast<int16_t>(static_cast<int16_t>(yy) - 4);
        uint16_t from0 = offset_of(0, fold(top));
        uint16_t from1 = offset_of(0, fold(static_cast<int16_t>(top + 1)));
        // A frame's draws are a multiple of 8, so from the first state every
        // row starts on a byte; from any other, its bits are moved onto one.
        const uint8_t* bits = &jitter.bits[draw / 8];
        if (draw % 8 != 0) {
            uint8_t shift = static_cast<uint8_t>(draw % 8);
            for (uint16_t i = 0; i < row_bits; i++)
                shifted[i] = static_cast<uint8_t>(bits[i] >> shift | bits[i + 1] << (8 - shift));
            bits = shifted;
        }
        blend_row(row, from0, from1, bits, 320);

        uint16_t line = offset_of(0, y);
        // A push that reaches row 200 is worked out but not drawn.
        uint16_t room = y < 200 ? offset_of(0, static_cast<int16_t>(200 - y)) : 0;
        uint16_t i = static_cast<uint16_t>(b + 1);
        for (uint16_t x = 0; x < 320;) {
            uint16_t n = table.run[i] < 320 - x ? table.run[i] : static_cast<uint16_t>(320 - x);
            if (table.drop[i] < room)
                plot_run(static_cast<uint16_t>(line + table.drop[i] + x), &row[x], n);
            x = static_cast<uint16_t>(x + n);
            i = static_cast<uint16_t>(i + n);
        }
        b = static_cast<int16_t>((b + 12) % 360);
        draw = (draw + 320) % jitter_period;
        yy = yy - 1.5f;
    }
    random_state = random_skip(random_state, static_cast<uint32_t>(last - 109) * 320);
}
