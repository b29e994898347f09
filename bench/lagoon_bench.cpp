// How fast the scene runs with nothing holding it back.
//   frame:       the drawing steps of one day frame on the default scene:
//                erase, move, sun, horizon strip, water
//   frame_plain: the same frame written plainly for this machine, the floor
//                the frame is compared with: a plain screen array instead of
//                the platform's window, the water's source rows and pushes
//                worked out once, each row blended by its random bits in the
//                compiler's vectors and copied run by run. It is checked to
//                draw the same bytes as the program before it is timed.
//   full_run:    a whole unpaced headless run, start-up to banner (236
//                frames), compared with 236 plain frames; its counter
//                frame_to_frame_us is the time from the first frame to the
//                last over the frames between
//   record_gif:  the same run recorded to a GIF (in a temporary directory),
//                compared with the unrecorded full_run: what recording costs
//                on the cores the benchmark may use
// At the end each figure is printed as a multiple of its floor (the medians
// when --benchmark_repetitions is given).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "host/run/run.h"
#include "pc/pc.h"
#include "scene/random.h"
#include "scene/scene.h"
#include "video/video.h"

namespace {

const std::string scene_dir = LAGOON_DATA_DIR;

// The default scene on the emulated screen, as the program leaves it before
// its first frame.
struct Scene {
    uint8_t p2[256][3];
    uint8_t sol[35][35];
    uint8_t solb[320][37];
    uint8_t buff[320][10];
    RippleTable ripples;
    JitterTable jitter;
};

bool start(benchmark::State& state, Scene& s)
{
    std::string dir = scene_dir + "/";
    ZVFh zvf;
    lagoon::pc_reset(nullptr);
    restart_random();
    if (!read_palette((dir + scene_file_names[dia_col]).c_str(), Pal_Array)
        || !read_palette((dir + scene_file_names[noit_col]).c_str(), s.p2)
        || !read_sprite((dir + scene_file_names[sol_zvf]).c_str(), zvf, &s.sol[0][0], sun_size)) {
        state.SkipWithError("cannot read the scene");
        return false;
    }
    setmode(0x13);
    draw_background((dir + scene_file_names[diaenoit_zvf]).c_str(), zvf);
    make_ripple(s.ripples, 3);
    make_jitter(s.jitter);
    save_horizon(s.buff, 3);
    save_sky_band(s.solb);
    return true;
}

void frame(benchmark::State& state)
{
    static Scene s;
    if (!start(state, s))
        return;
    int16_t ps = 150;
    int16_t b = 0;
    for (auto _ : state) {
        erase_sprite(ps, s.solb);
        ps = static_cast<int16_t>(ps + 3 > 174 ? 150 : ps + 3);
        draw_sun(ps, s.sol);
        restore_horizon(s.buff);
        reflect(b, s.ripples, s.jitter);
        benchmark::DoNotOptimize(vga_window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frame)->Unit(benchmark::kMicrosecond);

// The plain frame's state: the screen as a plain array and what the program
// works out per row, worked out once.
struct Plain {
    uint8_t screen[65536];
    const Scene* scene;
    uint16_t source[93][2];  // a row's two source rows, as screen offsets
    int16_t push[phases];
    int16_t same[phases];  // how many phases from this one to 360 push alike
    uint32_t draw;  // the next draw, in the jitter table's period
    uint32_t random;
    int16_t b;
};

void plain_start(Plain& p, const Scene& s)
{
    std::memcpy(p.screen, vga_window, sizeof p.screen);
    p.scene = &s;
    for (int k = 0; k < 93; k++) {
        int top = (238 - 3 * k) / 2 - 4;
        for (int bit = 0; bit < 2; bit++) {
            int dy = top + bit;
            p.source[k][bit] = static_cast<uint16_t>((dy < 0 ? -dy / 3 : dy) * 320);
        }
    }
    std::memcpy(p.push, s.ripples.push, sizeof p.push);
    p.same[phases - 1] = 1;
    for (int a = phases - 2; a >= 0; a--)
        p.same[a] = static_cast<int16_t>(p.push[a] == p.push[a + 1] ? p.same[a + 1] + 1 : 1);
    p.random = random_state;
    p.draw = random_steps_between(random_first_state, p.random) % jitter_period;
    p.b = 0;
}

void plain_frame(Plain& p, int16_t erased, int16_t ps)
{
    const Scene& s = *p.scene;
    uint8_t* screen = p.screen;
    for (int sx = std::max(erased - 19, 0); sx <= std::min(erased + 16, 318); sx++)
        for (int k = 0; k < sky_rows; k++)
            screen[(sky_top + k) * 320 + sx] = s.solb[sx][k];
    for (int j = 0; j < 33; j++) {
        int sx = ps - 17 + j;
        if (sx < 0 || sx > 318)
            continue;
        for (int k = 0; k < 35; k++) {
            uint8_t c = s.sol[j + 1][k];
            uint8_t& pixel = screen[(20 + k) * 320 + sx];
            if (c != 0 && pixel > 127)
                pixel = c;
        }
    }
    for (int k = 0; k < 8; k++)
        for (int x = 0; x < 320; x++)
            screen[(horizon_top + k) * 320 + x] = s.buff[x][k];
    for (int k = 0; k < 93; k++) {
        int y = 110 + k;
        const uint8_t* row0 = screen + p.source[k][0];
        const uint8_t* row1 = screen + p.source[k][1];
        const uint8_t* bits = &s.jitter.bits[p.draw / 8];
        uint8_t row[320];
        for (int x = 0; x < 320; x += 16) {
            uint8_t mask[16];
            std::memcpy(mask, bit_masks.of[bits[x / 8]], 8);
            std::memcpy(mask + 8, bit_masks.of[bits[x / 8 + 1]], 8);
            for (int i = 0; i < 16; i++)
                row[x + i] = static_cast<uint8_t>(row0[x + i] ^ ((row0[x + i] ^ row1[x + i]) & mask[i]));
        }
        int phase = p.b + 1;
        for (int x = 0; x < 320;) {
            int n = std::min<int>(p.same[phase], 320 - x);
            int d = y + p.push[phase];
            if (d < 200)
                std::memcpy(screen + d * 320 + x, row + x, static_cast<size_t>(n));
            x += n;
            phase = (phase + n) % phases;
        }
        p.b = static_cast<int16_t>((p.b + 12) % 360);
        p.draw = (p.draw + 320) % jitter_period;
    }
    p.random = random_skip(p.random, 93 * 320);
}

// The plain frame draws what the program draws, frame after frame.
bool plain_matches(Scene& s)
{
    static Plain p;
    plain_start(p, s);
    uint32_t random = random_state;
    int16_t ps = 150;
    int16_t b = 0;
    bool same = true;
    for (int frame = 0; frame < 40 && same; frame++) {
        int16_t next = static_cast<int16_t>(ps + 3 > 174 ? 150 : ps + 3);
        erase_sprite(ps, s.solb);
        draw_sun(next, s.sol);
        restore_horizon(s.buff);
        reflect(b, s.ripples, s.jitter);
        plain_frame(p, ps, next);
        ps = next;
        same = std::memcmp(p.screen, vga_window, lagoon::screen_bytes) == 0 && p.random == random_state && p.b == b;
    }
    random_state = random;
    return same;
}

void frame_plain(benchmark::State& state)
{
    static Scene s;
    static Plain p;
    if (!start(state, s))
        return;
    if (random_steps_between(random_first_state, random_state) % 8 != 0 || !plain_matches(s)) {
        state.SkipWithError("the plain frame does not draw what the program draws");
        return;
    }
    if (!start(state, s))
        return;
    plain_start(p, s);
    int16_t ps = 150;
    for (auto _ : state) {
        int16_t next = static_cast<int16_t>(ps + 3 > 174 ? 150 : ps + 3);
        plain_frame(p, ps, next);
        ps = next;
        benchmark::DoNotOptimize(p.screen);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frame_plain)->Unit(benchmark::kMicrosecond);

// Includes reading the scene files, once per run.
// frame_to_frame_us: the time from a run's first frame to its last, over the
// frames between, without the start-up (the browser's figure is the same).
void full_run(benchmark::State& state)
{
    int frames = 0;
    double between = 0;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point first, last;
        int run_frames = 0;
        int status = lagoon::run_observed(scene_dir, [&](int, const uint8_t*, const uint8_t(*)[3]) {
            last = std::chrono::steady_clock::now();
            if (run_frames++ == 0)
                first = last;
            return false;
        });
        if (status != 0 || run_frames < 2) {
            state.SkipWithError("the run failed");
            return;
        }
        frames += run_frames;
        between += std::chrono::duration<double, std::micro>(last - first).count() / (run_frames - 1);
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["frame_to_frame_us"] = benchmark::Counter(between, benchmark::Counter::kAvgIterations);
}
BENCHMARK(full_run)->Unit(benchmark::kMillisecond);

void record_gif(benchmark::State& state)
{
    char dir[] = "/tmp/lagoon_bench.XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    lagoon::RunOptions options;
    options.scene_dir = scene_dir;
    options.fps = 0;
    options.record = std::string(dir) + "/run.gif";
    for (auto _ : state) {
        int status = lagoon::run_observed(options, [](int, const uint8_t*, const uint8_t(*)[3]) { return false; });
        if (status != 0) {
            state.SkipWithError("the recorded run failed");
            break;
        }
    }
    std::remove(options.record.c_str());
    rmdir(dir);
}
BENCHMARK(record_gif)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's table, then the frame as a multiple of the floor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median))
                continue;
            if (median || !medians_[name]) {
                times_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
                medians_[name] = median;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Each figure against its floor: the floor's time, times a count.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        struct Ratio {
            const char* figure;
            const char* floor;
            int times;
            const char* floor_name;
        };
        const Ratio ratios[] = {
            { "frame", "frame_plain", 1, "frame_plain" },
            { "full_run", "frame_plain", passes_per_run, "236 x frame_plain" },
            { "record_gif", "full_run", 1, "full_run" },
        };
        for (const Ratio& r : ratios) {
            if (!times_.count(r.figure) || !times_.count(r.floor) || times_[r.floor] <= 0)
                continue;
            double figure = times_[r.figure];
            double floor = times_[r.floor] * r.times;
            std::printf("%s / %s: %.2f (%s against %s%s)\n", r.figure, r.floor_name, figure / floor,
                shown(figure).c_str(), shown(floor).c_str(), medians_[r.figure] ? ", medians" : "");
        }
    }

private:
    // Times are kept in microseconds, whatever each benchmark's own unit.
    static std::string shown(double microseconds)
    {
        char text[32];
        if (microseconds >= 1000)
            std::snprintf(text, sizeof text, "%.2f ms", microseconds / 1000);
        else
            std::snprintf(text, sizeof text, "%.1f us", microseconds);
        return text;
    }

    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
