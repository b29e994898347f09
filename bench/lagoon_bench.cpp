// How fast the scene runs with nothing holding it back.
//   frame:    the drawing steps of one day frame on the default scene: erase,
//             move, sun, horizon strip, water
//   frame_floor: what any frame must do at the least: the same random draws and
//             about as many pixel copies through the same window, with
//             nothing worked out (no ripple, no sprite tests, fixed rows)
//   full_run: a whole unpaced headless run, start-up to banner (236 frames)
// At the end the frame's time is printed as a multiple of the floor's (the
// medians when --benchmark_repetitions is given).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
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
};

bool start(benchmark::State& state, Scene& s)
{
    std::string dir = scene_dir + "/";
    ZVFh zvf;
    lagoon::pc_reset(nullptr);
    restart_random();
    if (!read_palette((dir + "dia.col").c_str(), Pal_Array) || !read_palette((dir + "noit.col").c_str(), s.p2)
        || !read_sprite((dir + "sol.zvf").c_str(), zvf, &s.sol[0][0], sun_size)) {
        state.SkipWithError("cannot read the scene");
        return false;
    }
    setmode(0x13);
    draw_background((dir + "diaenoit.zvf").c_str(), zvf);
    make_ripple(s.ripples, 3);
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
        reflect(b, s.ripples);
        benchmark::DoNotOptimize(vga_window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frame)->Unit(benchmark::kMicrosecond);

void frame_floor(benchmark::State& state)
{
    static Scene s;
    if (!start(state, s))
        return;
    const uint16_t from[2] = { offset_of(0, 108), offset_of(0, 109) };
    for (auto _ : state) {
        // The erase's 36 x 37 copies and the sun's 33 x 35.
        uint16_t line = offset_of(0, sky_top);
        for (int16_t k = 0; k < sky_rows; k++, line += 320)
            for (uint16_t x = 130; x < 166; x++)
                plot_at(line, x, s.solb[x][k]);
        line = offset_of(0, 20);
        for (int16_t k = 0; k < 35; k++, line += 320)
            for (uint16_t x = 0; x < 33; x++)
                plot_at(line, static_cast<uint16_t>(x + 133), s.sol[x + 1][k]);
        // The horizon strip's 8 x 320.
        line = offset_of(0, horizon_top);
        for (int16_t k = 0; k < 8; k++, line += 320)
            for (uint16_t x = 0; x < 320; x++)
                plot_at(line, x, s.buff[x][k]);
        // The water's 93 x 320 draws, each with a copy from one of two rows,
        // written to the rows above 200.
        uint32_t random = random_state;
        for (int16_t y = 110; y <= 202; y++) {
            uint16_t to = offset_of(0, y);
            for (uint16_t x = 0; x < 320; x++) {
                random = random_step(random);
                uint8_t c = static_cast<uint8_t>(point_at(from[random_value(random) % 2], x));
                if (y < 200)
                    plot_at(to, x, c);
            }
        }
        random_state = random;
        benchmark::DoNotOptimize(vga_window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frame_floor)->Unit(benchmark::kMicrosecond);

// Includes reading the scene files, once per run.
void full_run(benchmark::State& state)
{
    int frames = 0;
    for (auto _ : state) {
        int status = lagoon::run_observed(scene_dir, [&](int, const uint8_t*, const uint8_t(*)[3]) {
            frames++;
            return false;
        });
        if (status != 0) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(full_run)->Unit(benchmark::kMillisecond);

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
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = median;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (times_.count("frame") && times_.count("frame_floor") && times_["frame_floor"] > 0)
            std::printf("frame / frame_floor: %.2f (%.1f us against %.1f us%s)\n",
                times_["frame"] / times_["frame_floor"], times_["frame"], times_["frame_floor"],
                medians_["frame"] ? ", medians" : "");
    }

private:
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
