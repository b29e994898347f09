#include "host/record/gif_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gif_decode.h"
#include "pc/pc.h"

namespace lagoon {
namespace {

// The screen holds one DAC index per pixel, row after row, and the DAC three 6-bit levels per
// index. Copying a Frame copies both, so a test can push one into its list and go on changing it.
struct Frame {
    // The parentheses matter: with braces the number would be taken as an element of the vector,
    // not as its length.
    std::vector<uint8_t> screen = std::vector<uint8_t>(screen_bytes);
    uint8_t dac[256][3] = {};
};

// A first frame that uses every index but 255, with two indices (200 and 201)
// of the same colour.
Frame first_frame()
{
    Frame f;
    // The remainder by 255 runs from 0 to 254, which keeps 255 off the screen. A step right adds 7
    // and a step down 3, so neighbouring pixels differ.
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++)
            f.screen[y * screen_width + x] = static_cast<uint8_t>((x * 7 + y * 3) % 255);
    }
    // Red repeats after 64 indices, but blue has then fallen by 16, so no two indices share a
    // colour until 201 is overwritten below. Index 5 gets the levels (5, 25, 62), which the
    // written-through test looks up in the decoded palette.
    for (int i = 0; i < 256; i++) {
        f.dac[i][0] = static_cast<uint8_t>(i & 63);
        f.dac[i][1] = static_cast<uint8_t>((i * 5) & 63);
        f.dac[i][2] = static_cast<uint8_t>((255 - i) >> 2);
    }
    std::memcpy(f.dac[201], f.dac[200], 3);
    return f;
}

std::unique_ptr<Recorder> create_gif(
    const std::string& path, double fps, std::string& error, RecordScale scale = { 1, 1 }, int coders = 0)
{
    // The third option keeps its default value. A coders value of 0 is passed on as it is; only
    // the test with many frames asks for particular numbers.
    return create_gif_recorder(path, RecordOptions{ fps, scale, {} }, error, coders);
}

void set_pixel(Frame& f, int x, int y, uint8_t index)
{
    f.screen[y * screen_width + x] = index;
}

class GifRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "gif_recorder_test.XXXXXX";
        // mkdtemp writes the name it chose over the X's, so it needs a writable buffer with a
        // closing NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
        dir_ = name.data();
    }
    void TearDown() override
    {
        // entries() has closed the directory and returned its own set of names before the first
        // removal, so nothing is deleted under an open listing.
        for (const std::string& entry : entries()) {
            std::string full = dir_ + "/" + entry;
            if (std::remove(full.c_str()) != 0)
                rmdir(full.c_str());
        }
        rmdir(dir_.c_str());
    }

    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        // A directory that cannot be opened gives an empty set, the same as an empty one.
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.insert(e->d_name);
            }
            closedir(d);
        }
        return names;
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string read_file(const std::string& file)
    {
        std::string bytes;
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            // The last block is usually shorter than the buffer, so just the n bytes read are
            // appended. A file that cannot be opened yields an empty string.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    }

    // Records frames at fps into name and decodes the result.
    DecodedGif record(const std::string& name, double fps, const std::vector<Frame>& frames,
        RecordScale scale = { 1, 1 }, int coders = 0)
    {
        std::string error;
        auto recorder = create_gif(path(name), fps, error, scale, coders);
        EXPECT_NE(recorder, nullptr) << error;
        // A null recorder has already been reported above. The empty result has no frames, so the
        // caller's check of the frame count fails instead of the recorder being called.
        if (!recorder)
            return {};
        for (const Frame& f : frames)
            EXPECT_TRUE(recorder->add_frame(f.screen.data(), f.dac, error)) << error;
        // The file is decoded only after finish(), which has the last say on whether the recording
        // was written.
        EXPECT_TRUE(recorder->finish(error)) << error;
        DecodedGif gif;
        EXPECT_TRUE(decode_gif(path(name), gif, error)) << error;
        return gif;
    }

    std::string dir_;
};

