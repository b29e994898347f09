// Loads the video coder when the first video is asked for.
#include "files/program_files.h"
#include "host/record/video_recorder.h"

namespace lagoon {

namespace {

using Entry = Recorder* (*)(const char* path, const RecordOptions* options, std::string* error);

}  // namespace

std::unique_ptr<Recorder> create_video_recorder(
    const std::string& path, const RecordOptions& options, std::string& error)
{
    std::string reason;
    auto entry = reinterpret_cast<Entry>(module_entry("lagoon-video.so", "lagoon_record_video", reason));
    if (!entry) {
        // The module comes in a package of its own, with FFmpeg's libraries.
        error = "cannot write " + path + ": video recording is not available: " + reason
            + " (Debian's lagoon-video package installs it; a GIF needs nothing more)";
        return nullptr;
    }
    return std::unique_ptr<Recorder>(entry(path.c_str(), &options, &error));
}

}  // namespace lagoon
