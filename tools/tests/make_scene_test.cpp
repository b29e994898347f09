// The default scene in data/ is generated: running the generator again must
// give the committed files byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A failed open doesn't stop the test: the vector comes back empty, so the caller's size check
    // fails too and the loop still reaches its clean-up.
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MakeScene, RegeneratesTheCommittedFiles)
{
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char dir_template[] = "/tmp/lagoon-make-scene-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    std::string command = std::string("'") + LAGOON_MAKE_SCENE + "' '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    struct Expected {
        const char* name;
        size_t size;
    };
    // A .col holds 256 entries of 3 bytes; a .zvf has 6 bytes before one byte per pixel, so
    // sol.zvf is 6 + 1225 = 1231.
    const Expected files[] = { { "dia.col", 768 }, { "noit.col", 768 }, { "sol.zvf", 6 + 35 * 35 },
        { "lua.zvf", 6 + 32 * 32 }, { "diaenoit.zvf", 6 + 320 * 200 } };
    for (const Expected& f : files) {
        std::vector<char> made = slurp(dir + "/" + f.name);
        std::vector<char> committed = slurp(std::string(LAGOON_DATA_DIR) + "/" + f.name);
        EXPECT_EQ(made.size(), f.size) << f.name;
        // Compared inside EXPECT_TRUE so that a mismatch prints this hint, not thousands of bytes.
        EXPECT_TRUE(made == committed) << f.name << " differs from data/: remake it with "
                                       << "'make_scene data' from the build directory's tools/";
        std::remove((dir + "/" + f.name).c_str());
    }
    // Removes only an empty directory, hence after the files.
    std::remove(dir.c_str());
}

}  // namespace
