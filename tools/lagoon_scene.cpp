// lagoon-scene: looks into scene files, converts them to and from indexed PNG,
// and renders a still of a scene by playing it headless.
//
// Exit status: 0 done, 1 a file is bad or cannot be written, 2 bad usage.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc.h"
#include "png_io.h"
#include "run.h"
#include "scene.h"
#include "writers.h"

namespace {

using scene_tool::PngImage;
using scene_tool::Rgb8;

constexpr int exit_ok = 0;
constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

const char usage_text[] = "usage: lagoon-scene COMMAND ...\n"
                          "\n"
                          "  info FILE...\n"
                          "      what each .col palette or .zvf image holds, and what in it the program\n"
                          "      would not show as meant\n"
                          "  to-png IMAGE.zvf PALETTE.col OUT.png\n"
                          "      an indexed PNG of the image in that palette, for any image editor\n"
                          "  from-png IN.png OUT.zvf [--palette OUT.col] [--force]\n"
                          "      a ZVF image from an indexed PNG, keeping its indices; --palette also\n"
                          "      writes its palette as a .col; --force accepts a PNG larger than\n"
                          "      320 x 200, or one that is not indexed (its colours, at most 256, then\n"
                          "      become the palette in the order they first appear)\n"
                          "  preview DIR OUT.png [--night] [--at PS]\n"
                          "      a still of the scene in DIR as the program shows it: the sun (or with\n"
                          "      --night the moon) at position PS, -15 to 336 in steps of 3 (default 150),\n"
                          "      with the palette and the water of that frame\n"
                          "\n"
                          "Exit status: 0 done, 1 a file is bad or cannot be written, 2 bad usage.\n";

// ---- messages -----------------------------------------------------------

void complain(const std::string& file, const std::string& what)
{
    std::fprintf(stderr, "lagoon-scene: %s: %s\n", file.c_str(), what.c_str());
}

int usage_error(const std::string& what)
{
    std::fprintf(stderr, "lagoon-scene: %s\n(lagoon-scene --help tells how to use it)\n", what.c_str());
    return exit_usage;
}

bool ends_with(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char a = s[s.size() - n + i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i])
            return false;
    }
    return true;
}

std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- reading ------------------------------------------------------------

// Reads at most max_bytes of a regular file; total is the file's whole size.
bool read_head(
    const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, long long& total, std::string& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot open: it is a directory";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    total = static_cast<long long>(st.st_size);
    bytes.assign(max_bytes, 0);
    size_t got = std::fread(bytes.data(), 1, max_bytes, f);
    bool failed = std::ferror(f) != 0;
    int reason = errno;
    std::fclose(f);
    if (failed) {
        error = std::string("cannot read: ") + std::strerror(reason);
        return false;
    }
    bytes.resize(got);
    if (S_ISREG(st.st_mode) == 0 || got < max_bytes)
        total = static_cast<long long>(got);
    return true;
}

struct Zvf {
    bool header_complete = false;
    int header_bytes = 0;
    uint8_t tag[2] = { 0, 0 };
    int width = 0;
    int height = 0;
    long long pixels_expected = 0;  // width * height, 0 when either is 0 or less
    long long pixels_present = 0;  // of those, how many the file holds
    long long extra = 0;  // bytes after the pixels
    std::vector<uint8_t> pixels;  // only when loaded; missing ones are 255
};

