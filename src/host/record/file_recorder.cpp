#include "host/record/file_recorder.h"

#include <cstring>

namespace lagoon {

namespace {

class FileRecorder final : public Recorder {
public:
    FileRecorder(std::string path, const RecordOptions& options, std::unique_ptr<FrameCoder> coder)
        : path_(std::move(path))
        , options_(options)
        , coder_(std::move(coder))
    {
    }
    ~FileRecorder() override { abandon(); }
    FileRecorder(const FileRecorder&) = delete;
    FileRecorder& operator=(const FileRecorder&) = delete;

    bool start(std::string& error);
    bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) override;
    bool finish(std::string& error) override;

private:
    bool fail(const std::string& reason, std::string& error);
    bool coder_failed(const std::string& reason, std::string& error);
    void abandon();

    std::string path_;
    RecordOptions options_;
    OutputFile output_;
    std::unique_ptr<FrameCoder> coder_;  // none once the recording has ended
    std::string failure_;
    bool finished_ = false;
    long frames_ = 0;
};

// The coder goes first: it may still hold the output's stream.
void FileRecorder::abandon()
{
    coder_.reset();
    if (!finished_)
        output_.abandon();
}

bool FileRecorder::fail(const std::string& reason, std::string& error)
{
    abandon();
    failure_ = "cannot write " + path_ + ": " + reason;
    error = failure_;
    return false;
}

// A failed write says why by its errno ("No space left on device") before
// the library's own words.
bool FileRecorder::coder_failed(const std::string& reason, std::string& error)
{
    const int code = coder_ ? coder_->write_errno() : 0;
    return fail(code ? std::strerror(code) : reason, error);
}

bool FileRecorder::start(std::string& error)
{
    std::string reason = record_options_problem(options_);
    if (!reason.empty())
        return fail(reason, error);
    if (!coder_->prepare(reason))
        return fail(reason, error);
    if (!output_.open(path_, options_.output, reason))
        return fail(reason, error);
    if (!coder_->open(output_, reason))
        return coder_failed(reason, error);
    return true;
}

bool FileRecorder::add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error)
{
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    if (finished_) {
        error = "cannot add a frame to " + path_ + ": the recording is finished";
        return false;
    }
    std::string reason;
    if (!coder_->add(frames_, screen, dac, reason))
        return coder_failed(reason, error);
    frames_++;
    return true;
}

bool FileRecorder::finish(std::string& error)
{
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    if (finished_)
        return true;
    if (frames_ == 0)
        return fail("no frames were recorded", error);
    std::string reason;
    if (!coder_->end(frames_, reason) || coder_->write_errno())
        return coder_failed(reason, error);
    coder_.reset();
    if (!output_.commit(reason))
        return fail(reason, error);
    finished_ = true;
    return true;
}

}  // namespace

std::unique_ptr<Recorder> start_file_recorder(
    const std::string& path, const RecordOptions& options, std::unique_ptr<FrameCoder> coder, std::string& error)
{
    auto recorder = std::make_unique<FileRecorder>(path, options, std::move(coder));
    if (!recorder->start(error))
        return nullptr;
    return recorder;
}

}  // namespace lagoon
