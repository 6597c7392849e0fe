// Linked into test builds of the tools only: stands between a tool and the
// operating system and makes one chosen call fail. Driven by the environment:
//
//   ESTADOS_FAULT="<call> <file> <k> <fault>"
//       the k-th (from 1) call of that kind on that file fails: call is open,
//       read, write, close or allocate (file "-"); file is the name the tool
//       opens, or stdout or stderr; fault is one of support/fault_codes.h
//       (the call fails with that error, or moves half of its bytes, at
//       least one) or ENOMEM for allocate.
//   ESTADOS_CALL_LOG=<path>
//       every call is logged there as "<call> <file>", and a fired fault as
//       "fired"; the log is how a test counts the calls of a clean run.

#include "support/fault_codes.h"
#include "system_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

namespace platform = estados::platform;
using estados::system_calls::calls;

struct fault_plan {
    bool active = false;
    std::string call;
    std::string file;
    long k = 0;
    platform::error_code error = 0;  // 0: a short count
    long seen = 0;
};

fault_plan plan;
std::FILE* log_file = nullptr;
std::map<platform::file_handle, std::string> file_names;

const std::string& name_of(platform::file_handle file)
{
    static const std::string unknown = "?";
    const auto found = file_names.find(file);
    return found == file_names.end() ? unknown : found->second;
}

void log_line(const std::string& line)
{
    if (log_file != nullptr)
        std::fputs((line + "\n").c_str(), log_file);
}

/// Whether this call is the one that fails; logs it either way.
bool strikes(const char* call, const std::string& file)
{
    log_line(std::string(call) + " " + file);
    if (!plan.active || plan.call != call || plan.file != file || ++plan.seen != plan.k)
        return false;
    log_line("fired");
    return true;
}

platform::opening fault_open(const char* path, platform::open_request request)
{
    if (strikes("open", path) && plan.error != 0)
        return {platform::no_file, plan.error};
    const platform::opening opened = platform::open(path, request);
    if (opened.error == 0)
        file_names[opened.file] = path;
    return opened;
}

platform::transfer fault_read(platform::file_handle file, void* into, std::size_t size)
{
    if (strikes("read", name_of(file))) {
        if (plan.error != 0)
            return {0, plan.error};
        size = size > 1 ? size / 2 : size;
    }
    return platform::read(file, into, size);
}

platform::transfer fault_write(platform::file_handle file, const void* from, std::size_t size)
{
    if (strikes("write", name_of(file))) {
        if (plan.error != 0)
            return {0, plan.error};
        size = size > 1 ? size / 2 : size;
    }
    return platform::write(file, from, size);
}

platform::transfer fault_write_gathered(platform::file_handle file, const platform::byte_piece* pieces, int count)
{
    if (strikes("write", name_of(file))) {
        if (plan.error != 0)
            return {0, plan.error};
        // Half of the first piece that holds bytes.
        while (count > 0 && pieces->size == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return {};
        return platform::write(file, pieces->data, pieces->size > 1 ? pieces->size / 2 : 1);
    }
    return platform::write_gathered(file, pieces, count);
}

platform::error_code fault_close(platform::file_handle file)
{
    const bool fails = strikes("close", name_of(file));
    // Linux releases the descriptor whatever close reports.
    const platform::error_code result = platform::close(file);
    file_names.erase(file);
    if (fails && plan.error != 0)
        return plan.error;
    return result;
}

void* fault_allocate(std::size_t size)
{
    if (strikes("allocate", "-"))
        return nullptr;
    return std::malloc(size);
}

platform::error_code error_named(const std::string& name)
{
    if (name == "ENOMEM")
        return platform::out_of_memory;
    for (const estados::testing::named_fault& entry : estados::testing::named_faults)
        if (name == entry.name)
            return entry.error;
    std::fprintf(stderr, "fault injection: unknown fault %s\n", name.c_str());
    std::_Exit(97);
}

/// Puts the failing calls in while the process starts, before the tool runs.
const bool installed = [] {
    file_names[platform::standard_output()] = "stdout";
    file_names[platform::standard_error()] = "stderr";
    if (const char* log_path = std::getenv("ESTADOS_CALL_LOG")) {
        log_file = std::fopen(log_path, "ab");
        if (log_file != nullptr)
            std::setvbuf(log_file, nullptr, _IONBF, 0);  // every line in before the process ends
    }
    if (const char* text = std::getenv("ESTADOS_FAULT")) {
        char call[32], file[256], fault[32];
        if (std::sscanf(text, "%31s %255s %ld %31s", call, file, &plan.k, fault) != 4) {
            std::fprintf(stderr, "fault injection: cannot read ESTADOS_FAULT=%s\n", text);
            std::_Exit(97);
        }
        plan.active = true;
        plan.call = call;
        plan.file = file;
        plan.error = error_named(fault);
    }
    calls.open = fault_open;
    calls.read = fault_read;
    calls.write = fault_write;
    calls.write_gathered = fault_write_gathered;
    calls.close = fault_close;
    calls.allocate = fault_allocate;
    return true;
}();

}  // namespace
