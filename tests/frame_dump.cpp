// The desktop's frames, for the other builds to be compared with: plays a
// scene on the emulated PC exactly as the desktop build does and writes every
// key-test frame, each the 64,000 palette indices and then the 256 x 3 DAC
// levels as shown (6 bits each). The banner and messages go to standard output
// and standard error as the program prints them; the exit status is the
// program's.
//
//   frame_dump SCENE_DIR FRAMES_FILE [KEY_AT]
//       KEY_AT: a key is pressed during that pass (1 = the first)
//   frame_dump --sine
//       the water's sine for every phase 0..360, as the DOS build's /S prints it
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "scene/scene.h"

namespace {

class Dump : public lagoon::PcHooks {
public:
    Dump(FILE* out, long key_at)
        : out_(out)
        , key_at_(key_at)
    {
    }

    bool key_test() override
    {
        ++pass_;
        uint8_t dac[256][3];
        lagoon::shown_dac(dac);
        written_ = written_ && std::fwrite(vga_window, 1, lagoon::screen_bytes, out_) == lagoon::screen_bytes
            && std::fwrite(dac, 1, sizeof dac, out_) == sizeof dac;
        return key_at_ > 0 && pass_ >= key_at_;
    }

    bool written() const { return written_; }

private:
    FILE* out_;
    long key_at_;
    long pass_ = 0;
    bool written_ = true;
};

// The sine as the water forms it, and the push the water takes from it: the
// water's own table, made as the program makes it at start-up.
void print_sine_table()
{
    RippleTable table;
    make_ripple(table, 3);
    for (int16_t phase = 0; phase <= 360; phase++) {
        float a = static_cast<float>(phase);
        double s = sin(a * 0.005);
        int16_t d = table.push[phase];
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
    if (argc < 3 || argc > 4) {
        std::fputs("usage: frame_dump SCENE_DIR FRAMES_FILE [KEY_AT] | --sine\n", stderr);
        return 2;
    }
    long key_at = 0;
    if (argc == 4) {
        char* end = nullptr;
        key_at = std::strtol(argv[3], &end, 10);
        if (*end != '\0' || key_at < 0) {
            std::fprintf(stderr, "frame_dump: bad pass number %s\n", argv[3]);
            return 2;
        }
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    Dump dump(out, key_at);
    int status = lagoon::run_program(&dump);
    std::fflush(stdout);
    if (std::fclose(out) != 0 || !dump.written()) {
        std::fprintf(stderr, "frame_dump: cannot write %s\n", argv[2]);
        return 2;
    }
    return status;
}
