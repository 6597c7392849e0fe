/*
 * Gathers committed text in one buffer and writes it out on each flush, ending the program with
 * status 1 on failure. Closing comes last, because it writes the remainder.
 */
#include "output_sink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace generator {

output_sink::output_sink(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name))
{
    // This buffer is the only one: the stream hands each flush straight on.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    buffer_.resize(capacity);
}

void output_sink::flush()
{
    if (std::fwrite(buffer_.data(), 1, used_, stream_) != used_)
        fail("write");
    written_ += used_;
    used_ = 0;
}

void output_sink::close()
{
    flush();
    // Standard output is flushed but left open; a file is closed, and fclose can itself report a
    // failed write.
    if (stream_ == stdout ? std::fflush(stream_) != 0 : std::fclose(stream_) != 0)
        fail("close");
}

void output_sink::fail(const char* action) const
{
    std::fprintf(stderr, "snapshot_generator: %s failed on %s: %s\n", action, name_.c_str(), std::strerror(errno));
    std::exit(1);
}

}  // namespace generator
