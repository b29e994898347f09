// A file written under a temporary name beside its final one and renamed into
// place only when it is complete, so an interrupted or failed write never
// leaves a broken file under that name.
#ifndef LAGOON_HOST_PENDING_FILE_H
#define LAGOON_HOST_PENDING_FILE_H

#include <string>

namespace lagoon {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();  // not committed: the temporary file is removed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates path.XXXXXX.tmp with the usual mode for a new file. On failure
    // returns false with the reason (no file name) in reason.
    bool create(const std::string& path, std::string& reason);

    // The open descriptor of the temporary file; release_fd() hands it over
    // to the caller, who closes it.
    int fd() const { return fd_; }
    int release_fd();
    const std::string& temp_path() const { return temp_path_; }

    // Closes the descriptor if still held and renames the file to its path.
    bool commit(std::string& reason);

    // Removes the temporary file now.
    void discard();

private:
    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
};

}  // namespace lagoon

#endif
