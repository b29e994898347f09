// The rest of the C library the scene and the compiler ask for.
#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

int errno;

extern "C" void* memset(void* dest, int c, size_t n)
{
    void* d = dest;
    size_t count = n;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(c) : "memory");
    return dest;
}

extern "C" void* memcpy(void* dest, const void* src, size_t n)
{
    void* d = dest;
    const void* s = src;
    size_t count = n;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

extern "C" void* memmove(void* dest, const void* src, size_t n)
{
    if (dest <= src)
        return memcpy(dest, src, n);
    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    while (n > 0) {
        n--;
        d[n] = s[n];
    }
    return dest;
}

size_t strlen(const char* s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

const char* strerror(int error)
{
    switch (error) {
    case ENOENT:
        return "No such file or directory";
    case EIO:
        return "Input/output error";
    case EBADF:
        return "Bad file descriptor";
    case EACCES:
        return "Permission denied";
    case EINVAL:
        return "Invalid argument";
    case EMFILE:
        return "Too many open files";
    default:
        return "Unknown error";
    }
}

// fsin leaves an extended result whatever the precision control says; the
// store to a double rounds it as the desktop's sin returns it, so that the
// product with the ripple amplitude is rounded from the same value.
double sin(double x)
{
    double y;
    __asm__("fldl %1\n\t"
            "fsin\n\t"
            "fstpl %0"
            : "=m"(y)
            : "m"(x));
    return y;
}
