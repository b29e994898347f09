// lagoon-scene, run as a user runs it, on small files made here.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_io.h"
#include "writers.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    int status;
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

Bytes zvf(int w, int h, const Bytes& pixels, uint8_t tag0 = 'Z', uint8_t tag1 = 'V')
{
    const uint8_t tag[2] = { tag0, tag1 };
    return lagoon::zvf_file(static_cast<int16_t>(w), static_cast<int16_t>(h), pixels.data(), pixels.size(), tag);
}

// Pixels that are not all alike, so a transposition or a shift shows.
Bytes pattern(size_t n, unsigned mul = 7)
{
    Bytes p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = static_cast<uint8_t>((i * mul + i / 13) & 0xFF);
    return p;
}

// Every level 0..63 appears in every component somewhere.
Bytes every_level_palette()
{
    Bytes p(768);
    for (int i = 0; i < 256; i++) {
        p[3 * i] = static_cast<uint8_t>(i % 64);
        p[3 * i + 1] = static_cast<uint8_t>((i * 7 + 3) % 64);
        p[3 * i + 2] = static_cast<uint8_t>((i * 13 + 5) % 64);
    }
    return p;
}

bool write_rgb_png(const std::string& path, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(static_cast<size_t>(w * h * 3));
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = static_cast<uint8_t>((i / 3) % 3 * 100);  // three colours
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool write_indexed(const std::string& path, int w, int h)
{
    scene_tool::Rgb8 palette[256] = {};
    Bytes indices = pattern(static_cast<size_t>(w * h));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::string error;
    bool ok = scene_tool::write_indexed_png(f, w, h, indices.data(), palette, "", error);
    return std::fclose(f) == 0 && ok;
}

class LagoonScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lagoon-scene-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }

    Result run(const std::string& args) const
    {
        std::string command
            = std::string("'") + LAGOON_SCENE + "' " + args + " >'" + at("stdout") + "' 2>'" + at("stderr") + "'";
        int raw = std::system(command.c_str());
        Result r{ WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(at("stdout")), slurp(at("stderr")) };
        return r;
    }

    std::string dir;
};

TEST_F(LagoonScene, ImagesSurviveARoundTripThroughPng)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        { "a sun", zvf(35, 35, pattern(35 * 35)) },
        { "a narrow image with odd tag bytes", zvf(3, 7, pattern(21, 31), 0x00, 0xFF) },
        { "a full background using every index", zvf(320, 200, pattern(320 * 200, 1)) },
        { "a single pixel", zvf(1, 1, { 255 }) },
    };
    spit(at("p.col"), every_level_palette());
    for (const Case& c : cases) {
        spit(at("in.zvf"), c.file);
        Result to = run("to-png '" + at("in.zvf") + "' '" + at("p.col") + "' '" + at("out.png") + "'");
        ASSERT_EQ(to.status, 0) << c.what << ": " << to.err;
        Result from = run("from-png '" + at("out.png") + "' '" + at("back.zvf") + "'");
        ASSERT_EQ(from.status, 0) << c.what << ": " << from.err;
        EXPECT_EQ(slurp(at("back.zvf")), slurp(at("in.zvf"))) << c.what;
    }
}

TEST_F(LagoonScene, PalettesSurviveARoundTripAndShowAsTheDacDoes)
{
    spit(at("p.col"), every_level_palette());
    spit(at("i.zvf"), zvf(16, 16, pattern(256, 1)));
    ASSERT_EQ(run("to-png '" + at("i.zvf") + "' '" + at("p.col") + "' '" + at("o.png") + "'").status, 0);
    Result from = run("from-png '" + at("o.png") + "' '" + at("i2.zvf") + "' --palette '" + at("p2.col") + "'");
    ASSERT_EQ(from.status, 0) << from.err;
    EXPECT_EQ(slurp(at("p2.col")), slurp(at("p.col")));

    scene_tool::PngImage png;
    std::string error;
    ASSERT_TRUE(scene_tool::read_png(at("o.png"), png, error)) << error;
    ASSERT_TRUE(png.indexed);
    ASSERT_EQ(png.palette.size(), 256u);
    Bytes levels = every_level_palette();
    for (int i = 0; i < 256; i++) {
        auto shown = [](uint8_t l) { return static_cast<uint8_t>((l << 2) | (l >> 4)); };
        EXPECT_EQ(png.palette[i].r, shown(levels[3 * i])) << "entry " << i;
        EXPECT_EQ(png.palette[i].g, shown(levels[3 * i + 1])) << "entry " << i;
        EXPECT_EQ(png.palette[i].b, shown(levels[3 * i + 2])) << "entry " << i;
    }
}

