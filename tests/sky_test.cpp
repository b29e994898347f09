#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "scene/scene.h"

namespace lagoon {
namespace {

// A screen of one background index everywhere, with its sky band saved, and
// sprites whose every pixel tells the image row and column it came from.
class SkyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_reset(nullptr);
        for (int i = 0; i < 35; i++)
            for (int j = 0; j < 35; j++)
                sol[i][j] = static_cast<uint8_t>(1 + (i * 35 + j) % 199);
        for (int i = 0; i < 32; i++)
            for (int j = 0; j < 32; j++)
                lua[i][j] = static_cast<uint8_t>(1 + (i * 32 + j) % 199);
    }

    void background(uint8_t index)
    {
        std::memset(vga_window, index, sizeof vga_window);
        save_sky_band(solb);
    }

    void snapshot() { std::memcpy(before, vga_window, sizeof before); }

    // Every byte of the window that differs from the snapshot.
    int changed() const
    {
        int n = 0;
        for (size_t i = 0; i < sizeof before; i++)
            n += vga_window[i] != before[i];
        return n;
    }

    uint8_t sol[35][35];
    uint8_t lua[32][32];
    uint8_t solb[320][37];
    uint8_t before[65536];
};

TEST_F(SkyTest, SunIsDrawnTransposedAndClippedBeforeColumn319)
{
    struct Case {
        int16_t ps;
        int first_column, last_column;  // -1: nothing visible
    } cases[] = { { -15, 0, 0 }, { 100, 83, 115 }, { 320, 303, 318 }, { 336, -1, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ps);
        background(200);
        snapshot();
        draw_sun(c.ps, sol);
        int expected = 0;
        for (int x = c.first_column; c.first_column >= 0 && x <= c.last_column; x++) {
            for (int y = 20; y <= 54; y++) {
                int image_row = x - (c.ps - 17) + 1;
                ASSERT_EQ(point(static_cast<int16_t>(x), static_cast<int16_t>(y)), sol[image_row][y - 20])
                    << "column " << x << " row " << y;
                expected++;
            }
        }
        EXPECT_EQ(changed(), expected);
    }
}

TEST_F(SkyTest, MoonEntersFromTheLeftWithItsLastRows)
{
    background(0);
    snapshot();
    draw_moon(-15, lua);
    EXPECT_EQ(changed(), 0);
    draw_moon(-12, lua);
    EXPECT_EQ(changed(), 3 * 31);
    for (int x = 0; x <= 2; x++)
        for (int y = 20; y <= 50; y++)
            ASSERT_EQ(point(static_cast<int16_t>(x), static_cast<int16_t>(y)), lua[28 + x][y - 20]);
}

TEST_F(SkyTest, SpritesShowOnlyInFrontOfTheirBackgroundIndices)
{
    struct Case {
        uint8_t under;
        bool sun_shows, moon_shows;
    } cases[]
        = { { 0, false, true }, { 1, false, false }, { 127, false, false }, { 128, true, true }, { 255, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.under));
        background(c.under);
        draw_sun(160, sol);
        EXPECT_EQ(point(160, 30), c.sun_shows ? sol[18][10] : c.under);
        background(c.under);
        draw_moon(160, lua);
        EXPECT_EQ(point(160, 30), c.moon_shows ? lua[16][10] : c.under);
    }
}

TEST_F(SkyTest, IndexZeroOfASpriteIsTransparent)
{
    std::memset(sol, 0, sizeof sol);
    std::memset(lua, 0, sizeof lua);
    background(0);
    snapshot();
    draw_moon(160, lua);
    EXPECT_EQ(changed(), 0);
    background(200);
    snapshot();
    draw_sun(160, sol);
    EXPECT_EQ(changed(), 0);
}

TEST_F(SkyTest, EraseRestoresTheBandButNeverColumn319)
{
    background(150);
    for (int y = 0; y < 200; y++)
        plotasm(319, static_cast<int16_t>(y), 77);
    draw_sun(320, sol);
    erase_sprite(320, solb);
    for (int y = 19; y <= 55; y++) {
        for (int x = 300; x < 319; x++)
            ASSERT_EQ(point(static_cast<int16_t>(x), static_cast<int16_t>(y)), 150);
        ASSERT_EQ(point(319, static_cast<int16_t>(y)), 77) << "row " << y;
    }
}

}  // namespace
}  // namespace lagoon
