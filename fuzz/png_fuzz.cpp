// The scene tool's PNG reader on any bytes: it reads an image or says why
// not, and what it reads is self-consistent and within its stated bounds.
#include <cstdint>
#include <string>

#include "memory_file.h"
#include "picture/png_io.h"

using lagoon::fuzz::wrong;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lagoon::fuzz::MemoryFile file;
    const char* name = file.hold(data, size);

    scene_tool::PngImage image;
    std::string error;
    if (!scene_tool::read_png(name, image, error)) {
        if (error.empty())
            wrong("a PNG was refused without a reason");
        return 0;
    }
    if (image.width <= 0 || image.height <= 0)
        wrong("an image without pixels was read");
    long pixels = static_cast<long>(image.width) * image.height;
    if (pixels > scene_tool::max_png_pixels)
        wrong("an image beyond the size bound was read");
    size_t per_pixel = image.indexed ? 1 : 3;
    if (image.pixels.size() != static_cast<size_t>(pixels) * per_pixel)
        wrong("the pixels do not fill the image");
    if (image.indexed ? (image.palette.empty() || image.palette.size() > 256) : !image.palette.empty())
        wrong("the palette does not match the kind of image");
    return 0;
}
