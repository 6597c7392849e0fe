/*
 * Opens a snapshot by name or from standard input and hands it on as plain bytes, whatever
 * compression it came in. The first bytes of the data choose the reader: file_input alone for
 * plain data, or a decompressing_input that owns the file_input and draws compressed bytes from
 * it. A read may give fewer bytes than asked; 0 means the end or a failure, and failed() tells
 * which. Failures are kept and not reported at once, so that the bytes before them are still used.
 * Progress counts bytes taken from the file, compressed ones where it is compressed, so they
 * compare with its size.
 */
#include "snapshot_source.h"

#include "console_lines.h"
#include "failure_reasons.h"
#include "platform.h"
#include "process_end.h"
#include "system_calls.h"
#include "text_channel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(ESTADOS_WITH_ZLIB)
#include <zlib.h>
#endif
#if defined(ESTADOS_WITH_ZSTD)
#include <zstd.h>
#endif
#if defined(ESTADOS_WITH_LZMA)
#include <lzma.h>
#endif

namespace estados::front {
namespace {

/// A failure of the input, kept until the reading reaches it.
class kept_failure {
public:
    // The text is the only mark of a failure, so one kept with an empty text would not count.
    bool failed() const { return !text_.empty(); }
    // The first failure stays; later ones, often its consequences, do not replace it.
    void keep(std::string text)
    {
        if (text_.empty())
            text_ = std::move(text);
    }
    [[noreturn]] void report(call_site site) const
    {
        report_failure(site, snapshot_channel, failure_reason::system_error, {text_});
    }

private:
    std::string text_;
};

/// The bytes of an open file, the first ones looked at before the reading.
class file_input final : public snapshot_input {
public:
    // `owned` is false for standard input, which the destructor then leaves open. `taken` may be
    // null when nobody follows the progress.
    file_input(platform::file_handle file, bool owned, std::atomic<std::uint64_t>* taken)
        : file_(file), owned_(owned), taken_(taken)
    {
    }
    ~file_input() override
    {
        if (owned_)
            platform::close(file_);
    }
    file_input(const file_input&) = delete;
    file_input& operator=(const file_input&) = delete;

    /// Up to `size` bytes without consuming them.
    std::size_t peek(char* into, std::size_t size)
    {
        // Repeated because a pipe may give fewer bytes than asked, even one at a time; only 0 ends
        // it early. Bytes already ahead from an earlier peek are not read again.
        while (ahead_.size() < size) {
            char piece[64];
            const std::size_t got = read_file(piece, std::min(sizeof piece, size - ahead_.size()));
            if (got == 0)
                break;
            ahead_.insert(ahead_.end(), piece, piece + got);
        }
        // (An empty file leaves nothing ahead, and no storage to copy from.)
        const std::size_t given = std::min(size, ahead_.size());
        if (given != 0)
            std::memcpy(into, ahead_.data(), given);
        return given;
    }

    std::size_t read(char* into, std::size_t size) override
    {
        // Peeked bytes go out first and by themselves: after a peek of 6, a read of 65536 gives 6,
        // and the next one goes to the file. Mixing up their order would break the decoders, which
        // need the header they were chosen by.
        if (!ahead_.empty()) {
            const std::size_t given = std::min(size, ahead_.size());
            std::memcpy(into, ahead_.data(), given);
            ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(given));
            return given;
        }
        return read_file(into, size);
    }
    bool failed() const override { return failure_.failed(); }
    void report_failure(call_site site) const override { failure_.report(site); }

private:
    std::size_t read_file(char* into, std::size_t size)
    {
        platform::error_code error = 0;
        // After a failure the handle is not touched again, and every later read gives 0.
        const std::size_t got = failure_.failed() ? 0 : read_file_handle(file_, into, size, error);
        if (error != 0)
            failure_.keep(os_error_text(error));
        // Counted as the bytes leave the file, so peeked ones count once and not again when read
        // hands them out. Relaxed order is enough, as no other data is published through the
        // count.
        if (taken_ != nullptr)
            taken_->fetch_add(got, std::memory_order_relaxed);
        return got;
    }

