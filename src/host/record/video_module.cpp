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
        error = "cannot write " + path + ": video recording is not available: " + reason;
        return nullptr;
    }
    return std::unique_ptr<Recorder>(entry(path.c_str(), &options, &error));
}

}  // namespace lagoon
