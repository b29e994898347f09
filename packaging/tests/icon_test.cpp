/*
 * Tests the icon from its two steps up to the finished files. Made-up pictures, whose right
 * answers can be worked out by hand, check resample and square_crop alone. The last test then
 * plays the default scene, crops the same frame as make_icons, and compares each built PNG with a
 * fresh resampling, so it needs the icons to be built first.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/run.h"
#include "icon.h"
#include "pc/pc.h"

namespace lagoon::icon {
namespace {

Image uniform(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Image im{ width, height, {} };
    for (int i = 0; i < width * height; i++)
        im.rgb.insert(im.rgb.end(), { r, g, b });
    return im;
}

// Averages one channel, 0 to 2 for red, green and blue: it starts at that channel's first byte and
// steps over whole pixels.
double mean(const Image& im, int channel)
{
    double sum = 0;
    for (size_t i = static_cast<size_t>(channel); i < im.rgb.size(); i += 3)
        sum += im.rgb[i];
    return sum / (im.width * im.height);
}

TEST(Icon, ResamplingKeepsColoursAndWhereTheyAre)
{
    // A 240 x 200 picture: left half red, right half blue, a bright top row.
    Image split{ 240, 200, {} };
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 240; x++)
            split.rgb.insert(split.rgb.end(),
                { static_cast<uint8_t>(x < 120 ? 200 : 0), static_cast<uint8_t>(y == 0 ? 255 : 0),
                    static_cast<uint8_t>(x < 120 ? 0 : 200) });
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        SCOPED_TRACE(size);
        Image flat = resample(uniform(240, 200, 10, 128, 250), size);
        ASSERT_EQ(flat.rgb.size(), static_cast<size_t>(size * size * 3));
        EXPECT_EQ(flat.rgb, uniform(size, size, 10, 128, 250).rgb);

        Image out = resample(split, size);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(mean(out, c), mean(split, c), 0.5) << "channel " << c;
        // Even sizes split the halves exactly; the bright row stays at the top.
        int y = size - 1;
        // At size 16 an output pixel is 15 columns wide: column 7 covers 105 to 119, all red, and
        // column 8 covers 120 to 134, all blue.
        EXPECT_EQ(out.rgb[static_cast<size_t>((y * size + size / 2 - 1) * 3)], 200);
        EXPECT_EQ(out.rgb[static_cast<size_t>((y * size + size / 2) * 3 + 2)], 200);
        EXPECT_EQ(out.rgb[static_cast<size_t>((y * size + size / 2) * 3)], 0);
        // At size 16 the top output row averages 12.5 source rows, one of them bright, so green is
        // faint but not 0.
        EXPECT_GT(out.rgb[1], 0);
        EXPECT_EQ(out.rgb[static_cast<size_t>((y * size) * 3 + 1)], 0);
    }
}

TEST(Icon, CropIsSquareOnA43ScreenAndStaysOnIt)
{
    // Each pixel holds its column's low 8 bits and the palette keeps the low 6 of those, so a
    // colour tells its column modulo 64.
    std::vector<uint8_t> screen(screen_bytes);
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++)
            screen[static_cast<size_t>(y * screen_width + x)] = static_cast<uint8_t>(x);
    uint8_t dac[256][3];
    for (int i = 0; i < 256; i++)
        dac[i][0] = dac[i][1] = dac[i][2] = static_cast<uint8_t>(i & 63);
    // The first column is centre - 120, held within 0 to 80: 167 gives 47, 50 would give -70 and
    // becomes 0, 319 would give 199 and becomes 80.
    struct Case {
        int centre, first_column;
    } cases[] = { { 160, 40 }, { 0, 0 }, { 50, 0 }, { 319, 80 }, { 167, 47 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        Image im = square_crop(screen.data(), dac, c.centre);
        ASSERT_EQ(im.width, 240);
        ASSERT_EQ(im.height, 200);
        // 240 columns of a 320-wide 4:3 screen are as wide as its 200 rows are tall.
        EXPECT_DOUBLE_EQ(im.width / 320.0 * 4, im.height / 200.0 * 3);
        // Both ends of the bottom row show that the crop neither shifts nor runs past the screen's
        // edge.
        for (int x : { 0, 239 })
            EXPECT_EQ(im.rgb[static_cast<size_t>((199 * 240 + x) * 3)], dac_to_8bit((c.first_column + x) & 63));
    }
}

// The icons the build drew from the default scene: square, at their sizes,
// and the 256 one the crop of that frame resampled.
TEST(Icon, BuiltIconsAreTheDefaultScenesFrame)
{
    Image crop;
    ASSERT_EQ(run_observed(LAGOON_DATA_DIR,
                  [&](int pass, const uint8_t* screen, const uint8_t dac[256][3]) {
                      // The pass and centre that make_icons works out from its constants, written
                      // out here as numbers; change both together.
                      if (pass != 56)
                          return false;
                      crop = square_crop(screen, dac, 150 + 17);
                      return true;
                  }),
        0);
    std::istringstream sizes(LAGOON_ICON_SIZES);
    std::string size_text;
    int count = 0;
    while (std::getline(sizes, size_text, ',')) {
        int size = std::atoi(size_text.c_str());
        SCOPED_TRACE(size);
        std::string square = size_text;
        square += 'x';
        square += size_text;
        std::string path = (std::filesystem::path(LAGOON_ICON_DIR) / square / "lagoon.png").string();
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << path << ": " << png.message;
        // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
        png.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) << png.message;
        EXPECT_EQ(png.width, static_cast<png_uint_32>(size));
        EXPECT_EQ(png.height, static_cast<png_uint_32>(size));
        // PNG loses nothing, so the pixels must match exactly.
        EXPECT_EQ(rgb, resample(crop, size).rgb);
        count++;
    }
    // Without this, an empty size list would pass with no icon looked at.
    EXPECT_GE(count, 8);
}

}  // namespace
}  // namespace lagoon::icon
