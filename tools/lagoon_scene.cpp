// lagoon-scene: makes a scene of any picture, checks a scene, looks into scene
// files, converts them to and from indexed PNG, and renders a still of a
// scene by playing it headless.
//
// Exit status: 0 done, 1 a file is bad or cannot be written, 2 bad usage.

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/writers.h"
#include "files/output_file.h"
#include "host/run/run.h"
#include "maker/default_sprites.h"
#include "maker/scene_check.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "picture/jpeg_io.h"
#include "picture/png_io.h"
#include "scene/scene.h"

namespace {

using scene_tool::PngImage;
using scene_tool::Rgb8;

constexpr int exit_ok = 0;
constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

// The limits told here are held elsewhere in the code: entries 100..127 in keep_sprite_entries,
// 320 x 200 in the conversions, the default 150 in default_ps. A change there needs this text
// changed too.
const char usage_text[] = "usage: lagoon-scene COMMAND ...\n"
                          "\n"
                          "  new PICTURE DIR [--sky-mask MASK.png] [--night PICTURE] [--sun PNG] [--moon PNG]\n"
                          "      [--dither] [--force]\n"
                          "      a whole scene in DIR made of any PNG or JPEG: cropped to 4:3 about its\n"
                          "      middle, 320 x 200, its sky found (or white in MASK) so that the sun and\n"
                          "      the moon cross it, a moonlit night (or the colours of the night\n"
                          "      PICTURE), the default sun and moon or those of the PNGs given\n"
                          "  check DIR\n"
                          "      what a run of the scene in DIR will look like, and a warning for each\n"
                          "      thing in it that will not show as meant\n"
                          "  info FILE|DIR...\n"
                          "      what each .col palette or .zvf image holds, and what in it the program\n"
                          "      would not show as meant; of a directory, as check\n"
                          "  to-png IMAGE.zvf PALETTE.col OUT.png [--force]\n"
                          "      an indexed PNG of the image in that palette, for any image editor\n"
                          "  from-png IN.png OUT.zvf [--palette OUT.col [--replace-sprites]] [--force]\n"
                          "      a ZVF image from an indexed PNG, keeping its indices; --palette also\n"
                          "      writes its palette as a .col, keeping the colours of entries 100..127\n"
                          "      (the sun's and the moon's) that the picture does not use, unless\n"
                          "      --replace-sprites; --force accepts a PNG larger than 320 x 200, or one\n"
                          "      that is not indexed (its colours, at most 256, then become the palette\n"
                          "      in the order they first appear)\n"
                          "  preview DIR OUT.png [--night] [--at PS] [--force]\n"
                          "      a still of the scene in DIR as the program shows it: the sun (or with\n"
                          "      --night the moon) at position PS, -15 to 336 in steps of 3 (default 150),\n"
                          "      with the palette and the water of that frame\n"
                          "\n"
                          "An output that exists as a file is replaced only with --force; a device or\n"
                          "FIFO is written to. Pictures are read up to 16384 pixels a side and 40\n"
                          "million pixels in all.\n"
                          "Exit status: 0 done, 1 a file is bad or cannot be written, 2 bad usage.\n";

// ---- messages -----------------------------------------------------------

void complain(const std::string& file, const std::string& what)
{
    // Goes to standard error, so the text does not mix with an output written to standard output.
    // Warnings come through here as well, with the word "warning: " put in front by the caller.
    std::fprintf(stderr, "lagoon-scene: %s: %s\n", file.c_str(), what.c_str());
}

// Hands back exit_usage so that a command can report and leave in one return statement.
int usage_error(const std::string& what)
{
    std::fprintf(stderr, "lagoon-scene: %s\n(lagoon-scene --help tells how to use it)\n", what.c_str());
    return exit_usage;
}

// Upper case is folded in s alone, so the suffix must be given in lower case: "SUN.COL" ends with
// ".col", but a suffix ".COL" would match nothing.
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

// The part after the last slash: "scenes/noit.col" gives "noit.col", and a name without a slash
// comes back whole.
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
    // A FIFO or a device is refused before it is opened: opening one could wait forever.
    if (!lagoon::check_regular_input(path, error)) {
        error = "cannot open: " + error;
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    total = static_cast<long long>(st.st_size);
    // The buffer is made at the full size asked for, and cut down to the bytes that came once the
    // read is known to be good.
    bytes.assign(max_bytes, 0);
    size_t got = std::fread(bytes.data(), 1, max_bytes, f);
    bool failed = std::ferror(f) != 0;
    // errno is kept before fclose, which may set it anew and so hide why the read failed.
    int reason = errno;
    std::fclose(f);
    if (failed) {
        error = std::string("cannot read: ") + std::strerror(reason);
        return false;
    }
    bytes.resize(got);
    // A read that ends early has found the real end of the file, so its count replaces the size
    // stat gave. When all max_bytes came, the size from stat stays, which is how a caller that
    // asks for 6 bytes learns the length of the whole file.
    if (S_ISREG(st.st_mode) == 0 || got < max_bytes)
        total = static_cast<long long>(got);
    return true;
}

// With header_complete false, only header_bytes means anything and the rest keeps its defaults.
// Width and height are as the header has them, so they can be zero or negative and must be tested
// before use.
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

// Low byte first, and signed: the bytes 0x40 0x01 give 320, and 0xFF 0xFF give -1. The sign
// matters, since callers take a size of 0 or less as an image without pixels.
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
    // Six bytes are the whole header: two of tag, two of width, two of height. The pixel count
    // comes from total, so nothing more has to be read to describe a file.
    if (!read_head(path, 6, head, total, error))
        return false;
    zvf = Zvf();
    zvf.header_bytes = static_cast<int>(head.size());
    // A short header is not an error here: the function returns true, and the caller must look at
    // header_complete before it uses the size.
    if (head.size() < 6)
        return true;
    zvf.header_complete = true;
    zvf.tag[0] = head[0];
    zvf.tag[1] = head[1];
    zvf.width = le16(&head[2]);
    zvf.height = le16(&head[4]);
    if (zvf.width > 0 && zvf.height > 0)
        zvf.pixels_expected = static_cast<long long>(zvf.width) * zvf.height;
    // For a 320 x 200 image 64000 pixels are expected. A file of 64010 bytes has a body of 64004,
    // so 64000 are present and 4 are extra; a file of 1006 bytes has 1000 present and no extra.
    long long body = total - 6;
    zvf.pixels_present = body < zvf.pixels_expected ? body : zvf.pixels_expected;
    zvf.extra = body > zvf.pixels_expected ? body - zvf.pixels_expected : 0;
    // In these cases pixels stays empty although the result is true, so a caller must rule out the
    // same sizes before it touches the pixels.
    if (!load_pixels || zvf.pixels_expected == 0 || zvf.width > 320 || zvf.height > 200)
        return true;
    std::vector<uint8_t> all;
    // This reads from the start of the file again, header included, which is why the copy below
    // begins at byte 6 and lands at index 0.
    if (!read_head(path, static_cast<size_t>(6 + zvf.pixels_expected), all, total, error))
        return false;
    // Filled with 255 before the copy, so a file that ends early leaves its missing tail at index
    // 255 and the vector still has its full size.
    zvf.pixels.assign(static_cast<size_t>(zvf.pixels_expected), 255);
    for (size_t i = 6; i < all.size(); i++)
        zvf.pixels[i - 6] = all[i];
    zvf.pixels_present = static_cast<long long>(all.size()) - 6;
    return true;
}