TEST_F(LagoonScene, FromPngRefusesWhatTheSceneCannotUseUnlessForced)
{
    ASSERT_TRUE(write_rgb_png(at("rgb.png"), 4, 3));
    ASSERT_TRUE(write_indexed(at("wide.png"), 321, 2));
    ASSERT_TRUE(write_indexed(at("tall.png"), 2, 201));
    ASSERT_TRUE(write_indexed(at("full.png"), 320, 200));
    spit(at("text.png"), { 'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0 });
    ASSERT_TRUE(write_indexed(at("cut.png"), 40, 40));
    std::string whole = slurp(at("cut.png"));
    spit(at("cut.png"), Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));

    struct Case {
        const char* png;
        const char* options;
        int status;
        const char* message;  // in the error, after the file's name
        int width, height;  // of the image written when status is 0
    };
    const Case cases[] = {
        { "rgb.png", "", 1, "rgb.png: not an indexed (palette) PNG", 0, 0 },
        { "rgb.png", "--force", 0, "", 4, 3 },
        { "wide.png", "", 1, "wide.png: 321 x 2 is larger than 320 x 200", 0, 0 },
        { "wide.png", "--force", 0, "", 321, 2 },
        { "tall.png", "", 1, "tall.png: 2 x 201 is larger than 320 x 200", 0, 0 },
        { "full.png", "", 0, "", 320, 200 },
        { "text.png", "--force", 1, "text.png: not a PNG file", 0, 0 },
        { "cut.png", "", 1, "cut.png: not a readable PNG", 0, 0 },
        { "absent.png", "", 1, "absent.png: cannot open: No such file or directory", 0, 0 },
    };
    for (const Case& c : cases) {
        // An output left from before is replaced only by a complete new one.
        spit(at("out.zvf"), { 'o', 'l', 'd' });
        Result r = run("from-png '" + at(c.png) + "' '" + at("out.zvf") + "' " + c.options);
        EXPECT_EQ(r.status, c.status) << c.png << " " << c.options << ": " << r.err;
        std::string out = slurp(at("out.zvf"));
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(out, "old") << c.png;
            continue;
        }
        ASSERT_GE(out.size(), 6u) << c.png;
        EXPECT_EQ(static_cast<uint8_t>(out[2]) | static_cast<uint8_t>(out[3]) << 8, c.width) << c.png;
        EXPECT_EQ(static_cast<uint8_t>(out[4]) | static_cast<uint8_t>(out[5]) << 8, c.height) << c.png;
        EXPECT_EQ(out.size(), 6u + static_cast<size_t>(c.width * c.height)) << c.png;
    }
    // A forced true-colour image becomes indices into the palette of its colours.
    ASSERT_EQ(
        run("from-png '" + at("rgb.png") + "' '" + at("f.zvf") + "' --force --palette '" + at("f.col") + "'").status,
        0);
    EXPECT_EQ(slurp(at("f.zvf")).substr(6), std::string("\0\1\2\0\1\2\0\1\2\0\1\2", 12));
    std::string col = slurp(at("f.col"));
    ASSERT_EQ(col.size(), 768u);
    EXPECT_EQ(col.substr(0, 9), std::string("\0\0\0\x19\x19\x19\x31\x31\x31", 9));  // 0, 100, 200 as levels
    // Nothing is left behind in the directory but what was asked for.
    std::string command = "ls '" + dir + "' | grep -c tmp > '" + at("count") + "'";
    EXPECT_NE(std::system(command.c_str()), -1);
    EXPECT_EQ(slurp(at("count")), "0\n");
}

