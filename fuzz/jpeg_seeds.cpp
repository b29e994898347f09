// Writes the JPEG fuzz target's seeds into a directory, made with libjpeg:
// baseline, progressive, grey, CMYK and one turned by its Exif orientation.
//   jpeg_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

struct Seed {
    const char* name;
    int width, height, components;
    J_COLOR_SPACE space;
    bool progressive, turned;
};

std::string make(const Seed& seed)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &bytes, &size);
    cinfo.image_width = static_cast<JDIMENSION>(seed.width);
    cinfo.image_height = static_cast<JDIMENSION>(seed.height);
    cinfo.input_components = seed.components;
    cinfo.in_color_space = seed.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    if (seed.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (seed.turned) {
        // Exif: a little-endian TIFF header and one entry, orientation 6.
        const unsigned char exif[] = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1,
            0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0 };
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(seed.width * seed.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t x = 0; x < row.size(); x++)
            row[x] = static_cast<JSAMPLE>((x * 37 + cinfo.next_scanline * 91) & 255);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(bytes), size);
    std::free(bytes);
    return out;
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
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