int16_t le16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Reads a ZVF header and, if load_pixels, its pixels (bounded by the largest
// image the program shows, so a huge header reads nothing more).
bool read_zvf(const std::string& path, bool load_pixels, Zvf& zvf, std::string& error)
{
    std::vector<uint8_t> head;
    long long total = 0;
    if (!read_head(path, 6, head, total, error))
        return false;
    zvf = Zvf();
    zvf.header_bytes = static_cast<int>(head.size());
    if (head.size() < 6)
        return true;
    zvf.header_complete = true;
    zvf.tag[0] = head[0];
    zvf.tag[1] = head[1];
    zvf.width = le16(&head[2]);
    zvf.height = le16(&head[4]);
    if (zvf.width > 0 && zvf.height > 0)
        zvf.pixels_expected = static_cast<long long>(zvf.width) * zvf.height;
    long long body = total - 6;
    zvf.pixels_present = body < zvf.pixels_expected ? body : zvf.pixels_expected;
    zvf.extra = body > zvf.pixels_expected ? body - zvf.pixels_expected : 0;
    if (!load_pixels || zvf.pixels_expected == 0 || zvf.width > 320 || zvf.height > 200)
        return true;
    std::vector<uint8_t> all;
    if (!read_head(path, static_cast<size_t>(6 + zvf.pixels_expected), all, total, error))
        return false;
    zvf.pixels.assign(static_cast<size_t>(zvf.pixels_expected), 255);
    for (size_t i = 6; i < all.size(); i++)
        zvf.pixels[i - 6] = all[i];
    zvf.pixels_present = static_cast<long long>(all.size()) - 6;
    return true;
}

struct Col {
    long long size = 0;
    uint8_t level[256][3];  // missing bytes read as 255, as the program reads them
    int complete_entries = 0;
    int lowest = 255, highest = 0;
    std::vector<int> above_63;  // entries with a level above 63
};

bool read_col(const std::string& path, Col& col, std::string& error)
{
    std::vector<uint8_t> bytes;
    long long total = 0;
    if (!read_head(path, 768, bytes, total, error))
        return false;
    col = Col();
    col.size = total;
    std::memset(col.level, 255, sizeof col.level);
    std::memcpy(col.level, bytes.data(), bytes.size());
    col.complete_entries = static_cast<int>(bytes.size() / 3);
    for (size_t i = 0; i < bytes.size(); i++) {
        int l = bytes[i];
        col.lowest = l < col.lowest ? l : col.lowest;
        col.highest = l > col.highest ? l : col.highest;
        int entry = static_cast<int>(i / 3);
        if (l > 63 && (col.above_63.empty() || col.above_63.back() != entry))
            col.above_63.push_back(entry);
    }
    if (bytes.empty())
        col.lowest = col.highest = 0;
    return true;
}

// ---- writing: a temporary file beside the target, renamed when complete --

class AtomicFile {
public:
    explicit AtomicFile(std::string target)
        : target_(std::move(target))
    {
    }
    ~AtomicFile()
    {
        if (file_)
            std::fclose(file_);
        if (!temp_.empty())
            std::remove(temp_.c_str());
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    FILE* open(std::string& error)
    {
        std::string pattern = target_ + ".tmp-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error = std::string("cannot write: ") + std::strerror(errno);
            return nullptr;
        }
        temp_ = name.data();
        file_ = fdopen(fd, "wb");
        if (!file_) {
            error = std::string("cannot write: ") + std::strerror(errno);
            close(fd);
        }
        return file_;
    }

    bool commit(std::string& error)
    {
        bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        int reason = errno;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok) {
            error = std::string("cannot write: ") + std::strerror(reason);
            return false;
        }
        // mkstemp makes the file private; give it the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        chmod(temp_.c_str(), 0666 & ~mask);
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
            error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        temp_.clear();
        return true;
    }

private:
    std::string target_;
    std::string temp_;
    FILE* file_ = nullptr;
};

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    AtomicFile out(path);
    std::string error;
    FILE* f = out.open(error);
    if (f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && out.commit(error))
        return true;
    if (error.empty())
        error = std::string("cannot write: ") + std::strerror(errno);
    complain(path, error);
    return false;
}

bool write_png(const std::string& path, int width, int height, const uint8_t* indices, const Rgb8 palette[256],
    const std::string& tag)
{
    AtomicFile out(path);
    std::string error;
    FILE* f = out.open(error);
    if (f && scene_tool::write_indexed_png(f, width, height, indices, palette, tag, error) && out.commit(error))
        return true;
    complain(path, error);
    return false;
}

uint8_t channel_to_level(uint8_t v)
{
    return static_cast<uint8_t>((v * 63 + 127) / 255);
}

// ---- info ---------------------------------------------------------------

std::string list_entries(const std::vector<int>& entries)
{
    std::string s;
    size_t shown = entries.size() < 8 ? entries.size() : 8;
    for (size_t i = 0; i < shown; i++)
        s += (i ? ", " : "") + std::to_string(entries[i]);
    if (entries.size() > shown)
        s += " and " + std::to_string(entries.size() - shown) + " more";
    return s;
}