// Pixels of frame whose colour a viewer shows wrong in got.
int wrong_pixels(const Frame& want, const DecodedFrame& got)
{
    int wrong = 0;
    for (int p = 0; p < screen_bytes; p++) {
        // The pixel's index is looked up in the frame's own DAC and widened to 8 bits, so two
        // indices of the same colour count as equal.
        const uint8_t* level = want.dac[want.screen[p]];
        Rgb colour{ dac_to_8bit(level[0]), dac_to_8bit(level[1]), dac_to_8bit(level[2]) };
        wrong += got.rgb[static_cast<size_t>(p)] != colour;
    }
    return wrong;
}

TEST_F(GifRecorderTest, EveryFrameDecodesToItsColours)
{
    struct Step {
        const char* what;
        std::function<void(Frame&)> change;
        int image_width = 0, image_height = 0;  // when the image must be this small
        int transparency = 0;  // 1: unchanged pixels must be transparent; -1: no entry is free for it
        int own_table = -1;  // 1: the image must carry a table of its own; 0: it must use the global one
    };
    const Step steps[] = {
        { "first frame", [](Frame&) {}, 320, 200, -1, 0 },
        { "unchanged", [](Frame&) {}, 1, 1 },
        { "one pixel at the top left", [](Frame& f) { set_pixel(f, 0, 0, 9); }, 1, 1 },
        { "one pixel at the bottom right", [](Frame& f) { set_pixel(f, 319, 199, 9); }, 1, 1 },
        { "one pixel in the middle", [](Frame& f) { set_pixel(f, 160, 100, 254); }, 1, 1 },
        { "indices swapped for one of the same colour: nothing a viewer sees changes",
            [](Frame& f) {
                for (uint8_t& p : f.screen) {
                    if (p == 200)
                        p = 201;
                }
            },
            1, 1 },
        { "a colour no pixel shows", [](Frame& f) { f.dac[255][1] ^= 21; }, 1, 1 },
        { "every colour a step darker",
            [](Frame& f) {
                for (auto& entry : f.dac) {
                    for (uint8_t& level : entry)
                        level = level ? level - 1 : 0;
                }
            },
            0, 0, 0, 1 },
        { "back to the first colours", [](Frame& f) { std::memcpy(f.dac, first_frame().dac, sizeof f.dac); }, 0, 0, 0,
            0 },
        { "the water rows and one colour",
            [](Frame& f) {
                for (int y = 110; y < screen_height; y++) {
                    for (int x = 3; x < 317; x++)
                        set_pixel(f, x, y, f.screen[(219 - y) * screen_width + x + (y & 3) - 1]);
                }
                f.dac[17][0] ^= 63;
            } },
        { "levels with bits above the low six", [](Frame& f) { f.dac[3][2] |= 0xC0; }, 1, 1 },
        { "two pixels far apart",
            [](Frame& f) {
                set_pixel(f, 10, 20, 0);
                set_pixel(f, 300, 180, 1);
            },
            291, 161, 1 },
        { "a colour the global table lacks",
            [](Frame& f) {
                f.dac[250][0] = 40;
                f.dac[250][1] = 1;
                f.dac[250][2] = 63;
                set_pixel(f, 20, 30, 250);
            },
            0, 0, 1, 1 },
        { "the same colours again: the table takes it in", [](Frame& f) { set_pixel(f, 21, 30, 250); }, 1, 1, 1, 0 },
        { "every index among the changed pixels, two of one colour: an entry is free",
            [](Frame& f) {
                // Each index lands on two rows whose old pixels differ, so it
                // changes at least one of them.
                for (int v = 0; v < 256; v++) {
                    set_pixel(f, v, 60, static_cast<uint8_t>(v));
                    set_pixel(f, v, 61, static_cast<uint8_t>(v));
                }
            },
            0, 0, 1 },
        { "256 different colours among the changed pixels",
            [](Frame& f) {
                f.dac[201][0] = f.dac[201][1] = f.dac[201][2] = 63;  // no other index has it
                for (int v = 0; v < 256; v++) {
                    set_pixel(f, v, 62, static_cast<uint8_t>(v));
                    set_pixel(f, v, 63, static_cast<uint8_t>(v));
                }
            },
            0, 0, -1 },
        { "a short row of unchanged pixels between changed ones",
            [](Frame& f) {
                set_pixel(f, 100, 150, static_cast<uint8_t>(f.screen[150 * screen_width + 100] + 1));
                set_pixel(f, 103, 150, static_cast<uint8_t>(f.screen[150 * screen_width + 103] + 1));
            },
            4, 1, 1 },
        { "pixels changed here and there, every colour its own: the marks come eight at a time",
            [](Frame& f) {
                for (int y = 110; y < screen_height; y++) {
                    for (int x = 0; x < screen_width; x++) {
                        if ((x * 3 + y) % 5 < 2)
                            set_pixel(f, x, y, static_cast<uint8_t>(f.screen[y * screen_width + x] + 1));
                    }
                }
            },
            320, 90, 1 },
    };

    std::vector<Frame> frames;
    Frame f = first_frame();
    for (const Step& step : steps) {
        step.change(f);
        frames.push_back(f);
    }
    DecodedGif gif = record("run.gif", 14, frames);
    ASSERT_EQ(gif.frames.size(), frames.size());
    EXPECT_EQ(gif.width, screen_width);
    EXPECT_EQ(gif.height, screen_height);
    EXPECT_EQ(gif.loop_count, 0);

    for (size_t k = 0; k < frames.size(); k++) {
        SCOPED_TRACE(steps[k].what);
        const DecodedFrame& got = gif.frames[k];
        EXPECT_EQ(wrong_pixels(frames[k], got), 0) << "pixels a viewer shows in the wrong colour";
        if (steps[k].image_width) {
            EXPECT_EQ(got.width, steps[k].image_width);
            EXPECT_EQ(got.height, steps[k].image_height);
        }
        if (steps[k].transparency > 0) {
            EXPECT_GE(got.transparent, 0);
        } else if (steps[k].transparency < 0) {
            EXPECT_EQ(got.transparent, -1);
        }
        if (steps[k].own_table >= 0) {
            EXPECT_EQ(got.local_palette, steps[k].own_table == 1);
        }
    }
}

