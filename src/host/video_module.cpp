// Loads the video coder when the first video is asked for.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "video_recorder.h"

namespace lagoon {

namespace {

// Finds the video coder's shared library at run time and calls its entry point to make a recorder.
// The first search settles the outcome for the whole process: the entry or the failure text stays
// in statics, and later calls reuse it without searching again.
constexpr char module_name[] = "lagoon-video.so";

using Entry = Recorder* (*)(const char* path, const RecordOptions* options, std::string* error);

// The module sits beside the program in the build tree, and in the library
// directory once installed.
Entry load(std::string& reason)
{
    static Entry entry = nullptr;
    static std::string failure;
    if (entry || !failure.empty()) {
        reason = failure;
        return entry;
    }
    std::string places[2];
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string program(self, static_cast<size_t>(length));
        // For /opt/bin/lagoon this keeps /opt/bin/ and appends the module name.
        places[0] = program.substr(0, program.rfind('/') + 1) + module_name;
    }
    places[1] = std::string(LAGOON_MODULE_DIR "/") + module_name;
    for (const std::string& place : places) {
        // Only a missing file moves the search on; one that is present but fails to load ends it.
        if (place.empty() || access(place.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW makes unresolved functions fail here, not in mid-recording. The handle is never
        // closed, so the cached entry stays valid.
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
    failure = std::string("video recording is not available: ") + module_name
        + " is neither beside the program nor in " LAGOON_MODULE_DIR;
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
    // The raw pointer becomes the caller's to own; a null one gives an empty result.
    return std::unique_ptr<Recorder>(entry(path.c_str(), &options, &error));
}

}  // namespace lagoon
