// The scene tool's JPEG reader on any bytes: it reads a picture or says why
// not, what it reads fills its stated size within the bound, and no input
// takes long (the scan limit; libFuzzer's -timeout catches the rest).
#include <cstdint>
#include <string>

#include "memory_file.h"
#include "picture/jpeg_io.h"

using lagoon::fuzz::wrong;

namespace {

// Pictures of up to a million pixels: the limits are checked the same way at
// any bound, and a small one keeps every input quick.
constexpr long bound = 1000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lagoon::fuzz::MemoryFile file;
    const char* name = file.hold(data, size);

    scene_tool::Picture picture;
    std::string error;
    if (!scene_tool::read_jpeg_picture(name, picture, error, bound)) {
        if (error.empty())
            wrong("a JPEG was refused without a reason");
        if (!picture.rgba.empty() || picture.width != 0 || picture.height != 0)
            wrong("a refused JPEG left a picture behind");
        return 0;
    }
    if (picture.width <= 0 || picture.height <= 0)
        wrong("a picture without pixels was read");
    long pixels = static_cast<long>(picture.width) * picture.height;
    if (pixels > bound || picture.width > scene_tool::max_picture_side || picture.height > scene_tool::max_picture_side)
        wrong("a picture beyond the size bound was read");
    if (picture.rgba.size() != static_cast<size_t>(pixels) * 4)
        wrong("the pixels do not fill the picture");
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 255)
            wrong("a JPEG's pixel is not opaque");
    }
    return 0;
}