TEST_F(LagoonScene, InfoTellsWhatIsWrongWithBrokenFiles)
{
    Bytes high = every_level_palette();
    high[3 * 5 + 1] = 200;
    Bytes huge_header = zvf(32767, 32767, pattern(10));
    struct Case {
        const char* name;
        Bytes file;
        int status;
        const char* says;
    };
    const Case cases[] = {
        { "good.col", every_level_palette(), 0, "entries: 256" },
        { "short.col", Bytes(700, 1), 1, "68 bytes missing at the end" },
        { "high.col", high, 1, "levels above 63 in 1 entries (5)" },
        { "long.col", Bytes(770, 2), 0, "2 bytes after the first 768 are ignored" },
        { "empty.col", {}, 1, "768 bytes missing" },
        { "good.zvf", zvf(10, 4, pattern(40)), 0, "pixels: 40, all present" },
        { "cut.zvf", { 'Z', 'V', 10, 0 }, 1, "header cut short: 4 of 6 bytes" },
        { "negative.zvf", zvf(-3, 5, {}), 1, "a width of -3: no pixels are read" },
        { "flat.zvf", zvf(5, 0, {}), 1, "a height of 0: no pixels are read" },
        { "short.zvf", zvf(10, 10, pattern(50)), 1, "50 of 100 present; 50 bytes missing" },
        { "huge.zvf", huge_header, 1, "10 of 1073676289 present" },
        { "extra.zvf", zvf(2, 2, pattern(7)), 0, "3 bytes after the pixels are ignored" },
        { "sol.zvf", zvf(40, 35, pattern(40 * 35)), 1, "as a sun (sol.zvf): too large (at most 35 x 35)" },
        { "lua.zvf", zvf(35, 35, pattern(35 * 35)), 1, "as a moon (lua.zvf): too large (at most 32 x 32)" },
        { "diaenoit.zvf", zvf(321, 1, pattern(321)), 1, "as a background (diaenoit.zvf): too large" },
        { "small.zvf", zvf(20, 20, pattern(400)), 0, "as a moon (lua.zvf): fits, but leaves part" },
    };
    for (const Case& c : cases) {
        spit(at(c.name), c.file);
        Result r = run("info '" + at(c.name) + "'");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ":\n" << r.out;
    }

    // Files that cannot be read at all, and names of no known kind.
    ASSERT_EQ(mkdir(at("folder.col").c_str(), 0755), 0);
    Result folder = run("info '" + at("folder.col") + "'");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("folder.col: cannot open: it is a directory"), std::string::npos) << folder.err;
    Result absent = run("info '" + at("absent.zvf") + "'");
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("absent.zvf: cannot open: No such file or directory"), std::string::npos);
    EXPECT_EQ(run("info '" + at("good.col") + "' '" + at("picture.bmp") + "'").status, 2);
}

TEST_F(LagoonScene, BadUsageIsTold)
{
    spit(at("a.zvf"), zvf(1, 1, { 0 }));
    const char* cases[] = {
        "",
        "paint",
        "info",
        "to-png a.zvf",
        "from-png in.png",
        "from-png in.png out.zvf --colours",
        "from-png in.png out.zvf --palette",
        "preview . out.png --at 151",
        "preview . out.png --at 339",
        "preview . out.png --at -18",
        "preview . out.png --at",
        "preview .",
    };
    for (const char* args : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << "'" << args << "': " << r.err;
        EXPECT_NE(r.err.find("lagoon-scene: "), std::string::npos) << args;
    }
}

