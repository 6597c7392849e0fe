#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace estados::testing {

scratch_dir::scratch_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/estados-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory");
    ::chmod(pattern.c_str(), 0777);
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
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
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool scratch_dir::exists(std::string_view name) const
{
    struct stat status;
    return ::lstat(file(name).c_str(), &status) == 0;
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
