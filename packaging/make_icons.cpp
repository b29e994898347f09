// Draws the desktop icon from a scene at every size asked for:
//   make_icons SCENE_DIR OUT_DIR SIZE...   writes OUT_DIR/SIZExSIZE/lagoon.png
// The picture is the frame in which the sun stands at position 150, high over
// the water, cropped square around it as a 4:3 screen shows it.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/run/run.h"
#include "icon.h"
#include "pc/pc.h"

namespace {

// The sun's path as numbers: where it stands on the first pass, how far it moves each pass, and
// how wide it is. main turns them into a pass number and a crop centre.
constexpr int sun_position = 150;
constexpr int first_position = -15;
constexpr int position_step = 3;
constexpr int sun_width = 35;

// Writes under a temporary name in the same directory and renames it at the end, so the final name
// never holds a half-written picture.
bool write_png(const std::filesystem::path& path, const lagoon::icon::Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    std::string temporary = path.string() + ".tmp";
    // The zero row stride tells libpng that rows follow each other without padding, as they do in
    // Image.
    if (!png_image_write_to_file(&png, temporary.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), png.message);
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons SCENE_DIR OUT_DIR SIZE...\n");
        return 2;
    }
    // With pass 1 at -15 and 3 more each pass, position 150 comes at (150 + 15) / 3 + 1 = pass 56.
    const int pass = (sun_position - first_position) / position_step + 1;
    lagoon::icon::Image crop;
    int status = lagoon::run_observed(argv[1], [&](int p, const uint8_t* screen, const uint8_t dac[256][3]) {
        if (p != pass)
            return false;
        // The position is taken as the sun's left edge, so the centre is 150 + 35 / 2 = 167.
        crop = lagoon::icon::square_crop(screen, dac, sun_position + sun_width / 2);
        return true;
    });
    // An empty crop means that the run ended before that pass, even if its status is 0.
    if (status != 0 || crop.rgb.empty()) {
        std::fprintf(stderr, "make_icons: the scene of %s did not play to position %d\n", argv[1], sun_position);
        return 1;
    }
    for (int i = 3; i < argc; i++) {
        int size = std::atoi(argv[i]);
        // atoi gives 0 for text that does not start with a number, so this refuses such text too.
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: not an icon size: %s\n", argv[i]);
            return 2;
        }
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::filesystem::path dir = std::filesystem::path(argv[2]) / name;
        std::error_code ec;
        // An error here is not reported on the spot: without the directory, write_png fails and
        // prints the message.
        std::filesystem::create_directories(dir, ec);
        if (!write_png(dir / "lagoon.png", lagoon::icon::resample(crop, size)))
            return 1;
    }
    return 0;
}