bool info_col(const std::string& path)
{
    Col col;
    std::string error;
    if (!read_col(path, col, error)) {
        complain(path, error);
        return false;
    }
    bool good = true;
    std::printf("%s: palette, %lld bytes\n", path.c_str(), col.size);
    if (col.complete_entries == 256) {
        std::printf("  entries: 256\n");
    } else {
        long long missing = 768 - col.size;
        std::printf("  entries: %d complete; %lld bytes missing at the end, read as 255 (shown as 63)\n",
            col.complete_entries, missing);
        good = false;
    }
    if (col.size > 768)
        std::printf("  %lld bytes after the first 768 are ignored\n", col.size - 768);
    std::printf("  levels: %d..%d\n", col.lowest, col.highest);
    if (!col.above_63.empty()) {
        std::printf("  levels above 63 in %zu entries (%s): the DAC shows only their low 6 bits\n", col.above_63.size(),
            list_entries(col.above_63).c_str());
        good = false;
    }
    return good;
}

// One role an image can play, with the limit the program sets for it and the
// part of the array it shows.
struct Role {
    const char* what;
    const char* file_name;
    int max_w, max_h;
    int need_w, need_h;  // columns and rows the file must fill for all that is shown
};

const Role roles[] = {
    { "a sun", "sol.zvf", 35, 35, 35, 34 },
    { "a moon", "lua.zvf", 32, 32, 31, 31 },
    { "a background", "diaenoit.zvf", 320, 200, 320, 200 },
};

