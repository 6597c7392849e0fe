// The output sink: where the formatters' lines go on their way to the file.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace generator {

// Collects text in a large buffer and hands it to the kernel in big writes.
class output_sink {
public:
    static constexpr std::size_t capacity = std::size_t{4} << 20;
    // Longer than any line this program writes, so one reservation covers a line.
    static constexpr std::size_t line_reserve = 512;

    output_sink(std::FILE* stream, std::string name);

    char* reserve_line()
    {
        if (capacity - used_ < line_reserve)
            flush();
        return buffer_.data() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    std::uint64_t bytes_so_far() const { return written_ + used_; }

    void flush();
    void close();

private:
    [[noreturn]] void fail(const char* action) const;

    std::FILE* stream_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace generator