// Written through (a pipe, a device, a descriptor as /dev/stdout is), the
// head cannot be written again at the end: the global table is the first
// frame's colours, and every frame still shows its own.
TEST_F(GifRecorderTest, WrittenThroughEveryFrameDecodesToItsColours)
{
    std::vector<Frame> frames;
    Frame f = first_frame();
    frames.push_back(f);
    f.dac[250][0] = 40;  // a colour the first frame lacks, twice
    set_pixel(f, 20, 30, 250);
    frames.push_back(f);
    set_pixel(f, 21, 30, 250);
    frames.push_back(f);
    std::memcpy(f.dac, first_frame().dac, sizeof f.dac);
    set_pixel(f, 200, 150, 7);
    frames.push_back(f);

    std::string file = path("through.gif");
    // The descriptor stays open beside the recorder and is closed only after finish(). Naming it
    // as /dev/fd/N makes the recorder write into it, rather than put a new file in the place of a
    // name.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string error;
    auto recorder = create_gif("/dev/fd/" + std::to_string(fd), 14, error);
    ASSERT_NE(recorder, nullptr) << error;
    for (const Frame& frame : frames)
        ASSERT_TRUE(recorder->add_frame(frame.screen.data(), frame.dac, error)) << error;
    ASSERT_TRUE(recorder->finish(error)) << error;
    close(fd);

    DecodedGif gif;
    ASSERT_TRUE(decode_gif(file, gif, error)) << error;
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (size_t k = 0; k < frames.size(); k++)
        EXPECT_EQ(wrong_pixels(frames[k], gif.frames[k]), 0) << "frame " << k;
    // The first frame's colours, in index order, one entry each.
    EXPECT_EQ(gif.frames[0].palette[5], (Rgb{ dac_to_8bit(5), dac_to_8bit(25), dac_to_8bit(62) }));
    // Frame 2 still shows the added colour. In the run above, a step like this one could use the
    // global table; here that table was settled by the first frame.
    EXPECT_TRUE(gif.frames[2].local_palette) << "a fixed table takes no colour in";
    // Frame 3 is back to the first frame's DAC, so the global table covers it again.
    EXPECT_FALSE(gif.frames[3].local_palette);
}

