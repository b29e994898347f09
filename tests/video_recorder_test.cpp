// Videos made by the lagoon command, read back with FFmpeg's own tools, and
// the video coder's failures.
#include "host/record/video_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "harness.h"
#include "host/run/run.h"
#include "pc/pc.h"

namespace lagoon::test {
namespace {

namespace fs = std::filesystem;

struct Command {
    int status = -1;
    std::string out;
};

// Runs a shell command, keeping its standard output (and error, with
// "2>&1" in the command).
Command shell(const std::string& command)
{
    Command result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

bool have_ffmpeg_tools()
{
    return shell("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null").status == 0;
}

std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

// What ffprobe finds in the first video stream, with every frame decoded.
std::map<std::string, std::string> probe(const fs::path& file)
{
    Command c = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height,nb_read_frames,sample_aspect_ratio:format=duration "
                      "-of default=noprint_wrappers=1 "
        + quoted(file));
    std::map<std::string, std::string> found;
    std::istringstream lines(c.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            found[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return found;
}

// Frame n of the video as 8-bit RGB, decoded by ffmpeg.
std::vector<uint8_t> decoded_frame(const fs::path& file, int n)
{
    Command c = shell("ffmpeg -v error -i " + quoted(file) + " -vf 'select=eq(n\\," + std::to_string(n)
        + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    return std::vector<uint8_t>(c.out.begin(), c.out.end());
}

struct Screen {
    Bytes indices;
    Palette dac;
};

// Every frame the run of the default scene draws, up to its last one.
std::vector<Screen> run_frames(int last)
{
    std::vector<Screen> screens;
    run_observed(LAGOON_DATA_DIR, [&](int pass, const uint8_t* screen, const uint8_t dac[256][3]) {
        Screen s{ Bytes(screen, screen + screen_bytes), {} };
        for (int i = 0; i < 256; i++)
            s.dac[i] = { dac[i][0], dac[i][1], dac[i][2] };
        screens.push_back(s);
        return pass >= last;
    });
    return screens;
}

// A directory of its own for each test.
class VideoFiles : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("video_test." + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

class VideoRecording : public VideoFiles {
protected:
    void SetUp() override
    {
        if (!have_ffmpeg_tools())
            GTEST_SKIP() << "ffprobe and ffmpeg are needed to read the videos back";
        VideoFiles::SetUp();
    }

    Command lagoon(const std::string& args) const
    {
        return shell("cd " + quoted(dir_) + " && '" LAGOON_BINARY "' --headless --scene '" LAGOON_DATA_DIR "' " + args
            + " 2>&1 >/dev/null");
    }
};

TEST_F(VideoRecording, DecodesToTheRunsFramesAtItsPaceAndSize)
{
    struct Case {
        const char* file;
        const char* args;
        int frames;
        double fps;
        int across, down;
        const char* codec;
        const char* aspect;  // of a pixel
        double mean_error, p99_error;  // per pixel, the largest channel's difference
    };
    const Case cases[] = {
        { "run.mp4", "--key-at 12", 12, 14, 5, 6, "h264", "1:1", 4, 24 },
        { "run.webm", "--key-at 9", 9, 14, 5, 6, "vp9", "1:1", 4, 24 },
        // Paced: the run's own pace, not 14.
        { "paced.mp4", "--key-at 6 --fps 50", 6, 50, 5, 6, "h264", "1:1", 4, 24 },
        // At 1 x 1 a pixel's colour is shared with its neighbours (4:2:0).
        { "small.mp4", "--key-at 4 --record-scale 1:1", 4, 14, 1, 1, "h264", "5:6", 12, 160 },
    };
    std::vector<Screen> screens = run_frames(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Command made = lagoon(std::string("--record ") + c.file + " " + c.args);
        ASSERT_EQ(made.status, 0) << made.out;
        EXPECT_EQ(made.out, "");
        fs::path file = dir_ / c.file;
        auto info = probe(file);
        const int width = screen_width * c.across, height = screen_height * c.down;
        EXPECT_EQ(info["codec_name"], c.codec);
        EXPECT_EQ(info["width"], std::to_string(width));
        EXPECT_EQ(info["height"], std::to_string(height));
        EXPECT_EQ(info["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(info["sample_aspect_ratio"], c.aspect);
        EXPECT_NEAR(std::atof(info["duration"].c_str()), c.frames / c.fps, 0.002) << info["duration"];

        // The last frame, at the centre of each pixel's block.
        const int n = c.frames - 1;
        std::vector<uint8_t> rgb = decoded_frame(file, n);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        std::vector<int> errors;
        for (int y = 0; y < screen_height; y++) {
            for (int x = 0; x < screen_width; x++) {
                const auto& level
                    = screens[static_cast<size_t>(n)]
                          .dac[screens[static_cast<size_t>(n)].indices[static_cast<size_t>(y * screen_width + x)]];
                size_t at = (static_cast<size_t>(y * c.down + c.down / 2) * static_cast<size_t>(width)
                                + static_cast<size_t>(x * c.across + c.across / 2))
                    * 3;
                int worst = 0;
                for (int k = 0; k < 3; k++)
                    worst = std::max(
                        worst, std::abs(rgb[at + static_cast<size_t>(k)] - dac_to_8bit(level[static_cast<size_t>(k)])));
                errors.push_back(worst);
            }
        }
        std::sort(errors.begin(), errors.end());
        double mean = 0;
        for (int e : errors)
            mean += e;
        mean /= static_cast<double>(errors.size());
        EXPECT_LE(mean, c.mean_error);
        EXPECT_LE(errors[errors.size() * 99 / 100], c.p99_error);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{ "paced.mp4", "run.mp4", "run.webm", "small.mp4" }));
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= data.size()) {
        auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(data[at + i])); };
        uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        boxes.push_back(data.substr(at + 4, 4));
        if (size == 1 && at + 16 <= data.size()) {
            size = 0;
            for (size_t i = 8; i < 16; i++)
                size = size << 8 | byte(i);
        }
        if (size < 8 || size > data.size() - at) {
            boxes.push_back("(a box of a bad size at " + std::to_string(at) + ")");
            break;
        }
        at += size;
    }
    return boxes;
}

size_t position_of(const std::vector<std::string>& boxes, const std::string& type)
{
    return static_cast<size_t>(std::find(boxes.begin(), boxes.end(), type) - boxes.begin());
}

// An MP4 file starts with its index (moov before mdat), so that a browser can
// play it while it downloads, whether it was a new name, replaced a file, or
// was written in another directory; through a pipe it is fragmented, its
// (empty) index first too. Every frame is there.
TEST_F(VideoRecording, AnMp4HasItsIndexFirst)
{
    fs::create_directories(dir_ / "sub");
    {
        std::ofstream(dir_ / "old.mp4") << "an older file";
    }
    struct Case {
        const char* what;
        std::string args;
        const char* file;
        bool fragmented;
    };
    const Case cases[] = {
        { "a new file", "--record new.mp4", "new.mp4", false },
        { "a file replaced", "--record old.mp4", "old.mp4", false },
        { "a file in another directory", "--record sub/run.mp4", "sub/run.mp4", false },
        { "a 1:1 video", "--record small.mp4 --record-scale 1:1", "small.mp4", false },
        { "through a FIFO", "--record fifo.mp4", "piped.mp4", true },
    };
    ASSERT_EQ(shell("mkfifo " + quoted(dir_ / "fifo.mp4")).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The FIFO's reader copies what comes through it to piped.mp4.
        Command made = shell("cd " + quoted(dir_)
            + " && { cat fifo.mp4 > piped.mp4 & } && '" LAGOON_BINARY "' --headless --scene '" LAGOON_DATA_DIR
              "' --key-at 20 "
            + c.args + " >/dev/null 2>&1; status=$?; [ " + (c.fragmented ? "1" : "0")
            + " = 1 ] || { exec 3>fifo.mp4; exec 3>&-; }; wait; exit $status");
        ASSERT_EQ(made.status, 0) << made.out;
        std::vector<std::string> boxes = mp4_boxes(dir_ / c.file);
        std::string shown;
        for (const std::string& b : boxes)
            shown += b + " ";
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], "ftyp") << shown;
        EXPECT_LT(position_of(boxes, "moov"), position_of(boxes, "mdat")) << shown;
        EXPECT_EQ(position_of(boxes, "moof") < boxes.size(), c.fragmented) << shown;
        EXPECT_EQ(probe(dir_ / c.file)["nb_read_frames"], "20") << shown;
    }
    // Nothing left beside them: the temporary files were renamed.
    EXPECT_EQ(
        entries(), (std::vector<std::string>{ "fifo.mp4", "new.mp4", "old.mp4", "piped.mp4", "small.mp4", "sub" }));
    std::vector<std::string> in_sub;
    for (const auto& e : fs::directory_iterator(dir_ / "sub"))
        in_sub.push_back(e.path().filename().string());
    EXPECT_EQ(in_sub, std::vector<std::string>{ "run.mp4" });
}

TEST_F(VideoRecording, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft)
{
    fs::create_directory(dir_ / "taken.mp4");
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        { "missing/run.mp4", "No such file or directory" },
        { "taken.mp4", "Is a directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Command made = lagoon(std::string("--record ") + c.file);
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.out, std::string("lagoon: cannot write ") + c.file + ": " + c.reason + "\n");
    }
    EXPECT_EQ(entries(), std::vector<std::string>{ "taken.mp4" });
}

TEST_F(VideoFiles, WithoutTheVideoModuleTheMessageSaysSo)
{
    fs::copy_file(LAGOON_BINARY, dir_ / "lagoon");
    fs::path installed = (fs::canonical(dir_) / LAGOON_MODULE_FROM_BINDIR).lexically_normal();
    if (fs::exists(installed / "lagoon-video.so"))
        GTEST_SKIP() << "a video module is installed in " << installed;
    Command made = shell("cd " + quoted(dir_)
        + " && ./lagoon --headless --scene '" LAGOON_DATA_DIR "' --record run.mp4 2>&1 >/dev/null");
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.out,
        "lagoon: cannot write run.mp4: video recording is not available: lagoon-video.so is neither beside the "
        "program nor in "
            + installed.string() + " (Debian's lagoon-video package installs it; a GIF needs nothing more)\n");
    EXPECT_EQ(entries(), std::vector<std::string>{ "lagoon" });
}

