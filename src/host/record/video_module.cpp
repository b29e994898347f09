// Loads the video coder when the first video is asked for.
#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>

#include "host/record/video_recorder.h"

namespace lagoon {

namespace {

constexpr char module_name[] = "lagoon-video.so";

using Entry = Recorder* (*)(const char* path, const RecordOptions* options, std::string* error);

// The module sits beside the program in the build tree, and once installed
// where it was installed relative to the program.
Entry load(std::string& reason)
{
    static Entry entry = nullptr;
    static std::string failure;
    if (entry || !failure.empty()) {
        reason = failure;
        return entry;
    }
    std::filesystem::path program;
    if (char* base = SDL_GetBasePath()) {
        program = base;
        SDL_free(base);
    }
    const std::filesystem::path installed = (program / LAGOON_MODULE_FROM_BINDIR).lexically_normal();
    for (const std::filesystem::path& dir : { program, installed }) {
        const std::string place = (dir / module_name).string();
        if (program.empty() || access(place.c_str(), F_OK) != 0)
            continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failure = "video recording is not available: " + std::string(dlerror());
            reason = failure;
            return nullptr;
        }
        entry = reinterpret_cast<Entry>(dlsym(module, "lagoon_record_video"));
        if (!entry)
            failure = "video recording is not available: " + place + " has no video coder";
        reason = failure;
        return entry;
    }
    failure = std::string("video recording is not available: ") + module_name + " is neither beside the program nor in "
        + installed.string();
    reason = failure;
    return nullptr;
}

}  // namespace

std::unique_ptr<Recorder> create_video_recorder(
    const std::string& path, const RecordOptions& options, std::string& error)
{
    std::string reason;
    Entry entry = load(reason);
    if (!entry) {
        error = "cannot write " + path + ": " + reason;
        return nullptr;
    }
    return std::unique_ptr<Recorder>(entry(path.c_str(), &options, &error));
}

}  // namespace lagoon
