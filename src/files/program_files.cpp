#include "files/program_files.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// Set by this folder's CMakeLists.txt, which says where modules are installed.
#ifndef LAGOON_MODULE_FROM_BINDIR
#error "the modules' place is not configured"
#endif

namespace lagoon {

std::string program_directory()
{
    std::vector<char> name(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", name.data(), name.size());
        if (n < 0)
            return "";
        if (static_cast<size_t>(n) < name.size()) {
            std::string path(name.data(), static_cast<size_t>(n));
            auto slash = path.find_last_of('/');
            return slash == std::string::npos ? "" : path.substr(0, slash + 1);
        }
        name.resize(name.size() * 2);
    }
}

void* module_entry(const char* name, const char* entry, std::string& reason)
{
    struct Outcome {
        void* entry = nullptr;
        std::string failure;
    };
    static std::mutex lock;
    static std::map<std::string, Outcome> known;
    std::lock_guard<std::mutex> hold(lock);
    const std::string key = std::string(name) + "/" + entry;
    auto found = known.find(key);
    if (found != known.end()) {
        reason = found->second.failure;
        return found->second.entry;
    }

    Outcome outcome;
    const std::filesystem::path program = program_directory();
    const std::filesystem::path installed = (program / LAGOON_MODULE_FROM_BINDIR).lexically_normal();
    bool seen = false;
    for (const std::filesystem::path& dir : { program, installed }) {
        const std::string place = (dir / name).string();
        if (program.empty() || access(place.c_str(), F_OK) != 0)
            continue;
        seen = true;
        // Never closed: what it makes lives as long as the program.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            outcome.failure = why ? why : place + " cannot be loaded";
        } else if (!(outcome.entry = dlsym(module, entry))) {
            outcome.failure = place + " has no " + entry;
        }
        break;
    }
    if (!seen)
        outcome.failure = std::string(name) + " is neither beside the program nor in " + installed.string();
    reason = outcome.failure;
    known.emplace(key, outcome);
    return outcome.entry;
}

}  // namespace lagoon
