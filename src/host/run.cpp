#include "run.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include <SDL.h>

#include "gif_recorder.h"
#include "pc.h"
#include "scene.h"
#include "scene_path.h"
#include "window.h"

namespace lagoon {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{ false };

extern "C" void on_interrupt(int)
{
    interrupted = true;
}

// Ctrl+C or a termination request ends the run the way a key does, so a
// recording still gets its end and the terminal its banner.
class InterruptAsKey {
public:
    InterruptAsKey()
    {
        interrupted = false;
        old_int_ = std::signal(SIGINT, on_interrupt);
        old_term_ = std::signal(SIGTERM, on_interrupt);
    }
    ~InterruptAsKey()
    {
        std::signal(SIGINT, old_int_);
        std::signal(SIGTERM, old_term_);
    }
    InterruptAsKey(const InterruptAsKey&) = delete;
    InterruptAsKey& operator=(const InterruptAsKey&) = delete;

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

// Keeps frames on an even schedule; a run that falls behind picks up from
// where it is instead of rushing to catch up.
class Pacer {
public:
    explicit Pacer(double fps)
        : fps_(fps)
    {
    }

    bool paced() const { return fps_ > 0; }

    Clock::time_point next_slot()
    {
        auto now = Clock::now();
        auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
        if (frames_ == 0 || now > slot_ + period)
            slot_ = now;
        else
            slot_ += period;
        frames_++;
        return slot_;
    }

private:
    double fps_;
    long frames_ = 0;
    Clock::time_point slot_{};
};

class Session : public PcHooks {
public:
    Session(
        const RunOptions& options, double fps, std::unique_ptr<GifRecorder>& recorder, const FrameObserver* observer)
        : options_(options)
        , pacer_(fps)
        , recorder_(recorder)
        , observer_(observer)
    {
    }

    // The window opens when the program enters graphics mode and is gone
    // once it is back in text mode (in a loop: once the last run has ended).
    void mode_set(int mode) override
    {
        if (mode == 0x13 && !options_.headless && !window_) {
            std::string error;
            window_ = Window::open(target_, error);
            if (!window_)
                fatal("cannot open a window: " + error + " (--headless runs without one)");
        } else if (mode != 0x13 && !options_.loop) {
            window_.reset();
        }
    }

    void set_target(const WindowTarget& target) { target_ = target; }
    void close_window() { window_.reset(); }
    // Whether a key (or an interrupt) has ended a run.
    bool key_pressed() const { return key_pressed_; }

    bool key_test() override
    {
        pass_++;
        uint8_t dac[256][3];
        shown_dac(dac);
        std::string error;
        if (recorder_ && !recorder_->add_frame(vga_window, dac, error))
            fatal(error);
        bool key = observer_ && *observer_ && (*observer_)(pass_, vga_window, dac);
        if (pacer_.paced()) {
            auto slot = pacer_.next_slot();
            if (window_)
                window_->wait_until(slot, interrupted);
            else
                std::this_thread::sleep_until(slot);
        }
        if (window_) {
            window_->present(vga_window, dac);
            key = key || window_->key_waiting();
        }
        if (options_.key_at > 0 && pass_ >= options_.key_at)
            key = true;
        key = key || interrupted;
        key_pressed_ = key_pressed_ || key;
        return key;
    }

private:
    // A failure of the platform itself, in the middle of a run: the program
    // gets no banner, a recording in progress is thrown away.
    [[noreturn]] void fatal(const std::string& message)
    {
        recorder_.reset();
        window_.reset();
        std::fprintf(stderr, "lagoon: %s\n", message.c_str());
        std::exit(1);
    }

    const RunOptions& options_;
    Pacer pacer_;
    std::unique_ptr<GifRecorder>& recorder_;
    const FrameObserver* observer_;
    std::unique_ptr<Window> window_;
    WindowTarget target_;
    int pass_ = 0;  // counted on from run to run in a loop
    bool key_pressed_ = false;
};

// Sends standard output nowhere while it lives.
class SilentStdout {
public:
    SilentStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0)
            dup2(null, STDOUT_FILENO);
        if (null >= 0)
            close(null);
    }
    ~SilentStdout()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    SilentStdout(const SilentStdout&) = delete;
    SilentStdout& operator=(const SilentStdout&) = delete;

private:
    int saved_;
};

