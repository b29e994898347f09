// The converter module's entry points: the page hands over a decoded
// picture and takes back the five scene files that `lagoon-scene new` would
// write for it with its default options, byte for byte, and the scene
// check's warnings. A new instance serves each picture.
//
//   uint8_t* convert_picture(width, height)  room for the RGBA pixels, or 0
//   int convert_run()                        1 when the scene is made
//   convert_error(), convert_warnings()      text, UTF-8, 0-terminated
//   convert_file_name/data/size(i)           the files, i = 0..4; name 0 after
#include <stdint.h>

#include <string>

#include "assets/assets.h"
#include "maker/scene_new.h"

#define LAGOON_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

scene_tool::Picture day;
scene_tool::SceneFiles made;
std::string error;
std::string warnings;

struct File {
    const char* name;
    std::vector<uint8_t> scene_tool::SceneFiles::*bytes;
};

const File files[] = {
    { scene_file_names[dia_col], &scene_tool::SceneFiles::dia_col },
    { scene_file_names[noit_col], &scene_tool::SceneFiles::noit_col },
    { scene_file_names[sol_zvf], &scene_tool::SceneFiles::sol_zvf },
    { scene_file_names[lua_zvf], &scene_tool::SceneFiles::lua_zvf },
    { scene_file_names[diaenoit_zvf], &scene_tool::SceneFiles::diaenoit_zvf },
};
const int file_count = sizeof files / sizeof files[0];

bool is_file(int i)
{
    return i >= 0 && i < file_count;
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
    return day.rgba.data();
}

LAGOON_EXPORT(convert_run) int convert_run()
{
    scene_tool::NewSceneOptions options;
    error.clear();
    warnings.clear();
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