TEST_F(LagoonScene, ToPngRefusesImagesItCannotShow)
{
    spit(at("p.col"), every_level_palette());
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        { "cut.zvf", { 'Z', 'V', 1 }, "cut.zvf: header cut short" },
        { "none.zvf", zvf(0, 3, {}), "none.zvf: size 0 x 3 holds no pixels" },
        { "big.zvf", zvf(400, 1, pattern(400)), "big.zvf: size 400 x 1 is larger than 320 x 200" },
    };
    for (const Case& c : cases) {
        spit(at(c.name), c.file);
        Result r = run("to-png '" + at(c.name) + "' '" + at("p.col") + "' '" + at("o.png") + "'");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(at("o.png"))) << c.name;
    }
    spit(at("ok.zvf"), zvf(2, 2, pattern(4)));
    Result nowhere = run("to-png '" + at("ok.zvf") + "' '" + at("p.col") + "' '" + at("no/such/dir/o.png") + "'");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("o.png: cannot write"), std::string::npos) << nowhere.err;
}

// A scene whose every part is recognisable: a sky of index 128 everywhere, a
// sun all of index 7, a moon all of index 9.
class Preview : public LagoonScene {
protected:
    void SetUp() override
    {
        LagoonScene::SetUp();
        Bytes day(768), night(768);
        for (int i = 0; i < 768; i++) {
            day[static_cast<size_t>(i)] = static_cast<uint8_t>(50);
            night[static_cast<size_t>(i)] = static_cast<uint8_t>(10);
        }
        spit(at("dia.col"), day);
        spit(at("noit.col"), night);
        spit(at("sol.zvf"), zvf(35, 35, Bytes(35 * 35, 7)));
        spit(at("lua.zvf"), zvf(32, 32, Bytes(32 * 32, 9)));
        spit(at("diaenoit.zvf"), zvf(320, 200, Bytes(320 * 200, 128)));
    }

    // Which columns of row 30 the sun or moon covers in the still, and the
    // 8-bit red of the sky's palette entry.
    void still(const std::string& options, int& sprite_columns_from, int& sprite_columns_to, int& sky_red)
    {
        Result r = run("preview '" + dir + "' '" + at("still.png") + "' " + options);
        ASSERT_EQ(r.status, 0) << options << ": " << r.err;
        scene_tool::PngImage png;
        std::string error;
        ASSERT_TRUE(scene_tool::read_png(at("still.png"), png, error)) << error;
        ASSERT_EQ(png.width, 320);
        ASSERT_EQ(png.height, 200);
        ASSERT_TRUE(png.indexed);
        sprite_columns_from = sprite_columns_to = -1;
        for (int x = 0; x < 320; x++) {
            uint8_t c = png.pixels[static_cast<size_t>(30 * 320 + x)];
            if (c == 7 || c == 9) {
                if (sprite_columns_from < 0)
                    sprite_columns_from = x;
                sprite_columns_to = x;
            }
        }
        sky_red = png.palette.at(128).r;
    }
};

TEST_F(Preview, ShowsTheSunOrMoonAtThePositionAskedWithThatFramesPalette)
{
    auto level = [](int l) { return (l << 2) | (l >> 4); };
    struct Case {
        const char* options;
        int from, to;  // the columns the sprite covers in row 30; -1: none
        int sky_level;
    };
    const Case cases[] = {
        { "", 133, 165, 50 },  // the default: the sun at 150, before the fade
        { "--at 174", 157, 189, 50 },  // the last day frame without a fade step
        { "--at 177", 160, 192, 49 },  // the first fade step
        { "--at 336", -1, -1, 10 },  // the sun has left; 54 steps took the sky to night
        { "--night --at -15", -1, -1, 10 },  // the moon still left of the screen; 55 steps: at night
        { "--night --at -12", 0, 2, 10 },
        { "--night", 135, 164, 10 },
        { "--night --at 336", -1, -1, 10 },
    };
    for (const Case& c : cases) {
        int from = 0, to = 0, sky = 0;
        still(c.options, from, to, sky);
        EXPECT_EQ(from, c.from) << c.options;
        EXPECT_EQ(to, c.to) << c.options;
        EXPECT_EQ(sky, level(c.sky_level)) << c.options;
    }
}

TEST_F(Preview, NamesTheSceneFileThatIsMissing)
{
    ASSERT_EQ(std::remove(at("lua.zvf").c_str()), 0);
    Result r = run("preview '" + dir + "' '" + at("still.png") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("lua.zvf: cannot open: No such file or directory"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(at("still.png")));
}

}  // namespace
