#include "maker/scene_check.h"

#include "assets/writers.h"
#include "maker/quantize.h"

namespace scene_tool {

namespace {

// Where the sun and the moon cross, and what of their images is shown.
constexpr int crossing_top = 20, sun_bottom = 54, moon_bottom = 50;
constexpr int last_drawn_column = 318;
constexpr int look_water_line = 110;

struct Levels3 {
    int r, g, b;
    bool operator==(const Levels3& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A palette entry as the DAC shows it: the low 6 bits of each level.
Levels3 shown(const uint8_t pal[256][3], int i)
{
    return { pal[i][0] & 63, pal[i][1] & 63, pal[i][2] & 63 };
}

bool black(const uint8_t pal[256][3], int i)
{
    Levels3 c = shown(pal, i);
    return c.r == 0 && c.g == 0 && c.b == 0;
}

}  // namespace

std::string list_entries(const std::vector<int>& entries)
{
    std::string s;
    size_t n = entries.size() < 8 ? entries.size() : 8;
    for (size_t i = 0; i < n; i++)
        s += (i ? ", " : "") + std::to_string(entries[i]);
    if (entries.size() > n)
        s += " and " + std::to_string(entries.size() - n) + " more";
    return s;
}

namespace {

std::string entries_word(const std::vector<int>& entries)
{
    return entries.size() == 1 ? "entry " + list_entries(entries) + " is" : "entries " + list_entries(entries) + " are";
}

struct Role {
    SceneFile file;
    int max_w, max_h;
};

void check_palette(const SceneState& s, SceneFile f, const uint8_t pal[256][3], CheckReport& r)
{
    const FileFacts& facts = s.files[f];
    std::string name = scene_file_name(f);
    if (facts.size < 768)
        r.warnings.push_back(name + ": " + std::to_string(facts.size) + " bytes, " + std::to_string(768 - facts.size)
            + " missing at the end: they read as level 255 (shown as 63)");
    std::vector<int> high;
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++)
            if (3 * i + k < facts.size && pal[i][k] > 63 && (high.empty() || high.back() != i))
                high.push_back(i);
    if (!high.empty())
        r.warnings.push_back(name + ": levels above 63 in " + std::to_string(high.size()) + " entries ("
            + list_entries(high) + "): the DAC shows only their low 6 bits"
            + (f == night_file ? ", and the fade climbs past 63 towards them" : ""));
}

void check_image(const SceneState& s, SceneFile f, int max_w, int max_h, CheckReport& r)
{
    const FileFacts& facts = s.files[f];
    std::string name = scene_file_name(f);
    if (!facts.header_complete) {
        r.warnings.push_back(
            name + ": header cut short (" + std::to_string(facts.size) + " of 6 bytes): the image is empty");
        return;
    }
    if (facts.width <= 0 || facts.height <= 0) {
        r.warnings.push_back(name + ": " + std::to_string(facts.width) + " x " + std::to_string(facts.height)
            + ": the image has no pixels");
        return;
    }
    long long want = static_cast<long long>(facts.width) * facts.height;
    if (facts.size - 6 < want)
        r.warnings.push_back(name + ": " + std::to_string(want - (facts.size - 6)) + " of its " + std::to_string(want)
            + " pixels missing at the end: they read as index 255");
    if (facts.width > max_w || facts.height > max_h)
        r.warnings.push_back(name + ": " + std::to_string(facts.width) + " x " + std::to_string(facts.height)
            + " is larger than " + std::to_string(max_w) + " x " + std::to_string(max_h)
            + ": only that much of it is used");
}

// The sprite's entries as shown (image rows 1..last_row, columns 0..last_col).
std::vector<int> shown_entries(const uint8_t* image, int size, int last_row, int last_col)
{
    bool seen[256] = {};
    for (int row = 1; row <= last_row; row++)
        for (int col = 0; col <= last_col; col++)
            seen[image[row * size + col]] = true;
    std::vector<int> out;
    for (int i = 1; i < 256; i++)
        if (seen[i])
            out.push_back(i);
    return out;
}

// Checks the sun or the moon: does it meet any sky, and does it show there.
void check_sprite(const SceneState& s, bool sun, CheckReport& r)
{
    SceneFile f = sun ? sun_file : moon_file;
    std::string name = scene_file_name(f);
    const uint8_t(*pal)[3] = sun ? s.day : s.night;
    std::string pal_name = scene_file_name(sun ? day_file : night_file);
    int bottom = sun ? sun_bottom : moon_bottom;
    const char* what = sun ? "the sun" : "the moon";

    bool sky[256] = {};
    long band = 0, open = 0;
    for (int y = crossing_top; y <= bottom; y++)
        for (int x = 0; x <= last_drawn_column; x++) {
            int v = s.screen[y][x];
            band++;
            if (v > 127 || (!sun && v == 0)) {
                sky[v] = true;
                open++;
            }
        }
    if (open == 0) {
        r.warnings.push_back(std::string(scene_file_name(background_file)) + ": no pixel of rows "
            + std::to_string(crossing_top) + ".." + std::to_string(bottom) + " is of index 128..255"
            + (sun ? "" : " or 0") + ", so " + what + " never shows (it passes behind indices "
            + (sun ? "0..127" : "1..127") + ")");
    } else {
        r.notes.push_back(std::string(what) + " shows in front of " + std::to_string(open * 100 / band) + "% of rows "
            + std::to_string(crossing_top) + ".." + std::to_string(bottom));
    }

    std::vector<int> entries = sun ? shown_entries(&s.sol[0][0], 35, 33, 34) : shown_entries(&s.lua[0][0], 32, 30, 30);
    if (entries.empty()) {
        r.warnings.push_back(name + ": all of what is shown of it is index 0 (transparent): " + what + " is not there");
        return;
    }
    std::vector<int> dark, hidden;
    for (int e : entries) {
        if (black(pal, e)) {
            dark.push_back(e);
            continue;
        }
        for (int v = 0; v < 256; v++)
            if (sky[v] && shown(pal, v) == shown(pal, e)) {
                hidden.push_back(e);
                break;
            }
    }
    if (!dark.empty())
        r.warnings.push_back(name + ": " + entries_word(dark) + " black in " + pal_name + ", where " + what
            + " is seen: those pixels show black");
    if (!hidden.empty())
        r.warnings.push_back(name + ": " + entries_word(hidden) + " in " + pal_name + " the colour of the sky " + what
            + " crosses: those pixels do not show");
}

// A share as a whole percentage, rounded down.
std::string percent(long part, long whole)
{
    return std::to_string(whole > 0 ? part * 100 / whole : 0) + "%";
}

// What the picture looks like as a scene: where the sun shows, sky against
// land, land above the water, the night.
void check_look(const SceneState& s, CheckReport& r)
{
    const char* background = scene_file_name(background_file);
    long path = 0, open = 0;
    for (int y = crossing_top; y <= sun_bottom; y++)
        for (int x = 0; x <= last_drawn_column; x++) {
            path++;
            open += s.screen[y][x] > 127;
        }
    if (open > 0 && open * 100 < path * look_sun_path_percent)
        r.warnings.push_back(std::string(background) + ": only " + percent(open, path) + " of the sun's path (rows "
            + std::to_string(crossing_top) + ".." + std::to_string(sun_bottom)
            + ") is sky (index 128..255), so the sun is mostly hidden: a sky mask (lagoon-scene new --sky-mask, "
              "white = sky) or a crop with more sky at that height (--crop) shows it");

    double sky_L = 0, land_L = 0;
    long sky_n = 0, land_n = 0;
    for (int y = 0; y < look_water_line; y++)
        for (int x = 0; x < 320; x++) {
            int v = s.screen[y][x];
            if (v == 0 || v == 255)
                continue;
            Lab c = levels_to_oklab({ static_cast<uint8_t>(s.day[v][0] & 63), static_cast<uint8_t>(s.day[v][1] & 63),
                static_cast<uint8_t>(s.day[v][2] & 63) });
            (v > 127 ? sky_L : land_L) += c.L;
            (v > 127 ? sky_n : land_n)++;
        }
    const long above = 320L * look_water_line;
    if (sky_n * 50 >= above && land_n * 50 >= above && sky_L / sky_n < land_L / land_n - look_darker_sky
        && sky_L / sky_n < look_daylit_sky)
        r.warnings.push_back(std::string(scene_file_name(day_file))
            + ": the sky (index 128..255) is darker than the land (1..127) by day: what was taken for sky may be "
              "land; a sky mask (lagoon-scene new --sky-mask, white = sky) says where the sky is");
    if (land_n * 100 < above)
        r.warnings.push_back(std::string(background) + ": no land (index 1..127) above the water line (rows 0.."
            + std::to_string(look_water_line - 1)
            + "): the water meets the sky and nothing stands on its shore; a crop lower in the picture (lagoon-scene "
              "new --crop or --water-line) keeps land above it");

    long black = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint8_t* c = s.night[s.screen[y][x]];
            black += (c[0] & 63) < 4 && (c[1] & 63) < 4 && (c[2] & 63) < 4;
        }
    if (black * 100 >= 64000L * look_black_night_percent)
        r.warnings.push_back(std::string(scene_file_name(night_file)) + ": " + percent(black, 64000)
            + " of the picture is black at night (every level below 4): the night hides it; lighter night colours "
              "(lagoon-scene new makes them from the day's) keep its shapes");
}

}  // namespace

const char* scene_file_name(SceneFile f)
{
    static_assert(scene_file_count == sizeof lagoon::scene_file_names / sizeof lagoon::scene_file_names[0],
        "one name for each scene file");
    return lagoon::scene_file_names[f];
}

CheckReport check_scene(const SceneState& s)
{
    CheckReport r;
    for (int f = 0; f < scene_file_count; f++)
        if (!s.files[f].readable)
            r.errors.push_back(
                std::string(scene_file_name(static_cast<SceneFile>(f))) + ": cannot be read: " + s.files[f].problem);
    if (!r.errors.empty())
        return r;

    check_palette(s, day_file, s.day, r);
    check_palette(s, night_file, s.night, r);
    check_image(s, sun_file, 35, 35, r);
    check_image(s, moon_file, 32, 32, r);
    check_image(s, background_file, 320, 200, r);
    check_sprite(s, true, r);
    check_sprite(s, false, r);
    check_look(s, r);

    // What the background uses, and how it fades.
    long count[256] = {};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            count[s.screen[y][x]]++;
    std::vector<int> sky_same, night_black, day_black;
    int sky_used = 0, fading = 0;
    for (int i = 0; i < 255; i++) {
        if (!count[i])
            continue;
        bool same = s.day[i][0] == s.night[i][0] && s.day[i][1] == s.night[i][1] && s.day[i][2] == s.night[i][2];
        fading += !same;
        if (i >= 128) {
            sky_used++;
            if (same)
                sky_same.push_back(i);
        }
        if (black(s.night, i) && !black(s.day, i))
            night_black.push_back(i);
        if (black(s.day, i) && !black(s.night, i))
            day_black.push_back(i);
    }
    if (sky_used > 0 && static_cast<int>(sky_same.size()) == sky_used)
        r.warnings.push_back(std::string("noit.col: all ") + std::to_string(sky_used)
            + " sky entries the background uses (128..254) are the same as in dia.col: the sky does not fade");
    if (!night_black.empty())
        r.warnings.push_back("noit.col: " + entries_word(night_black)
            + " black here but not in dia.col, and the background uses them: they go black at night");
    if (!day_black.empty())
        r.warnings.push_back("dia.col: " + entries_word(day_black)
            + " black here but not in noit.col, and the background uses them: they are black by day");
    r.notes.push_back("the fade changes " + std::to_string(fading) + " of the background's entries");
    if (count[255])
        r.notes.push_back(
            "entry 255 (" + std::to_string(count[255]) + " pixels) never fades: it keeps its day colour all night");
    return r;
}

}  // namespace scene_tool
