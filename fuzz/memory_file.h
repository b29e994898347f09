// The fuzz input as a file the readers can open by name, without touching the
// disk: a memory file reached through /proc/self/fd.
#ifndef LAGOON_FUZZ_MEMORY_FILE_H
#define LAGOON_FUZZ_MEMORY_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lagoon::fuzz {

class MemoryFile {
public:
    MemoryFile()
        : fd_(memfd_create("lagoon-fuzz", MFD_CLOEXEC))
    {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        name_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file hold exactly these bytes; returns its name.
    const char* hold(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("memory file");
            std::abort();
        }
        return name_.c_str();
    }

private:
    int fd_;
    std::string name_;
};

// The readers' warnings about odd files would drown the fuzzer's own output;
// they go nowhere (sanitizer reports are written to descriptor 2 directly).
inline void quiet_warnings()
{
    if (FILE* null = std::fopen("/dev/null", "w"))
        stderr = null;
}

// Stops the run with a message; libFuzzer keeps the input that did it.
[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stdout, "fuzz check failed: %s\n", what);
    std::fflush(stdout);
    std::abort();
}

}  // namespace lagoon::fuzz

#endif
