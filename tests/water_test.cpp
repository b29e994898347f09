#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "scene/random.h"
#include "scene/scene.h"

namespace lagoon {
namespace {

uint32_t lcg(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// The reflection written from what must follow from its rules, in integers
// only: pixel x of a row starting at phase b uses phase (b + 1 + x) mod 361,
// which pushes it down by 0 rows up to 67, 1 up to 145 and 2 beyond; the
// source row is 119 - 1.5 k truncated, minus 4, plus a random bit, folded by
// thirds when negative.
void reference_reflect(std::vector<uint8_t>& window, int& b, uint32_t& rng)
{
    for (int k = 0; k < 93; k++) {
        int y = 110 + k;
        int start = b;
        b = (b + 12) % 360;
        for (int x = 0; x < 320; x++) {
            int dy = static_cast<int>(lcg(rng) % 2) + (238 - 3 * k) / 2 - 4;
            if (dy < 0)
                dy = -dy / 3;
            int phase = (start + 1 + x) % 361;
            int d = y + (phase <= 67 ? 0 : phase <= 145 ? 1 : 2);
            uint8_t c = window[static_cast<size_t>(dy * 320 + x)];
            if (d < 200)
                window[static_cast<size_t>(d * 320 + x)] = c;
        }
    }
}

TEST(Water, ReflectionMatchesItsRulesOverSeveralFrames)
{
    static JitterTable jitter;
    make_jitter(jitter);
    RippleTable ripples;
    make_ripple(ripples, 3);
    struct Case {
        const char* what;
        int16_t start;  // the row phase, chosen to cross the 360 -> 0 turn inside rows
        uint32_t state;  // the generator's state before the first frame
    };
    const Case cases[] = {
        { "the first state", 0, random_first_state },
        { "the first state, turn in the row", 300, random_first_state },
        { "rows that start between two bytes of bits", 348, random_skip(random_first_state, 5) },
        { "any state", 359, 0xDEADBEEFu },
        { "frames that run over the end of the period", 0, random_skip(random_first_state, jitter_period - 40000) },
        { "a row that runs over the end, between two bytes", 300,
            random_skip(random_first_state, jitter_period - 29760 - 100 - 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc_reset(nullptr);
        uint32_t fill = 12345;
        for (auto& byte : vga_window)
            byte = static_cast<uint8_t>(lcg(fill));
        std::vector<uint8_t> expected(vga_window, vga_window + sizeof vga_window);

        random_state = c.state;
        uint32_t rng = c.state;
        int16_t b = c.start;
        int reference_b = c.start;
        for (int frame = 0; frame < 3; frame++) {
            reflect(b, ripples, jitter);
            reference_reflect(expected, reference_b, rng);
            ASSERT_EQ(b, reference_b);
            // One random number for each of the 93 x 320 loop positions.
            ASSERT_EQ(random_state, rng);
            for (size_t i = 0; i < sizeof vga_window; i++)
                ASSERT_EQ(vga_window[i], expected[i])
                    << "frame " << frame << " row " << i / 320 << " column " << i % 320;
        }
        // From one frame to the next the pattern moves 93 x 12 degrees.
        EXPECT_EQ(b, (c.start + 3 * 36) % 360);
    }
}

// The water's bits are the generator's own: bit i is the value modulo 2 of
// draw i + 1 from the first state, through the period and on into the bytes
// that repeat its start.
TEST(Water, JitterTableHoldsTheBitOfEveryDraw)
{
    static JitterTable table;
    std::memset(&table, 0xA5, sizeof table);
    make_jitter(table);
    uint32_t rng = random_first_state;
    for (uint32_t i = 0; i < 8 * sizeof table.bits; i++) {
        uint32_t bit = lcg(rng) % 2;
        ASSERT_EQ((table.bits[i / 8] >> (i % 8)) & 1u, bit) << "draw " << i + 1;
    }
}

// The generator moved on many steps at once, and the count of steps between
// two states, against the steps taken one by one.
TEST(Water, GeneratorSkipsAndCountsStepsAsItsSingleSteps)
{
    struct Case {
        uint32_t state;
        uint32_t steps;
    };
    const Case cases[] = {
        { 1, 0 },
        { 1, 1 },
        { 1, 320 },
        { 1, 29760 },
        { 0, 131071 },
        { 0xDEADBEEFu, 131072 },
        { 0xFFFFFFFFu, 1000003 },
        { 0x12345678u, 3 * 29760 + 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.steps);
        uint32_t stepped = c.state;
        for (uint32_t i = 0; i < c.steps; i++)
            lcg(stepped);
        EXPECT_EQ(random_skip(c.state, c.steps), stepped);
        EXPECT_EQ(random_steps_between(c.state, stepped), c.steps);
    }
    // Every state comes back after 2^32 steps and not before: one step short
    // of that is the state before.
    for (uint32_t state : { 0u, 1u, 0x80000000u, 0xDEADBEEFu }) {
        uint32_t before = random_skip(state, 0xFFFFFFFFu);
        EXPECT_EQ(random_step(before), state);
        EXPECT_EQ(random_steps_between(state, before), 0xFFFFFFFFu);
    }
}

// The water looks its pushes up instead of working them out: for every r the
// horizon strip allows and every phase, the table holds what the expression
// gives, the row layout repeats it past the turn from 360 to 0, and the runs
// of one push are as long as the layout says.
TEST(Water, RippleTableHoldsThePushOfEveryPhase)
{
    for (int16_t r = 0; r <= 4; r++) {
        SCOPED_TRACE(r);
        RippleTable table;
        std::memset(&table, 0xA5, sizeof table);
        make_ripple(table, r);
        EXPECT_EQ(table.r, r);
        for (int p = 0; p < phases; p++)
            ASSERT_EQ(table.push[p], ripple(static_cast<float>(p), r)) << "phase " << p;
        for (int b = 0; b < 360; b++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(table.drop[b + 1 + x], table.push[(b + 1 + x) % 361] * 320) << "b " << b << " x " << x;
        // Each run counts the entries from it to the next change or the end.
        const int entries = 360 + 320;
        for (int i = 0; i < entries; i++) {
            int same = 1;
            while (i + same < entries && table.drop[i + same] == table.drop[i])
                same++;
            ASSERT_EQ(table.run[i], same) << "entry " << i;
        }
    }
}

TEST(Water, HorizonStripIsSavedAndWrittenBack)
{
    pc_reset(nullptr);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            plotasm(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(x ^ y));
    uint8_t buff[320][10] = {};
    save_horizon(buff, 3);
    for (int y = 100; y < 120; y++)
        for (int x = 0; x < 320; x++)
            plotasm(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    restore_horizon(buff);
    for (int y = 100; y < 120; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(
                point(static_cast<int16_t>(x), static_cast<int16_t>(y)), y >= 106 && y <= 113 ? (x ^ y) & 0xFF : 0)
                << x << "," << y;
    EXPECT_EQ(buff[5][8], 0);  // slots 8 and 9 stay free
}

}  // namespace
}  // namespace lagoon
