// Golden runs: a digest of every key-test frame of a run, screen and DAC, one
// line per frame. The checked-in files under tests/golden/ are made by
// scripts/remake-golden.
#ifndef LAGOON_TESTS_GOLDEN_H
#define LAGOON_TESTS_GOLDEN_H

#include <string>

namespace lagoon::test {

// key_at 0: the full run.
std::string golden_run(const std::string& scene_dir, int key_at, int& status);

}  // namespace lagoon::test

#endif
