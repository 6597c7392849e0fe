#pragma once

#include <string>
#include <string_view>

namespace estados::testing {

/// A fresh directory under the system's temporary folder, open to every user so
/// that a child may run unprivileged in it; removed with its contents at the end.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::string path_;
};

/// Runs the enclosing scope with `dir` as the working directory.
class working_directory {
public:
    explicit working_directory(const std::string& dir);
    ~working_directory();

private:
    std::string previous_;
};

}  // namespace estados::testing
