#include "pending_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lagoon {

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::create(const std::string& path, std::string& reason)
{
    discard();
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    static const char suffix[] = ".tmp";
    std::string pattern = path + ".XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), sizeof suffix - 1);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    path_ = path;
    temp_path_ = name.data();
    fd_ = fd;

    // mkstemps makes the file private; the finished file gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        reason = std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

int PendingFile::release_fd()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool PendingFile::commit(std::string& reason)
{
    if (fd_ >= 0 && close(release_fd()) != 0) {
        reason = std::strerror(errno);
        discard();
        return false;
    }
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        reason = std::strerror(errno);
        discard();
        return false;
    }
    temp_path_.clear();
    return true;
}

void PendingFile::discard()
{
    if (fd_ >= 0)
        close(release_fd());
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace lagoon
