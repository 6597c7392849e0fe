// estados count on compressed snapshots on every platform, the Windows build
// under Wine among them: each form this build reads gives the four tools'
// tables of the plain snapshot, byte for byte, and a stream cut short or
// failing its check is a failure with no table; a form the build does not
// read is refused by name. The snapshots are compressed here, with the same
// libraries the build reads them with (front_end_test.cpp holds estados to
// the compressing programs' own output where a POSIX shell has them).

#include "support/child_process.h"
#include "support/grid_tools.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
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

namespace estados {
namespace {

using testing::child_options;
using testing::child_result;
using testing::run_child;
using testing::scratch_dir;
using testing::table_names;
using testing::tools_tables;

#if defined(ESTADOS_WITH_ZLIB)
/// `plain` as one gzip member.
std::string gzip_member(std::string_view plain)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}
#endif

#if defined(ESTADOS_WITH_ZSTD)
/// `plain` as one zstd frame that ends in its checksum.
std::string zstd_frame(std::string_view plain)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1)));
    std::string packed(ZSTD_compressBound(plain.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, packed.data(), packed.size(), plain.data(), plain.size());
    EXPECT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
    ZSTD_freeCCtx(context);
    packed.resize(ZSTD_isError(size) ? 0 : size);
    return packed;
}
#endif

#if defined(ESTADOS_WITH_LZMA)
/// `plain` as one xz stream.
std::string xz_stream(std::string_view plain)
{
    std::string packed(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(plain.data()),
                                      plain.size(), reinterpret_cast<std::uint8_t*>(packed.data()), &size,
                                      packed.size()),
              LZMA_OK);
    packed.resize(size);
    return packed;
}
#endif

struct compressed_form {
    const char* name;
    const char* suffix;
    std::string_view magic;
    /// Null where this build does not read the form.
    std::string (*compress)(std::string_view plain);
    /// The reason for a stream whose last byte (a length, a checksum or the
    /// stream's closing mark) is wrong, though every byte of the data is right.
    const char* bad_end;
};

const compressed_form forms[] = {
    {"gzip", ".gz", std::string_view("\x1f\x8b", 2),
#if defined(ESTADOS_WITH_ZLIB)
     gzip_member,
#else
     nullptr,
#endif
     "gzip: incorrect length check"},
    {"zstd", ".zst", std::string_view("\x28\xb5\x2f\xfd", 4),
#if defined(ESTADOS_WITH_ZSTD)
     zstd_frame,
#else
     nullptr,
#endif
     "zstd: Restored data doesn't match checksum"},
    {"xz", ".xz", std::string_view("\xfd" "7zXZ\x00", 6),
#if defined(ESTADOS_WITH_LZMA)
     xz_stream,
#else
     nullptr,
#endif
     "xz: the compressed data is corrupt"},
};

child_result estados(const scratch_dir& dir, std::vector<std::string> arguments)
{
    child_options options;
    options.working_directory = dir.path();
    options.arguments = std::move(arguments);
    options.timeout_seconds = 120;
    return run_child(ESTADOS_PATH, options);
}

/// `estados count` of `name` into a fresh folder "out": its result, and
/// whether the folder is still empty.
std::pair<child_result, bool> count_into_fresh_folder(const scratch_dir& dir, const std::string& name,
                                                      const char* jobs)
{
    std::filesystem::remove_all(dir.file("out"));
    std::filesystem::create_directory(dir.file("out"));
    const child_result result = estados(dir, {"count", "-o", "out", "--jobs", jobs, name});
    return {result, std::filesystem::is_empty(dir.file("out"))};
}

TEST(CompressedSnapshot, CountGivesTheToolsTablesAndFailsOnABrokenStream)
{
    scratch_dir dir;
    // 6 MB with CR LF line ends: more than one of the reader's chunks, and
    // many of the decompressor's input buffers.
    child_options generate;
    generate.arguments = {"--bytes", "6M", "--style", "long", "--crlf", "--seed", "31", "--output",
                          dir.file("orbitas.sal")};
    ASSERT_EQ(run_child(SNAPSHOT_GENERATOR_PATH, generate).status, 0);
    const std::string plain = dir.read("orbitas.sal");
    const std::vector<std::string> expected = tools_tables(dir);

    std::string built;
    for (const compressed_form& form : forms)
        if (form.compress != nullptr)
            built += std::string(" ") + form.name;
    const child_result version = estados(dir, {"--version"});
    const std::string listed = built.empty() ? " none" : built;
    EXPECT_NE(version.output.find("(compressed snapshots:" + listed + ")"), std::string::npos) << version.output;

    for (const compressed_form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string name = std::string("s") + form.suffix;
        if (form.compress == nullptr) {
            dir.write(name, std::string(form.magic) + "whatever follows");
            const child_result refused = estados(dir, {"count", name});
            EXPECT_EQ(refused.status, 2);
            EXPECT_EQ(refused.errors, "estados: " + name + ": " + form.name + " data, which this build does not read\n");
            continue;
        }
        // Two members (frames, streams), the second starting inside a record.
        const std::size_t split = plain.size() / 3 + 7;
        const std::string packed = form.compress(plain.substr(0, split)) + form.compress(plain.substr(split));
        ASSERT_EQ(packed.substr(0, form.magic.size()), form.magic);
        dir.write(name, packed);
        std::string bad_end = packed;
        bad_end.back() = static_cast<char>(bad_end.back() ^ 0x55);
        dir.write(std::string("bad-end") + form.suffix, bad_end);
        dir.write(std::string("cut") + form.suffix, packed.substr(0, packed.size() / 2));
        const struct {
            std::string file, reason;
        } failures[] = {
            {std::string("cut") + form.suffix, std::string(form.name) + ": the compressed data is cut short"},
            {std::string("bad-end") + form.suffix, form.bad_end},
        };
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(::testing::Message() << jobs << " jobs");
            const auto [counted, nothing_written] = count_into_fresh_folder(dir, name, jobs);
            ASSERT_EQ(counted.status, 0) << counted.errors;
            EXPECT_EQ(counted.errors, "");
            EXPECT_FALSE(nothing_written);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(dir.read(std::string("out/") + table_names[k]), expected[k]) << table_names[k];
            for (const auto& failure : failures) {
                SCOPED_TRACE(failure.file);
                const auto [failed, no_table] = count_into_fresh_folder(dir, failure.file, jobs);
                EXPECT_EQ(failed.status, 2);
                EXPECT_EQ(failed.errors.rfind("estados: " + failure.file + ":", 0), 0u) << failed.errors;
                EXPECT_NE(failed.errors.find(failure.reason), std::string::npos) << failed.errors;
                EXPECT_TRUE(no_table) << "no table, whole or partial, is left";
            }
        }
    }
}

}  // namespace
}  // namespace estados
