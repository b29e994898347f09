#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "platform/dos/dos.h"

struct FILE {
    int16_t handle;  // -1: a free slot
    bool error;
    bool ended;
    uint16_t pos;
    uint16_t len;
    // Text output: the UTF-8 sequence being decoded.
    uint8_t pending;
    uint32_t code;
    uint8_t buffer[512];
};

namespace {

FILE standard_output = { 1, false, false, 0, 0, 0, 0, {} };
FILE standard_error = { 2, false, false, 0, 0, 0, 0, {} };
FILE files[2] = { { -1, false, false, 0, 0, 0, 0, {} }, { -1, false, false, 0, 0, 0, 0, {} } };

int errno_from_dos(uint16_t code)
{
    switch (code) {
    case 2:  // file not found
    case 3:  // path not found
        return ENOENT;
    case 4:
        return EMFILE;
    case 5:
        return EACCES;
    case 6:
        return EBADF;
    case 12:  // invalid access code
        return EINVAL;
    default:
        return EIO;
    }
}

bool is_stream_in(const FILE* f)
{
    return f == &files[0] || f == &files[1];
}

bool refill(FILE* f)
{
    if (f->ended || f->error)
        return false;
    REGS r;
    r.h.ah = 0x3F;
    r.x.bx = static_cast<uint16_t>(f->handle);
    r.x.cx = sizeof f->buffer;
    r.x.dx = near_offset(f->buffer);
    if (!dos_call(r)) {
        errno = errno_from_dos(r.x.ax);
        f->error = true;
        return false;
    }
    f->pos = 0;
    f->len = r.x.ax;
    if (f->len == 0) {
        f->ended = true;
        return false;
    }
    return true;
}

// Code page 850 for U+00A0..U+00FF; it holds every Latin-1 letter.
// clang-format off
const uint8_t cp850_from_latin1[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};
// clang-format on

// Collects translated bytes and hands them to DOS in blocks.
class TextOut {
public:
    explicit TextOut(FILE* f)
        : f_(f)
    {
    }
    ~TextOut() { flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // One byte of UTF-8 text; a line feed goes out as CR LF.
    void put(uint8_t b)
    {
        if (f_->pending) {
            if ((b & 0xC0) == 0x80) {
                f_->code = (f_->code << 6) | (b & 0x3F);
                if (--f_->pending == 0)
                    put_code(f_->code);
                return;
            }
            f_->pending = 0;
            emit('?');
        }
        if (b < 0x80) {
            if (b == '\n')
                emit('\r');
            emit(b);
        } else if ((b & 0xE0) == 0xC0) {
            f_->code = b & 0x1F;
            f_->pending = 1;
        } else if ((b & 0xF0) == 0xE0) {
            f_->code = b & 0x0F;
            f_->pending = 2;
        } else if ((b & 0xF8) == 0xF0) {
            f_->code = b & 0x07;
            f_->pending = 3;
        } else {
            emit('?');
        }
    }

    void flush()
    {
        if (n_ == 0 || f_->error)
            return;
        REGS r;
        r.h.ah = 0x40;
        r.x.bx = static_cast<uint16_t>(f_->handle);
        r.x.cx = n_;
        r.x.dx = near_offset(out_);
        if (!dos_call(r)) {
            errno = errno_from_dos(r.x.ax);
            f_->error = true;
        } else if (r.x.ax != n_) {
            errno = EIO;  // the disk is full
            f_->error = true;
        }
        n_ = 0;
    }

private:
    void put_code(uint32_t code)
    {
        if (code >= 0xA0 && code <= 0xFF)
            emit(cp850_from_latin1[code - 0xA0]);
        else
            emit('?');
    }

    void emit(uint8_t b)
    {
        if (n_ == sizeof out_)
            flush();
        out_[n_++] = b;
    }

    FILE* f_;
    uint8_t out_[64];
    uint16_t n_ = 0;
};

bool is_stream_out(const FILE* f)
{
    return f == &standard_output || f == &standard_error;
}

}  // namespace

FILE* const stdout = &standard_output;
FILE* const stderr = &standard_error;

void send_errors_to_output()
{
    standard_error.handle = standard_output.handle;
}

FILE* fopen(const char* name, const char* mode)
{
    if (mode[0] != 'r' || mode[1] != 'b' || mode[2] != '\0') {
        errno = EINVAL;
        return nullptr;
    }
    FILE* f = files[0].handle < 0 ? &files[0] : files[1].handle < 0 ? &files[1] : nullptr;
    if (!f) {
        errno = EMFILE;
        return nullptr;
    }
    REGS r;
    r.x.ax = 0x3D00;  // open, read only
    r.x.dx = near_offset(name);
    if (!dos_call(r)) {
        errno = errno_from_dos(r.x.ax);
        return nullptr;
    }
    f->handle = static_cast<int16_t>(r.x.ax);
    f->error = f->ended = false;
    f->pos = f->len = 0;
    return f;
}

int fclose(FILE* f)
{
    if (!is_stream_in(f) || f->handle < 0) {
        errno = EBADF;
        return EOF;
    }
    REGS r;
    r.h.ah = 0x3E;
    r.x.bx = static_cast<uint16_t>(f->handle);
    f->handle = -1;
    if (!dos_call(r)) {
        errno = errno_from_dos(r.x.ax);
        return EOF;
    }
    return 0;
}

int fgetc(FILE* f)
{
    if (!is_stream_in(f) || f->handle < 0) {
        errno = EBADF;
        return EOF;
    }
    if (f->pos == f->len && !refill(f))
        return EOF;
    return f->buffer[f->pos++];
}

size_t fread(void* buffer, size_t size, size_t count, FILE* f)
{
    if (!is_stream_in(f) || f->handle < 0) {
        errno = EBADF;
        return 0;
    }
    if (size == 0 || count == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t want = size * count;
    size_t got = 0;
    while (got < want) {
        if (f->pos == f->len && !refill(f))
            break;
        while (got < want && f->pos < f->len)
            out[got++] = f->buffer[f->pos++];
    }
    return got / size;
}

int ferror(FILE* f)
{
    return f->error ? 1 : 0;
}

int fputc(int c, FILE* f)
{
    if (!is_stream_out(f)) {
        errno = EBADF;
        return EOF;
    }
    {
        TextOut out(f);
        out.put(static_cast<uint8_t>(c));
    }
    return f->error ? EOF : static_cast<uint8_t>(c);
}

int fputs(const char* s, FILE* f)
{
    if (!is_stream_out(f)) {
        errno = EBADF;
        return EOF;
    }
    {
        TextOut out(f);
        while (*s)
            out.put(static_cast<uint8_t>(*s++));
    }
    return f->error ? EOF : 1;
}
