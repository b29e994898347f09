// The lagoon command under closed descriptors, broken pipes, signals, odd
// files and odd places, run as a user's shell would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gif_decode.h"
#include "harness.h"
#include "run_command.h"

namespace lagoon::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char banner[]
    = "Lagoon Project\n\nLagoon 2.0\n\nMande suas d\xC3\xBAvidas, coment\xC3\xA1rios ou doa\xC3\xA7\xC3\xB5"
      "es para:\nlagoon@example.org\n\n";
constexpr int full_run_frames = 236;

std::string read_all(int fd)
{
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// How one of the standard descriptors is set up for the command.
enum class Stream { Captured, Closed, DevNull, ClosedPipe };

struct Invocation {
    std::vector<std::string> args;  // "{scene}" stands for the scene directory
    Stream in = Stream::DevNull, out = Stream::Captured, err = Stream::Captured;
    int ignored = 0;  // a signal ignored when the command starts, as nohup does
    bool cwd_removed = false;  // started in a directory removed before it runs
    bool private_dev = false;  // with a /dev of its own (as root), whose devices are looked at afterwards
    std::vector<int> signals = {};  // sent one by one, 0.3 s apart
    bool signal_once_recording = true;  // ...from when a temporary file exists; else from the start
};

struct Ran {
    int code = -1;  // exit status, or -1
    int killed_by = 0;  // the signal that ended it
    bool timed_out = false;
    int ended_after = -1;  // the index of the signal after which it ended; -1: before any
    std::string out, err;
    std::string devices;  // the private /dev afterwards: null, full, stdout as c (device), l (link), f (file)
};

bool has_temporary(const fs::path& dir)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".tmp")
            return true;
    }
    return false;
}

char kind_of(const char* path)
{
    struct stat info;
    if (lstat(path, &info) != 0)
        return '-';
    return S_ISCHR(info.st_mode) ? 'c' : S_ISLNK(info.st_mode) ? 'l' : S_ISREG(info.st_mode) ? 'f' : '?';
}

// In the child: a /dev of its own, so that a program that wrongly replaced a
// device replaces only ours. False where that cannot be had.
bool make_private_dev()
{
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("none", "/dev", "tmpfs", 0, "mode=755") != 0)
        return false;
    return mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0
        && mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0
        && mknod("/dev/urandom", S_IFCHR | 0666, makedev(1, 9)) == 0 && symlink("/proc/self/fd/1", "/dev/stdout") == 0;
}

void setup_stream(int fd, Stream how, int captured, int null)
{
    if (how == Stream::Closed)
        close(fd);
    else if (how == Stream::DevNull)
        dup2(null, fd);
    else
        dup2(captured, fd);
}