// The picture handed to the encoder: every sample the BT.709 colour (limited
// range) of the screen pixels it covers, worked out here from the standard's
// matrix, at every scale, with rows padded as FFmpeg pads them.
TEST(VideoPicture, EachSampleIsTheColourOfThePixelsItCovers)
{
    uint8_t screen[screen_bytes];
    for (int p = 0; p < screen_bytes; p++)
        screen[p] = static_cast<uint8_t>((p * 7 + p / screen_width * 13) % 256);
    uint8_t dac[256][3];
    for (int i = 0; i < 256; i++) {
        dac[i][0] = static_cast<uint8_t>(i & 63);
        dac[i][1] = static_cast<uint8_t>((i * 5) & 63);
        dac[i][2] = static_cast<uint8_t>(((255 - i) >> 2) | 0x40);  // bits above the six are not shown
    }
    auto rgb = [&](int x, int y, int k) { return dac_to_8bit(dac[screen[y * screen_width + x]][k] & 63) / 255.0; };
    auto luma
        = [&](int x, int y) { return 16 + 46.559 * rgb(x, y, 0) + 156.629 * rgb(x, y, 1) + 15.812 * rgb(x, y, 2); };
    auto cb = [&](int x, int y) { return 128 - 25.664 * rgb(x, y, 0) - 86.336 * rgb(x, y, 1) + 112 * rgb(x, y, 2); };
    auto cr = [&](int x, int y) { return 128 + 112 * rgb(x, y, 0) - 101.730 * rgb(x, y, 1) - 10.270 * rgb(x, y, 2); };

    const RecordScale scales[] = { { 1, 1 }, { 5, 6 }, { 10, 12 } };
    for (const RecordScale& scale : scales) {
        SCOPED_TRACE(std::to_string(scale.across) + " x " + std::to_string(scale.down));
        const int width = screen_width * scale.across, height = screen_height * scale.down;
        const int pitches[3] = { width + 32, width / 2 + 16, width / 2 + 48 };
        std::vector<uint8_t> y_plane(static_cast<size_t>(pitches[0] * height));
        std::vector<uint8_t> cb_plane(static_cast<size_t>(pitches[1] * height / 2));
        std::vector<uint8_t> cr_plane(static_cast<size_t>(pitches[2] * height / 2));
        uint8_t* const planes[3] = { y_plane.data(), cb_plane.data(), cr_plane.data() };
        screen_to_yuv420(screen, dac, scale, planes, pitches);

        int wrong_luma = 0, wrong_chroma = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                wrong_luma += std::abs(y_plane[static_cast<size_t>(y * pitches[0] + x)]
                                  - luma(x / scale.across, y / scale.down))
                    > 0.505;
        }
        for (int r = 0; r < height / 2; r++) {
            for (int c = 0; c < width / 2; c++) {
                double want_cb = 0, want_cr = 0;
                for (int dy = 0; dy < 2; dy++) {
                    for (int dx = 0; dx < 2; dx++) {
                        want_cb += cb((2 * c + dx) / scale.across, (2 * r + dy) / scale.down) / 4;
                        want_cr += cr((2 * c + dx) / scale.across, (2 * r + dy) / scale.down) / 4;
                    }
                }
                wrong_chroma += std::abs(cb_plane[static_cast<size_t>(r * pitches[1] + c)] - want_cb) > 0.51;
                wrong_chroma += std::abs(cr_plane[static_cast<size_t>(r * pitches[2] + c)] - want_cr) > 0.51;
            }
        }
        EXPECT_EQ(wrong_luma, 0);
        EXPECT_EQ(wrong_chroma, 0);
        // The padding past each row is left alone.
        EXPECT_EQ(y_plane[static_cast<size_t>(width)], 0);
        EXPECT_EQ(cb_plane[static_cast<size_t>(width / 2)], 0);
    }
}