    platform::file_handle file_;
    bool owned_;
    std::atomic<std::uint64_t>* taken_;
    std::vector<char> ahead_;
    kept_failure failure_;
};

/// Compressed bytes from `raw`, decompressed as they are asked for.
class decompressing_input : public snapshot_input {
public:
    explicit decompressing_input(std::unique_ptr<file_input> raw) : raw_(std::move(raw)), in_(1 << 16) {}
    bool failed() const override { return failure_.failed() || raw_->failed(); }
    void report_failure(call_site site) const override
    {
        // The file's failure goes first, since it is the cause when the decoder is left without
        // data. That call does not come back, so only one failure is reported.
        if (raw_->failed())
            raw_->report_failure(site);
        failure_.report(site);
    }

protected:
    /// More compressed bytes in `in_`, from `in_first_` to `in_last_`; false at their end.
    bool refill()
    {
        // Starts again at the front of `in_`, overwriting it: call it only when in_first_ equals
        // in_last_, or unread bytes are lost. False also follows a failed read, which is why the
        // decoders ask raw_->failed() before they call the data cut short.
        in_first_ = 0;
        in_last_ = raw_->read(in_.data(), in_.size());
        return in_last_ != 0;
    }

    std::unique_ptr<file_input> raw_;
    std::vector<char> in_;
    std::size_t in_first_ = 0, in_last_ = 0;
    kept_failure failure_;
};

#if defined(ESTADOS_WITH_ZLIB)
class gzip_input final : public decompressing_input {
public:
    explicit gzip_input(std::unique_ptr<file_input> raw) : decompressing_input(std::move(raw))
    {
        // 15 allows the largest window, and the 16 added makes zlib expect the gzip wrapper.
        if (inflateInit2(&stream_, 15 + 16) != Z_OK)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    ~gzip_input() override { inflateEnd(&stream_); }
    gzip_input(const gzip_input&) = delete;
    gzip_input& operator=(const gzip_input&) = delete;

    std::size_t read(char* into, std::size_t size) override
    {
        if (failed() || finished_)
            return 0;
        // avail_out is narrower than size_t on common platforms, so a huge size would lose its
        // upper bits; the caller just gets a shorter read.
        size = std::min<std::size_t>(size, 1u << 30);
        stream_.next_out = reinterpret_cast<Bytef*>(into);
        stream_.avail_out = static_cast<uInt>(size);
        // Goes on until at least one byte is out, because a header or an empty member gives none
        // and a return of 0 would pass for the end.
        while (stream_.avail_out == size) {
            if (in_first_ == in_last_) {
                if (!refill()) {
                    // The end of the compressed bytes: well placed only between members.
                    if (inside_member_ && !raw_->failed())
                        failure_.keep("gzip: the compressed data is cut short");
                    finished_ = true;
                    break;
                }
            }
            stream_.next_in = reinterpret_cast<Bytef*>(in_.data() + in_first_);
            stream_.avail_in = static_cast<uInt>(in_last_ - in_first_);
            // Set before inflate sees the bytes, so whatever follows a finished member counts as
            // the start of another, and data ending within it is cut short.
            inside_member_ = true;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            // What inflate left unread stays for the next turn: with in_last_ at 65536 and 536
            // bytes left, in_first_ becomes 65000.
            in_first_ = in_last_ - stream_.avail_in;
            if (result == Z_STREAM_END) {
                // Another member may follow, as concatenated gzip files have.
                inside_member_ = false;
                // Readies the decoder for the next header; the output position is kept, so the
                // loop can go on filling the same buffer.
                inflateReset(&stream_);
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Z_BUF_ERROR is let through above, as it only says that no headway was possible
                // for now. zlib may leave msg null, hence the general text.
                failure_.keep(std::string("gzip: ") + (stream_.msg != nullptr ? stream_.msg : zError(result)));
                break;
            }
        }
        // Bytes decoded before a failure are still handed out; the next read then gives 0.
        return size - stream_.avail_out;
    }

private:
    z_stream stream_{};
    bool inside_member_ = false;
    bool finished_ = false;
};
#endif

#if defined(ESTADOS_WITH_ZSTD)
class zstd_input final : public decompressing_input {
public:
    explicit zstd_input(std::unique_ptr<file_input> raw)
        : decompressing_input(std::move(raw)), context_(ZSTD_createDCtx())
    {
        if (context_ == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    ~zstd_input() override { ZSTD_freeDCtx(context_); }
    zstd_input(const zstd_input&) = delete;
    zstd_input& operator=(const zstd_input&) = delete;

    std::size_t read(char* into, std::size_t size) override
    {
        if (failed() || finished_)
            return 0;
        ZSTD_outBuffer out{into, size, 0};
        while (out.pos == 0) {
            if (in_first_ == in_last_ && !refill()) {
                // Frames follow one another; the data must end where one does.
                if (frame_left_ != 0 && !raw_->failed())
                    failure_.keep("zstd: the compressed data is cut short");
                finished_ = true;
                break;
            }
            // Positions are offsets into `in_`, so in.pos goes back to in_first_ as it is.
            ZSTD_inBuffer in{in_.data(), in_last_, in_first_};
            // Holds 0 once a frame is complete and written out, more than 0 within one, or an
            // error code, which ZSTD_isError tells apart.
            frame_left_ = ZSTD_decompressStream(context_, &out, &in);
            in_first_ = in.pos;
            if (ZSTD_isError(frame_left_)) {
                failure_.keep(std::string("zstd: ") + ZSTD_getErrorName(frame_left_));
                break;
            }
        }
        return out.pos;
    }

private:
    ZSTD_DCtx* context_;
    // Starts as if within a frame, so that only a completed one makes the end of the data a good
    // end.
    std::size_t frame_left_ = 1;
    bool finished_ = false;
};
#endif

#if defined(ESTADOS_WITH_LZMA)
const char* lzma_reason(lzma_ret result)
{
    switch (result) {
    case LZMA_MEM_ERROR: return "not enough memory";
    case LZMA_FORMAT_ERROR: return "not in the .xz format";
    case LZMA_OPTIONS_ERROR: return "unsupported compression options";
    case LZMA_DATA_ERROR: return "the compressed data is corrupt";
    // Words the decoder's lack of headway as a cut, which holds because read always offers room
    // for output and refills the input until it ends.
    case LZMA_BUF_ERROR: return "the compressed data is cut short";
    default: return "the compressed data cannot be read";
    }
}

class xz_input final : public decompressing_input {
public:
    xz_input(std::unique_ptr<file_input> raw, unsigned threads) : decompressing_input(std::move(raw))
    {
        // xz files cut into blocks (xz -T) decode a block a thread; the bytes
        // come out in order, and those before a damaged block come out before
        // its failure, as with one thread. The threads are held to a quarter
        // of the memory: past that the decoder goes on with one.
        lzma_ret started = LZMA_OK;
        if (threads > 1) {
            lzma_mt options{};
            options.flags = LZMA_CONCATENATED;
            options.threads = threads;
            // A quarter of the memory, but at least 256 MiB: 16 GiB gives 4 GiB, while 512 MiB
            // gives 256 MiB and not 128. A memory size that liblzma cannot find out counts as 0
            // and gets the minimum too.
            options.memlimit_threading = std::max<std::uint64_t>(lzma_physmem() / 4, std::uint64_t{1} << 28);
            // No limit at which decoding stops, so a file that needs much memory is tried and not
            // refused.
            options.memlimit_stop = UINT64_MAX;
            started = lzma_stream_decoder_mt(&stream_, &options);
        } else {
            started = lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED);
        }
        if (started != LZMA_OK)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    ~xz_input() override { lzma_end(&stream_); }
    xz_input(const xz_input&) = delete;
    xz_input& operator=(const xz_input&) = delete;

    std::size_t read(char* into, std::size_t size) override
    {
        if (failed() || finished_)
            return 0;
        stream_.next_out = reinterpret_cast<std::uint8_t*>(into);
        stream_.avail_out = size;
        while (stream_.avail_out == size) {
            lzma_action action = LZMA_RUN;
            // Once the end is met, input_done_ keeps later turns and reads from asking the file
            // again.
            if (in_first_ == in_last_ && !input_done_ && !refill())
                input_done_ = true;
            // With LZMA_CONCATENATED another stream may always follow, so the decoder reports
            // LZMA_STREAM_END only after LZMA_FINISH tells it that no input is left.
            if (input_done_)
                action = LZMA_FINISH;
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(in_.data() + in_first_);
            stream_.avail_in = in_last_ - in_first_;
            const lzma_ret result = lzma_code(&stream_, action);
            in_first_ = in_last_ - stream_.avail_in;
            if (result == LZMA_STREAM_END) {
                finished_ = true;
                break;
            }
            if (result != LZMA_OK) {
                // A failed file also looks like an early end to the decoder; its own failure is
                // the one to tell, so none is kept here.
                if (!raw_->failed())
                    failure_.keep(std::string("xz: ") + lzma_reason(result));
                break;
            }
        }
        return size - stream_.avail_out;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool input_done_ = false;
    bool finished_ = false;
};
#endif

bool starts_with(const char* bytes, std::size_t size, std::string_view magic)
{
    // The size is tested first, so a file shorter than the mark is no match and bytes never filled
    // in are not compared. memcmp also goes past zero bytes, which the xz mark has.
    return size >= magic.size() && std::memcmp(bytes, magic.data(), magic.size()) == 0;
}

}  // namespace

const char* compressed_forms()
{
    // Neighbouring literals join into one, such as " gzip xz"; with no library built in the result
    // is the empty string.
    return ""
#if defined(ESTADOS_WITH_ZLIB)
           " gzip"
#endif
#if defined(ESTADOS_WITH_ZSTD)
           " zstd"
#endif
#if defined(ESTADOS_WITH_LZMA)
           " xz"
#endif
        ;
}

std::unique_ptr<snapshot_input> open_snapshot_source(const std::string& name, source_progress* progress,
                                                     [[maybe_unused]] unsigned threads)
{
    std::unique_ptr<file_input> raw;
    std::atomic<std::uint64_t>* const taken = progress != nullptr ? &progress->bytes : nullptr;
    if (name == "-") {
        raw = std::make_unique<file_input>(platform::standard_input(), false, taken);
    } else {
        const platform::path_status status = platform::status_of(name.c_str());
        if (status.kind == platform::file_kind::directory)
            fail_with(name + ": is a directory");
        // Only a regular file has a size to measure progress against; for pipes and standard input
        // the total is left as the caller set it.
        if (progress != nullptr && status.kind == platform::file_kind::regular)
            progress->total = status.size;
        platform::open_request request;
        request.wanted = platform::access::read_only;
        const platform::opening opened = system_calls::calls.open(name.c_str(), request);
        if (opened.error != 0)
            fail_with(name + ": " + os_error_text(opened.error));
        raw = std::make_unique<file_input>(opened.file, true, taken);
    }
    // Six bytes hold the longest mark, that of xz. Fewer may be seen in a short file, which is no
    // error.
    char first[6];
    const std::size_t seen = raw->peek(first, sizeof first);
    // The content decides and not the name's ending, so piped data is recognised as well. The
    // peeked bytes stay in `raw`, and the decoder gets the stream from its first byte.
    if (starts_with(first, seen, "\x1f\x8b")) {
#if defined(ESTADOS_WITH_ZLIB)
        return std::make_unique<gzip_input>(std::move(raw));
#else
        fail_with(name + ": gzip data, which this build does not read");
#endif
    }
    if (starts_with(first, seen, "\x28\xb5\x2f\xfd")) {
#if defined(ESTADOS_WITH_ZSTD)
        return std::make_unique<zstd_input>(std::move(raw));
#else
        fail_with(name + ": zstd data, which this build does not read");
#endif
    }
    // The length is given because the mark ends in a zero byte, at which a string_view made from
    // the literal alone would stop, at 5. The literal is split since "\xfd7" would read the 7 as
    // one more hexadecimal digit.
    if (starts_with(first, seen,
                    std::string_view("\xfd"
                                     "7zXZ\x00",
                                     6))) {
#if defined(ESTADOS_WITH_LZMA)
        return std::make_unique<xz_input>(std::move(raw), threads);
#else
        fail_with(name + ": xz data, which this build does not read");
#endif
    }
    // Data with none of these marks is passed on unchanged.
    return raw;
}

}  // namespace estados::front