// level has no starting value of its own; read_col fills it. Each entry is three bytes, one per
// channel, and the palette is complete at 256 entries, or 768 bytes.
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
    // read_head returns at most the 768 bytes asked for, so this cannot run past level. What a
    // short file lacks keeps the 255 set just before.
    std::memcpy(col.level, bytes.data(), bytes.size());
    // A last entry cut in the middle is not counted: 700 bytes make 233 complete entries, with one
    // byte left over.
    col.complete_entries = static_cast<int>(bytes.size() / 3);
    for (size_t i = 0; i < bytes.size(); i++) {
        int l = bytes[i];
        col.lowest = l < col.lowest ? l : col.lowest;
        col.highest = l > col.highest ? l : col.highest;
        // Bytes are walked in order, so the entry number never goes down and a look at the last
        // one stored is enough to list an entry once, even with two or three levels above 63.
        int entry = static_cast<int>(i / 3);
        if (l > 63 && (col.above_63.empty() || col.above_63.back() != entry))
            col.above_63.push_back(entry);
    }
    // The search starts with lowest at 255 and highest at 0, and with no bytes it would leave them
    // that way round; an empty file reports 0..0 instead.
    if (bytes.empty())
        col.lowest = col.highest = 0;
    return true;
}

// ---- writing: every output of a command, or none ---------------------

// One output of a command: its name and what writes its bytes to a stream.
struct Output {
    // Should be the same path, at the same place in the list, as the one given to Outputs::open:
    // commit pairs the two by position and uses this one for its messages.
    std::string path;
    std::function<bool(FILE*, std::string&)> write;
};

// The bytes are held by reference, not copied, so the vector must live, and keep its final
// content, until the output has been written. Callers keep it in a local that outlasts the commit.
Output bytes_output(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return { path,
        [&bytes](FILE* f, std::string&) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); } };
}