// Keeps what is written to standard output while it lives, for take().
class HeldStdout {
public:
    HeldStdout()
    {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(STDOUT_FILENO) : -1;
        if (saved_ >= 0)
            dup2(fileno(file_), STDOUT_FILENO);
    }
    ~HeldStdout()
    {
        restore();
        if (file_)
            std::fclose(file_);
    }
    HeldStdout(const HeldStdout&) = delete;
    HeldStdout& operator=(const HeldStdout&) = delete;

    std::string take()
    {
        restore();
        std::string text;
        if (file_) {
            std::rewind(file_);
            char block[4096];
            size_t n;
            while ((n = std::fread(block, 1, sizeof block, file_)) > 0)
                text.append(block, n);
        }
        return text;
    }

private:
    void restore()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    FILE* file_ = nullptr;
    int saved_ = -1;
};

class VideoCheck {
public:
    bool start(std::string& error)
    {
        started_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!started_) {
            error = SDL_GetError();
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; a
        // run nobody can see is not what was asked for, unless it was asked
        // for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
            error = "no display to show it on";
            return false;
        }
        return true;
    }
    ~VideoCheck()
    {
        if (started_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    bool started_ = false;
};

// The program reads its scene from the current directory; a scene directory is
// entered for the run and left afterwards.
class SceneDirectory {
public:
    bool enter(const std::string& dir, std::string& error)
    {
        if (dir.empty())
            return true;
        std::error_code ec;
        saved_ = std::filesystem::current_path(ec);
        if (!ec)
            std::filesystem::current_path(dir, ec);
        if (ec) {
            error = "cannot open scene directory " + dir + ": " + ec.message();
            saved_.clear();
            return false;
        }
        return true;
    }
    ~SceneDirectory()
    {
        if (!saved_.empty()) {
            std::error_code ec;
            std::filesystem::current_path(saved_, ec);
        }
    }

private:
    std::filesystem::path saved_;
};

int run(const RunOptions& options, const FrameObserver* observer, bool print_banner)
{
    double fps = options.fps >= 0 ? options.fps : (options.headless ? 0.0 : default_fps);

    std::string error;
    std::unique_ptr<GifRecorder> recorder;
    if (!options.record.empty()) {
        std::error_code ec;
        auto path = std::filesystem::absolute(options.record, ec);
        if (!ec)
            recorder = GifRecorder::create(path.string(), fps > 0 ? fps : default_fps, error);
        if (!recorder) {
            std::fprintf(stderr, "lagoon: %s\n",
                ec ? ("cannot write " + options.record + ": " + ec.message()).c_str() : error.c_str());
            return 1;
        }
    }

    // A window to draw in that is not there is told about before the run too.
    WindowTarget target;
    target.id = options.window_id;
    target.root = options.root_window;
    if (!options.headless && !Window::find(target, error)) {
        std::fprintf(stderr, "lagoon: %s\n", error.c_str());
        return 1;
    }
    if (target.foreign() && !std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");

    // A desktop without a display is told about before the run, not halfway.
    VideoCheck video;
    if (!options.headless && !video.start(error)) {
        std::fprintf(stderr, "lagoon: cannot open a window: %s (--headless runs without one)\n", error.c_str());
        return 1;
    }

    std::string scene_dir;
    SceneDirectory scene;
    if (!choose_scene(options.scene_dir, default_scene(), scene_dir, error) || !scene.enter(scene_dir, error)) {
        std::fprintf(stderr, "lagoon: %s\n", error.c_str());
        return 1;
    }

    InterruptAsKey interrupts;
    Session session(options, fps, recorder, observer);
    session.set_target(target);
    int status;
    std::string last_words;  // a loop's banner: only the last run's is shown
    do {
        if (!print_banner) {
            SilentStdout quiet;
            status = run_program(&session);
        } else if (options.loop) {
            HeldStdout held;
            status = run_program(&session);
            last_words = held.take();
        } else {
            status = run_program(&session);
        }
    } while (options.loop && status == 0 && !session.key_pressed());
    session.close_window();
    std::fputs(last_words.c_str(), stdout);
    std::fflush(stdout);

    if (recorder && status == 0 && !recorder->finish(error)) {
        std::fprintf(stderr, "lagoon: %s\n", error.c_str());
        return 1;
    }
    return status;
}

}  // namespace

int play(const RunOptions& options)
{
    return run(options, nullptr, true);
}

int run_observed(const std::string& scene_dir, const FrameObserver& observer)
{
    RunOptions options;
    options.scene_dir = scene_dir;
    options.headless = true;
    options.fps = 0;
    return run(options, &observer, false);
}

int run_observed(RunOptions options, const FrameObserver& observer)
{
    options.headless = true;
    return run(options, &observer, false);
}

}  // namespace lagoon
