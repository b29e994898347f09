#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "video/video.h"

namespace lagoon {
namespace {

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override { pc_reset(nullptr); }
};

TEST_F(VideoTest, PixelsLandAtRowTimes320PlusColumn)
{
    setmode(0x13);
    plotasm(0, 0, 7);
    plotasm(319, 199, 9);
    plotasm(5, 3, 200);
    EXPECT_EQ(vga_window[0], 7);
    EXPECT_EQ(vga_window[199 * 320 + 319], 9);
    EXPECT_EQ(vga_window[3 * 320 + 5], 200);
    // Zero-extended: a high index never reads back negative.
    EXPECT_EQ(point(5, 3), 200);
}

TEST_F(VideoTest, OffsetsWrapInsideTheDisplayWindow)
{
    plotasm(-1, 0, 11);  // offset -1 is 65535
    EXPECT_EQ(vga_window[65535], 11);
    plotasm(0, 205, 12);  // 65600 wraps to 64
    EXPECT_EQ(vga_window[64], 12);
    vga_window[320 - 32] = 42;  // a column left of the frame reads the row above
    EXPECT_EQ(point(-32, 1), 42);
}

TEST_F(VideoTest, ModeSetClearsTheScreen)
{
    std::memset(vga_window, 99, sizeof vga_window);
    setmode(19);
    EXPECT_EQ(vga_mode, 0x13);
    for (int i = 0; i < screen_bytes; i++)
        ASSERT_EQ(vga_window[i], 0) << "at offset " << i;
    setmode(3);
    EXPECT_EQ(vga_mode, 3);
}

TEST_F(VideoTest, PaletteUploadSendsAllEntriesInRedGreenBlueOrder)
{
    std::memset(Pal_Array, 63, sizeof Pal_Array);
    setVGApalette(&Pal_Array[0][0]);
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(vga_dac[i][k], 63);

    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++)
            Pal_Array[i][k] = static_cast<uint8_t>((i + k) & 0xFF);
    setVGApalette(&Pal_Array[0][0]);
    EXPECT_EQ(vga_dac[1][0], 1);
    EXPECT_EQ(vga_dac[1][2], 3);
    EXPECT_EQ(vga_dac[255][1], 0);  // 256 & 0xFF

    // The DAC keeps the bytes; it shows their low 6 bits.
    uint8_t shown[256][3];
    shown_dac(shown);
    EXPECT_EQ(vga_dac[100][0], 100);
    EXPECT_EQ(shown[100][0], 100 & 63);
}

TEST(DacColour, LevelsBecomeEightBitsTheWayDosboxShowsThem)
{
    EXPECT_EQ(dac_to_8bit(0), 0);
    EXPECT_EQ(dac_to_8bit(1), 4);
    EXPECT_EQ(dac_to_8bit(16), 65);
    EXPECT_EQ(dac_to_8bit(63), 255);
    EXPECT_EQ(dac_to_8bit(255), 255);  // only the low 6 bits count
}

}  // namespace
}  // namespace lagoon
