// How fast the scene runs with nothing holding it back.
//   frame:    the eight steps of one frame on the default scene (a day frame)
//   full_run: a whole unpaced headless run, start-up to banner (236 frames)
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "assets.h"
#include "pc.h"
#include "run.h"
#include "scene.h"
#include "video.h"

namespace {

const std::string scene_dir = LAGOON_DATA_DIR;

void frame(benchmark::State& state)
{
    std::string dir = scene_dir + "/";
    static uint8_t p2[256][3], sol[35][35], solb[320][37], buff[320][10];
    ZVFh zvf;
    lagoon::pc_reset(nullptr);
    if (!read_palette((dir + "dia.col").c_str(), Pal_Array) || !read_palette((dir + "noit.col").c_str(), p2)
        || !read_sprite((dir + "sol.zvf").c_str(), zvf, &sol[0][0], sun_size)) {
        state.SkipWithError("cannot read the scene");
        return;
    }
    setmode(0x13);
    draw_background((dir + "diaenoit.zvf").c_str(), zvf);
    save_horizon(buff, 3);
    save_sky_band(solb);
    int16_t ps = 150;
    int16_t b = 0;
    for (auto _ : state) {
        erase_sprite(ps, solb);
        ps = static_cast<int16_t>(ps + 3 > 174 ? 150 : ps + 3);
        draw_sun(ps, sol);
        restore_horizon(buff);
        reflect(b, 3);
        benchmark::DoNotOptimize(vga_window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frame)->Unit(benchmark::kMicrosecond);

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

}  // namespace

BENCHMARK_MAIN();
