/*
 * Puts finished bytes in place under a name, or sends them to standard output. The data goes to a
 * new file beside the destination, which is closed and checked before it takes the final name.
 */
#include "output_file.h"

#include "console_report.h"
#include "output_names.h"
#include "platform.h"

#include <filesystem>
#include <system_error>

namespace estados::mapa {
namespace {

namespace platform = estados::platform;

/// A new file beside `path` for the output to be written aside, with the
/// permissions a new file gets; its name is returned in `aside`.
platform::opening create_aside(const std::string& path, std::string& aside)
{
    // Tries the suffixes 0 to 999 while the name is taken; any other error, or the last attempt,
    // is returned for the caller to report.
    for (int attempt = 0;; ++attempt) {
        aside = path + ".partial-" + std::to_string(attempt);
        const platform::opening opened = platform::open(aside.c_str(), {platform::access::write_only, true});
        if (platform::class_of(opened.error) != platform::error_class::exists || attempt == 999)
            return opened;
    }
}

}  // namespace

void write_output(const std::string& path, const std::string& bytes, bool force)
{
    namespace fs = std::filesystem;
    if (is_standard_output(path)) {
        if (const platform::error_code error = write_whole(platform::standard_output(), bytes); error != 0)
            fail(std::string("standard output: ") + platform::error_text(error));
        return;
    }
    // An early refusal that saves the writing; the hard link below settles the matter if the name
    // appears meanwhile.
    if (!force && platform::status_of(path.c_str()).kind != platform::file_kind::missing)
        fail(path + ": exists already; give --force to replace it");
    std::string aside;
    const platform::opening opened = create_aside(path, aside);
    if (opened.error != 0)
        fail(path + ": " + platform::error_text(opened.error));
    platform::error_code error = write_whole(opened.file, bytes);
    // The file is closed even after a failed write, and the first error is the one kept. A failed
    // close counts too, since some systems report a lost write only then.
    if (const platform::error_code closing = platform::close(opened.file); error == 0)
        error = closing;
    if (error != 0) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        fail(path + ": " + platform::error_text(error));
    }
    std::error_code placing;
    // A rename replaces an existing file, while a hard link fails on one, which is what keeps the
    // promise made without force.
    if (force)
        fs::rename(aside, path, placing);
    else
        fs::create_hard_link(aside, path, placing);
    std::error_code ignored;
    // After a link this drops the second name and the data stays under `path`; after a failure it
    // clears the leftover.
    fs::remove(aside, ignored);  // after a rename there is nothing of that name left
    if (placing && !force && placing == std::errc::file_exists)
        fail(path + ": exists already; give --force to replace it");
    if (placing)
        fail(path + ": " + placing.message());
}

}  // namespace estados::mapa