// The coder itself, without the lagoon command.
class VideoCoderTest : public VideoFiles {
protected:
    std::unique_ptr<Recorder> start(const std::string& path, const RecordOptions& options, std::string& error) const
    {
        return record_video(path, options, *video_container(path), error);
    }
    Screen frame() const
    {
        Screen s{ Bytes(screen_bytes), {} };
        for (int p = 0; p < screen_bytes; p++)
            s.indices[static_cast<size_t>(p)] = static_cast<uint8_t>(p * 7 % 251);
        for (int i = 0; i < 256; i++)
            s.dac[static_cast<size_t>(i)] = { static_cast<uint8_t>(i & 63), static_cast<uint8_t>(i >> 2), 17 };
        return s;
    }
    bool add(Recorder& recorder, const Screen& s, std::string& error) const
    {
        uint8_t dac[256][3];
        for (int i = 0; i < 256; i++)
            for (int k = 0; k < 3; k++)
                dac[i][k] = s.dac[static_cast<size_t>(i)][static_cast<size_t>(k)];
        return recorder.add_frame(s.indices.data(), dac, error);
    }
};

TEST_F(VideoCoderTest, AMissingCodecIsNamed)
{
    const VideoContainer nothing{ "mp4", { "no-such-encoder", "nor-this-one" } };
    std::string error;
    std::string path = (dir_ / "run.mp4").string();
    EXPECT_EQ(record_video(path, RecordOptions{ 14, { 5, 6 }, {} }, nothing, error), nullptr);
    EXPECT_EQ(error,
        "cannot write " + path
            + ": this FFmpeg has no encoder for mp4 video (looked for no-such-encoder, nor-this-one)");
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace lagoon::test
