#include "support/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace estados::testing {
namespace {

/// The user "nobody" as the system numbers it, looked up before a fork.
struct user_ids {
    uid_t user = 0;
    gid_t group = 0;
    bool known = false;
};

user_ids nobody_ids()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody == nullptr ? user_ids{} : user_ids{nobody->pw_uid, nobody->pw_gid, true};
}

/// Drops root's rights for those of `ids` (in a forked child); false when that fails.
bool become(const user_ids& ids)
{
    return ids.known && ::setgroups(0, nullptr) == 0 && ::setgid(ids.group) == 0 && ::setuid(ids.user) == 0;
}

std::string capture_file()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/estados-capture-XXXXXX";
    // mkstemp creates the file here, which is why the child can later open it without O_CREAT.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a capture file");
    ::close(fd);
    return pattern;
}

// Reads the whole file and deletes it, so each capture file can be read only once. A file that
// cannot be opened yields an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(path.c_str());
    return bytes;
}

// The message goes to whatever standard error is at that moment: the parent's stream before the
// dup2 calls, the captured one after them.
[[noreturn]] void child_fails(const char* what)
{
    std::perror(what);
    ::_exit(127);
}

/// The command line of `program` as run_child starts it: through the build's
/// emulator for a cross build.
std::vector<std::string> command_words(const std::string& program)
{
    std::vector<std::string> words;
#ifdef ESTADOS_TEST_EMULATOR
    std::istringstream emulator(ESTADOS_TEST_EMULATOR);
    for (std::string word; std::getline(emulator, word, '|');)
        words.push_back(word);
#endif
    words.push_back(program);
    return words;
}

}  // namespace

std::string unprivileged_run_obstacle(const std::string& program, const std::string& working_directory)
{
    if (::geteuid() != 0)
        return {};
    const user_ids nobody = nobody_ids();
    if (!nobody.known)
        return "no user \"nobody\" to run the child as, so permission bits cannot be tested";

    // The reach of "nobody" is asked of the system as "nobody": a child that
    // drops root's rights and tries each path, ending with the index of the
    // first it cannot use.
    const std::vector<std::string> needed = command_words(program);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!become(nobody))
            ::_exit(100);
        for (std::size_t i = 0; i < needed.size(); ++i) {
            const std::string& path = needed[i];
            if (path.find('/') != std::string::npos && ::access(path.c_str(), R_OK | X_OK) != 0)
                ::_exit(static_cast<int>(i) + 1);
        }
        if (::access(working_directory.c_str(), W_OK | X_OK) != 0)
            ::_exit(99);
        ::_exit(0);
    }
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 100;
    if (code == 0)
        return {};
    if (code == 100)
        return "root cannot switch to \"nobody\", so permission bits cannot be tested";
    if (code == 99)
        return "\"nobody\" cannot work in " + working_directory + ", so permission bits cannot be tested";
    return "\"nobody\" cannot reach " + needed[static_cast<std::size_t>(code) - 1] +
           " (it, or a folder above it, is closed to other users), so permission bits cannot be tested";
}

child_result run_child(const std::string& program, const child_options& options)
{
    const std::string out_path = capture_file();
    const std::string err_path = capture_file();

    // A cross build's programs run through its emulator, as the tests themselves do.
    std::vector<std::string> argv_text = command_words(program);
    argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_text)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The terminal's child side is opened here, before the fork, so that it
    // stays open until the child ends: reading the parent side then ends at
    // the child's exit and not before the child has started.
    int terminal = -1;
    int terminal_child_side = -1;
    if (options.terminal_output) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        terminal_child_side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
        termios mode;
        if (terminal_child_side < 0 || ::tcgetattr(terminal_child_side, &mode) != 0)
            throw std::runtime_error("cannot open the pseudo-terminal's child side");
        ::cfmakeraw(&mode);  // no LF to CR LF translation: the bytes arrive as written
        ::tcsetattr(terminal_child_side, TCSANOW, &mode);
    }

    const user_ids nobody = options.unprivileged ? nobody_ids() : user_ids{};
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = options.terminal_output
                      ? terminal_child_side
                      : ::open(options.stdout_path.empty() ? out_path.c_str() : options.stdout_path.c_str(),
                               O_WRONLY | O_TRUNC);
        int err = options.merge_output || options.terminal_output
                      ? out
                      : ::open(options.stderr_path.empty() ? err_path.c_str() : options.stderr_path.c_str(),
                               O_WRONLY | O_TRUNC);
        int in = ::open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            child_fails("open capture");
        ::dup2(in, STDIN_FILENO);
        ::dup2(options.stdout_fd >= 0 ? options.stdout_fd : out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
            child_fails("chdir");
        if (options.file_size_limit) {
            rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                child_fails("setrlimit");
        }
        if (options.unprivileged && ::geteuid() == 0) {
            if (!become(nobody))
                child_fails("drop privileges");
        }
        for (int stream : options.closed_streams)
            ::close(stream);
        for (const std::string& entry : options.environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        if (options.timeout_seconds > 0)
            ::alarm(options.timeout_seconds);  // the alarm survives the exec
        ::execv(argv[0], argv.data());
        child_fails("execv");
    }

    std::string terminal_bytes;
    if (terminal >= 0) {
        ::close(terminal_child_side);
        // Read until the child's side closes (EIO), before reaping it.
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(terminal, chunk, sizeof chunk);
            if (got > 0)
                terminal_bytes.append(chunk, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(terminal);
    }

    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    child_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    // The capture file is removed even when the terminal took the output.
    std::string captured = slurp(out_path);
    result.output = terminal >= 0 ? terminal_bytes : std::move(captured);
    result.errors = slurp(err_path);
    return result;
}

}  // namespace estados::testing
