// A complete scene from any picture: the converter behind `lagoon-scene new`
// and the page's "make a scene of this picture".
//
// It takes pictures already decoded to 8-bit RGBA and gives the bytes of the
// five scene files; it reads and writes no file. The same pictures and options
// give the same bytes on every platform (see quantize.h for how).
//
// What it does, in order:
//  1. The picture is taken as the 4:3 image the 320 x 200 screen shows: a
//     picture of another shape is cropped to 4:3 about its centre, then
//     resampled to 320 x 200 by area averaging in linear light (every screen
//     pixel is the mean of the part of the picture it covers). Alpha is
//     ignored: a picture is opaque (its colours are taken as over black).
//  2. Sky or land. With a sky mask (a picture of the same size, white = sky:
//     a pixel is sky when its mean of red, green, blue is 128 or more and it
//     is not transparent) the mask decides, after the same crop and resampling
//     (sky where at least half of the screen pixel is). Without one, the sky
//     is the region connected to the top row above the water line (row 110):
//     it starts at the top-row pixels that are smooth (within sky_step of each
//     of their neighbours) and grows to every neighbouring pixel (left,
//     right, up, down) of a row above 110 that is within sky_step of a pixel
//     already in it. Distances are Oklab distances. When that finds no sky in
//     rows 20..54, where the sun and moon cross, it is tried with twice the
//     step, then with four times the step from the whole top row.
//  3. Colours. The sky's pixels get palette entries 128..254 (127 colours),
//     the land's 1..99 (99 colours): the sun shows in front of the sky and
//     passes behind the land. Each part has its own palette from quantize()
//     (median cut and k-means in Oklab); pixels of rows 117..199, which the
//     water's reflection covers after the first frame, count an eighth as much
//     as those above. Each pixel takes its part's nearest colour; with dither,
//     Floyd-Steinberg error diffusion in Oklab within its part.
//  4. Night. From a night picture (cropped and resampled the same way): each
//     entry's night colour is the mean of the night picture over the pixels
//     that use the entry. Otherwise moonlit colours made from the day's, in
//     Oklab: lightness times 0.32 in the sky and 0.20 on the land (the land
//     darker than the sky), colourfulness times 0.3, and a shift towards blue
//     that grows with the night lightness (a -= 0.03 L, b -= 0.20 L).
//  5. The sun and the moon: the default scene's (entries 100..105 and
//     114..125) or pictures of any size and colours, fitted whole into what
//     the program shows of them (33 columns by 35 rows of the sun, 30 by 31 of
//     the moon, as they look on a 4:3 screen), transparent where their alpha
//     is below one half, quantised into entries 100..113 (sun) and 114..127
//     (moon). A sun's night colours are its day colours at sunset (green
//     times 0.45 and blue times 0.15 in linear light): it reddens as it sets.
//     A moon is only seen at night, so its day colours are its night ones.
//  6. What the check would warn about is set right where that changes
//     nothing one can see: an entry used by the background that is black in
//     one palette and not in the other becomes level (0, 0, 1) there; a sprite
//     entry black or equal to a sky colour of the rows it crosses, in the
//     palette it is seen in, moves by one level.
// Entry 0 is black by day and by night and the background never uses it (the
// moon would show over it); entry 255 never fades and is not used either.
#ifndef LAGOON_TOOLS_SCENE_NEW_H
#define LAGOON_TOOLS_SCENE_NEW_H

#include <cstdint>
#include <string>
#include <vector>

namespace scene_tool {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4: red, green, blue, alpha, row by row from the top
};

struct NewSceneOptions {
    const Picture* sky_mask = nullptr;  // same size as the picture; white = sky
    const Picture* night = nullptr;  // the same view by night, any size
    const Picture* sun = nullptr;  // any size; transparent where alpha < 128
    const Picture* moon = nullptr;
    bool dither = false;
};

struct SceneFiles {
    std::vector<uint8_t> dia_col, noit_col, sol_zvf, lua_zvf, diaenoit_zvf;
    std::vector<std::string> warnings;  // what the scene check says of the result
};

// Which input an error is about.
enum class SceneInput { picture, sky_mask, night, sun, moon };

// The largest picture taken: sides of at most 16384 pixels and 40 million
// pixels in all (160 MB as RGBA).
constexpr int max_picture_side = 16384;
constexpr long max_picture_pixels = 40000000L;

// Where the automatic sky stops: the largest Oklab distance between
// neighbouring pixels of the sky.
constexpr double sky_step = 0.035;
// A sky of coarse grain (brush strokes, dramatic clouds) can stop the rule
// before the rows the sun crosses: it is tried again with twice the step, and
// then four times the step seeding the whole top row.
constexpr int sky_attempts = 3;

bool make_scene(const Picture& day, const NewSceneOptions& options, SceneFiles& out, std::string& error,
    SceneInput* culprit = nullptr);

// The sky that make_scene finds: 320 * 200 flags, 1 = sky, for a picture
// already at 320 x 200 (RGBA). For tests and for showing the rule at work.
std::vector<uint8_t> find_sky(const Picture& screen);

}  // namespace scene_tool

#endif
