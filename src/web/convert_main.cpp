// The converter module's entry points: the page hands over a decoded
// picture, the options of `lagoon-scene new` that the studio sets, and takes
// back the five scene files that `new` would write for them, byte for byte,
// and the scene check's warnings. An instance keeps its picture, so that the
// studio can make the scene again and again as its options change.
//
//   uint8_t* convert_picture(width, height)  room for the RGBA pixels, or 0
//   convert_set_dither(on)                   --dither
//   uint8_t* convert_sky_grid(width, height) room for a sky mask at a reduced
//                                            size (1 = sky), or 0; (0, 0)
//                                            drops the mask
//   int convert_run()                        1 when the scene is made
//   convert_error(), convert_warnings()      text, UTF-8, 0-terminated
//   convert_file_name/data/size(i)           the files, i = 0..4; name 0 after
//   convert_sky_mask()                       the mask given, at the picture's
//                                            size (what --sky-mask reads), or 0
#include <stdint.h>

#include <string>

#include "maker/scene_new.h"

#define LAGOON_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

scene_tool::Picture day;
scene_tool::NewSceneOptions options;
scene_tool::SceneFiles made;
std::string error;
std::string warnings;

// The sky as the studio painted it, at a reduced size, and the mask made of
// it at the picture's size.
int grid_width = 0, grid_height = 0;
std::vector<uint8_t> grid;
scene_tool::Picture mask;

struct File {
    const char* name;
    std::vector<uint8_t> scene_tool::SceneFiles::*bytes;
};

const File files[] = {
    { "dia.col", &scene_tool::SceneFiles::dia_col },
    { "noit.col", &scene_tool::SceneFiles::noit_col },
    { "sol.zvf", &scene_tool::SceneFiles::sol_zvf },
    { "lua.zvf", &scene_tool::SceneFiles::lua_zvf },
    { "diaenoit.zvf", &scene_tool::SceneFiles::diaenoit_zvf },
};
const int file_count = sizeof files / sizeof files[0];

bool is_file(int i)
{
    return i >= 0 && i < file_count;
}

// The grid at the picture's size: picture pixel (x, y) takes grid pixel
// (x * grid_width / width, y * grid_height / height), rounded down. White
// sky, black land, opaque.
void expand_grid()
{
    mask.width = day.width;
    mask.height = day.height;
    mask.rgba.assign(static_cast<size_t>(day.width) * static_cast<size_t>(day.height) * 4, 255);
    std::vector<int> column(static_cast<size_t>(day.width));
    for (int x = 0; x < day.width; x++)
        column[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(x) * grid_width / day.width);
    for (int y = 0; y < day.height; y++) {
        const uint8_t* from
            = &grid[static_cast<size_t>(static_cast<long long>(y) * grid_height / day.height) * grid_width];
        uint8_t* to = &mask.rgba[static_cast<size_t>(y) * static_cast<size_t>(day.width) * 4];
        for (int x = 0; x < day.width; x++) {
            uint8_t v = from[column[static_cast<size_t>(x)]] ? 255 : 0;
            to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = v;
        }
    }
}

}  // namespace

// The largest picture the converter takes, for the page to say so before
// handing one over.
LAGOON_EXPORT(convert_max_side) int convert_max_side()
{
    return scene_tool::max_picture_side;
}

LAGOON_EXPORT(convert_max_pixels) int32_t convert_max_pixels()
{
    return static_cast<int32_t>(scene_tool::max_picture_pixels);
}

LAGOON_EXPORT(convert_picture) uint8_t* convert_picture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > scene_tool::max_picture_side || height > scene_tool::max_picture_side
        || static_cast<long>(width) * height > scene_tool::max_picture_pixels)
        return nullptr;
    day.width = width;
    day.height = height;
    day.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    grid_width = grid_height = 0;
    grid.clear();
    mask = scene_tool::Picture();
    return day.rgba.data();
}

LAGOON_EXPORT(convert_set_dither) void convert_set_dither(int on)
{
    options.dither = on != 0;
}

// A mask of at most the picture's size a side; (0, 0) for none.
LAGOON_EXPORT(convert_sky_grid) uint8_t* convert_sky_grid(int32_t width, int32_t height)
{
    mask = scene_tool::Picture();
    if (width == 0 && height == 0) {
        grid_width = grid_height = 0;
        grid.clear();
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > day.width || height > day.height)
        return nullptr;
    grid_width = width;
    grid_height = height;
    grid.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return grid.data();
}

LAGOON_EXPORT(convert_run) int convert_run()
{
    error.clear();
    warnings.clear();
    if (day.width == 0) {
        error = "no picture";
        return 0;
    }
    if (grid_width > 0) {
        expand_grid();
        options.sky_mask = &mask;
    } else {
        options.sky_mask = nullptr;
    }
    if (!scene_tool::make_scene(day, options, made, error))
        return 0;
    for (const std::string& w : made.warnings)
        warnings += w + "\n";
    return 1;
}

LAGOON_EXPORT(convert_error) const char* convert_error()
{
    return error.c_str();
}

LAGOON_EXPORT(convert_warnings) const char* convert_warnings()
{
    return warnings.c_str();
}

LAGOON_EXPORT(convert_file_name) const char* convert_file_name(int i)
{
    return is_file(i) ? files[i].name : nullptr;
}

LAGOON_EXPORT(convert_file_data) const uint8_t* convert_file_data(int i)
{
    return is_file(i) ? (made.*files[i].bytes).data() : nullptr;
}

LAGOON_EXPORT(convert_file_size) int32_t convert_file_size(int i)
{
    return is_file(i) ? static_cast<int32_t>((made.*files[i].bytes).size()) : 0;
}

LAGOON_EXPORT(convert_sky_mask) const uint8_t* convert_sky_mask()
{
    if (grid_width <= 0)
        return nullptr;
    if (mask.width == 0)
        expand_grid();
    return mask.rgba.data();
}
