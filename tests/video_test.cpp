#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// The row operations give the bytes their one-pixel forms give: each byte of
// a blend from the row its bit picks, each byte of a run where plot_at puts
// it, rows that wrap past offset 65535 included.
TEST_F(VideoTest, RowBlendsAndRunsMatchTheirPixels)
{
    struct Case {
        const char* what;
        uint16_t from0, from1, to;
        uint16_t count;
    };
    const Case cases[] = {
        { "a row and the one below, a whole row", 100 * 320, 101 * 320, 150 * 320, 320 },
        { "a row and the one above", 7 * 320, 6 * 320, 199 * 320, 320 },
        { "the same row twice", 0, 0, 5, 320 },
        { "sixteen bytes at odd offsets", 12345, 33, 777, 16 },
        { "rows that wrap past the end", 65536 - 40, 65536 - 100, 65536 - 7, 320 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t fill = 99;
        for (auto& byte : vga_window) {
            fill = fill * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(fill >> 16);
        }
        uint8_t bits[40];
        for (auto& byte : bits) {
            fill = fill * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(fill >> 20);
        }
        uint8_t out[320 + 1];
        out[c.count] = 0x5A;
        blend_row(out, c.from0, c.from1, bits, c.count);
        for (uint16_t i = 0; i < c.count; i++) {
            bool one = (bits[i / 8] >> (i % 8)) & 1;
            ASSERT_EQ(out[i], point_at(one ? c.from1 : c.from0, i)) << "byte " << i;
        }
        EXPECT_EQ(out[c.count], 0x5A);  // nothing past count

        std::vector<uint8_t> expected(vga_window, vga_window + sizeof vga_window);
        for (uint16_t i = 0; i < c.count; i++)
            expected[static_cast<uint16_t>(c.to + i)] = out[i];
        plot_run(c.to, out, c.count);
        ASSERT_EQ(std::memcmp(vga_window, expected.data(), sizeof vga_window), 0);
    }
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
