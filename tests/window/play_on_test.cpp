// Playing on: --loop plays the scene again and again, each run the same as the
// first, and the options that give a window to draw in (a screensaver's).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/run/options.h"
#include "host/run/run.h"
#include "run_command.h"

namespace lagoon::test {
namespace {

// One number for a frame as shown: its screen and its DAC (FNV-1a).
uint64_t digest(const uint8_t* screen, const uint8_t dac[256][3])
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    add(screen, 320 * 200);
    add(&dac[0][0], 256 * 3);
    return h;
}

std::vector<uint64_t> frames_of(const RunOptions& options, int& status)
{
    std::vector<uint64_t> frames;
    status = run_observed(options, [&frames](int pass, const uint8_t* screen, const uint8_t dac[256][3]) {
        EXPECT_EQ(pass, static_cast<int>(frames.size()) + 1);
        frames.push_back(digest(screen, dac));
        return false;
    });
    return frames;
}

TEST(Loop, EveryRunIsTheFirstOverAgain)
{
    RunOptions once;
    once.scene_dir = LAGOON_DATA_DIR;
    once.fps = 0;
    int status = -1;
    std::vector<uint64_t> first = frames_of(once, status);
    ASSERT_EQ(status, 0);
    const int n = static_cast<int>(first.size());
    ASSERT_GT(n, 100);

    // The key during the last frame of the third run, and early in a third run.
    for (int key_at : { 3 * n, 2 * n + 7 }) {
        RunOptions loop = once;
        loop.loop = true;
        loop.key_at = key_at;
        std::vector<uint64_t> frames = frames_of(loop, status);
        EXPECT_EQ(status, 0) << key_at;
        ASSERT_EQ(static_cast<int>(frames.size()), key_at) << "the loop ends at the key";
        for (int i = 0; i < key_at; i++)
            ASSERT_EQ(frames[static_cast<size_t>(i)], first[static_cast<size_t>(i % n)])
                << "run " << i / n + 1 << ", frame " << i % n + 1 << " (key at " << key_at << ")";
    }
}

// The option cases of playing on and of a screensaver's window (--loop,
// --window-id, --root and what goes with them); the other options' tables are
// in tests/cli_test.cpp, whose first table's comment lists them all.
TEST(Loop, OptionsThatGiveAWindowAndWhatCannotGoTogether)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted with the values below
        bool loop;
        unsigned long window_id;
        bool root;
    } cases[] = {
        { { "--loop" }, nullptr, true, 0, false },
        { { "--loop", "--headless", "--key-at", "500" }, nullptr, true, 0, false },
        { { "--window-id", "4194311" }, nullptr, true, 4194311, false },
        { { "--window-id", "0x40000A" }, nullptr, true, 0x40000A, false },
        { { "--window-id=0xffffffff" }, nullptr, true, 0xFFFFFFFF, false },
        { { "-window-id", "0x2a" }, nullptr, true, 42, false },
        { { "--root" }, nullptr, true, 0, true },
        { { "-root", "--fps", "30" }, nullptr, true, 0, true },
        { { "--window-id" }, "--window-id needs a value", false, 0, false },
        { { "--window-id", "0" }, "--window-id needs an X11 window id (decimal or 0x hex), not '0'", false, 0, false },
        { { "--window-id", "-5" }, "--window-id needs an X11 window id (decimal or 0x hex), not '-5'", false, 0,
            false },
        { { "--window-id", "0x" }, "--window-id needs an X11 window id (decimal or 0x hex), not '0x'", false, 0,
            false },
        { { "--window-id", "12ab" }, "--window-id needs an X11 window id (decimal or 0x hex), not '12ab'", false, 0,
            false },
        { { "--window-id", "0x100000000" }, "--window-id needs an X11 window id (decimal or 0x hex), not '0x100000000'",
            false, 0, false },
        { { "--loop=yes" }, "--loop takes no value", false, 0, false },
        { { "--root=1" }, "--root takes no value", false, 0, false },
        { { "--loop", "--record", "r.gif" },
            "a recording needs a run that ends: --record goes with neither --loop nor --window-id", false, 0, false },
        { { "--record", "r.gif", "--window-id", "7" },
            "a recording needs a run that ends: --record goes with neither --loop nor --window-id", false, 0, false },
        { { "--window-id", "7", "--headless" }, "--window-id and --root draw in a window: not with --headless", false,
            0, false },
        { { "--headless", "-root" }, "--window-id and --root draw in a window: not with --headless", false, 0, false },
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        bool ok = parse_command_line(c.args, cl, error);
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        if (c.error) {
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(error, c.error) << what;
            continue;
        }
        ASSERT_TRUE(ok) << what << ": " << error;
        EXPECT_EQ(cl.run.loop, c.loop) << what;
        EXPECT_EQ(cl.run.window_id, c.window_id) << what;
        EXPECT_EQ(cl.run.root_window, c.root) << what;
    }
}

Result lagoon_command(const std::string& args)
{
    return run_command(LAGOON_BINARY, args, std::filesystem::temp_directory_path());
}

TEST(Loop, TheCommandShowsOneBannerAndRefusesWhatCannotBe)
{
    const std::string scene = " --scene '" LAGOON_DATA_DIR "'";
    Result once = lagoon_command("--headless --key-at 3" + scene);
    ASSERT_EQ(once.status, 0) << once.err;
    ASSERT_FALSE(once.out.empty());

    // Over two whole runs and into a third: the banner of the last run only.
    Result looped = lagoon_command("--headless --loop --key-at 600" + scene);
    EXPECT_EQ(looped.status, 0) << looped.err;
    EXPECT_EQ(looped.out, once.out);
    EXPECT_EQ(looped.err, "");

    for (const char* args : { "--loop --record r.gif", "--window-id 0x400001 --headless" }) {
        Result refused = lagoon_command(args + scene);
        EXPECT_EQ(refused.status, 2) << args;
        EXPECT_EQ(refused.out, "") << args;
        // One line that says what is wrong, then where to read how it goes.
        EXPECT_EQ(refused.err.find('\n'), refused.err.size() - std::string(usage_hint).size() - 1) << args;
        EXPECT_EQ(refused.err.substr(refused.err.find('\n') + 1), usage_hint) << args << ": " << refused.err;
    }
}

}  // namespace
}  // namespace lagoon::test