TEST_F(GifRecorderTest, ManyFramesKeepTheirOrderOnAnyNumberOfCoders)
{
    // More frames than are ever coded at once, each unlike the one before;
    // every seventh paints index 0, so its transparent index is another.
    std::vector<Frame> frames;
    Frame f = first_frame();
    // Frame k paints row k * 37 % 200, for example 0, 37, 74 and, for k = 6, 22. The 40 rows are
    // all different, so frames coded out of order would show.
    for (int k = 0; k < 40; k++) {
        for (int x = 0; x < screen_width; x++)
            set_pixel(f, x, (k * 37) % screen_height, static_cast<uint8_t>(k % 7 ? k : 0));
        f.dac[k][0] ^= 1;
        frames.push_back(f);
    }
    std::string first_file;
    for (int coders : { 1, 3, 16 }) {
        SCOPED_TRACE(std::to_string(coders) + " coders");
        DecodedGif gif = record("many.gif", 14, frames, { 1, 1 }, coders);
        // The same bytes however the work was shared out.
        std::string file = read_file(path("many.gif"));
        // The run with one coder comes first and sets the bytes that the runs with 3 and 16 coders
        // must repeat.
        if (first_file.empty())
            first_file = file;
        EXPECT_TRUE(file == first_file) << file.size() << " bytes, " << first_file.size() << " the first time";
        ASSERT_EQ(gif.frames.size(), frames.size());
        for (size_t k = 0; k < frames.size(); k++)
            EXPECT_EQ(wrong_pixels(frames[k], gif.frames[k]), 0) << "frame " << k;
    }
}

// Frames drawn at random (the same on every run): scattered pixels and
// blocks repainted, palettes at rest and fading, every colour its own at
// first, then colours shared by several indices, indices swapped for others
// of their colour.
// Every pixel of every frame must decode to its colour.
TEST_F(GifRecorderTest, RandomFramesDecodeToTheirColours)
{
    uint32_t seed = 20270101;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    std::vector<Frame> frames;
    Frame f = first_frame();
    f.dac[201][0] = f.dac[201][1] = f.dac[201][2] = 63;  // every colour its own, until one is shared
    frames.push_back(f);
    for (int k = 0; k < 64; k++) {
        // One change or two in a frame, as the run fades the palette while
        // the water moves.
        for (uint32_t changes = 1 + next(2); changes-- > 0;) {
            switch (next(6)) {
            case 0:  // pixels here and there
                for (uint32_t n = next(2000); n-- > 0;)
                    f.screen[next(screen_bytes)] = static_cast<uint8_t>(next(256));
                break;
            case 1: {  // a block, as the sun is drawn
                const int x0 = static_cast<int>(next(screen_width - 40)),
                          y0 = static_cast<int>(next(screen_height - 30));
                const auto index = static_cast<uint8_t>(next(256));
                for (int y = y0; y < y0 + 30; y++)
                    for (int x = x0; x < x0 + 40; x++)
                        set_pixel(f, x, y, static_cast<uint8_t>(index + ((x ^ y) & 3)));
                break;
            }
            case 2:  // the palette a step along a fade
                for (auto& entry : f.dac)
                    for (uint8_t& level : entry)
                        level = static_cast<uint8_t>(level ? level - next(2) : 0);
                break;
            case 3:  // one index takes another's colour, or a colour of its own
                if (next(2))
                    std::memcpy(f.dac[next(256)], f.dac[next(256)], 3);
                else
                    f.dac[next(256)][next(3)] = static_cast<uint8_t>(next(64));
                break;
            case 4:  // the water rows: each a neighbour's pixels, shifted
                for (int y = 110; y < screen_height; y++) {
                    const int shift = static_cast<int>(next(3)) - 1;
                    for (int x = 1; x < screen_width - 1; x++)
                        set_pixel(f, x, y, f.screen[(219 - y) * screen_width + x + shift]);
                }
                break;
            default:  // indices swapped for one of the same colour, where there is one
                for (uint8_t& p : f.screen) {
                    if (p == 200 && std::memcmp(f.dac[200], f.dac[201], 3) == 0)
                        p = 201;
                }
                break;
            }
        }
        frames.push_back(f);
    }
    DecodedGif gif = record("random.gif", 14, frames);
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (size_t k = 0; k < frames.size(); k++)
        EXPECT_EQ(wrong_pixels(frames[k], gif.frames[k]), 0) << "frame " << k;
}

