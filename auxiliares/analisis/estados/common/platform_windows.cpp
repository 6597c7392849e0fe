#include "platform.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The tools talk to Windows' own handles, never to the C runtime's streams:
// no byte is translated, on files and on both standard streams alike.

namespace estados::platform {
namespace {

HANDLE handle_of(file_handle file) { return reinterpret_cast<HANDLE>(file); }
file_handle from_handle(HANDLE handle) { return reinterpret_cast<file_handle>(handle); }

/// An opening refused because the name is a directory. Windows reports it as
/// a refused access; the code is one of those Windows leaves to programs (bit 29).
constexpr error_code is_a_directory = 0x20000001;

/// Reads and writes are asked for in pieces that a DWORD counts.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

/// The last path converted to UTF-16, in fixed storage: nothing is allocated.
wchar_t wide_path[32768];

bool widen(const char* path)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path, std::size(wide_path)) > 0;
}

error_code last_error() { return static_cast<error_code>(GetLastError()); }

bool is_directory_at(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

transfer moved(BOOL done, DWORD count)
{
    if (!done)
        return {0, last_error()};
    return {count, 0};
}

}  // namespace

const error_code out_of_memory = ERROR_NOT_ENOUGH_MEMORY;

error_class class_of(error_code error)
{
    switch (error) {
    case 0: return error_class::none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return error_class::missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return error_class::exists;
    case ERROR_ACCESS_DENIED: return error_class::permission;
    case ERROR_WRITE_PROTECT: return error_class::read_only_storage;
    case is_a_directory: return error_class::is_directory;
    default: return error_class::other;
    }
}

const char* error_text(error_code error)
{
    static char text[512];
    if (error == is_a_directory)
        return "Is a directory";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    if (length == 0) {
        constexpr char lead[] = "Windows error ";
        std::memcpy(text, lead, sizeof lead - 1);
        const auto end = std::to_chars(text + sizeof lead - 1, text + sizeof text - 1, static_cast<unsigned>(error));
        *end.ptr = '\0';
        return text;
    }
    // A report holds the description on one line: its line end and closing
    // full stop go.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    text[length] = '\0';
    return text;
}

opening open(const char* path, open_request request)
{
    if (!widen(path))
        return {no_file, ERROR_INVALID_NAME};
    DWORD wanted = 0;
    switch (request.wanted) {
    case access::read_write: wanted = GENERIC_READ | GENERIC_WRITE; break;
    case access::read_only: wanted = GENERIC_READ; break;
    case access::write_only: wanted = GENERIC_WRITE; break;
    }
    // Shared as a POSIX file is: another program may read, write or remove it meanwhile.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A new file gets whatever permissions Windows gives any new file there.
    const HANDLE file = CreateFileW(wide_path, wanted, sharing, nullptr,
                                    request.create_new ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return {from_handle(file), 0};
    error_code error = last_error();
    if (error == ERROR_ACCESS_DENIED && is_directory_at(wide_path))
        error = request.create_new ? ERROR_FILE_EXISTS : is_a_directory;
    return {no_file, error};
}

transfer read(file_handle file, void* into, std::size_t size)
{
    DWORD got = 0;
    const BOOL done =
        ReadFile(handle_of(file), into, static_cast<DWORD>(std::min(size, largest_transfer)), &got, nullptr);
    // A pipe whose writer has gone has come to its end.
    if (!done && (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF))
        return {0, 0};
    return moved(done, got);
}

transfer write(file_handle file, const void* from, std::size_t size)
{
    DWORD written = 0;
    const BOOL done =
        WriteFile(handle_of(file), from, static_cast<DWORD>(std::min(size, largest_transfer)), &written, nullptr);
    return moved(done, written);
}

transfer write_gathered(file_handle file, const byte_piece* pieces, int count)
{
    // Windows gathers no writes to a file or a pipe: pieces that fit are
    // joined here and handed on in one call, so that a report stays whole.
    char joined[4096];
    std::size_t size = 0;
    for (int k = 0; k < count; ++k) {
        if (pieces[k].size > sizeof joined - size) {
            if (size > 0)
                break;
            return write(file, pieces[k].data, pieces[k].size);
        }
        std::memcpy(joined + size, pieces[k].data, pieces[k].size);
        size += pieces[k].size;
    }
    return write(file, joined, size);
}

error_code close(file_handle file) { return CloseHandle(handle_of(file)) ? 0 : last_error(); }

opening duplicate(file_handle file)
{
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle_of(file), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return {no_file, last_error()};
    return {from_handle(copy), 0};
}

namespace {

file_identity identity_from(const BY_HANDLE_FILE_INFORMATION& information)
{
    return {true, information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

path_status status_of(const char* path)
{
    if (!widen(path))
        return {};
    const DWORD attributes = GetFileAttributesW(wide_path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    path_status status;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory : file_kind::regular;
    // Opened for no access at all, only to be asked what it is.
    const HANDLE file = CreateFileW(wide_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return status;
    if (status.kind == file_kind::regular && GetFileType(file) != FILE_TYPE_DISK)
        status.kind = file_kind::stream;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information)) {
        status.identity = identity_from(information);
        status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    }
    CloseHandle(file);
    return status;
}

file_identity identity_of(file_handle file)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_of(file), &information))
        return {};
    return identity_from(information);
}

bool is_terminal(file_handle file)
{
    DWORD mode = 0;
    return GetConsoleMode(handle_of(file), &mode) != 0;
}

namespace {
// Set when the process was started without a standard output: the null device
// then stands in for it, and writes go to a handle that refuses them.
bool output_missing_at_start = false;
}  // namespace

file_handle standard_output() { return output_missing_at_start ? no_file : from_handle(GetStdHandle(STD_OUTPUT_HANDLE)); }
file_handle standard_error() { return from_handle(GetStdHandle(STD_ERROR_HANDLE)); }
file_handle standard_input() { return from_handle(GetStdHandle(STD_INPUT_HANDLE)); }

unsigned usable_cores()
{
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
    return 1;
}

void start_process()
{
    // No dialog box for a drive that is not ready: the failure is reported.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(stream);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        const HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device != INVALID_HANDLE_VALUE)
            SetStdHandle(stream, null_device);
        output_missing_at_start = output_missing_at_start || stream == STD_OUTPUT_HANDLE;
    }
}

void end_process(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace estados::platform
