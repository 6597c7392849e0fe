/*
 * Runs a program in a forked child and returns its exit status and what it wrote. Output passes
 * through temporary files instead of pipes, so the parent can wait for the exit first and read
 * afterwards, with no pipe to fill up and block the child. run_child creates both files before the
 * fork, the child points its streams at them and execs, and the parent reads and deletes them once
 * the child is gone.
 */
#include "support/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace estados::testing {
namespace {

constexpr uid_t nobody_id = 65534;

std::string capture_file()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkstemp overwrites the X's in place, so the pattern becomes
    // the real file name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/estados-capture-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a capture file");
    ::close(fd);
    return pattern;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(path.c_str());
    return bytes;
}

// Uses _exit so that the forked copy does not run the parent's exit handlers or flush its stdio
// buffers a second time.
[[noreturn]] void child_fails(const char* what)
{
    std::perror(what);
    ::_exit(127);
}

}  // namespace

bool can_run_unprivileged()
{
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr;
}

child_result run_child(const std::string& program, const child_options& options)
{
    const std::string out_path = capture_file();
    const std::string err_path = capture_file();

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
    // These pointers refer into argv_text, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& argument : argv_text)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = ::open(options.stdout_path.empty() ? out_path.c_str() : options.stdout_path.c_str(),
                         O_WRONLY | O_TRUNC);
        int err = options.merge_output ? out : ::open(err_path.c_str(), O_WRONLY | O_TRUNC);
        int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            child_fails("open capture");
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
            child_fails("chdir");
        if (options.file_size_limit) {
            rlimit limit{*options.file_size_limit, *options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                child_fails("setrlimit");
        }
        // The groups and gid go first, because after setuid the process may no longer change them.
        // The capture files are already open by now; mkstemp made them accessible to their owner
        // only.
        if (options.unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_id) != 0 || ::setuid(nobody_id) != 0)
                child_fails("drop privileges");
        }
        ::execv(program.c_str(), argv.data());
        child_fails("execv");
    }

    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    child_result result;
    // An exit code of 3 stays 3, while death by SIGKILL (9) gives 128 + 9 = 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.output = slurp(out_path);
    result.errors = slurp(err_path);
    return result;
}

}  // namespace estados::testing
