// Writes the JPEG fuzz target's seeds into a directory, made with libjpeg:
// baseline, progressive, grey, CMYK and one turned by its Exif orientation.
//   jpeg_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg_writer.h"

namespace {

// components has to agree with space: 3 for RGB, 1 for grey, 4 for CMYK.
struct Seed {
    const char* name;
    int width, height, components;
    J_COLOR_SPACE space;
    bool progressive, turned;
};

std::string make(const Seed& seed)
{
    lagoon::test::JpegMake make{ seed.width, seed.height, seed.components, seed.space, seed.progressive, 50, {} };
    if (seed.turned) {
        // Orientation 6 asks for a quarter turn, so the 16 x 8 turned.jpg stands 8 x 16 once a
        // reader obeys it; with unequal sides the turn shows in the size.
        make.markers = [](jpeg_compress_struct& cinfo) {
            // Exif: a little-endian TIFF header and one entry, orientation 6.
            const unsigned char exif[] = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0 };
            jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
        };
    }
    // Samples depend on position alone, so each run encodes the same picture. The mask wraps them
    // into a byte: x = 7 in row 0 gives 259, stored as 3.
    return lagoon::test::make_jpeg(
        make, [](size_t x, unsigned row) { return static_cast<JSAMPLE>((x * 37 + row * 91) & 255); });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jpeg_seeds DIR\n");
        return 2;
    }
    const Seed seeds[] = {
        { "baseline.jpg", 8, 8, 3, JCS_RGB, false, false },
        { "progressive.jpg", 16, 8, 3, JCS_RGB, true, false },
        { "grey.jpg", 8, 8, 1, JCS_GRAYSCALE, false, false },
        { "cmyk.jpg", 8, 8, 4, JCS_CMYK, false, false },
        { "turned.jpg", 16, 8, 3, JCS_RGB, false, true },
    };
    for (const Seed& seed : seeds) {
        std::string bytes = make(seed);
        std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // Buffered bytes may reach the disk only in fclose, so its result counts too. The first
        // failure ends the program; seeds already written stay.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