// A scaled recording is the screen with every pixel a block of copies, frame
// by frame, rectangles and transparency included.
TEST_F(GifRecorderTest, ScaledFramesAreTheNearestCopies)
{
    std::vector<Frame> frames;
    Frame f = first_frame();
    frames.push_back(f);
    // One change is in the last column and the other in the first, so the second image must be as
    // wide as the whole screen.
    set_pixel(f, 319, 199, 3);
    set_pixel(f, 0, 100, 4);
    frames.push_back(f);
    f.dac[5][1] ^= 7;
    frames.push_back(f);
    frames.push_back(f);

    // The second scale has different factors for the two directions, so mixing them up gives wrong
    // sizes: 320 x 200 becomes 1600 x 1200.
    const RecordScale scales[] = { { 1, 1 }, { 5, 6 } };
    for (const RecordScale& scale : scales) {
        SCOPED_TRACE(std::to_string(scale.across) + " x " + std::to_string(scale.down));
        DecodedGif gif = record("scaled.gif", 14, frames, scale);
        const int width = screen_width * scale.across, height = screen_height * scale.down;
        ASSERT_EQ(gif.width, width);
        ASSERT_EQ(gif.height, height);
        ASSERT_EQ(gif.frames.size(), frames.size());
        for (size_t k = 0; k < frames.size(); k++) {
            int wrong_colours = 0;
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    // Whole-number division finds the source pixel: at 5 across, columns 0 to 4
                    // come from column 0 and 5 to 9 from column 1.
                    uint8_t index = frames[k].screen[(y / scale.down) * screen_width + x / scale.across];
                    const uint8_t* level = frames[k].dac[index];
                    Rgb colour{ dac_to_8bit(level[0]), dac_to_8bit(level[1]), dac_to_8bit(level[2]) };
                    size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    wrong_colours += gif.frames[k].rgb[at] != colour;
                }
            }
            EXPECT_EQ(wrong_colours, 0) << "frame " << k;
        }
        // The two changed corners span the screen; the unchanged frame is one block.
        EXPECT_EQ(gif.frames[1].width, width);
        EXPECT_EQ(gif.frames[3].width, scale.across);
        EXPECT_EQ(gif.frames[3].height, scale.down);
    }
}

TEST_F(GifRecorderTest, DelaysAddUpToThePace)
{
    struct Case {
        double fps;
        std::vector<int> delays;
    };
    // GIF delays are whole hundredths of a second, so the expected ones are differences between
    // rounded running totals. At 14 fps a frame lasts 7.14: the totals 7.14, 14.29, 21.43 and
    // 28.57 round to 7, 14, 21 and 29, which gives 7, 7, 7, 8. Rounding each frame by itself would
    // give 7 throughout and drift away from the pace.
    const Case cases[] = {
        { 14, { 7, 7, 7, 8, 7, 7, 7, 7, 7, 7, 8, 7, 7, 7 } }, { 3, { 33, 34, 33, 33, 34, 33 } }, { 25, { 4, 4, 4 } },
        { 0.5, { 200, 200 } }, { 240, { 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0 } },  // 12 frames: 5 cs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        // The frames are all alike, so this also shows that an unchanged frame is kept with its
        // delay and not dropped.
        std::vector<Frame> frames(c.delays.size(), first_frame());
        DecodedGif gif = record("paced.gif", c.fps, frames);
        std::vector<int> delays;
        for (const DecodedFrame& frame : gif.frames)
            delays.push_back(frame.delay_cs);
        EXPECT_EQ(delays, c.delays);
    }
}

}  // namespace
}  // namespace lagoon
