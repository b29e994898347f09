/*
 * Checks what OutputFile does to the name it is given, to whatever stood there before, and to the
 * directory around it. Tables of cases prepare a target, and attempt() opens, writes and commits;
 * directory listings and Snapshots taken before and after then show what changed. Further tests
 * commit several outputs together, race two writers for one name, and fill up a device or a file
 * system. Cases that need another user or private mounts run in a forked child, which sends its
 * findings back through a pipe as text, because test failures recorded in a child would not reach
 * the parent.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lagoon {
namespace {

namespace fs = std::filesystem;

// Used as both the user and the group id when a child gives up root.
constexpr uid_t nobody = 65534;

// A file that cannot be read gives an empty string, so a test that expects content fails on the
// comparison.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    {
        // The inner block closes the stream, and so flushes the bytes, before the mode is set.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // The mode given at creation would be cut by the umask; chmod sets exactly the bits a case
    // asks for.
    chmod(path.c_str(), mode);
}

// Everything that is still readable on a descriptor that no one writes to
// any more (a pipe, a FIFO, a pty's master side).
std::string drain(int fd)
{
    // Without O_NONBLOCK the last read would wait for as long as some descriptor still has the
    // writing side open. With it, read returns -1 once the data is used up, and that ends the loop
    // just as end of file does.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

// What a name is, to tell whether it was touched.
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    ino_t ino = 0;
    // Left empty for a FIFO, a device, a socket or a directory; those are compared by mode and
    // inode alone.
    std::string content;  // a regular file's bytes, or a link's target

    static Snapshot of(const std::string& path)
    {
        Snapshot s;
        struct stat info;
        // lstat looks at the name itself and not at what a link points to, so a link replaced by a
        // file shows up as a change. A missing name gives the default Snapshot, which equals
        // another missing one.
        if (lstat(path.c_str(), &info) != 0)
            return s;
        s.exists = true;
        s.mode = info.st_mode;
        // The inode gives away a file that was replaced by a new one with the same bytes and mode.
        s.ino = info.st_ino;
        if (S_ISREG(info.st_mode))
            s.content = slurp(path);
        else if (S_ISLNK(info.st_mode))
            s.content = fs::read_symlink(path).string();
        return s;
    }
    bool operator==(const Snapshot& o) const
    {
        return exists == o.exists && mode == o.mode && ino == o.ino && content == o.content;
    }
};

// The outcome of one try, in the order it happens: a flag stays false when the try did not get
// that far, and error holds the text of the step that failed.
struct Attempt {
    bool opened = false;
    bool through = false;
    bool committed = false;
    std::string error;
};

// Opens, writes the payload and commits (or abandons).
Attempt attempt(const std::string& path, const OutputOptions& options, const std::string& payload, bool commit)
{
    Attempt a;
    // The output lives only as long as this function. Returning without a commit destroys it
    // unfinished, which is how a write is abandoned.
    OutputFile out;
    a.opened = out.open(path, options, a.error);
    if (!a.opened)
        return a;
    a.through = out.writes_through();
    // The result of fwrite is not looked at, because a failed write is expected to come out of
    // commit().
    std::fwrite(payload.data(), 1, payload.size(), out.stream());
    if (commit)
        a.committed = out.commit(a.error);
    return a;
}

// The same, as another user (when we are root) in a child process.
Attempt attempt_as_nobody(const std::string& path, const OutputOptions& options, const std::string& payload)
{
    // An ordinary user is already held back by permissions, so no child is needed.
    if (geteuid() != 0)
        return attempt(path, options, payload, true);
    int report[2];
    if (pipe(report) != 0)
        return Attempt{ false, false, false, "pipe failed" };
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // The group has to go first: once the user id is no longer root's, the process may not
        // change its group any more.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(3);
        Attempt a = attempt(path, options, payload, true);
        // The report is three digits and then the error text, for example "111" for a full success
        // or "000Permission denied" for a refused open.
        std::string line
            = std::string(a.opened ? "1" : "0") + (a.through ? "1" : "0") + (a.committed ? "1" : "0") + a.error;
        ssize_t ignored = write(report[1], line.data(), line.size());
        (void)ignored;
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child inherited from the test program.
        _exit(0);
    }
    // The parent gives up its copy of the writing end, so that the child's is the last one.
    close(report[1]);
    int status = 0;
    // Waiting before reading works because the report is short enough to sit in the pipe; a child
    // with more to say than the pipe holds would block, and so would this call.
    waitpid(child, &status, 0);
    std::string line = drain(report[0]);
    close(report[0]);
    // A child that could not change its ids exits with 3 and writes nothing, so fewer than three
    // characters means there is no report to take apart.
    if (line.size() < 3)
        return Attempt{ false, false, false, "the child failed, status " + std::to_string(status) };
    return Attempt{ line[0] == '1', line[1] == '1', line[2] == '1', line.substr(3) };
}

// Gives a test a root directory of its own; the cases work in subdirectories made by fresh_dir().
class OutputFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "output_file_test.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
        root_ = name.data();
        // mkdtemp makes the directory for its owner alone (0700), which would stop the child
        // running as nobody before it reached the target.
        chmod(root_.c_str(), 0755);  // another user may look in
    }
    void TearDown() override
    {
        std::error_code ec;
        // Some cases take the write permission off their directory. The loop puts it back on the
        // way down, before the iterator enters the directory, so that remove_all can delete what
        // is inside.
        for (auto& entry : fs::recursive_directory_iterator(root_, ec)) {
            if (entry.is_directory() && !entry.is_symlink())
                chmod(entry.path().c_str(), 0755);  // links lead out of the tree
        }
        fs::remove_all(root_, ec);
    }

    // A directory of its own for each case, so that its listing tells what
    // was left behind.
    std::string fresh_dir(const std::string& name, mode_t mode = 0755)
    {
        std::string dir = root_ + "/" + name;
        fs::create_directory(dir);
        // The umask also applies to create_directory, so the wanted bits, the sticky one included,
        // are set separately.
        chmod(dir.c_str(), mode);
        return dir;
    }

    // Lists the names directly in dir, temporary files included, and does not descend. A directory
    // that cannot be read gives an empty set.
    static std::set<std::string> entries(const std::string& dir)
    {
        std::set<std::string> names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(dir, ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string root_;
};

// Every kind of target, opened, written and committed: what becomes of the
// name, of what it pointed at, and of the directory around it.
TEST_F(OutputFileTest, TargetsOfEveryKind)
{
    // The umask can be read only by setting it, so it is set to 0 for a moment and put straight
    // back.
    const mode_t mask = umask(0);
    umask(mask);
    // For a umask of 022 this is 0644, the mode a newly created file should end up with.
    const mode_t usual = 0666 & ~mask;

    // Replaced means that a new regular file takes the name at the commit; Through, that the bytes
    // go into what is already there; Untouched, that the open is refused.
    enum class Becomes { Replaced, Through, Untouched };
    // What a case's prepare() hands to the loop. Only path is required; the loop skips a function
    // that was not set and an empty watched name.
    struct Setup {
        explicit Setup(std::string opened)
            : path(std::move(opened))
        {
        }
        std::string path;  // what is opened
        OutputOptions options;
        // Called once, after the attempt. It may close descriptors, so it could not be called a
        // second time.
        std::function<std::string()> received;  // what a device, FIFO or pipe got (Through)
        std::string watched;  // a file that must keep its content (a link's target, an input)
        std::function<void()> cleanup;
    };
    // One row of the table. prepare() gets a new empty directory, and the other fields say what
    // must have become of it.
    struct Case {
        const char* name;
        std::function<Setup(const std::string& dir)> prepare;
        Becomes becomes;
        std::string error;  // from open, or from commit when the output opened
        mode_t mode = 0;  // a replaced file's permission bits; 0: the usual ones
        bool as_other_user = false;
    };
    const std::string long250(250, 'n');
    // 251 + 4 makes 255 characters, the longest file name that common Linux file systems take. A
    // temporary name made by adding to it would be too long.
    const std::string long255 = std::string(251, 'm') + ".gif";

    const std::vector<Case> cases = {
        { "new file", [](const std::string& d) { return Setup{ d + "/out.gif" }; }, Becomes::Replaced, "" },
        { "existing file keeps 0600",
            [](const std::string& d) {
                put(d + "/out.gif", "old", 0600);
                return Setup{ d + "/out.gif" };
            },
            Becomes::Replaced, "", 0600 },
        { "existing file keeps 0751",
            [](const std::string& d) {
                put(d + "/out.gif", "old", 0751);
                return Setup{ d + "/out.gif" };
            },
            Becomes::Replaced, "", 0751 },
        { "read-only file",
            [](const std::string& d) {
                put(d + "/out.gif", "old", 0444);
                return Setup{ d + "/out.gif" };
            },
            Becomes::Untouched, "the file is read-only (--force replaces it)" },
        { "read-only file, forced",
            [](const std::string& d) {
                // The file is writable to nobody and force still replaces it, yet the new file
                // must come out as 0444 again.
                put(d + "/out.gif", "old", 0444);
                Setup s{ d + "/out.gif" };
                s.options.force = true;
                return s;
            },
            Becomes::Replaced, "", 0444 },
        { "FIFO with a reader",
            [](const std::string& d) {
                std::string path = d + "/fifo";
                mkfifo(path.c_str(), 0644);
                // Opening a FIFO for reading normally waits for a writer. O_NONBLOCK returns at
                // once, and with this reader in place the writer's open does not have to wait
                // either.
                int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                Setup s{ path };
                s.received = [reader] { return drain(reader); };
                s.cleanup = [reader] { close(reader); };
                return s;
            },
            Becomes::Through, "" },
        { "terminal device",
            [](const std::string&) {
                // A pseudo-terminal stands in for a real one: what is written to the slave side
                // can be read from the master.
                int master = posix_openpt(O_RDWR | O_NOCTTY);
                grantpt(master);
                unlockpt(master);
                std::string slave = ptsname(master);
                int held = open(slave.c_str(), O_RDWR | O_NOCTTY);  // so the close is no hangup
                struct termios raw;
                tcgetattr(held, &raw);
                // Raw mode switches off the terminal's output processing, so the master receives
                // the payload byte for byte.
                cfmakeraw(&raw);
                tcsetattr(held, TCSANOW, &raw);
                Setup s{ slave };
                s.received = [master] { return drain(master); };
                s.cleanup = [master, held] {
                    close(held);
                    close(master);
                };
                return s;
            },
            Becomes::Through, "" },
        { "link to a full device",
            [](const std::string& d) {
                // /dev/full can be opened, but writes to it fail for lack of space. The error of
                // this case therefore comes from the commit, after a successful open.
                fs::create_symlink("/dev/full", d + "/full");
                return Setup{ d + "/full" };
            },
            Becomes::Through, "No space left on device" },
        { "link to a pipe's descriptor, as /dev/stdout is",
            [](const std::string& d) {
                int ends[2];
                if (pipe(ends) != 0)
                    ends[0] = ends[1] = -1;
                Setup s{ d + "/stdout" };
                // The link leads to an open descriptor of this process, so writing must reach the
                // pipe while the link itself stays in place.
                fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), s.path);
                s.received = [ends] {
                    // The writing end is closed before the pipe is emptied, which leaves only the
                    // reading end for cleanup.
                    close(ends[1]);
                    return drain(ends[0]);
                };
                s.cleanup = [ends] { close(ends[0]); };
                return s;
            },
            Becomes::Through, "" },
        { "link to a file's descriptor, as /dev/stdout is when redirected",
            [](const std::string& d) {
                std::string file = d + "/redirected.txt";
                int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                Setup s{ d + "/stdout" };
                fs::create_symlink("/dev/fd/" + std::to_string(fd), s.path);
                // The file is read back by its own name, so the payload must have arrived in the
                // redirected file and not beside it.
                s.received = [fd, file] {
                    close(fd);
                    return slurp(file);
                };
                return s;
            },
            Becomes::Through, "" },
        { "link to a file",
            [](const std::string& d) {
                put(d + "/target", "kept");
                // The link's target is relative to the link's directory. The link is what gets
                // replaced; the file it pointed to is watched and must still say "kept".
                fs::create_symlink("target", d + "/out.gif");
                Setup s{ d + "/out.gif" };
                s.watched = d + "/target";
                return s;
            },
            Becomes::Replaced, "" },
        { "dangling link",
            [](const std::string& d) {
                // A link to nothing is treated like any other link: a regular file takes its name,
                // and no file called "nowhere" may appear.
                fs::create_symlink("nowhere", d + "/out.gif");
                return Setup{ d + "/out.gif" };
            },
            Becomes::Replaced, "" },
        { "250-character name", [&](const std::string& d) { return Setup{ d + "/" + long250 }; }, Becomes::Replaced,
            "" },
        { "255-character name", [&](const std::string& d) { return Setup{ d + "/" + long255 }; }, Becomes::Replaced,
            "" },
        { "same as the input",
            [](const std::string& d) {
                put(d + "/mine.zvf", "input");
                Setup s{ d + "/mine.zvf" };
                // The matching input is the second in the list, so looking at the first alone
                // would miss it. force is set to show that it does not override this refusal.
                s.options.inputs = { "pal.col", d + "/mine.zvf" };
                s.options.force = true;
                return s;
            },
            Becomes::Untouched, "the file is one of the inputs" },
        { "the input under another name (a hard link)",
            [](const std::string& d) {
                put(d + "/mine.zvf", "input");
                // The two names share an inode but not a path, so comparing paths would not find
                // the match.
                fs::create_hard_link(d + "/mine.zvf", d + "/out.zvf");
                Setup s{ d + "/out.zvf" };
                s.options.inputs = { d + "/mine.zvf" };
                s.watched = d + "/mine.zvf";
                return s;
            },
            Becomes::Untouched, "the file is one of the inputs" },
        { "a link to the input",
            [](const std::string& d) {
                put(d + "/mine.zvf", "input");
                // Replacing this link would leave the input itself whole, but the open must be
                // refused all the same.
                fs::create_symlink("mine.zvf", d + "/out.zvf");
                Setup s{ d + "/out.zvf" };
                s.options.inputs = { d + "/mine.zvf" };
                s.watched = d + "/mine.zvf";
                return s;
            },
            Becomes::Untouched, "the file is one of the inputs" },
        { "directory",
            [](const std::string& d) {
                fs::create_directory(d + "/sub");
                return Setup{ d + "/sub" };
            },
            Becomes::Untouched, "Is a directory" },
        { "link to a directory",
            [](const std::string& d) {
                fs::create_directory(d + "/sub");
                // The link is followed far enough to see the directory, so it is refused where a
                // link to a file would be replaced.
                fs::create_symlink("sub", d + "/out.gif");
                return Setup{ d + "/out.gif" };
            },
            Becomes::Untouched, "Is a directory" },
        { "socket",
            [](const std::string& d) {
                int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::string path = d + "/sock";
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
                // Binding the address is what creates the socket's name in the directory.
                EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                Setup s{ path };
                s.cleanup = [fd] { close(fd); };
                return s;
            },
            Becomes::Untouched, "the file is a socket" },
        { "missing directory", [](const std::string& d) { return Setup{ d + "/missing/out.gif" }; }, Becomes::Untouched,
            "No such file or directory" },
        { "a file for a directory",
            [](const std::string& d) {
                // An existing file stands where the path needs a directory, which gives a
                // different error from a missing one.
                put(d + "/plain", "");
                return Setup{ d + "/plain/out.gif" };
            },
            Becomes::Untouched, "Not a directory" },
        { "unwritable directory",
            [](const std::string& d) {
                // Root is not held back by permission bits, so this case runs as another user. For
                // an ordinary user the test's own directory is closed just as well.
                chmod(d.c_str(), 0555);
                return Setup{ d + "/out.gif" };
            },
            Becomes::Untouched, "Permission denied", 0, true },
        { "another user's file in a sticky directory",
            [](const std::string& d) {
                chmod(d.c_str(), 01777);
                // In a sticky directory a user may not rename over or delete a file that belongs
                // to someone else. The mode 0666 makes the file itself writable to everyone, so
                // only the sticky rule stands in the way.
                put(d + "/out.gif", "theirs", 0666);
                return Setup{ d + "/out.gif" };
            },
            Becomes::Untouched, "Operation not permitted", 0, true },
    };

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.as_other_user && geteuid() != 0 && std::string(c.name).find("sticky") != std::string::npos)
            continue;  // another user's file needs root to make
        std::string dir = fresh_dir("case" + std::to_string(n++));
        Setup s = c.prepare(dir);
        const std::string payload = "payload of " + std::string(c.name);
        // The state is recorded after prepare() and before the first open, so what the case itself
        // set up does not count as a change.
        const std::set<std::string> listing = entries(dir);
        const Snapshot before = Snapshot::of(s.path);
        const std::string watched = s.watched.empty() ? "" : slurp(s.watched);

        // A replacement left unfinished leaves everything as it was.
        if (c.becomes == Becomes::Replaced) {
            // This output is opened and half written but not committed. It goes out of scope at
            // the end of the block, and the checks after it expect the temporary file to be gone
            // and the old target unchanged.
            OutputFile unfinished;
            std::string error;
            ASSERT_TRUE(unfinished.open(s.path, s.options, error)) << error;
            EXPECT_FALSE(unfinished.writes_through());
            EXPECT_EQ(entries(dir).size(), listing.size() + 1) << "the temporary file exists from the start";
            std::fputs("half", unfinished.stream());
        }
        // Also run for the other kinds, where nothing has been opened yet and the checks hold at
        // once.
        EXPECT_EQ(entries(dir), listing);
        EXPECT_TRUE(Snapshot::of(s.path) == before);

        Attempt a = c.as_other_user ? attempt_as_nobody(s.path, s.options, payload)
                                    : attempt(s.path, s.options, payload, true);
        // A case without an expected error also demands that the text stays empty.
        EXPECT_EQ(a.error, c.error);
        // Fetched before the checks below, since for the redirected descriptor this closes the
        // file as well.
        std::string received = s.received ? s.received() : "";
        switch (c.becomes) {
        case Becomes::Replaced: {
            EXPECT_TRUE(a.committed);
            EXPECT_FALSE(a.through);
            // lstat again: if the name were still a link, S_ISREG would be false even with a
            // regular file behind it.
            struct stat info;
            ASSERT_EQ(lstat(s.path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, c.mode ? c.mode : usual);
            EXPECT_EQ(slurp(s.path), payload);
            std::set<std::string> want = listing;
            // For a name that was there before, the insert changes nothing. The listing may
            // therefore gain the output's name and no other.
            want.insert(fs::path(s.path).filename().string());
            EXPECT_EQ(entries(dir), want);
            break;
        }
        case Becomes::Through:
            EXPECT_TRUE(a.opened);
            EXPECT_TRUE(a.through);
            // Only the full device expects an error here: its open succeeds and its commit fails.
            EXPECT_EQ(a.committed, c.error.empty());
            if (s.received) {
                EXPECT_EQ(received, payload);
            }
            EXPECT_TRUE(Snapshot::of(s.path) == before) << "never replaced";
            EXPECT_EQ(entries(dir), listing);
            break;
        case Becomes::Untouched:
            EXPECT_FALSE(a.opened);
            EXPECT_TRUE(Snapshot::of(s.path) == before);
            EXPECT_EQ(entries(dir), listing);
            break;
        }
        if (!s.watched.empty()) {
            EXPECT_EQ(slurp(s.watched), watched);
        }
        // Comes last because it closes descriptors that the target may still depend on.
        if (s.cleanup)
            s.cleanup();
    }
}

// Two outputs of one command: both or neither.
TEST_F(OutputFileTest, CommitAllWritesBothOrNeither)
{
    struct Case {
        const char* name;
        const char* second;  // where the second output goes, in the case's directory
        bool both;
        std::string error;
    } cases[] = {
        { "both files", "second.col", true, "" },
        { "the second cannot be written", "full", false, "No space left on device" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir("all" + std::to_string(n++));
        put(dir + "/first.zvf", "old first");
        // The link is made in both cases and so is part of the listing either way; only the second
        // case writes to it.
        fs::create_symlink("/dev/full", dir + "/full");
        const std::set<std::string> listing = entries(dir);

        OutputFile first, second;
        std::string error;
        ASSERT_TRUE(first.open(dir + "/first.zvf", {}, error)) << error;
        // The second output is a new file in one case and a device written through in the other,
        // so the two ways of writing are committed together.
        ASSERT_TRUE(second.open(dir + "/" + c.second, {}, error)) << error;
        std::fputs("new first", first.stream());
        std::fputs("new second", second.stream());
        // On a failure commit_all points this at the output to blame; on success it must still be
        // null.
        const OutputFile* failed = nullptr;
        EXPECT_EQ(OutputFile::commit_all({ &first, &second }, error, &failed), c.both);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(failed, c.both ? nullptr : &second);
        // The first output had no trouble of its own, yet its old content must be back or still
        // there when the second fails.
        EXPECT_EQ(slurp(dir + "/first.zvf"), c.both ? "new first" : "old first");
        std::set<std::string> want = listing;
        if (c.both) {
            want.insert(c.second);
            EXPECT_EQ(slurp(dir + "/" + c.second), "new second");
        }
        EXPECT_EQ(entries(dir), want);
    }
}

// What a child process found, for a case that needs a mount namespace of its
// own (root only): "skip: why" when it could not have one.
std::string in_private_mounts(const std::function<std::string()>& body)
{
    // body runs in a child, so it has only copies of the caller's variables. Its findings have to
    // come back as the returned string, and an EXPECT inside it would go unnoticed.
    int report[2];
    if (pipe(report) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string result;
        if (geteuid() != 0)
            result = "skip: not root";
        else if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            result = std::string("skip: no mount namespace: ") + std::strerror(errno);
        else
            result = body();
        // The result goes out in a single write and is read only after the child has ended, so it
        // must fit into the pipe.
        ssize_t ignored = write(report[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    waitpid(child, &status, 0);
    std::string result = drain(report[0]);
    close(report[0]);
    // A child killed by a signal may have written nothing; saying so keeps an empty result from
    // being mistaken for its answer.
    if (!WIFEXITED(status))
        return "the child failed, status " + std::to_string(status);
    return result;
}

// Several outputs replace their files whole or not at all: when one of them
// cannot take its name at the commit, every name keeps (or gets back) its old
// file, and neither the new files nor the kept old ones are left about.
TEST_F(OutputFileTest, CommitAllIsWholeOrNothing)
{
    // The last name is the one that gets spoiled, so the first two outputs are in order when the
    // commit fails.
    const std::vector<std::string> names = { "a.col", "b.zvf", "c.zvf" };
    // The expected values describe the last output; the first two names must hold their old
    // content, or nothing if there was none.
    struct Case {
        const char* name;
        bool create_only;  // the outputs are new files (no old ones)
        bool needs_mounts;  // run in a mount namespace of its own
        // Spoils the last name after the outputs are open; false: the file
        // system cannot do it here (the case is skipped).
        std::function<bool(const std::string& dir)> spoil;
        std::string error;
        int code;  // error_code()
        std::string last_after;  // what the last name holds afterwards ("" unless a file)
    };
    const Case cases[] = {
        { "the last name became a directory", false, false,
            [](const std::string& d) {
                // The name was an ordinary file when the output was opened, so the directory can
                // be noticed only at the commit.
                fs::remove(d + "/c.zvf");
                fs::create_directory(d + "/c.zvf");
                return true;
            },
            "Is a directory", EISDIR, "" },
        { "the last name is now a busy mount point", false, true,
            [](const std::string& d) {
                put(d + "/elsewhere", "mounted");
                // A file bound over the name turns it into a mount point, and a rename over that
                // fails with EBUSY. Reading the name then gives the mounted file's content.
                return mount((d + "/elsewhere").c_str(), (d + "/c.zvf").c_str(), nullptr, MS_BIND, nullptr) == 0;
            },
            "Device or resource busy", EBUSY, "mounted" },
        { "the last name was taken by another writer", true, false,
            [](const std::string& d) {
                // The name was free at the open and is taken now. With create_only the commit must
                // not overwrite it.
                put(d + "/c.zvf", "theirs");
                return true;
            },
            "File exists", EEXIST, "theirs" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir("whole" + std::to_string(n++));
        // Returns its findings as text instead of checking them, so that the same code serves in
        // this process and in a child.
        auto body = [&]() -> std::string {
            if (!c.create_only) {
                for (const std::string& name : names)
                    put(std::string(dir).append("/").append(name), std::string("old ").append(name));
            }
            OutputFile outputs[3];
            OutputOptions options;
            options.create_only = c.create_only;
            std::string error;
            for (size_t i = 0; i < names.size(); i++) {
                if (!outputs[i].open(dir + "/" + names[i], options, error))
                    return "open failed: " + error;
                std::fputs(("new " + names[i]).c_str(), outputs[i].stream());
            }
            if (!c.spoil(dir))
                return std::string("skip: cannot spoil the name here: ") + std::strerror(errno);
            // Taken after the spoiling, so that extra files made by it, such as "elsewhere", are
            // not reported as left behind.
            const std::set<std::string> listing = entries(dir);  // and the temporary files
            const OutputFile* failed = nullptr;
            std::string result;
            // The expected text has no "committed;", so a commit that succeeds makes the
            // comparison fail.
            if (OutputFile::commit_all({ &outputs[0], &outputs[1], &outputs[2] }, error, &failed))
                result += "committed;";
            result += "error=" + error + ";code=" + std::to_string(outputs[2].error_code()) + ";";
            result += std::string("failed=") + (failed == &outputs[2] ? "last" : failed ? "other" : "none") + ";";
            for (size_t i = 0; i + 1 < names.size(); i++) {
                std::string path = dir + "/" + names[i];
                result += names[i] + "=" + (fs::exists(path) ? slurp(path) : std::string("(none)")) + ";";
            }
            struct stat last;
            if (stat((dir + "/c.zvf").c_str(), &last) == 0 && S_ISREG(last.st_mode))
                result += "last=" + slurp(dir + "/c.zvf") + ";";
            // Nothing left beside the names: no new file, no old one kept.
            std::set<std::string> now = entries(dir);
            // Names that were there before are crossed off, except temporary ones. What stays is
            // either a temporary file that should be gone or a file that the commit added.
            for (const std::string& name : listing) {
                if (name.find(".tmp") == std::string::npos)
                    now.erase(name);
            }
            for (const std::string& name : now)
                result += "left " + name + ";";
            // In the cases without a mount this call fails, and its result is ignored.
            umount2((dir + "/c.zvf").c_str(), MNT_DETACH);
            return result;
        };
        std::string got = c.needs_mounts ? in_private_mounts(body) : body();
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        if (got.rfind("skip: ", 0) == 0) {
            std::fprintf(stderr, "skipped (%s): %s\n", got.c_str() + 6, c.name);
            // Leaves out this one case; GTEST_SKIP would end the whole test.
            continue;
        }
        // For the directory case this builds "error=Is a directory;code=21;failed=last;a.col=old
        // a.col;b.zvf=old b.zvf;" with Linux's number for EISDIR.
        std::string want = "error=" + c.error + ";code=" + std::to_string(c.code) + ";failed=last;";
        for (size_t i = 0; i + 1 < names.size(); i++)
            want += names[i] + "=" + (c.create_only ? std::string("(none)") : "old " + names[i]) + ";";
        if (!c.last_after.empty())
            want += "last=" + c.last_after + ";";
        EXPECT_EQ(got, want);
    }
}

// Two writers of one new file: the first commit takes the name, the second
// is refused and leaves the first's file be.
TEST_F(OutputFileTest, CreateOnlyRefusesANameTakenBeforeTheCommit)
{
    std::string dir = fresh_dir("race");
    OutputOptions options;
    options.create_only = true;
    OutputFile first, second;
    std::string error;
    ASSERT_TRUE(first.open(dir + "/scene.col", options, error)) << error;
    // Both opens succeed because the name is still free; an open output does not reserve it.
    ASSERT_TRUE(second.open(dir + "/scene.col", options, error)) << error;
    std::fputs("first", first.stream());
    std::fputs("second", second.stream());
    EXPECT_TRUE(first.commit(error)) << error;
    EXPECT_FALSE(second.commit(error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(second.error_code(), EEXIST);
    EXPECT_EQ(slurp(dir + "/scene.col"), "first");
    // The refused writer's temporary file must be gone although the object still exists.
    EXPECT_EQ(entries(dir), std::set<std::string>{ "scene.col" });

    OutputFile third;
    // Now the file is there from the start, so the refusal comes at the open and not at the
    // commit.
    EXPECT_FALSE(third.open(dir + "/scene.col", options, error));
    EXPECT_EQ(error, "File exists");
}

// Write errors are caught wherever they happen: at a write of the caller's
// or at the last flush, and told with errno's text.
TEST_F(OutputFileTest, WriteErrorsAreReportedWithTheirReason)
{
    // Through a link of our own: a writer that wrongly replaced the device
    // replaces only the link.
    std::string full = fresh_dir("errors") + "/full";
    fs::create_symlink("/dev/full", full);
    // Ten bytes fit into an ordinary stdio buffer and fail when it is flushed; a mebibyte does
    // not, so writes already fail during fwrite. The commit must report the same reason for both.
    for (size_t size : { size_t(10), size_t(1 << 20) }) {
        SCOPED_TRACE(size);
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(full, {}, error)) << error;
        std::string bytes(size, 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
        EXPECT_FALSE(out.commit(error));
        EXPECT_EQ(error, "No space left on device");
    }
}

// A file system that is full: every way of writing fails with its reason,
// the stream never reads past what it was given (the sanitizers' builds see
// to that) and no temporary file is left.
TEST_F(OutputFileTest, AFullFileSystem)
{
    std::string dir = fresh_dir("full");
    std::string got = in_private_mounts([&]() -> std::string {
        // The small file system is mounted over the test's directory, so it can be filled without
        // using up the real disk.
        if (mount("none", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: no tmpfs: ") + std::strerror(errno);
        {
            std::ofstream filler(dir + "/filler", std::ios::binary);
            std::string block(4096, 'f');
            // Writes blocks until one fails, which leaves no room for the outputs. The stream
            // closes at the end of the block, before the first of them is opened.
            while (filler.write(block.data(), block.size()))
                ;
        }
        std::string result;
        for (size_t size : { size_t(1), size_t(4096), size_t(1 << 20) }) {
            // Kind 0 writes the bytes in one call, kind 1 one at a time, which takes the other way
            // through the stream's buffer.
            for (int kind = 0; kind < 2; kind++) {
                OutputFile out;
                std::string error;
                // The open has to succeed even on the full file system; the lack of space must
                // come out of the commit.
                if (!out.open(dir + "/out.gif", {}, error))
                    return "open failed: " + error;
                std::string bytes(size, 'x');
                if (kind == 0)
                    std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
                else
                    for (char byte : bytes)
                        std::fputc(byte, out.stream());
                bool ok = out.commit(error);
                // One entry reads, for example, "4096c:No space left on device;", where w stands
                // for the single fwrite and c for the single characters.
                result += std::to_string(size) + (kind ? "c:" : "w:") + (ok ? "ok" : error) + ";";
            }
        }
        // By now the six outputs have been destroyed, so a temporary file in this listing was left
        // behind for good.
        std::set<std::string> left = entries(dir);
        for (const std::string& name : left)
            result += "left " + name + ";";
        umount2(dir.c_str(), MNT_DETACH);
        return result;
    });
    if (got.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << got.substr(6);
    }
    std::string want;
    for (const char* size : { "1", "4096", "1048576" })
        for (const char* kind : { "w:", "c:" })
            want += std::string(size) + kind + "No space left on device;";
    // The filler is the one file that may remain, which also rules out an out.gif.
    want += "left filler;";
    EXPECT_EQ(got, want);
}

TEST_F(OutputFileTest, InputsMustBeRegularFiles)
{
    std::string dir = fresh_dir("inputs");
    put(dir + "/file", "x");
    // Nobody opens the other end, so a check that opened the FIFO for reading in the usual
    // blocking way would hang here.
    mkfifo((dir + "/fifo").c_str(), 0644);
    fs::create_symlink("file", dir + "/link");
    // The check must judge what a link leads to: this one is refused and the link to the file is
    // accepted.
    fs::create_symlink("fifo", dir + "/link-to-fifo");
    struct Case {
        std::string path;
        bool regular;
        std::string error;
    } cases[] = {
        { dir + "/file", true, "" },
        { dir + "/link", true, "" },
        { dir + "/fifo", false, "not a regular file (a FIFO)" },
        { dir + "/link-to-fifo", false, "not a regular file (a FIFO)" },
        { "/dev/null", false, "not a regular file (a character device)" },
        { dir, false, "Is a directory" },
        { dir + "/missing", false, "No such file or directory" },
        { dir + "/file/below", false, "Not a directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts empty in each case, so the comparison also shows that an accepted input leaves no
        // error text.
        std::string error;
        EXPECT_EQ(check_regular_input(c.path, error), c.regular);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace lagoon
