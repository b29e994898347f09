#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "run.h"

int main(int argc, char** argv)
{
    lagoon::CommandLine command;
    std::string error;
    if (!lagoon::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
        std::fprintf(stderr, "lagoon: %s\n%s", error.c_str(), lagoon::usage);
        return 2;
    }
    if (command.help) {
        std::fputs(lagoon::usage, stdout);
        return 0;
    }
    if (command.version) {
        std::fputs(lagoon::version_text, stdout);
        return 0;
    }
    return lagoon::play(command.run);
}
