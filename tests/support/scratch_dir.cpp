/*
 * Gives a test its own directory and a temporary change of the working directory, both undone by
 * destructors. File names are joined to the directory's path, so they are relative to it. When
 * both classes are used together, the working_directory must be declared after the scratch_dir, so
 * that it leaves the directory before Windows is asked to remove it.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <random>
#include <stdexcept>

namespace estados::testing {

scratch_dir::scratch_dir()
{
    namespace fs = std::filesystem;
    // One generator serves the whole process, so successive directories draw new names from it.
    static std::mt19937_64 names{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("estados-test-" + std::to_string(names() % 1'000'000'000'000));
        // False means that the name is taken. Going on only after true ensures that the destructor
        // removes a directory this object made.
        if (fs::create_directory(candidate)) {
            // Set separately because the process's umask trims the permissions given at creation.
            fs::permissions(candidate, fs::perms::all);
            // Forward slashes on every system: the tests join names with '/'.
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}

scratch_dir::~scratch_dir()
{
    // An exception leaving a destructor would end the test program, so a failed removal is
    // ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void scratch_dir::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file(name));
}

std::string scratch_dir::read(std::string_view name) const
{
    // A missing file reads as an empty string; use exists to tell the two apart.
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool scratch_dir::exists(std::string_view name) const
{
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(file(name), ignored));
}

working_directory::working_directory(const std::string& dir)
{
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

working_directory::~working_directory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace estados::testing
