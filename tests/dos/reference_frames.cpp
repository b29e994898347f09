// The desktop's side of the DOS checks: plays a scene on the emulated PC, as
// the desktop build does, and writes the frames of chosen key tests.
//
//   dos_reference SCENE_DIR OUT_DIR [PASS...]
//       plays the scene of SCENE_DIR; writes OUT_DIR/pass_N.raw for each pass
//       N listed (64,000 palette indices, then 256 x 3 DAC levels as shown,
//       6 bits each) and OUT_DIR/key_tests.txt (how many key tests the run
//       made); the banner and messages go to standard output and standard
//       error; the exit status is the program's.
//   dos_reference --sine
//       prints the water's sine for every phase 0..360 as LAGOON.COM /S does.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <unistd.h>

#include "pc.h"
#include "random.h"
#include "scene.h"

namespace {

class Recorder : public lagoon::PcHooks {
public:
    Recorder(std::string out_dir, std::set<int> passes)
        : out_dir_(std::move(out_dir))
        , passes_(std::move(passes))
    {
    }

    bool key_test() override
    {
        ++pass_;
        if (passes_.count(pass_)) {
            uint8_t dac[256][3];
            lagoon::shown_dac(dac);
            std::string name = out_dir_ + "/pass_" + std::to_string(pass_) + ".raw";
            FILE* f = std::fopen(name.c_str(), "wb");
            bool ok = f && std::fwrite(vga_window, 1, lagoon::screen_bytes, f) == lagoon::screen_bytes
                && std::fwrite(dac, 1, sizeof dac, f) == sizeof dac;
            if (f && std::fclose(f) != 0)
                ok = false;
            if (!ok) {
                std::fprintf(stderr, "dos_reference: cannot write %s\n", name.c_str());
                std::exit(2);
            }
        }
        return false;
    }

    int passes() const { return pass_; }

private:
    std::string out_dir_;
    std::set<int> passes_;
    int pass_ = 0;
};

void print_sine_table()
{
    const int16_t r = 3;
    for (int16_t phase = 0; phase <= 360; phase++) {
        float a = static_cast<float>(phase);
        double s = sin(a * 0.005);
        int16_t d = static_cast<int16_t>(sin(a * 0.005) * r);
        uint64_t bits;
        std::memcpy(&bits, &s, sizeof bits);
        std::printf("%d %016llx %d\n", phase, static_cast<unsigned long long>(bits), d);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--sine") == 0) {
        print_sine_table();
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: dos_reference SCENE_DIR OUT_DIR [PASS...] | --sine\n");
        return 2;
    }
    std::set<int> passes;
    for (int i = 3; i < argc; i++) {
        char* end = nullptr;
        long n = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || n < 1 || n > 100000) {
            std::fprintf(stderr, "dos_reference: bad pass number %s\n", argv[i]);
            return 2;
        }
        passes.insert(static_cast<int>(n));
    }
    std::error_code ec;
    std::string out = std::filesystem::absolute(argv[2], ec).string();
    if (ec || !std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "dos_reference: no directory %s\n", argv[2]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "dos_reference: no directory %s\n", argv[1]);
        return 2;
    }
    Recorder recorder(out, passes);
    lagoon::pc_reset(&recorder);
    restart_random();
    int status = lagoon_main();
    std::fflush(stdout);
    std::string count_name = out + "/key_tests.txt";
    FILE* f = std::fopen(count_name.c_str(), "w");
    if (!f || std::fprintf(f, "%d\n", recorder.passes()) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "dos_reference: cannot write %s\n", count_name.c_str());
        return 2;
    }
    return status;
}