Ran run_lagoon(const Invocation& inv, const fs::path& cwd, const fs::path& scene)
{
    std::vector<std::string> args = { LAGOON_BINARY };
    for (std::string a : inv.args) {
        auto at = a.find("{scene}");
        if (at != std::string::npos)
            a.replace(at, 7, scene.string());
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2], report[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(report) != 0)
        return Ran{};
    int null = open("/dev/null", O_RDWR);
    fs::path removed = cwd / "removed";
    if (inv.cwd_removed)
        fs::create_directory(removed);

    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        close(err[0]);
        close(report[0]);
        if (chdir((inv.cwd_removed ? removed : cwd).c_str()) != 0)
            _exit(120);
        if (inv.cwd_removed && rmdir(removed.c_str()) != 0)
            _exit(120);
        for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            signal(sig, SIG_DFL);
        if (inv.ignored)
            signal(inv.ignored, SIG_IGN);
        bool private_dev = inv.private_dev && geteuid() == 0;
        if (private_dev && !make_private_dev())
            _exit(121);
        setup_stream(0, inv.in, null, null);
        setup_stream(1, inv.out, out[1], null);
        setup_stream(2, inv.err, err[1], null);
        for (int fd : { out[1], err[1], null }) {
            if (fd > 2)
                close(fd);
        }
        if (!private_dev) {
            close(report[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Run it, then look at the devices it was given, in its namespace.
        pid_t grandchild = fork();
        if (grandchild == 0) {
            close(report[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(grandchild, &status, 0);
        char kinds[3] = { kind_of("/dev/null"), kind_of("/dev/full"), kind_of("/dev/stdout") };
        if (write(report[1], kinds, sizeof kinds) != sizeof kinds)
            _exit(122);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 123);
    }
    close(out[1]);
    close(err[1]);
    close(report[1]);
    close(null);
    // A pipe whose reader is gone before anything is written, as in `| true`.
    if (inv.out == Stream::ClosedPipe)
        close(out[0]);
    if (inv.err == Stream::ClosedPipe)
        close(err[0]);

    Ran ran;
    std::thread read_out([&] {
        if (inv.out != Stream::ClosedPipe)
            ran.out = read_all(out[0]);
    });
    std::thread read_err([&] {
        if (inv.err != Stream::ClosedPipe)
            ran.err = read_all(err[0]);
    });

    auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    bool ended = false;
    auto poll_until = [&](Clock::time_point until) {
        while (!ended && Clock::now() < until) {
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    if (!inv.signals.empty() && inv.signal_once_recording) {
        while (!ended && Clock::now() < deadline && !has_temporary(cwd))
            poll_until(Clock::now() + std::chrono::milliseconds(5));
    }
    for (size_t i = 0; i < inv.signals.size() && !ended; i++) {
        poll_until(Clock::now() + std::chrono::milliseconds(300));
        if (ended)
            break;
        kill(child, inv.signals[i]);
        ran.ended_after = static_cast<int>(i);
    }
    poll_until(deadline);
    if (!ended) {
        ran.timed_out = true;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    read_out.join();
    read_err.join();
    for (int fd : { out[0], err[0] }) {
        if (fcntl(fd, F_GETFD) >= 0)
            close(fd);
    }
    ran.devices = read_all(report[0]);
    close(report[0]);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ran;
}

int recorded_frames(const fs::path& path, std::string& error)
{
    DecodedGif gif;
    if (!decode_gif(path.string(), gif, error))
        return -1;
    return static_cast<int>(gif.frames.size());
}

TEST(Robustness, SignalsDescriptorsAndOddFiles)
{
    struct Expect {
        int code = 0;
        int killed_by = 0;
        std::string err{};  // standard error, exactly ("{scene}" for the scene directory)
        bool banner = true;  // standard output is the banner
        int frames = 0;  // in the recording r.gif: N exactly; 0: none made; -1: at least one and fewer than a full run
        int ended_after = -1;  // the signal (index) that ended it
        std::string devices = "ccl";  // a private /dev afterwards
    };
    struct Case {
        const char* name;
        Invocation run;
        Expect expect;
        std::function<void(const fs::path& cwd, const fs::path& scene)> prepare = nullptr;
        std::function<void(const fs::path& cwd, const fs::path& scene, const Ran&)> check = nullptr;
    };
    const std::vector<std::string> record3
        = { "--headless", "--scene", "{scene}", "--key-at", "3", "--record", "r.gif" };
    const std::vector<std::string> paced = { "--headless", "--scene", "{scene}", "--fps", "20", "--record", "r.gif" };
    auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const std::string long_name = std::string(251, 'n') + ".gif";
    const Case cases[] = {
        { "standard input closed", { record3, Stream::Closed }, { 0, 0, "", true, 3 } },
        { "standard output closed", { record3, Stream::DevNull, Stream::Closed }, { 0, 0, "", false, 3 } },
        { "standard error closed", { record3, Stream::DevNull, Stream::Captured, Stream::Closed },
            { 0, 0, "", true, 3 } },
        { "all three closed", { record3, Stream::Closed, Stream::Closed, Stream::Closed }, { 0, 0, "", false, 3 } },
        { "output and errors into a pipe closed early",
            { { "--headless", "--scene", "{scene}", "--record", "r.gif" }, Stream::DevNull, Stream::ClosedPipe,
                Stream::ClosedPipe },
            { 1, 0, "", false, full_run_frames } },
        { "output into a pipe closed early", { record3, Stream::DevNull, Stream::ClosedPipe },
            { 1, 0, "lagoon: cannot write to standard output: Broken pipe\n", false, 3 } },
        { "SIGHUP while recording",
            { paced, Stream::DevNull, Stream::Captured, Stream::Captured, 0, false, false, { SIGHUP } },
            { 0, 0, "", true, -1, 0 } },
        { "SIGINT while recording",
            { paced, Stream::DevNull, Stream::Captured, Stream::Captured, 0, false, false, { SIGINT } },
            { 0, 0, "", true, -1, 0 } },
        { "SIGTERM while recording",
            { paced, Stream::DevNull, Stream::Captured, Stream::Captured, 0, false, false, { SIGTERM } },
            { 0, 0, "", true, -1, 0 } },
        { "SIGINT ignored from the start stays ignored",
            { paced, Stream::DevNull, Stream::Captured, Stream::Captured, SIGINT, false, false, { SIGINT, SIGTERM } },
            { 0, 0, "", true, -1, 1 } },
        { "SIGHUP ignored from the start (nohup) stays ignored",
            { paced, Stream::DevNull, Stream::Captured, Stream::Captured, SIGHUP, false, false, { SIGHUP, SIGINT } },
            { 0, 0, "", true, -1, 1 } },
        { "SIGTERM while waiting for a FIFO's reader at start-up",
            { with(record3, { "--record", "fifo" }), Stream::DevNull, Stream::Captured, Stream::Captured, 0, false,
                false, { SIGTERM }, false },
            { -1, SIGTERM, "", false, 0, 0 },
            [](const fs::path& cwd, const fs::path&) { mkfifo((cwd / "fifo").c_str(), 0644); } },
        { "a FIFO as the first scene file", { record3 },
            { 1, 0, "lagoon: cannot open {scene}/dia.col: not a regular file (a FIFO)\n", false, 0 },
            [](const fs::path&, const fs::path& scene) {
                fs::remove(scene / "dia.col");
                mkfifo((scene / "dia.col").c_str(), 0644);
            } },
        { "a FIFO as the last scene file", { record3 },
            { 1, 0, "lagoon: cannot open {scene}/diaenoit.zvf: not a regular file (a FIFO)\n", false, 0 },
            [](const fs::path&, const fs::path& scene) {
                fs::remove(scene / "diaenoit.zvf");
                mkfifo((scene / "diaenoit.zvf").c_str(), 0644);
            } },
        { "a directory as a scene file", { record3 },
            { 1, 0, "lagoon: cannot open {scene}/sol.zvf: Is a directory\n", false, 0 },
            [](const fs::path&, const fs::path& scene) {
                fs::remove(scene / "sol.zvf");
                fs::create_directory(scene / "sol.zvf");
            } },
        { "recording to /dev/null",
            { { "--headless", "--scene", "{scene}", "--key-at", "2", "--record", "/dev/null" }, Stream::DevNull,
                Stream::Captured, Stream::Captured, 0, false, true },
            { 0, 0, "", true, 0 } },
        { "recording to /dev/full",
            { { "--headless", "--scene", "{scene}", "--key-at", "2", "--record", "/dev/full" }, Stream::DevNull,
                Stream::Captured, Stream::Captured, 0, false, true },
            { 1, 0, "lagoon: cannot write /dev/full: No space left on device\n", false, 0 } },
        { "recording to /dev/stdout, a pipe",
            { { "--headless", "--scene", "{scene}", "--key-at", "2", "--record", "/dev/stdout" }, Stream::DevNull,
                Stream::Captured, Stream::Captured, 0, false, true },
            { 0, 0, "", false, 0 }, nullptr,
            [](const fs::path& cwd, const fs::path&, const Ran& ran) {
                // The GIF, then the banner after its end.
                ASSERT_GT(ran.out.size(), sizeof banner);
                EXPECT_EQ(ran.out.substr(ran.out.size() - (sizeof banner - 1)), banner);
                std::ofstream(cwd / "piped.gif", std::ios::binary)
                    << ran.out.substr(0, ran.out.size() - (sizeof banner - 1));
                std::string error;
                EXPECT_EQ(recorded_frames(cwd / "piped.gif", error), 2) << error;
            } },
        { "a read-only recording", { record3 },
            { 1, 0, "lagoon: cannot write r.gif: the file is read-only (--force replaces it)\n", false, 0 },
            [](const fs::path& cwd, const fs::path&) {
                std::ofstream(cwd / "r.gif") << "older";
                fs::permissions(cwd / "r.gif", fs::perms::owner_read | fs::perms::group_read);
            },
            [](const fs::path& cwd, const fs::path&, const Ran&) { EXPECT_EQ(slurp(cwd / "r.gif"), "older"); } },
        { "a read-only recording, forced", { with(record3, { "--force" }) }, { 0, 0, "", true, 3 },
            [](const fs::path& cwd, const fs::path&) {
                std::ofstream(cwd / "r.gif") << "older";
                fs::permissions(cwd / "r.gif", fs::perms::owner_read | fs::perms::group_read);
            },
            [](const fs::path& cwd, const fs::path&, const Ran&) {
                EXPECT_EQ(fs::status(cwd / "r.gif").permissions(), fs::perms::owner_read | fs::perms::group_read);
            } },
        { "a private recording stays private", { record3 }, { 0, 0, "", true, 3 },
            [](const fs::path& cwd, const fs::path&) {
                std::ofstream(cwd / "r.gif") << "older";
                fs::permissions(cwd / "r.gif", fs::perms::owner_read | fs::perms::owner_write);
            },
            [](const fs::path& cwd, const fs::path&, const Ran&) {
                EXPECT_EQ(fs::status(cwd / "r.gif").permissions(), fs::perms::owner_read | fs::perms::owner_write);
            } },
        { "a 255-character recording name",
            { { "--headless", "--scene", "{scene}", "--key-at", "2", "--record", long_name } }, { 0, 0, "", true, 0 },
            nullptr,
            [&](const fs::path& cwd, const fs::path&, const Ran&) {
                std::string error;
                EXPECT_EQ(recorded_frames(cwd / long_name, error), 2) << error;
            } },
        // A recording's name says its format, so the scene file is reached through a second name.
        { "a scene file as the recording", { { "--headless", "--scene", "{scene}", "--record", "sol.gif" } },
            { 1, 0, "", false, 0 },
            [](const fs::path& cwd, const fs::path& scene) {
                fs::create_hard_link(scene / "sol.zvf", cwd / "sol.gif");
            },
            [](const fs::path&, const fs::path& scene, const Ran& ran) {
                EXPECT_EQ(ran.err, "lagoon: cannot write sol.gif: the file is one of the inputs\n");
                SceneDir fresh;
                fresh.write_standard();
                EXPECT_EQ(slurp(scene / "sol.zvf"), slurp(fresh.path() / "sol.zvf"));
            } },
        { "current directory removed, scene given by its full name",
            { { "--headless", "--scene", "{scene}", "--key-at", "2" }, Stream::DevNull, Stream::Captured,
                Stream::Captured, 0, true },
            { 0, 0, "", true, 0 } },
        { "current directory removed, scene given relative to it",
            { { "--headless", "--scene", "data", "--key-at", "2" }, Stream::DevNull, Stream::Captured, Stream::Captured,
                0, true },
            { 1, 0, "lagoon: cannot open scene directory data: the current directory no longer exists\n", false, 0 } },
        { "current directory removed, no scene given: the default scene",
            { { "--headless", "--key-at", "2" }, Stream::DevNull, Stream::Captured, Stream::Captured, 0, true },
            { 0, 0, "", true, 0 } },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDir scene;
        scene.write_standard();
        SceneDir work;
        if (c.prepare)
            c.prepare(work.path(), scene.path());
        Ran ran = run_lagoon(c.run, work.path(), scene.path());
        if (ran.code == 121) {
            // Root without the right to a mount namespace: these cases would
            // put the machine's own devices at stake.
            std::fprintf(stderr, "skipped (no private /dev to be had): %s\n", c.name);
            continue;
        }
        if (ran.timed_out) {
            ADD_FAILURE() << "hung";
            continue;
        }
        EXPECT_EQ(ran.code, c.expect.code) << ran.err;
        EXPECT_EQ(ran.killed_by, c.expect.killed_by);
        if (!c.check || !c.expect.err.empty()) {
            std::string want = c.expect.err;
            auto at = want.find("{scene}");
            if (at != std::string::npos)
                want.replace(at, 7, scene.path().string());
            EXPECT_EQ(ran.err, want);
        }
        if (c.expect.banner) {
            EXPECT_EQ(ran.out, banner);
        } else if (c.run.out == Stream::Captured && !c.check) {
            EXPECT_EQ(ran.out, "");
        }
        EXPECT_EQ(ran.ended_after, c.expect.ended_after);
        if (c.run.private_dev && geteuid() == 0) {
            EXPECT_EQ(ran.devices, c.expect.devices) << "devices replaced";
        }
        EXPECT_FALSE(has_temporary(work.path())) << "a temporary file is left";

        fs::path recording = work.path() / "r.gif";
        if (c.expect.frames == 0 && !fs::exists(recording)) {
            // nothing was to be recorded, and nothing was
        } else if (c.expect.frames != 0 && c.expect.code == 1 && !fs::exists(recording)) {
            ADD_FAILURE() << "no recording";
        } else if (c.expect.frames != 0) {
            std::string error;
            int frames = recorded_frames(recording, error);
            if (c.expect.frames > 0) {
                EXPECT_EQ(frames, c.expect.frames) << error;
            } else {
                EXPECT_GE(frames, 1) << error;
                EXPECT_LT(frames, full_run_frames);
            }
            EXPECT_EQ(slurp(recording).find("Lagoon Project"), std::string::npos) << "the banner in the recording";
        } else if (!c.prepare) {
            ADD_FAILURE() << "a recording was made";
        }
        if (c.check)
            c.check(work.path(), scene.path(), ran);
    }
}

}  // namespace
}  // namespace lagoon::test
