/*
 * Runs one program as a child process and hands back its exit status together with what it wrote
 * to standard output and standard error. run_child opens inheritable handles on capture files,
 * builds a UTF-16 command line from UTF-8 words, starts the process, waits for it, and then reads
 * and deletes the captures. Extra variables pass through this process's own environment while the
 * child starts. That environment and the capture-file counter are shared by all calls, so two
 * threads must not run children at the same time.
 */
#include "support/child_process.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace estados::testing {
namespace {

std::wstring widened(const std::string& text)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // it.
    if (text.empty())
        return {};
    // The first call measures and the second fills. Giving the length instead of -1 keeps a
    // terminator out of the count, so "NUL" gives 3.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

/// One argument as the C runtime's command-line parser gives it back.
void append_quoted(std::wstring& line, const std::wstring& argument)
{
    if (!line.empty())
        line += L' ';
    // An empty argument takes the quoted path too: without its pair of quotes it would vanish from
    // the command line and shift the ones after it.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            line.append(2 * backslashes + 1, L'\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        line += c;
    }
    line.append(backslashes, L'\\');
    line += L'"';
}

std::string capture_file()
{
    // The process id separates test programs running side by side, the serial the captures of one
    // program. This makes a name, not a file.
    static unsigned serial = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("estados-capture-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    return path.string();
}

/// A handle the child inherits, on `path` opened for writing (created when missing).
HANDLE inheritable_writer(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileW(widened(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    path == "NUL" ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path + " for a child");
    return file;
}

std::string slurp(const std::string& path)
{
    // The inner scope closes the stream first, since Windows would refuse to delete the file while
    // it is open. A capture that was not created reads as empty.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

/// Puts "NAME=value" entries into this process's environment for the length
/// of a child's start, and takes them out again.
class environment_entries {
public:
    explicit environment_entries(const std::vector<std::string>& entries)
    {
        for (const std::string& entry : entries) {
            const std::size_t equals = entry.find('=');
            const std::wstring name = widened(entry.substr(0, equals));
            wchar_t previous[32768];
            const DWORD length = GetEnvironmentVariableW(name.c_str(), previous, 32768);
            // The old value is recorded before it is replaced; nullopt makes the destructor delete
            // the variable.
            saved_.push_back({name, length > 0 ? std::optional<std::wstring>(previous) : std::nullopt});
            SetEnvironmentVariableW(name.c_str(), widened(entry.substr(equals + 1)).c_str());
        }
    }
    ~environment_entries()
    {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace

std::string unprivileged_run_obstacle(const std::string&, const std::string&)
{
    return "needs another user and POSIX permission bits";
}

child_result run_child(const std::string& program, const child_options& options)
{
    if (options.unprivileged || options.file_size_limit || options.terminal_output || options.stdout_fd >= 0 ||
        !options.closed_streams.empty() || !options.stdin_path.empty())
        throw std::runtime_error("run_child: an option that only POSIX systems have");

    const std::string out_path = capture_file();
    const std::string err_path = capture_file();
    const HANDLE out = inheritable_writer(options.stdout_path.empty() ? out_path : options.stdout_path);
    // With merged output both streams use one handle and so one file position, which keeps their
    // bytes in the order written. The error capture is then not created and result.errors is
    // empty.
    const HANDLE err =
        options.merge_output ? out : inheritable_writer(options.stderr_path.empty() ? err_path : options.stderr_path);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE in =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    // CreateProcessW may write into the command line, so it needs a modifiable buffer. The program
    // comes first because the child takes that word as its argv[0].
    std::wstring command_line;
    append_quoted(command_line, widened(program));
    for (const std::string& argument : options.arguments)
        append_quoted(command_line, widened(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring directory = widened(options.working_directory);
    BOOL started;
    {
        // The null environment argument makes the child copy this process's variables, so the
        // entries must be in place during the call; the scope removes them right after.
        environment_entries added(options.environment);
        started = CreateProcessW(widened(program).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    }
    // The child holds its own copies by now. Closing before the check of `started` covers a failed
    // start as well.
    CloseHandle(in);
    CloseHandle(out);
    if (err != out)
        CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + program);

    const DWORD wait = options.timeout_seconds > 0 ? options.timeout_seconds * 1000 : INFINITE;
    child_result result;
    if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
        // This gives 142, the status the POSIX run_child computes for a child ended by SIGALRM.
        // The wait that follows is needed because TerminateProcess returns before the process is
        // gone.
        TerminateProcess(process.hProcess, 128 + 14);  // as if ended by an alarm signal
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.status = static_cast<int>(status);
    result.output = slurp(out_path);
    result.errors = slurp(err_path);
    return result;
}

}  // namespace estados::testing
