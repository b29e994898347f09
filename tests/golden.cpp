#include "golden.h"

#include <cinttypes>
#include <cstdio>

#include "host/run/run.h"
#include "pc/pc.h"

namespace lagoon::test {

namespace {

// FNV-1a, 64 bits: a fingerprint for equality, nothing more.
uint64_t fnv1a(const uint8_t* p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

std::string golden_run(const std::string& scene_dir, int key_at, int& status)
{
    std::string text;
    status = run_observed(scene_dir, [&](int pass, const uint8_t* screen, const uint8_t dac[256][3]) {
        char line[80];
        std::snprintf(line, sizeof line, "%3d %016" PRIx64 " %016" PRIx64 "\n", pass, fnv1a(screen, screen_bytes),
            fnv1a(&dac[0][0], 768));
        text += line;
        return key_at > 0 && pass >= key_at;
    });
    return text;
}

}  // namespace lagoon::test