std::string tag_text(const uint8_t tag[2])
{
    std::string s = "\"";
    for (int i = 0; i < 2; i++) {
        if (tag[i] >= 32 && tag[i] < 127 && tag[i] != '"' && tag[i] != '\\') {
            s += static_cast<char>(tag[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", tag[i]);
            s += hex;
        }
    }
    return s + "\"";
}

bool info_zvf(const std::string& path)
{
    Zvf zvf;
    std::string error;
    if (!read_zvf(path, false, zvf, error)) {
        complain(path, error);
        return false;
    }
    if (!zvf.header_complete) {
        std::printf("%s: ZVF image, %d bytes\n  header cut short: %d of 6 bytes (read as an empty image)\n",
            path.c_str(), zvf.header_bytes, zvf.header_bytes);
        return false;
    }
    bool good = true;
    std::printf("%s: ZVF image, tag %s, %d x %d\n", path.c_str(), tag_text(zvf.tag).c_str(), zvf.width, zvf.height);
    if (zvf.width <= 0 || zvf.height <= 0) {
        std::printf("  a %s of %d: no pixels are read\n", zvf.width <= 0 ? "width" : "height",
            zvf.width <= 0 ? zvf.width : zvf.height);
        good = false;
    } else if (zvf.pixels_present < zvf.pixels_expected) {
        std::printf("  pixels: %lld of %lld present; %lld bytes missing at the end, read as index 255\n",
            zvf.pixels_present, zvf.pixels_expected, zvf.pixels_expected - zvf.pixels_present);
        good = false;
    } else {
        std::printf("  pixels: %lld, all present\n", zvf.pixels_expected);
    }
    if (zvf.extra > 0)
        std::printf("  %lld bytes after the pixels are ignored\n", zvf.extra);

    // A file named for one role is judged by that role; any other by all three.
    std::string name = base_name(path);
    bool named = false;
    for (const Role& r : roles)
        named = named || name == r.file_name;
    for (const Role& r : roles) {
        bool counts = !named || name == r.file_name;
        if (zvf.width <= 0 || zvf.height <= 0)
            break;
        std::string verdict;
        if (zvf.width > r.max_w || zvf.height > r.max_h) {
            verdict = "too large (at most " + std::to_string(r.max_w) + " x " + std::to_string(r.max_h)
                + "): only the part that fits is used";
            if (counts)
                good = false;
        } else if (zvf.width < r.need_w || zvf.height < r.need_h) {
            verdict = "fits, but leaves part of what is shown "
                + std::string(r.max_w == 320 ? "at index 0" : "empty (transparent)")
                + "; filling all that is shown takes " + std::to_string(r.need_w) + " x " + std::to_string(r.need_h);
        } else {
            verdict = "fits";
        }
        if (counts)
            std::printf("  as %s (%s): %s\n", r.what, r.file_name, verdict.c_str());
    }
    return good;
}

int cmd_info(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage_error("info needs at least one FILE");
    for (const std::string& a : args)
        if (!ends_with(a, ".col") && !ends_with(a, ".zvf"))
            return usage_error(a + ": not a .col or .zvf file name");
    bool all_good = true;
    for (const std::string& a : args) {
        bool good = ends_with(a, ".col") ? info_col(a) : info_zvf(a);
        all_good = all_good && good;
    }
    std::fflush(stdout);
    return all_good ? exit_ok : exit_bad_file;
}

// ---- to-png -------------------------------------------------------------

int cmd_to_png(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return usage_error("to-png needs IMAGE.zvf PALETTE.col OUT.png");
    const std::string& image_path = args[0];
    const std::string& palette_path = args[1];
    const std::string& out_path = args[2];

    Zvf zvf;
    std::string error;
    if (!read_zvf(image_path, true, zvf, error)) {
        complain(image_path, error);
        return exit_bad_file;
    }
    if (!zvf.header_complete) {
        complain(image_path, "header cut short: " + std::to_string(zvf.header_bytes) + " of 6 bytes");
        return exit_bad_file;
    }
    if (zvf.width <= 0 || zvf.height <= 0) {
        complain(
            image_path, "size " + std::to_string(zvf.width) + " x " + std::to_string(zvf.height) + " holds no pixels");
        return exit_bad_file;
    }
    if (zvf.width > 320 || zvf.height > 200) {
        complain(image_path,
            "size " + std::to_string(zvf.width) + " x " + std::to_string(zvf.height)
                + " is larger than 320 x 200, the largest image the program shows");
        return exit_bad_file;
    }
    Col col;
    if (!read_col(palette_path, col, error)) {
        complain(palette_path, error);
        return exit_bad_file;
    }

    // Whatever the program would still show is converted as it would show it.
    if (zvf.pixels_present < zvf.pixels_expected)
        complain(image_path,
            "warning: " + std::to_string(zvf.pixels_expected - zvf.pixels_present)
                + " bytes missing at the end, shown as index 255");
    if (zvf.extra > 0)
        complain(image_path, "warning: " + std::to_string(zvf.extra) + " bytes after the pixels are left out");
    if (col.complete_entries < 256)
        complain(palette_path,
            "warning: " + std::to_string(768 - col.size) + " bytes missing at the end, shown as level 63");
    if (!col.above_63.empty())
        complain(palette_path,
            "warning: levels above 63 in entries " + list_entries(col.above_63)
                + ", shown by their low 6 bits as the DAC does");

    Rgb8 palette[256];
    for (int i = 0; i < 256; i++)
        palette[i] = { lagoon::dac_to_8bit(col.level[i][0]), lagoon::dac_to_8bit(col.level[i][1]),
            lagoon::dac_to_8bit(col.level[i][2]) };
    std::string tag(reinterpret_cast<const char*>(zvf.tag), 2);
    return write_png(out_path, zvf.width, zvf.height, zvf.pixels.data(), palette, tag) ? exit_ok : exit_bad_file;
}

// ---- from-png -----------------------------------------------------------

int cmd_from_png(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    std::string palette_out;
    bool force = false;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--palette") {
            if (i + 1 >= args.size())
                return usage_error("--palette needs a file name");
            palette_out = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("from-png: unknown option " + args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return usage_error("from-png needs IN.png OUT.zvf [--palette OUT.col] [--force]");
    const std::string& in_path = paths[0];
    const std::string& out_path = paths[1];

    PngImage png;
    std::string error;
    if (!scene_tool::read_png(in_path, png, error)) {
        complain(in_path, error);
        return exit_bad_file;
    }
    if (png.width > 32767 || png.height > 32767) {
        complain(in_path,
            std::to_string(png.width) + " x " + std::to_string(png.height)
                + " does not fit a ZVF header (at most 32767 x 32767)");
        return exit_bad_file;
    }
    if ((png.width > 320 || png.height > 200) && !force) {
        complain(in_path,
            std::to_string(png.width) + " x " + std::to_string(png.height)
                + " is larger than 320 x 200, the largest image the program shows "
                  "(--force converts it all the same)");
        return exit_bad_file;
    }

    std::vector<uint8_t> indices;
    std::vector<Rgb8> palette;
    size_t count = static_cast<size_t>(png.width) * static_cast<size_t>(png.height);
    if (png.indexed) {
        indices = std::move(png.pixels);
        palette = png.palette;
    } else {
        if (!force) {
            complain(in_path,
                "not an indexed (palette) PNG: the scene needs palette indices; save it as "
                "indexed in the image editor (--force turns its colours into a palette)");
            return exit_bad_file;
        }
        indices.resize(count);
        for (size_t i = 0; i < count; i++) {
            Rgb8 c{ png.pixels[3 * i], png.pixels[3 * i + 1], png.pixels[3 * i + 2] };
            size_t k = 0;
            while (k < palette.size() && (palette[k].r != c.r || palette[k].g != c.g || palette[k].b != c.b))
                k++;
            if (k == palette.size()) {
                if (palette.size() == 256) {
                    complain(in_path,
                        "has more than 256 colours: it cannot become a palette; reduce it to "
                        "256 colours (indexed) in the image editor");
                    return exit_bad_file;
                }
                palette.push_back(c);
            }
            indices[i] = static_cast<uint8_t>(k);
        }
    }

    uint8_t tag[2] = { lagoon::default_zvf_tag[0], lagoon::default_zvf_tag[1] };
    if (png.zvf_tag.size() == 2) {
        tag[0] = static_cast<uint8_t>(png.zvf_tag[0]);
        tag[1] = static_cast<uint8_t>(png.zvf_tag[1]);
    }
    std::vector<uint8_t> zvf = lagoon::zvf_file(
        static_cast<int16_t>(png.width), static_cast<int16_t>(png.height), indices.data(), count, tag);

    std::vector<uint8_t> col;
    if (!palette_out.empty()) {
        col.assign(768, 0);
        for (size_t i = 0; i < palette.size() && i < 256; i++) {
            col[3 * i] = channel_to_level(palette[i].r);
            col[3 * i + 1] = channel_to_level(palette[i].g);
            col[3 * i + 2] = channel_to_level(palette[i].b);
        }
        if (palette.size() < 256)
            complain(in_path,
                "warning: its palette has " + std::to_string(palette.size()) + " entries; entries "
                    + std::to_string(palette.size()) + "..255 of " + palette_out + " are black");
    }
    if (!write_bytes(out_path, zvf))
        return exit_bad_file;
    if (!palette_out.empty() && !write_bytes(palette_out, col))
        return exit_bad_file;
    return exit_ok;
}

// ---- preview ------------------------------------------------------------

constexpr int first_ps = first_position;
constexpr int last_ps = last_position;
constexpr int ps_step = position_step;
constexpr int default_ps = 150;

bool parse_ps(const std::string& text, int& ps)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < first_ps || v > last_ps || (v - first_ps) % ps_step != 0)
        return false;
    ps = static_cast<int>(v);
    return true;
}

int cmd_preview(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool night = false;
    int ps = default_ps;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--night") {
            night = true;
        } else if (args[i] == "--at") {
            if (i + 1 >= args.size())
                return usage_error("--at needs a position");
            if (!parse_ps(args[++i], ps))
                return usage_error("--at " + args[i] + ": the sun and moon stand at -15, -12, ..., 336");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("preview: unknown option " + args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return usage_error("preview needs DIR OUT.png [--night] [--at PS]");
    std::string dir = paths[0];
    const std::string& out_path = paths[1];

    // Every scene file is checked first, so a missing one is told by name.
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        complain(
            dir, stat(dir.c_str(), &st) != 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a directory");
        return exit_bad_file;
    }
    const char* files[] = { "dia.col", "noit.col", "sol.zvf", "lua.zvf", "diaenoit.zvf" };
    for (const char* f : files) {
        std::string path = dir + "/" + f;
        std::vector<uint8_t> head;
        long long total = 0;
        std::string error;
        if (!read_head(path, 1, head, total, error)) {
            complain(path, error);
            return exit_bad_file;
        }
    }

    // Pass p of the run shows the sun at -15 + 3 (p - 1); the night's passes
    // follow the day's.
    int pass = (ps - first_ps) / ps_step + 1 + (night ? passes_per_crossing : 0);
    std::vector<uint8_t> screen;
    Rgb8 palette[256];
    auto observer = [&](int p, const uint8_t* frame, const uint8_t dac[256][3]) {
        if (p != pass)
            return false;
        screen.assign(frame, frame + 320 * 200);
        for (int i = 0; i < 256; i++)
            palette[i]
                = { lagoon::dac_to_8bit(dac[i][0]), lagoon::dac_to_8bit(dac[i][1]), lagoon::dac_to_8bit(dac[i][2]) };
        return true;
    };
    int status = lagoon::run_observed(dir, observer);
    if (status != 0 || screen.empty()) {
        complain(dir,
            status != 0 ? "the scene did not play (see above)" : "the run ended before position " + std::to_string(ps));
        return exit_bad_file;
    }
    return write_png(out_path, 320, 200, screen.data(), palette, "") ? exit_ok : exit_bad_file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (command == "info")
        return cmd_info(args);
    if (command == "to-png")
        return cmd_to_png(args);
    if (command == "from-png")
        return cmd_from_png(args);
    if (command == "preview")
        return cmd_preview(args);
    return usage_error("unknown command " + command);
}