bool is_existing_file(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Refuses outputs that already exist as files unless forced. Devices and
// FIFOs (/dev/stdout, /dev/null) are written through, not replaced, so they
// need no --force.
bool outputs_free(const std::vector<std::string>& paths, bool force)
{
    // Stops at the first name that is taken, so one complaint is printed however many outputs
    // exist. With force no name is looked at.
    for (const std::string& p : paths)
        if (!force && is_existing_file(p)) {
            complain(p, "already exists (--force replaces it)");
            return false;
        }
    return true;
}

// Opens every output first (so what cannot be written is known before any
// work is done on it), then the caller works, then commit_outputs writes them
// all or none.
class Outputs {
public:
    // Must come before commit, and once per object, since files_ is added to and not cleared. It
    // complains by itself, so a caller has only to return its failure code.
    bool open(const std::vector<std::string>& paths, bool force, const std::vector<std::string>& inputs)
    {
        if (!outputs_free(paths, force))
            return false;
        lagoon::OutputOptions options;
        options.force = force;
        options.inputs = inputs;
        for (const std::string& p : paths) {
            // Outputs owns the files. commit passes plain pointers to them, which hold as long as
            // this object lives.
            files_.push_back(std::make_unique<lagoon::OutputFile>());
            std::string error;
            if (!files_.back()->open(p, options, error)) {
                complain(p, "cannot write: " + error);
                return false;
            }
        }
        return true;
    }

    // Writes each output's bytes and commits them together.
    bool commit(const std::vector<Output>& outputs)
    {
        std::vector<lagoon::OutputFile*> all;
        // Output i is written to file i, so the outputs must come in the order of the paths given
        // to open.
        for (size_t i = 0; i < outputs.size() && i < files_.size(); i++) {
            std::string error;
            // Cleared so that a value left by some earlier call is not reported as the reason for
            // this write's failure.
            errno = 0;
            if (!outputs[i].write(files_[i]->stream(), error)) {
                // A failed write says why through errno (a full disk: "No space left on device").
                int reason = errno;
                // Three sources for the message, in this order: the system's reason if the stream
                // itself failed, then what the writer put in error, then a plain "write failed".
                if (std::ferror(files_[i]->stream()) && reason != 0)
                    error = std::strerror(reason);
                complain(outputs[i].path, "cannot write: " + (error.empty() ? std::string("write failed") : error));
                return false;
            }
            // Files are only gathered here. The commit comes after the loop, so a writer that
            // fails part way returns before any output has been committed.
            all.push_back(files_[i].get());
        }
        std::string error;
        const lagoon::OutputFile* failed = nullptr;
        if (!lagoon::OutputFile::commit_all(all, error, &failed)) {
            // failed may still be null when the failure is not tied to one file; the first output
            // is named then, so outputs must not be empty.
            complain(failed ? failed->path() : outputs.front().path, "cannot write: " + error);
            return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<lagoon::OutputFile>> files_;
};

// For a command that has all its bytes ready: opens and commits in one step. A command with long
// work to do between the two uses Outputs itself, as cmd_preview does.
bool write_outputs(const std::vector<Output>& outputs, bool force, const std::vector<std::string>& inputs)
{
    std::vector<std::string> paths;
    for (const Output& o : outputs)
        paths.push_back(o.path);
    Outputs files;
    return files.open(paths, force, inputs) && files.commit(outputs);
}

// The size and the tag are copied into the function, but of indices and palette only the pointers
// are. Both arrays must stay alive and unchanged until the output is written.
Output png_output(
    const std::string& path, int width, int height, const uint8_t* indices, const Rgb8* palette, const std::string& tag)
{
    return { path, [=](FILE* f, std::string& error) {
                return scene_tool::write_indexed_png(f, width, height, indices, palette, tag, error);
            } };
}

uint8_t channel_to_level(uint8_t v)
{
    // Scales 0..255 to 0..63, with 127 added to round to the nearest level: 255 gives 16192 / 255
    // = 63, 128 gives 8191 / 255 = 32, 3 gives 316 / 255 = 1, and 2 gives 253 / 255 = 0.
    return static_cast<uint8_t>((v * 63 + 127) / 255);
}

// ---- pictures and scenes ---------------------------------------------

// An input that is a FIFO or a device is refused before it is opened: opening
// one could wait forever.
bool input_ok(const std::string& path)
{
    // Reports the refusal itself, so a caller returns its failure without another message.
    std::string error;
    if (lagoon::check_regular_input(path, error))
        return true;
    complain(path, "cannot open: " + error);
    return false;
}

// A PNG or a JPEG, told apart by their first bytes, as 8-bit RGBA.
bool read_picture(const std::string& path, scene_tool::Picture& picture)
{
    if (!input_ok(path))
        return false;
    std::vector<uint8_t> head;
    long long total = 0;
    std::string error;
    bool ok = read_head(path, 8, head, total, error);
    // The signature compare reads eight bytes, so the size is tested first. A shorter file goes on
    // to the JPEG test, which is told how many bytes there are.
    if (ok && head.size() == 8 && png_sig_cmp(head.data(), 0, 8) == 0)
        ok = scene_tool::read_png_picture(path, picture, error);
    else if (ok && scene_tool::looks_like_jpeg(head.data(), head.size()))
        ok = scene_tool::read_jpeg_picture(path, picture, error);
    else if (ok) {
        // The read went well but neither format matched; ok is turned to false so that the one
        // complaint below serves this case too.
        ok = false;
        error = "not a PNG or JPEG picture";
    }
    if (!ok)
        complain(path, error);
    return ok;
}

// "a/b.zvf" gives "a", a bare "b.zvf" gives "." and "/b.zvf" gives "/". Without the last two cases
// the result would be the name itself or an empty string, neither of them a directory.
std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The slash is added only where dir does not end in one, so "scene" and "scene/" give the same
// path. An empty name gives the directory with its slash, which check_directory uses in its
// messages.
std::string in_dir(const std::string& dir, const char* name)
{
    return dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + name;
}

// All of the scene's names must be there as regular files. stat follows links, so a link to a
// regular file counts.
bool holds_whole_scene(const std::string& dir)
{
    for (const char* name : lagoon::scene_file_names) {
        struct stat st;
        if (stat(in_dir(dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

// The readers warn of oversized images on standard error as the program
// does; the check says so in its own words instead.
class QuietStderr {
public:
    // Works on descriptor 2, not on the stream, so it silences whatever in the process writes
    // there, however it does so. Keep the object's life short: messages meant for the user are
    // lost while it exists.
    QuietStderr()
    {
        // Text still in the buffer belongs to the real standard error and must go out before the
        // descriptor is changed.
        std::fflush(stderr);
        saved_ = dup(2);
        int null = ::open("/dev/null", O_WRONLY);
        // If /dev/null cannot be opened, standard error is left as it is and the readers' messages
        // are seen.
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr()
    {
        // The other way round from the constructor: what the readers left in the buffer must go to
        // /dev/null before the real descriptor comes back.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor a second time, so copying is ruled
    // out.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// Reads the five files of dir with the program's own readers, into the state
// the program would start its run with.
void load_scene(const std::string& dir, scene_tool::SceneState& scene)
{
    using scene_tool::FileFacts;
    // A file that fails gets its reason in facts.problem and the loop goes on, so one pass gathers
    // the facts of the whole scene. f is both the place in scene_file_names and the file's number
    // in the switch, so the two orders must agree.
    for (int f = 0; f < scene_tool::scene_file_count; f++) {
        FileFacts& facts = scene.files[f];
        std::string path = in_dir(dir, lagoon::scene_file_names[f]);
        if (!lagoon::check_regular_input(path, facts.problem))
            continue;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            facts.problem = std::strerror(errno);
            continue;
        }
        facts.size = static_cast<long long>(st.st_size);
        // Only images have a header, and this relies on the palettes coming before sun_file in the
        // numbering. Six bytes are the length of a ZVF header.
        facts.header_complete = f >= scene_tool::sun_file && facts.size >= 6;
        // Starts at zero and is not passed to the palette reader, so a palette ends with width and
        // height 0.
        ZVFh zvf{};
        bool read = false;
        // Cleared before the reader runs, so that after a failure a zero still here means that no
        // reason was given.
        errno = 0;
        {
            // Lives to the end of this block, so standard error is back before the result is
            // looked at.
            QuietStderr quiet;
            switch (f) {
            case scene_tool::day_file:
                read = read_palette(path.c_str(), scene.day);
                break;
            case scene_tool::night_file:
                read = read_palette(path.c_str(), scene.night);
                break;
            case scene_tool::sun_file:
                read = read_sprite(path.c_str(), zvf, &scene.sol[0][0], 35);
                break;
            case scene_tool::moon_file:
                read = read_sprite(path.c_str(), zvf, &scene.lua[0][0], 32);
                break;
            default:
                // The background is drawn into vga_window, a buffer shared by the process. It is
                // cleared first so that places a small image does not cover are index 0 and not
                // what an earlier drawing left.
                std::memset(vga_window, 0, sizeof vga_window);
                read = draw_background(path.c_str(), zvf);
                std::memcpy(&scene.screen[0][0], vga_window, sizeof scene.screen);
                break;
            }
        }
        if (!read) {
            // A reader can fail without errno being set, for instance over what the file holds;
            // EIO then stands in, as strerror(0) would describe no error at all.
            facts.problem = std::strerror(errno ? errno : EIO);
            continue;
        }
        facts.readable = true;
        facts.width = zvf.x;
        facts.height = zvf.y;
    }
}

void print_warnings(const std::string& dir, const std::vector<std::string>& warnings)
{
    for (const std::string& w : warnings)
        std::fprintf(stderr, "lagoon-scene: warning: %s: %s\n", dir.c_str(), w.c_str());
}

// Checks the scene in dir. With only_warnings, as a step of another command:
// its warnings alone, on standard error. Returns false on an error.
bool check_directory(const std::string& dir, bool only_warnings)
{
    scene_tool::SceneState scene;
    load_scene(dir, scene);
    scene_tool::CheckReport report = scene_tool::check_scene(scene);
    for (const std::string& e : report.errors)
        complain(in_dir(dir, ""), e);
    // Standard output is left alone in this mode, because it belongs to the command that asked for
    // the check.
    if (only_warnings) {
        print_warnings(dir, report.warnings);
        return report.errors.empty();
    }
    // The listing below is reached only without errors, so the sizes it prints come from files the
    // check accepted.
    if (!report.errors.empty())
        return false;
    std::printf("%s: a scene of five files\n", dir.c_str());
    for (int f = 0; f < scene_tool::scene_file_count; f++) {
        const scene_tool::FileFacts& facts = scene.files[f];
        if (f < scene_tool::sun_file)
            std::printf("  %-13s palette, %lld bytes\n", lagoon::scene_file_names[f], facts.size);
        else
            std::printf("  %-13s image, %d x %d, %lld bytes\n", lagoon::scene_file_names[f], facts.width, facts.height,
                facts.size);
    }
    for (const std::string& n : report.notes)
        std::printf("  %s\n", n.c_str());
    for (const std::string& w : report.warnings)
        std::printf("  warning: %s\n", w.c_str());
    if (report.warnings.empty())
        std::printf("  no warnings: it plays as meant\n");
    else
        std::printf("  %zu warning%s\n", report.warnings.size(), report.warnings.size() == 1 ? "" : "s");
    std::fflush(stdout);
    return true;
}

// The sun's and the moon's entries of a palette about to be replaced keep
// their colours, unless the picture's own pixels use them (shared). From the
// palette being replaced when there is one, else the default sun and moon.
void keep_sprite_entries(const std::string& palette_path, const std::vector<uint8_t>& indices,
    std::vector<uint8_t>& col, std::vector<int>& shared)
{
    // Default colours are made for both palettes, and one of them is chosen by the name of the
    // file to be written: "noit.col" takes the night's, any other name the day's.
    uint8_t day[256][3] = {}, night[256][3] = {};
    scene_tool::set_default_sprite_colours(day, night);
    uint8_t(*keep)[3] = base_name(palette_path) == "noit.col" ? night : day;
    // Declared at this level because keep may point into it until the loop at the end is done.
    Col old;
    std::string error;
    // The old palette is used only when it has all 256 entries. One that is short or cannot be
    // read is passed over without a message, and the default colours stay in keep.
    if (is_existing_file(palette_path) && read_col(palette_path, old, error) && old.complete_entries == 256)
        keep = old.level;
    bool used[256] = {};
    for (uint8_t i : indices)
        used[i] = true;
    // Entry i lies at bytes 3i to 3i + 2, so entry 100 is bytes 300..302 and col must hold all
    // 768. If some pixel has index 105, entry 105 keeps the picture's colour and is listed in
    // shared; if none has, it takes the colour from keep.
    for (int i = 100; i < 128; i++) {
        if (used[i]) {
            shared.push_back(i);
            continue;
        }
        for (int k = 0; k < 3; k++)
            col[static_cast<size_t>(3 * i + k)] = keep[i][k];
    }
}

// ---- new ----------------------------------------------------------------

int cmd_new(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    std::string mask_path, night_path, sun_path, moon_path;
    bool force = false, dither = false;
    for (size_t i = 0; i < args.size(); i++) {
        // Points at the string the next argument should fill, or stays null for an option that
        // stands alone. The step after the chain then serves all four options that take a file
        // name.
        std::string* value = nullptr;
        if (args[i] == "--force")
            force = true;
        else if (args[i] == "--dither")
            dither = true;
        else if (args[i] == "--sky-mask")
            value = &mask_path;
        else if (args[i] == "--night")
            value = &night_path;
        else if (args[i] == "--sun")
            value = &sun_path;
        else if (args[i] == "--moon")
            value = &moon_path;
        else if (args[i].size() > 1 && args[i][0] == '-')
            return usage_error("new: unknown option " + args[i]);
        else
            paths.push_back(args[i]);
        // The next argument is taken as it stands, even if it begins with a dash, and is skipped
        // by the loop. As the last argument an option has nothing to take, and that is a usage
        // error.
        if (value) {
            if (i + 1 >= args.size())
                return usage_error(args[i] + " needs a file name");
            *value = args[++i];
        }
    }
    if (paths.size() != 2)
        return usage_error("new needs PICTURE DIR [--sky-mask MASK.png] [--night PICTURE] [--sun PNG] [--moon PNG] "
                           "[--dither] [--force]");
    const std::string& picture_path = paths[0];
    const std::string& dir = paths[1];

    // Inputs first: nothing is made of a picture that cannot be read.
    scene_tool::Picture day, mask, night, sun, moon;
    scene_tool::NewSceneOptions options;
    options.dither = dither;
    std::vector<std::string> inputs{ picture_path };
    // Ties an optional input's path to the picture it is read into and the option that will point
    // at it. The options hold addresses of the local pictures, so those must outlive make_scene.
    struct Extra {
        const std::string& path;
        scene_tool::Picture& picture;
        const scene_tool::Picture** option;
    };
    const Extra extras[] = { { mask_path, mask, &options.sky_mask }, { night_path, night, &options.night },
        { sun_path, sun, &options.sun }, { moon_path, moon, &options.moon } };
    if (!read_picture(picture_path, day))
        return exit_bad_file;
    for (const Extra& e : extras) {
        // An option that was not given has an empty path; its pointer in options is left as it
        // started.
        if (e.path.empty())
            continue;
        if (!read_picture(e.path, e.picture))
            return exit_bad_file;
        *e.option = &e.picture;
        // Kept so that the opening of the outputs knows which files this command reads.
        inputs.push_back(e.path);
    }

    scene_tool::SceneFiles scene;
    std::string error;
    scene_tool::SceneInput culprit = scene_tool::SceneInput::picture;
    // The whole scene is made in memory first. A picture that cannot be used therefore ends the
    // command before any directory has been created.
    if (!scene_tool::make_scene(day, options, scene, error, &culprit)) {
        // Indexed by the value of culprit, so the order must stay that of SceneInput, with the
        // main picture first.
        const std::string* names[] = { &picture_path, &mask_path, &night_path, &sun_path, &moon_path };
        complain(*names[static_cast<int>(culprit)], error);
        return exit_bad_file;
    }

    // The directory: made if it is not there (and taken away again if the
    // scene cannot be written); one that holds a scene file needs --force.
    struct stat st;
    // Remembers that the directory is this command's own, so that a failure further down does not
    // remove one that was there before.
    bool made = false;
    if (stat(dir.c_str(), &st) != 0) {
        // Only a directory that does not exist is made; any other failure of stat is reported as
        // it is. mkdir makes one level, so in "a/b" the "a" must already exist.
        if (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0) {
            complain(dir, std::string("cannot make the directory: ") + std::strerror(errno));
            return exit_bad_file;
        }
        made = true;
    } else if (!S_ISDIR(st.st_mode)) {
        complain(dir, "not a directory");
        return exit_bad_file;
    }
    std::vector<std::string> outputs;
    bool written = true;
    for (const char* name : lagoon::scene_file_names) {
        outputs.push_back(in_dir(dir, name));
        // Tested here, ahead of Outputs, so that the message can name the scene and its directory.
        // Leaving the loop early also leaves outputs short, which does no harm because written is
        // then false and the list is not used.
        if (!force && is_existing_file(outputs.back())) {
            complain(dir, std::string("already holds a scene (") + name + "): --force replaces it");
            written = false;
            break;
        }
    }
    if (written) {
        // The bytes are paired with the names by position, so this order must follow
        // scene_file_names.
        std::vector<Output> bytes{ bytes_output(outputs[0], scene.dia_col), bytes_output(outputs[1], scene.noit_col),
            bytes_output(outputs[2], scene.sol_zvf), bytes_output(outputs[3], scene.lua_zvf),
            bytes_output(outputs[4], scene.diaenoit_zvf) };
        // Ends with this block, before the rmdir below, so its destructor has run by then. That
        // order matters because rmdir takes away only an empty directory.
        Outputs files;
        written = files.open(outputs, force, inputs) && files.commit(bytes);
    }
    if (!written) {
        if (made)
            rmdir(dir.c_str());
        return exit_bad_file;
    }
    // Printed after the commit, so warnings about the scene appear only when there is a scene to
    // look at.
    print_warnings(dir, scene.warnings);
    std::printf("%s: a scene of %s; play it with: lagoon --scene %s\n", dir.c_str(), picture_path.c_str(), dir.c_str());
    return exit_ok;
}

// ---- info ---------------------------------------------------------------

std::string list_entries(const std::vector<int>& entries)
{
    std::string s;
    // Shows at most eight, to keep a message to one line: ten entries, 0 to 9, give "0, 1, 2, 3,
    // 4, 5, 6, 7 and 2 more".
    size_t shown = entries.size() < 8 ? entries.size() : 8;
    for (size_t i = 0; i < shown; i++)
        s += (i ? ", " : "") + std::to_string(entries[i]);
    if (entries.size() > shown)
        s += " and " + std::to_string(entries.size() - shown) + " more";
    return s;
}

// The result is false when the file cannot be read and also when something in it would not show as
// meant. It ends up in the exit status of the info command.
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
        // For a file of 700 bytes: 233 complete entries and 68 bytes missing. The 255 read in
        // their place shows as 63 because its low six bits are all set.
        long long missing = 768 - col.size;
        std::printf("  entries: %d complete; %lld bytes missing at the end, read as 255 (shown as 63)\n",
            col.complete_entries, missing);
        good = false;
    }
    // Surplus bytes are told but do not count against the file, as they change nothing that is
    // shown.
    if (col.size > 768)
        std::printf("  %lld bytes after the first 768 are ignored\n", col.size - 768);
    std::printf("  levels: %d..%d\n", col.lowest, col.highest);
    if (!col.above_63.empty()) {
        // The low 6 bits of a level are its remainder by 64, so 70 would show as 6: a bright level
        // can turn dark.
        std::printf("  levels above 63 in %zu entries (%s): the DAC shows only their low 6 bits\n", col.above_63.size(),
            list_entries(col.above_63).c_str());
        good = false;
    }
    return good;
}

// One role an image can play, with the limit the program sets for it and the
// part of the array it shows.
struct Role {
    // Two sizes are kept because they answer different questions: above the maximum part of the
    // file is not used, below the needed size part of the picture stays empty. For the sun they
    // are 35 x 35 and 35 x 34, so a 35 x 34 file simply fits.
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

// Printable ASCII is shown as it is; other bytes, and the quote and backslash themselves, as a hex
// escape. A byte of 7 comes out as \x07, and the text between the quotes can be read in one way
// only.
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
    // Asks for the header alone: the report needs counts and sizes, not the pixels, and so costs
    // the same for an image of any size.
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
    // When both sides are bad the width is the one named.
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
        // An image without pixels has been reported above, and a verdict on whether it fits would
        // say nothing more.
        if (zvf.width <= 0 || zvf.height <= 0)
            break;
        std::string verdict;
        // Too large in either direction is enough, and counts against the file. Too small is told
        // in the next branch but leaves good as it is: a 30 x 30 sun.zvf-style image would fit,
        // with part left transparent.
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

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int cmd_check(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usage_error("check needs one DIR");
    if (!is_directory(args[0])) {
        struct stat st;
        // stat is called again to tell the two cases apart and to set errno freshly for the
        // message.
        complain(args[0],
            stat(args[0].c_str(), &st) != 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a directory");
        return exit_bad_file;
    }
    return check_directory(args[0], false) ? exit_ok : exit_bad_file;
}

int cmd_info(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage_error("info needs at least one FILE or DIR");
    // All names are looked at before the first report, so a mistyped argument ends the command
    // with nothing printed on standard output.
    for (const std::string& a : args)
        if (!ends_with(a, ".col") && !ends_with(a, ".zvf") && !is_directory(a))
            return usage_error(a + ": not a .col or .zvf file name, nor a scene directory");
    bool all_good = true;
    for (const std::string& a : args) {
        // The ending decides before the kind of file does: a directory named "x.col" is treated as
        // a palette file.
        bool named_file = ends_with(a, ".col") || ends_with(a, ".zvf");
        bool good = !named_file ? check_directory(a, false) : ends_with(a, ".col") ? info_col(a) : info_zvf(a);
        // The report was made on the line before, so a bad file does not keep the later ones from
        // being reported; it only settles the exit status.
        all_good = all_good && good;
    }
    std::fflush(stdout);
    return all_good ? exit_ok : exit_bad_file;
}

// ---- to-png -------------------------------------------------------------

int cmd_to_png(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "--force")
            force = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("to-png: unknown option " + a);
        else
            paths.push_back(a);
    }
    if (paths.size() != 3)
        return usage_error("to-png needs IMAGE.zvf PALETTE.col OUT.png [--force]");
    const std::string& image_path = paths[0];
    const std::string& palette_path = paths[1];
    const std::string& out_path = paths[2];

    Zvf zvf;
    std::string error;
    // Loads the pixels only up to 320 x 200, and returns true for short headers and empty or
    // larger images too. The three tests that follow must stay ahead of any use of zvf.pixels.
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
    // From here on the findings are warnings: the conversion goes on and can still end with status
    // 0.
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
    // Made with its length, so that a zero byte in the tag is kept. from-png takes a two-byte tag
    // back out of a PNG, so an image can go there and back without losing it.
    std::string tag(reinterpret_cast<const char*>(zvf.tag), 2);
    // Holds pointers into zvf.pixels and palette; both are locals that last until write_outputs
    // has returned.
    Output png = png_output(out_path, zvf.width, zvf.height, zvf.pixels.data(), palette, tag);
    return write_outputs({ png }, force, { image_path, palette_path }) ? exit_ok : exit_bad_file;
}

// ---- from-png -----------------------------------------------------------

int cmd_from_png(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    std::string palette_out;
    bool force = false, replace_sprites = false;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--replace-sprites") {
            replace_sprites = true;
        } else if (args[i] == "--palette") {
            if (i + 1 >= args.size())
                return usage_error("--palette needs a file name");
            palette_out = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // Reached for anything longer than a single character that starts with a dash. A lone
            // "-" is taken as a path.
            return usage_error("from-png: unknown option " + args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return usage_error("from-png needs IN.png OUT.zvf [--palette OUT.col [--replace-sprites]] [--force]");
    // Without --palette no .col is written, so the option would have no effect; it is refused
    // instead of passed over.
    if (replace_sprites && palette_out.empty())
        return usage_error("from-png: --replace-sprites goes with --palette");
    const std::string& in_path = paths[0];
    const std::string& out_path = paths[1];

    PngImage png;
    std::string error;
    // Names already taken are found before the picture is read and decoded. Without --palette the
    // image's own path stands in for the second name and is just looked at twice; write_outputs
    // makes the same test again when it opens the files.
    if (!input_ok(in_path) || !outputs_free({ out_path, palette_out.empty() ? out_path : palette_out }, force))
        return exit_bad_file;
    if (!scene_tool::read_png(in_path, png, error)) {
        complain(in_path, error);
        return exit_bad_file;
    }
    // The header's sizes are signed 16-bit, so 32768 would turn into -32768 in the casts below.
    // This comes before the --force test because no option can lift it.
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
        // The pixels are moved out, so png.pixels must not be used after this; the width and
        // height read later are not affected.
        indices = std::move(png.pixels);
        palette = png.palette;
    } else {
        if (!force) {
            complain(in_path,
                "not an indexed (palette) PNG: the scene needs palette indices; save it as "
                "indexed in the image editor (--force turns its colours into a palette)");
            return exit_bad_file;
        }
        // One index per pixel, from three bytes of colour per pixel in png.pixels.
        indices.resize(count);
        for (size_t i = 0; i < count; i++) {
            Rgb8 c{ png.pixels[3 * i], png.pixels[3 * i + 1], png.pixels[3 * i + 2] };
            size_t k = 0;
            // A plain search through the colours met so far, at most 256. Pixels of red, blue, red
            // give the indices 0, 1, 0 and a palette of red, then blue.
            while (k < palette.size() && (palette[k].r != c.r || palette[k].g != c.g || palette[k].b != c.b))
                k++;
            if (k == palette.size()) {
                // Tested before the colour is added, so k stays within 0..255 and fits the byte it
                // is stored in.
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
    // A tag carried by the PNG replaces the default only if it has exactly the two bytes the
    // header has room for.
    if (png.zvf_tag.size() == 2) {
        tag[0] = static_cast<uint8_t>(png.zvf_tag[0]);
        tag[1] = static_cast<uint8_t>(png.zvf_tag[1]);
    }
    std::vector<uint8_t> zvf = lagoon::zvf_file(
        static_cast<int16_t>(png.width), static_cast<int16_t>(png.height), indices.data(), count, tag);

    std::vector<uint8_t> col;
    if (!palette_out.empty()) {
        // All 256 entries start black, so those beyond a short palette are black in the file. The
        // picture's colours go in first and keep_sprite_entries then works over them; the other
        // way round the picture would wipe out the kept entries.
        col.assign(768, 0);
        for (size_t i = 0; i < palette.size() && i < 256; i++) {
            col[3 * i] = channel_to_level(palette[i].r);
            col[3 * i + 1] = channel_to_level(palette[i].g);
            col[3 * i + 2] = channel_to_level(palette[i].b);
        }
        // Stays empty with --replace-sprites, so the warning about shared entries is not given
        // when the sprites' colours were meant to be replaced.
        std::vector<int> shared;
        if (!replace_sprites)
            keep_sprite_entries(palette_out, indices, col, shared);
        if (!shared.empty())
            complain(in_path,
                "warning: its pixels use entries " + list_entries(shared)
                    + ", which the sun and the moon use too: they take the picture's colours "
                      "(keep the background off 100..127)");
        // A palette of 16 leaves 16..255 black but for the kept entries. From 128 colours on, none
        // of 100..127 lies in the black part, so the words about the sun and the moon are dropped.
        if (palette.size() < 256)
            complain(in_path,
                "warning: its palette has " + std::to_string(palette.size()) + " entries; entries "
                    + std::to_string(palette.size()) + "..255 of " + palette_out + " are black"
                    + (replace_sprites || palette.size() >= 128 ? "" : ", but for the sun's and the moon's, kept"));
    }
    // Both outputs refer to the vectors zvf and col without copying them, so neither may change
    // from here until the write is done.
    std::vector<Output> outputs{ bytes_output(out_path, zvf) };
    if (!palette_out.empty())
        outputs.push_back(bytes_output(palette_out, col));
    if (!write_outputs(outputs, force, { in_path }))
        return exit_bad_file;
    // Where the new file completes a scene, the scene is checked as a whole.
    for (const Output& o : outputs) {
        // The loop ends at the first output that lies in a whole scene, so an image and a palette
        // written to the same directory give one check, not two.
        std::string dir = directory_of(o.path);
        if (holds_whole_scene(dir)) {
            // The result is not used: the files asked for have been written, so what the check
            // finds is told on standard error and the status stays 0.
            check_directory(dir, true);
            break;
        }
    }
    return exit_ok;
}

// ---- preview ------------------------------------------------------------

constexpr int first_ps = first_position;
constexpr int last_ps = last_position;
constexpr int ps_step = position_step;
constexpr int default_ps = 150;

bool parse_ps(const std::string& text, int& ps)
{
    // An empty text must be refused here: strtol would give 0 with nothing left over, and 0 is a
    // valid position.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Refuses overflow, trailing characters, values out of range and those between two steps. 150
    // passes because 150 + 15 = 165 is 55 steps of 3; 151 leaves a remainder of 1. On refusal ps
    // keeps its value.
    if (errno != 0 || *end != '\0' || v < first_ps || v > last_ps || (v - first_ps) % ps_step != 0)
        return false;
    ps = static_cast<int>(v);
    return true;
}

int cmd_preview(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool night = false, force = false;
    int ps = default_ps;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--night") {
            night = true;
        } else if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--at") {
            if (i + 1 >= args.size())
                return usage_error("--at needs a position");
            // The index moves on to the value here, so args[i] in the message below is the text
            // that was refused.
            if (!parse_ps(args[++i], ps))
                return usage_error("--at " + args[i] + ": the sun and moon stand at -15, -12, ..., 336");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("preview: unknown option " + args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return usage_error("preview needs DIR OUT.png [--night] [--at PS] [--force]");
    std::string dir = paths[0];
    const std::string& out_path = paths[1];

    // Every scene file is checked first, so a missing one is told by name.
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        complain(
            dir, stat(dir.c_str(), &st) != 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a directory");
        return exit_bad_file;
    }
    for (const char* f : lagoon::scene_file_names) {
        std::string path = dir + "/" + f;
        std::vector<uint8_t> head;
        long long total = 0;
        std::string error;
        // One byte is enough to learn whether the file can be opened and read. An empty file
        // passes this test.
        if (!read_head(path, 1, head, total, error)) {
            complain(path, error);
            return exit_bad_file;
        }
    }

    // What cannot be written is found before the scene is played.
    std::vector<std::string> inputs;
    for (const char* f : lagoon::scene_file_names)
        inputs.push_back(dir + "/" + f);
    Outputs out;
    // The object is held open across the run and committed at the very end; the returns in between
    // leave without a commit.
    if (!out.open({ out_path }, force, inputs))
        return exit_bad_file;

    // Pass p of the run shows the sun at -15 + 3 (p - 1); the night's passes
    // follow the day's.
    int pass = (ps - first_ps) / ps_step + 1 + (night ? passes_per_crossing : 0);
    std::vector<uint8_t> screen;
    Rgb8 palette[256];
    // Called with a pass number, the frame and the DAC's levels; returns true for the wanted pass
    // alone. Frame and palette are copied into locals because the PNG is written from them after
    // run_observed has returned.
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
    // An empty screen means the observer was not called for the wanted pass, even though the run
    // itself reported no failure.
    if (status != 0 || screen.empty()) {
        complain(dir,
            status != 0 ? "the scene did not play (see above)" : "the run ended before position " + std::to_string(ps));
        return exit_bad_file;
    }
    return out.commit({ png_output(out_path, 320, 200, screen.data(), palette, "") }) ? exit_ok : exit_bad_file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    // Holds what follows the command's name. The test of argc above makes sure argv + 2 is not
    // past the end; with no further arguments the list is empty.
    std::vector<std::string> args(argv + 2, argv + argc);
    // Help that was asked for goes to standard output with status 0, unlike a missing or unknown
    // command, which is an error on standard error with status 2.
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
    if (command == "new")
        return cmd_new(args);
    if (command == "check")
        return cmd_check(args);
    return usage_error("unknown command " + command);
}
